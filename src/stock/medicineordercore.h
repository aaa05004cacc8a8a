#pragma once
// Medicine orders without their window: the stored order numbers and
// suppliers, an order's lines, the medicine look-up by name, the order's
// checks and its save in `tblMedicineOrder` (one row per line, every row
// carrying the order's number, date and supplier) in one transaction.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/db.h"

namespace stock {

struct OrderLine {
    QString medname;
    QString uom;
    QString qty; // the quantity cell's text
};

struct MedicineOrder {
    QString orderNo;  // as typed, not trimmed
    QString date;     // the date box's text, "dd/mm/yyyy"
    QString supplier;
    QList<OrderLine> lines;
};

// Every stored order number, in ascending text order.
QStringList storedOrderNumbers(const QSqlDatabase &d = db::conn());
// Every supplier of the master; sorted by name, or as the database yields them.
QStringList orderSuppliers(bool sorted, const QSqlDatabase &d = db::conn());
// A stored order, its lines in the order stored; nullopt when none has that number.
std::optional<MedicineOrder> loadOrder(const QString &orderNo, const QSqlDatabase &d = db::conn());
// The unit of measure of the medicine of that name; nullopt when there is none.
std::optional<QString> unitOf(const QString &medname, const QSqlDatabase &d = db::conn());

// The order's checks before a save: the message of the first failure.
std::optional<QString> validateOrder(const MedicineOrder &order);

struct OrderSaveResult {
    enum Status { Saved, Refused, Failed } status = Failed;
    QString message; // Refused: the message; Failed: the database's description
    QString untold;  // Failed with its outcome not told: the save's id (db::outcomeOf)
};
// Stores a new order. Refused when the checks fail or another workstation
// has stored an order under the number meanwhile; nothing is written then.
OrderSaveResult saveOrder(const MedicineOrder &order, const QSqlDatabase &d = db::conn());

} // namespace stock
