// The report tree's reports without the window: the scratch rows each one
// adds for books written through the document cores, as the windows write
// them, checked against the books; and each report file's previewed page.

#include "data/db.h"
#include "fixture/fixture.h"
#include "pagetext.h"
#include "reportbooks.h"
#include "report/report.h"
#include "reports/reporttree.h"
#include "shell/amountinwords.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

using Row = QVariantMap;
using namespace reportbooks;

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

// A row as the named columns' texts joined by '|' (numbers as plain number
// text, an empty column as nothing).
QString texts(const Row &r, const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns)
        out << (r.contains(c) ? util::plainText(r.value(c)) : QString());
    return out.join(QLatin1Char('|'));
}

QStringList texts(const QList<Row> &rows, const QStringList &columns)
{
    QStringList out;
    for (const Row &r : rows)
        out << texts(r, columns);
    return out;
}

reports::TreeInputs inputs(const QString &key, const QDate &from = {}, const QDate &to = {})
{
    reports::TreeInputs in;
    in.key = key;
    in.caption = reports::treeCaption(key);
    in.from = from;
    in.to = to;
    in.fromText = from.isValid() ? util::dmy(from) : QString();
    in.toText = to.isValid() ? util::dmy(to) : QString();
    in.today = QDate(2026, 12, 15);
    return in;
}

QList<Row> run(reports::TreeInputs in)
{
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    reports::fillTreeReport(in);
    return scratchRows();
}

// The stock of each purchase line as its counters keep it, in the order given.
QStringList lineStock(const QString &order)
{
    QStringList out;
    QSqlQuery q = db::exec(QStringLiteral("SELECT batch, qty + \"free\" - issues - \"return\" FROM purgrid ORDER BY %1").arg(order));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + util::plainText(q.value(1));
    return out;
}

const QStringList kStockColumns{"c2", "c4", "n1", "n2", "n3", "n4", "n5", "n6"};

} // namespace

class TestReportTree : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    Books m_books;

private slots:
    // The reports only read the books: they are written once.
    void initTestCase()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_books = writeBooks(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    void theBooksAgree();
    void stockStatements_data();
    void stockStatements();
    void stockStatementsAddUpToTheLinesStock();
    void stockStatementsIgnoreTheCaseOfABatch();
    void stockStatementsTakeEachSaleTypeFromItsInvoice();
    void stockStatementInPartsIsTheWholeStatement();
    void expiryStatements_data();
    void expiryStatements();
    void daysToExpiry_data();
    void daysToExpiry();
    void remainingDaysCountRealDays_data();
    void remainingDaysCountRealDays();
    void supplierReports_data();
    void supplierReports();
    void personReports_data();
    void personReports();
    void purchaseBills_data();
    void purchaseBills();
    void saleBills_data();
    void saleBills();
    void dayRegisters_data();
    void dayRegisters();
    void dayRegistersGiveOneRowPerCalendarDay_data();
    void dayRegistersGiveOneRowPerCalendarDay();
    void pickLists_data();
    void pickLists();
    void personListsFoldTheCase();
    void allBalancesWriteFiguresAsTheProgramDoes();
    void saleBillListsFoldTheSaleType();
    void unknownKeyAddsNothing();
    void lineWithoutBatchComesFirst_data();
    void lineWithoutBatchComesFirst();
    void previewedPagesPrintWhole_data();
    void previewedPagesPrintWhole();
};

void TestReportTree::theBooksAgree()
{
    // What the reports below are checked against.
    QCOMPARE(lineStock(QStringLiteral("id")),
             (QStringList{"a1|40", "a2|22", "a1|17", "c3|0"}));
    QCOMPARE(fixture::rowTexts(QStringLiteral("SELECT saltype FROM saleretmain ORDER BY retno")),
             (QStringList{"Credit", "Credit"})); // not the sale type of the invoices returned
}

// ------------------------------------------------------------------ stock

void TestReportTree::stockStatements_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("rows"); // medicine, batch, bought, returned to the supplier, sold for cash, sold,
                                           // back from cash, back
    // Batch a1 of the strip of 15 is on two bills: each line carries only what
    // moved on it, the cash sale and its return apart from the credit sale's.
    QTest::newRow("r1, the whole period") << "r1" << kBought << kReturned
                                          << QStringList{kStrip15.toLower() + "|a1|50|0|8|5|2|1", kStrip15.toLower() + "|a1|20|0|3|0|0|0"};
    QTest::newRow("r1, before the returns") << "r1" << kBought << kSold
                                            << QStringList{kStrip15.toLower() + "|a1|50|0|8|5|0|0", kStrip15.toLower() + "|a1|20|0|3|0|0|0"};
    QTest::newRow("r1, the day of the purchase") << "r1" << kBought << kBought
                                                 << QStringList{kStrip15.toLower() + "|a1|50|0|0|0|0|0", kStrip15.toLower() + "|a1|20|0|0|0|0|0"};
    QTest::newRow("r1, bought before the period") << "r1" << kSold << kReturned << QStringList{};
    // Every medicine bought, in batch order; the sold-out batch c3 too.
    QTest::newRow("r2, the whole period")
        << "r2" << kBought << kReturned
        << QStringList{kStrip15 + "|a1|50|0|8|5|2|1", kStrip15 + "|a1|20|0|3|0|0|0", kStrip10 + "|a2|30|5|0|3|0|0", kStrip10 + "|c3|12|0|0|12|0|0"};
    QTest::newRow("r2, the purchase return after the period")
        << "r2" << kBought << kSold
        << QStringList{kStrip15 + "|a1|50|0|8|5|0|0", kStrip15 + "|a1|20|0|3|0|0|0", kStrip10 + "|a2|30|0|0|0|0|0", kStrip10 + "|c3|12|0|0|12|0|0"};
}

