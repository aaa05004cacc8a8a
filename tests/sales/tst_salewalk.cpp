// The sale and sales-return windows walked as the counter staff walk them,
// with the real message boxes: each box takes the activation away, and after
// it the cursor must stand where the window sends it.

#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/docoutcome.h"
#include "purchase/walkkit.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "report/report.h"
#include "sales/allsales.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/register_sales.h"
#include "sales/returnhelpers.h"
#include "sales/salehelpers.h"

using namespace sales;

using namespace walk;

class tst_salewalk : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    template <class W> W *open(const QString &name)
    {
        auto *w = ui::forms().formAs<W>(name);
        w->show();
        fixture::makeActive(w);
        return w;
    }


    // SHOW, "a1" typed in the look-up box and Enter: invoice A1 is loaded.
    void showA1(allsales *w)
    {
        w->Cmdshow()->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Combo5());
        typeText("a1");
        press(Qt::Key_Return);
        QCOMPARE(w->Combo1(0)->currentText(), QString("A1"));
    }

    // The header of a credit sale to RAVI 40 by DR RAO, each box's leave
    // handler run as leaving it does.
    static void creditSaleHeader(allsales *w)
    {
        w->Combo1(2)->setEditText("dr rao");
        w->Combo4()->setCurrentText("Others");
        w->combo4LostFocus();
        w->Combo1(1)->setEditText("RAVI 40");
        w->combo1LostFocus(1);
        w->Combo2()->setCurrentText("Credit");
    }

    // F1 in the return's invoice cell: the picker, its listed line `row`
    // taken with Enter, and the cursor back in the cell editor.
    void pickInvoiceLine(frmNewSalesReturn *w, int row)
    {
        bool picked = false;
        QTimer::singleShot(0, this, [&picked, row] {
            auto *p = qobject_cast<frmSalesInvoiceDetails *>(QApplication::activeModalWidget());
            if (!p)
                return;
            picked = true;
            p->medgrid()->setRow(row);
            QTest::keyClick(p->medgrid(), Qt::Key_Return);
        });
        press(Qt::Key_F1);
        QVERIFY(picked);
        QVERIFY(fixture::waitForFocus(w->GTxt()));
    }

    // The end of the return's lines ("No" to more entries), on through the
    // total and tax boxes to SAVE, and SAVE answered (its number, no print,
    // "Record Saved"): the window reset, the cursor in the return-number box.
    static void endLinesAndSave(frmNewSalesReturn *w, WalkBoxes &boxes)
    {
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->txtTotalAmount()));
        QCOMPARE(boxes.seen, QStringList{shown("Do You Have More Entries ?", "ASSIST", ui::Icon::None)});
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->txtTaxAmount());
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->cmdsave());
        boxes.seen.clear();
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cboReturnNo()));
        QCOMPARE(boxes.seen.size(), 3);
        QCOMPARE(boxes.seen.last(), shown("Record Saved", "Assitance-Tarvela", ui::Icon::Information));
    }

