// The stock windows walked as a user meets them: opened from the main
// window, with real message boxes, where the cursor stands after each
// message once the window is active again.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/navchecks.h"
#include "shell/shellkit.h"
#include "stock/frmmedicineorder.h"
#include "stock/purchret.h"
#include "stock/register_stock.h"
#include "stock/stockkit.h"
#include "stock/stocklists.h"

using namespace stock;
using namespace stocktest;

namespace {

// Answers the real message boxes as they come up (OK, or the queued button;
// Yes when none is queued) and records what they showed.
class RealBoxes : public QObject {
public:
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
    };
    QList<Seen> seen;
    QList<QMessageBox::StandardButton> answers;

    RealBoxes()
    {
        ui::Messages::setCurrent(nullptr);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &RealBoxes::poll);
        m_timer.start();
    }
    void answer(std::initializer_list<QMessageBox::StandardButton> bs)
    {
        for (auto b : bs)
            answers.append(b);
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.text;
        return out;
    }
    void clear() { seen.clear(); }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen.append({box->text(), box->windowTitle(), box->icon()});
        QAbstractButton *b = nullptr;
        if (!answers.isEmpty())
            b = box->button(answers.takeFirst());
        if (!b)
            b = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok);
        b->click();
    }
    QTimer m_timer;
};