void TestReportTree::stockStatements()
{
    QFETCH(QString, key);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, rows);
    auto in = inputs(key, from, to);
    in.pick = kStrip15.toLower(); // as chosen: names compare without regard to case
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, kStockColumns), rows);
    for (const Row &r : got) {
        QCOMPARE(r["c1"].toString(), reports::treeCaption(key));
        QCOMPARE(r["c3"].toString(), QStringLiteral("Report Between %1 and %2").arg(util::dmy(from), util::dmy(to)));
    }
}

// Over every day the documents carry, each row's movements leave the stock
// its purchase line keeps.
void TestReportTree::stockStatementsAddUpToTheLinesStock()
{
    const QList<Row> rows = run(inputs(QStringLiteral("r2"), QDate(2026, 1, 1), QDate(2026, 12, 31)));
    QStringList stock;
    for (const Row &r : rows)
        stock << r["c4"].toString() + QLatin1Char('|')
                     + util::plainNumber(r["n1"].toDouble() - r["n2"].toDouble() - r["n3"].toDouble() - r["n4"].toDouble()
                                         + r["n5"].toDouble() + r["n6"].toDouble());
    QCOMPARE(stock, lineStock(QStringLiteral("batch, id")));
}

// A sale or return line names its purchase line's batch in other letters
// ("A1,1" for batch a1 of bill 1): it still moved that line, as the
// medicine code and batch compare everywhere else; so do lines of one
// purchase line that spell it in both ways.
void TestReportTree::stockStatementsIgnoreTheCaseOfABatch()
{
    const QStringList columns{"c4", "n1", "n2", "n3", "n4", "n5", "n6"};
    const QStringList before = texts(run(inputs(QStringLiteral("r2"), kBought, kReturned)), columns);
    for (const char *lines : {"id % 2 = 0", "1 = 1"}) {
        db::Transaction tx; // rolled back: the books stay as written
        db::exec(QStringLiteral("UPDATE salegrid SET batch = upper(batch) WHERE %1").arg(QLatin1String(lines)));
        db::exec(QStringLiteral("UPDATE saleretgrid SET batch = upper(batch) WHERE %1").arg(QLatin1String(lines)));
        QVERIFY(db::exists(QStringLiteral("SELECT 1 FROM salegrid WHERE substr(batch, 1, 1) = 'A'")));
        QCOMPARE(db::exists(QStringLiteral("SELECT 1 FROM salegrid a JOIN salegrid b ON a.batch = b.batch "
                                           "AND substr(a.batch, 1, 1) <> substr(b.batch, 1, 1)")),
                 QByteArray(lines) != "1 = 1");
        QCOMPARE(texts(run(inputs(QStringLiteral("r2"), kBought, kReturned)), columns), before);
    }
}

// A sale counts as cash by its invoice's sale type, in letters of either
// case, also where the invoice bears a date other than its lines' (the
// statement of every medicine looks a line's invoice up among those of the
// period first).
void TestReportTree::stockStatementsTakeEachSaleTypeFromItsInvoice()
{
    const QStringList before = texts(run(inputs(QStringLiteral("r2"), kBought, kReturned)), kStockColumns);
    QVERIFY(before.join(QLatin1Char(' ')).contains(QStringLiteral("|a1|50|0|8|5|2|1")));
    for (const char *invoices : {"invno % 2 = 0", "1 = 1"}) {
        db::Transaction tx; // rolled back: the books stay as written
        db::exec(QStringLiteral("UPDATE salemain SET mtd = 20000101, saltype = upper(saltype) WHERE %1").arg(QLatin1String(invoices)));
        QVERIFY(db::exists(QStringLiteral("SELECT 1 FROM salemain WHERE mtd = 20000101")));
        QCOMPARE(texts(run(inputs(QStringLiteral("r2"), kBought, kReturned)), kStockColumns), before);
    }
}

