// The sales-return window as the counter staff drive it: the invoice look-up,
// the invoice-lines picker, the line editor's keys and messages, SAVE,
// REFRESH, showing a saved return, DELETE and the print.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/figuretyping.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "fixture/waitprobe.h"
#include "platform/docoutcome.h"
#include "platform/flexgrid.h"
#include "platform/docwindow.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "report/report.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/register_sales.h"
#include "sales/returnhelpers.h"

using namespace sales;
using namespace salesret;
using ui::Answer;

namespace {
const QString kCus = QStringLiteral("ABC DEF (I) 41");
}

class tst_frmnewsalesreturn : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    QPointer<frmNewSalesReturn> w;

    frmNewSalesReturn *open()
    {
        w = ui::forms().formAs<frmNewSalesReturn>(QStringLiteral("frmNewSalesReturn"));
        w->show();
        fixture::makeActive(w);
        w->cboReturnNo()->setFocus();
        return w;
    }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    void key(int k) { ui::typeKey(ed(), k); }
    void enter(const QString &text)
    {
        ed()->setText(text);
        key(Qt::Key_Return);
    }
    QStringList items(QComboBox *c) const
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    QStringList rowOf(ui::FlexGrid *g, int r) const
    {
        QStringList out;
        for (int c = 0; c < g->cols(); ++c)
            out << g->textMatrix(r, c);
        return out;
    }
    // A return of rqty of the sold quantity of PARACETAMOL b1,7 on invoice.
    static salesret::ReturnDoc returnOf(const QString &invoice, double sold, double rqty)
    {
        salesret::ReturnDoc d;
        d.date = QDate(2026, 3, 9);
        d.invoiceText = invoice;
        d.custype = QStringLiteral("Out-Patient");
        d.taxText = QStringLiteral("0");
        d.lines = {rettest::line(invoice, "P1", "PARACETAMOL", 12, sold, "b1,7", rqty)};
        d.logger = QStringLiteral("clerk");
        return d;
    }
    // Leaves the return-number box with the entry given ("New" or a number).
    void leaveReturnNo(const QString &entry)
    {
        w->cboReturnNo()->setFocus();
        w->cboReturnNo()->setCurrentText(entry);
        w->medt()->setFocus();
    }
    // Types an invoice number and leaves the box.
    void typeInvoice(const QString &text)
    {
        w->cboCustomerName()->setFocus();
        w->cboCustomerName()->setEditText(text);
        w->Combo1()->setFocus();
    }
    // F1 in the editor; inside the modal picker fn runs (and chooses or closes).
    void pick(std::function<void(frmSalesInvoiceDetails *)> fn)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            auto *p = qobject_cast<frmSalesInvoiceDetails *>(QApplication::activeModalWidget());
            if (!p) {
                qWarning() << "no picker";
                return;
            }
            ran = true;
            fn(p);
            if (p->isVisible())
                p->unload();
        });
        key(Qt::Key_F1);
        QVERIFY(ran);
        // The return window is active again once the modal picker has gone.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Picks the listed line at picker row pr with Enter.
    void pickRow(int pr)
    {
        pick([pr](frmSalesInvoiceDetails *p) {
            p->medgrid()->setRow(pr);
            ui::typeKey(p->medgrid(), Qt::Key_Return);
        });
    }
    // From the invoice cell of a picked line through the read-only columns
    // to the returned quantity.
    void toReturnQty()
    {
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColRetQty));
    }
    // From the invoice cell of a picked line: through the read-only columns,
    // the returned quantity, JST and CST as picked, the VAT, and the amount.
    void keyLine(const QString &rqty, const QString &vat)
    {
        toReturnQty();
        enter(rqty);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        enter(vat);
        QCOMPARE(grid()->col(), int(ColAmount));
    }
    // A new return against A12 with one line keyed: picker row pr, quantity, VAT.
    void newReturn(int pr, const QString &rqty, const QString &vat = "5")
    {
        leaveReturnNo("New");
        typeInvoice("A12");
        pickRow(pr);
        keyLine(rqty, vat);
    }
    // Enter in the amount column, answering the question for more lines.
    void endLines(ui::ScriptedMessages &m, Answer more = Answer::No)
    {
        m.answer({more});
        key(Qt::Key_Return);
    }
    // An invoice selling strips of PARACETAMOL at 27.00 with CST 4.5 % and
    // VAT 12.5 % (A7: two, charged 60.75; A9: three, charged 91.13).
    void stripsSold(const QString &inv, int strips)
    {
        rettest::sale(*m_db, 3, inv, kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, inv, "P1", "PARACETAMOL", 27, strips, "b1,7", 4.5, 12.5);
    }
    // A new return against it, its line picked and one strip keyed: the
    // cursor in the VAT cell.
    void oneStripToItsVat(const QString &inv)
    {
        open();
        leaveReturnNo("New");
        typeInvoice(inv);
        pickRow(1);
        toReturnQty();
        enter("1");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColVat));
    }
    QStringList returnRows()
    {
        return fixture::rowTexts("select retno, invno, cusname, custype, saltype, totamt, taxamt, tran_denied, logger "
                                 "from saleretmain order by retno");
    }
    double issues(const QString &batch) { return m_db->scalar("select issues from purgrid where batch = ?", {batch}).toDouble(); }
    double customerReturn() { return m_db->scalar("select \"return\" from customer where cusname = ?", {kCus}).toDouble(); }

