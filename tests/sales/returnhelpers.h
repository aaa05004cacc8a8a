#pragma once
// Small builders for the sales-return suites: purchase lines and sale
// invoices written straight into their tables, in the forms the purchase
// bill and the sale window store them.

#include <QString>
#include <QVariant>

#include "fixture/fixture.h"
#include "sales/salesreturncore.h"

namespace rettest {

// A purchase line of a bill with its stock counters.
inline void purchaseLine(fixture::TempDatabase &db, qint64 billno, const QString &medcode, const QString &medname,
                         const QString &batch, double qty, double issues)
{
    if (!db.scalar(QStringLiteral("select count(*) from purmain where billno = ?"), {billno}).toInt())
        db.exec(QStringLiteral("insert into purmain (billno, supname, purdate, mtd) values (?, 'XYZ DRUGS', "
                               "'2026-01-10', 20260110)"),
                {billno});
    db.exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch, expiry, etd, rate, mrp, qty, \"free\", "
                           "issues, \"return\", pflag) values (?, ?, ?, ?, '05/2030', 20300501, 8, 12, ?, 0, ?, 0, 'true')"),
            {billno, medcode, medname, batch, qty, issues});
}

// A sale header (tran_denied as given: a null QVariant leaves it unset).
inline void sale(fixture::TempDatabase &db, qint64 invno, const QString &seriesno, const QString &cusname,
                 const QString &custype, const QVariant &tranDenied = QVariant(),
                 const QString &saledate = QStringLiteral("2026-02-03"))
{
    db.exec(QStringLiteral("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, "
                           "totamt, discount, logger, tran_denied) values (?, ?, ?, ?, ?, 'Credit', ?, ?, 0, 0, 'clerk', ?)"),
            {invno, seriesno, seriesno.left(1), cusname, custype, saledate,
             saledate.left(4).toInt() * 10000 + saledate.mid(5, 2).toInt() * 100 + saledate.mid(8, 2).toInt(),
             tranDenied});
}

// A sale line; batch is the batch text "code,bill".
inline void saleLine(fixture::TempDatabase &db, qint64 invno, const QString &seriesno, const QString &medcode,
                     const QString &medname, double rate, double qty, const QString &batch, double cst = 4,
                     double vat = 5)
{
    db.exec(QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, "
                           "\"others\", qty, amount, mtd) values (?, ?, ?, ?, ?, ?, ?, '05/2030', ?, ?, ?, ?, 20260203)"),
            {invno, seriesno, medcode, medname, batch, batch.section(QLatin1Char(','), 0, 0), rate, cst, vat, qty,
             rate * qty * (1 + vat / 100)});
}

// A return line stored by an earlier return (only the columns the
// returnable quantity reads).
inline void earlierReturn(fixture::TempDatabase &db, qint64 retno, const QString &seriesno, const QString &medcode,
                          const QString &batch, double rqty)
{
    db.exec(QStringLiteral("insert into saleretgrid (retno, billno, medcode, batch, rqty) values (?, ?, ?, ?, ?)"),
            {retno, seriesno, medcode, batch, rqty});
}

// A complete return line as the picker and the line entry leave it.
inline salesret::ReturnLine line(const QString &invoice, const QString &medcode, const QString &medname, double rate,
                                 double sold, const QString &batch, double rqty, double vat = 5, double jst = 0,
                                 double cst = 4)
{
    using namespace salesret;
    ReturnLine l;
    l.set(ColNo, QStringLiteral("1"));
    l.set(ColInvoice, invoice);
    l.set(ColCode, medcode);
    l.set(ColName, medname);
    l.set(ColRate, QString::number(rate));
    l.set(ColSoldQty, QString::number(sold));
    l.set(ColBatch, batch);
    l.set(ColRetQty, QString::number(rqty));
    l.set(ColJst, QString::number(jst));
    l.set(ColCst, QString::number(cst));
    l.set(ColVat, QString::number(vat));
    l.set(ColAmount, QString::number(lineAmount(rate, rqty, vat), 'f', 2));
    return l;
}

// The usual shop: customer "ABC DEF (I) 41" (Out-Patient), purchase bills 7
// and 8, invoice A12 (internal 1) with P1 in batches b1 and b2 and P2 in c1,
// and invoice A13 (internal 2) with P1 in b1.
inline void shop(fixture::TempDatabase &db)
{
    db.addSupplier(QStringLiteral("XYZ DRUGS"));
    db.addCustomer(QStringLiteral("ABC DEF (I) 41"), 41, QStringLiteral("Out-Patient"));
    db.addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
    db.addProduct(QStringLiteral("P2"), QStringLiteral("PARAXIN"));
    purchaseLine(db, 7, "P1", "PARACETAMOL", "b1", 100, 8);
    purchaseLine(db, 7, "P1", "PARACETAMOL", "b2", 50, 4);
    purchaseLine(db, 8, "P2", "PARAXIN", "c1", 60, 6);
    sale(db, 1, "A12", "ABC DEF (I) 41", "Out-Patient");
    saleLine(db, 1, "A12", "P1", "PARACETAMOL", 12, 5, "b1,7");
    saleLine(db, 1, "A12", "P1", "PARACETAMOL", 12, 4, "b2,7");
    saleLine(db, 1, "A12", "P2", "PARAXIN", 20, 6, "c1,8");
    sale(db, 2, "A13", "ABC DEF (I) 41", "Out-Patient");
    saleLine(db, 2, "A13", "P1", "PARACETAMOL", 12, 3, "b1,7");
}

} // namespace rettest
