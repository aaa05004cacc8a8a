/*
 * Every document helper here adds one line row per call, and writes the header only when its
 * number is not yet in the header table, so repeated calls with one number build a document of
 * several lines. The party and other header values therefore come from the first call, and later
 * calls need the same date to keep the lines' mtd equal to the header's. Header totals are fixed
 * figures, independent of the lines. The helpers only insert: a sale or return does not adjust the
 * counters of a purchase line.
 */
#pragma once
// Documents for the report tests, written straight into the tables in the
// form the document windows store them (dates "yyyy-mm-dd" beside mtd).

#include <QDate>
#include <QString>

#include "data/db.h"
#include "data/textutil.h"

namespace reportsfixture {

// The day as a number, so 2026-03-10 gives 20260310; the text must be in ISO form, or the parsed
// date is invalid.
inline int mtdOf(const QString &iso) { return util::mtd(QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"))); }

// The issues and returned arguments set the batch's counters directly, without any sale or return
// rows behind them.
inline void purchase(qint64 billno, const QString &date, const QString &supplier, const QString &code,
                     const QString &name, double qty, double freeQty, const QString &batch = QStringLiteral("b1"),
                     const QString &expiry = QStringLiteral("12/2027"), double issues = 0, double returned = 0,
                     const QString &refno = QString())
{
    if (!db::exists(QStringLiteral("select 1 from purmain where billno = ?"), {billno}))
        db::exec(QStringLiteral("insert into purmain (billno, purdate, supname, totamt, discount, tax, ntotamt, refno, mtd)"
                                " values (?, ?, ?, 1000, 0, 0, 1000, ?, ?)"),
                 {billno, date, supplier, refno, mtdOf(date)});
    // An expiry that yields no etd is stored as NULL rather than as a number.
    const auto etd = util::etdFromExpiry(expiry);
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, qty, \"free\", batch, expiry, etd, mtd, issues, \"return\")"
                            " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {billno, code, name, qty, freeQty, batch, expiry, etd ? QVariant(*etd) : QVariant(), mtdOf(date), issues, returned});
}

inline void sale(qint64 invno, const QString &date, const QString &code, const QString &name, double qty,
                 const QString &series = QStringLiteral("A"), const QString &customer = QStringLiteral("CASH"),
                 const QString &custype = QStringLiteral("Others"), const QString &saltype = QStringLiteral("Cash"))
{
    // The printed number joins series and invno, so invno 7 in series B is B7; further lines must
    // pass the same series, or their sinvno differs from the header's seriesno.
    if (!db::exists(QStringLiteral("select 1 from salemain where invno = ?"), {invno}))
        db::exec(QStringLiteral("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, discount)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?, 100, 0)"),
                 {invno, series + QString::number(invno), series, customer, custype, saltype, date, mtdOf(date)});
    // At the fixed rate of 10, a qty of 3 gives an amount of 30, while the header keeps 100. No
    // batch is named.
    db::exec(QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, qty, rate, amount, mtd) values (?, ?, ?, ?, ?, 10, ?, ?)"),
             {invno, series + QString::number(invno), code, name, qty, qty * 10, mtdOf(date)});
}

inline void purchaseReturn(qint64 retno, const QString &date, const QString &supplier, const QString &code,
                           const QString &name, double rqty)
{
    // The header names bill 1 whatever the supplier.
    if (!db::exists(QStringLiteral("select 1 from purchretmain where retno = ?"), {retno}))
        db::exec(QStringLiteral("insert into purchretmain (retno, retdt, supname, billno, totamt, taxamt, mtd) values (?, ?, ?, 1, 50, 0, ?)"),
                 {retno, date, supplier, mtdOf(date)});
    db::exec(QStringLiteral("insert into purchretgrid (retno, medcode, medname, rqty, prate, amount, mtd) values (?, ?, ?, ?, 10, ?, ?)"),
             {retno, code, name, rqty, rqty * 10, mtdOf(date)});
}

inline void salesReturn(qint64 retno, const QString &date, const QString &customer, const QString &custype,
                        const QString &code, const QString &name, double rqty)
{
    if (!db::exists(QStringLiteral("select 1 from saleretmain where retno = ?"), {retno}))
        db::exec(QStringLiteral("insert into saleretmain (retno, retdt, mtd, invno, cusname, custype, totamt, taxamt) values (?, ?, ?, 'A1', ?, ?, 20, 0)"),
                 {retno, date, mtdOf(date), customer, custype});
    // Header and line both name invoice A1; the header's 20 matches the lines only when their rqty
    // adds up to 2.
    db::exec(QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, rqty, amount, mtd) values (?, 'A1', ?, ?, ?, ?, ?)"),
             {retno, code, name, rqty, rqty * 10, mtdOf(date)});
}

} // namespace reportsfixture
