// The sale window as the counter staff drive it: the header rules, the
// customer quick add, line entry through the cell editor and the pick lists,
// save, show, update, print, the money-receipt hand-off and delete.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/figuretyping.h"
#include "platform/docwindow.h"
#include "fixture/waitprobe.h"
#include "platform/docoutcome.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "platform/statushint.h"
#include "report/report.h"
#include "sales/allsales.h"
#include "sales/register_sales.h"
#include "sales/salehelpers.h"

using namespace sales;
using ui::Answer;

namespace {
// A stand-in for the money-receipt window: its invoice box, what it held
// when shown, and it closes itself.
class MoneyReceiptStandIn : public ui::Form {
public:
    static int shown;
    static QString invoiceShown;
    MoneyReceiptStandIn() : ui::Form(QStringLiteral("Frmmoneyreceipt"))
    {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Combo1_2"));
        box->setEditable(true);
        box->addItem(QStringLiteral("OLD"));
    }

protected:
    void showEvent(QShowEvent *e) override
    {
        ui::Form::showEvent(e);
        ++shown;
        invoiceShown = findChild<QComboBox *>(QStringLiteral("Combo1_2"))->currentText();
        QTimer::singleShot(0, this, [this] { unload(); });
    }
};
int MoneyReceiptStandIn::shown = 0;
QString MoneyReceiptStandIn::invoiceShown;
} // namespace

