// The supplier master: add, find, change, delete under the reference checks,
// the tree and the hints.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

#include "data/db.h"
#include "masters/supplier.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"
#include "platform/statushint.h"

using masters::MasterRecordForm;
using masters::supplier;

// Drives the supplier window through its boxes, buttons and tree, then checks the supplier table,
// the messages shown, the focus and the hint line. A test puts its rows in through env->db, calls
// openWindow(), and from then on works through w. Leaving the name box is what looks a name up, so
// a record has to be reached by enterName() or loadNode() before Save or Delete means anything.
// QObject stands first among the bases because moc requires it.
class TstSupplier : public QObject, public mtest::WindowTest<supplier> {
    Q_OBJECT

public:
    TstSupplier() : WindowTest(QStringLiteral("supplier")) {}

private:
    // Hands over the address box as the place to go next, so the name box is left and the lookup
    // has run by the time this returns; callers read the other boxes straight away.
    void enterName(const QString &name) { mtest::enterName(w->nameBox(), name, w->textBox(0)); }
    // The first seven columns after the name follow the order of text boxes 0 to 6, address to
    // opening balance; the last three are totals that a save from the window must not disturb. The
    // name is matched as stored, so a caller passes a trailing blank if the row has one.
    QVariantList supplierRow(const QString &name)
    {
        return mtest::firstRow(QStringLiteral("select supname, address, licno, phone, fax, cstno, kstno, opbal, "
                                              "recpts, paymts, \"return\" from supplier where supname = ?"),
                               {name});
    }
    // Clicks the tree node of that text and double-clicks it.
    void loadNode(const QString &text) { mtest::openNode(w->tree(), text, mtest::NodeOpen::DoubleClick); }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and again for each data row, so
    // the row counts below start from an empty supplier table.
    void init() { start(); }
    void cleanup() { finish(); }

    void addsSupplierWithTotalsAtZero()
    {
        QVERIFY(openWindow());
        QCOMPARE(w->tree()->topLevelItem(0)->text(0), QStringLiteral("supplier's INFO"));
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Enter or Pick the supplier Name."));
        enterName(QStringLiteral(" medi trade "));
        // Capitals are applied in the box while the blanks remain; they go only when the record is
        // saved.
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral(" MEDI TRADE "));
        QVERIFY(w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
        const QStringList typed = {"mg road", "dl-123", "0471 22", "", "cst 9", "kst 7"};
        // Each box gets the focus before its text, as when a user types. The fax, index 3, is left
        // empty on purpose to show that an empty box does not stop the save.
        for (int i = 0; i < 6; ++i) {
            mtest::focus(w->textBox(i));
            w->setText(i, typed[i]);
        }
        mtest::focus(w->textBox(6));
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Enter the Opening Balance"));
        w->setText(6, QStringLiteral("250"));
        // Save is clicked with the focus still in the opening balance box, and the 250 must reach
        // the row all the same.
        w->cmdClick(MasterRecordForm::Save);
        QVERIFY2(env->msgs->shown.isEmpty(), qPrintable(env->msgs->texts().join('|')));
        // The blanks typed around a new name are not stored: the lists and
        // reports that offer the name select its rows with it.
        QCOMPARE(supplierRow(QStringLiteral("MEDI TRADE")),
                 (QVariantList{"MEDI TRADE", "Mg Road", "Dl-123", "0471 22", QString(), "Cst 9", "Kst 7", 250.0,
                               0.0, 0.0, 0.0}));
        QCOMPARE(mtest::firstRow(QStringLiteral("select count(*) from supplier where supname <> trim(supname)"), {}).value(0).toInt(), 0);
        // A save empties the window, so Save is off again and the address is blank, while the new
        // name is already in the tree.
        QVERIFY(!w->saveEnabled());
        QCOMPARE(w->text(0), QString());
        QVERIFY(!w->tree()->findItems(QStringLiteral("MEDI TRADE"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    }

    // A name typed with blanks around it stands for the stored supplier of
    // that name: it is found, changed and deleted, never added a second
    // time; a name an older file stored with a blank is kept as it is.
    void blanksAroundANameFindTheStoredSupplier_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed with blanks") << "ALPHA" << " alpha  ";
        QTest::newRow("stored with a blank") << "OLD CO " << "old co ";
    }
    void blanksAroundANameFindTheStoredSupplier()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        env->db->addSupplier(stored, 75);
        // No where clause is needed: the table holds just the one supplier added above.
        env->db->exec(QStringLiteral("update supplier set address = 'Old Street'"));
        QVERIFY(openWindow());
        enterName(typed);
        QCOMPARE(w->text(0), QStringLiteral("Old Street"));
        QVERIFY(w->deleteEnabled());
        mtest::focus(w->textBox(0));
        w->setText(0, QStringLiteral("new street"));
        mtest::focus(w->textBox(1));
        w->cmdClick(MasterRecordForm::Save);
        QVERIFY2(env->msgs->shown.isEmpty(), qPrintable(env->msgs->texts().join('|')));
        // Still one row: the save changed the stored supplier. Had " alpha  " been taken for a new
        // name, there would be two.
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(supplierRow(stored).value(1).toString(), QStringLiteral("New Street"));
        // The save emptied the window, so the name is entered again before Delete.
        enterName(typed);
        w->cmdClick(MasterRecordForm::Delete);
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 0);
    }

