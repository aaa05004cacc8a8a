#pragma once
// A dump's rows: how each table's rows must begin (the COPY line pg_dump
// writes for it) and are loaded, each row checked to be as pg_dump writes
// it, read in one run of pg_restore, and put on the server counted.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "data/copyin.h"
#include "masters/serverdump.h"

namespace masters::servercopy {

// The fields of a table's rows that are checked in every row: its number
// columns (smallint, integer, bigint, numeric, real, double precision),
// each taken only in the forms pg_dump writes for its type, and its text
// columns, no longer than the program writes there (db::longestText). Each
// with its place in the table's COPY line's list of columns, in order.
struct CheckedField {
    enum class Kind { Integer, Numeric, Float, Text };
    int place = 0;
    QString name;
    Kind kind = Kind::Integer;
    int longest = 0; // a text column's: its longest text, in characters
    int bytes = 8;   // a whole or floating-point number's: the size of its type (2, 4 or 8)
    QString type;    // the column's type, as the server names it
};
using CheckedFields = QList<CheckedField>;

// How a table's rows are taken: the line that must begin them in the dump
// (the COPY line pg_dump writes for the table: its name, every column in
// order), and the program's own statement that loads them.
struct RowsCopy {
    QByteArray dumpLine;
    QString statement;
    CheckedFields fields;
};


// The COPY lines of the tables (or their row types: rowTypesOf) that the
// system's statements made in namespaceSql (an SQL expression of the
// schema's oid), the dump's in dumpSchema. Read on d.
QHash<QString, RowsCopy> copyLines(const QSqlDatabase &d, const QString &namespaceSql, const QString &dumpSchema);

// Reads the rows of the dump's tables as pg_restore prints their entries
// in one run, in the order of the entries it was given: pg_restore's own
// lines (comments, the session's settings), then exactly the table's COPY
// line, its rows, each as pg_dump writes it (rowFault, fieldFault), up to
// the line "\.", then nothing but pg_restore's own lines before the next
// table's COPY line and after the last table's rows. The rows go to the
// handler as they are, line by line, each with its line end; nothing else
// of the dump is kept.
class RowsStream {
public:
    struct Table {
        QString name;
        QByteArray copyLine;
        CheckedFields fields;
    };
    struct Handler {
        std::function<void(int table)> begin;            // its COPY line was read
        std::function<void(const QByteArray &row)> row;  // one of its rows
        std::function<QString(int table)> end;           // its "\." was read: why to stop, or nothing
    };

    RowsStream(QList<Table> tables, Handler handler) : m_tables(std::move(tables)), m_handler(std::move(handler))
    {
        if (m_tables.isEmpty())
            m_state = State::Tail;
    }

    bool line(const QByteArray &l);

    // True once a line was not as above (the rest need not be read).
    bool stopped() const { return !m_reason.isEmpty(); }
    // Empty once every table's rows were read and every line was as above;
    // otherwise why not.
    QString finish() const;

private:
    // pg_restore's own lines around an entry: blank, comments, and its
    // guard of a script against another inside it.
    static bool ownLine(const QByteArray &l)
    {
        return l.isEmpty() || l.startsWith("--") || l.startsWith("\\restrict ") || l.startsWith("\\unrestrict ");
    }
    QString tableName() const { return m_tables.at(std::min<qsizetype>(m_table, m_tables.size() - 1)).name; }
    void begin()
    {
        m_state = State::Rows;
        m_row = 0;
        if (m_handler.begin)
            m_handler.begin(m_table);
    }

    enum class State { Head, Rows, Tail };
    QList<Table> m_tables;
    Handler m_handler;
    State m_state = State::Head;
    qsizetype m_table = 0; // the table being read, or the next one
    qint64 m_row = 0;      // its rows read
    QString m_reason;
};

// The tables of the entries, with the COPY lines they must begin with.
QList<RowsStream::Table> streamTables(const QList<TocEntry> &entries, const QHash<QString, RowsCopy> &lines);

// Reads the rows of the dump's entries through stream, in one run of
// pg_restore that prints their data and nothing else, and never connects to
// a database; watch is called while it runs. Empty when they were read
// whole; otherwise why not.
// meanwhile is called once while pg_restore works (runClient).
QString readRows(const DumpFile &dump, const QList<TocEntry> &entries, RowsStream &stream,
                 const std::function<void()> &watch = {}, const std::function<void()> &meanwhile = {});

using db::appendCopyText;

// One table's rows put into it through the program's own COPY statement on
// d (in the caller's transaction), counted as they are sent. finish()
// compares the count with the rows the server reports it took: the server
// ends a table's rows at an end marker it finds in them and drops the rest
// without an error, so any difference is thrown as db::DbError naming the
// table and both counts (the transaction is then to be rolled back).
class RowsFeed {
public:
    RowsFeed(const QSqlDatabase &d, const QString &table, const QString &statement);
    // One row in COPY's text form, with its line end.
    void put(const QByteArray &row);
    void finish();

private:
    db::CopyIn m_copy;
    QString m_table;
    qint64 m_rows = 0;
};

} // namespace masters::servercopy
