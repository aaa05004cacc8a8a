// The purchase-return window as the user drives it: supplier and bill,
// picking the bill's lines, the cell editor's keys and messages, SAVE,
// bringing a return back and DELETE.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "fixture/waitprobe.h"
#include "platform/docoutcome.h"
#include "platform/flexgrid.h"
#include "platform/docwindow.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/navchecks.h"
#include "shell/shellkit.h"
#include "stock/purchret.h"
#include "stock/register_stock.h"
#include "stock/stockkit.h"

using namespace stock;
using namespace stocktest;

class tst_purchret : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchret> w;

    // Opens the window as the main window does: the supplier box filled
    // from outside, without raising the window's handlers.
    purchret *open()
    {
        w = ui::forms().formAs<purchret>(QStringLiteral("purchret"));
        {
            QComboBox *box = w->findChild<QComboBox *>(QStringLiteral("Combo1_1"));
            const QSignalBlocker block(box);
            box->clear();
            box->addItems(shell::purchaseSuppliers());
        }
        ui::forms().show(w, ui::ShowMode::Free);
        fixture::makeActive(w);
        return w;
    }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    ui::FlexGrid *pick() const { return w->medgrid(); }
    void key(QWidget *to, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::typeKey(to, k, m); }
    void enter(const QString &text)
    {
        ed()->setText(text);
        key(ed(), Qt::Key_Return);
    }
    // Supplier, then bill, each left with Enter: the bill's lines are listed
    // and the pick grid has the focus.
    void chooseBill(const QString &supplier, const QString &bill = QString())
    {
        w->Combo1(1)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText(supplier));
        key(w->Combo1(1), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(2));
        if (!bill.isEmpty())
            w->Combo1(2)->setEditText(bill);
        key(w->Combo1(2), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), pick());
    }
    // A return under the next free number of 5 PARACETAMOL of the batch of bill billno.
    static PurchaseReturn returnOf(const QString &supname, qint64 billno, const QString &batch,
                                   const QSqlDatabase &d = db::conn())
    {
        ReturnLine l{"P1", "PARACETAMOL", "10.00", "20", batch, "5", "50.00", "S"};
        PurchaseReturn r;
        r.retno = nextReturnNumber(d);
        r.date = "14/03/2025";
        r.supname = supname;
        r.billno = QString::number(billno);
        r.total = "50.00";
        r.lines = {l};
        return r;
    }
    // Chooses a saved return in the "Saved Return No." list: it is shown.
    void bringBack(const QString &retno)
    {
        const int i = w->cmbReturnNo()->findText(retno);
        QVERIFY(i > 0);
        w->cmbReturnNo()->setCurrentIndex(i);
        emit w->cmbReturnNo()->activated(i);
        QCOMPARE(w->Text2()->text(), retno);
    }
    // Picks the bill line whose name begins with letter and returns qty with reason.
    void pickLine(int letter, const QString &qty, const QString &reason)
    {
        key(pick(), letter);
        key(pick(), Qt::Key_Return);
        QCOMPARE(grid()->col(), int(RColRQty));
        enter(qty);
        key(ed(), Qt::Key_Return); // the amount
        enter(reason);
    }

    // A return of XYZ DRUGS's bill with qty of its PARACETAMOL line (or
    // PARACIP), no more lines, the total left with Enter: the tax box has
    // the focus.
    void oneLineToTheTaxBox(ui::ScriptedMessages &msgs, const QString &bill, const QString &qty)
    {
        open();
        chooseBill("XYZ DRUGS", bill);
        msgs.answer({ui::Answer::No});
        pickLine(Qt::Key_P, qty, "s");
        QTRY_COMPARE(QApplication::focusWidget(), w->Text1(0));
        key(w->Text1(0), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->Text1(1));
    }

