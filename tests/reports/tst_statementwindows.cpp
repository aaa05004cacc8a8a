// The report windows as a user meets them: the query window's three
// statements and its find, the summary window's frames and requests, the
// sales, purchase and listing windows' kinds and checks, and the chart.

#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtCharts/QChartView>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "report/report.h"
#include "reports/frmpurchasereport.h"
#include "reports/frmsalesreport.h"
#include "reports/frmstock.h"
#include "reports/graphs.h"
#include "reports/listings.h"
#include "reports/query.h"
#include "reports/register_reports.h"
#include "reportsfixture.h"
#include "shell/outputsmenu.h"
#include "shell/register_shell.h"
#include "shell/shellkit.h"

using namespace reportsfixture;

// Drives the report windows through their own widgets and reads back what they show or request.
// Each test starts on a new temporary database: init makes it, the test fills it when it needs
// data, opens a window by its registered name and clicks, types or chooses in it. Messages and
// report runs land in recorder objects declared in the test, so nothing waits for a user. The
// query tests also pass their mode through the session, which cleanup has to clear again.
class tst_statementwindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, and init and cleanup around every test
    // function and every data row of it.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data by name alone: the test runs
    // once for each row added there, so the two names must change together.
    void queryStatements_data();
    void queryStatements();
    void queryEmptyTables_data();
    void queryEmptyTables();
    void queryFindAndJump();
    void queryFillShowsTheWaitCursor_data();
    void queryFillShowsTheWaitCursor();
    void queryKeysFollowTheMode();
    void queryLayout_data();
    void queryLayout();

    void summaryFramesAndMedicineLists();
    void summaryFramesFromTheOutputsMenu();
    void summaryRequests();
    void stockAsOnDateReport();
    void missingReportFileKeepsTheWindow();

    void salesKindsAndRanges();
    void salesReturnChecks();

    void purchaseKinds();
    void purchaseTypedDates();

    void listings();
    void pettyExpensesDates();

    void chartMonths();

    void openedFromTheMainWindow();

private:
    // Shows the window through the form registry and then asks the registry for it, so the test
    // works on the instance the program itself would use. The result is null when the loaded
    // window is of another class than T.
    template <class T> T *open(const QString &name)
    {
        ui::forms().show(name, ui::ShowMode::Free);
        return qobject_cast<T *>(ui::forms().loaded(name));
    }
    // Called by the tests themselves and not by init, because some of them first look at a window
    // over empty tables.
    void documents();
    // Owned by the fixture: made in init and deleted in cleanup, so no data passes from one test
    // or data row to the next.
    fixture::TempDatabase *m_db = nullptr;
};

// Once is enough for the whole run; without the registration open() would have no window to show
// under its names.
void tst_statementwindows::initTestCase() { reports::registerWindows(); }

void tst_statementwindows::init()
{
    // The database comes first, since the pharmacy's name is written into it and the windows
    // opened later read from it.
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt")); // the report files
    m_db->setPharmacy("CITY PHARMACY", "MAIN ROAD");
}

void tst_statementwindows::cleanup()
{
    // The windows go before the database, so none of them is still alive when the data it reads is
    // deleted.
    ui::forms().unloadAll();
    delete m_db;
    m_db = nullptr;
    // The mode lives in the session and outlasts the windows; left set, it would reach the next
    // test that opens the query window.
    session::queryMode().clear();
}

// Three months: purchases from two suppliers, sales of three series to
// customers of every type, returns of both kinds.
void tst_statementwindows::documents()
{
    m_db->addSupplier("ALPHA AGENCIES", 100);
    m_db->addSupplier("BETA DRUGS", 0);
    m_db->addCustomer("RAVI (O) 1", 1, "Out-Patient");
    m_db->addCustomer("WARD 4 (I) 2", 2, "In-Patient");
    m_db->addCustomer("VOSK CLINIC (V) 3", 3, "VOSK");
    m_db->addProduct("ASP", "ASPIRIN");
    m_db->addProduct("BRO", "BROMO");
    // 100 and 10 count together as 110 bought. With 40 sold and 5 returned the stock statement
    // shows 110 - 40 - 5 = 65 for this batch, and the chart shows 110 purchased in January.
    purchase(1, "2024-01-10", "ALPHA AGENCIES", "ASP", "ASPIRIN", 100, 10, "a1", "06/2026", 40, 5, "INV/1");
    purchase(2, "2024-02-05", "BETA DRUGS", "BRO", "BROMO", 50, 0, "b1", "01/2026", 10, 0, "77");
    // Bought last but the first to expire, so batch a2 must stand above a1 in the stock statement;
    // an order by bill number would put it below.
    purchase(3, "2024-03-01", "ALPHA AGENCIES", "ASP", "ASPIRIN", 30, 0, "a2", "05/2025", 0, 0, "INV/9");
    sale(1, "2024-01-15", "ASP", "ASPIRIN", 30, "A", "RAVI (O) 1", "Out-Patient", "Cash");
    // Two lines under one invoice number: reports that count invoices or list them must give one
    // row for February, not two.
    sale(2, "2024-02-10", "ASP", "ASPIRIN", 10, "B", "WARD 4 (I) 2", "In-Patient", "In-Patient");
    sale(2, "2024-02-10", "BRO", "BROMO", 10, "B", "WARD 4 (I) 2", "In-Patient", "In-Patient");
    // The numbers jump from 2 to 5, so a list of invoices that merely counted upwards would show
    // itself in the sales window test.
    sale(5, "2024-03-05", "ASP", "ASPIRIN", 2, "C", "VOSK CLINIC (V) 3", "VOSK", "Credit");
    purchaseReturn(1, "2024-01-20", "ALPHA AGENCIES", "ASP", "ASPIRIN", 5);
    salesReturn(1, "2024-02-12", "WARD 4 (I) 2", "In-Patient", "BRO", "BROMO", 2);
    salesReturn(2, "2024-03-06", "VOSK CLINIC (V) 3", "VOSK", "ASP", "ASPIRIN", 1);
    // Set directly, so that the balances the statements must show are known figures that do not
    // depend on the documents above.
    m_db->exec("update supplier set recpts = 2000, paymts = 500, \"return\" = 50 where supname = 'ALPHA AGENCIES'");
    // Chosen to end just below zero: 0 + 300 - 250 - 60.01 = -10.01, which gives the statement a
    // balance to mark in red.
    m_db->exec("update customer set recpts = 300, paymts = 250, \"return\" = 60.01 where cusid = 1");
}

// ---------------------------------------------------------------- query

