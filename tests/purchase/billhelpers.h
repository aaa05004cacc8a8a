/*
 * Builds bills ready to be saved: line() fills the cells with display text, and bill() wraps such
 * lines in a header whose totamt is summed back from their amount cells. The net total is the
 * caller's own figure and need not follow from the lines.
 */
#pragma once
// Small builders of purchase bills for the purchase suites.

#include <QDate>
#include <QStringList>

#include "purchase/billcore.h"

namespace billtest {

// A complete line as the line entry leaves it.
inline purchase::BillLine line(const QString &name, const QString &batch, double rate = 10, double qty = 10,
                               double free = 0, const QString &expiry = QStringLiteral("03/2030"))
{
    using namespace purchase;
    BillLine l;
    l.set(ColCode, name);
    l.set(ColName, name);
    l.set(ColRate, QString::number(rate, 'f', 4));
    l.set(ColQty, QString::number(qty, 'f', 1));
    // A free quantity of 0 becomes an empty cell, which still counts as complete.
    l.set(ColFree, free == 0 ? QString() : QString::number(free, 'f', 1));
    l.set(ColCst, QStringLiteral("0.0"));
    l.set(ColJst, QStringLiteral("0.00"));
    l.set(ColVat, QStringLiteral("5.0"));
    l.set(ColAmount, QString::number(rate * qty, 'f', 2));
    l.set(ColMrp, QString::number(rate * 1.2, 'f', 2));
    l.set(ColExcise, QStringLiteral("0.00"));
    l.set(ColDiscount, QStringLiteral("0.00"));
    // VAT is 5% of the retail price, itself 1.2 times the rate: rate 10 and quantity 10 give a
    // retail price of 12.00 and VAT of 6.00.
    l.set(ColVatAmt, QString::number(5 * rate * 1.2 / 100 * qty, 'f', 2));
    l.set(ColFreeVatAmt, QStringLiteral("0.00"));
    l.set(ColBatch, batch);
    l.set(ColExpiry, expiry);
    return l;
}

inline purchase::Bill bill(const QString &supplier, const QList<purchase::BillLine> &lines, double ntotamt,
                           const QDate &date = QDate(2024, 4, 5))
{
    purchase::Bill b;
    b.header.logger = QStringLiteral("clerk");
    b.header.date = date;
    b.header.supname = supplier;
    b.header.purchaseType = QStringLiteral("Cash");
    b.header.refno = QStringLiteral("R-1");
    double total = 0;
    for (const auto &l : lines)
        total += l.num(purchase::ColAmount);
    b.header.totamt = total;
    b.header.ntotamt = ntotamt;
    b.lines = lines;
    return b;
}

} // namespace billtest
