#pragma once
// The stock report as on a date: for every medicine named on a purchase line,
// its stock before the day and its purchases, sales, purchase returns and
// sales returns on the day, counted from the movement lines by their dates
// and by medicine name.

#include <QDate>
#include <QString>
#include <QVariantList>

namespace reports {

// Replaces the connection's own scratch rows "temp" with one row per medicine
// name: c1 the pharmacy's name, c2 its address, c3 the medicine, n1 the
// opening stock (0 when nothing of it was bought before the day), n2 the
// quantity bought on the day (without its free quantity), n3 sold, n4
// returned to suppliers, n5 returned by customers on the day. Medicines with
// all five at 0 are left out. The rows are computed by one grouped statement;
// run it inside a ScratchRun (computedreports.h), so that the rows are
// replaced at once and the report reads them in the same reading of the
// books. Returns the number of rows. Throws db::DbError.
int fillStockAsOn(const QDate &day, const QString &pharmacyName, const QString &pharmacyAddress);

// The grouped query behind the rows: medname, n1 .. n5 of every medicine to
// list, with its bound values.
struct StockQuery {
    QString sql;
    QVariantList binds;
};
StockQuery stockAsOnQuery(const QDate &day);

// The same sums for the names of the day's purchase lines only, each spelled
// as those lines spell it: medname, n1 the stock before the day (0 when
// nothing of it was bought before the day), n2 the quantity bought on the day
// with its free quantity, n3 sold, n4 returned to suppliers, n5 returned by
// customers on the day; one row per name, none left out.
StockQuery stockMovementQuery(const QDate &day);

// The same, with the pharmacy's name and address of the session (or, when the
// main window has not set them, of the pharmacy's table).
int fillStockAsOn(const QDate &day);

} // namespace reports