void tst_statementwindows::queryStatements_data()
{
    // The columns must be added before the rows, and the test fetches them by these names and
    // types.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<int>("dataRows");

    // dataRows counts batches and not medicines: a1 and a2 of ASPIRIN and b1 of BROMO make 3.
    QTest::newRow("Stock") << "Stock" << "Stock Statement On "
        << QStringList{"Medicine Name", "Batch & Expiry", "Bill No", "Purch. Qty", "Sold", "Returns", "Balance"}
        << QStringList{"ASPIRIN", "a2 , 05/2025", "3", "30", "0", "0", "30"} << 3;
    QTest::newRow("Supplier") << "Supplier" << "Supplier's Balance On "
        << QStringList{"Supplier Name", "Opening Balance (Rs.)", "Total Bill Amount (Rs.)", "Total Paid Amount (Rs.)",
                       "Total Goods Returned Amount (Rs.)", "Closing Balance (Rs.)"}
        << QStringList{"ALPHA AGENCIES", "100.00", "2000.00", "500.00", "50.00", "1600.00"} << 2;
    QTest::newRow("Customer") << "Customer" << "Customer's Balance On "
        << QStringList{"Customer Name", "Customer Type ", "Opening Balance (Rs.)", "Total Invoice Amount (Rs.)",
                       "Total Paid Amount (Rs.)", "Total Goods Returned Amount (Rs.)", "Closing Balance (Rs.)"}
        << QStringList{"RAVI (O) 1", "Out-Patient", "0.00", "300.00", "250.00", "60.01", "-10.01"} << 3;
}

void tst_statementwindows::queryStatements()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, firstRow);
    QFETCH(int, dataRows);
    // The data and the mode must both be in place before the window opens, because loading it
    // reads the mode and fills the grid.
    documents();
    session::queryMode() = mode;
    auto *w = open<reports::query>("query");
    QVERIFY(w);
    ui::FlexGrid *g = w->msfl();
    QCOMPARE(g->cols(), headings.size());
    // Two fixed rows, title and headings, stand above the data, so the statement's line i is grid
    // row 2 + i throughout these tests.
    QCOMPARE(g->rows(), 2 + dataRows);
    for (int c = 0; c < g->cols(); ++c) {
        // Every cell of the top row carries the whole title, and the span checked below joins them
        // into one. The date is today's, so it is worked out here and not kept in the data table.
        QCOMPARE(g->textMatrix(0, c), title + QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(g->textMatrix(1, c), headings.at(c));
    }
    QCOMPARE(g->columnSpan(0, 0), g->cols()); // one title across the width
    for (int c = 0; c < firstRow.size(); ++c)
        QCOMPARE(g->textMatrix(2, c), firstRow.at(c));
    // Every line as the statement reads it, the red balances where it marks them.
    const reports::QueryStatement statement = reports::readQueryStatement(reports::queryKindOf(mode));
    // The statement is read a second time, straight from the database, so the grid is compared
    // with its source and not only with the one row written out in the table.
    QCOMPARE(statement.size(), dataRows);
    for (int i = 0; i < statement.size(); ++i) {
        QCOMPARE(g->rowTexts(2 + i), statement.rowTexts(i));
        // Compares two yes-or-no answers, so it fails both when a negative line is not red and
        // when another line is.
        QCOMPARE(g->cellForeColor(2 + i, 6) == QColor(255, 0, 0), statement.negative(i));
    }
    if (mode == "Customer") {
        // Row 2 is the customer with -10.01; the next row keeps its ordinary colour, which shows
        // that the red belongs to single cells and not to the column.
        QCOMPARE(g->cellForeColor(2, 6), QColor(255, 0, 0));
        QVERIFY(g->cellForeColor(3, 6) != QColor(255, 0, 0));
    }
    if (mode == "Stock") {
        // Two batches of one medicine, the earlier expiry first, share one name cell.
        QCOMPARE(g->textMatrix(3, 1), QString("a1 , 06/2026"));
        // The balance of a1: 110 bought less 40 sold and 5 returned.
        QCOMPARE(g->textMatrix(3, 6), QString("65"));
        // The span starts at row 2 and covers rows 2 and 3, one for each batch of ASPIRIN; BROMO
        // in row 4 stays outside it.
        QCOMPARE(g->rowSpan(2, 0), 2);
    }
}

void tst_statementwindows::queryEmptyTables_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("Stock") << "Stock" << "No Medicine Purchased. Please Verify.";
    // The supplier statement gives the same text as the stock statement; only the customer one
    // speaks of sales.
    QTest::newRow("Supplier") << "Supplier" << "No Medicine Purchased. Please Verify.";
    QTest::newRow("Customer") << "Customer" << "No Medicine Sold. Please Verify.";
}

namespace {

// Notes, for each message, whether the query window was on the screen then.
class WatchingMessages : public ui::ScriptedMessages {
public:
    // Both states are noted before the call goes on to the scripted answer, so they are those of
    // the moment the message was raised. The window may not be loaded at all, hence the test of
    // the pointer before isVisible.
    ui::Answer show(const QString &text, const QString &title, ui::Icon icon, ui::Buttons buttons) override
    {
        QWidget *w = ui::forms().loaded(QStringLiteral("query"));
        windowShown << (w && w->isVisible());
        waiting << fixture::waitCursorShown();
        return ui::ScriptedMessages::show(text, title, icon, buttons);
    }
    // One entry for each message, in order, so comparing with a list of one value also proves that
    // there was only one message.
    QList<bool> windowShown;
    QList<bool> waiting; // the hourglass up while the message showed
};

} // namespace

void tst_statementwindows::queryEmptyTables()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    // Declared before the window is opened, so that it is already in place when the window raises
    // its message.
    WatchingMessages msgs;
    session::queryMode() = mode;
    auto *w = open<reports::query>("query");
    // Keeps the event loop turning until the text arrives or the time runs out, so the test holds
    // whether the message is raised during open or only after the window has been painted.
    QTRY_COMPARE(msgs.texts(), QStringList{message});
    // The window, its title and headings are on the screen before the message.
    QCOMPARE(msgs.windowShown, QList<bool>{true});
    // The wait cursor must be down again by then, or the user would face a message with the
    // hourglass still showing.
    QCOMPARE(msgs.waiting, QList<bool>{false});
    QCOMPARE(msgs.shown.last().title, QString("KELTO-TARVELHA"));
    QCOMPARE(msgs.shown.last().icon, ui::Icon::Critical);
    QVERIFY(w->isVisible());
    // The two heading rows and a single row below them: a statement without data still leaves one
    // row under its headings.
    QCOMPARE(w->msfl()->rows(), 3);
    QVERIFY(!w->msfl()->textMatrix(1, 0).isEmpty());
}

void tst_statementwindows::queryFillShowsTheWaitCursor_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("Stock") << "Stock";
    QTest::newRow("Supplier") << "Supplier";
    QTest::newRow("Customer") << "Customer";
}

