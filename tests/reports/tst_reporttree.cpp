// The report tree's reports without the window: the scratch rows each one
// adds for the documents of a small fixture.

#include "data/db.h"
#include "fixture/fixture.h"
#include "reports/reporttree.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

using Row = QVariantMap;

// The rows of "temp" in the order they were added, each as column -> value
// (empty columns left out).
QList<Row> scratchRows()
{
    QList<Row> rows;
    QSqlQuery q = db::exec(QStringLiteral("SELECT * FROM \"temp\" ORDER BY rowid"));
    while (q.next()) {
        Row r;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            if (!q.value(i).isNull())
                r.insert(rec.fieldName(i), q.value(i));
        rows << r;
    }
    return rows;
}

reports::TreeInputs inputs(const QString &key, const QDate &from = {}, const QDate &to = {})
{
    reports::TreeInputs in;
    in.key = key;
    in.caption = reports::treeCaption(key);
    in.from = from;
    in.to = to;
    in.fromText = from.isValid() ? from.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    in.toText = to.isValid() ? to.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    in.today = QDate(2025, 2, 15);
    return in;
}

QList<Row> run(reports::TreeInputs in)
{
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    reports::fillTreeReport(in);
    return scratchRows();
}

int mtd(int y, int m, int d) { return y * 10000 + m * 100 + d; }

void purchaseLine(const QString &name, const QString &batch, double qty, double free, int day,
                  const QString &expiry = QStringLiteral("12/2026"), const QString &slip = QString())
{
    const int etd = expiry.mid(3).toInt() * 10000 + expiry.left(2).toInt() * 100 + 1;
    db::exec(QStringLiteral("INSERT INTO purgrid (prodname, batch, qty, \"free\", mtd, expiry, etd, slipno, rate, amount) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 10, 100)"),
             {name, batch, qty, free, day, expiry, etd, slip.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(slip)});
}

void movement(const QString &table, const QString &name, const QString &batch, double qty, int day)
{
    const QString column = table.endsWith(QLatin1String("grid")) ? QStringLiteral("qty") : QStringLiteral("rqty");
    db::exec(QStringLiteral("INSERT INTO %1 (prodname, batch, %2, mtd) VALUES (?, ?, ?, ?)").arg(table, column),
             {name, batch, qty, day});
}

} // namespace

class TestReportTree : public QObject {
    Q_OBJECT

private slots:
    void stockStatementsCountThePeriodClosedAtBothEnds();
    void stockStatementKeepsMedicinesWithOneBatchCodeApart();
    void daysToExpiry_data();
    void daysToExpiry();
    void expiryStatementsListBatchesWithTheirStock();
    void remainingDaysCountRealDays_data();
    void remainingDaysCountRealDays();
    void datewiseExpiryUsesTheFirstOfTheMonth();
    void balancesAboveZeroInNameOrder();
    void generalAndBalanceDetails();
    void purchaseInvoiceRepeatsItsHeader();
    void saleBillsWithTheirTotalInWords();
    void dayRegistersGiveOneRowPerCalendarDay_data();
    void dayRegistersGiveOneRowPerCalendarDay();
    void dayRegisterTotals();
    void pickLists();
    void unknownKeyAddsNothing();
};

