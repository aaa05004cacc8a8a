// Reading many rows without a QVariant per value.

#include "data/rowreader.h"

#include "data/dialect.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace db {

sqlite3 *sqliteHandle(const QSqlDatabase &d)
{
    if (isPostgres(d) || !d.driver())
        return nullptr;
    const QVariant h = d.driver()->handle();
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

namespace {

// The rows a server's cursor hands over at a time.
constexpr int kFetchRows = 5000;

// Whether a reading holds the reading connection (its transaction, its cursor).
bool g_readingHeld = false;

// A name for a new cursor of the session's.
QString newCursorName()
{
    static quint64 made = 0;
    return QStringLiteral("pharma_rows_%1").arg(++made);
}

} // namespace

PGconn *pgHandle(const QSqlDatabase &d)
{
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    const QByteArray handleType = h.isValid() ? QByteArray(h.typeName()) : QByteArray();
    if (handleType != "PGconn*" && handleType != "pg_conn*")
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

namespace {

// How the values of a server's column read, by the column's type: as Qt's
// driver reads each type (a bigint its qlonglong, or qulonglong when not
// negative; integer and the smaller ones int; the three kinds of figures
// double; boolean bool; every type it does not know a QString).
enum ServerKind : quint8 {
    ServerText,
    ServerBigint,
    ServerInt,
    ServerFigure,
    ServerBool,
};

// The kind of a column of the server's type oid; false for the types Qt's
// driver makes into a day, a time, a moment or bytes (such a reading goes
// through the driver whole).
bool serverKind(unsigned oid, quint8 *kind)
{
    switch (oid) {
    case 16: *kind = ServerBool; return true;           // boolean
    case 20: *kind = ServerBigint; return true;         // bigint
    case 21: case 23: case 24: case 26: case 28: case 29: // smallint, integer, regproc, oid, xid, cid
        *kind = ServerInt;
        return true;
    case 700: case 701: case 1700: // real, double precision, numeric
        *kind = ServerFigure;
        return true;
    case 17:   // bytea
    case 702:  // abstime
    case 703:  // reltime
    case 1082: // date
    case 1083: // time
    case 1266: // time with time zone
    case 1114: // timestamp
    case 1184: // timestamp with time zone
        return false;
    default: *kind = ServerText; return true;
    }
}

// A figure the server wrote, read as Qt's driver reads it (the nearest
// double); false for one it reads otherwise (NaN, Infinity, out of range).
bool plainFigure(const char *text, int length, double *out)
{
    const std::from_chars_result r = std::from_chars(text, text + length, *out);
    return r.ec == std::errc() && r.ptr == text + length && std::isfinite(*out);
}

} // namespace

QByteArray numberedMarks(const QString &sql, int *marks)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    *marks = n;
    return out.toUtf8();
}

bool serverValues(const QVariantList &binds, QList<QByteArray> *texts, QList<Oid> *types,
                  std::vector<const char *> *values, ValueTypes kind)
{
    const bool declared = kind == ValueTypes::Declared;
    QList<bool> nulls;
    for (const QVariant &v : binds) {
        const bool null = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull());
        nulls << null;
        if (null) {
            *texts << QByteArray();
            *types << 0;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            *texts << QByteArray::number(v.toLongLong());
            *types << (declared ? 20 : 0); // bigint
            break;
        case QMetaType::Double: {
            if (!qIsFinite(v.toDouble()))
                return false;
            // Qt's driver writes a figure as a numeric constant, which a text
            // column takes in plain digits: one written with an exponent is
            // left to the driver. A zero of either sign is the constant 0.
            const QByteArray text = !declared && v.toDouble() == 0
                                        ? QByteArray("0")
                                        : QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            if (!declared && text.contains('e'))
                return false;
            *texts << text;
            *types << (declared ? 701 : 0); // double precision
            break;
        }
        case QMetaType::QString:
            *texts << v.toString().toUtf8();
            *types << 0; // as a quoted text: its type taken from where it stands
            break;
        default:
            return false;
        }
    }
    for (int i = 0; i < texts->size(); ++i)
        values->push_back(nulls.at(i) ? nullptr : texts->at(i).constData());
    return true;
}

RowReader::RowReader(const QString &sql, const QVariantList &binds, const QSqlDatabase &d, Reading reading)
{
    if (!prepareDirect(sql, binds, d) && !readOnServer(sql, binds, d, reading)) {
        m_query = exec(sql, binds, d);
        m_columns = m_query.record().count();
    }
}

