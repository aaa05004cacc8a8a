// The report windows Dailyreport, Frmcustreport and Frmreport as the Outputs
// menu opens them: frames, dates, name lists, the listings' selections and
// titles, the computed reports' runs, the hidden procedures and the errors.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>

#include "books.h"
#include "data/db.h"
#include "fixture/fixture.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "reports/dailyreport.h"
#include "reports/frmcustreport.h"
#include "reports/frmreport.h"
#include "reports/register_reports.h"
#include "shell/outputsmenu.h"

using books::day;

// Opens the report windows through shell::outputsMenuCommand, the entry the Outputs menu uses,
// fills in their fields, clicks their buttons and compares what report::RecordedRuns and
// ui::ScriptedMessages caught. Each test, and each data row, starts from a fresh database that
// init fills with the same few bills and invoices and that cleanup removes, so a test may delete
// suppliers or add lines without touching the next. The documents are dated around April 2024:
// some on its first and last day, some one day outside. A recorder has to be created before the
// command or click whose run or message it is to catch.
class tst_reportwindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menuShowsOneFrameAndKeepsDates();
    void expiryRunsOnTheHiddenWindow();
    void expiryWithoutStockSaysNoData();
    void supplierListsRefillOnFocus();
    void noSupplierMessageEveryTime();
    void doctorListIsDistinct();
    void listings_data();
    void listings();
    void paddedNamesSelectTheirRows_data();
    void paddedNamesSelectTheirRows();
    void dailyReportRun();
    void supplierDueRuns();
    void missingReportFileKeepsTheWindowUsable();
    void customerWindow();
    void allCustomerRunsHidden();
    void moneyReceipts();
    void allDetails();

private:
    // Returns null when no form is loaded under that name or when it is of another type. The
    // window is made active because focus-in events reach a widget only in the active window, and
    // the name lists are filled from those events. Failing to become active only warns, so tests
    // that don't depend on focus can still go on.
    template <class T> T *open(const char *menuItem, const char *name)
    {
        shell::outputsMenuCommand(QString::fromLatin1(menuItem));
        auto *w = qobject_cast<T *>(ui::forms().loaded(QString::fromLatin1(name)));
        if (w) {
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                qWarning() << "window not active";
        }
        return w;
    }
    static QStringList visibleFrames(QWidget *w);
    static QStringList column(const report::Document &doc, const QString &field);
    // Pending events are processed before returning, so that what the window does on focus has
    // happened by the next check. Focusing a widget that already has the focus raises no new
    // event; tests therefore move to a date box in between.
    void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    // Created in init and deleted in cleanup for every test. m_books is built over *m_db, so it
    // has to be deleted first.
    fixture::TempDatabase *m_db = nullptr;
    books::Books *m_books = nullptr;
};

// Runs once, before the first init; the menu commands and the name lookups in ui::forms() rely on
// this registration.
void tst_reportwindows::initTestCase() { reports::registerWindows(); }

