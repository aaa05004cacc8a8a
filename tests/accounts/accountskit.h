#pragma once
// Small builders of invoices, bills and masters for the accounts suites.

#include <QVariant>

#include "fixture/fixture.h"

namespace accountstest {

// A customer with a billed total (recpts) and an invoice of that amount.
inline void invoice(fixture::TempDatabase &db, qint64 invno, const QString &series, const QString &cusname,
                    const QString &custype, double totamt, double discount = 0)
{
    db.exec("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, discount) "
            "values (?, ?, 'A', ?, ?, 'Credit', '2024-04-05', 20240405, ?, ?)",
            {invno, series, cusname, custype, totamt, discount});
    db.exec("update customer set recpts = recpts + ? where cusname = ?", {totamt - discount, cusname});
}

// A purchase bill header with two lines; ntotamt null when not given.
inline void bill(fixture::TempDatabase &db, qint64 billno, const QString &supname, double totamt, double tax = 0,
                 double discount = 0, const QVariant &ntotamt = QVariant(0.0))
{
    db.exec("insert into purmain (billno, supname, purdate, mtd, totamt, tax, discount, ntotamt) "
            "values (?, ?, '2024-04-05', 20240405, ?, ?, ?, ?)",
            {billno, supname, totamt, tax, discount, ntotamt});
    for (int i = 1; i <= 2; ++i)
        db.exec("insert into purgrid (billno, medcode, medname, batch, qty, issues, \"return\", mtd) "
                "values (?, ?, ?, 'B1', 10, 0, 0, 20240405)",
                {billno, QString("M%1").arg(i), QString("MED%1").arg(i)});
    db.exec("update supplier set recpts = recpts + ? where supname = ?",
            {ntotamt.toDouble() != 0 ? ntotamt.toDouble() : totamt * tax / 100 + totamt - discount, supname});
}

inline void paid(fixture::TempDatabase &db, qint64 billno, double amount)
{
    const QVariant next = db.scalar("select coalesce(max(voucherno), 0) + 1 from payments");
    db.exec("insert into payments (voucherno, PurchaseBill, amount) values (?, ?, ?)", {next, billno, amount});
}

} // namespace accountstest
