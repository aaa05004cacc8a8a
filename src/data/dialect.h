#pragma once
// The two database engines the program runs on, and everything in which they
// differ: which engine a connection setting names, how a write transaction
// begins, and the translation of the program's SQL (written for SQLite) into
// PostgreSQL's. The windows and reports write one SQL; only this file and
// db.cpp know the engine.
//
// A connection setting is either a SQLite file's path or a PostgreSQL server
// setting written as "postgresql:host=... port=... dbname=... user=..."
// (libpq's key=value words; service=... names an entry of the user's service
// file). No password is ever part of it: libpq takes it from the user's
// password file (~/.pgpass or PGPASSFILE) or service file.

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace db {

enum class Engine { SQLite, PostgreSQL };

// The prefix that marks a PostgreSQL connection setting.
inline constexpr const char *kPostgresPrefix = "postgresql:";

// A PostgreSQL connection setting taken apart: its libpq words.
struct ServerSetting {
    QHash<QString, QString> words;
    QString value(const char *key) const { return words.value(QString::fromLatin1(key)); }
};

// True when the setting names a PostgreSQL server rather than a file.
bool isServerSetting(const QString &setting);
// Parses "postgresql:host=... port=..."; an unknown word or one that carries
// a password is refused with DbError (a password never lives in a setting).
ServerSetting parseServerSetting(const QString &setting);
// The setting written back in its canonical form (no password is ever in it).
QString serverSettingText(const ServerSetting &s);

// The same server setting naming another database on that server.
QString withDatabaseName(const QString &setting, const QString &name);
// Runs one statement, as it stands, on a connection of its own to the
// database a setting names (CREATE DATABASE and DROP DATABASE on a server's
// maintenance database), then closes it. Throws DbError.
void runOnce(const QString &setting, const QString &sql);

// The engine a connection runs on.
Engine engineOf(const QSqlDatabase &d);
// The engine of the connection a query runs on.
Engine engineOf(const QSqlQuery &q);
inline bool isPostgres(const QSqlDatabase &d) { return engineOf(d) == Engine::PostgreSQL; }

// The scratch tables of the computed reports ("temp", temp1, expiry_days),
// in lower case: each connection has its own copies.
const QStringList &scratchTables();
bool isScratchTable(const QString &name);
// The scratch table (its name in lower case) that sql empties whole ("DELETE
// FROM temp"); empty for any other statement.
QString scratchTableEmptied(const QString &sql);

// The statement as the connection's engine takes it. SQLite's is returned as
// it stands; for PostgreSQL: a text column sorts by its characters' codes
// whatever the server's locale (COLLATE "C"; TEXT COLLATE NOCASE is citext,
// which folds the letters first), a scratch table emptied whole is
// truncated (its space goes with its rows), COLLATE NOCASE goes,
// COLLATE BINARY makes its operand text (a comparison that minds case),
// LIKE becomes ILIKE (SQLite's LIKE ignores case), LIMIT -1 (no limit) is
// LIMIT ALL, CAST(x AS INTEGER) keeps
// SQLite's truncation and its reading of a number's leading digits, ROUND
// rounds halves away from zero as SQLite's does, REAL is double precision,
// INTEGER is bigint and an INTEGER PRIMARY KEY numbers itself; every ORDER BY
// term puts empty values where SQLite puts them (first, last when DESC). A REAL made
// text (CAST AS TEXT, ||) reads as SQLite writes it ("10.0", "60.18").
QString dialectSql(const QSqlDatabase &d, const QString &sql);
QString toPostgres(const QString &sql);

// The distinct values of one column of a table (its one column of rows),
// sorted by it when sorted is true, of the rows where condition (the
// program's own text; may be empty) holds: for a column with an index of
// its own and some thousands of values among many rows (the suppliers of
// ten years of bills, the medicines of every purchase line). SQLite reads
// them off the index in one pass; a server hashes the rows' texts as their
// bytes (cheap) and only the distinct texts are then told apart as the
// column compares them (letters of either case the same), and sorted by
// their folded text. table and column are the program's own names.
QString distinctValuesSql(const QSqlDatabase &d, const QString &table, const QString &column, bool sorted,
                          const QString &condition = QString());

// The distinct values of one column, sorted by it, of the rows where
// condition (the program's own text; may be empty) holds: for a column with
// an index of its own and a handful of values among a million rows (the
// doctors of ten years of sales). SQLite skips from value to value in its
// index; a server would read and hash every row, so there each value is
// the least one past the one before, one seek each (a value whose letters
// differ from another's in case alone is the same value, as the first row
// in the index has it). A Null comes first, as the file sorts it.
QString steppedValuesSql(const QSqlDatabase &d, const QString &table, const QString &column, const QString &condition);

// The sums of a big line table by a text column, for each name of a smaller
// set of rows (alias outer, the same column): for each condition, the sum
// of coalesce(value, 0) over the name's rows where it holds (empty when
// none), given as an expression of the outer statement (columns). SQLite
// seeks each name in an index that starts with (column, ...) and reads
// only what the conditions take; a server reads the whole table once
// (shared among its workers), groups the rows by the column's bytes and
// only then folds the letters of the few names, where its seeks compared
// name to name with their letters folded, entry by entry. The server's
// form is a part of the WITH clause (with: "name AS (...)", to be put
// after other parts) and the LEFT JOIN that brings it in (join); both are
// empty on SQLite. where (may be empty) limits the rows read on a server
// and holds for every condition; every '?' of the conditions and of where
// takes the same value (the statement's binds are all that value).
struct NamedSums {
    QString with;
    QString join;
    QStringList columns;
};
NamedSums sumsByName(const QSqlDatabase &d, const QString &name, const QString &table, const QString &column,
                     const QString &value, const QStringList &conditions, const QString &where, const QString &outer);

// The sum of a line table's value over the rows of one key (a TEXT COLLATE
// NOCASE column) that meet a condition, for each row of a smaller set of
// rows (alias outer, the same column); Null where no row does. value and
// condition are written over the line table's alias x. SQLite seeks each
// key in an index that starts with the column (a partial one whose
// condition is this one reads only those rows); a server runs such a
// seek as a plan of its own for each outer row, so there the few rows the
// condition takes are summed by key once and met by a hash join (join:
// the LEFT JOIN the statement puts after its outer table, empty on
// SQLite). column is the sum as an expression of the outer statement.
struct KeyedSum {
    QString join;
    QString column;
};
KeyedSum sumByKey(const QSqlDatabase &d, const QString &name, const QString &table, const QString &column,
                  const QString &value, const QString &condition, const QString &outer);

// Sums of many rows grouped by TEXT COLLATE NOCASE columns: the statement
// SELECT key AS name, ..., sum AS name, ... FROM from GROUP BY key, ...
// (keys and sums each an expression and its name; every sum a SUM; from
// holds the tables and may end with a WHERE). SQLite groups the rows as
// their columns compare. A server hashes a citext key with its letters
// folded, row by row (3 million sale lines by medicine and batch: 4 of the
// 6 s of the grouping), so there the rows are grouped by the keys' bytes
// first, and only the groups are then brought together as the columns
// compare (each sum summed again; the keys come out as citext).
QString foldedGroupSums(const QSqlDatabase &d, const QList<QPair<QString, QString>> &keys,
                        const QList<QPair<QString, QString>> &sums, const QString &from);

// The ORDER BY terms of a reading's columns (names or expressions, each with
// the type a server gave its column: QSqlField::typeID() of the reading's
// record, ignored on a file), in the same order they sort in as they stand.
// A server compares a citext value (TEXT COLLATE NOCASE) by folding both
// texts' letters at every comparison of a sort, a few times the work of
// the sort itself (a million rows by a day's text: 1.7 s against 0.5 s);
// such a column sorts by its folded text instead, made once for each row
// (nocaseSortTerm: the file's own order).
QStringList sortTerms(const QSqlDatabase &d, const QStringList &terms, const QList<int> &typeIds);
// The ORDER BY term of a column or expression known to be TEXT COLLATE
// NOCASE (citext on a server), sorted as above. Two such terms compared
// with = match where the columns' own = matches; on a server they meet an
// index built on the same folded expression.
QString foldedSortTerm(const QSqlDatabase &d, const QString &term);

// Whether a text column of the books (TEXT COLLATE NOCASE; citext on a
// server) holds one of the program's own words (a sale type, a kind of
// customer), letters of either case alike: "term = 'word'" or "term IN
// (...)". SQLite folds the letters of A to Z alone; a server's citext would
// fold every letter by the database's rules, for both texts at every row
// (a ten years' sales register: half its time), so there the column's text
// is folded as SQLite folds it, once a row, and meets the words folded.
QString caseFreeIn(const QSqlDatabase &d, const QString &term, const QStringList &words);
// The same on SQLite (server false) or PostgreSQL, for statements made
// before a connection is open (the schema's triggers).
QString caseFreeIn(bool server, const QString &term, const QStringList &words);

// The ORDER BY term of a column or expression known to be TEXT COLLATE
// NOCASE in the order the file sorts it: by its bytes with the letters A to
// Z folded. On a server the text is folded so once for each row (a third
// cheaper than citext's own folding, which foldedSortTerm keeps for the
// indexes built on it); texts that differ only in letters beyond Z sort as
// on the file there too.
QString nocaseSortTerm(const QSqlDatabase &d, const QString &term);

// ROUND(term) without decimals, to the figure SQLite gives for the double
// term is (a half away from zero, added to the double itself, so 28.4999...
// goes down). ROUND in the program's SQL goes through the server's decimal
// type, written in fifteen digits (28.5, up), at several times the cost;
// this is the file's figure computed in double precision.
QString wholeRoundTerm(const QSqlDatabase &d, const QString &term);

// The functions the translated statements call on PostgreSQL; created with
// the schema.
QStringList postgresSupportStatements();

} // namespace db