void tst_reportwindows::init()
{
    m_db = new fixture::TempDatabase;
    // Set again for each test, because missingReportFileKeepsTheWindowUsable points the folder at
    // an empty directory and could fail before it sets it back.
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR)); // the installed report files
    m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
    m_books = new books::Books(*m_db);
    books::Books &b = *m_books;
    m_db->addSupplier(QStringLiteral("ACME DRUGS"));
    m_db->addSupplier(QStringLiteral("D'SOUZA DISTRIBUTORS"));
    m_db->addCustomer(QStringLiteral("O'BRIEN (O) 1"), 1);
    m_db->addCustomer(QStringLiteral("ANNA (O) 2"), 2);
    // Bills 1 and 5 lie one day outside April, bills 2 and 4 on its first and last day. A listing
    // for April must therefore give 2, 3 and 4; a bound taken as exclusive would lose 2 or 4.
    b.purchaseBill(1, day(2024, 3, 31), QStringLiteral("ACME DRUGS"), 100);
    b.purchaseBill(2, day(2024, 4, 1), QStringLiteral("ACME DRUGS"), 200);
    b.purchaseBill(3, day(2024, 4, 15), QStringLiteral("ACME DRUGS"), 300);
    b.purchaseBill(4, day(2024, 4, 30), QStringLiteral("ACME DRUGS"), 400);
    b.purchaseBill(5, day(2024, 5, 1), QStringLiteral("ACME DRUGS"), 500);
    // Falls inside April but belongs to the other supplier, so it shows up in a listing for ACME
    // DRUGS if the name condition fails. The quote in the name tests the doubling in formulas.
    b.purchaseBill(6, day(2024, 4, 10), QStringLiteral("D'SOUZA DISTRIBUTORS"), 600);
    // Paid between 15 and 30 April on purpose: supplierDueRuns expects bill 2 at its full 200 as
    // on the 15th and at 200 - 50 = 150 for the whole month.
    b.payment(2, day(2024, 4, 20), 50);
    // The invoices follow the same pattern: A1 and A2 on the edges of April, A3 a day after it and
    // with another doctor, A4 inside April for the other customer and without a doctor.
    b.invoice(QStringLiteral("A1"), day(2024, 4, 1), QStringLiteral("O'BRIEN (O) 1"), 100, 0.0, QStringLiteral("DR. D'SOUZA"));
    b.invoice(QStringLiteral("A2"), day(2024, 4, 30), QStringLiteral("O'BRIEN (O) 1"), 200, 0.0, QStringLiteral("DR. D'SOUZA"));
    b.invoice(QStringLiteral("A3"), day(2024, 5, 1), QStringLiteral("O'BRIEN (O) 1"), 300, 0.0, QStringLiteral("DR. RAO"));
    b.invoice(QStringLiteral("A4"), day(2024, 4, 2), QStringLiteral("ANNA (O) 2"), 400);
    b.saleLine(QStringLiteral("A4"), day(2024, 4, 2), QStringLiteral("ALPHA"), 1, 400);
}

void tst_reportwindows::cleanup()
{
    // Previews and windows go before the books and the database, so that nothing on screen
    // outlives the database it was opened on.
    for (auto *w : report::openPreviews())
        delete w;
    ui::forms().unloadAll();
    delete m_books;
    delete m_db;
}

QStringList tst_reportwindows::visibleFrames(QWidget *w)
{
    QStringList out;
    // isVisibleTo(w) tells whether the frame would show if w were shown, so the answer doesn't
    // depend on w itself being on screen.
    for (QGroupBox *f : w->findChildren<QGroupBox *>())
        if (f->isVisibleTo(w))
            out << f->objectName();
    // Sorted so that the expected lists don't depend on the order in which the frames were
    // created.
    out.sort();
    return out;
}

// Gives one text per row, in row order and with repeats kept. Callers that expect one entry per
// bill or invoice remove the duplicates themselves; numbers are compared as the text they convert
// to.
QStringList tst_reportwindows::column(const report::Document &doc, const QString &field)
{
    QStringList out;
    for (int r = 0; r < doc.rows.size(); ++r)
        out << doc.value(r, field).toString();
    return out;
}

void tst_reportwindows::menuShowsOneFrameAndKeepsDates()
{
    auto *w = open<reports::Dailyreport>("mnudailrep", "Dailyreport");
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Reports"));
    QCOMPARE(visibleFrames(w), QStringList{"Frame3"});
    QCOMPARE(w->DTPicker3->date(), QDate::currentDate());
    QCOMPARE(w->Frame3->title(), QStringLiteral("Daily Report"));
    QCOMPARE(w->Command5->text(), QStringLiteral("SHOW"));
    // This picker belongs to the supplier listing, whose frame is not the one showing now. Its
    // date must survive the switch of frames by the next menu command.
    w->DTPicker1->setDate(day(2024, 4, 1));
    // The result is not needed: the window is already loaded, so w still points to it.
    open<reports::Dailyreport>("munsupplier", "Dailyreport");
    QCOMPARE(visibleFrames(w), QStringList{"Frame2"});
    QCOMPARE(w->DTPicker1->date(), day(2024, 4, 1));
    // Checks just the number of frames, which is enough to show that each menu item replaces the
    // frame before it instead of adding its own.
    for (const char *item : {"mnudoctor", "munsupplierdueamt", "munsupplierdbd"}) {
        open<reports::Dailyreport>(item, "Dailyreport");
        QCOMPARE(visibleFrames(w).size(), 1);
    }
    // Loading afresh after the close box sets today's dates again.
    w->close();
    // Closing has to unload the form, not merely hide it, since a hidden form would keep the April
    // date set above. After this w must not be used; the window opened next gets its own pointer.
    QVERIFY(!ui::forms().isLoaded(QStringLiteral("Dailyreport")));
    auto *again = open<reports::Dailyreport>("munsupplier", "Dailyreport");
    QCOMPARE(again->DTPicker1->date(), QDate::currentDate());
}

