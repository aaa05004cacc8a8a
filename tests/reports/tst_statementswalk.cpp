// The statement windows walked as the owner uses them, with real keys: what
// the keys do in the query window's grid.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "report/report.h"
#include "reports/computedreports.h"
#include "reports/frmpurchasereport.h"
#include "reports/frmsalesreport.h"
#include "reports/frmstock.h"
#include "reports/graphs.h"
#include "reports/listings.h"
#include "reports/query.h"
#include "reports/reportrequests.h"
#include "reports/stockasondate.h"
#include "reports/register_reports.h"
#include "pagetext.h"
#include "reportsfixture.h"

using namespace reportsfixture;

// Each test builds its own small pharmacy in a temporary database, opens a window by name or
// builds a report, and checks what the user would see. init() makes the database and cleanup()
// closes the windows before removing it, so tests share no documents. Window tests either queue
// answers in ui::ScriptedMessages or let real message boxes open and have them answered by
// fixture::answerNextBox(). Report tests load a definition, build a document from the database and
// read back the text of the rendered page.
class tst_statementswalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each test function and,
    // for a function with data, around each row. A row therefore starts from a fresh database and
    // has to add its documents itself.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with its rows by the _data suffix, so the two names have to be changed
    // together.
    void queryTypedKeysMoveNothingOfTheirOwn_data();
    void queryTypedKeysMoveNothingOfTheirOwn();

    void salesSummaryTotalsReadWhole();
    void headingsReadWhole_data();
    void headingsReadWhole();
    void longDocumentsReadWhole_data();
    void longDocumentsReadWhole();
    void queryFoundNameShowsRed();

    void choosingTheSameKindAgainActsAgain();

    void purchaseTypedDatesWithRealBoxes();
    void supplierListingWithRealBox();
    void pettyExpenseDatesWithRealBox();
    void chartDatesWithRealBox();

private:
    // Kept out of the slots, since Qt Test would run a private slot without arguments as a test of
    // its own.
    void documents();
    void longDocuments();
    // Owned here: made in init(), deleted and set back to null in cleanup(), so it is valid only
    // while a test runs.
    fixture::TempDatabase *m_db = nullptr;
};

// Shows the named window and returns it as T. The cast gives null when the name is not loaded or
// belongs to another class, so callers check the result before using it.
template <class T> static T *openFree(const QString &name)
{
    ui::forms().show(name, ui::ShowMode::Free);
    auto *w = qobject_cast<T *>(ui::forms().loaded(name));
    // The window has to be the active one before its boxes can take the keyboard focus that the
    // tests wait for.
    if (w)
        fixture::makeActive(w);
    return w;
}

// Runs before the first init(), so the windows are registered while no test database exists yet.
void tst_statementswalk::initTestCase() { reports::registerWindows(); }

void tst_statementswalk::init()
{
    m_db = new fixture::TempDatabase;
    // PHARMA_SOURCE_DIR has to be a string literal from the build, as the compiler joins it to
    // "/rpt". longDocumentsReadWhole_data() lists the same folder.
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    m_db->setPharmacy("CITY PHARMACY", "MAIN ROAD");
}

void tst_statementswalk::cleanup()
{
    // The windows go first, so that none is still open over a database that has been deleted.
    ui::forms().unloadAll();
    delete m_db;
    m_db = nullptr;
    // The query mode belongs to the session and not to the database, so without this a mode such
    // as "Stock" would carry over into the next test.
    session::queryMode().clear();
}

void tst_statementswalk::documents()
{
    // Other tests count on these rows: the three customers and three medicines here give lists of
    // 4 entries in choosingTheSameKindAgainActsAgain(), and queryFoundNameShowsRed() expects
    // CROCIN in grid row 3. Bill 2 is entered by two calls, one for each of its medicines.
    m_db->addSupplier("ALPHA PHARMA", 100);
    m_db->addSupplier("BETA DISTRIBUTORS", 0);
    m_db->addCustomer("CASH (O) 1", 1, "Out-Patient");
    m_db->addCustomer("RAVI KUMAR (O) 2", 2, "Out-Patient");
    m_db->addCustomer("VOSK MEMBER (V) 3", 3, "VOSK");
    purchase(1, "2026-09-05", "ALPHA PHARMA", "AMOX2", "AMOXYCILLIN 250", 50, 0, "A1", "03/2027");
    purchase(2, "2026-10-10", "BETA DISTRIBUTORS", "CROC1", "CROCIN", 40, 5, "C1", "12/2027");
    purchase(2, "2026-10-10", "BETA DISTRIBUTORS", "PARA5", "PARACETAMOL 500", 60, 0, "P2", "01/2028");
}

