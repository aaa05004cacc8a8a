// The computed reports against small books: cash summary, stock movement,
// expiry listing, supplier and customer dues, customer balances, and the
// selection strings of the listings.

#include <QtTest>

#include <QSqlQuery>

#include "books.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/scratchrows.h"
#include "fixture/fixture.h"
#include "report/report.h"
#include "reports/computedreports.h"

using books::day;

class tst_computedreports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void dailyCash_data();
    void dailyCash();
    void dailyCashReplacesTheRowAndLeavesPettyAtDefault();
    void scratchRowsStayWithTheirConnection();
    void stockMovement();
    void stockMovementPlaceholder();
    void stockMovementOverEarlierMonthsAndYears();
    void expiry();
    void expiryWithoutStockLeavesTempAlone();
    void supplierDueAsOn();
    void supplierDueBetween();
    void scratchRowsEmptiedAfterBigAndSmallReports();
    void fillErrorIsToldAndUndone();
    void customerDueBetween();
    void customerDueFromAfterTo();
    void customerDueOpeningNearNothing();
    void customerDueMatchesNumbersWhateverTheirCase();
    void allCustomerBalance();
    void allCustomerBalanceRoundsAsTheFile_data();
    void allCustomerBalanceRoundsAsTheFile();
    void halfEven_data();
    void halfEven();
    void listingSelection_data();
    void listingSelection();

private:
    // Rows of "temp" keyed by a text column: the columns asked for, as texts
    // ("" for an empty column, numbers in plain form).
    QMap<QString, QStringList> tempRows(const QString &key, const QStringList &columns);
    QStringList temp1Row();
    fixture::TempDatabase *m_db = nullptr;
    books::Books *m_books = nullptr;
};

void tst_computedreports::init()
{
    m_db = new fixture::TempDatabase;
    m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
    m_books = new books::Books(*m_db);
}

void tst_computedreports::cleanup()
{
    delete m_books;
    delete m_db;
}

QMap<QString, QStringList> tst_computedreports::tempRows(const QString &key, const QStringList &columns)
{
    QMap<QString, QStringList> out;
    QSqlQuery q = db::exec(QStringLiteral("select %1, %2 from \"temp\"").arg(key, columns.join(QStringLiteral(", "))));
    while (q.next()) {
        QStringList row;
        for (int i = 1; i <= columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                row << QString();
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                row << util::plainNumber(v.toDouble());
            else
                row << v.toString();
        }
        out.insert(q.value(0).toString(), row);
    }
    return out;
}

QStringList tst_computedreports::temp1Row()
{
    QSqlQuery q = db::exec(QStringLiteral("select c1, c2, n1, n2, n3, n4, n5, n6, n7, n8 from temp1"));
    QStringList row;
    if (q.next())
        for (int i = 0; i < 10; ++i)
            row << (i < 2 ? q.value(i).toString() : util::plainNumber(q.value(i).toDouble()));
    return row;
}

// ---------------------------------------------------------------- cash summary

void tst_computedreports::dailyCash_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("petty");
    QTest::addColumn<QStringList>("n"); // n1..n8

    // Before the first sale, receipts and returns already dated do not open the day.
    QTest::newRow("first day") << day(2024, 4, 1) << false << QStringList{"0", "0", "990", "0", "55", "200", "290", "0"};
    QTest::newRow("second day") << day(2024, 4, 2) << false << QStringList{"715", "200", "500", "0", "20", "150", "100", "0"};
    QTest::newRow("second day, all details") << day(2024, 4, 2) << true << QStringList{"715", "200", "500", "30", "20", "150", "100", "12.5"};
    // A sale with an empty discount still counts with its amount.
    QTest::newRow("empty discount") << day(2024, 4, 3) << false << QStringList{"1135", "350", "200", "0", "0", "0", "0", "0"};
    QTest::newRow("after the last document") << day(2024, 5, 1) << true << QStringList{"1635", "350", "0", "42.5", "0", "0", "0", "0"};
}

void tst_computedreports::dailyCash()
{
    QFETCH(QDate, date);
    QFETCH(bool, petty);
    QFETCH(QStringList, n);
    books::Books &b = *m_books;
    b.invoice(QStringLiteral("A1"), day(2024, 4, 1), QStringLiteral("C1"), 1000, 10.0);
    b.invoice(QStringLiteral("A2"), day(2024, 4, 2), QStringLiteral("C1"), 500, 0.0);
    b.invoice(QStringLiteral("A3"), day(2024, 4, 3), QStringLiteral("C2"), 200, QVariant());
    b.invoice(QStringLiteral("A4"), day(2024, 4, 5), QStringLiteral("C2"), 300, 0.0);
    b.saleReturn(day(2024, 4, 1), 50, 5);
    b.saleReturn(day(2024, 4, 2), 20, 0);
    b.receipt(QStringLiteral("A0"), day(2024, 3, 30), 40);
    b.receipt(QStringLiteral("A1"), day(2024, 4, 1), 300, 10);
    b.receipt(QStringLiteral("A2"), day(2024, 4, 2), 100);
    b.bankDeposit(day(2024, 4, 1), 200);
    b.bankDeposit(day(2024, 4, 2), 150);
    b.pettyExpense(day(2024, 4, 1), 30);
    b.pettyExpense(day(2024, 4, 2), 12.5);

    reports::ScratchRun run;
    reports::fillDailyCash(date, petty);
    QCOMPARE(m_db->count(QStringLiteral("temp1")), 1);
    QCOMPARE(temp1Row(), QStringList({"CITY PHARMACY", "Main Road"}) + n);
}