bool RowReader::readsApart(const QString &sql, const QSqlDatabase &d)
{
    if (!isPostgres(d) || d.connectionName() != db::conn().connectionName() || g_readingHeld)
        return false;
    try {
        return readingConnectionFor(sql).isValid();
    } catch (const DbError &) {
        return false;
    }
}

double RowReader::expectedRows(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QList<QByteArray> texts;
    QList<Oid> types;
    std::vector<const char *> values;
    PGconn *conn = isPostgres(d) && d.isOpen() ? pgHandle(d) : nullptr;
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE || !serverValues(binds, &texts, &types, &values))
        return -1;
    int marks = 0;
    const QByteArray statement = "EXPLAIN (FORMAT JSON) " + numberedMarks(toPostgres(sql), &marks);
    if (marks != binds.size())
        return -1;
    PGresult *r = PQexecParams(conn, statement.constData(), int(values.size()), types.constData(), values.data(),
                               nullptr, nullptr, 0);
    double rows = -1;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
        const QJsonDocument plan = QJsonDocument::fromJson(QByteArray(PQgetvalue(r, 0, 0)));
        const QJsonValue planned = plan.array().at(0).toObject().value(QLatin1String("Plan")).toObject().value(
            QLatin1String("Plan Rows"));
        if (planned.isDouble())
            rows = planned.toDouble();
    }
    PQclear(r);
    return rows;
}

RowReader::~RowReader()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    closeCursor();
}