// The hourglass is up while the statement fills the grid, and down after.
void tst_statementwindows::queryFillShowsTheWaitCursor()
{
    QFETCH(QString, mode);
    documents();
    session::queryMode() = mode;
    // Made directly and not through the form registry, because the registry would load and fill it
    // before the test could connect to its grid.
    reports::query w;
    QList<bool> waiting;
    // Connected before formLoad and called while the model is changing, so each entry tells the
    // cursor's state at that change. Once formLoad has returned the cursor is down and there is
    // nothing left to see.
    connect(w.msfl()->model(), &QAbstractItemModel::dataChanged, this, [&] { waiting << fixture::waitCursorShown(); });
    connect(w.msfl()->model(), &QAbstractItemModel::rowsInserted, this, [&] { waiting << fixture::waitCursorShown(); });
    QVERIFY(!fixture::waitCursorShown());
    w.formLoad();
    // More than the three rows of an empty statement, so the cursor is judged on a real fill. The
    // smallest case is Supplier with 2 + 2 = 4 rows.
    QVERIFY(w.msfl()->rows() > 3);
    // Not all signals have to come under the wait cursor, as the layout may also change cells; one
    // at least must, and so must the last.
    QVERIFY(waiting.contains(true));
    QVERIFY(!fixture::waitCursorShown());
    // The rows are filled with the wait cursor up: the last signals came from the fill.
    QVERIFY(waiting.last());
}

void tst_statementwindows::queryFindAndJump()
{
    documents();
    // A third medicine, so that the last row is neither the one the letter b finds nor the one the
    // test starts from.
    purchase(4, "2024-03-02", "BETA DRUGS", "CAL", "CALPOL", 5, 0, "c1");
    session::queryMode() = "Stock";
    auto *w = open<reports::query>("query");
    ui::FlexGrid *g = w->msfl();
    ui::ScriptedMessages msgs;
    // Rows: 2, 3 ASPIRIN; 4 BROMO; 5 CALPOL.
    msgs.answerInput(QString("b"));
    w->FindByName();
    QCOMPARE(g->row(), 4);
    // The find marks its hit in red as well as moving to it.
    QCOMPARE(g->cellForeColor(4, 0), QColor(255, 0, 0));

    // A full name is found whatever its case and with blanks around it. This time the find is
    // reached through F1, so the key and the method are both covered.
    msgs.answerInput(QString(" calpol "));
    w->msflKeyDown(Qt::Key_F1, Qt::NoModifier);
    QCOMPARE(g->row(), 5);
    QVERIFY(g->cellForeColor(4, 0) != QColor(255, 0, 0)); // the earlier find set back to black

    // The recorder keeps input boxes in the same list as messages, so two finds without any
    // complaint leave exactly two entries.
    QCOMPARE(msgs.texts(), (QStringList{"Name", "Name"})); // the input boxes
    QCOMPARE(msgs.shown.last().title, QString("Name"));
    // Emptied so that the next comparison sees only the entries of the find that follows.
    msgs.clear();
    msgs.answerInput(QString("cal"));
    w->FindByName();
    QCOMPARE(g->row(), 5); // three letters that name no medicine: nothing happens
    QCOMPARE(msgs.texts(), QStringList{"Name"});

    msgs.clear();
    // A single letter that begins no name is answered with a message, unlike the three letters
    // above, which pass in silence.
    msgs.answerInput(QString("z"));
    w->FindByName();
    QCOMPARE(msgs.texts(), (QStringList{"Name", "SORRY,NO ENTRY"}));
    QCOMPARE(msgs.shown.last().title, QString("KELTO-TARVELA"));

    // Moved back to the first data row, so that the jump to row 4 can be seen; the last find left
    // the grid on row 5.
    g->setCurrent(2, 0);
    w->msflKeyDown(Qt::Key_B, Qt::NoModifier);
    QCOMPARE(g->row(), 4);
    w->msflKeyDown(Qt::Key_X, Qt::NoModifier);
    QCOMPARE(g->row(), g->rows() - 1); // no name begins with it: the last row
    // The same row but the next column. In the name column the letter C would go to CALPOL in row
    // 5.
    g->setCurrent(2, 1);
    w->msflKeyDown(Qt::Key_C, Qt::NoModifier);
    QCOMPARE(g->row(), 2); // only in the name column
}

void tst_statementwindows::queryKeysFollowTheMode()
{
    documents();
    session::queryMode() = "Stock";
    auto *w = open<reports::query>("query");
    ui::ScriptedMessages msgs;
    // Changed behind the open window's back: the keys look at the session's mode when they are
    // pressed, not at the mode the window was loaded with.
    session::queryMode() = "C"; // the report tree chose a customer report meanwhile
    w->msflKeyDown(Qt::Key_F1, Qt::NoModifier);
    w->msflKeyDown(Qt::Key_B, Qt::NoModifier);
    // Neither key did anything: B would have moved to BROMO in row 4, and F1 would have left an
    // input box in the recorder.
    QCOMPARE(w->msfl()->row(), 2);
    QVERIFY(msgs.shown.isEmpty());
}

void tst_statementwindows::queryLayout_data()
{
    QTest::addColumn<QString>("mode");
    // The 0 is only a mark in this table; the test puts the designed size in its place and never
    // expects a width of 0.
    QTest::addColumn<int>("windowWidth"); // twips; 0: as designed
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("gridWidth");
    // One width in twips for each column, so the length of the list is also the expected number of
    // columns. An empty list stands for the designed grid of 10.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("headingExtra");
    QTest::newRow("Stock") << "Stock" << 9500 << 9900 << 9900 << QList<int>{3000, 2000, 800, 800, 800, 800, 800} << 200;
    QTest::newRow("Supplier") << "Supplier" << 0 << 0 << 0 << QList<int>{2700, 1000, 1000, 1000, 1200, 1000} << 550;
    QTest::newRow("Customer") << "Customer" << 9990 << 10000 << 9800 << QList<int>{2700, 1500, 1000, 1000, 1000, 1200, 1000}
                              << 550;
    // None of the three: the grid as designed, its heading row styled, nothing read.
    QTest::newRow("none") << "" << 0 << 0 << 0 << QList<int>{} << 0;
}