// The statement of every medicine over many lines is written in parts for
// its preview (the lines of its first pages, then the rest): the parts make
// the rows of the statement written at once, in its order, each line with its own movements
// (sales pointing to it in either case of its batch, from cash and credit
// invoices, returns of either kind), on both sides of the parts' seam.
void TestReportTree::stockStatementInPartsIsTheWholeStatement()
{
    db::Transaction tx; // rolled back: the books stay as written
    // 2,500 lines of batches q0001..q2500 (every other spelt in capitals), line i
    // bought i + 10000 and sold i, on the cash invoice when i is odd; every
    // seventh line has a sales return of 1, every eleventh a purchase return of 2.
    db::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                            "INSERT INTO purgrid (billno, medcode, medname, batch, qty, \"free\", issues, \"return\", mtd) "
                            "SELECT ?, 'P1', ?, CASE WHEN i % 2 = 0 THEN 'Q' ELSE 'q' END || substr(CAST(10000 + i AS TEXT), 2), "
                            "10000 + i, 0, 0, 0, ? FROM n"),
             {m_books.bill[0], kStrip15, util::mtd(kBought)});
    const QString pointer =
        QStringLiteral("CASE WHEN CAST(p.qty AS INTEGER) % 3 = 0 THEN upper(p.batch) ELSE lower(p.batch) END || ',' || p.billno");
    const QString lines = QStringLiteral("FROM purgrid p WHERE p.batch LIKE 'q%'");
    db::exec(QStringLiteral("INSERT INTO salegrid (invno, sinvno, medcode, medname, batch, qty, mtd) "
                            "SELECT s.invno, s.seriesno, 'P1', p.medname, %1, p.qty - 10000, ? "
                            "FROM purgrid p JOIN salemain s ON s.seriesno = CASE WHEN CAST(p.qty AS INTEGER) % 2 = 1 THEN ? ELSE ? END "
                            "WHERE p.batch LIKE 'q%'")
                 .arg(pointer),
             {util::mtd(kSold), m_books.cash, m_books.credit});
    db::exec(QStringLiteral("INSERT INTO saleretgrid (retno, billno, medcode, medname, batch, rqty, mtd) "
                            "SELECT 99, CASE WHEN CAST(p.qty AS INTEGER) % 2 = 1 THEN ? ELSE ? END, 'P1', p.medname, %1, 1, ? %2 "
                            "AND (CAST(p.qty AS INTEGER) - 10000) % 7 = 0")
                 .arg(pointer, lines),
             {m_books.cash, m_books.credit, util::mtd(kReturned)});
    db::exec(QStringLiteral("INSERT INTO purchretgrid (retno, billno, medcode, medname, batch, rqty, mtd) "
                            "SELECT 99, p.billno, 'P1', p.medname, p.batch, 2, ? %1 AND (CAST(p.qty AS INTEGER) - 10000) % 11 = 0")
                 .arg(lines),
             {util::mtd(kReturned)});

    const QStringList columns{"c1", "c2", "c3", "c4", "n1", "n2", "n3", "n4", "n5", "n6"};
    auto in = inputs(QStringLiteral("r2"), kBought, kReturned);
    const QStringList whole = texts(run(in), columns);
    QCOMPARE(whole.size(), 2504);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    const std::function<bool()> rest = reports::beginTreeReport(in);
    QVERIFY(rest);
    const int first = int(scratchRows().size());
    QVERIFY2(first > 4 && first < whole.size(), qPrintable(QString::number(first)));
    while (rest()) {
    }
    QCOMPARE(texts(scratchRows(), columns), whole);

    int line = 0;
    for (const Row &r : run(in)) {
        if (!r["c4"].toString().startsWith(QLatin1Char('q'), Qt::CaseInsensitive))
            continue;
        const int i = r["c4"].toString().mid(1).toInt();
        QCOMPARE(i, ++line); // in the order of their batches, whatever their case
        const bool cash = i % 2 == 1;
        const double back = i % 7 == 0 ? 1 : 0;
        QCOMPARE(texts(r, {"n1", "n2", "n3", "n4", "n5", "n6"}),
                 QStringList({QString::number(10000 + i), QString::number(i % 11 == 0 ? 2 : 0), QString::number(cash ? i : 0),
                              QString::number(cash ? 0 : i), QString::number(cash ? back : 0), QString::number(cash ? 0 : back)})
                     .join(QLatin1Char('|')));
    }
    QCOMPARE(line, 2500);
}

// ------------------------------------------------------------------ expiry

void TestReportTree::expiryStatements_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("input"); // the medicine, or the number of days
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("rows"); // medicine, batch, expiry, stock, days
    // Today is 15/12/2026. Each line's own stock: the two lines of batch a1
    // keep theirs apart, the sold-out batch c3 has none left.
    QTest::newRow("r3, two bills with one batch code")
        << "r3" << kStrip15 << QDate() << QDate() << QStringList{"|a1|12/2035|40|3287", "|a1|06/2027|17|182"};
    QTest::newRow("r3, the sold-out batch") << "r3" << kStrip10 << QDate() << QDate()
                                            << QStringList{"|a2|03/2027|22|90", "|c3|01/2027|0|31"};
    QTest::newRow("r3, no such medicine") << "r3" << "ASPIRIN" << QDate() << QDate() << QStringList{};
    QTest::newRow("r4, by name and batch") << "r4" << "" << QDate(2027, 1, 1) << QDate(2027, 6, 1)
                                           << QStringList{kStrip10 + "|a2|03/2027|22|90", kStrip10 + "|c3|01/2027|0|31",
                                                          kStrip15 + "|a1|06/2027|17|182"};
    QTest::newRow("r5, by name and expiry") << "r5" << "100" << QDate() << QDate()
                                            << QStringList{kStrip10 + "|c3|01/2027|0|31", kStrip10 + "|a2|03/2027|22|90"};
}

void TestReportTree::expiryStatements()
{
    QFETCH(QString, key);
    QFETCH(QString, input);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, rows);
    auto in = inputs(key, from, to);
    in.pick = input;
    in.days = input;
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, {"c3", "c4", "c5", "n1", "n2"}), rows);
    for (const Row &r : got) {
        QCOMPARE(r["c1"].toString(), reports::treeCaption(key));
        // The stock is the line's own, as its counters keep it.
        QCOMPARE(r["n1"].toDouble(),
                 db::scalar(QStringLiteral("SELECT qty + \"free\" - issues - \"return\" FROM purgrid WHERE batch = ? AND expiry = ?"),
                            {r["c4"], r["c5"]})
                     .toDouble());
    }
    if (!got.isEmpty() && key == QLatin1String("r3"))
        QCOMPARE(got.first()["c2"].toString(), input);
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