// The grid moves by its arrow keys only: a letter or digit typed in the
// balances, or in any column of the stock statement but the names, leaves
// the current cell where it is (the names' own jump is the window's, by the
// letters and the digits of the main keyboard).
void tst_statementswalk::queryTypedKeysMoveNothingOfTheirOwn_data()
{
    // The column names and types have to match the QFETCH lines of the test, which looks them up
    // by name while it runs.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keypad");

    // The typed keys begin something in documents(): v begins VOSK, b BETA DISTRIBUTORS, c the
    // batch C1, and 2 is a bill number.
    QTest::newRow("customer name column") << "Customer" << 0 << "v" << false;
    QTest::newRow("customer type column") << "Customer" << 1 << "v" << false;
    QTest::newRow("supplier name column") << "Supplier" << 0 << "b" << false;
    QTest::newRow("stock batch column") << "Stock" << 1 << "c" << false;
    QTest::newRow("stock bill column, a digit") << "Stock" << 2 << "2" << false;
    // Only the digits of the main keyboard jump among the names.
    QTest::newRow("stock name column, a keypad digit") << "Stock" << 0 << "5" << true;
}

void tst_statementswalk::queryTypedKeysMoveNothingOfTheirOwn()
{
    QFETCH(QString, mode);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(bool, keypad);
    documents();
    // Set before show(), which is given only the window's name and so cannot be told the mode.
    session::queryMode() = mode;
    ui::ScriptedMessages msgs;
    ui::forms().show(QStringLiteral("query"), ui::ShowMode::Free);
    auto *w = qobject_cast<reports::query *>(ui::forms().loaded(QStringLiteral("query")));
    QVERIFY(w);
    // Waits until the window is active, because setFocus() on the grid takes effect only in an
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(w));
    ui::FlexGrid *g = w->msfl();
    g->setFocus();
    // Row 2 is the start that both checks measure from: typing has to leave the grid there, and
    // the Down key then has to bring it to row 3.
    g->setCurrent(2, col);
    // The modifier is all that tells a keypad 5 from the 5 of the main keyboard, as the key itself
    // is the same.
    QTest::keyClicks(g, typed, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), col);
    // The arrow keys keep their meaning.
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->row(), 3);
    // Neither the typed key nor the arrow may bring up a message.
    QVERIFY(msgs.shown.isEmpty());
}

// The summary's grand total names its days in full, however few or many.
void tst_statementswalk::salesSummaryTotalsReadWhole()
{
    documents();
    // Three sales on three different days, 10/09, 25/09 and 12/10, all within the period asked
    // for. The summary has one row for a day, hence the 3 rows and "Total (3 days)" below; two
    // sales on one day would break both.
    sale(1, "2026-09-10", "AMOX2", "AMOXYCILLIN 250", 5, "A", "CASH (O) 1", "Out-Patient", "Cash");
    sale(2, "2026-09-25", "PARA5", "PARACETAMOL 500", 20, "B", "RAVI KUMAR (O) 2", "Out-Patient", "Credit");
    sale(3, "2026-10-12", "CROC1", "CROCIN", 5, "C", "VOSK MEMBER (V) 3", "VOSK", "Credit");
    // The request carries the report's file, selection and title, and all three are passed on
    // below, so the test builds the document from the request itself.
    const reports::Request r = reports::summary::sales(QDate(2026, 9, 1), QDate(2026, 12, 14));
    QString error;
    const auto def = report::loadDefinition(report::reportPath(r.file), &error);
    // A failed load gives a null definition, and the reason in error is printed with the failure.
    // buildDocument() is checked in the same way.
    QVERIFY2(def, qPrintable(error));
    const auto doc = report::buildDocument(*def, r.selection, {r.title}, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->rows.size(), 3);
    const QString text = report::renderText(*doc);
    QVERIFY2(text.contains(QStringLiteral("Total (3 days)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Sales Reports Between 01/09/2026 and 14/12/2026")));
}