// Sizes, widths, fonts and cell styles as each mode lays them out.
void tst_statementwindows::queryLayout()
{
    QFETCH(QString, mode);
    QFETCH(int, windowWidth);
    QFETCH(int, frameWidth);
    QFETCH(int, gridWidth);
    QFETCH(QList<int>, widths);
    QFETCH(int, headingExtra);
    // The tables are filled for the empty mode too, so an empty grid there is due to the mode and
    // not to missing data.
    documents();
    session::queryMode() = mode;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::query>("query");
    ui::FlexGrid *g = w->msfl();
    // The designed size stands in where the row has 0: the Supplier window stays at 9030 twips,
    // while the Stock one becomes 9500.
    QCOMPARE(w->width(), ui::twips(windowWidth ? windowWidth : 9030));
    QCOMPARE(w->Frame1()->width(), ui::twips(frameWidth ? frameWidth : 9045));
    QCOMPARE(g->width(), ui::twips(gridWidth ? gridWidth : 8805));
    QCOMPARE(g->geometry().topLeft(), QPoint(ui::twips(120), ui::twips(240)));
    QCOMPARE(g->fixedRows(), 2);
    QCOMPARE(g->fixedCols(), 0);
    QCOMPARE(g->cols(), widths.isEmpty() ? 10 : int(widths.size()));
    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(g->columnWidth(c), ui::twips(widths.at(c)));

    // Tahoma 8.25 pt bold in every cell; the headings underlined as well.
    const QFont cell = g->font();
    QCOMPARE(cell.family(), QString("Tahoma"));
    QCOMPARE(cell.pointSizeF(), 8.25);
    QVERIFY(cell.bold());
    QVERIFY(!cell.underline());
    for (int c = 0; c < g->cols(); ++c) {
        // The font of the single cell, which may differ from the grid's own: the underline must be
        // here and not in the font checked above.
        const QFont heading = qvariant_cast<QFont>(g->cellData(1, c, Qt::FontRole));
        QCOMPARE(heading.family(), QString("Tahoma"));
        QCOMPARE(heading.pointSizeF(), 8.25);
        QVERIFY(heading.bold() && heading.underline());
        QCOMPARE(g->cellData(1, c, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignTop);
    }
    // Loading leaves the current cell on the first data row, just below the two fixed rows, and
    // not where the last cell was written.
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), 0);
    // Without a mode there is no title to colour and no row to make taller, so the remaining
    // checks would not hold and the test ends here.
    if (mode.isEmpty()) {
        QCOMPARE(g->rows(), 3);
        for (int c = 0; c < g->cols(); ++c)
            QVERIFY(g->textMatrix(0, c).isEmpty() && g->textMatrix(1, c).isEmpty());
        QVERIFY(msgs.shown.isEmpty());
        return;
    }
    // The title white, centred at the top; the heading row taller by the
    // mode's amount, every data row by 250 twips.
    for (int c = 0; c < g->cols(); ++c) {
        QCOMPARE(g->cellForeColor(0, c), QColor(255, 255, 255));
        QCOMPARE(g->cellData(0, c, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignTop);
    }
    // Measured against the title row and not as a fixed number, so the check does not depend on
    // the row height that the font and style give on this machine.
    QCOMPARE(g->rowHeight(1), g->rowHeight(0) + ui::twips(headingExtra));
    for (int r = 2; r < g->rows(); ++r)
        QCOMPARE(g->rowHeight(r), g->rowHeight(0) + ui::twips(250));
}

// ---------------------------------------------------------------- summary window

void tst_statementwindows::summaryFramesAndMedicineLists()
{
    auto *w = open<reports::FrmStock>("FrmStock");
    QVERIFY(w);
    // The focus checks further down need an active window, since QApplication::focusWidget() is
    // null while none of the program's windows has the focus.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(w->windowTitle(), QString("Sales Report Form"));
    // No purchase lines: the lists are empty but for "Select".
    QCOMPARE(w->Combo1()->count(), 0);
    QCOMPARE(w->CboMedName()->count(), 1);

    documents();
    // The names are read when a kind is chosen, Between Dates first too.
    w->CboType()->setCurrentIndex(1); // Between Dates
    QCOMPARE(w->Combo1()->count(), 2);
    // The list is filled but nothing is chosen in it; a freshly filled combo box would otherwise
    // settle on its first item.
    QCOMPARE(w->Combo1()->currentIndex(), -1);
    w->CboType()->setCurrentIndex(2); // Medicine Name
    // isHidden tells the frame's own state, while isVisible would also depend on its parents being
    // on the screen.
    QVERIFY(!w->FrameMN()->isHidden());
    QVERIFY(w->FrameBD()->isHidden());
    // Choosing the index that is already current sends no change signal, so the kind goes by way
    // of 0 to have the names read again.
    w->CboType()->setCurrentIndex(0);
    w->CboType()->setCurrentIndex(2);
    QCOMPARE(w->CboMedName()->count(), 3);
    QCOMPARE(w->CboMedName()->itemText(0), QString("Select"));
    QCOMPARE(w->CboMedName()->currentIndex(), 0);
    QCOMPARE(w->Combo1()->count(), 2);
    QCOMPARE(w->Combo1()->itemText(0), QString("ASPIRIN"));
    // A medicine of several lines once, in letters of either case alike; a
    // name in small letters among the capitals.
    m_db->exec("insert into purgrid (billno, medcode, medname, batch) values (4, 'ASP', 'aspirin', 'a3'), "
               "(4, 'B12', 'b complex', 'c1')");
    w->CboType()->setCurrentIndex(0);
    w->CboType()->setCurrentIndex(2);
    QCOMPARE(w->Combo1()->count(), 3);
    QCOMPARE(w->Combo1()->itemText(0).toUpper(), QString("ASPIRIN")); // as one of its lines has it
    QCOMPARE(w->Combo1()->itemText(1), QString("b complex"));
    w->CboType()->setCurrentIndex(1); // Between Dates
    QVERIFY(!w->FrameBD()->isHidden());
    QVERIFY(w->FrameMN()->isHidden());
    QCOMPARE(QApplication::focusWidget(), w->Combo1());
    QCOMPARE(w->Combo1()->currentIndex(), -1);
    QCOMPARE(w->Combo2()->count(), 2);
    QCOMPARE(w->Combo3()->itemText(0), QString("VOSK"));
}

void tst_statementwindows::summaryFramesFromTheOutputsMenu()
{
    // Goes through the menu's own handler, which opens the window and picks the frame for the
    // command.
    shell::outputsMenuCommand("mnusalesummer");
    auto *w = qobject_cast<reports::FrmStock *>(ui::forms().loaded("FrmStock"));
    QVERIFY(w);
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(w->frame(i)->isHidden(), i != 2);
    // A date set by hand serves as a mark: it is still there after the next command only if the
    // window was kept and not loaded anew.
    w->DTPicker(3)->setDate(QDate(2024, 2, 1));
    shell::outputsMenuCommand("mnubankdetails"); // the same window, another frame
    QCOMPARE(qobject_cast<reports::FrmStock *>(ui::forms().loaded("FrmStock")), w);
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(w->frame(i)->isHidden(), i != 5);
    QCOMPARE(w->DTPicker(3)->date(), QDate(2024, 2, 1));
}

