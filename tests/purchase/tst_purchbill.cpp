// The purchase bill window: line entry through the cell editor, the header
// and footer fields, and the commands as the user drives them.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/figuretyping.h"
#include "platform/docwindow.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "report/report.h"
#include "platform/session.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/purchbill.h"
#include "purchase/register_purchase.h"

using namespace purchase;

namespace {
// A stand-in for the payments window: records that it was shown and closes.
class PaymentsStandIn : public ui::Form {
public:
    // Shared by all instances because the form registry builds the window through a factory, so a
    // test has no pointer to ask. init() sets it back to 0, which lets a test compare it with an
    // exact number.
    static int shown;
    PaymentsStandIn() : ui::Form(QStringLiteral("payments")) {}

protected:
    void showEvent(QShowEvent *e) override
    {
        ui::Form::showEvent(e);
        ++shown;
        // The close waits for the next pass of the event loop, so the form is not unloaded while
        // it is still inside its own show event. With this as the context object the timer is
        // dropped if the form has gone by then.
        QTimer::singleShot(0, this, [this] { unload(); });
    }
};
int PaymentsStandIn::shown = 0;
} // namespace

// Most tests open the window, drive it through the small helpers below and then compare the grid,
// the boxes, the messages recorded and the rows in the database. A ScriptedMessages object stands
// in for the message boxes: it records what was shown, hands out the queued answers in order and,
// with none queued, answers a Yes/No question with Yes. A test whose steps raise a message needs
// one alive before the step that raises it.
class tst_purchbill : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_db;
    // Set by open() or directly from openBillWindow(); the helpers below go through it, so a
    // window has to be open before they are called. As a QPointer it turns null if the window is
    // destroyed, as may follow a save or update that closes it.
    QPointer<purchbill> w;

    purchbill *open() { return w = billtest::openBillWindow(QStringLiteral("purchbill")); }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    void key(int k) { ui::typeKey(ed(), k); }
    void enter(const QString &text) { billtest::enterText(w, text); }
    // Calls the handler for leaving the reference box instead of moving the focus. It puts the
    // cursor in row 1, column 2, the name cell, with the editor visible; an empty reference box
    // becomes "0" on the way.
    void startLine() { w->text2LostFocus(); }
    // Types a whole line from the name on; the expiry's Enter ends it.
    void typeLine(const QString &name, const QString &batch, const QString &rate = "10", const QString &qty = "5")
    {
        // The entries follow the columns from 2 to 16, and column 1 is filled from the name.
        // Columns 9, 13 and 14 hold worked-out amounts, so they are passed with Enter alone. With
        // the default rate 10 and quantity 5 the amount is 53.00. The last Enter raises the
        // question about more entries, so the caller must have its answer ready.
        enter(name);
        enter(rate);
        enter(qty);
        enter("");    // free
        enter("4");   // CST
        enter("2");   // JST
        enter("5");   // VAT
        key(Qt::Key_Return); // amount
        enter("12");  // retail price
        enter("1.5"); // excise
        enter("10");  // discount
        key(Qt::Key_Return); // VAT amount as computed
        key(Qt::Key_Return); // free VAT amount as computed
        enter(batch);
        enter("05/2030");
    }
    // SHOW, the number typed and the box left: the stored bill is loaded.
    void showStored(const QString &number = QStringLiteral("1"))
    {
        // SHOW has to come first: it enables and empties the number box, which is disabled on a
        // new bill. text3LostFocus() then does the loading, since setText() moves no focus.
        w->cmdClick(4);
        w->Text3()->setText(number);
        w->text3LostFocus();
    }
    // A complete line written straight into the grid.
    void putLine(int r, const QString &name, const QString &batch)
    {
        // Writing to the grid goes past the editor: no lookup of the medicine, no amounts worked
        // out, no messages. The row must already exist, so tests with several lines call setRows()
        // first, counting the heading row as one.
        const BillLine l = billtest::line(name, batch);
        for (int c = 1; c < ColCount; ++c)
            grid()->setTextMatrix(r, c, l.text(c));
        // Column 0 is the line number, which belongs to the row and not to the BillLine, so the
        // loop above starts at 1.
        grid()->setTextMatrix(r, 0, QString::number(r));
    }

