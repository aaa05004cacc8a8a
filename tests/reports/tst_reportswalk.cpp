// The report windows Dailyreport, Frmcustreport and Frmreport as a user meets
// them: where the cursor stands when the Outputs menu switches a window to
// another frame, the real message boxes and the focus after them, and the
// figures the previews print for a few days of books.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>

#include "books.h"
#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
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

class tst_reportswalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frameShownTakesTheCursor_data();
    void frameShownTakesTheCursor();
    void emptyListBoxOnceAndTheCursorStays_data();
    void emptyListBoxOnceAndTheCursorStays();
    void noDataBoxLeavesTheCursorWhereItWas();
    void tabLeavesADatePicker();
    void customerReportsOfAFewDays();
    void reportErrorBoxLeavesTheCursorOnShow();

private:
    ui::Form *menu(const QString &item, const QString &window)
    {
        shell::outputsMenuCommand(item);
        ui::Form *w = ui::forms().loaded(window);
        if (w && w->isVisible()) {
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w))
                qWarning() << "window not active";
        }
        QCoreApplication::processEvents();
        return w;
    }

    fixture::TempDatabase *m_db = nullptr;
    books::Books *m_books = nullptr;
};

void tst_reportswalk::initTestCase() { reports::registerWindows(); }

void tst_reportswalk::init()
{
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_APP_DIR));
    m_db->setPharmacy(QStringLiteral("CITY PHARMACY"), QStringLiteral("Main Road"));
    m_books = new books::Books(*m_db);
    m_db->addSupplier(QStringLiteral("ACME DRUGS"));
    m_db->addSupplier(QStringLiteral("D'SOUZA DISTRIBUTORS"));
    m_db->addCustomer(QStringLiteral("O'BRIEN (O) 1"), 1);
    m_db->addCustomer(QStringLiteral("ANNA (C) 2"), 2);
    m_books->invoice(QStringLiteral("C1"), day(2026, 12, 12), QStringLiteral("O'BRIEN (O) 1"), 30.75, 0.25,
                     QStringLiteral("DR. D'SOUZA"));
}

void tst_reportswalk::cleanup()
{
    for (auto *w : report::openPreviews())
        delete w;
    ui::forms().unloadAll();
    delete m_books;
    delete m_db;
}

// Whichever frame the window showed before, the frame the menu shows has the
// cursor in its first control (its name box fills its list as it gets it).
void tst_reportswalk::frameShownTakesTheCursor_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("focus");
    const QString daily = QStringLiteral("Dailyreport"), details = QStringLiteral("Frmreport"),
                  customers = QStringLiteral("Frmcustreport");
    QTest::newRow("daily report") << daily << QStringList{"mnudailrep"} << "DTPicker3";
    QTest::newRow("supplier stock") << daily << QStringList{"munsupplier"} << "Combo1";
    QTest::newRow("daily report, then doctor") << daily << QStringList{"mnudailrep", "mnudoctor"} << "Combo2";
    QTest::newRow("doctor, then daily report") << daily << QStringList{"mnudoctor", "mnudailrep"} << "DTPicker3";
    QTest::newRow("supplier stock, then supplier due") << daily << QStringList{"munsupplier", "munsupplierdueamt"}
                                                       << "Combo3";
    QTest::newRow("supplier due, then between dates") << daily << QStringList{"munsupplierdueamt", "munsupplierdbd"}
                                                      << "Combo4";
    QTest::newRow("between dates, then supplier stock") << daily << QStringList{"munsupplierdbd", "munsupplier"}
                                                        << "Combo1";
    QTest::newRow("money receipts") << details << QStringList{"mnumonrec"} << "DTPicker1";
    QTest::newRow("all details") << details << QStringList{"mnualldet"} << "Cmddetails";
    QTest::newRow("money receipts, then all details") << details << QStringList{"mnumonrec", "mnualldet"}
                                                      << "Cmddetails";
    QTest::newRow("all details, then money receipts") << details << QStringList{"mnualldet", "mnumonrec"}
                                                      << "DTPicker1";
    QTest::newRow("invoice details, then dues") << customers << QStringList{"mnucustinvdet", "muncustomerdbd"}
                                                << "Combo2";
    QTest::newRow("dues, then invoice details") << customers << QStringList{"muncustomerdbd", "mnucustinvdet"}
                                                << "Combo1";
}