void tst_statementwindows::summaryRequests()
{
    documents();
    auto *w = open<reports::FrmStock>("FrmStock");
    // Lives to the end of the test and collects each report request, with the rows it would have
    // printed, in place of a preview.
    report::RecordedRuns runs;
    w->DTPicker(3)->setDate(QDate(2024, 2, 1));
    w->DTPicker(4)->setDate(QDate(2024, 2, 29));
    w->Command(1)->click();
    QCOMPARE(runs.runs.size(), 1);
    // A reference into the list of runs, to be read only before the next click: a further run may
    // move the list's elements. Later checks therefore ask for last() again.
    const report::RecordedRun &r = runs.runs.last();
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(QFileInfo(r.reportFile).fileName(), QString("salereportsummery.rpt"));
    QCOMPARE(r.selectionFormula, QString(" {salemain.saledate}in Date(2024,02,01) to Date(2024,02,29)"));
    QCOMPARE(r.formulas.value(3003), QString("bdate ='Sales Reports Between 01/02/2024 and 29/02/2024'"));
    QCOMPARE(r.windowState, int(report::Maximised));
    // Invoice 2 has two lines on 10 February, yet the summary has one row for that day and counts
    // one invoice in it.
    QCOMPARE(r.document.rows.size(), 1); // one day of February sold
    QCOMPARE(r.document.value(0, "salemain.invoices").toInt(), 1);
    QCOMPARE(r.document.value(0, "salemain.saledate").toString(), QString("2024-02-10"));

    w->CboType()->setCurrentIndex(2);
    w->CboMedName()->setCurrentIndex(1); // ASPIRIN
    w->CommandMN()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{salegrid.medname} = 'ASPIRIN'"));
    // ASPIRIN was sold on invoices 1, 2 and 5, so three lines are selected from the sales of all
    // three months.
    QCOMPARE(runs.runs.last().document.rows.size(), 3);
    QCOMPARE(w->CboMedName()->currentIndex(), 0); // "Select" again

    w->Combo2()->setCurrentIndex(1); // Credit
    w->DTPicker(10)->setDate(QDate(2024, 1, 1));
    w->DTPicker(11)->setDate(QDate(2024, 3, 31));
    w->Command(5)->click();
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("btdate ='Sales Reports for Credit Between 01/01/2024 and 31/03/2024'"));
    // Of the three invoices only number 5 was sold on credit.
    QCOMPARE(runs.runs.last().document.rows.size(), 1);

    w->Combo4()->setCurrentIndex(0); // VOSK
    w->DTPicker(14)->setDate(QDate(2024, 3, 1));
    w->DTPicker(15)->setDate(QDate(2024, 3, 31));
    w->Command(7)->click();
    QCOMPARE(QFileInfo(runs.runs.last().reportFile).fileName(), QString("salesreturnbdatenew.rpt"));
    // Return 2 of 6 March is the VOSK one; return 1 belongs to an In-Patient and to February.
    QCOMPARE(runs.runs.last().document.rows.size(), 1);

    // A range that holds nothing previews an empty report.
    w->DTPicker(8)->setDate(QDate(2024, 1, 1));
    w->DTPicker(9)->setDate(QDate(2024, 1, 31));
    w->Command(4)->click();
    // An empty result still counts as a run that succeeded, so ok and the number of rows are
    // checked apart.
    QVERIFY(runs.runs.last().ok);
    QCOMPARE(runs.runs.last().document.rows.size(), 0);
    // The reports must leave the program's own connection open, as the other windows go on using
    // it.
    QVERIFY(db::isMainConnectionOpen());
}

void tst_statementwindows::stockAsOnDateReport()
{
    documents();
    auto *w = open<reports::FrmStock>("FrmStock");
    report::RecordedRuns runs;
    // An earlier request on the same control selected by medicine.
    w->CboType()->setCurrentIndex(2);
    w->CboMedName()->setCurrentIndex(2); // BROMO
    // Leaves a selection by medicine behind, which the next request has to drop; kept, it would be
    // applied to the stock report as well.
    w->CommandMN()->click();
    w->DTPicker(7)->setDate(QDate(2024, 2, 10));
    w->Command(3)->click();
    const report::RecordedRun &r = runs.runs.last();
    QVERIFY2(r.ok, qPrintable(r.error));
    // Empty, so nothing of the request for BROMO is left.
    QCOMPARE(r.selectionFormula, QString(""));
    QCOMPARE(r.formulas.value(3003), QString("ddate ='Stock Report As On 10/02/2024'"));
    QCOMPARE(r.document.title, QString("Stock Report As On 10/02/2024"));
    QCOMPARE(r.document.rows.size(), 2);
    // ASPIRIN: 110 bought, 30 sold, 5 returned before the day; 10 sold on it.
    QCOMPARE(r.document.value(0, "temp.c3").toString(), QString("ASPIRIN"));
    // The opening figure takes in what happened before the day: 110 - 30 - 5 = 75. Taking off the
    // 10 sold on the day gives 65 to close with. Batch a2, bought in March, is not counted yet.
    QCOMPARE(r.document.value(0, "temp.n1").toDouble(), 75.0);
    QCOMPARE(r.document.value(0, "temp.n3").toDouble(), 10.0);
    QCOMPARE(r.document.value(0, "temp.closing").toDouble(), 65.0);
    // BROMO was bought on 5 February and first sold on the 10th, the day of the report, so all 50
    // still stand in its opening figure.
    QCOMPARE(r.document.value(1, "temp.n1").toDouble(), 50.0);
    QVERIFY(db::isMainConnectionOpen());
}

void tst_statementwindows::missingReportFileKeepsTheWindow()
{
    documents();
    auto *w = open<reports::FrmStock>("FrmStock");
    QTemporaryDir empty;
    // Pointed at an empty folder only after the window is open, so the lack of the report file is
    // met when the report is asked for.
    db::setApplicationFolder(empty.path());
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    w->Command(3)->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.last().title, QString("ERROR"));
    QVERIFY(msgs.lastText().contains("stockreportnew.rpt"));
    QVERIFY(w->isVisible());
    // The same window is used again with the folder put back, which shows that the failed request
    // left it in working order.
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    w->Command(3)->click();
    QVERIFY(runs.runs.last().ok);
}

// ---------------------------------------------------------------- sales window

void tst_statementwindows::salesKindsAndRanges()
{
    documents();
    auto *w = open<reports::FrmSalesReport>("FrmSalesReport");
    QCOMPARE(w->windowTitle(), QString("Sales Reports Form"));
    report::RecordedRuns runs;
    w->Cmdshow()->click(); // "Select": nothing
    QCOMPARE(runs.runs.size(), 0);

    w->CboReportFormula()->setCurrentIndex(2); // Between Any Two Dates
    // Found by object name: the name set in the window is part of what this test relies on, and
    // findChild gives null if it is changed.
    QVERIFY(!w->findChild<QGroupBox *>("FrameBWDates")->isHidden());
    w->findChild<QDateEdit *>("DTPicker3")->setDate(QDate(2024, 2, 1));
    w->findChild<QDateEdit *>("DTPicker4")->setDate(QDate(2024, 2, 29));
    w->Cmdshow()->click();
    const report::RecordedRun &r = runs.runs.last();
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.formulas.value(3003), QString("btdate ='Sales Reports Beteween  01/02/2024 and 29/02/2024'"));
    QCOMPARE(r.document.rows.size(), 1);
    // The series letter and the invoice number joined: series B, invoice 2.
    QCOMPARE(r.document.value(0, "salemain.seriesno").toString(), QString("B2"));

    // A From date after the To date selects nothing.
    w->findChild<QDateEdit *>("DTPicker3")->setDate(QDate(2024, 3, 31));
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().document.rows.size(), 0);

    w->CboReportFormula()->setCurrentIndex(1); // Series Wise, "Select" still chosen
    QVERIFY(w->findChild<QGroupBox *>("FrameBWDates")->isHidden());
    w->Cmdshow()->click();
    // "Select" goes into the formula like any series name, and as no sale has such a series the
    // report comes out empty.
    QCOMPARE(runs.runs.last().selectionFormula, QString("{salemain.series}='Select'"));
    QCOMPARE(runs.runs.last().document.rows.size(), 0);

    w->CboReportFormula()->setCurrentIndex(5); // Invoice No Based, with a gap in the numbers
    auto *inv = w->findChild<QComboBox *>("ListInvNo");
    // One entry ahead of the numbers 1, 2 and 5, which puts invoice 5 at index 3.
    QCOMPARE(inv->count(), 4);
    QCOMPARE(inv->itemText(3), QString("5"));
    inv->setCurrentIndex(3);
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{salemain.invno}=5"));
    QCOMPARE(runs.runs.last().document.title, QString("Sales Reports for the Invoice No 5"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);

    // A customer added elsewhere is offered the next time the kind is chosen.
    m_db->addCustomer("NEW ONE (O) 9", 9, "Out-Patient");
    w->CboReportFormula()->setCurrentIndex(3);
    auto *names = w->findChild<QComboBox *>("ComboCustName");
    // Greater than 0 and not merely found: findText gives -1 for a missing text, and index 0 is
    // the entry that stands before the names.
    QVERIFY(names->findText("NEW ONE (O) 9") > 0);
    // By name on either engine, not in the order the customers were added.
    QStringList listed;
    for (int i = 1; i < names->count(); ++i)
        listed << names->itemText(i);
    QCOMPARE(listed, QStringList({"NEW ONE (O) 9", "RAVI (O) 1", "VOSK CLINIC (V) 3", "WARD 4 (I) 2"}));
}

