#pragma once
// A forward-only reading of many rows, value by value: the reports read up
// to millions of rows, and a QVariant made, copied and dropped for every
// value (with every text turned into UTF-16 on the way) cost as much as the
// database's own work. On an SQLite file the reader steps the statement
// itself and hands out whole numbers, figures and texts (as their UTF-8
// bytes) as they are; anything else, and every value on a server, comes as
// the QVariant exec()'s query gives (value()). On a server the program
// never holds a reading's whole result (a million rows of a report would be
// held twice, by libpq and by the report). Outside a transaction the
// reading is a statement of the data layer's reading connection
// (readingConnectionFor), sent at once: the server runs it straight through
// and hands its rows over as it makes them, taken one by one, while the
// program runs other statements on its own connection. Inside a
// transaction it is a cursor of the session's, read a few thousand rows at
// a time, and other statements may run on the connection between them.

#include "data/db.h"

#include <QByteArrayView>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct pg_conn;
struct pg_result;

namespace db {

// SQLite's own handle of an open connection to a file; null on a server.
sqlite3 *sqliteHandle(const QSqlDatabase &d);
// libpq's handle of an open connection to a server; null on a file.
pg_conn *pgHandle(const QSqlDatabase &d);
// The statement with its '?' marks numbered as the server's $1, $2, ...
// (quoted texts and names stepped over); *marks: how many.
QByteArray numberedMarks(const QString &sql, int *marks);
// How serverValues() gives the values' types: declared (a whole number as
// bigint, a figure as double precision, a text left to where it stands), or
// all left to where they stand with each value written as Qt's driver
// writes it (a figure with an exponent is not written: false).
enum class ValueTypes { Declared, AsQtsDriver };
// The values bound as the server's own parameters: their texts (values
// points into them, null for a null) and types; false for a value of a kind
// not bound here.
bool serverValues(const QVariantList &binds, QList<QByteArray> *texts, QList<unsigned> *types,
                  std::vector<const char *> *values, ValueTypes kind = ValueTypes::Declared);
// The error of a statement sent through libpq on conn (r: its result, or
// null when none came), as Qt's driver tells one: the server's SQLSTATE,
// and a session lost told as a connection's error.
QSqlError serverResultError(pg_result *r, pg_conn *conn);

class RowReader {
public:
    // How a value of the current row is to be read.
    enum Kind : quint8 {
        Null,    // null: value() is a null QString, as from exec()
        Integer, // integer()
        Real,    // real()
        Text,    // utf8(), or value() for the QString
        Other,   // value(): a blob; on a server a value of another kind
    };

    // How a server hands the rows over: a few thousand at a time (InSteps),
    // or all at once (Whole), for a reading known to give few rows (one with
    // a small LIMIT): no cursor's statements, and the server may share the
    // work among its workers, which it never does for a cursor. A file's
    // rows are read one by one either way.
    enum class Reading { InSteps, Whole };

    // Runs sql with positional ('?') bound values; throws DbError as exec() does.
    explicit RowReader(const QString &sql, const QVariantList &binds = {}, const QSqlDatabase &d = conn(),
                       Reading reading = Reading::InSteps);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Whether a reading of sql in steps on d runs on the data layer's
    // reading connection (opened when needed): made early, it runs on the
    // server while d's own statements run.
    static bool readsApart(const QString &sql, const QSqlDatabase &d = conn());
    // The rows a server's planner expects sql to give, asked of d outside a
    // transaction; -1 when not told (a file, inside a transaction, a
    // statement the server refuses).
    static double expectedRows(const QString &sql, const QVariantList &binds, const QSqlDatabase &d = conn());

    int columns() const { return m_columns; }
    // The next row: false at the end. An error of the engine while reading
    // throws DbError (a reading cut short is never taken for its end).
    bool next();

    Kind kind(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // A text's bytes, valid until the next call on this reader.
    QByteArrayView utf8(int column) const;
    // The value as exec()'s query gives it, whatever its kind.
    QVariant value(int column) const;

private:
    [[noreturn]] void fail(const QString &context, int code);
    bool prepareDirect(const QString &sql, const QVariantList &binds, const QSqlDatabase &d);
    bool readOnServer(const QString &sql, const QVariantList &binds, const QSqlDatabase &d, Reading reading);
    bool declareOnReadingConnection(const QByteArray &statementText, const std::vector<const char *> &values,
                                    const QList<unsigned> &types, const QString &sql);
    void describeAndFetch();
    void fetch();
    bool nextStreamed();
    void closeCursor();
    bool readsDirectly(pg_result *described);
    QVariant serverValue(int column) const;
    [[noreturn]] void failOnServer(pg_result *r);

    sqlite3_stmt *m_stmt = nullptr; // stepped here (SQLite)
    std::vector<sqlite3_value *> m_values; // the current row's
    QSqlQuery m_query;              // or read through Qt's driver
    QString m_cursor;               // the server's cursor read into m_query
    QSqlDatabase m_db;              // its connection
    bool m_more = false;            // the cursor may have rows after m_query's
    // On the data layer's reading connection: its handle, whose transaction
    // holds the reading (ended with it), whether the reading's statement
    // was sent and its rows are still to come, one by one.
    pg_conn *m_reading = nullptr;
    bool m_asked = false;
    bool m_streaming = false;
    // A server's cursor read straight from libpq (m_result's rows).
    pg_conn *m_conn = nullptr;
    pg_result *m_result = nullptr;
    int m_row = -1;                 // the current row of m_result
    int m_resultRows = 0;
    std::vector<quint8> m_serverKinds; // each column's: how its texts read
    mutable double m_figure = 0;    // the figure kind() read of the current row
    mutable int m_figureAt = -1;    // its column
    int m_columns = 0;
};

// The texts of a reading whose rows are a whole number (never null) and a
// text, handed to add in the order of the numbers, the largest first when
// descending (null is true for a null text, whose bytes are empty). The
// rows are read as the database gives them and put in order here: asked
// for in the numbers' order, a database walks the numbers' index and
// fetches each row apart from it, a seek for each of a million invoices,
// where it reads the rows straight through in much less. Rows of equal
// numbers come in no particular order, as from an ORDER BY.
void readTextsInOrder(const QString &sql, const QVariantList &binds, bool descending,
                      const std::function<void(QByteArrayView utf8, bool null)> &add, const QSqlDatabase &d = conn());

} // namespace db
