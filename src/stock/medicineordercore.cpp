/*
 * Stores and reads medicine orders as rows of tblMedicineOrder, with the order's number, date and
 * supplier repeated on each medicine line. loadOrder gathers such rows into one MedicineOrder,
 * while saveOrder runs validateOrder, looks the number up and then inserts the lines inside a
 * transaction. Dates change between the window's day-first text and ISO text in the table,
 * quantities between cell text and a number. No state is kept between calls.
 */
#include "stock/medicineordercore.h"

#include "data/textutil.h"

#include <QSqlQuery>

namespace stock {

QStringList storedOrderNumbers(const QSqlDatabase &d)
{
    QStringList out;
    QSqlQuery q = db::exec(QStringLiteral("select distinct fldOrderNo from tblMedicineOrder "
                                          "where fldOrderNo is not null order by fldOrderNo"),
                           {}, d);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList orderSuppliers(bool sorted, const QSqlDatabase &d)
{
    QStringList out;
    QSqlQuery q = db::exec(sorted ? QStringLiteral("select distinct supname from supplier order by supname")
                                  : QStringLiteral("select distinct supname from supplier"),
                           {}, d);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

std::optional<MedicineOrder> loadOrder(const QString &orderNo, const QSqlDatabase &d)
{
    // The number is compared as typed, blanks included.
    QSqlQuery q = db::exec(QStringLiteral("select fldOrderDate, fldSupplier, fldMedName, fldUOM, fldQty "
                                          "from tblMedicineOrder where fldOrderNo = ? order by id"),
                           {orderNo}, d);
    std::optional<MedicineOrder> out;
    while (q.next()) {
        // The first row supplies the order's heading; later rows add only their line. Without a
        // row, out stays empty, which tells the caller that the number is not stored.
        if (!out) {
            out = MedicineOrder();
            out->orderNo = orderNo;
            // A stored 2024-03-05 is shown as 05/03/2024; text that is no ISO date is passed on as
            // it stands.
            const QDate date = QDate::fromString(q.value(0).toString(), Qt::ISODate);
            out->date = date.isValid() ? util::dmy(date) : q.value(0).toString();
            out->supplier = q.value(1).toString();
        }
        // A null quantity gives an empty cell, so it stays distinct from a stored 0.
        const QVariant qty = q.value(4);
        out->lines.append({q.value(2).toString(), q.value(3).toString(),
                           qty.isNull() ? QString() : util::plainNumber(qty.toDouble())});
    }
    return out;
}

// A medicine stored with a null unit gives an empty string, not nullopt; validateOrder refuses a
// line with such a unit.
std::optional<QString> unitOf(const QString &medname, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select uom from product where medname = ?"), {medname}, d);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<QString> validateOrder(const MedicineOrder &order)
{
    if (!util::parseDmy(order.date.trimmed()))
        return QStringLiteral("Invalid Order Date. Cannot proceed. Please verify");
    for (const OrderLine &l : order.lines) {
        if (l.medname.trimmed().isEmpty())
            return QStringLiteral("Incomplete Medicine Name. Cannot Proceed. Please verify");
        if (l.uom.trimmed().isEmpty())
            return QStringLiteral("Incomplete Unit of Measurement. Cannot Proceed. Please verify");
        if (util::val(l.qty) == 0)
            return QStringLiteral("Quantity cannot be Zero. Cannot Proceed. Please verify");
    }
    return std::nullopt;
}

OrderSaveResult saveOrder(const MedicineOrder &order, const QSqlDatabase &d)
{
    OrderSaveResult r;
    if (auto why = validateOrder(order)) {
        r.status = OrderSaveResult::Refused;
        r.message = *why;
        return r;
    }
    // The optional can be dereferenced untested because validateOrder has just parsed the same
    // trimmed text.
    const QDate date = *util::parseDmy(order.date.trimmed());
    try {
        db::Transaction tx(d);
        if (db::exists(QStringLiteral("select 1 from tblMedicineOrder where fldOrderNo = ?"),
                       {order.orderNo}, d)) {
            r.status = OrderSaveResult::Refused;
            r.message = QStringLiteral("Order No. already exists. Please verify");
            return r;
        }
        for (const OrderLine &l : order.lines)
            db::exec(QStringLiteral("insert into tblMedicineOrder (fldOrderNo, fldOrderDate, fldSupplier, fldMedName, "
                                    "fldUOM, fldQty) values (?, ?, ?, ?, ?, ?)"),
                     {order.orderNo, util::isoDate(date), order.supplier, l.medname, l.uom, util::val(l.qty)}, d);
        // Saved is set only once commit has returned, so an error thrown by the commit ends as
        // Failed.
        tx.commit();
        r.status = OrderSaveResult::Saved;
    } catch (const db::DbError &e) {
        r.status = OrderSaveResult::Failed;
        r.message = e.description();
        r.untold = e.untoldId();
    }
    return r;
}

} // namespace stock
