// The purchase return without its window: what may be returned, the checks,
// the rows a save and a deletion leave, and failures that must leave the
// database as it was.

#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "stock/purchretcore.h"
#include "stock/stockkit.h"

using namespace stock;
using namespace stocktest;

namespace {
// Exercises the saving, loading, listing and removal of purchase returns against a real temporary
// database. Free helpers build a return line and a whole return, the test slots pass them to
// save(), load() and remove(), and the results are read back with SQL. A fresh database with two
// suppliers' bills is made before each test, so the slots share no rows and can run in any order.
// The tests of refusal and failure compare a text snapshot of the affected tables taken before the
// call with one taken after it.
ReturnLine retLine(const QString &code, const QString &batch, const QString &rqty, const QString &rate = "10.00",
                   const QString &pqty = "10", const QString &reason = "S")
{
    ReturnLine l;
    l.medcode = code;
    l.medname = code + "NAME";
    l.prate = rate;
    l.pqty = pqty;
    l.batch = batch;
    l.rqty = rqty;
    // The amount follows from rate and quantity, so a line is consistent by default: "10.00" times
    // "2" gives "20.00". A test that wants a bad amount overwrites it afterwards.
    l.amount = util::amount(util::val(rate) * util::val(rqty));
    l.reason = reason;
    return l;
}

// Builds a return dated 14/03/2025 whose total is the sum of its line amounts. The lines are taken
// as they are, so invalid ones reach save() unchanged.
PurchaseReturn ret(qint64 billno, const QList<ReturnLine> &lines, const QString &tax = QString(),
                   const QString &supplier = "XYZ DRUGS")
{
    PurchaseReturn r;
    // The number is read when the return is built, not when it is saved. Tests that change the
    // database between the two steps depend on this, as does a series of saves, where each return
    // must be built after the one before it was stored.
    r.retno = nextReturnNumber();
    r.logger = "clerk";
    r.date = "14/03/2025";
    r.supname = supplier;
    r.billno = QString::number(billno);
    double total = 0;
    for (const auto &l : lines)
        total += util::val(l.amount);
    r.total = util::amount(total);
    r.tax = tax;
    r.lines = lines;
    return r;
}
} // namespace