private Q_SLOTS:
    void initTestCase() { stock::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        twoSupplierBills(*m_db);
        session::userName() = "clerk";
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // A supplier and its bill are chosen, two lines returned and saved, the
    // return brought back and deleted.
    void returnSavedShownAndDeleted()
    {
        ui::ScriptedMessages msgs;
        open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Purchase Return Information"));
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        QVERIFY(!w->Text2()->isEnabled());
        QCOMPARE(w->medt()->text(), util::dmy(QDate::currentDate()));
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("ABC PHARMA"));
        QVERIFY(pick()->isHidden());

        chooseBill("XYZ DRUGS");
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("17"));
        QCOMPARE(pick()->textMatrix(0, 0), QStringLiteral("Bill No. 17 's Details"));
        QCOMPARE(pick()->rows(), 4);
        QCOMPARE(pick()->textMatrix(3, 1), QStringLiteral("AMOXYCILLIN"));
        QCOMPARE(pick()->textMatrix(3, 2), QStringLiteral("4.50"));
        QCOMPARE(pick()->textMatrix(3, 3), QStringLiteral("12"));
        QCOMPARE(pick()->row(), 2);
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1"));

        pickLine(Qt::Key_P, "3", "s");
        QCOMPARE(msgs.lastText(), QStringLiteral("Do You Have More Entries ?"));
        QCOMPARE(grid()->textMatrix(1, RColAmount), QStringLiteral("30.00"));
        QCOMPARE(grid()->textMatrix(1, RColReason), QStringLiteral("S"));
        QVERIFY(pick()->isVisible());
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        msgs.answer({ui::Answer::No});
        pickLine(Qt::Key_A, "2", "damage");
        QCOMPARE(grid()->textMatrix(2, RColReason), QStringLiteral("P"));
        QVERIFY(ed()->isHidden());
        QTRY_COMPARE(QApplication::focusWidget(), w->Text1(0));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("39.00"));
        key(w->Text1(0), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->Text1(1));
        w->Text1(1)->setText("1.5");
        key(w->Text1(1), Qt::Key_Return);
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("1.50"));
        QCOMPARE(w->grdamt()->text(), QStringLiteral("40.50"));

        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList());
        QCOMPARE(m_db->count("purchretmain"), 1);
        QCOMPARE(m_db->count("purchretgrid", "retno = 1"), 2);
        QCOMPARE(counter("\"return\"", 17, "A1", "B7"), 2.0);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 40.5);
        // Refreshed for the next return.
        QCOMPARE(w->Text2()->text(), QStringLiteral("2"));
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(1, RColCode), QString());
        QCOMPARE(w->Text1(0)->text(), QString());
        QVERIFY(w->cmd(1)->isEnabled() && w->cmd(2)->isEnabled());

        // DELETE of the next free number: no saved return is shown, said
        // before anything is asked; nothing is deleted.
        msgs.clear();
        w->cmd(2)->click();
        QCOMPARE(msgs.texts(), QStringList{kNoReturnShown});
        QCOMPARE(m_db->count("purchretmain"), 1);
        QCOMPARE(m_db->count("deldet"), 0);

        // Brought back and deleted.
        const int i = w->cmbReturnNo()->findText("1");
        QVERIFY(i > 0);
        w->cmbReturnNo()->setCurrentIndex(i);
        emit w->cmbReturnNo()->activated(i);
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("XYZ DRUGS"));
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("17"));
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, RColName), QStringLiteral("AMOXYCILLIN"));
        QCOMPARE(w->grdamt()->text(), QStringLiteral("40.50"));
        QVERIFY(!w->cmd(1)->isEnabled());
        msgs.answer({ui::Answer::No});
        w->cmd(2)->click();
        QCOMPARE(m_db->count("purchretmain"), 1);
        msgs.answer({ui::Answer::Yes});
        w->cmd(2)->click();
        QCOMPARE(msgs.lastText(), QStringLiteral("Do you want to Delete the Purchase Return No. 1"));
        QCOMPARE(m_db->count("purchretmain"), 0);
        QCOMPARE(m_db->count("purchretgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PURR' and transid = '1'"), 1);
        QCOMPARE(counter("\"return\"", 17, "A1", "B7"), 0.0);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 0.0);
        QCOMPARE(w->Text2()->text(), QStringLiteral("1")); // the window keeps what it shows
        // A second DELETE: the return is deleted, none is shown; nothing asked.
        msgs.clear();
        w->cmd(2)->click();
        QCOMPARE(msgs.texts(), QStringList{kNoReturnShown});
        QCOMPARE(m_db->count("deldet"), 1);
    }

    // The tax box is part of the debit. Bill 7 charged 1.56 a strip (1.50
    // with CST 4); ten strips go back, 15.00: a hurried 500 in the tax box
    // is refused as the box is left with Enter and at SAVE, under the real
    // message box, the cursor back in the box each time and nothing stored;
    // the 0.60 of CST is stored as typed.
    // The saved returns' box: a blank first and chosen, then the numbers
    // newest first, a page of them read as the window opens; a number past
    // that page is still found (the list reads on to it) and brought back.
    void savedReturnsListedAPageAtATime()
    {
        ui::ScriptedMessages msgs;
        for (int n = 1; n <= 600; ++n)
            m_db->exec("insert into purchretmain (retno, supname, billno, retdt, totamt) values (?, 'XYZ DRUGS', 17, "
                       "'2025-03-14', 1)",
                       {n});
        open();
        QComboBox *box = w->cmbReturnNo();
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->itemText(0), QString());
        QCOMPARE(box->itemText(1), QStringLiteral("600"));
        QCOMPARE(box->itemText(2), QStringLiteral("599"));
        QVERIFY(box->count() > 2 && box->count() < 601);
        QCOMPARE(w->Text2()->text(), QStringLiteral("601"));
        bringBack("1");
        QCOMPARE(box->findText("1"), 600);
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("XYZ DRUGS"));
        QCOMPARE(msgs.texts(), QStringList());
    }

    void taxAboveChargeRefusedWithRealBox()
    {
        const QString refusal = "The Debit of Rs. 515.00 with the Tax Amount of Rs. 500.00 is more than the Rs. 15.60 "
                                "the Bill charged for the Returned Qty. of PARACIP Batch B9 (Rate 1.5, Vat.(%) 0): the "
                                "Bill was paid Rs. 156.00 for it and its Returns took Rs. 0.00. Please Verify the Tax "
                                "Amount";
        addBill(7, "XYZ DRUGS");
        addLine(7, "P7", "PARACIP", "B9", 1.5, 100);
        m_db->exec("update purgrid set cst = 4, amount = 156 where billno = 7");
        const double before = supplierReturn("XYZ DRUGS");
        ui::ScriptedMessages msgs;
        oneLineToTheTaxBox(msgs, "7", "10");
        QLineEdit *tax = w->Text1(1);
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("15.00"));
        {
            fixture::RealMessageBoxes boxes;
            ui::typeText(tax, "500");
            fixture::answerNextBox();
            key(tax, Qt::Key_Return);
            QVERIFY(fixture::boxesAnswered());
            QVERIFY(fixture::waitForFocus(tax));
            QCOMPARE(tax->text(), QStringLiteral("500"));
            // SAVE pressed while the box holds it: refused inside the save.
            tax->clear();
            w->cmd(1)->setFocus();
            QVERIFY(fixture::waitForFocus(w->cmd(1)));
            tax->setText("500");
            fixture::answerNextBox();
            w->cmd(1)->click();
            QVERIFY(fixture::boxesAnswered());
            QVERIFY(fixture::waitForFocus(tax));
            QCOMPARE(boxes.texts, (QStringList{refusal, refusal}));
        }
        QCOMPARE(m_db->count("purchretmain"), 0);
        QCOMPARE(supplierReturn("XYZ DRUGS"), before);
        msgs.clear();
        tax->selectAll();
        ui::typeText(tax, "0.60");
        key(tax, Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList());
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList());
        QCOMPARE(m_db->scalar("select taxamt from purchretmain").toDouble(), 0.6);
        QCOMPARE(supplierReturn("XYZ DRUGS"), before + 15.6);
    }

    // Alt+S typed in the tax box saves, as the SAVE button's letter says
    // (the box's figure rule never sees the letter); the stored return is
    // what the window showed: 5 of bill 17 at 10, a tax of 1.50.
    void altSInTheTaxBoxSaves()
    {
        ui::ScriptedMessages msgs;
        oneLineToTheTaxBox(msgs, "17", "5");
        QLineEdit *tax = w->Text1(1);
        ui::typeText(tax, "1.50");
        msgs.clear();
        QTest::keyClick(tax, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(m_db->count("purchretmain"), 1);
        QCOMPARE(msgs.texts(), QStringList());
        QSqlQuery q = db::exec("select totamt, taxamt from purchretmain");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 50.0);
        QCOMPARE(q.value(1).toDouble(), 1.5);
        QCOMPARE(supplierReturn("XYZ DRUGS"), 51.5);
    }

    // The pick grid shows a bill's rate rounded to the paisa; the line
    // taken from it carries the rate as the bill stores it, and debits
    // what the bill charged: 1000 at 0.125 is 125, never 130.
    void aLineCarriesTheRateAsStored()
    {
        addBill(7, "XYZ DRUGS");
        addLine(7, "P7", "PARACIP", "B9", 0.125, 1000);
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS", "7");
        QCOMPARE(pick()->textMatrix(2, 2), QStringLiteral("0.13"));
        msgs.answer({ui::Answer::No});
        pickLine(Qt::Key_P, "1000", "s");
        QCOMPARE(grid()->textMatrix(1, RColRate), QStringLiteral("0.125"));
        QCOMPARE(grid()->textMatrix(1, RColAmount), QStringLiteral("125.00"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("125.00"));
        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList());
        QSqlQuery q = db::exec("select prate, amount from purchretgrid");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.125);
        QCOMPARE(q.value(1).toDouble(), 125.0);
    }

    void editorKeysAndMessages()
    {
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        key(pick(), Qt::Key_Return);
        // More than the stock is refused, the editor emptied.
        enter("21");
        QCOMPARE(msgs.lastText(), QStringLiteral("Returning Qty. is Greater than Purchased Qty. Please Verify"));
        QCOMPARE(ed()->text(), QString());
        QCOMPARE(grid()->col(), int(RColRQty));
        QCOMPARE(grid()->textMatrix(1, RColRQty), QString());
        // Letters never reach the quantity, and a minus is refused with a
        // message, nothing typed after it taken; it is given back in whole
        // units, so a point is refused with a message (never dropped, never
        // rounded) and the quantity typed again.
        ui::typeText(ed(), "-2a.6");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ed()->text(), QString());
        QCOMPARE(msgs.lastText(), QLatin1String(ui::kNoNegativeFigure));
        ui::typeText(ed(), "2a.6");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ed()->text(), QStringLiteral("2"));
        QCOMPARE(msgs.lastText(),
                 QStringLiteral("Only a whole number is taken here. Please type it without a decimal point"));
        ed()->clear();
        ui::typeText(ed(), "3");
        key(ed(), Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, RColRQty), QStringLiteral("3"));
        QCOMPARE(grid()->textMatrix(1, RColAmount), QStringLiteral("30.00"));
        QCOMPARE(grid()->col(), int(RColAmount));
        // Zero on the arrows.
        key(ed(), Qt::Key_Left);
        QCOMPARE(grid()->col(), int(RColRQty));
        ed()->setText("0");
        msgs.clear();
        key(ed(), Qt::Key_Right);
        QCOMPARE(msgs.texts(), QStringList{"Return Qty. Can not be Zero"});
        QCOMPARE(grid()->col(), int(RColRQty));
        enter("20"); // all of the stock is accepted
        QCOMPARE(grid()->textMatrix(1, RColRQty), QStringLiteral("20"));
        key(ed(), Qt::Key_Right);
        key(ed(), Qt::Key_Right); // nothing beyond the reason
        QCOMPARE(grid()->col(), int(RColReason));
        // The line check on the reason: a line without its batch.
        grid()->setTextMatrix(1, RColBatch, QString());
        msgs.clear();
        enter("e");
        QCOMPARE(msgs.texts(), QStringList{"Error in Medicine Batch"});
        QCOMPARE(grid()->col(), int(RColBatch));
        QVERIFY(ed()->isReadOnly());
        // Left from the name shows the pick grid; another bill line there
        // replaces the line's bill columns and keeps the quantity.
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        QVERIFY(pick()->isVisible());
        key(pick(), Qt::Key_A);
        key(pick(), Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, RColCode), QStringLiteral("A1"));
        QCOMPARE(grid()->textMatrix(1, RColBatch), QStringLiteral("B7"));
        QCOMPARE(grid()->textMatrix(1, RColRQty), QStringLiteral("20"));
        // A key that begins no name leaves the last line current.
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(ed(), Qt::Key_Left);
        key(pick(), Qt::Key_Z);
        QCOMPARE(pick()->row(), 3);
        // The arrows move through the lines, never onto the headings.
        key(pick(), Qt::Key_Up);
        QCOMPARE(pick()->row(), 2);
        key(pick(), Qt::Key_Up);
        QCOMPARE(pick()->row(), 2);
    }

    void pickingTheSameMedicineAgain()
    {
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        pickLine(Qt::Key_P, "1", "p");
        QCOMPARE(grid()->rows(), 3);
        // The same medicine again: the empty last line goes, line 1 is current.
        key(pick(), Qt::Key_P);
        key(pick(), Qt::Key_Return);
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), int(RColRQty));
    }

    void deletingLines()
    {
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        pickLine(Qt::Key_P, "1", "p");
        pickLine(Qt::Key_A, "2", "p");
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("19.00"));
        msgs.answer({ui::Answer::Yes});
        grid()->setCurrent(1, RColReason);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(msgs.lastText(), QStringLiteral("Do you want to Delete the Row?"));
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(1, RColCode), QStringLiteral("A1"));
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("9.00")); // the total follows
        // The only filled line emptied: the pick grid comes back.
        msgs.answer({ui::Answer::Yes, ui::Answer::Yes});
        grid()->setCurrent(2, RColReason);
        QTest::mouseClick(ed(), Qt::RightButton);
        grid()->setCurrent(1, RColReason);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(1, RColCode), QString());
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1"));
        QVERIFY(pick()->isVisible());
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("0.00"));
    }

    void saveChecks()
    {
        ui::ScriptedMessages msgs;
        open();
        // Nothing picked: the code check sends the focus to the supplier box.
        w->cmd(1)->click();
        QCOMPARE(msgs.lastText(), QStringLiteral("The Medicine Code can not be Empty. Please Verify"));
        QCOMPARE(msgs.shown.last().title, QStringLiteral("ASSISTANCE"));
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        // A zero quantity on line 2: the editor over that cell.
        chooseBill("XYZ DRUGS");
        pickLine(Qt::Key_P, "1", "p");
        msgs.answer({ui::Answer::No});
        pickLine(Qt::Key_A, "2", "p");
        grid()->setTextMatrix(2, RColRQty, "0");
        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList{"The Return Qty. in the 2 Row is 0. Verify"});
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), int(RColRQty));
        QVERIFY(ed()->isVisible());
        QCOMPARE(m_db->count("purchretmain"), 0);
        // A date that is not a date.
        grid()->setTextMatrix(2, RColRQty, "2");
        w->medt()->setText("31/13/2025");
        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList{"Invalid Return Date. Please Verify"});
        QTRY_COMPARE(QApplication::focusWidget(), w->medt());
        // The number taken meanwhile: Busy, the next number shown, then saved.
        w->medt()->setText("14/03/2025");
        m_db->exec("insert into purchretmain (retno, supname) values (1, 'ABC PHARMA')");
        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList{"Busy! Try again"});
        QCOMPARE(w->Text2()->text(), QStringLiteral("2"));
        QCOMPARE(m_db->count("purchretgrid"), 0);
        w->cmd(1)->click();
        QCOMPARE(m_db->count("purchretgrid", "retno = 2"), 2);
    }

    // The main window fills the supplier box, sorted, each time it opens the window.
    void openedFromTheMainWindow()
    {
        ui::ScriptedMessages msgs;
        m_db->addUserAllRights("clerk", "secret");
        shell::registerWindows();
        stock::registerWindows();
        shell::brelune *main = shellkit::logIn("clerk");
        QVERIFY(main);
        main->menuCommand(QStringLiteral("purret"));
        w = qobject_cast<purchret *>(ui::forms().loaded(QStringLiteral("purchret")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->Combo1(1)->count(), 2);
        QCOMPARE(w->Combo1(1)->itemText(0), QStringLiteral("ABC PHARMA"));
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        m_db->exec("update purmain set supname = 'AAA LABS' where billno = 18");
        main->menuCommand(QStringLiteral("purret"));
        QCOMPARE(ui::forms().loaded(QStringLiteral("purchret")), w.data());
        QCOMPARE(w->Combo1(1)->itemText(0), QStringLiteral("AAA LABS"));
        QCOMPARE(msgs.texts(), QStringList());
        shellkit::logOutQuietly(m_db->path());
    }

    // The lines of a return stay on the bill they were picked from. A second
    // bill of the same supplier, 19, holds the same medicine and batch as 17.
    void linesStayOnTheirBill_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("letGo");
        QTest::newRow("bill box, kept") << "bill" << false;
        QTest::newRow("bill box, let go") << "bill" << true;
        QTest::newRow("supplier box, kept") << "supplier" << false;
        QTest::newRow("supplier box, let go") << "supplier" << true;
        QTest::newRow("bill typed, saved at once") << "typed" << false;
    }
    void linesStayOnTheirBill()
    {
        QFETCH(QString, change);
        QFETCH(bool, letGo);
        addBill(19, "XYZ DRUGS");
        addLine(19, "P1", "PARACETAMOL", "B1", 10, 20);
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("17"));
        msgs.answer({ui::Answer::No}); // no more entries
        pickLine(Qt::Key_P, "3", "e");
        QCOMPARE(grid()->textMatrix(1, RColCode), QStringLiteral("P1"));
        msgs.clear();
        const QString question =
            "The Lines taken from the Purchase Bill 17 will be cleared. Do you want to change the Purchase Bill ?";
        if (change == "typed") {
            // The bill box changed and SAVE pressed before the box was left.
            w->Combo1(2)->setEditText("19");
            w->cmdClick(1);
            QCOMPARE(msgs.texts(),
                     QStringList{"The Medicine in the 1 Row was picked from the Purchase Bill 17, not from 19. Please Verify"});
            QCOMPARE(m_db->count("purchretmain"), 0);
            QCOMPARE(counter("\"return\"", 17, "P1", "B1") + counter("\"return\"", 19, "P1", "B1"), 0.0);
            return;
        }
        msgs.answer({letGo ? ui::Answer::Yes : ui::Answer::No});
        if (change == "bill") {
            w->Combo1(2)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(2));
            w->Combo1(2)->setEditText("19");
            key(w->Combo1(2), Qt::Key_Return);
        } else {
            w->Combo1(1)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
            w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText("ABC PHARMA"));
            key(w->Combo1(1), Qt::Key_Return);
        }
        QCOMPARE(msgs.texts(), QStringList{question});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("KELTO-TARVELHA"));
        if (letGo) {
            // The lines are gone; the new bill's lines are to be picked.
            QCOMPARE(grid()->rows(), 2);
            QCOMPARE(grid()->textMatrix(1, RColCode), QString());
            QCOMPARE(w->Text1(0)->text(), QString());
            QCOMPARE(w->Combo1(2)->currentText(), change == "bill" ? QStringLiteral("19") : QStringLiteral("18"));
            return;
        }
        // Kept: the boxes name the lines' supplier and bill again.
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("XYZ DRUGS"));
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("17"));
        QCOMPARE(grid()->textMatrix(1, RColCode), QStringLiteral("P1"));
        QCOMPARE(grid()->textMatrix(1, RColRQty), QStringLiteral("3"));
        msgs.clear();
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), QStringList());
        QCOMPARE(m_db->scalar("select billno from purchretmain").toString(), QStringLiteral("17"));
        QCOMPARE(counter("\"return\"", 17, "P1", "B1"), 3.0);
        QCOMPARE(counter("\"return\"", 19, "P1", "B1"), 0.0);
    }

    // Leaving the supplier box with Shift+Tab keeps the bill list; Tab reloads it.
    void shiftKeepsTheBillList()
    {
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        w->Combo1(1)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText("ABC PHARMA"));
        key(w->Combo1(1), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w->comboShiftFlag());
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("17"));
        w->Combo1(1)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        key(w->Combo1(1), Qt::Key_Tab);
        QCOMPARE(w->Combo1(2)->currentText(), QStringLiteral("18"));
    }

    // Another workstation holds the file while writing it out: SAVE waits
    // once and says "Busy! Try again" as every save does, with nothing
    // written and the number box keeping its number; the next SAVE, once the
    // file is free, stores the return under that number.
    void heldFileIsOneWaitThenTheNextSaveStores()
    {
        ui::ScriptedMessages msgs;
        open();
        chooseBill("XYZ DRUGS");
        msgs.answer({ui::Answer::No}); // no more entries
        pickLine(Qt::Key_P, "1", "p");
        w->medt()->setText("14/03/2025");
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        msgs.clear();
        {
            fixture::HeldFile held(m_db->path());
            QVERIFY(held.held());
            fixture::BusyWaits waits;
            w->cmd(1)->click();
            QCOMPARE(msgs.texts(), QStringList{"Busy! Try again"});
            QCOMPARE(waits.count(), 1);
        }
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        QCOMPARE(m_db->count("purchretmain"), 0);
        QCOMPARE(m_db->count("purchretgrid"), 0);
        msgs.clear();
        w->cmd(1)->click();
        QCOMPARE(msgs.texts(), QStringList());
        QCOMPARE(m_db->count("purchretmain", "retno = 1"), 1);
        QCOMPARE(m_db->count("purchretgrid", "retno = 1"), 1);
    }

    // A return brought back here, then deleted on another workstation (and
    // its number taken again by a return to the other supplier): DELETE says
    // so, and nothing of the database changes.
    void deleteOfAReturnGoneOrReplaced_data()
    {
        QTest::addColumn<bool>("reused");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone") << false << doccore::changedElsewhereText();
        QTest::newRow("reused") << true << doccore::changedElsewhereText();
    }
    void deleteOfAReturnGoneOrReplaced()
    {
        QFETCH(bool, reused);
        QFETCH(QString, message);
        QCOMPARE(save(returnOf("XYZ DRUGS", 17, "B1")).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        open();
        bringBack("1");
        QCOMPARE(stock::remove(1, "elsewhere").status, RemoveResult::Removed);
        if (reused)
            QCOMPARE(save(returnOf("ABC PHARMA", 18, "C1")).retno, qint64(1));
        const QStringList before = fixture::tableRows();
        msgs.answer({ui::Answer::Yes});
        w->cmd(2)->click();
        QCOMPARE(msgs.texts(), (QStringList{"Do you want to Delete the Purchase Return No. 1", message}));
        QCOMPARE(fixture::tableRows(), before);
    }

    // Return 1 brought back here, then deleted on another workstation and
    // its number taken by a return to the other supplier: DELETE (after its
    // question) says so, nothing is written, the saved returns are listed
    // as stored now and the cursor is in that list, to bring it back again.
    // The file held by another workstation is still "Busy! Try again":
    // nothing written, and DELETE goes through once the file is free.
    void deleteOfAShownReturnReplacedOrHeld_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("replaced elsewhere") << false;
        QTest::newRow("file held") << true;
    }
    void deleteOfAShownReturnReplacedOrHeld()
    {
        QFETCH(bool, held);
        QCOMPARE(save(returnOf("XYZ DRUGS", 17, "B1")).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        open();
        bringBack("1");
        if (!held) {
            {
                QSqlDatabase other = db::openConnection("workstation2", m_db->path());
                QCOMPARE(stock::remove(1, "elsewhere", other).status, RemoveResult::Removed);
                QCOMPARE(save(returnOf("ABC PHARMA", 18, "C1", other), other).retno, qint64(1));
            }
            QSqlDatabase::removeDatabase("workstation2");
        }
        const QStringList before = fixture::tableRows();
        msgs.answer({ui::Answer::Yes});
        QVERIFY(fixture::runHeldOrNot(held, m_db->path(), [&] { w->cmd(2)->click(); }));
        QCOMPARE(msgs.texts(), (QStringList{"Do you want to Delete the Purchase Return No. 1",
                                            held ? QStringLiteral("Busy! Try again") : doccore::changedElsewhereText()}));
        QCOMPARE(msgs.shown.last().title, QString());
        QCOMPARE(msgs.shown.last().icon, ui::Icon::None);
        QCOMPARE(fixture::tableRows(), before);
        if (!held) {
            QTRY_VERIFY(w->cmbReturnNo()->hasFocus());
            QCOMPARE(w->cmbReturnNo()->count(), 2); // the blank entry and 1, ABC PHARMA's now
            return;
        }
        msgs.answer({ui::Answer::Yes});
        w->cmd(2)->click();
        QCOMPARE(m_db->count("purchretmain") + m_db->count("purchretgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PURR'"), 1);
    }
};

QTEST_MAIN(tst_purchret)
#include "tst_purchret.moc"