void tst_reportswalk::frameShownTakesTheCursor()
{
    QFETCH(QString, window);
    QFETCH(QStringList, items);
    QFETCH(QString, focus);
    ui::ScriptedMessages msgs;
    ui::Form *w = nullptr;
    for (const QString &item : items)
        w = menu(item, window);
    QVERIFY(w);
    QWidget *expected = w->findChild<QWidget *>(focus);
    QVERIFY(expected);
    QVERIFY(expected->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    // A name box that took the cursor holds its list.
    if (auto *box = qobject_cast<QComboBox *>(expected))
        QVERIFY(box->count() > 0);
}

// With no name to list, the real box shows once as the box gets the cursor;
// after OK the cursor is back in the box, which keeps its text, and no
// second box follows.
void tst_reportswalk::emptyListBoxOnceAndTheCursorStays_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("supplier") << "supplier" << "munsupplierdueamt" << "Dailyreport" << "Combo3"
                              << "No Supplier Introduced. Cannot Proceed";
    QTest::newRow("doctor") << "salemain" << "mnudoctor" << "Dailyreport" << "Combo2"
                            << "No Doctor Introduced. Cannot Proceed";
    QTest::newRow("customer") << "customer" << "mnucustinvdet" << "Frmcustreport" << "Combo1"
                              << "No Customer Introduced. Cannot Proceed";
}

void tst_reportswalk::emptyListBoxOnceAndTheCursorStays()
{
    QFETCH(QString, table);
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, text);
    m_db->exec(QStringLiteral("delete from %1").arg(table));
    fixture::RealMessageBoxes boxes;
    fixture::answerNextBox(QMessageBox::Ok);
    ui::Form *w = menu(item, window);
    QVERIFY(w);
    QVERIFY(fixture::boxesAnswered());
    auto *combo = w->findChild<QComboBox *>(box);
    QVERIFY(combo);
    QVERIFY(fixture::waitForFocus(combo));
    QTest::qWait(200);
    QCOMPARE(boxes.texts, QStringList{text});
    // Typing goes into the box.
    QTest::keyClicks(combo, QStringLiteral("X"));
    QCOMPARE(combo->currentText(), QStringLiteral("X"));
    QCOMPARE(boxes.texts.size(), 1);
}

// "no data" of the expiry listing leaves a shown daily report window with the
// cursor where it was.
void tst_reportswalk::noDataBoxLeavesTheCursorWhereItWas()
{
    auto *w = qobject_cast<reports::Dailyreport *>(menu(QStringLiteral("mnudailrep"), QStringLiteral("Dailyreport")));
    QVERIFY(w);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->DTPicker3));
    report::RecordedRuns runs;
    fixture::RealMessageBoxes boxes;
    fixture::answerNextBox(QMessageBox::Ok);
    shell::outputsMenuCommand(QStringLiteral("mnuexpirydetails"));
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"no data"});
    QVERIFY(runs.runs.isEmpty());
    QVERIFY(fixture::waitForFocus(w->DTPicker3));
    QCOMPARE(w->Frame3->isVisible(), true);
}

// Tab and Shift+Tab go from a date picker to the next or previous control
// of the tab order, as from any other box; the arrow keys still move
// between day, month and year.
void tst_reportswalk::tabLeavesADatePicker()
{
    ui::ScriptedMessages msgs;
    auto *w = qobject_cast<reports::Frmcustreport *>(menu(QStringLiteral("mnucustinvdet"), QStringLiteral("Frmcustreport")));
    QVERIFY(w);
    w->DTPicker1->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->DTPicker1));
    QTest::keyClick(w->DTPicker1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->DTPicker2));
    QTest::keyClick(w->DTPicker2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Command1));
    w->DTPicker2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->DTPicker2, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->DTPicker1));
    // The arrows: the day, then to the month, which Up raises.
    w->DTPicker1->setDate(day(2026, 12, 14));
    w->DTPicker1->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(w->DTPicker1, Qt::Key_Down);
    QCOMPARE(w->DTPicker1->date(), day(2026, 12, 13));
    QVERIFY(msgs.shown.isEmpty());
}