void TestReportTree::stockStatementsCountThePeriodClosedAtBothEnds()
{
    fixture::TempDatabase t;
    const QString name = QStringLiteral("Doctor's Choice");
    purchaseLine(name, "b1", 100, 10, mtd(2025, 3, 1));
    purchaseLine(name, "b1", 50, 0, mtd(2025, 3, 31)); // a second line of the same batch
    purchaseLine(name, "b0", 20, 0, mtd(2025, 2, 28)); // bought before the period: no row
    movement("salegrid", name, "b1", 7, mtd(2025, 3, 1));
    movement("salegrid", name, "b1", 1000, mtd(2025, 4, 1)); // after the period
    movement("cshsalegrid", name, "b1", 3, mtd(2025, 3, 31));
    movement("purret", name, "b1", 2, mtd(2025, 3, 15));
    movement("salret", name, "b1", 1, mtd(2025, 3, 15));
    movement("cshsalret", name, "b1", 0.5, mtd(2025, 3, 15));
    movement("salegrid", name, "b0", 4, mtd(2025, 3, 10)); // sold in the period, bought before

    auto in = inputs("r1", QDate(2025, 3, 1), QDate(2025, 3, 31));
    in.pick = name;
    const QList<Row> rows = run(in);
    QCOMPARE(rows.size(), 2);
    for (const Row &r : rows) {
        QCOMPARE(r["c1"].toString(), QStringLiteral("Medicinewise Stock Statement"));
        QCOMPARE(r["c2"].toString(), name);
        QCOMPARE(r["c3"].toString(), QStringLiteral("Report Between 01/03/2025 and 31/03/2025"));
        QCOMPARE(r["c4"].toString(), QStringLiteral("b1"));
        // Each line carries the full totals of its batch in the period.
        QCOMPARE(r["n4"].toDouble(), 7.0);
        QCOMPARE(r["n3"].toDouble(), 3.0);
        QCOMPARE(r["n2"].toDouble(), 2.0);
        QCOMPARE(r["n6"].toDouble(), 1.0);
        QCOMPARE(r["n5"].toDouble(), 0.5);
    }
    QCOMPARE(rows[0]["n1"].toDouble() + rows[1]["n1"].toDouble(), 160.0);

    in.pick = QStringLiteral("nobody");
    QVERIFY(run(in).isEmpty());
}

void TestReportTree::stockStatementKeepsMedicinesWithOneBatchCodeApart()
{
    fixture::TempDatabase t;
    purchaseLine("Zinc", "a1", 10, 0, mtd(2025, 3, 2));
    purchaseLine("Amox", "z9", 10, 0, mtd(2025, 3, 2));
    purchaseLine("Amox", "a1", 10, 0, mtd(2025, 3, 2));
    movement("salegrid", "Zinc", "a1", 4, mtd(2025, 3, 3));
    movement("salegrid", "Amox", "a1", 6, mtd(2025, 3, 3));
    movement("salegrid", "Amox", "A1", 1, mtd(2025, 3, 3)); // batch codes match regardless of case
    const QList<Row> rows = run(inputs("r2", QDate(2025, 3, 1), QDate(2025, 3, 31)));
    QCOMPARE(rows.size(), 3);
    // Ordered by batch alone: medicines follow each other in batch order.
    QCOMPARE(rows[2]["c4"].toString(), QStringLiteral("z9"));
    QHash<QString, double> sold;
    for (const Row &r : rows.mid(0, 2))
        sold.insert(r["c2"].toString(), r["n4"].toDouble());
    QCOMPARE(sold.value("Zinc"), 4.0);
    QCOMPARE(sold.value("Amox"), 7.0);
    QCOMPARE(rows[2]["n4"].toDouble(), 0.0); // no sale: 0, not empty
}

void TestReportTree::daysToExpiry_data()
{
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("days");
    QTest::newRow("next month") << "03/2025" << QDate(2025, 2, 15) << 28;
    QTest::newRow("this month") << "02/2025" << QDate(2025, 2, 1) << 0;
    QTest::newRow("last month") << "01/2025" << QDate(2025, 2, 28) << -31;
    QTest::newRow("a year on") << "02/2026" << QDate(2025, 2, 15) << 365;
    QTest::newRow("across the year end") << "01/2026" << QDate(2025, 12, 31) << 31;
    QTest::newRow("into a leap February") << "03/2024" << QDate(2024, 2, 10) << 29;
    QTest::newRow("no month") << "13/2025" << QDate(2025, 2, 15) << INT_MIN;
    QTest::newRow("not a date") << "soon" << QDate(2025, 2, 15) << INT_MIN;
}

void TestReportTree::daysToExpiry()
{
    QFETCH(QString, expiry);
    QFETCH(QDate, today);
    QFETCH(int, days);
    QCOMPARE(reports::daysToExpiry(expiry, today).value_or(INT_MIN), days);
}

