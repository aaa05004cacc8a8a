#pragma once
// The tables, indexes and views of the pharmacy database, in one place.
// pharmadb-create builds a new database from these statements; restore uses
// tableNames() to tell that a file is one of ours.

#include <QSqlDatabase>
#include <QStringList>

namespace db {

// Runs every CREATE TABLE, CREATE INDEX and CREATE VIEW statement of the
// schema on d, in order, inside one transaction. On failure nothing of the
// schema is left behind and db::DbError carries the database's text.
void createSchema(QSqlDatabase &d);

// Writes the reference rows that a new database needs: the words of
// figtoword. (The invoice series tables start empty: the first number of a
// series is 1 for an empty table.) Replaces any words already there; runs in
// one transaction.
void seedReferenceData(QSqlDatabase &d);

// The name of every table that createSchema() makes, spelled as created.
QStringList tableNames();

// The name of every view that createSchema() makes, spelled as created.
QStringList viewNames();

// Makes the connection-private copies of the scratch tables "temp" and temp1
// (same columns and defaults as the file's tables) unless this connection
// has them already. An unqualified name then finds the copy first, so a
// computed report empties, fills and reads its own rows without taking the
// file's write lock, and no other workstation sees them.
void createScratchCopies(const QSqlDatabase &d);

} // namespace db
