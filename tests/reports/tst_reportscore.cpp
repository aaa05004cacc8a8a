// The computations of the report windows without their windows: stock as on
// a date against the documents, the report requests' formulas, the chart's
// month rows and the query statements' balances.

#include <QtTest>

#include <QSqlQuery>

#include <optional>

#include "data/db.h"
#include "fixture/fixture.h"
#include "report/report.h"
#include "reports/chartdata.h"
#include "reports/computedreports.h"
#include "reports/querystatement.h"
#include "reports/reportrequests.h"
#include "reports/stockasondate.h"
#include "reportsfixture.h"

using namespace reportsfixture;

// Checks the figures and request texts behind the report windows against a throwaway database.
// QtTest runs init() before and cleanup() after each test function and each data row, so every
// case enters its own documents and shares nothing with the last one. The stock tests write the
// movements, fill the scratch table "temp" for a day and compare its rows with hand-worked
// numbers, with the printed report or with sums made by forwardStock(). The request, chart and
// statement tests call their functions directly and compare texts and totals. Declaring the
// metatype lets a whole Request travel as a column of test data.
Q_DECLARE_METATYPE(reports::Request)

namespace {
// The stock rows of a day, filled in a run of their own as the window fills them.
int fillStock(const QDate &day, const QString &name, const QString &address)
{
    // The run object lives no longer than this function, while the callers read "temp" after it
    // returns, so the run is committed before it goes out of scope. The row count is taken from
    // the fill itself, which lets a test compare it with what the table holds.
    reports::ScratchRun run;
    const int rows = reports::fillStockAsOn(day, name, address);
    run.commit();
    return rows;
}
} // namespace

// QtTest finds the tests through the private slots: a slot ending in _data supplies the rows for
// the slot of the same name without the ending. The two must agree on column names and types,
// because QFETCH looks the columns up by the name of the variable.
class tst_reportscore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void stockAsOn_data();
    void stockAsOn();
    void stockAsOnNamesInAnyCase();
    void closingIsTheNextOpening_data();
    void closingIsTheNextOpening();
    void stockAgreesWithForwardSums_data();
    void stockAgreesWithForwardSums();
    void stockFollowsEditedLines_data();
    void stockFollowsEditedLines();
    void stockRowsArePrivateAndReplaced();
    void stockWithoutPurchasesIsEmpty();

    void requests_data();
    void requests();
    void quotedNamesSelectTheirOwnRows();

    void chartPeriods_data();
    void chartPeriods();
    void chartSumsByMonth();

    void supplierAndCustomerBalances();
    void stockStatementLines();

private:
    void documents();
    fixture::TempDatabase *m_db = nullptr;
};

// The _data slots run before this, so they have no database to work with; what they build, the
// requests included, must come from their arguments alone.
void tst_reportscore::init()
{
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt")); // the report files
}

// A failed QCOMPARE or QVERIFY merely returns from the test function, and QtTest still calls this
// slot, so the database is removed after a failure as well.
void tst_reportscore::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

// Three months of one pharmacy: purchases with free goods, sales, returns of
// both kinds, a medicine sold out, one sold before it was bought and one sold
// beyond what was bought.
void tst_reportscore::documents()
{
    // ASPIRIN is the medicine followed through every kind of movement: 100 + 10 free = 110, less
    // 30 sold = 80, less 5 sent back = 75, plus 2 returned by a customer = 77, less 10 sold, plus
    // 50 + 5 free = 122.
    purchase(1, "2024-01-10", "ALPHA", "ASP", "ASPIRIN", 100, 10, "a1");
    // A second bill for the same medicine on the same day, with no quantity. It leaves the sums
    // alone but would show up as a second row if the stock were grouped by bill or batch instead
    // of by name.
    purchase(2, "2024-01-10", "BETA", "ASP", "ASPIRIN", 0, 0, "a0");
    sale(1, "2024-01-15", "ASP", "ASPIRIN", 30);
    purchaseReturn(1, "2024-01-20", "ALPHA", "ASP", "ASPIRIN", 5);
    salesReturn(1, "2024-01-25", "RAVI", "Others", "ASP", "ASPIRIN", 2);
    sale(2, "2024-02-01", "ASP", "ASPIRIN", 10);
    // Bought on the same day as the sale before it, so that day has both a purchase and a sale to
    // show. Bill 3 carries two medicines, ASPIRIN here and BROMO in the next call.
    purchase(3, "2024-02-01", "BETA", "ASP", "ASPIRIN", 50, 5, "a2");
    purchase(3, "2024-02-01", "BETA", "BRO", "BROMO", 20, 2);
    // CALPOL comes to exactly nothing: 10 bought on the 5th and all 10 sold on the 6th.
    purchase(4, "2024-01-05", "ALPHA", "CAL", "CALPOL", 10, 0);
    sale(3, "2024-01-06", "CAL", "CALPOL", 10);
    // DIGENE is sold a week before its purchase. Until the 10th is past, the 5 sold must not
    // appear as a stock of -5; from the 11th on they are taken off the 10 bought.
    sale(4, "2024-01-03", "DIG", "DIGENE", 5);
    purchase(5, "2024-01-10", "ALPHA", "DIG", "DIGENE", 10, 0);
    // EMSET ends below zero, 5 bought and 8 sold, and the -3 is to be reported as it is.
    purchase(6, "2024-01-01", "ALPHA", "EMS", "EMSET", 5, 0);
    sale(5, "2024-01-02", "EMS", "EMSET", 8);
    sale(6, "2024-03-10", "BRO", "BROMO", 4);
}

