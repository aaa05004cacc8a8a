#include "data/scratchrows.h"

#include <QLocale>

#include <algorithm>

#include "data/copyin.h"
#include "data/db.h"
#include "data/dialect.h"

namespace db {

namespace {

QString checkedTable(const QString &table)
{
    // The names are the program's own; anything else is refused, never written into SQL.
    if (!isScratchTable(table))
        throw DbError(QStringLiteral("Rows are written this way only into a report's scratch table."));
    return table.toLower();
}

// A value in COPY's text form: a null as \N, a figure as the shortest text
// that reads back as the same double (as Qt's driver writes a bound one), a
// text with its backslashes, tabs and line ends escaped.
void appendCopyValue(QByteArray &line, const QVariant &v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) {
        line += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::Double) {
        line += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    }
    appendCopyText(line, v.toString().toUtf8());
}

} // namespace

ScratchRows::ScratchRows(const QSqlDatabase &d, const QString &table, const QStringList &columns)
    : m_db(d), m_table(checkedTable(table)), m_columns(columns), m_server(isPostgres(d))
{
}

ScratchRows::~ScratchRows()
{
    // Rows sent and not finished: how many the table took is not known.
    if (m_rows > 0 && !m_told)
        noteScratchRowsWritten(m_db, m_table, -1);
}

void ScratchRows::add(const QVariantList &values)
{
    if (values.size() != m_columns.size())
        throw DbError(QStringLiteral("A report's row has %1 values for %2 columns.").arg(values.size()).arg(m_columns.size()));
    if (m_server) {
        if (!m_copy)
            m_copy = std::make_unique<CopyIn>(
                m_db, QStringLiteral("COPY pg_temp.\"%1\" (%2) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", "))));
        m_line.clear();
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_line += '\t';
            appendCopyValue(m_line, values.at(i));
        }
        m_line += '\n';
        m_copy->put(m_line);
        ++m_rows;
        return;
    }
    m_pending << values;
    ++m_rows;
    if (m_pending.size() == kBatch * m_columns.size())
        flush();
}

void ScratchRows::flush()
{
    const int n = int(m_pending.size() / std::max<qsizetype>(m_columns.size(), 1));
    if (n == 0)
        return;
    // A full batch's statement is prepared once; the last, shorter one apart.
    QSqlQuery &q = n == kBatch ? m_full : m_part;
    if (n != kBatch || !m_fullReady) {
        const QString one = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(")");
        q = QSqlQuery(m_db);
        prepare(q,
                QStringLiteral("INSERT INTO \"%1\" (%2) VALUES %3")
                    .arg(m_table, m_columns.join(QStringLiteral(", ")), QStringList(n, one).join(QStringLiteral(", "))),
                m_db);
        if (n == kBatch)
            m_fullReady = true;
    }
    for (int i = 0; i < m_pending.size(); ++i)
        q.bindValue(i, m_pending.at(i));
    if (!q.exec())
        throw DbError(q.lastError(), engineOf(q));
    m_pending.clear();
}

qint64 ScratchRows::finish()
{
    flush();
    if (m_copy) {
        const qint64 taken = m_copy->finish();
        m_copy.reset();
        if (taken != m_rows)
            throw DbError(QStringLiteral("The server took %1 of the %2 rows of the report that were sent to it.").arg(taken).arg(m_rows));
    }
    noteScratchRowsWritten(m_db, m_table, m_rows);
    m_told = true;
    return m_rows;
}

} // namespace db
