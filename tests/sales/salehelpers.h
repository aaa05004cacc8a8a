/*
 * Puts batches straight into purgrid and builds invoices in memory, so a test can hand them to the
 * save and update functions without a window. A batch is added first; a line then names it by
 * batch text, so "p2,7" means batch p2 on bill 7. After the save, the stock counter and the
 * customer's running total are read back from the database to check what the save did to them.
 */
#pragma once
// Small builders of stock and invoices for the sale suites.

#include <QDate>
#include <QStringList>

#include "data/db.h"
#include "data/textutil.h"
#include "sales/invoicecore.h"

namespace saletest {

// A purchase line (a batch) of a medicine on a bill, with its stock.
inline void addBatch(qint64 billno, const QString &medcode, const QString &medname, const QString &batch, double qty,
                     const QString &expiry = QStringLiteral("06/2031"), double rate = 8, double mrp = 10, double cst = 2,
                     double issues = 0)
{
    // An expiry that yields no etd is stored as null.
    const auto etd = util::etdFromExpiry(expiry);
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, "
                            "mrp, batch, expiry, mtd, etd, issues, \"return\") "
                            "values (?, ?, ?, ?, ?, 0, ?, 1, 5, ?, ?, ?, ?, 20240101, ?, ?, 0)"),
             {billno, medcode, medname, rate, qty, cst, rate * qty, mrp, batch, expiry, etd ? QVariant(*etd) : QVariant(),
              issues});
}

// Batch and bill are both needed to pick the row, since batch codes can recur on other bills.
inline double issues(const QString &medcode, const QString &batch, qint64 billno)
{
    return db::scalar(QStringLiteral("select issues from purgrid where medcode = ? and batch = ? and billno = ?"),
                      {medcode, batch, billno})
        .toDouble();
}

inline double recpts(const QString &cusname)
{
    return db::scalar(QStringLiteral("select recpts from customer where cusname = ?"), {cusname}).toDouble();
}

// A complete line as the line entry leaves it.
inline sales::InvoiceLine line(const QString &code, const QString &name, const QString &batchText, double rate,
                               double qty, double vat = 0, const QString &expiry = QStringLiteral("06/2031"))
{
    using namespace sales;
    InvoiceLine l;
    l.set(ColCode, code);
    l.set(ColName, name);
    l.set(ColBatch, batchText);
    l.set(ColRate, util::amount(rate));
    l.set(ColExpiry, expiry);
    l.set(ColCst, QStringLiteral("2"));
    l.set(ColVat, util::plainNumber(vat));
    l.set(ColQty, util::whole(qty));
    // VAT is included: rate 12.5, quantity 5 and VAT 4 give 65.00.
    l.set(ColAmount, util::amount(lineAmount(rate, qty, vat)));
    return l;
}

// The header's seriesno stays unset for a new save; a test that updates a stored invoice must set
// it first.
inline sales::Invoice invoice(const QString &series, const QString &cusname, const QList<sales::InvoiceLine> &lines,
                              const QString &saltype = QStringLiteral("Credit"), double discount = 0,
                              const QString &custype = QStringLiteral("Others"))
{
    sales::Invoice inv;
    inv.header.series = series;
    inv.header.cusname = cusname;
    inv.header.custype = custype;
    inv.header.address = QStringLiteral("Main Road");
    inv.header.docname = QStringLiteral("DR RAO");
    inv.header.saltype = saltype;
    // A fixed date keeps the default expiry 06/2031 ahead of the sale whenever the tests run.
    inv.header.date = QDate(2026, 3, 10);
    inv.header.discount = discount;
    // A discount without a reason is refused, so one is filled in when the discount is above 0.
    inv.header.discountRemark = discount > 0 ? QStringLiteral("regular") : QString();
    inv.header.logger = QStringLiteral("clerk");
    inv.lines = lines;
    return inv;
}

} // namespace saletest
