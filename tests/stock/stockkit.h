#pragma once
// Small builders of purchase bills and lines for the stock suites.

#include <QString>
#include <QVariant>

#include "data/db.h"
#include "fixture/fixture.h"

namespace stocktest {

// What the purchase return's DELETE says when no saved return is shown.
inline const QString kNoReturnShown =
    QStringLiteral("There is No Saved Purchase Return Shown. Choose one from Saved Return No. to Delete it");

// A purchase bill header (type empty: no purchase type, stored as Null).
inline void addBill(qint64 billno, const QString &supname, const QString &type = QStringLiteral("Cash"))
{
    db::exec(QStringLiteral("insert into purmain (billno, supname, PurchaseType, purdate, mtd) "
                            "values (?, ?, ?, '2024-04-05', 20240405)"),
             {billno, supname, type.isEmpty() ? QVariant() : QVariant(type)});
}

// A purchase line with its counters, its amount rate x quantity as the bill stores it.
inline void addLine(qint64 billno, const QString &code, const QString &name, const QString &batch, double rate,
                    double qty, double free = 0, double issues = 0, double ret = 0,
                    const QString &expiry = QStringLiteral("03/2030"))
{
    const int etd = expiry.mid(3).toInt() * 10000 + expiry.left(2).toInt() * 100 + 1;
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, \"return\", "
                            "expiry, etd, mtd, amount) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 20240405, ?)"),
             {billno, code, name, batch, rate, qty, free, issues, ret, expiry, etd, rate * qty});
}

// The suppliers XYZ DRUGS and ABC PHARMA with one bill each: 17 of XYZ DRUGS
// (PARACETAMOL B1, 20 at 10; AMOXYCILLIN B7, 10 + 2 free at 4.5) with a
// Tax(%) of 25 on its total, and 18 of ABC PHARMA (PARACETAMOL C1, 30 at
// 12), bill 18 of the purchase type given.
inline void twoSupplierBills(fixture::TempDatabase &tdb, const QString &secondType = QStringLiteral("Cash"))
{
    tdb.addSupplier("XYZ DRUGS");
    tdb.addSupplier("ABC PHARMA");
    addBill(17, "XYZ DRUGS");
    db::exec(QStringLiteral("update purmain set tax = 25 where billno = 17"));
    addLine(17, "P1", "PARACETAMOL", "B1", 10, 20);
    addLine(17, "A1", "AMOXYCILLIN", "B7", 4.5, 10, 2);
    addBill(18, "ABC PHARMA", secondType);
    addLine(18, "P1", "PARACETAMOL", "C1", 12, 30);
}

inline double counter(const QString &column, qint64 billno, const QString &code, const QString &batch)
{
    return db::scalar(QStringLiteral("select %1 from purgrid where billno = ? and medcode = ? and batch = ?").arg(column),
                      {billno, code, batch})
        .toDouble();
}

inline double supplierReturn(const QString &supname)
{
    return db::scalar(QStringLiteral("select \"return\" from supplier where supname = ?"), {supname}).toDouble();
}

} // namespace stocktest
