#pragma once
// Rows put into a table of a PostgreSQL server through the COPY protocol, on
// a connection of the program's: the statement is the program's own, and
// every byte handed to put() reaches the server as the rows' data only,
// never as SQL. And a statement of the program's run on such a connection
// while the caller goes on being told (a window kept painting) until the
// server has done with it.

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace db {

// A text's UTF-8 bytes appended to out as a field of COPY's text form
// takes them: a backslash, a tab, a line end and a carriage return
// escaped, every other byte as it is.
void appendCopyText(QByteArray &out, QByteArrayView utf8);

class CopyIn {
public:
    // Starts statement (a "COPY ... FROM STDIN" of the program's) on d,
    // which must be a PostgreSQL connection. Throws DbError.
    CopyIn(const QSqlDatabase &d, const QString &statement);
    // Ends an unfinished copy as failed: nothing of it stays.
    ~CopyIn();

    // The rows' data, in COPY's text form, in pieces of any size.
    void put(const QByteArray &data);
    // Ends the data; the number of rows the server reports it took (its
    // "COPY n"). The server's error, when it refused a row, is thrown as
    // DbError (the transaction around it is then to be rolled back).
    qint64 finish();
    // The bytes handed to put() so far.
    qint64 bytes() const { return m_bytes; }

    CopyIn(const CopyIn &) = delete;
    CopyIn &operator=(const CopyIn &) = delete;

private:
    void flush();
    QSqlDatabase m_db;      // whose server and database its errors name
    void *m_conn = nullptr; // PGconn
    bool m_open = false;
    QByteArray m_pending;
    qint64 m_bytes = 0;
};

// Runs statement (the program's own, in PostgreSQL's SQL as it stands, one
// statement without parameters) on d, which must be a PostgreSQL
// connection; while the server works on it (or waits for a lock), waiting
// is called about every tenth of a second. The first column of its first
// row as text, or a null QString when it returns none or null. Throws
// DbError with the server's message and SQLSTATE.
QString runWhileTelling(const QSqlDatabase &d, const QString &statement, const std::function<void()> &waiting);

} // namespace db
