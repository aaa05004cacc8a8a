#include "reports/stockasondate.h"

#include "data/db.h"
#include "data/textutil.h"
#include "reports/computedreports.h"

#include <QSqlQuery>

namespace reports {

namespace {

// Each movement table summed by medicine name in the order of its
// (medname, mtd) index, so no table's lines need sorting: the quantities
// before the day and on it, in the columns of their kind (the day is every
// parameter; lines dated after it are not read). The four sets are then
// summed by name once more. Only names with a purchase line are listed, and
// n1 is 0 for a name not bought before the day.
const char *kStock = R"(
SELECT medname, n1, n2, n3, n4, n5 FROM (
  SELECT medname,
         CASE WHEN sum(bought_before) = 0 THEN 0
              ELSE sum(p_before) + sum(t_before) - sum(s_before) - sum(r_before) END AS n1,
         sum(p_day) AS n2, sum(s_day) AS n3, sum(r_day) AS n4, sum(t_day) AS n5
  FROM (
    SELECT medname, 1 AS line_bought,
           sum(CASE WHEN mtd < ? THEN 1 ELSE 0 END) AS bought_before,
           sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) + coalesce("free", 0) ELSE 0 END) AS p_before,
           sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) ELSE 0 END) AS p_day,
           0 AS s_before, 0 AS s_day, 0 AS r_before, 0 AS r_day, 0 AS t_before, 0 AS t_day
    FROM purgrid WHERE medname IS NOT NULL GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) ELSE 0 END),
           0, 0, 0, 0
    FROM salegrid WHERE mtd <= ? GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) ELSE 0 END),
           0, 0
    FROM purchretgrid WHERE mtd <= ? GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) ELSE 0 END)
    FROM saleretgrid WHERE mtd <= ? GROUP BY medname
  ) AS movement
  GROUP BY medname
  HAVING sum(line_bought) > 0
) AS stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
)";

} // namespace

StockQuery stockAsOnQuery(const QDate &day)
{
    StockQuery q;
    q.sql = QString::fromLatin1(kStock);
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
