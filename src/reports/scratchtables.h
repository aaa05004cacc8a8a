#pragma once
// The scratch rows of the computed reports live in tables private to this
// program's connection: "temp" and temp1 are created in the connection's
// temporary schema, where they shadow the database file's tables of the same
// names. A report empties, fills and reads its own rows there, so
// workstations never see each other's rows and filling them never takes the
// file's write lock.

#include <QSqlDatabase>

#include "data/db.h"

namespace reports {

// Creates the connection's own "temp" and temp1 when they are not there yet
// (a reopened connection has lost them). Throws db::DbError.
void ensurePrivateScratchTables(const QSqlDatabase &d = db::conn());

} // namespace reports