void tst_computedreports::dailyCashReplacesTheRowAndLeavesPettyAtDefault()
{
    m_books->pettyExpense(day(2024, 4, 1), 30);
    {
        reports::ScratchRun run;
        reports::fillDailyCash(day(2024, 4, 1), true);
        run.commit();
    }
    QCOMPARE(m_db->scalar(QStringLiteral("select n8 from temp1")).toDouble(), 30.0);
    reports::ScratchRun run;
    reports::fillDailyCash(day(2024, 4, 1), false);
    QCOMPARE(m_db->count(QStringLiteral("temp1")), 1);
    const QVariant n8 = m_db->scalar(QStringLiteral("select n8 from temp1"));
    QVERIFY(!n8.isNull());
    QCOMPARE(n8.toDouble(), 0.0);
}

void tst_computedreports::scratchRowsStayWithTheirConnection()
{
    m_books->invoice(QStringLiteral("A1"), day(2024, 4, 1), QStringLiteral("C1"), 100);
    {
        reports::ScratchRun run;
        reports::fillDailyCash(day(2024, 4, 1), false);
        reports::fillAllCustomerBalance();
        run.commit();
    }
    QCOMPARE(m_db->count(QStringLiteral("temp1")), 1);
    // Another workstation's connection sees neither row, and its own run
    // does not touch this connection's rows.
    QSqlDatabase other = db::openConnection(QStringLiteral("other"), m_db->path());
    QCOMPARE(db::scalar(QStringLiteral("select count(*) from temp1"), {}, other).toInt(), 0);
    {
        reports::ScratchRun run(other);
        db::exec(QStringLiteral("delete from temp1"), {}, other);
        run.commit();
    }
    QCOMPARE(m_db->count(QStringLiteral("temp1")), 1);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// ---------------------------------------------------------------- stock movement

void tst_computedreports::stockMovement()
{
    books::Books &b = *m_books;
    const QDate before = day(2024, 4, 1), d = day(2024, 4, 10), after = day(2024, 4, 11);
    // ALPHA: bought, sold and returned both ways before and on the day.
    b.purchaseLine(1, before, QStringLiteral("ALPHA"), 100, 10);
    b.saleLine(QStringLiteral("A1"), before, QStringLiteral("ALPHA"), 30, 0);
    b.purchaseReturn(1, before, 0, 0);
    b.purchaseReturnLine(before, QStringLiteral("ALPHA"), 5);
    b.saleReturn(before, 0, 0);
    b.saleReturnLine(QStringLiteral("A1"), before, QStringLiteral("ALPHA"), 2, 0);
    b.purchaseLine(2, d, QStringLiteral("ALPHA"), 50, 5, QStringLiteral("b2"));
    b.saleLine(QStringLiteral("A2"), d, QStringLiteral("ALPHA"), 20, 0);
    b.purchaseReturnLine(d, QStringLiteral("ALPHA"), 3);
    b.saleReturnLine(QStringLiteral("A2"), d, QStringLiteral("ALPHA"), 1, 0);
    b.saleLine(QStringLiteral("A3"), after, QStringLiteral("ALPHA"), 7, 0);
    b.purchaseLine(3, after, QStringLiteral("ALPHA"), 99);
    // BETA first bought on the day; GAMMA sold out before and bought again.
    b.purchaseLine(2, d, QStringLiteral("BETA"), 10);
    b.saleLine(QStringLiteral("A2"), d, QStringLiteral("BETA"), 1, 0);
    b.purchaseLine(1, before, QStringLiteral("GAMMA"), 10);
    b.saleLine(QStringLiteral("A1"), before, QStringLiteral("GAMMA"), 10, 0);
    b.purchaseLine(2, d, QStringLiteral("GAMMA"), 10);
    // DELTA sold on the day without a purchase on it.
    b.purchaseLine(1, before, QStringLiteral("DELTA"), 10);
    b.saleLine(QStringLiteral("A2"), d, QStringLiteral("DELTA"), 2, 0);
    // EPSILON: earlier sales of a medicine never bought before do not count.
    b.saleLine(QStringLiteral("A1"), before, QStringLiteral("EPSILON"), 4, 0);
    b.purchaseLine(2, d, QStringLiteral("EPSILON"), 10);
    // ZETA: more sold than bought before the day.
    b.purchaseLine(1, before, QStringLiteral("ZETA"), 5);
    b.saleLine(QStringLiteral("A1"), before, QStringLiteral("ZETA"), 8, 0);
    b.purchaseLine(2, d, QStringLiteral("ZETA"), 10);

    reports::ScratchRun run;
    reports::fillDailyCash(d, false);
    QCOMPARE(reports::fillStockMovement(d), 2);
    const auto rows = tempRows(QStringLiteral("c3"), {"c1", "c2", "n1", "n2", "n3", "n4", "n5", "n6"});
    QCOMPARE(rows.keys(), QStringList({"ALPHA", "ZETA"}));
    QCOMPARE(rows.value("ALPHA"), QStringList({"CITY PHARMACY", "Main Road", "77", "55", "20", "3", "1", ""}));
    QCOMPARE(rows.value("ZETA"), QStringList({"CITY PHARMACY", "Main Road", "-3", "10", "0", "0", "0", ""}));
}

void tst_computedreports::stockMovementPlaceholder()
{
    m_books->purchaseLine(1, day(2024, 4, 1), QStringLiteral("ALPHA"), 10);
    m_db->exec(QStringLiteral("insert into \"temp\" (c1) values ('left by another report')"));
    reports::ScratchRun run;
    QCOMPARE(reports::fillStockMovement(day(2024, 4, 2)), 0);
    QCOMPARE(m_db->count(QStringLiteral("\"temp\"")), 1);
    const auto rows = tempRows(QStringLiteral("coalesce(c3, '')"), {"c1", "c2", "n1", "n2", "n3", "n4", "n5", "n6", "n7"});
    QCOMPARE(rows.value(QString()), QStringList({"CITY PHARMACY", "Main Road", "0", "0", "0", "0", "0", "0", "0"}));
}

void tst_computedreports::stockMovementOverEarlierMonthsAndYears()
{
    books::Books &b = *m_books;
    const QDate d = day(2024, 4, 10);
    // One medicine moved in earlier years, earlier months of the day's year,
    // earlier in its month, on the day and after it, its name spelled in
    // several ways; the day's purchase line gives the spelling shown.
    b.purchaseLine(1, day(2022, 6, 1), QStringLiteral("ALPHA"), 100);
    b.saleLine(QStringLiteral("A1"), day(2023, 12, 31), QStringLiteral("Alpha"), 30, 0);
    b.purchaseLine(2, day(2024, 2, 10), QStringLiteral("ALPHA"), 20, 2);
    b.purchaseReturnLine(day(2024, 3, 5), QStringLiteral("alpha"), 5);
    b.saleReturnLine(QStringLiteral("A1"), day(2024, 4, 2), QStringLiteral("ALPHA"), 3, 0);
    b.purchaseLine(3, d, QStringLiteral("alpha"), 10, 1);
    b.saleLine(QStringLiteral("A2"), d, QStringLiteral("ALPHA"), 4, 0);
    b.purchaseLine(4, day(2024, 4, 11), QStringLiteral("ALPHA"), 50);
    b.saleLine(QStringLiteral("A3"), day(2024, 5, 1), QStringLiteral("ALPHA"), 6, 0);
    b.saleLine(QStringLiteral("A4"), day(2025, 1, 2), QStringLiteral("ALPHA"), 7, 0);
    // BETA: sold in an earlier year but first bought on the day (no row);
    // GAMMA: bought and sold after the day only (no row).
    b.saleLine(QStringLiteral("A1"), day(2023, 5, 1), QStringLiteral("BETA"), 2, 0);
    b.purchaseLine(3, d, QStringLiteral("BETA"), 10);
    b.purchaseLine(4, day(2025, 2, 1), QStringLiteral("GAMMA"), 10);

    reports::ScratchRun run;
    QCOMPARE(reports::fillStockMovement(d), 1);
    const auto rows = tempRows(QStringLiteral("c3"), {"n1", "n2", "n3", "n4", "n5"});
    QCOMPARE(rows.keys(), QStringList({"alpha"}));
    QCOMPARE(rows.value("alpha"), QStringList({"90", "11", "4", "0", "0"}));
}

// ---------------------------------------------------------------- expiry

void tst_computedreports::expiry()
{
    books::Books &b = *m_books;
    b.purchaseBill(1, day(2024, 1, 5), QStringLiteral("ACME DRUGS"), 100);
    b.purchaseBill(2, day(2024, 2, 5), QString(), 100);
    b.purchaseLine(1, day(2024, 1, 5), QStringLiteral("ALPHA"), 10, 2, QStringLiteral("b2"), QStringLiteral("07/2024"), 3);
    b.purchaseLine(1, day(2024, 1, 5), QStringLiteral("ALPHA"), 5, 0, QStringLiteral("a1"), QStringLiteral("05/2024"));
    // A bill number past 32767 with no header, and a header without a supplier.
    b.purchaseLine(40000, day(2024, 1, 6), QStringLiteral("ALPHA"), 4, 0, QStringLiteral("c3"), QStringLiteral("04/2024"));
    b.purchaseLine(2, day(2024, 2, 5), QStringLiteral("BETA"), 6, 0, QStringLiteral("x1"), QStringLiteral("13/2024"));
    // A name in small letters sorts with its capitals (then by bill), not
    // after every name in capitals.
    b.purchaseLine(2, day(2024, 2, 5), QStringLiteral("alpha"), 3, 0, QStringLiteral("e5"), QStringLiteral("08/2024"));
    // No stock: wholly sold, and more returned than bought.
    b.purchaseLine(2, day(2024, 2, 5), QStringLiteral("BETA"), 5, 0, QStringLiteral("x2"), QStringLiteral("05/2025"), 5);
    b.purchaseLine(2, day(2024, 2, 5), QStringLiteral("BETA"), 5, 0, QStringLiteral("x3"), QStringLiteral("05/2025"), 0, 6);
    // Texts the rows are written with as they are: a backslash, a tab, a
    // character beyond ASCII.
    b.purchaseLine(1, day(2024, 1, 5), QStringLiteral("GAMMA \u20b9"), 2, 0, QStringLiteral("d\\4\t5"),
                   QStringLiteral("06/2024"));

    for (int call = 0; call < 2; ++call) {
        reports::ScratchRun run;
        QCOMPARE(reports::fillExpiry(day(2024, 5, 31)), 6);
        run.commit();
    }
    QSqlQuery q = db::exec(QStringLiteral("select c1, c2, c3, c4, c5, c6, c7 from \"temp\" order by rowid"));
    QStringList got;
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < 7; ++i)
            r << q.value(i).toString();
        got << r.join(QLatin1Char('|'));
    }
    QCOMPARE(got, QStringList({"ALPHA|ACME DRUGS|a1|5|05/2024|0|1", "ALPHA|ACME DRUGS|b2|9|07/2024|61|1",
                               "alpha||e5|3|08/2024|92|2", "ALPHA||c3|4|04/2024|-30|40000", "BETA||x1|6|13/2024||2",
                               QStringLiteral("GAMMA \u20b9|ACME DRUGS|d\\4\t5|2|06/2024|31|1")}));
}