void tst_reportwindows::expiryRunsOnTheHiddenWindow()
{
    // Gives the expiry report one row to print. The line hangs on bill 1, which is how the
    // supplier's name ACME DRUGS gets into the expected column. Without such a line the window
    // says "no data", as the next test shows.
    m_books->purchaseLine(1, day(2024, 3, 31), QStringLiteral("ALPHA"), 10, 0, QStringLiteral("a1"), QStringLiteral("05/2030"));
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    // Called directly and not through open(), which would wait for a window to become active,
    // while this one is to stay hidden.
    shell::outputsMenuCommand(QStringLiteral("mnuexpirydetails"));
    auto *w = qobject_cast<reports::Dailyreport *>(ui::forms().loaded(QStringLiteral("Dailyreport")));
    QVERIFY(w);
    QVERIFY(!w->isVisible());
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QVERIFY(runs.runs[0].reportFile.endsWith(QLatin1String("Expinfo.rpt")));
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp.c2")), QStringList{"ACME DRUGS"});
    // A shown window keeps its frame and dates.
    open<reports::Dailyreport>("mnudoctor", "Dailyreport");
    // The date and the doctor frame (Frame4) are set up so that the second expiry run, made while
    // the window is showing, can be seen to leave both alone.
    w->DTPicker4->setDate(day(2024, 1, 1));
    shell::outputsMenuCommand(QStringLiteral("mnuexpirydetails"));
    QVERIFY(w->isVisible());
    QCOMPARE(visibleFrames(w), QStringList{"Frame4"});
    QCOMPARE(w->DTPicker4->date(), day(2024, 1, 1));
}

void tst_reportwindows::expiryWithoutStockSaysNoData()
{
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    // init adds bills but no purchaseLine, so there is no stock to report on. The window must say
    // so with one plain message and start no run.
    shell::outputsMenuCommand(QStringLiteral("mnuexpirydetails"));
    QCOMPARE(msgs.texts(), QStringList{"no data"});
    QCOMPARE(msgs.shown[0].icon, ui::Icon::None);
    QVERIFY(runs.runs.isEmpty());
}

void tst_reportwindows::supplierListsRefillOnFocus()
{
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>("munsupplier", "Dailyreport");
    focus(w->Combo1);
    // A single focus on Combo1 fills the three supplier lists together, each with the two
    // suppliers from init and the first of them chosen.
    for (QComboBox *box : {w->Combo1, w->Combo3, w->Combo4}) {
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("ACME DRUGS"));
    }
    // Chooses the second name so that the refill can be seen to go back to the first one.
    w->Combo1->setCurrentIndex(1);
    m_db->addSupplier(QStringLiteral("ZED PHARMA"));
    // The focus has to leave Combo1 first; otherwise the next call would raise no focus event and
    // the new supplier would not be read.
    focus(w->DTPicker1);
    focus(w->Combo1);
    QCOMPARE(w->Combo1->count(), 3);
    QCOMPARE(w->Combo1->currentText(), QStringLiteral("ACME DRUGS"));
    QVERIFY(msgs.shown.isEmpty());
}

