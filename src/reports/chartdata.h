#pragma once
// The month rows of the purchase-versus-sale chart: the periods between two
// dates, and the quantities of one medicine bought, sold and returned to
// suppliers in each.

#include <QDate>
#include <QList>
#include <QString>

namespace reports {

// Days of a month; February has 29 days in every year divisible by 4.
int chartMonthLength(int month, int year);

struct ChartPeriod {
    int start = 0;   // yyyymmdd
    int end = 0;     // yyyymmdd, inclusive
    QString label;   // "mm/yyyy"
};

// The periods from the From date to the To date's month: calendar months,
// except that a From date after the first of its month starts the first
// period on that day. A From date after the To date's month gives none.
QList<ChartPeriod> chartPeriods(const QDate &from, const QDate &to);

struct ChartRow {
    QString label;
    double purchases = 0; // qty + free of the purchase lines
    double sales = 0;     // qty of the sale lines
    double returns = 0;   // rqty of the purchase-return lines
};

// One row per period for the medicine code (compared as stored). Throws db::DbError.
QList<ChartRow> chartRows(const QString &medcode, const QDate &from, const QDate &to);

} // namespace reports
