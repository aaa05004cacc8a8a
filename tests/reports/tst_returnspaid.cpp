// A return never gives back more than was paid: sales returns against
// invoices with discounts, purchase returns against bills of each window
// with their discounts, taxes, other amounts, free strips and rates of
// several decimals, return after return as the save stores them; and the
// update of a purchase bill that would leave its returns above what it
// then charges.

#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "purchase/billcore.h"
#include "reports/bookscheck.h"
#include "reports/corebooks.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

namespace {

// A line of a document: medicine, rate, quantity, free strips, VAT (%) and
// its own discount (%).
struct DocLine {
    const char *code;
    double rate, qty, free, vat, discountPct;
};

// A sale (invoice A7 of RAVI 1, "sale") or a purchase bill (bill 5 of ACME,
// of the window named), with its footer boxes as stored.
struct Doc {
    const char *form;
    double discount = 0;
    double tax = 0; // the bill's Tax(%), or the tax amount of the bill without excise
    double lessOther = 0, addOther = 0;
    QList<DocLine> lines;
};

// A return of one line: the medicine, the quantity, the VAT typed (a sale)
// or the rate the grid shows (a bill), the tax box; and what the save
// stored ("lines+tax") or the message that refused it.
struct Ret {
    const char *code;
    double qty;
    const char *vatOrRate;
    const char *tax;
    QString stored;
};

struct Case {
    const char *name;
    Doc doc;
    QList<Ret> returns;
};

QString taxRefused(const char *who, const char *whole, const char *tax, const char *bound)
{
    return QStringLiteral("The %1 of Rs. %2 with the Tax Amount of Rs. %3 is more than the Rs. %4 the %5 charged for the "
                          "Returned Qty. Please Verify the Tax Amount")
        .arg(QLatin1String(who[0] == 'C' ? "Credit" : "Debit"), QLatin1String(whole), QLatin1String(tax),
             QLatin1String(bound), QLatin1String(who[0] == 'C' ? "Invoice" : "Bill"));
}

// A refusal of a tax box with the lines it names left out: the figures
// alone (the naming of the lines is checked where they are the point).
QString figures(QString text)
{
    static const QRegularExpression named(QStringLiteral(" for the Returned Qty\\. of .*\\. (Please Verify|Can not Update)"));
    return text.replace(named, QStringLiteral(" for the Returned Qty. \\1"));
}

const QList<Case> &cases()
{
    static const QList<Case> all = {
        // The sales returns: what the customer paid, the invoice's discount taken off.
        {"sale of 21.00 less 10.50", {"sale", 10.5, 0, 0, 0, {{"P1", 2, 10, 0, 5, 0}}}, {{"P1", 10, "5", "", "10.50+0.00"}}},
        {"sale of 200 less 100, in two returns",
         {"sale", 100, 0, 0, 0, {{"P1", 100, 2, 0, 0, 0}}},
         {{"P1", 1, "0", "0.01", taxRefused("C", "50.01", "0.01", "50.00")},
          {"P1", 1, "0", "", "50.00+0.00"},
          {"P1", 1, "0", "", "50.00+0.00"}}},
        // Nothing was paid: nothing is credited, and the line says so.
        {"sale discounted to a net of 0",
         {"sale", 60.75, 0, 0, 0, {{"P1", 28.93, 2, 0, 5, 0}}},
         {{"P1", 2, "5", "", "The Amount in the 1 Row is 0. Verify"}}},
        // 60.75 for 2 strips: the returns add up to it, whichever box the
        // money is typed in.
        // A VAT other than the sold one is refused, naming the line's: the
        // VAT is never moved into the tax box. The last strip takes what is left.
        {"the paisa: the sold VAT, and no VAT moved to the tax box",
         {"sale", 0, 0, 0, 0, {{"P1", 28.93, 2, 0, 5, 0}}},
         {{"P1", 1, "5", "", "30.38+0.00"},
          {"P1", 1, "0", "1.45",
           "The Vat.(%) 0 and the Sold. Rate 28.93 in the 1 Row are not those of the Invoice Line it returns, MED P1 "
           "Batch b1,5 (Rate 28.93, Vat.(%) 5): the Invoice was paid Rs. 60.75 for it and its Returns took Rs. 30.38. "
           "Please Verify the Vat.(%)"},
          {"P1", 1, "5", "0.01", taxRefused("C", "30.38", "0.01", "30.37")},
          {"P1", 1, "5", "", "30.37+0.00"}}},
        // 400 less 40: the discount shared by amount, 90 and 270.
        {"sale of two lines less a discount",
         {"sale", 40, 0, 0, 0, {{"P1", 10, 10, 0, 0, 0}, {"P2", 30, 10, 0, 0, 0}}},
         {{"P2", 10, "5", "",
           "The Vat.(%) 5 and the Sold. Rate 30 in the 1 Row are not those of the Invoice Line it returns, MED P2 Batch "
           "b1,5 (Rate 30, Vat.(%) 0): the Invoice was paid Rs. 270.00 for it and its Returns took Rs. 0.00. Please "
           "Verify the Vat.(%)"},
          {"P2", 10, "0", "", "270.00+0.00"},
          {"P1", 10, "0", "0.01", taxRefused("C", "90.01", "0.01", "90.00")},
          {"P1", 10, "0", "", "90.00+0.00"}}},
        // The purchase returns: what the bill charged the supplier.
        {"bill with Tax(%) 25 and a discount of 50",
         {"purchbill", 50, 25, 0, 0, {{"P1", 10, 20, 0, 0, 0}}},
         {{"P1", 20, "10", "50", taxRefused("D", "250.00", "50.00", "200.00")}, {"P1", 20, "10", "", "200.00+0.00"}}},
        {"bill with a line discount of 10%",
         {"purchbill", 10, 0, 0, 0, {{"P1", 10, 10, 0, 0, 10}}},
         {{"P1", 10, "10", "", "90.00+0.00"}}},
        {"bill with free strips", {"purchbill", 0, 0, 0, 0, {{"P1", 10, 10, 2, 0, 0}}}, {{"P1", 12, "10", "", "100.00+0.00"}}},
        {"bill with free strips, in two returns",
         {"purchbill", 0, 0, 0, 0, {{"P1", 10, 10, 2, 0, 0}}},
         {{"P1", 10, "10", "", "83.34+0.00"}, {"P1", 2, "10", "", "16.66+0.00"}}},
        // 106 with the VAT of its 10 strips and of its 2 free ones: all of
        // it at the rate (120) takes all that was paid, VAT and all.
        {"bill with VAT on its strips and its free strips",
         {"purchbill", 0, 0, 0, 0, {{"P1", 10, 10, 2, 5, 0}}},
         {{"P1", 12, "10", "6", taxRefused("D", "112.00", "6.00", "106.00")}, {"P1", 12, "10", "", "106.00+0.00"}}},
        // The pick grid shows the rate rounded; the line takes it as stored.
        {"rate of three decimals", {"purchbill", 0, 0, 0, 0, {{"P1", 0.125, 1000, 0, 0, 0}}},
         {{"P1", 1000, "0.13", "", "125.00+0.00"}}},
        {"rate of four figures", {"purchbill", 0, 0, 0, 0, {{"P1", 3.333, 300, 0, 0, 0}}},
         {{"P1", 300, "3.33", "", "999.90+0.00"}}},
        // 400 with a tax of 40 less 20: 105 and 315.
        {"bill without excise, its tax amount and an amount taken off",
         {"purbill3", 0, 40, 20, 0, {{"P1", 10, 10, 0, 0, 0}, {"P2", 10, 30, 0, 0, 0}}},
         {{"P1", 10, "10", "5.01", taxRefused("D", "105.01", "5.01", "105.00")}, {"P1", 10, "10", "5", "100.00+5.00"}}},
        {"wholesale-rate bill, an amount added and a discount",
         {"purchbill2", 30, 0, 0, 10, {{"P1", 10, 10, 0, 0, 0}}},
         {{"P1", 10, "10", "", "80.00+0.00"}}},
        // What the supplier's total took for the bill: the two windows that
        // round the net to the rupee (a half to the even rupee) are paid
        // back that figure, the bill with excise its net to the paisa.
        {"wholesale-rate bill of 29.05, 29 to the supplier",
         {"purchbill2", 0, 0, 0, 0.05, {{"P1", 2.9, 10, 0, 0, 0}}},
         {{"P1", 10, "2.9", "0.05", taxRefused("D", "29.05", "0.05", "29.00")}, {"P1", 10, "2.9", "", "29.00+0.00"}}},
        {"wholesale-rate bill of 28.50, 28 to the supplier",
         {"purchbill2", 0, 0, 0.5, 0, {{"P1", 2.9, 10, 0, 0, 0}}},
         {{"P1", 4, "2.9", "", "11.20+0.00"}, {"P1", 6, "2.9", "", "16.80+0.00"}}},
        {"bill without excise of 10.30, 10 to the supplier",
         {"purbill3", 0, 0, 0, 0, {{"P1", 1, 10, 0, 3, 0}}},
         {{"P1", 10, "1", "0.30", taxRefused("D", "10.30", "0.30", "10.00")}, {"P1", 10, "1", "", "10.00+0.00"}}},
        {"bill without excise of 29.50, 30 to the supplier",
         {"purbill3", 0, 0, 0, 0.5, {{"P1", 2.9, 10, 0, 0, 0}}},
         {{"P1", 10, "2.9", "1.01", taxRefused("D", "30.01", "1.01", "30.00")}, {"P1", 10, "2.9", "1", "29.00+1.00"}}},
        {"bill without excise of 100.40 on two lines, 100 to the supplier",
         {"purbill3", 0, 0.4, 0, 0, {{"P1", 5, 10, 0, 0, 0}, {"P2", 5, 10, 0, 0, 0}}},
         {{"P1", 10, "5", "", "50.00+0.00"}, {"P2", 10, "5", "0.40", taxRefused("D", "50.40", "0.40", "50.00")},
          {"P2", 10, "5", "", "50.00+0.00"}}},
        {"bill with excise of 29.05 keeps its paise",
         {"purchbill", 0, 0, 0, 0.05, {{"P1", 2.9, 10, 0, 0, 0}}},
         {{"P1", 10, "2.9", "0.06", taxRefused("D", "29.06", "0.06", "29.05")}, {"P1", 10, "2.9", "0.05", "29.00+0.05"}}},
    };
    return all;
}

const QString kCustomer = QStringLiteral("RAVI 1");
const QString kSupplier = QStringLiteral("ACME");
constexpr qint64 kBill = 5;

} // namespace

