#pragma once
// Backup and restore of a database on a PostgreSQL server, behind
// DatabaseCopy. The backup is pg_dump's custom format of the system's own
// tables and views; a restore is pg_restore in one transaction, once the
// dump was read through and found to hold nothing but the system's own
// definitions and rows.

#include <QString>

#include "masters/databasecopy.h"

namespace masters {

// What the restore says of a backup that is not a database of ours (reason
// says why), and of one made by a newer program.
QString notOurs(const QString &reason);
QString madeByNewerProgram();

namespace servercopy {

// pg_dump of the system's tables and views of the database setting names
// into partial. A dump that a restore would refuse (the database holds a
// trigger or a definition that is not the system's) is an error that says
// why. Throws db::DbError.
void backup(const QString &setting, const QString &partial);

// Restores source in place of the system's tables and views of the
// database setting names; see DatabaseCopy::restore.
DatabaseCopy::RestoreResult restore(const QString &setting, const QString &source);

// Empty when the dump is one of ours that a restore takes (its definitions
// are built and compared on the server setting names, in the session's own
// temporary schema); otherwise the reason to show.
QString validate(const QString &setting, const QString &file);

} // namespace servercopy

} // namespace masters
