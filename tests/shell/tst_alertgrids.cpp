// The main window's expiry and reorder grids: their fills and handlers.

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "shell/alertgrids.h"

#include <QtTest>

using shell::kAlertHeadingRows;
namespace ec = shell::expirycol;
namespace rc = shell::reordercol;

namespace {

// The supplier is a QVariant so that a test can store a null one. The date is the same for each
// bill, written once as text and once as the number 20260110.
void addBill(fixture::TempDatabase &db, qint64 billno, const QVariant &supname)
{
    db.exec(QStringLiteral("insert into purmain (billno, supname, purdate, mtd) values (?, ?, '2026-01-10', 20260110)"),
            {billno, supname});
}

// Adds one batch line to a bill. The bill need not exist, which one test makes use of. The stock
// that the grids are expected to show is qty + free - issues - ret, so a line with 20, 2 free and
// 5 issued counts as 17.
void addLine(fixture::TempDatabase &db, qint64 billno, const QString &code, const QString &name, const QString &batch,
             double qty, const QString &expiry, double issues = 0, double free = 0, double ret = 0)
{
    // An expiry text that yields no value is stored as a null integer, not as 0, while the text
    // itself goes into the table as it was given.
    const std::optional<int> etd = util::etdFromExpiry(expiry);
    db.exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch, qty, \"free\", issues, \"return\", "
                           "expiry, etd) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {billno, code, name, batch, qty, free, issues, ret, expiry,
             etd ? QVariant(*etd) : QVariant(QMetaType(QMetaType::Int))});
}

// A grid with its headings set up but not yet filled. The flag picks the kind, and the test must
// then call the fill of that same kind. Row numbers given to at() count from the first row below
// the headings.
struct Grid {
    ui::FlexGrid grid;
    explicit Grid(bool expiry)
    {
        if (expiry)
            shell::setupExpiryGrid(&grid);
        else
            shell::setupReorderGrid(&grid);
    }
    int dataRows() const { return grid.rows() - kAlertHeadingRows; }
    QString at(int dataRow, int col) const { return grid.textMatrix(kAlertHeadingRows + dataRow, col); }
};

// A fixed day, so that the expected day counts do not change with the clock.
const QDate kToday(2026, 3, 15);

} // namespace

// Each test makes its own temporary database, writes bills and lines, fills a grid and reads back
// cells, spans and colours. The fills are given no database, so the temporary one has to be made
// before a fill and live until it is done. Only layout() does without, as it looks at the headings
// alone.
class TestAlertGrids : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void expiryRowsOrderAndSupplier();
    void expiryDays_data();
    void expiryDays();
    void expiryNoStock();
    void expiryMergesAndRefills();
    void expiryDoubleClickShowsOwnBill();
    void reorderMarking_data();
    void reorderMarking();
    void reorderEveryMedicineAndRenamed();
    void firstLetterSearch();
    void fractionalStockReadsPlainly();
    void fillsShowTheWaitCursor_data();
    void fillsShowTheWaitCursor();
};

void TestAlertGrids::layout()
{
    Grid e(true);
    QCOMPARE(e.grid.cols(), 6);
    QCOMPARE(e.grid.rows(), 3);
    QCOMPARE(e.grid.fixedRows(), 2);
    QCOMPARE(e.grid.textMatrix(0, 3), QStringLiteral("Online Expiry Info"));
    // The title is one cell across all six columns, yet its text can be read at any column under
    // it, as at column 3 above.
    QCOMPARE(e.grid.columnSpan(0, 0), 6);
    QCOMPARE(e.grid.textMatrix(1, 4), QStringLiteral("Exipry Date"));
    QCOMPARE(e.grid.columnWidth(0), ui::twips(2000));
    Grid r(false);
    QCOMPARE(r.grid.cols(), 4);
    QCOMPARE(r.grid.textMatrix(0, 0), QStringLiteral("Reorder Info"));
    QCOMPARE(r.grid.textMatrix(1, 3), QStringLiteral("Reorder Qty."));
    QCOMPARE(r.grid.columnWidth(0), ui::twips(4000));
}

