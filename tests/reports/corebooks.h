/*
 * Builds documents in memory as the purchase, sales and stock code takes them, with most cells
 * already formatted as text; saving them is left to the caller. Lines are made first and handed to
 * the bill or invoice, while the two return builders make their single line themselves. The same
 * code, batch and bill number have to be passed along the chain for a sale or return to point at
 * the purchase it came from. The default dates keep the returns after the purchase and the sale.
 */
#pragma once
// Documents as the windows hand them to the document cores: a purchase-bill
// line and bill, a sale line and invoice, a sales return and a purchase
// return of one line. Medicine names are "MED " and the code unless given.

#include <QDate>

#include "data/textutil.h"
#include "purchase/billcore.h"
#include "purchase/billhelpers.h"
#include "sales/invoicecore.h"
#include "sales/salehelpers.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

namespace corebooks {

// Gives a code the same name in each document. A custom name passed to billLine must be passed to
// saleLine too; the return builders take no name and use this one.
inline QString nameOf(const QString &code) { return QStringLiteral("MED ") + code; }

// Amounts follow from rate and qty, and free goods add nothing to them. Rate 100 and qty 10 give
// an amount of 1000 without VAT, an MRP of 125 and VAT of 5 * 100 / 100 * 10 = 50.
inline purchase::BillLine billLine(const QString &code, const QString &batch, double rate, double qty, double freeQty = 0,
                                   const QString &expiry = QStringLiteral("12/2035"), const QString &name = QString())
{
    using namespace purchase;
    BillLine l;
    l.set(ColCode, code);
    l.set(ColName, name.isEmpty() ? nameOf(code) : name);
    l.set(ColRate, util::rate4(rate));
    l.set(ColQty, util::qty1(qty));
    // Without free goods the cell is left unset rather than filled with a zero.
    if (freeQty != 0)
        l.set(ColFree, util::qty1(freeQty));
    l.set(ColVat, QStringLiteral("5.0"));
    l.set(ColAmount, util::amount(rate * qty));
    l.set(ColMrp, util::amount(rate * 1.25));
    // The 5 is the rate written as text in ColVat; change the two together.
    l.set(ColVatAmt, util::amount(5 * rate / 100 * qty));
    l.set(ColBatch, batch);
    l.set(ColExpiry, expiry);
    return l;
}

// ntotamt is passed on as given, not worked out from the lines, so the caller has to include the
// VAT where the total should cover it.
inline purchase::Bill bill(const QString &supplier, const QList<purchase::BillLine> &lines, double ntotamt,
                           const QDate &date = QDate(2026, 5, 4))
{
    purchase::Bill b = billtest::bill(supplier, lines, ntotamt, date);
    // The VAT box as the lines' entry fills it: the bill charged their VAT.
    b.header.vatamount = purchase::footerTotals(lines).vat;
    // Set after billtest::bill so that these values hold whatever that helper filled in.
    b.header.purchaseType = QStringLiteral("Credit");
    b.header.refno.clear();
    return b;
}

// The batch cell joins batch and purchase bill number through sales::batchText. The expiry equals
// billLine's default, so a bill line given another expiry will differ from its sale line.
inline sales::InvoiceLine saleLine(const QString &code, qint64 billno, const QString &batch, double rate, double qty,
                                   const QString &name = QString())
{
    return saletest::line(code, name.isEmpty() ? nameOf(code) : name, sales::batchText(batch, billno), rate, qty, 0,
                          QStringLiteral("12/2035"));
}

// Discount comes before the sale type here but after it in saletest::invoice, so keep the order in
// mind when passing arguments on.
inline sales::Invoice invoice(const QString &cusname, const QList<sales::InvoiceLine> &lines, double discount = 0,
                              const QString &saltype = QStringLiteral("Credit"), const QString &custype = QStringLiteral("Others"),
                              const QString &series = QStringLiteral("A"), const QDate &date = QDate(2026, 3, 10))
{
    sales::Invoice inv = saletest::invoice(series, cusname, lines, saltype, discount, custype);
    inv.header.date = date;
    return inv;
}

// A sales return line as the line entry leaves it: batchText as the sale
// stored it ("code,bill"); soldLine the invoice line the picker chose (0: a
// line typed without the picker).
inline salesret::ReturnLine salesReturnLine(const QString &seriesno, const QString &code, const QString &batchText,
                                            double rate, double sold, double rqty, double vat = 0, qint64 soldLine = 0)
{
    using namespace salesret;
    // purchase has column names such as ColCode and ColRate too, so the using directive stays
    // inside the function to keep them from clashing.
    ReturnLine l;
    l.set(ColNo, QStringLiteral("1"));
    l.set(ColInvoice, seriesno);
    l.set(ColCode, code);
    l.set(ColName, nameOf(code));
    l.set(ColRate, util::plainNumber(rate));
    // rqty is not held to the sold quantity, so a return of more than was sold can be built.
    l.set(ColSoldQty, util::plainNumber(sold));
    l.set(ColBatch, batchText);
    l.set(ColRetQty, util::plainNumber(rqty));
    l.set(ColVat, util::plainNumber(vat));
    l.set(ColAmount, util::amount(lineAmount(rate, rqty, vat)));
    l.soldLine = soldLine;
    return l;
}

inline salesret::ReturnDoc salesReturn(const QString &seriesno, const QString &code, qint64 billno, const QString &batch,
                                       double rate, double sold, double rqty, const QString &tax = QStringLiteral("0"),
                                       const QDate &date = QDate(2026, 5, 7), const QString &custype = QStringLiteral("Others"))
{
    using namespace salesret;
    // The line keeps the defaults of no VAT and soldLine 0; tax goes only into the document's
    // taxText.
    const ReturnLine l = salesReturnLine(seriesno, code, sales::batchText(batch, billno), rate, sold, rqty);
    ReturnDoc doc;
    doc.date = date;
    doc.invoiceText = seriesno;
    doc.custype = custype;
    doc.taxText = tax;
    doc.lines = {l};
    doc.logger = QStringLiteral("clerk");
    return doc;
}

inline stock::PurchaseReturn purchaseReturn(qint64 billno, const QString &supplier, const QString &code, const QString &batch,
                                            double rate, double rqty, const QDate &date = QDate(2026, 5, 8))
{
    stock::PurchaseReturn r;
    // The number is fetched when the document is built, not when it is saved.
    r.retno = stock::nextReturnNumber();
    r.logger = QStringLiteral("clerk");
    r.date = util::dmy(date);
    r.supname = supplier;
    r.billno = QString::number(billno);
    r.tax = QStringLiteral("1.00");
    // Filled by position, so the values must keep the order of the line's fields. Rate 12.5 and
    // rqty 4 give an amount of 50. Pass a whole rqty, since the quantity text goes through
    // util::whole while the amount uses the figure as given.
    r.lines.append({code, nameOf(code), util::amount(rate), QStringLiteral("50"), batch, util::whole(rqty),
                    util::amount(rate * rqty), QStringLiteral("E")});
    return r;
}

} // namespace corebooks