void tst_computedreports::expiryWithoutStockLeavesTempAlone()
{
    m_books->purchaseLine(1, day(2024, 1, 5), QStringLiteral("ALPHA"), 5, 0, QStringLiteral("a1"), QStringLiteral("05/2024"), 5);
    m_db->exec(QStringLiteral("insert into \"temp\" (c1) values ('kept')"));
    reports::ScratchRun run;
    QCOMPARE(reports::fillExpiry(day(2024, 5, 1)), 0);
    QCOMPARE(m_db->count(QStringLiteral("\"temp\"")), 1);
}

// ---------------------------------------------------------------- supplier dues

void tst_computedreports::supplierDueAsOn()
{
    books::Books &b = *m_books;
    const QString s = QStringLiteral("D'SOUZA DISTRIBUTORS");
    b.purchaseBill(11, day(2024, 4, 1), s, 1000.50);
    b.payment(11, day(2024, 4, 5), 200);
    b.payment(11, day(2024, 4, 10), 100.25);
    b.payment(11, day(2024, 4, 20), 50);     // after the day
    b.purchaseReturn(11, day(2024, 4, 8), 40, 2);
    b.purchaseReturn(11, day(2024, 4, 9), 10, 0.5);
    b.purchaseReturn(11, day(2024, 4, 25), 10, 0); // after the day
    b.purchaseBill(12, day(2024, 4, 15), s, 500);   // on the day
    b.purchaseBill(13, day(2024, 4, 16), s, 700);   // the day after
    b.payment(13, day(2024, 4, 15), 70);
    b.purchaseBill(14, day(2024, 4, 2), QStringLiteral("OTHERS"), 900);
    b.payment(14, day(2024, 4, 3), 900);             // another supplier's bill
    b.purchaseBill(15, day(2024, 3, 1), s, 300);
    m_db->exec(QStringLiteral("insert into \"temp\" (c4) values ('99')"));

    reports::ScratchRun run;
    QCOMPARE(reports::fillSupplierDueAsOn(s, day(2024, 4, 15)), 4);
    const auto rows = tempRows(QStringLiteral("c4"), {"c1", "c2", "c3", "n4", "n6", "n7", "n1", "n2"});
    QCOMPARE(rows.keys(), QStringList({"11", "12", "13", "15"}));
    QCOMPARE(rows.value("11"), QStringList({"CITY PHARMACY", "Main Road", s, "1000.5", "52.5", "300.25", "", ""}));
    QCOMPARE(rows.value("12"), QStringList({"CITY PHARMACY", "Main Road", s, "500", "0", "0", "", ""}));
    QCOMPARE(rows.value("13"), QStringList({"CITY PHARMACY", "Main Road", s, "0", "0", "70", "0", ""}));
    QCOMPARE(rows.value("15"), QStringList({"CITY PHARMACY", "Main Road", s, "300", "0", "0", "", ""}));
}