void TestAlertGrids::expiryRowsOrderAndSupplier()
{
    fixture::TempDatabase db;
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    // A null supplier, as opposed to an empty text; the cell must still come out empty.
    addBill(db, 2, QVariant(QMetaType(QMetaType::QString))); // a bill without supplier
    addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b2"), 10, QStringLiteral("05/2026"));
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a1"), 20, QStringLiteral("05/2026"), 5, 2);
    addLine(db, 2, QStringLiteral("C1"), QStringLiteral("CETRIZINE"), QStringLiteral("c1"), 8, QStringLiteral("04/2026"));
    // Bill 3 is never added. The line must be listed all the same with an empty supplier, so a
    // fill that kept only lines with a matching bill would lose it.
    addLine(db, 3, QStringLiteral("D1"), QStringLiteral("DIGENE"), QStringLiteral("d1"), 8, QStringLiteral("07/2026")); // no bill
    // Lines without stock are not listed.
    addLine(db, 1, QStringLiteral("S1"), QStringLiteral("SOLD OUT"), QStringLiteral("s1"), 10, QStringLiteral("04/2026"), 10);
    // 10 bought, 4 issued and 6 returned leave 0. Returns have to be subtracted as well as issues,
    // or this line would show 6.
    addLine(db, 1, QStringLiteral("R1"), QStringLiteral("RETURNED"), QStringLiteral("r1"), 10, QStringLiteral("04/2026"), 4, 0, 6);

    Grid g(true);
    shell::fillExpiryGrid(&g.grid, kToday);
    QCOMPARE(g.dataRows(), 4);
    // Earliest expiry first, then by name.
    QCOMPARE(g.at(0, ec::Name), QStringLiteral("CETRIZINE"));
    // AMOXY and PARACETAMOL both expire in 05/2026 and PARACETAMOL was added first, so only the
    // sort by name puts AMOXY ahead.
    QCOMPARE(g.at(1, ec::Name), QStringLiteral("AMOXY"));
    QCOMPARE(g.at(2, ec::Name), QStringLiteral("PARACETAMOL"));
    QCOMPARE(g.at(3, ec::Name), QStringLiteral("DIGENE"));
    QCOMPARE(g.at(0, ec::Supplier), QString());
    QCOMPARE(g.at(1, ec::Supplier), QStringLiteral("ALPHA DRUGS"));
    QCOMPARE(g.at(3, ec::Supplier), QString());
    QCOMPARE(g.at(1, ec::Batch), QStringLiteral("a1"));
    QCOMPARE(g.at(1, ec::Qty), QStringLiteral("17")); // 20 + 2 - 5, unformatted
    QCOMPARE(g.at(1, ec::Expiry), QStringLiteral("05/2026"));
    QCOMPARE(g.at(1, ec::Days), QStringLiteral("61"));
}

// The count runs from today to the same day of the expiry month: from 15 March to 15 April is 31
// days, to 15 May 61. Fewer than 60 days, past months included, are marked.
void TestAlertGrids::expiryDays_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("marked");

    QTest::newRow("two months on") << kToday << "05/2026" << "61" << false;
    QTest::newRow("next month") << kToday << "04/2026" << "31" << true;
    // From 15 March back to 15 February is 28 days. A past expiry keeps its negative count and is
    // not cut off at 0.
    QTest::newRow("already past") << kToday << "02/2026" << "-28" << true;
    // The last count that is marked: 20 January to 20 March 2026 is 11 + 28 + 20 = 59 days.
    QTest::newRow("59 days") << QDate(2026, 1, 20) << "03/2026" << "59" << true;
    // The first count that is not marked: 29 February to 29 April 2024 is 31 + 29 = 60 days.
    QTest::newRow("60 days") << QDate(2024, 2, 29) << "04/2024" << "60" << false;
    // The month may lack its leading zero: 15 March to 15 June is 92 days.
    QTest::newRow("one-digit month") << kToday << "6/2026" << "92" << false;
    // An expiry that is not a month and year: no count, marked for a look.
    QTest::newRow("not a month") << kToday << "13/2026" << "" << true;
    QTest::newRow("not a date") << kToday << "2026-05" << "" << true;
    // A month typed only in part must not pass for January, which would give a count of -59.
    QTest::newRow("blank in the month") << kToday << "1 /2026" << "" << true;
    QTest::newRow("blank in the year") << kToday << "05/202 " << "" << true;
}