private Q_SLOTS:
    // The tests open their windows by name through the form registry, so the purchase windows are
    // registered once before the first of them runs.
    void initTestCase() { purchase::registerWindows(); }

    void init()
    {
        // A fresh database for each test and each data row, so that bill numbers start again at 1
        // and row counts can be compared with exact figures.
        m_db = std::make_unique<fixture::TempDatabase>();
        billtest::stockBillDatabase(*m_db);
        PaymentsStandIn::shown = 0;
    }
    void cleanup()
    {
        // The windows go before the database, so that none of them outlives the data it works on.
        billtest::unloadWindows();
        m_db.reset();
    }

    // ------------------------------------------------------------ the window

    void loadedWindowOffersANewBill()
    {
        // Bills 1 to 41 are stored directly, so the window has to offer 42. The number is compared
        // as text, and its box is disabled because a new bill's number is not for the user to
        // choose.
        for (int i = 1; i <= 41; ++i)
            m_db->exec("insert into purmain (billno, supname) values (?, 'ABC PHARMA')", {i});
        open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Purchase Bill Information"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("42"));
        QVERIFY(!w->Text3()->isEnabled());
        QCOMPARE(w->Combo1()->currentText(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(w->medt()->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(w->cmbPurchaseType()->currentText(), QStringLiteral("Cash"));
        QCOMPARE(grid()->cols(), 17);
        // Two rows are the heading and one empty line to type into, which is also the state
        // clearForm() goes back to.
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(0, 9), QStringLiteral("Amount Incl. Tax (Rs.)"));
        QCOMPARE(grid()->textMatrix(0, 16), QStringLiteral("Expiry Date"));
        QVERIFY(!ed()->isVisible());
        QVERIFY(!w->LvwDB()->isVisible());
        for (int i = 0; i < 6; ++i)
            QVERIFY(w->cmd(i)->isEnabled());
    }

    // Tab walks the header, the grid, the footer and the buttons; the cell
    // editor is the grid's, so Tab from it goes on to the footer.
    void tabOrder()
    {
        open();
        QStringList walk;
        QWidget *x = w->Text3();
        // The focus chain is a ring, so the walk ends on coming back to Text3; the test stands at
        // the bottom of the loop because the walk also starts there. The chain holds disabled and
        // hidden widgets too, which is why Text3 is listed although a new bill disables it.
        do {
            // Leaves out widgets that Tab does not stop at, unnamed ones, Qt's own inner widgets,
            // whose names begin with "qt_", and widgets outside this window.
            if ((x->focusPolicy() & Qt::TabFocus) && !x->objectName().isEmpty() && !x->objectName().startsWith("qt_")
                && w->isAncestorOf(x))
                walk << x->objectName();
            x = x->nextInFocusChain();
        } while (x != w->Text3());
        // The grid is no stop of its own between the reference number and the footer.
        QCOMPARE(walk, (QStringList{"Text3", "medt", "Combo1_1", "Text2", "Text1_0", "Text4", "Text5", "Text1_2",
                                    "Text7", "Text1_3", "Text6", "Text1_1", "cmbPurchaseType", "cmd_1", "cmd_0", "cmd_4",
                                    "cmd_5", "cmd_2", "cmd_3", "cmdprint"}));
        startLine();
        QVERIFY(ed()->hasFocus());
        // Tab in the editor leaves the grid altogether for the first footer box; moving from cell
        // to cell is done with Enter and the arrow keys.
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Text1(0));
        // Every heading caption shows whole within its cell.
        for (int c = 0; c < ColCount; ++c) {
            const QTableWidgetItem *it = grid()->item(0, c);
            const QFontMetrics fm(it->font());
            // The caption is laid out with word wrap in the column's width less 4 pixels, with
            // 1000 pixels of height to spare. The height needed must fit the heading row, and the
            // width is checked as well because a single word wider than the column can not be
            // wrapped.
            const QRect need = fm.boundingRect(QRect(0, 0, grid()->columnWidth(c) - 4, 1000), Qt::TextWordWrap, it->text());
            QVERIFY2(need.width() <= grid()->columnWidth(c) && need.height() <= grid()->rowHeight(0), qPrintable(it->text()));
        }
    }

    // A long bill scrolls its lines under the heading row, which stays in
    // view; the line being typed is never hidden beneath it.
    void headingStaysInView()
    {
        open();
        // The heading and 20 lines, enough to make the grid scroll when the editor goes to the
        // last of them.
        grid()->setRows(21);
        for (int r = 1; r <= 20; ++r)
            putLine(r, "PARACETAMOL", QStringLiteral("b%1").arg(r));
        // The heading that stays in view is a separate table view laid over the grid and found by
        // its object name. It is needed once row 0 has scrolled away, and is hidden again when the
        // grid is back at the top.
        auto *heading = grid()->findChild<QTableView *>("msflHeading");
        QVERIFY(heading);
        w->cellEditor()->moveTo(20, 3);
        QVERIFY(grid()->verticalScrollBar()->value() > 0);
        QVERIFY(heading->isVisible());
        QCOMPARE(heading->model()->data(heading->model()->index(0, 3)).toString(), QStringLiteral("MRP (Rs.)"));
        // Going upwards is the hard case: a line scrolled just into view at the top edge would lie
        // under the heading.
        for (int r : {12, 6, 3}) {
            w->cellEditor()->moveTo(r, 3);
            // The bottom edge of the heading is converted to the coordinates of the editor's
            // parent, as the two widgets need not share one. With the heading hidden nothing can
            // cover the editor, so the limit is 0.
            const int headingBottom = heading->isVisible() ? heading->mapTo(ed()->parentWidget(), QPoint(0, heading->height())).y() : 0;
            QVERIFY2(ed()->isVisible() && ed()->y() >= headingBottom, qPrintable(QString::number(r)));
            QCOMPARE(ed()->text(), QStringLiteral("10.0000"));
        }
        // Row 1 has to bring the scroll bar right back to 0 and not merely make the line visible,
        // or the real heading row would stay out of sight while its copy is hidden.
        w->cellEditor()->moveTo(1, 3);
        QCOMPARE(grid()->verticalScrollBar()->value(), 0);
        QVERIFY(!heading->isVisible());
    }

    void clearingTwiceIsClearingOnce()
    {
        open();
        w->Text2()->setText("REF9");
        putLine(1, "PARACETAMOL", "b1");
        w->Text1(0)->setText("99.00");
        w->grdamt()->setText("99.00");
        // The second call runs on a form that is already empty and must not take away the empty
        // line or change the number. The reference is kept by clearForm(); REFRESH is what empties
        // it (see refreshStartsANewBill).
        w->clearForm();
        w->clearForm();
        QCOMPARE(grid()->rows(), 2);
        for (int c = 0; c < ColCount; ++c)
            QCOMPARE(grid()->textMatrix(1, c), QString());
        QCOMPARE(w->Text1(0)->text(), QString());
        QCOMPARE(w->grdamt()->text(), QString());
        QCOMPARE(w->Text2()->text(), QStringLiteral("REF9"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
    }

    // ------------------------------------------------------------ line entry

    void aTypedLine()
    {
        ui::ScriptedMessages msgs;
        // The one queued answer is for the question at the end of the line: No stops the entry, so
        // no second line is added.
        msgs.answer({ui::Answer::No});
        open();
        startLine();
        QVERIFY(ed()->isVisible());
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), 2);
        enter("PARACETAMOL");
        // Entering the name also fills column 1, and the cursor goes to the rate in column 3.
        QCOMPARE(grid()->textMatrix(1, 1), QStringLiteral("PARACETAMOL"));
        QCOMPARE(grid()->col(), 3);
        enter("10");
        QCOMPARE(grid()->textMatrix(1, 3), QStringLiteral("10.0000"));
        enter("5");
        enter("");
        enter("4");
        enter("2");
        enter("5");
        QCOMPARE(grid()->col(), 9);
        // 10 x 5 is 50.00; 4 % CST adds 2.00 and 2 % JST adds 1.00, both on the 50.00 and not one
        // on top of the other, which would give 53.04. The 5 % VAT is not in this figure.
        QCOMPARE(ed()->text(), QStringLiteral("53.00"));
        QCOMPARE(grid()->textMatrix(1, 9), QStringLiteral("53.00"));
        // The amount is worked out on arrival in column 9 and can not be typed over, so the cell
        // is left with Enter alone.
        QVERIFY(ed()->isReadOnly());
        key(Qt::Key_Return);
        enter("12");
        enter("1.5");
        enter("10");
        QCOMPARE(grid()->col(), 13);
        QCOMPARE(ed()->text(), QStringLiteral("3.00")); // 5 % of 12 x 5
        // F11 changes the base of the VAT from the retail price to the purchase rate: 5 % of 10 x
        // 5 is 2.50. The figure reaches the footer this way too, as Text4 shows below.
        key(Qt::Key_F11);
        QCOMPARE(ed()->text(), QStringLiteral("2.50")); // on the purchase rate
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, 13), QStringLiteral("2.50"));
        // No free quantity was entered, so the VAT on free goods comes to nothing.
        QCOMPARE(grid()->textMatrix(1, 14), QStringLiteral("0.00"));
        key(Qt::Key_Return);
        enter("AB7");
        // Batches are stored in lower case, so "AB7" and "ab7" are one batch.
        QCOMPARE(grid()->textMatrix(1, 15), QStringLiteral("ab7"));
        enter("5/2030");
        QCOMPARE(grid()->textMatrix(1, 16), QStringLiteral("05/2030"));
        QCOMPARE(msgs.texts(), QStringList{"Do You Have More Entries ?"});
        QVERIFY(!ed()->isVisible());
        // The footer is worked out when the line is finished: the amount 53.00, excise 1.5 x 5 =
        // 7.50, the VAT 2.50 chosen with F11, and a discount of 10 % of 53.00 = 5.30.
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("53.00"));
        QCOMPARE(w->Text5()->text(), QStringLiteral("7.50"));
        QCOMPARE(w->Text4()->text(), QStringLiteral("2.50"));
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("5.30"));
        // After No the cursor goes to the excise total in the footer and not to the first footer
        // box.
        QCOMPARE(QApplication::focusWidget(), w->Text5());
    }

    void moreEntriesAddsAnUnnumberedLine()
    {
        ui::ScriptedMessages msgs;
        open();
        startLine();
        typeLine("PARACETAMOL", "b1");
        // With nothing queued the question is answered Yes; the new line then brings a second
        // message, the hint about F1. A test that queues answers and goes on to further lines has
        // to allow for both.
        QCOMPARE(msgs.texts(), (QStringList{"Do You Have More Entries ?", "PRESS F1 TO GET THE LIST OF MEDICINES"}));
        QCOMPARE(msgs.shown[1].title, QStringLiteral("KELTO-TARVELA"));
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 2);
        // The new line gets no number on being added; it gets one when it is complete.
        QCOMPARE(grid()->textMatrix(2, 0), QString());
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1")); // the line keyed in
        QVERIFY(ed()->isVisible());
    }

    // In each of the three bills a line keyed in carries its number once it
    // is complete; deleting a line numbers the lines below it one less, and
    // the line still being keyed in keeps no number (never "-1").
    void keyedLinesAreNumbered_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"purchbill", "purchbill2", "purbill3"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void keyedLinesAreNumbered()
    {
        QFETCH(QString, window);
        ui::ScriptedMessages msgs; // Yes to more entries each time
        w = billtest::openBillWindow(window);
        // The four entries leave three complete lines and one that has just a name, so both kinds
        // are there when the deletions begin.
        startLine();
        typeLine("PARACETAMOL", "b1");
        typeLine("AMOXYCILLIN", "a1");
        typeLine("PARAXIN", "x1");
        enter("PARACETAMOL"); // line 4 begun
        // Reads one column from row 1 down, leaving out the heading, so that a whole column can be
        // compared at once.
        auto column = [this](int c) {
            QStringList out;
            for (int r = 1; r < grid()->rows(); ++r)
                out << grid()->textMatrix(r, c);
            return out;
        };
        QCOMPARE(column(0), (QStringList{"1", "2", "3", ""}));
        // Escape deletes the line the cursor is in, here the first, after a question that the
        // default Yes answers. The lines below move up and are numbered again, while the
        // unfinished one stays blank.
        w->cellEditor()->moveTo(1, ColQty);
        key(Qt::Key_Escape);
        QCOMPARE(column(0), (QStringList{"1", "2", ""}));
        QCOMPARE(column(ColName), (QStringList{"AMOXYCILLIN", "PARAXIN", "PARACETAMOL"}));
        w->cellEditor()->moveTo(2, ColQty);
        key(Qt::Key_Escape);
        QCOMPARE(column(0), (QStringList{"1", ""}));
        QCOMPARE(column(ColName), (QStringList{"AMOXYCILLIN", "PARACETAMOL"}));
    }

    // The VAT percentage typed key by key and Left: the wholesale-rate bill
    // takes a second decimal and writes the figure rounded to one, the
    // cursor staying in the VAT cell; the other two keep one decimal.
    void vatTypedThenLeft_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("written");
        // 12.36 tells the two rules apart: with two decimals allowed it is held whole and rounded
        // to 12.4, with one decimal the 6 is not taken and 12.3 is written.
        QTest::newRow("wholesale rate") << "purchbill2" << "12.36" << "12.36" << "12.4";
        QTest::newRow("wholesale rate, one decimal") << "purchbill2" << "14.5" << "14.5" << "14.5";
        QTest::newRow("wholesale rate, a third decimal") << "purchbill2" << "12.345" << "12.34" << "12.3";
        QTest::newRow("excise") << "purchbill" << "12.36" << "12.3" << "12.3";
        QTest::newRow("without excise") << "purbill3" << "12.36" << "12.3" << "12.3";
    }
    void vatTypedThenLeft()
    {
        QFETCH(QString, window);
        QFETCH(QString, typed);
        ui::ScriptedMessages msgs;
        w = billtest::openBillWindow(window);
        putLine(1, "PARACETAMOL", "b1");
        // Puts the editor straight into the VAT cell.
        w->cellEditor()->open(1, ColVat);
        // The figure goes in key by key, so the editor's limits on what may be typed apply;
        // setText() on a line edit would go past a validator. "held" is what the editor shows
        // before Left writes it to the grid.
        QTEST(fixture::typedInto(ed(), typed), "held");
        key(Qt::Key_Left);
        QTEST(grid()->textMatrix(1, ColVat), "written");
        // Both sides of QCOMPARE must have the same type, hence the cast of the enum value.
        QCOMPARE(grid()->col(), int(ColVat));
        QCOMPARE(msgs.texts(), QStringList());
    }

    void completingALineNumbersTheNext()
    {
        ui::ScriptedMessages msgs;
        open();
        grid()->setRows(3);
        putLine(1, "PARACETAMOL", "b1");
        grid()->setTextMatrix(1, 0, "1");
        ed()->show();
        w->cellEditor()->moveTo(1, 16);
        enter("05/2030");
        QVERIFY(msgs.shown.isEmpty());
        // This is the other way a number is given: moving on to a line that is already there
        // numbers it at once, while a line added after the question stays blank until it is
        // complete.
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 1); // column 1 is empty: the editor stays where it was
        // ... shown over column 16 of the new line, with the focus, though the
        // move to column 0 scrolled the grid sideways.
        QVERIFY(ed()->isVisible());
        QCOMPARE(QApplication::focusWidget(), ed());
        // visualRect() gives the cell within the viewport, while the editor's geometry is relative
        // to its own parent, so the corner is mapped before the two are compared. An editor placed
        // before the sideways scroll would be off by that distance.
        const QRect cell = grid()->visualRect(grid()->model()->index(2, 16));
        QCOMPARE(ed()->geometry().topLeft(), grid()->viewport()->mapTo(ed()->parentWidget(), cell.topLeft()));
    }

    void enterFormats_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        // The decimals differ by column: four for the rate, one for the quantity and the VAT
        // percentage, two for JST, retail price and discount. Letters in a figure cell count as
        // zero, written with the column's decimals.
        QTest::newRow("rate") << 3 << "12.5" << "12.5000";
        QTest::newRow("rate letters") << 3 << "abc" << "0.0000";
        QTest::newRow("quantity") << 4 << "7" << "7.0";
        QTest::newRow("JST") << 7 << "2" << "2.00";
        QTest::newRow("VAT %") << 8 << "5" << "5.0";
        QTest::newRow("retail") << 10 << "12" << "12.00";
        QTest::newRow("discount") << 12 << "2.5" << "2.50";
    }
    void enterFormats()
    {
        QFETCH(int, col);
        QFETCH(QString, typed);
        open();
        putLine(1, "PARACETAMOL", "b1");
        w->cellEditor()->moveTo(1, col);
        enter(typed);
        QTEST(grid()->textMatrix(1, col), "cell");
        // Each of these columns is followed directly by the next one, so Enter moves the cursor by
        // exactly one.
        QCOMPARE(grid()->col(), col + 1);
    }

    void vatAmountsOnRetailAndRate()
    {
        open();
        putLine(1, "PARACETAMOL", "b1");
        grid()->setTextMatrix(1, ColVat, "5.0");
        grid()->setTextMatrix(1, ColRate, "10.0000");
        grid()->setTextMatrix(1, ColMrp, "12.00");
        grid()->setTextMatrix(1, ColQty, "4.0");
        grid()->setTextMatrix(1, ColFree, "2.0");
        // The amounts are worked out on moving through the cells, not when the grid is written.
        // Entering the discount in column 12 takes the cursor to 13, where the VAT is set: 5 % of
        // 12 x 4 = 2.40.
        w->cellEditor()->moveTo(1, 12);
        enter("0");
        QCOMPARE(grid()->textMatrix(1, 13), QStringLiteral("2.40"));
        // On the purchase rate it is 5 % of 10 x 4 = 2.00.
        key(Qt::Key_F11);
        QCOMPARE(grid()->textMatrix(1, 13), QStringLiteral("2.00"));
        key(Qt::Key_Return);
        // Column 14 does the same for the 2 free pieces: 5 % of 12 x 2 = 1.20. F12 is its key for
        // the purchase rate, giving 5 % of 10 x 2 = 1.00. It starts from the retail price although
        // F11 was pressed for column 13, so the two choices are separate.
        QCOMPARE(grid()->textMatrix(1, 14), QStringLiteral("1.20"));
        key(Qt::Key_F12);
        QCOMPARE(grid()->textMatrix(1, 14), QStringLiteral("1.00"));
        // A typed character in column 14 is ignored: the amount stays as worked out.
        ui::typeText(ed(), "7");
        QCOMPARE(ed()->text(), QStringLiteral("1.00"));
        QCOMPARE(grid()->textMatrix(1, 14), QStringLiteral("1.00"));
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cell");
        // "03/2030" is the expiry putLine() wrote; finding it afterwards shows that a refused
        // entry leaves the cell alone.
        QTest::newRow("month before the bill's") << "04/2008" << "Invalid Expiry Date. Medcine is expired as on date" << "03/2030";
        // Whole months are compared, so a medicine that expires in the month of the bill is still
        // accepted.
        QTest::newRow("the bill's own month") << "05/2008" << "" << "05/2008";
        QTest::newRow("one-digit month") << "5/2008" << "" << "05/2008";
        QTest::newRow("no such month") << "13/2008" << "Invalid Date. Enter in MM/YYYY format" << "03/2030";
        QTest::newRow("blank") << "  " << "Expiry Date can not Empty" << "03/2030";
    }
    void expiry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::No);
        open();
        // The expiry is measured against the date of the bill, here May 2008, and not against
        // today; otherwise 05/2008 would be refused as well.
        w->medt()->setText("10/05/2008");
        putLine(1, "PARACETAMOL", "b1");
        w->cellEditor()->moveTo(1, 16);
        enter(typed);
        QTEST(grid()->textMatrix(1, 16), "cell");
        // An accepted expiry finishes the line, so the question about more entries is the one
        // message. A refused one stops before that question, and the error is the one message.
        if (message.isEmpty()) {
            QCOMPARE(msgs.texts(), QStringList{"Do You Have More Entries ?"});
        } else {
            QCOMPARE(msgs.texts(), QStringList{message});
            QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
            // A wrong date empties the editor for a new try. The blank entry is left out of this
            // check.
            if (!typed.trimmed().isEmpty())
                QCOMPARE(ed()->text(), QString());
        }
    }

    void duplicateBatch()
    {
        ui::ScriptedMessages msgs;
        open();
        grid()->setRows(3);
        putLine(1, "PARACETAMOL", "b12");
        putLine(2, "PARACETAMOL", "x");
        w->cellEditor()->moveTo(2, 15);
        enter("B12");
        QCOMPARE(msgs.texts(), QStringList{"Duplicate Batch for PARACETAMOL"});
        QCOMPARE(ed()->text(), QString());
        QCOMPARE(grid()->textMatrix(2, 15), QStringLiteral("x"));
        QCOMPARE(grid()->col(), 15);
        enter("C12");
        QCOMPARE(grid()->textMatrix(2, 15), QStringLiteral("c12"));
        QCOMPARE(grid()->col(), 16);
    }

    void unknownMedicine_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QStringList>("messages");
        // No leaves the name unknown, so the second message follows. Yes without the Medicines
        // right ends the same way, as that user can not add a medicine.
        QTest::newRow("no") << int(ui::Answer::No) << true
                            << QStringList{"New Medicine? Want to add a new medicine ", "Invalid medicine code"};
        QTest::newRow("yes") << int(ui::Answer::Yes) << true << QStringList{"New Medicine? Want to add a new medicine "};
        QTest::newRow("yes without the Medicines right") << int(ui::Answer::Yes) << false
                            << QStringList{"New Medicine? Want to add a new medicine ", "Invalid medicine code"};
    }
    void unknownMedicine()
    {
        QFETCH(int, answer);
        QFETCH(bool, right);
        if (!right) {
            // This user may work on purchase bills but lacks the right to Medicines. The name is
            // set before the window is opened.
            m_db->addUser("junior", "pw", {"PurchaseBills"});
            session::userName() = "junior";
        }
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer(answer)});
        open();
        startLine();
        enter("ASPIRINX");
        QTEST(msgs.texts(), "messages");
        QCOMPARE(grid()->col(), 2);
        // Whatever the answer, neither the code nor the name of the unknown medicine may stay in
        // the line, since a later save would pick it up.
        QCOMPARE(grid()->textMatrix(1, 1), QString());
        QCOMPARE(grid()->textMatrix(1, 2), QString());
        QCOMPARE(ed()->text(), QString());
    }

    void pickListFromF1()
    {
        ui::ScriptedMessages msgs;
        open();
        putLine(1, "PARACETAMOL", "b1");
        w->cellEditor()->moveTo(1, 2);
        ed()->setText("PARA");
        key(Qt::Key_F1);
        QVERIFY(w->LvwDB()->isVisible());
        QVERIFY(w->LvwDB()->hasFocus());
        // "PARA" is the beginning of PARACETAMOL and PARAXIN, so two of the three medicines in
        // stock are listed, in order of name.
        QCOMPARE(w->LvwDB()->model()->rowCount(), 2);
        QCOMPARE(w->LvwDB()->model()->index(0, 0).data().toString(), QStringLiteral("PARACETAMOL"));
        // The line is emptied from its name on; the code and the number stay.
        QCOMPARE(grid()->textMatrix(1, 1), QStringLiteral("PARACETAMOL"));
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1"));
        for (int c = 2; c < ColCount; ++c)
            QCOMPARE(grid()->textMatrix(1, c), QString());
        // Down and Enter take the second entry, PARAXIN, into the editor; the list closes and the
        // focus goes back to the editor.
        ui::typeKey(w->LvwDB(), Qt::Key_Down);
        ui::typeKey(w->LvwDB(), Qt::Key_Return);
        QCOMPARE(ed()->text(), QStringLiteral("PARAXIN"));
        QVERIFY(ed()->hasFocus());
        QVERIFY(!w->LvwDB()->isVisible());
        QCOMPARE(grid()->textMatrix(1, 2), QString()); // committed only by Enter in the editor

        // With nothing typed there is nothing to narrow the list by, so all three medicines
        // appear.
        ed()->clear();
        key(Qt::Key_F1);
        QCOMPARE(w->LvwDB()->model()->rowCount(), 3);
        QCOMPARE(w->LvwDB()->model()->index(0, 0).data().toString(), QStringLiteral("AMOXYCILLIN"));
        ui::typeKey(w->LvwDB(), Qt::Key_Escape);
        QVERIFY(ed()->hasFocus());

        // With no match the list does not open at all; the text is cleared and a message shown
        // instead.
        ed()->setText("QQQ");
        key(Qt::Key_F1);
        QCOMPARE(msgs.texts(), QStringList{"No medicine by that name"});
        QVERIFY(!w->LvwDB()->isVisible());
        QCOMPARE(ed()->text(), QString());
        // F1 in another column lists nothing.
        w->cellEditor()->moveTo(1, 3);
        key(Qt::Key_F1);
        QVERIFY(!w->LvwDB()->isVisible());
    }

    void arrows()
    {
        ui::ScriptedMessages msgs;
        open();
        grid()->setRows(3);
        putLine(1, "PARACETAMOL", "b1");
        putLine(2, "AMOXYCILLIN", "a1");
        w->cellEditor()->moveTo(2, 5);
        key(Qt::Key_Down);
        QCOMPARE(grid()->row(), 2);
        key(Qt::Key_Up);
        QCOMPARE(grid()->row(), 1);
        key(Qt::Key_Up);
        QCOMPARE(grid()->row(), 1);
        // Left in column 9 writes one decimal and stays (the amount is worked out on arrival).
        grid()->setTextMatrix(1, 6, "4.0");
        grid()->setTextMatrix(1, 7, "2.00");
        grid()->setTextMatrix(1, 4, "5.0");
        w->cellEditor()->moveTo(1, 9);
        QCOMPARE(ed()->text(), QStringLiteral("53.00"));
        key(Qt::Key_Left);
        // Left writes with other decimals than the cell was shown with: 53.00 becomes 53.0, and in
        // column 6 below 2.6 becomes 3.
        QCOMPARE(grid()->textMatrix(1, 9), QStringLiteral("53.0"));
        QCOMPARE(grid()->col(), 9);
        // Left in column 6 writes a whole number.
        w->cellEditor()->moveTo(1, 6);
        ed()->setText("2.6");
        key(Qt::Key_Left);
        QCOMPARE(grid()->textMatrix(1, 6), QStringLiteral("3"));
        QCOMPARE(grid()->col(), 5);
        // Right in column 2 neither looks up nor writes.
        w->cellEditor()->moveTo(1, 2);
        ed()->setText("SOMETHING");
        key(Qt::Key_Right);
        QCOMPARE(grid()->col(), 3);
        QCOMPARE(grid()->textMatrix(1, 2), QStringLiteral("PARACETAMOL"));
        // Right in column 16 does nothing.
        w->cellEditor()->moveTo(1, 16);
        key(Qt::Key_Right);
        QCOMPARE(grid()->col(), 16);
        // An empty name is the one case where Right is held back in column 2: the message comes
        // and the cursor stays.
        w->cellEditor()->moveTo(1, 2);
        ed()->clear();
        key(Qt::Key_Right);
        QCOMPARE(msgs.texts(), QStringList{"Medicine Name Can not Be Empty"});
        QCOMPARE(grid()->col(), 2);
    }

    void finishedLineFaults_data()
    {
        QTest::addColumn<int>("blank");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("col");
        // A missing code sends the cursor to the name in column 2, because the code is set by
        // entering the name. The other faults go to their own column.
        QTest::newRow("code") << 1 << "Error in Medicine Code" << 2;
        QTest::newRow("rate") << 3 << "Error in Medicine Rate" << 3;
        QTest::newRow("amount") << 9 << "Error in Amount Inclusive Tax" << 9;
        QTest::newRow("retail") << 10 << "Error in Medicine MRP" << 10;
    }
    void finishedLineFaults()
    {
        QFETCH(int, blank);
        QFETCH(int, col);
        ui::ScriptedMessages msgs;
        open();
        putLine(1, "PARACETAMOL", "b1");
        // The line is otherwise complete, so the one blanked cell decides which message comes when
        // Enter on the expiry has the line checked.
        grid()->setTextMatrix(1, blank, "");
        w->cellEditor()->moveTo(1, 16);
        enter("05/2030");
        QTEST(msgs.lastText(), "message");
        QCOMPARE(msgs.shown.last().title, QStringLiteral("KELTO-TARVELHA"));
        if (blank != 9)
            QCOMPARE(grid()->col(), col);
        else
            QCOMPARE(grid()->col(), 9); // column 9 is worked out again on arrival
        // The expiry is written before the rest of the line is checked, so it need not be typed
        // again once the fault is put right.
        QCOMPARE(grid()->textMatrix(1, 16), QStringLiteral("05/2030"));
    }

    void deletingALine()
    {
        ui::ScriptedMessages msgs;
        open();
        grid()->setRows(4);
        putLine(1, "PARACETAMOL", "b1");
        putLine(2, "AMOXYCILLIN", "a1");
        putLine(3, "PARAXIN", "x1");
        // The middle of three lines, so the test sees both the line below moving up and its number
        // changing from 3 to 2.
        w->cellEditor()->moveTo(2, 5);
        key(Qt::Key_Escape);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Row?"});
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid()->textMatrix(2, 2), QStringLiteral("PARAXIN"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 16);
        // The footer follows the lines that are left.
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("200.00"));
    }

    void deletingTheOnlyLineKeepsTheEditor()
    {
        ui::ScriptedMessages msgs;
        open();
        startLine();
        // On a new bill the number box is disabled and so can not take the focus, which is why the
        // check below expects the focus to stay with the editor.
        QVERIFY(!w->Text3()->isEnabled()); // a new bill
        w->cellEditor()->moveTo(1, 5);
        key(Qt::Key_Escape);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Row?"});
        // Just the heading row is left, so no line exists any more while the editor is still open.
        QCOMPARE(grid()->rows(), 1);
        QVERIFY(ed()->isVisible());
        QCOMPARE(QApplication::focusWidget(), ed());
    }

    // ------------------------------------------------------------ header and footer

    void footerTotals()
    {
        open();
        // setText() alone works nothing out; the LostFocus handlers do that, so they are called by
        // hand after the boxes have been filled.
        w->Text1(0)->setText("1000.00");
        w->Text1(2)->setText("5");
        w->Text4()->setText("50");
        w->text4LostFocus();
        QCOMPARE(w->Text4()->text(), QStringLiteral("50.00"));
        w->Text5()->setText("20.00");
        w->Text7()->setText("10");
        w->text7LostFocus();
        // 1000.00 plus 5 % tax (50), VAT 50, excise 20 and other charges 10 make 1130.
        QCOMPARE(w->Text1(3)->text(), QStringLiteral("1130"));
        w->Text6()->setText("5");
        w->Text1(1)->setText("30");
        w->text1LostFocus(1);
        // From the 1130 go the other deduction 5 and the discount 30, leaving 1095.00.
        QCOMPARE(w->grdamt()->text(), QStringLiteral("1095.00"));
        w->Text1(1)->setText("12.50");
        w->text1LostFocus(1);
        // The boxes tidy their figures differently: the discount loses its trailing zero and
        // becomes "0" when empty, the VAT keeps two decimals and becomes "0.00".
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("12.5"));
        w->Text1(1)->clear();
        w->text1LostFocus(1);
        QCOMPARE(w->Text1(1)->text(), QStringLiteral("0"));
        w->Text4()->clear();
        w->text4LostFocus();
        QCOMPARE(w->Text4()->text(), QStringLiteral("0.00"));
        w->Text6()->clear();
        w->text6LostFocus();
        QCOMPARE(w->Text6()->text(), QStringLiteral("0"));
    }

    void dateBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        // 2024 is a leap year, so 29 February passes while 31 February does not.
        QTest::newRow("31 February") << "31/02/2024" << false;
        QTest::newRow("29 February") << "29/02/2024" << true;
        QTest::newRow("empty") << "" << false;
    }
    void dateBox()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        ui::ScriptedMessages msgs;
        open();
        w->medt()->setText(typed);
        w->medtLostFocus();
        if (valid) {
            QVERIFY(msgs.shown.isEmpty());
            QCOMPARE(w->medt()->displayText(), typed);
        } else {
            QCOMPARE(msgs.texts(), QStringList{"Invalid date"});
            QCOMPARE(msgs.shown.first().title, QString());
            // A refused date is wiped, so the box shows just its input mask and the wrong date can
            // not be stored by going on.
            QCOMPARE(w->medt()->displayText(), QStringLiteral("  /  /    "));
        }
    }

    void leavingTheReferenceGoesToTheFirstLine()
    {
        open();
        w->Text2()->clear();
        w->text2LostFocus();
        QCOMPARE(w->Text2()->text(), QStringLiteral("0"));
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), 2);
        QVERIFY(ed()->isVisible());
    }

    void theGridItself()
    {
        open();
        grid()->setRows(30);
        putLine(1, "PARACETAMOL", "b1");
        w->cellEditor()->moveTo(1, 3);
        QVERIFY(ed()->isVisible());
        // Scrolling hides the editor; entering a cell brings it back with the cell's text.
        Q_EMIT grid()->scrolled();
        QVERIFY(!ed()->isVisible());
        w->cellEditor()->moveTo(1, 4);
        QVERIFY(ed()->isVisible());
        QCOMPARE(ed()->text(), QStringLiteral("10.0"));
        // Column 1 of a new line with a code passes on to the name.
        w->cellEditor()->moveTo(1, 1);
        QCOMPARE(grid()->col(), 2);
        // Enter while the grid has the focus moves on as Tab does.
        grid()->setFocus();
        ui::typeKey(grid(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->Text1(0));
    }

    // ------------------------------------------------------------ commands

    void saveAndDeclinePrinting_data()
    {
        // The payments window follows a save only if the user has the right to it; the save itself
        // goes through either way, as the row counts show.
        QTest::addColumn<bool>("paymentsRight");
        QTest::addColumn<int>("paymentsShown");
        QTest::newRow("payments follow") << true << 1;
        QTest::newRow("no Payments right") << false << 0;
    }
    void saveAndDeclinePrinting()
    {
        QFETCH(bool, paymentsRight);
        if (!paymentsRight) {
            m_db->addUser("junior", "pw", {"PurchaseBills", "Medicines"});
            session::userName() = "junior";
        }
        // The real payments window is replaced in the registry, which the whole test program
        // shares. For that reason the entry is set to a factory giving no window at the end.
        ui::forms().registerForm("payments", [] { return new PaymentsStandIn; });
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No, ui::Answer::No}); // no more entries, no printing
        open();
        w->Text2()->setText("INV-77");
        startLine();
        typeLine("PARACETAMOL", "b1");
        w->Text1(1)->setText("5.30");
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), (QStringList{"Do You Have More Entries ?", "Do you want to send the Invoice to the Printer?"}));
        QCOMPARE(msgs.shown[1].title, QStringLiteral("Assitance-Tarvela"));
        // Declining the print closes the bill window, so from here on the test looks at the
        // database and the registry and no longer at w.
        QVERIFY(!ui::forms().isLoaded("purchbill"));
        QTEST(PaymentsStandIn::shown, "paymentsShown");
        QCOMPARE(m_db->count("purmain"), 1);
        QCOMPARE(m_db->count("purgrid"), 1);
        // The stored net total is the one the footer works out: 53 + VAT 3 + excise 7.5 - 5.3.
        QCOMPARE(m_db->scalar("select ntotamt from purmain").toDouble(), 58.2);
        // The supplier's running figure goes up by the net total of the bill in the same save;
        // deleting a bill takes it back (see deleteAfterEachPath).
        QCOMPARE(m_db->scalar("select recpts from supplier where supname = 'ABC PHARMA'").toDouble(), 58.2);
        QCOMPARE(m_db->scalar("select refno from purmain").toString(), QStringLiteral("INV-77"));
        QCOMPARE(m_db->scalar("select logger from purmain").toString(), session::userName());
        ui::forms().registerForm("payments", [] { return nullptr; });
    }

    // The footer's boxes take figures only, so the bill stores what they
    // show: "1,000" typed is 1000 (once read as 1), a third decimal is not
    // taken, and a paste holding a letter is refused whole, with a message.
    void typedFooterFiguresAreStoredAsShown()
    {
        ui::forms().registerForm("payments", [] { return new PaymentsStandIn; });
        ui::ScriptedMessages msgs;
        // No more entries, the refused paste's message seen, no printing.
        msgs.answer({ui::Answer::No, ui::Answer::Ok, ui::Answer::No});
        open();
        startLine();
        typeLine("PARACETAMOL", "b1");
        // The comma is not taken as the figure is typed, so the box holds 1000 and what is stored
        // matches what is shown.
        QCOMPARE(fixture::typedInto(w->Text7(), "1,000"), QStringLiteral("1000"));
        QCOMPARE(fixture::typedInto(w->Text1(1), "5.305"), QStringLiteral("5.30"));
        // The box holds 7.5 after the paste: no part of "1e5" has got in, not even its leading 1.
        QCOMPARE(fixture::pastedOver(w->Text6(), "1e5"), QStringLiteral("7.5"));
        QCOMPARE(msgs.lastText(), ui::figureRuleText(ui::kAmountDecimals));
        QCOMPARE(fixture::typedInto(w->Text6(), "2"), QStringLiteral("2"));
        w->cmdClick(1);
        // The three figures are joined in one text so that one comparison covers them; the ".0"
        // comes from their being stored as real numbers.
        QCOMPARE(m_db->scalar("select aotheramt || '/' || discount || '/' || lotheramt from purmain").toString(),
                 QStringLiteral("1000.0/5.3/2.0"));
        // 53 + VAT 3 + excise 7.5 + 1000 - 2 - 5.3
        QCOMPARE(m_db->scalar("select ntotamt from purmain").toDouble(), 1056.2);
    }

    void saveAndPrint()
    {
        // These two objects catch the report run and the launch of the printing program, so
        // nothing is printed and both can be examined.
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No, ui::Answer::Yes});
        open();
        startLine();
        typeLine("PARACETAMOL", "b1");
        w->cmdClick(1);
        // Unlike a save without printing, this one leaves the window open on the saved bill's
        // number with SAVE disabled, so the same bill can not be stored twice.
        QVERIFY(ui::forms().isLoaded("purchbill"));
        QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
        QVERIFY(!w->cmd(1)->isEnabled());
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs.first().selectionFormula, QStringLiteral("{purmain.billno}=1"));
        QVERIFY2(runs.runs.first().ok, qPrintable(runs.runs.first().error));
        QCOMPARE(launches.launches.size(), 1);
        QCOMPARE(launches.launches.first().arguments, QStringList{printing::printFilePath()});
        // The report is really written to the print file, so its text is searched for the medicine
        // and the supplier.
        QFile f(printing::printFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("PARACETAMOL"));
        QVERIFY(text.contains("ABC PHARMA"));
        // After the save the editor no longer follows the grid, until REFRESH.
        QCOMPARE(session::gridEditFlag(), QStringLiteral("NO"));
        // The editor's place and text are noted before the move; while the flag is "NO" a move in
        // the grid must change neither.
        const QRect at = ed()->geometry();
        const QString shown = ed()->text();
        w->cellEditor()->moveTo(1, 3);
        QCOMPARE(ed()->geometry(), at);
        QCOMPARE(ed()->text(), shown);
        // REFRESH offers the next number, 2, as bill 1 is now stored, and lets the editor follow
        // the grid again.
        w->cmdClick(0);
        QCOMPARE(w->Text3()->text(), QStringLiteral("2"));
        w->cellEditor()->moveTo(1, 4);
        QVERIFY(ed()->isVisible());
        QVERIFY(ed()->geometry() != at);
    }

    void saveRefusals()
    {
        ui::ScriptedMessages msgs;
        open();
        grid()->setRows(3);
        putLine(1, "PARACETAMOL", "b1");
        putLine(2, "AMOXYCILLIN", "a1");
        // The first line is in order and the second has no quantity, so the message must name row
        // 2 and the cursor must land on that very cell.
        grid()->setTextMatrix(2, 4, "0.0");
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), QStringList{"The Purchase Quantity in the 2 Row is 0. Verify"});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("ASSISTANCE"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 4);
        QVERIFY(ed()->isVisible());
        QCOMPARE(m_db->count("purmain"), 0);

        // Every line deleted: nothing to save, the supplier list gets the focus.
        msgs.clear();
        // A single row is the heading alone, the state left after the last line has been deleted.
        grid()->setRows(1);
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), QStringList{"There is No Medicine Purchase. Please Verify. Can not Save"});
        QVERIFY(w->Combo1()->hasFocus());
        QCOMPARE(m_db->count("purmain"), 0);
    }

    void busyWhenAnotherWorkstationTookTheNumber()
    {
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No});
        open();
        startLine();
        typeLine("PARACETAMOL", "b1");
        msgs.clear();
        // Before the window's own row goes in, the trigger puts in one with the same number, which
        // is what a faster workstation would do. The window's insert then fails because the number
        // is taken.
        m_db->exec("create trigger steal before insert on purmain begin "
                   "insert into purmain (billno, supname) values (new.billno, 'OTHER'); end");
        w->cmdClick(1);
        QCOMPARE(msgs.texts(), QStringList{"Busy! Try again"});
        QCOMPARE(msgs.shown.first().title, QString());
        QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
        // The whole save is undone, the trigger's row included, so neither table keeps half a
        // bill. The number stays 1 and SAVE stays enabled for another try.
        QCOMPARE(m_db->count("purmain"), 0);
        QCOMPARE(m_db->count("purgrid"), 0);
        QVERIFY(w->cmd(1)->isEnabled());
        // The user saves again once the other workstation is through.
        m_db->exec("drop trigger steal");
        msgs.clear();
        // The second save needs just the answer to the print question, as the line is already
        // complete in the grid.
        msgs.answer({ui::Answer::Yes});
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        w->cmdClick(1);
        QCOMPARE(m_db->count("purmain"), 1);
    }

    void showAStoredBill()
    {
        Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "b1", 12.5, 10), billtest::line("AMOXYCILLIN", "a1"),
                                              billtest::line("PARAXIN", "x1")}, 1070);
        // These header figures are set by hand, apart from the lines, so the window must show what
        // was stored in the header and not sums of the lines.
        b.header.totamt = 1000;
        b.header.tax = 5;
        b.header.vatamount = 50;
        b.header.exeduty = 20;
        b.header.discount = 30;
        b.header.purchaseType = "Credit";
        QCOMPARE(saveNew(b).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        open();
        w->cmdClick(4);
        QVERIFY(w->Text3()->isEnabled());
        QCOMPARE(w->Text3()->text(), QString());
        w->Text3()->setText("1");
        w->text3LostFocus();
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(grid()->rows(), 4);
        QCOMPARE(grid()->textMatrix(3, 0), QStringLiteral("3"));
        // A loaded line shows the code P1 in column 1, while a line typed in has the name there
        // (see aTypedLine).
        QCOMPARE(grid()->textMatrix(1, 1), QStringLiteral("P1"));
        // Loaded figures are shown as they are stored, 12.5 and 10, without the padding that Enter
        // gives a typed one (12.5000 and 10.0).
        QCOMPARE(grid()->textMatrix(1, 3), QStringLiteral("12.5"));
        QCOMPARE(grid()->textMatrix(1, 4), QStringLiteral("10"));
        QCOMPARE(grid()->textMatrix(1, 8), QStringLiteral("5.00"));
        QCOMPARE(w->Combo1()->currentText(), QStringLiteral("XYZ DRUGS"));
        QCOMPARE(w->cmbPurchaseType()->currentText(), QStringLiteral("Credit"));
        QCOMPARE(w->Text1(3)->text(), QStringLiteral("1100.00"));
        QCOMPARE(w->grdamt()->text(), QStringLiteral("1070.00"));
        // A bill that is shown can not be saved as a new one, and its header is locked, the number
        // included.
        QVERIFY(!w->cmd(1)->isEnabled());
        QVERIFY(!w->Text3()->isEnabled());
        QVERIFY(!w->Combo1()->isEnabled());
        QVERIFY(!w->Text2()->isEnabled());
        QVERIFY(!w->medt()->isEnabled());
        QVERIFY(!w->cmbPurchaseType()->isEnabled());
        QVERIFY(!w->entryMode());

        // A number no bill has: no message, ready for a new bill.
        w->cmdClick(4);
        // The header was locked by the bill shown before, and a number that is not found does not
        // unlock it: SAVE comes back but the supplier box stays disabled.
        w->Text3()->setText("9999");
        w->text3LostFocus();
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(w->cmd(1)->isEnabled());
        QVERIFY(w->cmd(2)->isEnabled());
        QVERIFY(!w->Combo1()->isEnabled());
        QCOMPARE(grid()->rows(), 2);

        // SHOW empties the number box, so leaving it straight away is the empty case. The box
        // stays enabled for a number to be typed.
        w->cmdClick(4);
        w->text3LostFocus();
        QCOMPARE(msgs.texts(), QStringList{"Purchase Bill No. Can not be Empty"});
        QVERIFY(w->Text3()->isEnabled());
    }

    void deleteFromTheWindow()
    {
        Bill stored = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(stored).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No});
        open();
        showStored();
        w->cmdClick(2);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Purchase Invoice 1 "});
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Delete"));
        QCOMPARE(m_db->count("purmain"), 1);
        // clear() drops the recorded messages; with no answer queued the next question gets the
        // default Yes, and the bill is deleted.
        msgs.clear();
        w->cmdClick(2);
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Delete the Purchase Invoice 1 "});
        QCOMPARE(m_db->count("purmain"), 0);
        // Each deletion leaves a record in deldet.
        QCOMPARE(m_db->count("deldet"), 1);
        // The window keeps the deleted bill; a second DELETE finds nothing.
        QCOMPARE(grid()->textMatrix(1, 2), QStringLiteral("PARACETAMOL"));
        msgs.clear();
        // The number is still in the box, so DELETE asks again and finds out after the
        // confirmation that the bill has gone.
        w->cmdClick(2);
        QCOMPARE(msgs.texts(), (QStringList{"Do you want to Delete the Purchase Invoice 1 ", "Purchase bill does not exist"}));
    }

    void deleteAfterEachPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");    // how the number came into the bill number box
        QTest::addColumn<QString>("outcome"); // after the confirmation; empty: deleted ("closed": no DELETE)
        for (const char *name : {"purchbill", "purchbill2", "purbill3"}) {
            QTest::addRow("%s: shown", name) << name << "shown" << "";
            QTest::addRow("%s: shown, updated, printed", name) << name << "updated" << "";
            QTest::addRow("%s: shown, updated, not printed", name) << name << "updated, not printed" << "closed";
            QTest::addRow("%s: saved, printed", name) << name << "saved" << "";
            QTest::addRow("%s: shown free, stored elsewhere", name) << name << "free" << "";
            QTest::addRow("%s: shown, changed elsewhere", name) << name << "changed" << doccore::changedElsewhereText();
        }
    }
    // DELETE of the number in the bill number box, however it came there:
    // a bill shown, the bill its own update stored (the print clears the
    // form and leaves the number), the bill its own save stored, a number
    // SHOW found free that another workstation has used since. Only a bill
    // shown here and changed elsewhere since is refused. An update not
    // printed closes the window (the payments window follows): no DELETE.
    void deleteAfterEachPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        const Variant variant = Variant::ofForm(name);
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        // For "saved" and "free" number 1 must still be unused when the window opens, so nothing
        // is stored beforehand.
        if (path != QLatin1String("saved") && path != QLatin1String("free"))
            QCOMPARE(saveNew(b, variant).status, SaveResult::Saved);
        w = billtest::openBillWindow(name);
        if (path == QLatin1String("saved")) {
            grid()->setRows(2);
            putLine(1, "PARACETAMOL", "b1");
            w->cmdClick(1);
            QCOMPARE(msgs.texts(), QStringList{"Do you want to send the Invoice to the Printer?"});
            QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
        } else if (path == QLatin1String("free")) {
            // Bill 1 does not exist yet, so SHOW finds the number free. It is stored behind the
            // window's back just below, and DELETE must then work on it although the window never
            // loaded it.
            showStored();
            QVERIFY(w->cmd(2)->isEnabled());
            QCOMPARE(saveNew(b, variant).billno, qint64(1)); // another workstation
        } else {
            showStored();
            if (path == QLatin1String("updated, not printed")) {
                ui::forms().registerForm("payments", [] { return new PaymentsStandIn; });
                // The answer is changed after the bill is on show, so that the update's print
                // question is answered No and the window closes.
                msgs.setDefaultYesNo(ui::Answer::No);
                w->cmdClick(5);
                ui::forms().registerForm("payments", [] { return nullptr; });
                QVERIFY(msgs.texts().contains("RECORD HAS BEEN UPDATED"));
                QVERIFY(!ui::forms().isLoaded(name));
                QCOMPARE(PaymentsStandIn::shown, 1);
                QCOMPARE(m_db->count("purmain", "billno = 1"), 1);
                return;
            }
            if (path == QLatin1String("updated")) {
                w->cmdClick(5);
                QVERIFY(msgs.texts().contains("RECORD HAS BEEN UPDATED"));
                // Printing after the update clears the lines but leaves the number, so DELETE
                // still has a bill to name.
                QCOMPARE(grid()->textMatrix(1, ColName), QString());
                QCOMPARE(w->Text3()->text(), QStringLiteral("1"));
                QVERIFY(w->cmd(2)->isEnabled());
            } else if (path == QLatin1String("changed")) {
                Bill theirs = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 12, 10)}, 120);
                theirs.header.billno = 1;
                // The update is given the fingerprint as it is stored now, so it goes through. The
                // window still holds the one from when it showed the bill, and that difference is
                // what makes its DELETE refuse.
                QCOMPARE(update(theirs, storedFingerprint(1, variant), variant).status, SaveResult::Saved);
            }
        }
        // A check that fails inside a called function leaves just that function, so the test has
        // to ask before it goes on to delete.
        if (QTest::currentTestFailed())
            return;
        // Taken after the path has run, so that a refused DELETE is measured against the other
        // workstation's version of the bill.
        const QStringList before = fixture::tableRows();
        msgs.clear();
        w->cmdClick(2);
        QStringList expected{"Do you want to Delete the Purchase Invoice 1 "};
        if (!outcome.isEmpty())
            expected << outcome;
        QCOMPARE(msgs.texts(), expected);
        if (!outcome.isEmpty()) {
            QCOMPARE(fixture::tableRows(), before);
            return;
        }
        QCOMPARE(m_db->count("purmain") + m_db->count("purgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PUR' and logger = 'clerk'"), 1);
        // The bill's net total was added to the supplier on saving; after the deletion it has to
        // be back at exactly 0.
        QCOMPARE(m_db->scalar("select recpts from supplier where supname = 'ABC PHARMA'").toDouble(), 0.0);
    }

    void updateFromTheWindow()
    {
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1"), billtest::line("AMOXYCILLIN", "a1")}, 200);
        QCOMPARE(saveNew(b).status, SaveResult::Saved);
        // Batch b1 is marked as partly sold. The update must ask first, and must carry the 4
        // issued pieces over, as the window has no column for them.
        m_db->exec("update purgrid set issues = 4, pflag = 'true' where batch = 'b1'");
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::Yes, ui::Answer::Yes}); // modify; print
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        showStored();
        grid()->setTextMatrix(1, 3, "11.0000");
        w->cmdClick(5);
        // The print question comes before the notice that the record was updated, so the order in
        // this list matters.
        QCOMPARE(msgs.texts(), (QStringList{"SALES EXISTS! Do you want Modify ?", "Do you want to send the Invoice to the Printer?",
                                            "RECORD HAS BEEN UPDATED"}));
        QCOMPARE(msgs.shown[0].title, QStringLiteral("KELTO-TARVELA"));
        QCOMPARE(m_db->scalar("select rate from purgrid where batch = 'b1'").toDouble(), 11.0);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'b1'").toDouble(), 4.0);
        QCOMPARE(m_db->count("purmain"), 1);
        // The window is cleared for the next bill.
        QCOMPARE(grid()->rows(), 2);
        // After a printed update the number box is open for typing and the supplier can be chosen,
        // unlike the locked state of a bill on show.
        QVERIFY(w->Text3()->isEnabled());
        QVERIFY(w->Combo1()->isEnabled());
    }

    void updateAnsweredNoChangesNothing()
    {
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(b).status, SaveResult::Saved);
        // The flag alone is enough to bring the question; no issued quantity is needed.
        m_db->exec("update purgrid set pflag = 'true'");
        ui::ScriptedMessages msgs;
        msgs.answer({ui::Answer::No});
        open();
        showStored();
        grid()->setTextMatrix(1, 3, "11.0000");
        w->cmdClick(5);
        QCOMPARE(msgs.texts(), QStringList{"SALES EXISTS! Do you want Modify ?"});
        QCOMPARE(m_db->scalar("select rate from purgrid").toDouble(), 10.0);
    }

    // A bill paid in part: an update that takes its net total below what
    // was paid is refused and changes nothing.
    void updateBelowWhatWasPaid()
    {
        Bill b = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1", 30, 10)}, 300);
        QCOMPARE(saveNew(b).status, SaveResult::Saved);
        m_db->exec("insert into payments (voucherno, PurchaseBill, supname, amount) values (1, 1, 'ABC PHARMA', 282)");
        m_db->exec("update purgrid set pflag = 'true'");
        // The rows of the three tables an update could touch are noted before the window opens, to
        // be compared whole after the refusal.
        const QStringList before = fixture::rowTexts("select * from purmain") + fixture::rowTexts("select * from purgrid")
                                   + fixture::rowTexts("select * from supplier");
        ui::ScriptedMessages msgs;
        msgs.setDefaultYesNo(ui::Answer::Yes);
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        showStored();
        // Fewer bought: 200.00 and a VAT of 10.37 give a net total of 210.37.
        grid()->setTextMatrix(1, ColQty, "6.6667");
        grid()->setTextMatrix(1, ColAmount, "200.00");
        w->Text4()->setText("10.37");
        w->cmdClick(5);
        QCOMPARE(msgs.texts(),
                 (QStringList{"SALES EXISTS! Do you want Modify ?",
                              "The Net Amount of the Bill can not be less than the Amount Paid against it (282.00). Can not Update"}));
        QCOMPARE(msgs.shown.last().title, QStringLiteral("Invalid Operation"));
        // No footer box was left before UPDATE, and still the net total reads 200.00 + 10.37 =
        // 210.37. It is this new figure that is held against the 282.00 paid.
        QCOMPARE(w->grdamt()->text(), QStringLiteral("210.37"));
        QCOMPARE(fixture::rowTexts("select * from purmain") + fixture::rowTexts("select * from purgrid")
                     + fixture::rowTexts("select * from supplier"),
                 before);
        // The refusal comes before the print question, so no report may have been run.
        QCOMPARE(runs.runs.size(), 0);
    }

    void printButton()
    {
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        // The blanks around the number are trimmed off. No bill 12 is stored, and the report is
        // run all the same: PRINT here goes by the number alone.
        w->Text3()->setText(" 12 ");
        w->printClick();
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs.first().selectionFormula, QStringLiteral("{purmain.billno}=12"));
    }

    // A bill number box holding no whole number names no bill: loading,
    // UPDATE and PRINT refuse it with a message and change nothing.
    void billNumberMustBeWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("command"); // 5 UPDATE, 6 PRINT, 7 leaving the box
        // Read loosely, "1.7" could pass for bill 1, which exists, and "1e2" for 100; both have to
        // be refused as they stand.
        for (const char *t : {"1.7", "abc", "1e2"}) {
            QTest::newRow(qPrintable(QString("update %1").arg(t))) << QString(t) << 5;
            QTest::newRow(qPrintable(QString("print %1").arg(t))) << QString(t) << 6;
            QTest::newRow(qPrintable(QString("load %1").arg(t))) << QString(t) << 7;
        }
        QTest::newRow("print empty") << QString() << 6;
    }
    void billNumberMustBeWhole()
    {
        QFETCH(QString, typed);
        QFETCH(int, command);
        Bill stored = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(stored).status, SaveResult::Saved);
        ui::ScriptedMessages msgs;
        // The answers are there in case a question is asked after all: it would be answered Yes,
        // and the change would then show up in the checks on the database.
        msgs.answer({ui::Answer::Yes, ui::Answer::Yes});
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        w->cmdClick(4);
        grid()->setRows(2);
        // The line differs from the stored one, so an update that went through, or a load that
        // replaced the grid, could be told by the medicine's name.
        putLine(1, "AMOXYCILLIN", "a9");
        w->Text3()->setText(typed);
        if (command == 5)
            w->cmdClick(5);
        else if (command == 6)
            w->printClick();
        else
            w->text3LostFocus();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.first().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(msgs.shown.first().icon, ui::Icon::Critical);
        QVERIFY(msgs.shown.first().text.contains("whole number"));
        QCOMPARE(runs.runs.size(), 0);
        QCOMPARE(launches.launches.size(), 0);
        QCOMPARE(m_db->scalar("select group_concat(medname) from purgrid").toString(), QStringLiteral("PARACETAMOL"));
        QCOMPARE(m_db->count("purmain"), 1);
        // The box stays open for a number, the rest of the window as it was.
        QVERIFY(w->Text3()->isEnabled());
        QVERIFY(w->Combo1()->isEnabled());
        QCOMPARE(grid()->textMatrix(1, 2), QStringLiteral("AMOXYCILLIN"));
    }

    void refreshStartsANewBill()
    {
        Bill stored = billtest::bill("ABC PHARMA", {billtest::line("PARACETAMOL", "b1")}, 100);
        QCOMPARE(saveNew(stored).status, SaveResult::Saved);
        open();
        // Showing bill 1 locks the header first, so the checks below prove that REFRESH unlocks it
        // and empties the reference. The number box is the one that ends up disabled, holding the
        // next free number, 2.
        showStored();
        w->cmdClick(0);
        QCOMPARE(w->Text3()->text(), QStringLiteral("2"));
        QVERIFY(!w->Text3()->isEnabled());
        QVERIFY(w->Text2()->isEnabled());
        QCOMPARE(w->Text2()->text(), QString());
        QVERIFY(w->medt()->isEnabled());
        QVERIFY(w->cmbPurchaseType()->isEnabled());
        QVERIFY(w->Combo1()->isEnabled());
        QCOMPARE(w->Combo1()->currentText(), QStringLiteral("ABC PHARMA"));
        QCOMPARE(grid()->rows(), 2);
    }
};

QTEST_MAIN(tst_purchbill)
#include "tst_purchbill.moc"
