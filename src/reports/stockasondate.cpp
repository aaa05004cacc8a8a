#include "reports/stockasondate.h"

#include "data/db.h"
#include "data/textutil.h"
#include "platform/session.h"
#include "reports/scratchtables.h"

#include <QSqlQuery>

namespace reports {

namespace {

// One pass over each movement table, summed by medicine name: the lines dated
// before the day and the lines dated on it. The day is the only parameter.
const char *kFillStock = R"(
INSERT INTO "temp" (c1, c2, c3, n1, n2, n3, n4, n5)
SELECT ?, ?, medname, n1, n2, n3, n4, n5 FROM (
  SELECT p.medname AS medname,
         CASE WHEN p.lines_before = 0 THEN 0
              ELSE p.before_day + coalesce(t.before_day, 0) - coalesce(s.before_day, 0) - coalesce(r.before_day, 0)
         END AS n1,
         p.on_day AS n2,
         coalesce(s.on_day, 0) AS n3,
         coalesce(r.on_day, 0) AS n4,
         coalesce(t.on_day, 0) AS n5
  FROM (SELECT medname,
               sum(CASE WHEN mtd < d.day THEN 1 ELSE 0 END) AS lines_before,
               sum(CASE WHEN mtd < d.day THEN coalesce(qty, 0) + coalesce("free", 0) ELSE 0 END) AS before_day,
               sum(CASE WHEN mtd = d.day THEN coalesce(qty, 0) ELSE 0 END) AS on_day
        FROM purgrid, (SELECT CAST(? AS INTEGER) AS day) d
        WHERE medname IS NOT NULL
        GROUP BY medname) p
  LEFT JOIN (SELECT medname,
                    sum(CASE WHEN mtd < d.day THEN coalesce(qty, 0) ELSE 0 END) AS before_day,
                    sum(CASE WHEN mtd = d.day THEN coalesce(qty, 0) ELSE 0 END) AS on_day
             FROM salegrid, (SELECT CAST(? AS INTEGER) AS day) d
             WHERE mtd <= d.day
             GROUP BY medname) s ON s.medname = p.medname
  LEFT JOIN (SELECT medname,
                    sum(CASE WHEN mtd < d.day THEN coalesce(rqty, 0) ELSE 0 END) AS before_day,
                    sum(CASE WHEN mtd = d.day THEN coalesce(rqty, 0) ELSE 0 END) AS on_day
             FROM purchretgrid, (SELECT CAST(? AS INTEGER) AS day) d
             WHERE mtd <= d.day
             GROUP BY medname) r ON r.medname = p.medname
  LEFT JOIN (SELECT medname,
                    sum(CASE WHEN mtd < d.day THEN coalesce(rqty, 0) ELSE 0 END) AS before_day,
                    sum(CASE WHEN mtd = d.day THEN coalesce(rqty, 0) ELSE 0 END) AS on_day
             FROM saleretgrid, (SELECT CAST(? AS INTEGER) AS day) d
             WHERE mtd <= d.day
             GROUP BY medname) t ON t.medname = p.medname
) AS stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
ORDER BY medname
)";

} // namespace

int fillStockAsOn(const QDate &day, const QString &pharmacyName, const QString &pharmacyAddress)
{
    const int d = util::mtd(day);
    ensurePrivateScratchTables();
    // The sums read one state of the file; the rows are replaced together.
    db::Transaction tx(db::Transaction::Deferred);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    QSqlQuery q = db::exec(QString::fromLatin1(kFillStock), {pharmacyName, pharmacyAddress, d, d, d, d});
    const int rows = q.numRowsAffected();
    tx.commit();
    return rows;
}

int fillStockAsOn(const QDate &day)
{
    QString name = session::pharmacyName();
    QString address = session::pharmacyAddress();
    if (name.isEmpty()) {
        QSqlQuery q = db::exec(QStringLiteral("SELECT fldName, fldAddress FROM tblPharmacy"));
        if (q.next()) {
            name = q.value(0).toString();
            address = q.value(1).toString();
        }
    }
    return fillStockAsOn(day, name, address);
}

} // namespace reports
