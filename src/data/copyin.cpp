#include "data/copyin.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <cerrno>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

#include "data/db.h"
#include "data/dialect.h"

namespace db {

void appendCopyText(QByteArray &out, QByteArrayView utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

namespace {

constexpr qsizetype kChunk = 256 * 1024;
// How often a statement that the server works on tells its caller.
constexpr int kTellEveryMs = 100;

PGconn *handleOf(const QSqlDatabase &d)
{
    const QVariant v = d.driver() ? d.driver()->handle() : QVariant();
    // Qt's driver hands its connection over as "PGconn*" (named pg_conn* by
    // the meta-type system, after libpq's struct).
    const QByteArray type = v.isValid() ? QByteArray(v.typeName()) : QByteArray();
    if (!isPostgres(d) || (type != "PGconn*" && type != "pg_conn*"))
        throw DbError(QStringLiteral("Rows are copied only on a connection to a PostgreSQL server."));
    PGconn *conn = *static_cast<PGconn *const *>(v.constData());
    if (!conn)
        throw DbError(QStringLiteral("The connection to the server is not open."));
    return conn;
}

QString connectionError(PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

// What the results left on a connection said: the first error's text and
// SQLSTATE (none when it is empty), the rows a command reports (its "COPY n"),
// and the first value a query returned.
struct Outcome {
    QString error, state;
    qint64 rows = 0;
    QString value;
};

// Reads every result left on the connection.
Outcome drainResults(PGconn *conn)
{
    Outcome out;
    bool valueRead = false;
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType s = PQresultStatus(r);
        if (out.error.isEmpty() && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            out.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            out.state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            if (out.error.isEmpty())
                out.error = connectionError(conn);
            // No SQLSTATE when the connection itself went under it.
            if (out.state.isEmpty() && PQstatus(conn) == CONNECTION_BAD)
                out.state = QStringLiteral("08006");
        } else if (s == PGRES_COMMAND_OK) {
            out.rows = QByteArray(PQcmdTuples(r)).toLongLong();
        } else if (s == PGRES_TUPLES_OK && !valueRead) {
            valueRead = true;
            if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0))
                out.value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        }
        PQclear(r);
    }
    return out;
}

// The server's error on d, read by its SQLSTATE, naming d's server and
// database.
DbError serverError(const QSqlDatabase &d, const QString &text, const QString &state)
{
    return DbError(QSqlError(QString(), text, QSqlError::StatementError, state), d);
}

// The connection itself failed under a statement (libpq's own words, and no
// SQLSTATE): the server's session ended or the network went, told as such.
DbError connectionFailure(const QSqlDatabase &d, PGconn *conn)
{
    return serverError(d, connectionError(conn), QStringLiteral("08006"));
}

} // namespace

CopyIn::CopyIn(const QSqlDatabase &d, const QString &statement) : m_db(d)
{
    PGconn *conn = handleOf(d);
    m_conn = conn;
    PGresult *r = PQexec(conn, statement.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COPY_IN) {
        const QString text = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : connectionError(conn);
        QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
        if (state.isEmpty() && PQstatus(conn) == CONNECTION_BAD)
            state = QStringLiteral("08006");
        PQclear(r);
        drainResults(conn);
        throw serverError(d, text, state);
    }
    PQclear(r);
    m_open = true;
}

CopyIn::~CopyIn()
{
    if (!m_open)
        return;
    auto *conn = static_cast<PGconn *>(m_conn);
    PQputCopyEnd(conn, "the copy was abandoned");
    drainResults(conn);
}

void CopyIn::put(const QByteArray &data)
{
    m_pending += data;
    m_bytes += data.size();
    if (m_pending.size() >= kChunk)
        flush();
}

void CopyIn::flush()
{
    if (m_pending.isEmpty())
        return;
    auto *conn = static_cast<PGconn *>(m_conn);
    if (PQputCopyData(conn, m_pending.constData(), int(m_pending.size())) != 1) {
        const DbError failed = connectionFailure(m_db, conn);
        m_open = false;
        drainResults(conn);
        throw failed;
    }
    m_pending.clear();
}

qint64 CopyIn::finish()
{
    if (!m_open)
        return 0;
    flush();
    auto *conn = static_cast<PGconn *>(m_conn);
    m_open = false;
    if (PQputCopyEnd(conn, nullptr) != 1) {
        const DbError failed = connectionFailure(m_db, conn);
        drainResults(conn);
        throw failed;
    }
    const Outcome done = drainResults(conn);
    if (!done.error.isEmpty())
        throw serverError(m_db, done.error, done.state);
    return done.rows;
}

namespace {
// Asks the server to stop the statement running on conn and reads what it
// left (its error).
void cancelRunning(PGconn *conn)
{
    if (PGcancel *cancel = PQgetCancel(conn)) {
        char reason[256];
        PQcancel(cancel, reason, int(sizeof reason));
        PQfreeCancel(cancel);
    }
    drainResults(conn);
}
} // namespace

QString runWhileTelling(const QSqlDatabase &d, const QString &statement, const std::function<void()> &waiting)
{
    PGconn *conn = handleOf(d);
    if (PQsendQuery(conn, statement.toUtf8().constData()) != 1)
        throw connectionFailure(d, conn);
    QElapsedTimer sinceTold;
    sinceTold.start();
    while (PQisBusy(conn)) {
        pollfd socket{PQsocket(conn), POLLIN, 0};
        if (::poll(&socket, 1, kTellEveryMs) < 0 && errno != EINTR) {
            const DbError failed = connectionFailure(d, conn);
            cancelRunning(conn);
            throw failed;
        }
        if (PQconsumeInput(conn) != 1) {
            const DbError failed = connectionFailure(d, conn);
            drainResults(conn);
            throw failed;
        }
        if (waiting && sinceTold.elapsed() >= kTellEveryMs) {
            sinceTold.restart();
            try {
                waiting();
            } catch (...) {
                // The statement is not left running on the connection.
                cancelRunning(conn);
                throw;
            }
        }
    }
    const Outcome done = drainResults(conn);
    if (!done.error.isEmpty())
        throw serverError(d, done.error, done.state);
    return done.value;
}

} // namespace db