class tst_purchretcore : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Everything a return can change, to compare before and after.
    QString snapshot()
    {
        // The text is the same for the same rows because the larger tables are read in a fixed
        // order. A column that is not selected here can change without the comparisons noticing,
        // so a new column written by a save or a deletion belongs in these queries too.
        QStringList out;
        for (const char *sql : {"select retno, supname, billno, totamt, taxamt from purchretmain order by retno",
                                "select retno, medcode, rqty from purchretgrid order by id",
                                "select id, \"return\", pflag from purgrid order by id",
                                "select supname, \"return\" from supplier order by supname",
                                "select transtype, transid from deldet"}) {
            out << fixture::rowTexts(QString::fromLatin1(sql));
        }
        return out.join('\n');
    }

    // The saved returns' list as the window's box reads it (its first page).
    static QStringList listedReturns()
    {
        // Only rowCount() rows are read and no further ones are fetched, which is why the result
        // stops at the first page. The eight returns stored by numbersAndLists() fit on it.
        ui::TextListModel m;
        m.setSource(storedReturnRows());
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << m.data(m.index(i)).toString();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before every test function and again for every data row, so each
        // row starts from the untouched bills and the first return saved gets number 1.
        m_db = std::make_unique<fixture::TempDatabase>();
        twoSupplierBills(*m_db, QString());
    }
    // Drops the database after each row, and with it any trigger or extra bill that the test left
    // behind.
    void cleanup() { m_db.reset(); }

    void numbersAndLists()
    {
        QCOMPARE(nextReturnNumber(), 1);
        QCOMPARE(listedReturns(), QStringList());
        // Stored out of their order: listed newest first, past 9 by value.
        for (int i : {3, 1, 7, 2, 6, 4, 5, 12})
            m_db->exec("insert into purchretmain (retno) values (?)", {i});
        // The next number is the highest one plus one: 12 gives 13, although 8 to 11 are free.
        // Gaps are not filled.
        QCOMPARE(nextReturnNumber(), 13);
        // Compared as text, "12" would stand between "2" and "1"; at the head of the list it
        // proves the numeric order.
        QCOMPARE(listedReturns(), (QStringList{"12", "7", "6", "5", "4", "3", "2", "1"}));
        QCOMPARE(supplierBills("XYZ DRUGS"), QStringList{"17"});
        // A blank supplier name gives an empty list, not the bills of all suppliers.
        QCOMPARE(supplierBills(""), QStringList());
        // With 23 issued the line's stock is 20 - 23 = -3. The where clause leaves the A1 line
        // alone, so it still shows its 12.
        m_db->exec("update purgrid set issues = 23 where medcode = 'P1' and billno = 17");
        const QList<BillLineStock> lines = billLines(17);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].stock, -3.0); // a line below zero is listed too
        QCOMPARE(lines[1].stock, 12.0);
        QCOMPARE(lines[1].batch, QStringLiteral("B7"));
    }

    void reasonCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("s") << "s" << "S";
        QTest::newRow("E blanks") << " E " << "E";
        // Apart from S and E, in either case and with blanks around them, what is typed becomes P.
        // The rows cover a wrong letter, an empty cell and a whole word.
        QTest::newRow("x") << "x" << "P";
        QTest::newRow("blank") << "" << "P";
        QTest::newRow("damage") << "damage" << "P";
    }
    // A line is stored with the reason the entry reads, also when it was
    // never entered with Enter in its reason cell.
    void reasonCodes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(reasonCode(typed), code);
        // The raw text goes into the line on purpose: save() itself has to turn it into the code,
        // since the query below reads what was stored.
        QCOMPARE(save(ret(17, {retLine("P1", "B1", "2", "10.00", "20", typed)})).status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select reson from purchretgrid").toString(), code);
    }

    void lineChecks_data()
    {
        QTest::addColumn<int>("blank"); // the column emptied (0: none)
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // 99 is what validateRow() returns for a complete line; the other results are the number
        // of the column at fault.
        QTest::newRow("complete") << 0 << 99 << QString();
        QTest::newRow("code") << 1 << 1 << "The Medicine Code can not be Empty. Please Verify";
        QTest::newRow("rate") << 3 << 3 << "The Purchase Rate in the 2 Row is 0. Verify";
        QTest::newRow("pqty") << 4 << 4 << "The Purchase Quantity in the 2 Row is 0. Verify";
        QTest::newRow("batch") << 5 << 5 << "The Return Batch. in the 2 Row is Empty. Verify";
        QTest::newRow("rqty") << 6 << 6 << "The Return Qty. in the 2 Row is 0. Verify";
        QTest::newRow("amount") << 7 << 7 << "The Amount in the 2 Row is 0. Verify";
    }
    void lineChecks()
    {
        QFETCH(int, blank);
        QFETCH(int, result);
        QFETCH(QString, message);
        ReturnLine l = retLine("P1", "B1", "2");
        // The index is the grid column, so a data row can name the cell to spoil by number.
        // Columns 0 and 2 have no cell here, and a data row using 2 would write through a null
        // pointer.
        QString *cells[] = {nullptr, &l.medcode, nullptr, &l.prate, &l.pqty, &l.batch, &l.rqty, &l.amount};
        // Code and batch are text and get two blanks, which must count as empty; the numeric cells
        // get "0". With blank at 0 the line stays complete.
        if (blank)
            *cells[blank] = blank == 1 || blank == 5 ? "  " : "0";
        QCOMPARE(validateRow(l), result);
        // A good line goes first so that the spoiled one is row 2, which shows that rows are
        // counted from 1 and that checking goes on past the first line.
        const auto r = validateReturn({retLine("A1", "B7", "1", "4.50"), l});
        QCOMPARE(r.has_value(), result != 99);
        if (r) {
            QCOMPARE(r->text, message);
            QCOMPARE(r->title, QStringLiteral("ASSISTANCE"));
            QCOMPARE(r->row, 2);
            QCOMPARE(r->col, blank);
        }
        // An empty list of lines is itself refused, so a return without medicines cannot pass just
        // because no line is wrong.
        const auto none = validateReturn({});
        QVERIFY(none);
        QCOMPARE(none->text, QStringLiteral("There is No Medcinie Returned. Please Verify. Can not Save"));
    }

    // The stock that may be returned: qty + free - issues - return of the
    // purchase line as it is when the save runs.
    void returnableStock_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("issues");
        QTest::addColumn<double>("returned");
        QTest::addColumn<QString>("rqty");
        QTest::addColumn<bool>("saved");
        // Each row is one sum of qty + free - issues - return against the quantity sent back.
        // "returned before" leaves 20 + 0 - 5 - 10 = 5, so 6 is refused; "free counts" leaves 25,
        // so 25 passes.
        QTest::newRow("within") << 20.0 << 0.0 << 0.0 << 0.0 << "5" << true;
        QTest::newRow("all of it") << 20.0 << 0.0 << 0.0 << 0.0 << "20" << true;
        QTest::newRow("one more") << 20.0 << 0.0 << 0.0 << 0.0 << "21" << false;
        QTest::newRow("free counts") << 20.0 << 5.0 << 0.0 << 0.0 << "25" << true;
        QTest::newRow("sold meanwhile") << 20.0 << 0.0 << 18.0 << 0.0 << "3" << false;
        QTest::newRow("sold, rest") << 20.0 << 0.0 << 18.0 << 0.0 << "2" << true;
        QTest::newRow("returned before") << 20.0 << 0.0 << 5.0 << 10.0 << "6" << false;
        // -3 is below the 20 in stock, so a check against the upper limit alone would let it
        // through and lower the returned counter.
        QTest::newRow("below zero") << 20.0 << 0.0 << 0.0 << 0.0 << "-3" << false;
        QTest::newRow("no stock") << 20.0 << 0.0 << 25.0 << 0.0 << "1" << false;
    }
    void returnableStock()
    {
        QFETCH(double, qty);
        QFETCH(double, free);
        QFETCH(double, issues);
        QFETCH(double, returned);
        QFETCH(QString, rqty);
        QFETCH(bool, saved);
        m_db->exec("update purgrid set qty = ?, \"free\" = ?, issues = ?, \"return\" = ? where billno = 17 and medcode = 'P1'",
                   {qty, free, issues, returned});
        const QString before = snapshot();
        // The line states a purchased quantity of 20 whatever the row set up. "free counts" still
        // saves 25, so the limit comes from the stored purchase line and not from the quantity
        // carried by the return.
        const SaveResult r = save(ret(17, {retLine("P1", "B1", rqty, "10.00", "20")}));
        QCOMPARE(r.status == SaveResult::Saved, saved);
        if (saved) {
            QCOMPARE(counter("\"return\"", 17, "P1", "B1"), returned + util::val(rqty));
        } else {
            QCOMPARE(r.status, SaveResult::Refused);
            // Rows in a refusal count from 1, and the column is the return quantity, the cell to
            // be corrected.
            QCOMPARE(r.refusal.row, 1);
            QCOMPARE(r.refusal.col, int(RColRQty));
            QCOMPARE(snapshot(), before);
        }
    }

    void supplierTotalByPurchaseType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<double>("raised");
        // Five at 10.00 make 50, and the tax of 12.50 is added to it: 62.5. Credit without tax
        // raises the total by 50, and a bill without a purchase type raises it by nothing.
        QTest::newRow("cash, tax") << "Cash" << "12.50" << 62.5;
        QTest::newRow("credit, no tax") << "Credit" << "" << 50.0;
        QTest::newRow("no type") << "" << "12.50" << 0.0;
    }
    void supplierTotalByPurchaseType()
    {
        QFETCH(QString, type);
        QFETCH(QString, tax);
        QFETCH(double, raised);
        // An empty type is written as SQL null, so the last row tests a missing value and not an
        // empty text.
        m_db->exec("update purmain set PurchaseType = ? where billno = 17", {type.isEmpty() ? QVariant() : type});
        // Starting from 100 shows that save() adds to the total and that remove() takes off only
        // its own share; from 0, a total simply overwritten or reset would look right.
        m_db->exec("update supplier set \"return\" = 100 where supname = 'XYZ DRUGS'");
        const SaveResult r = save(ret(17, {retLine("P1", "B1", "5")}, tax));
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 100 + raised);
        QCOMPARE(supplierReturn("ABC PHARMA"), 0.0);
        // Removal has to follow the same purchase type rule as the save. For the bill without a
        // type nothing was added, so nothing may be taken off and the total stays at 100.
        QCOMPARE(remove(r.retno, "clerk").status, RemoveResult::Removed);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 100.0);
    }

    // A return's tax box is part of what it debits the supplier: lines and
    // tax together never more than the bill charged for what goes back (its
    // rate with the CST and JST, its VAT, its share of the bill's tax), less
    // what the bill's earlier returns debited. Bill 7 bought 100 strips at
    // 1.50 with CST 4 (1.56 a strip); each return sends 10 back, saved on
    // its own ("quantity:tax"): what it stored (lines + tax) or the message
    // that refused it (nothing written, the cursor to the box).
    void taxWithinTheCharge_data()
    {
        QTest::addColumn<QString>("billform");
        QTest::addColumn<double>("billTax");
        QTest::addColumn<QStringList>("returns");
        QTest::addColumn<QStringList>("stored");
        // The refusal names the line: what the bill was paid for it and
        // what the returns before this one took of it.
        const auto over = [](const char *debit, const char *tax, const char *charge, const char *paid = "156.00",
                             const char *took = "0.00") {
            return QStringLiteral("The Debit of Rs. %1 with the Tax Amount of Rs. %2 is more than the Rs. %3 the Bill "
                                  "charged for the Returned Qty. of P7NAME Batch B9 (Rate 1.5, Vat.(%) 0): the Bill was "
                                  "paid Rs. %4 for it and its Returns took Rs. %5. Please Verify the Tax Amount")
                .arg(QLatin1String(debit), QLatin1String(tax), QLatin1String(charge), QLatin1String(paid),
                     QLatin1String(took));
        };
        QTest::newRow("a hurried 500") << "purchbill" << 0.0 << QStringList{"10:500"}
                                       << QStringList{over("515.00", "500.00", "15.60")};
        // Ten strips at 1.56 were charged 15.60 and the lines take 15.00, which leaves exactly
        // 0.60 for tax. The limit itself is allowed; the next row goes 0.01 over it.
        QTest::newRow("the CST as charged") << "purchbill" << 0.0 << QStringList{"10:0.60"} << QStringList{"15.00+0.60"};
        QTest::newRow("a paisa above it") << "purchbill" << 0.0 << QStringList{"10:0.61"}
                                          << QStringList{over("15.61", "0.61", "15.60")};
        // Two returns debit 15.60 each, so 31.20 is taken by the third. It still has its own 15.60
        // for ten strips, and 15.61 is refused.
        QTest::newRow("returns of one bill stay within its charge")
            << "purchbill" << 0.0 << QStringList{"10:0.60", "10:0.60", "10:0.61"}
            << QStringList{"15.00+0.60", "15.00+0.60", over("15.61", "0.61", "15.60", "156.00", "31.20")};
        // What a first return left undebited stays with it.
        QTest::newRow("a first return's CST is not the second's")
            << "purchbill" << 0.0 << QStringList{"10:", "10:1.20", "10:0.60"}
            << QStringList{"15.00+0.00", over("16.20", "1.20", "15.60", "156.00", "15.00"), "15.00+0.60"};
        // The bill's Tax(%) of 10 on its total: 1.716 a strip.
        QTest::newRow("the bill's tax (%) charged too")
            << "purchbill" << 10.0 << QStringList{"10:2.16", "10:2.17"}
            << QStringList{"15.00+2.16", over("17.17", "2.17", "17.16", "171.60", "17.16")};
        // The bill without excise keeps its tax as an amount: 20.00 on its one line.
        QTest::newRow("the bill's tax amount shared")
            << "purbill3" << 20.0 << QStringList{"10:2.60", "10:2.61"}
            << QStringList{"15.00+2.60", over("17.61", "2.61", "17.60", "176.00", "17.60")};
    }
    void taxWithinTheCharge()
    {
        QFETCH(QString, billform);
        QFETCH(double, billTax);
        QFETCH(QStringList, returns);
        QFETCH(QStringList, stored);
        addBill(7, "XYZ DRUGS");
        m_db->exec("update purmain set tax = ?, billform = ? where billno = 7", {billTax, billform});
        addLine(7, "P7", "PARACIP", "B9", 1.5, 100);
        // 100 strips at 1.50 are 150.00, and CST of 4 percent makes 156. Rate, cst and amount have
        // to agree, because the expected messages are worked out from them.
        m_db->exec("update purgrid set cst = 4, amount = 156 where billno = 7");
        const double before = supplierReturn("XYZ DRUGS");
        double debited = 0;
        for (int i = 0; i < returns.size(); ++i) {
            const QString was = snapshot();
            // The text before the colon is the quantity and the rest is the tax, so "10:" sends an
            // empty tax, which is stored as 0.00. The return is built inside the loop to get a
            // number that is free after the previous save.
            const SaveResult r = save(ret(7, {retLine("P7", "B9", returns[i].section(':', 0, 0), "1.50", "100")},
                                          returns[i].section(':', 1)));
            // An expected text beginning with "The Debit" marks a refusal; anything else is the
            // stored "lines+tax". A refused step skips the sum below, as it must not debit the
            // supplier.
            if (stored[i].startsWith("The Debit")) {
                QCOMPARE(r.status, SaveResult::Refused);
                QCOMPARE(r.refusal.text, stored[i]);
                QCOMPARE(r.refusal.title, QString("KELTO-TARVELHA"));
                QVERIFY(r.refusal.focusTax);
                QCOMPARE(snapshot(), was);
                continue;
            }
            QCOMPARE(r.status, SaveResult::Saved);
            QSqlQuery q = db::exec("select totamt, taxamt from purchretmain where retno = ?", {r.retno});
            QVERIFY(q.next());
            QCOMPARE(util::amount(q.value(0).toDouble()) + '+' + util::amount(q.value(1).toDouble()), stored[i]);
            debited += q.value(0).toDouble() + q.value(1).toDouble();
        }
        // Both sides are rounded to text first, since sums of values such as 15.6 need not be
        // equal as doubles. The check also proves that the refused returns left the supplier's
        // total alone.
        QCOMPARE(util::amount(supplierReturn("XYZ DRUGS") - before), util::amount(debited));
    }

    void rowsAfterSaveAndDelete()
    {
        // One of A1 has already gone back, so the save must raise the counter from 1 to 3 and the
        // deletion must bring it back to 1, not to 0.
        m_db->exec("update purgrid set \"return\" = 1 where billno = 17 and medcode = 'A1'");
        PurchaseReturn r = ret(17, {retLine("P1", "B1", "3", "10.00", "20", "S"), retLine("A1", "B7", "2", "4.50", "11", "E")},
                               "1.5");
        r.total = "999"; // a stale total is worked out again from the lines
        const SaveResult s = save(r);
        QCOMPARE(s.status, SaveResult::Saved);
        QCOMPARE(s.retno, 1);

        QSqlQuery h = db::exec("select retno, logger, retdt, supname, billno, totamt, taxamt, mtd from purchretmain");
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 1);
        QCOMPARE(h.value(1).toString(), QStringLiteral("clerk"));
        // The date is entered as 14/03/2025 but stored in ISO form, and again as the number
        // 20250314 in mtd. load() has to turn it back into the entered form.
        QCOMPARE(h.value(2).toString(), QStringLiteral("2025-03-14"));
        QCOMPARE(h.value(3).toString(), QStringLiteral("XYZ DRUGS"));
        QCOMPARE(h.value(4).toLongLong(), 17);
        // 3 x 10.00 + 2 x 4.50 = 39. The tax of 1.5 is kept in its own column and joins the total
        // only in the supplier's 40.5.
        QCOMPARE(h.value(5).toDouble(), 39.0);
        QCOMPARE(h.value(6).toDouble(), 1.5);
        QCOMPARE(h.value(7).toInt(), 20250314);
        QVERIFY(!h.next());

        QSqlQuery g = db::exec("select retno, medcode, medname, prate, pqty, batch, rqty, amount, reson, mtd, billno "
                               "from purchretgrid order by id");
        // The values stand in the order of the select above, so a change to one needs the same
        // change to the other. Cells are compared as text, which makes 10.0 and a stored 10 equal
        // whichever numeric type the driver returns.
        const QList<QVariantList> want = {
            {1, "P1", "P1NAME", 10.0, 20.0, "B1", 3.0, 30.0, "S", 20250314, 17},
            {1, "A1", "A1NAME", 4.5, 11.0, "B7", 2.0, 9.0, "E", 20250314, 17}};
        for (const QVariantList &w : want) {
            QVERIFY(g.next());
            for (int c = 0; c < w.size(); ++c)
                QCOMPARE(g.value(c).toString(), w[c].toString());
        }
        QVERIFY(!g.next());
        QCOMPARE(counter("\"return\"", 17, "P1", "B1"), 3.0);
        QCOMPARE(counter("\"return\"", 17, "A1", "B7"), 3.0);
        // The save flags both purchase lines. The same count after the deletion shows that the
        // flag is not taken back.
        QCOMPARE(db::scalar("select count(*) from purgrid where pflag = 'true'").toInt(), 2);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 40.5);

        // Loaded again as it was stored.
        const auto loaded = load(1);
        QVERIFY(loaded);
        QCOMPARE(loaded->date, QStringLiteral("14/03/2025"));
        QCOMPARE(loaded->billno, QStringLiteral("17"));
        QCOMPARE(loaded->total, QStringLiteral("39.00"));
        QCOMPARE(loaded->lines.size(), 2);
        // Quantities come back without decimals, amounts with two.
        QCOMPARE(loaded->lines[1].rqty, QStringLiteral("2"));
        QCOMPARE(loaded->lines[1].amount, QStringLiteral("9.00"));
        QCOMPARE(listedReturns(), QStringList{"1"});

        // Deleted: everything given back, pflag kept, one log row.
        QCOMPARE(remove(1, "boss").status, RemoveResult::Removed);
        QCOMPARE(m_db->count("purchretmain"), 0);
        QCOMPARE(m_db->count("purchretgrid"), 0);
        QCOMPARE(counter("\"return\"", 17, "P1", "B1"), 0.0);
        QCOMPARE(counter("\"return\"", 17, "A1", "B7"), 1.0);
        QCOMPARE(db::scalar("select count(*) from purgrid where pflag = 'true'").toInt(), 2);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 0.0);
        QSqlQuery dl = db::exec("select transtype, transid, logger, deldt, mtd, deltm from deldet");
        QVERIFY(dl.next());
        QCOMPARE(dl.value(0).toString(), QStringLiteral("PURR"));
        QCOMPARE(dl.value(1).toString(), QStringLiteral("1"));
        QCOMPARE(dl.value(2).toString(), QStringLiteral("boss"));
        // The log row carries the day of the deletion, not the return's own date, both as text and
        // as a number. The logger is the one passed to remove(), not the clerk who saved the
        // return.
        QCOMPARE(dl.value(3).toString(), util::dmy(QDate::currentDate()));
        QCOMPARE(dl.value(4).toInt(), util::mtd(QDate::currentDate()));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d (AM|PM)$").match(dl.value(5).toString()).hasMatch());
        QVERIFY(!dl.next());
        // Removing the same number again reports NotFound and adds no second log row.
        QCOMPARE(remove(1, "boss").status, RemoveResult::NotFound);
        QCOMPARE(m_db->count("deldet"), 1);
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("date") << "date" << "Invalid Return Date. Please Verify";
        QTest::newRow("other supplier's bill") << "bill" << "The Purchase Bill is not a Bill of the Supplier. Please Verify";
        QTest::newRow("bill not a number") << "letters" << "The Purchase Bill is not a Bill of the Supplier. Please Verify";
        QTest::newRow("line not on the bill") << "line" << "The Medicine in the 2 Row is not in the Purchase Bill. Verify";
        QTest::newRow("no supplier row") << "supplier" << "Supplier does not exist. Please Verify";
        // Bill 19 of the same supplier holds the same medicine and batch.
        QTest::newRow("line picked from another bill")
            << "picked" << "The Medicine in the 2 Row was picked from the Purchase Bill 17, not from 19. Please Verify";
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        // Two lines are sent so that the second can be the faulty one: the messages must name row
        // 2, and the good first line must not be written either.
        PurchaseReturn r = ret(17, {retLine("P1", "B1", "2"), retLine("A1", "B7", "1", "4.50")});
        // The date has the right form but is a day that does not exist, so checking the pattern
        // alone would accept it.
        if (what == "date")
            r.date = "31/02/2025";
        else if (what == "bill")
            r.billno = "18";
        else if (what == "letters")
            r.billno = "combo1";
        else if (what == "line")
            r.lines[1].batch = "ZZ";
        else if (what == "picked") {
            // Bill 19 gets both medicines with the same batches, so looking the lines up on it
            // succeeds. Only the bill number kept in the second line shows that it was picked
            // elsewhere. retLine() does not set that number, and the other tests save such lines
            // without a refusal.
            addBill(19, "XYZ DRUGS");
            addLine(19, "P1", "PARACETAMOL", "B1", 10, 20);
            addLine(19, "A1", "AMOXYCILLIN", "B7", 4.5, 10);
            r.billno = "19";
            r.lines[0].billno = "19";
            r.lines[1].billno = "17";
        } else
            m_db->exec("delete from supplier where supname = 'XYZ DRUGS'");
        // Taken after the changes above, which themselves alter the supplier and purchase tables;
        // an earlier snapshot would differ for that reason alone.
        const QString before = snapshot();
        const SaveResult s = save(r);
        QCOMPARE(s.status, SaveResult::Refused);
        QCOMPARE(s.refusal.text, message);
        QCOMPARE(snapshot(), before);
    }

    // Another workstation saved under the number shown: nothing is written
    // and the next free number comes back; the next save goes through.
    void numberTakenMeanwhile()
    {
        PurchaseReturn r = ret(17, {retLine("P1", "B1", "2")}, "5");
        // The return above already holds number 1, so this insert takes the number after it was
        // shown. Swapping the two statements would give the return number 2 and there would be no
        // clash.
        m_db->exec("insert into purchretmain (retno, supname) values (1, 'ABC PHARMA')");
        const QString before = snapshot();
        const SaveResult s = save(r);
        QCOMPARE(s.status, SaveResult::Busy);
        QCOMPARE(s.retno, 2);
        QCOMPARE(snapshot(), before);
        // The caller takes over the number that came back and saves the same return again. 2 x
        // 10.00 plus the tax of 5 gives 25 once, so the busy attempt added nothing to the
        // supplier.
        r.retno = s.retno;
        QCOMPARE(save(r).status, SaveResult::Saved);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 25.0);
    }

    // A failure in the middle of the save (after the stock and the header
    // were written) leaves every table as it was.
    void errorMidSaveLeavesNothing()
    {
        // The trigger makes the first insert of a return line fail, so what the save wrote before
        // that point has to be rolled back.
        fixture::plantFailingTrigger("fail_line", "insert", "purchretgrid", {}, "disk I/O error");
        const QString before = snapshot();
        const SaveResult s = save(ret(17, {retLine("P1", "B1", "2"), retLine("A1", "B7", "1", "4.50")}, "2"));
        QCOMPARE(s.status, SaveResult::Failed);
        QVERIFY(s.error.contains("disk I/O error"));
        QCOMPARE(snapshot(), before);

        fixture::dropTrigger("fail_line", "purchretgrid");
        // The failed save left no header, so this return is number 1, the number removed below.
        QCOMPARE(save(ret(17, {retLine("P1", "B1", "2")})).status, SaveResult::Saved);
        // Now the log insert fails. The deletion has to undo its other changes as well: no return
        // may disappear without its row in deldet.
        fixture::plantFailingTrigger("fail_log", "insert", "deldet", {}, "disk I/O error");
        const QString saved = snapshot();
        QCOMPARE(remove(1, "clerk").status, RemoveResult::Failed);
        QCOMPARE(snapshot(), saved);
    }

    // A sale on another workstation takes from the batch after the window
    // read its stock: the save counts what is left at that moment.
    void saleAtTheSameMoment()
    {
        // A second connection to the same database file plays the other workstation, with
        // transactions of its own.
        QSqlDatabase other = db::openConnection("sale-desk", m_db->path());
        {
            const PurchaseReturn r = ret(17, {retLine("P1", "B1", "15", "10.00", "20")});
            db::Transaction tx(other);
            db::exec("update purgrid set issues = issues + 10 where billno = 17 and medcode = 'P1'", {}, other);
            // The sale is committed before save() starts. 20 - 10 leaves 10, so the 15 that fitted
            // when the return was built is refused, and a return of 10 uses up the rest.
            tx.commit();
            const SaveResult s = save(r);
            QCOMPARE(s.status, SaveResult::Refused);
            QCOMPARE(s.refusal.text, QStringLiteral("Returning Qty. is Greater than Purchased Qty. Please Verify"));
            QCOMPARE(counter("\"return\"", 17, "P1", "B1"), 0.0);
            QCOMPARE(save(ret(17, {retLine("P1", "B1", "10", "10.00", "20")})).status, SaveResult::Saved);
            QCOMPARE(counter("qty + \"free\" - issues - \"return\"", 17, "P1", "B1"), 0.0);
        }
        // Qt wants no handle or query left on a connection when it is removed. The inner block has
        // already ended the transaction, and this line lets go of the last handle.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("sale-desk");
    }
};

// Supplies main() and runs the test slots. The moc file has to be included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_purchretcore)
#include "tst_purchretcore.moc"