// On a server, a reading (SELECT or WITH) becomes a cursor with its values
// bound as the server's own parameters: outside a transaction, one of a
// read-only transaction of the reading connection's; else one of d's that
// outlives the transaction it is made in (WITH HOLD: the server runs the
// query whole and keeps its rows for it at the transaction's end). A reading
// of few rows (Whole) is one statement on d whose result is read whole.
// false when the reading goes through Qt whole: a file, another statement,
// or a value of a kind not bound here.
bool RowReader::readOnServer(const QString &sql, const QVariantList &binds, const QSqlDatabase &d, Reading reading)
{
    static const QRegularExpression isReading(QStringLiteral("^\\s*(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!isPostgres(d) || !d.isOpen() || !d.driver() || !isReading.match(sql).hasMatch())
        return false;
    QList<QByteArray> texts;
    QList<Oid> types;
    std::vector<const char *> values;
    PGconn *conn = pgHandle(d);
    if (!conn || !serverValues(binds, &texts, &types, &values))
        return false;
    int marks = 0;
    const QByteArray statementText = numberedMarks(toPostgres(sql), &marks);
    // Values that do not match the marks: Qt's driver tells it in its words.
    if (marks != binds.size())
        return false;
    if (reading == Reading::InSteps && d.connectionName() == db::conn().connectionName()
        && declareOnReadingConnection(statementText, values, types, sql))
        return true;
    m_db = d;
    if (reading == Reading::Whole) {
        // The reading itself tells a session the server ended: outside a
        // transaction, one that reads only the books' own tables runs once
        // more on the session opened again, as exec() runs it (no statement
        // of its own goes first to make sure of the session: a round trip
        // for every list and report read whole). Inside a transaction
        // nothing is opened again: the transaction went with its session.
        const auto run = [&] {
            return PQexecParams(conn, statementText.constData(), int(values.size()), types.constData(), values.data(),
                                nullptr, nullptr, 0);
        };
        const bool outside = PQtransactionStatus(conn) == PQTRANS_IDLE || PQstatus(conn) == CONNECTION_BAD;
        PGresult *r = run();
        if (PQresultStatus(r) != PGRES_TUPLES_OK && outside && PQstatus(conn) == CONNECTION_BAD
            && readsAgainOnNewSession(d, sql)) {
            PQclear(r);
            exec(QStringLiteral("SELECT 1"), {}, d); // opens the session again
            conn = pgHandle(d);                      // the session's new handle: the old one is gone
            if (!conn)
                return false;
            r = run();
        }
        m_conn = conn;
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            failOnServer(r);
        if (!readsDirectly(r)) {
            // A column of a kind read through Qt's driver: the reading runs there.
            PQclear(r);
            m_conn = nullptr;
            return false;
        }
        m_result = r;
        m_resultRows = PQntuples(r);
        return true;
    }
    // The session made sure of first, as for every statement (one the server
    // ended is opened again, with a handle of its own): the cursor is made on
    // the session that reads it. Inside a transaction nothing is opened again
    // (the transaction went with its session), and the reading's own
    // statement tells a session lost.
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) {
        exec(QStringLiteral("SELECT 1"), {}, d);
        conn = pgHandle(d);
        if (!conn)
            return false;
    }
    m_conn = conn;
    const QString name = newCursorName();
    const QByteArray statement = "DECLARE " + name.toLatin1() + " NO SCROLL CURSOR WITH HOLD FOR " + statementText;
    PGresult *r = PQexecParams(conn, statement.constData(), int(values.size()), types.constData(), values.data(),
                               nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        failOnServer(r);
    PQclear(r);
    m_cursor = name;
    describeAndFetch();
    return true;
}

// The reading as one statement of a read-only transaction on the data
// layer's reading connection, sent at once: its rows come one by one as the
// server makes them (libpq's single-row mode), never a whole result held,
// and the server runs the query straight through. A cursor's FETCH, a few
// thousand rows at a time, made the server copy each slice into a store of
// its own before sending it and wait for the next FETCH: on the ten-year
// books it took twice the server's time of the statement itself. The
// statement is prepared first to learn its columns: one of a kind read
// through Qt's driver (a day, bytes) is read in a cursor's steps as before.
// false when the reading is to be d's own.
bool RowReader::declareOnReadingConnection(const QByteArray &statementText, const std::vector<const char *> &values,
                                           const QList<unsigned> &types, const QString &sql)
{
    // One reading at a time holds the connection; another made meanwhile is d's own.
    if (g_readingHeld)
        return false;
    for (int attempt = 0; !m_reading; ++attempt) {
        QSqlDatabase reading;
        try {
            reading = readingConnectionFor(sql);
        } catch (const DbError &) {
            // Not opened (the server's limit of connections reached): the
            // reading is d's own, as it was before there was one.
            return false;
        }
        PGconn *conn = reading.isValid() ? pgHandle(reading) : nullptr;
        if (!conn)
            return false;
        m_db = reading;
        m_conn = conn;
        // A transaction a reading could not end (its connection cut meanwhile) goes first.
        if (PQtransactionStatus(conn) != PQTRANS_IDLE)
            PQclear(PQexec(conn, "ROLLBACK"));
        // No workers of the server's own share the query (as for a cursor,
        // which never has them): each is a process started for it, that
        // comes to the table's pages afresh, and on the ten-year books the
        // list of cash sales took up to twice as long with them.
        PGresult *r = PQexec(conn, "BEGIN READ ONLY; SET LOCAL max_parallel_workers_per_gather = 0");
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            m_reading = conn;
            g_readingHeld = true;
        } else if (attempt == 0 && PQstatus(conn) == CONNECTION_BAD) {
            // Its session ended while it waited: the next asking opens it again.
        } else {
            failOnServer(r);
        }
        PQclear(r);
    }
    try {
        PGresult *r = PQprepare(m_conn, "", statementText.constData(), int(values.size()), types.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            failOnServer(r);
        PQclear(r);
        PGresult *described = PQdescribePrepared(m_conn, "");
        if (PQresultStatus(described) != PGRES_COMMAND_OK)
            failOnServer(described);
        const bool direct = readsDirectly(described);
        PQclear(described);
        if (!direct) {
            const QString name = newCursorName();
            const QByteArray statement = "DECLARE " + name.toLatin1() + " NO SCROLL CURSOR FOR " + statementText;
            r = PQexecParams(m_conn, statement.constData(), int(values.size()), types.constData(), values.data(),
                             nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                failOnServer(r);
            PQclear(r);
            m_cursor = name;
            m_conn = nullptr;
            fetch();
            m_columns = m_query.record().count();
            return true;
        }
        if (!PQsendQueryPrepared(m_conn, "", int(values.size()), values.data(), nullptr, nullptr, 0))
            failOnServer(nullptr);
        m_asked = true;
        m_streaming = true;
        if (!PQsetSingleRowMode(m_conn))
            failOnServer(nullptr);
    } catch (const DbError &) {
        // The server lets go of a reading that never started.
        closeCursor();
        throw;
    }
    return true;
}

// The cursor's columns, to know whether its rows can be read as they come,
// and its first rows.
void RowReader::describeAndFetch()
{
    try {
        PGresult *described = PQdescribePortal(m_conn, m_cursor.toLatin1().constData());
        if (PQresultStatus(described) != PGRES_COMMAND_OK)
            failOnServer(described);
        const bool direct = readsDirectly(described);
        PQclear(described);
        if (!direct)
            m_conn = nullptr;
        fetch();
        if (!direct)
            m_columns = m_query.record().count();
    } catch (const DbError &) {
        // The server lets go of the cursor of a reading that never started.
        closeCursor();
        throw;
    }
}

// The streamed statement's next row into m_result; false at its end.
bool RowReader::nextStreamed()
{
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_resultRows = 0;
    PGresult *r = PQgetResult(m_conn);
    switch (PQresultStatus(r)) {
    case PGRES_SINGLE_TUPLE:
        m_result = r;
        m_row = 0;
        m_resultRows = 1;
        return true;
    case PGRES_TUPLES_OK:
        // Its end: the statement's last result, then none.
        PQclear(r);
        while (PGresult *after = PQgetResult(m_conn))
            PQclear(after);
        m_asked = false;
        closeCursor();
        return false;
    default:
        // The statement's error (r null: the connection's, the session
        // lost): nothing comes after it.
        if (r) {
            m_asked = false;
            while (PGresult *after = PQgetResult(m_conn))
                PQclear(after);
        }
        failOnServer(r);
    }
}

// Whether the cursor's rows are read straight from libpq's results: every
// column of a type read here as Qt's driver reads it, and figures read as
// doubles (the driver's own way unless told otherwise).
bool RowReader::readsDirectly(PGresult *described)
{
    if (m_db.driver()->numericalPrecisionPolicy() != QSql::LowPrecisionDouble)
        return false;
    const int n = PQnfields(described);
    std::vector<quint8> kinds(size_t(std::max(n, 0)));
    for (int c = 0; c < n; ++c)
        if (!serverKind(PQftype(described, c), &kinds[size_t(c)]))
            return false;
    m_serverKinds = std::move(kinds);
    m_columns = n;
    return true;
}

// The server's error of a statement of the reader's (r: its result, or null
// when none came), thrown as exec() would throw it.
void RowReader::failOnServer(PGresult *r)
{
    const QSqlError e = serverResultError(r, m_conn);
    PQclear(r);
    throw DbError(e, m_db);
}

QSqlError serverResultError(PGresult *r, PGconn *conn)
{
    const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
    const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    return QSqlError(QStringLiteral("Unable to execute statement"), text,
                     lost ? QSqlError::ConnectionError : QSqlError::StatementError,
                     lost && state.isEmpty() ? QStringLiteral("08006") : state);
}

// The cursor's next rows: into m_result, read as they come, or into m_query.
void RowReader::fetch()
{
    const QString statement = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kFetchRows).arg(m_cursor);
    if (!m_conn) {
        m_query = exec(statement, {}, m_db);
        m_more = m_query.size() == kFetchRows;
        return;
    }
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_resultRows = 0;
    PGresult *r = PQexec(m_conn, statement.toLatin1().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        failOnServer(r);
    m_result = r;
    m_resultRows = PQntuples(r);
    m_more = m_resultRows == kFetchRows;
}

// The server lets go of the cursor's rows (never throws: a session that
// ended took the cursor with it).
void RowReader::closeCursor()
{
    PQclear(m_result);
    m_result = nullptr;
    m_resultRows = 0;
    m_row = -1;
    if (m_reading) {
        PGconn *conn = std::exchange(m_reading, nullptr);
        g_readingHeld = false;
        m_streaming = false;
        m_cursor.clear();
        m_more = false;
        if (std::exchange(m_asked, false)) {
            // Rows no longer wanted: what has come is let go of, and a
            // server still making rows stops.
            // (A connection cut is not asked.)
            bool ended = !PQconsumeInput(conn);
            while (!ended && !PQisBusy(conn)) {
                PGresult *r = PQgetResult(conn);
                ended = !r;
                PQclear(r);
            }
            if (!ended) {
                if (PGcancel *cancel = PQgetCancel(conn)) {
                    char said[256];
                    PQcancel(cancel, said, int(sizeof said));
                    PQfreeCancel(cancel);
                }
            }
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
        }
        // The reading ends with its transaction, which wrote nothing.
        if (PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, "ROLLBACK"));
        return;
    }
    if (m_cursor.isEmpty())
        return;
    const QString name = m_cursor;
    m_cursor.clear();
    m_more = false;
    try {
        exec(QStringLiteral("CLOSE %1").arg(name), {}, m_db);
    } catch (const DbError &) {
    }
}

// Prepares and binds the statement on the file's own handle, as Qt's driver
// would bind the same values. false when the reading is to go through Qt: a
// server, or a value of a kind bound here otherwise than the driver would.
bool RowReader::prepareDirect(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    if (!d.isOpen())
        return false;
    sqlite3 *handle = sqliteHandle(d);
    if (!handle)
        return false;
    for (const QVariant &v : binds) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            break;
        default:
            return false;
        }
    }
    const int prepared = sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * sizeof(char16_t)), &m_stmt, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(QSqlError(QStringLiteral("Unable to execute statement"),
                                QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                                QString::number(prepared)),
                      QFile::decodeName(sqlite3_db_filename(handle, "main")), sqlite3_system_errno(handle));
    }
    if (!m_stmt) // nothing but blanks or a comment: no rows
        return true;
    if (sqlite3_bind_parameter_count(m_stmt) != binds.size()) {
        // The driver's own words for the mismatch.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return false;
    }
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        int res = SQLITE_OK;
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) {
            res = sqlite3_bind_null(m_stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::Bool:
                res = sqlite3_bind_int(m_stmt, i + 1, v.toInt());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                res = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                res = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                break;
            default: {
                const QString s = v.toString();
                res = sqlite3_bind_text16(m_stmt, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (res != SQLITE_OK)
            fail(QStringLiteral("Unable to bind parameters"), res);
    }
    m_columns = sqlite3_column_count(m_stmt);
    m_values.resize(m_columns);
    return true;
}

void RowReader::fail(const QString &context, int code)
{
    sqlite3 *handle = sqlite3_db_handle(m_stmt);
    const QSqlError e(context, QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                      QString::number(code));
    const QString file = QFile::decodeName(sqlite3_db_filename(handle, "main"));
    const int systemError = sqlite3_system_errno(handle);
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_columns = 0;
    throw DbError(e, file, systemError);
}

bool RowReader::next()
{
    if (m_streaming) {
        m_figureAt = -1;
        return nextStreamed();
    }
    if (m_result) {
        m_figureAt = -1;
        if (m_result && ++m_row < m_resultRows)
            return true;
        if (m_more) {
            fetch();
            return next();
        }
        closeCursor();
        return false;
    }
    if (!m_stmt) {
        if (!m_query.isActive())
            return false;
        if (m_query.next())
            return true;
        if (m_query.lastError().type() != QSqlError::NoError)
            throw DbError(m_query.lastError(), engineOf(m_query));
        if (m_more) {
            fetch();
            return next();
        }
        closeCursor();
        return false;
    }
    const int res = sqlite3_step(m_stmt);
    if (res == SQLITE_ROW) {
        // The row's values, each taken once: reading them afterwards takes
        // no lock of the connection (it is used on this thread alone).
        for (int i = 0; i < m_columns; ++i)
            m_values[i] = sqlite3_column_value(m_stmt, i);
        return true;
    }
    if (res != SQLITE_DONE)
        fail(QStringLiteral("Unable to fetch row"), res);
    // Done: the statement lets go of the file at once.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    return false;
}

RowReader::Kind RowReader::kind(int column) const
{
    if (m_result) {
        const quint8 k = m_serverKinds[size_t(column)];
        if (PQgetisnull(m_result, m_row, column))
            return k == ServerText ? Null : Other; // a null of another type keeps its type
        switch (k) {
        case ServerText:
            return Text;
        case ServerBigint:
            return Integer;
        case ServerFigure:
            // Read once: real() hands out the figure read here.
            m_figureAt = column;
            return plainFigure(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column), &m_figure)
                       ? Real
                       : Other;
        default:
            return Other;
        }
    }
    if (!m_stmt)
        return Other;
    switch (sqlite3_value_type(m_values[column])) {
    case SQLITE_NULL:
        return Null;
    case SQLITE_INTEGER:
        return Integer;
    case SQLITE_FLOAT:
        return Real;
    case SQLITE_TEXT:
        return Text;
    default:
        return Other;
    }
}

qint64 RowReader::integer(int column) const
{
    if (m_result) {
        const char *text = PQgetvalue(m_result, m_row, column);
        qint64 v = 0;
        std::from_chars(text, text + PQgetlength(m_result, m_row, column), v);
        return v;
    }
    return sqlite3_value_int64(m_values[column]);
}

double RowReader::real(int column) const
{
    if (m_result) {
        if (m_figureAt == column)
            return m_figure;
        double d = 0;
        plainFigure(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column), &d);
        return d;
    }
    return sqlite3_value_double(m_values[column]);
}

