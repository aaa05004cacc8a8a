#pragma once
// Stored passwords: a salted Argon2id hash (the salt and the cost settings are
// kept inside the stored text). The typed password is trimmed of blanks at
// both ends before it is hashed or verified, as the log-in window trims it.

#include <QString>
#include <QVariant>

namespace db {

// The stored form of a typed password: "$argon2id$..." (libsodium's
// crypto_pwhash_str at its interactive limits). Every call makes a new salt,
// so two hashes of one password differ. Throws std::runtime_error when the
// hash cannot be made (out of memory).
QString hashPassword(const QString &typed);

// True when the typed password (trimmed) matches the stored hash. A stored
// value that is Null, empty or not a hash of ours never verifies.
bool verifyPassword(const QString &typed, const QVariant &stored);

// A password as the log-in box lets it be typed: the letters A to Z become a
// to z and apostrophes are dropped (the box's key filter), blanks at both
// ends removed. A password stored in any other form could never be typed.
QString typeablePassword(const QString &typed);

} // namespace db
