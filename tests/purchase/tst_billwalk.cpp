// The wholesale-rate bill (`purchbill2`) and the bill without excise
// (`purbill3`) walked as the purchase clerk walks them, with the real
// message boxes: each box takes the activation away, and after it the cursor
// must stand where the window sends it.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cmath>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/docwindow.h"
#include "platform/docoutcome.h"
#include "purchase/walkkit.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"
#include "masters/register_masters.h"

using namespace purchase;

using namespace walk;

class tst_billwalk : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<purchbill> w;
    // A printed bill goes to a recorded print program, not a real one.
    printing::RecordedLaunches m_launches;

    // Types text into the editor and presses Enter.
    void enter(const QString &text)
    {
        w->GTxt()->selectAll();
        typeText(text);
        press(Qt::Key_Return);
    }
    // From the name cell: name, the six numbers, the amount, S.MRP, W/S rate
    // or excise, discount, the two VAT amounts; the editor then stands on the batch.
    void typeLineToBatch(const QString &name, const QString &rate)
    {
        enter(name);
        QCOMPARE(w->msfl()->col(), int(ColRate));
        for (const QString &t : {rate, QString("10"), QString("0"), QString("2"), QString("1"), QString("5")})
            enter(t);
        press(Qt::Key_Return);
        for (const QString &t : {QString("12"), QString("8"), QString("0")})
            enter(t);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(ColBatch));
    }

    // Enter through the date, the supplier and the reference number: the
    // cursor in the name cell of line 1.
    void throughTheHeader()
    {
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->msfl()->col(), int(ColName));
    }

    // SHOW of bill n typed from the cursor in the number box, then UPDATE
    // answered as told and Yes to print: the form emptied, the number kept in
    // its box, the cursor on UPDATE.
    void showUpdateAndPrint(WalkBoxes &boxes, const QString &n)
    {
        if (focused() != w->Text3()) {
            QVERIFY(focusOn(w->cmd(4)));
            press(Qt::Key_Return);
        }
        QCOMPARE(focused(), w->Text3());
        w->Text3()->selectAll();
        typeText(n);
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL"));
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(5)));
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        // The supplier box was locked with the shown bill as the print
        // question sent the cursor there: it stays on UPDATE.
        QVERIFY(answeredThenFocus(w->cmd(5)));
        QCOMPARE(boxes.seen, (QStringList{shown("RECORD HAS BEEN UPDATED", "KELTO-TARVELA", ui::Icon::Information),
                                          shown("Do you want to send the Invoice to the Printer?", "Assitance-Tarvela",
                                                ui::Icon::Information)}));
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString());
        QCOMPARE(w->Text3()->text(), n);
        QVERIFY(w->cmd(2)->isEnabled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        purchase::registerWindows();
        masters::registerWindows();
    }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        billtest::stockBillDatabase(*m_db);
        session::gridEditFlag() = "YES";
    }
    void cleanup()
    {
        billtest::unloadWindows();
        m_db.reset();
    }

    void lineEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("footer"); // where the cursor goes when the lines end
        QTest::addColumn<QStringList>("footerWalk"); // Enter from there on
        QTest::newRow("purchbill2") << "purchbill2" << "Text1_0"
                                    << QStringList{"Text4", "Text1_2", "Text1_3", "Text6", "Text1_1", "cmbPurchaseType",
                                                   "cmd_1"};
        QTest::newRow("purbill3") << "purbill3" << "Text5"
                                  << QStringList{"Text1_2", "Text7", "Text1_3", "Text6", "Text1_1", "cmbPurchaseType",
                                                 "cmd_1"};
    }
    // The header and a line typed by the keyboard, each refusal followed by
    // the cursor where the window sends it, and the end of the lines.
    void lineEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, footer);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        QCOMPARE(focused(), w->medt());
        QCOMPARE(w->medt()->selectedText(), w->medt()->text());
        // An impossible date: refused, emptied, the cursor kept.
        w->medt()->selectAll();
        typeText("31022027");
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->medt()));
        QCOMPARE(boxes.seen, QStringList{shown("Invalid date", ui::applicationTitle(), ui::Icon::None)});
        QCOMPARE(w->medt()->displayText(), QString("  /  /    "));
        typeText("10052027");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Combo1());
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text2());
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->msfl()->col(), int(ColName));

        // A name not in the medicines, not added: its refusal, both cells
        // empty and the editor one column on.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox();
        enter("NOSUCH");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, (QStringList{shown("New Medicine? Want to add a new medicine ", "KELTO-TARVELHA", ui::Icon::None),
                                          shown("Invalid medicine code", "KELTO-TARVELHA", ui::Icon::Critical)}));
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString());
        QCOMPARE(w->msfl()->col(), int(ColRate));
        press(Qt::Key_Left);
        QCOMPARE(w->msfl()->col(), int(ColName));

        typeLineToBatch("PARACETAMOL", "10");
        struct Step {
            QString typed;
            QString message;
            QString title;
            int col;
        };
        const QList<Step> steps = {
            {"", "Batch can not Empty", "Empty Batch", ColBatch},
            {"ab12", "", "", ColExpiry},
            {"", "Expiry Date can not Empty", "Empty Expiry Date", ColExpiry},
            {"13/2027", "Invalid Date. Enter in MM/YYYY format", "Invalid Expiry Date", ColExpiry},
            {"04/2027", "Invalid Expiry Date. Medcine is expired as on date", "Invalid Expiry Date", ColExpiry},
        };
        for (const Step &s : steps) {
            boxes.seen.clear();
            if (!s.message.isEmpty())
                fixture::answerNextBox();
            w->GTxt()->clear();
            enter(s.typed);
            if (!s.message.isEmpty()) {
                QVERIFY2(answeredThenFocus(w->GTxt()), qPrintable(s.message));
                QCOMPARE(boxes.seen, QStringList{shown(s.message, s.title, ui::Icon::Critical)});
            } else {
                QCOMPARE(focused(), w->GTxt());
            }
            QCOMPARE(w->msfl()->col(), s.col);
            QVERIFY(w->GTxt()->isVisible());
        }
        // The line is complete: one more line, its hint, the cursor in its name cell.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        enter("05/2027");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, (QStringList{shown("Do You Have More Entries ?", "ASSIST", ui::Icon::None),
                                          shown("PRESS F1 TO GET THE LIST OF MEDICINES", "KELTO-TARVELA", ui::Icon::None)}));
        QCOMPARE(w->msfl()->row(), 2);
        QCOMPARE(w->msfl()->col(), int(ColName));
        // The same batch on a second line of the same medicine.
        typeLineToBatch("PARACETAMOL", "10");
        boxes.seen.clear();
        fixture::answerNextBox();
        enter("AB12");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Duplicate Batch for PARACETAMOL", "KELTO-TARVELHA", ui::Icon::Critical)});
        QCOMPARE(w->GTxt()->text(), QString());
        QCOMPARE(w->msfl()->col(), int(ColBatch));
        enter("ab13");
        // The last line ended: no more lines, the cursor in the footer.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        enter("06/2028");
        QVERIFY(answeredThenFocus(w->findChild<QWidget *>(footer)));
        QVERIFY(!w->GTxt()->isVisible());
        // Enter walks the footer as Tab does, to SAVE.
        QStringList walked;
        for (int i = 0; i < 12 && focused() != w->cmd(1); ++i) {
            press(Qt::Key_Return);
            walked << (focused() ? focused()->objectName() : QString("none"));
        }
        QTEST(walked, "footerWalk");
    }

    void editorKeys_data() { lineEntry_data(); }
    // Right on a blank name or batch, F1 finding nothing, and Esc deleting
    // lines: the cursor after each box.
    void editorKeys()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        throughTheHeader();
        // Right on the blank name.
        fixture::answerNextBox();
        press(Qt::Key_Right);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Medicine Name Can not Be Empty", "ERROR", ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(ColName));
        // F1 with a beginning no name has: two refusals, then the editor one column on.
        boxes.seen.clear();
        typeText("ZZ");
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox();
        press(Qt::Key_F1);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen.size(), 3);
        QCOMPARE(boxes.seen.first(), shown("No medicine by that name", "KELTO-TARVELHA", ui::Icon::Critical));
        QVERIFY(!w->LvwDB()->isVisible());
        // A line up to its batch; Right on the blank batch.
        press(Qt::Key_Left);
        QCOMPARE(w->msfl()->col(), int(ColName));
        typeLineToBatch("PARACETAMOL", "10");
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Right);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Batch Can not Be Empty", "ERROR", ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(ColBatch));
        enter("b1");
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        enter("06/2028");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(w->msfl()->rows(), 3);
        // Esc on the new line 2, declined: nothing goes.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Escape);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to Delete the Row?", "DELETE", ui::Icon::None)});
        QCOMPARE(w->msfl()->rows(), 3);
        // Accepted: line 2 goes, the editor on the last line's expiry.
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Escape);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(w->msfl()->rows(), 2);
        QCOMPARE(w->msfl()->row(), 1);
        QCOMPARE(w->msfl()->col(), int(ColExpiry));
        QCOMPARE(w->msfl()->textMatrix(1, ColBatch), QString("b1"));
        QVERIFY(w->GTxt()->isVisible());
    }

    void numberedLinesAndTheVatCell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vatLeft"); // "12.36" typed in the VAT cell, then Left
        QTest::newRow("purchbill2") << "purchbill2" << "12.4";
        QTest::newRow("purbill3") << "purbill3" << "12.3";
    }
    // Two lines keyed in carry their numbers, the third still being keyed
    // in none; a click on the first line's VAT cell, a figure typed there
    // and Left; then Esc deletes the first line and the lines below move up
    // numbered one less.
    void numberedLinesAndTheVatCell()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        throughTheHeader();
        const QList<QPair<QString, QString>> lines = {{"PARACETAMOL", "b1"}, {"AMOXYCILLIN", "a1"}};
        for (const auto &[medicine, batch] : lines) {
            typeLineToBatch(medicine, "10");
            enter(batch);
            fixture::answerNextBox(QMessageBox::Yes);
            fixture::answerNextBox();
            enter("06/2028");
            QVERIFY(answeredThenFocus(w->GTxt()));
        }
        auto numbers = [this] {
            QStringList out;
            for (int r = 1; r < w->msfl()->rows(); ++r)
                out << w->msfl()->textMatrix(r, 0);
            return out;
        };
        QCOMPARE(numbers(), (QStringList{"1", "2", ""}));

        const QModelIndex vat = w->msfl()->model()->index(1, ColVat);
        w->msfl()->scrollTo(vat);
        QTest::mouseClick(w->msfl()->viewport(), Qt::LeftButton, {}, w->msfl()->visualRect(vat).center());
        QVERIFY(fixture::waitForFocus(w->GTxt()));
        QCOMPARE(w->msfl()->row(), 1);
        QCOMPARE(w->msfl()->col(), int(ColVat));
        w->GTxt()->selectAll();
        typeText("12.36");
        press(Qt::Key_Left);
        QTEST(w->msfl()->textMatrix(1, ColVat), "vatLeft");
        QCOMPARE(w->msfl()->col(), int(ColVat));

        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Escape);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to Delete the Row?", "DELETE", ui::Icon::None)});
        QCOMPARE(numbers(), (QStringList{"1", ""}));
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("AMOXYCILLIN"));
        QCOMPARE(w->msfl()->row(), 2);
        QCOMPARE(w->msfl()->col(), int(ColExpiry));
    }

    void onlyLine_data() { lineEntry_data(); }
    // Deleting the only line of a new bill leaves no line and the editor
    // where it was (the number box is locked); what is typed into it then
    // writes nothing: the grid's heading stays, and a bill number that is
    // not whole is refused.
    void onlyLine()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        QStringList heading;
        for (int c = 0; c < w->msfl()->cols(); ++c)
            heading << w->msfl()->textMatrix(0, c);
        throughTheHeader();
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Escape);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(w->msfl()->rows(), 1);
        QVERIFY(!w->Text3()->isEnabled());
        // Typed into the editor: a name, the keys of a line, F1.
        boxes.seen.clear();
        typeText("PARACETAMOL");
        for (int k : {Qt::Key_Return, Qt::Key_Right, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_F1})
            press(k);
        QStringList after;
        for (int c = 0; c < w->msfl()->cols(); ++c)
            after << w->msfl()->textMatrix(0, c);
        QCOMPARE(after, heading);
        QCOMPARE(w->msfl()->rows(), 1);
        QVERIFY(!w->LvwDB()->isVisible());
        QCOMPARE(boxes.seen, QStringList());
        // REFRESH gives the bill its empty line back.
        QVERIFY(focusOn(w->cmd(0)));
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->rows(), 2);
        QCOMPARE(w->msfl()->textMatrix(0, ColName), QString("Medicine Name"));
        // SHOW and a number that is not whole: the point is refused as it is
        // typed, as in every box that keeps a whole number, nothing loaded.
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text3());
        fixture::answerNextBox();
        typeText("1.7");
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.seen, QStringList{shown(QString::fromLatin1(ui::kWholeNumberOnly), "TARVELHA", ui::Icon::Exclamation)});
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString());
    }

    void newMedicineAdded_data() { lineEntry_data(); }
    // A name not in the medicines, added: the medicine window opens modally;
    // when it closes the cursor is back in the editor, one column on.
    void newMedicineAdded()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        throughTheHeader();
        QString opened;
        // The medicine window, once up and active, is closed as EXIT would.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto *f = qobject_cast<ui::Form *>(QApplication::activeModalWidget());
            if (f && f != w && f->isActiveWindow()) {
                opened = f->objectName();
                closer.stop();
                f->unload();
            }
        });
        closer.start();
        fixture::answerNextBox(QMessageBox::Yes);
        typeText("NOSUCH");
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QTRY_COMPARE(opened, QString("product"));
        // The medicine window has no owner: the window system gives the
        // activation back to the bill, as the walk does here.
        windowBack(w);
        QVERIFY(fixture::waitForFocus(w->GTxt()));
        QCOMPARE(w->msfl()->col(), int(ColRate));
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString());
        QCOMPARE(boxes.seen.size(), 1);
    }

    void storedBillRefusals_data() { lineEntry_data(); }
    // A stored bill one of whose batches was sold: DELETE refused, UPDATE
    // asked and declined, then accepted; the cursor after each message.
    void storedBillRefusals()
    {
        QFETCH(QString, name);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("PARAXIN", "x1")}, 120);
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        const qint64 no = b.header.billno;
        m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, batch, qty) values (1, 'A1', 'P1', "
                   "'PARACETAMOL', ?, 2)",
                   {QStringLiteral("b1,%1").arg(no)});
        m_db->exec("update purgrid set issues = 2, pflag = 'true' where billno = ? and batch = 'b1'", {no});
        const double recptsBefore = m_db->scalar("select recpts from supplier where supname = 'ABC PHARMA'").toDouble();
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        typeText(QString::number(no));
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(2, ColName), QString("PARAXIN"));
        // DELETE of a sold bill.
        w->cmd(2)->setEnabled(true);
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(2))); // the number box is locked: the cursor stays
        QCOMPARE(boxes.seen.last(), shown("Sales Exits, cannot Delete the Purchase Details", "Invalid Operation",
                                          ui::Icon::Critical));
        QCOMPARE(m_db->count("purgrid", "billno = ?", {no}), 2);
        // UPDATE asks; No changes nothing and leaves the cursor on UPDATE.
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(5)));
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(5)));
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen.first().startsWith("SALES EXISTS! Do you want Modify ?|"));
        QCOMPARE(m_db->count("purgrid", "billno = ?", {no}), 2);
        // Yes: stored again with the sold batch's counters; printed; the window emptied.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        windowBack(w);
        QTRY_COMPARE(w->msfl()->textMatrix(1, ColName), QString());
        QCOMPARE(boxes.seen.size(), 3);
        QVERIFY(boxes.seen.last().startsWith("RECORD HAS BEEN UPDATED|"));
        QCOMPARE(m_db->scalar("select issues from purgrid where billno = ? and batch = 'b1'", {no}).toDouble(), 2.0);
        QCOMPARE(m_db->count("purgrid", "billno = ?", {no}), 2);
        // The supplier's total: the stored net total off, the new one on.
        const double ntot = m_db->scalar("select ntotamt from purmain where billno = ?", {no}).toDouble();
        QCOMPARE(m_db->scalar("select recpts from supplier where supname = 'ABC PHARMA'").toDouble(),
                 recptsBefore - 120 + std::round(ntot));
        QVERIFY(w->Text3()->isEnabled() && w->Combo1()->isEnabled());
        QTRY_VERIFY(focused() && focused()->window() == w);
    }

    void updateOfADeletedBill_data() { lineEntry_data(); }
    // A bill shown, then deleted on another workstation: UPDATE says it was
    // changed or deleted there, in one box, and the cursor goes to SHOW, to
    // show it again; nothing is stored.
    void updateOfADeletedBill()
    {
        QFETCH(QString, name);
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(b, Variant::ofForm(name)).status, SaveResult::Saved);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        typeText(QString::number(b.header.billno));
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL"));
        QCOMPARE(purchase::remove(b.header.billno, "elsewhere").status, RemoveResult::Removed);
        QVERIFY(focusOn(w->cmd(5)));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(4)));
        QCOMPARE(boxes.seen, QStringList{shown(doccore::changedElsewhereText(), ui::applicationTitle(), ui::Icon::None)});
        QCOMPARE(m_db->count("purmain") + m_db->count("purgrid"), 0);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL"));
    }

    void lineCheckAndNumberBox_data() { lineEntry_data(); }
    // A blank name moves on with its message; a line ended with a rate of 0
    // sends the cursor back to the rate; an empty bill number is refused.
    void lineCheckAndNumberBox()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        throughTheHeader();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Medicine code cannot be empty", "KELTO-TARVELHA", ui::Icon::Information)});
        QCOMPARE(w->msfl()->col(), int(ColRate));
        press(Qt::Key_Left);
        typeLineToBatch("PARACETAMOL", "0");
        enter("b1");
        boxes.seen.clear();
        fixture::answerNextBox();
        enter("06/2028");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Error in Medicine Rate", "KELTO-TARVELHA", ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(ColRate));
        QCOMPARE(w->msfl()->textMatrix(1, ColExpiry), QString("06/2028"));
        // SHOW, and the number box left empty: refused, the box waits.
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text3());
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Tab);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.seen, QStringList{shown("Purchase Bill No. Can not be Empty", "KELTO-TARVELHA",
                                               ui::Icon::Exclamation)});
        QVERIFY(w->Text3()->isEnabled());
        // DELETE answered No with nothing shown: the cursor in the supplier box.
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo1()));
    }

    void saveCycle_data() { lineEntry_data(); }
    // SAVE with no line, then a bill saved and printed: the cursor in the
    // supplier box; shown again; DELETE declined and accepted.
    void saveCycle()
    {
        QFETCH(QString, name);
        WalkBoxes boxes;
        w = billtest::openBillWindow(name);
        // The one empty line: its code refused, the cursor not moved.
        QVERIFY(focusOn(w->cmd(1)));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(1)));
        QCOMPARE(boxes.seen, QStringList{shown("The Medicine Code can not be Empty. Please Verify", "ASSISTANCE",
                                               ui::Icon::Critical)});
        QCOMPARE(m_db->count("purmain"), 0);
        // One line with a zero quantity: the refusal and the editor on it.
        QVERIFY(focusOn(w->Combo1()));
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        typeLineToBatch("PARACETAMOL", "10");
        enter("b1");
        fixture::answerNextBox(QMessageBox::No);
        enter("06/2028");
        QVERIFY(fixture::boxesAnswered());
        {
            session::GridEditPause pause;
            w->msfl()->setTextMatrix(1, ColQty, "0");
        }
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(1)));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("The Purchase Quantity in the 1 Row is 0. Verify", "ASSISTANCE",
                                               ui::Icon::Critical)});
        QCOMPARE(w->msfl()->row(), 1);
        QCOMPARE(w->msfl()->col(), int(ColQty));
        enter("10");
        // Saved and printed: the supplier box has the cursor.
        QVERIFY(focusOn(w->Text1(1)));
        press(Qt::Key_Tab);
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(1)));
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo1()));
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to send the Invoice to the Printer?", "Assitance-Tarvela",
                                               ui::Icon::Information)});
        QCOMPARE(m_db->count("purmain", "billno = 1"), 1);
        QCOMPARE(m_db->count("purgrid", "billno = 1 and batch = 'b1' and qty = 10"), 1);
        // Shown again by SHOW and its number.
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text3());
        typeText("1");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL"));
        QVERIFY(!w->Combo1()->isEnabled());
        // DELETE answered No: nothing changes; the supplier box is locked, so the cursor stays.
        w->cmd(2)->setEnabled(true);
        QVERIFY(focusOn(w->cmd(2)));
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(2)));
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to Delete the Purchase Invoice 1 ", "Delete", ui::Icon::None)});
        QCOMPARE(m_db->count("purmain"), 1);
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QTRY_COMPARE(m_db->count("purmain"), 0);
        QCOMPARE(m_db->count("purgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PUR'"), 1);
        QCOMPARE(m_db->scalar("select recpts from supplier where supname = ?", {w->Combo1()->currentText()}).toDouble(),
                 0.0);
    }

    // The bill without excise, as the counter walks it: SHOW, UPDATE, Yes to
    // print, and DELETE of the number left in the box in each of its
    // outcomes: the bill's own refusal (a sale from it: the cursor to the
    // number box), No (the cursor to the supplier box), the bill deleted (the
    // same), and a second DELETE that finds none (the cursor stays). The
    // first focus, each box and the cursor after it.
    void deleteAfterUpdateAndPrint()
    {
        const Variant variant = Variant::ofForm("purbill3");
        for (int i = 0; i < 2; ++i) {
            Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
            QCOMPARE(saveNew(b, variant).status, SaveResult::Saved);
        }
        WalkBoxes boxes;
        w = billtest::openBillWindow("purbill3");
        QCOMPARE(focused(), w->medt());
        // Bill 2, sold from: refused, the cursor in the number box (which empties the form).
        showUpdateAndPrint(boxes, "2");
        if (QTest::currentTestFailed())
            return;
        m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, batch, qty) "
                   "values (1, 'A1', 'P1', 'PARACETAMOL', 'b1,2', 2)");
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Text3()));
        QCOMPARE(boxes.seen, (QStringList{shown("Do you want to Delete the Purchase Invoice 2 ", "Delete", ui::Icon::None),
                                          shown("Sales Exits, cannot Delete the Purchase Details", "Invalid Operation",
                                                ui::Icon::Critical)}));
        QCOMPARE(m_db->count("purmain"), 2);
        // Bill 1 from there.
        showUpdateAndPrint(boxes, "1");
        if (QTest::currentTestFailed())
            return;
        const QString ask = QStringLiteral("Do you want to Delete the Purchase Invoice 1 ");
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo1()));
        QCOMPARE(boxes.seen, QStringList{shown(ask, "Delete", ui::Icon::None)});
        QCOMPARE(m_db->count("purmain"), 2);
        // Yes: the bill this window updated is deleted; no box.
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo1()));
        QCOMPARE(boxes.seen, QStringList{shown(ask, "Delete", ui::Icon::None)});
        QCOMPARE(m_db->count("purmain", "billno = 1") + m_db->count("purgrid", "billno = 1"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PUR' and transid = '1'"), 1);
        QCOMPARE(m_db->count("purmain", "billno = 2"), 1);
        // Again: none stored, one box more, the cursor stays.
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(2)));
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(2)));
        QCOMPARE(boxes.seen, (QStringList{shown(ask, "Delete", ui::Icon::None),
                                          shown("Purchase bill does not exist", ui::applicationTitle(), ui::Icon::None)}));
        QCOMPARE(m_db->count("deldet"), 1);
    }

    // The bill without excise shows bill 1 of ABC PHARMA; another workstation
    // deletes it and saves XYZ DRUGS's bill, which takes number 1 again.
    // DELETE asks, and Yes says the bill was changed or deleted on another
    // workstation, the cursor then on SHOW; UPDATE says the same. XYZ DRUGS's
    // bill, its supplier's total and the deletion log stay as they are. Enter
    // on SHOW and the number show the bill as it is stored now.
    void deleteOfANumberReusedElsewhere()
    {
        const Variant variant = Variant::ofForm("purbill3");
        Bill shownBill = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(shownBill, variant).status, SaveResult::Saved);
        WalkBoxes boxes;
        w = billtest::openBillWindow("purbill3");
        QVERIFY(focusOn(w->cmd(4)));
        press(Qt::Key_Return);
        typeText("1");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL"));
        QCOMPARE(purchase::remove(1, "elsewhere").status, RemoveResult::Removed);
        Bill other = billtest::bill("XYZ DRUGS", {billtest::line("AMOXYCILLIN", "a7", 7, 10)}, 70);
        QCOMPARE(saveNew(other, variant).billno, qint64(1));
        const double xyzTotal = m_db->scalar("select recpts from supplier where supname = 'XYZ DRUGS'").toDouble();
        const QStringList before = fixture::tableRows();
        const QString changed = shown(doccore::changedElsewhereText(), ui::applicationTitle(), ui::Icon::None);
        QVERIFY(focusOn(w->cmd(2)));
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(4)));
        QCOMPARE(boxes.seen,
                 (QStringList{shown("Do you want to Delete the Purchase Invoice 1 ", "Delete", ui::Icon::None), changed}));
        // UPDATE of the bill shown: the same, nothing asked before it.
        QVERIFY(focusOn(w->cmd(5)));
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cmd(4)));
        QCOMPARE(boxes.seen, QStringList{changed});
        QCOMPARE(m_db->scalar("select supname from purmain where billno = 1").toString(), QString("XYZ DRUGS"));
        QCOMPARE(m_db->count("purgrid", "billno = 1"), 1);
        QCOMPARE(m_db->scalar("select recpts from supplier where supname = 'XYZ DRUGS'").toDouble(), xyzTotal);
        QCOMPARE(m_db->count("deldet", "transtype = 'PUR'"), 1); // the other workstation's deletion only
        QCOMPARE(fixture::tableRows(), before);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("PARACETAMOL")); // the window keeps what it shows
        // Shown again: XYZ DRUGS's bill, as stored now.
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text3());
        typeText("1");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, ColName), QString("AMOXYCILLIN"));
        QCOMPARE(w->Combo1()->currentText(), QString("XYZ DRUGS"));
    }
};

QTEST_MAIN(tst_billwalk)
#include "tst_billwalk.moc"