void tst_reportwindows::noSupplierMessageEveryTime()
{
    m_db->exec(QStringLiteral("delete from supplier"));
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>("munsupplierdueamt", "Dailyreport");
    // Text typed by the user must still be there after the list could not be filled, which the
    // last check of this test confirms.
    w->Combo3->setEditText(QStringLiteral("typed"));
    focus(w->Combo3);
    focus(w->DTPicker6);
    focus(w->Combo3);
    // Two entries for the two times Combo3 got the focus: opening the window and moving to
    // DTPicker6 add none.
    QCOMPARE(msgs.texts(), QStringList({"No Supplier Introduced. Cannot Proceed", "No Supplier Introduced. Cannot Proceed"}));
    QCOMPARE(msgs.shown[0].title, QStringLiteral("KELTO-ASSIST"));
    QCOMPARE(msgs.shown[0].icon, ui::Icon::Critical);
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("typed"));
}

void tst_reportwindows::doctorListIsDistinct()
{
    m_books->invoice(QStringLiteral("A9"), day(2024, 4, 3), QStringLiteral("X"), 10); // no doctor
    auto *w = open<reports::Dailyreport>("mnudoctor", "Dailyreport");
    focus(w->Combo2);
    QStringList items;
    for (int i = 0; i < w->Combo2->count(); ++i)
        items << w->Combo2->itemText(i);
    // The doctor of A1 and A2 appears once although he has two invoices, and A4 and A9, which name
    // no doctor, leave no blank entry.
    QCOMPARE(items, QStringList({"DR. D'SOUZA", "DR. RAO"}));
}

// Each row is a menu item, a name to type and what the run for 1 to 30 April must then show. The
// formulas are compared character by character, so the missing blank before "in" is part of the
// expected text.
void tst_reportwindows::listings_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("supplier") << "munsupplier" << "ACME DRUGS" << "supplierwisepur.rpt"
                              << "{purmain.purdate}in Date(2024,04,01) to Date(2024,04,30) And {purmain.supname} = 'ACME DRUGS'"
                              << "BtDate ='Supplier Reports for ACME DRUGS Between 01/04/2024 and 30/04/2024'"
                              << "purmain.billno" << QStringList{"2", "3", "4"};
    // The quote is doubled in both the selection and the title, because a single one would end the
    // quoted text early: D'SOUZA has to be written D''SOUZA.
    QTest::newRow("supplier with a quote") << "munsupplier" << "D'SOUZA DISTRIBUTORS" << "supplierwisepur.rpt"
                                           << "{purmain.purdate}in Date(2024,04,01) to Date(2024,04,30) And {purmain.supname} = 'D''SOUZA DISTRIBUTORS'"
                                           << "BtDate ='Supplier Reports for D''SOUZA DISTRIBUTORS Between 01/04/2024 and 30/04/2024'"
                                           << "purmain.billno" << QStringList{"6"};
    QTest::newRow("doctor with a quote") << "mnudoctor" << "DR. D'SOUZA" << "Doctorwisesales.rpt"
                                         << "{salemain.saledate}in Date(2024,04,01) to Date(2024,04,30) And {salemain.docname} = 'DR. D''SOUZA'"
                                         << "BtDate ='Doctor Reports for DR. D''SOUZA Between 01/04/2024 and 30/04/2024'"
                                         << "salemain.seriesno" << QStringList{"A1", "A2"};
    // This row takes the Frmcustreport branch of listings(), whose title formula is named BDate
    // where the other rows have BtDate.
    QTest::newRow("customer with a quote") << "mnucustinvdet" << "O'BRIEN (O) 1" << "customerinvoicedet.rpt"
                                           << "{salemain.saledate}in Date(2024,04,01) to Date(2024,04,30) And {salemain.cusname} = 'O''BRIEN (O) 1'"
                                           << "BDate ='Customer Reports for O''BRIEN (O) 1 Between 01/04/2024 and 30/04/2024'"
                                           << "salemain.seriesno" << QStringList{"A1", "A2"};
}