void tst_computedreports::supplierDueBetween()
{
    books::Books &b = *m_books;
    const QString s = QStringLiteral("KERALA MEDICAL AGENCIES");
    const QDate from = day(2024, 4, 1), to = day(2024, 4, 30);
    b.purchaseBill(21, day(2024, 3, 10), s, 1000.50);   // unpaid: 1000 (half to even)
    b.purchaseBill(22, day(2024, 3, 11), s, 1001.50);   // unpaid: 1002
    b.purchaseBill(23, day(2024, 3, 12), s, 500);       // paid before the period
    b.payment(23, day(2024, 3, 20), 500);
    b.purchaseBill(24, day(2024, 3, 13), s, 600);       // returned and paid before
    b.purchaseReturn(24, day(2024, 3, 15), 100, 0);
    b.payment(24, day(2024, 3, 20), 500);
    b.purchaseBill(25, from, s, 700);                   // on the first day, paid on it
    b.payment(25, from, 100);
    b.purchaseBill(26, to, s, 800);                     // on the last day
    b.purchaseBill(27, day(2024, 5, 1), s, 900);        // the day after
    b.purchaseBill(28, day(2024, 3, 14), s, 300);
    b.payment(28, day(2024, 3, 31), 100);               // the day before: lowers the opening due
    b.purchaseReturn(28, day(2024, 4, 10), 20, 1);      // within
    b.purchaseReturn(28, day(2024, 5, 2), 5, 0);        // after
    b.purchaseBill(29, day(2024, 3, 15), s, 100.40);    // 0.40 left: rounds to 0
    b.payment(29, day(2024, 3, 16), 100);
    b.purchaseBill(30, day(2024, 3, 16), s, 100);       // overpaid
    b.payment(30, day(2024, 3, 17), 150);
    b.purchaseBill(31, day(2024, 3, 17), s, 100);       // overpaid by a half: to the even rupee
    b.payment(31, day(2024, 3, 18), 201.5);
    m_db->exec(QStringLiteral("insert into \"temp\" (c4) values ('99')"));

    reports::ScratchRun run;
    QCOMPARE(reports::fillSupplierDueBetween(s, from, to), 7);
    const auto rows = tempRows(QStringLiteral("c4"), {"c3", "c5", "n2", "n4", "n6", "n7", "n1"});
    QCOMPARE(rows.keys(), QStringList({"21", "22", "25", "26", "28", "30", "31"}));
    QCOMPARE(rows.value("21"), QStringList({s, "2024-03-10", "1000", "0", "0", "0", "0"}));
    QCOMPARE(rows.value("22"), QStringList({s, "2024-03-11", "1002", "0", "0", "0", "0"}));
    QCOMPARE(rows.value("25"), QStringList({s, "2024-04-01", "0", "700", "0", "100", ""}));
    QCOMPARE(rows.value("26"), QStringList({s, "2024-04-30", "0", "800", "0", "0", ""}));
    QCOMPARE(rows.value("28"), QStringList({s, "2024-03-14", "200", "0", "21", "0", "0"}));
    QCOMPARE(rows.value("30"), QStringList({s, "2024-03-16", "-50", "0", "0", "0", "0"}));
    QCOMPARE(rows.value("31").at(2), QStringLiteral("-102"));
}

