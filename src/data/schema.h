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

// Creates this connection's own copies of the scratch tables "temp" and
// temp1 (CREATE TEMP TABLE, same columns and defaults). SQLite looks an
// unqualified name up in the connection's temp schema first, so a computed
// report empties, fills and reads its own rows: workstations never see each
// other's rows, and filling them never takes the file's write lock.
void createScratchCopies(QSqlDatabase &d);

// A short fingerprint of the schema's statements: it changes whenever a
// table, column, index or view of the schema does.
QString schemaFingerprint();

// The name of every table that createSchema() makes, spelled as created.
QStringList tableNames();

// The name of every view that createSchema() makes, spelled as created.
QStringList viewNames();

} // namespace db
