#include "reports/scratchtables.h"

namespace reports {

namespace {

QString columns(bool zeroDefaults)
{
    QStringList cols;
    for (int i = 1; i <= 17; ++i)
        cols << QStringLiteral("c%1 TEXT COLLATE NOCASE").arg(i);
    for (int i = 1; i <= 10; ++i)
        cols << (zeroDefaults ? QStringLiteral("n%1 REAL DEFAULT 0").arg(i) : QStringLiteral("n%1 REAL").arg(i));
    return cols.join(QStringLiteral(", "));
}

} // namespace

void ensurePrivateScratchTables(const QSqlDatabase &d)
{
    // The same columns as the file's tables: "temp" leaves unset numbers
    // empty, temp1 reads them as 0.
    db::exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"temp\" (%1)").arg(columns(false)), {}, d);
    db::exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS temp1 (%1)").arg(columns(true)), {}, d);
}

} // namespace reports
