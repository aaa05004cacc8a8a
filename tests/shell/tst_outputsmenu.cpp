// The Outputs menu's direct listings, its report windows and procedures, and
// the report launcher.

#include <QtTest>

#include <QComboBox>
#include <QFrame>
#include <QProcess>
#include <QSqlQuery>

#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "shell/outputsmenu.h"
#include "shell/reportprocedures.h"
#include "shell/showreport.h"

// A report window with frames and customer lists, as the Outputs menu sees it.
class FakeReportWindow : public ui::Form, public shell::ExpiryReportWindow, public shell::AllCustomersReportWindow {
    Q_OBJECT
public:
    // Starts with just the first listed frame shown, so a test can tell that a command changed the
    // choice: FrmStock opens on Frame1, and mnudaily must hide it and show Frame4.
    FakeReportWindow(const QString &name, const QStringList &frames) : ui::Form(name)
    {
        for (const QString &f : frames) {
            auto *frame = new QFrame(this);
            frame->setObjectName(f);
            // An empty list is allowed: the loop body does not run, so first() is never called on
            // it, and the window has no frames.
            frame->setVisible(f == frames.first());
        }
        // Both combos are made even for a window without frames. They carry object names because
        // the focus checks compare names, not pointers.
        for (const char *c : {"Combo1", "Combo2"}) {
            auto *combo = new QComboBox(this);
            combo->setObjectName(QString::fromLatin1(c));
        }
    }
    // The counts belong to one window instance and start at zero, so a count of 1 means one call
    // on the window that is loaded now.
    int expiryRuns = 0;
    int allCustomerRuns = 0;

    void expiryreport() override { ++expiryRuns; }
    void allcustreport() override { ++allCustomerRuns; }
};

// A report window that does not offer the procedures.
class PlainReportWindow : public ui::Form {
    Q_OBJECT
public:
    // It derives from ui::Form alone and from neither procedure interface, so a window of this
    // class can be loaded by name but offers nothing to run.
    explicit PlainReportWindow(const QString &name) : ui::Form(name) {}
};

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each data row, and a slot ending in _data supplies the rows of its namesake. Form registrations
// last from one test to the next, so moving a test can change what a later one sees. fill() stays
// outside the slots so that it is not run as a test.
class tst_outputsmenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void directListings_data();
    void directListings();
    void listingsRenderAsPdf_data();
    void listingsRenderAsPdf();
    void windowItemsShowOneFrame_data();
    void windowItemsShowOneFrame();
    void switchingFramesKeepsTheWindow();
    void procedureItemsRunHidden_data();
    void procedureItemsRunHidden();
    void unregisteredWindowsDoNothing();
    void procedureMissingShowsAnError();
    // Registers the plain report windows too, so it comes after the test above.
    void everyWindowItem_data();
    void everyWindowItem();
    void taxDetailsLeavesOpenQueriesAlone();
    void taxDetailsReopensAClosedConnection();
    void showReportMissingFileShowsError();
    void showReportClearsLeftovers();

private:
    void fill();
    // Owned here: made in init(), deleted and set back to null in cleanup(), so each data row
    // starts from a new database.
    fixture::TempDatabase *m_db = nullptr;
    // Counts the calls of the unload-all handler. The handler only counts and closes nothing, so a
    // test can see that closing was asked for while its windows stay loaded.
    int m_unloadAll = 0;
};

// Registers the windows once for the whole run. The factories are called long after this function
// has returned, so they capture the frame lists by value; a reference to these locals would
// dangle.
void tst_outputsmenu::initTestCase()
{
    const QStringList stock = {"Frame1", "Frame2", "Frame3", "Frame4", "Frame5", "Frame6", "Frame7", "Frame8"};
    const QStringList daily = {"Frame2", "Frame3", "Frame4", "Frame5", "Frame6"};
    const QStringList two = {"Frame1", "Frame2"};
    ui::forms().registerForm(QStringLiteral("FrmStock"), [stock] { return new FakeReportWindow(QStringLiteral("FrmStock"), stock); });
    ui::forms().registerForm(QStringLiteral("Dailyreport"), [daily] { return new FakeReportWindow(QStringLiteral("Dailyreport"), daily); });
    ui::forms().registerForm(QStringLiteral("Frmcustreport"), [two] { return new FakeReportWindow(QStringLiteral("Frmcustreport"), two); });
    ui::forms().registerForm(QStringLiteral("Frmreport"), [two] { return new FakeReportWindow(QStringLiteral("Frmreport"), two); });
    // No frames here, which matches the empty frame column of the lissal row in
    // everyWindowItem_data().
    ui::forms().registerForm(QStringLiteral("FrmSalesReport"), [] { return new FakeReportWindow(QStringLiteral("FrmSalesReport"), {}); });
    shell::setUnloadAllHandler([this] { ++m_unloadAll; });
}

