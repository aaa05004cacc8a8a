// The medicine order window: order numbers, a new order keyed and saved, a
// stored one shown for reading, the checks, the print preview.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "platform/statushint.h"
#include "report/report.h"
#include "stock/frmmedicineorder.h"
#include "stock/register_stock.h"

using namespace stock;

// Runs the medicine order window, and the functions validateOrder and saveOrder beneath it,
// against a temporary database that init builds anew for each test. The window tests call open()
// first, because ed(), grid() and the typing helpers all reach the window through w. From there
// startOrder gives the number, toLines moves on to the cell editor, and enter fills one cell after
// another. Questions raised by the window are answered from a script, so an answer has to be
// queued before the key or click that raises its question. Results are then read back from the
// grid, the recorded messages and the table tblMedicineOrder.
class tst_medicineorder : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;
    // A QPointer turns null by itself when the window is destroyed, so unloading the windows in
    // cleanup leaves no dangling pointer for the next test.
    QPointer<frmMedicineOrder> w;

    frmMedicineOrder *open()
    {
        w = ui::forms().formAs<frmMedicineOrder>(QStringLiteral("frmMedicineOrder"));
        ui::forms().show(w, ui::ShowMode::Free);
        fixture::makeActive(w);
        return w;
    }
    QLineEdit *ed() const { return w->GTxt(); }
    ui::FlexGrid *grid() const { return w->msfl(); }
    void key(QWidget *to, int k) { ui::typeKey(to, k); }
    // Sets the whole text at once, so the filter on single key presses is not exercised; tests of
    // that filter use ui::typeText instead. The Return is what hands the text to the cell.
    void enter(const QString &text)
    {
        ed()->setText(text);
        key(ed(), Qt::Key_Return);
    }
    // Types an order number and leaves the box with Tab; then on to line 1.
    void startOrder(const QString &no)
    {
        w->cmbOrderNo()->setFocus();
        // Focus may move only once events have been processed, hence the polling compare. If it
        // fails it returns from this helper alone, and the calling test carries on, already marked
        // as failed.
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        w->cmbOrderNo()->setEditText(no);
        key(w->cmbOrderNo(), Qt::Key_Tab);
    }
    void toLines()
    {
        w->cmbSuppliers()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbSuppliers());
        key(w->cmbSuppliers(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), ed());
    }
    // Ordered by id so that the lines come back in the order they were stored; each row is one
    // text with its fields joined by a bar.
    QStringList rows()
    {
        return fixture::rowTexts("select fldOrderNo, fldOrderDate, fldSupplier, fldMedName, fldUOM, fldQty "
                                 "from tblMedicineOrder order by id");
    }