void TestReportTree::remainingDaysCountRealDays_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("counted"); // the days the title gives: those the report used
    // Today is 15/02/2025. A batch is listed when its expiry month begins
    // within so many days (real days, those already begun included).
    QTest::newRow("30 days") << "30" << QStringList{"01/2025", "02/2025", "03/2025"} << "30";
    QTest::newRow("13 days") << "13" << QStringList{"01/2025", "02/2025"} << "13";
    QTest::newRow("14 days") << "14" << QStringList{"01/2025", "02/2025", "03/2025"} << "14";
    QTest::newRow("100 days") << "100" << QStringList{"01/2025", "02/2025", "03/2025", "04/2025", "05/2025"} << "100";
    QTest::newRow("leading zeros") << "0100" << QStringList{"01/2025", "02/2025", "03/2025", "04/2025", "05/2025"}
                                   << "100";
    QTest::newRow("empty") << "" << QStringList{"01/2025", "02/2025"} << "0";
    QTest::newRow("a fraction") << "14.9" << QStringList{"01/2025", "02/2025", "03/2025"} << "14";
    QTest::newRow("a thousands separator") << "1,000" << QStringList{"01/2025", "02/2025"} << "1";
    QTest::newRow("negative") << "-40" << QStringList{"01/2025"} << "-40"; // 45 days past
    QTest::newRow("past every batch") << "-46" << QStringList{} << "-46";
    QTest::newRow("huge") << "99999999" << QStringList{"01/2025", "02/2025", "03/2025", "04/2025", "05/2025", "12/2099"}
                          << "1000000";
}

void TestReportTree::remainingDaysCountRealDays()
{
    QFETCH(QString, days);
    QFETCH(QStringList, listed);
    QFETCH(QString, counted);
    db::Transaction lines; // other lines in place of the books', undone at the end
    db::exec(QStringLiteral("DELETE FROM purgrid"));
    for (const char *e : {"12/2099", "05/2025", "04/2025", "03/2025", "02/2025", "01/2025"}) {
        const QString expiry = QString::fromLatin1(e);
        db::exec(QStringLiteral("INSERT INTO purgrid (billno, medcode, medname, batch, qty, \"free\", expiry, etd, mtd) "
                                "VALUES (1, 'P1', 'Amox', ?, 1, 0, ?, ?, 20240101)"),
                 {QStringLiteral("b") + expiry.left(2), expiry, util::etdFromExpiry(expiry).value_or(0)});
    }
    auto in = inputs("r5");
    in.today = QDate(2025, 2, 15);
    in.days = days;
    const QList<Row> rows = run(in);
    QStringList got;
    for (const Row &r : rows) {
        got << r["c5"].toString();
        QCOMPARE(r["c2"].toString(), QStringLiteral("Report of ") + counted + QStringLiteral(" Days"));
        QCOMPARE(r["c3"].toString(), QStringLiteral("Amox"));
    }
    QCOMPARE(got, listed); // ordered by the expiry as text
}

// ------------------------------------------------------------------ suppliers

void TestReportTree::supplierReports_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QStringList>("rows"); // c2 .. c9
    // The balance is the opening balance and the bills' grand totals less
    // the payments: ACME 100 + 640.49 - 300, ZED its bill rounded to the
    // rupee (180.50 to 180), MEDLINE (100.61 to 101).
    QTest::newRow("r6, as the master keeps it") << "r6" << kAcme.toLower() << QStringList{kAcme.toLower() + "||DL-01|CST-01|||2345|Market Road"};
    QTest::newRow("r6, no such supplier") << "r6" << "NOBODY" << QStringList{};
    QTest::newRow("r7") << "r7" << kAcme.toLower() << QStringList{"||" + kAcme + "|100|440.49|||"};
    QTest::newRow("r7, nothing owed") << "r7" << kNil << QStringList{"||" + kNil + "|0|0|||"};
    QTest::newRow("r7_1, those owed in name order")
        << "r7_1" << "" << QStringList{"||" + kAcme + "|100|440.49|||", "||" + kMedline + "|0|101|||", "||" + kZed + "|0|180|||"};
}

void TestReportTree::supplierReports()
{
    QFETCH(QString, key);
    QFETCH(QString, pick);
    QFETCH(QStringList, rows);
    auto in = inputs(key);
    in.pick = pick;
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, {"c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}), rows);
    for (const Row &r : got) {
        QCOMPARE(r["c1"].toString(), reports::treeCaption(key));
        if (key != QLatin1String("r6")) // the books: what the supplier's totals say it is owed
            QCOMPARE(r["c6"].toDouble(), m_db->scalar(QStringLiteral("SELECT opbal + recpts - paymts FROM supplier WHERE supname = ?"),
                                                      {r["c4"]})
                                             .toDouble());
    }
}

// ------------------------------------------------------------------ persons

void TestReportTree::personReports_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QStringList>("rows"); // c2 .. c9
    // A customer's licence and tax numbers are not kept: those columns stay
    // empty. Balances: RAVI billed 133.75 less 4.50, received 52.50 (with the
    // discount), returned 24.16 (what was paid for 2 of the 8 at 12.50, the
    // invoice's discount taken off); ANU billed 132, returned 12; MEENA her opening
    // 20; the VOSK store 4; DR RAO, a doctor, 150 and 10.
    QTest::newRow("r8, a customer") << "r8" << "C" << m_books.ravi
                                    << QStringList{"Customer Name :|" + m_books.ravi + "||||0|98470|HOUSE A, PATTOM"};
    QTest::newRow("r8, a doctor is not listed as a customer") << "r8" << "C" << m_books.rao << QStringList{};
    QTest::newRow("r10, an in-patient") << "r10" << "P" << m_books.meena
                                        << QStringList{"Patient Name :|" + m_books.meena + "||||0|98470|HOUSE C, PATTOM"};
    QTest::newRow("r12, a doctor") << "r12" << "D" << m_books.rao
                                   << QStringList{"Doctor Name :|" + m_books.rao + "||||0|98470|HOUSE E, PATTOM"};
    QTest::newRow("r9, the cash customer") << "r9" << "C" << m_books.ravi << QStringList{"|Customer Name :|" + m_books.ravi + "|0|52.59|||"};
    QTest::newRow("r11, an out-patient") << "r11" << "P" << m_books.anu << QStringList{"|Patient Name :|" + m_books.anu + "|0|120|||"};
    QTest::newRow("r11, not a patient") << "r11" << "P" << m_books.ravi << QStringList{};
    QTest::newRow("r13, the doctor") << "r13" << "D" << m_books.rao << QStringList{"|Doctor Name :|" + m_books.rao + "|150|160|||"};
    QTest::newRow("r9_1, customers and VOSK")
        << "r9_1" << "C" << "" << QStringList{"|Customer Name|" + m_books.ravi + "|0|52.59|||", "|Customer Name|" + m_books.store + "|0|4|||"};
    QTest::newRow("r11_1, in- and out-patients")
        << "r11_1" << "P" << "" << QStringList{"|Patient Name|" + m_books.anu + "|0|120|||", "|Patient Name|" + m_books.meena + "|20|20|||"};
    QTest::newRow("r13_1, doctors") << "r13_1" << "D" << "" << QStringList{"|Doctor Name|" + m_books.rao + "|150|160|||"};
}