void tst_outputsmenu::init()
{
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR)); // the installed report files
    m_unloadAll = 0;
    fill();
}

// Runs after each data row, also when a check failed and the test returned early, so whatever a
// test left open ends here. Previews and windows go before the database, so none of them outlives
// it.
void tst_outputsmenu::cleanup()
{
    for (auto *w : report::openPreviews())
        delete w;
    ui::forms().unloadAll();
    delete m_db;
    m_db = nullptr;
}

// The rows are chosen for the figures the tests expect: three products, three receipts, three
// deleted documents and three purchase lines, so each direct listing has three rows.
void tst_outputsmenu::fill()
{
    m_db->setPharmacy(QStringLiteral("SREE NARAYANA HOSPITAL PHARMACY"), QStringLiteral("M.G. Road, Ernakulam - 682016. Ph 0484 2361234"));
    m_db->addProduct(QStringLiteral("PCM500"), QStringLiteral("PARACETAMOL 500MG TAB"), 100, 500);
    m_db->addProduct(QStringLiteral("AMX250"), QStringLiteral("AMOXYCILLIN 250MG CAP"), 50, 200);
    m_db->addProduct(QStringLiteral("ORS"), QStringLiteral("ORS POWDER 21G"), 20, 100);
    m_db->exec(QStringLiteral("update product set mftr = 'CIPLA', genname = 'PARACETAMOL', uom = 'STRIP', store = 'R1' where medcode = 'PCM500'"));
    m_db->exec(QStringLiteral("update product set mftr = 'RANBAXY', genname = 'AMOXYCILLIN', uom = 'STRIP', store = 'R2' where medcode = 'AMX250'"));
    m_db->addSupplier(QStringLiteral("KERALA MEDICAL AGENCIES"));
    // The apostrophe would end an SQL text literal early if the name were pasted into a statement.
    // The tax listing is later expected to print this name whole.
    m_db->addSupplier(QStringLiteral("D'SOUZA DISTRIBUTORS"));
    // Tax and discount are fixed at 0, so totamt and ntotamt get the same figure. The last column
    // repeats the date as a number, 2024-12-02 becoming 20241202.
    const QString pm = QStringLiteral("insert into purmain (billno, purdate, supname, refno, totamt, tax, discount, ntotamt, mtd) values (?, ?, ?, ?, ?, 0, 0, ?, ?)");
    m_db->exec(pm, {1, "2024-12-02", "KERALA MEDICAL AGENCIES", "KMA/771", 1890.0, 1890.0, 20241202});
    m_db->exec(pm, {2, "2024-12-09", "D'SOUZA DISTRIBUTORS", "DS-12", 1050.0, 1050.0, 20241209});
    // Sixteen values are bound; cst, kst and return are fixed at 0. The lines add up to their
    // bills: 9.5 x 100 is 950, plus 5% (47.5) gives 997.5; 42.5 x 20 is 850, plus 42.5 gives
    // 892.5; together they make the 1890 of bill 1. The tax amount goes into the column mftr.
    // Change a line and its bill in purmain together.
    const QString pg = QStringLiteral("insert into purgrid (billno, medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, mrp, mftr, freevatamt, batch, expiry, mtd, etd, issues, \"return\") "
                                      "values (?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    m_db->exec(pg, {1, "PCM500", "PARACETAMOL 500MG TAB", 9.5, 100, 10, 5, 997.5, 14.0, 47.5, 4.75, "b1101", "03/2026", 20241202, 20260301, 40});
    m_db->exec(pg, {1, "AMX250", "AMOXYCILLIN 250MG CAP", 42.5, 20, 0, 5, 892.5, 60.0, 42.5, 0.0, "ax77", "11/2025", 20241202, 20251101, 5});
    m_db->exec(pg, {2, "ORS", "ORS POWDER 21G", 17.5, 60, 0, 0, 1050.0, 22.0, 0.0, 0.0, "o12", "06/2026", 20241209, 20260601, 0});
    // Dates here are text with the day first, and mtd holds the same day as a number, so
    // 02/12/2024 goes with 20241202. The two must agree in each row. The cash receipts bind null
    // for the cheque number and date.
    const QString rc = QStringLiteral("insert into receipt (voucherno, recdate, mtd, cusname, custype, invno, mode, amount, discount, chno, chdt, logger) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'admin')");
    m_db->exec(rc, {1, "02/12/2024", 20241202, "RAVI KUMAR (O) 17", "Out-Patient", "A12", "Cash", 450.0, 0.0, QVariant(), QVariant()});
    m_db->exec(rc, {2, "02/12/2024", 20241202, "WARD 4 (I) 3", "In-Patient", "B7", "Cheque", 1200.0, 10.0, "004512", "01/12/2024"});
    m_db->exec(rc, {3, "05/12/2024", 20241205, "ANNA JOSEPH (O) 21", "Out-Patient", "A15", "Cash", 85.5, 0.0, QVariant(), QVariant()});
    // Two deletions fall on 03/12/2024 and one on 06/12/2024, so a count for each day differs from
    // the count of all three.
    const QString dd = QStringLiteral("insert into deldet (transtype, transid, logger, deldt, mtd, deltm) values (?, ?, ?, ?, ?, ?)");
    m_db->exec(dd, {"SAL", "A13", "admin", "03/12/2024", 20241203, "10:15:02 AM"});
    m_db->exec(dd, {"PUR", "3", "manager", "03/12/2024", 20241203, "04:40:55 PM"});
    m_db->exec(dd, {"SALR", "5", "admin", "06/12/2024", 20241206, "11:02:10 AM"});
}

// listingsRenderAsPdf_data() uses this table too, so a row added here also runs through the PDF
// test, whose last branch takes any item it does not name as the deleted documents listing.
void tst_outputsmenu::directListings_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::newRow("Products") << "lisprod" << "productreport.rpt" << 3;
    QTest::newRow("Receipts") << "lisrecp" << "receiptsreport.rpt" << 3;
    QTest::newRow("Deleted Documents") << "lisdel" << "DeletedDocReport.rpt" << 3;
    QTest::newRow("Tax Details") << "mnutaxdetails" << "taxwithmrp.rpt" << 3;
}