// The five numbers stand for n1 to n5 in "temp": the opening stock before the day, then the day's
// purchases without free goods, its sales, its returns to suppliers and its returns from
// customers. An unlisted medicine has an empty list, which the test does not read.
void tst_reportscore::stockAsOn_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("medicine");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QList<double>>("n");

    using L = QList<double>;
    QTest::newRow("before the first purchase") << "2024-01-09" << "ASPIRIN" << false << L{};
    // The opening stock counts lines dated before the day, so it is still 0 here. The 10 free
    // goods are absent from the day's purchase figure and join the opening stock of the next day,
    // 110.
    QTest::newRow("on the day of the first purchase: bought qty only") << "2024-01-10" << "ASPIRIN" << true << L{0, 100, 0, 0, 0};
    QTest::newRow("the next day counts the free goods") << "2024-01-11" << "ASPIRIN" << true << L{110, 0, 0, 0, 0};
    QTest::newRow("on the day of a sale") << "2024-01-15" << "ASPIRIN" << true << L{110, 0, 30, 0, 0};
    QTest::newRow("after a sale") << "2024-01-16" << "ASPIRIN" << true << L{80, 0, 0, 0, 0};
    QTest::newRow("on the day of a purchase return") << "2024-01-20" << "ASPIRIN" << true << L{80, 0, 0, 5, 0};
    QTest::newRow("after a purchase return") << "2024-01-21" << "ASPIRIN" << true << L{75, 0, 0, 0, 0};
    QTest::newRow("on the day of a sales return") << "2024-01-25" << "ASPIRIN" << true << L{75, 0, 0, 0, 2};
    QTest::newRow("after a sales return") << "2024-01-26" << "ASPIRIN" << true << L{77, 0, 0, 0, 0};
    // The opening 77 leaves out both movements of the day: 50 bought appears without its 5 free
    // goods, and the 10 sold stands beside it.
    QTest::newRow("purchase and sale on one day") << "2024-02-01" << "ASPIRIN" << true << L{77, 50, 10, 0, 0};
    QTest::newRow("a future day counts everything") << "2030-01-01" << "ASPIRIN" << true << L{122, 0, 0, 0, 0};
    QTest::newRow("bought only on the day") << "2024-02-01" << "BROMO" << true << L{0, 20, 0, 0, 0};
    QTest::newRow("free goods of the day show the next day") << "2024-02-02" << "BROMO" << true << L{22, 0, 0, 0, 0};
    // The opening stock is 10 - 10 = 0 and nothing moves on the 7th. A row whose five numbers are
    // all 0 is left out.
    QTest::newRow("sold out before the day, nothing on it") << "2024-01-07" << "CALPOL" << false << L{};
    QTest::newRow("sold out on the day") << "2024-01-06" << "CALPOL" << true << L{10, 0, 10, 0, 0};
    // With no purchase before the 8th, the earlier sale of 5 is ignored and the name has no row,
    // where a plain difference would give -5.
    QTest::newRow("sold before any purchase") << "2024-01-08" << "DIGENE" << false << L{};
    QTest::newRow("sold before bought, counted once bought") << "2024-01-11" << "DIGENE" << true << L{5, 0, 0, 0, 0};
    // Unlike DIGENE, EMSET has a purchase before the day, so its sales count in full: 5 - 8 = -3.
    QTest::newRow("more sold than bought") << "2024-01-05" << "EMSET" << true << L{-3, 0, 0, 0, 0};
}

