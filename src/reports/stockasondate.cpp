#include "reports/stockasondate.h"

#include "data/db.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "reports/computedreports.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

namespace reports {

namespace {

// One row per medicine name of the purchase lines (names compared as the
// columns compare them, without regard to the case of ASCII letters); for
// each, the sums of every movement table before the day and on it. The
// years before the day's year (and those after, for the names bought only
// then) are summed from stockyear, the months of the day's year from
// stockmonth (each name's movement per period, kept with the lines), and
// the day's month up to the day from the lines themselves, read by their
// dates, summed by their names' exact texts first and only those sums by
// the names' keys (a server works a key out letter by letter: a month's
// 18,000 lines' keys were half the statement's time there, the month's
// names are about 3,000). n1 is 0 for a name not bought before the day. A
// name is shown as its latest year with a purchase spells it. :year,
// :month and :day are the day's yyyy, yyyymm and yyyymmdd, :january and
// :yearend the first and last yyyymm of its year, :first the first
// yyyymmdd of its month; %1 the key of a line's name. %2 are CTEs put
// first, %3 narrows the summary's years, %5 its months and %4 the lines
// (all empty for every name).
const char *kSums = R"(
WITH %2 m AS MATERIALIZED (
  SELECT namekey,
         sum(CASE WHEN early = 1 THEN purlines END) AS c0,
         sum(CASE WHEN early = 1 THEN bought END) AS p0,
         sum(CASE WHEN early = 1 THEN purreturned END) AS r0,
         sum(CASE WHEN early = 1 THEN sold END) AS s0,
         sum(CASE WHEN early = 1 THEN salereturned END) AS t0
  FROM (
    SELECT namekey, CASE WHEN yyyy < :year THEN 1 ELSE 0 END AS early,
           purlines, bought, purreturned, sold, salereturned
      FROM stockyear WHERE yyyy <> :year %3
    UNION ALL
    SELECT namekey, CASE WHEN yearmonth < :month THEN 1 ELSE 0 END,
           purlines, bought, purreturned, sold, salereturned
      FROM stockmonth WHERE yearmonth >= :january AND yearmonth <= :yearend %5
  ) AS z GROUP BY namekey HAVING sum(purlines) > 0
),
d AS MATERIALIZED (
  SELECT %1 AS namekey, sum(c0) AS c0, sum(p0) AS p0, sum(p1) AS p1, sum(b1) AS b1, sum(r0) AS r0, sum(r1) AS r1,
         sum(s0) AS s0, sum(s1) AS s1, sum(t0) AS t0, sum(t1) AS t1
  FROM (
    SELECT medname COLLATE BINARY AS medname,
           sum(CASE WHEN mtd < :day THEN c END) AS c0,
           sum(CASE WHEN mtd < :day THEN b END) AS p0, sum(CASE WHEN mtd = :day THEN q END) AS p1,
           sum(CASE WHEN mtd = :day THEN b END) AS b1,
           sum(CASE WHEN mtd < :day THEN r END) AS r0, sum(CASE WHEN mtd = :day THEN r END) AS r1,
           sum(CASE WHEN mtd < :day THEN s END) AS s0, sum(CASE WHEN mtd = :day THEN s END) AS s1,
           sum(CASE WHEN mtd < :day THEN t END) AS t0, sum(CASE WHEN mtd = :day THEN t END) AS t1
    FROM (
      SELECT medname, mtd, 1 AS c, coalesce(qty, 0) + coalesce("free", 0) AS b, coalesce(qty, 0) AS q,
             0 AS r, 0 AS s, 0 AS t
        FROM purgrid WHERE mtd >= :first AND mtd <= :day AND medname IS NOT NULL %4
      UNION ALL
      SELECT medname, mtd, 0, 0, 0, coalesce(rqty, 0), 0, 0
        FROM purchretgrid WHERE mtd >= :first AND mtd <= :day AND medname IS NOT NULL %4
      UNION ALL
      SELECT medname, mtd, 0, 0, 0, 0, coalesce(qty, 0), 0
        FROM salegrid WHERE mtd >= :first AND mtd <= :day AND medname IS NOT NULL %4
      UNION ALL
      SELECT medname, mtd, 0, 0, 0, 0, 0, coalesce(rqty, 0)
        FROM saleretgrid WHERE mtd >= :first AND mtd <= :day AND medname IS NOT NULL %4
    ) AS x GROUP BY 1
  ) AS w GROUP BY 1
),
sums AS (
  SELECT namekey, sum(c0) AS c0, sum(p0) AS p0, sum(r0) AS r0, sum(s0) AS s0, sum(t0) AS t0,
         sum(p1) AS p1, sum(b1) AS b1, sum(r1) AS r1, sum(s1) AS s1, sum(t1) AS t1
  FROM (
    SELECT namekey, 1 AS bought, coalesce(c0, 0) AS c0, coalesce(p0, 0) AS p0, coalesce(r0, 0) AS r0,
           coalesce(s0, 0) AS s0, coalesce(t0, 0) AS t0, 0 AS p1, 0 AS b1, 0 AS r1, 0 AS s1, 0 AS t1
      FROM m
    UNION ALL
    SELECT namekey, 0, coalesce(c0, 0), coalesce(p0, 0), coalesce(r0, 0), coalesce(s0, 0), coalesce(t0, 0),
           coalesce(p1, 0), coalesce(b1, 0), coalesce(r1, 0), coalesce(s1, 0), coalesce(t1, 0)
      FROM d
  ) AS y GROUP BY namekey HAVING max(bought) = 1
)
)";

// Every name: shown as its latest year with a purchase spells it, the
// quantity bought on the day without its free quantity. A year is never
// empty; its empty values are put first all the same, where a server's
// DESC puts them, so that it reads its index of the names' years backward
// (empty values last, as the file sorts them, made it sort each name's
// years).
const char *kStock = R"(,
stock AS (
  SELECT (SELECT n.medname FROM stockyear n WHERE n.namekey = sums.namekey AND n.purlines > 0
          ORDER BY n.yyyy DESC NULLS FIRST LIMIT 1) AS medname,
         CASE WHEN c0 > 0 THEN p0 + t0 - s0 - r0 ELSE 0 END AS n1,
         p1 AS n2, s1 AS n3, r1 AS n4, t1 AS n5
  FROM sums
)
SELECT medname, n1, n2, n3, n4, n5 FROM stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
)";