void tst_outputsmenu::directListings()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(int, rows);
    // An open window gives the checks at the end something to lose: a listing must leave it
    // loaded.
    ui::forms().show(QStringLiteral("FrmSalesReport"), ui::ShowMode::Free);
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    // Whatever a request on another control left does not reach the listing.
    shell::cryRep().setSelectionFormula(QStringLiteral("{v_medicineorder.fldorderno} = '1'"));
    shell::outputsMenuCommand(item);
    // Checked before the run count, so that a failure prints the message that was shown and not
    // just a wrong number of runs.
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.lastText()));
    QCOMPARE(runs.runs.size(), 1);
    const report::RecordedRun &run = runs.runs.first();
    QVERIFY2(run.ok, qPrintable(run.error));
    // The slash makes the whole file name match, not just the end of a longer one.
    QVERIFY(run.reportFile.endsWith(QLatin1Char('/') + file));
    QCOMPARE(run.windowState, int(report::Maximised));
    QVERIFY(run.selectionFormula.isEmpty());
    QVERIFY(run.formulas.isEmpty());
    QCOMPARE(run.document.rows.size(), rows);
    QCOMPARE(run.document.pharmacyName, QStringLiteral("SREE NARAYANA HOSPITAL PHARMACY"));
    QCOMPARE(m_unloadAll, 0);                                 // no window is closed
    QVERIFY(ui::forms().isLoaded(QStringLiteral("FrmSalesReport")));
    QVERIFY(db::isMainConnectionOpen());
}

void tst_outputsmenu::listingsRenderAsPdf_data() { directListings_data(); }

