// The purchase bill core: line and footer arithmetic, the checks, and what a
// save, an update and a deletion leave in the database.

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "purchase/billcore.h"
#include "purchase/billhelpers.h"

using namespace purchase;

// Each test starts on a fresh database, so bill numbers begin at 1 and a test can name its first
// bill by that number. Arithmetic tests mostly compare formatted text, which fixes the rounding as
// well as the sum. Database tests go through the core and then read the tables with plain SQL;
// where an operation is refused or fails, a snapshot() taken before it is compared with one taken
// after. A function ending in _data supplies the rows for the test of the same name, and QTEST
// compares a result with the named column of the current row.
class tst_billcore : public QObject {
    Q_OBJECT

private:
    // Created by init and released by cleanup around each test, so no bill or supplier total
    // passes from one test to the next.
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Adds the suppliers and medicines that the bills name. The codes matter as well as the names:
    // billtest::line puts the name into the code cell, while the tests expect stored lines to
    // carry P1 or A1 and write their own sales under those codes.
    void stock()
    {
        m_db->addSupplier(QStringLiteral("ABC PHARMA"));
        m_db->addSupplier(QStringLiteral("XYZ DRUGS"));
        m_db->addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
        m_db->addProduct(QStringLiteral("A1"), QStringLiteral("AMOXYCILLIN"));
        m_db->addProduct(QStringLiteral("C1"), QStringLiteral("CETRIZINE"));
    }
    double recpts(const QString &sup)
    {
        return m_db->scalar(QStringLiteral("select recpts from supplier where supname = ?"), {sup}).toDouble();
    }
    // A snapshot of every table a bill touches.
    QStringList snapshot()
    {
        QStringList out;
        // temp is an SQL keyword, hence the quotes inside its name. The table's name goes in front
        // of each row, so a failed comparison shows which table changed. Sales, purchase returns
        // and payments are not part of the snapshot; the tests write those before they take the
        // first one.
        for (const QString &t : {QStringLiteral("purmain"), QStringLiteral("purgrid"), QStringLiteral("purep"),
                                 QStringLiteral("supplier"), QStringLiteral("deldet"), QStringLiteral("\"temp\"")}) {
            for (const QString &row : fixture::rowTexts(QStringLiteral("select * from %1").arg(t)))
                out << t + QLatin1Char(':') + row;
        }
        return out;
    }
    // Saves with the default variant and gives the bill number, or -1 if the bill was not stored.
    // Comparing the result with the expected number thus checks success and numbering at once; the
    // warning keeps the reason, which -1 alone would lose.
    qint64 saveOk(Bill b)
    {
        const SaveResult r = saveNew(b);
        if (r.status != SaveResult::Saved)
            qWarning() << "save" << r.status << r.error << r.refusal.text;
        return r.status == SaveResult::Saved ? r.billno : -1;
    }

private Q_SLOTS:
    // Qt Test calls this before each row of a data-driven test as well, so the rows of one table
    // can not affect one another either.
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        stock();
    }
    // Runs after a failed test too. Without the reset, init would construct the next TempDatabase
    // while the old one was still alive, because the new object is made before the assignment
    // frees the old.
    void cleanup() { m_db.reset(); }

    // ------------------------------------------------------------ arithmetic

    void lineAmount_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("cst");
        QTest::addColumn<double>("jst");
        QTest::addColumn<QString>("shown");
        // CST and JST are both taken on the bare amount: 10 x 5 = 50, plus 4% and 2% of 50, gives
        // 53.00. One tax on top of the other would give 53.04.
        QTest::newRow("cst and jst") << 10.0 << 5.0 << 4.0 << 2.0 << "53.00";
        QTest::newRow("no tax") << 12.5 << 10.0 << 0.0 << 0.0 << "125.00";
        // 3.3333 x 3 x 1.05 = 10.499895, shown as 10.50. The rate has to keep its four decimals:
        // cut to 3.33 it would give 10.49.
        QTest::newRow("fractions") << 3.3333 << 3.0 << 5.0 << 0.0 << "10.50";
        QTest::newRow("no quantity") << 10.0 << 0.0 << 4.0 << 2.0 << "0.00";
    }
    void lineAmount()
    {
        QFETCH(double, rate);
        QFETCH(double, qty);
        QFETCH(double, cst);
        QFETCH(double, jst);
        QFETCH(QString, shown);
        // The namespace is needed here: inside the class the bare name finds the test slot
        // lineAmount and hides the function under test.
        QCOMPARE(util::amount(purchase::lineAmount(rate, qty, cst, jst)), shown);
    }

    void vatAmounts_data()
    {
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("shown");
        // One formula serves the four cases, which differ only in the price and quantity handed
        // in: 5% of 12 x 4 is 2.40 on the retail price, 5% of 10 x 2 is 1.00 for the free quantity
        // on the purchase rate.
        QTest::newRow("retail price, quantity") << 5.0 << 12.0 << 4.0 << "2.40";
        QTest::newRow("purchase rate, quantity") << 5.0 << 10.0 << 4.0 << "2.00";
        QTest::newRow("retail price, free") << 5.0 << 12.0 << 2.0 << "1.20";
        QTest::newRow("purchase rate, free") << 5.0 << 10.0 << 2.0 << "1.00";
    }
    void vatAmounts()
    {
        QFETCH(double, vat);
        QFETCH(double, price);
        QFETCH(double, qty);
        QFETCH(QString, shown);
        QCOMPARE(util::amount(vatAmount(vat, price, qty)), shown);
    }

    void footerSums()
    {
        BillLine a, b;
        // The excise cell is an amount per unit: 1.50 x 10 + 2.00 x 5 = 25.00. The VAT adds both
        // VAT columns, 5.00 + 1.00 + 2.50 + 0.00 = 8.50. The discount cell is a percentage of the
        // line's amount, here 10% of 100.00.
        a.set(ColAmount, "100.00"); a.set(ColQty, "10.0"); a.set(ColExcise, "1.50");
        a.set(ColVatAmt, "5.00"); a.set(ColFreeVatAmt, "1.00"); a.set(ColDiscount, "10.00");
        b.set(ColAmount, "50.00"); b.set(ColQty, "5.0"); b.set(ColExcise, "2.00");
        b.set(ColVatAmt, "2.50"); b.set(ColFreeVatAmt, "0.00"); b.set(ColDiscount, "0.00");
        const FooterTotals t = footerTotals({a, b});
        QCOMPARE(util::amount(t.total), QStringLiteral("150.00"));
        QCOMPARE(util::amount(t.excise), QStringLiteral("25.00"));
        QCOMPARE(util::amount(t.vat), QStringLiteral("8.50"));
        QCOMPARE(util::amount(t.discount), QStringLiteral("10.00"));
        // The running sums are rounded to the paisa after every line.
        BillLine c;
        // Each line's discount is 0.05% of 10.00, or 0.005. Rounded after each line the sum runs
        // 0.01, 0.02, 0.03; three unrounded parts would come to 0.015 and could not give 0.03.
        c.set(ColAmount, "10.00"); c.set(ColDiscount, "0.05");
        QCOMPARE(footerTotals({c, c, c}).discount, 0.03);
    }

    void totals_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("excise");
        QTest::addColumn<double>("add");
        QTest::addColumn<double>("less");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("net");
        // Gross: 1000 + 50 (5% tax) + 50 VAT + 20 excise + 10 added = 1130. Net: 1130 - 5 - 30 =
        // 1095.00. The tax is a percentage of the total alone; taken after the VAT it would be
        // 52.50.
        QTest::newRow("all boxes") << 1000.0 << 5.0 << 50.0 << 20.0 << 10.0 << 5.0 << 30.0 << "1130" << "1095.00";
        QTest::newRow("no tax") << 1000.0 << 0.0 << 50.0 << 0.0 << 0.0 << 0.0 << 0.0 << "1050" << "1050.00";
        // Neither figure is rounded to the rupee on this bill.
        QTest::newRow("half rupee") << 1000.5 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << "1000.5" << "1000.50";
        // The net is not held at 0: a gross of 0 less 5 and 20 gives -25.00.
        QTest::newRow("below zero") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 5.0 << 20.0 << "0" << "-25.00";
    }
    void totals()
    {
        QFETCH(double, total);
        QFETCH(double, tax);
        QFETCH(double, vat);
        QFETCH(double, excise);
        QFETCH(double, add);
        QFETCH(double, less);
        QFETCH(double, discount);
        // Initialised by position and in another order than the test's columns: the discount comes
        // second, and less stands before add. If the members of Footer were reordered this would
        // still compile, with the figures in the wrong boxes.
        Footer f{total, discount, tax, vat, excise, less, add};
        QTEST(util::plainNumber(grossTotal(f)), "gross");
        QTEST(util::amount(netTotal(f)), "net");
    }

    void loadedTotalsLeaveExciseOutWithTax()
    {
        // With a tax the excise of 20 stays out: 1000 + 50 tax + 50 VAT = 1100, and 1070 after the
        // discount of 30. The same boxes give 1120 in grossTotal, so the two functions can not
        // stand in for each other.
        Footer f{1000, 30, 5, 50, 20, 0, 0};
        Totals t = loadedTotals(5, f);
        QCOMPARE(util::amount(t.gross), QStringLiteral("1100.00"));
        QCOMPARE(util::amount(t.net), QStringLiteral("1070.00"));
        f.taxPct = 0;
        // Without a tax the excise comes back in: 1000 + 50 + 20 = 1070, and 1040 after the
        // discount. The tax is handed over as an argument besides being in the footer, so both are
        // set to 0 together.
        t = loadedTotals(0, f);
        QCOMPARE(util::amount(t.gross), QStringLiteral("1070.00"));
        QCOMPARE(util::amount(t.net), QStringLiteral("1040.00"));
    }

    // ------------------------------------------------------------ the three bills' arithmetic

    // One line of each bill: its amount on arriving in column 9 and the VAT
    // amounts of columns 13 and 14 on the retail price (any key) and on the
    // purchase rate (F11, F12).
    void variantLine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("cells"); // rate qty free cst jst vat retail col11 discount
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vatRetail");
        QTest::addColumn<QString>("vatRate");
        QTest::addColumn<QString>("freeVatRetail");
        QTest::addColumn<QString>("freeVatRate");
        const int ex = int(Variant::Kind::Excise), ws = int(Variant::Kind::WholesaleRate),
                  nx = int(Variant::Kind::WithoutExcise);
        // Amount: 50 + 4% + 2% of 50 = 53.00. VAT of 5% on 12 x 5 is 3.00 and on 10 x 5 is 2.50;
        // the 2 free ones give 1.20 and 1.00. The discount of 10% plays no part in these figures.
        QTest::newRow("excise: tax on the amount") << ex << QStringList{"10", "5", "2", "4", "2", "5", "12", "1", "10"}
                                                   << "53.00" << "3.00" << "2.50" << "1.20" << "1.00";
        // Here the VAT on the rate is taken after the discount, and the discount is a share of the
        // amount with tax: 10 x 5 - 10% of 53.00 = 44.70, and 12.5% of that is 5.59. The free
        // quantity bears the same 5.30: 10 x 1 - 5.30 = 4.70 gives 0.59. VAT on the retail price
        // leaves the discount aside: 12.5% of 20 x 5 = 12.50.
        QTest::newRow("wholesale: the example line")
            << ws << QStringList{"10", "5", "1", "4", "2", "12.5", "20", "8", "10"} << "53.00" << "12.50" << "5.59" << "2.50"
            << "0.59";
        // The 5.30 of discount comes off a free value of 0, and 12.5% of -5.30 is -0.66.
        QTest::newRow("wholesale: no free, discount still off")
            << ws << QStringList{"10", "5", "0", "4", "2", "12.5", "20", "8", "10"} << "53.00" << "12.50" << "5.59" << "0.00"
            << "-0.66";
        QTest::newRow("wholesale: no VAT") << ws << QStringList{"10", "5", "1", "4", "2", "0", "20", "8", "10"} << "53.00"
                                           << "0.00" << "0.00" << "0.00" << "0.00";
        // JST is taken on the rate of a single unit: 50 + 4% of 50 + 2% of 10 = 52.20, where the
        // bill with excise comes to 53.00 for the same cells.
        QTest::newRow("without excise: JST on the unit rate")
            << nx << QStringList{"10", "5", "2", "4", "2", "5", "12", "1", "10"} << "52.20" << "3.00" << "2.50" << "1.20"
            << "1.00";
        QTest::newRow("without excise: VAT not in the amount")
            << nx << QStringList{"10", "5", "0", "0", "0", "5", "12", "0", "0"} << "50.00" << "3.00" << "2.50" << "0.00"
            << "0.00";
    }
    void variantLine()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, cells);
        // Starts as the bill with excise, the one kind that the branches below do not name.
        Variant v = Variant::excise();
        if (kind == int(Variant::Kind::WholesaleRate))
            v = Variant::wholesaleRate();
        else if (kind == int(Variant::Kind::WithoutExcise))
            v = Variant::withoutExcise();
        BillLine l;
        // The columns in the order of the cells list. The eighth cell goes into ColExcise for each
        // kind of bill, although on the wholesale one that column holds the wholesale rate.
        const int cols[] = {ColRate, ColQty, ColFree, ColCst, ColJst, ColVat, ColMrp, ColExcise, ColDiscount};
        for (int i = 0; i < 9; ++i)
            l.set(cols[i], cells[i]);
        const QString amount = util::amount(purchase::lineAmount(l.num(ColRate), l.num(ColQty), l.num(ColCst), l.num(ColJst), v));
        QTEST(amount, "amount");
        // The amount goes into the line before the VAT is asked for, because the discount within
        // the wholesale bill's VAT is a share of it.
        l.set(ColAmount, amount);
        QTEST(util::amount(vatOnRetail(l, false)), "vatRetail");
        QTEST(util::amount(vatOnRate(l, false, v)), "vatRate");
        QTEST(util::amount(vatOnRetail(l, true)), "freeVatRetail");
        QTEST(util::amount(vatOnRate(l, true, v)), "freeVatRate");
    }

    void variantFooterSums()
    {
        // The wholesale-rate bill: no excise; the discount on the wholesale
        // rate of the bought quantity (5 x 8 x 10%), none on the free one.
        BillLine a;
        // Column 11 holds the wholesale rate of 8.00 here. Read as an excise per unit it would
        // make 40.00, so the excise sum has to stay at 0. The VAT is 12.50 + 2.50 = 15.00, bought
        // and free together.
        a.set(ColAmount, "53.00"); a.set(ColQty, "5.0"); a.set(ColFree, "1.0"); a.set(ColExcise, "8.00");
        a.set(ColDiscount, "10.00"); a.set(ColVatAmt, "12.50"); a.set(ColFreeVatAmt, "2.50");
        FooterTotals t = footerTotals({a}, Variant::wholesaleRate());
        QCOMPARE(util::amount(t.total), QStringLiteral("53.00"));
        QCOMPARE(util::amount(t.vat), QStringLiteral("15.00"));
        QCOMPARE(util::amount(t.discount), QStringLiteral("4.00"));
        QCOMPARE(t.excise, 0.0);
        BillLine half;
        // Cells left empty count as 0, so a line with nothing but an amount can join the sum.
        half.set(ColAmount, "26.50");
        QCOMPARE(util::amount(footerTotals({a, half}, Variant::wholesaleRate()).total), QStringLiteral("79.50"));

        // The bill without excise: the discount on the amount less the excise.
        BillLine b, c;
        // The excise of 1.00 x 5 = 5.00 comes off before the discount is taken: 10% of 47.20 is
        // 4.72. The total still adds the whole amounts, 52.20 + 10.00 = 62.20.
        b.set(ColAmount, "52.20"); b.set(ColQty, "5.0"); b.set(ColExcise, "1.00"); b.set(ColDiscount, "10.00");
        c.set(ColAmount, "10.00");
        t = footerTotals({b, c}, Variant::withoutExcise());
        QCOMPARE(util::amount(t.total), QStringLiteral("62.20"));
        QCOMPARE(util::amount(t.excise), QStringLiteral("5.00"));
        QCOMPARE(util::amount(t.discount), QStringLiteral("4.72"));
        // The same lines on the bill with excise take the discount on the whole amount.
        QCOMPARE(util::amount(footerTotals({b, c}).discount), QStringLiteral("5.22"));
    }

    // The footer of each bill: the "Amount" box as leaving the added amount
    // works it out, the net total as leaving the discount does, and both as
    // a stored bill shows them.
    void variantFooter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<double>>("boxes"); // total discount tax vat excise less add
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("loadedGross");
        QTest::addColumn<QString>("loadedNet");
        const int ws = int(Variant::Kind::WholesaleRate), nx = int(Variant::Kind::WithoutExcise);
        QTest::newRow("wholesale: discount left empty") << ws << QList<double>{1000, 0, 0, 50, 0, 5, 10} << "1060"
                                                        << "1055.00" << "1060" << "1055.00";
        // Gross: 1000 + 50 VAT + 10 added = 1060. Net: 1060 - 5 - 20 = 1035.00. On this bill the
        // typed and the loaded figures agree.
        QTest::newRow("wholesale: stored bill") << ws << QList<double>{1000, 20, 0, 50, 0, 5, 10} << "1060" << "1035.00"
                                                << "1060" << "1035.00";
        QTest::newRow("wholesale: the example line") << ws << QList<double>{53, 4, 0, 15, 0, 5, 10} << "78" << "69.00"
                                                     << "78" << "69.00";
        // The discount is subtracted with its sign: 100 - (-10) = 110.00. A negative discount on a
        // line is refused by checkLines, but the footer functions just count one.
        QTest::newRow("wholesale: a negative discount raises the net")
            << ws << QList<double>{100, -10, 0, 0, 0, 0, 0} << "100" << "110.00" << "100" << "110.00";
        // The tax box holds rupees, not a percentage: 1000 + 10 + 50 + 5 = 1065. While typing, the
        // 20 of less is already off the gross (1045); on a loaded bill it comes off in the net
        // only. The gross figures therefore differ, but both nets are 1065 - 20 - 35 = 1010.00.
        QTest::newRow("without excise: tax is an amount") << nx << QList<double>{1000, 35, 10, 50, 0, 20, 5} << "1045"
                                                          << "1010.00" << "1065" << "1010.00";
        QTest::newRow("without excise: excise in no total") << nx << QList<double>{1000, 35, 10, 50, 200, 20, 5} << "1045"
                                                            << "1010.00" << "1065" << "1010.00";
    }
    void variantFooter()
    {
        QFETCH(int, kind);
        QFETCH(QList<double>, boxes);
        const Variant v = kind == int(Variant::Kind::WholesaleRate) ? Variant::wholesaleRate() : Variant::withoutExcise();
        // Filled by member name because these bills use taxAmount, not the percentage that
        // totals() sets. loadedTotals gets the same amount as its first argument.
        Footer f;
        f.total = boxes[0];
        f.discount = boxes[1];
        f.taxAmount = boxes[2];
        f.vat = boxes[3];
        f.excise = boxes[4];
        f.lessOther = boxes[5];
        f.addOther = boxes[6];
        QTEST(util::plainNumber(grossTotal(f, v)), "gross");
        QTEST(util::amount(netTotal(f, v)), "net");
        const Totals t = loadedTotals(f.taxAmount, f, v);
        QTEST(util::plainNumber(t.gross), "loadedGross");
        QTEST(util::amount(t.net), "loadedNet");
    }

    // What a save adds to the supplier's billed total, and what a delete or
    // an update from any of the windows takes off again: the net total
    // itself on the bill with excise, rounded to the rupee (a half to the
    // even rupee) on the other two.
    void supplierTotalFollowsTheBill_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("added");
        QTest::newRow("excise 1180.50") << "purchbill" << 1180.50 << 1180.50;
        QTest::newRow("wholesale 1055.50") << "purchbill2" << 1055.50 << 1056.0;
        QTest::newRow("wholesale 1054.50") << "purchbill2" << 1054.50 << 1054.0;
        QTest::newRow("without excise 12.51") << "purbill3" << 12.51 << 13.0;
        // Half a rupee rounds to the even 0, so this bill leaves the supplier's total as it was,
        // although ntotamt keeps the 0.50.
        QTest::newRow("without excise 0.50") << "purbill3" << 0.50 << 0.0;
    }
    void supplierTotalFollowsTheBill()
    {
        QFETCH(QString, form);
        QFETCH(double, net);
        QFETCH(double, added);
        // The variant is looked up by the form's name, and a save stores that name in billform.
        // The stored bill thus says which window's rule was used to add it to the supplier.
        const Variant v = Variant::ofForm(form);
        QCOMPARE(v.form, form);
        // A starting total other than 0 shows that amounts are added to what is there and do not
        // overwrite it.
        m_db->exec(QStringLiteral("update supplier set recpts = 10000"));
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, net);
        QCOMPARE(saveNew(b, v).status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select billform from purmain").toString(), form);
        QCOMPARE(m_db->scalar("select ntotamt from purmain").toDouble(), net);
        QCOMPARE(recpts("ABC PHARMA"), 10000 + added);
        // Updated from another window: the stored bill's amount comes off as
        // its own window added it, the new one goes on as the updating window adds it.
        Bill again = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 11)}, 120.25);
        again.header.billno = 1;
        // Each row crosses between a bill that rounds and the one that does not. For the wholesale
        // 1055.50 the supplier goes from 10000 to 11056, then to 10120.25 after the update; for
        // the excise bill of 1180.50 it goes to 11180.50, then to 10120.
        const Variant other = form == "purchbill" ? Variant::withoutExcise() : Variant::excise();
        QCOMPARE(purchase::update(again, storedFingerprint(1, other), other).status, SaveResult::Saved);
        QCOMPARE(recpts("ABC PHARMA"), 10000 + other.supplierAmount(120.25));
        QCOMPARE(m_db->scalar("select billform from purmain").toString(), other.form);
        // Deleted: the supplier is where it was before the bill.
        QCOMPARE(purchase::remove(1, "clerk").status, RemoveResult::Removed);
        QCOMPARE(recpts("ABC PHARMA"), 10000.0);
    }

    void roundingHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // 1039.75 lies above the half and goes up under any rounding to the nearest rupee. The
        // other rows are exact halves, which a double holds without error, and go to the even
        // neighbour: 1038.5 down to 1038, 1039.5 up to 1040.
        QTest::newRow("1039.75") << 1039.75 << 1040.0;
        QTest::newRow("1038.5") << 1038.5 << 1038.0;
        QTest::newRow("1039.5") << 1039.5 << 1040.0;
        QTest::newRow("1055.50") << 1055.5 << 1056.0;
        QTest::newRow("1054.50") << 1054.5 << 1054.0;
    }
    void roundingHalfEven()
    {
        QFETCH(double, value);
        QTEST(roundHalfEven(value), "rounded");
    }

    // ------------------------------------------------------------ checks

    void firstMissing_data()
    {
        // The first column named is filled with spaces and the second with an empty text, so both
        // forms have to count as missing.
        QTest::addColumn<int>("blank");   // a column emptied (-1: none)
        QTest::addColumn<int>("blank2");
        QTest::addColumn<int>("missing");
        // 99 is the answer for a line with nothing missing. The free quantity of the built line is
        // empty, so that column is not among the required ones.
        QTest::newRow("complete") << -1 << -1 << 99;
        QTest::newRow("code") << int(ColCode) << -1 << 1;
        QTest::newRow("rate") << int(ColRate) << -1 << 3;
        // The quantity is emptied first, yet the answer is 3: the lowest missing column is
        // reported.
        QTest::newRow("rate before quantity") << int(ColQty) << int(ColRate) << 3;
        QTest::newRow("quantity") << int(ColQty) << -1 << 4;
        QTest::newRow("amount") << int(ColAmount) << -1 << 9;
        QTest::newRow("retail price") << int(ColMrp) << -1 << 10;
        QTest::newRow("expiry") << int(ColExpiry) << -1 << 16;
    }
    void firstMissing()
    {
        QFETCH(int, blank);
        QFETCH(int, blank2);
        BillLine l = billtest::line("PARACETAMOL", "b1");
        if (blank >= 0)
            l.set(blank, QStringLiteral("  "));
        if (blank2 >= 0)
            l.set(blank2, QString());
        QTEST(firstMissingColumn(l), "missing");
    }

    void lineCheck_data()
    {
        // faultRow counts from 1, as the refusal's row does, and 0 plants no fault. A faultCol of
        // -1 swaps the whole line for an empty one. row and col are the cell the refusal has to
        // point to.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("faultRow");
        QTest::addColumn<int>("faultCol");
        QTest::addColumn<QString>("cellText");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("message");
        QTest::newRow("no line") << 0 << 0 << 0 << "" << 0 << 0
                                 << "There is No Medicine Purchase. Please Verify. Can not Save";
        QTest::newRow("empty last line") << 2 << 2 << -1 << "" << 2 << 1
                                         << "The Medicine Code can not be Empty. Please Verify";
        QTest::newRow("quantity 0 on line 2") << 2 << 2 << int(ColQty) << "0.0" << 2 << 4
                                              << "The Purchase Quantity in the 2 Row is 0. Verify";
        // Text that is no number counts as 0, so abc gets the message for a rate of 0. The empty
        // amount in the next row is treated the same way.
        QTest::newRow("rate 0") << 1 << 1 << int(ColRate) << "abc" << 1 << 3
                                << "The Purchase Rate in the 1 Row is 0. Verify";
        QTest::newRow("amount 0") << 1 << 1 << int(ColAmount) << "" << 1 << 9
                                  << "The Amount Inclusive Tax in the 1 Row is 0. Verify";
        QTest::newRow("retail 0") << 3 << 3 << int(ColMrp) << "0" << 3 << 10
                                  << "The Retail Selling Price in the 3 Row is 0. Verify";
        QTest::newRow("batch blank") << 1 << 1 << int(ColBatch) << " " << 1 << 15
                                     << "The Batch in the 1 Row is Empty. Verify";
        QTest::newRow("expiry blanks") << 1 << 1 << int(ColExpiry) << "   " << 1 << 16
                                       << "The Expiry in the 1 Row is Empty. Verify";
        QTest::newRow("negative quantity") << 1 << 1 << int(ColQty) << "-2" << 1 << 4
                                           << "The Purchase Quantity in the 1 Row is below 0. Verify";
        // Thirty digits still convert to a double, so this refusal comes from an upper limit and
        // not from a failed conversion. It also shows that the free quantity is checked although
        // it may be left empty.
        QTest::newRow("30-digit free quantity") << 1 << 1 << int(ColFree) << "123456789012345678901234567890" << 1 << 5
                                                << "The Free Quantity in the 1 Row is too large. Verify";
        // A negative CST, JST, VAT, excise or discount would move the bill's
        // total and its supplier's: refused as a negative quantity is.
        QTest::newRow("negative VAT") << 1 << 1 << int(ColVat) << "-5" << 1 << 8 << "The Vat in the 1 Row is below 0. Verify";
        QTest::newRow("negative excise") << 2 << 2 << int(ColExcise) << "-1.5" << 2 << 11
                                         << "The Excise in the 2 Row is below 0. Verify";
        QTest::newRow("negative discount") << 1 << 1 << int(ColDiscount) << "-10" << 1 << 12
                                           << "The Discount in the 1 Row is below 0. Verify";
        QTest::newRow("negative CST") << 1 << 1 << int(ColCst) << "-2" << 1 << 6 << "The CST in the 1 Row is below 0. Verify";
        QTest::newRow("negative JST") << 2 << 2 << int(ColJst) << "-0.5" << 2 << 7
                                      << "The JST in the 2 Row is below 0. Verify";
        // 0 is the border for the tax columns: it is not below 0 and so passes, while a 0 in the
        // rate, quantity, amount or retail price is refused. The empty message ends the test right
        // after the check, before the save further down.
        QTest::newRow("CST 0 passes") << 1 << 1 << int(ColCst) << "0" << 0 << 0 << "";
    }
    void lineCheck()
    {
        QFETCH(int, lines);
        QFETCH(int, faultRow);
        QFETCH(int, faultCol);
        QFETCH(QString, cellText);
        QFETCH(QString, message);
        QList<BillLine> ls;
        // A batch of its own for each line keeps the duplicate batch refusal out of these cases.
        for (int i = 0; i < lines; ++i)
            ls << billtest::line("PARACETAMOL", QStringLiteral("b%1").arg(i));
        if (faultRow > 0) {
            if (faultCol < 0)
                ls[faultRow - 1] = BillLine();
            else
                ls[faultRow - 1].set(faultCol, cellText);
        }
        const auto r = checkLines(ls);
        if (message.isEmpty()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->text, message);
        QTEST(r->row, "row");
        QTEST(r->col, "col");
        QCOMPARE(r->title, lines == 0 ? QStringLiteral("KELTO-TARVELHA") : QStringLiteral("ASSISTANCE"));
        // A save of such a bill stores nothing.
        Bill b = billtest::bill("ABC PHARMA", ls, 100);
        // saveNew has to make the same check itself and give the same text, so a caller that did
        // not ask checkLines first can not store the bill either.
        const SaveResult saved = saveNew(b);
        QCOMPARE(saved.status, SaveResult::Refused);
        QCOMPARE(saved.refusal.text, message);
        QCOMPARE(m_db->count("purmain"), 0);
        QCOMPARE(recpts("ABC PHARMA"), 0.0);
    }

    // ------------------------------------------------------------ save

    void numbersFollowTheLargest()
    {
        // The next number is one above the largest stored, and 1 for an empty table. Deleting the
        // last bill therefore frees its number: once 7 is gone the next bill is 7 again, not 8.
        QCOMPARE(nextBillNumber(), 1);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), i + 1);
        QCOMPARE(nextBillNumber(), 8);
        QCOMPARE(purchase::remove(7, "clerk").status, RemoveResult::Removed);
        QCOMPARE(nextBillNumber(), 7);
    }

    void saveWritesEveryTable()
    {
        // The 5000 and the old purep row are there to be changed: the total has to become 5000 +
        // 1180.50 = 6180.50, and purep has to lose OLD LINE and hold just the three lines of this
        // bill.
        m_db->exec(QStringLiteral("update supplier set recpts = 5000 where supname = 'ABC PHARMA'"));
        m_db->exec(QStringLiteral("insert into purep (supname, medname) values ('OLD', 'OLD LINE')"));
        BillLine l1 = billtest::line("PARACETAMOL", "b0721", 12.5, 10, 2);
        l1.set(ColExpiry, "03/2026");
        // Small letters test the lookup of the medicine code, and the empty free cell shows what
        // each of the two line tables makes of it.
        BillLine l2 = billtest::line("amoxycillin", "ab7", 4, 20);
        l2.set(ColFree, "");
        BillLine l3 = billtest::line("CETRIZINE", "c9", 2, 30, 1);
        Bill b = billtest::bill("ABC PHARMA", {l1, l2, l3}, 1180.50);
        b.header.tax = 5;
        b.header.vatamount = 12.3;
        b.header.exeduty = 4;
        b.header.lotheramt = 1;
        b.header.aotheramt = 2;
        b.header.discount = 10.25;
        const SaveResult r = saveNew(b);
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(r.billno, 1);

        QCOMPARE(recpts("ABC PHARMA"), 6180.5);
        QCOMPARE(m_db->count("purmain"), 1);
        // The values are read by position, so the indexes used below follow the order of this
        // select list and have to move with it.
        QSqlQuery h = db::exec(QStringLiteral("select billno, logger, purdate, supname, PurchaseType, totamt, discount, tax, "
                                              "vatamount, exeduty, refno, lotheramt, aotheramt, ntotamt, mtd from purmain"));
        QVERIFY(h.next());
        QCOMPARE(h.value(1).toString(), QStringLiteral("clerk"));
        QCOMPARE(h.value(2).toString(), QStringLiteral("2024-04-05"));
        QCOMPARE(h.value(4).toString(), QStringLiteral("Cash"));
        QCOMPARE(h.value(6).toDouble(), 10.25);
        QCOMPARE(h.value(7).toDouble(), 5.0);
        QCOMPARE(h.value(10).toString(), QStringLiteral("R-1"));
        QCOMPARE(h.value(13).toDouble(), 1180.5);
        QCOMPARE(h.value(14).toInt(), 20240405);

        QSqlQuery g = db::exec(QStringLiteral("select medcode, medname, rate, qty, \"free\", batch, expiry, mtd, etd, issues, "
                                              "\"return\", pflag, excise, worate from purgrid order by id"));
        QVERIFY(g.next());
        QCOMPARE(g.value(0).toString(), QStringLiteral("P1"));
        QCOMPARE(g.value(2).toDouble(), 12.5);
        // What is left of the line: bought plus free, less sold and returned, 10 + 2 - 0 - 0 = 12.
        QCOMPARE(g.value(3).toDouble() + g.value(4).toDouble() - g.value(9).toDouble() - g.value(10).toDouble(), 12.0);
        QCOMPARE(g.value(6).toString(), QStringLiteral("03/2026"));
        QCOMPARE(g.value(7).toInt(), 20240405);
        // The expiry is kept twice, as the text 03/2026 and as the number 20260301, the first day
        // of that month. mtd is the bill's date in the same form.
        QCOMPARE(g.value(8).toInt(), 20260301);
        QCOMPARE(g.value(9).toDouble(), 0.0);
        QCOMPARE(g.value(10).toDouble(), 0.0);
        // A new line has no flag, which flaggedLineCount takes as unused. On this bill column 11
        // goes to excise and worate stays null; the wholesale setting turns the two round.
        QVERIFY(g.value(11).isNull());
        QVERIFY(!g.value(12).isNull());
        QVERIFY(g.value(13).isNull());
        QVERIFY(g.next());
        QCOMPARE(g.value(0).toString(), QStringLiteral("A1")); // found whatever the case typed
        QCOMPARE(g.value(1).toString(), QStringLiteral("amoxycillin"));
        QCOMPARE(g.value(4).toDouble(), 0.0); // empty free quantity
        QVERIFY(g.next());
        QVERIFY(!g.next());

        QCOMPARE(m_db->count("purep"), 3);
        QSqlQuery p = db::exec(QStringLiteral("select supname, refno, billno, medname, rate, qty, \"free\", mrp, jst, "
                                              "\"others\", amount, batch, expdt from purep order by id"));
        QVERIFY(p.next());
        QCOMPARE(p.value(0).toString(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(p.value(2).toString(), QStringLiteral("1"));
        // purep takes the cells as the text shown, so the rate is 12.5000 and the free quantity
        // 2.0. For the same reason the second line's empty free cell stays empty here, where
        // purgrid has 0.
        QCOMPARE(p.value(4).toString(), QStringLiteral("12.5000"));
        QCOMPARE(p.value(6).toString(), QStringLiteral("2.0"));
        QCOMPARE(p.value(7).toString(), l1.text(ColMrp));
        QCOMPARE(p.value(9).toString(), QStringLiteral("5.0"));
        QCOMPARE(p.value(12).toString(), QStringLiteral("03/2026"));
        QVERIFY(p.next());
        QCOMPARE(p.value(6).toString(), QString());
        QVERIFY(p.next());
        QCOMPARE(p.value(6).toString(), QStringLiteral("1.0"));
    }

    // A supplier typed in small letters is the supplier of the master: the bill
    // is stored under the master's name, and its total grows.
    void supplierTypedInAnotherCase()
    {
        QCOMPARE(saveOk(billtest::bill("abc pharma", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        QCOMPARE(m_db->scalar("select supname from purmain").toString(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(recpts("ABC PHARMA"), 100.0);
    }

    void wholesaleVariantWritesItsColumns()
    {
        // Just two settings of a default Variant are changed. Column 11 becomes the wholesale
        // rate, and purep's mrp is taken from the column named, ColCst, so it receives 4.0 instead
        // of the retail price 12.00.
        Variant v;
        v.col11IsWholesaleRate = true;
        v.purepMrpColumn = ColCst;
        BillLine l = billtest::line("PARACETAMOL", "b1");
        l.set(ColExcise, "7.25");
        l.set(ColCst, "4.0");
        Bill b = billtest::bill("ABC PHARMA", {l}, 100);
        QCOMPARE(saveNew(b, v).status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select worate from purgrid").toDouble(), 7.25);
        QVERIFY(m_db->scalar("select excise from purgrid").isNull());
        QCOMPARE(m_db->scalar("select mrp from purep").toString(), QStringLiteral("4.0"));
        // Loading needs the same variant as the save: column 11 has to be fetched from worate,
        // since excise is null for this line.
        const auto loaded = load(1, v);
        QVERIFY(loaded);
        QCOMPARE(gridLineOf(loaded->lines.first()).text(ColExcise), QStringLiteral("7.25"));
    }

    void refusedSaveWritesNothing_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondBatch");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown supplier") << "NOBODY" << "AMOXYCILLIN" << "b2" << "No Supplier Introduced. Please Verify";
        QTest::newRow("medicine not in the master") << "ABC PHARMA" << "UNKNOWN" << "b2" << "Invalid medicine code";
        // Medicine and batch are compared without regard to case: paracetamol with B1 repeats
        // PARACETAMOL with b1 from the first line. The message gives the name as typed on the
        // second.
        QTest::newRow("same medicine and batch") << "ABC PHARMA" << "paracetamol" << "B1" << "Duplicate Batch for paracetamol";
        // The empty supplier is a signal to the test, which then uses a known supplier and a null
        // date, so that the date is the only thing wrong.
        QTest::newRow("no date") << "" << "AMOXYCILLIN" << "b2" << "Invalid date";
        QTest::newRow("line incomplete") << "ABC PHARMA" << "AMOXYCILLIN" << "" << "The Batch in the 2 Row is Empty. Verify";
    }
    void refusedSaveWritesNothing()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, secondName);
        QFETCH(QString, secondBatch);
        // The first line is a good one in each row. Whatever the point at which the save finds the
        // fault, no trace of that line, of a header or of a supplier total may remain.
        const QStringList before = snapshot();
        Bill b = billtest::bill(supplier.isEmpty() ? QStringLiteral("ABC PHARMA") : supplier,
                                {billtest::line("PARACETAMOL", "b1"), billtest::line(secondName, secondBatch)}, 250,
                                supplier.isEmpty() ? QDate() : QDate(2024, 4, 5));
        const SaveResult r = saveNew(b);
        QCOMPARE(r.status, SaveResult::Refused);
        QTEST(r.refusal.text, "message");
        QCOMPARE(snapshot(), before);
    }

    void failureMidSaveLeavesTheDatabaseAsItWas()
    {
        // This bill leaves its line in purep, so the comparison also shows that the old rows are
        // back there after the failed save, which replaces them with its own.
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        const QStringList before = snapshot();
        // The copy in purep is the last step: fail it after header, total and lines are written.
        fixture::plantFailingTrigger("fail_purep", "insert", "purep", {}, "disk full");
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("AMOXYCILLIN", "a1"), billtest::line("CETRIZINE", "c1")}, 300);
        const SaveResult r = saveNew(b);
        QCOMPARE(r.status, SaveResult::Failed);
        // A failure carries the database's own message in error, whereas a refusal has its text in
        // refusal.
        QVERIFY(r.error.contains(QStringLiteral("disk full")));
        QCOMPARE(snapshot(), before);
    }

    void busyWhenTheNumberIsTaken()
    {
        // A stored header whose number the next-number read cannot see any more
        // (another workstation's bill in the way): the unique index refuses it.
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        // The trigger puts in a second header with the number being saved, so the two collide on
        // the unique index. The trigger's own row has to go with the rest of the save, or the
        // snapshots would differ. The answer still names 2, the number that was tried.
        fixture::plantStatementTrigger("steal", "insert", "purmain", {},
                                       "insert into purmain (billno, supname) values (new.billno, 'OTHER')");
        const QStringList before = snapshot();
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("AMOXYCILLIN", "a1")}, 50);
        const SaveResult r = saveNew(b);
        QCOMPARE(r.status, SaveResult::Busy);
        QCOMPARE(r.billno, 2);
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ delete

    void deleteRemovesTheBillAndLogsIt()
    {
        // The net agrees with the header set below: 1000 + 50 (5% tax) + 42.50 - 10.25 = 1082.25.
        // This bill is not rounded to the rupee, so the paise have to come off the supplier as
        // well.
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("AMOXYCILLIN", "a1")}, 1082.25);
        b.header.totamt = 1000;
        b.header.tax = 5;
        b.header.discount = 10.25;
        b.header.vatamount = 42.5;
        QCOMPARE(saveOk(b), 1);
        // A second bill with the same supplier and medicine. The deletion of bill 1 has to leave
        // its line and its 100 in the supplier's total.
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b2")}, 100)), 2);
        QCOMPARE(recpts("ABC PHARMA"), 1182.25);
        const RemoveResult r = purchase::remove(1, "manager");
        QCOMPARE(r.status, RemoveResult::Removed);
        // What the save added is what the deletion takes off.
        QCOMPARE(recpts("ABC PHARMA"), 100.0);
        QCOMPARE(m_db->count("purmain", "billno = 1"), 0);
        QCOMPARE(m_db->count("purgrid", "billno = 1"), 0);
        QCOMPARE(m_db->count("purgrid", "billno = 2"), 1);
        QCOMPARE(m_db->count("deldet"), 1);
        // The log names who deleted, not who entered: the bill's logger is clerk, but the row has
        // manager. The day is kept both as text and as a number, and the time ends in AM or PM.
        QSqlQuery q = db::exec("select transtype, transid, logger, deldt, mtd, deltm from deldet");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("PUR"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("manager"));
        QCOMPARE(q.value(3).toString(), util::dmy(QDate::currentDate()));
        QCOMPARE(q.value(4).toInt(), util::mtd(QDate::currentDate()));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d [AP]M$").match(q.value(5).toString()).hasMatch());
        // A second delete of the same number finds nothing and must not add another log row.
        QCOMPARE(purchase::remove(1, "manager").status, RemoveResult::NotFound);
        QCOMPARE(m_db->count("deldet"), 1);
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // A sale names its batch together with the purchase bill: a1,1 is batch a1 of bill 1. The
        // line sold is the bill's second, so looking at the first line alone would let this delete
        // through.
        QTest::newRow("second line sold") << "insert into salegrid (medcode, batch, qty) values ('A1', 'a1,1', 2)"
                                          << "Sales Exits, cannot Delete the Purchase Details";
        QTest::newRow("sold and returned: the sale first")
            << "insert into salegrid (medcode, batch, qty) values ('P1', 'b1,1', 2);"
               "insert into purchretmain (retno, billno) values (1, 1)"
            << "Sales Exits, cannot Delete the Purchase Details";
        QTest::newRow("purchase return") << "insert into purchretmain (retno, billno) values (1, 1)"
                                         << "Purchase Return Exits, cannot Delete the Purchase Details";
        QTest::newRow("payment against it") << "insert into payments (voucherno, PurchaseBill, amount) values (1, 1, 50)"
                                            << "Payment Exits, cannot Delete the Purchase Details";
        // a1,2 is batch a1 as bought on bill 2. Bill 1 has a batch a1 as well, but nothing was
        // sold from it, so its delete goes through.
        QTest::newRow("same batch of another bill") << "insert into salegrid (medcode, batch, qty) values ('A1', 'a1,2', 2)"
                                                    << "";
    }
    void deleteRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("AMOXYCILLIN", "a1")}, 200)), 1);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("AMOXYCILLIN", "a1")}, 100)), 2);
        // A setup may hold two statements parted by a semicolon; each is run by itself.
        for (const QString &s : setup.split(';'))
            m_db->exec(s);
        const QStringList before = snapshot();
        const RemoveResult r = purchase::remove(1, "clerk");
        if (message.isEmpty()) {
            QCOMPARE(r.status, RemoveResult::Removed);
            return;
        }
        QCOMPARE(r.status, RemoveResult::Refused);
        QCOMPARE(r.refusal.text, message);
        QCOMPARE(r.refusal.title, QStringLiteral("Invalid Operation"));
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ update

    void updateWithoutCountersReplacesTheBill()
    {
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        QCOMPARE(flaggedLineCount(1), 0);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 11), billtest::line("CETRIZINE", "c1")}, 250);
        b.header.billno = 1;
        // The fingerprint is read just before the update and so matches the stored bill, which is
        // the condition for replacing it. The supplier loses the old 100 and gains 250.
        QCOMPARE(purchase::update(b, storedFingerprint(1)).status, SaveResult::Saved);
        QCOMPARE(recpts("ABC PHARMA"), 250.0);
        QCOMPARE(m_db->count("purmain"), 1);
        // Both counters start at 0 and not at null, since a null in either would make the stock
        // worked out from them null too.
        QCOMPARE(m_db->count("purgrid", "billno = 1 and issues = 0 and \"return\" = 0 and pflag is null"), 2);
        // Replacing a bill is not logged as a deletion.
        QCOMPARE(m_db->count("deldet"), 0);
        QCOMPARE(m_db->count("\"temp\""), 0);
    }

    void updateCarriesCountersByMedicineAndBatch()
    {
        // Two batches of one medicine and a second medicine; sold from b1,
        // returned from b2, paid for all.
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 10, 10),
                                                      billtest::line("PARACETAMOL", "b2", 10, 20),
                                                      billtest::line("AMOXYCILLIN", "a1", 5, 10)}, 400)),
                 1);
        m_db->exec("insert into \"temp\" (c1, n1) values ('REPORT ROW', 9)");
        // The counters are set by SQL in place of real sales and returns, and on two batches of
        // one medicine: carried by medicine alone they would end up on the wrong batch. The unused
        // a1 has to come out without a flag.
        m_db->exec("update purgrid set issues = 4, pflag = 'true' where batch = 'b1'");
        m_db->exec("update purgrid set \"return\" = 3, pflag = 'true' where batch = 'b2'");
        QCOMPARE(flaggedLineCount(1), 2);
        // The new bill lists the batches the other way round, with new rates.
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("AMOXYCILLIN", "a1", 6, 10),
                                               billtest::line("paracetamol", "B2", 11, 20),
                                               billtest::line("PARACETAMOL", "b1", 12, 10)}, 500);
        b.header.billno = 1;
        const SaveResult r = purchase::update(b, storedFingerprint(1));
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'b1'").toDouble(), 4.0);
        QCOMPARE(m_db->scalar("select \"return\" from purgrid where batch = 'b1'").toDouble(), 0.0);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'b2'").toDouble(), 0.0);
        QCOMPARE(m_db->scalar("select \"return\" from purgrid where batch = 'b2'").toDouble(), 3.0);
        QCOMPARE(m_db->scalar("select pflag from purgrid where batch = 'b1'").toString(), QStringLiteral("true"));
        QVERIFY(m_db->scalar("select pflag from purgrid where batch = 'a1'").isNull());
        // The sum shows that no counter was given to more than one line: 4 sold before the update,
        // 4 after it.
        QCOMPARE(m_db->scalar("select sum(issues) from purgrid").toDouble(), 4.0);
        QCOMPARE(m_db->scalar("select rate from purgrid where batch = 'b1'").toDouble(), 12.0);
        QCOMPARE(recpts("ABC PHARMA"), 500.0);
        // The scratch table of the reports is not touched.
        QCOMPARE(m_db->count("\"temp\""), 1);
    }

    void updateCarriesCountersToAChangedBatch()
    {
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("AMOXYCILLIN", "a1")}, 200)), 1);
        m_db->exec("update purgrid set issues = 3, pflag = 'true' where batch = 'b1'");
        // Batch b1 has become b9, so no new line matches the old medicine and batch. The 3 sold
        // and the flag then go to the line of the same medicine instead of being lost.
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b9"), billtest::line("AMOXYCILLIN", "a1")}, 200);
        b.header.billno = 1;
        QCOMPARE(purchase::update(b, storedFingerprint(1)).status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'b9'").toDouble(), 3.0);
        QCOMPARE(m_db->scalar("select pflag from purgrid where batch = 'b9'").toString(), QStringLiteral("true"));
    }

    // Only a "true" flag marks a line as used (a question before an update):
    // the other bill windows may store "false" on a new line.
    void flaggedLines_data()
    {
        // The default QVariant binds as null and the empty text as a value of its own; neither
        // counts as a flag. The text true counts in capitals as well.
        QTest::addColumn<QVariant>("pflag");
        QTest::addColumn<int>("flagged");
        QTest::newRow("no value") << QVariant() << 0;
        QTest::newRow("true") << QVariant("true") << 1;
        QTest::newRow("TRUE") << QVariant("TRUE") << 1;
        QTest::newRow("false") << QVariant("false") << 0;
        QTest::newRow("empty text") << QVariant("") << 0;
    }
    void flaggedLines()
    {
        QFETCH(QVariant, pflag);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        m_db->exec("update purgrid set pflag = ?", {pflag});
        QTEST(flaggedLineCount(1), "flagged");
    }

    void updateRefusals_data()
    {
        QTest::addColumn<double>("newQty");
        QTest::addColumn<bool>("dropSold");
        QTest::addColumn<QString>("message");
        // 4 were sold, so a new quantity of 3 can not cover them. The next row takes the sold
        // medicine off the bill altogether, and its quantity is not used.
        QTest::newRow("quantity below sold") << 3.0 << false
                                             << "The Quantity of PARACETAMOL is less than the Quantity sold or returned. Can not Update";
        QTest::newRow("sold medicine removed") << 10.0 << true
                                               << "Sales Exits for PARACETAMOL, cannot remove it from the Purchase Details";
    }
    void updateRefusals()
    {
        QFETCH(double, newQty);
        QFETCH(bool, dropSold);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("AMOXYCILLIN", "a1")}, 200)), 1);
        m_db->exec("update purgrid set issues = 4, pflag = 'true' where batch = 'b1'");
        const QStringList before = snapshot();
        QList<BillLine> lines = {billtest::line("AMOXYCILLIN", "a1")};
        if (!dropSold)
            lines << billtest::line("PARACETAMOL", "b1", 10, newQty);
        Bill b = billtest::bill("ABC PHARMA", lines, 300);
        b.header.billno = 1;
        const SaveResult r = purchase::update(b, storedFingerprint(1));
        QCOMPARE(r.status, SaveResult::Refused);
        QTEST(r.refusal.text, "message");
        QCOMPARE(snapshot(), before);
    }

    void updateOfARefusedBillKeepsTheStoredOne()
    {
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        const QStringList before = snapshot();
        // A rate of 0 makes the amount 0.00 too, so the line check refuses the bill. The stored
        // header, lines and supplier total have to be the same afterwards.
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 0)}, 100);
        b.header.billno = 1;
        QCOMPARE(purchase::update(b, storedFingerprint(1)).status, SaveResult::Refused);
        QCOMPARE(snapshot(), before);
    }

    // UPDATE of a new bill (none loaded under its number, which was free)
    // after another workstation stored a bill under the number: their bill
    // is left as it is, and the answer names the number taken and the next
    // free one, under which a save then stores the new bill.
    void updateOfANewBillWhoseNumberWasTaken()
    {
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        QCOMPARE(saveOk(billtest::bill("XYZ DRUGS", {billtest::line("AMOXYCILLIN", "a1")}, 50)), 2);
        const QStringList before = snapshot();
        Bill b = billtest::bill("XYZ DRUGS", {billtest::line("CETRIZINE", "c9")}, 999);
        b.header.billno = 2;
        // An empty fingerprint says that no bill was loaded. Since number 2 is stored by now, the
        // update may not replace it: taken is 2, and billno is 3, one above the largest.
        const SaveResult r = purchase::update(b, BillFingerprint());
        QCOMPARE(r.status, SaveResult::Busy);
        QCOMPARE(r.taken, qint64(2));
        QCOMPARE(r.billno, qint64(3));
        QCOMPARE(snapshot(), before);
        // The same answer can be had without trying an update.
        const auto checked = changedSinceLoaded(2, BillFingerprint());
        QVERIFY(checked);
        QCOMPARE(checked->status, SaveResult::Busy);
        QCOMPARE(checked->taken, qint64(2));
        QCOMPARE(checked->billno, qint64(3));
        // The header still says 2, yet the bill is stored as 3: saveNew chooses the number itself
        // and does not go by the one in the header.
        QCOMPARE(saveOk(b), 3);
        QCOMPARE(m_db->scalar("select count(*) from purgrid where billno = 2 and medname = 'AMOXYCILLIN'").toInt(), 1);
    }

    // UPDATE replaces the bill that was loaded and no other: a bill changed
    // or deleted by another workstation since is left as it is, and said to
    // be changed elsewhere (no try again can replace it). The bill this
    // window deleted itself is said to be gone.
    void updateActsOnlyOnTheBillLoaded_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("refusal"); // empty: changed elsewhere
        QTest::newRow("changed since loaded") << "changed" << "";
        QTest::newRow("deleted since loaded") << "deleted" << "";
        QTest::newRow("another bill loaded") << "other bill" << "";
        QTest::newRow("deleted by this window") << "deleted here" << "Purchase bill does not exist";
    }
    void updateActsOnlyOnTheBillLoaded()
    {
        QFETCH(QString, meanwhile);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        QCOMPARE(saveOk(billtest::bill("XYZ DRUGS", {billtest::line("AMOXYCILLIN", "a1")}, 50)), 2);
        // This is what a window that loaded bill 1 holds. In the changed and deleted rows it is
        // kept as it was while the stored bill moves on, which is what makes it stale.
        BillFingerprint loaded = storedFingerprint(1);
        QVERIFY(!loaded.isEmpty());
        if (meanwhile == "changed") {
            Bill other = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 12)}, 120);
            other.header.billno = 1;
            QCOMPARE(purchase::update(other, loaded).status, SaveResult::Saved);
        } else if (meanwhile == "deleted") {
            QCOMPARE(purchase::remove(1, "clerk").status, RemoveResult::Removed);
        } else if (meanwhile == "deleted here") {
            // This form of remove takes the fingerprint as well. Afterwards the deletedHere mark
            // replaces it, and that mark alone tells the window's own deletion from one made
            // elsewhere.
            QCOMPARE(purchase::remove(1, loaded, "clerk").status, RemoveResult::Removed);
            loaded = doccore::deletedHere();
        } else {
            // The fingerprint of bill 2 is used for number 1. Both bills exist, but the one stored
            // under the number is not the one loaded.
            loaded = storedFingerprint(2);
        }
        const QStringList before = snapshot();
        Bill b = billtest::bill("XYZ DRUGS", {billtest::line("CETRIZINE", "c9")}, 999);
        b.header.billno = 1;
        const SaveResult r = purchase::update(b, loaded);
        QFETCH(QString, refusal);
        // ChangedElsewhere comes with an empty refusal text, while the bill deleted here is
        // Refused with one. changedSinceLoaded has to give the same status as the update in each
        // row.
        QCOMPARE(r.status, refusal.isEmpty() ? SaveResult::ChangedElsewhere : SaveResult::Refused);
        QCOMPARE(r.refusal.text, refusal);
        QCOMPARE(changedSinceLoaded(1, loaded)->status, r.status);
        QCOMPARE(snapshot(), before);
    }

    // A save or an update that finds the file held by another workstation
    // (one writing it out, which keeps even a reading out) says Busy after
    // one busy wait, as every save does, with nothing read after it and
    // nothing written.
    void heldFileIsOneWait_data()
    {
        QTest::addColumn<bool>("isUpdate");
        QTest::newRow("save") << false;
        QTest::newRow("update") << true;
    }
    void heldFileIsOneWait()
    {
        QFETCH(bool, isUpdate);
        // The lock is put on a file, and a database on a server offers none to hold.
        if (m_db->onServer())
            QSKIP("the file held is a database file's");
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        // The fingerprint and the snapshot are read before the file is held, since a reading would
        // be kept out as well.
        const BillFingerprint loaded = storedFingerprint(1);
        const QStringList before = snapshot();
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 11)}, 110);
        b.header.billno = 1;
        {
            // The inner block bounds the hold: the file has to be free again before snapshot() can
            // read the tables.
            fixture::HeldFile held(m_db->path());
            QVERIFY(held.held());
            // Counts the busy waits of the one call below. A second wait would mean that the core
            // went on to another read or try after the first had run out, and the user would wait
            // twice as long for the same answer.
            fixture::BusyWaits waits;
            const SaveResult r = isUpdate ? purchase::update(b, loaded) : saveNew(b);
            QCOMPARE(r.status, SaveResult::Busy);
            QCOMPARE(waits.count(), 1);
        }
        QCOMPARE(snapshot(), before);
    }

    // What the window loaded is still stored: the update goes through, also
    // after a sale from the bill (the counters are not part of the bill), and
    // a number found free is stored as a new bill; the fingerprint the update
    // hands back names the bill as it is now stored.
    void updateOfTheBillLoaded()
    {
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100)), 1);
        const BillFingerprint loaded = storedFingerprint(1);
        m_db->exec("update purgrid set issues = 2, pflag = 'true' where billno = 1");
        QCOMPARE(storedFingerprint(1), loaded);
        Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1", 11)}, 110);
        b.header.billno = 1;
        const SaveResult r = purchase::update(b, loaded);
        QCOMPARE(r.status, SaveResult::Saved);
        // The fingerprint handed back lets the caller update again without loading the bill anew;
        // the one used for this update no longer fits.
        QCOMPARE(r.fingerprint, storedFingerprint(1));
        QVERIFY(r.fingerprint != loaded);
        // The stored bill came off the supplier it was stored for.
        QCOMPARE(recpts("ABC PHARMA"), 0.0);
        // The update also moves the bill to another supplier, so 100 leaves ABC PHARMA and the new
        // 110 goes to XYZ DRUGS. The 2 sold stay with the line.
        QCOMPARE(recpts("XYZ DRUGS"), 110.0);
        QCOMPARE(m_db->scalar("select issues from purgrid where billno = 1").toDouble(), 2.0);

        Bill fresh = billtest::bill("ABC PHARMA", {billtest::line("AMOXYCILLIN", "a1")}, 40);
        // 7 is not the next number, but it is free, and its stored fingerprint equals the empty
        // one of a window that loaded nothing. The update therefore stores the bill under 7 as
        // asked, where a save would choose the number itself.
        fresh.header.billno = 7;
        QCOMPARE(storedFingerprint(7), BillFingerprint());
        QCOMPARE(purchase::update(fresh, BillFingerprint()).status, SaveResult::Saved);
        QCOMPARE(m_db->count("purmain", "billno = 7"), 1);
        QCOMPARE(recpts("ABC PHARMA"), 40.0);
    }

    // A bill with payments against it keeps a net total (rounded to the
    // rupee, as the payments count it) that covers them.
    void paidBillKeepsANetCoveringItsPayments_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("net");
        QTest::addColumn<bool>("stored");
        QTest::newRow("282 paid, net 210.37") << 282.0 << 210.37 << false;
        QTest::newRow("282 paid, net 281.49") << 282.0 << 281.49 << false;
        // 281.50 rounds to 282 and covers the 282 paid, while 281.49 in the row above rounds to
        // 281 and does not. What gets stored is the net as entered, not the rounded figure.
        QTest::newRow("282 paid, net 281.50 (282)") << 282.0 << 281.50 << true;
        QTest::newRow("282 paid, net 282.00") << 282.0 << 282.0 << true;
        // -1 asks for two payments. Each of them is below the net of 250, so only their sum of 282
        // can refuse the bill.
        QTest::newRow("two payments, 150 + 132") << -1.0 << 250.0 << false;
        QTest::newRow("nothing paid, net 10") << 0.0 << 10.0 << true;
    }
    void paidBillKeepsANetCoveringItsPayments()
    {
        QFETCH(double, paid);
        QFETCH(double, net);
        QFETCH(bool, stored);
        QCOMPARE(saveOk(billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 300)), 1);
        const auto pay = [this](int voucher, double amount) {
            m_db->exec("insert into payments (voucherno, PurchaseBill, supname, amount) values (?, 1, 'ABC PHARMA', ?)",
                       {voucher, amount});
        };
        if (paid < 0) {
            pay(1, 150);
            pay(2, 132);
        } else if (paid > 0) {
            pay(1, paid);
        }
        const QStringList before = snapshot();
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 7)}, net);
        b.header.billno = 1;
        const SaveResult r = purchase::update(b, storedFingerprint(1));
        if (stored) {
            QCOMPARE(r.status, SaveResult::Saved);
            QCOMPARE(m_db->scalar("select ntotamt from purmain").toDouble(), net);
            return;
        }
        QCOMPARE(r.status, SaveResult::Refused);
        // The amount named is the sum of the payments, which is 282.00 in each of the refused
        // rows.
        QCOMPARE(r.refusal.text,
                 QStringLiteral("The Net Amount of the Bill can not be less than the Amount Paid against it (282.00). Can not Update"));
        QCOMPARE(r.refusal.title, QStringLiteral("Invalid Operation"));
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ two workstations

    void twoWorkstationsSavingAtOnce()
    {
        const QString path = m_db->path();
        constexpr int perStation = 15;
        // Atomic because both threads may raise it. The stations only count their failures; the
        // comparing is left to the test's own thread once both have ended.
        std::atomic<int> failures{0};
        auto station = [&](const QString &name, double amount) {
            {
                // Qt allows a connection to be used only in the thread that opened it, so each
                // station opens its own, under its own name, and hands it to saveNew.
                QSqlDatabase d = db::openConnection(name, path);
                for (int i = 0; i < perStation; ++i) {
                    Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", QStringLiteral("%1-%2").arg(name).arg(i))}, amount);
                    const SaveResult r = saveNew(b, Variant(), d);
                    if (r.status != SaveResult::Saved)
                        ++failures;
                }
                // The inner block ends d before removeDatabase is called, because Qt expects no
                // copy of a connection to be alive when its name is removed.
                d.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        // The amounts differ, so the supplier's total depends on how many additions of each
        // station arrived and not just on how many bills there are.
        QThread *t1 = QThread::create(station, QStringLiteral("station1"), 100.25);
        QThread *t2 = QThread::create(station, QStringLiteral("station2"), 10.5);
        t1->start();
        t2->start();
        // A QThread must not be destroyed while it runs, and the station refers to local variables
        // of this function, so both are waited for before anything is deleted or compared.
        QVERIFY(t1->wait(60000));
        QVERIFY(t2->wait(60000));
        delete t1;
        delete t2;
        QCOMPARE(failures.load(), 0);
        QCOMPARE(m_db->count("purmain"), 2 * perStation);
        // 30 bills with 30 different numbers and a largest of 30 mean that the numbers run from 1
        // to 30, with no gap and no number given twice.
        QCOMPARE(m_db->scalar("select count(distinct billno) from purmain").toInt(), 2 * perStation);
        QCOMPARE(m_db->scalar("select max(billno) from purmain").toInt(), 2 * perStation);
        // 15 x 100.25 + 15 x 10.50 = 1661.25, which a double holds exactly. Had one station
        // written back a total read before the other's addition, the sum would be lower.
        QCOMPARE(recpts("XYZ DRUGS"), perStation * 100.25 + perStation * 10.5);
        QCOMPARE(m_db->count("purgrid"), 2 * perStation);
    }
};

QTEST_MAIN(tst_billcore)
#include "tst_billcore.moc"
