// The sale invoice core: line and footer arithmetic, the price by customer
// type, the checks, and what a save, an update and a deletion leave in the
// database (stock of the batches, customer total, series counters, log).

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <numeric>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "sales/invoicecore.h"
#include "sales/salehelpers.h"

using namespace sales;
using saletest::line;

namespace {
// The customer most tests sell to. stock() adds it with type Others, and a new sale is refused
// unless name and type both match a customer row. The SQL in
// updateWithoutTheCustomerRowGoesOn_data spells the name out again, so a change here has to be
// made there too.
const QString kCust = QStringLiteral("RAVI 1");
}

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Every run starts on a fresh database, so the first sale in series A is A1
// and batch p1 holds 20; the expected numbers below rest on that. The tests go in through saveNew,
// update, remove and load, then read the tables back with SQL. Where a call must change nothing,
// they compare snapshot() before and after.
class tst_invoicecore : public QObject {
    Q_OBJECT

private:
    // Owned here and filled only between init() and cleanup(). The helpers use it without a null
    // check, so they may be called only from inside a test. Tests that act as another workstation
    // open a second connection on its path().
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Paracetamol in two batches of bill 7 (p1 expires first), amoxycillin in one of bill 8.
    void stock()
    {
        // The two customers differ in type because the type decides both the price offered and
        // whether a sale gets the tran_denied mark. Each is found only under the type given here.
        m_db->addCustomer(kCust, 1, QStringLiteral("Others"));
        m_db->addCustomer(QStringLiteral("ASHA (I) 2"), 2, QStringLiteral("In-Patient"));
        m_db->addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
        m_db->addProduct(QStringLiteral("A1"), QStringLiteral("AMOXYCILLIN"));
        // p2 goes in before p1 although it expires later, so a batch list that merely kept the
        // order of entry would show p2 first and fail the price and order tests.
        saletest::addBatch(7, "P1", "PARACETAMOL", "p2", 50, "09/2031");
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 20, "03/2031");
        saletest::addBatch(8, "A1", "AMOXYCILLIN", "a1", 30, "12/2030", 4, 6);
    }
    // Gives every row of eight tables as text, each with its table's name in front, so that one
    // list comparison shows whether anything was added, removed or altered. A table missing from
    // this list is not compared: if a save starts writing to another one, add it here or the
    // refusal tests will not notice a change in it.
    QStringList snapshot()
    {
        QStringList out;
        for (const char *t : {"salemain", "salegrid", "tblSeriesA", "tblSeriesB", "tblSeriesC", "purgrid", "customer", "deldet"}) {
            for (const QString &row : fixture::rowTexts(QStringLiteral("select * from %1").arg(QLatin1String(t))))
                out << QLatin1String(t) + QLatin1Char(':') + row;
        }
        return out;
    }
    // Takes the invoice by value on purpose: saveNew writes cut quantities and amounts back into
    // the invoice it is given, and here those stay in the copy. A test that needs them calls
    // saveNew itself. Anything but Saved returns an empty string, so the caller's comparison with
    // the expected number fails, and the warning printed before it tells why.
    QString saveOk(Invoice inv)
    {
        const SaveResult r = saveNew(inv);
        if (r.status != SaveResult::Saved)
            qWarning() << "save" << r.status << r.error << r.refusal.text;
        return r.status == SaveResult::Saved ? r.seriesno : QString();
    }
    // Looks only at medicine P1. A batch text without a purchase line gives -1, which keeps it
    // apart from a batch that is there but sold out, which gives 0.
    double stockOf(const char *batchText) { return batchStock("P1", QLatin1String(batchText)).value_or(-1); }

