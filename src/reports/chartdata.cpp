/*
 * Splits a date range into calendar months and totals one medicine's purchases, sales and purchase
 * returns for them. chartRows takes its months from chartPeriods, which gets month ends from
 * chartMonthLength, then fills the rows by a yyyymm key. Dates travel as yyyymmdd integers, so
 * comparing them as numbers keeps calendar order.
 */
#include "reports/chartdata.h"

#include "data/db.h"

#include <QHash>
#include <QSqlQuery>

namespace reports {

int chartMonthLength(int month, int year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return year % 4 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

// The first period starts on the From day itself, but the last runs to its month's end, even past
// the To day: 15/01/2024 to 10/03/2024 gives 20240115-20240131, 20240201-20240229 and
// 20240301-20240331. An invalid date, or a From month after the To month, gives an empty list.
QList<ChartPeriod> chartPeriods(const QDate &from, const QDate &to)
{
    QList<ChartPeriod> out;
    if (!from.isValid() || !to.isValid())
        return out;
    const int fromDay = from.year() * 10000 + from.month() * 100 + from.day();
    const int toDay = to.year() * 10000 + to.month() * 100 + to.day();
    // The bound lies in the To date's month, past its day, so that month is the last charted.
    const int endBound = toDay + chartMonthLength(to.month(), to.year()) - 1;
    int start = fromDay;
    while (start < endBound) {
        const int year = start / 10000;
        const int month = start / 100 % 100;
        ChartPeriod p;
        p.start = start;
        p.end = year * 10000 + month * 100 + chartMonthLength(month, year);
        p.label = QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year, 4, 10, QLatin1Char('0'));
        out.append(p);
        // December needs its own step: 20241215 goes to 20250101, where adding a month would give
        // month 13.
        start = month == 12 ? (year + 1) * 10000 + 101 : year * 10000 + (month + 1) * 100 + 1;
    }
    return out;
}

QList<ChartRow> chartRows(const QString &medcode, const QDate &from, const QDate &to)
{
    const QList<ChartPeriod> periods = chartPeriods(from, to);
    QList<ChartRow> rows;
    QHash<int, int> byMonth; // yyyymm -> row
    for (const ChartPeriod &p : periods) {
        ChartRow r;
        r.label = p.label;
        byMonth.insert(p.start / 100, rows.size());
        rows.append(r);
    }
    if (periods.isEmpty())
        return rows;
    // The queries cover whole periods, so movements after the To day but within its month are
    // counted.
    const int first = periods.first().start;
    const int last = periods.last().end;
    // One grouped sum per table over the whole period, by month.
    struct Source {
        const char *sql;
        double ChartRow::*field;
    };
    static const Source sources[] = {
        {"SELECT mtd / 100, sum(coalesce(qty, 0) + coalesce(\"free\", 0)) FROM purgrid"
         " WHERE medcode = ? AND mtd BETWEEN ? AND ? GROUP BY mtd / 100",
         &ChartRow::purchases},
        {"SELECT mtd / 100, sum(coalesce(qty, 0)) FROM salegrid WHERE medcode = ? AND mtd BETWEEN ? AND ? GROUP BY mtd / 100",
         &ChartRow::sales},
        {"SELECT mtd / 100, sum(coalesce(rqty, 0)) FROM purchretgrid WHERE medcode = ? AND mtd BETWEEN ? AND ?"
         " GROUP BY mtd / 100",
         &ChartRow::returns},
    };
    for (const Source &s : sources) {
        QSqlQuery q = db::exec(QString::fromLatin1(s.sql), {medcode, first, last});
        while (q.next()) {
            // A month without movements returns no record, so sums are placed by key, not by
            // position.
            const auto it = byMonth.constFind(q.value(0).toInt());
            if (it != byMonth.constEnd())
                rows[*it].*(s.field) += q.value(1).toDouble();
        }
    }
    return rows;
}

} // namespace reports