// The supplier dues between two dates over a big report's rows and over a
// small one's, in turns: each run's rows are its own whatever the run before
// left (a server empties a table known to hold at most 2,000 rows, dead ones
// included, by a DELETE, any other by a TRUNCATE, which gives the table new
// files), also after a run rolled back (what it emptied is back).
void tst_computedreports::scratchRowsEmptiedAfterBigAndSmallReports()
{
    books::Books &b = *m_books;
    const QString s = QStringLiteral("KERALA MEDICAL AGENCIES");
    const QDate from = day(2024, 4, 1), to = day(2024, 4, 30);
    b.purchaseBill(21, day(2024, 3, 10), s, 1000);
    b.purchaseBill(25, from, s, 700);
    b.payment(25, from, 100);
    b.purchaseBill(26, to, s, 800);
    const QStringList dues{"21", "25", "26"};
    const bool server = db::isPostgres(db::conn());
    // The files of the session's copy of "temp" (a TRUNCATE makes new ones).
    const auto files = [&] {
        return server ? db::scalar(QStringLiteral("select pg_relation_filenode('pg_temp.temp')")).toString() : QString();
    };
    const auto big = [&](int rows) {
        reports::ScratchRun run;
        db::exec(QStringLiteral("DELETE FROM \"temp\""));
        db::ScratchRows out(db::conn(), QStringLiteral("temp"), {QStringLiteral("c4"), QStringLiteral("c3")});
        for (int i = 0; i < rows; ++i)
            out.add({QString::number(1000 + i), s});
        QCOMPARE(out.finish(), qint64(rows));
        run.commit();
    };
    const auto dueRows = [&](bool commit) {
        reports::ScratchRun run;
        const int rows = reports::fillSupplierDueBetween(s, from, to);
        const QStringList keys = tempRows(QStringLiteral("c4"), {"c3"}).keys();
        if (commit)
            run.commit();
        return QStringLiteral("%1 %2").arg(rows).arg(keys.join(QLatin1Char(',')));
    };
    const QString wanted = QStringLiteral("3 ") + dues.join(QLatin1Char(','));

    // A session's scratch tables are made empty with it: the first run
    // deletes, keeping the table's files.
    QString before = files();
    QCOMPARE(dueRows(true), wanted);
    QCOMPARE(files(), before);

    big(2500);
    before = files();
    QCOMPARE(dueRows(true), wanted);
    // After the big report's rows: truncated.
    QVERIFY(!server || files() != before);
    before = files();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(dueRows(true), wanted);
    // After small ones: the same files, the rows deleted.
    QCOMPARE(files(), before);
    // Small reports' rows add up: once they may be many, the table is
    // truncated again.
    big(1900);
    QCOMPARE(dueRows(true), wanted);
    QCOMPARE(files(), before);
    big(100);
    before = files();
    QCOMPARE(dueRows(true), wanted);
    QVERIFY(!server || files() != before);

    // A run that emptied the big report's rows and rolled back: they are
    // back, and the next run empties them all.
    big(2500);
    QCOMPARE(dueRows(false), wanted);
    QCOMPARE(m_db->count(QStringLiteral("\"temp\"")), 2500);
    before = files();
    QCOMPARE(dueRows(true), wanted);
    QVERIFY(!server || files() != before);
    // A small run rolled back: its rows go with it, the next is right.
    QCOMPARE(dueRows(false), wanted);
    QCOMPARE(dueRows(true), wanted);
}

