// The statement windows walked as the owner uses them, with real keys: what
// the keys do in the query window's grid.

#include <QtTest>

#include <QApplication>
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

class tst_statementswalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void queryTypedKeysMoveNothingOfTheirOwn_data();
    void queryTypedKeysMoveNothingOfTheirOwn();

    void salesSummaryTotalsReadWhole();
    void headingsReadWhole_data();
    void headingsReadWhole();
    void queryFoundNameShowsRed();

    void choosingTheSameKindAgainActsAgain();

    void purchaseTypedDatesWithRealBoxes();
    void supplierListingWithRealBox();
    void pettyExpenseDatesWithRealBox();
    void chartDatesWithRealBox();

private:
    void documents();
    fixture::TempDatabase *m_db = nullptr;
};

template <class T> static T *openFree(const QString &name)
{
    ui::forms().show(name, ui::ShowMode::Free);
    auto *w = qobject_cast<T *>(ui::forms().loaded(name));
    if (w)
        fixture::makeActive(w);
    return w;
}

void tst_statementswalk::initTestCase() { reports::registerWindows(); }

void tst_statementswalk::init()
{
    m_db = new fixture::TempDatabase;
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));
    m_db->setPharmacy("CITY PHARMACY", "MAIN ROAD");
}

void tst_statementswalk::cleanup()
{
    ui::forms().unloadAll();
    delete m_db;
    m_db = nullptr;
    session::queryMode().clear();
}

void tst_statementswalk::documents()
{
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
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keypad");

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
    session::queryMode() = mode;
    ui::ScriptedMessages msgs;
    ui::forms().show(QStringLiteral("query"), ui::ShowMode::Free);
    auto *w = qobject_cast<reports::query *>(ui::forms().loaded(QStringLiteral("query")));
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    ui::FlexGrid *g = w->msfl();
    g->setFocus();
    g->setCurrent(2, col);
    QTest::keyClicks(g, typed, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), col);
    // The arrow keys keep their meaning.
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->row(), 3);
    QVERIFY(msgs.shown.isEmpty());
}

// The summary's grand total names its days in full, however few or many.
void tst_statementswalk::salesSummaryTotalsReadWhole()
{
    documents();
    sale(1, "2026-09-10", "AMOX2", "AMOXYCILLIN 250", 5, "A", "CASH (O) 1", "Out-Patient", "Cash");
    sale(2, "2026-09-25", "PARA5", "PARACETAMOL 500", 20, "B", "RAVI KUMAR (O) 2", "Out-Patient", "Credit");
    sale(3, "2026-10-12", "CROC1", "CROCIN", 5, "C", "VOSK MEMBER (V) 3", "VOSK", "Credit");
    const reports::Request r = reports::summary::sales(QDate(2026, 9, 1), QDate(2026, 12, 14));
    QString error;
    const auto def = report::loadDefinition(report::reportPath(r.file), &error);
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
    const QRect r = g->visualRect(g->model()->index(row, col));
    const QImage img = g->viewport()->grab(r).toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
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
    QVERIFY(QTest::qWaitForWindowExposed(w));
    ui::FlexGrid *g = w->msfl();
    msgs.answerInput(QString("crocin"));
    w->FindByName();
    QCOMPARE(g->row(), 3);
    QCOMPARE(g->col(), 0);
    QVERIFY(g->selectionModel()->isSelected(g->model()->index(3, 6)));
    QVERIFY(showsRed(g, 3, 0));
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
    m_db->addCustomer("NEW (O) 4", 4, "Out-Patient");
    QCoreApplication::processEvents(); // the user chooses later
    Q_EMIT sales->CboReportFormula()->activated(3);
    QCOMPARE(customers->count(), 5);

    auto *stock = openFree<reports::FrmStock>(QStringLiteral("FrmStock"));
    QVERIFY(stock);
    stock->CboType()->setCurrentIndex(2); // Medicine Name
    QCOMPARE(stock->CboMedName()->count(), 4);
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
    msgs.answerInput(std::nullopt);
    QCoreApplication::processEvents();
    Q_EMIT purchases->CboReportField()->activated(2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no ", "Enter the bill no", "Enter the bill no "}));

    // A kind chosen once, in code or by the user's key, is handled once.
    msgs.clear();
    msgs.answerInput(std::nullopt);
    purchases->CboReportField()->setCurrentIndex(0);
    purchases->CboReportField()->setCurrentIndex(2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no "}));
    purchases->CboReportField()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    msgs.clear();
    msgs.answerInput(std::nullopt);
    purchases->CboReportField()->setFocus();
    QTest::keyClick(purchases->CboReportField(), Qt::Key_Down);
    QTest::keyClick(purchases->CboReportField(), Qt::Key_Down);
    QCOMPARE(purchases->CboReportField()->currentIndex(), 2);
    QCOMPARE(msgs.texts(), (QStringList{"Enter the bill no", "Enter the bill no "}));
}

// The reports' column headings stand whole on the previewed page.
void tst_statementswalk::headingsReadWhole_data()
{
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
    m_db->exec("insert into payments (voucherno, PurchaseBill, paydate, supname, mode, amount, mtd) values (1, 1, '2026-09-30', 'ALPHA PHARMA', 'Cash', 1000, 20260930)");
    m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, mtd) values (1, '2026-10-05', 'SBI1', 'STATE BANK', 5000, 20261005)");
    m_db->exec("insert into pettyexp (sno, edate, paidto, narration, totamt, mtd) values (1, '2026-09-18', 'Tea Boy', 'TEA', 50, 20260918)");
    reports::fillStockAsOn(QDate(2026, 10, 12));
    // Nor is a total's label or a row of the documents cut short.
    QString fault;
    pagetext::previewedFile(file, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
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
    QVERIFY(fixture::waitForFocus(w->TxtFromdate()));
    QTest::keyClicks(w->TxtFromdate(), "31/02/2026");
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"It is not a valid date"});
    QCOMPARE(w->TxtFromdate()->text(), QString());
    QVERIFY(fixture::waitForFocus(w->TxtFromdate()));
    QTest::keyClicks(w->TxtFromdate(), "01/10/2026");
    QTest::keyClick(w->TxtFromdate(), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->TxtTodate()));
    QTest::keyClicks(w->TxtTodate(), "xx");
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->TxtTodate(), Qt::Key_Tab); // leaving by Tab checks as Enter does
    QVERIFY(fixture::boxesAnswered());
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
    QVERIFY(fixture::waitForFocus(w->CommandShow()));
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->CommandShow(), Qt::Key_Space);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{"Please Check the suppliers"});
    QVERIFY(fixture::waitForFocus(w->ComboSupplier()));
}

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
    w->medt(1)->setText(QStringLiteral("31/02/2026"));
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(w->medt(1), Qt::Key_Return);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(fixture::waitForFocus(w->medt(1)));
    w->medt(0)->setText(QStringLiteral("01/09/2026"));
    w->medt(1)->setText(QStringLiteral("15/12/2026"));
    QTest::keyClick(w->medt(1), Qt::Key_Return);
    QVERIFY(fixture::waitForFocus(w->List1()));
    QCOMPARE(boxes.texts.size(), 1);
}

QTEST_MAIN(tst_statementswalk)
#include "tst_statementswalk.moc"