namespace {

// Whether the cell shows text drawn in red.
bool showsRed(ui::FlexGrid *g, int row, int col)
{
    // Takes the picture of the cell as painted, selection included, and not the colour held in the
    // model. visualRect() counts from the viewport's corner, so it is the viewport that is
    // grabbed.
    const QRect r = g->visualRect(g->model()->index(row, col));
    const QImage img = g->viewport()->grab(r).toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Pure red (255, 0, 0) passes, white (255, 255, 255) fails on green and blue, and a
            // dark blue fails on red. One such pixel is enough, as the smoothed edges of thin
            // letters blend into the background and may miss the limits.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

} // namespace

// The find marks the found name red, and the red is to be seen at once,
// while the found row stands selected.
void tst_statementswalk::queryFoundNameShowsRed()
{
    documents();
    session::queryMode() = "Stock";
    ui::ScriptedMessages msgs;
    ui::forms().show(QStringLiteral("query"), ui::ShowMode::Free);
    auto *w = qobject_cast<reports::query *>(ui::forms().loaded(QStringLiteral("query")));
    QVERIFY(w);
    // Being on the screen is enough here: the test sends no keys and only reads the painted cells.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    ui::FlexGrid *g = w->msfl();
    // Queued before the call, because FindByName() asks for the name while it runs. The answer is
    // in small letters and the stored name is CROCIN, so the find has to ignore case.
    msgs.answerInput(QString("crocin"));
    w->FindByName();
    QCOMPARE(g->row(), 3);
    QCOMPARE(g->col(), 0);
    // Column 6 is far from the name, so this shows that the selection reaches across the row and
    // not only over the found cell.
    QVERIFY(g->selectionModel()->isSelected(g->model()->index(3, 6)));
    QVERIFY(showsRed(g, 3, 0));
    // The row below serves as the contrast: red there would mean the mark had spread past the
    // found name.
    QVERIFY(!showsRed(g, 4, 0));
}

// A kind chosen again, the one already chosen, is a choice as any other:
// its list is read again (showing what was added meanwhile) and "With Bill
// No" asks again for the bill.
void tst_statementswalk::choosingTheSameKindAgainActsAgain()
{
    documents();
    ui::ScriptedMessages msgs;

    auto *sales = openFree<reports::FrmSalesReport>(QStringLiteral("FrmSalesReport"));
    QVERIFY(sales);
    auto *customers = sales->findChild<QComboBox *>(QStringLiteral("ComboCustName"));
    QVERIFY(customers);
    sales->CboReportFormula()->setCurrentIndex(3); // Customer Wise
    QCOMPARE(customers->count(), 4);
    // Added straight to the database while the window is open, so only a new reading of the list
    // can take the count from 4 to 5.
    m_db->addCustomer("NEW (O) 4", 4, "Out-Patient");
    QCoreApplication::processEvents(); // the user chooses later
    // setCurrentIndex() with the index already set signals nothing, while a user who picks the
    // same entry makes the combo box emit activated(). The test emits that signal itself to stand
    // for the user's choice.
    Q_EMIT sales->CboReportFormula()->activated(3);
    QCOMPARE(customers->count(), 5);

    auto *stock = openFree<reports::FrmStock>(QStringLiteral("FrmStock"));
    QVERIFY(stock);
    stock->CboType()->setCurrentIndex(2); // Medicine Name
    QCOMPARE(stock->CboMedName()->count(), 4);
    // The medicine has to be new to documents(), as the list holds names: DOLO 650 makes the 4
    // entries 5, where another purchase of CROCIN would not.
    purchase(3, "2026-11-20", "ALPHA PHARMA", "DOLO6", "DOLO 650", 30, 0, "D1", "10/2027");
    QCoreApplication::processEvents();
    Q_EMIT stock->CboType()->activated(2);
    QCOMPARE(stock->CboMedName()->count(), 5);

    ui::forms().unloadAll();
    auto *purchases = openFree<reports::FrmPurchaseReport>(QStringLiteral("FrmPurchaseReport"));
    QVERIFY(purchases);
    msgs.clear();
    msgs.answerInput(QString("0"));
    purchases->CboReportField()->setCurrentIndex(2); // With Bill No asks at once
    // The second round gets no value instead of a typed "0", and has to be queued before the
    // signal, which asks at once.
    msgs.answerInput(std::nullopt);
    QCoreApplication::processEvents();
    Q_EMIT purchases->CboReportField()->activated(2);
    // Each choice leaves two texts, the second ending in a space, so two choices make four.
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no ", "Enter the bill no", "Enter the bill no "}));

    // A kind chosen once, in code or by the user's key, is handled once.
    msgs.clear();
    // The index is still 2 here, so the test goes to 0 first; otherwise setting 2 would be no
    // change and nothing would be asked. Choosing 0 adds no text, which leaves just the pair for
    // 2.
    msgs.answerInput(std::nullopt);
    purchases->CboReportField()->setCurrentIndex(0);
    purchases->CboReportField()->setCurrentIndex(2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no "}));
    purchases->CboReportField()->setCurrentIndex(0);
    // Lets pending events run and then clears the texts, so that only what the keys cause is
    // counted below.
    QCoreApplication::processEvents();
    msgs.clear();
    msgs.answerInput(std::nullopt);
    purchases->CboReportField()->setFocus();
    // Two steps, from 0 over 1 to 2. A key press makes the combo box signal both a changed index
    // and a choice, so a window that acted on each would leave four texts and not two.
    QTest::keyClick(purchases->CboReportField(), Qt::Key_Down);
    QTest::keyClick(purchases->CboReportField(), Qt::Key_Down);
    QCOMPARE(purchases->CboReportField()->currentIndex(), 2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no "}));
}

// The reports' column headings stand whole on the previewed page.
void tst_statementswalk::headingsReadWhole_data()
{
    // The file name is also the row's tag, so a failure names the report it came from.
    QTest::addColumn<QString>("file");
    for (const char *f : {"stockreportnew.rpt", "stockrep.rpt", "salereport.rpt", "salereportsummery.rpt",
                          "saletypewise.rpt", "salesreturnreport.rpt", "salesreturnsummery.rpt",
                          "salesreturnbdatenew.rpt", "purchasereportnew.rpt", "purchasereturnreport.rpt",
                          "pruchretbetdate.rpt", "customerreport.rpt", "supplierreport.rpt", "paymentreport.rpt",
                          "bankdetail.rpt", "pettyexpensesnew.rpt"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void tst_statementswalk::headingsReadWhole()
{
    QFETCH(QString, file);
    documents();
    sale(1, "2026-10-12", "PARA5", "PARACETAMOL 500", 15, "A", "RAVI KUMAR (O) 2", "Out-Patient", "Credit");
    salesReturn(1, "2026-11-05", "RAVI KUMAR (O) 2", "Out-Patient", "PARA5", "PARACETAMOL 500", 2);
    purchaseReturn(1, "2026-10-15", "ALPHA PHARMA", "AMOX2", "AMOXYCILLIN 250", 5);
    // mtd repeats the row's date as a number, 2026-09-30 as 20260930, so a changed date has to be
    // changed in both places.
    m_db->exec("insert into payments (voucherno, PurchaseBill, paydate, supname, mode, amount, mtd) values (1, 1, '2026-09-30', 'ALPHA PHARMA', 'Cash', 1000, 20260930)");
    m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, mtd) values (1, '2026-10-05', 'SBI1', 'STATE BANK', 5000, 20261005)");
    m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, mtd) values (1, '2026-09-18', 'Tea Boy', 'TEA', 50, 20260918)");
    // Comes after the purchase, sale and returns, since it works out the stock from what is stored
    // at that moment. It runs for each file, though only the stock report is filled this way in
    // longDocumentsReadWhole().
    reports::fillStockAsOn(QDate(2026, 10, 12));
    QString error;
    const auto def = report::loadDefinition(report::reportPath(file), &error);
    QVERIFY2(def, qPrintable(error));
    const auto doc = report::buildDocument(*def, QString(), {}, &error);
    QVERIFY2(doc, qPrintable(error));
    const auto texts = pagetext::previewedPages(*doc);
    for (const QStringList &page : texts) {
        // contains() on a string list asks for an equal entry and not for a part of one, so a
        // heading that is cut short, or run together with its neighbour, is not found.
        for (const auto &c : def->columns)
            QVERIFY2(page.contains(c.heading), qPrintable(c.heading + " | " + page.join(" | ")));
        // Nor is a total's label or a row of the documents cut short.
        for (const QString &t : page)
            QVERIFY2(!pagetext::isCut(t), qPrintable(t + " | " + page.join(" | ")));
    }
}

// Every report file of the windows (the report tree's r files aside) over
// documents with many rows, long names and large amounts: every previewed
// page shows each heading whole, and no name, figure or total's label is cut.
void tst_statementswalk::longDocumentsReadWhole_data()
{
    QTest::addColumn<QString>("file");
    // Read from the folder, so a report file added there is tested without a change here.
    const QStringList files = QDir(QStringLiteral(PHARMA_SOURCE_DIR "/rpt")).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    // Matches r12.rpt and r12_3.rpt but not receipt.rpt, as only digits may follow the r. The
    // match heeds case.
    static const QRegularExpression tree(QStringLiteral("^r\\d+(_\\d+)?\\.rpt$"));
    for (const QString &f : files)
        if (!tree.match(f).hasMatch())
            QTest::newRow(qPrintable(f)) << f;
}

void tst_statementswalk::longDocumentsReadWhole()
{
    QFETCH(QString, file);
    // Has to come before the fill calls below, which compute their rows from these documents.
    longDocuments();
    // from and to take in all of the month's documents, while day picks out 12 October, on which
    // just one round of longDocuments() falls, the one with i = 11.
    const QDate from(2026, 10, 1), to(2026, 10, 31), day(2026, 10, 12);
    // Has to be spelt as s1 in longDocuments(), as the supplier reports are filled by name. The
    // customer name used below is likewise the first one there.
    const QString supplier = QStringLiteral("SRI VENKATESHWARA DISTRIBUTORS");
    // The scratch rows of the computed reports, as their windows fill them.
    const QString name = file.toLower();
    // Compared in small letters so that the spelling in the folder does not matter, while the file
    // is still loaded under its own name. A new report that reads scratch rows needs a branch
    // here, or it will find none.
    if (name == "custbalance.rpt")
        reports::fillAllCustomerBalance();
    else if (name == "dailyreport.rpt") {
        reports::fillDailyCash(day, false);
        reports::fillStockMovement(day);
    } else if (name == "dailyreport12.rpt")
        reports::fillDailyCash(day, true);
    else if (name == "expinfo.rpt")
        reports::fillExpiry(QDate(2026, 12, 1));
    else if (name == "customerdueamtbdate.rpt")
        reports::fillCustomerDueBetween(QStringLiteral("RAMACHANDRAN NAIR (O) 1024"), from, to);
    else if (name == "stockreportnew.rpt")
        reports::fillStockAsOn(day);
    else if (name == "supplierdueamt.rpt")
        reports::fillSupplierDueAsOn(supplier, to);
    else if (name == "supplierdueamtbdate.rpt")
        reports::fillSupplierDueBetween(supplier, from, to);
    QString error;
    const auto def = report::loadDefinition(report::reportPath(file), &error);
    QVERIFY2(def, qPrintable(error));
    QStringList entries;
    // Only a definition that names a title formula gets an entry, since the entry is that name
    // followed by its quoted text. The long supplier name makes the title long as well.
    if (!def->titleFormula.isEmpty())
        entries << def->titleFormula + QStringLiteral(" ='Supplier Reports for ") + supplier
                       + QStringLiteral(" Between 01/10/2026 and 31/10/2026'");
    const auto doc = report::buildDocument(*def, QString(), entries, &error);
    QVERIFY2(doc, qPrintable(error));
    // Without rows there would be no names or figures to be cut, and the checks below would prove
    // little.
    QVERIFY(!doc->rows.isEmpty());
    const auto texts = pagetext::previewedPages(*doc);
    for (int p = 0; p < texts.size(); ++p) {
        const QStringList &page = texts.at(p);
        // The page text is joined on after the numbers are filled in, so a percent sign with a
        // digit in it is not taken for a place to fill.
        const QString where = QStringLiteral(" (page %1 of %2) | ").arg(p + 1).arg(texts.size()) + page.join(" | ");
        for (const auto &c : def->columns)
            QVERIFY2(page.contains(c.heading), qPrintable(c.heading + where));
        for (const QString &t : page)
            QVERIFY2(!pagetext::isCut(t), qPrintable(t + where));
    }
}

// Forty of each document, with the long names and the large amounts of a
// busy hospital pharmacy, all in October 2026.
void tst_statementswalk::longDocuments()
{
    const QString s1 = QStringLiteral("SRI VENKATESHWARA DISTRIBUTORS"), s2 = QStringLiteral("KERALA MEDICAL AGENCIES PVT LTD");
    // customers and types go together by position, and the loop picks both with i % 3, so a
    // customer keeps the same type on each document.
    const QStringList customers = {QStringLiteral("RAMACHANDRAN NAIR (O) 1024"), QStringLiteral("SUBRAMANIAN POTTI (I) 1025"),
                                   QStringLiteral("VOSK CO-OP STORE (V) 1026")};
    const QStringList types = {QStringLiteral("Out-Patient"), QStringLiteral("In-Patient"), QStringLiteral("VOSK")};
    const QString doctor = QStringLiteral("DR. SUBRAMANIAN KRISHNAMOORTHY");
    m_db->addSupplier(s1, 1234567.89);
    m_db->addSupplier(s2, 987654.32);
    for (int i = 0; i < customers.size(); ++i)
        m_db->addCustomer(customers[i], 1024 + i, types[i]);
    // There is no where clause, so this sets all suppliers, and the next update all customers;
    // both have to follow the calls that add them.
    m_db->exec("update supplier set address = 'Near Medical College Junction, Thiruvananthapuram', phone = '0471 2345678', "
               "licno = 'KL/TVM/20B-123456', recpts = 9876543.21, paymts = 8765432.1, \"return\" = 123456.78");
    m_db->exec("update customer set address = 'Ward 14, Pattom Palace Road, Thiruvananthapuram', phone = 4712345678, "
               "opbal = 123456.78, recpts = 9876543.21, paymts = 8765432.1, \"return\" = 123456.78");
    QStringList meds;
    // Eight medicines, AMXC10 to AMXC17. Starting at 10 keeps the codes and names of one length.
    for (int m = 0; m < 8; ++m) {
        const QString code = QStringLiteral("AMXC%1").arg(m + 10);
        const QString med = QStringLiteral("AMOXYCILLIN CLAVULANATE 625 %1").arg(m + 10);
        meds << med;
        m_db->exec("insert into product (medcode, medname, mftr, genname, uom, rlvl, reqty, store) values (?, ?, ?, ?, 'STRIP', 1000, 5000, 'RACK 12B')",
                   {code, med, "GLAXOSMITHKLINE PHARMACEUTICALS", "AMOXYCILLIN + CLAVULANIC ACID"});
    }
    const QDate first(2026, 10, 1);
    // The 600 rows of the loop, 15 in each of 40 rounds, go in as one transaction, which the
    // commit at the end makes lasting.
    db::Transaction t;
    for (int i = 0; i < 40; ++i) {
        // Wraps round within October: i = 30 gives the 31st and i = 31 the 1st again, so the first
        // nine days get two of each document.
        const QDate d = first.addDays(i % 31);
        const QString iso = util::isoDate(d);
        const int mtd = util::mtd(d);
        const qint64 bill = 100001 + i;
        const QString med = meds[i % meds.size()];
        // Built again from the same remainder that picks the name, so the two agree: i = 9 gives
        // AMXC11 and the name ending in 11. The + 10 has to stay the same as in the loop that adds
        // the products.
        const QString code = QStringLiteral("AMXC%1").arg(i % meds.size() + 10);
        // Padded with zeros to four digits, so i = 7 gives BT26X0007.
        const QString batch = QStringLiteral("BT26X%1").arg(i, 4, 10, QLatin1Char('0'));
        // Every fourth bill, from i = 3 on, goes to s2, which makes 10 bills for s2 and 30 for s1.
        // The purchase returns and payments repeat the same test, so they name the supplier of the
        // bill they refer to.
        m_db->exec("insert into purmain (billno, purdate, supname, PurchaseType, totamt, discount, tax, vatamount, exeduty, refno, "
                   "lotheramt, aotheramt, ntotamt, mtd, logger) values (?, ?, ?, 'Credit', 987654.32, 12345.67, 12.5, 49382.72, 0, ?, 0, 0, 1098765.43, ?, 'PHARMACIST')",
                   {bill, iso, i % 4 == 3 ? s2 : s1, QStringLiteral("KMA/2026-27/%1").arg(i + 1001), mtd});
        // etd is the expiry as a number, with the first day of the month: 11/2026 is 20261101.
        // Both are fixed in the text, so they have to be changed together.
        m_db->exec("insert into purgrid (billno, medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, mrp, excise, discountper, "
                   "mftr, freevatamt, batch, expiry, mtd, etd, issues, \"return\") values (?, ?, ?, 1234.5678, 8000, 800, 2, 4, 12.5, 987654.32, 1543.21, 0, 5, "
                   "123456.79, 12345.68, ?, '11/2026', ?, 20261101, 100, 10)",
                   {bill, code, med, batch, mtd});
        const QString cus = customers[i % customers.size()];
        // The series number, such as A10001, is what the sale lines, sales returns and receipts
        // refer to, while the sale's own invno is the plain number 100001.
        const QString series = QStringLiteral("A%1").arg(10001 + i);
        m_db->exec("insert into salemain (invno, seriesno, series, cusname, custype, docname, saltype, saledate, mtd, totamt, discount, logger) "
                   "values (?, ?, 'A', ?, ?, ?, ?, ?, ?, 123456.78, 1234.56, 'PHARMACIST')",
                   {100001 + i, series, cus, types[i % types.size()], doctor, i % 2 ? "Credit" : "Cash", iso, mtd});
        // batch holds the batch and its purchase bill joined by a comma, as in BT26X0000,100001,
        // and sbatch the batch alone. The sales return below uses the joined form, the purchase
        // return the plain one with the bill in its own column.
        m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, expiry, rate, cst, \"others\", qty, amount, mtd) "
                   "values (?, ?, ?, ?, ?, ?, '11/2026', 1543.21, 0, 12.5, 80, 123456.78, ?)",
                   {100001 + i, series, code, med, batch + QStringLiteral(",") + QString::number(bill), batch, mtd});
        m_db->exec("insert into saleretmain (retno, retdt, mtd, invno, cusname, custype, totamt, taxamt) values (?, ?, ?, ?, ?, ?, 12345.67, 1543.21)",
                   {10001 + i, iso, mtd, series, cus, types[i % types.size()]});
        m_db->exec("insert into saleretgrid (retno, billno, medcode, medname, batch, srate, sqty, rqty, \"others\", amount, mtd) "
                   "values (?, ?, ?, ?, ?, 1543.21, 80, 8, 12.5, 12345.67, ?)",
                   {10001 + i, series, code, med, batch + QStringLiteral(",") + QString::number(bill), mtd});
        m_db->exec("insert into purchretmain (retno, retdt, supname, billno, totamt, taxamt, mtd, logger) values (?, ?, ?, ?, 98765.43, 12345.68, ?, 'PHARMACIST')",
                   {10001 + i, iso, i % 4 == 3 ? s2 : s1, bill, mtd});
        m_db->exec("insert into purchretgrid (retno, billno, medcode, medname, batch, prate, pqty, rqty, amount, reson, mtd) "
                   "values (?, ?, ?, ?, ?, 1234.5678, 8000, 80, 98765.43, 'E', ?)",
                   {10001 + i, bill, code, med, batch, mtd});
        m_db->exec("insert into receipt (voucherno, recdate, mtd, cusname, custype, invno, mode, amount, discount, chno, chdt, bal, logger) "
                   "values (?, ?, ?, ?, ?, ?, 'Cheque', 123456.78, 1234.56, '00123456', ?, 0, 'PHARMACIST')",
                   {10001 + i, iso, mtd, cus, types[i % types.size()], series, iso});
        m_db->exec("insert into payments (voucherno, PurchaseBill, paydate, supname, mode, amount, chno, chdt, rem1, mtd, logger) "
                   "values (?, ?, ?, ?, 'Cheque', 987654.32, '00654321', ?, 'Part payment against October bill', ?, 'PHARMACIST')",
                   {10001 + i, bill, iso, i % 4 == 3 ? s2 : s1, iso, mtd});
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, remarks, mtd) values (?, ?, 'SBT 67012345678', "
                   "'STATE BANK OF TRAVANCORE, PATTOM BRANCH', 1234567.89, 'Cash sales of the day deposited', ?)",
                   {10001 + i, iso, mtd});
        m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, remarks, mtd) values (?, ?, 'KERALA STATE ELECTRICITY BD', "
                   "'ELECTRICITY CHARGES FOR THE STORE', 123456.78, 'Bill of September paid', ?)",
                   {10001 + i, iso, mtd});
        m_db->exec("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) values "
                   "('KERALA STATE ELECTRICITY BD', 'ELECTRICITY CHARGES FOR THE STORE', 123456.78, ?, '10:45:30 AM')", {iso});
        m_db->exec("insert into deldet (transtype, transid, logger, deldt, mtd, deltm) values ('SALR', ?, 'PHARMACIST', ?, ?, '10:45:30 AM')",
                   {QString::number(100001 + i), util::dmy(d), mtd});
        // Whole-number division puts ten lines on an order: i = 0 to 9 give order 1, and i = 30 to
        // 39 order 4.
        m_db->exec("insert into tblMedicineOrder (fldOrderNo, fldOrderDate, fldSupplier, fldMedName, fldUOM, fldQty) values (?, ?, ?, ?, 'STRIP', 12000)",
                   {QString::number(1 + i / 10), iso, s1, med});
    }
    t.commit();
}

// ---------------------------------------------------------------- real boxes

// A typed date that is no date: the box is emptied and keeps the cursor once
// the box is answered; a good date moves on, the From box to the To box and
// the To box to Show.
void tst_statementswalk::purchaseTypedDatesWithRealBoxes()
{
    documents();
    fixture::RealMessageBoxes boxes;
    auto *w = openFree<reports::FrmPurchaseReport>(QStringLiteral("FrmPurchaseReport"));
    QVERIFY(w);
    w->CboReportField()->setCurrentIndex(1); // Between Dates
    // Choosing the kind is enough to put the cursor in the From box; the test sets no focus
    // itself.
    QVERIFY(fixture::waitForFocus(w->TxtFromdate()));
    // Well formed, but February has no 31st, so checking the pattern alone would let it through.
    QTest::keyClicks(w->TxtFromdate(), "31/02/2026");
    // Arranged before the key is sent, because the key opens a real box that holds up the test
    // until it is answered.
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"It is not a valid date"});
    // The box has to be empty for the next step too, as the good date is typed in and would
    // otherwise be added to the bad one.
    QCOMPARE(w->TxtFromdate()->text(), QString());
    QVERIFY(fixture::waitForFocus(w->TxtFromdate()));
    QTest::keyClicks(w->TxtFromdate(), "01/10/2026");
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->TxtTodate()));
    QTest::keyClicks(w->TxtTodate(), "xx");
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->TxtTodate(), Qt::Key_Tab); // leaving by Tab checks as Enter does
    QVERIFY(fixture::boxesAnswered());
    // The list runs on through the test, so 2 means one box for the From date and one for the To
    // date.
    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(w->TxtTodate()->text(), QString());
    QVERIFY(fixture::waitForFocus(w->TxtTodate()));
    QTest::keyClicks(w->TxtTodate(), "30/11/2026");
    QTest::keyClick(w->TxtTodate(), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->Cmdshow()));
}