private Q_SLOTS:
    void initTestCase() { sales::registerWindows(); }

    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        rettest::shop(*m_db);
        session::userName() = "clerk";
        session::gridEditFlag() = "YES";
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/salesretbill.rpt"), m_db->folder() + "/salesretbill.rpt");
    }
    void cleanup()
    {
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // ------------------------------------------------------------ the window

    void opensEmpty()
    {
        open();
        QCOMPARE(w->windowTitle(), QString("Credit Sales Returns "));
        QCOMPARE(items(w->cboReturnNo()), QStringList{"New"});
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));
        QCOMPARE(w->medt()->text(), util::dmy(QDate::currentDate()));
        QCOMPARE(grid()->cols(), 12);
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(0, 5), QString("Sold. Qty"));
        QCOMPARE(grid()->textMatrix(0, 11), QString("Amount (Rs.)"));
        QVERIFY(!ed()->isVisible());
        QVERIFY(!w->cmdsave()->isEnabled());
        QVERIFY(!w->cmdDelete()->isEnabled());
        QVERIFY(w->txtTotalAmount()->isReadOnly());
        // Saved credit and in-patient returns are listed in ascending order.
        m_db->exec("insert into saleretmain (retno, saltype) values (4, 'Credit'), (2, 'In-Patient'), (3, 'Cash')");
        w->medt()->setFocus();
        w->cboReturnNo()->setFocus();
        QCOMPARE(items(w->cboReturnNo()), (QStringList{"2", "4", "New"}));
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));
        leaveReturnNo("New");
        QVERIFY(w->cmdsave()->isEnabled());
        QVERIFY(!w->cmdDelete()->isEnabled());
        QVERIFY(w->ReturnsFrame()->isEnabled());
    }

    void invoiceLookUp()
    {
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        // F1 lists every sale's number, the newest first.
        w->cboCustomerName()->setFocus();
        ui::typeKey(w->cboCustomerName(), Qt::Key_F1);
        QCOMPARE(items(w->cboCustomerName()), (QStringList{"A13", "A12"}));
        // A number no sale carries.
        typeInvoice("A77");
        QCOMPARE(m.texts(), QStringList{"Invoice no not exists"});
        QCOMPARE(m.shown.last().title, QString("Assitance-Tarvela"));
        QCOMPARE(m.shown.last().icon, ui::Icon::Information);
        QVERIFY(w->cboCustomerName()->hasFocus());
        QCOMPARE(w->Combo1()->currentText(), QString("In-Patient"));
        // Small letters and blanks around it find A12: its type, and line 1 opens.
        m.clear();
        typeInvoice(" a12 ");
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(w->Combo1()->currentText(), QString("Out-Patient"));
        QCOMPARE(w->Combo1()->count(), 0);
        QCOMPARE(grid()->textMatrix(1, 0), QString("1"));
        QCOMPARE(grid()->col(), int(ColInvoice));
        QVERIFY(ed()->isVisible());
        QVERIFY(ed()->hasFocus());
        QVERIFY(ed()->isReadOnly());
        // The tax box's check works out the grand amount.
        w->txtTotalAmount()->setText("37.80");
        w->txtTaxAmount()->setFocus();
        w->txtTaxAmount()->setText("xyz");
        w->txtTotalAmount()->setFocus();
        QCOMPARE(w->grdamt()->text(), QString("37.80"));
        w->txtTaxAmount()->setFocus();
        w->txtTaxAmount()->setText("2.2");
        w->cmdsave()->setFocus();
        QCOMPARE(w->grdamt()->text(), QString("40.00"));
    }

    // With real message boxes: the box taking the focus and giving it back
    // raises nothing more, and the focus ends in the invoice box.
    void unknownInvoiceWithRealBox()
    {
        open();
        leaveReturnNo("New");
        QStringList seen;
        // Answers every box that comes up (stops with the test).
        QTimer answering;
        answering.setInterval(20);
        connect(&answering, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << box->text();
                box->accept();
            }
        });
        answering.start();
        typeInvoice("A77");
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::qWait(100);
        QCOMPARE(seen, QStringList{"Invoice no not exists"});
        QTRY_VERIFY(w->cboCustomerName()->hasFocus());
        // The number corrected, the line opens.
        typeInvoice("A12");
        QCOMPARE(seen.size(), 1);
        QVERIFY(ed()->hasFocus());
    }

    // ------------------------------------------------------------ the picker

    void pickerListsAndCopies()
    {
        rettest::earlierReturn(*m_db, 9, "A12", "P1", "b1,7", 2);
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        QStringList listed;
        pick([&](frmSalesInvoiceDetails *p) {
            QCOMPARE(p->windowTitle(), QString("Sales Invoice Details"));
            for (int r = 1; r < p->medgrid()->rows(); ++r)
                listed << rowOf(p->medgrid(), r).join('|');
            QCOMPARE(p->medgrid()->col(), 2);
            // The series letter makes row 1 current; any other key the last row.
            ui::typeKey(p->medgrid(), Qt::Key_X);
            QCOMPARE(p->medgrid()->row(), 3);
            ui::typeKey(p->medgrid(), Qt::Key_A);
            QCOMPARE(p->medgrid()->row(), 1);
            // A typed P matches no invoice number: the last row, whatever the names begin with.
            ui::typeKey(p->medgrid(), Qt::Key_P, Qt::ShiftModifier, "P");
            QCOMPARE(p->medgrid()->row(), 3);
            // Escape does not close it.
            ui::typeKey(p->medgrid(), Qt::Key_Escape);
            QVERIFY(p->isVisible());
            p->medgrid()->setRow(3);
            ui::typeKey(p->medgrid(), Qt::Key_Return);
        });
        QCOMPARE(listed, (QStringList{"A12|P1|PARACETAMOL|12|3|b1,7|1||4|5|03/02/2026",
                                      "A12|P1|PARACETAMOL|12|4|b2,7|1||4|5|03/02/2026",
                                      "A12|P2|PARAXIN|20|6|c1,8|1||4|5|03/02/2026"}));
        QCOMPARE(rowOf(grid(), 1), (QStringList{"1", "A12", "P2", "PARAXIN", "20", "6", "c1,8", "", "", "4", "5", ""}));
        QCOMPARE(ed()->text(), QString("A12"));
        QVERIFY(ed()->hasFocus());
        // Choosing another sold line on a keyed line replaces the sold line
        // with its VAT, and keeps the returned quantity and amount.
        keyLine("2", "5");
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("42.00"));
        w->cellEditor()->moveTo(1, ColInvoice);
        pickRow(1);
        QCOMPARE(rowOf(grid(), 1), (QStringList{"1", "A12", "P1", "PARACETAMOL", "12", "3", "b1,7", "2", "", "4", "5", "42.00"}));
    }

    void pickerDuplicates()
    {
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        pickRow(1);
        keyLine("1", "5");
        endLines(m, Answer::Yes);
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, 0), QString("2"));
        QCOMPARE(grid()->col(), int(ColInvoice));
        pickRow(2);
        keyLine("1", "5");
        endLines(m, Answer::Yes);
        QCOMPARE(grid()->rows(), 4);
        // On the empty last line, a line held by line 1: the empty line goes
        // and the editor stands on line 1.
        pickRow(1);
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->row(), 1);
        QVERIFY(ed()->hasFocus());
        // On line 1, the same sold line again changes nothing.
        pickRow(1);
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->textMatrix(1, ColBatch), QString("b1,7"));
        // On line 1, the line held by line 2: all lines stay, the editor moves to line 2.
        pickRow(2);
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->textMatrix(1, ColBatch), QString("b1,7"));
        QCOMPARE(grid()->textMatrix(2, ColBatch), QString("b2,7"));
        // Closing the picker through its title bar copies nothing.
        pick([](frmSalesInvoiceDetails *p) { p->close(); });
        QCOMPARE(grid()->textMatrix(2, ColBatch), QString("b2,7"));
    }

    void pickerListsNothing_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("listed");
        QTest::newRow("flag NO") << "NO" << "Out-Patient" << 3;
        QTest::newRow("billed by the hospital") << "yes" << "Out-Patient" << 0;
        QTest::newRow("no in small letters") << "no" << "Out-Patient" << 0;
        QTest::newRow("type changed afterwards") << "" << "Others" << 0;
    }
    void pickerListsNothing()
    {
        QFETCH(QString, flag);
        QFETCH(QString, type);
        QFETCH(int, listed);
        m_db->exec("update salemain set tran_denied = ? where invno = 1", {flag});
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        w->Combo1()->setEditText(type);
        ed()->setFocus();
        int rows = -1;
        pick([&](frmSalesInvoiceDetails *p) {
            rows = p->medgrid()->rows() - 1;
            // Enter with nothing listed is ignored.
            if (rows == 0)
                ui::typeKey(p->medgrid(), Qt::Key_Return);
        });
        QCOMPARE(rows, listed);
        if (listed == 0)
            QCOMPARE(rowOf(grid(), 1).join(""), QString("1"));
    }

    // ------------------------------------------------------------ the line editor

    void quantityChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("equal to sold") << "5" << "5";
        QTest::newRow("a fraction within sold, kept") << "4.6" << "4.6";
        QTest::newRow("over sold") << "5.4" << "";
        QTest::newRow("zero accepted by Enter") << "0" << "0";
    }
    void quantityChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        pickRow(1);
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Return);
        enter(typed);
        if (stored.isEmpty()) {
            QCOMPARE(m.texts(), QStringList{"Returning Qty. is Greater than Sold Qty. Please Verify"});
            QCOMPARE(m.shown.last().title, QString("KELTO-TARVELHA"));
            QCOMPARE(grid()->col(), int(ColRetQty));
            QCOMPARE(ed()->text(), QString());
            QCOMPARE(grid()->textMatrix(1, ColRetQty), QString());
            return;
        }
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(grid()->textMatrix(1, ColRetQty), stored);
        QCOMPARE(grid()->col(), int(ColJst));
    }

    void editorKeysAndMessages()
    {
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        // The right arrow on a line without an invoice number.
        key(Qt::Key_Right);
        QCOMPARE(m.texts(), QStringList{"Invoice No. Can not Be Empty"});
        QCOMPARE(m.shown.last().title, QString("ERROR"));
        QCOMPARE(grid()->col(), int(ColInvoice));
        // F1 outside the invoice column does nothing.
        pickRow(1);
        key(Qt::Key_Right);
        QCOMPARE(grid()->col(), int(ColCode));
        m.clear();
        ed()->clear();
        key(Qt::Key_Right);
        QCOMPARE(m.texts(), QStringList{"Medicine Code Can not Be Empty"});
        ed()->setText("P1");
        key(Qt::Key_F1);
        QCOMPARE(grid()->col(), int(ColCode));
        // The arrows refuse to leave the returned quantity at 0.
        w->cellEditor()->moveTo(1, ColRetQty);
        m.clear();
        ed()->setText("0");
        key(Qt::Key_Left);
        key(Qt::Key_Right);
        QCOMPARE(m.texts(), (QStringList{"Return Qty. Can not be Zero", "Return Qty. Can not be Zero"}));
        QCOMPARE(grid()->col(), int(ColRetQty));
        // Only digits and a point reach a quantity: a letter is dropped, a
        // minus refused with a message and nothing typed after it taken.
        ed()->clear();
        m.clear();
        ui::typeText(ed(), "-2a.5");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ed()->text(), QString());
        QCOMPARE(m.texts(), QStringList{QLatin1String(ui::kNoNegativeFigure)});
        ui::typeText(ed(), "2a.5");
        QCOMPARE(ed()->text(), QString("2.5"));
        // A value reaches the cell only by Enter: an arrow keeps the cell's text.
        grid()->setTextMatrix(1, ColRetQty, "1");
        key(Qt::Key_Right);
        QCOMPARE(grid()->textMatrix(1, ColRetQty), QString("1"));
        QCOMPARE(grid()->col(), int(ColJst));
        // VAT 12.5 is kept as typed and the amount uses it: 12 x 1 x 1.125.
        w->cellEditor()->moveTo(1, ColVat);
        enter("12.5");
        QCOMPARE(grid()->textMatrix(1, ColVat), QString("12.5"));
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("13.50"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("13.50"));
        // A line whose quantity is 0 fails its check at the amount column.
        w->cellEditor()->moveTo(1, ColRetQty);
        enter("0");
        w->cellEditor()->moveTo(1, ColAmount);
        m.clear();
        key(Qt::Key_Return);
        QCOMPARE(m.texts(), QStringList{"Error in Medicine Return Qty."});
        QCOMPARE(m.shown.last().title, QString("KELTO-TARVELHA"));
        QCOMPARE(grid()->col(), int(ColRetQty));
        // Sold rate 12, quantity 2, VAT 5: 25.20; then "No" ends the lines in the total box.
        enter("2");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        enter("5");
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("25.20"));
        m.clear();
        endLines(m);
        QCOMPARE(m.texts(), QStringList{"Do You Have More Entries ?"});
        QCOMPARE(m.shown.last().title, QString("ASSIST"));
        QVERIFY(!ed()->isVisible());
        QVERIFY(w->txtTotalAmount()->hasFocus());
    }

    void deletingLines()
    {
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        for (int pr = 1; pr <= 3; ++pr) {
            pickRow(pr);
            keyLine("1", "5");
            endLines(m, pr < 3 ? Answer::Yes : Answer::No);
        }
        QCOMPARE(w->txtTotalAmount()->text(), QString("46.20"));
        // Line 2 of 3: line 3 moves up as line 2.
        w->cellEditor()->moveTo(2, ColRetQty);
        m.clear();
        m.answer({Answer::Yes});
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(m.texts(), QStringList{"Do you want to Delete the Row?"});
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, 0), QString("2"));
        QCOMPARE(grid()->textMatrix(2, ColCode), QString("P2"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("33.60"));
        // No keeps the line.
        m.answer({Answer::No});
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(grid()->rows(), 3);
        // The only line left is emptied and kept.
        m.answer({Answer::Yes, Answer::Yes});
        QTest::mouseClick(ed(), Qt::RightButton);
        w->cellEditor()->moveTo(1, ColRetQty);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(rowOf(grid(), 1).join(""), QString());
        QCOMPARE(grid()->col(), int(ColInvoice));
        QVERIFY(!ed()->isVisible());
        QCOMPARE(w->txtTotalAmount()->text(), QString("0.00"));
    }

    // ------------------------------------------------------------ save, reopen, delete

    // A return of part of a line, printed; a second return of the rest; a
    // third refused; the first shown again and deleted.
    // The returned quantity takes figures only: a digit of another script
    // (once read as 0) does not go in, a pasted "1,000" (once read as 1)
    // goes in as 1000, and the return stores the quantity the cell shows.
    void typedReturnQuantityIsStoredAsShown()
    {
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        pickRow(1);
        toReturnQty();
        QCOMPARE(fixture::pastedOver(ed(), "1,000"), QStringLiteral("1000"));
        QCOMPARE(fixture::typedInto(ed(), QString::fromUtf8("\u0662")), QString());
        ui::typeText(ed(), "2");
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColRetQty), QStringLiteral("2"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        enter("5");
        endLines(m);
        m.clear();
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m_db->scalar("select group_concat(rqty || '/' || amount) from saleretgrid").toString(),
                 QString("2.0/25.2"));
    }

    void wholeRound()
    {
        // A12 charged 67.50 for b1's five strips (27.00 for two, above the
        // 25.20 of their rate and VAT, as books moved from an older system
        // may hold): the return at the line's VAT leaves 1.80 of the charge
        // to its tax box.
        m_db->exec("update salegrid set amount = 67.5 where batch = 'b1,7' and invno = 1");
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        newReturn(1, "2");
        endLines(m);
        w->txtTaxAmount()->setFocus();
        w->txtTaxAmount()->setText("1.5");
        w->cmdsave()->setFocus();
        QCOMPARE(w->grdamt()->text(), QString("26.70"));
        m.clear();
        m.answer({Answer::Ok, Answer::Yes});
        w->cmdsave()->click();
        QCOMPARE(m.texts(), (QStringList{"The Sale Return No. is 1", "Do you want to send the Invoice to the Printer?",
                                         "Record Saved"}));
        for (const auto &s : m.shown)
            QCOMPARE(s.title, QString("Assitance-Tarvela"));
        QCOMPARE(returnRows(), QStringList{"1|A12|ABC DEF (I) 41|Out-Patient|Credit|25.2|1.5|NO|clerk"});
        QCOMPARE(m_db->scalar("select group_concat(billno || '/' || medcode || '/' || batch || '/' || rqty || '/' || amount) "
                              "from saleretgrid").toString(),
                 QString("A12/P1/b1,7/2.0/25.2"));
        QCOMPARE(issues("b1"), 6.0);
        QCOMPARE(customerReturn(), 26.7);
        // Printed through the print file and the print program.
        QCOMPARE(runs.runs.size(), 1);
        QCOMPARE(runs.runs[0].selectionFormula, QString("{saleretmain.retno} = 1"));
        QVERIFY(runs.runs[0].ok);
        QCOMPARE(launches.launches.size(), 1);
        QCOMPARE(launches.launches[0].arguments, QStringList{printing::printFilePath()});
        QFile pf(printing::printFilePath());
        QVERIFY(pf.open(QIODevice::ReadOnly));
        const QString printed = QString::fromUtf8(pf.readAll());
        QVERIFY(printed.contains("SALES RETURN"));
        QVERIFY(printed.contains("PARACETAMOL"));
        QVERIFY(printed.contains("26.70"));
        // The window is cleared: the list holds the new number, "New" selected.
        QCOMPARE(items(w->cboReturnNo()), (QStringList{"1", "New"}));
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));
        QCOMPARE(w->Combo1()->currentText(), QString("In-Patient"));
        QCOMPARE(w->cboCustomerName()->currentText(), QString());
        QCOMPARE(rowOf(grid(), 1).join(""), QString());
        QVERIFY(w->cboReturnNo()->hasFocus());

        // The rest of the line: the picker offers 3, and they are accepted (no print).
        newReturn(1, "3");
        QCOMPARE(grid()->textMatrix(1, ColSoldQty), QString("3"));
        endLines(m);
        m.clear();
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m.texts(), (QStringList{"The Sale Return No. is 2", "Do you want to send the Invoice to the Printer?",
                                         "Record Saved"}));
        QCOMPARE(launches.launches.size(), 1);
        QCOMPARE(issues("b1"), 3.0);

        // Nothing is left to return: the picker offers 0 and any quantity is refused.
        leaveReturnNo("New");
        typeInvoice("A12");
        pickRow(1);
        QCOMPARE(grid()->textMatrix(1, ColSoldQty), QString("0"));
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Return);
        m.clear();
        enter("1");
        QCOMPARE(m.texts(), QStringList{"Returning Qty. is Greater than Sold Qty. Please Verify"});

        // Return 1 shown again: read-only, DELETE armed.
        leaveReturnNo("1");
        QVERIFY(!w->cmdsave()->isEnabled());
        QVERIFY(w->cmdDelete()->isEnabled());
        QVERIFY(!w->ReturnsFrame()->isEnabled());
        QCOMPARE(w->medt()->text(), util::dmy(QDate::currentDate()));
        QCOMPARE(w->cboCustomerName()->currentText(), kCus);
        QCOMPARE(w->Combo1()->currentText(), QString("Out-Patient"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("25.20"));
        QCOMPARE(w->txtTaxAmount()->text(), QString("1.50"));
        QCOMPARE(w->grdamt()->text(), QString("26.70"));
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(rowOf(grid(), 1), (QStringList{"1", "A12", "P1", "PARACETAMOL", "12", "5", "b1,7", "2", "0", "4", "5", "25.2"}));
        // Leaving the invoice box (holding the name) looks nothing up.
        m.clear();
        w->cboCustomerName()->setFocus();
        w->Combo1()->setFocus();
        QVERIFY(m.shown.isEmpty());

        // No at the question changes nothing and clears the window.
        m.answer({Answer::No});
        w->cmdDelete()->click();
        QCOMPARE(m.texts(), QStringList{"Do you want to Delete the Sales Return No. 1"});
        QCOMPARE(m.shown.last().title, QString("Assitance-Tarvela"));
        QCOMPARE(m_db->count("saleretmain"), 2);
        QVERIFY(!w->cmdDelete()->isEnabled());
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));

        // Yes deletes it and gives everything back.
        leaveReturnNo("1");
        m.answer({Answer::Yes});
        w->cmdDelete()->click();
        QCOMPARE(returnRows(), QStringList{"2|A12|ABC DEF (I) 41|Out-Patient|Credit|37.8|0|NO|clerk"});
        QCOMPARE(m_db->count("saleretgrid", "retno = 1"), 0);
        QCOMPARE(issues("b1"), 5.0);
        QCOMPARE(customerReturn(), 37.8);
        QCOMPARE(m_db->scalar("select transtype || '/' || transid || '/' || logger || '/' || deldt from deldet").toString(),
                 "SALR/1/clerk/" + util::dmy(QDate::currentDate()));
        QCOMPARE(items(w->cboReturnNo()), (QStringList{"2", "New"}));
    }

    // Invoice A7: one strip at 27.00 with CST 4.5 % and VAT 12.5 %, and a
    // line stored with 0.5. The return's cells keep the invoice's figures
    // (the CST as picked, through its cell by Enter; the VAT typed as 12.5;
    // the 0.5 returned as 0.5, a part more refused), the credit is worked
    // out at them (30.38 for the strip, as it was charged), and the slip
    // prints them as stored.
    void invoiceFiguresKeptCreditedAndPrinted()
    {
        rettest::sale(*m_db, 3, "A7", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A7", "P1", "PARACETAMOL", 27, 1, "b1,7", 4.5, 12.5);
        rettest::saleLine(*m_db, 3, "A7", "P2", "PARAXIN", 27, 0.5, "c1,8", 4.5, 12.5);
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        const auto typeThenEnter = [this](const QString &text) {
            ed()->clear();
            ui::typeText(ed(), text);
            QCoreApplication::sendPostedEvents();
            key(Qt::Key_Return);
        };
        open();
        leaveReturnNo("New");
        typeInvoice("A7");
        pickRow(1);
        toReturnQty();
        typeThenEnter("1");
        key(Qt::Key_Return); // JST as picked
        QCOMPARE(grid()->col(), int(ColCst));
        QCOMPARE(ed()->text(), QString("4.5"));
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColCst), QString("4.5"));
        typeThenEnter("12.5");
        QCOMPARE(grid()->textMatrix(1, ColVat), QString("12.5"));
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("30.38"));
        endLines(m, Answer::Yes);
        pickRow(2);
        QCOMPARE(grid()->textMatrix(2, ColSoldQty), QString("0.5"));
        toReturnQty();
        m.clear();
        typeThenEnter("0.6");
        QCOMPARE(m.texts(), QStringList{"Returning Qty. is Greater than Sold Qty. Please Verify"});
        QCOMPARE(grid()->textMatrix(2, ColRetQty), QString());
        typeThenEnter("0.5");
        QCOMPARE(grid()->textMatrix(2, ColRetQty), QString("0.5"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        typeThenEnter("12.5");
        QCOMPARE(grid()->textMatrix(2, ColAmount), QString("15.19"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("45.57"));
        endLines(m);
        m.clear();
        m.answer({Answer::Ok, Answer::Yes});
        w->cmdsave()->click();
        QCOMPARE(m.texts(), (QStringList{"The Sale Return No. is 1", "Do you want to send the Invoice to the Printer?",
                                         "Record Saved"}));
        QSqlQuery q = db::exec("select medcode, rqty, cst, \"others\", amount from saleretgrid order by id");
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), util::plainNumber(q.value(1).toDouble()),
                                util::plainNumber(q.value(2).toDouble()), util::plainNumber(q.value(3).toDouble()),
                                util::amount(q.value(4).toDouble())}
                        .join('|');
        QCOMPARE(rows, (QStringList{"P1|1|4.5|12.5|30.38", "P2|0.5|4.5|12.5|15.19"}));
        QCOMPARE(customerReturn(), 45.57);
        QCOMPARE(issues("b1"), 7.0);
        QCOMPARE(issues("c1"), 5.5);
        // The slip: each line with its quantity, CST, VAT and amount as stored.
        QCOMPARE(runs.runs.size(), 1);
        QFile pf(printing::printFilePath());
        QVERIFY(pf.open(QIODevice::ReadOnly));
        const QString printed = QString::fromUtf8(pf.readAll()).simplified();
        QVERIFY2(printed.contains("P1 PARACETAMOL b1,7 27.00 1 4.5 12.5 30.38"), qPrintable(printed));
        QVERIFY2(printed.contains("P2 PARAXIN c1,8 27.00 0.5 4.5 12.5 15.19"), qPrintable(printed));
        QVERIFY2(printed.contains("45.57"), qPrintable(printed));
    }

    // Invoice A7: two strips of PARACETAMOL at 27.00 with VAT 12.5 %,
    // charged 60.75. The picker brings the sold VAT with the line (typing
    // replaces it); a hurried VAT of 125 (the point missed) is not the
    // line's: refused at Enter, at the end of the line and at SAVE, the
    // sold line's medicine, batch, rate and VAT named with what was paid for
    // it, the cursor back in the VAT cell with the figure typed, nothing
    // stored. Put right, the strip is credited the 30.38 it was charged.
    void creditAboveChargeRefused()
    {
        const QString refusal = "The Vat.(%) 125 and the Sold. Rate 27 in the 1 Row are not those of the Invoice Line it "
                                "returns, PARACETAMOL Batch b1,7 (Rate 27, Vat.(%) 12.5): the Invoice was paid Rs. 60.75 "
                                "for it and its Returns took Rs. 0.00. Please Verify the Vat.(%)";
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        stripsSold("A7", 2);
        oneStripToItsVat("A7");
        QCOMPARE(grid()->textMatrix(1, ColVat), QString("12.5"));
        QCOMPARE(ed()->selectedText(), QString("12.5"));
        const QStringList before = fixture::tableRows();
        const auto refusedOnTheVat = [&] {
            QCOMPARE(m.texts(), QStringList{refusal});
            QCOMPARE(m.shown.last().title, QString("KELTO-TARVELHA"));
            QCOMPARE(grid()->row(), 1);
            QCOMPARE(grid()->col(), int(ColVat));
            QVERIFY(ed()->isVisible());
            QCOMPARE(ed()->text(), QString("125"));
            QCOMPARE(fixture::tableRows(), before);
            m.clear();
        };
        ui::typeText(ed(), "125");
        key(Qt::Key_Return);
        refusedOnTheVat();
        // On to the amount with the arrow, and Enter there: the line's check.
        key(Qt::Key_Right);
        QCOMPARE(grid()->col(), int(ColAmount));
        key(Qt::Key_Return);
        refusedOnTheVat();
        w->cmdsave()->click();
        refusedOnTheVat();
        QCOMPARE(customerReturn(), 0.0);
        ed()->selectAll();
        ui::typeText(ed(), "12.5");
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("30.38"));
        endLines(m);
        m.clear();
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
        QCOMPARE(m_db->scalar("select amount from saleretgrid").toDouble(), 30.38);
        QCOMPARE(customerReturn(), 30.38);
    }

    // The same refusal under the real message box: once it is answered the
    // cursor is in the VAT cell, at Enter and at SAVE alike.
    void creditRefusalWithRealBox()
    {
        stripsSold("A7", 2);
        oneStripToItsVat("A7");
        fixture::RealMessageBoxes boxes;
        fixture::answerNextBox();
        enter("125");
        QVERIFY(fixture::boxesAnswered());
        QVERIFY(fixture::waitForFocus(ed()));
        QCOMPARE(grid()->col(), int(ColVat));
        fixture::answerNextBox();
        w->cmdsave()->setFocus();
        w->cmdsave()->click();
        QVERIFY(fixture::boxesAnswered());
        QVERIFY(fixture::waitForFocus(ed()));
        QCOMPARE(grid()->col(), int(ColVat));
        QCOMPARE(ed()->text(), QString("125"));
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(boxes.texts.value(1).startsWith("The Vat.(%) 125 and the Sold. Rate 27 in the 1 Row"));
        QCOMPARE(m_db->count("saleretmain"), 0);
    }

    // The tax box is part of the credit. A7 charged 67.50 for its two
    // strips (above the 60.75 of their rate and VAT, as books moved from an
    // older system may hold): one strip comes back at its VAT, credited
    // 30.38 of the 33.75 paid for it. A hurried 500 in the tax box is
    // refused as the box is left with Enter and at SAVE, under the real
    // message box, the line named, the cursor back in the box each time and
    // nothing stored; the 3.37 the line leaves is stored as typed.
    void taxAboveChargeRefusedWithRealBox()
    {
        const QString refusal = "The Credit of Rs. 530.38 with the Tax Amount of Rs. 500.00 is more than the Rs. 33.75 "
                                "the Invoice charged for the Returned Qty. of PARACETAMOL Batch b1,7 (Rate 27, Vat.(%) "
                                "12.5): the Invoice was paid Rs. 67.50 for it and its Returns took Rs. 0.00. Please "
                                "Verify the Tax Amount";
        stripsSold("A7", 2);
        m_db->exec("update salegrid set amount = 67.5 where sinvno = 'A7'");
        oneStripToItsVat("A7");
        {
            ui::ScriptedMessages m;
            key(Qt::Key_Return);
            QCOMPARE(grid()->textMatrix(1, ColAmount), QString("30.38"));
            endLines(m);
        }
        QLineEdit *tax = w->txtTaxAmount();
        tax->setFocus();
        QVERIFY(fixture::waitForFocus(tax));
        {
            fixture::RealMessageBoxes boxes;
            ui::typeText(tax, "500");
            fixture::answerNextBox();
            ui::typeKey(tax, Qt::Key_Return);
            QVERIFY(fixture::boxesAnswered());
            QVERIFY(fixture::waitForFocus(tax));
            QCOMPARE(tax->text(), QString("500"));
            // SAVE pressed while the box holds it: refused inside the save.
            tax->clear();
            w->cmdsave()->setFocus();
            QVERIFY(fixture::waitForFocus(w->cmdsave()));
            tax->setText("500");
            fixture::answerNextBox();
            w->cmdsave()->click();
            QVERIFY(fixture::boxesAnswered());
            QVERIFY(fixture::waitForFocus(tax));
            QCOMPARE(boxes.texts, (QStringList{refusal, refusal}));
        }
        QCOMPARE(m_db->count("saleretmain"), 0);
        QCOMPARE(customerReturn(), 0.0);
        ui::ScriptedMessages m;
        tax->selectAll();
        ui::typeText(tax, "3.37");
        ui::typeKey(tax, Qt::Key_Return);
        QCOMPARE(m.texts(), QStringList());
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
        QCOMPARE(m_db->scalar("select taxamt from saleretmain").toDouble(), 3.37);
        QCOMPARE(customerReturn(), 33.75);
    }

    // An invoice's discount comes off what its returns credit, in the
    // line's cell as in the tax box: A7 charged 60.75 for its two strips
    // less a discount of 30.37, 30.38 paid. One strip at its sold VAT shows
    // and credits 15.19; a paisa of tax on top is refused.
    void discountComesOffTheCredit()
    {
        stripsSold("A7", 2);
        m_db->exec("update salemain set discount = 30.37 where seriesno = 'A7'");
        oneStripToItsVat("A7");
        ui::ScriptedMessages m;
        key(Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("15.19"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("15.19"));
        endLines(m);
        QLineEdit *tax = w->txtTaxAmount();
        tax->setFocus();
        QVERIFY(fixture::waitForFocus(tax));
        m.clear();
        ui::typeText(tax, "0.01");
        ui::typeKey(tax, Qt::Key_Return);
        QCOMPARE(m.texts(), QStringList{"The Credit of Rs. 15.20 with the Tax Amount of Rs. 0.01 is more than the Rs. 15.19 "
                                        "the Invoice charged for the Returned Qty. of PARACETAMOL Batch b1,7 (Rate 27, "
                                        "Vat.(%) 12.5): the Invoice was paid Rs. 30.38 for it and its Returns took Rs. 0.00. "
                                        "Please Verify the Tax Amount"});
        QVERIFY(fixture::waitForFocus(tax));
        tax->selectAll();
        ui::typeText(tax, "0");
        ui::typeKey(tax, Qt::Key_Return);
        m.clear();
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
        QCOMPARE(m_db->scalar("select sum(amount) from saleretgrid").toDouble(), 15.19);
        QCOMPARE(customerReturn(), 15.19);
    }

    // Invoice A14 sold batch b1 on two lines: 3 strips at 2.00 with VAT 5 %
    // and 2 with VAT 0. The picker offers each line with its VAT: a strip
    // picked from the first is credited 2.10, the two of the second 4.00,
    // and the return is saved as the picker filled it.
    void batchSoldOnTwoLinesPickedByItsVat()
    {
        rettest::sale(*m_db, 3, "A14", kCus, "Out-Patient");
        rettest::saleLine(*m_db, 3, "A14", "P1", "PARACETAMOL", 2, 3, "b1,7", 0, 5);
        rettest::saleLine(*m_db, 3, "A14", "P1", "PARACETAMOL", 2, 2, "b1,7", 0, 0);
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("New");
        typeInvoice("A14");
        pickRow(1);
        QCOMPARE(grid()->textMatrix(1, ColVat), QString("5"));
        QCOMPARE(grid()->textMatrix(1, ColSoldQty), QString("3"));
        keyLine("1", "5");
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("2.10"));
        endLines(m, Answer::Yes);
        // The other line of the batch is a line of its own.
        pickRow(2);
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(grid()->textMatrix(2, ColVat), QString("0"));
        QCOMPARE(grid()->textMatrix(2, ColSoldQty), QString("2"));
        keyLine("2", "0");
        QCOMPARE(grid()->textMatrix(2, ColAmount), QString("4.00"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("6.10"));
        endLines(m);
        m.clear();
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
        QCOMPARE(m_db->scalar("select sum(amount) from saleretgrid").toDouble(), 6.10);
        QCOMPARE(customerReturn(), 6.10);
        // Each return line stores the invoice line it was picked from.
        QCOMPARE(m_db->scalar("select group_concat(s.\"others\" || '/' || s.qty, ' ') from saleretgrid g "
                              "join salegrid s on s.id = g.saleline order by g.id")
                     .toString(),
                 QString("5.0/3.0 0.0/2.0"));
    }

    // Invoice A9: three strips at 27.00 with VAT 12.5 %, charged 91.13, two
    // of them returned already (30.38 each). The last strip's line shows
    // what remains of the charge, 30.37, and is credited that.
    void lastReturnTakesWhatRemains()
    {
        stripsSold("A9", 3);
        for (int i = 0; i < 2; ++i) {
            salesret::ReturnDoc d = returnOf("A9", 3, 1);
            d.taxText.clear();
            d.lines = {rettest::line("A9", "P1", "PARACETAMOL", 27, 3 - i, "b1,7", 1, 12.5, 0, 4.5)};
            QCOMPARE(salesret::saveNew(d).status, salesret::SaveResult::Saved);
        }
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        oneStripToItsVat("A9");
        key(Qt::Key_Return);
        QCOMPARE(grid()->col(), int(ColAmount));
        QCOMPARE(grid()->textMatrix(1, ColAmount), QString("30.37"));
        QCOMPARE(w->txtTotalAmount()->text(), QString("30.37"));
        endLines(m);
        m.answer({Answer::Ok, Answer::No});
        w->cmdsave()->click();
        QCOMPARE(m_db->scalar("select sum(amount) from saleretgrid").toDouble(), 91.13);
        QCOMPARE(customerReturn(), 91.13);
    }

    void reopenGoneReturn()
    {
        ui::ScriptedMessages m;
        m_db->exec("insert into saleretmain (retno, saltype, cusname, totamt, taxamt) values (5, 'Credit', ?, 1, 0)", {kCus});
        open();
        QCOMPARE(items(w->cboReturnNo()), (QStringList{"5", "New"}));
        // Another workstation deletes it meanwhile.
        m_db->exec("delete from saleretmain");
        leaveReturnNo("5");
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown.last().title, QString("Assitance-Tarvela"));
        QCOMPARE(m.shown.last().icon, ui::Icon::Exclamation);
        QVERIFY(w->cmdDelete()->isEnabled());
        m.clear();
        w->cmdDelete()->click();
        QCOMPARE(m.texts(), QStringList{"Do you want to Delete the Sales Return No. 5"});
        QCOMPARE(m_db->count("deldet"), 0);
        QCOMPARE(w->cboReturnNo()->currentText(), QString("New"));
    }

    void saveRefusals()
    {
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        newReturn(1, "2");
        endLines(m, Answer::Yes);
        pickRow(2);
        // Line 2 left without its quantity and VAT.
        m.clear();
        const QString before = QString::number(m_db->count("saleretmain"));
        w->cmdsave()->click();
        QCOMPARE(m.texts(), QStringList{"The Return Qty. in the 2 Row is 0. Verify"});
        QCOMPARE(m.shown.last().title, QString("ASSISTANCE"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), int(ColRetQty));
        QVERIFY(ed()->isVisible());
        QCOMPARE(grid()->rows(), 3);
        QCOMPARE(QString::number(m_db->count("saleretmain")), before);
        enter("1");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        enter("5");
        endLines(m);
        // The invoice box changed to another invoice after the lines were picked.
        w->cboCustomerName()->setEditText("A13");
        m.clear();
        w->cmdsave()->click();
        QCOMPARE(m.texts(), QStringList{"The Invoice No. in the 1 Row is not the Invoice of this Return. Verify"});
        QCOMPARE(m_db->count("saleretmain"), 0);
        // An empty trailing line added by "Yes" is not a fault: it is dropped.
        w->cboCustomerName()->setEditText("A12");
        grid()->setRows(4);
        m.clear();
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
        QCOMPARE(m_db->count("saleretgrid"), 2);
    }

    void emptyInvoiceCellAndBusy()
    {
        ui::ScriptedMessages m;
        report::RecordedRuns runs;
        printing::RecordedLaunches launches;
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        // The only line empty: named line 1, column 1; the editor goes there.
        w->cmdsave()->click();
        QCOMPARE(m.texts(), QStringList{"The Invoice No. can not be Empty. Please Verify"});
        QCOMPARE(grid()->col(), int(ColInvoice));
        // A number taken in the meantime.
        pickRow(1);
        keyLine("1", "5");
        endLines(m);
        m_db->exec("create trigger steal before insert on saleretmain when new.cusname is not null "
                   "begin insert into saleretmain (retno) values (new.retno); end");
        m.clear();
        w->cmdsave()->click();
        QCOMPARE(m.texts(), QStringList{"Busy! Try again"});
        QCOMPARE(m.shown.last().title, QString());
        QCOMPARE(m_db->count("saleretmain"), 0);
        QCOMPARE(grid()->textMatrix(1, ColCode), QString("P1"));
        m_db->exec("drop trigger steal");
        // A failure in the middle of the save is shown and writes nothing.
        m_db->exec("create trigger boom before update on customer begin select raise(abort, 'disk is full'); end");
        m.clear();
        w->cmdsave()->click();
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.lastText().contains("disk is full"));
        QCOMPARE(m.shown.last().icon, ui::Icon::Critical);
        QCOMPARE(m_db->count("saleretmain"), 0);
        QCOMPARE(m_db->count("saleretgrid"), 0);
        QCOMPARE(issues("b1"), 8.0);
        m_db->exec("drop trigger boom");
        m.clear();
        w->cmdsave()->click();
        QCOMPARE(m.texts().value(0), QString("The Sale Return No. is 1"));
    }

    void refreshAndExit()
    {
        open();
        leaveReturnNo("New");
        typeInvoice("A12");
        w->txtTaxAmount()->setText("3");
        w->cmdRefresh()->setFocus();
        w->cmdRefresh()->click();
        QCOMPARE(w->cboCustomerName()->currentText(), QString());
        QCOMPARE(w->cboCustomerName()->count(), 0);
        QCOMPARE(items(w->Combo1()), (QStringList{"In-Patient", "Out-Patient", "Others", "VOSK"}));
        QCOMPARE(w->Combo1()->currentText(), QString("In-Patient"));
        QCOMPARE(w->txtTaxAmount()->text(), QString());
        QCOMPARE(items(w->cboReturnNo()), QStringList{"New"});
        QVERIFY(w->cboReturnNo()->hasFocus());
        w->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ui::forms().isLoaded("frmNewSalesReturn"));
    }

    // A return shown here, then deleted on another workstation (and its
    // number taken again by another return): DELETE says so, and nothing of
    // the database changes. A number whose return was gone when it was left
    // (nothing shown) names the return stored under it at DELETE: the other
    // workstation's new one is deleted.
    void deleteOfAReturnGoneOrReplaced_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::addColumn<bool>("reused");
        QTest::addColumn<QString>("message"); // empty: deleted
        QTest::newRow("gone") << true << false << doccore::changedElsewhereText();
        QTest::newRow("reused") << true << true << doccore::changedElsewhereText();
        QTest::newRow("gone when left, reused") << false << true << "";
    }
    void deleteOfAReturnGoneOrReplaced()
    {
        QFETCH(bool, shownFirst);
        QFETCH(bool, reused);
        QFETCH(QString, message);
        QCOMPARE(salesret::saveNew(returnOf("A12", 5, 2)).retno, qint64(1));
        ui::ScriptedMessages m;
        open();
        if (shownFirst) {
            leaveReturnNo("1");
            QCOMPARE(w->txtTotalAmount()->text(), QString("25.20"));
        }
        QCOMPARE(salesret::remove(1, "elsewhere").status, salesret::RemoveResult::Removed);
        if (!shownFirst) {
            leaveReturnNo("1");
            QCOMPARE(m.shown.size(), 1); // the load's error
            QVERIFY(w->cmdDelete()->isEnabled());
        }
        if (reused)
            QCOMPARE(salesret::saveNew(returnOf("A13", 3, 1)).retno, qint64(1));
        const QStringList before = fixture::tableRows();
        m.clear();
        m.answer({Answer::Yes});
        w->cmdDelete()->click();
        QStringList expected{"Do you want to Delete the Sales Return No. 1"};
        if (!message.isEmpty())
            expected << message;
        QCOMPARE(m.texts(), expected);
        if (!message.isEmpty()) {
            QCOMPARE(fixture::tableRows(), before);
            return;
        }
        QCOMPARE(m_db->count("saleretmain") + m_db->count("saleretgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SALR' and logger = 'clerk'"), 1);
    }

    // Return 1 shown here, then deleted on another workstation and its number
    // taken by another return: DELETE (after its question) says so, nothing
    // is written, and the cursor goes back to the return-number box (which
    // empties the window and lists the returns as stored now), to show it
    // again. The file held by another workstation is still "Busy! Try
    // again": nothing written, the return still shown, and DELETE goes
    // through once the file is free.
    void deleteOfAShownReturnReplacedOrHeld_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("replaced elsewhere") << false;
        QTest::newRow("file held") << true;
    }
    void deleteOfAShownReturnReplacedOrHeld()
    {
        QFETCH(bool, held);
        QCOMPARE(salesret::saveNew(returnOf("A12", 5, 2)).retno, qint64(1));
        ui::ScriptedMessages m;
        open();
        leaveReturnNo("1");
        QCOMPARE(w->txtTotalAmount()->text(), QString("25.20"));
        if (!held) {
            {
                QSqlDatabase other = db::openConnection("workstation2", m_db->path());
                QCOMPARE(salesret::remove(1, "elsewhere", QDateTime::currentDateTime(), other).status,
                         salesret::RemoveResult::Removed);
                QCOMPARE(salesret::saveNew(returnOf("A13", 3, 1), other).retno, qint64(1));
            }
            QSqlDatabase::removeDatabase("workstation2");
        }
        const QStringList before = fixture::tableRows();
        m.clear();
        m.answer({Answer::Yes});
        QVERIFY(fixture::runHeldOrNot(held, m_db->path(), [&] { w->cmdDelete()->click(); }));
        QCOMPARE(m.texts(), (QStringList{"Do you want to Delete the Sales Return No. 1",
                                         held ? QStringLiteral("Busy! Try again") : doccore::changedElsewhereText()}));
        QCOMPARE(m.shown.last().title, QString());
        QCOMPARE(m.shown.last().icon, ui::Icon::None);
        QCOMPARE(fixture::tableRows(), before);
        if (!held) {
            QTRY_VERIFY(w->cboReturnNo()->hasFocus());
            QCOMPARE(w->txtTotalAmount()->text(), QString());
            QCOMPARE(items(w->cboReturnNo()), (QStringList{"1", "New"}));
            return;
        }
        QCOMPARE(w->txtTotalAmount()->text(), QString("25.20"));
        m.answer({Answer::Yes});
        w->cmdDelete()->click();
        QCOMPARE(m_db->count("saleretmain") + m_db->count("saleretgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'SALR'"), 1);
    }
};

QTEST_MAIN(tst_frmnewsalesreturn)
#include "tst_frmnewsalesreturn.moc"