void TestReportTree::expiryStatementsListBatchesWithTheirStock()
{
    fixture::TempDatabase t;
    purchaseLine("Amox", "b2", 10, 2, mtd(2024, 1, 1), "03/2025");
    purchaseLine("Amox", "b1", 10, 0, mtd(2024, 1, 1), "02/2025");
    purchaseLine("Amox", "b1", 5, 0, mtd(2024, 6, 1), "02/2025"); // second bill of the batch
    purchaseLine("Amox", "b3", 1, 0, mtd(2024, 6, 1), "bad");
    movement("salegrid", "Amox", "b1", 20, mtd(2024, 2, 1));
    movement("cshsalegrid", "Amox", "b1", 1, mtd(2024, 2, 1));
    movement("purret", "Amox", "b1", 2, mtd(2024, 2, 1));
    movement("salret", "Amox", "b1", 3, mtd(2024, 2, 1));
    movement("cshsalret", "Amox", "b1", 1, mtd(2024, 2, 1));
    auto in = inputs("r3");
    in.pick = QStringLiteral("amox");
    const QList<Row> rows = run(in);
    QCOMPARE(rows.size(), 4);
    // Ordered by batch; each line of b1 is reduced by every movement of the batch.
    QCOMPARE(rows[0]["c4"].toString(), QStringLiteral("b1"));
    QCOMPARE(rows[0]["n1"].toDouble(), 10.0 - 20 - 1 - 2 + 3 + 1);
    QCOMPARE(rows[1]["n1"].toDouble(), 5.0 - 20 - 1 - 2 + 3 + 1); // negative, still listed
    QCOMPARE(rows[0]["n2"].toDouble(), 0.0);
    QCOMPARE(rows[2]["n1"].toDouble(), 12.0);
    QCOMPARE(rows[2]["n2"].toDouble(), 28.0);
    QCOMPARE(rows[2]["c2"].toString(), QStringLiteral("amox"));
    QVERIFY(!rows[2].contains("c3"));
    // A line whose expiry names no month has no days, and the report goes on.
    QCOMPARE(rows[3]["c5"].toString(), QStringLiteral("bad"));
    QVERIFY(!rows[3].contains("n2"));
}

void TestReportTree::remainingDaysCountRealDays_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QStringList>("listed");
    // Today is 15/02/2025. A batch is listed when its expiry month begins
    // within so many days (real days, those already begun included).
    QTest::newRow("30 days") << "30" << QStringList{"01/2025", "02/2025", "03/2025"};
    QTest::newRow("13 days") << "13" << QStringList{"01/2025", "02/2025"};
    QTest::newRow("14 days") << "14" << QStringList{"01/2025", "02/2025", "03/2025"};
    QTest::newRow("100 days") << "100" << QStringList{"01/2025", "02/2025", "03/2025", "04/2025", "05/2025"};
    QTest::newRow("empty") << "" << QStringList{"01/2025", "02/2025"};
    QTest::newRow("a fraction") << "14.9" << QStringList{"01/2025", "02/2025", "03/2025"};
    QTest::newRow("negative") << "-40" << QStringList{"01/2025"}; // 45 days past
    QTest::newRow("past every batch") << "-46" << QStringList{};
    QTest::newRow("huge") << "99999999" << QStringList{"01/2025", "02/2025", "03/2025", "04/2025", "05/2025", "12/2099"};
}

void TestReportTree::remainingDaysCountRealDays()
{
    QFETCH(QString, days);
    QFETCH(QStringList, listed);
    fixture::TempDatabase t;
    for (const char *e : {"12/2099", "05/2025", "04/2025", "03/2025", "02/2025", "01/2025"})
        purchaseLine("Amox", QStringLiteral("b") + QString::fromLatin1(e).left(2), 1, 0, mtd(2024, 1, 1), QString::fromLatin1(e));
    auto in = inputs("r5");
    in.days = days;
    const QList<Row> rows = run(in);
    QStringList got;
    for (const Row &r : rows) {
        got << r["c5"].toString();
        QCOMPARE(r["c2"].toString(), QStringLiteral("Report of ") + days + QStringLiteral(" Days"));
        QCOMPARE(r["c3"].toString(), QStringLiteral("Amox"));
    }
    QCOMPARE(got, listed); // ordered by the expiry as text
}

