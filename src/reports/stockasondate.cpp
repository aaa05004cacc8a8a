#include "reports/stockasondate.h"

#include "data/db.h"
#include "data/textutil.h"
#include "reports/computedreports.h"

#include <QSqlQuery>

namespace reports {

namespace {

// One row per medicine name of the purchase lines; for each, the sums of
// every movement table before the day and on it. The purchase and return
// lines (the small tables) are summed by name in one pass over each table;
// the sale lines (the big one) as the data layer sums a big table by name
// (on a file: a seek per name into their (medname, mtd, qty) index, which
// reads only the entries up to the day and never the lines themselves). n1
// is 0 for a name not bought before the day. Each part is taken once
// (materialized), whatever reads it after. %1: the sale lines' part of the
// WITH clause, %2 and %3 their sums before the day and on it, %4 their join.
const char *kStock = R"(
WITH p AS MATERIALIZED (
  SELECT medname,
         sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) + coalesce("free", 0) END) AS p0,
         sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) END) AS p1
  FROM purgrid NOT INDEXED WHERE medname IS NOT NULL GROUP BY medname
),
r AS MATERIALIZED (
  SELECT medname, sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) END) AS r0,
         sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) END) AS r1
  FROM purchretgrid NOT INDEXED WHERE mtd <= ? GROUP BY medname
),
t AS MATERIALIZED (
  SELECT medname, sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) END) AS t0,
         sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) END) AS t1
  FROM saleretgrid NOT INDEXED WHERE mtd <= ? GROUP BY medname
),%1
sums AS MATERIALIZED (
  SELECT p.medname, p.p0, p.p1, r.r0, r.r1, t.t0, t.t1, %2 AS s0, %3 AS s1
  FROM p LEFT JOIN r ON r.medname = p.medname LEFT JOIN t ON t.medname = p.medname %4
),
stock AS (
  SELECT medname,
         CASE WHEN p0 IS NULL THEN 0 ELSE p0 + coalesce(t0, 0) - coalesce(s0, 0) - coalesce(r0, 0) END AS n1,
         coalesce(p1, 0) AS n2, coalesce(s1, 0) AS n3, coalesce(r1, 0) AS n4, coalesce(t1, 0) AS n5
  FROM sums
)
SELECT medname, n1, n2, n3, n4, n5 FROM stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
)";} // namespace

StockQuery stockAsOnQuery(const QDate &day)
{
    StockQuery q;
    const db::NamedSums sales =
        db::sumsByName(db::conn(), QStringLiteral("s"), QStringLiteral("salegrid"), QStringLiteral("medname"),
                       QStringLiteral("qty"), {QStringLiteral("mtd < ?"), QStringLiteral("mtd = ?")},
                       QStringLiteral("mtd <= ?"), QStringLiteral("p"));
    q.sql = QString::fromLatin1(kStock).arg(sales.with.isEmpty() ? QString() : QStringLiteral("\n") + sales.with + QLatin1Char(','),
                                            sales.columns.at(0), sales.columns.at(1), sales.join);
    q.binds = QVariantList(q.sql.count(QLatin1Char('?')), util::mtd(day));
    return q;
}

int fillStockAsOn(const QDate &day, const QString &pharmacyName, const QString &pharmacyAddress)
{
    const StockQuery stock = stockAsOnQuery(day);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    QVariantList binds = {pharmacyName, pharmacyAddress};
    binds += stock.binds;
    QSqlQuery q = db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4, n5)"
                                          " SELECT ?, ?, medname, n1, n2, n3, n4, n5 FROM (%1) AS s")
                               .arg(stock.sql),
                           binds);
    return q.numRowsAffected();
}

int fillStockAsOn(const QDate &day) { return fillStockAsOn(day, pharmacyName(), pharmacyAddress()); }

} // namespace reports
