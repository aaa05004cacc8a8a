/*
 * Turns typed passwords into libsodium's hash text and checks typed ones against it. Hashing and
 * verifying both take the typed text through WipedBytes, so they see the same trimmed UTF-8 bytes.
 * Neither calls typeablePassword, so capitals and apostrophes count in a hash.
 */
#include "data/password.h"

#include <QByteArray>
#include <sodium.h>

#include "data/db.h"

namespace db {

namespace {

void ensureSodium()
{
    // sodium_init() is safe to call more than once; the static runs it once.
    static const int state = sodium_init();
    // sodium_init() gives 1 when the library was already started, so only a negative state is a
    // failure; the static keeps it, and later calls throw again.
    if (state < 0)
        throw DbError(QStringLiteral("The password library (libsodium) could not be started on this machine, so no "
                                     "password can be checked or stored. Please have the machine's administrator "
                                     "reinstall the system's libsodium library."));
}

// Wipes the bytes of a password once it is no longer needed.
struct WipedBytes {
    QByteArray bytes;
    explicit WipedBytes(const QString &text) : bytes(text.trimmed().toUtf8()) {}
    ~WipedBytes()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
    // A copy would share the buffer, and data() would then detach and wipe a duplicate.
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
};

} // namespace

QString hashPassword(const QString &typed)
{
    ensureSodium();
    WipedBytes pw(typed);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.bytes.constData(), static_cast<unsigned long long>(pw.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("The password could not be protected for storing: this machine ran short of "
                                     "memory. Please close other programs and try again."));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &typed, const QVariant &stored)
{
    if (stored.isNull())
        return false;
    const QByteArray hash = stored.toString().toLatin1();
    // crypto_pwhash_str_verify wants a terminated string of at most STRBYTES.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    ensureSodium();
    WipedBytes pw(typed);
    // Any result but 0 counts as no match, a lack of memory included.
    return crypto_pwhash_str_verify(hash.constData(), pw.bytes.constData(),
                                    static_cast<unsigned long long>(pw.bytes.size()))
        == 0;
}

QString typeablePassword(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed) {
        if (c == QLatin1Char('\''))
            continue;
        out += (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
    }
    // Trimmed last, since a dropped apostrophe can bare a blank: "' Ab'" becomes " ab", then "ab".
    return out.trimmed();
}

} // namespace db