void TestReportTree::datewiseExpiryUsesTheFirstOfTheMonth()
{
    fixture::TempDatabase t;
    purchaseLine("Zinc", "z1", 1, 0, mtd(2024, 1, 1), "03/2025");
    purchaseLine("Amox", "a2", 1, 0, mtd(2024, 1, 1), "03/2025");
    purchaseLine("Amox", "a1", 1, 0, mtd(2024, 1, 1), "04/2025");
    QVERIFY(run(inputs("r4", QDate(2025, 3, 15), QDate(2025, 3, 31))).isEmpty());
    const QList<Row> rows = run(inputs("r4", QDate(2025, 3, 1), QDate(2025, 4, 1)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]["c3"].toString() + rows[0]["c4"].toString(), QStringLiteral("Amoxa1"));
    QCOMPARE(rows[1]["c3"].toString() + rows[1]["c4"].toString(), QStringLiteral("Amoxa2"));
    QCOMPARE(rows[2]["c2"].toString(), QStringLiteral("Report Between 01/03/2025 and 01/04/2025"));
}

void TestReportTree::balancesAboveZeroInNameOrder()
{
    fixture::TempDatabase t;
    const QList<QPair<QString, QVariant>> balances{{"Zeta", 5.0},       {"Alpha", 0.01}, {"Zero", 0.0},
                                                   {"Minus", -3.0},     {"Empty", QVariant()}, {"Beta", 1000.0}};
    for (const auto &[name, clbal] : balances) {
        db::exec(QStringLiteral("INSERT INTO supplier (supname, opbal, clbal) VALUES (?, 250.75, ?)"), {name, clbal});
        db::exec(QStringLiteral("INSERT INTO customer (cusname, \"name\", \"type\", opbal, clbal) VALUES (?, ?, 'D', 1, ?)"),
                 {name + " 1", name, clbal});
    }
    QList<Row> rows = run(inputs("r7_1"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]["c4"].toString(), QStringLiteral("Alpha"));
    QCOMPARE(rows[0]["c6"].toString(), QStringLiteral("0.01"));
    QCOMPARE(rows[1]["c6"].toString(), QStringLiteral("1000")); // numbers as plain number text
    QCOMPARE(rows[1]["c5"].toString(), QStringLiteral("250.75"));
    QCOMPARE(rows[2]["c4"].toString(), QStringLiteral("Zeta"));
    QVERIFY(!rows[0].contains("c2") && !rows[0].contains("c3"));

    auto in = inputs("r13_1");
    in.personType = QStringLiteral("D");
    rows = run(in);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]["c1"].toString(), QStringLiteral("All Doctor's Balance Details"));
    QCOMPARE(rows[0]["c3"].toString(), QStringLiteral("Doctor Name"));
    in.personType = QStringLiteral("P"); // no patients
    QVERIFY(run(in).isEmpty());
}

