#pragma once
// The tables, indexes and views of the pharmacy database, in one place.
// pharmadb-create builds a new database from these statements; a restore
// takes a file only when its definitions are these (schemaDifference()).
// A file keeps the version of the schema it was made with; opening an
// older file brings it up to date.

#include <QSqlDatabase>
#include <QList>
#include <QPair>
#include <QStringList>

#include "data/db.h"

namespace db {

// The version of the schema that this program makes and works with, kept in
// the file (PRAGMA user_version); raise it with every change of the schema.
// 1: the first schema; 2: one invoice per public number, the doctor and
// stock-sum indexes; 3: purmain.billform, the report tree's indexes; 4: the
// indexes of the lines with stock; 5: the sale lines' index that sums a
// medicine's sales up to a day, and new files without the tables and columns
// the report tree once read (older files keep them); 6: each medicine
// name's movement per month and per year (stockmonth, stockyear) and the
// triggers that keep them; 7: a server's indexes of its own for the sorted
// lists (the stock statement, the customers' balances, the expiry grid);
// 8: a customer's invoices and their lines, returns and receipts read from
// indexes that carry what the customer's dues sum; 9: each sales return
// line stores the invoice line it returns (saleretgrid.saleline); 10: a
// server's indexes of its own for the receipts' listing and the purchases'
// tax details; 11: the invoices' and receipts' sums by date read from
// indexes that carry them; 12: the sales statements of a series and of a
// customer type read by day from indexes, and a server's indexes of its own
// for the sales statements by day, of a series and of a customer type, the
// purchase returns by day and by supplier, the payments' statement, and the
// customers' and products' listings; 13: a file's index of every purchase
// line in the stock statement's order; 14: each day's sums of the sales,
// sales returns and receipts (daysums) and the triggers that keep them;
// 15: without the sale lines' index by name and day, which the one by name,
// day and quantity holds whole; 16: a server's indexes of the invoices by
// number and of the sale lines by purchase line carry the invoice's sale
// type and the line's day, quantity and invoice.
// Files made before the version was kept read 0 and hold one of the
// schemas 1 to 4.
inline constexpr int kSchemaVersion = 16;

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
// It also makes the connection's expiry_days (the expiry statements' days
// of each expiry month), as expiryDaysStatement() makes it.
void createScratchCopies(QSqlDatabase &d);
QString expiryDaysStatement();

// The statements, each read-only, that prepare a server's session for its
// first saves (prepareSession()): what the server otherwise does the first
// time a session writes each kind of line, done while nothing waits on it.
// None writes: an INSERT is only EXPLAINed (planned, never run: no row, no
// sequence value), the rest read. None holds "$sql$".
QStringList serverSessionPreparation();

// A short fingerprint of the schema's statements: it changes whenever a
// table, column, index or view of the schema does.
QString schemaFingerprint();

// The schema version kept in the file d is open on.
int schemaVersion(const QSqlDatabase &d);

// The refusal of the database file at path, made by a newer program with
// schema version version: it names the file and says that it has been left
// as it is.
DbError newerFileError(const QString &path, int version);

// Brings the file d is open on up to today's schema, step by step in one
// write transaction (the tables, scratch tables among them, columns, indexes
// and views it lacks; only a superseded index is taken away), and records
// kSchemaVersion in it. Does nothing to a file that
// is up to date. A file made by a newer program is refused with DbError and
// left as it is; a step that fails leaves the file as it was.
void upgradeSchema(QSqlDatabase &d);

// Tables that files made by earlier versions hold and that the system still
// accepts as its own (nothing reads them any more).
QStringList retiredTableNames();

// The retired tables as a server makes them, and the indexes on them: each
// statement with the table it belongs to, in small letters.
QList<QPair<QString, QString>> serverRetiredStatements();

// Empty when every table, index, view and trigger in the SQLite file d is
// open on is the system's own definition, as this program makes it or as
// files of earlier versions hold it once brought up to date (the tables,
// columns and indexes the report tree once read), and every table, index
// and view of today's schema is there. Definitions are compared as SQLite
// itself reads them (its pragmas: every name spelled exactly as the
// system's, declared types, NOT NULL, defaults, keys, collations, indexes,
// a view's columns), and their text word for word as the system writes it
// (spacing, comments, the case of key words and the quoting of names do
// not count); a text with a NUL or a character beyond printable ASCII,
// tabs and line breaks is not the system's. A column that an upgrade added
// to a table is the same as one the table was made with. A file of an
// earlier version not yet brought up to date (its version below
// kSchemaVersion) may lack what upgradeSchema() makes and adds and hold
// the index it takes away; all it holds is compared all the same. Only the
// definitions are read, never the rows. Otherwise what differs, in the
// words a refusal shows: "it holds what is not the system's: index x,
// column receipt.y" (every object and column of its own), else the first
// object whose definition differs ("the view v_medicineorder is not the
// system's own", "the table receipt has no column discount"), else the
// first that is missing ("the database has no index x").
QString schemaDifference(const QSqlDatabase &d);

// The most characters a text box or a line's cell of the program's windows
// takes (the forms kit gives every box this limit unless its window sets a
// smaller one): the size of a text field of the database the system
// replaced.
inline constexpr int kTextBoxLength = 255;

// The longest text the program writes into a text column of the schema (or
// of the columns and tables that files of earlier versions keep), in
// characters as SQLite counts them; 0 for any other column. Names are
// matched as SQLite matches them (ASCII letters in either case). Boxes and
// cells hold at most kTextBoxLength characters; what the program makes of
// them, and what it writes itself (dates, numbers, codes), is worked out
// column by column beside the table of limits in schema.cpp.
int longestText(const QString &table, const QString &column);

// The tables that bringing a database of an earlier version up to date
// makes (and fills), which such a database may lack: stockmonth,
// stockyear and daysums.
QStringList tablesAddedByUpgrade();

// The name of every table that createSchema() makes, spelled as created.
QStringList tableNames();

// The name of every view that createSchema() makes, spelled as created.
QStringList viewNames();

// The name of every index that createSchema() makes, spelled as created
// (those a server alone has among them).
QStringList indexNames();

// The table that keeps the schema's version on PostgreSQL (one row).
QString versionTableName();

// Every statement createSchema runs on PostgreSQL, in order and as the
// server takes them: the extension and the support functions, the version
// table, the tables, indexes and views, and the tables' storage options.
QStringList serverSchemaStatements();

// The storage options the system gives some of its tables on a server:
// each table's name (in small letters) and its options as the server lists
// them ("name=value", comma-separated).
QList<QPair<QString, QString>> serverTableOptions();

// What the current schema of a server's database d is open on already
// holds: its tables, views, sequences, types and functions (what an
// extension brought and the system's own support functions aside), as
// "kind name", in order. Empty for a database that the administrator has
// just made. Throws DbError.
QStringList objectsInServerSchema(const QSqlDatabase &d);

// A trigger of the schema, as one engine makes it: its name, the table it
// is on, and its CREATE TRIGGER statement.
struct TriggerStatement {
    QString name;
    QString table;
    QString sql;
};

// The triggers that keep the kept sums equal to the rows they sum, as
// SQLite (server false) or PostgreSQL makes them: stockmonth and stockyear
// (the purchase, purchase-return, sale and sales-return lines), then
// daysums (the invoices, sales returns and receipts). createSchema makes
// them after the tables; a server's restore and the move of a file to a
// server make them once the rows are in.
QList<TriggerStatement> keptSumTriggerStatements(bool server);

// The functions the server's triggers run (support statements): the
// stock's by period, and the days' sums.
QString stockMonthFunctionStatement();
QString daySumsFunctionStatement();

// The SQL expression of the key stockmonth files a name under (name an
// expression of a medicine name): its ASCII letters in small letters, as
// the columns compare names.
QString stockNameKey(const QSqlDatabase &d, const QString &name);

// The medicine names of the purchase lines (a line without one aside), each once
// (letters of either case alike) and sorted as the column sorts them: a
// SELECT of one column. SQLite reads them off the lines' name index in one
// pass, each spelled as its earliest line spells it; a server, whose index
// would be folded letter by letter over every line, reads them from
// stockyear (a name's years with a purchase, by its key), each spelled as
// its earliest year with a purchase spells it.
QString purchasedNamesSql(const QSqlDatabase &d);

// The tables of each medicine name's movement by period (stockmonth,
// stockyear), which the triggers keep.
QStringList stockSummaryTables();

// The rows one of them holds when it agrees with the lines, worked out from
// the lines: a SELECT of namekey, medname, the period (yearmonth, yyyy),
// purlines, bought, purreturned, sold and salereturned, as this engine runs
// it.
QString stockSumsOfLines(const QSqlDatabase &d, const QString &table);

// Empties stockmonth and stockyear and fills them again from the lines,
// inside the caller's transaction (after a bulk load, before the triggers
// are made, or when a file is brought up to version 6). Throws DbError.
void fillStockMonths(const QSqlDatabase &d);

// The columns of daysums after mtd, in order: sales, cashsales,
// othersales, salereturns, receipts, netreceipts.
QStringList daySumsColumns();

// The rows daysums holds when it agrees with the invoices, sales returns
// and receipts, worked out from them: a SELECT of mtd and daySumsColumns(),
// one row for each day with a figure, as this engine runs it.
QString daySumsOfRows(const QSqlDatabase &d);

// Empties daysums and fills it again from the rows, inside the caller's
// transaction (after a bulk load, before the triggers are made, or when a
// database is brought up to version 14). Throws DbError.
void fillDaySums(const QSqlDatabase &d);

// The names of the support functions createSchema makes on PostgreSQL
// (see postgresSupportStatements()), in small letters.
QStringList supportFunctionNames();

} // namespace db