class tst_returnspaid : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    // The document of a case, as its window stores it. A sale's batches
    // are those of bill 5, which holds its stock.
    void store(const Doc &doc)
    {
        const bool sale = QLatin1String(doc.form) == QLatin1String("sale");
        // The wholesale-rate bill keeps its W/S rate in the line.
        const bool wholesale = QLatin1String(doc.form) == QLatin1String("purchbill2");
        double total = 0, vat = 0;
        for (const DocLine &l : doc.lines) {
            const double amount = sale ? util::roundTo(l.rate * l.qty * (1 + l.vat / 100), 2) : l.rate * l.qty;
            const double lineVat = l.vat * l.rate / 100 * l.qty, freeVat = l.vat * l.rate / 100 * l.free;
            total += amount;
            vat += lineVat + freeVat;
            m_db->exec("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, \"return\", "
                       "amount, \"others\", discountper, mftr, freevatamt, worate, expiry, etd, mtd) "
                       "values (?, ?, ?, 'b1', ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, '12/2035', 20351201, 20260301)",
                       {kBill, l.code, corebooks::nameOf(l.code), l.rate, sale ? 1000 : l.qty, l.free, sale ? l.qty : 0,
                        sale ? l.rate * 1000 : amount, sale ? 0 : l.vat, l.discountPct, sale ? 0 : lineVat,
                        sale ? 0 : freeVat, wholesale ? QVariant(l.rate) : QVariant()});
            if (sale)
                m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, "
                           "\"others\", qty, amount, mtd) values (1, 'A7', ?, ?, 'b1,5', 'b1', ?, '12/2035', 0, ?, ?, ?, "
                           "20260310)",
                           {l.code, corebooks::nameOf(l.code), l.rate, l.vat, l.qty, amount});
        }
        m_db->exec("insert into purmain (billno, supname, PurchaseType, purdate, mtd, totamt, discount, tax, vatamount, "
                   "exeduty, lotheramt, aotheramt, billform) values (?, ?, 'Credit', '2026-03-01', 20260301, ?, ?, ?, ?, 0, "
                   "?, ?, ?)",
                   {kBill, kSupplier, total, sale ? 0 : doc.discount, sale ? 0 : doc.tax, sale ? 0 : vat,
                    sale ? 0 : doc.lessOther, sale ? 0 : doc.addOther, sale ? QStringLiteral("purchbill") : doc.form});
        if (sale)
            m_db->exec("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, "
                       "discount, discountRemark, logger) values (1, 'A7', 'A', ?, 'Others', 'Credit', '2026-03-10', "
                       "20260310, ?, ?, 'regular', 'clerk')",
                       {kCustomer, util::roundTo(total, 2), doc.discount});
    }

    // A return saved as its window hands it over: the line's amount as the
    // window shows it.
    static QString saleReturn(const Ret &r, const Doc &doc)
    {
        using namespace salesret;
        const DocLine *sold = nullptr;
        for (const DocLine &l : doc.lines)
            if (QLatin1String(l.code) == QLatin1String(r.code))
                sold = &l;
        ReturnLine l;
        l.set(ColNo, QStringLiteral("1"));
        l.set(ColInvoice, QStringLiteral("A7"));
        l.set(ColCode, r.code);
        l.set(ColName, corebooks::nameOf(r.code));
        l.set(ColRate, util::plainNumber(sold->rate));
        l.set(ColSoldQty, util::plainNumber(sold->qty));
        l.set(ColBatch, QStringLiteral("b1,5"));
        l.set(ColRetQty, util::plainNumber(r.qty));
        l.set(ColVat, QString::fromLatin1(r.vatOrRate));
        const Credit c = creditsOf({l}).value(0);
        l.set(ColAmount, util::amount(c.exceeds ? c.worked : c.credit));
        ReturnDoc d;
        d.date = QDate(2026, 5, 7);
        d.invoiceText = QStringLiteral("A7");
        d.custype = QStringLiteral("Others");
        d.taxText = QString::fromLatin1(r.tax);
        d.lines = {l};
        d.logger = QStringLiteral("clerk");
        return outcome(saveNew(d), QStringLiteral("saleretmain"));
    }

    static QString purchaseReturn(const Ret &r)
    {
        using namespace stock;
        PurchaseReturn p;
        p.retno = nextReturnNumber();
        p.logger = QStringLiteral("clerk");
        p.date = QStringLiteral("08/05/2026");
        p.supname = kSupplier;
        p.billno = QString::number(kBill);
        p.tax = QString::fromLatin1(r.tax);
        const QString rqty = util::whole(r.qty);
        p.lines.append({r.code, corebooks::nameOf(r.code), QString::fromLatin1(r.vatOrRate), QStringLiteral("1000"),
                        QStringLiteral("b1"), rqty, util::amount(util::val(r.vatOrRate) * r.qty), QStringLiteral("E")});
        return outcome(save(p), QStringLiteral("purchretmain"));
    }

    // What a save stored ("lines+tax" of the return in table), or the
    // message that refused it.
    template <class Result> static QString outcome(const Result &s, const QString &table)
    {
        if (s.status == Result::Refused)
            return s.refusal.text;
        if (s.status != Result::Saved)
            return QStringLiteral("status %1 %2").arg(s.status).arg(s.error);
        return stored(table, s.retno);
    }

    static QString stored(const QString &table, qint64 retno)
    {
        QSqlQuery q = db::exec(QStringLiteral("select totamt, taxamt from %1 where retno = ?").arg(table), {retno});
        if (!q.next())
            return QStringLiteral("not stored");
        return util::amount(q.value(0).toDouble()) + QLatin1Char('+') + util::amount(q.value(1).toDouble());
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addCustomer(kCustomer, 1);
        m_db->addSupplier(kSupplier);
        m_db->addProduct(QStringLiteral("P1"), corebooks::nameOf(QStringLiteral("P1")));
        m_db->addProduct(QStringLiteral("P2"), corebooks::nameOf(QStringLiteral("P2")));
    }
    void cleanup() { m_db.reset(); }

    // Return after return against one document: what each save stored or
    // the message that refused it (then nothing is written); the returned
    // totals of the customer or supplier grow by what was stored, and the
    // check of the books names no return.
    void returnsWithinWhatWasPaid_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << i;
    }
    void returnsWithinWhatWasPaid()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        store(c.doc);
        const bool sale = QLatin1String(c.doc.form) == QLatin1String("sale");
        double returned = 0;
        for (const Ret &r : c.returns) {
            const QStringList before = fixture::tableRows();
            const QString got = sale ? saleReturn(r, c.doc) : purchaseReturn(r);
            QCOMPARE(figures(got), r.stored);
            if (!got.contains(QLatin1Char('+')))
                QCOMPARE(fixture::tableRows(), before);
            else
                returned += util::val(got.section(QLatin1Char('+'), 0, 0)) + util::val(got.section(QLatin1Char('+'), 1));
        }
        const QString party = sale ? QStringLiteral("select \"return\" from customer where cusname = ?")
                                   : QStringLiteral("select \"return\" from supplier where supname = ?");
        QCOMPARE(util::amount(m_db->scalar(party, {sale ? kCustomer : kSupplier}).toDouble()), util::amount(returned));
        for (const QString &said : reports::checkBooks().disagreements)
            QVERIFY2(!said.contains(QLatin1String(" return ")), qPrintable(said));
    }

    // Three sound returns of one document, each at its bound with its tax
    // (2, 3 and 5 strips of 10 at 10.00 with VAT 5 %: 21.00, 31.50 and
    // 52.50 of the 105.00 paid), then a fault planted on one of them with
    // the running totals kept in step: the check of the books names that
    // return and no other.
    void plantedFaultNamesItsReturnAlone_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QStringList>("named");
        const auto sale = [](const char *set, int retno, double more) {
            return QStringList{QStringLiteral("update saleretgrid set %1 where retno = %2").arg(QLatin1String(set)).arg(retno),
                               QStringLiteral("update saleretmain set totamt = (select sum(amount) from saleretgrid g "
                                              "where g.retno = saleretmain.retno)"),
                               QStringLiteral("update customer set \"return\" = \"return\" + %1").arg(more)};
        };
        const auto bill = [](const char *set, int retno, double more) {
            return QStringList{QStringLiteral("update %1 where retno = %2").arg(QLatin1String(set)).arg(retno),
                               QStringLiteral("update purchretmain set totamt = (select sum(amount) from purchretgrid g "
                                              "where g.retno = purchretmain.retno)"),
                               QStringLiteral("update supplier set \"return\" = \"return\" + %1").arg(more)};
        };
        QTest::newRow("sale: the first return's line 0.50 over")
            << "sale" << sale("amount = amount + 0.5", 1, 0.5)
            << QStringList{"sales return 1 credits 21.50 for 2 of P1 batch b1,5 of invoice A7, which charged 21.00 for them"};
        QTest::newRow("sale: the first return's line 4.00 over")
            << "sale" << sale("amount = 24", 1, 4)
            << QStringList{"sales return 1 credits 24.00 for 2 of P1 batch b1,5 of invoice A7, which charged 21.00 for them"};
        QTest::newRow("sale: the second return's tax 1.00 over")
            << "sale"
            << QStringList{"update saleretmain set taxamt = 1 where retno = 2",
                           "update customer set \"return\" = \"return\" + 1"}
            << QStringList{"sales return 2 with its tax of 1.00 credits 32.50, more than the 31.50 left of what invoice A7 "
                           "charged for what it takes back"};
        QTest::newRow("sale: the last return's line a paisa over")
            << "sale" << sale("amount = amount + 0.01", 3, 0.01)
            << QStringList{"sales return 3 credits 52.51 for 5 of P1 batch b1,5 of invoice A7, which charged 52.50 for them"};
        QTest::newRow("bill: the first return's line 0.50 over")
            << "purchbill" << bill("purchretgrid set amount = amount + 0.5", 1, 0.5)
            << QStringList{"purchase return 1 with its tax of 1.00 debits 21.50, more than the 21.00 left of what bill 5 "
                           "charged for what it sends back"};
        QTest::newRow("bill: the middle return's tax 1.00 over")
            << "purchbill"
            << QStringList{"update purchretmain set taxamt = 2.5 where retno = 2",
                           "update supplier set \"return\" = \"return\" + 1"}
            << QStringList{"purchase return 2 with its tax of 2.50 debits 32.50, more than the 31.50 left of what bill 5 "
                           "charged for what it sends back"};
        QTest::newRow("bill: the last return's line over")
            << "purchbill" << bill("purchretgrid set amount = 53", 3, 3)
            << QStringList{"purchase return 3 debits 53.00 for 5 of P1 batch b1 of bill 5, which charged 52.50 for them"};
    }
    void plantedFaultNamesItsReturnAlone()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, planted);
        QFETCH(QStringList, named);
        const bool sale = form == QLatin1String("sale");
        const Doc doc{sale ? "sale" : "purchbill", 0, 0, 0, 0, {{"P1", 10, 10, 0, 5, 0}}};
        store(doc);
        // Each at its bound: a sale's lines at the sold VAT; a bill's at the
        // rate, the rest of the charge in the tax box.
        const QList<Ret> returns = {{"P1", 2, sale ? "5" : "10", sale ? "" : "1", sale ? "21.00+0.00" : "20.00+1.00"},
                                    {"P1", 3, sale ? "5" : "10", sale ? "" : "1.5", sale ? "31.50+0.00" : "30.00+1.50"},
                                    {"P1", 5, sale ? "5" : "10", sale ? "" : "2.5", sale ? "52.50+0.00" : "50.00+2.50"}};
        for (const Ret &r : returns)
            QCOMPARE(sale ? saleReturn(r, doc) : purchaseReturn(r), r.stored);
        const auto returnsNamed = [] {
            QStringList out;
            for (const QString &said : reports::checkBooks().disagreements)
                if (said.contains(QLatin1String(" return ")))
                    out << said;
            return out;
        };
        QCOMPARE(returnsNamed(), QStringList());
        for (const QString &s : planted)
            m_db->exec(s);
        QCOMPARE(returnsNamed(), named);
    }

    // A bill whose returns took back all of it is not changed to charge
    // less than they took: the update is refused, naming them, and nothing
    // changes; an update that keeps the charge is stored. Bill of 20 strips
    // at 10 with VAT 5%: 210, all returned (200 and a tax of 10), in each of
    // the three bill windows.
    void billUpdateKeepsItsReturnsWithinItsCharge_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("aboveAlready");
        // The refusal names the return and the line whose bound it passes:
        // what the return took, the bound, and what the line would be paid
        // and what the returns before it took.
        const auto refused = [](int retno, const char *taken, const char *bound, const char *rate, const char *paid,
                                const char *before = "0.00") {
            return QStringLiteral("The Debit of Rs. %1 of the Purchase Return No. %2 is more than the Rs. %3 the Bill "
                                  "would charge for the Returned Qty. of MED P1 Batch b1 (Rate %4, Vat.(%) 5): the Bill "
                                  "was paid Rs. %5 for it and its Returns took Rs. %6. Can not Update")
                .arg(QLatin1String(taken)).arg(retno).arg(QLatin1String(bound), QLatin1String(rate), QLatin1String(paid),
                                                          QLatin1String(before));
        };
        for (const char *form : {"purchbill", "purchbill2", "purbill3"}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", form, name) << QString::fromLatin1(form);
            };
            const bool rounds = QLatin1String(form) != QLatin1String("purchbill");
            row("rate lowered") << "rate" << refused(1, "100.00", "52.50", "5", "105.00") << false;
            row("discount raised") << "discount" << refused(1, "100.00", "30.00", "10", "60.00") << false;
            row("amount taken off") << "less" << refused(1, "105.00", "104.50", "10", "209.00") << false;
            // A paisa taken off: the bill with excise charges 209.99, and the
            // second return passes what the first left of it; the windows
            // that round still take 210 from the supplier.
            row("a paisa taken off") << "paisa"
                                     << (rounds ? QString() : refused(2, "105.00", "104.99", "10", "209.99", "105.00"))
                                     << false;
            row("0.51 taken off") << "0.51"
                                  << (rounds ? refused(1, "105.00", "104.50", "10", "209.00")
                                             : refused(1, "105.00", "104.75", "10", "209.49"))
                                  << false;
            row("reference changed") << "refno" << QString() << false;
            row("rate raised") << "dearer" << QString() << false;
            // Returns that passed the bill's charge already (stored before it
            // was reckoned as it is now: 210.20 against 210.00) do not stop
            // an update that leaves them no further above it.
            row("returns above already, reference changed") << "refno" << QString() << true;
            row("returns above already, 0.51 taken off")
                << "0.51"
                << (rounds ? refused(1, "105.00", "104.50", "10", "209.00") : refused(1, "105.00", "104.75", "10", "209.49"))
                << true;
        }
    }
    void billUpdateKeepsItsReturnsWithinItsCharge()
    {
        QFETCH(QString, form);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        QFETCH(bool, aboveAlready);
        const purchase::Variant variant = purchase::Variant::ofForm(form);
        purchase::Bill b = corebooks::bill(kSupplier, {corebooks::billLine("P1", "b1", 10, 20)}, 210);
        QCOMPARE(purchase::saveNew(b, variant).status, purchase::SaveResult::Saved);
        const Ret firstHalf{"P1", 10, "10", "5", QString()}, secondHalf{"P1", 10, "10", "5", QString()};
        m_db->exec("update purmain set billno = ? where billno = ?", {kBill, b.header.billno});
        m_db->exec("update purgrid set billno = ? where billno = ?", {kBill, b.header.billno});
        QCOMPARE(purchaseReturn(firstHalf), QStringLiteral("100.00+5.00"));
        QCOMPARE(purchaseReturn(secondHalf), QStringLiteral("100.00+5.00"));
        if (aboveAlready) {
            m_db->exec("update purchretmain set taxamt = 5.2 where retno = 2");
            m_db->exec("update supplier set \"return\" = \"return\" + 0.2");
        }

        const auto stored = purchase::load(kBill, variant);
        QVERIFY(stored);
        purchase::Bill u = corebooks::bill(kSupplier, {}, 210);
        for (const QVariantList &l : stored->lines)
            u.lines << purchase::gridLineOf(l);
        u.header.billno = kBill;
        u.header.vatamount = stored->header.value("vatamount").toDouble();
        const double rate = change == "rate" ? 5 : change == "dearer" ? 11 : 10;
        u.lines[0].set(purchase::ColRate, util::plainNumber(rate));
        u.lines[0].set(purchase::ColAmount, util::amount(rate * 20));
        u.lines[0].set(purchase::ColVatAmt, util::amount(rate * 20 * 0.05));
        u.header.vatamount = rate * 20 * 0.05;
        if (change == "discount")
            u.header.discount = 150;
        if (change == "less")
            u.header.lotheramt = 1;
        if (change == "paisa")
            u.header.lotheramt = 0.01;
        if (change == "0.51")
            u.header.lotheramt = 0.51;
        if (change == "refno")
            u.header.refno = QStringLiteral("R-2");
        u.header.totamt = rate * 20;
        const QStringList before = fixture::tableRows();
        const purchase::SaveResult s = purchase::update(u, stored->fingerprint, variant);
        if (refusal.isEmpty()) {
            QCOMPARE(s.status, purchase::SaveResult::Saved);
            QCOMPARE(m_db->scalar("select count(*) from purchretmain").toInt(), 2);
            return;
        }
        QCOMPARE(s.status, purchase::SaveResult::Refused);
        QCOMPARE(s.refusal.text, refusal);
        QCOMPARE(fixture::tableRows(), before);
    }
};

QTEST_MAIN(tst_returnspaid)
#include "tst_returnspaid.moc"