void TestReportTree::personReports()
{
    QFETCH(QString, key);
    QFETCH(QString, mode);
    QFETCH(QString, pick);
    QFETCH(QStringList, rows);
    auto in = inputs(key);
    in.pick = pick;
    in.personType = mode;
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, {"c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}), rows);
    for (const Row &r : got) {
        QCOMPARE(r["c1"].toString(), reports::treeCaption(key));
        if (r.contains("c5") && !r.contains("c9")) // the books: the customer's totals
            QCOMPARE(r["c6"].toDouble(),
                     m_db->scalar(QStringLiteral("SELECT opbal + recpts - paymts - \"return\" FROM customer WHERE cusname = ?"), {r["c4"]})
                         .toDouble());
    }
}

// ------------------------------------------------------------------ bills

void TestReportTree::purchaseBills_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QStringList>("rows"); // date, supplier, medicine, VAT amount, batch, expiry, bill; rate .. grand total
    // Net amount, round-off and grand total: the bill with excise adds its
    // net amount unrounded to the supplier, the other two rounded to the rupee.
    QTest::newRow("the bill with excise")
        << 0 << QStringList{"04/05/2026|" + kAcme + "|" + kStrip15 + "|25|a1|12/2035|1|10|50|0|0|0|12.5|500|640.49|0|640.49",
                            "04/05/2026|" + kAcme + "|" + kStrip10 + "|6|a2|03/2027|1|4|30|0|0|0|5|120|640.49|0|640.49"};
    QTest::newRow("the wholesale-rate bill")
        << 1 << QStringList{"04/05/2026|" + kZed + "|" + kStrip15 + "|9|a1|06/2027|2|9|20|0|0|0|11.25|180|180.5|-0.5|180"};
    QTest::newRow("the bill without excise")
        << 2 << QStringList{"04/05/2026|" + kMedline + "|" + kStrip10 + "|2.5|c3|01/2027|3|5|10|2|0|0|6.25|50|100.61|0.39|101"};
    QTest::newRow("no such bill") << -1 << QStringList{};
}

void TestReportTree::purchaseBills()
{
    QFETCH(int, bill);
    QFETCH(QStringList, rows);
    auto in = inputs("r14");
    in.pick = bill < 0 ? QStringLiteral("99") : QString::number(m_books.bill[bill]);
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, {"c1", "c2", "c3", "c9", "c10", "c11", "c17", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10"}),
             rows);
    if (got.isEmpty())
        return;
    // The books: the grand total is what the bill added to its supplier.
    QCOMPARE(got.first()["n10"].toDouble(),
             m_db->scalar(QStringLiteral("SELECT recpts FROM supplier WHERE supname = ?"), {got.first()["c2"]}).toDouble());
    for (const Row &r : got)
        for (const char *c : {"c4", "c5", "c6", "c7", "c8"})
            QVERIFY(!r.contains(c));
}

void TestReportTree::saleBills_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("rows"); // customer, medicine, batch, date; rate, qty, amount, net, round-off, grand
    QTest::newRow("r15, the cash sale")
        << "r15" << "cash" << "Customer Name:"
        << QStringList{m_books.ravi + "|" + kStrip15 + "|a1|05/05/2026|12.5|8|100|129.25|0|129.25",
                       m_books.ravi + "|" + kStrip15 + "|a1|05/05/2026|11.25|3|33.75|129.25|0|129.25"};
    QTest::newRow("r16, an out-patient") << "r16" << "credit" << "Patient Name:"
                                         << QStringList{m_books.anu + "|" + kStrip15 + "|a1|05/05/2026|12|5|60|132|0|132",
                                                        m_books.anu + "|" + kStrip10 + "|c3|05/05/2026|6|12|72|132|0|132"};
    QTest::newRow("r16, a doctor") << "r16" << "doctor" << "Doctor Name:"
                                   << QStringList{m_books.rao + "|" + kStrip10 + "|a2|06/05/2026|5|2|10|10|0|10"};
    QTest::newRow("r16, a VOSK customer") << "r16" << "vosk" << "Customer Name:"
                                          << QStringList{m_books.store + "|" + kStrip10 + "|a2|06/05/2026|4|1|4|4|0|4"};
    QTest::newRow("r16, no such bill") << "r16" << "" << "" << QStringList{};
}