void TestAlertGrids::expiryDays()
{
    QFETCH(QDate, today);
    QFETCH(QString, expiry);
    QFETCH(QString, days);
    QFETCH(bool, marked);
    fixture::TempDatabase db;
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b1"), 10, expiry);
    Grid g(true);
    shell::fillExpiryGrid(&g.grid, today);
    // The line is listed even when its expiry cannot be read; only its count stays empty.
    QCOMPARE(g.dataRows(), 1);
    QCOMPARE(g.at(0, ec::Days), days);
    const int r = kAlertHeadingRows;
    // Comparing the outcome with the flag tests both ways: a missing mark fails, and so does a
    // mark on a row that should have none.
    QCOMPARE(g.grid.cellBackColor(r, ec::Days) == ui::qbColor(12), marked);
    QCOMPARE(g.grid.cellForeColor(r, ec::Days) == ui::qbColor(15), marked);
    // Only the day cell is marked.
    QVERIFY(!g.grid.cellBackColor(r, ec::Qty).isValid());
}

void TestAlertGrids::expiryNoStock()
{
    fixture::TempDatabase db;
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b1"), 10, QStringLiteral("05/2026"), 10);
    Grid g(true);
    shell::fillExpiryGrid(&g.grid, kToday);
    // With nothing in stock only the headings remain, with no empty row under them.
    QCOMPARE(g.grid.rows(), kAlertHeadingRows);
    QCOMPARE(g.grid.textMatrix(1, 0), QStringLiteral("Product Name"));
}

void TestAlertGrids::expiryMergesAndRefills()
{
    fixture::TempDatabase db;
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a1"), 5, QStringLiteral("04/2026"));
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a2"), 5, QStringLiteral("05/2026"));
    addLine(db, 1, QStringLiteral("B1"), QStringLiteral("BRUFEN"), QStringLiteral("b1"), 5, QStringLiteral("06/2026"));
    // Its expiry of 07/2026 puts this batch after BRUFEN, so the name AMOXY comes up in two
    // separate places and only neighbouring rows may merge.
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a3"), 5, QStringLiteral("07/2026"));
    Grid g(true);
    shell::fillExpiryGrid(&g.grid, kToday);
    QCOMPARE(g.dataRows(), 4);
    QCOMPARE(g.grid.rowSpan(kAlertHeadingRows, 0), 2);    // two batches of AMOXY in a row
    QCOMPARE(g.grid.rowSpan(kAlertHeadingRows + 3, 0), 1); // AMOXY again after BRUFEN
    QCOMPARE(g.grid.columnSpan(0, 0), 6);                  // the title stays one cell

    // A second fill starts from scratch: no row twice, no mark left over.
    db.exec(QStringLiteral("update purgrid set issues = 5 where batch = 'a1'"));
    // The first row was marked and spanned two rows after the first fill. Now a1 is sold out and
    // a2 moves up into that row, 485 days from expiry on this earlier date, so a leftover mark or
    // span would show there.
    shell::fillExpiryGrid(&g.grid, QDate(2025, 1, 1));
    QCOMPARE(g.dataRows(), 3);
    QCOMPARE(g.at(0, ec::Batch), QStringLiteral("a2"));
    QVERIFY(!g.grid.cellBackColor(kAlertHeadingRows, ec::Days).isValid());
    QCOMPARE(g.grid.rowSpan(kAlertHeadingRows, 0), 1);
}