void tst_outputsmenu::listingsRenderAsPdf()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    report::RecordedRuns runs;
    shell::outputsMenuCommand(item);
    QCOMPARE(runs.runs.size(), 1);
    // This is a reference into the recorder, so runs must stay alive and unchanged for as long as
    // doc is used.
    const report::Document &doc = runs.runs.first().document;
    // With PHARMA_REPORT_OUT set, the PDF and its text form stay in that folder to be looked at.
    // Without it the PDF goes into a temporary folder that is removed when tmp goes out of scope,
    // and no text file is written.
    QString outDir = qEnvironmentVariable("PHARMA_REPORT_OUT");
    QTemporaryDir tmp;
    if (outDir.isEmpty())
        outDir = tmp.path();
    // Only the last suffix is replaced: DeletedDocReport.rpt gives DeletedDocReport.pdf.
    const QString pdf = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
    QString error;
    QVERIFY2(report::renderPdf(doc, pdf, &error), qPrintable(error));
    QCOMPARE(report::pageCount(doc), 1);
    QVERIFY(QFileInfo(pdf).size() > 2000);
    // The totals a pharmacist checks, in the text form of the same report.
    const QString text = report::renderText(doc);
    if (!qEnvironmentVariableIsEmpty("PHARMA_REPORT_OUT"))
        printing::writeTextFile(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".txt")), text);
    if (item == QLatin1String("lisrecp")) {
        // 450.00 and 1200.00 make 1650.00 for the day; the discount of 10.00 on the second receipt
        // is not taken off. Adding 85.50 from 05/12/2024 gives 1735.50.
        QVERIFY(text.contains(QStringLiteral("1650.00"))); // 02/12/2024
        QVERIFY(text.contains(QStringLiteral("1735.50"))); // all receipts
    } else if (item == QLatin1String("mnutaxdetails")) {
        QVERIFY(text.contains(QStringLiteral("1890.00")));  // bill 1
        // 1890.00 of bill 1 and 1050.00 of bill 2.
        QVERIFY(text.contains(QStringLiteral("2940.00")));  // both bills
        QVERIFY(text.contains(QStringLiteral("D'SOUZA DISTRIBUTORS")));
    } else if (item == QLatin1String("lisprod")) {
        QVERIFY(text.contains(QStringLiteral("PARACETAMOL 500MG TAB")));
        QVERIFY(text.indexOf(QStringLiteral("AMOXYCILLIN")) < text.indexOf(QStringLiteral("ORS POWDER")));
    } else {
        QVERIFY(text.contains(QStringLiteral("Purchase bill")));
        QVERIFY(text.contains(QStringLiteral("2 document(s) deleted on 03/12/2024")));
    }
}

// The owned column says whether the main window must be the parent of the report window. An empty
// focus means that the focus is not checked for that row.
void tst_outputsmenu::windowItemsShowOneFrame_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("owned");
    QTest::newRow("Stock Report") << "mnudaily" << "FrmStock" << "Frame4" << "" << true;
    QTest::newRow("Bank Details") << "mnubankdetails" << "FrmStock" << "Frame5" << "" << true;
    QTest::newRow("Particular Item") << "mnuparti" << "FrmStock" << "Frame1" << "" << true;
    QTest::newRow("Daily Report") << "mnudailrep" << "Dailyreport" << "Frame3" << "" << true;
    QTest::newRow("Doctor Referd") << "mnudoctor" << "Dailyreport" << "Frame4" << "" << true;
    QTest::newRow("Money Receipts") << "mnumonrec" << "Frmreport" << "Frame1" << "" << false;
    QTest::newRow("All details") << "mnualldet" << "Frmreport" << "Frame2" << "" << false;
    QTest::newRow("Customer Invoice Details") << "mnucustinvdet" << "Frmcustreport" << "Frame1" << "Combo1" << true;
    QTest::newRow("Customer Due between Date") << "muncustomerdbd" << "Frmcustreport" << "Frame2" << "Combo2" << true;
}

void tst_outputsmenu::windowItemsShowOneFrame()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, frame);
    QFETCH(QString, focus);
    QFETCH(bool, owned);
    QWidget mainWindow;
    // Set before the command runs, because the parent of the window it shows is compared with this
    // one.
    ui::forms().setMainWindow(&mainWindow);
    mainWindow.show();
    shell::outputsMenuCommand(item);
    ui::Form *f = ui::forms().loaded(window);
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QCOMPARE(f->parentWidget() == &mainWindow, owned);
    QCOMPARE(m_unloadAll, 1);
    // The pattern takes just Frame and one digit. QFrame is also the base of many Qt widgets, so
    // without it inner parts of other controls could be counted as frames.
    const QList<QFrame *> frames = f->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^Frame\\d$")));
    QVERIFY(!frames.isEmpty());
    for (QFrame *fr : frames)
        QCOMPARE(fr->isVisible(), fr->objectName() == frame);
    if (!focus.isEmpty()) {
        // A widget gets the keyboard focus only once its window is active, and that arrives
        // through the event loop, so the check waits and then polls. While nothing has the focus,
        // the name compared is an empty string.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    }
    // The main window is a local. The windows it owns are unloaded while it still exists, and the
    // pointer to it is cleared before it is destroyed.
    ui::forms().unloadAll();
    ui::forms().setMainWindow(nullptr);
}