void tst_reportwindows::listings()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, formula);
    QFETCH(QString, title);
    QFETCH(QString, keyField);
    QFETCH(QStringList, rows);
    ui::ScriptedMessages msgs;
    report::RecordedRuns runs;
    shell::outputsMenuCommand(menuItem);
    QComboBox *box = nullptr;
    QDateEdit *from = nullptr, *to = nullptr;
    QPushButton *show = nullptr;
    // The window that is loaded decides which controls are used. This works because cleanup
    // unloads the forms after each data row, so no Dailyreport can be left over when the customer
    // row runs.
    if (auto *w = qobject_cast<reports::Dailyreport *>(ui::forms().loaded(QStringLiteral("Dailyreport")))) {
        const bool supplier = menuItem == QLatin1String("munsupplier");
        box = supplier ? w->Combo1 : w->Combo2;
        from = supplier ? w->DTPicker1 : w->DTPicker4;
        to = supplier ? w->DTPicker2 : w->DTPicker5;
        show = supplier ? w->Command4 : w->Command6;
    } else {
        auto *c = qobject_cast<reports::Frmcustreport *>(ui::forms().loaded(QStringLiteral("Frmcustreport")));
        QVERIFY(c);
        box = c->Combo1;
        from = c->DTPicker1;
        to = c->DTPicker2;
        show = c->Command1;
    }
    // The name is typed and not picked, so the test doesn't need the focus event that fills the
    // list.
    box->setEditText(name);
    from->setDate(day(2024, 4, 1));
    to->setDate(day(2024, 4, 30));
    show->click();
    // Checked before the run, so that a failure prints the text of the message and not just a
    // wrong number of runs.
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 1);
    const report::RecordedRun &run = runs.runs[0];
    QVERIFY2(run.ok, qPrintable(run.error));
    QVERIFY(run.reportFile.endsWith(file));
    QCOMPARE(run.selectionFormula, formula);
    QCOMPARE(run.formulas.value(3003), title);
    QCOMPARE(run.windowState, int(report::Maximised));
    QStringList got = column(run.document, keyField);
    // A bill or invoice may fill several rows. Removing the repeats keeps the first of each, so
    // the comparison still checks the order.
    got.removeDuplicates();
    QCOMPARE(got, rows);
    // Works out the plain title from the formula: the part after the first quote, without the
    // closing quote, with doubled quotes made single. From "BtDate ='Supplier Reports for D''SOUZA
    // ... 30/04/2024'" it gets "Supplier Reports for D'SOUZA ... 30/04/2024".
    QCOMPARE(run.document.title, title.mid(title.indexOf('\'') + 1).chopped(1).replace("''", "'"));
}

// A supplier or doctor name stored with a trailing blank (an older file's)
// is offered by the lists; chosen there, or typed without the blank, it
// selects its own bills and invoices.
void tst_reportwindows::paddedNamesSelectTheirRows_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("pickers");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed"); // empty: the name is chosen from the list
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QStringList>("rows");
    const QStringList april = {"DTPicker1", "DTPicker2"};
    QTest::newRow("supplier listing, chosen") << "munsupplier" << "Combo1" << april << "Command4" << ""
                                              << "purmain.billno" << QStringList{"7"};
    QTest::newRow("supplier listing, typed") << "munsupplier" << "Combo1" << april << "Command4" << "PADDED DRUGS"
                                             << "purmain.billno" << QStringList{"7"};
    QTest::newRow("doctor listing, chosen") << "mnudoctor" << "Combo2" << QStringList{"DTPicker4", "DTPicker5"}
                                            << "Command6" << "" << "salemain.seriesno" << QStringList{"A5"};
    // One picker stands for a report as on a date, two for a range; the loop over the pickers in
    // the test relies on this.
    QTest::newRow("supplier dues, chosen") << "munsupplierdueamt" << "Combo3" << QStringList{"DTPicker6"} << "Command7"
                                           << "" << "temp.c4" << QStringList{"7"};
    QTest::newRow("supplier dues between dates, chosen") << "munsupplierdbd" << "Combo4" << QStringList{"DTPicker7", "DTPicker8"}
                                                         << "Command8" << "" << "temp.c4" << QStringList{"7"};
}