void tst_statementwindows::salesReturnChecks()
{
    auto *w = open<reports::FrmSalesReport>("FrmSalesReport");
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    // The option swaps the two frames, so just one of sales and sales returns can be filled in at
    // a time.
    w->OptionSR()->click();
    QVERIFY(w->FrameS()->isHidden());
    QVERIFY(!w->FrameSR()->isHidden());
    w->ComboSRFormula()->setCurrentIndex(1); // no returns: only "Select"
    QCOMPARE(w->findChild<QComboBox *>("ListSRInvNo")->count(), 1);
    w->CommandSR()->click();
    QCOMPARE(msgs.texts(), QStringList{"PLEASE SELECT THE RETURN NUMBER"});
    QCOMPARE(msgs.shown.last().icon, ui::Icon::Information);
    w->ComboSRFormula()->setCurrentIndex(2);
    w->CommandSR()->click();
    QCOMPARE(msgs.lastText(), QString("PLEASE SELECT THE CUSTOMER NAME"));
    // Both clicks stopped at their message and no report was started.
    QCOMPARE(runs.runs.size(), 0);

    // Written while the window is open, so the return numbers can only appear if choosing the kind
    // reads them again.
    documents();
    // Away and back, because clicking a radio button that is already checked would not toggle it.
    w->OptionS()->click();
    w->OptionSR()->click(); // a fresh choice, no sub-frame
    QCOMPARE(w->ComboSRFormula()->currentIndex(), 0);
    QVERIFY(w->findChild<QGroupBox *>("FrameSRCustBased")->isHidden());
    w->ComboSRFormula()->setCurrentIndex(1);
    w->findChild<QComboBox *>("ListSRInvNo")->setCurrentIndex(2);
    w->CommandSR()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{saleretmain.retno}=2"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    w->ComboSRFormula()->setCurrentIndex(3);
    w->findChild<QDateEdit *>("DTPicker1")->setDate(QDate(2024, 1, 1));
    w->findChild<QDateEdit *>("DTPicker2")->setDate(QDate(2024, 3, 31));
    w->CommandSR()->click();
    QCOMPARE(QFileInfo(runs.runs.last().reportFile).fileName(), QString("salesreturnbdatenew.rpt"));
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("bdate ='Reports  For 01/01/2024 and 31/03/2024'"));
    // Both returns, of 12 February and 6 March, lie in the range, whatever the type of their
    // customer.
    QCOMPARE(runs.runs.last().document.rows.size(), 2);
}

// ---------------------------------------------------------------- purchase window

void tst_statementwindows::purchaseKinds()
{
    documents();
    auto *w = open<reports::FrmPurchaseReport>("FrmPurchaseReport");
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(w->windowTitle(), QString("Purchase Reports Form"));
    QVERIFY(w->FramePurchasereturn()->isHidden());
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;

    // With Bill No asks at once; the offered 0 runs nothing.
    msgs.answerInput(QString("0"));
    w->CboReportField()->setCurrentIndex(2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no "}));
    QCOMPARE(msgs.shown.first().buttons, ui::Buttons::OkCancel);
    QCOMPARE(msgs.shown.last().icon, ui::Icon::Critical);
    // No value stands for the box being cancelled. It ends like the 0 did, with the prompt and one
    // message, so the count goes from 2 to 4 and nothing is run.
    msgs.answerInput(std::nullopt);
    w->Cmdshow()->click();
    QCOMPARE(msgs.shown.size(), 4);
    QCOMPARE(runs.runs.size(), 0);
    // Halves are rounded to the even neighbour, so 2.5 becomes 2, where ordinary rounding would
    // ask for bill 3. Bill 2 exists, hence the one row below.
    msgs.answerInput(QString("2.5")); // a half goes to the even number
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{purmain.billno}= 2"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    msgs.answerInput(QString("40000")); // bill numbers past 32767 are reported too
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{purmain.billno}= 40000"));
    // There is no such bill; what counts is that the number reaches the formula whole and the run
    // succeeds.
    QVERIFY(runs.runs.last().ok);

    w->CboReportField()->setCurrentIndex(3);
    auto *sup = w->CboSupName();
    QCOMPARE(sup->count(), 3);
    sup->setCurrentIndex(1);
    QCOMPARE(QApplication::focusWidget(), w->Cmdshow());
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("RParam ='Reports for the supplier  ALPHA AGENCIES '"));
    // Bills 1 and 3 are from this supplier, bill 2 is from the other.
    QCOMPARE(runs.runs.last().document.rows.size(), 2);

    w->CboReportField()->setCurrentIndex(4);
    w->TxtRefNo()->setText("INV/9");
    w->Cmdshow()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{purmain.refno}= 'INV/9'"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    // The box is emptied after the run, so the next request has to be typed afresh.
    QVERIFY(w->TxtRefNo()->text().isEmpty());

    // Returns.
    w->Option2()->click();
    QVERIFY(w->FramePurchase()->isHidden());
    // One combo box and one label serve both kinds of return: each choice refills the list and
    // changes the caption, which is why the two are checked together and in both directions.
    w->ComboPurRetType()->setCurrentIndex(2);
    QCOMPARE(w->LabelPRType()->text(), QString("Select the Supplier Name"));
    QCOMPARE(w->ComboPRType()->itemText(1), QString("ALPHA AGENCIES"));
    w->ComboPurRetType()->setCurrentIndex(1);
    QCOMPARE(w->LabelPRType()->text(), QString("Select the Return Invoice No"));
    QCOMPARE(w->ComboPRType()->count(), 2);
    w->ComboPRType()->setCurrentIndex(1);
    w->CmdPRShow()->click();
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("RetNo ='Reports for the Return No 1'"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    w->ComboPurRetType()->setCurrentIndex(3);
    QVERIFY(w->findChild<QGroupBox *>("FramePRSupName")->isHidden());
    w->findChild<QDateEdit *>("DTPicker1")->setDate(QDate(2024, 1, 1));
    w->findChild<QDateEdit *>("DTPicker2")->setDate(QDate(2024, 1, 31));
    w->Command1()->click();
    QCOMPARE(QFileInfo(runs.runs.last().reportFile).fileName(), QString("pruchretbetdate.rpt"));
    // The one purchase return, of 20 January, falls inside the range.
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
}

void tst_statementwindows::purchaseTypedDates()
{
    documents();
    auto *w = open<reports::FrmPurchaseReport>("FrmPurchaseReport");
    QVERIFY(QTest::qWaitForWindowActive(w));
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    w->CboReportField()->setCurrentIndex(1);
    QCOMPARE(QApplication::focusWidget(), w->TxtFromdate());
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return); // empty: stays
    QCOMPARE(QApplication::focusWidget(), w->TxtFromdate());
    // Well formed but not a day of the calendar, so a check of the pattern alone would let it
    // through.
    QTest::keyClicks(w->TxtFromdate(), "31/02/2024");
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QCOMPARE(msgs.texts(), QStringList{"It is not a valid date"});
    // A refused date is wiped and the focus stays, so that the user can type again at once; the
    // next lines do just that.
    QVERIFY(w->TxtFromdate()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), w->TxtFromdate());
    QTest::keyClicks(w->TxtFromdate(), "01/02/2024");
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->TxtTodate());
    QTest::keyClicks(w->TxtTodate(), "29/02/2024");
    QTest::keyClick(w->TxtTodate(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->Cmdshow());
    w->Cmdshow()->click();
    const report::RecordedRun &r = runs.runs.last();
    // The typed text is day first and the formula is year first: 01/02/2024 must come out as 1
    // February. Both ends belong to the range.
    QCOMPARE(r.selectionFormula, QString("{purmain.purdate} >= #2024-02-01# And {purmain.purdate} <= #2024-02-29#"));
    QCOMPARE(r.formulas.value(3003), QString("RParam ='Reports Between  01/02/2024 And  29/02/2024 '"));
    // Of the three bills only number 2, of 5 February, was bought in that month.
    QCOMPARE(r.document.rows.size(), 1);
    QVERIFY(w->TxtFromdate()->text().isEmpty());
    QVERIFY(w->TxtTodate()->text().isEmpty());
    // Show again with the emptied boxes asks for the date instead of running.
    w->Cmdshow()->click();
    // Still one run: the click on the empty boxes ended in the message.
    QCOMPARE(runs.runs.size(), 1);
    QCOMPARE(msgs.lastText(), QString("It is not a valid date"));

    // No supplier in the master.
    m_db->exec("delete from supplier");
    w->CboReportField()->setCurrentIndex(3);
    QCOMPARE(msgs.lastText(), QString("Please Check the Supplier in the Supplier List"));
    // Not even a "Select" entry remains when there are no suppliers to offer.
    QCOMPARE(w->CboSupName()->count(), 0);
}