void TestReportTree::generalAndBalanceDetails()
{
    fixture::TempDatabase t;
    db::exec(QStringLiteral("INSERT INTO supplier (supname, licno, cstno, kstno, fax, phone, address, opbal, clbal) "
                            "VALUES ('O''Neil Pharma', 'L1', 'C1', NULL, '22', '33', 'Main Road', 10, 20)"));
    db::exec(QStringLiteral("INSERT INTO customer (cusname, \"name\", \"type\", licno, phone, opbal, clbal) VALUES "
                            "('a 1', 'Ravi', 'P', 'LP', 98765, 5, 6), ('a 2', 'Ravi', 'P', 'LQ', 1, 7, 8), ('a 3', 'Ravi', 'C', 'LC', 2, 9, 9)"));

    auto in = inputs("r6");
    in.pick = QStringLiteral("o'neil pharma");
    QList<Row> rows = run(in);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["c2"].toString(), in.pick); // as shown in the list
    QCOMPARE(rows[0]["c4"].toString() + rows[0]["c5"].toString(), QStringLiteral("L1C1"));
    QVERIFY(!rows[0].contains("c6") && !rows[0].contains("c3"));
    QCOMPARE(rows[0]["c9"].toString(), QStringLiteral("Main Road"));

    in.key = QStringLiteral("r7");
    in.caption = reports::treeCaption(in.key);
    rows = run(in);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["c4"].toString(), QStringLiteral("O'Neil Pharma")); // the stored name
    QCOMPARE(rows[0]["c6"].toString(), QStringLiteral("20"));

    in = inputs("r10");
    in.pick = QStringLiteral("Ravi");
    in.personType = QStringLiteral("P");
    rows = run(in);
    QCOMPARE(rows.size(), 1); // only the first of two with one name
    QCOMPARE(rows[0]["c2"].toString(), QStringLiteral("Patient Name :"));
    QCOMPARE(rows[0]["c3"].toString(), QStringLiteral("Ravi"));
    QCOMPARE(rows[0]["c8"].toString(), QStringLiteral("98765"));

    in.key = QStringLiteral("r11");
    in.caption = reports::treeCaption(in.key);
    rows = run(in);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["c3"].toString(), QStringLiteral("Patient Name :"));
    QCOMPARE(rows[0]["c5"].toString(), QStringLiteral("5"));
    QVERIFY(!rows[0].contains("c2"));

    in.pick.clear(); // an empty list
    QVERIFY(run(in).isEmpty());
}

void TestReportTree::purchaseInvoiceRepeatsItsHeader()
{
    fixture::TempDatabase t;
    db::exec(QStringLiteral("INSERT INTO purmain (billno, slipno, purdate, supname, netamt, roundoff, grdamt) VALUES "
                            "(1, '7', '2025-03-04', 'First', 99.6, 0.4, 100), (2, '7', '2025-03-05', 'Second', 1, 1, 1)"));
    purchaseLine("Amox", "b1", 5, 1, mtd(2025, 3, 4), "03/2026", "7");
    purchaseLine("Zinc", "b2", 3, 0, mtd(2025, 3, 4), "04/2026", "7");
    purchaseLine("Zinc", "b2", 3, 0, mtd(2025, 3, 4), "04/2026", "8");
    auto in = inputs("r14");
    in.pick = QStringLiteral("7");
    QList<Row> rows = run(in);
    QCOMPARE(rows.size(), 2);
    for (const Row &r : rows) {
        QCOMPARE(r["c1"].toString(), QStringLiteral("04/03/2025"));
        QCOMPARE(r["c2"].toString(), QStringLiteral("First"));
        QCOMPARE(r["n10"].toDouble(), 100.0);
        QCOMPARE(r["c17"].toString(), QStringLiteral("7"));
        for (const char *c : {"c4", "c5", "c6", "c7", "c8"})
            QVERIFY(!r.contains(c));
    }
    QCOMPARE(rows[0]["c3"].toString(), QStringLiteral("Amox"));
    QCOMPARE(rows[0]["n3"].toDouble(), 1.0);

    in.pick = QStringLiteral("8"); // lines without a header
    rows = run(in);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows[0].contains("c1") && !rows[0].contains("n10"));
}