void TestReportTree::saleBills()
{
    QFETCH(QString, key);
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QStringList, rows);
    const QHash<QString, QString> bills{
        {"cash", m_books.cash}, {"credit", m_books.credit}, {"doctor", m_books.doctor}, {"vosk", m_books.vosk}};
    auto in = inputs(key);
    in.pick = bills.value(which, QStringLiteral("A99"));
    const QList<Row> got = run(in);
    QCOMPARE(texts(got, {"c2", "c3", "c4", "c7", "n1", "n2", "n3", "n4", "n5", "n6"}), rows);
    for (const Row &r : got) {
        QCOMPARE(r["c1"].toString(), in.pick);
        QCOMPARE(r["c5"].toString(), key == QLatin1String("r15") ? QStringLiteral("CASH SALES BILL DETAILS")
                                                                   : QStringLiteral("SALES BILL DETAILS"));
        QCOMPARE(r["c6"].toString(), caption);
        QCOMPARE(r["c8"].toString(), shell::amountInWords(util::plainNumber(r["n6"].toDouble())));
        // The books: each of these customers has this one invoice.
        QCOMPARE(r["n6"].toDouble(),
                 m_db->scalar(QStringLiteral("SELECT recpts FROM customer WHERE cusname = ?"), {r["c2"]}).toDouble());
    }
}

// ------------------------------------------------------------------ day registers

void TestReportTree::dayRegisters_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("rows"); // day; n1 .. n4
    // The sales register: cash sales (lines less discount), other sales, and
    // the returns of each at their sold rate, a return taking its side from
    // the invoice it returns.
    QTest::newRow("r17") << "r17"
                         << QStringList{"04/05/2026|0|0|0|0", "05/05/2026|129.25|132|0|0", "06/05/2026|0|14|25|12",
                                        "07/05/2026|0|0|0|0"};
    // The cash book: cash sales, receipts, payments, returns of cash sales.
    QTest::newRow("r18") << "r18"
                         << QStringList{"04/05/2026|0|0|0|0", "05/05/2026|129.25|50|0|0", "06/05/2026|0|0|300|25",
                                        "07/05/2026|0|0|0|0"};
}

void TestReportTree::dayRegisters()
{
    QFETCH(QString, key);
    QFETCH(QStringList, rows);
    const QList<Row> got = run(inputs(key, kBought, QDate(2026, 5, 7)));
    QCOMPARE(texts(got, {"c3", "n1", "n2", "n3", "n4"}), rows);
    QCOMPARE(got.first()["c2"].toString(), QStringLiteral("Report Between 04/05/2026 and 07/05/2026"));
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

// ------------------------------------------------------------------ pick lists

void TestReportTree::pickLists_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("r1, medicines by name") << "r1" << "" << QStringList{kStrip10, kStrip15};
    QTest::newRow("r6, suppliers") << "r6" << "" << QStringList{kAcme, kMedline, kNil, kOwed, kZed};
    QTest::newRow("r8, customers and VOSK") << "r8" << "C" << QStringList{m_books.ravi, m_books.store};
    QTest::newRow("r10, patients") << "r10" << "P" << QStringList{m_books.anu, m_books.meena};
    QTest::newRow("r12, doctors") << "r12" << "D" << QStringList{m_books.rao};
    QTest::newRow("r14, bill numbers") << "r14" << "" << QStringList{"1", "2", "3"};
    QTest::newRow("r15, cash sales") << "r15" << "" << QStringList{"A1"};
    QTest::newRow("r16, other sales by series") << "r16" << "" << QStringList{"B1", "C1", "C2"};
    QTest::newRow("r2, none") << "r2" << "" << QStringList{};
}

void TestReportTree::pickLists()
{
    QFETCH(QString, key);
    QFETCH(QString, mode);
    QFETCH(QStringList, items);
    QCOMPARE(reports::treePickList(key, mode).toStringList(), items);
}

// The kind of a person and the order of the names go by their letters
// whatever their case (A to Z folded, as the file's columns compare), on
// either engine: "_" sorts between the two cases' letters, so a sort by the
// bytes as they stand would put ALPHA2 first.
void TestReportTree::personListsFoldTheCase()
{
    const QList<QStringList> added{{"delta", "VOSK", "YES"},      {"ALPHA2", "vosk", "no"},  {"beta", "in-patient", "No"},
                                   {"_x", "VOSK", "No"},          {"Alpha", "Others", "No"}, {"Gamma", "OUT-PATIENT", "no"}};
    QStringList names;
    for (const QStringList &c : added) {
        m_db->exec(QStringLiteral("INSERT INTO customer (cusname, custype, isdoc, opbal) VALUES (?, ?, ?, 1)"), {c[0], c[1], c[2]});
        names << c[0];
    }
    const auto removed = qScopeGuard([&] {
        for (const QString &n : names)
            m_db->exec(QStringLiteral("DELETE FROM customer WHERE cusname = ?"), {n});
    });
    const QList<std::pair<QString, QStringList>> expected{
        {"C", {"_x", "Alpha", "ALPHA2"}}, {"P", {"beta", "Gamma"}}, {"D", {"delta"}}};
    for (const auto &[mode, want] : expected) {
        QStringList got;
        for (const QString &n : reports::treePickList(QStringLiteral("r8"), mode).toStringList())
            if (names.contains(n))
                got << n;
        QCOMPARE(got, want);
        // The all-balances report takes the same kinds, in the same order.
        auto in = inputs(QStringLiteral("r9_1"));
        in.personType = mode;
        QStringList listed;
        for (const QString &n : texts(run(in), {"c4"}))
            if (names.contains(n))
                listed << n;
        QCOMPARE(listed, want);
    }
}