// A fill whose statement fails tells the engine's error (here a duplicate
// key of the expiry days, written with values), nothing of it is kept, and
// the next run fills as ever.
void tst_computedreports::fillErrorIsToldAndUndone()
{
    books::Books &b = *m_books;
    const QString s = QStringLiteral("KERALA MEDICAL AGENCIES");
    b.purchaseBill(21, day(2024, 3, 10), s, 1000);
    db::exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS expiry_days (expiry TEXT PRIMARY KEY, days INTEGER)"));
    {
        reports::ScratchRun run;
        QCOMPARE(reports::fillSupplierDueBetween(s, day(2024, 4, 1), day(2024, 4, 30)), 1);
        bool duplicate = false;
        try {
            db::exec(QStringLiteral("INSERT INTO expiry_days (expiry, days) SELECT ?, 1 FROM \"temp\" UNION ALL SELECT ?, 2"),
                     {QStringLiteral("03/2025"), QStringLiteral("03/2025")});
        } catch (const db::DbError &e) {
            duplicate = e.isDuplicateKey();
        }
        QVERIFY(duplicate);
    }
    QCOMPARE(m_db->count(QStringLiteral("expiry_days")), 0);
    {
        reports::ScratchRun run;
        QCOMPARE(reports::fillSupplierDueBetween(s, day(2024, 4, 1), day(2024, 4, 30)), 1);
        QCOMPARE(db::exec(QStringLiteral("INSERT INTO expiry_days (expiry, days) SELECT ?, ? FROM \"temp\""),
                          {QStringLiteral("03/2025"), 7})
                     .numRowsAffected(),
                 1);
        run.commit();
    }
    QCOMPARE(db::scalar(QStringLiteral("select days from expiry_days")).toInt(), 7);
}

// ---------------------------------------------------------------- customer dues

void tst_computedreports::customerDueBetween()
{
    books::Books &b = *m_books;
    const QString c = QStringLiteral("O'BRIEN (O) 5");
    const QDate from = day(2024, 4, 1), to = day(2024, 4, 30);
    auto sale = [&](const char *no, const QDate &d, double qty, double amount, double discount) {
        b.invoice(QString::fromLatin1(no), d, c, amount, discount);
        b.saleLine(QString::fromLatin1(no), d, QStringLiteral("ALPHA"), qty, amount);
    };
    sale("A1", day(2024, 3, 10), 1, 100.5, 0);   // opening 100 (half to even)
    sale("A2", day(2024, 3, 11), 1, 101.5, 0);   // opening 102
    sale("A3", day(2024, 3, 12), 2, 200, 10);    // settled before, untouched: removed
    b.receipt(QStringLiteral("A3"), day(2024, 3, 20), 180, 10);
    sale("A4", day(2024, 3, 13), 3, 300, 0);     // a return within, a receipt on the first day
    b.saleReturn(day(2024, 4, 5), 50, 0);
    b.saleReturnLine(QStringLiteral("A4"), day(2024, 4, 5), QStringLiteral("ALPHA"), 1, 50);
    b.receipt(QStringLiteral("A4"), from, 100);
    sale("A5", day(2024, 4, 10), 2, 400, 20);    // within: net sales, return, receipt on the last day
    b.saleReturnLine(QStringLiteral("A5"), day(2024, 4, 12), QStringLiteral("ALPHA"), 1, 100);
    b.receipt(QStringLiteral("A5"), to, 200, 5);
    sale("A6", day(2024, 5, 2), 1, 60, 0);       // after: removed
    sale("A7", day(2024, 3, 14), 1, 150, 0);     // settled before, a return within keeps it
    b.receipt(QStringLiteral("A7"), day(2024, 3, 20), 150);
    b.saleReturnLine(QStringLiteral("A7"), day(2024, 4, 3), QStringLiteral("ALPHA"), 1, 30);
    b.invoice(QStringLiteral("B1"), day(2024, 4, 10), QStringLiteral("SOMEONE ELSE (O) 6"), 90);
    b.saleLine(QStringLiteral("B1"), day(2024, 4, 10), QStringLiteral("ALPHA"), 1, 90);

    reports::ScratchRun run;
    QCOMPARE(reports::fillCustomerDueBetween(c, from, to), 5);
    const auto rows = tempRows(QStringLiteral("c4"), {"c1", "c3", "c5", "n2", "n1", "n4", "n6", "n7"});
    QCOMPARE(rows.keys(), QStringList({"A1", "A2", "A4", "A5", "A7"}));
    QCOMPARE(rows.value("A1"), QStringList({"CITY PHARMACY", c, "2024-03-10", "100", "0", "0", "0", "0"}));
    QCOMPARE(rows.value("A2"), QStringList({"CITY PHARMACY", c, "2024-03-11", "102", "0", "0", "0", "0"}));
    QCOMPARE(rows.value("A4"), QStringList({"CITY PHARMACY", c, "2024-03-13", "300", "0", "0", "50", "100"}));
    QCOMPARE(rows.value("A5"), QStringList({"CITY PHARMACY", c, "2024-04-10", "0", "1", "380", "100", "205"}));
    QCOMPARE(rows.value("A7"), QStringList({"CITY PHARMACY", c, "2024-03-14", "0", "0", "0", "30", "0"}));
}