private Q_SLOTS:
    void initTestCase() { stock::registerWindows(); }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addSupplier("ZETA MEDS");
        m_db->addSupplier("ABC PHARMA");
        m_db->addProduct("P1", "PARACETAMOL");
        m_db->addProduct("A1", "AMOXYCILLIN");
        m_db->addProduct("A2", "AMLODIPINE");
        m_db->exec("update product set uom = 'STRIP' where medcode in ('P1', 'A2')");
        m_db->exec("update product set uom = 'BOTTLE' where medcode = 'A1'");
        // The printing test expects the report run to succeed, so the report's layout is put in
        // the folder of the temporary database.
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/MedicineOrder.rpt"), m_db->folder() + "/MedicineOrder.rpt");
    }
    void cleanup()
    {
        // The windows go before the database, so that none is still open over a database that has
        // been taken away.
        fixture::unloadAllWindows();
        m_db.reset();
    }

    // The columns describe the second line of an order and its date. An empty message means the
    // order must pass; otherwise it is the exact refusal expected.
    void orderChecks_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uom");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << "14/03/2025" << "PARACETAMOL" << "STRIP" << "10.0" << QString();
        QTest::newRow("empty date") << "  /  /    " << "PARACETAMOL" << "STRIP" << "10.0"
                                    << "Invalid Order Date. Cannot proceed. Please verify";
        QTest::newRow("year left blank") << "14/03/    " << "PARACETAMOL" << "STRIP" << "10.0"
                                         << "Invalid Order Date. Cannot proceed. Please verify";
        // Complete in form but not in the calendar, so a check of the digits alone would let it
        // through.
        QTest::newRow("no such day") << "31/02/2025" << "PARACETAMOL" << "STRIP" << "10.0"
                                     << "Invalid Order Date. Cannot proceed. Please verify";
        QTest::newRow("name") << "14/03/2025" << " " << "STRIP" << "10.0"
                              << "Incomplete Medicine Name. Cannot Proceed. Please verify";
        // The name is in no product row, yet the refusal is about the unit: the name check asks
        // for a name that is not blank, not for a known one.
        QTest::newRow("unit") << "14/03/2025" << "NOSUCH" << "" << "10.0"
                              << "Incomplete Unit of Measurement. Cannot Proceed. Please verify";
        QTest::newRow("quantity 0.0") << "14/03/2025" << "PARACETAMOL" << "STRIP" << "0.0"
                                      << "Quantity cannot be Zero. Cannot Proceed. Please verify";
    }
    void orderChecks()
    {
        QFETCH(QString, date);
        QFETCH(QString, name);
        QFETCH(QString, uom);
        QFETCH(QString, qty);
        QFETCH(QString, message);
        MedicineOrder o{"7", date, "ZETA MEDS", {{"AMOXYCILLIN", "BOTTLE", "1.0"}, {name, uom, qty}}};
        const auto why = validateOrder(o);
        QCOMPARE(why.value_or(QString()), message);
        const OrderSaveResult r = saveOrder(o);
        QCOMPARE(r.status, message.isEmpty() ? OrderSaveResult::Saved : OrderSaveResult::Refused);
        // Both lines are stored or neither is: a count of 1 would mean that the good line was
        // written before the refusal.
        QCOMPARE(m_db->count("tblMedicineOrder"), message.isEmpty() ? 2 : 0);
    }

    // A number stored meanwhile by another workstation is not overwritten;
    // a failure in the middle stores nothing.
    void saveNeverReplacesOrHalfWrites()
    {
        MedicineOrder o{"7", "14/03/2025", "ZETA MEDS", {{"AMOXYCILLIN", "BOTTLE", "1.0"}, {"AMLODIPINE", "STRIP", "2.0"}}};
        // Written straight to the table, this row plays the other workstation's order; the count
        // of 1 below is this row, left alone.
        m_db->exec("insert into tblMedicineOrder (fldOrderNo, fldMedName) values ('7', 'OTHER')");
        OrderSaveResult r = saveOrder(o);
        QCOMPARE(r.status, OrderSaveResult::Refused);
        QCOMPARE(r.message, QStringLiteral("Order No. already exists. Please verify"));
        QCOMPARE(m_db->count("tblMedicineOrder"), 1);
        // The trigger lets AMOXYCILLIN in and stops AMLODIPINE. In SQLite, raise(abort) undoes
        // just the failing statement, so an earlier insert would stay unless the save itself took
        // it back.
        m_db->exec("create trigger fail_second before insert on tblMedicineOrder when new.fldMedName = 'AMLODIPINE' "
                   "begin select raise(abort, 'disk I/O error'); end");
        // A free number, so that the save gets past the duplicate check and reaches the trigger.
        o.orderNo = "8";
        r = saveOrder(o);
        QCOMPARE(r.status, OrderSaveResult::Failed);
        QCOMPARE(m_db->count("tblMedicineOrder"), 1);
    }

    // An order of three medicines is saved, printed, shown again read-only.
    void orderSavedShownAndPreviewed()
    {
        ui::ScriptedMessages msgs;
        report::RecordedRuns runs;
        m_db->exec("insert into tblMedicineOrder (fldOrderNo, fldOrderDate, fldSupplier, fldMedName, fldUOM, fldQty) "
                   "values ('9', '2025-01-02', 'ABC PHARMA', 'PARACETAMOL', 'STRIP', 4)");
        m_db->exec("insert into tblMedicineOrder (fldOrderNo, fldOrderDate, fldSupplier, fldMedName, fldUOM, fldQty) "
                   "values ('10', '2025-01-03', 'ABC PHARMA', 'PARACETAMOL', 'STRIP', 4)");
        open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Medicine Order Details"));
        QCOMPARE(w->cmbOrderNo()->currentText(), QStringLiteral("10")); // text order: "10" before "9"
        QCOMPARE(w->medt()->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(w->cmbSuppliers()->currentText(), QStringLiteral("ABC PHARMA"));
        QVERIFY(!w->cmd(0)->isEnabled());

        // The leading space is deliberate input: it must survive unchanged in the stored rows, the
        // report's selection formula and the list of numbers, or the order could not be found
        // again.
        startOrder(" ORD-7");
        QVERIFY(w->cmd(0)->isEnabled());
        QCOMPARE(w->cmbSuppliers()->count(), 2);
        w->cmbSuppliers()->setCurrentIndex(w->cmbSuppliers()->findText("ZETA MEDS"));
        toLines();
        QCOMPARE(grid()->row(), 1);
        QCOMPARE(grid()->col(), 1);
        QCOMPARE(grid()->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Press F1 to get the Medicine List"));

        // Typed in small letters, the name is found and written in capitals. The unit comes from
        // the product, so the cursor skips column 2 and lands on the quantity.
        enter("paracetamol");
        QCOMPARE(grid()->textMatrix(1, 1), QStringLiteral("PARACETAMOL"));
        QCOMPARE(grid()->textMatrix(1, 2), QStringLiteral("STRIP"));
        QCOMPARE(grid()->col(), 3);
        // Typed key by key, so the letter is dropped on its way in: 1a0 leaves 10.
        ui::typeText(ed(), "1a0");
        QCOMPARE(ed()->text(), QStringLiteral("10"));
        key(ed(), Qt::Key_Return); // Yes to more entries
        QCOMPARE(grid()->textMatrix(1, 3), QStringLiteral("10.0"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 1);
        // F1 with a prefix lists the names that begin with it, by code.
        ed()->setText("AM");
        key(ed(), Qt::Key_F1);
        QVERIFY(w->lvwDB()->isVisible());
        QCOMPARE(w->lvwDB()->model()->rowCount(), 2);
        // AMOXYCILLIN has code A1 and AMLODIPINE A2, so the first comes first although the
        // alphabet would put it second.
        QCOMPARE(w->lvwDB()->model()->index(0, 0).data().toString(), QStringLiteral("AMOXYCILLIN"));
        key(w->lvwDB(), Qt::Key_Return);
        QCOMPARE(grid()->textMatrix(2, 1), QStringLiteral("AMOXYCILLIN"));
        QCOMPARE(grid()->textMatrix(2, 2), QStringLiteral("BOTTLE"));
        QCOMPARE(grid()->col(), 3);
        enter("2.5");
        enter("paracetamol"); // the same medicine twice
        // Queued ahead of the Return that asks for more entries; No ends the keying and sends the
        // focus to the save button.
        msgs.answer({ui::Answer::No});
        // Setting the text bypasses the key filter, so the second point reaches the cell's own
        // handling, which keeps 1.2.
        enter("1.2.3");
        QCOMPARE(grid()->textMatrix(3, 3), QStringLiteral("1.2"));
        QTRY_COMPARE(QApplication::focusWidget(), w->cmd(0));

        msgs.clear();
        msgs.answer({ui::Answer::Yes});
        w->cmd(0)->click();
        QCOMPARE(msgs.texts(), QStringList{"Do you want to Print the Order?"});
        const QString today = util::isoDate(QDate::currentDate());
        // The first two rows are the orders 9 and 10 inserted above. PARACETAMOL keeps its two
        // separate lines, 10 and 1.2, rather than one sum.
        QCOMPARE(rows().mid(2), (QStringList{" ORD-7|" + today + "|ZETA MEDS|PARACETAMOL|STRIP|10",
                                             " ORD-7|" + today + "|ZETA MEDS|AMOXYCILLIN|BOTTLE|2.5",
                                             " ORD-7|" + today + "|ZETA MEDS|PARACETAMOL|STRIP|1.2"}));
        QCOMPARE(runs.runs.size(), 1);
        const report::RecordedRun &run = runs.runs.first();
        QVERIFY2(run.ok, qPrintable(run.error));
        QCOMPARE(run.selectionFormula, QStringLiteral("{v_medicineorder.fldorderno} = ' ORD-7'"));
        QCOMPARE(run.windowState, 2);
        QCOMPARE(run.document.rows.size(), 3);
        // Cleared for the next order, the new number in the list.
        QCOMPARE(grid()->rows(), 2);
        QCOMPARE(grid()->textMatrix(1, 1), QString());
        QVERIFY(!w->cmd(0)->isEnabled());
        QVERIFY(w->cmbOrderNo()->findText(" ORD-7") >= 0);

        // Shown again: its supplier alone, its date and lines; not to be saved.
        startOrder(" ORD-7");
        QVERIFY(!w->cmd(0)->isEnabled());
        QCOMPARE(w->cmbSuppliers()->count(), 1);
        QCOMPARE(w->cmbSuppliers()->currentText(), QStringLiteral("ZETA MEDS"));
        QCOMPARE(w->medt()->displayText(), util::dmy(QDate::currentDate()));
        QCOMPARE(grid()->rows(), 4);
        // The quantity now comes from the table and reads 10, where the keyed cell showed 10.0.
        QCOMPARE(grid()->textMatrix(1, 3), QStringLiteral("10"));
        QCOMPARE(grid()->textMatrix(2, 3), QStringLiteral("2.5"));
        QCOMPARE(grid()->textMatrix(3, 0), QStringLiteral("3"));
    }

    void lineMessages()
    {
        ui::ScriptedMessages msgs;
        open();
        // A blank number is refused and the focus stays.
        w->cmbOrderNo()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        w->cmbOrderNo()->setEditText("   ");
        key(w->cmbOrderNo(), Qt::Key_Tab);
        QCOMPARE(msgs.texts(), QStringList{"Order No. cannot be Empty. Please verify"});
        QCOMPARE(msgs.shown.last().title, QStringLiteral("Assitance-Tarvela"));
        QCOMPARE(QApplication::focusWidget(), w->cmbOrderNo());
        // No apostrophe, and at most 50 characters.
        w->cmbOrderNo()->setEditText(QString());
        ui::typeText(w->cmbOrderNo()->lineEdit(), "O'K");
        QCOMPARE(w->cmbOrderNo()->currentText(), QStringLiteral("OK"));
        // Filled to the limit by setting the text, so the one typed letter is the 51st character
        // and must be dropped.
        w->cmbOrderNo()->setEditText(QString(50, 'x'));
        ui::typeText(w->cmbOrderNo()->lineEdit(), "y");
        QCOMPARE(w->cmbOrderNo()->currentText(), QString(50, 'x'));

        startOrder("N1");
        toLines();
        msgs.clear();
        enter("  ");
        enter("crocin");
        QCOMPARE(msgs.texts(), (QStringList{"Medicine Name can not be Empty",
                                            "Invalid Medicine Name. No Medicine Exists with the Code"}));
        // The unknown name stays in the cell in capitals with no unit, while the editor is emptied
        // for another try.
        QCOMPARE(grid()->textMatrix(1, 1), QStringLiteral("CROCIN"));
        QCOMPARE(grid()->textMatrix(1, 2), QString());
        QCOMPARE(ed()->text(), QString());
        ed()->setText("zz");
        key(ed(), Qt::Key_F1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Invalid Medicine Name. No Medicine exists with that Name. Please verify"));
        QVERIFY(w->lvwDB()->isHidden());
        // A quantity on a line without a name.
        grid()->setTextMatrix(1, 1, QString());
        grid()->setCurrent(1, 3);
        msgs.clear();
        enter("0");
        // The 4 is accepted and written as 4.0, but the line has no name, so the cursor goes back
        // to column 1. The names and quantities entered next start from there and overwrite this
        // line.
        enter("4");
        QCOMPARE(msgs.texts(), (QStringList{"Quantity cannot be Zero. Please verify", "Error in Medicine Name"}));
        QCOMPARE(grid()->textMatrix(1, 3), QStringLiteral("4.0"));
        QCOMPARE(grid()->col(), 1);
        // Three lines; line 1 cannot go, line 2 can.
        enter("PARACETAMOL");
        enter("1");
        enter("AMLODIPINE");
        enter("2");
        // Queued after the second quantity, since the question following that one would otherwise
        // have used it up and ended the entry at two lines.
        msgs.answer({ui::Answer::No});
        enter("AMOXYCILLIN");
        enter("3");
        msgs.clear();
        msgs.answer({ui::Answer::Yes});
        grid()->setCurrent(1, 1);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(msgs.texts(), (QStringList{"Do you want to Delete the Row?",
                                            "There should be One Entry. Illegal Operation, sorry"}));
        QCOMPARE(grid()->rows(), 4);
        msgs.answer({ui::Answer::Yes});
        grid()->setCurrent(2, 1);
        QTest::mouseClick(ed(), Qt::RightButton);
        QCOMPARE(grid()->rows(), 3);
        // The third line has moved up and been renumbered from 3 to 2, and the cursor is on its
        // quantity.
        QCOMPARE(grid()->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid()->textMatrix(2, 1), QStringLiteral("AMOXYCILLIN"));
        QCOMPARE(grid()->row(), 2);
        QCOMPARE(grid()->col(), 3);
        // A save refused by the checks writes nothing.
        w->medt()->setText("14/03/    ");
        msgs.clear();
        w->cmd(0)->click();
        QCOMPARE(msgs.texts(), QStringList{"Invalid Order Date. Cannot proceed. Please verify"});
        QCOMPARE(m_db->count("tblMedicineOrder"), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_medicineorder)
#include "tst_medicineorder.moc"