// ---------------------------------------------------------------- listings

void tst_statementwindows::listings()
{
    documents();
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    auto *c = open<reports::FrmCustomer>("FrmCustomer");
    QCOMPARE(c->windowTitle(), QString("Customer Reports Form"));
    // Called by hand, since the test does not move the focus to the list and so would not cause it
    // to be filled.
    c->FillCustomerList(); // as when the list gets the focus
    QCOMPARE(c->ComboCustName()->itemText(1), QString("All Customers"));
    // "Select", "All Customers" and the three customers, so the first name stands at index 2.
    QCOMPARE(c->ComboCustName()->count(), 5);
    c->Command1()->click(); // "Select": nothing
    QCOMPARE(runs.runs.size(), 0);
    c->ComboCustName()->setCurrentIndex(1);
    c->Command1()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString());
    QCOMPARE(runs.runs.last().document.rows.size(), 3);
    c->ComboCustName()->setCurrentIndex(2);
    c->Command1()->click();
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("Cname ='Reports for the Customer RAVI (O) 1'"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    c->ComboCustName()->setCurrentIndex(1); // the all-customers control never carries a selection
    c->Command1()->click();
    // All three again, although the request before was for one customer: its selection must not
    // stay behind.
    QCOMPARE(runs.runs.last().document.rows.size(), 3);

    auto *s = open<reports::FrmSupplierReport>("FrmSupplierReport");
    QCOMPARE(s->ComboSupplier()->itemText(1), QString("All Suppliers"));
    // With "Select" still chosen this window gives a message, where the customer window above did
    // nothing.
    s->CommandShow()->click();
    QCOMPARE(msgs.texts(), QStringList{"Please Check the suppliers"});
    // The names start at index 2, after the two general entries, so 3 is the second supplier.
    s->ComboSupplier()->setCurrentIndex(3);
    s->CommandShow()->click();
    QCOMPARE(runs.runs.last().selectionFormula, QString("{supplier.supname}= 'BETA DRUGS'"));
    QCOMPARE(runs.runs.last().document.rows.size(), 1);
    s->ComboSupplier()->setCurrentIndex(1);
    s->CommandShow()->click();
    QCOMPARE(runs.runs.last().document.rows.size(), 2);
    QCOMPARE(runs.runs.last().formulas.value(3003), QString("Sname ='Reports for all the Supplier '"));

    auto *p = open<reports::FrmPayment>("FrmPayment");
    QCOMPARE(p->windowTitle(), QString("Payment Report"));
    p->Command1()->click();
    QVERIFY(runs.runs.last().ok);
    QCOMPARE(QFileInfo(runs.runs.last().reportFile).fileName(), QString("paymentreport.rpt"));
}