// Show Report without a supplier: the message, then the cursor is back in the list.
void tst_statementswalk::supplierListingWithRealBox()
{
    documents();
    fixture::RealMessageBoxes boxes;
    auto *w = openFree<reports::FrmSupplierReport>(QStringLiteral("FrmSupplierReport"));
    QVERIFY(w);
    w->CommandShow()->setFocus();
    // Space presses a button only when it gets the key with the focus on it, and starting from the
    // button also makes the cursor's return to the list a real move.
    QVERIFY(fixture::waitForFocus(w->CommandShow()));
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->CommandShow(), Qt::Key_Space);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"Please Check the suppliers"});
    QVERIFY(fixture::waitForFocus(w->ComboSupplier()));
}

// Needs no documents(), as only the date boxes are tried. The first date fails on its month, 13,
// and the second is the very example that the message gives, so that example has to be accepted.
void tst_statementswalk::pettyExpenseDatesWithRealBox()
{
    fixture::RealMessageBoxes boxes;
    auto *w = openFree<reports::FrmPettyExpenses>(QStringLiteral("FrmPettyExpenses"));
    QVERIFY(w);
    w->TextFromDate()->setFocus();
    QVERIFY(fixture::waitForFocus(w->TextFromDate()));
    QTest::keyClicks(w->TextFromDate(), "18/13/2000");
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->TextFromDate(), Qt::Key_Return);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"Enter correct date like 18/09/2000"});
    QCOMPARE(w->TextFromDate()->text(), QString());
    QVERIFY(fixture::waitForFocus(w->TextFromDate()));
    QTest::keyClicks(w->TextFromDate(), "18/09/2000");
    QTest::keyClick(w->TextFromDate(), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->TextToDate()));
}

// A To date that is no date: the message, the cursor back in the box; a good
// one draws the chart and moves on to the chart types.
void tst_statementswalk::chartDatesWithRealBox()
{
    documents();
    fixture::RealMessageBoxes boxes;
    auto *w = openFree<reports::graphs>(QStringLiteral("graphs"));
    QVERIFY(w);
    w->medt(1)->setFocus();
    QVERIFY(fixture::waitForFocus(w->medt(1)));
    // setText() replaces what the box holds, whereas typed keys would be added to any date already
    // there.
    w->medt(1)->setText(QStringLiteral("31/02/2026"));
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->medt(1), Qt::Key_Return);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(fixture::waitForFocus(w->medt(1)));
    // Both ends of the period are set before Enter is pressed in the To box, since the chart is
    // drawn from the two together.
    w->medt(0)->setText(QStringLiteral("01/09/2026"));
    w->medt(1)->setText(QStringLiteral("15/12/2026"));
    QTest::keyClick(w->medt(1), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->List1()));
    // Still the one box from the bad date, so the good dates brought up no message.
    QCOMPARE(boxes.texts.size(), 1);
}

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_statementswalk)
#include "tst_statementswalk.moc"