void tst_reportwindows::paddedNamesSelectTheirRows()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, box);
    QFETCH(QStringList, pickers);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, keyField);
    QFETCH(QStringList, rows);
    // Bill 7 and invoice A5 are the only documents with a padded name, so any other number in the
    // result would come from a wrongly matched name.
    m_db->addSupplier(QStringLiteral("PADDED DRUGS "));
    m_books->purchaseBill(7, day(2024, 4, 5), QStringLiteral("PADDED DRUGS "), 700);
    m_books->payment(7, day(2024, 4, 6), 100);
    m_books->invoice(QStringLiteral("A5"), day(2024, 4, 5), QStringLiteral("ANNA (O) 2"), 50, 0.0, QStringLiteral("DR. PAD "));
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>(qPrintable(menuItem), "Dailyreport");
    QVERIFY(w);
    auto *names = w->findChild<QComboBox *>(box);
    QVERIFY(names);
    focus(names); // fills the list
    const QString padded = box == QLatin1String("Combo2") ? QStringLiteral("DR. PAD ") : QStringLiteral("PADDED DRUGS ");
    // findText compares the whole text exactly by default, so a list that offered the name without
    // its trailing blank would fail here.
    const int at = names->findText(padded);
    QVERIFY2(at >= 0, "the list offers the name as stored");
    names->setCurrentIndex(at);
    // Replaces the chosen text with the name lacking the blank, which must still find bill 7.
    if (!typed.isEmpty())
        names->setEditText(typed);
    // With two pickers the first gets 1 April and the second 30 April; a single picker gets 30
    // April, since i is 0 but the size is not 2.
    for (int i = 0; i < pickers.size(); ++i)
        w->findChild<QDateEdit *>(pickers[i])->setDate(i == 0 && pickers.size() == 2 ? day(2024, 4, 1) : day(2024, 4, 30));
    w->findChild<QPushButton *>(button)->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QStringList got = column(runs.runs[0].document, keyField);
    got.removeDuplicates();
    QCOMPARE(got, rows);
}

void tst_reportwindows::dailyReportRun()
{
    books::Books &b = *m_books;
    // Together with the next two lines this gives the expected closing stock for 1 April: 10 + 5 -
    // 2 = 13. The unit of ALPHA that init sells on invoice A4 is dated 2 April and must not count
    // yet.
    b.purchaseLine(1, day(2024, 3, 31), QStringLiteral("ALPHA"), 10);
    b.purchaseLine(2, day(2024, 4, 1), QStringLiteral("ALPHA"), 5);
    b.saleLine(QStringLiteral("A1"), day(2024, 4, 1), QStringLiteral("ALPHA"), 2, 100);
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>("munsupplier", "Dailyreport");
    // A selection left by a listing does not filter the daily report.
    w->Command4->click();
    open<reports::Dailyreport>("mnudailrep", "Dailyreport");
    w->DTPicker3->setDate(day(2024, 4, 1));
    w->Command5->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 2);
    // Entry 0 is the supplier listing clicked first; the daily report is the second run, and its
    // selection has to be empty.
    const report::RecordedRun &run = runs.runs[1];
    QVERIFY2(run.ok, qPrintable(run.error));
    QVERIFY(run.selectionFormula.isEmpty());
    QCOMPARE(run.formulas.value(3003), QStringLiteral("ddate ='Daily Report As On 01/04/2024'"));
    QCOMPARE(column(run.document, QStringLiteral("temp.c3")), QStringList{"ALPHA"});
    QCOMPARE(column(run.document, QStringLiteral("temp.closing")), QStringList{"13"});
    // 100 is the amount of A1, the one invoice dated 1 April. A4 with its 400 comes a day later.
    QCOMPARE(column(run.document, QStringLiteral("temp1.n3")), QStringList{"100"});
    // The report holds its rows: the scratch rows went with its run (a
    // server leaves a table of a few rows to the next report's emptying).
    QCOMPARE(m_db->count(QStringLiteral("temp1")), db::isPostgres(db::conn()) ? 1 : 0);
}