// A customer's invoices of three series over a few days: the due report lists
// them by date (A2 before A10), the half-rupee opening due goes to the even
// rupee, and the invoice details show each line's batch code.
void tst_reportswalk::customerReportsOfAFewDays()
{
    books::Books &b = *m_books;
    const QString cust = QStringLiteral("O'BRIEN (O) 1");
    m_db->exec(QStringLiteral("delete from salemain"));
    b.invoice(QStringLiteral("A2"), day(2026, 12, 10), cust, 100.50);
    b.saleLine(QStringLiteral("A2"), day(2026, 12, 10), QStringLiteral("PARACETAMOL"), 10, 100.50);
    b.invoice(QStringLiteral("A10"), day(2026, 12, 11), cust, 50);
    b.saleLine(QStringLiteral("A10"), day(2026, 12, 11), QStringLiteral("AMOXY"), 2, 50);
    b.invoice(QStringLiteral("B1"), day(2026, 12, 12), cust, 30.75, 0.25);
    b.saleLine(QStringLiteral("B1"), day(2026, 12, 12), QStringLiteral("PARACETAMOL"), 3, 30.75);
    m_db->exec(QStringLiteral("update salegrid set sbatch = 'p1', batch = 'p1,1'"));
    b.receipt(QStringLiteral("A2"), day(2026, 12, 11), 50);
    b.saleReturn(day(2026, 12, 12), 10.05, 0);
    b.saleReturnLine(QStringLiteral("A2"), day(2026, 12, 12), QStringLiteral("PARACETAMOL"), 1, 10.05);

    report::RecordedRuns runs;
    ui::ScriptedMessages msgs;
    auto *w = qobject_cast<reports::Frmcustreport *>(menu(QStringLiteral("muncustomerdbd"), QStringLiteral("Frmcustreport")));
    QVERIFY(w);
    w->Combo2->setCurrentIndex(w->Combo2->findText(cust));
    w->DTPicker3->setDate(day(2026, 12, 12));
    w->DTPicker4->setDate(day(2026, 12, 13));
    w->Command2->click();
    menu(QStringLiteral("mnucustinvdet"), QStringLiteral("Frmcustreport"));
    w->Combo1->setCurrentIndex(w->Combo1->findText(cust));
    w->DTPicker1->setDate(day(2026, 12, 10));
    w->DTPicker2->setDate(day(2026, 12, 13));
    w->Command1->click();
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    QCOMPARE(runs.runs.size(), 2);
    QVERIFY2(runs.runs[0].ok && runs.runs[1].ok, qPrintable(runs.runs[0].error + runs.runs[1].error));

    const report::Document &dues = runs.runs[0].document;
    QStringList rows;
    for (int r = 0; r < dues.rows.size(); ++r)
        rows << QStringList{dues.value(r, QStringLiteral("temp.c4")).toString(), dues.value(r, QStringLiteral("temp.n2")).toString(),
                            dues.value(r, QStringLiteral("temp.n4")).toString(), dues.value(r, QStringLiteral("temp.n6")).toString(),
                            dues.value(r, QStringLiteral("temp.closing")).toString()}
                    .join(' ');
    QCOMPARE(rows, QStringList({"A2 50 0 10.05 39.95", "A10 50 0 0 50", "B1 0 30.5 0 30.5"}));

    const report::Document &details = runs.runs[1].document;
    QStringList batches;
    for (int r = 0; r < details.rows.size(); ++r)
        batches << details.value(r, QStringLiteral("salegrid.batch")).toString();
    QCOMPARE(batches, QStringList({"p1", "p1", "p1"}));
    QVERIFY(report::renderText(details).contains(QLatin1String("Customer Reports for O'BRIEN (O) 1 Between 10/12/2026 and 13/12/2026")));
}

// A report file missing from the application folder: the real box under
// "ERROR", then the cursor is back on the SHOW button and the window keeps
// its criteria.
void tst_reportswalk::reportErrorBoxLeavesTheCursorOnShow()
{
    QTemporaryDir empty;
    db::setApplicationFolder(empty.path());
    auto *w = qobject_cast<reports::Dailyreport *>(menu(QStringLiteral("munsupplierdueamt"), QStringLiteral("Dailyreport")));
    QVERIFY(w);
    w->DTPicker6->setDate(day(2026, 12, 12));
    w->Command7->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Command7));
    fixture::RealMessageBoxes boxes;
    fixture::answerNextBox(QMessageBox::Ok);
    w->Command7->click();
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QLatin1String("supplierdueamt.rpt")), qPrintable(boxes.texts[0]));
    QVERIFY(fixture::waitForFocus(w->Command7));
    QVERIFY(w->isVisible());
    QCOMPARE(w->DTPicker6->date(), day(2026, 12, 12));
    QCOMPARE(w->Combo3->currentText(), QStringLiteral("ACME DRUGS"));
}

QTEST_MAIN(tst_reportswalk)
#include "tst_reportswalk.moc"
