#pragma once
// Documents for the report tests, written straight into the tables in the
// form the document windows store them (dates "yyyy-mm-dd" beside mtd).

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "data/db.h"
#include "data/textutil.h"

namespace reportsfixture {

inline int mtdOf(const QString &iso) { return util::mtd(QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"))); }

inline void purchase(qint64 billno, const QString &date, const QString &supplier, const QString &code,
                     const QString &name, double qty, double freeQty, const QString &batch = QStringLiteral("b1"),
                     const QString &expiry = QStringLiteral("12/2027"), double issues = 0, double returned = 0,
                     const QString &refno = QString())
{
    if (!db::exists(QStringLiteral("select 1 from purmain where billno = ?"), {billno}))
        db::exec(QStringLiteral("insert into purmain (billno, purdate, supname, totamt, discount, tax, ntotamt, refno, mtd)"
                                " values (?, ?, ?, 1000, 0, 0, 1000, ?, ?)"),
                 {billno, date, supplier, refno, mtdOf(date)});
    const auto etd = util::etdFromExpiry(expiry);
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, qty, \"free\", batch, expiry, etd, mtd, issues, \"return\")"
                            " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {billno, code, name, qty, freeQty, batch, expiry, etd ? QVariant(*etd) : QVariant(), mtdOf(date), issues, returned});
}

inline void sale(qint64 invno, const QString &date, const QString &code, const QString &name, double qty,
                 const QString &series = QStringLiteral("A"), const QString &customer = QStringLiteral("CASH"),
                 const QString &custype = QStringLiteral("Others"), const QString &saltype = QStringLiteral("Cash"))
{
    if (!db::exists(QStringLiteral("select 1 from salemain where invno = ?"), {invno}))
        db::exec(QStringLiteral("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, discount)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?, 100, 0)"),
                 {invno, series + QString::number(invno), series, customer, custype, saltype, date, mtdOf(date)});
    db::exec(QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, qty, rate, amount, mtd) values (?, ?, ?, ?, ?, 10, ?, ?)"),
             {invno, series + QString::number(invno), code, name, qty, qty * 10, mtdOf(date)});
}

inline void purchaseReturn(qint64 retno, const QString &date, const QString &supplier, const QString &code,
                           const QString &name, double rqty)
{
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
    db::exec(QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, rqty, amount, mtd) values (?, 'A1', ?, ?, ?, ?, ?)"),
             {retno, code, name, rqty, rqty * 10, mtdOf(date)});
}

// The report files of the source tree in a folder of the test's own, with
// stand-ins for the bank, payment and petty-expense reports that the
// accounts windows' files provide where the tree does not hold them.
class ReportFolder {
public:
    ReportFolder()
    {
        const QDir src(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
        for (const QString &f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            QFile::copy(src.filePath(f), m_dir.filePath(f));
        const char *standIns[][2] = {
            {"bankdetail.rpt", R"rpt({"title": "Bank Details", "titleFormula": "bdate", "query": "select b.sno as \"bankmast.sno\", substr(cast(b.mtd as text), 1, 4) || '-' || substr(cast(b.mtd as text), 5, 2) || '-' || substr(cast(b.mtd as text), 7, 2) as \"bankmast.edate\", b.mtd as \"bankmast.mtd\", b.bankid as \"bankmast.bankid\", b.bankname as \"bankmast.bankname\", b.totamt as \"bankmast.totamt\", b.remarks as \"bankmast.remarks\" from bankmast b", "orderBy": ["bankmast.mtd", "bankmast.sno"], "columns": [{"field": "bankmast.sno", "heading": "S.No", "width": 6, "format": "#0"}, {"field": "bankmast.edate", "heading": "Date", "width": 11, "format": "date"}, {"field": "bankmast.bankid", "heading": "Bank Id", "width": 12}, {"field": "bankmast.bankname", "heading": "Bank Name", "width": 26}, {"field": "bankmast.remarks", "heading": "Remarks", "width": 24}, {"field": "bankmast.totamt", "heading": "Amount", "width": 13, "format": "#0.00", "total": true}], "grandTotal": true, "grandTotalLabel": "Total deposited ({#count} deposits)", "textWidth": 100})rpt"},
            {"paymentreport.rpt", R"rpt({"title": "Payments to Suppliers", "orientation": "landscape", "query": "select p.voucherno as \"payments.voucherno\", substr(cast(p.mtd as text), 1, 4) || '-' || substr(cast(p.mtd as text), 5, 2) || '-' || substr(cast(p.mtd as text), 7, 2) as \"payments.paydate\", p.mtd as \"payments.mtd\", p.supname as \"payments.supname\", p.PurchaseBill as \"payments.PurchaseBill\", p.mode as \"payments.mode\", p.chno as \"payments.chno\", p.chdt as \"payments.chdt\", p.amount as \"payments.amount\", p.logger as \"payments.logger\" from payments p", "orderBy": ["payments.supname", "payments.mtd", "payments.voucherno"], "groups": [{"field": "payments.supname", "header": ["{payments.supname}"], "totals": true, "totalLabel": "Total paid to {payments.supname} ({#count} payments)"}], "columns": [{"field": "payments.voucherno", "heading": "Vr. No", "width": 7, "format": "#0"}, {"field": "payments.paydate", "heading": "Date", "width": 11, "format": "date"}, {"field": "payments.PurchaseBill", "heading": "Bill No", "width": 8, "format": "#0"}, {"field": "payments.mode", "heading": "Mode", "width": 7}, {"field": "payments.chno", "heading": "Cheque No", "width": 10}, {"field": "payments.chdt", "heading": "Cheque Date", "width": 12}, {"field": "payments.amount", "heading": "Amount", "width": 12, "format": "#0.00", "total": true}, {"field": "payments.logger", "heading": "User", "width": 9}], "grandTotal": true, "grandTotalLabel": "Total of all payments ({#count})", "textWidth": 110})rpt"},
            {"pettyexpensesnew.rpt", R"rpt({"title": "Petty Expenses", "titleFormula": "bdate", "query": "select e.sno as \"pettyexp.sno\", substr(cast(e.mtd as text), 1, 4) || '-' || substr(cast(e.mtd as text), 5, 2) || '-' || substr(cast(e.mtd as text), 7, 2) as \"pettyexp.edate\", e.mtd as \"pettyexp.mtd\", e.paidto as \"pettyexp.paidto\", e.narration as \"pettyexp.narration\", e.totamt as \"pettyexp.totamt\", e.remarks as \"pettyexp.remarks\" from pettyexp e", "orderBy": ["pettyexp.mtd", "pettyexp.sno"], "columns": [{"field": "pettyexp.sno", "heading": "S.No", "width": 6, "format": "#0"}, {"field": "pettyexp.edate", "heading": "Date", "width": 11, "format": "date"}, {"field": "pettyexp.paidto", "heading": "Paid To", "width": 20}, {"field": "pettyexp.narration", "heading": "Narration", "width": 28}, {"field": "pettyexp.remarks", "heading": "Remarks", "width": 20}, {"field": "pettyexp.totamt", "heading": "Amount", "width": 12, "format": "#0.00", "total": true}], "grandTotal": true, "grandTotalLabel": "Total ({#count} expenses)", "textWidth": 100})rpt"},
        };
        for (const auto &s : standIns) {
            QFile f(m_dir.filePath(QString::fromLatin1(s[0])));
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write(s[1]);
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace reportsfixture