QByteArrayView RowReader::utf8(int column) const
{
    if (m_result)
        return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(m_values[column]));
    return QByteArrayView(text, sqlite3_value_bytes(m_values[column]));
}

// A value of the server's, as Qt's driver gives it.
QVariant RowReader::serverValue(int column) const
{
    const quint8 k = m_serverKinds[size_t(column)];
    static const QMetaType types[] = {QMetaType::fromType<QString>(), QMetaType::fromType<qlonglong>(),
                                      QMetaType::fromType<int>(), QMetaType::fromType<double>(),
                                      QMetaType::fromType<bool>()};
    if (PQgetisnull(m_result, m_row, column))
        return QVariant(types[k]);
    const char *text = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    switch (k) {
    case ServerBigint: {
        const QByteArray digits = QByteArray::fromRawData(text, length);
        return text[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case ServerInt:
        return QVariant(std::atoi(text));
    case ServerFigure: {
        double d = 0;
        if (plainFigure(text, length, &d))
            return QVariant(d);
        bool ok = false;
        d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(text, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(text, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(text, "-Infinity") == 0)
                d = -qInf();
            else
                return QVariant();
        }
        return QVariant(d);
    }
    case ServerBool:
        return QVariant(text[0] == 't');
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

QVariant RowReader::value(int column) const
{
    if (m_result)
        return serverValue(column);
    if (!m_stmt)
        return m_query.value(column);
    sqlite3_value *v = m_values[column];
    // As Qt's driver reads each kind.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: {
        const void *text = sqlite3_value_text16(v);
        return QString(static_cast<const QChar *>(text), sqlite3_value_bytes16(v) / int(sizeof(QChar)));
    }
    }
}

void readTextsInOrder(const QString &sql, const QVariantList &binds, bool descending,
                      const std::function<void(QByteArrayView utf8, bool null)> &add, const QSqlDatabase &d)
{
    struct Row {
        qint64 number;
        qsizetype begin;
        qsizetype end; // -1 for a null text
    };
    std::vector<Row> rows;
    QByteArray bytes;
    RowReader r(sql, binds, d);
    while (r.next()) {
        const qint64 number = r.kind(0) == RowReader::Integer ? r.integer(0) : r.value(0).toLongLong();
        const qsizetype begin = bytes.size();
        bool null = false;
        switch (r.kind(1)) {
        case RowReader::Null:
            null = true;
            break;
        case RowReader::Text:
            bytes.append(r.utf8(1));
            break;
        default: {
            const QVariant v = r.value(1);
            null = v.isNull();
            bytes.append(v.toString().toUtf8());
        }
        }
        rows.push_back({number, begin, null ? -1 : bytes.size()});
    }
    const auto give = [&add, &bytes](const Row &row) {
        add(row.end < 0 ? QByteArrayView() : QByteArrayView(bytes.constData() + row.begin, row.end - row.begin),
            row.end < 0);
    };
    // Numbers close together (an invoice's number counts up from one) go
    // straight to their places; others, or a number twice, are sorted.
    if (rows.size() > 1) {
        const auto [low, high] = std::minmax_element(rows.begin(), rows.end(),
                                                     [](const Row &a, const Row &b) { return a.number < b.number; });
        const quint64 span = quint64(high->number) - quint64(low->number) + 1;
        if (span != 0 && span <= 2 * quint64(rows.size())) {
            const quint64 first = quint64(low->number);
            std::vector<qsizetype> at(size_t(span), -1);
            bool once = true;
            for (size_t i = 0; i < rows.size() && once; ++i) {
                qsizetype &slot = at[size_t(quint64(rows[i].number) - first)];
                once = slot < 0;
                slot = qsizetype(i);
            }
            if (once) {
                if (descending)
                    std::reverse(at.begin(), at.end());
                for (const qsizetype i : at)
                    if (i >= 0)
                        give(rows[size_t(i)]);
                return;
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [descending](const Row &a, const Row &b) {
        return descending ? a.number > b.number : a.number < b.number;
    });
    for (const Row &row : rows)
        give(row);
}

} // namespace db
