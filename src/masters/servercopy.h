#pragma once
// Backup and restore of a database on a PostgreSQL server, behind
// DatabaseCopy. The backup is pg_dump's custom format of the system's own
// tables and views. A restore takes nothing of a dump but its tables' rows:
// pg_restore only reads the dump (its table of contents, and each table's
// rows), and never connects to the database; in one transaction the
// program drops the system's tables and views, makes its own definitions,
// loads each table's rows through its own COPY statement (the rows go to
// the server through the COPY protocol, never as SQL), and numbers each
// table on past its rows. A dump that holds anything else is refused.

#include <QString>
#include <functional>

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

// Told the restore's step and the share of it done (0..1).
using Progress = std::function<void(DatabaseCopy::RestoreStep step, double share)>;

// Restores source in place of the system's tables and views of the
// database setting names; see DatabaseCopy::restore. The dump is read
// through and checked (CheckingData) before anything changes, then its rows
// are loaded (PuttingInPlace, by the bytes of rows loaded).
DatabaseCopy::RestoreResult restore(const QString &setting, const QString &source, const Progress &progress = {});

// Empty when the dump is one of ours that a restore takes (read through as
// the restore reads it; the system's tables are made for the comparison of
// each table's COPY line in the session's own temporary schema on the
// server setting names); otherwise the reason to show.
QString validate(const QString &setting, const QString &file);

} // namespace servercopy

} // namespace masters