private Q_SLOTS:
    void initTestCase() { sales::registerWindows(); }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addProduct("Z1", "ZINC");
        m_db->addCustomer("RAVI 40", 40, "Others");
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 10, "09/2031");
        saletest::addBatch(6, "P1", "PARACETAMOL", "p0", 5, "01/2020");
        m_db->addUserAllRights("clerk", "secret");
        session::userName() = "clerk";
        session::gridEditFlag() = "YES";
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesbill.rpt"), m_db->folder() + "/salesbill.rpt");
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesretbill.rpt"), m_db->folder() + "/salesretbill.rpt");
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // ------------------------------------------------------------ the sale

    // The window opens in the series box; the sale type left at "Select" is
    // refused and the cursor comes back to it; the header is walked by Enter.
    void saleHeader()
    {
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        QCOMPARE(focused(), w->Combo3());
        w->Combo2()->setFocus();
        QCOMPARE(w->Combo2()->currentText(), QString("Select"));
        fixture::answerNextBox();
        press(Qt::Key_Tab);
        QVERIFY(answeredThenFocus(w->Combo2()));
        QCOMPARE(boxes.seen, QStringList{shown("Sale Type cannot be empty", "KELTO-TARVELA", ui::Icon::Critical)});
        w->Combo2()->setCurrentText("Credit");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->txtRemarks());
        QCOMPARE(boxes.seen.size(), 1);
    }

    // Leaving the date shows the first doctor of the earlier sales; a name
    // typed then replaces it (it is not typed onto its end).
    void saleDoctorBox()
    {
        m_db->exec("insert into salemain (invno, seriesno, series, cusname, docname, saltype, totamt, discount) "
                   "values (1, 'A1', 'A', 'RAVI 40', 'DR RAO', 'Credit', 0, 0)");
        auto *w = open<allsales>("allsales");
        w->medt()->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Combo1(2));
        QCOMPARE(w->Combo1(2)->currentText(), QString("DR RAO"));
        typeText("dr mehta");
        QCOMPARE(w->Combo1(2)->currentText(), QString("dr mehta"));
        press(Qt::Key_Return);
        QCOMPARE(w->Combo1(2)->currentText(), QString("DR MEHTA"));
    }

    // The customer name: an empty one keeps the cursor in the box (the
    // address after it is not entered, so the grid does not open); a new
    // one is added on the spot and the cursor goes on to the address.
    void saleCustomer()
    {
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        w->Combo4()->setFocus();
        w->Combo4()->setCurrentText("Others");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->Combo1(1));
        typeText("   ");
        fixture::answerNextBox();
        press(Qt::Key_Tab);
        QVERIFY(answeredThenFocus(w->Combo1(1)));
        QCOMPARE(boxes.seen, QStringList{shown("The Customer name cannot be empty", "KELTO-TARVELA", ui::Icon::Critical)});
        QVERIFY(!w->GTxt()->isVisible());
        QTest::qWait(50);
        QCOMPARE(focused(), w->Combo1(1));
        // A new name, added.
        boxes.seen.clear();
        w->Combo1(1)->setEditText("");
        typeText("abc def");
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox();
        press(Qt::Key_Tab);
        QVERIFY(answeredThenFocus(w->Text2()));
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen.last(), shown("A new Customer added", "KELTO-TARVELA", ui::Icon::Information));
        QCOMPARE(w->Combo1(1)->currentText(), QString("ABC DEF 41"));
        QCOMPARE(m_db->count("customer", "cusname = 'ABC DEF 41' and cusid = 41 and custype = 'Others'"), 1);
    }

    // The line editor's refusals, each followed by the cursor back in the
    // editor; the end of entry leaves it in the discount box.
    void saleLineEditor()
    {
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        // Header by the keyboard: series, number, date, doctor, type, name, address.
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->medt());
        press(Qt::Key_Return);
        typeText("dr rao");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Combo4());
        w->Combo4()->setCurrentText("Others");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Combo1(1));
        typeText("RAVI 40");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->Text2());
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->msfl()->col(), int(ColCode));

        const QString kh = "KELTO-TARVELHA";
        struct Step {
            QString typed;
            int key;
            QString message;
            QString title;
            ui::Icon icon;
        };
        const QList<Step> steps = {
            {"", Qt::Key_Return, "Medicine Code can not be Empty", kh, ui::Icon::Critical},
            {"qq", Qt::Key_Return, "Invalid Medicine Code. No Medicine Exists with the Code", kh, ui::Icon::Critical},
            {"", Qt::Key_Right, "Medicine Code can not be Empty", "ASSIST", ui::Icon::Information},
            {"z1", Qt::Key_Return, "ZINC has run out of stock. Please Verify", kh, ui::Icon::Information},
            {"q", Qt::Key_F1, "Invalid Medicine code. No Medicine exists with that Name. Please verify",
             "Assitance-TARVELA", ui::Icon::Exclamation},
        };
        for (const Step &s : steps) {
            boxes.seen.clear();
            w->GTxt()->clear();
            typeText(s.typed);
            fixture::answerNextBox();
            press(s.key);
            QVERIFY2(answeredThenFocus(w->GTxt()), qPrintable(s.message));
            QCOMPARE(boxes.seen, QStringList{shown(s.message, s.title, s.icon)});
            QCOMPARE(w->msfl()->col(), int(ColCode));
            QVERIFY(w->GTxt()->isVisible());
        }
        // A code with stock: the batch grid, then CST, VAT and a quantity above the stock.
        w->GTxt()->clear();
        typeText("p1");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->medgrid());
        QCOMPARE(w->medgrid()->rows(), 4);
        // The expired batch, listed first, is refused; the cursor stays in the batch grid.
        press(Qt::Key_Up);
        QCOMPARE(w->medgrid()->textMatrix(w->medgrid()->row(), 0), QString("p0,6"));
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->medgrid()));
        QCOMPARE(boxes.seen, QStringList{shown("Invalid Expiry Date. Medcine is expired as on date", "Invalid Expiry Date",
                                               ui::Icon::Critical)});
        QCOMPARE(w->msfl()->textMatrix(1, ColBatch), QString());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->msfl()->textMatrix(1, ColBatch), QString("p1,7"));
        QCOMPARE(w->msfl()->col(), int(ColCst));
        press(Qt::Key_Return);
        typeText("5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(ColQty));
        boxes.seen.clear();
        typeText("11");
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Not Enough of Stock to Sale. You have 10 Only", kh, ui::Icon::Information)});
        QCOMPARE(w->msfl()->col(), int(ColQty));
        typeText("2");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(ColAmount));
        // The end of the line: no further line, the cursor in the discount box.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Text1(1)));
        QCOMPARE(boxes.seen, QStringList{shown("Do You Have More Entries ?", "ASSIST", ui::Icon::None)});
        QVERIFY(!w->GTxt()->isVisible());
        // The discount typed there and left: formatted, the net recomputed.
        typeText("5");
        press(Qt::Key_Tab);
        QCOMPARE(w->Text1(1)->text(), QString("5.00"));
    }

    // A sale date that is no date, then a batch chosen that is past by
    // today's date: one box naming the date, and the line goes on with the
    // cursor in the CST cell.
    void saleBadDateWhenABatchIsChosen()
    {
        const QString lastMonth = QDate::currentDate().addMonths(-1).toString("MM/yyyy");
        saletest::addBatch(10, "Z1", "ZINC", "z1", 5, lastMonth);
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        w->medt()->setText("31/02/2024");
        QVERIFY(focusOn(w->Text2()));
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        typeText("z1");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->medgrid());
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Invalid date", ui::applicationTitle(), ui::Icon::None)});
        QCOMPARE(w->msfl()->textMatrix(1, ColBatch), QString("z1,10"));
        QCOMPARE(w->msfl()->col(), int(ColCst));
    }

    // A discount without its reason keeps the cursor in the remarks box; a
    // save with a box left empty sends it to the series box.
    void saleFooterAndSaveRefusals()
    {
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        w->Text1(1)->setFocus();
        typeText("5");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->Combo2());
        w->Combo2()->setCurrentText("Cash");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->txtRemarks());
        fixture::answerNextBox();
        press(Qt::Key_Tab);
        QVERIFY(answeredThenFocus(w->txtRemarks()));
        QCOMPARE(boxes.seen, QStringList{shown("Please Enter the Reason for the Discount", "Assitance-Tarvela",
                                               ui::Icon::Exclamation)});
        typeText("regular");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->cmd(1));
        // SAVE with no doctor.
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo3()));
        QCOMPARE(boxes.seen, QStringList{shown("Please fill in all the details", "KELTO-TARVELA", ui::Icon::Critical)});
    }

    // Save, show, delete refused by No and deleted by Yes, with the cursor
    // where each message sends it; the rows follow.
    void saleSaveShowDelete()
    {
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        creditSaleHeader(w);
        w->Text2()->setFocus();
        press(Qt::Key_Tab);
        typeText("p1");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        typeText("0");
        press(Qt::Key_Return);
        typeText("3");
        press(Qt::Key_Return);
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Text1(1)));
        // SAVE: the number, no print, no receipt; the window is cleared into the series box.
        boxes.seen.clear();
        w->cmd(1)->setFocus();
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo3()));
        QCOMPARE(boxes.seen.size(), 3);
        QCOMPARE(boxes.seen.first(), shown("The Sale Invoice No. is A1", "KELTO-TARVELHA", ui::Icon::Information));
        QCOMPARE(m_db->scalar("select seriesno from salemain").toString(), QString("A1"));
        QCOMPARE(saletest::issues("P1", "p1", 7), 3.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 30.0);
        QCOMPARE(w->msfl()->textMatrix(1, ColCode), QString());
        // SHOW and the number: the invoice is loaded.
        showA1(w);
        QCOMPARE(w->msfl()->textMatrix(1, ColQty), QString("3"));
        // UPDATE of an invoice with money received against it: refused, and
        // the cursor stays on the button (the header is locked).
        m_db->exec("insert into receipt (voucherno, invno, cusname, amount) values (1, 'A1', 'RAVI 40', 5)");
        QVERIFY(focusOn(w->cmd(4)));
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.seen, QStringList{shown("CANNOT MODIFY THIS INVOICE", "KELTO-TARVELA", ui::Icon::Information)});
        QVERIFY(fixture::waitForFocus(w->cmd(4)));
        QTest::qWait(50);
        QCOMPARE(focused(), w->cmd(4));
        QCOMPARE(m_db->count("salegrid", "sinvno = 'A1' and qty = 3"), 1);
        m_db->exec("delete from receipt");
        // DELETE answered No: nothing changes. (The batch grid getting the
        // focus is what enables DELETE in a loaded invoice.)
        boxes.seen.clear();
        w->cmd(2)->setEnabled(true);
        w->cmd(2)->setFocus();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        // The number box is locked in a loaded invoice: the cursor stays on the button.
        QVERIFY(!w->Combo1(0)->isEnabled());
        QVERIFY(answeredThenFocus(w->cmd(2)));
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to Delete the Sales Invoice A1 ", "Delete", ui::Icon::None)});
        QCOMPARE(m_db->count("salemain"), 1);
        // Yes: stock and customer total back, the log row, the cursor in the series box.
        w->cmd(2)->setFocus();
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QTRY_VERIFY(focused() == w->Combo3() || !w->Combo3()->isEnabled());
        QCOMPARE(m_db->count("salemain"), 0);
        QCOMPARE(m_db->count("salegrid"), 0);
        QCOMPARE(saletest::issues("P1", "p1", 7), 0.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 0.0);
        QCOMPARE(m_db->count("deldet"), 1);
    }
    // DELETE of a number typed in the number box, as the counter walks it
    // after REFRESH (once SHOW and UPDATE have locked the button, the number
    // typed is the way to delete): each outcome with its box and the cursor
    // after it. No: the number box. The invoice's own refusals (a return, a
    // receipt), its deletion and a number that names none: the series box,
    // whose leaving puts "New" back in the number box, so the number is typed
    // again. Before it, an invoice shown and changed elsewhere since: DELETE
    // and UPDATE say so, the cursor then on SHOW, to show it again.
    void saleDeleteOfANumberTyped()
    {
        for (int i = 0; i < 2; ++i) {
            Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 3)}, "Credit");
            QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        }
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        QCOMPARE(focused(), w->Combo3());
        // The batch grid getting the focus is what enables DELETE.
        const auto deleteAnswered = [&](QMessageBox::StandardButton answer, bool refused) {
            w->cmd(2)->setEnabled(true);
            QVERIFY(focusOn(w->cmd(2)));
            boxes.seen.clear();
            fixture::answerNextBox(answer);
            if (refused)
                fixture::answerNextBox();
            press(Qt::Key_Return);
        };
        const auto typeNumber = [&](const QString &number) {
            QCOMPARE(focused(), w->Combo3());
            press(Qt::Key_Tab);
            QCOMPARE(focused(), w->Combo1(0));
            QCOMPARE(w->Combo1(0)->currentText(), QString("New"));
            w->Combo1(0)->lineEdit()->selectAll();
            typeText(number);
        };
        const auto ask = [](const QString &number) {
            return shown("Do you want to Delete the Sales Invoice " + number + " ", "Delete", ui::Icon::None);
        };
        // A1 shown here, changed elsewhere: DELETE and UPDATE say so, the
        // cursor on SHOW, nothing written.
        showA1(w);
        Invoice theirs = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 4)}, "Credit");
        theirs.header.seriesno = "A1";
        QCOMPARE(sales::update(theirs).status, SaveResult::Saved);
        const QStringList stored = fixture::tableRows();
        const QString changed = shown(doccore::changedElsewhereText(), ui::applicationTitle(), ui::Icon::None);
        deleteAnswered(QMessageBox::Yes, true);
        QVERIFY(answeredThenFocus(w->Cmdshow()));
        QCOMPARE(boxes.seen, (QStringList{ask("A1"), changed}));
        QVERIFY(focusOn(w->cmd(4)));
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Cmdshow()));
        QCOMPARE(boxes.seen, QStringList{changed});
        QCOMPARE(fixture::tableRows(), stored);
        // REFRESH: what was shown is put away.
        QVERIFY(focusOn(w->cmd(0)));
        press(Qt::Key_Return);
        QVERIFY(fixture::waitForFocus(w->Combo3()));
        typeNumber("A1");
        deleteAnswered(QMessageBox::No, false);
        QVERIFY(answeredThenFocus(w->Combo1(0)));
        QCOMPARE(boxes.seen, QStringList{ask("A1")});
        QCOMPARE(m_db->count("salemain"), 2);
        // Its own refusals, each with the cursor in the series box.
        const QList<QPair<const char *, const char *>> refusals = {
            {"insert into saleretgrid (retno, billno, medcode, rqty) values (5, 'A1', 'P1', 1)",
             "Sales Return Exits for the Selected Slip. Cannot Delete"},
            {"insert into receipt (voucherno, invno, cusname, amount) values (2, 'A1', 'RAVI 40', 5)",
             "Receipt Exits for the Selected Slip. Cannot Delete"}};
        for (const auto &r : refusals) {
            m_db->exec(r.first);
            if (focused() == w->Combo3())
                typeNumber("A1");
            deleteAnswered(QMessageBox::Yes, true);
            QVERIFY(answeredThenFocus(w->Combo3()));
            QCOMPARE(boxes.seen, (QStringList{ask("A1"), shown(r.second, "Assistance", ui::Icon::Critical)}));
            QCOMPARE(m_db->count("salemain"), 2);
            m_db->exec("delete from saleretgrid");
            m_db->exec("delete from receipt");
        }
        // Deleted: no box, the cursor in the series box; the other workstation's
        // quantity back in stock.
        typeNumber("A1");
        deleteAnswered(QMessageBox::Yes, false);
        QVERIFY(answeredThenFocus(w->Combo3()));
        QCOMPARE(boxes.seen, QStringList{ask("A1")});
        QCOMPARE(m_db->count("salemain", "seriesno = 'A1'") + m_db->count("salegrid", "sinvno = 'A1'"), 0);
        QCOMPARE(saletest::issues("P1", "p1", 7), 3.0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SAL' and transid = 'A1'"), 1);
        // A number that names none.
        typeNumber("A1");
        deleteAnswered(QMessageBox::Yes, true);
        QVERIFY(answeredThenFocus(w->Combo3()));
        QCOMPARE(boxes.seen, (QStringList{ask("A1"), shown("Sale invoice does not exist", ui::applicationTitle(), ui::Icon::None)}));
        QCOMPARE(m_db->count("deldet"), 1);
        QCOMPARE(m_db->count("salemain", "seriesno = 'A2'"), 1);
    }

    // A loaded invoice's discount raised: its reason box, locked with the
    // header, opens for the change, and UPDATE without the reason sends the
    // cursor there, never trapping the user; a discount above the total is
    // refused and the cursor goes back to the discount.
    void saleLoadedInvoiceDiscount()
    {
        Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 3)}, "Credit");
        QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        const auto show = [&] {
            showA1(w);
            QVERIFY(!w->txtRemarks()->isEnabled());
        };
        const auto discount = [&](const QString &text) {
            QVERIFY(focusOn(w->Text1(1)));
            w->Text1(1)->selectAll();
            typeText(text);
        };
        show();
        // Above the total of 30.00.
        discount("31");
        QVERIFY(focusOn(w->cmd(4)));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Text1(1)));
        QCOMPARE(boxes.seen, QStringList{shown(kDiscountAboveTotal, "Assitance-Tarvela", ui::Icon::Exclamation)});
        QCOMPARE(m_db->scalar("select discount from salemain").toDouble(), 0.0);
        // Raised, straight to UPDATE: the reason is asked for where it can be typed.
        boxes.seen.clear();
        w->Text1(1)->selectAll();
        typeText("10");
        QVERIFY(focusOn(w->cmd(4)));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->txtRemarks()));
        QCOMPARE(boxes.seen, QStringList{shown("Please Enter the Reason for the Discount", "Assitance-Tarvela",
                                               ui::Icon::Exclamation)});
        QVERIFY(w->txtRemarks()->isEnabled());
        QCOMPARE(m_db->scalar("select discount from salemain").toDouble(), 0.0);
        // With the reason the invoice is updated (print declined: the window closes).
        typeText("old customer");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->cmd(4));
        boxes.seen.clear();
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.seen.first(), shown("RECORD HAS BEEN UPDATED", "KELTO-TARVELA", ui::Icon::Information));
        QCOMPARE(m_db->scalar("select discount || '|' || discountRemark from salemain").toString(),
                 QString("10.0|old customer"));
        QCOMPARE(saletest::recpts("RAVI 40"), 20.0);
        // Loaded again, the discount changed and left by Tab: the reason box is next.
        QTRY_VERIFY(!ui::forms().isLoaded("allsales"));
        w = open<allsales>("allsales");
        show();
        QCOMPARE(w->txtRemarks()->text(), QString("old customer"));
        discount("12");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->txtRemarks());
    }

    // UPDATE (Alt+U) from the reason box, left empty, with a discount above
    // the total: the one refusal of the discount, and the cursor in the
    // discount box to put it right; the empty reason is not asked for on the
    // way there.
    void saleUpdateRefusedFromTheReasonBox()
    {
        Invoice inv = saletest::invoice("A", "RAVI 40", {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 3)}, "Credit");
        QCOMPARE(sales::saveNew(inv).status, SaveResult::Saved);
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        showA1(w);
        QVERIFY(focusOn(w->Text1(1)));
        w->Text1(1)->selectAll();
        typeText("31");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->txtRemarks());
        QCOMPARE(w->txtRemarks()->text(), QString());
        fixture::answerNextBox();
        press(Qt::Key_U, Qt::AltModifier);
        QVERIFY(answeredThenFocus(w->Text1(1)));
        QTest::qWait(50);
        QCOMPARE(boxes.seen, QStringList{shown(kDiscountAboveTotal, "Assitance-Tarvela", ui::Icon::Exclamation)});
        QCOMPARE(focused(), w->Text1(1));
        QCOMPARE(m_db->scalar("select discount from salemain").toDouble(), 0.0);
        // The discount can be put right there.
        w->Text1(1)->selectAll();
        typeText("0");
        QCOMPARE(w->Text1(1)->text(), QString("0"));
    }

    // The quantity cell takes whole numbers: "1.5" typed as a user types it
    // gives one box, and the cursor back in the cell holding 1 (never 15,
    // never rounded to 2 strips); the line, checked against the stock and
    // stored, is 1 strip at 27.00 with VAT 12.5 %: 30.38.
    void saleQuantityTakesWholeNumbers()
    {
        saletest::addBatch(11, "Z1", "ZINC", "z7", 5, "09/2031", 20, 27);
        WalkBoxes boxes;
        auto *w = open<allsales>("allsales");
        creditSaleHeader(w);
        QVERIFY(focusOn(w->Text2()));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->GTxt());
        typeText("z1");
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->medgrid());
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->msfl()->col(), int(ColCst));
        press(Qt::Key_Return);
        typeText("12.5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(ColQty));
        fixture::answerNextBox();
        typeText("1.5");
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Only a whole number is taken here. Please type it without a decimal point",
                                               ui::applicationTitle(), ui::Icon::Exclamation)});
        QCOMPARE(w->GTxt()->text(), QString("1"));
        QCOMPARE(w->msfl()->col(), int(ColQty));
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(ColAmount));
        QCOMPARE(w->msfl()->textMatrix(1, ColQty), QString("1"));
        QCOMPARE(w->msfl()->textMatrix(1, ColAmount), QString("30.38"));
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Text1(1)));
        // SAVE: the number, no print, no receipt; the window cleared into the series box.
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmd(1)));
        fixture::answerNextBox();
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->Combo3()));
        QCOMPARE(boxes.seen.value(0), shown("The Sale Invoice No. is A1", "KELTO-TARVELHA", ui::Icon::Information));
        QCOMPARE(m_db->scalar("select qty || '|' || amount from salegrid").toString(), QString("1.0|30.38"));
        QCOMPARE(m_db->scalar("select totamt from salemain").toDouble(), 30.38);
        QCOMPARE(saletest::issues("Z1", "z7", 11), 1.0);
        QCOMPARE(saletest::recpts("RAVI 40"), 30.38);
    }

    // ------------------------------------------------------------ the return

    // Against a saved invoice: the invoice box, a line picked with F1, the
    // quantity refusals, the end of entry, SAVE into a reset window, the
    // saved return shown and its deletion declined and accepted.
    void returnWalk()
    {
        // A database of its own: the invoice A12 of two medicines and A13.
        m_db.reset();
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
        session::userName() = "clerk";
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesretbill.rpt"), m_db->folder() + "/salesretbill.rpt");
        WalkBoxes boxes;
        auto *w = open<frmNewSalesReturn>("frmNewSalesReturn");
        QCOMPARE(focused(), w->cboReturnNo());
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->medt());
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->cboCustomerName());
        typeText("A12");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->GTxt());
        QCOMPARE(w->Combo1()->currentText(), QString("Out-Patient"));
        QCOMPARE(w->msfl()->col(), int(salesret::ColInvoice));
        // F1: the picker, its first line taken with Enter.
        pickInvoiceLine(w, 1);
        QCOMPARE(w->GTxt()->text(), QString("A12"));
        for (int i = 0; i < 6; ++i)
            press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(salesret::ColRetQty));
        const QString kh = "KELTO-TARVELHA";
        // More than was sold.
        typeText("9");
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Returning Qty. is Greater than Sold Qty. Please Verify", kh,
                                               ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(salesret::ColRetQty));
        // Left on a quantity of 0.
        boxes.seen.clear();
        fixture::answerNextBox();
        press(Qt::Key_Left);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Return Qty. Can not be Zero", kh, ui::Icon::Critical)});
        typeText("2");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        typeText("5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(salesret::ColAmount));
        // SAVE: the messages after the write, then the window reset in the return-number box.
        endLinesAndSave(w, boxes);
        QCOMPARE(m_db->count("saleretmain"), 1);
        QCOMPARE(m_db->scalar("select rqty from saleretgrid").toDouble(), 2.0);
        QCOMPARE(w->msfl()->textMatrix(1, salesret::ColInvoice), QString());
        QVERIFY(w->cboReturnNo()->findText("1") >= 0);
        // The saved return shown, DELETE declined: the cursor in the return-number box, nothing changed.
        w->cboReturnNo()->setCurrentIndex(w->cboReturnNo()->findText("1"));
        press(Qt::Key_Tab);
        QVERIFY(w->cmdDelete()->isEnabled());
        w->cmdDelete()->setFocus();
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::No);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->cboReturnNo()));
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen.first().startsWith("Do you want to Delete the Sales Return No. 1|Assitance-Tarvela"));
        QCOMPARE(m_db->count("saleretmain"), 1);
        // Accepted: gone, logged, and the cursor back in the return-number box.
        w->cboReturnNo()->setCurrentIndex(w->cboReturnNo()->findText("1"));
        press(Qt::Key_Tab);
        w->cmdDelete()->setFocus();
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(fixture::boxesAnswered());
        QVERIFY(fixture::waitForFocus(w->cboReturnNo()));
        QCOMPARE(m_db->count("saleretmain"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SALR'"), 1);
        QCOMPARE(w->cboReturnNo()->findText("1"), -1);
    }
    // Invoice A7 (one strip at 27.00, CST 4.5 %, VAT 12.5 %, and a line
    // stored with 0.5) returned as the user keys it: the CST kept through
    // its cell by Enter, the VAT typed as 12.5, the strip credited the 30.38
    // it was charged; the 0.5 line returned as 0.5 (a part more refused,
    // the cursor back in the cell); the rows stored as the cells show them.
    void returnKeepsTheInvoiceFigures()
    {
        m_db.reset();
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
        rettest::sale(*m_db, 3, "A7", "ABC DEF (I) 41", "Out-Patient");
        rettest::saleLine(*m_db, 3, "A7", "P1", "PARACETAMOL", 27, 1, "b1,7", 4.5, 12.5);
        rettest::saleLine(*m_db, 3, "A7", "P2", "PARAXIN", 27, 0.5, "c1,8", 4.5, 12.5);
        session::userName() = "clerk";
        WalkBoxes boxes;
        auto *w = open<frmNewSalesReturn>("frmNewSalesReturn");
        QCOMPARE(focused(), w->cboReturnNo());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->cboCustomerName());
        typeText("A7");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->GTxt());
        // The line picked, and Enter through its picked cells to the quantity.
        const auto pick = [&](int row) {
            pickInvoiceLine(w, row);
            for (int i = 0; i < 6; ++i)
                press(Qt::Key_Return);
            QCOMPARE(w->msfl()->col(), int(salesret::ColRetQty));
        };
        pick(1);
        typeText("1");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->col(), int(salesret::ColCst));
        QCOMPARE(w->GTxt()->text(), QString("4.5"));
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, salesret::ColCst), QString("4.5"));
        typeText("12.5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(1, salesret::ColVat), QString("12.5"));
        QCOMPARE(w->msfl()->textMatrix(1, salesret::ColAmount), QString("30.38"));
        fixture::answerNextBox(QMessageBox::Yes);
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(w->msfl()->row(), 2);
        pick(2);
        QCOMPARE(w->msfl()->textMatrix(2, salesret::ColSoldQty), QString("0.5"));
        boxes.seen.clear();
        typeText("0.6");
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Returning Qty. is Greater than Sold Qty. Please Verify", "KELTO-TARVELHA",
                                               ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(salesret::ColRetQty));
        QCOMPARE(w->GTxt()->text(), QString());
        typeText("0.5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(2, salesret::ColRetQty), QString("0.5"));
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        typeText("12.5");
        press(Qt::Key_Return);
        QCOMPARE(w->msfl()->textMatrix(2, salesret::ColAmount), QString("15.19"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("45.57"));
        endLinesAndSave(w, boxes);
        QCOMPARE(boxes.seen.value(0), shown("The Sale Return No. is 1", "Assitance-Tarvela", ui::Icon::Information));
        QCOMPARE(m_db->scalar("select group_concat(rqty || '/' || cst || '/' || \"others\" || '/' || amount, ' ') "
                              "from (select * from saleretgrid order by id)")
                     .toString(),
                 QString("1.0/4.5/12.5/30.38 0.5/4.5/12.5/15.19"));
        QCOMPARE(m_db->scalar("select totamt from saleretmain").toDouble(), 45.57);
        QCOMPARE(m_db->scalar("select \"return\" from customer where cusname = 'ABC DEF (I) 41'").toDouble(), 45.57);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'b1'").toDouble(), 7.0);
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'c1'").toDouble(), 5.5);
    }

    // The return's refusals: Right on an empty invoice cell, SAVE of an empty
    // line (the window reset into the return-number box), deleting the only line.
    void returnRefusals()
    {
        m_db.reset();
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
        session::userName() = "clerk";
        WalkBoxes boxes;
        auto *w = open<frmNewSalesReturn>("frmNewSalesReturn");
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        typeText("A12");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->GTxt());
        fixture::answerNextBox();
        press(Qt::Key_Right);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("Invoice No. Can not Be Empty", "ERROR", ui::Icon::Critical)});
        QCOMPARE(w->msfl()->col(), int(salesret::ColInvoice));
        // Deleting the only line: it is emptied and kept; the editor hidden.
        boxes.seen.clear();
        fixture::answerNextBox(QMessageBox::Yes);
        QTest::mouseClick(w->GTxt(), Qt::RightButton);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.seen, QStringList{shown("Do you want to Delete the Row?", "DELETE", ui::Icon::None)});
        QTRY_VERIFY(!w->GTxt()->isVisible());
        QCOMPARE(w->msfl()->rows(), 2);
        QTRY_VERIFY(focused() && focused()->window() == w);
        // SAVE with that empty line: the refusal names line 1 and the editor
        // opens on its invoice cell (the lines typed are kept).
        boxes.seen.clear();
        QVERIFY(focusOn(w->cmdsave()));
        fixture::answerNextBox();
        press(Qt::Key_Return);
        QVERIFY(answeredThenFocus(w->GTxt()));
        QCOMPARE(boxes.seen, QStringList{shown("The Invoice No. can not be Empty. Please Verify", "ASSISTANCE",
                                               ui::Icon::Critical)});
        QCOMPARE(w->msfl()->row(), 1);
        QCOMPARE(w->msfl()->col(), int(salesret::ColInvoice));
        QCOMPARE(m_db->count("saleretmain"), 0);
    }
    // Placed over the main window's alert grids, the return window (as wide
    // as the screen allows) still stands wholly on the screen where it can.
    void returnWindowOnScreen()
    {
        QWidget mainWindow;
        mainWindow.show();
        ui::forms().setMainWindow(&mainWindow);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint placed(avail.left() + avail.width() / 2, avail.top() + 40);
        ui::forms().setPlacementHook([placed](ui::Form *f) { f->move(placed); });
        ui::Form *f = ui::forms().form("frmNewSalesReturn");
        QVERIFY(ui::forms().show(f, ui::ShowMode::Owned));
        QVERIFY(f->isVisible());
        const QRect g = f->frameGeometry();
        // (within the few pixels a window frame may take)
        const int expected = std::max(avail.left(), std::min(placed.x(), avail.right() + 1 - g.width()));
        QVERIFY2(std::abs(g.left() - expected) <= 4, qPrintable(QString("left %1, expected %2").arg(g.left()).arg(expected)));
        QCOMPARE(g.top(), placed.y());
        ui::forms().setPlacementHook(nullptr);
        ui::forms().unloadAll();
        ui::forms().setMainWindow(nullptr);
    }
};

QTEST_MAIN(tst_salewalk)
#include "tst_salewalk.moc"