void TestReportTree::saleBillsWithTheirTotalInWords()
{
    fixture::TempDatabase t;
    db::exec(QStringLiteral("INSERT INTO salemain (invno, seriesno, slipno, cusname, saledate, netamt, roundoff, grdamt, \"type\") "
                            "VALUES (1, 'A1', 12, 'Ravi', '2025-03-04', 1233.6, 0.4, 1234, 'd'), "
                            "(2, 'A2', 13, 'Mani', '2025-03-04', 10, 0, 0, 'P')"));
    db::exec(QStringLiteral("INSERT INTO salegrid (invno, slipno, prodname, batch, rate, qty, amount) VALUES "
                            "(1, '12', 'Amox', 'b1', 10, 2, 20), (1, '12', 'Zinc', 'b2', 5, 1, 5), (2, '13', 'Zinc', 'b2', 5, 1, 5)"));
    db::exec(QStringLiteral("INSERT INTO cshsalegrid (slipno, prodname, batch, rate, qty, amount) VALUES ('40', 'Amox', 'b1', 1, 1, 1)"));

    auto in = inputs("r16");
    in.pick = QStringLiteral("12");
    QList<Row> rows = run(in);
    QCOMPARE(rows.size(), 2);
    for (const Row &r : rows) {
        QCOMPARE(r["c1"].toString(), QStringLiteral("12"));
        QCOMPARE(r["c5"].toString(), QStringLiteral("SALES BILL DETAILS"));
        QVERIFY(!r.contains("c6")); // the type is compared exactly: "d" is no doctor
        QCOMPARE(r["c7"].toString(), QStringLiteral("04/03/2025"));
        QCOMPARE(r["c8"].toString(), QStringLiteral("Rs. ONE THOUSAND TWO HUNDRED AND THIRTY FOUR Only"));
        QCOMPARE(r["n6"].toDouble(), 1234.0);
    }
    in.pick = QStringLiteral("13");
    rows = run(in);
    QCOMPARE(rows[0]["c6"].toString(), QStringLiteral("Patient Name:"));
    QCOMPARE(rows[0]["c8"].toString(), QStringLiteral("Rs. Zero Only"));

    in.key = QStringLiteral("r15"); // cash-sale lines without a header
    in.pick = QStringLiteral("40");
    rows = run(in);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["c6"].toString(), QStringLiteral("Customer Name:"));
    QCOMPARE(rows[0]["c8"].toString(), QStringLiteral("Rs. Zero Only"));
    QVERIFY(!rows[0].contains("c2") && !rows[0].contains("n6"));

    in.pick = QStringLiteral("x'; drop table salemain"); // neither a number nor a bill
    QVERIFY(run(in).isEmpty());
    QCOMPARE(t.count("salemain"), 2);
}

void TestReportTree::dayRegistersGiveOneRowPerCalendarDay_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("days");
    QTest::newRow("one day") << QDate(2006, 4, 30) << QDate(2006, 4, 30) << QStringList{"30/04/2006"};
    QTest::newRow("month end") << QDate(2006, 4, 30) << QDate(2006, 5, 1) << QStringList{"30/04/2006", "01/05/2006"};
    QTest::newRow("year end") << QDate(2006, 12, 30) << QDate(2007, 1, 2)
                              << QStringList{"30/12/2006", "31/12/2006", "01/01/2007", "02/01/2007"};
    QTest::newRow("leap February") << QDate(2008, 2, 28) << QDate(2008, 3, 1)
                                   << QStringList{"28/02/2008", "29/02/2008", "01/03/2008"};
    QTest::newRow("February") << QDate(2007, 2, 28) << QDate(2007, 3, 1) << QStringList{"28/02/2007", "01/03/2007"};
    QTest::newRow("no leap day in 2100") << QDate(2100, 2, 28) << QDate(2100, 3, 1) << QStringList{"28/02/2100", "01/03/2100"};
    QTest::newRow("from after to") << QDate(2007, 3, 2) << QDate(2007, 3, 1) << QStringList{};
}

void TestReportTree::dayRegistersGiveOneRowPerCalendarDay()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, days);
    fixture::TempDatabase t;
    for (const char *key : {"r17", "r18"}) {
        auto in = inputs(key, from, to);
        db::exec(QStringLiteral("DELETE FROM \"temp\""));
        reports::fillTreeReport(in);
        QStringList got;
        for (const Row &r : scratchRows()) {
            got << r["c3"].toString();
            QCOMPARE(r["n1"].toDouble() + r["n2"].toDouble() + r["n3"].toDouble() + r["n4"].toDouble(), 0.0);
        }
        QCOMPARE(got, days);
        // The period moves on with the loop: it starts the day after the last row.
        QCOMPARE(in.from, days.isEmpty() ? from : to.addDays(1));
    }
}