void tst_outputsmenu::switchingFramesKeepsTheWindow()
{
    shell::outputsMenuCommand(QStringLiteral("mnudaily"));
    ui::Form *f = ui::forms().loaded(QStringLiteral("FrmStock"));
    QVERIFY(f);
    // A mark on this one instance. A window closed and built again could land at the same address
    // and pass the pointer check, but it would not carry the property.
    f->setProperty("criteria", QStringLiteral("kept"));
    shell::outputsMenuCommand(QStringLiteral("mnubankdetails"));
    QCOMPARE(ui::forms().loaded(QStringLiteral("FrmStock")), f);
    QCOMPARE(f->property("criteria").toString(), QStringLiteral("kept"));
    QVERIFY(f->findChild<QFrame *>(QStringLiteral("Frame5"))->isVisible());
    QVERIFY(!f->findChild<QFrame *>(QStringLiteral("Frame4"))->isVisible());
}

void tst_outputsmenu::procedureItemsRunHidden_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("Exipry Details") << "mnuexpirydetails" << "Dailyreport";
    QTest::newRow("All Customer") << "mnuallcustomer" << "Frmcustreport";
}

void tst_outputsmenu::procedureItemsRunHidden()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    ui::forms().show(QStringLiteral("FrmSalesReport"), ui::ShowMode::Free);
    shell::outputsMenuCommand(item);
    auto *f = qobject_cast<FakeReportWindow *>(ui::forms().loaded(window));
    QVERIFY(f);
    QVERIFY(!f->isVisible());
    // A sum of 1, together with the next check that the expected counter is 1, shows that the
    // other procedure did not run.
    QCOMPARE(f->expiryRuns + f->allCustomerRuns, 1);
    QCOMPARE(item == QLatin1String("mnuexpirydetails") ? f->expiryRuns : f->allCustomerRuns, 1);
    QCOMPARE(m_unloadAll, 0);
    QVERIFY(ui::forms().isLoaded(QStringLiteral("FrmSalesReport")));
}

void tst_outputsmenu::procedureMissingShowsAnError()
{
    // Registering the name again replaces the factory from initTestCase(), so the command now
    // finds a window without the procedure.
    ui::forms().registerForm(QStringLiteral("Dailyreport"),
                             [] { return new PlainReportWindow(QStringLiteral("Dailyreport")); });
    ui::ScriptedMessages msgs;
    shell::outputsMenuCommand(QStringLiteral("mnuexpirydetails"));
    QCOMPARE(msgs.texts(), QStringList{"The report window Dailyreport has no report procedure expiryreport."});
    QCOMPARE(msgs.shown.first().title, QStringLiteral("ERROR"));
    // The plain window is dropped and the earlier factory put back, because everyWindowItem()
    // later needs Dailyreport with its frames.
    ui::forms().unloadAll();
    const QStringList daily = {"Frame2", "Frame3", "Frame4", "Frame5", "Frame6"};
    ui::forms().registerForm(QStringLiteral("Dailyreport"),
                             [daily] { return new FakeReportWindow(QStringLiteral("Dailyreport"), daily); });
}

// The first four items belong to the menu, but their windows are not registered yet; the last two
// are not menu items. The unload count stays 0, so an item whose window cannot be shown must not
// close the others first.
void tst_outputsmenu::unregisteredWindowsDoNothing()
{
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    for (const char *item : {"lispay", "liscus", "lissup", "lispur", "lissupprod", "nosuchitem"})
        shell::outputsMenuCommand(QString::fromLatin1(item));
    QCOMPARE(m_unloadAll, 0);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(runs.runs.isEmpty());
    QVERIFY(!shell::outputsMenuItems().contains(QStringLiteral("lissupprod")));
    // The 28 are the 22 window items of everyWindowItem_data(), the 4 direct listings and the 2
    // procedure items. An item added to the menu needs a new row in one of these tables and a new
    // count here.
    QCOMPARE(shell::outputsMenuItems().size(), 28);
}

