// Reading many rows without a QVariant per value.

#include "data/rowreader.h"

#include "data/dialect.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlRecord>
#include <sqlite3.h>

#include <cstring>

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

RowReader::RowReader(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    if (!prepareDirect(sql, binds, d)) {
        m_query = exec(sql, binds, d);
        m_columns = m_query.record().count();
    }
}

RowReader::~RowReader()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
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
    if (!m_stmt) {
        if (!m_query.isActive())
            return false;
        if (m_query.next())
            return true;
        if (m_query.lastError().type() != QSqlError::NoError)
            throw DbError(m_query.lastError(), engineOf(m_query));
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

qint64 RowReader::integer(int column) const { return sqlite3_value_int64(m_values[column]); }

double RowReader::real(int column) const { return sqlite3_value_double(m_values[column]); }

QByteArrayView RowReader::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(m_values[column]));
    return QByteArrayView(text, sqlite3_value_bytes(m_values[column]));
}

QVariant RowReader::value(int column) const
{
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

} // namespace db