    void changeLeavesNameAndTotals()
    {
        env->db->addSupplier(QStringLiteral("ALPHA"), 1000);
        // These three totals have no box in the window; distinct values that are not zero show
        // whether a save overwrites any of them.
        env->db->exec(QStringLiteral("update supplier set recpts = 500, paymts = 200, \"return\" = 10"));
        QVERIFY(openWindow());
        // Leaving the name box untouched looks up the first name.
        mtest::focus(w->nameBox());
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("ALPHA"));
        mtest::focus(w->textBox(0));
        QVERIFY(w->deleteEnabled());
        QCOMPARE(w->text(6), QStringLiteral("1000")); // unformatted until the box is left
        w->setText(0, QStringLiteral("new street"));
        mtest::focus(w->textBox(1));
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(supplierRow(QStringLiteral("ALPHA")),
                 (QVariantList{"ALPHA", "New Street", QString(), QString(), QString(), QString(), QString(), 1000.0,
                               500.0, 200.0, 10.0}));
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<bool>("bill");
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("message");
        QTest::newRow("bill") << true << false << "Purchase Bill Exits for the selected Supplier. Can not Delete";
        QTest::newRow("payment") << false << true << "Payments Exits for the selected Supplier. Can not Delete";
        // With both references present only the bill's message is expected, which fixes the order
        // of the two checks.
        QTest::newRow("both, bill first") << true << true
                                          << "Purchase Bill Exits for the selected Supplier. Can not Delete";
    }
    void deleteRefusals()
    {
        QFETCH(bool, bill);
        QFETCH(bool, payment);
        QFETCH(QString, message);
        env->db->addSupplier(QStringLiteral("ALPHA"));
        if (bill)
            env->db->exec(QStringLiteral("insert into purmain (billno, supname) values (1, 'ALPHA')"));
        if (payment)
            env->db->exec(QStringLiteral("insert into payments (voucherno, supname) values (1, 'ALPHA')"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("alpha"));
        w->cmdClick(MasterRecordForm::Delete);
        // The question comes first and the reference check after the answer, so both texts appear,
        // in this order. The comparison is exact, down to the blank after the name.
        QCOMPARE(env->msgs->texts(), (QStringList{"Do you want to Delete the supplier ALPHA ", message}));
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        // A refused delete keeps the row but still empties the window.
        QCOMPARE(w->text(0), QString());
        QVERIFY(!w->deleteEnabled());
    }

    void deleteNoThenYes()
    {
        env->db->addSupplier(QStringLiteral("ALPHA"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("ALPHA"));
        // This answer serves one question. The second Delete below has none queued and goes
        // through.
        env->msgs->answer({ui::Answer::No});
        w->cmdClick(MasterRecordForm::Delete);
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QVERIFY(!w->saveEnabled());
        // Answering No emptied the window too, so the supplier has to be entered again.
        enterName(QStringLiteral("ALPHA"));
        w->cmdClick(MasterRecordForm::Delete);
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 0);
        QCOMPARE(w->tree()->topLevelItem(0)->childCount(), 0);
    }

    void treeLoadEmptiesThePreviousSupplierFirst()
    {
        env->db->addSupplier(QStringLiteral("ALPHA"), 10);
        // Runs before BETA is added, so without a where clause it still touches ALPHA alone;
        // moving it below would give BETA the same licence and phone and defeat the test.
        env->db->exec(QStringLiteral("update supplier set licno = 'L1', phone = '111'"));
        env->db->addSupplier(QStringLiteral("BETA"));
        // A null opening balance must show as an empty box, neither 0 nor the 10 left from ALPHA.
        env->db->exec(QStringLiteral("update supplier set opbal = null where supname = 'BETA'"));
        QVERIFY(openWindow());
        loadNode(QStringLiteral("ALPHA"));
        QCOMPARE(w->text(1), QStringLiteral("L1"));
        QCOMPARE(QApplication::focusWidget(), w->textBox(0));
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Enter the Address"));
        loadNode(QStringLiteral("BETA"));
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("BETA"));
        QCOMPARE(w->text(1), QString());
        QCOMPARE(w->text(2), QString());
        QCOMPARE(w->text(6), QString());
        QVERIFY(w->deleteEnabled());
    }

    void emptyNameRefused()
    {
        QVERIFY(openWindow());
        // Moving on from the empty name box triggers the refusal, which puts the focus back.
        mtest::focus(w->textBox(0));
        QCOMPARE(env->msgs->texts(), QStringList{"Supplier Name Can not be Empty"});
        QCOMPARE(QApplication::focusWidget(), w->nameBox());
        // EXIT still closes the window.
        w->cmdClick(MasterRecordForm::Exit);
        // Still the one message from before: closing with the name empty must not raise the
        // refusal again.
        QCOMPARE(env->msgs->shown.size(), 1);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("supplier")));
    }

    void emptyNameRefusedWithTheRealBox()
    {
        QVERIFY(openWindow());
        fixture::RealMessageBoxes boxes;
        // The answer is arranged before the Tab key, since a real message box holds up the test
        // until someone closes it.
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::keyClick(w->nameBox(), Qt::Key_Tab);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, QStringList{"Supplier Name Can not be Empty"});
        QVERIFY(fixture::waitForFocus(w->nameBox()));
        // Lets events still waiting after the box closed run, so a late focus change would be
        // caught by the second check.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), w->nameBox());
    }

    void nameStopsAtFiftyCharacters()
    {
        QVERIFY(openWindow());
        mtest::focus(w->nameBox());
        // Fills the box to exactly 50 letters, so the next key is the one at the limit. The text
        // is compared once, after both the letter and the Backspace, and must be the same 50
        // letters.
        w->nameBox()->setEditText(QString(50, QLatin1Char('A')));
        mtest::typeInto(w->nameBox(), QStringLiteral("b"));
        ui::typeKey(w->nameBox()->lineEdit(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCOMPARE(w->nameBox()->currentText(), QString(50, QLatin1Char('A')));
    }
};

QTEST_MAIN(TstSupplier)
#include "tst_supplier.moc"