void tst_reportscore::stockAsOn()
{
    QFETCH(QString, day);
    QFETCH(QString, medicine);
    QFETCH(bool, listed);
    QFETCH(QList<double>, n);
    documents();
    fillStock(QDate::fromString(day, Qt::ISODate), "CITY PHARMACY", "MAIN ROAD");

    // The name and address handed to the fill are repeated in c1 and c2 of the row, and c3 holds
    // the medicine name by which the row is found.
    QSqlQuery q = db::exec("select c1, c2, n1, n2, n3, n4, n5 from \"temp\" where c3 = ?", {medicine});
    // Whether a row exists is itself a result: a medicine without stock or movement must be
    // missing from the table, not present with zeros.
    QCOMPARE(q.next(), listed);
    if (!listed)
        return;
    QCOMPARE(q.value(0).toString(), QString("CITY PHARMACY"));
    QCOMPARE(q.value(1).toString(), QString("MAIN ROAD"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(q.value(2 + i).toDouble(), n.at(i));
    QVERIFY2(!q.next(), "one row per medicine name, whatever its batches and bills");
}

// A name's lines count together whatever the case of its letters, as the
// columns compare names (a server sums the sale lines by their exact text
// first, and only then by the name).
void tst_reportscore::stockAsOnNamesInAnyCase()
{
    documents();
    sale(7, "2024-03-12", "BRO", "bromo", 3);
    sale(8, "2024-03-12", "BRO", "Bromo", 2);
    sale(9, "2024-03-11", "BRO", "bRoMo", 1);
    struct Case {
        const char *day;
        QList<double> n;
    };
    // By the 12th BROMO has 22 bought, less 4 sold on the 10th and 1 on the 11th under another
    // spelling, which leaves 17. The two sales of the day, 3 and 2, add up to 5 across their
    // spellings, so the 13th opens with 12.
    for (const Case &c : {Case{"2024-03-12", {17, 0, 5, 0, 0}}, Case{"2024-03-13", {12, 0, 0, 0, 0}}}) {
        fillStock(QDate::fromString(QString::fromLatin1(c.day), Qt::ISODate), "CITY PHARMACY", "MAIN ROAD");
        QSqlQuery q = db::exec("select n1, n2, n3, n4, n5 from \"temp\" where c3 = 'BROMO'");
        QVERIFY2(q.next(), c.day);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(q.value(i).toDouble(), c.n.at(i));
        QVERIFY2(!q.next(), "one row for the name in all its spellings");
    }
}

// The report's closing stock of a day, free goods received that day
// included, is the next day's opening stock.
void tst_reportscore::closingIsTheNextOpening_data()
{
    // The closing figures follow from the documents: 100 + 10 = 110 on the first day, 77 + 50 + 5
    // - 10 = 122 on 1 February, 20 + 2 = 22 for BROMO, 110 - 30 = 80 and 75 + 2 = 77.
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("medicine");
    QTest::addColumn<double>("closing");
    QTest::newRow("free goods on the day of the first purchase") << "2024-01-10" << "ASPIRIN" << 110.0;
    QTest::newRow("free goods and a sale on one day") << "2024-02-01" << "ASPIRIN" << 122.0;
    QTest::newRow("bought only that day, with free goods") << "2024-02-01" << "BROMO" << 22.0;
    QTest::newRow("a day without free goods") << "2024-01-15" << "ASPIRIN" << 80.0;
    QTest::newRow("a sales return") << "2024-01-25" << "ASPIRIN" << 77.0;
}

void tst_reportscore::closingIsTheNextOpening()
{
    QFETCH(QString, day);
    QFETCH(QString, medicine);
    QFETCH(double, closing);
    documents();
    const QDate d = QDate::fromString(day, Qt::ISODate);
    fillStock(d, "P", "A");
    // The recorder is set up before the report runs, since the printed document is read back from
    // its last recorded run.
    report::RecordedRuns runs;
    report::ReportControl cr;
    reports::applyRequest(cr, reports::summary::stockAsOn(d));
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    const report::Document &doc = runs.runs.last().document;
    // None of the expected closings is -1, so a medicine missing from the report fails the
    // comparison below and cannot pass for a stock of zero.
    double shown = -1;
    for (int r = 0; r < doc.rows.size(); ++r)
        if (doc.value(r, "temp.c3").toString() == medicine)
            shown = doc.value(r, "temp.closing").toDouble();
    QCOMPARE(shown, closing);
    // The second fill replaces the first day's rows, so n1 now is the next day's opening stock. It
    // must equal what the report printed as closing, although n2 alone leaves out the free goods.
    fillStock(d.addDays(1), "P", "A");
    QCOMPARE(m_db->scalar("select n1 from \"temp\" where c3 = ?", {medicine}).toDouble(), closing);
}

// The stock of every medicine name as on a day, summed forward line by line
// over the four movement tables (the rows "temp" must hold), by name.
static QMap<QString, QList<double>> forwardStock(const QDate &day)
{
    // Days are kept in the tables as whole numbers of the form yyyymmdd, 15 January 2024 being
    // 20240115, so comparing them with < follows the calendar, across month and year ends too.
    const int d = util::mtd(day);
    // SQL's sum over no rows is NULL, not 0, and the lambda keeps that difference as an empty
    // optional. The values are bound by position, so each statement must ask for the name first
    // and the day second.
    auto sum = [](const char *sql, const QString &name, int day) {
        const QVariant v = db::scalar(QString::fromLatin1(sql), {name, day});
        return v.isNull() ? std::optional<double>() : std::optional<double>(v.toDouble());
    };
    QMap<QString, QList<double>> out;
    // The names come from the purchase lines alone: a medicine that was sold but has no purchase
    // line at all gets no row. Lines without a name are passed over.
    QSqlQuery names = db::exec("select medname from purgrid where medname is not null group by medname");
    while (names.next()) {
        const QString m = names.value(0).toString();
        // Kept as an optional, unlike the other three sums: an empty p0 says that nothing was
        // bought before the day, which is not the same as purchases adding up to 0.
        const auto p0 = sum("select sum(qty + \"free\") from purgrid where medname = ? and mtd < ?", m, d);
        const double s0 = sum("select sum(qty) from salegrid where medname = ? and mtd < ?", m, d).value_or(0);
        const double r0 = sum("select sum(rqty) from purchretgrid where medname = ? and mtd < ?", m, d).value_or(0);
        const double t0 = sum("select sum(rqty) from saleretgrid where medname = ? and mtd < ?", m, d).value_or(0);
        // Without an earlier purchase the opening stock is 0, whatever was sold or returned
        // before. DIGENE on 10 January therefore opens at 0 and shows 10 bought, not an opening of
        // -5; the next day it opens at 10 - 5 = 5.
        const QList<double> n{p0 ? *p0 + t0 - s0 - r0 : 0,
                              sum("select sum(qty) from purgrid where medname = ? and mtd = ?", m, d).value_or(0),
                              sum("select sum(qty) from salegrid where medname = ? and mtd = ?", m, d).value_or(0),
                              sum("select sum(rqty) from purchretgrid where medname = ? and mtd = ?", m, d).value_or(0),
                              sum("select sum(rqty) from saleretgrid where medname = ? and mtd = ?", m, d).value_or(0)};
        // Names with neither stock nor movement are dropped here as the fill drops them; otherwise
        // the two maps would differ by rows of zeros.
        if (n != QList<double>{0, 0, 0, 0, 0})
            out.insert(m, n);
    }
    return out;
}

void tst_reportscore::stockAgreesWithForwardSums_data()
{
    // The day is the whole of the data, since the expected rows are worked out from the documents
    // by forwardStock().
    QTest::addColumn<QString>("day");
    QTest::newRow("before the first purchase") << "2023-12-31";
    QTest::newRow("sold before bought, nothing bought yet") << "2024-01-02";
    QTest::newRow("more sold than bought: negative stock") << "2024-01-05";
    QTest::newRow("a purchase with free goods") << "2024-01-10";
    QTest::newRow("the day after it") << "2024-01-11";
    QTest::newRow("sales and returns both ways on one day") << "2024-01-20";
    QTest::newRow("a medicine bought only after the day") << "2024-01-26";
    QTest::newRow("purchase and sale on one day") << "2024-02-01";
    QTest::newRow("after a rename of the medicine") << "2024-03-01";
    QTest::newRow("the last sale") << "2024-03-10";
    QTest::newRow("a future day") << "2030-01-01";
}

// The rows computed for a day are the forward sums, whatever the purchase
// lines' own counters say: here they disagree with the lines on purpose, and
// a medicine renamed in the master is sold under its new name from batches
// bought under the old one.
void tst_reportscore::stockAgreesWithForwardSums()
{
    QFETCH(QString, day);
    documents();
    sale(7, "2024-01-20", "ASP", "ASPIRIN", 3);
    // CALPOL is sold out by then, so this return alone brings it into the list for the 20th, with
    // an opening of 0 and 1 in n5.
    salesReturn(2, "2024-01-20", "RAVI", "Others", "CAL", "CALPOL", 1);
    // The last two arguments are the purchase line's own counters of issued and returned goods. An
    // issue of 999 from 44 received is impossible, so a stock computed from the counters would
    // stand out at once.
    purchase(7, "2024-01-10", "ALPHA", "FOL", "FOLVITE", 40, 4, "f1", "12/2027", 999, 7);
    sale(8, "2024-02-15", "FOL", "FOLVITE", 6);
    // The new name is sold on the 20th and returned on the 25th, before its first purchase on the
    // 26th. Up to that day its opening stock stays 0; on 1 March it is 11 - 5 + 2 = 8, while the
    // old name has 44 - 6 - 4 = 34, though both share the code FOL.
    sale(9, "2024-02-20", "FOL", "FOLVITE FORTE", 5);
    salesReturn(3, "2024-02-25", "RAVI", "Others", "FOL", "FOLVITE FORTE", 2);
    purchase(8, "2024-02-26", "ALPHA", "FOL", "FOLVITE FORTE", 10, 1, "f2");
    purchaseReturn(2, "2024-02-27", "ALPHA", "FOL", "FOLVITE", 4);
    m_db->exec("update purgrid set issues = 5, \"return\" = 1 where medcode = 'ASP'");
    const QDate d = QDate::fromString(day, Qt::ISODate);
    const QMap<QString, QList<double>> expected = forwardStock(d);
    fillStock(d, "P", "A");

    QMap<QString, QList<double>> rows;
    QSqlQuery q = db::exec("select c3, n1, n2, n3, n4, n5 from \"temp\"");
    while (q.next()) {
        // Inserting into a map silently overwrites an equal key, so a repeated name has to be
        // caught before the insert or it would go unnoticed.
        QVERIFY2(!rows.contains(q.value(0).toString()), "one row per name");
        rows.insert(q.value(0).toString(), {q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                                            q.value(4).toDouble(), q.value(5).toDouble()});
    }
    // The comparison is exact, for names missing on either side as well as for the numbers. That
    // holds with doubles because the quantities here are whole, and the order in which they are
    // added makes no difference.
    QCOMPARE(rows, expected);
}

void tst_reportscore::stockFollowsEditedLines_data()
{
    // Each row lists statements to be run in order on the finished documents. They go straight to
    // the tables, so whatever is kept beside the lines has to be brought up to date by the
    // database change itself.
    QTest::addColumn<QStringList>("edits");
    QTest::newRow("a sale's quantity") << QStringList{"update salegrid set qty = qty + 4 where mtd = 20240115"};
    QTest::newRow("a sale moved to another month") << QStringList{"update salegrid set mtd = 20240305 where mtd = 20240115"};
    // The 4 BROMO move from 10 March to 5 February, which is one of the days checked: there the
    // row must now show an opening of 22 and 4 sold, and later days open with 18 as before.
    QTest::newRow("a sale moved back into the day's month")
        << QStringList{"update salegrid set mtd = 20240205 where mtd = 20240310"};
    // The total stays 110, now as 90 + 20, so later opening stocks do not change. The difference
    // shows on 10 January, where the day's purchase must read 90 and not 100.
    QTest::newRow("a purchase's quantity and free goods")
        << QStringList{"update purgrid set qty = 90, \"free\" = 20 where batch = 'a1'"};
    // Batch a2 takes its 50 + 5 to a new name. ASPIRIN falls from 122 to 67 in the end, and
    // ASPIRIN FORTE appears with 55.
    QTest::newRow("a purchase line renamed") << QStringList{"update purgrid set medname = 'ASPIRIN FORTE' where batch = 'a2'"};
    QTest::newRow("a sale's name in small letters") << QStringList{"update salegrid set medname = 'aspirin' where mtd = 20240201"};
    // The return to the supplier shrinks to 1 and moves to 2 January, ahead of ASPIRIN's first
    // purchase. It must not give a negative opening on the 10th, yet it counts on the 20th: 110 -
    // 30 - 1 = 79.
    QTest::newRow("returns of both kinds changed")
        << QStringList{"update saleretgrid set rqty = 7", "update purchretgrid set rqty = 1, mtd = 20240102"};
    QTest::newRow("lines deleted") << QStringList{"delete from salegrid where medname = 'CALPOL'", "delete from purchretgrid"};
    // The sale of 8 EMSET remains, but with no purchase line left the name must vanish from the
    // stock altogether.
    QTest::newRow("a name's only purchase deleted") << QStringList{"delete from purgrid where medname = 'EMSET'"};
    // A sale without a name belongs to no medicine, so DIGENE keeps all 10 bought, not 5.
    QTest::newRow("lines without a name") << QStringList{"update salegrid set medname = NULL where medname = 'DIGENE'",
                                                         "update purgrid set medname = NULL where batch = 'a0'"};
    // A NULL day is neither before nor equal to any day, so the purchase counts nowhere. CALPOL
    // then has a sale but no dated purchase, and gets no row on the days checked.
    QTest::newRow("a purchase line without a date") << QStringList{"update purgrid set mtd = NULL where medname = 'CALPOL'"};
    // The 5 sold on 3 January pass from DIGENE through no name at all to BROMO, which then has 22
    // - 5 = 17 at 5 February. Both steps must be followed, out of a name and into one.
    QTest::newRow("a name given back to lines without one")
        << QStringList{"update salegrid set medname = NULL where medname = 'DIGENE'",
                       "update salegrid set medname = 'BROMO' where medname IS NULL"};
    // Nothing in the movements changes, so the stock must stay the same although every purchase
    // line's counters do.
    QTest::newRow("the counters alone") << QStringList{"update purgrid set issues = 3, \"return\" = 1"};
}

// The months kept beside the lines follow every insert, update and delete
// of them (a name, a day, a quantity; lines without either): the stock of
// each day stays the forward sums of the lines as they now are.
void tst_reportscore::stockFollowsEditedLines()
{
    QFETCH(QStringList, edits);
    documents();
    for (const QString &sql : edits)
        m_db->exec(sql);
    // The days fall in each month that has documents, inside it or on a day of movement, with one
    // far beyond them. An edit that moves a line between months is thus seen on both sides of the
    // move. Each pass refills "temp" for its own day.
    for (const QDate &d : {QDate(2024, 1, 10), QDate(2024, 1, 20), QDate(2024, 2, 1), QDate(2024, 2, 5),
                           QDate(2024, 3, 12), QDate(2030, 1, 1)}) {
        const QMap<QString, QList<double>> expected = forwardStock(d);
        fillStock(d, "P", "A");
        QMap<QString, QList<double>> rows;
        QSqlQuery q = db::exec("select c3, n1, n2, n3, n4, n5 from \"temp\"");
        while (q.next())
            rows.insert(q.value(0).toString(), {q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                                                q.value(4).toDouble(), q.value(5).toDouble()});
        // Checked as a condition with its own message, so that a failure names the day of the loop
        // at which the rows went wrong.
        QVERIFY2(rows == expected, qPrintable(d.toString(Qt::ISODate)));
    }
}

void tst_reportscore::stockRowsArePrivateAndReplaced()
{
    documents();
    // Three names have stock on 26 January: ASPIRIN with 77, DIGENE with 5 and EMSET with -3.
    fillStock(QDate(2024, 1, 26), "P", "A");
    const int first = m_db->count("\"temp\"");
    QVERIFY(first > 0);
    // A second run replaces the rows.
    const int second = fillStock(QDate(2024, 1, 9), "P", "A");
    QCOMPARE(second, m_db->count("\"temp\""));
    QCOMPARE(m_db->scalar("select count(*) from \"temp\" where c3 = 'ASPIRIN'").toInt(), 0);

    // Another workstation's connection sees none of them, and the file's own
    // scratch table keeps what it held.
    // The file's table by its schema's name: "main" on SQLite, "public" on a server.
    const QString fileTemp = m_db->onServer() ? QStringLiteral("public.\"temp\"") : QStringLiteral("main.\"temp\"");
    // The schema is spelled out because the plain name "temp" leads to this connection's own rows;
    // the count of KEEP further down, made with the plain name, finds none.
    m_db->exec("insert into " + fileTemp + " (c1, c3) values ('OTHER', 'KEEP')");
    fillStock(QDate(2024, 1, 26), "P", "A");
    {
        // The inner block ends the life of this connection object before removeDatabase() is
        // called. Qt requires that no copy of a connection is still in use when its name is
        // removed.
        QSqlDatabase other = db::openConnection("other-workstation", m_db->path());
        QCOMPARE(db::scalar("select count(*) from \"temp\"", {}, other).toInt(), 0);
        QCOMPARE(db::scalar("select count(*) from " + fileTemp, {}, other).toInt(), 1);
        QCOMPARE(db::scalar("select c3 from " + fileTemp, {}, other).toString(), QString("KEEP"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other-workstation");
    QCOMPARE(m_db->scalar("select count(*) from \"temp\" where c3 = 'KEEP'").toInt(), 0);

    // The report reads this connection's rows.
    report::RecordedRuns runs;
    report::ReportControl cr;
    reports::applyRequest(cr, reports::summary::stockAsOn(QDate(2024, 1, 26)));
    QVERIFY(cr.run());
    QCOMPARE(runs.runs.last().document.rows.size(), m_db->count("\"temp\""));
    QCOMPARE(runs.runs.last().document.title, QString("Stock Report As On 26/01/2024"));
}

// A sale alone gives neither a row nor a negative stock, and the fill reports 0 rows.
void tst_reportscore::stockWithoutPurchasesIsEmpty()
{
    sale(1, "2024-01-02", "EMS", "EMSET", 8);
    QCOMPARE(fillStock(QDate(2024, 1, 5), "P", "A"), 0);
    QCOMPARE(m_db->count("\"temp\""), 0);
}

// The expected texts are compared character by character, so blanks, the case of letters and the
// spacing round the equals sign all matter. A changed wording in a request builder has to be
// changed here too.
void tst_reportscore::requests_data()
{
    QTest::addColumn<reports::Request>("request");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("title");

    using namespace reports;
    const QDate f(2024, 12, 1), t(2024, 12, 13);
    // Most entries join this directly to the field with no blank between, while the bank details
    // have one. The month and day are padded to two digits.
    const QString range = "in Date(2024,12,01) to Date(2024,12,13)";
    QTest::newRow("item between dates") << summary::itemBetweenDates("ASPIRIN", f, t) << "stockrep.rpt"
        << "{salegrid.medname} = 'ASPIRIN' and {salemain.saledate}" + range
        << "bdate ='Sales Reports for ASPIRIN Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("item by name") << summary::itemByName("ASPIRIN") << "stockrep.rpt"
        << "{salegrid.medname} = 'ASPIRIN'" << "bdate = 'Reports for the Medicine ASPIRIN'";
    QTest::newRow("sales summary") << summary::sales(f, t) << "salereportsummery.rpt"
        << " {salemain.saledate}" + range << "bdate ='Sales Reports Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("sales return summary") << summary::salesReturns(f, t) << "salesreturnsummery.rpt"
        << " {saleretmain.retdt}" + range << "bdate ='Sales Return Reports Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("stock as on") << summary::stockAsOn(t) << "stockreportnew.rpt" << ""
        << "ddate ='Stock Report As On 13/12/2024'";
    QTest::newRow("bank details") << summary::bankDetails(f, t) << "bankdetail.rpt"
        << "{bankmast.edate} " + range << "bdate ='Bank Details Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("sale type") << summary::saleType("Cash", f, t) << "saletypewise.rpt"
        << "{salemain.saltype} = 'Cash' and {salemain.saledate}" + range
        << "btdate ='Sales Reports for Cash Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("customer type sales") << summary::customerTypeSales("VOSK", f, t) << "saletypewise.rpt"
        << "{salemain.custype} = 'VOSK' and {salemain.saledate}" + range
        << "btdate ='Sales Reports for VOSK Between 01/12/2024 and 13/12/2024'";
    QTest::newRow("customer type returns") << summary::customerTypeReturns("VOSK", f, t) << "salesreturnbdatenew.rpt"
        << "{saleretmain.custype} = 'VOSK' and {saleretmain.retdt}" + range
        << "bdate ='Sales Reports for VOSK Between 01/12/2024 and 13/12/2024'";

    QTest::newRow("sales by series") << sales::series("A") << "salereport.rpt" << "{salemain.series}='A'"
        << "Btdate = ' Sales Reports for the Series A'";
    // "Select" gets no special treatment as a series; it is searched for like any other text.
    QTest::newRow("sales by series, Select") << sales::series("Select") << "salereport.rpt"
        << "{salemain.series}='Select'" << "Btdate = ' Sales Reports for the Series Select'";
    QTest::newRow("sales between dates") << sales::betweenDates(f, t) << "salereport.rpt"
        << "{salemain.saledate}" + range << "btdate ='Sales Reports Beteween  01/12/2024 and 13/12/2024'";
    QTest::newRow("sales by customer") << sales::customer("RAVI (O) 3") << "salereport.rpt"
        << "{salemain.cusname}='RAVI (O) 3'" << "Btdate = ' Sales Reports for the Customer Name RAVI (O) 3'";
    QTest::newRow("sales by customer type") << sales::customerType("In-Patient") << "salereport.rpt"
        << "{salemain.custype}='In-Patient'" << "Btdate = ' Sales Reports for the Customer Type In-Patient'";
    QTest::newRow("sales by invoice") << sales::invoice("40123") << "salereport.rpt" << "{salemain.invno}=40123"
        << "Btdate = ' Sales Reports for the Invoice No 40123'";
    // The invoice number is compared as a number, so a text that is none becomes 0 in the
    // selection, while the title still shows the text as given.
    QTest::newRow("sales by invoice, Select") << sales::invoice("Select") << "salereport.rpt" << "{salemain.invno}=0"
        << "Btdate = ' Sales Reports for the Invoice No Select'";
    QTest::newRow("sales return by number") << sales::returnNumber("7") << "salesreturnreport.rpt"
        << "{saleretmain.retno}=7" << "RetNo = ' Sales Return Reports for the Return No 7'";
    QTest::newRow("sales return by customer") << sales::returnCustomer("RAVI (O) 3") << "salesreturnreport.rpt"
        << "{saleretmain.cusname}='RAVI (O) 3'" << "RetNo = ' Sales Return Reports for the Customer RAVI (O) 3'";
    QTest::newRow("sales returns between dates") << sales::returnsBetween(f, t) << "salesreturnbdatenew.RPT"
        << "{saleretmain.retdt}" + range << "bdate ='Reports  For 01/12/2024 and 13/12/2024'";

    // The dates are passed twice: the texts go into the title as they stand, and the QDate values
    // make the #yyyy-mm-dd# limits of the selection. Both ends of the range are included.
    QTest::newRow("purchases between dates") << purchase::betweenDates("01/12/2024", "13/12/2024", f, t)
        << "purchasereportnew.rpt" << "{purmain.purdate} >= #2024-12-01# And {purmain.purdate} <= #2024-12-13#"
        << "RParam ='Reports Between  01/12/2024 And  13/12/2024 '";
    QTest::newRow("purchases by bill") << purchase::billNumber(57) << "purchasereportnew.rpt" << "{purmain.billno}= 57"
        << "RParam ='Reports for the Bill no  57'";
    QTest::newRow("purchases by negative bill") << purchase::billNumber(-3) << "purchasereportnew.rpt"
        << "{purmain.billno}= -3" << "RParam ='Reports for the Bill no  -3'";
    QTest::newRow("purchases by supplier") << purchase::supplier("ALPHA AGENCIES") << "purchasereportnew.rpt"
        << "{purmain.supname}= 'ALPHA AGENCIES'" << "RParam ='Reports for the supplier  ALPHA AGENCIES '";
    QTest::newRow("purchases by reference, compared as text") << purchase::referenceNumber("INV/22") << "purchasereportnew.rpt"
        << "{purmain.refno}= 'INV/22'" << "RParam ='Reports for the Reference No  INV/22'";
    QTest::newRow("purchase return by number") << purchase::returnNumber("12") << "purchasereturnreport.rpt"
        << "{purchretmain.retno}= 12" << "RetNo ='Reports for the Return No 12'";
    QTest::newRow("purchase return by supplier") << purchase::returnSupplier("ALPHA AGENCIES") << "purchasereturnreport.rpt"
        << "{purchretmain.supname}= 'ALPHA AGENCIES'" << "RetNo ='Reports for the Supplier ALPHA AGENCIES'";
    QTest::newRow("purchase returns between dates") << purchase::returnsBetween(f, t) << "pruchretbetdate.RPT"
        << "{purchretmain.retdt}" + range << "bdate ='Reports  For 01/12/2024 and 13/12/2024'";

    QTest::newRow("one customer") << listing::oneCustomer("RAVI (O) 3") << "customerreport.rpt"
        << "{customer.cusname}= 'RAVI (O) 3'" << "Cname ='Reports for the Customer RAVI (O) 3'";
    // No selection at all is a null string here, and the test below checks for that.
    QTest::newRow("all customers") << listing::allCustomers() << "customerreport.rpt" << QString()
        << "Cname ='Reports for all the Customer '";
    QTest::newRow("one supplier") << listing::oneSupplier("ALPHA AGENCIES") << "supplierreport.rpt"
        << "{supplier.supname}= 'ALPHA AGENCIES'" << "Sname ='Reports for the Supplier ALPHA AGENCIES'";
    QTest::newRow("all suppliers") << listing::allSuppliers() << "supplierreport.rpt" << QString()
        << "Sname ='Reports for all the Supplier '";
    QTest::newRow("payments") << listing::payments() << "paymentreport.rpt" << QString() << QString();
    QTest::newRow("petty expenses") << listing::pettyExpenses("18/09/2000", "30/09/2000", QDate(2000, 9, 18), QDate(2000, 9, 30))
        << "pettyexpensesnew.rpt" << "{pettyexp.edate} >= #2000-09-18#  And {pettyexp.edate} <= #2000-09-30#"
        << "Bdate = 'Reports between 18/09/2000  and 30/09/2000'";
}

void tst_reportscore::requests()
{
    QFETCH(reports::Request, request);
    QFETCH(QString, file);
    QFETCH(QString, selection);
    QFETCH(QString, title);
    QCOMPARE(request.file, file);
    QCOMPARE(request.selection, selection);
    // Null and empty strings are equal to QCOMPARE, so a request that confuses "not set" with "set
    // to nothing" is caught by this separate check; the title gets the same one.
    QCOMPARE(request.selection.isNull(), selection.isNull());
    QCOMPARE(request.title, title);
    QCOMPARE(request.title.isNull(), title.isNull());
    // Each runs through its report file over the documents.
    documents();
    report::RecordedRuns runs;
    report::ReportControl cr;
    reports::applyRequest(cr, request);
    QVERIFY2(cr.run(), qPrintable(cr.lastError()));
    // The title is written as a formula, a name and a quoted text. The document is to show the
    // text alone without its outer blanks: "Btdate = ' Sales Reports for the Series A'" gives
    // "Sales Reports for the Series A".
    if (!title.isNull())
        QCOMPARE(runs.runs.last().document.title, report::parseFormulaEntry(title)->second.trimmed());
}

void tst_reportscore::quotedNamesSelectTheirOwnRows()
{
    // The apostrophe is doubled inside the quoted text so that it does not end the text early. The
    // translation must turn the pair back into one, and the name reaches the query as a bound
    // value, not as part of the statement.
    const reports::Request r = reports::sales::customer("D'SOUZA (O) 4");
    QCOMPARE(r.selection, QString("{salemain.cusname}='D''SOUZA (O) 4'"));
    QString error;
    const auto filter = report::translateSelection(r.selection, {}, &error);
    QVERIFY2(filter.has_value(), qPrintable(error));
    QCOMPARE(filter->binds, QVariantList{QString("D'SOUZA (O) 4")});
    // The parsed title has the single apostrophe again, and it keeps the leading blank that is
    // trimmed only for the document.
    QCOMPARE(report::parseFormulaEntry(r.title)->second, QString(" Sales Reports for the Customer Name D'SOUZA (O) 4"));
}

void tst_reportscore::chartPeriods_data()
{
    // The ends are day numbers of the form yyyymmdd. Each is the last day of its calendar month,
    // even when the To date falls earlier in that month.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("ends");

    // The To date of 15 March still gives a period up to the 31st, and February 2024 ends on the
    // 29th.
    QTest::newRow("three months to a mid-month day") << QDate(2024, 1, 1) << QDate(2024, 3, 15)
        << QStringList{"01/2024", "02/2024", "03/2024"} << QList<int>{20240131, 20240229, 20240331};
    QTest::newRow("across a year end") << QDate(2023, 12, 1) << QDate(2024, 2, 1)
        << QStringList{"12/2023", "01/2024", "02/2024"} << QList<int>{20231231, 20240131, 20240229};
    QTest::newRow("one month, both on its first") << QDate(2024, 5, 1) << QDate(2024, 5, 1)
        << QStringList{"05/2024"} << QList<int>{20240531};
    QTest::newRow("February of a year not divisible by 4") << QDate(2023, 2, 1) << QDate(2023, 2, 28)
        << QStringList{"02/2023"} << QList<int>{20230228};
    QTest::newRow("a year") << QDate(2023, 1, 1) << QDate(2023, 12, 31)
        << QStringList{"01/2023", "02/2023", "03/2023", "04/2023", "05/2023", "06/2023", "07/2023", "08/2023",
                       "09/2023", "10/2023", "11/2023", "12/2023"}
        << QList<int>{20230131, 20230228, 20230331, 20230430, 20230531, 20230630, 20230731, 20230831, 20230930,
                      20231031, 20231130, 20231231};
    QTest::newRow("from mid-month: the rest of it, then calendar months") << QDate(2024, 1, 15) << QDate(2024, 3, 2)
        << QStringList{"01/2024", "02/2024", "03/2024"} << QList<int>{20240131, 20240229, 20240331};
    // The From month lies after the To month, so there is no period and the result is empty.
    QTest::newRow("from after the To date's month") << QDate(2024, 4, 1) << QDate(2024, 3, 31) << QStringList{}
        << QList<int>{};
}

void tst_reportscore::chartPeriods()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, ends);
    const QList<reports::ChartPeriod> p = reports::chartPeriods(from, to);
    QStringList gotLabels;
    QList<int> gotEnds;
    for (const auto &x : p) {
        gotLabels << x.label;
        gotEnds << x.end;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotEnds, ends);
    // The first period starts on the From date itself and not on the first of its month: 15
    // January 2024 gives 20240115. An empty result has no first period to look at.
    if (!p.isEmpty())
        QCOMPARE(p.first().start, util::mtd(from));
}

void tst_reportscore::chartSumsByMonth()
{
    purchase(1, "2024-01-01", "ALPHA", "ASP", "ASPIRIN", 100, 10);
    purchase(2, "2024-01-31", "ALPHA", "ASP", "ASPIRIN", 5, 0);
    purchase(3, "2024-03-01", "ALPHA", "ASP", "ASPIRIN", 40, 0);
    // The same bill and day as the ASPIRIN line but another medicine code: its 999 must not reach
    // the chart of ASP.
    purchase(3, "2024-03-01", "ALPHA", "BRO", "BROMO", 999, 0);
    sale(1, "2024-01-15", "ASP", "ASPIRIN", 30);
    // The last day of March is after the To date of the 15th but inside its month, so these 7
    // count; the 1000 sold on 1 April fall outside.
    sale(2, "2024-03-31", "ASP", "ASPIRIN", 7);
    sale(3, "2024-04-01", "ASP", "ASPIRIN", 1000);
    purchaseReturn(1, "2024-03-20", "ALPHA", "ASP", "ASPIRIN", 5);

    const QList<reports::ChartRow> rows = reports::chartRows("ASP", QDate(2024, 1, 1), QDate(2024, 3, 15));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].label, QString("01/2024"));
    // Free goods count as purchases: 100 + 10 on the 1st and 5 on the 31st, which also shows that
    // both ends of the month belong to it.
    QCOMPARE(rows[0].purchases, 115.0);
    QCOMPARE(rows[0].sales, 30.0);
    QCOMPARE(rows[0].returns, 0.0);
    QCOMPARE(rows[1].purchases + rows[1].sales + rows[1].returns, 0.0); // a month without movements
    QCOMPARE(rows[2].purchases, 40.0);
    QCOMPARE(rows[2].sales, 7.0);
    QCOMPARE(rows[2].returns, 5.0);

    // A From date inside January counts January from that day on.
    const QList<reports::ChartRow> late = reports::chartRows("ASP", QDate(2024, 1, 2), QDate(2024, 1, 2));
    QCOMPARE(late.size(), 1);
    // The purchase of 1 January lies before the From date and drops out; the 5 of the 31st remain,
    // since the period runs to the end of the month.
    QCOMPARE(late[0].purchases, 5.0);
}

void tst_reportscore::supplierAndCustomerBalances()
{
    m_db->addSupplier("ALPHA", 100);
    // The supplier's balance is opening + receipts - payments, 100 + 500 - 200 = 400. The 50 of
    // returns has its own column and does not enter the balance.
    m_db->exec("update supplier set recpts = 500, paymts = 200, \"return\" = 50 where supname = 'ALPHA'");
    m_db->addSupplier("BETA", 0);
    using reports::QueryKind;
    const reports::QueryStatement s = reports::readQueryStatement(QueryKind::Supplier);
    QCOMPARE(s.size(), 2);
    QCOMPARE(s.rowTexts(0), (QStringList{"ALPHA", "100.00", "500.00", "200.00", "50.00", "400.00"}));
    QCOMPARE(s.rowTexts(1), (QStringList{"BETA", "0.00", "0.00", "0.00", "0.00", "0.00"}));

    m_db->addCustomer("ANU (O) 1", 1, "Out-Patient");
    m_db->addCustomer("BABU (O) 2", 2, "Out-Patient");
    m_db->addCustomer("CHITRA (I) 3", 3, "In-Patient");
    // For a customer the returns are taken off as well: 10 + 300 - 250 - 60.01 = -0.01, the
    // smallest amount below zero that two decimals can show.
    m_db->exec("update customer set opbal = 10, recpts = 300, paymts = 250, \"return\" = 60.01 where cusid = 1");
    // The balance is 100 - 100.004 = -0.004, below zero but rounded to 0.00. The text must carry
    // no minus sign and the row must not be marked, so the mark goes by the rounded amount.
    m_db->exec("update customer set opbal = 0, recpts = 100, paymts = 100.004, \"return\" = 0 where cusid = 2");
    m_db->exec("update customer set opbal = 5, recpts = 100, paymts = 20, \"return\" = 5 where cusid = 3");
    const reports::QueryStatement c = reports::readQueryStatement(QueryKind::Customer);
    QCOMPARE(c.size(), 3);
    QCOMPARE(c.rowTexts(0), (QStringList{"ANU (O) 1", "Out-Patient", "10.00", "300.00", "250.00", "60.01", "-0.01"}));
    QVERIFY(c.negative(0));
    QCOMPARE(c.text(1, 6), QString("0.00"));
    QVERIFY2(!c.negative(1), "a balance shown as 0.00 is not marked");
    // 5 + 100 - 20 - 5 = 80; column 6 is the balance in the customer statement.
    QCOMPARE(c.text(2, 6), QString("80.00"));
    QVERIFY(!c.negative(2));
}

void tst_reportscore::stockStatementLines()
{
    // This statement goes by the counters on the purchase line, not by the sale and return
    // documents: 100 + 10 free, less 30 issued and 5 returned, leaves 75 although no sale was
    // entered.
    purchase(1, "2024-01-10", "ALPHA", "ASP", "ASPIRIN", 100, 10, "zz9", "06/2026", 30, 5);
    purchase(2, "2024-01-12", "BETA", "ASP", "ASPIRIN", 20, 0, "ab12", "05/2025", 20, 0);
    purchase(2, "2024-01-12", "BETA", "BRO", "BROMO", 12.5, 0, "c1", "01/2026");
    const reports::QueryStatement rows = reports::readQueryStatement(reports::QueryKind::Stock);
    QCOMPARE(rows.size(), 3);
    // Batch ab12 comes before zz9 although its bill was entered later, so the lines are not in
    // order of entry. A batch used up, 20 - 20 = 0, is still listed, one line to a purchase line
    // and not to a medicine.
    QCOMPARE(rows.rowTexts(0), (QStringList{"ASPIRIN", "ab12 , 05/2025", "2", "20", "20", "0", "0"}));
    QCOMPARE(rows.rowTexts(1), (QStringList{"ASPIRIN", "zz9 , 06/2026", "1", "110", "30", "5", "75"}));
    // Quantities are written without needless decimals: 12.5 keeps its fraction while whole
    // numbers, as in the rows above, have none.
    QCOMPARE(rows.rowTexts(2), (QStringList{"BROMO", "c1 , 01/2026", "2", "12.5", "0", "0", "12.5"}));
}

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included at the end, after the class is known.
QTEST_MAIN(tst_reportscore)
#include "tst_reportscore.moc"