// The window takes the activation back, as the desktop gives it back to a
// window whose message box has closed.
bool reactivate(QWidget *w)
{
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class tst_stockwalk : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    void key(QWidget *to, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::typeKey(to, k, m); }
    // The colour a cell shows on screen, near its right edge (clear of its
    // text), as the nearest of the colours it may show.
    static QColor shownColour(ui::FlexGrid *g, int r, int c)
    {
        const QRect cell = g->visualRect(g->model()->index(r, c));
        const QImage shot = g->viewport()->grab().toImage();
        const QColor seen = shot.pixelColor(cell.right() - 12, cell.center().y());
        const QList<QColor> candidates = {QColor(171, 142, 232), QColor(192, 192, 192), QColor(128, 128, 128),
                                          QColor(255, 0, 0)};
        auto distance = [&](const QColor &a) {
            return qAbs(a.red() - seen.red()) + qAbs(a.green() - seen.green()) + qAbs(a.blue() - seen.blue());
        };
        QColor best = seen;
        for (const QColor &k : candidates)
            if (distance(k) < 40 && (best == seen || distance(k) < distance(best)))
                best = k;
        return best;
    }

    // The purchase-return window opened as the main window opens it, active.
    purchret *openPurchaseReturn()
    {
        auto *w = ui::forms().formAs<purchret>(QStringLiteral("purchret"));
        {
            const QSignalBlocker block(w->Combo1(1));
            w->Combo1(1)->addItems(shell::purchaseSuppliers());
        }
        ui::forms().show(w, ui::ShowMode::Free);
        reactivate(w);
        return w;
    }
    // From the supplier box: XYZ DRUGS and its bill 17 chosen with Enter,
    // the bill's first line taken; the editor stands on its quantity.
    void takeFirstLineOfBill17(purchret *w)
    {
        w->Combo1(1)->setCurrentIndex(w->Combo1(1)->findText("XYZ DRUGS"));
        key(w->Combo1(1), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(2));
        key(w->Combo1(2), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->medgrid());
        key(w->medgrid(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->GTxt());
    }

private Q_SLOTS:
    void initTestCase()
    {
        shell::registerWindows();
        stock::registerWindows();
    }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addProduct("A1", "AMOXYCILLIN");
        m_db->exec("update product set uom = 'STRIP'");
        twoSupplierBills(*m_db);
        session::userName() = "clerk";
    }
    void cleanup()
    {
        ui::Messages::setCurrent(nullptr);
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // The toolbar's Purchases > Returns fills the supplier box as the menu,
    // F2 and the tree do: a window opened from there can take a return.
    void purchaseReturnFromTheToolbar()
    {
        ui::ScriptedMessages msgs;
        m_db->addUserAllRights("clerk", "secret");
        shell::brelune *main = shellkit::logIn("clerk");
        QVERIFY(main);
        main->Toolbar1_ButtonDropDown(7);
        main->Toolbar1_ButtonMenuClick(2);
        auto *w = qobject_cast<purchret *>(ui::forms().loaded(QStringLiteral("purchret")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->Combo1(1)->count(), 2);
        QCOMPARE(w->Combo1(1)->currentText(), QStringLiteral("ABC PHARMA"));
        // Open already: refilled and brought forward.
        m_db->exec("update purmain set supname = 'AAA LABS' where billno = 18");
        main->Toolbar1_ButtonDropDown(7);
        main->Toolbar1_ButtonMenuClick(2);
        QCOMPARE(ui::forms().loaded(QStringLiteral("purchret")), w);
        QCOMPARE(w->Combo1(1)->itemText(0), QStringLiteral("AAA LABS"));
        // With no purchase at all the toolbar still opens it, the list empty.
        shellkit::logOutQuietly(m_db->path());
        m_db->exec("delete from purmain");
        main = shellkit::logIn("clerk");
        main->Toolbar1_ButtonDropDown(7);
        main->Toolbar1_ButtonMenuClick(2);
        w = qobject_cast<purchret *>(ui::forms().loaded(QStringLiteral("purchret")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->Combo1(1)->count(), 0);
        QCOMPARE(msgs.texts(), QStringList());
        shellkit::logOutQuietly(m_db->path());
    }

    // A purchase return keyed with real message boxes: after each message
    // the cursor stands where the window sends it.
    void purchaseReturnCursorAfterMessages()
    {
        RealBoxes boxes;
        purchret *w = openPurchaseReturn();
        QVERIFY(w->isActiveWindow());
        QLineEdit *ed = w->GTxt();
        ui::FlexGrid *grid = w->msfl();
        // The window opens in the date box; Enter goes on to the two boxes
        // and from the bill box to its lines.
        QTRY_COMPARE(QApplication::focusWidget(), w->medt());
        key(w->medt(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        takeFirstLineOfBill17(w);
        QCOMPARE(grid->col(), int(RColRQty));

        // More than the stock: the editor is emptied and keeps the cursor.
        ed->setText("21");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Returning Qty. is Greater than Purchased Qty. Please Verify"});
        QCOMPARE(boxes.seen.last().title, QStringLiteral("KELTO-TARVELHA"));
        QCOMPARE(boxes.seen.last().icon, QMessageBox::Critical);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(ed->text(), QString());
        QCOMPARE(grid->col(), int(RColRQty));
        // Zero on an arrow key: the cursor stays.
        boxes.clear();
        key(ed, Qt::Key_Left);
        QCOMPARE(boxes.texts(), QStringList{"Return Qty. Can not be Zero"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->col(), int(RColRQty));
        ed->setText("2");
        key(ed, Qt::Key_Return);
        key(ed, Qt::Key_Return);
        QCOMPARE(grid->col(), int(RColReason));
        // The line check sends the cursor to the faulty cell.
        grid->setTextMatrix(1, RColBatch, QString());
        boxes.clear();
        ed->setText("e");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Error in Medicine Batch"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->col(), int(RColBatch));
        QVERIFY(ed->isVisible() && ed->isReadOnly());
        grid->setTextMatrix(1, RColBatch, "B1");
        grid->setCurrent(1, RColReason);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        // A good last line: Yes shows the pick grid for the next line.
        boxes.clear();
        ed->setText("s");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Do You Have More Entries ?"});
        QCOMPARE(boxes.seen.last().title, QStringLiteral("ASSIST"));
        QCOMPARE(boxes.seen.last().icon, QMessageBox::NoIcon);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->medgrid());
        QCOMPARE(grid->rows(), 3);
        key(w->medgrid(), Qt::Key_A);
        key(w->medgrid(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        ed->setText("3");
        key(ed, Qt::Key_Return);
        key(ed, Qt::Key_Return);
        // No: the cursor goes to the total box.
        boxes.answer({QMessageBox::No});
        ed->setText("p");
        key(ed, Qt::Key_Return);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->Text1(0));
        QVERIFY(ed->isHidden());
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("33.50"));

        // Deleting line 1 of two: the editor stands on the reason of the line left.
        boxes.clear();
        grid->setCurrent(1, RColReason);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QTest::mouseClick(ed, Qt::RightButton);
        QCOMPARE(boxes.texts(), QStringList{"Do you want to Delete the Row?"});
        QCOMPARE(boxes.seen.last().title, QStringLiteral("DELETE"));
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->row(), 1);
        QCOMPARE(grid->col(), int(RColReason));
        QCOMPARE(grid->textMatrix(1, RColCode), QStringLiteral("A1"));
        QCOMPARE(w->Text1(0)->text(), QStringLiteral("13.50"));

        // SAVE refused: a bad date sends the cursor to the date box, a
        // zero quantity to its cell.
        w->medt()->setText("31/02/2025");
        boxes.clear();
        w->cmd(1)->click();
        QCOMPARE(boxes.texts(), QStringList{"Invalid Return Date. Please Verify"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->medt());
        w->medt()->setText("14/03/2025");
        grid->setTextMatrix(1, RColRQty, "0");
        boxes.clear();
        w->cmd(1)->click();
        QCOMPARE(boxes.texts(), QStringList{"The Return Qty. in the 1 Row is 0. Verify"});
        QCOMPARE(boxes.seen.last().title, QStringLiteral("ASSISTANCE"));
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->col(), int(RColRQty));
        QCOMPARE(m_db->count("purchretmain"), 0);
        // Saved: no message; the window is empty again with the cursor in the supplier box.
        grid->setTextMatrix(1, RColRQty, "3");
        boxes.clear();
        w->cmd(1)->click();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(m_db->count("purchretgrid", "retno = 1 and medcode = 'A1' and rqty = 3 and amount = 13.5"), 1);
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        QCOMPARE(w->Text2()->text(), QStringLiteral("2"));
        // SAVE of the empty window: the code check sends the cursor to the supplier box.
        w->cmd(1)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->cmd(1));
        w->cmd(1)->click();
        QCOMPARE(boxes.texts(), QStringList{"The Medicine Code can not be Empty. Please Verify"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
    }

    // DELETE with no saved return shown (a new return's number, or after the
    // return shown was deleted): said at once, nothing asked, with the
    // cursor in the list a saved return is chosen from; a return chosen
    // there is asked about and deleted.
    void purchaseReturnDeleteWithNoReturnShown()
    {
        PurchaseReturn ret;
        ret.retno = 1;
        ret.date = "14/03/2025";
        ret.supname = "XYZ DRUGS";
        ret.billno = "17";
        ret.total = "30.00";
        ret.lines = {ReturnLine{"P1", "PARACETAMOL", "10.00", "20", "B1", "3", "30.00", "S"}};
        QCOMPARE(save(ret).status, SaveResult::Saved);
        RealBoxes boxes;
        purchret *w = openPurchaseReturn();
        QCOMPARE(w->Text2()->text(), QStringLiteral("2"));
        const auto pressDelete = [&] {
            w->cmd(2)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), w->cmd(2));
            boxes.clear();
            key(w->cmd(2), Qt::Key_Return);
        };
        const auto saidNoneShown = [&] {
            QCOMPARE(boxes.texts(), QStringList{kNoReturnShown});
            QCOMPARE(boxes.seen.last().title, QStringLiteral("KELTO-TARVELHA"));
            QCOMPARE(boxes.seen.last().icon, QMessageBox::Warning);
            QVERIFY(reactivate(w));
            QTRY_COMPARE(QApplication::focusWidget(), w->cmbReturnNo());
        };
        pressDelete();
        saidNoneShown();
        QCOMPARE(m_db->count("purchretmain"), 1);
        QCOMPARE(m_db->count("deldet"), 0);
        // Return 1 chosen in the list: asked, Yes deletes it, no other box.
        const int i = w->cmbReturnNo()->findText("1");
        w->cmbReturnNo()->setCurrentIndex(i);
        emit w->cmbReturnNo()->activated(i);
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        pressDelete();
        QCOMPARE(boxes.texts(), QStringList{"Do you want to Delete the Purchase Return No. 1"});
        QCOMPARE(m_db->count("purchretmain") + m_db->count("purchretgrid"), 0);
        QCOMPARE(m_db->count("deldet", "transtype = 'PURR' and transid = '1'"), 1);
        QVERIFY(reactivate(w));
        // Deleted: none shown any more, though the window keeps what it showed.
        QCOMPARE(w->Text2()->text(), QStringLiteral("1"));
        pressDelete();
        saidNoneShown();
        QCOMPARE(m_db->count("deldet"), 1);
    }

    // A return's lines and another bill, with the real question: kept, the
    // cursor goes on to the lines' bill's pick grid; let go, to the new bill's.
    void purchaseReturnAnotherBillWithLines()
    {
        addBill(19, "XYZ DRUGS");
        addLine(19, "P1", "PARACETAMOL", "B1", 10, 20);
        RealBoxes boxes;
        purchret *w = openPurchaseReturn();
        QVERIFY(w->isActiveWindow());
        QLineEdit *ed = w->GTxt();
        w->Combo1(1)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(1));
        takeFirstLineOfBill17(w);
        ed->setText("2");
        key(ed, Qt::Key_Return);

        const QString question =
            "The Lines taken from the Purchase Bill 17 will be cleared. Do you want to change the Purchase Bill ?";
        for (const bool letGo : {false, true}) {
            boxes.clear();
            boxes.answer({letGo ? QMessageBox::Yes : QMessageBox::No});
            w->Combo1(2)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), w->Combo1(2));
            w->Combo1(2)->setEditText("19");
            key(w->Combo1(2), Qt::Key_Return);
            QCOMPARE(boxes.texts(), QStringList{question});
            QCOMPARE(boxes.seen.last().icon, QMessageBox::Question);
            QVERIFY(reactivate(w));
            QTRY_COMPARE(QApplication::focusWidget(), w->medgrid());
            QCOMPARE(w->medgrid()->textMatrix(0, 0),
                     letGo ? QStringLiteral("Bill No. 19 's Details") : QStringLiteral("Bill No. 17 's Details"));
            QCOMPARE(w->msfl()->textMatrix(1, RColCode), letGo ? QString() : QStringLiteral("P1"));
        }
    }

    // A medicine order keyed with real message boxes.
    void medicineOrderCursorAfterMessages()
    {
        RealBoxes boxes;
        auto *w = ui::forms().formAs<frmMedicineOrder>(QStringLiteral("frmMedicineOrder"));
        ui::forms().show(w, ui::ShowMode::Free);
        QVERIFY(reactivate(w));
        QLineEdit *ed = w->GTxt();
        ui::FlexGrid *grid = w->msfl();
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        QVERIFY(!w->cmd(0)->isEnabled());
        // An empty number keeps the cursor in the box.
        key(w->cmbOrderNo(), Qt::Key_Tab);
        QCOMPARE(boxes.texts(), QStringList{"Order No. cannot be Empty. Please verify"});
        QCOMPARE(boxes.seen.last().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(boxes.seen.last().icon, QMessageBox::Warning);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        // Enter does not move on from the header fields; Tab does.
        w->cmbOrderNo()->setEditText("ORD 7");
        key(w->cmbOrderNo(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        key(w->cmbOrderNo(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->medt());
        QVERIFY(w->cmd(0)->isEnabled());
        key(w->medt(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->medt());
        key(w->medt(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbSuppliers());
        key(w->cmbSuppliers(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->row(), 1);
        QCOMPARE(grid->col(), 1);

        // A blank and an unknown name: the editor keeps the cursor.
        boxes.clear();
        key(ed, Qt::Key_Return);
        ed->setText("aspirin");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), (QStringList{"Medicine Name can not be Empty",
                                             "Invalid Medicine Name. No Medicine Exists with the Code"}));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes.seen[1].icon, QMessageBox::Critical);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(ed->text(), QString());
        QCOMPARE(grid->col(), 1);
        // F1 finding nothing leaves the cursor in the editor, no list shown.
        boxes.clear();
        ed->setText("zz");
        key(ed, Qt::Key_F1);
        QCOMPARE(boxes.texts(), QStringList{"Invalid Medicine Name. No Medicine exists with that Name. Please verify"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QVERIFY(w->lvwDB()->isHidden());
        ed->setText("paracetamol");
        key(ed, Qt::Key_Return);
        QCOMPARE(grid->col(), 3);
        // A zero quantity keeps the cursor and the text.
        boxes.clear();
        ed->setText("0");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Quantity cannot be Zero. Please verify"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(ed->text(), QStringLiteral("0"));
        // Yes to more entries: line 2's name.
        boxes.clear();
        ed->setText("10");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Do You Have More Entries ?"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->row(), 2);
        QCOMPARE(grid->col(), 1);
        // A quantity on a line without a name: back to the name.
        boxes.clear();
        grid->setCurrent(2, 3);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        ed->setText("4");
        key(ed, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Error in Medicine Name"});
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->col(), 1);
        // Line 1 is never deleted; the lines keyed so far stay.
        boxes.clear();
        grid->setCurrent(1, 3);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QTest::mouseClick(ed, Qt::RightButton);
        QCOMPARE(boxes.texts(),
                 (QStringList{"Do you want to Delete the Row?", "There should be One Entry. Illegal Operation, sorry"}));
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->textMatrix(1, 1), QStringLiteral("PARACETAMOL"));
        QCOMPARE(grid->rows(), 3);
        // Line 2 deleted: the editor on the last line's quantity.
        boxes.clear();
        grid->setCurrent(2, 1);
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QTest::mouseClick(ed, Qt::RightButton);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), ed);
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->col(), 3);
        // No to more entries: the cursor on SAVE.
        boxes.answer({QMessageBox::No});
        ed->setText("10");
        key(ed, Qt::Key_Return);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->cmd(0));
        // Saved, not printed: the window is cleared, the cursor in the number box.
        boxes.clear();
        boxes.answer({QMessageBox::No});
        key(w->cmd(0), Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Do you want to Print the Order?"});
        QCOMPARE(boxes.seen.last().icon, QMessageBox::Question);
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        QCOMPARE(m_db->count("tblMedicineOrder", "fldOrderNo = 'ORD 7' and fldMedName = 'PARACETAMOL'"), 1);
        QTRY_COMPARE(grid->textMatrix(1, 1), QString());
        QVERIFY(!w->cmd(0)->isEnabled());
        QCOMPARE(w->cmbOrderNo()->currentText(), QStringLiteral("ORD 7"));
    }

    // The reorder list tells the user to wait, lists, and is usable afterwards.
    void reorderListNotices()
    {
        RealBoxes boxes;
        m_db->exec("update product set rlvl = 25, reqty = 100");
        ui::forms().show(QStringLiteral("frmReorder"), ui::ShowMode::Free);
        auto *w = qobject_cast<frmReorder *>(ui::forms().loaded(QStringLiteral("frmReorder")));
        QVERIFY(w);
        QCOMPARE(boxes.texts(), (QStringList{"Please Wait until it loads...........Press Ok", "Medicines Loaded"}));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.seen[1].icon, QMessageBox::NoIcon);
        QVERIFY(w->isEnabled());
        QVERIFY(reactivate(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->RgriD());
        QCOMPARE(w->RgriD()->rows(), 4);
        key(w->RgriD(), Qt::Key_P);
        QCOMPARE(w->RgriD()->row(), 3);
        QCOMPARE(shownColour(w->RgriD(), 3, 0), QColor(171, 142, 232));
    }

    // The name cell a letter jumps to is seen lavender, not covered by a
    // selection colour; the cells beside it keep their own colours.
    void listsShowTheNameHighlight_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("expiry") << "frmExpiry";
        QTest::newRow("reorder") << "frmReorder";
    }
    void listsShowTheNameHighlight()
    {
        QFETCH(QString, window);
        ui::ScriptedMessages msgs;
        m_db->exec("update product set rlvl = 25, reqty = 100");
        ui::forms().show(window, ui::ShowMode::Free);
        ui::Form *w = ui::forms().loaded(window);
        QVERIFY(reactivate(w));
        auto *g = w->findChild<ui::FlexGrid *>();
        g->setFocus();
        QTRY_VERIFY(g->hasFocus());
        g->setCurrent(2, 0);
        key(g, Qt::Key_P);
        const int r = g->row();
        QVERIFY(g->textMatrix(r, 0).startsWith('P'));
        QCOMPARE(shownColour(g, r, 0), QColor(171, 142, 232));
        QCOMPARE(shownColour(g, 2, 0), QColor(192, 192, 192));
        g->setCurrent(r, 2);
        QCOMPARE(shownColour(g, r, 2), QColor(192, 192, 192));
    }
};

QTEST_MAIN(tst_stockwalk)
#include "tst_stockwalk.moc"