void tst_outputsmenu::everyWindowItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("unloadAll");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("focus");
    // Every item of the menu that shows a window, in menu order.
    QTest::newRow("Customers") << "liscus" << "FrmCustomer" << false << true << "" << "";
    QTest::newRow("Suppliers") << "lissup" << "FrmSupplierReport" << false << true << "" << "";
    QTest::newRow("Puchases") << "lispur" << "FrmPurchaseReport" << false << true << "" << "";
    // The one row that expects no unloading: this item shows its window and leaves the others
    // open.
    QTest::newRow("Sales") << "lissal" << "FrmSalesReport" << false << false << "" << "";
    QTest::newRow("Payments") << "lispay" << "FrmPayment" << false << true << "" << "";
    QTest::newRow("Stock Report") << "mnudaily" << "FrmStock" << true << true << "Frame4" << "";
    QTest::newRow("Daily Report") << "mnudailrep" << "Dailyreport" << true << true << "Frame3" << "";
    QTest::newRow("Money Receipts") << "mnumonrec" << "Frmreport" << false << true << "Frame1" << "";
    QTest::newRow("All details") << "mnualldet" << "Frmreport" << false << true << "Frame2" << "";
    QTest::newRow("Sale Type") << "mnusaletype" << "FrmStock" << true << true << "Frame6" << "";
    QTest::newRow("VOSK Sales") << "mnuvosksales" << "FrmStock" << true << true << "Frame7" << "";
    QTest::newRow("VOSK Return") << "mnuvoskreturn" << "FrmStock" << true << true << "Frame8" << "";
    QTest::newRow("Customer Due between Date") << "muncustomerdbd" << "Frmcustreport" << true << true << "Frame2" << "Combo2";
    QTest::newRow("Customer Invoice Details") << "mnucustinvdet" << "Frmcustreport" << true << true << "Frame1" << "Combo1";
    QTest::newRow("Supplier Stock") << "munsupplier" << "Dailyreport" << true << true << "Frame2" << "";
    QTest::newRow("Supplier Due Amount") << "munsupplierdueamt" << "Dailyreport" << true << true << "Frame5" << "";
    QTest::newRow("Supplier Due between Date") << "munsupplierdbd" << "Dailyreport" << true << true << "Frame6" << "";
    QTest::newRow("Particular Item") << "mnuparti" << "FrmStock" << true << true << "Frame1" << "";
    QTest::newRow("Doctor Referd") << "mnudoctor" << "Dailyreport" << true << true << "Frame4" << "";
    QTest::newRow("Sale Summery") << "mnusalesummer" << "FrmStock" << true << true << "Frame2" << "";
    QTest::newRow("Sale Return Summery") << "mnusalesreturnsum" << "FrmStock" << true << true << "Frame3" << "";
    QTest::newRow("Bank Details") << "mnubankdetails" << "FrmStock" << true << true << "Frame5" << "";
}

void tst_outputsmenu::everyWindowItem()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(bool, owned);
    QFETCH(bool, unloadAll);
    QFETCH(QString, frame);
    QFETCH(QString, focus);
    // Runs again for each data row, which only replaces the factories with equal ones. Each
    // factory takes its own copy of the name, as n ends with the loop pass.
    for (const char *name : {"FrmCustomer", "FrmSupplierReport", "FrmPurchaseReport", "FrmPayment"}) {
        const QString n = QString::fromLatin1(name);
        ui::forms().registerForm(n, [n] { return new FakeReportWindow(n, {}); });
    }
    QWidget mainWindow;
    ui::forms().setMainWindow(&mainWindow);
    mainWindow.show();
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;

    shell::outputsMenuCommand(item);
    QCOMPARE(m_unloadAll, unloadAll ? 1 : 0);
    ui::Form *f = ui::forms().loaded(window);
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QCOMPARE(f->parentWidget() == &mainWindow, owned);
    const QList<QFrame *> frames = f->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^Frame\\d$")));
    // A row without a frame name must belong to a window without frames, so a window that gains
    // frames fails here until its row names one.
    QCOMPARE(frames.isEmpty(), frame.isEmpty());
    for (QFrame *fr : frames)
        QVERIFY2(fr->isVisible() == (fr->objectName() == frame), qPrintable(fr->objectName()));
    if (!focus.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowActive(f));
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    }
    // Nothing is asked, and no report runs from the menu itself.
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(runs.runs.isEmpty());
    ui::forms().unloadAll();
    ui::forms().setMainWindow(nullptr);
}

