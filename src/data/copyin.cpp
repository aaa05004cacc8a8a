#include "data/copyin.h"

#include <QSqlDriver>
#include <libpq-fe.h>

#include "data/db.h"
#include "data/dialect.h"

namespace db {

namespace {

constexpr qsizetype kChunk = 256 * 1024;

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

// Reads every result left on the connection; the first error's text and
// SQLSTATE, or nothing.
std::pair<QString, QString> drainResults(PGconn *conn)
{
    std::pair<QString, QString> error;
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType s = PQresultStatus(r);
        if (error.first.isEmpty() && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            error.first = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            error.second = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            if (error.first.isEmpty())
                error.first = connectionError(conn);
        }
        PQclear(r);
    }
    return error;
}

} // namespace

CopyIn::CopyIn(const QSqlDatabase &d, const QString &statement)
{
    PGconn *conn = handleOf(d);
    m_conn = conn;
    PGresult *r = PQexec(conn, statement.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COPY_IN) {
        const QString text = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : connectionError(conn);
        const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
        PQclear(r);
        drainResults(conn);
        throw DbError(text, state);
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
        const QString text = connectionError(conn);
        m_open = false;
        drainResults(conn);
        throw DbError(text);
    }
    m_pending.clear();
}

void CopyIn::finish()
{
    if (!m_open)
        return;
    flush();
    auto *conn = static_cast<PGconn *>(m_conn);
    m_open = false;
    if (PQputCopyEnd(conn, nullptr) != 1) {
        const QString text = connectionError(conn);
        drainResults(conn);
        throw DbError(text);
    }
    const std::pair<QString, QString> error = drainResults(conn);
    if (!error.first.isEmpty())
        throw DbError(error.first, error.second);
}

} // namespace db