void tst_computedreports::customerDueFromAfterTo()
{
    books::Books &b = *m_books;
    const QString c = QStringLiteral("RAVI (O) 1");
    b.invoice(QStringLiteral("A1"), day(2024, 3, 10), c, 250, 0.0);
    b.saleLine(QStringLiteral("A1"), day(2024, 3, 10), QStringLiteral("ALPHA"), 1, 250);
    b.invoice(QStringLiteral("A2"), day(2024, 4, 20), c, 80, 0.0);
    b.saleLine(QStringLiteral("A2"), day(2024, 4, 20), QStringLiteral("ALPHA"), 1, 80);
    reports::ScratchRun run;
    QCOMPARE(reports::fillCustomerDueBetween(c, day(2024, 4, 1), day(2024, 3, 1)), 1);
    QCOMPARE(tempRows(QStringLiteral("c4"), {"n2", "n4"}).value("A1"), QStringList({"250", "0"}));
}

void tst_computedreports::customerDueOpeningNearNothing()
{
    // Invoices settled before the period but for a part of a rupee: the
    // opening due to the rupee (a half to the even rupee); an invoice whose
    // opening rounds to nothing makes no row.
    books::Books &b = *m_books;
    const QString c = QStringLiteral("RAVI (O) 1");
    const struct {
        const char *no;
        double amount, received;
        const char *opening; // nullptr: no row
    } cases[] = {
        {"C1", 100.5, 100, nullptr}, {"C2", 101.5, 100, "2"},  {"C3", 100.49, 100, nullptr},
        {"C4", 100, 100.6, "-1"},    {"C5", 100.51, 100, "1"}, {"C6", 100, 100.5, nullptr},
    };
    for (const auto &k : cases) {
        const QString no = QString::fromLatin1(k.no);
        b.invoice(no, day(2024, 3, 10), c, k.amount, 0.0);
        b.saleLine(no, day(2024, 3, 10), QStringLiteral("ALPHA"), 1, k.amount);
        b.receipt(no, day(2024, 3, 20), k.received);
    }
    reports::ScratchRun run;
    reports::fillCustomerDueBetween(c, day(2024, 4, 1), day(2024, 4, 30));
    const auto rows = tempRows(QStringLiteral("c4"), {"n2"});
    for (const auto &k : cases)
        QCOMPARE(rows.value(QString::fromLatin1(k.no)), k.opening ? QStringList({QString::fromLatin1(k.opening)}) : QStringList());
}

void tst_computedreports::customerDueMatchesNumbersWhateverTheirCase()
{
    // The lines, returns and receipts of an invoice recorded under its
    // number in small letters are still its own.
    books::Books &b = *m_books;
    const QString c = QStringLiteral("RAVI (O) 1");
    b.invoice(QStringLiteral("AB7"), day(2024, 4, 10), c, 400, 20.0);
    b.saleLine(QStringLiteral("ab7"), day(2024, 4, 10), QStringLiteral("ALPHA"), 2, 150);
    b.saleLine(QStringLiteral("Ab7"), day(2024, 4, 10), QStringLiteral("BETA"), 1, 250);
    b.saleReturnLine(QStringLiteral("aB7"), day(2024, 4, 12), QStringLiteral("ALPHA"), 1, 75);
    b.receipt(QStringLiteral("ab7"), day(2024, 4, 15), 200, 5);
    reports::ScratchRun run;
    QCOMPARE(reports::fillCustomerDueBetween(c, day(2024, 4, 1), day(2024, 4, 30)), 1);
    QCOMPARE(tempRows(QStringLiteral("c4"), {"n2", "n1", "n4", "n6", "n7"}).value("AB7"),
             QStringList({"0", "2", "380", "75", "205"}));
}

// ---------------------------------------------------------------- balances