void tst_outputsmenu::taxDetailsLeavesOpenQueriesAlone()
{
    // Another window holds a result set open on the shared connection.
    QSqlQuery held = db::exec(QStringLiteral("select medcode from product order by medcode"));
    // In code order the products are AMX250, ORS and PCM500. This step stands on AMX250, so the
    // step after the listing must reach ORS. If the listing closed the connection or ended its
    // result sets, the held query could not go on.
    QVERIFY(held.next());
    report::RecordedRuns runs;
    shell::outputsMenuCommand(QStringLiteral("mnutaxdetails"));
    QVERIFY(runs.runs.first().ok);
    QVERIFY(held.isActive());
    QVERIFY(held.next());
    QCOMPARE(held.value(0).toString(), QStringLiteral("ORS"));
}

void tst_outputsmenu::taxDetailsReopensAClosedConnection()
{
    db::closeMainConnection();
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    shell::outputsMenuCommand(QStringLiteral("mnutaxdetails"));
    QVERIFY(db::isMainConnectionOpen());
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY(runs.runs.first().ok);
    QVERIFY(msgs.shown.isEmpty());

    // A database that cannot be opened again is reported, and nothing runs.
    db::closeMainConnection();
    // Moving the file away makes the reopening fail. The run count of 1 checked below is the one
    // from the first half, so this command must add none.
    QFile::rename(m_db->path(), m_db->path() + QStringLiteral(".away"));
    shell::outputsMenuCommand(QStringLiteral("mnutaxdetails"));
    QCOMPARE(runs.runs.size(), 1);
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.first().title, QStringLiteral("ERROR"));
    QVERIFY(msgs.shown.first().text.contains(QStringLiteral("pharmadb.db")));
    // The file must be back under its own name before the connection is opened again, so that
    // cleanup() finds the database as init() made it.
    QFile::rename(m_db->path() + QStringLiteral(".away"), m_db->path());
    db::openMainConnection(m_db->path());
}

void tst_outputsmenu::showReportMissingFileShowsError()
{
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    printing::RecordedLaunches launches;
    shell::showReport(QStringLiteral("r99"));
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown.first().title, QStringLiteral("ERROR"));
    QCOMPARE(msgs.shown.first().icon, ui::Icon::Exclamation);
    QCOMPARE(msgs.shown.first().buttons, ui::Buttons::Ok);
    QVERIFY2(msgs.shown.first().text.contains(QStringLiteral("r99.rpt")), qPrintable(msgs.shown.first().text));
    QVERIFY(report::openPreviews().isEmpty());
    QVERIFY(launches.launches.isEmpty());
    // The caller carries on: the next launch works.
    shell::showReport(QStringLiteral("productreport"));
    QCOMPARE(msgs.shown.size(), 1);
    // Two runs are recorded although only the second worked: the launch of the missing file counts
    // as a run as well.
    QCOMPARE(runs.runs.size(), 2);
    QVERIFY(runs.runs.last().ok);
    // Inside a write transaction the caller takes the description and shows it later.
    QString error;
    // The same failure, but returned as false with its text in error. The message count stays at
    // 1, so nothing is shown on the spot, and the wording equals what showReport() showed.
    QVERIFY(!shell::tryShowReport(QStringLiteral("r99"), &error));
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(error, msgs.shown.first().text);
}

// All three kinds of setting are left on the shared control: a connection, a selection and a
// formula. The order selection does not fit a product list, so an untouched listing of all three
// products shows that showReport() did not carry it over.
void tst_outputsmenu::showReportClearsLeftovers()
{
    // What a medicine-order print leaves on the launcher's control.
    report::ReportControl &cr = shell::cryRep();
    cr.setConnect(0, QStringLiteral("DSN=pharma;UID=x;PWD=y"));
    cr.setSelectionFormula(QStringLiteral("{v_medicineorder.fldorderno} = '4'"));
    cr.setFormula(3003, QStringLiteral("bdate ='Order 4'"));
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    shell::showReport(QStringLiteral("productreport"));
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.lastText()));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY(runs.runs.first().selectionFormula.isEmpty());
    QVERIFY(runs.runs.first().formulas.isEmpty());
    QCOMPARE(runs.runs.first().document.rows.size(), 3);
    QCOMPARE(runs.runs.first().windowState, int(report::Maximised));
}

// Supplies main() with a QApplication, which the widgets in these tests need. The moc include
// after it is needed because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(tst_outputsmenu)
#include "tst_outputsmenu.moc"
