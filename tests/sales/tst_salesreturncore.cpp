// The sales return without its window: the returnable quantity of each sold
// line, the checks, and what a save and a removal write.

#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "reports/bookscheck.h"
#include "sales/returnhelpers.h"
#include "sales/salesreturncore.h"

using namespace salesret;

namespace {
const QString kCus = QStringLiteral("ABC DEF (I) 41");

ReturnDoc doc(const QList<ReturnLine> &lines, const QString &tax = QStringLiteral("0"),
              const QString &invoice = QStringLiteral("A12"))
{
    ReturnDoc d;
    d.date = QDate(2026, 3, 9);
    d.invoiceText = invoice;
    d.custype = QStringLiteral("Out-Patient");
    d.taxText = tax;
    d.lines = lines;
    d.logger = QStringLiteral("clerk");
    return d;
}

ReturnLine b1(double rqty, double sold = 5, const QString &invoice = QStringLiteral("A12"))
{
    return rettest::line(invoice, "P1", "PARACETAMOL", 12, sold, "b1,7", rqty);
}
} // namespace

class tst_salesreturncore : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    double issues(const QString &batch) { return m_db->scalar("select issues from purgrid where batch = ?", {batch}).toDouble(); }
    double customerReturn() { return m_db->scalar("select \"return\" from customer where cusname = ?", {kCus}).toDouble(); }
    // A12 charged 78.00 for its five strips of PARACETAMOL of batch b1 (15.60
    // a strip, as books moved from an older system may hold): a return of
    // them at the line's rate and VAT (12.60 a strip) leaves 3.00 a strip of
    // the charge to its tax box.
    void b1ChargedAboveItsFigure()
    {
        m_db->exec("update salegrid set amount = 78 where batch = 'b1,7' and invno = 1");
    }
    // Everything a save or a removal may touch, as one text.
    QString snapshot()
    {
        QStringList out;
        for (const QString &sql : {QStringLiteral("select * from saleretmain order by retno"),
                                   QStringLiteral("select * from saleretgrid order by id"),
                                   QStringLiteral("select id, issues from purgrid order by id"),
                                   QStringLiteral("select cusname, \"return\" from customer order by cusname"),
                                   QStringLiteral("select * from deldet")}) {
            out << fixture::rowTexts(sql);
            out << "--";
        }
        return out.join('\n');
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
    }
    void cleanup() { m_db.reset(); }

    // ---------------------------------------------------------------- returnable quantity

    void returnable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("custype");
        QTest::addColumn<QList<double>>("expected"); // b1, b2, c1 of A12 (or what is listed)

        QTest::newRow("nothing returned") << "" << "A12" << "Out-Patient" << QList<double>{5, 4, 6};
        QTest::newRow("earlier return of 2") << "ret:A12,P1,b1,7,2" << "A12" << "Out-Patient" << QList<double>{3, 4, 6};
        QTest::newRow("two returns of 1 and 2") << "ret:A12,P1,b1,7,1;ret:A12,P1,b1,7,2" << "A12" << "Out-Patient"
                                                << QList<double>{2, 4, 6};
        QTest::newRow("return of another invoice") << "ret:A13,P1,b1,7,2" << "A12" << "Out-Patient"
                                                   << QList<double>{5, 4, 6};
        QTest::newRow("another batch of the medicine") << "ret:A12,P1,b2,7,4" << "A12" << "Out-Patient"
                                                       << QList<double>{5, 0, 6};
        QTest::newRow("returned in full, and more") << "ret:A12,P2,c1,8,7" << "A12" << "Out-Patient"
                                                    << QList<double>{5, 4, -1};
        QTest::newRow("small letters find the invoice") << "" << "a12" << "Out-Patient" << QList<double>{5, 4, 6};
        QTest::newRow("blank before the number") << "" << " A12" << "Out-Patient" << QList<double>{};
        QTest::newRow("other customer type") << "" << "A12" << "In-Patient" << QList<double>{};
        QTest::newRow("unknown invoice") << "" << "A99" << "Out-Patient" << QList<double>{};
        QTest::newRow("flag NO") << "flag:NO" << "A12" << "Out-Patient" << QList<double>{5, 4, 6};
        QTest::newRow("flag empty") << "flag:" << "A12" << "Out-Patient" << QList<double>{5, 4, 6};
        QTest::newRow("flag yes") << "flag:yes" << "A12" << "Out-Patient" << QList<double>{};
        QTest::newRow("flag no in small letters") << "flag:no" << "A12" << "Out-Patient" << QList<double>{};
    }
    void returnable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, series);
        QFETCH(QString, custype);
        QFETCH(QList<double>, expected);
        int retno = 50;
        for (const QString &step : setup.split(';', Qt::SkipEmptyParts)) {
            if (step.startsWith("ret:")) {
                const QStringList p = step.mid(4).split(',');
                rettest::earlierReturn(*m_db, ++retno, p[0], p[1], p[2] + "," + p[3], p[4].toDouble());
            } else if (step.startsWith("flag:")) {
                m_db->exec("update salemain set tran_denied = ? where invno = 1", {step.mid(5)});
            }
        }
        const QList<InvoiceLine> lines = invoiceLines(series, custype);
        QList<double> got;
        for (const InvoiceLine &l : lines)
            got << l.returnable;
        QCOMPARE(got, expected);
        if (!lines.isEmpty()) {
            // What the picker shows beside the quantity.
            QCOMPARE(lines[0].seriesno, QString("A12"));
            QCOMPARE(lines[0].invno, 1);
            QCOMPARE(lines[0].batch, QString("b1,7"));
            QCOMPARE(lines[2].medname, QString("PARAXIN"));
            QCOMPARE(lines[0].rate.toDouble(), 12.0);
            QCOMPARE(lines[0].saledate.toString(), QString("2026-02-03"));
            QVERIFY(lines[0].jst.isNull());
        }
    }

    // A batch sold on two lines of one invoice (3 and 4) is offered line by
    // line: a return line returns one of them, a typed one the first that
    // holds what it brings back; the remaining 3 are offered and can be
    // returned, not 4; then nothing is left.
    void batchSoldOnTwoLinesReturnedInFull()
    {
        rettest::sale(*m_db, 3, "A14", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A14", "P2", "PARAXIN", 20, 3, "c1,8");
        rettest::saleLine(*m_db, 3, "A14", "P1", "PARACETAMOL", 12, 2, "b2,7");
        rettest::saleLine(*m_db, 3, "A14", "P2", "PARAXIN", 20, 4, "c1,8");
        m_db->exec("update purgrid set issues = issues + 7 where batch = 'c1'");
        m_db->exec("update purgrid set issues = issues + 2 where batch = 'b2'");
        const auto offered = [] {
            QStringList out;
            for (const InvoiceLine &l : invoiceLines("A14", "Out-Patient"))
                out << l.medcode + ' ' + l.batch + ' ' + util::plainNumber(l.returnable);
            return out;
        };
        QCOMPARE(offered(), (QStringList{"P2 c1,8 3", "P1 b2,7 2", "P2 c1,8 4"}));
        const auto ret = [](double sold, double rqty) {
            return saveNew(doc({rettest::line("A14", "P2", "PARAXIN", 20, sold, "c1,8", rqty)}, "", "A14"));
        };
        // Typed without the picker, 4 strips return the line that holds 4,
        // and the line says so; picked, a line says nothing.
        ReturnLine typed = rettest::line("A14", "P2", "PARAXIN", 20, 7, "c1,8", 4);
        QCOMPARE(creditsOf({typed}).value(0).note,
                 QString("The 1 Row returns the Line 3 of the Invoice: PARAXIN Batch c1,8, Qty. 4 at Rate 20, Vat.(%) 5"));
        typed.soldLine = m_db->scalar("select max(id) from salegrid where invno = 3").toLongLong();
        QCOMPARE(creditsOf({typed}).value(0).note, QString());
        QCOMPARE(ret(7, 4).status, SaveResult::Saved);
        QCOMPARE(offered(), (QStringList{"P2 c1,8 3", "P1 b2,7 2", "P2 c1,8 0"}));
        QCOMPARE(ret(3, 4).status, SaveResult::Refused);
        QCOMPARE(ret(3, 3).status, SaveResult::Saved);
        QCOMPARE(offered(), (QStringList{"P2 c1,8 0", "P1 b2,7 2", "P2 c1,8 0"}));
        QCOMPARE(issues("c1"), 6.0);
        QCOMPARE(m_db->scalar("select sum(rqty) from saleretgrid where billno = 'A14'").toDouble(), 7.0);
    }

    // Batch b1 sold on two lines of invoice A14: 3 strips at 2.00 with VAT
    // 5 % (6.30) and 2 at 2.00 with VAT 0 (4.00). The picker offers each
    // line with its VAT; a typed line returns the line of its VAT, and is
    // credited what those strips cost there: a strip at 5 % is 2.10, and all
    // five never come back for more than the 10.30 paid. More than its line
    // holds, or a VAT no line of the batch carries, is refused. Returns one
    // after another: "qty@vat" lines of one return ("+" between them), what
    // each stored or its refusal; then what the picker offers.
    void batchSoldAtTwoVats_data()
    {
        QTest::addColumn<QStringList>("returns");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QString>("offered");
        const QString over = QStringLiteral("Returning Qty. is Greater than Sold Qty. Please Verify");
        QTest::newRow("a strip at the first line's VAT") << QStringList{"1@5"} << QStringList{"2.10"} << "5%:2 0%:2";
        QTest::newRow("all five at 5 %") << QStringList{"5@5"} << QStringList{over} << "5%:3 0%:2";
        QTest::newRow("all five as picked, line by line")
            << QStringList{"3@5+2@0"} << QStringList{"10.30"} << "5%:0 0%:0";
        QTest::newRow("one by one, each at its line's VAT")
            << QStringList{"1@5", "2@0", "2@5", "1@0"}
            << QStringList{"2.10", "4.00", "4.20", "Returning Qty. is Greater than Sold Qty. Please Verify"}
            << "5%:0 0%:0";
        QTest::newRow("the VAT-0 strips first, then the rest at 5 %")
            << QStringList{"2@0", "3@5"} << QStringList{"4.00", "6.30"} << "5%:0 0%:0";
        QTest::newRow("a fourth strip at 5 % is one sold without VAT")
            << QStringList{"3@5", "1@5", "1@0"} << QStringList{"6.30", over, "2.00"} << "5%:0 0%:1";
        QTest::newRow("a VAT typed below the sold one")
            << QStringList{"1@3", "2@5", "2@0"}
            << QStringList{"The Vat.(%) 3 and the Sold. Rate 2 in the 1 Row are not those of the Invoice Line it returns, "
                           "PARACETAMOL Batch b1,7 (Rate 2, Vat.(%) 5): the Invoice was paid Rs. 6.30 for it and its "
                           "Returns took Rs. 0.00. Please Verify the Vat.(%)",
                           "4.20", "4.00"}
            << "5%:1 0%:0";
    }
    void batchSoldAtTwoVats()
    {
        QFETCH(QStringList, returns);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, offered);
        rettest::sale(*m_db, 3, "A14", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A14", "P1", "PARACETAMOL", 2, 3, "b1,7", 0, 5);
        rettest::saleLine(*m_db, 3, "A14", "P1", "PARACETAMOL", 2, 2, "b1,7", 0, 0);
        m_db->exec("update purgrid set issues = issues + 5 where batch = 'b1'");
        const auto offer = [] {
            QStringList out;
            for (const InvoiceLine &l : invoiceLines("A14", "Out-Patient"))
                out << util::plainText(l.others) + "%:" + util::plainNumber(l.returnable);
            return out.join(' ');
        };
        QCOMPARE(offer(), QString("5%:3 0%:2"));
        double credited = 0;
        for (int i = 0; i < returns.size(); ++i) {
            QList<ReturnLine> lines;
            for (const QString &l : returns[i].split('+')) {
                const double qty = l.section('@', 0, 0).toDouble(), vat = l.section('@', 1).toDouble();
                lines << rettest::line("A14", "P1", "PARACETAMOL", 2, 5, "b1,7", qty, vat, 0, 0);
            }
            const SaveResult s = saveNew(doc(lines, "", "A14"));
            if (s.status == SaveResult::Saved) {
                QCOMPARE(util::amount(s.totamt), outcomes[i]);
                credited += s.totamt;
            } else {
                QCOMPARE(s.status, SaveResult::Refused);
                QCOMPARE(s.refusal.text, outcomes[i]);
            }
        }
        QCOMPARE(offer(), offered);
        QCOMPARE(util::amount(customerReturn()), util::amount(credited));
        QVERIFY(credited <= 10.30 + 1e-9);
        for (const QString &said : reports::checkBooks().disagreements)
            QVERIFY2(!said.contains(QLatin1String("sales return")), qPrintable(said));
    }

    // A sold line is returned as it was sold: a line stored with 0.5 is
    // offered and returned as 0.5 (once rounded to 1 and refused as more than
    // sold, so it could never come back), not a part more; and the credit is
    // worked out at the invoice's own VAT, 12.5 %: one strip at 27.00 is
    // credited the 30.38 it was charged. The percentages are stored as sold.
    void returnedAsSoldCreditedAsCharged()
    {
        rettest::sale(*m_db, 3, "A7", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A7", "P1", "PARACETAMOL", 27, 1, "b1,7", 4.5, 12.5);
        rettest::saleLine(*m_db, 3, "A7", "P2", "PARAXIN", 27, 0.5, "c1,8", 4.5, 12.5);
        const QList<InvoiceLine> listed = invoiceLines("A7", "Out-Patient");
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].returnable, 1.0);
        QCOMPARE(listed[1].returnable, 0.5);
        QCOMPARE(util::plainText(listed[1].cst), QString("4.5"));
        QCOMPARE(util::plainText(listed[1].others), QString("12.5"));
        const double b1Before = issues("b1"), c1Before = issues("c1"), creditBefore = customerReturn();
        const auto strip = [](double rqty) { return rettest::line("A7", "P1", "PARACETAMOL", 27, 1, "b1,7", rqty, 12.5, 0, 4.5); };
        const auto half = [](double rqty) { return rettest::line("A7", "P2", "PARAXIN", 27, 0.5, "c1,8", rqty, 12.5, 0, 4.5); };
        // A part more than the half sold: refused, nothing written.
        const QString before = snapshot();
        SaveResult r = saveNew(doc({strip(1), half(0.6)}, "", "A7"));
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, QString("Returning Qty. is Greater than Sold Qty. Please Verify"));
        QCOMPARE(r.refusal.row, 2);
        QCOMPARE(snapshot(), before);
        r = saveNew(doc({strip(1), half(0.5)}, "", "A7"));
        QCOMPARE(r.status, SaveResult::Saved);
        QSqlQuery q = db::exec("select medcode, rqty, jst, cst, \"others\", amount from saleretgrid order by id");
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), util::plainNumber(q.value(1).toDouble()),
                                util::plainNumber(q.value(2).toDouble()), util::plainNumber(q.value(3).toDouble()),
                                util::plainNumber(q.value(4).toDouble()), util::amount(q.value(5).toDouble())}
                        .join('|');
        QCOMPARE(rows, (QStringList{"P1|1|0|4.5|12.5|30.38", "P2|0.5|0|4.5|12.5|15.19"}));
        QCOMPARE(m_db->scalar("select totamt from saleretmain").toDouble(), 45.57);
        QCOMPARE(customerReturn(), creditBefore + 45.57);
        QCOMPARE(issues("b1"), b1Before - 1);
        QCOMPARE(issues("c1"), c1Before - 0.5);
        QCOMPARE(invoiceLines("A7", "Out-Patient")[1].returnable, 0.0);
        // Deleted, everything goes back as it came.
        QCOMPARE(remove(r.retno, "clerk").status, RemoveResult::Removed);
        QCOMPARE(issues("c1"), c1Before);
        QCOMPARE(customerReturn(), creditBefore);
    }

    // What the returns of a sold line are credited: never more than the
    // invoice charged for what comes back, less what earlier returns of the
    // line credited, the last one taking what remains. The invoice sells
    // strips of PARACETAMOL at 27.00 with VAT 12.5 %: A7 two (charged
    // 60.75), A9 three (charged 91.13). Each return is saved on its own,
    // its lines "quantity@VAT" joined by "+"; what each stored, or the
    // message that refused it (nothing written).
    void creditNeverAboveCharge_data()
    {
        QTest::addColumn<int>("sold");
        QTest::addColumn<QStringList>("returns");
        QTest::addColumn<QStringList>("credited");
        // A VAT that is not the sold one is refused, naming the line's.
        const auto over = [](const char *vat, const char *paid, const char *took) {
            return QStringLiteral("The Vat.(%) %1 and the Sold. Rate 27 in the 1 Row are not those of the Invoice Line it "
                                  "returns, PARACETAMOL Batch b1,7 (Rate 27, Vat.(%) 12.5): the Invoice was paid Rs. %2 "
                                  "for it and its Returns took Rs. %3. Please Verify the Vat.(%)")
                .arg(QLatin1String(vat), QLatin1String(paid), QLatin1String(took));
        };
        QTest::newRow("A7, VAT typed 125") << 2 << QStringList{"1@125"} << QStringList{over("125", "60.75", "0.00")};
        QTest::newRow("A7, as sold") << 2 << QStringList{"1@12.5"} << QStringList{"30.38"};
        QTest::newRow("A9, three of one add up to the charge")
            << 3 << QStringList{"1@12.5", "1@12.5", "1@12.5"} << QStringList{"30.38", "30.38", "30.37"};
        QTest::newRow("A9, three lines of one return")
            << 3 << QStringList{"1@12.5+1@12.5+1@12.5"} << QStringList{"30.38+30.38+30.37"};
        QTest::newRow("A9, one then two") << 3 << QStringList{"1@12.5", "2@12.5"} << QStringList{"30.38", "60.75"};
        QTest::newRow("A9, two then one") << 3 << QStringList{"2@12.5", "1@12.5"} << QStringList{"60.75", "30.38"};
        QTest::newRow("A9, all at once") << 3 << QStringList{"3@12.5"} << QStringList{"91.13"};
        QTest::newRow("A9, VAT typed 125 on the last")
            << 3 << QStringList{"1@12.5", "1@12.5", "1@125"} << QStringList{"30.38", "30.38", over("125", "91.13", "60.76")};
        QTest::newRow("A9, a VAT a little above") << 3 << QStringList{"1@12.55"} << QStringList{over("12.55", "91.13", "0.00")};
        QTest::newRow("A9, a lower VAT") << 3 << QStringList{"1@12.5", "1@12.5", "1@0"}
                                         << QStringList{"30.38", "30.38", over("0", "91.13", "60.76")};
    }
    void creditNeverAboveCharge()
    {
        QFETCH(int, sold);
        QFETCH(QStringList, returns);
        QFETCH(QStringList, credited);
        const QString inv = sold == 2 ? QStringLiteral("A7") : QStringLiteral("A9");
        rettest::sale(*m_db, 3, inv, kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, inv, "P1", "PARACETAMOL", 27, sold, "b1,7", 4.5, 12.5);
        const double creditBefore = customerReturn();
        double total = 0;
        for (int i = 0; i < returns.size(); ++i) {
            QList<ReturnLine> lines;
            for (const QString &l : returns[i].split('+'))
                lines << rettest::line(inv, "P1", "PARACETAMOL", 27, sold, "b1,7", l.section('@', 0, 0).toDouble(),
                                       l.section('@', 1).toDouble(), 0, 4.5);
            const QString before = snapshot();
            const SaveResult r = saveNew(doc(lines, "", inv));
            if (credited[i].startsWith("The ")) {
                QCOMPARE(r.status, SaveResult::Refused);
                QCOMPARE(r.refusal.text, credited[i]);
                QCOMPARE(r.refusal.title, QString("KELTO-TARVELHA"));
                QCOMPARE(r.refusal.row, 1);
                QCOMPARE(r.refusal.col, int(ColVat));
                QCOMPARE(snapshot(), before);
                continue;
            }
            QCOMPARE(r.status, SaveResult::Saved);
            QStringList amounts;
            QSqlQuery q = db::exec("select amount from saleretgrid where retno = ? order by id", {r.retno});
            while (q.next())
                amounts << util::amount(q.value(0).toDouble());
            QCOMPARE(amounts.join('+'), credited[i]);
            for (const QString &a : amounts)
                total += a.toDouble();
            QCOMPARE(util::amount(m_db->scalar("select totamt from saleretmain where retno = ?", {r.retno}).toDouble()),
                     util::amount(r.totamt));
        }
        // The customer is credited what the lines were, never above the charge.
        QCOMPARE(util::amount(customerReturn() - creditBefore), util::amount(total));
        QVERIFY(total <= (sold == 2 ? 60.75 : 91.13) + 1e-9);
    }

    // A return's tax box is part of its credit: lines and tax together never
    // credit more than the invoice charged for what comes back, less what
    // its earlier returns credited, lines and tax. A7 sold two strips at
    // 27.00 with VAT 12.5 %, charged 60.75 (30.38 a strip). Each return is
    // saved on its own, "quantity@VAT:tax"; what it stored (lines + tax), or
    // the message that refused it (nothing written, the cursor to the box).
    void taxWithinTheCharge_data()
    {
        QTest::addColumn<QStringList>("returns");
        QTest::addColumn<QStringList>("stored");
        const auto over = [](const char *credit, const char *tax, const char *charge, const char *took = "0.00") {
            return QStringLiteral("The Credit of Rs. %1 with the Tax Amount of Rs. %2 is more than the Rs. %3 the Invoice "
                                  "charged for the Returned Qty. of PARACETAMOL Batch b1,7 (Rate 27, Vat.(%) 12.5): the "
                                  "Invoice was paid Rs. 60.75 for it and its Returns took Rs. %4. Please Verify the Tax Amount")
                .arg(QLatin1String(credit), QLatin1String(tax), QLatin1String(charge), QLatin1String(took));
        };
        QTest::newRow("a hurried 500 on a strip credited as charged")
            << QStringList{"1@12.5:500"} << QStringList{over("530.38", "500.00", "30.38")};
        QTest::newRow("a paisa of tax on a strip credited as charged")
            << QStringList{"1@12.5:0.01"} << QStringList{over("30.39", "0.01", "30.38")};
        QTest::newRow("no tax") << QStringList{"1@12.5:"} << QStringList{"30.38+0.00"};
        // The VAT is the line's: moved to the tax box, the line is refused.
        QTest::newRow("the VAT in the tax box")
            << QStringList{"1@0:3.38"}
            << QStringList{"The Vat.(%) 0 and the Sold. Rate 27 in the 1 Row are not those of the Invoice Line it returns, "
                           "PARACETAMOL Batch b1,7 (Rate 27, Vat.(%) 12.5): the Invoice was paid Rs. 60.75 for it and its "
                           "Returns took Rs. 0.00. Please Verify the Vat.(%)"};
        QTest::newRow("both strips at once") << QStringList{"2@12.5:"} << QStringList{"60.75+0.00"};
        // The second strip takes what the first left: 30.37, with no room for a tax.
        QTest::newRow("the second return's tax passes what the first left")
            << QStringList{"1@12.5:", "1@12.5:0.01"} << QStringList{"30.38+0.00", over("30.38", "0.01", "30.37", "30.38")};
    }
    void taxWithinTheCharge()
    {
        QFETCH(QStringList, returns);
        QFETCH(QStringList, stored);
        rettest::sale(*m_db, 3, "A7", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A7", "P1", "PARACETAMOL", 27, 2, "b1,7", 4.5, 12.5);
        double credited = 0;
        const double creditBefore = customerReturn();
        for (int i = 0; i < returns.size(); ++i) {
            const QString line = returns[i].section(':', 0, 0), tax = returns[i].section(':', 1);
            const ReturnLine l = rettest::line("A7", "P1", "PARACETAMOL", 27, 2, "b1,7", line.section('@', 0, 0).toDouble(),
                                               line.section('@', 1).toDouble(), 0, 4.5);
            const QString before = snapshot();
            const SaveResult r = saveNew(doc({l}, tax, "A7"));
            if (stored[i].startsWith("The ")) {
                QCOMPARE(r.status, SaveResult::Refused);
                QCOMPARE(r.refusal.text, stored[i]);
                QCOMPARE(r.refusal.title, QString("KELTO-TARVELHA"));
                QCOMPARE(r.refusal.col, stored[i].startsWith("The Credit") ? kTaxBox : int(ColVat));
                QCOMPARE(snapshot(), before);
                continue;
            }
            QCOMPARE(r.status, SaveResult::Saved);
            QSqlQuery q = db::exec("select totamt, taxamt from saleretmain where retno = ?", {r.retno});
            QVERIFY(q.next());
            QCOMPARE(util::amount(q.value(0).toDouble()) + '+' + util::amount(q.value(1).toDouble()), stored[i]);
            QCOMPARE(util::amount(m_db->scalar("select taxamt from saleretgrid where retno = ?", {r.retno}).toDouble()),
                     util::amount(q.value(1).toDouble()));
            credited += q.value(0).toDouble() + q.value(1).toDouble();
        }
        // The customer is credited what was stored, never above what was charged.
        QCOMPARE(util::amount(customerReturn() - creditBefore), util::amount(credited));
        QVERIFY(credited <= 60.75 + 1e-9);
    }

    void lookups()
    {
        // The F1 list (the money receipt's too), read to its end as it is
        // scrolled: a sale without a public number stands in it as an empty
        // item in its place (the sale window's own list leaves it out).
        const auto listed = [] {
            ui::TextListModel list;
            list.setSource(ui::everySaleNumberRows());
            while (list.canFetchMore({}))
                list.fetchMore({});
            QStringList texts;
            for (int i = 0; i < list.rowCount(); ++i)
                texts << list.index(i).data().toString();
            return texts;
        };
        QCOMPARE(listed(), (QStringList{"A13", "A12"}));
        m_db->exec("insert into salemain (invno, seriesno, saltype) values (3, NULL, 'Credit')");
        QCOMPARE(listed(), (QStringList{"", "A13", "A12"}));
        m_db->exec("delete from salemain where invno = 3");
        QCOMPARE(invoiceCustomerType("A13").value_or("?"), QString("Out-Patient"));
        QVERIFY(!invoiceCustomerType("A14"));
        m_db->exec("insert into saleretmain (retno, saltype) values (3, 'Credit'), (1, 'In-Patient'), (2, 'Cash')");
        QCOMPARE(returnNumbers(), (QList<qint64>{1, 3}));
    }

    // ---------------------------------------------------------------- arithmetic and checks

    void arithmetic()
    {
        QCOMPARE(util::amount(lineAmount(12, 2, 5)), QString("25.20"));
        QCOMPARE(util::amount(lineAmount(10, 3, 0)), QString("30.00"));
        QList<ReturnLine> ls{b1(1), b1(2)};
        QCOMPARE(totalOfLines(ls), 12.6 + 25.2);
        QCOMPARE(grandAmount("37.80", "abc"), 37.8);
        QCOMPARE(grandAmount("10", "2.5"), 12.5);
        const auto ref = splitBatch("ab12,17");
        QVERIFY(ref);
        QCOMPARE(ref->batch, QString("ab12"));
        QCOMPARE(ref->billno, 17);
        QVERIFY(!splitBatch("ab12"));
        QVERIFY(!splitBatch("ab12,x"));
    }

    void checks_data()
    {
        QTest::addColumn<int>("col");        // the cell emptied (or set to 0)
        QTest::addColumn<int>("rowCode");    // checkRow's result
        QTest::addColumn<QString>("gridText");
        QTest::addColumn<int>("gridCol");
        QTest::newRow("invoice") << int(ColInvoice) << 1 << "The Invoice No. can not be Empty. Please Verify" << 1;
        QTest::newRow("code") << int(ColCode) << 2 << "The Medicine Code can not be Empty. Please Verify" << 2;
        QTest::newRow("name not checked") << int(ColName) << 99 << "" << 0;
        QTest::newRow("rate") << int(ColRate) << 4 << "The Sold Rate in the 2 Row is 0. Verify" << 4;
        QTest::newRow("sold") << int(ColSoldQty) << 5 << "The Sold Quantity in the 2 Row is 0. Verify" << 5;
        QTest::newRow("batch") << int(ColBatch) << 6 << "The Return Batch. in the 2 Row is Empty. Verify" << 6;
        QTest::newRow("returned") << int(ColRetQty) << 7 << "The Return Qty. in the 2 Row is 0. Verify" << 7;
        QTest::newRow("amount, grid only") << int(ColAmount) << 99 << "The Amount in the 2 Row is 0. Verify" << 11;
    }
    void checks()
    {
        QFETCH(int, col);
        QFETCH(int, rowCode);
        QFETCH(QString, gridText);
        QFETCH(int, gridCol);
        ReturnLine bad = b1(2);
        bad.set(col, col == ColInvoice || col == ColCode || col == ColBatch || col == ColName ? "  " : "0");
        QCOMPARE(checkRow(bad), rowCode);
        const auto r = validateGrid({b1(1), bad});
        if (gridText.isEmpty()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->text, gridText);
        QCOMPARE(r->title, QString("ASSISTANCE"));
        QCOMPARE(r->row, 2);
        QCOMPARE(r->col, gridCol);
        if (rowCode != 99)
            QCOMPARE(rowFault(rowCode).title, QString("KELTO-TARVELHA"));
    }

    void noLines()
    {
        const auto r = validateGrid({});
        QVERIFY(r);
        QCOMPARE(r->text, QString("There is No Medcinie Returned. Please Verify. Can not Save"));
        QCOMPARE(r->row, 0);
        QCOMPARE(rowFault(7).text, QString("Error in Medicine Return Qty."));
    }

    // ---------------------------------------------------------------- save

    void saveWritesEveryRow()
    {
        // A12 sold its PARAXIN with VAT 12 %.
        m_db->exec("update salegrid set \"others\" = 12, amount = 134.4 where batch = 'c1,8' and invno = 1");
        b1ChargedAboveItsFigure();
        ReturnLine c1 = rettest::line("A12", "P2", "PARAXIN", 20, 6, "c1,8", 1, 12, 2, 4);
        const SaveResult r = saveNew(doc({b1(2), c1}, "5"));
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(r.retno, 1);
        QSqlQuery h = db::exec("select retno, retdt, mtd, invno, cusname, custype, saltype, totamt, taxamt, tran_denied, "
                               "logger from saleretmain");
        QVERIFY(h.next());
        QCOMPARE(h.value(1).toString(), QString("2026-03-09"));
        QCOMPARE(h.value(2).toInt(), 20260309);
        QCOMPARE(h.value(3).toString(), QString("A12"));
        QCOMPARE(h.value(4).toString(), kCus);
        QCOMPARE(h.value(5).toString(), QString("Out-Patient"));
        QCOMPARE(h.value(6).toString(), QString("Credit"));
        QCOMPARE(h.value(7).toDouble(), 25.2 + 22.4);
        QCOMPARE(h.value(8).toDouble(), 5.0);
        QCOMPARE(h.value(9).toString(), QString("NO"));
        QCOMPARE(h.value(10).toString(), QString("clerk"));
        QSqlQuery g = db::exec("select retno, billno, medcode, medname, srate, sqty, batch, rqty, jst, cst, \"others\", "
                               "amount, taxamt, mtd from saleretgrid order by id");
        QStringList rows;
        while (g.next()) {
            QStringList row;
            for (int i = 0; i < 14; ++i)
                row << g.value(i).toString();
            rows << row.join('|');
        }
        QCOMPARE(rows, (QStringList{"1|A12|P1|PARACETAMOL|12|5|b1,7|2|0|4|5|25.2|5|20260309",
                                    "1|A12|P2|PARAXIN|20|6|c1,8|1|2|4|12|22.4|5|20260309"}));
        QCOMPARE(issues("b1"), 6.0);
        QCOMPARE(issues("b2"), 4.0);
        QCOMPARE(issues("c1"), 5.0);
        QCOMPARE(customerReturn(), 25.2 + 22.4 + 5);

        // The next return takes the next number; an empty tax box is 0.
        const SaveResult r2 = saveNew(doc({b1(1, 3)}, ""));
        QCOMPARE(r2.retno, 2);
        QCOMPARE(m_db->scalar("select taxamt from saleretmain where retno = 2").toDouble(), 0.0);
        QCOMPARE(m_db->scalar("select taxamt from saleretgrid where retno = 2").toDouble(), 0.0);
        QCOMPARE(customerReturn(), 25.2 + 22.4 + 5 + 12.6);
    }

    void savedTypeAndStoredAmounts()
    {
        // A name beginning with a digit is an in-patient's.
        m_db->addCustomer("41 RAVI", 42, "In-Patient");
        m_db->exec("update salemain set cusname = '41 RAVI' where invno = 1");
        // The amount is worked out from the line, whatever the cell was left
        // holding; the quantity is stored as the cell holds it, never rounded.
        ReturnLine l = b1(2);
        l.set(ColAmount, "99.00");
        l.set(ColRetQty, "1.6");
        const SaveResult r = saveNew(doc({l}, "a12 "));
        QCOMPARE(r.status, SaveResult::Saved);
        QCOMPARE(m_db->scalar("select saltype from saleretmain").toString(), QString("In-Patient"));
        QCOMPARE(m_db->scalar("select rqty from saleretgrid").toDouble(), 1.6);
        QCOMPARE(m_db->scalar("select amount from saleretgrid").toDouble(), 20.16);
        QCOMPARE(m_db->scalar("select totamt from saleretmain").toDouble(), 20.16);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("more than sold") << "qty:6" << "Returning Qty. is Greater than Sold Qty. Please Verify" << 1 << 7;
        QTest::newRow("more than left after earlier returns")
            << "earlier:2;qty:4" << "Returning Qty. is Greater than Sold Qty. Please Verify" << 1 << 7;
        QTest::newRow("hospital billed the invoice since")
            << "flag:yes;qty:1" << "Returning Qty. is Greater than Sold Qty. Please Verify" << 1 << 7;
        QTest::newRow("two lines of one batch together too much")
            << "twice" << "Returning Qty. is Greater than Sold Qty. Please Verify" << 2 << 7;
        QTest::newRow("line of another invoice")
            << "lineinvoice:A13" << "The Invoice No. in the 1 Row is not the Invoice of this Return. Verify" << 1 << 1;
        QTest::newRow("negative quantity") << "qty:-2" << "The Return Qty. in the 1 Row is Negative. Verify" << 1 << 7;
        QTest::newRow("unknown invoice") << "invoice:A99" << "Invoice no not exists" << 0 << 0;
        QTest::newRow("customer gone") << "nocustomer" << "The Customer ABC DEF (I) 41 does not exist. Can not Save" << 0
                                       << 0;
        QTest::newRow("purchase line gone") << "nopurchase"
                                            << "The Purchase Batch of the 1 Row does not exist. Verify" << 1 << 6;
        QTest::newRow("no date") << "nodate" << "Invalid Return Date. Please Verify" << 0 << -1;
        QTest::newRow("grid check first") << "qty:0" << "The Return Qty. in the 1 Row is 0. Verify" << 1 << 7;
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, col);
        ReturnDoc d = doc({b1(2)});
        for (const QString &s : setup.split(';')) {
            if (s.startsWith("qty:"))
                d.lines[0] = b1(s.mid(4).toDouble());
            else if (s.startsWith("earlier:"))
                rettest::earlierReturn(*m_db, 90, "A12", "P1", "b1,7", s.mid(8).toDouble());
            else if (s.startsWith("flag:"))
                m_db->exec("update salemain set tran_denied = ? where invno = 1", {s.mid(5)});
            else if (s == "twice")
                d.lines = {b1(3), b1(3)};
            else if (s.startsWith("lineinvoice:"))
                d.lines[0] = b1(2, 3, s.mid(12));
            else if (s.startsWith("invoice:"))
                d.invoiceText = s.mid(8);
            else if (s == "nocustomer")
                m_db->exec("delete from customer");
            else if (s == "nopurchase")
                m_db->exec("delete from purgrid where batch = 'b1'");
            else if (s == "nodate")
                d.date = QDate();
        }
        const QString before = snapshot();
        const SaveResult r = saveNew(d);
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, text);
        QCOMPARE(r.refusal.row, row);
        QCOMPARE(r.refusal.col, col);
        QCOMPARE(snapshot(), before);
    }

    void errorMidSaveLeavesNothing()
    {
        // The second line's insert fails: the header, the first line and the
        // stock given back for it are undone with it.
        fixture::plantFailingTrigger("boom", "insert", "saleretgrid", "new.medcode = 'P2'", "disk is full");
        const QString before = snapshot();
        const SaveResult r = saveNew(doc({b1(2), rettest::line("A12", "P2", "PARAXIN", 20, 6, "c1,8", 1)}));
        QCOMPARE(r.status, SaveResult::Failed);
        QVERIFY(r.error.contains("disk is full"));
        QCOMPARE(snapshot(), before);
    }

    void numberTakenIsBusy()
    {
        fixture::plantStatementTrigger("steal", "insert", "saleretmain", "new.cusname is not null",
                                       "insert into saleretmain (retno) values (new.retno)");
        const QString before = snapshot();
        QCOMPARE(saveNew(doc({b1(2)})).status, SaveResult::Busy);
        QCOMPARE(snapshot(), before);
        fixture::dropTrigger("steal", "saleretmain");
        QCOMPARE(saveNew(doc({b1(2)})).retno, 1);
    }

    // Two workstations that listed the same line before either saved: the
    // second is refused once the first has taken the quantity back.
    void secondWorkstationRefused()
    {
        QSqlDatabase other = db::openConnection("other", m_db->path());
        QCOMPARE(saveNew(doc({b1(4)}), other).status, SaveResult::Saved);
        const SaveResult r = saveNew(doc({b1(4)}));
        QCOMPARE(r.status, SaveResult::Refused);
        QCOMPARE(r.refusal.text, QString("Returning Qty. is Greater than Sold Qty. Please Verify"));
        QCOMPARE(saveNew(doc({b1(1)})).status, SaveResult::Saved);
        QCOMPARE(issues("b1"), 3.0);
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
    }

    // Two workstations saving the same line at the same moment: one return
    // goes through, the other is refused, and the stock is given back once.
    void simultaneousSaves()
    {
        const QString path = m_db->path();
        std::atomic<int> saved{0}, refusedCount{0}, other{0};
        auto work = [&](int n) {
            const QString name = QStringLiteral("ws%1").arg(n);
            {
                QSqlDatabase d = db::openConnection(name, path);
                const SaveResult r = saveNew(doc({b1(4)}), d);
                if (r.status == SaveResult::Saved)
                    ++saved;
                else if (r.status == SaveResult::Refused)
                    ++refusedCount;
                else
                    ++other;
                d.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        QThread *t1 = QThread::create(work, 1);
        QThread *t2 = QThread::create(work, 2);
        t1->start();
        t2->start();
        QVERIFY(t1->wait(20000));
        QVERIFY(t2->wait(20000));
        delete t1;
        delete t2;
        QCOMPARE(saved.load(), 1);
        QCOMPARE(refusedCount.load(), 1);
        QCOMPARE(other.load(), 0);
        QCOMPARE(issues("b1"), 4.0);
        QCOMPARE(m_db->count("saleretgrid"), 1);
    }

    // ---------------------------------------------------------------- load and remove

    void loadShowsStoredReturn()
    {
        // A12 sold its PARAXIN with VAT 12.5 %.
        m_db->exec("update salegrid set \"others\" = 12.5, amount = 135 where batch = 'c1,8' and invno = 1");
        b1ChargedAboveItsFigure();
        QCOMPARE(saveNew(doc({b1(2), rettest::line("A12", "P2", "PARAXIN", 20, 6, "c1,8", 1, 12.5)}, "2.5")).retno, 1);
        QString error;
        const auto r = load("1", &error);
        QVERIFY(r);
        QCOMPARE(r->retdt.toString(), QString("2026-03-09"));
        QCOMPARE(r->cusname, kCus);
        QCOMPARE(r->custype, QString("Out-Patient"));
        QCOMPARE(r->taxamt.toDouble(), 2.5);
        QCOMPARE(r->lines.size(), 2);
        QCOMPARE(r->lines[1].join('|'), QString("A12|P2|PARAXIN|20|6|c1,8|1|0|4|12.5|22.5"));
        QVERIFY(!load("7", &error));
        QVERIFY(!error.isEmpty());
    }

    void removeGivesEverythingBack()
    {
        b1ChargedAboveItsFigure();
        const QString before = snapshot();
        const double issuesB1 = issues("b1"), issuesC1 = issues("c1"), ret = customerReturn();
        QCOMPARE(saveNew(doc({b1(2), rettest::line("A12", "P2", "PARAXIN", 20, 6, "c1,8", 3)}, "5")).retno, 1);
        // Total 25.20 + 63.00 = 88.20, tax 5: the customer's total rose by 93.20.
        QCOMPARE(customerReturn(), ret + 93.2);
        const QDateTime at(QDate(2026, 3, 10), QTime(15, 4, 5));
        const RemoveResult r = remove(1, "anna", at);
        QCOMPARE(r.status, RemoveResult::Removed);
        QCOMPARE(issues("b1"), issuesB1);
        QCOMPARE(issues("c1"), issuesC1);
        QCOMPARE(customerReturn(), ret);
        QCOMPARE(m_db->count("saleretmain"), 0);
        QCOMPARE(m_db->count("saleretgrid"), 0);
        QSqlQuery q = db::exec("select transtype, transid, logger, deldt, mtd, deltm from deldet");
        QVERIFY(q.next());
        QStringList row;
        for (int i = 0; i < 6; ++i)
            row << q.value(i).toString();
        QCOMPARE(row.join('|'), QString("SALR|1|anna|10/03/2026|20260310|03:04:05 PM"));
        QVERIFY(!q.next());
        // Apart from the log row, everything is as before the save.
        m_db->exec("delete from deldet");
        QCOMPARE(snapshot(), before);
        // A second removal finds nothing and changes nothing.
        QCOMPARE(remove(1, "anna", at).status, RemoveResult::NotFound);
        QCOMPARE(m_db->count("deldet"), 0);
    }

    void removeFailureChangesNothing_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<bool>("logFails");
        QTest::newRow("customer gone") << "delete from customer" << false;
        QTest::newRow("purchase line gone") << "delete from purgrid where batch = 'c1'" << false;
        QTest::newRow("log cannot be written") << QString() << true;
    }
    void removeFailureChangesNothing()
    {
        QFETCH(QString, breakage);
        QFETCH(bool, logFails);
        QCOMPARE(saveNew(doc({b1(2), rettest::line("A12", "P2", "PARAXIN", 20, 6, "c1,8", 3)})).retno, 1);
        if (!breakage.isEmpty())
            m_db->exec(breakage);
        if (logFails)
            fixture::plantFailingTrigger("boom", "insert", "deldet", {}, "disk is full");
        const QString before = snapshot();
        const RemoveResult r = remove(1, "anna");
        QCOMPARE(r.status, RemoveResult::Failed);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(tst_salesreturncore)
#include "tst_salesreturncore.moc"