void tst_computedreports::allCustomerBalance()
{
    m_db->addCustomer(QStringLiteral("ZERO (O) 1"), 1);
    m_db->addCustomer(QStringLiteral("EVEN (O) 2"), 2, QStringLiteral("Out-Patient"));
    m_db->addCustomer(QStringLiteral("OVERPAID (O) 3"), 3);
    m_db->addCustomer(QStringLiteral("OPENING (O) 4"), 4);
    m_db->addCustomer(QStringLiteral("TINY (O) 5"), 5);
    m_db->addCustomer(QStringLiteral("EMPTY (O) 6"), 6);
    m_db->exec(QStringLiteral("update customer set opbal = 0, recpts = 0, paymts = 0, \"return\" = 0"));
    m_db->exec(QStringLiteral("update customer set recpts = 500, paymts = 500 where cusid = 2"));
    m_db->exec(QStringLiteral("update customer set recpts = 100, paymts = 112.5 where cusid = 3"));
    m_db->exec(QStringLiteral("update customer set opbal = 250, \"return\" = 10 where cusid = 4"));
    m_db->exec(QStringLiteral("update customer set opbal = 0.004 where cusid = 5"));
    m_db->exec(QStringLiteral("update customer set opbal = null where cusid = 6"));
    m_db->exec(QStringLiteral("insert into \"temp\" (c1) values ('left by another report')"));

    reports::ScratchRun run;
    QCOMPARE(reports::fillAllCustomerBalance(), 3);
    const auto rows = tempRows(QStringLiteral("c1"), {"c2", "c3", "c4", "c5", "c6", "c7", "n1"});
    QCOMPARE(rows.keys(), QStringList({"EVEN (O) 2", "OPENING (O) 4", "OVERPAID (O) 3"}));
    QCOMPARE(rows.value("EVEN (O) 2"), QStringList({"Out-Patient", "0.00", "500.00", "500.00", "0.00", "0.00", ""}));
    QCOMPARE(rows.value("OVERPAID (O) 3").mid(1), QStringList({"0.00", "100.00", "112.50", "0.00", "-12.50", ""}));
    QCOMPARE(rows.value("OPENING (O) 4").mid(1), QStringList({"250.00", "0.00", "0.00", "10.00", "240.00", ""}));
}

// An amount is shown to the paisa as the file's ROUND takes its hundredfold:
// a half goes away from zero, and a hundredfold just under a half (0.285 is
// 28.4999... as a double) goes down, on a server too.
void tst_computedreports::allCustomerBalanceRoundsAsTheFile_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0.285") << 0.285 << "0.28";
    QTest::newRow("-0.285") << -0.285 << "-0.28";
    QTest::newRow("1.005") << 1.005 << "1.00";
    QTest::newRow("2.675") << 2.675 << "2.68";
    QTest::newRow("a half paisa") << 0.005 << "0.01";
    QTest::newRow("minus a half paisa") << -0.005 << "-0.01";
    QTest::newRow("-0.125") << -0.125 << "-0.13";
    QTest::newRow("lakhs") << 1234567.895 << "1234567.90";
}

void tst_computedreports::allCustomerBalanceRoundsAsTheFile()
{
    QFETCH(double, amount);
    QFETCH(QString, shown);
    m_db->addCustomer(QStringLiteral("RAVI (O) 1"), 1);
    m_db->exec(QStringLiteral("update customer set opbal = ?, recpts = 0, paymts = 0, \"return\" = 0"), {amount});
    reports::ScratchRun run;
    QCOMPARE(reports::fillAllCustomerBalance(), 1);
    const auto rows = tempRows(QStringLiteral("c1"), {"c3", "c4", "c7"});
    QCOMPARE(rows.value("RAVI (O) 1"), QStringList({shown, "0.00", shown}));
}

void tst_computedreports::halfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("1000.5") << 1000.5 << 1000.0;
    QTest::newRow("1001.5") << 1001.5 << 1002.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("0.4") << 0.4 << 0.0;
    QTest::newRow("sum of paise") << (100.15 + 100.35 - 0.0) << 200.0;
    QTest::newRow("just under a half") << 100.49 << 100.0;
}

void tst_computedreports::halfEven()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(reports::roundHalfEven(value), rounded);
}

// ---------------------------------------------------------------- listings

void tst_computedreports::listingSelection_data()
{
    QTest::addColumn<QString>("dateField");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("formula");
    QTest::newRow("supplier") << "{purmain.purdate}" << "{purmain.supname}" << "ACME DRUGS"
                              << "{purmain.purdate}in Date(2024,04,01) to Date(2024,04,30) And {purmain.supname} = 'ACME DRUGS'";
    QTest::newRow("doctor with a quote") << "{salemain.saledate}" << "{salemain.docname}" << "DR. D'SOUZA"
                                         << "{salemain.saledate}in Date(2024,04,01) to Date(2024,04,30) And {salemain.docname} = 'DR. D''SOUZA'";
}

void tst_computedreports::listingSelection()
{
    QFETCH(QString, dateField);
    QFETCH(QString, nameField);
    QFETCH(QString, name);
    QFETCH(QString, formula);
    const QString got = reports::rangeAndNameSelection(dateField, day(2024, 4, 1), day(2024, 4, 30), nameField, name);
    QCOMPARE(got, formula);
    QCOMPARE(reports::titleEntry(QStringLiteral("BtDate"), QStringLiteral("Supplier Reports for ") + name),
             QStringLiteral("BtDate ='Supplier Reports for ") + QString(name).replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\''));
}

QTEST_GUILESS_MAIN(tst_computedreports)
#include "tst_computedreports.moc"