void TestAlertGrids::expiryDoubleClickShowsOwnBill()
{
    fixture::TempDatabase db;
    // One batch bought on two bills: each row shows its own bill.
    addBill(db, 7, QStringLiteral("ALPHA DRUGS"));
    addBill(db, 8, QStringLiteral("BETA AGENCIES"));
    addLine(db, 7, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b1"), 10, QStringLiteral("05/2026"));
    // Code, batch, quantity and expiry are all the same as on bill 7. A search by medicine and
    // batch could not tell the two rows apart, so each row has to lead to its own bill.
    addLine(db, 8, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b1"), 10, QStringLiteral("05/2026"));
    Grid g(true);
    // Attached before the fill. The returned handler is kept so that the test can call it directly
    // as well as through the grid's signal.
    auto *h = shell::AlertGridHandlers::attach(&g.grid, shell::AlertGridHandlers::Kind::Expiry);
    shell::fillExpiryGrid(&g.grid, kToday);
    QCOMPARE(g.dataRows(), 2);

    ui::ScriptedMessages msgs;
    g.grid.setCurrent(kAlertHeadingRows + 1, ec::Batch);
    // This one goes through the signal, which proves that attaching connected it; the next one
    // calls the handler itself. The handler acts on the current cell, so that is set first each
    // time.
    emit g.grid.dblClick();
    g.grid.setCurrent(kAlertHeadingRows, ec::Batch);
    h->dblClick();
    // Exactly two messages for two double clicks, in the order of the clicks, the second row
    // first.
    QCOMPARE(msgs.texts(), (QStringList{"The Bill No. is 8", "The Bill No. is 7"}));
    QCOMPARE(msgs.shown[0].title, QString());
    QCOMPARE(msgs.shown[0].icon, ui::Icon::None);

    // A line deleted since the fill shows nothing; neither does a heading row.
    msgs.clear();
    // The grid is not filled again, so the row of bill 7 is still there and still current. The
    // handler must notice at the time of the click that its line is gone.
    db.exec(QStringLiteral("delete from purgrid where billno = 7"));
    h->dblClick();
    g.grid.setCurrent(1, 0);
    h->dblClick();
    QVERIFY(msgs.shown.isEmpty());
}

// A level is marked when the stock is at or below it, so equality counts. A medicine without a
// level is not marked while it has stock, and a stock of 0 reads "No Stock".
void TestAlertGrids::reorderMarking_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<QVariant>("level");
    QTest::addColumn<QString>("stockText");
    QTest::addColumn<bool>("marked");

    QTest::newRow("stock equals level") << 10.0 << QVariant(10.0) << "10" << true;
    QTest::newRow("stock above level") << 11.0 << QVariant(10.0) << "11" << false;
    QTest::newRow("stock below level") << 2.5 << QVariant(10.0) << "2.5" << true;
    QTest::newRow("no stock, level 0") << 0.0 << QVariant(0.0) << "No Stock" << true;
    QTest::newRow("no level, some stock") << 3.0 << QVariant(QMetaType(QMetaType::Double)) << "3" << false;
}

void TestAlertGrids::reorderMarking()
{
    QFETCH(double, stock);
    QFETCH(QVariant, level);
    QFETCH(QString, stockText);
    QFETCH(bool, marked);
    fixture::TempDatabase db;
    // The level is bound as a QVariant so that a missing one reaches the table as null.
    db.exec(QStringLiteral("insert into product (medcode, medname, rlvl, reqty) values ('P1', 'PARACETAMOL', ?, 50)"), {level});
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    // For a stock of 0 neither batch is written, which leaves only the oversold line below.
    if (stock > 0) {
        // Split over two batches, plus a sold-out one that does not count.
        addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b1"), stock / 2, QStringLiteral("05/2026"));
        addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b2"), stock / 2, QStringLiteral("06/2026"));
    }
    // 4 bought and 6 issued make -2, which must be left out and not subtracted from the other
    // batches. Otherwise a stock of 11 would turn into 9 and be marked against the level of 10.
    addLine(db, 1, QStringLiteral("P1"), QStringLiteral("PARACETAMOL"), QStringLiteral("b3"), 4, QStringLiteral("06/2026"), 6);

    Grid g(false);
    shell::fillReorderGrid(&g.grid);
    QCOMPARE(g.dataRows(), 1);
    QCOMPARE(g.at(0, rc::Stock), stockText);
    QCOMPARE(g.at(0, rc::ReorderQty), QStringLiteral("50"));
    const int r = kAlertHeadingRows;
    // The mark is a pair of colours on the level cell, and both must agree with the expected
    // outcome.
    QCOMPARE(g.grid.cellForeColor(r, rc::Level) == ui::qbColor(14), marked);
    QCOMPARE(g.grid.cellBackColor(r, rc::Level) == g.grid.highlightColor(), marked);
}

void TestAlertGrids::reorderEveryMedicineAndRenamed()
{
    fixture::TempDatabase db;
    // The medicines are added out of order, so the order checked below has to come from the fill.
    db.addProduct(QStringLiteral("Z1"), QStringLiteral("ZINCOVIT"), 5, 20);
    db.addProduct(QStringLiteral("A1"), QStringLiteral("AMOXY"), 5, 20);
    db.addProduct(QStringLiteral("C1"), QStringLiteral("CROCIN ADVANCE"), 5, 20);
    // A name typed in small letters sorts among the others as the names compare.
    db.addProduct(QStringLiteral("B1"), QStringLiteral("brufen"), 5, 20);
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a1"), 30, QStringLiteral("05/2026"));
    // CROCIN was bought under its old name and renamed in the master since:
    // its stock still counts, with a line whose code was typed in small
    // letters (codes compare as names do).
    addLine(db, 1, QStringLiteral("C1"), QStringLiteral("CROCIN"), QStringLiteral("c1"), 40, QStringLiteral("05/2026"));
    addLine(db, 1, QStringLiteral("c1"), QStringLiteral("CROCIN"), QStringLiteral("c2"), 2, QStringLiteral("06/2026"));

    Grid g(false);
    shell::fillReorderGrid(&g.grid);
    // One row for each medicine in the master, bought or not; the two lines of CROCIN add up in
    // one row.
    QCOMPARE(g.dataRows(), 4);
    QCOMPARE(g.at(0, rc::Name), QStringLiteral("AMOXY"));
    QCOMPARE(g.at(0, rc::Stock), QStringLiteral("30"));
    // A plain comparison of characters would put small letters after all capitals, and brufen
    // below ZINCOVIT.
    QCOMPARE(g.at(1, rc::Name), QStringLiteral("brufen"));
    QCOMPARE(g.at(1, rc::Stock), QStringLiteral("No Stock"));
    QCOMPARE(g.at(2, rc::Name), QStringLiteral("CROCIN ADVANCE"));
    // 40 under code C1 and 2 under c1. Matching by name would find neither, and matching by exact
    // case would stop at 40.
    QCOMPARE(g.at(2, rc::Stock), QStringLiteral("42"));
    QCOMPARE(g.at(3, rc::Name), QStringLiteral("ZINCOVIT"));
    QCOMPARE(g.at(3, rc::Stock), QStringLiteral("No Stock"));
    QCOMPARE(g.at(3, rc::Level), QStringLiteral("5"));

    // A second fill lists each medicine once.
    shell::fillReorderGrid(&g.grid);
    QCOMPARE(g.dataRows(), 4);
}

void TestAlertGrids::firstLetterSearch()
{
    fixture::TempDatabase db;
    // The first three letters of the name serve as the code, which is enough to keep PARACETAMOL
    // (PAR) and PANTOCID (PAN) apart.
    for (const char *name : {"AMOXY", "BRUFEN", "PARACETAMOL", "PANTOCID", "ZINCOVIT", "2-IN-1 SYRUP"})
        db.addProduct(QString::fromLatin1(name).left(3), QString::fromLatin1(name));
    Grid g(false);
    // Handed to the handler as the colour that a name cell gets back when the highlight leaves it.
    const QColor normal(Qt::white);
    auto *h = shell::AlertGridHandlers::attach(&g.grid, shell::AlertGridHandlers::Kind::Reorder, normal);
    shell::fillReorderGrid(&g.grid);
    // Names in order: 2-IN-1 SYRUP, AMOXY, BRUFEN, PANTOCID, PARACETAMOL, ZINCOVIT.
    g.grid.setCurrent(kAlertHeadingRows + 5, 0);
    // Making the cell current is enough to highlight it; no key has been pressed yet.
    QCOMPARE(g.grid.cellBackColor(kAlertHeadingRows + 5, 0), g.grid.highlightColor());

    // The search starts from the top and not from the current row: from ZINCOVIT, the last name, P
    // finds PANTOCID, the first of the two names with that letter. The true result says that the
    // key was used.
    QVERIFY(h->keyDown(Qt::Key_P));
    QCOMPARE(g.grid.row(), kAlertHeadingRows + 3);
    QCOMPARE(g.grid.textMatrix(g.grid.row(), 0), QStringLiteral("PANTOCID"));
    // The highlight followed the current name cell.
    QCOMPARE(g.grid.cellBackColor(kAlertHeadingRows + 3, 0), g.grid.highlightColor());
    QCOMPARE(g.grid.cellBackColor(kAlertHeadingRows + 5, 0), normal);
    QVERIFY(g.grid.cellBackColor(kAlertHeadingRows, 0) != g.grid.highlightColor());

    // Digits search in the same way as letters, here for the name 2-IN-1 SYRUP in the first row.
    QVERIFY(h->keyDown(Qt::Key_2));
    QCOMPARE(g.grid.row(), kAlertHeadingRows);

    // No name begins with Q: the last row is left current.
    QVERIFY(h->keyDown(Qt::Key_Q));
    // The key still counts as used although no name matched.
    QCOMPARE(g.grid.row(), g.grid.rows() - 1);

    // Through the grid's own key handling, as a person types.
    ui::typeKey(&g.grid, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // The search before left the last row current, so reaching BRUFEN again shows that each search
    // begins at the top.
    QCOMPARE(g.grid.row(), kAlertHeadingRows + 2);

    // Other columns and other keys are left to the grid.
    g.grid.setCurrent(kAlertHeadingRows + 1, rc::Stock);
    // ZINCOVIT would match, but with the stock column current the handler declines the key and
    // leaves the row alone.
    QVERIFY(!h->keyDown(Qt::Key_Z));
    QCOMPARE(g.grid.row(), kAlertHeadingRows + 1);
    g.grid.setCurrent(kAlertHeadingRows + 1, 0);
    QVERIFY(!h->keyDown(Qt::Key_F1));
}

void TestAlertGrids::fractionalStockReadsPlainly()
{
    // Stock kept in tenths: the sums and differences of such quantities are
    // not exact in binary, but the grids show what a person counted.
    fixture::TempDatabase db;
    // The level equals the stock that 0.1 and 0.2 make up, the case where an error in the last
    // binary digit would decide the mark.
    db.addProduct(QStringLiteral("O1"), QStringLiteral("ORS POWDER"), 0.3, 1);
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("O1"), QStringLiteral("ORS POWDER"), QStringLiteral("o1"), 0.1, QStringLiteral("05/2026"));
    addLine(db, 1, QStringLiteral("O1"), QStringLiteral("ORS POWDER"), QStringLiteral("o2"), 0.2, QStringLiteral("06/2026"));
    // As doubles, 0.7 - 0.4 is a little under 0.3 and would read 0.29999999999999993 if written
    // out in full.
    addLine(db, 1, QStringLiteral("O1"), QStringLiteral("ORS POWDER"), QStringLiteral("o3"), 0.7, QStringLiteral("07/2026"), 0.4);

    Grid e(true);
    shell::fillExpiryGrid(&e.grid, kToday);
    QCOMPARE(e.dataRows(), 3);
    QCOMPARE(e.at(2, ec::Qty), QStringLiteral("0.3")); // 0.7 - 0.4

    // Without its 0.3 the stock left is 0.1 + 0.2, which as doubles comes out a little above 0.3.
    // Compared as it is with the level, it would seem to be over it and go unmarked.
    db.exec(QStringLiteral("delete from purgrid where batch = 'o3'"));
    Grid r(false);
    shell::fillReorderGrid(&r.grid);
    QCOMPARE(r.at(0, rc::Stock), QStringLiteral("0.3")); // 0.1 + 0.2
    // A reorder level of 0.3 against that stock is marked.
    QCOMPARE(r.grid.cellForeColor(kAlertHeadingRows, rc::Level), ui::qbColor(14));
}

// The hourglass is up while a grid fills and gone once it is filled, also
// when the fill fails (the main window then shows the error).
void TestAlertGrids::fillsShowTheWaitCursor_data()
{
    QTest::addColumn<bool>("expiry");
    QTest::addColumn<bool>("fails");
    QTest::newRow("expiry grid") << true << false;
    QTest::newRow("reorder grid") << false << false;
    QTest::newRow("expiry grid, failing") << true << true;
    QTest::newRow("reorder grid, failing") << false << true;
}

void TestAlertGrids::fillsShowTheWaitCursor()
{
    QFETCH(bool, expiry);
    QFETCH(bool, fails);
    fixture::TempDatabase db;
    db.addProduct(QStringLiteral("A1"), QStringLiteral("AMOXY"), 10, 5);
    addBill(db, 1, QStringLiteral("ALPHA DRUGS"));
    addLine(db, 1, QStringLiteral("A1"), QStringLiteral("AMOXY"), QStringLiteral("a1"), 5, QStringLiteral("04/2026"));
    Grid g(expiry);
    QList<bool> waiting;
    // Each change of a cell notes whether the hourglass is up at that moment. Connected after the
    // headings were set up, so only changes from the fill are noted.
    connect(g.grid.model(), &QAbstractItemModel::dataChanged, this, [&] { waiting << fixture::waitCursorShown(); });
    // Both fills read this table, so dropping it makes either of them throw. The grid itself is
    // already set up by then.
    if (fails)
        db.exec(QStringLiteral("drop table purgrid"));
    QVERIFY(!fixture::waitCursorShown());
    bool threw = false;
    // The error is caught here so that the cursor can be checked after it has left the fill. Only
    // a database error is expected; another exception would not be caught.
    try {
        if (expiry)
            shell::fillExpiryGrid(&g.grid, kToday);
        else
            shell::fillReorderGrid(&g.grid);
    } catch (const db::DbError &) {
        threw = true;
    }
    QCOMPARE(threw, fails);
    QVERIFY(!fixture::waitCursorShown());
    if (!fails) {
        QCOMPARE(g.dataRows(), 1);
        // Needed before the next check: an empty list contains no false either, so a probe that
        // never ran would pass.
        QVERIFY(!waiting.isEmpty());
        QVERIFY(!waiting.contains(false));
    }
}

QTEST_MAIN(TestAlertGrids)
#include "tst_alertgrids.moc"