// Only the names of the day's purchase lines (names compared as the columns
// compare them), each spelled as those lines spell it; the lines of the
// month read by name, the summary's rows by key. The day's purchases count
// with their free quantity. n1 as above.
const char *kBoughtNames = R"(n AS MATERIALIZED (
  SELECT medname, %1 AS namekey FROM purgrid WHERE mtd = :day AND medname IS NOT NULL GROUP BY medname
),)";
const char *kBoughtSums = "AND namekey IN (SELECT namekey FROM n)";
const char *kBoughtLines = "AND medname IN (SELECT medname FROM n)";
// The months of the day's year up to the day's, each named: the summary's
// months are keyed by month first, so a month and a name are one look-up
// each (a range of months would read every name's row of them). The later
// months only tell whether a name was bought at all, and every name bought
// on the day was bought in the day's month.
QString boughtMonths(int mtd)
{
    QStringList months;
    for (int m = mtd / 10000 * 100; m <= mtd / 100; ++m)
        months << QString::number(m);
    return QStringLiteral("AND yearmonth IN (%1) %2").arg(months.join(QStringLiteral(", ")), QLatin1String(kBoughtSums));
}
const char *kMovement = R"(
SELECT n.medname, CASE WHEN s.c0 > 0 THEN s.p0 + s.t0 - s.s0 - s.r0 ELSE 0 END AS n1,
       s.b1 AS n2, s.s1 AS n3, s.r1 AS n4, s.t1 AS n5
FROM n INNER JOIN sums s ON s.namekey = n.namekey
)";

// The statement of the sums (with the CTEs and narrowing of those names
// when onlyBought) and the tail, its :names bound to the day's values.
StockQuery stockQuery(const QDate &day, bool onlyBought, const char *tail)
{
    StockQuery q;
    const int mtd = util::mtd(day);
    const QHash<QString, QVariant> values = {{QStringLiteral(":year"), mtd / 10000},
                                             {QStringLiteral(":january"), mtd / 10000 * 100},
                                             {QStringLiteral(":yearend"), mtd / 10000 * 100 + 99},
                                             {QStringLiteral(":month"), mtd / 100},
                                             {QStringLiteral(":first"), mtd / 100 * 100},
                                             {QStringLiteral(":day"), mtd}};
    static const QRegularExpression named(QStringLiteral(":(year|january|yearend|month|first|day)\\b"));
    const QString key = db::stockNameKey(db::conn(), QStringLiteral("medname"));
    const QString sql = QString::fromLatin1(kSums).arg(key, onlyBought ? QString::fromLatin1(kBoughtNames).arg(key) : QString(),
                                                         onlyBought ? QLatin1String(kBoughtSums) : QLatin1String(),
                                                         onlyBought ? QLatin1String(kBoughtLines) : QLatin1String(),
                                                         onlyBought ? boughtMonths(mtd) : QString())
                        + QLatin1String(tail);
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = named.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        q.sql += QStringView(sql).mid(from, m.capturedStart() - from);
        q.sql += QLatin1Char('?');
        q.binds << values.value(m.captured(0));
        from = m.capturedEnd();
    }
    q.sql += QStringView(sql).mid(from);
    return q;
}

} // namespace

StockQuery stockAsOnQuery(const QDate &day) { return stockQuery(day, false, kStock); }

StockQuery stockMovementQuery(const QDate &day) { return stockQuery(day, true, kMovement); }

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