// The lists of every one's balance write each figure as the program writes
// one (util::plainNumber(): 15 significant figures, no "-0", an empty
// opening balance left empty), whichever engine works the list out; and a
// person without a doctor's flag or a type is of the kind the single
// reports make them.
void TestReportTree::allBalancesWriteFiguresAsTheProgramDoes()
{
    struct Person {
        QString name;
        QVariant custype, isdoc, opbal;
        double billed;
    };
    const QVariant none;
    const QVariant noFigure(QMetaType::fromType<double>());
    const QList<Person> added{
        {"zz-p1", "In-Patient", none, 1e20, 0},
        {"zz-p2", "Out-Patient", "No", 0.1 + 0.2, 0},
        {"zz-p3", "in-patient", "no", 123456789012.345, 0},
        {"zz-p4", "In-Patient", none, 0.00001, 1},
        {"zz-p5", "OUT-PATIENT", "No", noFigure, 5},
        {"zz-p6", "In-Patient", "No", -12.5, 100},
        {"zz-p7", "In-Patient", "No", 999999999999999.0, 0},
        {"zz-p8", "In-Patient", "No", 2.675, 0},
        {"zz-p9", "In-Patient", "-", 1e15, 0},
        {"zz-d1", "In-Patient", "yes", 7, 0},
        {"zz-c1", none, none, 3, 0},
        {"zz-c2", "Others", "No", -0.0, 0.125},
    };
    for (const Person &p : added)
        m_db->exec(QStringLiteral("INSERT INTO customer (cusname, custype, isdoc, opbal, recpts) VALUES (?, ?, ?, ?, ?)"),
                   {p.name, p.custype, p.isdoc, p.opbal, p.billed});
    const auto removed = qScopeGuard([&] { m_db->exec(QStringLiteral("DELETE FROM customer WHERE cusname LIKE 'zz-%'")); });
    // What the engine holds, as the program writes it.
    const auto expected = [&](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << n + QLatin1Char('|')
                       + util::plainText(m_db->scalar(QStringLiteral("SELECT opbal FROM customer WHERE cusname = ?"), {n}))
                       + QLatin1Char('|')
                       + util::plainText(m_db->scalar(QStringLiteral("SELECT ROUND(COALESCE(opbal, 0) + recpts - paymts - \"return\", 2) "
                                                                     "FROM customer WHERE cusname = ?"),
                                                      {n}));
        return out;
    };
    const QList<std::pair<QString, QStringList>> kinds{
        {"r11_1", {"zz-p1", "zz-p2", "zz-p3", "zz-p4", "zz-p5", "zz-p6", "zz-p7", "zz-p8", "zz-p9"}},
        {"r13_1", {"zz-d1"}},
        {"r9_1", {"zz-c1", "zz-c2"}}};
    for (const auto &[key, names] : kinds) {
        auto in = inputs(key);
        in.personType = key == QLatin1String("r11_1") ? "P" : key == QLatin1String("r13_1") ? "D" : "C";
        QStringList got;
        for (const QString &row : texts(run(in), {"c4", "c5", "c6"}))
            if (row.startsWith(QLatin1String("zz-")))
                got << row;
        QCOMPARE(got, expected(names));
    }
    // The texts themselves, on either engine.
    auto in = inputs(QStringLiteral("r11_1"));
    in.personType = QStringLiteral("P");
    QStringList got;
    for (const QString &row : texts(run(in), {"c4", "c5", "c6"}))
        if (row.startsWith(QLatin1String("zz-p1|")) || row.startsWith(QLatin1String("zz-p2|")) || row.startsWith(QLatin1String("zz-p4|"))
            || row.startsWith(QLatin1String("zz-p5|")) || row.startsWith(QLatin1String("zz-p9|")))
            got << row;
    QCOMPARE(got, (QStringList{"zz-p1|1e+20|1e+20", "zz-p2|0.3|0.3", "zz-p4|1e-05|1", "zz-p5||5", "zz-p9|1e+15|1e+15"}));
}

// A sale is a cash sale when its type is "Cash" with its letters A to Z in
// either case, on either engine; any other type, or none, lists it with the
// other sales. (Saved outside a transaction: a server reads such a list on
// a connection of its own.)
void TestReportTree::saleBillListsFoldTheSaleType()
{
    const QList<std::pair<QString, QVariant>> sales{{"D1", "CASH"},  {"D2", "cAsh"},          {"D3", QVariant()},
                                                    {"D4", "Cash "}, {"D5", QStringLiteral("C\u00e1sh")}, {"D6", "Credit"}};
    qint64 invno = 9001;
    for (const auto &[number, type] : sales)
        m_db->exec(QStringLiteral("INSERT INTO salemain (invno, seriesno, series, saltype) VALUES (?, ?, 'D', ?)"),
                   {invno++, number, type});
    const auto removed = qScopeGuard([&] { m_db->exec(QStringLiteral("DELETE FROM salemain WHERE series = 'D'")); });
    QCOMPARE(reports::treePickList(QStringLiteral("r15"), QString()).toStringList(), (QStringList{"A1", "D1", "D2"}));
    QCOMPARE(reports::treePickList(QStringLiteral("r16"), QString()).toStringList(),
             (QStringList{"B1", "C1", "C2", "D3", "D4", "D5", "D6"}));
}