class tst_allsales : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<allsales> w;

    allsales *open()
    {
        w = ui::forms().formAs<allsales>(QStringLiteral("allsales"));
        w->show();
        fixture::makeActive(w);
        return w;
    }
    // Invoice A1 (a credit sale of 2 from p2) saved, and loaded in the window by SHOW.
    void openLoadedA1()
    {
        Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2)}, "Credit");
        QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        open();
        w->showClick();
        w->Combo5()->setEditText("A1");
        w->combo5LostFocus();
    }
    // The cursor on command button i of a loaded invoice, as a click puts it
    // there: out of the look-up box first (leaving it loads the invoice and
    // locks DELETE, which the batch grid getting the focus enables again).
    bool focusOnCommand(int i)
    {
        for (int k : {4, i}) {
            w->cmd(k)->setEnabled(true);
            w->cmd(k)->setFocus();
            if (!QTest::qWaitFor([this, k] { return w->cmd(k)->hasFocus(); }))
                return false;
        }
        return true;
    }
    // Another workstation updates A1 to a sale of 3 from p2.
    void changeA1Elsewhere()
    {
        Invoice theirs = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p2,7", 10, 3)}, "Credit");
        theirs.header.seriesno = "A1";
        {
            QSqlDatabase other = db::openConnection("workstation2", m_db->path());
            QCOMPARE(sales::update(theirs, other).status, SaveResult::Saved);
        }
        QSqlDatabase::removeDatabase("workstation2");
    }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    void key(int k) { ui::typeKey(ed(), k); }
    void enter(const QString &text)
    {
        ed()->setText(text);
        key(Qt::Key_Return);
    }
    // The header of a new invoice: series, doctor, customer type and name, sale type.
    void header(const QString &series, const QString &custype, const QString &name, const QString &saltype)
    {
        w->Combo3()->setCurrentText(series);
        w->combo3LostFocus();
        w->Combo1(2)->setEditText("dr rao");
        w->combo1LostFocus(2);
        w->Combo4()->setCurrentText(custype);
        w->combo4LostFocus();
        w->Combo1(1)->setEditText(name);
        w->combo1LostFocus(1);
        w->Combo2()->setCurrentText(saltype);
    }
    // Types a line: code, batch chosen (by its batch text), VAT and quantity; the amount's Enter ends it.
    void typeLine(const QString &code, const QString &batchText, const QString &vat, const QString &qty)
    {
        enter(code);
        QVERIFY(w->medgrid()->isVisible());
        for (int r = 2; r < w->medgrid()->rows(); ++r)
            if (w->medgrid()->textMatrix(r, 0) == batchText)
                w->medgrid()->setCurrent(r, 0);
        ui::typeKey(w->medgrid(), Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColCst));
        key(Qt::Key_Return);
        enter(vat);
        enter(qty);
        QCOMPARE(grid()->col(), int(ColAmount));
        key(Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        sales::registerWindows();
        ui::forms().registerForm(QStringLiteral("Frmmoneyreceipt"), [] { return new MoneyReceiptStandIn; });
    }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addProduct("A1", "AMOXYCILLIN");
        m_db->addProduct("Z1", "ZINC");
        m_db->addCustomer("RAVI 40", 40, "Others");
        m_db->addCustomer("DEPT ICU (V) 7", 7, "VOSK");
        saletest::addBatch(7, "P1", "PARACETAMOL", "p2", 50, "09/2031");
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 4, "03/2031");
        saletest::addBatch(8, "A1", "AMOXYCILLIN", "a1", 30, "12/2030", 4, 6);
        saletest::addBatch(9, "A1", "AMOXYCILLIN", "a0", 30, "01/2020", 4, 6);
        m_db->addUserAllRights("clerk", "secret");
        session::userName() = "clerk";
        MoneyReceiptStandIn::shown = 0;
        MoneyReceiptStandIn::invoiceShown.clear();
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesbill.rpt"), m_db->folder() + "/salesbill.rpt");
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // ------------------------------------------------------------ the window

    void loadedWindow()
    {
        open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Sale Slip Informations"));
        QCOMPARE(w->Combo3()->currentText(), QStringLiteral("A"));
        QCOMPARE(w->Combo1(0)->currentText(), QStringLiteral("New"));
        QCOMPARE(w->Combo1(0)->count(), 1);
        QCOMPARE(w->Combo4()->currentText(), QStringLiteral("In-Patient"));
        QCOMPARE(w->Combo2()->count(), 3);
        QCOMPARE(w->Combo2()->currentText(), QStringLiteral("Select"));
        QCOMPARE(w->medt()->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(grid()->cols(), 10);
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(0, 6), QStringLiteral(" "));
        QCOMPARE(grid()->colWidthTwips(6), 795); // 800 twips at 15 twips a pixel
        QStringList shownBatchColumns;
        for (int c = 0; c < w->medgrid()->cols(); ++c)
            if (!w->medgrid()->isColumnHidden(c) && !w->medgrid()->textMatrix(1, c).isEmpty())
                shownBatchColumns << w->medgrid()->textMatrix(1, c);
        QCOMPARE(shownBatchColumns, (QStringList{"Batch", "Expiry", "Rate", "Stock"}));
        QVERIFY(w->cmd(1)->isEnabled());
        QVERIFY(!w->cmd(4)->isEnabled());
        QVERIFY(w->cmd(2)->isEnabled());
        QVERIFY(!w->Combo5()->isVisible() && !w->Label9()->isVisible());
        QVERIFY(!ed()->isVisible() && !w->medgrid()->isVisible() && !w->lvwDB()->isVisible());
        QVERIFY(w->Text1(0)->isReadOnly());
    }

    // Tab and Enter walk the header, the grid, the footer and the buttons;
    // Enter in a box runs its leave handler as Tab does.
    void focusOrderAndEnter()
    {
        ui::ScriptedMessages msgs;
        open();
        QCOMPARE(QApplication::focusWidget(), w->Combo3());
        QStringList walk;
        QWidget *x = w->Combo3();
        do {
            if ((x->focusPolicy() & Qt::TabFocus) && !x->objectName().isEmpty() && !x->objectName().startsWith("qt_")
                && w->isAncestorOf(x) && x->isVisible())
                walk << x->objectName();
            x = x->nextInFocusChain();
        } while (x != w->Combo3());
        QCOMPARE(walk, (QStringList{"Combo3", "Combo1_0", "medt", "Combo1_2", "Combo4", "Combo1_1", "Text2", "msfl",
                                    "Text1_0", "Text1_1", "Combo2", "txtRemarks", "cmd_1", "cmd_4", "cmd_2", "cmd_3",
                                    "cmd_0", "Text3", "Text4", "cmdprint", "Cmdshow"}));
        w->Combo4()->setFocus();
        w->Combo4()->setCurrentText("VOSK");
        ui::typeKey(w->Combo4(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->Combo1(1));
        QCOMPARE(w->Combo1(1)->count(), 1);
        QCOMPARE(w->Label6()->text(), QStringLiteral("Department Name"));
        // Leaving the address goes to the first line's code.
        w->Combo1(1)->setEditText("DEPT ICU (V) 7");
        ui::typeKey(w->Combo1(1), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->Text2());
        ui::typeKey(w->Text2(), Qt::Key_Return);
        QVERIFY(ed()->hasFocus());
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), int(ColCode));
        // The look-up box clears what was typed and disables SAVE and DELETE.
        grid()->setTextMatrix(1, ColCode, "P1");
        w->showClick();
        QVERIFY(w->Combo5()->hasFocus());
        QCOMPARE(grid()->textMatrix(1, ColCode), QString());
        QVERIFY(!w->cmd(1)->isEnabled() && !w->cmd(2)->isEnabled());
        QVERIFY(msgs.shown.isEmpty());
    }

    void headerRules()
    {
        ui::ScriptedMessages msgs;
        open();
        // The sale type "Select" cannot be left.
        w->combo2LostFocus();
        QCOMPARE(msgs.lastText(), QStringLiteral("Sale Type cannot be empty"));
        QCOMPARE(msgs.shown.last().title, QStringLiteral("KELTO-TARVELA"));
        // VOSK: a department, and only the VOSK names.
        w->Combo4()->setCurrentText("VOSK");
        w->combo4LostFocus();
        QCOMPARE(w->Label6()->text(), QStringLiteral("Department Name"));
        QCOMPARE(w->Combo1(1)->count(), 1);
        QCOMPARE(w->Combo1(1)->itemText(0), QStringLiteral("DEPT ICU (V) 7"));
        QCOMPARE(w->Combo1(1)->currentText(), QString());
        w->Combo4()->setCurrentText("Others");
        w->combo4LostFocus();
        QCOMPARE(w->Label6()->text(), QStringLiteral("Customer Name"));
        QCOMPARE(w->Combo1(1)->itemText(0), QStringLiteral("RAVI 40"));
        // Leaving the series offers "New" as the only number.
        w->Combo1(0)->addItem("A7");
        w->Combo3()->setCurrentText("B");
        w->combo3LostFocus();
        QCOMPARE(w->Combo1(0)->count(), 1);
        QCOMPARE(w->Combo1(0)->currentText(), QStringLiteral("New"));
        // REFRESH: "Select" is no longer offered, SAVE and DELETE wait for a line.
        w->cmdClick(0);
        QCOMPARE(w->Combo2()->count(), 2);
        QCOMPARE(w->Combo2()->currentText(), QStringLiteral("Cash"));
        QCOMPARE(w->Combo1(0)->currentText(), QString());
        QVERIFY(!w->cmd(1)->isEnabled() && !w->cmd(2)->isEnabled());
        QCOMPARE(w->Combo3()->count(), 3);
        msgs.clear();
        w->combo2LostFocus();
        QVERIFY(msgs.shown.isEmpty());
        // The doctors of earlier sales, first in order chosen, when the date is left.
        m_db->exec("insert into salemain (invno, seriesno, docname) values (1, 'A1', 'DR ZED'), (2, 'A2', 'DR ABE')");
        w->medtLostFocus();
        QCOMPARE(w->Combo1(2)->count(), 2);
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("DR ABE"));
    }

    void customerQuickAdd_data()
    {
        QTest::addColumn<QString>("custype");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stored");
        QTest::newRow("in-patient") << "In-Patient" << "abc def" << Answer::Yes << "A new customer ? Want to add ?"
                                    << "ABC DEF (I) 41";
        QTest::newRow("department") << "VOSK" << "abc def" << Answer::Yes << "A new Department ? Want to add ?"
                                    << "ABC DEF (V) 41";
        QTest::newRow("others") << "Others" << "abc def" << Answer::Yes << "A new customer ? Want to add ?" << "ABC DEF 41";
        QTest::newRow("No writes nothing") << "Others" << "abc def" << Answer::No << "A new customer ? Want to add ?"
                                           << QString();
        // A name is compared as it is: a pattern character finds no one else.
        QTest::newRow("no pattern") << "Others" << "RAVI %" << Answer::Yes << "A new customer ? Want to add ?" << "RAVI % 41";
        // Blanks typed around a new name are not stored.
        QTest::newRow("blanks around the name") << "Others" << "  abc def  " << Answer::Yes
                                                << "A new customer ? Want to add ?" << "ABC DEF 41";
        QTest::newRow("found: nothing asked") << "Others" << "ravi 40" << Answer::Yes << QString() << QString();
        QTest::newRow("another type's name") << "Out-Patient" << "RAVI 40" << Answer::Yes
                                             << "A new customer ? Want to add ?" << "RAVI 40 (O) 41";
    }
    void customerQuickAdd()
    {
        QFETCH(QString, custype);
        QFETCH(QString, typed);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        QFETCH(QString, stored);
        ui::ScriptedMessages msgs;
        msgs.answer({answer});
        open();
        w->Combo4()->setCurrentText(custype);
        w->combo4LostFocus();
        w->Text2()->setText("  Main Road");
        w->Combo1(1)->setEditText(typed);
        const int before = m_db->count("customer");
        w->combo1LostFocus(1);
        if (question.isEmpty()) {
            QVERIFY(msgs.shown.isEmpty());
            QCOMPARE(w->Combo1(1)->currentText(), typed.toUpper());
            QCOMPARE(w->Text2()->text(), QStringLiteral("  Main Road"));
            return;
        }
        QCOMPARE(msgs.shown.first().text, question);
        if (stored.isEmpty()) {
            QCOMPARE(m_db->count("customer"), before);
            QCOMPARE(w->Combo1(1)->currentText(), typed.toUpper());
            return;
        }
        QCOMPARE(msgs.lastText(), custype == "VOSK" ? QStringLiteral("A new Department added") : QStringLiteral("A new Customer added"));
        QCOMPARE(w->Combo1(1)->currentText(), stored);
        QCOMPARE(w->Combo1(1)->itemText(0), stored);
        QCOMPARE(m_db->scalar("select cusid || '|' || custype || '|' || address || '|' || recpts from customer where cusname = ?",
                              {stored}).toString(),
                 QStringLiteral("41|%1|  Main Road|0.0").arg(custype));
    }

    void quickAddNeedsTheCustomersRight()
    {
        m_db->addUser("counter", "pw", {"SalesCash"});
        session::userName() = "counter";
        ui::ScriptedMessages msgs;
        open();
        w->Combo1(1)->setEditText("new person");
        w->combo1LostFocus(1);
        QCOMPARE(m_db->count("customer"), 2);
        w->Combo1(1)->setEditText("  ");
        w->combo1LostFocus(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("The Customer name cannot be empty"));
    }

    // ------------------------------------------------------------ line entry

    void batchesPricedByCustomerType_data()
    {
        QTest::addColumn<QString>("custype");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("cst");
        QTest::newRow("retail price") << "Out-Patient" << "10.00" << "2";
        QTest::newRow("VOSK: purchase rate") << "VOSK" << "8.00" << "0";
    }
    void batchesPricedByCustomerType()
    {
        QFETCH(QString, custype);
        ui::ScriptedMessages msgs;
        open();
        w->Combo4()->setCurrentText(custype);
        w->text2LostFocus();
        QVERIFY(ed()->hasFocus());
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Press F1 to get the Medicine List"));
        enter("p1");
        QCOMPARE(grid()->textMatrix(1, ColCode), QStringLiteral("P1"));
        ui::FlexGrid *mg = w->medgrid();
        QVERIFY(mg->isVisible());
        QCOMPARE(mg->textMatrix(0, 0), QStringLiteral("PARACETAMOL"));
        QCOMPARE(mg->rows(), 4);
        // Earliest expiry first; the list opens on its last row.
        QCOMPARE(mg->textMatrix(2, 0), QStringLiteral("p1,7"));
        QCOMPARE(mg->textMatrix(3, 0), QStringLiteral("p2,7"));
        QCOMPARE(mg->row(), 3);
        QTEST(mg->textMatrix(2, 2), "rate");
        QTEST(mg->textMatrix(2, 5), "cst");
        // A heading row cannot be chosen.
        mg->setCurrent(1, 0);
        w->chooseBatch();
        QVERIFY(mg->isVisible());
        mg->setCurrent(2, 0);
        QVERIFY(w->cmd(1)->isEnabled());
        ui::typeKey(mg, Qt::Key_Return);
        QVERIFY(!mg->isVisible());
        QCOMPARE(grid()->textMatrix(1, ColBatch), QStringLiteral("p1,7"));
        QTEST(grid()->textMatrix(1, ColRate), "rate");
        QCOMPARE(grid()->textMatrix(1, ColExpiry), QStringLiteral("03/2031"));
        QCOMPARE(w->batchStockOfLine(), 4.0);
        QCOMPARE(grid()->col(), int(ColCst));
        QVERIFY(msgs.shown.isEmpty());
    }

    void lineEntryMessages()
    {
        ui::ScriptedMessages msgs;
        open();
        w->text2LostFocus();
        enter("  ");
        QCOMPARE(msgs.lastText(), QStringLiteral("Medicine Code can not be Empty"));
        enter("nope");
        QCOMPARE(msgs.lastText(), QStringLiteral("Invalid Medicine Code. No Medicine Exists with the Code"));
        QCOMPARE(grid()->textMatrix(1, ColCode), QStringLiteral("NOPE"));
        enter("z1");
        QCOMPARE(msgs.lastText(), QStringLiteral("ZINC has run out of stock. Please Verify"));
        QCOMPARE(grid()->textMatrix(1, ColCode), QString());
        QVERIFY(!w->medgrid()->isVisible());
        // An expired batch is listed but cannot be chosen.
        enter("a1");
        QCOMPARE(w->medgrid()->textMatrix(2, 0), QStringLiteral("a0,9"));
        w->medgrid()->setCurrent(2, 0);
        w->chooseBatch();
        QCOMPARE(msgs.lastText(), QStringLiteral("Invalid Expiry Date. Medcine is expired as on date"));
        QVERIFY(w->medgrid()->isVisible());
        QCOMPARE(grid()->textMatrix(1, ColBatch), QString());
        // The other batch: letters never reach the VAT and quantity cells.
        w->medgrid()->setCurrent(3, 0);
        w->chooseBatch();
        key(Qt::Key_Return);
        ed()->clear();
        ui::typeText(ed(), "1x2.5");
        QCOMPARE(ed()->text(), QStringLiteral("12.5"));
        // Nor does a paste holding one, which says so; a figure pasted goes in.
        QGuiApplication::clipboard()->setText("5O");
        ed()->selectAll();
        ed()->paste();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ed()->text(), QStringLiteral("12.5"));
        QCOMPARE(msgs.lastText(), ui::figureRuleText(-1));
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColVat), QStringLiteral("12.5"));
        // A quantity above the batch's stock is refused.
        enter("31");
        QCOMPARE(msgs.lastText(), QStringLiteral("Not Enough of Stock to Sale. You have 30 Only"));
        QCOMPARE(ed()->text(), QString());
        QCOMPARE(grid()->col(), int(ColQty));
        msgs.answer({Answer::No});
        enter("4");
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("27.00"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("27.00"));
        key(Qt::Key_Return);
        QCOMPARE(msgs.lastText(), QStringLiteral("Do You Have More Entries ?"));
        QCOMPARE(w->Text4()->text(), QStringLiteral("24.00"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("3.00"));
        QVERIFY(!ed()->isVisible());
        QVERIFY(w->cmd(1)->isEnabled());
        QVERIFY(w->Text1(1)->hasFocus());
    }

    // A sale date that is no date (31/02/2024) is never read as today: the
    // batch chosen is not judged by today's date; the bad date is named, as
    // SAVE names it, and nothing else is refused.
    void saleDateThatIsNoDateIsNamed()
    {
        ui::ScriptedMessages msgs;
        // Sound by the typed year, past by today's date.
        const QString lastMonth = QDate::currentDate().addMonths(-1).toString(QStringLiteral("MM/yyyy"));
        saletest::addBatch(10, "Z1", "ZINC", "z1", 5, lastMonth);
        open();
        w->medt()->setText("31/02/2024");
        w->text2LostFocus();
        enter("z1");
        QVERIFY(w->medgrid()->isVisible());
        w->medgrid()->setCurrent(2, 0);
        msgs.clear();
        w->chooseBatch();
        QCOMPARE(msgs.texts(), QStringList{"Invalid date"});
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(grid()->textMatrix(1, ColBatch), QStringLiteral("z1,10"));
        QCOMPARE(grid()->textMatrix(1, ColExpiry), lastMonth);
        QVERIFY(!w->medgrid()->isVisible());
        QCOMPARE(grid()->col(), int(ColCst));
        QVERIFY(ed()->hasFocus());
    }

    void pickListAndDeletingTheOnlyLine()
    {
        ui::ScriptedMessages msgs;
        open();
        w->text2LostFocus();
        ed()->setText("a");
        key(Qt::Key_F1);
        QVERIFY(w->lvwDB()->isVisible());
        QCOMPARE(w->lvwDB()->model()->rowCount(), 1);
        QVERIFY(!w->cmd(2)->isEnabled());
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Press Enter to Select the Medicine/Esc to Exit"));
        ui::typeKey(w->lvwDB(), Qt::Key_Return);
        QCOMPARE(ed()->text(), QStringLiteral("A1"));
        QVERIFY(!w->lvwDB()->isVisible());
        ed()->setText("q");
        key(Qt::Key_F1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Invalid Medicine code. No Medicine exists with that Name. Please verify"));
        // The right mouse button on the only line empties it; the grid keeps one line.
        grid()->setTextMatrix(1, ColCode, "P1");
        msgs.answer({Answer::Yes});
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(msgs.lastText(), QStringLiteral("Do you want to Delete the Row?"));
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(1, ColCode), QString());
    }

    void discountNeedsAReason()
    {
        ui::ScriptedMessages msgs;
        open();
        w->Text1(0)->setText("110.00");
        w->Text1(1)->setText("12.5");
        w->text1LostFocus(1);
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("12.50"));
        QCOMPARE(w->grdamt()->text(), QStringLiteral("97.50"));
        w->txtRemarks()->setText("   ");
        QVERIFY(!w->txtRemarksValidate());
        QCOMPARE(msgs.lastText(), QStringLiteral("Please Enter the Reason for the Discount"));
        QCOMPARE(msgs.shown.last().title, QStringLiteral("Assitance-Tarvela"));
        w->Text1(1)->setText("0");
        QVERIFY(w->txtRemarksValidate());
    }

    // ------------------------------------------------------------ save, show, update, print, delete

    void cashSaleForANewCustomerWithReceipt()
    {
        printing::RecordedLaunches launches;
        report::RecordedRuns runs;
        ui::ScriptedMessages msgs;
        open();
        // Quick add (Yes, then its confirmation), the line, no more entries.
        msgs.answer({Answer::Yes, Answer::Ok, Answer::No});
        header("B", "Out-Patient", "mary", "Cash");
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("MARY (O) 41"));
        w->text2LostFocus();
        typeLine("P1", "p2,7", "5", "10");
        QVERIFY(w->cmd(1)->isEnabled());
        // Number, print Yes, receipt Yes.
        msgs.clear();
        msgs.answer({Answer::Ok, Answer::Yes, Answer::Yes});
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), (QStringList{"The Sale Invoice No. is B1", "Do you want to send the Invoice to the Printer?",
                                            "Do you want to recepit ?"}));
        QCOMPARE(msgs.shown[0].title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs[0].selectionFormula, QStringLiteral("{salemain.seriesno} = 'B1'"));
        QVERIFY(runs.runs[0].ok);
        QCOMPARE(launches.launches.size(), 1);
        QFile printed(printing::printFilePath());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(printed.readAll());
        QVERIFY(text.contains("MARY (O) 41"));
        QVERIFY(text.contains("105.00"));
        // The money receipt opened with the invoice number; then the window cleared itself.
        QCOMPARE(MoneyReceiptStandIn::shown, 1);
        QCOMPARE(MoneyReceiptStandIn::invoiceShown, QStringLiteral("B1"));
        QCOMPARE(grid()->textMatrix(1, ColCode), QString());
        QCOMPARE(w->Combo3()->currentText(), QStringLiteral("A"));
        QCOMPARE(w->Combo2()->currentText(), QStringLiteral("Cash"));
        QVERIFY(!w->cmd(1)->isEnabled());
        // The rows.
        QCOMPARE(m_db->scalar("select cusname || '|' || saltype || '|' || totamt || '|' || docname from salemain").toString(),
                 QStringLiteral("MARY (O) 41|Cash|105.0|DR RAO"));
        QCOMPARE(saletest::issues("P1", "p2", 7), 10.0);
        QCOMPARE(saletest::recpts("MARY (O) 41"), 105.0);
        QCOMPARE(m_db->scalar("select fldSeriesNo from tblSeriesB").toString(), QStringLiteral("B1"));
    }

    void creditSaleCutsAndOpensNoReceipt()
    {
        ui::ScriptedMessages msgs;
        open();
        msgs.answer({Answer::Yes}); // more entries
        header("A", "Others", "RAVI 40", "Credit");
        w->text2LostFocus();
        typeLine("P1", "p1,7", "", "3");
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid()->col(), int(ColCode));
        msgs.answer({Answer::No});
        typeLine("P1", "p1,7", "", "3"); // each line alone against the whole batch
        QCOMPARE(grid()->textMatrix(1, ColVat), QStringLiteral("0"));
        msgs.clear();
        msgs.answer({Answer::Ok, Answer::Ok, Answer::No, Answer::Yes});
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), (QStringList{"The Sale Invoice No. is A1",
                                            "Since the PARACETAMOL is less than the requested number, you can have only 1",
                                            "Do you want to send the Invoice to the Printer?", "Do you want to recepit ?"}));
        QCOMPARE(MoneyReceiptStandIn::shown, 0);
        QCOMPARE(m_db->scalar("select group_concat(qty, ',') from (select qty from salegrid order by id)").toString(),
                 QStringLiteral("3.0,1.0"));
        QCOMPARE(saletest::recpts("RAVI 40"), 40.0);
    }

    // The discount box takes figures only, so the invoice stores the
    // discount it shows: "1,5" typed is refused with its message at the
    // point (never 15, once read as 1, nor 1.5), what follows is not taken,
    // and a pasted "2x" is refused whole.
    void typedDiscountIsStoredAsShown()
    {
        ui::ScriptedMessages msgs;
        open();
        msgs.answer({Answer::No}); // no more entries
        header("A", "Others", "RAVI 40", "Credit");
        w->text2LostFocus();
        typeLine("P1", "p2,7", "", "3");
        QCOMPARE(fixture::pastedOver(w->Text1(1), "2x"), QStringLiteral("7.5"));
        QCOMPARE(fixture::typedInto(w->Text1(1), "1,5.255"), QStringLiteral("1"));
        QCOMPARE(msgs.lastText(), QLatin1String(ui::kCommaGroupsThousands));
        ui::typeText(w->Text1(1), ".25");
        w->text1LostFocus(1);
        QCOMPARE(w->grdamt()->text(), QStringLiteral("28.75"));
        w->txtRemarks()->setText("old customer");
        msgs.clear();
        msgs.answer({Answer::Ok, Answer::No, Answer::No});
        w->cmdClick(1);
        QCOMPARE(m_db->scalar("select totamt || '/' || discount from salemain").toString(), QStringLiteral("30.0/1.25"));
        QCOMPARE(saletest::recpts("RAVI 40"), 28.75);
    }

    // The quantity sold is a whole number: a point typed in its cell is
    // refused at once with a message, never dropped (so "1.5" is never 15)
    // and never rounded (1.5 once became 2 strips, 60.75, checked against the
    // stock as 1.5). The quantity the cell shows is the one checked against
    // the batch's stock and stored, with the amount the line shows.
    void quantityTakesWholeNumbersOnly()
    {
        const QString refused = QStringLiteral("Only a whole number is taken here. Please type it without a decimal point");
        saletest::addBatch(11, "Z1", "ZINC", "z7", 5, "09/2031", 20, 27);
        ui::ScriptedMessages msgs;
        open();
        header("A", "Others", "RAVI 40", "Credit");
        w->text2LostFocus();
        enter("z1");
        QCOMPARE(w->medgrid()->textMatrix(2, 0), QStringLiteral("z7,11"));
        w->medgrid()->setCurrent(2, 0);
        ui::typeKey(w->medgrid(), Qt::Key_Return);
        key(Qt::Key_Return);
        ed()->clear();
        ui::typeText(ed(), "12.5");
        key(Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColQty));
        msgs.clear();
        const auto typed = [this](const QString &text) {
            ed()->clear();
            ui::typeText(ed(), text);
            QCoreApplication::sendPostedEvents();
            return ed()->text();
        };
        QCOMPARE(typed("1.5"), QStringLiteral("1"));
        QCOMPARE(msgs.texts(), QStringList{refused});
        QCOMPARE(typed("0.5"), QStringLiteral("0"));
        QCOMPARE(typed("0.25"), QStringLiteral("0"));
        QCOMPARE(msgs.texts(), (QStringList{refused, refused, refused}));
        QCOMPARE(grid()->col(), int(ColQty));
        QCOMPARE(grid()->textMatrix(1, ColQty), QString());
        // The stock is checked against the figure shown.
        QCOMPARE(typed("6"), QStringLiteral("6"));
        key(Qt::Key_Return);
        QCOMPARE(msgs.lastText(), QStringLiteral("Not Enough of Stock to Sale. You have 5 Only"));
        msgs.clear();
        QCOMPARE(typed("1"), QStringLiteral("1"));
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("1"));
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("30.38"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("30.38"));
        msgs.answer({Answer::No});
        key(Qt::Key_Return);
        QVERIFY(msgs.shown.size() == 1 && msgs.lastText() == QStringLiteral("Do You Have More Entries ?"));
        msgs.clear();
        msgs.answer({Answer::Ok, Answer::No, Answer::No});
        w->cmdClick(1);
        QCOMPARE(msgs.texts().value(0), QStringLiteral("The Sale Invoice No. is A1"));
        QCOMPARE(m_db->count("salegrid"), 1);
        QCOMPARE(m_db->scalar("select qty from salegrid").toDouble(), 1.0);
        QCOMPARE(m_db->scalar("select amount from salegrid").toDouble(), 30.38);
        QCOMPARE(m_db->scalar("select \"others\" from salegrid").toDouble(), 12.5);
        QCOMPARE(m_db->scalar("select totamt from salemain").toDouble(), 30.38);
        QCOMPARE(saletest::issues("Z1", "z7", 11), 1.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 30.38);
    }

    // A stored line whose quantity has a fraction (written by another
    // program) is shown as stored; Enter in its cell refuses it with the
    // message, never rounding it, and UPDATE refuses the line with nothing
    // changed until a whole quantity is typed.
    void storedFractionOfAQuantityIsNeverRounded()
    {
        Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2)}, "Credit");
        QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        m_db->exec("update salegrid set qty = 0.5, amount = 5");
        m_db->exec("update purgrid set issues = 0.5 where batch = 'p2'");
        m_db->exec("update salemain set totamt = 5");
        m_db->exec("update customer set recpts = 5 where cusname = 'RAVI 40'");
        ui::ScriptedMessages msgs;
        open();
        w->showClick();
        w->Combo5()->setEditText("A1");
        w->combo5LostFocus();
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("0.5"));
        const QStringList before = fixture::rowTexts("select qty, amount from salegrid")
                                   + fixture::rowTexts("select issues from purgrid order by id")
                                   + fixture::rowTexts("select totamt from salemain");
        w->cellEditor()->open(1, ColQty);
        QCOMPARE(ed()->text(), QStringLiteral("0.5"));
        QVERIFY(msgs.shown.isEmpty());
        key(Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Only a whole number is taken here. Please type it without a decimal point")});
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("0.5"));
        QCOMPARE(grid()->col(), int(ColQty));
        msgs.clear();
        w->cmdClick(4);
        QCOMPARE(msgs.texts().value(0), QStringLiteral("The Quantity in the 1 Row is not a whole number. Verify"));
        QCOMPARE(grid()->col(), int(ColQty));
        QCOMPARE(fixture::rowTexts("select qty, amount from salegrid") + fixture::rowTexts("select issues from purgrid order by id")
                     + fixture::rowTexts("select totamt from salemain"),
                 before);
        QCOMPARE(saletest::recpts("RAVI 40"), 5.0);
    }

    void saveRefusals()
    {
        ui::ScriptedMessages msgs;
        open();
        header("A", "Others", "RAVI 40", "Credit");
        w->Combo1(2)->setEditText("");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Please fill in all the details"));
        QVERIFY(w->Combo3()->hasFocus());
        w->Combo1(2)->setEditText("DR RAO");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("The Medicine Code can not be Empty. Please Verify"));
        QVERIFY(w->Combo1(1)->hasFocus());
        // A complete line but a discount without a reason.
        const InvoiceLine l = saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2);
        for (int c = 1; c < ColCount; ++c)
            grid()->setTextMatrix(1, c, l.text(c));
        w->Text1(1)->setText("5");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Please Enter the Reason for the Discount"));
        // A typed name that was not added is no customer.
        w->Text1(1)->setText("0");
        w->Combo1(1)->setEditText("STRANGER");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Customer not found. Please Verify"));
        // A saved invoice's number is not saved again.
        w->Combo1(1)->setEditText("RAVI 40");
        w->Combo1(0)->setEditText("A5");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("The Sale Invoice is already saved. Use UPDATE to change it"));
        m_db->exec("insert into saleretmain (retno, invno) values (1, 'A5')");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Sales Return Exits, cannot modify the Sale Details"));
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid") + m_db->count("tblSeriesA"), 0);
        QCOMPARE(saletest::issues("P1", "p2", 7), 0.0);
    }

    void showUpdateAndDelete()
    {
        ui::ScriptedMessages msgs;
        // Invoice A1: 2 of p1 and 5 of p2, cash, with a discount.
        Invoice inv = saletest::invoice("A", "RAVI 40",
                                        {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 2),
                                         saletest::line("P1", "PARACETAMOL", "p2,7", 12.5, 5, 4)},
                                        "Cash", 5);
        QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        open();
        w->showClick();
        QVERIFY(w->Combo5()->isVisible());
        m_db->exec("insert into salemain (invno, seriesno) values (9, 'B4')");
        ui::typeKey(w->Combo5(), Qt::Key_F1);
        ui::typeKey(w->Combo5(), Qt::Key_F1);
        QCOMPARE(w->Combo5()->count(), 2);
        QCOMPARE(w->Combo5()->itemText(0), QStringLiteral("B4"));
        m_db->exec("delete from salemain where invno = 9");
        w->Combo5()->setEditText("a1");
        w->combo5LostFocus();
        QCOMPARE(w->Combo1(0)->currentText(), QStringLiteral("A1"));
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("RAVI 40"));
        QVERIFY(!w->Combo4()->isEnabled() && !w->Combo1(1)->isEnabled());
        QVERIFY(w->cmd(4)->isEnabled() && !w->cmd(1)->isEnabled() && !w->cmd(2)->isEnabled());
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid()->textMatrix(2, ColRate), QStringLiteral("12.5"));
        QCOMPARE(grid()->textMatrix(2, ColAmount), QStringLiteral("65.00"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("85.00"));
        QCOMPARE(w->grdamt()->text(), QStringLiteral("80.00"));
        QCOMPARE(w->Text4()->text(), QStringLiteral("82.50"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("2.50"));

        // A loaded line may take the batch's stock plus what the invoice holds of it: 2 + 2 left.
        w->cellEditor()->open(1, ColQty);
        enter("5");
        QCOMPARE(msgs.lastText(), QStringLiteral("Not Enough of Stock to Sale. You have 4 Only"));
        enter("4");
        QCOMPARE(grid()->textMatrix(1, ColAmount), QStringLiteral("40.00"));

        // Refused while a receipt exists.
        m_db->exec("insert into receipt (voucherno, invno, amount) values (1, 'A1', 5)");
        w->cmdClick(4);
        QCOMPARE(msgs.lastText(), QStringLiteral("CANNOT MODIFY THIS INVOICE"));
        QCOMPARE(saletest::issues("P1", "p1", 7), 2.0);
        m_db->exec("delete from receipt");

        // UPDATE: message, print Yes, receipt Yes opens the money receipt (cash, SAVE disabled).
        msgs.clear();
        msgs.answer({Answer::Ok, Answer::Yes, Answer::Yes});
        {
            printing::RecordedLaunches launches;
            report::RecordedRuns runs;
            w->cmdClick(4);
            QCOMPARE(runs.runs.size(), 1);
        }
        QCOMPARE(msgs.texts(), (QStringList{"RECORD HAS BEEN UPDATED", "Do you want to send the Invoice to the Printer?",
                                            "Do you want to recepit ?"}));
        QCOMPARE(MoneyReceiptStandIn::invoiceShown.toUpper(), QStringLiteral("A1"));
        QVERIFY(!w->cmd(4)->isEnabled());
        QVERIFY(!w->Combo5()->isVisible());
        QCOMPARE(saletest::issues("P1", "p1", 7), 4.0);
        QCOMPARE(saletest::issues("P1", "p2", 7), 5.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 105.0 - 5);
        QCOMPARE(m_db->scalar("select invno from salemain where seriesno = 'A1'").toInt(), 1);

        // DELETE: No changes nothing; Yes gives the stock back and logs it.
        msgs.answer({Answer::No});
        w->cmdClick(2);
        QCOMPARE(msgs.lastText(), QStringLiteral("Do you want to Delete the Sales Invoice A1 "));
        QCOMPARE(m_db->count("salemain"), 1);
        msgs.answer({Answer::Yes});
        w->cmdClick(2);
        QCOMPARE(m_db->count("salemain"), 0);
        QCOMPARE(saletest::issues("P1", "p1", 7), 0.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 0.0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SAL' and transid = 'A1'"), 1);
        // The window still shows the deleted invoice.
        QCOMPARE(grid()->textMatrix(1, ColCode), QStringLiteral("P1"));
        msgs.answer({Answer::Yes});
        w->cmdClick(2);
        QCOMPARE(msgs.lastText(), QStringLiteral("Sale invoice does not exist"));
    }

    // UPDATE of an invoice deleted since it was shown, here or on another
    // workstation: said to be gone, or deleted elsewhere (a try again could
    // never find it), nothing written, the window keeping what it shows.
    void updateOfAnInvoiceDeletedSinceShown_data()
    {
        QTest::addColumn<bool>("here");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted elsewhere") << false << doccore::changedElsewhereText();
        QTest::newRow("deleted here") << true << "Sale invoice does not exist";
    }
    void updateOfAnInvoiceDeletedSinceShown()
    {
        QFETCH(bool, here);
        QFETCH(QString, message);
        ui::ScriptedMessages msgs;
        openLoadedA1();
        if (here) {
            msgs.answer({Answer::Yes});
            w->cmdClick(2);
        } else {
            QCOMPARE(sales::remove("A1", "elsewhere").status, RemoveResult::Removed);
        }
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid"), 0);
        grid()->setTextMatrix(1, ColQty, "3");
        grid()->setTextMatrix(1, ColAmount, "30.00");
        msgs.clear();
        w->cmdClick(4);
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid"), 0);
        QCOMPARE(saletest::issues("P1", "p2", 7), 0.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 0.0);
        QVERIFY(w->isVisible());
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("3"));
    }

    // UPDATE of an invoice with money received against it says so first,
    // before any fault of the lines or the discount; nothing changes.
    void updateRefusedBeforeTheLineChecks()
    {
        ui::ScriptedMessages msgs;
        openLoadedA1();
        m_db->exec("insert into receipt (voucherno, invno, amount) values (1, 'A1', 5)");
        grid()->setTextMatrix(1, ColExpiry, QString());
        w->Text1(1)->setText("50");
        msgs.clear();
        w->cmdClick(4);
        QCOMPARE(msgs.texts(), QStringList{"CANNOT MODIFY THIS INVOICE"});
        QCOMPARE(m_db->scalar("select expiry from salegrid where sinvno = 'A1'").toString(), QStringLiteral("06/2031"));
        QCOMPARE(m_db->scalar("select discount from salemain where seriesno = 'A1'").toDouble(), 0.0);
    }

    // A discount above the total is refused at SAVE; nothing is written.
    void discountAboveTheTotalRefused()
    {
        ui::ScriptedMessages msgs;
        open();
        header("A", "Others", "RAVI 40", "Credit");
        const InvoiceLine l = saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2);
        for (int c = 1; c < ColCount; ++c)
            grid()->setTextMatrix(1, c, l.text(c));
        w->Text1(1)->setText("20.01");
        w->txtRemarks()->setText("regular");
        w->cmdClick(1);
        QCOMPARE(msgs.lastText(), QLatin1String(kDiscountAboveTotal));
        QCOMPARE(msgs.shown.last().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid") + m_db->count("tblSeriesA"), 0);
        QCOMPARE(saletest::recpts("RAVI 40"), 0.0);
        QCOMPARE(saletest::issues("P1", "p2", 7), 0.0);
        QCOMPARE(grid()->textMatrix(1, ColCode), QStringLiteral("P1"));
    }

    void updateDeclinedPrintClosesTheWindow()
    {
        ui::ScriptedMessages msgs;
        openLoadedA1();
        msgs.answer({Answer::Ok, Answer::No});
        w->cmdClick(4);
        QVERIFY(!ui::forms().isLoaded("allsales"));
        QCOMPARE(m_db->count("salegrid", "sinvno = 'A1'"), 1);
    }

    void printButtonOffersTheReceipt()
    {
        ui::ScriptedMessages msgs;
        printing::RecordedLaunches launches;
        report::RecordedRuns runs;
        open();
        // A new invoice: nothing selected, the receipt's Yes opens nothing, No closes the window.
        msgs.answer({Answer::Yes});
        w->printClick();
        QCOMPARE(runs.runs.last().selectionFormula, QStringLiteral("{salemain.seriesno} = 'New'"));
        QCOMPARE(MoneyReceiptStandIn::shown, 0);
        QVERIFY(ui::forms().isLoaded("allsales"));
        msgs.answer({Answer::No});
        w->printClick();
        QVERIFY(!ui::forms().isLoaded("allsales"));
    }

    void deleteOfANumberTyped_data()
    {
        QTest::addColumn<QString>("before");  // what the window did before the number was typed
        QTest::addColumn<QString>("referral"); // a row of another document naming A1
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: A1 is deleted
        QTest::newRow("opened") << "opened" << "" << "A1" << "";
        QTest::newRow("opened, lower case") << "opened" << "" << " a1 " << "";
        QTest::newRow("saved here") << "saved" << "" << "A1" << "";
        QTest::newRow("shown, refreshed, changed elsewhere") << "shown" << "" << "A1" << "";
        QTest::newRow("none stored") << "opened" << "" << "A7" << "Sale invoice does not exist";
        QTest::newRow("returned") << "opened" << "insert into saleretgrid (retno, billno, medcode, rqty) values (5, 'A1', 'P1', 1)"
                                  << "A1" << "Sales Return Exits for the Selected Slip. Cannot Delete";
        QTest::newRow("received") << "opened" << "insert into receipt (voucherno, invno, amount) values (2, 'A1', 5)"
                                  << "A1" << "Receipt Exits for the Selected Slip. Cannot Delete";
    }
    // The number typed in the number box (as after SHOW and UPDATE, the only
    // way to reach DELETE for a stored invoice) names the invoice stored
    // under it: deleted, or refused with its own reason and nothing changed.
    // Also when this window showed it before REFRESH and another workstation
    // changed it since: what was shown then is put away.
    void deleteOfANumberTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, referral);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        ui::ScriptedMessages msgs;
        printing::RecordedLaunches launches;
        report::RecordedRuns runs;
        if (before == QLatin1String("saved")) {
            open();
            header("A", "Others", "RAVI 40", "Credit");
            const InvoiceLine l = saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2);
            for (int c = 1; c < ColCount; ++c)
                grid()->setTextMatrix(1, c, l.text(c));
            msgs.answer({Answer::Ok, Answer::No, Answer::No});
            w->cmdClick(1);
            QCOMPARE(msgs.texts().first(), QStringLiteral("The Sale Invoice No. is A1"));
        } else if (before == QLatin1String("shown")) {
            openLoadedA1();
            w->cmdClick(0);
            changeA1Elsewhere();
        } else {
            Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p2,7", 10, 2)}, "Credit");
            QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
            open();
        }
        if (QTest::currentTestFailed())
            return;
        if (!referral.isEmpty())
            m_db->exec(referral);
        w->Combo1(0)->setEditText(typed);
        const QStringList before_ = fixture::tableRows();
        msgs.clear();
        msgs.answer({Answer::Yes});
        w->cmdClick(2);
        QStringList expected{QStringLiteral("Do you want to Delete the Sales Invoice %1 ").arg(typed)};
        if (!refusal.isEmpty())
            expected << refusal;
        QCOMPARE(msgs.texts(), expected);
        if (!refusal.isEmpty()) {
            QCOMPARE(fixture::tableRows(), before_);
            return;
        }
        QCOMPARE(m_db->count("salemain") + m_db->count("salegrid"), 0);
        QCOMPARE(saletest::issues("P1", "p2", 7), 0.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 0.0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SAL' and transid = 'A1' and logger = ?", {session::userName()}), 1);
    }

    // An invoice shown here and then changed on another workstation: DELETE
    // says so and deletes nothing (the other workstation's quantities, the
    // customer's total and the deletion log stay).
    void deleteOfAnInvoiceChangedElsewhere()
    {
        ui::ScriptedMessages msgs;
        openLoadedA1();
        changeA1Elsewhere();
        if (QTest::currentTestFailed())
            return;
        const QStringList before = fixture::tableRows();
        msgs.clear();
        msgs.answer({Answer::Yes});
        w->cmdClick(2);
        QCOMPARE(msgs.texts(), (QStringList{"Do you want to Delete the Sales Invoice A1 ", doccore::changedElsewhereText()}));
        QCOMPARE(fixture::tableRows(), before);
    }

    // An invoice shown here and then changed on another workstation: UPDATE
    // says so and replaces nothing; shown again, it is updated, and updated
    // once more straight after (the window keeps what its own update stored).
    void updateOfAnInvoiceChangedElsewhere()
    {
        ui::ScriptedMessages msgs;
        printing::RecordedLaunches launches;
        report::RecordedRuns runs;
        openLoadedA1();
        QVERIFY(focusOnCommand(4));
        changeA1Elsewhere();
        if (QTest::currentTestFailed())
            return;
        const QStringList before = fixture::tableRows();
        grid()->setTextMatrix(1, ColQty, "4");
        grid()->setTextMatrix(1, ColAmount, "40.00");
        msgs.clear();
        w->cmdClick(4);
        QCOMPARE(msgs.texts(), QStringList{doccore::changedElsewhereText()});
        QCOMPARE(fixture::tableRows(), before);
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("4"));

        // SHOW again: the other workstation's invoice, which this window may replace.
        w->showClick();
        w->Combo5()->setEditText("A1");
        w->combo5LostFocus();
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("3"));
        for (const char *qty : {"4", "5"}) {
            grid()->setTextMatrix(1, ColQty, qty);
            grid()->setTextMatrix(1, ColAmount, util::amount(10 * util::val(qty)));
            msgs.clear();
            msgs.answer({Answer::Ok, Answer::Yes, Answer::No});
            w->cmdClick(4);
            QCOMPARE(msgs.texts().value(0), QStringLiteral("RECORD HAS BEEN UPDATED"));
            QCOMPARE(saletest::issues("P1", "p2", 7), util::val(qty));
            QCOMPARE(saletest::recpts("RAVI 40"), 10 * util::val(qty));
        }
    }

    // Invoice A1 shown here, then changed or deleted on another workstation
    // (a second connection): DELETE (after its question) and UPDATE say so
    // and to show it again, with the cursor on SHOW; nothing is written
    // (rows, stock, the customer's total as they were) and the window keeps
    // what it shows. The file held by another workstation is still "Busy!
    // Try again", with nothing written, and the same command goes through
    // once the file is free.
    void shownInvoiceChangedElsewhere_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("command"); // 2 DELETE, 4 UPDATE
        for (const char *m : {"changed", "deleted", "held"})
            for (int c : {2, 4})
                QTest::addRow("%s, %s", m, c == 2 ? "DELETE" : "UPDATE") << QString(m) << c;
    }
    void shownInvoiceChangedElsewhere()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, command);
        ui::ScriptedMessages msgs;
        printing::RecordedLaunches launches;
        report::RecordedRuns runs;
        openLoadedA1();
        QVERIFY(focusOnCommand(command));
        if (meanwhile == "changed") {
            changeA1Elsewhere();
        } else if (meanwhile == "deleted") {
            {
                QSqlDatabase other = db::openConnection("workstation2", m_db->path());
                QCOMPARE(sales::remove("A1", "elsewhere", other).status, RemoveResult::Removed);
            }
            QSqlDatabase::removeDatabase("workstation2");
        }
        if (QTest::currentTestFailed())
            return;
        grid()->setTextMatrix(1, ColQty, "4");
        grid()->setTextMatrix(1, ColAmount, "40.00");
        const QStringList before = fixture::tableRows();
        msgs.clear();
        msgs.answer({Answer::Yes});
        QVERIFY(fixture::runHeldOrNot(meanwhile == "held", m_db->path(), [&] { w->cmdClick(command); }));
        QStringList expected;
        if (command == 2)
            expected << "Do you want to Delete the Sales Invoice A1 ";
        expected << (meanwhile == "held" ? QStringLiteral("Busy! Try again") : doccore::changedElsewhereText());
        QCOMPARE(msgs.texts(), expected);
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(fixture::tableRows(), before);
        QCOMPARE(grid()->textMatrix(1, ColQty), QStringLiteral("4"));
        if (meanwhile != "held") {
            QTRY_VERIFY(w->Cmdshow()->hasFocus());
            return;
        }
        msgs.clear();
        msgs.answer({command == 2 ? Answer::Yes : Answer::Ok, Answer::Yes, Answer::No});
        w->cmdClick(command);
        QCOMPARE(saletest::issues("P1", "p2", 7), command == 2 ? 0.0 : 4.0);
        QCOMPARE(m_db->count("salemain"), command == 2 ? 0 : 1);
    }
};

QTEST_MAIN(tst_allsales)
#include "tst_allsales.moc"