void TestReportTree::dayRegisterTotals()
{
    fixture::TempDatabase t;
    const int d1 = mtd(2025, 3, 1);
    const int d2 = mtd(2025, 3, 2);
    db::exec(QStringLiteral("INSERT INTO cshsalemain (slipno, grdamt, mtd) VALUES (1, 100, ?), (2, 50, ?)"), {d1, d1});
    db::exec(QStringLiteral("INSERT INTO salemain (invno, seriesno, saltype, grdamt, mtd) VALUES "
                            "(1, 'A1', 'Cash', 30, ?), (2, 'A2', 'Credit', 70, ?), (3, 'A3', 'Credit', 5, ?)"),
             {d1, d1, d2});
    db::exec(QStringLiteral("INSERT INTO cshsalret (rate, rqty, mtd) VALUES (2.5, 2, ?), (1, 3, ?)"), {d1, d1});
    db::exec(QStringLiteral("INSERT INTO salret (rate, rqty, mtd) VALUES (4, 2, ?)"), {d1});
    db::exec(QStringLiteral("INSERT INTO receipt (voucherno, amount, mtd) VALUES (1, 40, ?)"), {d1});
    db::exec(QStringLiteral("INSERT INTO payments (voucherno, amount, mtd) VALUES (1, 60, ?)"), {d2});

    QList<Row> rows = run(inputs("r17", QDate(2025, 3, 1), QDate(2025, 3, 2)));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]["c2"].toString(), QStringLiteral("Report Between 01/03/2025 and 02/03/2025"));
    QCOMPARE(rows[0]["n1"].toDouble(), 180.0);
    QCOMPARE(rows[0]["n2"].toDouble(), 70.0);
    QCOMPARE(rows[0]["n3"].toDouble(), 8.0);
    QCOMPARE(rows[0]["n4"].toDouble(), 8.0);
    QCOMPARE(rows[1]["n1"].toDouble(), 0.0); // only other sales that day
    QCOMPARE(rows[1]["n2"].toDouble(), 5.0);

    rows = run(inputs("r18", QDate(2025, 3, 1), QDate(2025, 3, 2)));
    QCOMPARE(rows[0]["n1"].toDouble(), 180.0);
    QCOMPARE(rows[0]["n2"].toDouble(), 40.0);
    QCOMPARE(rows[0]["n4"].toDouble(), 8.0);
    QCOMPARE(rows[1]["n3"].toDouble(), 60.0);
    QCOMPARE(rows[1]["n1"].toDouble() + rows[1]["n2"].toDouble(), 0.0); // credit sales are no cash
}

void TestReportTree::pickLists()
{
    fixture::TempDatabase t;
    db::exec(QStringLiteral("INSERT INTO purmain (billno, slipno) VALUES (1, '10'), (2, '2'), (3, NULL), (4, '1')"));
    QCOMPARE(reports::treePickList("r14", {}), (QStringList{"1", "2", "10"})); // by the number's value
    db::exec(QStringLiteral("INSERT INTO customer (cusname, \"name\", \"type\") VALUES ('x 1', 'Zed', 'D'), ('x 2', 'Abe', 'D'), "
                            "('x 3', 'Cal', 'C'), ('x 4', NULL, 'D')"));
    QCOMPARE(reports::treePickList("r12", "D"), (QStringList{"Abe", "Zed"}));
    QCOMPARE(reports::treePickList("r9", "C"), (QStringList{"Cal"}));
    t.addSupplier("Beta");
    t.addSupplier("Alpha");
    QCOMPARE(reports::treePickList("r6", {}), (QStringList{"Alpha", "Beta"}));
    t.addProduct("M1", "Amox"); // a medicine of this system has no older name
    QVERIFY(reports::treePickList("r1", {}).isEmpty());
    QVERIFY(reports::treePickList("r16", {}).isEmpty());
    QVERIFY(reports::treePickList("r2", {}).isEmpty());
}

void TestReportTree::unknownKeyAddsNothing()
{
    fixture::TempDatabase t;
    t.addSupplier("Alpha");
    db::exec(QStringLiteral("UPDATE supplier SET clbal = 5"));
    QVERIFY(run(inputs("r")).isEmpty());
    QVERIFY(run(inputs("R7_1")).isEmpty()); // keys are compared exactly
    QCOMPARE(run(inputs("r7_1")).size(), 1);
}

QTEST_MAIN(TestReportTree)
#include "tst_reporttree.moc"