void TestReportTree::unknownKeyAddsNothing()
{
    QVERIFY(run(inputs("r")).isEmpty());
    QVERIFY(run(inputs("R7_1")).isEmpty()); // keys are compared exactly
    QCOMPARE(run(inputs("r7_1")).size(), 3);
}

// A purchase line kept without a batch (an older bill) is listed before the
// batches, as it always was, whichever engine sorts the lines.
void TestReportTree::lineWithoutBatchComesFirst_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pick");
    QTest::newRow("r2, by batch") << "r2" << "";
    QTest::newRow("r3, by batch") << "r3" << kStrip10;
}

void TestReportTree::lineWithoutBatchComesFirst()
{
    QFETCH(QString, key);
    QFETCH(QString, pick);
    db::Transaction tx; // rolled back: the books stay as written
    db::exec(QStringLiteral("INSERT INTO purgrid (billno, medcode, medname, qty, \"free\", issues, \"return\", expiry, etd, mtd) "
                            "VALUES (?, 'P2', ?, 7, 0, 0, 0, '02/2027', 20270201, ?)"),
             {m_books.bill[2], kStrip10, util::mtd(kBought)});
    auto in = inputs(key, kBought, kReturned);
    in.pick = pick;
    const QList<Row> got = run(in);
    QVERIFY(got.size() > 1);
    QVERIFY2(!got.first().contains(QStringLiteral("c4")), qPrintable(texts(got, {"c3", "c4", "n1"}).join(QLatin1Char(' '))));
    for (int i = 1; i < got.size(); ++i)
        QVERIFY(got.at(i).contains(QStringLiteral("c4")));
}

// ------------------------------------------------------------------ report files

void TestReportTree::previewedPagesPrintWhole_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("mode");
    for (const reports::TreeNode &n : reports::treeNodes()) {
        const QString key = QString::fromLatin1(n.key);
        QString pick, mode;
        if (key == QLatin1String("r1") || key == QLatin1String("r3"))
            pick = kStrip15;
        else if (key == QLatin1String("r6") || key == QLatin1String("r7"))
            pick = kAcme;
        else if (key == QLatin1String("r14"))
            pick = QStringLiteral("1");
        else if (key == QLatin1String("r15"))
            pick = QStringLiteral("A1");
        else if (key == QLatin1String("r16"))
            pick = QStringLiteral("B1");
        if (key.startsWith(QLatin1String("r8")) || key.startsWith(QLatin1String("r9"))) {
            mode = QStringLiteral("C");
            pick = m_books.ravi;
        } else if (key.startsWith(QLatin1String("r10")) || key.startsWith(QLatin1String("r11"))) {
            mode = QStringLiteral("P");
            pick = m_books.anu;
        } else if (key.startsWith(QLatin1String("r12")) || key.startsWith(QLatin1String("r13"))) {
            mode = QStringLiteral("D");
            pick = m_books.rao;
        }
        QTest::newRow(n.key) << key << pick << mode;
    }
}

// Every report of the tree previews its rows with its headings, labels and
// totals whole, and the names of medicines, suppliers and persons, of the
// full length the masters take, whole; its totals add up figures of one kind
// only.
void TestReportTree::previewedPagesPrintWhole()
{
    QFETCH(QString, key);
    QFETCH(QString, pick);
    QFETCH(QString, mode);
    auto in = key == QLatin1String("r4") ? inputs(key, QDate(2027, 1, 1), QDate(2027, 12, 31)) : inputs(key, kBought, kReturned);
    in.pick = pick;
    in.personType = mode;
    in.days = QStringLiteral("100");
    const QList<Row> rows = run(in);
    QVERIFY(!rows.isEmpty());
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR)); // the installed report files
    QString fault;
    const QStringList texts = pagetext::previewedFile(key + QStringLiteral(".rpt"), &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QStringList names{kStrip15, kStrip10, kAcme, kMedline, kNil, kOwed, kZed,
                            m_books.ravi, m_books.anu, m_books.meena, m_books.store, m_books.rao};
    for (const Row &r : rows)
        for (const QVariant &v : r)
            if (names.contains(v.toString()))
                QVERIFY2(pagetext::showsWhole(texts, v.toString()), qPrintable(v.toString() + " | " + texts.join(" | ")));
    if (key == QLatin1String("r1")) // the two lines of batch a1: 13 sold, 70 bought
        QVERIFY2(texts.contains(QStringLiteral("70.00")) && texts.contains(QStringLiteral("8.00"))
                     && texts.contains(QStringLiteral("5.00")),
                 qPrintable(texts.join(" | ")));
    if (key == QLatin1String("r3")) // the medicine's stock: 40 and 17
        QVERIFY2(texts.contains(QStringLiteral("57.00")), qPrintable(texts.join(" | ")));
    if (key == QLatin1String("r14")) // the VAT amounts of the lines with two decimals, as the figures beside them
        QVERIFY2(texts.contains(QStringLiteral("25.00")) && texts.contains(QStringLiteral("6.00"))
                     && !texts.contains(QStringLiteral("25")) && !texts.contains(QStringLiteral("6")),
                 qPrintable(texts.join(" | ")));
    if (key == QLatin1String("r18")) // a cash sale settled by a receipt is not added to it
        QVERIFY2(!texts.contains(QStringLiteral("179.25")), qPrintable(texts.join(" | ")));
}

QTEST_MAIN(TestReportTree)
#include "tst_reporttree.moc"
