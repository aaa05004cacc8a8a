#include "masters/serversql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlError>
#include <utility>

#include "data/copyin.h"
#include "data/db.h"

namespace masters::servercopy {

namespace {

// Called while the restore's transaction waits for the server (a
// statement that builds an index, or waits for a table that another
// workstation holds): the window stays painted and the progress told.
// Set for the restore's transaction alone (Telling), in the thread that
// runs it: a statement of another thread's tells nothing.
thread_local std::function<void()> g_waiting;

} // namespace

Telling::Telling(std::function<void()> waiting) : m_before(std::exchange(g_waiting, std::move(waiting))) {}

Telling::~Telling() { g_waiting = std::move(m_before); }

void tellWaiting()
{
    if (g_waiting)
        g_waiting();
}

QSqlQuery query(const QSqlDatabase &d, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw db::DbError(q.lastError(), d);
        return q;
    }
    if (!q.prepare(sql))
        throw db::DbError(q.lastError(), d);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw db::DbError(q.lastError(), d);
    return q;
}

QVariant value(const QSqlDatabase &d, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = query(d, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

QString run(const QSqlDatabase &d, const QString &sql, const QVariantList &binds)
{
    if (binds.isEmpty())
        return db::runWhileTelling(d, sql, g_waiting);
    QSqlQuery q = query(d, sql, binds);
    const QString first = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return first;
}

QStringList runList(const QSqlDatabase &d, const QString &sql)
{
    // One row, one text: the rows as a JSON array, in their order.
    const QString json = run(d, QStringLiteral("SELECT coalesce(json_agg(listed.x), '[]')::text FROM (%1) AS listed(x)")
                                    .arg(sql));
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        out << v.toString();
    return out;
}

QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace masters::servercopy