void tst_reportwindows::supplierDueRuns()
{
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>("munsupplierdueamt", "Dailyreport");
    w->Combo3->setEditText(QStringLiteral("ACME DRUGS"));
    w->DTPicker6->setDate(day(2024, 4, 15));
    w->Command7->click();
    open<reports::Dailyreport>("munsupplierdbd", "Dailyreport");
    w->Combo4->setEditText(QStringLiteral("ACME DRUGS"));
    w->DTPicker7->setDate(day(2024, 4, 1));
    w->DTPicker8->setDate(day(2024, 4, 30));
    w->Command8->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 2);
    QVERIFY2(runs.runs[0].ok && runs.runs[1].ok, qPrintable(runs.runs[0].error + runs.runs[1].error));
    QCOMPARE(runs.runs[0].formulas.value(3003), QStringLiteral("BDate ='Supplier Reports for ACME DRUGS as on 15/04/2024'"));
    // One figure for each of the five ACME bills. As on 15 April bill 2 is still due in full,
    // because its payment came on the 20th; bills 4 and 5 are dated later and keep their rows with
    // 0.
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp.due")), QStringList({"100", "200", "300", "0", "0"}));
    QCOMPARE(runs.runs[1].formulas.value(3003),
             QStringLiteral("BDate ='Supplier Reports for ACME DRUGS Between 01/04/2024 and 30/04/2024'"));
    // Bill 1 is dated the day before the range and still belongs in this report, unlike in the
    // supplier listing; bill 5, dated after the range, does not.
    QCOMPARE(column(runs.runs[1].document, QStringLiteral("temp.c4")), QStringList({"1", "2", "3", "4"}));
    // Bill 2 shows 150 because the payment of 50 on 20 April falls within the range.
    QCOMPARE(column(runs.runs[1].document, QStringLiteral("temp.closing")), QStringList({"100", "150", "300", "400"}));
}

void tst_reportwindows::missingReportFileKeepsTheWindowUsable()
{
    // The directory is deleted when the test ends, so the application folder must not stay pointed
    // at it.
    QTemporaryDir empty;
    db::setApplicationFolder(empty.path());
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Dailyreport>("munsupplierdueamt", "Dailyreport");
    w->Combo3->setEditText(QStringLiteral("ACME DRUGS"));
    w->Command7->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("ERROR"));
    // The message has to name the report that could not be opened, not merely say that something
    // failed.
    QVERIFY2(msgs.shown[0].text.contains(QLatin1String("supplierdueamt")), qPrintable(msgs.shown[0].text));
    QVERIFY(w->isVisible());
    // No transaction is left open: the next run works.
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR));
    w->Command7->click();
    // Still the one message from the first click, so the second run raised none.
    QCOMPARE(msgs.shown.size(), 1);
    // Looks at the last run and not at a count, so it makes no difference whether the failed click
    // was recorded too.
    QVERIFY(runs.runs.last().ok);
}

void tst_reportwindows::customerWindow()
{
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Frmcustreport>("muncustomerdbd", "Frmcustreport");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Customer Report"));
    QCOMPARE(visibleFrames(w), QStringList{"Frame2"});
    QCoreApplication::processEvents();
    // The main window put the focus on Combo2, which filled its list.
    QCOMPARE(w->Combo2->count(), 2);
    // This customer was added second but comes first in the list, and is the one the report below
    // is run for without anything being typed.
    QCOMPARE(w->Combo2->currentText(), QStringLiteral("ANNA (O) 2"));
    w->DTPicker3->setDate(day(2024, 4, 1));
    w->DTPicker4->setDate(day(2024, 4, 30));
    w->Command2->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QCOMPARE(runs.runs[0].formulas.value(3003), QStringLiteral("BDate ='Customer Reports for ANNA (O) 2 Between 01/04/2024 and 30/04/2024'"));
    // 400 is the amount of A4, this customer's one invoice in April.
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp.n4")), QStringList{"400"});
    open<reports::Frmcustreport>("mnucustinvdet", "Frmcustreport");
    QCOMPARE(visibleFrames(w), QStringList{"Frame1"});
    // The same window now shows its other frame; the dates of the hidden frame are kept, as in
    // Dailyreport.
    QCOMPARE(w->DTPicker3->date(), day(2024, 4, 1));
    // No customer: the message each time a box gets the focus.
    m_db->exec(QStringLiteral("delete from customer"));
    // Moves the focus to a date box first, so that focusing Combo1 is sure to raise a focus event.
    // One box focused gives one message.
    focus(w->DTPicker1);
    focus(w->Combo1);
    QCOMPARE(msgs.texts(), QStringList{"No Customer Introduced. Cannot Proceed"});
    QCOMPARE(msgs.shown[0].title, QStringLiteral("KELTO-ASSIST"));
}

