#pragma once
// The 10-line invoice the benchmarks that save sales save: one unit of each
// of ten batches with plenty in stock, at its MRP with 5% VAT, on credit to
// the first customer.

#include "data/db.h"
#include "data/textutil.h"
#include "sales/invoicecore.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <vector>

namespace benchgen {

struct SaleSource {
    QString medcode, medname, batchText, expiry;
    double mrp = 0;
};

struct SaleInputs {
    std::vector<SaleSource> sources; // ten batches with more than 100 left, not yet expired
    QString customer, custype;
    bool complete() const { return sources.size() >= 10 && !customer.isEmpty(); }
};

inline SaleInputs saleInputs()
{
    SaleInputs in;
    QSqlQuery b = db::exec(QStringLiteral("select medcode, medname, batch, billno, expiry, mrp from purgrid "
                                          "where (qty + \"free\" - issues - \"return\") > 100 and etd > ? "
                                          "order by id desc limit 10"),
                           {util::mtd(QDate::currentDate())});
    while (b.next())
        in.sources.push_back({b.value(0).toString(), b.value(1).toString(),
                              sales::batchText(b.value(2).toString(), b.value(3).toLongLong()), b.value(4).toString(),
                              b.value(5).toDouble()});
    QSqlQuery c = db::exec(QStringLiteral("select cusname, custype from customer order by cusid limit 1"));
    if (c.next()) {
        in.customer = c.value(0).toString();
        in.custype = c.value(1).toString();
    }
    return in;
}

inline sales::Invoice tenLineInvoice(const SaleInputs &in, const QString &logger)
{
    sales::Invoice inv;
    inv.header.series = QStringLiteral("C");
    inv.header.cusname = in.customer;
    inv.header.custype = in.custype;
    inv.header.docname = QStringLiteral("BENCH");
    inv.header.saltype = QStringLiteral("Credit");
    inv.header.date = QDate::currentDate();
    inv.header.logger = logger;
    for (int i = 0; i < 10; ++i) {
        const SaleSource &s = in.sources[i % in.sources.size()];
        sales::InvoiceLine l;
        l.set(sales::ColCode, s.medcode);
        l.set(sales::ColName, s.medname);
        l.set(sales::ColBatch, s.batchText);
        l.set(sales::ColRate, util::amount(s.mrp));
        l.set(sales::ColExpiry, s.expiry);
        l.set(sales::ColCst, QStringLiteral("0"));
        l.set(sales::ColVat, QStringLiteral("5"));
        l.set(sales::ColQty, QStringLiteral("1"));
        l.set(sales::ColAmount, util::amount(sales::lineAmount(util::val(util::amount(s.mrp)), 1, 5)));
        inv.lines << l;
    }
    return inv;
}

// Deletes the invoices a benchmark saved, with their log rows and series
// rows, so that the file is as it was.
inline void removeSavedInvoices(const std::vector<QString> &saved, const QString &logger)
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        sales::remove(*it, logger);
    db::exec(QStringLiteral("delete from deldet where logger = ?"), {logger});
    for (const QString &n : saved)
        db::exec(QStringLiteral("delete from tblSeriesC where fldSeriesNo = ?"), {n});
}

} // namespace benchgen