void tst_statementwindows::pettyExpensesDates()
{
    // One expense on the first day of the range asked for below and one on the day after its end,
    // so the single row expected proves both limits. The column mtd holds the same date as a
    // number, 2000-09-18 as 20000918.
    m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, remarks, mtd) values (1, '2000-09-18', 'TEA', 'TEA', 40, '', 20000918)");
    m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, remarks, mtd) values (2, '2000-10-01', 'BUS', 'BUS', 25, '', 20001001)");
    auto *w = open<reports::FrmPettyExpenses>("FrmPettyExpenses");
    QVERIFY(QTest::qWaitForWindowActive(w));
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    w->TextFromDate()->setFocus();
    // The right day with dashes in place of slashes: this box accepts only the form its message
    // shows, and clears anything else.
    QTest::keyClicks(w->TextFromDate(), "18-09-2000");
    QTest::keyClick(w->TextFromDate(), Qt::Key_Return);
    QCOMPARE(msgs.texts(), QStringList{"Enter correct date like 18/09/2000"});
    QVERIFY(w->TextFromDate()->text().isEmpty());
    QTest::keyClicks(w->TextFromDate(), "18/09/2000");
    QTest::keyClick(w->TextFromDate(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->TextToDate());
    QTest::keyClicks(w->TextToDate(), "30/09/2000");
    QTest::keyClick(w->TextToDate(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->Cmdshow());
    w->Cmdshow()->click();
    const report::RecordedRun &r = runs.runs.last();
    // The day-first text is turned into year-first dates, and the lower limit takes in the 18th
    // itself.
    QCOMPARE(r.selectionFormula, QString("{pettyexp.edate} >= #2000-09-18#  And {pettyexp.edate} <= #2000-09-30#"));
    QCOMPARE(r.formulas.value(3003), QString("Bdate = 'Reports between 18/09/2000  and 30/09/2000'"));
    QCOMPARE(r.document.rows.size(), 1);
    QVERIFY(w->TextFromDate()->text().isEmpty());
    QVERIFY(w->TextToDate()->text().isEmpty());
}

// ---------------------------------------------------------------- chart

void tst_statementwindows::chartMonths()
{
    documents();
    auto *w = open<reports::graphs>("graphs");
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The first product code is chosen from the start, so the figures below are those of ASPIRIN
    // alone.
    QCOMPARE(w->Combo1()->currentText(), QString("ASP"));
    QCOMPARE(w->medt(0)->text(), QDate::currentDate().toString("dd/MM/yyyy"));
    ui::ScriptedMessages msgs;

    w->medt(0)->setFocus();
    // The chart stays out of sight until there are figures to draw.
    QVERIFY(w->MSc()->isHidden());
    w->medt(0)->setText("01/01/2024");
    QTest::keyClick(w->medt(0), Qt::Key_Return);
    w->medt(1)->setText("15/03/2024");
    QTest::keyClick(w->medt(1), Qt::Key_Return); // leaving the To date computes
    // One entry for each month touched by the range: 1 January to 15 March gives three, though
    // March is not complete.
    QCOMPARE(w->rows().size(), 3);
    QCOMPARE(w->rows()[0].label, QString("01/2024"));
    // January: 100 + 10 on bill 1 make 110 bought, invoice 1 sold 30, and 5 went back to the
    // supplier.
    QCOMPARE(w->rows()[0].purchases, 110.0);
    QCOMPARE(w->rows()[0].sales, 30.0);
    QCOMPARE(w->rows()[0].returns, 5.0);
    QCOMPARE(w->rows()[1].sales, 10.0);
    QCOMPARE(w->rows()[2].purchases, 30.0);
    QVERIFY(!w->MSc()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->List1()));
    // Moving the focus into a list can set its current row by itself; that must not count as a
    // choice of chart.
    QCOMPARE(w->chartType(), 1); // the focus arriving in the list chooses no type
    QCOMPARE(w->MSc()->chart()->title(), QString("Purchase Vs. Sale"));

    w->List1()->setCurrentRow(3);
    // The list's row and the chart type are different numbers, and the one cannot be worked out
    // from the other: row 3 gives 14, while row 6 gives 6.
    QCOMPARE(w->chartType(), 14);
    w->List1()->setCurrentRow(6);
    QCOMPARE(w->chartType(), 6);
    QCOMPARE(w->rows().size(), 3); // a type changes the drawing only
    // From kind to kind over the same months the chart shows the new kind's
    // series alone, on the months' axes (lines also on their positions').
    struct Kind {
        int row;
        QAbstractSeries::SeriesType type;
        // How many series and axes the chart must hold after the switch. A bar chart keeps its
        // sets inside one series, lines and areas take three series, and a pie has no axes.
        int series, axes;
    };
    // The order goes back and forth between kinds with different counts, so series or axes left
    // over from the kind before would make a total too high. Row 3 comes last to show that the
    // axes really go away.
    for (const Kind &k : {Kind{1, QAbstractSeries::SeriesTypeBar, 1, 2}, Kind{2, QAbstractSeries::SeriesTypeLine, 3, 3},
                          Kind{0, QAbstractSeries::SeriesTypeArea, 3, 3}, Kind{5, QAbstractSeries::SeriesTypeBar, 1, 2},
                          Kind{3, QAbstractSeries::SeriesTypePie, 1, 0}}) {
        w->List1()->setCurrentRow(k.row);
        const QList<QAbstractSeries *> series = w->MSc()->chart()->series();
        QCOMPARE(series.size(), k.series);
        for (QAbstractSeries *one : series)
            QCOMPARE(one->type(), k.type);
        QCOMPARE(w->MSc()->chart()->axes().size(), k.axes);
        QCOMPARE(w->MSc()->chart()->title(), QString("Purchase Vs. Sale"));
    }

    // A date that is no date is pointed out; nothing is computed.
    w->medt(0)->setFocus();
    w->medt(0)->setText("31/02/2024");
    w->medt(1)->setFocus();
    // The handler is called directly, so the check runs even if no focus event is delivered at
    // this point.
    w->medtLostFocus(1);
    QCOMPARE(msgs.texts(), QStringList{"Enter correct date like 18/09/2000"});
    // Three months still, those of the last good range: a wrong date leaves the earlier figures
    // alone.
    QCOMPARE(w->rows().size(), 3);
}

// ---------------------------------------------------------------- main window

void tst_statementwindows::openedFromTheMainWindow()
{
    documents();
    // The user has to be in the database before the login below, with rights to everything so that
    // no menu command is refused.
    m_db->addUserAllRights("anna", "secret");
    shell::registerWindows();
    reports::registerWindows();
    // Null if the login did not lead to the main window, in which case nothing further can be
    // tested.
    shell::brelune *main = shellkit::logIn("anna");
    QVERIFY(main);
    main->menuCommand("qcusbal");
    auto *q = qobject_cast<reports::query *>(ui::forms().loaded("query"));
    QVERIFY(q);
    // Here nobody sets the session's mode in the test: the menu command has to do it before the
    // window loads.
    QCOMPARE(q->kind(), reports::QueryKind::Customer);
    QVERIFY(q->msfl()->textMatrix(0, 0).startsWith("Customer's Balance On "));
    main->menuCommand("qstkst"); // a fresh window with the stock statement
    // Fetched again, because the earlier pointer belongs to the window that the new one has
    // replaced.
    q = qobject_cast<reports::query *>(ui::forms().loaded("query"));
    QVERIFY(q);
    QCOMPARE(q->kind(), reports::QueryKind::Stock);
    QCOMPARE(q->msfl()->textMatrix(1, 0), QString("Medicine Name"));

    main->menuCommand("purvsal");
    auto *g = qobject_cast<reports::graphs *>(ui::forms().loaded("graphs"));
    QVERIFY(g);
    QCOMPARE(g->windowTitle(), QString("Purchase Vs. Sales Grpahical Analysis"));
    QVERIFY(!ui::forms().isLoaded("query")); // the menu closed the work windows first
    // Needs the database's path, so it comes before cleanup deletes the database.
    shellkit::logOutQuietly(m_db->path());
}

// Supplies main with a QApplication, which the widgets need, and runs the slots of the class. The
// moc file has to be included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(tst_statementwindows)
#include "tst_statementwindows.moc"
