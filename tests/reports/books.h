/*
 * Fills the tables the reports read with direct SQL inserts, so no purchase or sales core runs.
 * Headers and lines are separate calls tied by number: a purchase bill's number comes from the
 * caller, while invoices and returns take theirs from counters in the object, which the line calls
 * reuse. A header therefore has to come before its lines, and its lines before the next header of
 * that kind. Totals are stored as passed and never compared with the lines.
 */
#pragma once
// Documents in their smallest form for the report tests: each helper writes
// the columns the reports read, with the date as stored (yyyy-mm-dd) and mtd.

#include <QDate>
#include <QVariant>

#include "data/textutil.h"
#include "fixture/fixture.h"

namespace books {

inline QDate day(int y, int m, int d) { return QDate(y, m, d); }

// The counters belong to the object, so a second Books on the same database would start again at 1
// and repeat the first one's numbers. The database is held by reference and must outlive the
// object.
class Books {
public:
    explicit Books(fixture::TempDatabase &db) : m_db(db) {}

    // Discount and tax are fixed at 0, so one figure fills both totals: 105 is stored as totamt
    // 105 and ntotamt 105.
    void purchaseBill(qint64 billno, const QDate &d, const QString &supplier, double ntotamt)
    {
        m_db.exec(QStringLiteral("insert into purmain (billno, purdate, supname, totamt, discount, tax, ntotamt, mtd) values (?, ?, ?, ?, 0, 0, ?, ?)"),
                  {billno, util::isoDate(d), supplier, ntotamt, ntotamt, util::mtd(d)});
    }
    // medcode is the first six characters of the name, so "MED A1" and "MED A12" share the code
    // "MED A1". An expiry for which util::etdFromExpiry has no value is stored with etd 0. The
    // sale and return helpers do not update issues and returned, so pass here what those rows
    // imply.
    void purchaseLine(qint64 billno, const QDate &d, const QString &medname, double qty, double freeQty = 0,
                      const QString &batch = QStringLiteral("b1"), const QString &expiry = QStringLiteral("12/2030"),
                      double issues = 0, double returned = 0)
    {
        m_db.exec(QStringLiteral("insert into purgrid (billno, medcode, medname, qty, \"free\", batch, expiry, mtd, etd, issues, \"return\") "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {billno, medname.left(6), medname, qty, freeQty, batch, expiry, util::mtd(d),
                   util::etdFromExpiry(expiry).value_or(0), issues, returned});
    }
    // retdt is written through util::dmy, unlike the purdate of a bill, which goes through
    // util::isoDate.
    void purchaseReturn(qint64 billno, const QDate &d, double totamt, double taxamt)
    {
        m_db.exec(QStringLiteral("insert into purchretmain (retno, retdt, billno, totamt, taxamt, mtd) values (?, ?, ?, ?, ?, ?)"),
                  {++m_retno, util::dmy(d), billno, totamt, taxamt, util::mtd(d)});
    }
    // Joins the latest purchaseReturn. mtd comes from the date given here, so pass the header's
    // date.
    void purchaseReturnLine(const QDate &d, const QString &medname, double rqty)
    {
        m_db.exec(QStringLiteral("insert into purchretgrid (retno, medname, rqty, mtd) values (?, ?, ?, ?)"),
                  {m_retno, medname, rqty, util::mtd(d)});
    }
    void payment(qint64 billno, const QDate &d, double amount)
    {
        m_db.exec(QStringLiteral("insert into payments (voucherno, PurchaseBill, paydate, amount, mtd) values (?, ?, ?, ?, ?)"),
                  {++m_payno, billno, util::isoDate(d), amount, util::mtd(d)});
    }
    // A sale invoice; discount may be a null QVariant (an empty discount).
    void invoice(const QString &seriesno, const QDate &d, const QString &customer, double totamt,
                 const QVariant &discount = 0.0, const QString &doctor = QString())
    {
        // An empty doctor is stored as null, not as empty text. The discount is not taken off
        // totamt.
        m_db.exec(QStringLiteral("insert into salemain (invno, seriesno, cusname, docname, saledate, mtd, totamt, discount) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {++m_invno, seriesno, customer, doctor.isEmpty() ? QVariant() : QVariant(doctor), util::isoDate(d),
                   util::mtd(d), totamt, discount});
    }
    void saleLine(const QString &seriesno, const QDate &d, const QString &medname, double qty, double amount)
    {
        m_db.exec(QStringLiteral("insert into salegrid (invno, sinvno, medname, qty, amount, mtd) values (?, ?, ?, ?, ?, ?)"),
                  {m_invno, seriesno, medname, qty, amount, util::mtd(d)});
    }
    void saleReturn(const QDate &d, double totamt, double taxamt)
    {
        m_db.exec(QStringLiteral("insert into saleretmain (retno, retdt, mtd, totamt, taxamt) values (?, ?, ?, ?, ?)"),
                  {++m_sretno, util::dmy(d), util::mtd(d), totamt, taxamt});
    }
    // The billno column takes the series number of the invoice here, not a purchase bill's number.
    void saleReturnLine(const QString &seriesno, const QDate &d, const QString &medname, double rqty, double amount)
    {
        m_db.exec(QStringLiteral("insert into saleretgrid (retno, billno, medname, rqty, amount, mtd) values (?, ?, ?, ?, ?, ?)"),
                  {m_sretno, seriesno, medname, rqty, amount, util::mtd(d)});
    }
    void receipt(const QString &invno, const QDate &d, double amount, double discount = 0)
    {
        m_db.exec(QStringLiteral("insert into receipt (voucherno, recdate, invno, cusname, amount, discount, mtd) values (?, ?, ?, 'X', ?, ?, ?)"),
                  {++m_recno, util::isoDate(d), invno, amount, discount, util::mtd(d)});
    }
    void bankDeposit(const QDate &d, double amount)
    {
        m_db.exec(QStringLiteral("insert into bankmast (sno, edate, totamt, mtd) values (?, ?, ?, ?)"),
                  {++m_bankno, util::isoDate(d), amount, util::mtd(d)});
    }
    void pettyExpense(const QDate &d, double amount)
    {
        m_db.exec(QStringLiteral("insert into pettyexp (sno, edate, totamt, mtd) values (?, ?, ?, ?)"),
                  {++m_pettyno, util::isoDate(d), amount, util::mtd(d)});
    }

private:
    fixture::TempDatabase &m_db;
    // Raised before use: the first number of each kind is 1, and 0 means none has been given out.
    qint64 m_retno = 0, m_payno = 0, m_invno = 0, m_sretno = 0, m_recno = 0, m_bankno = 0, m_pettyno = 0;
};

} // namespace books