void tst_reportwindows::allCustomerRunsHidden()
{
    // The expected balance is 400 - 100 = 300.00. The other customer, left without figures, gets
    // no row.
    m_db->exec(QStringLiteral("update customer set recpts = 400, paymts = 100 where cusid = 2"));
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    shell::outputsMenuCommand(QStringLiteral("mnuallcustomer"));
    // The form is looked up directly because it is to stay hidden, and open() would wait for it to
    // become active.
    auto *w = ui::forms().loaded(QStringLiteral("Frmcustreport"));
    QVERIFY(w);
    QVERIFY(!w->isVisible());
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QVERIFY(runs.runs[0].formulas.isEmpty());
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp.c7")), QStringList{"300.00"});
    // No customer: an empty report, not the rows of the last one.
    m_db->exec(QStringLiteral("delete from customer"));
    // Runs again on the form that is still loaded. The row with 300.00 from the run before must
    // not turn up in this one.
    shell::outputsMenuCommand(QStringLiteral("mnuallcustomer"));
    QCOMPARE(runs.runs.size(), 2);
    QVERIFY(runs.runs[1].document.rows.isEmpty());
}

void tst_reportwindows::moneyReceipts()
{
    // Receipts saved with the date in either text form are chosen by their day.
    m_db->exec(QStringLiteral("insert into receipt (voucherno, recdate, cusname, invno, amount, discount, mtd) values "
                              "(1, '31/03/2024', 'X', 'A1', 10, 0, 20240331), (2, '01/04/2024', 'X', 'A1', 20, 0, 20240401), "
                              "(3, '2024-04-15', 'X', 'A1', 30, 0, 20240415), (4, '2024-04-30', 'X', 'A1', 40, 0, 20240430), "
                              "(5, '01/05/2024', 'X', 'A1', 50, 0, 20240501)"));
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Frmreport>("mnumonrec", "Frmreport");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Report Details"));
    QCOMPARE(visibleFrames(w), QStringList{"Frame1"});
    // The range takes in vouchers 2 to 4, with 2 and 4 on its edges, and leaves out 1 and 5, each
    // one day outside.
    w->DTPicker1->setDate(day(2024, 4, 1));
    w->DTPicker2->setDate(day(2024, 4, 30));
    w->Command2->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QCOMPARE(runs.runs[0].selectionFormula, QStringLiteral("{receipt.recdate}in Date(2024,04,01) to Date(2024,04,30)"));
    QCOMPARE(runs.runs[0].formulas.value(3003), QStringLiteral("dbate ='Money Receipt for dated 01/04/2024 and 30/04/2024'"));
    // Comparing the dates as text would not give this result: '31/03/2024' sorts after
    // '01/04/2024', and the year-first dates sort after both.
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("receipt.voucherno")), QStringList({"2", "3", "4"}));
}

void tst_reportwindows::allDetails()
{
    // Dated the day before the report, and still expected in it as the 25 in temp1.n4.
    m_books->pettyExpense(day(2024, 4, 1), 25);
    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = open<reports::Frmreport>("mnualldet", "Frmreport");
    QCOMPARE(visibleFrames(w), QStringList{"Frame2"});
    w->DTPicker9->setDate(day(2024, 4, 2));
    w->Cmddetails->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 1);
    QVERIFY2(runs.runs[0].ok, qPrintable(runs.runs[0].error));
    QVERIFY(runs.runs[0].reportFile.endsWith(QLatin1String("Dailyreport12.rpt")));
    QCOMPARE(runs.runs[0].formulas.value(3003), QStringLiteral("ddate ='Daily Report As On 02/04/2024'"));
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp1.n4")), QStringList{"25"});
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp1.n1")), QStringList{"100"});
    // 400 is the amount of A4, the one document init dates 2 April.
    QCOMPARE(column(runs.runs[0].document, QStringLiteral("temp1.n3")), QStringList{"400"});
}

// Supplies the main function with the QApplication that widgets need. The moc output is included
// below it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_reportwindows)
#include "tst_reportwindows.moc"