private Q_SLOTS:
    // Qt Test calls this before each test and, for tests with data, before each row, so one row
    // never sees what another saved. The database has to exist before stock() can write to it.
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        stock();
    }
    // Runs after a failed test as well. Without it the next init() would build the new database
    // while the old one still existed, because make_unique finishes before the assignment lets go
    // of the previous object.
    void cleanup() { m_db.reset(); }

    // ------------------------------------------------------------ arithmetic

    void lineAndFooter_data()
    {
        // The expected sums are kept as text with two decimals, the form in which the test
        // compares them, so tiny binary differences between doubles do not matter.
        QTest::addColumn<QList<InvoiceLine>>("lines");
        QTest::addColumn<QString>("amount"); // Text4
        QTest::addColumn<QString>("tax");    // Text3
        QTest::addColumn<QString>("total");  // Text1(0)
        // The first line gives 10 x 3 = 30.00 and 5 percent VAT of 1.50, the second 4 x 2 = 8.00
        // without VAT. The amount is therefore 38.00 before tax, the tax 1.50 and the total 39.50.
        QTest::newRow("two lines, one with VAT")
            << QList<InvoiceLine>{line("P1", "X", "p1,7", 10, 3, 5), line("A1", "Y", "a1,8", 4, 2, 0)} << "38.00"
            << "1.50" << "39.50";
        QTest::newRow("empty VAT is 0") << QList<InvoiceLine>{line("P1", "X", "p1,7", 12.5, 4, 0)} << "50.00" << "0.00"
                                        << "50.00";
        // Each addition is rounded to two decimals before the next.
        QTest::newRow("rounded after each line")
            << QList<InvoiceLine>{line("P1", "X", "p1,7", 0.33, 1, 12.5), line("P1", "X", "p1,7", 0.33, 1, 12.5)}
            << "0.66" << "0.08" << "0.74";
    }
    void lineAndFooter()
    {
        QFETCH(QList<InvoiceLine>, lines);
        // The footer is worked out from the lines alone, without a database or a header, so a
        // discount plays no part in these three sums.
        const Totals t = footerTotals(lines);
        QTEST(util::amount(t.amount), "amount");
        QTEST(util::amount(t.tax), "tax");
        QTEST(util::amount(t.total), "total");
    }

    // A rate of 1.2345 becomes the text 1.23 before it is multiplied, so ten pieces cost 12.30.
    // Multiplying the unrounded rate would give 12.345 and could differ from what the user can
    // work out from the screen.
    void lineAmountFromTheRateText()
    {
        // The rate reaches the line as the batch list's two-decimal text.
        QCOMPARE(util::amount(lineAmount(util::val(util::amount(1.2345)), 10, 0)), QStringLiteral("12.30"));
        // A line's amount includes its VAT: 10 x 3 = 30 plus 5 percent, 1.50, is 31.50. The
        // footer, in contrast, shows the 30 and the 1.50 apart.
        QCOMPARE(util::amount(lineAmount(10, 3, 5)), QStringLiteral("31.50"));
    }

    void priceByCustomerType_data()
    {
        QTest::addColumn<QString>("custype");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cst");
        QTest::newRow("In-Patient: retail price") << "In-Patient" << 10.0 << 2.0;
        QTest::newRow("Out-Patient: retail price") << "Out-Patient" << 10.0 << 2.0;
        QTest::newRow("Others: retail price") << "Others" << 10.0 << 2.0;
        // For this type the price is the 8 of the purchase rate instead of the retail 10, and the
        // CST drops from 2 to 0. Price and CST have to change together.
        QTest::newRow("VOSK: purchase rate, no CST") << "VOSK" << 8.0 << 0.0;
    }
    void priceByCustomerType()
    {
        QFETCH(QString, custype);
        const QList<BatchRow> rows = batchesInStock("P1", custype);
        // Both batches of the medicine are in stock, so two rows come back whatever the customer
        // type. The first is p1, which expires in 03/2031, before p2 in 09/2031; the checks that
        // follow all look at that first row.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].batchText, QStringLiteral("p1,7"));
        QTEST(rows[0].price, "price");
        QTEST(rows[0].cst, "cst");
        QCOMPARE(rows[0].stock, 20.0);
        QCOMPARE(rows[0].expiry, QStringLiteral("03/2031"));
    }

    // Three batches join p1 and p2. The expected order is p0 (01/2020), then p1 and p3, which
    // share 03/2031 and are settled by batch name, then p2 (09/2031). px is left out because all 5
    // bought have been issued, not because of its date.
    void batchesEarliestExpiryFirstAndOnlyInStock()
    {
        saletest::addBatch(9, "P1", "PARACETAMOL", "p0", 5, "01/2020"); // expired, still listed
        saletest::addBatch(9, "P1", "PARACETAMOL", "px", 5, "01/2025", 8, 10, 2, 5); // sold out
        saletest::addBatch(10, "P1", "PARACETAMOL", "p3", 5, "03/2031"); // same expiry as p1: by batch
        QStringList texts;
        for (const BatchRow &b : batchesInStock("P1", "Others"))
            texts << b.batchText;
        QCOMPARE(texts, (QStringList{"p0,9", "p1,7", "p3,10", "p2,7"}));
    }

    void batchTextSplits()
    {
        // A batch is named by its text and the number of its purchase bill, joined by a comma.
        // Both parts are needed to find the purchase line, since the same batch may have been
        // bought on more than one bill.
        const BatchPointer p = splitBatchText(QStringLiteral("b123,57"));
        QVERIFY(p.valid);
        QCOMPARE(p.batch, QStringLiteral("b123"));
        QCOMPARE(p.billno, 57);
        QVERIFY(!splitBatchText(QStringLiteral("b123")).valid);
        // p1 was bought on bill 7, so p1 of bill 99 has no purchase line. The answer is then no
        // value at all rather than a stock of 0, and a caller has to tell the two apart.
        QVERIFY(!batchStock("P1", "p1,99"));
        QCOMPARE(stockOf("p1,7"), 20.0);
    }

    // ------------------------------------------------------------ checks

    void checkRow_data()
    {
        // Each row serves two checks with different strictness. The number in checkRow is what the
        // line editor's check returns, where 99 means no fault. The message and column are what
        // validateLines reports before saving; an empty message means the line passes.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("checkRow");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("col");
        const QStringList ok = line("P1", "PARACETAMOL", "p1,7", 10, 2).cells;
        // Copies the complete line and replaces one cell, so each row has a single fault and the
        // message can only come from that cell.
        auto with = [&ok](int c, const QString &t) { QStringList l = ok; l[c] = t; return l; };
        QTest::newRow("complete") << ok << 99 << QString() << 0;
        // Every cell is empty here, yet only the code is reported, since the checks go from left
        // to right and stop at the first fault.
        QTest::newRow("empty line") << QStringList(ColCount, QString()) << 1
                                    << "The Medicine Code can not be Empty. Please Verify" << 1;
        // The two checks answer differently here: checkRow returns 2, the column of the name,
        // while validateLines points to column 1, the code. The two blanks count as empty.
        QTest::newRow("name empty: column 1") << with(ColName, "  ") << 2
                                              << "The Medicine Name can not be Empty. Please Verify" << 1;
        QTest::newRow("batch") << with(ColBatch, "") << 3 << "The Batch in the 1 Row is Empty. Verify" << 3;
        QTest::newRow("rate 0") << with(ColRate, "0.00") << 4 << "The Rate in the 1 Row is 0. Verify" << 4;
        QTest::newRow("expiry: only before saving") << with(ColExpiry, "") << 99 << "The Date in the 1 Row is Empty. Verify" << 5;
        // Text that is not a number counts as 0, so letters bring the same message as a quantity
        // of zero.
        QTest::newRow("letters in quantity") << with(ColQty, "ab") << 8 << "The Quantity in the 1 Row is 0. Verify" << 8;
        // The line editor passes a negative quantity; the save refuses it.
        QTest::newRow("negative quantity") << with(ColQty, "-2") << 99 << "The Quantity in the 1 Row is below 0. Verify" << 8;
        QTest::newRow("30-digit rate") << with(ColRate, "123456789012345678901234567890") << 99
                                       << "The Rate in the 1 Row is too large. Verify" << 4;
        // The amount is checked as it stands in its cell. With rate 10 and quantity 2 still in
        // place, a 0.00 there is refused and not worked out again.
        QTest::newRow("amount 0") << with(ColAmount, "0.00") << 9 << "The Amount in the 1 Row is 0. Verify" << 9;
        QTest::newRow("empty VAT passes") << with(ColVat, "") << 99 << QString() << 0;
    }
    // Runs the same line through both checks. Rows where checkRow gives 99 but a message is
    // expected show the faults that only the check before saving finds: an empty expiry, a
    // negative quantity and a rate that is too large.
    void checkRow()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        QTEST(sales::checkRow(InvoiceLine(cells)), "checkRow");
        const auto r = validateLines({InvoiceLine(cells)});
        // A returned value means a fault, so its presence has to agree with whether the row
        // expects a message. Only after this comparison may the fault's fields be read.
        QCOMPARE(r.has_value(), !message.isEmpty());
        if (r) {
            QCOMPARE(r->text, message);
            QCOMPARE(r->title, QStringLiteral("ASSISTANCE"));
            QCOMPARE(r->row, 1);
            QTEST(r->col, "col");
        }
    }

    // With no line at all the fault carries row 0, as there is no row to point to. Otherwise rows
    // count from 1, so the faulty lines[11] is reported as row 12.
    void validateNoLineAndOnlyFirstFault()
    {
        const auto none = validateLines({});
        QVERIFY(none);
        // Message texts are compared letter for letter here and in the other tests, so any change
        // of wording in the core has to be repeated in the expected strings.
        QCOMPARE(none->text, QStringLiteral("There is No Medcinie Sold. Please Verify. Can not Save"));
        QCOMPARE(none->row, 0);
        QList<InvoiceLine> lines;
        for (int i = 0; i < 12; ++i)
            lines << line("P1", "PARACETAMOL", "p1,7", 10, 1);
        // Rate and quantity of the last line are both made 0. Only the rate is reported, with
        // column 4, because it comes before the quantity in column 8. The eleven complete lines in
        // front show that every line is looked at.
        lines[11].set(ColRate, "0");
        lines[11].set(ColQty, "0");
        const auto r = validateLines(lines);
        QCOMPARE(r->text, QStringLiteral("The Rate in the 12 Row is 0. Verify"));
        QCOMPARE(r->row, 12);
        QCOMPARE(r->col, 4);
    }

    // ------------------------------------------------------------ save

    void firstInvoicesAndSeparateSeries()
    {
        // The first invoice, in series B, is internal 1 and public B1.
        QCOMPARE(saveOk(saletest::invoice("B", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)})), QStringLiteral("B1"));
        QCOMPARE(m_db->scalar("select invno from salemain where seriesno = 'B1'").toInt(), 1);
        // The series table has a row for each public number given out. fldid is the running number
        // within that series, and fldInvno ties it to the internal number in salemain.
        QCOMPARE(m_db->scalar("select fldSeriesNo from tblSeriesB where fldid = 1").toString(), QStringLiteral("B1"));
        QCOMPARE(m_db->scalar("select fldInvno from tblSeriesB where fldid = 1").toInt(), 1);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)})), QStringLiteral("A1"));
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)})), QStringLiteral("A2"));
        QCOMPARE(saveOk(saletest::invoice("B", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)})), QStringLiteral("B2"));
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)})), QStringLiteral("A3"));
        // Internal numbers run through all series together, while public numbers count within each
        // one. The five sales in order are B1 = 1, A1 = 2, A2 = 3, B2 = 4 and A3 = 5.
        QCOMPARE(m_db->scalar("select invno from salemain where seriesno = 'A3'").toInt(), 5);
    }

    void rowsAsWritten()
    {
        // Asks for 100 pieces of a batch that holds 20, so the stored rows must show the cut sale:
        // 20 x 10 = 200 plus 5 percent VAT is 210. An in-patient is used because only then is NO
        // expected in tran_denied.
        Invoice inv = saletest::invoice("A", QStringLiteral("ASHA (I) 2"),
                                        {line("P1", "PARACETAMOL", "p1,7", 10, 100, 5)}, "Cash", 50, "In-Patient");
        QCOMPARE(saveOk(inv), QStringLiteral("A1"));
        QSqlQuery h = db::exec("select seriesno, series, cusname, custype, address, docname, saltype, saledate, mtd, "
                               "totamt, discount, discountRemark, logger, tran_denied from salemain");
        QVERIFY(h.next());
        // The values stand in the order of the columns in the query above, so a column added to
        // one has to be added to the other at the same place. They are compared as text, which is
        // why 210 appears without decimals.
        const QStringList header = {"A1", "A", "ASHA (I) 2", "In-Patient", "Main Road", "DR RAO", "Cash", "2026-03-10",
                                    "20260310", "210", "50", "regular", "clerk", "NO"};
        for (int i = 0; i < header.size(); ++i)
            QCOMPARE(h.value(i).toString(), header[i]);
        QSqlQuery l = db::exec("select invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, \"others\", qty, "
                               "amount, mtd from salegrid");
        QVERIFY(l.next());
        // The batch is stored twice, once with its bill number as p1,7 and once alone as p1. The
        // VAT percentage goes to the column named others, here 5, and the sale date is repeated on
        // the line as the number 20260310.
        const QStringList cells = {"1", "A1", "P1", "PARACETAMOL", "p1,7", "p1", "10", "06/2031", "2", "5", "20", "210", "20260310"};
        // (100 asked of a batch of 20: cut to 20, amount 210.00)
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(l.value(i).toString(), cells[i]);
        // A sale marks the purchase line it took stock from. p2 was not sold, so its mark must
        // still be unset; an update that reached too many purchase lines would show up there.
        QCOMPARE(m_db->scalar("select pflag from purgrid where batch = 'p1'").toString(), QStringLiteral("true"));
        QCOMPARE(m_db->scalar("select pflag from purgrid where batch = 'p2'").isNull(), true);
        // The total is the sum of the stored lines: 210 less 50 to the customer.
        QCOMPARE(saletest::recpts("ASHA (I) 2"), 160.0);
        // A customer who is not in-patient leaves the mark unset; no discount is stored as 0.
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p2,7", 10, 1)})), QStringLiteral("A2"));
        QVERIFY(m_db->scalar("select tran_denied from salemain where seriesno = 'A2'").isNull());
        QCOMPARE(m_db->scalar("select discount from salemain where seriesno = 'A2'").toString(), QStringLiteral("0"));
    }

    void stockCutAtSave_data()
    {
        // Every quantity asked becomes a line for the same batch of 20. kept is what each line
        // ends with, and shownStock lists the stock reported for each line that had to be cut, so
        // it is shorter than asked when a line fits.
        QTest::addColumn<QList<double>>("asked");
        QTest::addColumn<QList<double>>("kept");
        QTest::addColumn<QList<double>>("shownStock");
        QTest::newRow("equal to the stock") << QList<double>{20} << QList<double>{20} << QList<double>{};
        QTest::newRow("above the stock") << QList<double>{25} << QList<double>{20} << QList<double>{20};
        // The lines are cut one after the other against what is still there. The first takes 15 of
        // 20, so the second finds 5, is cut from 15 to 5 and reports 5.
        QTest::newRow("second line sees the first") << QList<double>{15, 15} << QList<double>{15, 5} << QList<double>{5};
        // The sale still goes through with a line cut to quantity 0 and amount 0.00, although a
        // typed quantity of 0 is refused. The check of the lines therefore has to look at the
        // quantities asked, not at those left after the cut.
        QTest::newRow("nothing left: kept 0") << QList<double>{20, 3} << QList<double>{20, 0} << QList<double>{0};
    }
    void stockCutAtSave()
    {
        QFETCH(QList<double>, asked);
        QFETCH(QList<double>, kept);
        QFETCH(QList<double>, shownStock);
        QList<InvoiceLine> lines;
        for (double q : asked)
            lines << line("P1", "PARACETAMOL", "p1,7", 10, q);
        Invoice inv = saletest::invoice("A", kCust, lines);
        // saveNew is called directly because it changes the invoice passed to it. The loop below
        // reads the cut quantities and the amounts that follow from them out of inv, which is how
        // a caller can show what was really sold.
        const SaveResult r = saveNew(inv);
        QCOMPARE(r.status, SaveResult::Saved);
        QList<double> shown;
        for (const StockCut &c : r.cuts) {
            QCOMPARE(c.medname, QStringLiteral("PARACETAMOL"));
            shown << c.stock;
        }
        QCOMPARE(shown, shownStock);
        double total = 0;
        for (int i = 0; i < kept.size(); ++i) {
            QCOMPARE(inv.lines[i].num(ColQty), kept[i]);
            QCOMPARE(inv.lines[i].text(ColAmount), util::amount(10 * kept[i]));
            total += 10 * kept[i];
        }
        // The same quantity has to appear in three places: the batch's issues, the stored lines
        // and, times the rate of 10, the sale's total. The start value 0.0 keeps the sum a double;
        // with an int the fractions would be lost.
        QCOMPARE(saletest::issues("P1", "p1", 7), std::accumulate(kept.begin(), kept.end(), 0.0));
        QCOMPARE(m_db->scalar("select totamt from salemain").toDouble(), total);
        QCOMPARE(m_db->scalar("select sum(qty) from salegrid").toDouble(), std::accumulate(kept.begin(), kept.end(), 0.0));
        // The day's kept sums hold the stored total, the cut one, not the
        // one the window asked for.
        QCOMPARE(m_db->scalar("select count(*) from daysums").toInt(), 1);
        QCOMPARE(m_db->scalar("select sales from daysums where mtd = 20260310").toDouble(), total);
        QCOMPARE(m_db->scalar("select othersales from daysums where mtd = 20260310").toDouble(), total);
    }

    // The sale stores whole quantities. A line whose quantity has a fraction
    // (one the cell editor never takes) is refused, new or updated, with
    // nothing written and nothing rounded; a quantity cut at the save to a
    // batch whose stock has a fraction keeps the whole units the batch holds.
    void quantitiesStoredWhole()
    {
        const QString notWhole = QStringLiteral("The Quantity in the 1 Row is not a whole number. Verify");
        // Built with a whole quantity and then changed by hand. The amount is worked out again for
        // 1.5 pieces, so the fraction is the only thing wrong with the line and the refusal cannot
        // come from an amount that does not fit.
        Invoice half = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p2,7", 27, 2, 12.5)});
        half.lines[0].set(ColQty, QStringLiteral("1.5"));
        half.lines[0].set(ColAmount, util::amount(lineAmount(27, 1.5, 12.5)));
        // The line editor's check lets the fraction pass, so it is the save and the update that
        // have to stop it.
        QCOMPARE(sales::checkRow(half.lines[0]), 99);
        QStringList before = snapshot();
        SaveResult r = saveNew(half);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, notWhole);
        QCOMPARE(r.refusal.row, 1);
        QCOMPARE(r.refusal.col, int(ColQty));
        QCOMPARE(snapshot(), before);
        // A stored invoice changed to a fraction: refused the same.
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p2,7", 27, 2, 12.5)})),
                 QStringLiteral("A1"));
        before = snapshot();
        // With a public number in its header the same invoice now stands for the stored A1. The
        // snapshot was taken again after A1 was saved, because the refused update must leave that
        // sale as it is.
        half.header.seriesno = QStringLiteral("A1");
        r = sales::update(half);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, notWhole);
        QCOMPARE(snapshot(), before);
        // Batch p1 holds 2.5 (20 bought, 17.5 gone back): 3 asked, 2 kept.
        m_db->exec("update purgrid set \"return\" = 17.5 where batch = 'p1'");
        Invoice cut = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
        r = saveNew(cut);
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(r.cuts.size(), 1);
        // The cut reports the 2 whole pieces that can be sold, not the 2.5 the batch holds. The
        // half stays in stock, as the 0.5 checked below shows, and the amount follows the cut
        // quantity: 2 x 10 = 20.00.
        QCOMPARE(r.cuts[0].stock, 2.0);
        QCOMPARE(r.cuts[0].kept, 2.0);
        QCOMPARE(cut.lines[0].text(ColQty), QStringLiteral("2"));
        QCOMPARE(cut.lines[0].text(ColAmount), QStringLiteral("20.00"));
        QCOMPARE(m_db->scalar("select qty from salegrid where sinvno = 'A2'").toDouble(), 2.0);
        QCOMPARE(saletest::issues("P1", "p1", 7), 2.0);
        QCOMPARE(stockOf("p1,7"), 0.5);
        QCOMPARE(m_db->scalar("select totamt from salemain where seriesno = 'A2'").toDouble(), 20.0);
    }

    // ------------------------------------------------------------ stock through save, update, delete

    void stockOfTwoBatchesThroughSaveUpdateDelete()
    {
        // The lines come to 40 + 60 + 12 = 112, and less the discount of 10 the customer's total
        // is 102. Two batches of one medicine are used so that stock booked by medicine instead of
        // by batch would be noticed.
        Invoice inv = saletest::invoice("A", kCust,
                                        {line("P1", "PARACETAMOL", "p1,7", 10, 4), line("P1", "PARACETAMOL", "p2,7", 10, 6),
                                         line("A1", "AMOXYCILLIN", "a1,8", 6, 2)},
                                        "Credit", 10);
        QCOMPARE(saveOk(inv), QStringLiteral("A1"));
        QCOMPARE(stockOf("p1,7"), 16.0);
        QCOMPARE(stockOf("p2,7"), 44.0);
        QCOMPARE(saletest::recpts(kCust), 100.0 + 12 - 10);

        // Update: more of p1, none of p2 any more, amoxycillin unchanged.
        Invoice changed = saletest::invoice("A", kCust,
                                            {line("P1", "PARACETAMOL", "p1,7", 10, 9), line("A1", "AMOXYCILLIN", "a1,8", 6, 2)},
                                            "Credit", 10);
        // The number is given in small letters with a blank after it, and must still find A1 and
        // come back as A1.
        changed.header.seriesno = QStringLiteral("a1 ");
        const SaveResult u = update(changed);
        QCOMPARE(u.status, SaveResult::Saved);
        QCOMPARE(u.seriesno, QStringLiteral("A1"));
        QCOMPARE(u.invno, 1);
        // The update counts from the stock without the old sale: p1 had 20, now gives 9 and keeps
        // 11. p2 is no longer on the invoice and gets its 6 back. Taking 9 from the 16 left by the
        // first save would give 7.
        QCOMPARE(stockOf("p1,7"), 11.0);
        QCOMPARE(stockOf("p2,7"), 50.0);
        QCOMPARE(saletest::issues("A1", "a1", 8), 2.0);
        // The old net amount is replaced, not added to: 90 + 12 - 10 = 92, where keeping the
        // earlier 102 as well would give 194.
        QCOMPARE(saletest::recpts(kCust), 90.0 + 12 - 10);
        QCOMPARE(m_db->count("salemain"), 1);
        // The three old lines have made way for the two new ones under the same internal and
        // public number. The series counter gains no row and the deletion log stays empty, so an
        // update must not look like a deletion followed by a new sale.
        QCOMPARE(m_db->count("salegrid", "invno = 1 and sinvno = 'A1'"), 2);
        QCOMPARE(m_db->count("tblSeriesA"), 1);
        QCOMPARE(m_db->count("deldet"), 0);

        // Delete: everything back, logged, the series row stays.
        const RemoveResult d = remove(QStringLiteral("A1"), QStringLiteral("clerk"));
        QCOMPARE(d.status, RemoveResult::Removed);
        QCOMPARE(stockOf("p1,7"), 20.0);
        QCOMPARE(stockOf("p2,7"), 50.0);
        QCOMPARE(saletest::issues("A1", "a1", 8), 0.0);
        QCOMPARE(saletest::recpts(kCust), 0.0);
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid"), 0);
        // The log entry names the document, who deleted it and the day of the deletion. That is
        // today's date, not the sale's date of 2026-03-10.
        QCOMPARE(m_db->count("deldet", "transtype = 'SAL' and transid = 'A1' and logger = 'clerk' and mtd = ?",
                             {util::mtd(QDate::currentDate())}),
                 1);
        // This row keeps A1 from being given out a second time. In updateAfterAnotherWorkstation
        // the series rows are deleted as well, and the next sale there does become A1 again.
        QCOMPARE(m_db->count("tblSeriesA"), 1);
        // The next invoice takes internal number 1 again, and a new public number.
        Invoice next = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 1)});
        QCOMPARE(saveOk(next), QStringLiteral("A2"));
        QCOMPARE(m_db->scalar("select invno from salemain").toInt(), 1);
    }

    // ------------------------------------------------------------ refusals change nothing

    void refusals_data()
    {
        // kind is a word that the test below turns into one change to an otherwise good invoice.
        // message is the refusal expected for it, the same for a new sale and for an update.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing cell") << "missing" << "The Date in the 1 Row is Empty. Verify";
        QTest::newRow("discount without reason") << "discount" << "Please Enter the Reason for the Discount";
        QTest::newRow("expired batch") << "expired" << "Invalid Expiry Date. Medcine is expired as on date";
        QTest::newRow("sale type Select") << "select" << "Sale Type cannot be empty";
        // The invoice comes to 3 x 10 = 30.00 and the discount is 30.01, the smallest step above
        // it. A discount equal to the total is allowed, as discountUpToTheTotal shows.
        QTest::newRow("discount above the total") << "abovetotal" << kDiscountAboveTotal;
        // A stored invoice keeps its customer: only a new one is refused.
        QTest::newRow("customer not added") << "customer" << "Customer not found. Please Verify";
        // RAVI 1 exists, but as Others and not as VOSK. Accepting the name alone would let a
        // customer buy at another type's price.
        QTest::newRow("customer of another type") << "othertype" << "Customer not found. Please Verify";
        QTest::newRow("no such purchase line") << "batch" << "The Batch in the 1 Row is not in the Purchase Details. Verify";
        QTest::newRow("no series") << "series" << "Please fill in all the details";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // The batch expires in 02/2026, the month before the invoices' sale date of 2026-03-10. It
        // has stock, so nothing but its date can be the reason for the refusal.
        saletest::addBatch(9, "P1", "PARACETAMOL", "old", 5, "02/2026");
        // A saved invoice that the update variant changes.
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        const bool newOnly = kind == "customer" || kind == "othertype";
        // Each fault is tried on a new sale and then on an update of A1, except the customer
        // faults, which only stop a new one. The snapshot is taken again in each pass, just before
        // the call.
        for (bool asUpdate : newOnly ? QList<bool>{false} : QList<bool>{false, true}) {
            Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
            if (kind == "missing")
                inv.lines[0].set(ColExpiry, "");
            else if (kind == "discount")
                inv.header.discount = 5, inv.header.discountRemark = "  ";
            else if (kind == "abovetotal")
                inv.header.discount = 30.01, inv.header.discountRemark = "regular";
            else if (kind == "expired")
                inv.lines[0] = line("P1", "PARACETAMOL", "old,9", 10, 1, 0, "02/2026");
            else if (kind == "select")
                inv.header.saltype = "Select";
            else if (kind == "customer")
                inv.header.cusname = "SOMEONE";
            else if (kind == "othertype")
                inv.header.custype = "VOSK";
            else if (kind == "batch")
                inv.lines[0].set(ColBatch, "p1,99");
            else if (kind == "series")
                inv.header.series = "D";
            // The public number decides which sale an update changes; for a new sale it stays
            // empty and is given by the save.
            inv.header.seriesno = asUpdate ? QStringLiteral("A1") : QString();
            const QStringList before = snapshot();
            const SaveResult r = asUpdate ? update(inv) : saveNew(inv);
            QCOMPARE(r.status, SaveResult::Refused);
            QCOMPARE(r.refusal.text, message);
            QCOMPARE(snapshot(), before);
        }
    }

    void updateRefusedWithReceiptsReturnsOrStockShort_data()
    {
        // setup is SQL run after A1 has been saved. An empty setup means that the quantity asked
        // is itself the fault.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("money receipt") << "insert into receipt (voucherno, invno, amount) values (1, 'A1', 5)"
                                       << "CANNOT MODIFY THIS INVOICE";
        QTest::newRow("returned line") << "insert into saleretgrid (retno, billno, rqty) values (1, 'A1', 1)"
                                       << "CANNOT MODIFY THIS INVOICE";
        QTest::newRow("billed by the hospital") << "update salemain set tran_denied = 'yes'" << "CANNOT MODIFY THIS INVOICE";
        // 2 held plus 18 left: 21 is more than the batch has.
        QTest::newRow("quantity above stock") << "" << "Not Enough of Stock to Sale. You have 20 Only";
        // The stored sale is renamed to A9, so an update of A1 finds nothing. It must say so and
        // not store the invoice as a new one.
        QTest::newRow("no such invoice") << "update salemain set seriesno = 'A9'" << "Sale invoice does not exist";
    }
    void updateRefusedWithReceiptsReturnsOrStockShort()
    {
        QFETCH(QString, setup);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        if (!setup.isEmpty())
            m_db->exec(setup);
        // Unlike a new sale, an update is not cut to the stock but refused. A1 holds 2 and 18 are
        // free, so 20 is the most it may ask and 21 is one too many.
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 21)});
        inv.header.seriesno = QStringLiteral("A1");
        // When the setup supplies the reason, the quantity goes down to 3, which the stock covers,
        // so the refusal cannot come from the stock.
        if (!setup.isEmpty())
            inv.lines[0] = line("P1", "PARACETAMOL", "p1,7", 10, 3);
        const QStringList before = snapshot();
        const SaveResult r = update(inv);
        QCOMPARE(r.status, SaveResult::Refused);
        QTEST(r.refusal.text, "message");
        QCOMPARE(snapshot(), before);
    }

    // Money received, goods returned or the hospital's bill refuse an update
    // before any fault of the window's contents is looked at.
    void updateRefusedFirstWhenItCannotBeModified_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("fault");
        const QStringList setups{"insert into receipt (voucherno, invno, amount) values (1, 'A1', 5)",
                                 "insert into saleretgrid (retno, billno, rqty) values (1, 'A1', 1)",
                                 "update salemain set tran_denied = 'yes'"};
        const QStringList names{"receipt", "return", "billed"};
        // Pairs each of the three blocking conditions with each of five faults, which makes 15
        // rows. A fault that was looked at first would bring its own message and fail its row.
        for (int i = 0; i < setups.size(); ++i)
            for (const char *fault : {"missing cell", "discount without reason", "discount above the total",
                                      "quantity above stock", "sale type Select"})
                QTest::newRow(qPrintable(names[i] + ", " + fault)) << setups[i] << QString(fault);
    }
    void updateRefusedFirstWhenItCannotBeModified()
    {
        QFETCH(QString, setup);
        QFETCH(QString, fault);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        // Before the setup runs, nothing stands in the way of changing the sale. This shows that
        // the refusal found later comes from the setup alone, and that the number is found in
        // small letters too.
        QVERIFY(!modifyRefusal("a1"));
        m_db->exec(setup);
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
        inv.header.seriesno = QStringLiteral("a1");
        // Every branch puts in a fault that has a message of its own when the invoice may be
        // modified. The test expects none of those messages, only the one that the invoice cannot
        // be modified.
        if (fault == "missing cell")
            inv.lines[0].set(ColExpiry, "");
        else if (fault == "discount without reason")
            inv.header.discount = 5, inv.header.discountRemark.clear();
        else if (fault == "discount above the total")
            inv.header.discount = 100;
        else if (fault == "quantity above stock")
            inv.lines[0] = line("P1", "PARACETAMOL", "p1,7", 10, 99);
        else
            inv.header.saltype = "Select";
        const QStringList before = snapshot();
        const SaveResult r = update(inv);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, QStringLiteral("CANNOT MODIFY THIS INVOICE"));
        QCOMPARE(r.refusal.title, QStringLiteral("KELTO-TARVELA"));
        // modifyRefusal gives the same answer as the update without needing the invoice's
        // contents, so a caller can ask it beforehand. The two must agree, or one would allow what
        // the other refuses.
        QVERIFY(modifyRefusal("A1"));
        QCOMPARE(modifyRefusal("A1")->text, QStringLiteral("CANNOT MODIFY THIS INVOICE"));
        QCOMPARE(snapshot(), before);
    }

    // An invoice whose customer row no longer has its name and type (renamed
    // or retyped in the master) is updated all the same: its lines and stock
    // follow, and a customer total is changed only where the name finds a row.
    void updateWithoutTheCustomerRowGoesOn_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("customer"); // the row whose total is read afterwards
        QTest::addColumn<double>("total");
        // The customer's total follows the name alone once a sale is stored. With only the type
        // changed the row is still found, and the total goes from 20 to 30. With the name changed
        // no row matches, so RAVI ONE keeps the 20 from the first save.
        QTest::newRow("type changed") << "update customer set custype = 'VOSK' where cusname = 'RAVI 1'" << kCust << 30.0;
        QTest::newRow("name gone") << "update customer set cusname = 'RAVI ONE' where cusname = 'RAVI 1'"
                                   << QStringLiteral("RAVI ONE") << 20.0;
    }
    void updateWithoutTheCustomerRowGoesOn()
    {
        QFETCH(QString, setup);
        QFETCH(QString, customer);
        QFETCH(double, total);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        m_db->exec(setup);
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
        inv.header.seriesno = QStringLiteral("A1");
        const SaveResult r = update(inv);
        QCOMPARE(r.status, SaveResult::Saved);
        // These checks are the same for both rows: the sale, its line and the stock of p1 (20 - 3
        // = 17) take the new quantity whether or not a customer row was found.
        QCOMPARE(m_db->scalar("select totamt from salemain where seriesno = 'A1'").toDouble(), 30.0);
        QCOMPARE(m_db->scalar("select qty from salegrid where sinvno = 'A1'").toDouble(), 3.0);
        QCOMPARE(stockOf("p1,7"), 17.0);
        QCOMPARE(saletest::recpts(customer), total);
    }

    // A discount takes the net down to 0 at most; the stock cut of a save is
    // counted, and a refusal leaves everything as it was.
    void discountUpToTheTotal()
    {
        // The discount equals the total of 2 x 10 = 20, the highest allowed, so the sale is stored
        // and adds 0 to the customer.
        Invoice whole = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)}, "Credit", 20);
        QCOMPARE(saveOk(whole), QStringLiteral("A1"));
        QCOMPARE(saletest::recpts(kCust), 0.0);
        // 25 asked of the 18 left: the cut total 180.00 is below the discount of 200.
        Invoice cut = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 25)}, "Credit", 200);
        const QStringList before = snapshot();
        const SaveResult r = saveNew(cut);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, QLatin1String(kDiscountAboveTotal));
        QCOMPARE(r.refusal.title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(snapshot(), before);
        // A refused save must not leave a number in the invoice, as it could then pass for a
        // stored sale. Nor is a number used up: the next good save gets A2.
        QVERIFY(cut.header.seriesno.isEmpty());
        // 18 pieces at 10 make 180, so this discount is exactly the cut total and passes. The
        // total before the cut, 250, would have let the 200 through as well, so the limit has to
        // be checked after the cut.
        cut.header.discount = 180;
        QCOMPARE(saveOk(cut), QStringLiteral("A2"));
        QCOMPARE(saletest::recpts(kCust), 0.0);
    }

    // Names and types are matched as the customer master holds them, whatever
    // the letter case of either side.
    void customerMatchedWithoutRegardToCase()
    {
        // The row holds a mixed-case name and a type in small letters, while the sale below uses
        // capitals for the name and Out-Patient for the type. The totals are read by cusid, so the
        // check itself does not depend on how names are matched.
        m_db->exec("insert into customer (cusname, cusid, custype) values ('Meena Rao 5', 5, 'out-patient')");
        QCOMPARE(customerNames("Out-Patient"), QStringList{"Meena Rao 5"});
        QVERIFY(customerExists("MEENA RAO 5", "Out-Patient"));
        Invoice inv = saletest::invoice("A", "MEENA RAO 5", {line("P1", "PARACETAMOL", "p1,7", 10, 2)}, "Credit", 0,
                                        "Out-Patient");
        QCOMPARE(saveOk(inv), QStringLiteral("A1"));
        QCOMPARE(m_db->scalar("select recpts from customer where cusid = 5").toDouble(), 20.0);
        inv.header.seriesno = "A1";
        inv.lines[0] = line("P1", "PARACETAMOL", "p1,7", 10, 3);
        QCOMPARE(update(inv).status, SaveResult::Saved);
        // The update has to find the same row again to take back the old 20 and add the new 30. If
        // only one of the two steps matched without regard to case, the total would be 10 or 50.
        QCOMPARE(m_db->scalar("select recpts from customer where cusid = 5").toDouble(), 30.0);
    }

    // The doctor is stored without the blanks typed around the name.
    void doctorStoredTrimmed()
    {
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)});
        inv.header.docname = "  DR RAO  ";
        QCOMPARE(saveOk(inv), QStringLiteral("A1"));
        QCOMPARE(m_db->scalar("select docname from salemain").toString(), QStringLiteral("DR RAO"));
        inv.header.seriesno = "A1";
        inv.header.docname = " DR MEHTA ";
        QCOMPARE(update(inv).status, SaveResult::Saved);
        // The list of doctors comes from the stored sales. A1 was the only sale with DR RAO, so
        // once the update has replaced the name it is gone from the list.
        QCOMPARE(doctors(), QStringList{"DR MEHTA"});
    }

    // The doctors of every sale once each, in order with letters of either
    // case alike: a name typed in small letters sorts among the capitals, and
    // the same name in other letters is one doctor, as first saved. A sale
    // without a doctor adds none; an empty name comes first.
    void doctorsOnceEachInOrder()
    {
        // Three rules meet here. A plain comparison of characters would put dr mehta after DR ZED,
        // since small letters come after capitals. Sales 2 and 3 name one doctor, kept as dr mehta
        // from the lower number; sales 1 and 7 likewise give DR ZED. The null of sale 4 is
        // dropped, while the empty text of sale 5 counts as a name.
        const QList<QVariantList> sales{{1, "A1", "DR ZED"}, {2, "A2", "dr mehta"}, {3, "A3", "DR MEHTA"},
                                        {4, "A4", QVariant()}, {5, "A5", ""},         {6, "A6", "DR ABE"},
                                        {7, "A7", "Dr Zed"}};
        for (const QVariantList &s : sales)
            m_db->exec("insert into salemain (invno, seriesno, docname) values (?, ?, ?)", s);
        QCOMPARE(doctors(), (QStringList{"", "DR ABE", "dr mehta", "DR ZED"}));
    }

    void updateUpToTheHeldQuantityPasses()
    {
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        // What the invoice already holds counts as available to it: 2 held and 18 free make 20.
        // The update to 20 therefore passes and leaves the batch at 0, while 21 is refused in the
        // test of refused updates.
        QCOMPARE(heldQuantity("a1", "P1", "p1,7"), 2.0);
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 20)});
        inv.header.seriesno = QStringLiteral("A1");
        QCOMPARE(update(inv).status, SaveResult::Saved);
        QCOMPARE(stockOf("p1,7"), 0.0);
    }

    void deleteRefusals_data()
    {
        // number is what is passed to remove, and setup is SQL run after A1 is stored. In the
        // first two rows the number matches no sale, and the A1 that does exist must stay
        // untouched.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("New") << "New" << "" << "Sale invoice does not exist";
        QTest::newRow("unknown number") << "A7" << "" << "Sale invoice does not exist";
        QTest::newRow("returned line") << "A1" << "insert into saleretgrid (retno, billno, rqty) values (1, 'A1', 1)"
                                       << "Sales Return Exits for the Selected Slip. Cannot Delete";
        QTest::newRow("money receipt") << "A1" << "insert into receipt (voucherno, invno, amount) values (1, 'A1', 5)"
                                       << "Receipt Exits for the Selected Slip. Cannot Delete";
        QTest::newRow("billed by the hospital") << "A1" << "update salemain set tran_denied = 'yes'"
                                                << "Can not delete the saleslip as medicine bill already made in HMS";
    }
    void deleteRefusals()
    {
        QFETCH(QString, number);
        QFETCH(QString, setup);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        if (!setup.isEmpty())
            m_db->exec(setup);
        // Taken after the setup, so that its changes belong to the state that the refused deletion
        // must leave in place.
        const QStringList before = snapshot();
        const RemoveResult r = remove(number, QStringLiteral("clerk"));
        QCOMPARE(r.status, RemoveResult::Refused);
        QTEST(r.refusal.text, "message");
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ a failure part-way

    void errorMidWriteLeavesTheDatabaseAsItWas()
    {
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        // The second line of any write fails at the database.
        fixture::plantFailingTrigger("fail_amox", "insert", "salegrid", "new.medcode = 'A1'", "disk full");
        const QStringList before = snapshot();
        // The first line, of P1, does not set off the trigger, but the second, of A1, does. The
        // write is thus broken off halfway, and what was done for the first line has to be undone
        // in all tables.
        Invoice inv = saletest::invoice("A", kCust,
                                        {line("P1", "PARACETAMOL", "p2,7", 10, 3), line("A1", "AMOXYCILLIN", "a1,8", 6, 1)});
        SaveResult r = saveNew(inv);
        // An error from the database is reported as Failed with the database's own text in error,
        // unlike a Refused, whose message for the user is in refusal.
        QCOMPARE(r.status, SaveResult::Failed);
        QVERIFY(r.error.contains("disk full"));
        QCOMPARE(snapshot(), before);
        inv.header.seriesno = QStringLiteral("A1");
        // The update fails at the same line. The stored A1, its stock and the customer's total
        // must all be back as they were, not left without the lines that were being replaced.
        r = update(inv);
        QCOMPARE(r.status, SaveResult::Failed);
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ load

    void loadByPublicNumber()
    {
        QCOMPARE(saveOk(saletest::invoice("A", kCust,
                                          {line("P1", "PARACETAMOL", "p1,7", 12.5, 1), line("P1", "PARACETAMOL", "p2,7", 10, 3, 5),
                                           line("A1", "AMOXYCILLIN", "a1,8", 4, 2)})),
                 QStringLiteral("A1"));
        const auto inv = load(QStringLiteral(" a1 "));
        QVERIFY(inv);
        QCOMPARE(inv->header.value("cusname").toString(), kCust);
        QCOMPARE(inv->header.value("saledate").toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(inv->lines.size(), 3);
        // The cells stand in column order: an unused first cell, code, name, batch with bill,
        // rate, expiry, CST, VAT, quantity and amount. The rate comes back as the stored number,
        // 12.5, while the amount has two decimals, 12.50.
        QCOMPARE(inv->lines[0].cells, (QStringList{"", "P1", "PARACETAMOL", "p1,7", "12.5", "06/2031", "2", "0", "1", "12.50"}));
        QCOMPARE(inv->lines[1].text(ColBatch), QStringLiteral("p2,7"));
        QCOMPARE(inv->lines[2].text(ColCode), QStringLiteral("A1"));
        // An unknown number and an empty one both give no invoice, so the result has to be tested
        // before it is used.
        QVERIFY(!load(QStringLiteral("A2")));
        QVERIFY(!load(QString()));
        QCOMPARE(seriesNumbers().toStringList(), QStringList{"A1"});
    }

    // ------------------------------------------------------------ the F1 list read as shown

    // 1,000 invoices (numbers 3, 6, 9, ...: the keys have gaps), every
    // seventh without a public number; the list reads a page as it opens and
    // the rest as it is scrolled or searched, and ends as the whole reading.
    void seriesListReadAsShown()
    {
        {
            // One transaction around all inserts, so that they are committed together at the end
            // instead of one by one.
            db::Transaction tx;
            for (int i = 1; i <= 1000; ++i)
                db::exec(QStringLiteral("insert into salemain (invno, seriesno) values (?, ?)"),
                         {3 * i, i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("A%1").arg(i))});
            tx.commit();
        }
        const QStringList whole = seriesNumbers().toStringList();
        // Sales without a public number are left out: 1000 less 142 is 858. The list runs from the
        // latest sale down, so A1000 stands first and A1 last.
        QCOMPARE(whole.size(), 1000 - 1000 / 7);
        QCOMPARE(whole.first(), QStringLiteral("A1000"));

        QComboBox box;
        box.setEditable(true);
        box.setCompleter(nullptr); // as the windows' boxes: no completion
        ui::fillLongList(&box, seriesNumberRows());
        auto *model = qobject_cast<ui::TextListModel *>(box.model());
        QVERIFY(model);
        QCOMPARE(box.count(), ui::TextListModel::kPage);
        QCOMPARE(box.currentText(), QStringLiteral("A1000"));
        // Only the first page is in the box so far and the model says there is more. The searches
        // below must therefore read on by themselves to find later numbers.
        QVERIFY(model->canFetchMore({}));

        // Letters typed jump to the first item that starts with them, in
        // either case, the rows up to it read; an item not read yet is found.
        struct Sought {
            QString text;
            Qt::MatchFlags flags;
        };
        // Expected finds include A999 for a99 at index 1, just after A1000, and A129 for A12 at
        // index 747, so one lies in the first rows and the other far down. In A1_ the underscore
        // has to be taken as itself: as the one-character wildcard of SQL's LIKE it would match
        // A1000.
        const QList<Sought> cases{{"a99", Qt::MatchStartsWith | Qt::MatchWrap},
                                  {"A12", Qt::MatchStartsWith | Qt::MatchWrap},
                                  {"a2", Qt::MatchFixedString},
                                  {"A2", Qt::MatchExactly | Qt::MatchCaseSensitive},
                                  {"a2", Qt::MatchExactly | Qt::MatchCaseSensitive},
                                  {"A7", Qt::MatchExactly}, // no public number
                                  {"B", Qt::MatchStartsWith | Qt::MatchWrap},
                                  {"A1_", Qt::MatchStartsWith}};
        for (const Sought &c : cases) {
            // Filled anew for every search, so each starts with a single page read and the count
            // afterwards shows how far that search alone went.
            ui::fillLongList(&box, seriesNumberRows());
            // Works out the right answer from the complete list, by a plain walk to the first
            // match, so the result does not depend on the page-wise reading being tested.
            int expected = -1;
            for (int i = 0; i < whole.size() && expected < 0; ++i) {
                // The kind of match sits in the low four bits of the flags. MatchExactly is 0
                // there and cannot be tested as a single bit, so the bits are masked out and
                // compared. An exact match always regards letter case, even without the flag for
                // it.
                const bool exact = (c.flags & 0x0F) == Qt::MatchExactly;
                const Qt::CaseSensitivity cs = exact || (c.flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
                const bool whole_ = exact || (c.flags & 0x0F) == Qt::MatchFixedString;
                if (whole_ ? whole.at(i).compare(c.text, cs) == 0 : whole.at(i).startsWith(c.text, cs))
                    expected = i;
            }
            QCOMPARE(box.findText(c.text, c.flags), expected);
            if (expected >= 0)
                QCOMPARE(box.itemText(expected), whole.at(expected));
            // Read up to the item found; a number of another case only
            // (the exact "a2") is read up to as well, then passed over.
            int readTo = expected;
            if (readTo < 0 && (c.flags & 0x0F) == Qt::MatchExactly)
                readTo = int(whole.indexOf(c.text.toUpper()));
            // The box holds the first page or, if the item lies further down, precisely the rows
            // up to it. A search that finds nothing, such as B or A7, leaves it at the first page
            // and does not read the whole list.
            QCOMPARE(box.count(), std::max<int>(ui::TextListModel::kPage, readTo + 1));
        }
        // A search from the middle wraps to the first rows.
        ui::fillLongList(&box, seriesNumberRows());
        // With no flags given, match looks for the start of the text and wraps round. The only
        // A1000 is in row 0, above the starting row 10, so it can be found only by wrapping.
        const QModelIndexList wrapped = model->match(model->index(10, 0), Qt::DisplayRole, QStringLiteral("A1000"));
        QCOMPARE(wrapped.size(), 1);
        QCOMPARE(wrapped.first().row(), 0);

        // Scrolled to its end, the list holds every number in order.
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList read;
        for (int i = 0; i < box.count(); ++i)
            read << box.itemText(i);
        QCOMPARE(read, whole);
    }

    // Put before the list again (the money receipt's F1 twice): both runs end
    // whole, in order, the first still partly read when the second comes.
    void seriesListPutBeforeItself()
    {
        {
            db::Transaction tx;
            for (int i = 1; i <= 600; ++i)
                db::exec(QStringLiteral("insert into salemain (invno, seriesno) values (?, ?)"),
                         {i, QStringLiteral("B%1").arg(i)});
            tx.commit();
        }
        // The complete list from B600 down to B1, read in one go, is the measure for both runs
        // that the box will hold.
        const QStringList whole = seriesNumbers().toStringList();
        QComboBox box;
        box.setEditable(true);
        box.setCompleter(nullptr); // as the windows' boxes: no completion
        ui::insertIntoLongList(&box, seriesNumberRows());
        QCOMPARE(box.currentIndex(), 0);
        box.setCurrentIndex(3);
        // The new run goes in front with its first page, so the chosen item moves down by one page
        // and stays the same number, B597. The box must not jump to another item when rows come in
        // above it.
        ui::insertIntoLongList(&box, seriesNumberRows());
        QCOMPARE(box.count(), 2 * ui::TextListModel::kPage);
        QCOMPARE(box.currentIndex(), ui::TextListModel::kPage + 3);
        // B1 is the last number of the run in front, at index 599. To reach it, the rest of that
        // run has to be read in ahead of the older run's rows, not at the end of the box.
        QCOMPARE(box.currentText(), whole.at(3));
        // The last run's 601st row is found after the first run's rows.
        QCOMPARE(box.findText(QStringLiteral("B1")), whole.size() - 1);
        auto *model = box.model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList read;
        for (int i = 0; i < box.count(); ++i)
            read << box.itemText(i);
        QCOMPARE(read, whole + whole);
        // Many rows have come in above the chosen item since it was picked, and it must still be
        // the same number.
        QCOMPARE(box.currentText(), whole.at(3));
        // Clearing the box must also drop the rows not yet read. Otherwise the model would go on
        // offering them and an emptied box could fill up again.
        box.clear();
        QCOMPARE(box.count(), 0);
        QVERIFY(!model->canFetchMore({}));
    }

    // ------------------------------------------------------------ four workstations

    void fourWorkstationsSavingInOneSeries()
    {
        const QString path = m_db->path();
        constexpr int perStation = 8;
        std::atomic<int> failures{0};
        // The body of one workstation's thread. It opens its own connection, since Qt allows a
        // connection to be used only in the thread that made it. Failures are counted in an atomic
        // and compared after the threads end. A cut counts as a failure too, as there is stock
        // enough for all.
        auto station = [&](const QString &name, double qty) {
            {
                QSqlDatabase d = db::openConnection(name, path);
                for (int i = 0; i < perStation; ++i) {
                    Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p2,7", 1, qty)});
                    const SaveResult r = saveNew(inv, d);
                    if (r.status != SaveResult::Saved || !r.cuts.isEmpty())
                        ++failures;
                }
                d.close();
            }
            // The connection object went out of scope with the block above. Qt requires that none
            // is left in use when a connection is removed by name.
            QSqlDatabase::removeDatabase(name);
        };
        // The stations sell 8 x (1 + 2 + 3 + 4) = 80 pieces in all, more than the 50 that p2 has
        // from stock(). With 1000 no sale needs to be cut.
        m_db->exec("update purgrid set qty = 1000 where batch = 'p2'");
        QList<QThread *> threads;
        for (int s = 0; s < 4; ++s)
            threads << QThread::create(station, QStringLiteral("station%1").arg(s), double(s + 1));
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            // The threads use this function's variables by reference, so they have to end before
            // it does. The wait is limited to two minutes so that stations blocking each other
            // fail the test instead of hanging it.
            QVERIFY(t->wait(120000));
            delete t;
        }
        QCOMPARE(failures.load(), 0);
        QCOMPARE(m_db->count("salemain"), 4 * perStation);
        // 32 sales with 32 different public numbers and a highest counter of 32 mean that none was
        // given twice and none was skipped.
        QCOMPARE(m_db->scalar("select count(distinct seriesno) from salemain").toInt(), 4 * perStation);
        QCOMPARE(m_db->scalar("select max(fldid) from tblSeriesA").toInt(), 4 * perStation);
        QCOMPARE(m_db->scalar("select count(distinct invno) from salemain").toInt(), 4 * perStation);
        // At a rate of 1 the pieces sold and the amount owed are the same number, 80. If two
        // stations had read the same old value and both written it back increased, one of the sums
        // would fall short.
        QCOMPARE(saletest::issues("P1", "p2", 7), double(perStation * (1 + 2 + 3 + 4)));
        QCOMPARE(saletest::recpts(kCust), double(perStation * (1 + 2 + 3 + 4)));
    }

    // ------------------------------------------------------------ update of the invoice shown

    // Invoice A1 shown here (its fingerprint kept as the window keeps it),
    // then touched by another workstation before UPDATE here: a change of the
    // invoice itself, or another sale stored under its number, is never
    // replaced unseen (no table changes at all); what other documents move
    // on it or its batches is no change of it.
    void updateAfterAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("meanwhile"); // SQL on the other connection, or a word for a whole document
        QTest::addColumn<QString>("expected");
        QTest::newRow("lines changed") << "update" << "ChangedElsewhere";
        QTest::newRow("discount changed") << "update salemain set discount = 5, discountRemark = 'staff' "
                                             "where seriesno = 'A1'"
                                          << "ChangedElsewhere";
        QTest::newRow("gone") << "delete" << "ChangedElsewhere";
        QTest::newRow("number taken by another sale") << "reuse" << "ChangedElsewhere";
        QTest::newRow("another sale from its batch") << "sale" << "Saved";
        // The fingerprint leaves tran_denied out, so a mark set meanwhile does not count as a
        // change of the invoice. The value used is no, as yes would refuse the update for another
        // reason.
        QTest::newRow("hospital system's mark") << "update salemain set tran_denied = 'no' where seriesno = 'A1'"
                                                << "Saved";
        QTest::newRow("nothing") << "" << "Saved";
    }
    void updateAfterAnotherWorkstation()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, expected);
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        // Taken before the other workstation acts; it stands for the state the user is looking at.
        // The update below passes it on, so the core can compare it with what is stored by then.
        const doccore::Fingerprint shown = storedFingerprint(QStringLiteral("A1"));
        QVERIFY(!shown.isEmpty());
        const QString other = QStringLiteral("workstation2");
        {
            QSqlDatabase d = db::openConnection(other, m_db->path());
            if (meanwhile == QLatin1String("update")) {
                Invoice theirs = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 5)});
                theirs.header.seriesno = QStringLiteral("A1");
                QCOMPARE(update(theirs, d).status, SaveResult::Saved);
            } else if (meanwhile == QLatin1String("delete") || meanwhile == QLatin1String("reuse")) {
                QCOMPARE(remove(QStringLiteral("A1"), QStringLiteral("elsewhere"), d).status, RemoveResult::Removed);
                if (meanwhile == QLatin1String("reuse")) {
                    // A file whose series rows went (tidied by hand): the next
                    // sale of the series takes A1 again, for another customer.
                    db::exec(QStringLiteral("delete from tblSeriesA"), {}, d);
                    Invoice theirs = saletest::invoice("A", QStringLiteral("ASHA (I) 2"),
                                                       {line("A1", "AMOXYCILLIN", "a1,8", 6, 3)}, "Credit", 0,
                                                       QStringLiteral("In-Patient"));
                    const SaveResult r = saveNew(theirs, d);
                    QCOMPARE(r.status, SaveResult::Saved);
                    QCOMPARE(r.seriesno, QStringLiteral("A1"));
                }
            } else if (meanwhile == QLatin1String("sale")) {
                // A sale in another series takes 4 from the same batch and adds to the same
                // customer's total. Both rows change, but nothing of A1 itself does, so the update
                // must still be accepted.
                Invoice theirs = saletest::invoice("B", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 4)});
                QCOMPARE(saveNew(theirs, d).status, SaveResult::Saved);
            } else if (!meanwhile.isEmpty()) {
                db::exec(meanwhile, {}, d);
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(other);
        if (QTest::currentTestFailed())
            return;
        // Taken after the other workstation has finished, so the comparison shows that its work
        // survives a refused update.
        const QStringList before = snapshot();
        Invoice mine = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
        mine.header.seriesno = QStringLiteral("a1 ");
        const SaveResult r = update(mine, shown);
        // Turns the result into a word together with its message, so a failing row prints the
        // reason and not just a status number.
        QString got = r.status == SaveResult::Saved  ? QStringLiteral("Saved")
                      : r.status == SaveResult::Busy ? QStringLiteral("Busy")
                      : r.status == SaveResult::ChangedElsewhere ? QStringLiteral("ChangedElsewhere")
                      : r.status == SaveResult::Refused ? QStringLiteral("Refused: ") + r.refusal.text
                                                        : QStringLiteral("Failed: ") + r.error;
        QCOMPARE(got, expected);
        if (expected != QLatin1String("Saved")) {
            QCOMPARE(snapshot(), before);
            return;
        }
        QCOMPARE(m_db->scalar("select sum(qty) from salegrid where sinvno = 'A1'").toDouble(), 3.0);
        // The result carries the fingerprint of what was just stored, so a window can go on with
        // it without loading the invoice again.
        QCOMPARE(r.fingerprint, storedFingerprint(QStringLiteral("A1")));
    }

    // The window keeps what its own update stored: a second update and a
    // delete right after it go through; the fingerprint it showed before
    // its first update names an invoice no longer stored.
    void updateTwiceThenDeleteByOneWindow()
    {
        QCOMPARE(saveOk(saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 2)})), QStringLiteral("A1"));
        // load gives the fingerprint along with the invoice; this is the value a window holds
        // after opening it.
        const doccore::Fingerprint loaded = load(QStringLiteral("A1"))->fingerprint;
        Invoice inv = saletest::invoice("A", kCust, {line("P1", "PARACETAMOL", "p1,7", 10, 3)});
        inv.header.seriesno = QStringLiteral("A1");
        const SaveResult first = update(inv, loaded);
        QCOMPARE(first.status, SaveResult::Saved);
        QVERIFY(first.fingerprint != loaded);
        inv.lines = {line("P1", "PARACETAMOL", "p1,7", 10, 4)};
        const QStringList before = snapshot();
        // The first update made the loaded fingerprint out of date. Using it again is treated as a
        // change made elsewhere, even though the same window made that change.
        QCOMPARE(update(inv, loaded).status, SaveResult::ChangedElsewhere);
        QCOMPARE(snapshot(), before);
        // Goes through because it passes the fingerprint returned by the first update. Each
        // successful update gives a new one, which is the one to use for the next update or for
        // the delete.
        const SaveResult second = update(inv, first.fingerprint);
        QCOMPARE(second.status, SaveResult::Saved);
        QCOMPARE(saletest::issues("P1", "p1", 7), 4.0);
        QCOMPARE(saletest::recpts(kCust), 40.0);
        // The deletion takes the same kind of fingerprint as the update. Afterwards issues and the
        // customer's total are 0 again, so neither update left anything behind.
        QCOMPARE(remove(QStringLiteral("A1"), second.fingerprint, QStringLiteral("clerk")).status, RemoveResult::Removed);
        QCOMPARE(saletest::issues("P1", "p1", 7), 0.0);
        QCOMPARE(saletest::recpts(kCust), 0.0);
    }
};

// Supplies main() with the application object that the combo box tests need. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_invoicecore)
#include "tst_invoicecore.moc"
