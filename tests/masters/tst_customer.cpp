// The customer master: add under the stored name, find, change, delete under
// the reference checks, the tree, and the refusals.

#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

#include "data/db.h"
#include "masters/customer.h"
#include "masters/masterdata.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"
#include "platform/statushint.h"

using masters::customer;
using masters::MasterRecordForm;

class TstCustomer : public QObject, public mtest::WindowTest<customer> {
    Q_OBJECT

public:
    TstCustomer() : WindowTest(QStringLiteral("customer")) {}

private:
    // The address box goes along as the third argument. Tests that call this count on the name
    // having been accepted afterwards: put in capitals, and matched against the stored customers.
    void enterName(const QString &name) { mtest::enterName(w->nameBox(), name, w->textBox(0)); }
    // The column order matters to callers: they compare the whole list by position, and one takes
    // positions 2 to 5 for address, phone, fax and doctor flag. The quotes around return keep it a
    // column name.
    QVariantList customerRow(const QString &cusname)
    {
        return mtest::firstRow(QStringLiteral("select cusname, cusid, address, phone, fax, isdoc, opbal, custype, "
                                              "recpts, paymts, \"return\" from customer where cusname = ?"),
                               {cusname});
    }
    // Clicks the tree node of that text and presses Enter on it.
    void loadNode(const QString &text) { mtest::openNode(w->tree(), text, mtest::NodeOpen::Enter); }

private Q_SLOTS:
    // Qt Test runs this pair around each test function, and again for each row of a data table, so
    // the tests may count customers from zero.
    void init() { start(); }
    void cleanup() { finish(); }

    void addsCustomerUnderItsStoredName()
    {
        QVERIFY(openWindow());
        // No customer is stored yet, which is why the save below must give number 1.
        QCOMPARE(w->nameBox()->count(), 0);
        enterName(QStringLiteral("ravi kumar"));
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("RAVI KUMAR"));
        QVERIFY(w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
        QCOMPARE(ui::StatusHint::instance().text(), QStringLiteral("Enter the Address"));
        w->setText(0, QStringLiteral("main road"));
        // The address gets its capitals when the box is left, not while it is being filled, so the
        // focus has to move before the text is compared.
        mtest::focus(w->textBox(1));
        QCOMPARE(w->text(0), QStringLiteral("Main Road"));
        w->setText(1, QStringLiteral("12 34"));
        mtest::focus(w->textBox(3));
        // The opening balance takes figures only: "1,500" pasted or typed
        // goes in as the figure it groups, so the box shows the figure that
        // is stored.
        auto *opening = qobject_cast<QLineEdit *>(w->textBox(3));
        QVERIFY(opening);
        QGuiApplication::clipboard()->setText(QStringLiteral("1,500"));
        opening->paste();
        QCOMPARE(w->text(3), QStringLiteral("1500"));
        opening->clear();
        ui::typeText(opening, QStringLiteral("1,500"));
        QCOMPARE(w->text(3), QStringLiteral("1500"));
        // Leaving the box adds the two decimals: 1500 becomes 1500.00.
        mtest::focus(w->typeBox());
        QCOMPARE(w->text(3), QStringLiteral("1500.00"));
        w->typeBox()->setCurrentText(QStringLiteral("Out-Patient"));
        w->cmdClick(MasterRecordForm::Save);

        QVERIFY2(env->msgs->shown.isEmpty(), qPrintable(env->msgs->texts().join('|')));
        // The stored name is the typed name, the first letter of the type in brackets, and the
        // number: RAVI KUMAR, Out-Patient and 1 give RAVI KUMAR (O) 1. The phone typed as "12 34"
        // is stored without its space as 1234, the untouched fax as 0 and the doctor flag as No.
        QCOMPARE(customerRow(QStringLiteral("RAVI KUMAR (O) 1")),
                 (QVariantList{"RAVI KUMAR (O) 1", 1, "Main Road", 1234.0, 0.0, "No", 1500.0, "Out-Patient", 0.0, 0.0,
                               0.0}));
        // Cleared, with the new name in the list and the tree.
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("RAVI KUMAR (O) 1"));
        QCOMPARE(w->text(0), QString());
        QVERIFY(!w->saveEnabled());
        QCOMPARE(w->tree()->topLevelItem(0)->text(0), QStringLiteral("customer's INFO"));
        QCOMPARE(w->tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("RAVI KUMAR (O) 1"));

        // The same name typed again is a new customer with the next number.
        enterName(QStringLiteral("ravi kumar"));
        // No type is chosen again, yet the new name must carry (O), so the type box has to keep
        // Out-Patient after a save even though the other boxes are emptied.
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(env->db->count(QStringLiteral("customer"), QStringLiteral("cusname = 'RAVI KUMAR (O) 2' and cusid = 2")),
                 1);
    }

    void changeKeepsNameNumberAndTotals()
    {
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        // The three totals have no box checked here, so they get different figures above zero; a
        // save that reset or swapped them would show in the row below. With one customer stored,
        // the update needs no where clause.
        env->db->exec(QStringLiteral("update customer set recpts = 100, paymts = 40, \"return\" = 5, phone = 555"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("asha (o) 7"));
        QVERIFY(w->deleteEnabled());
        QCOMPARE(w->text(1), QStringLiteral("555"));
        QCOMPARE(w->typeBox()->currentText(), QStringLiteral("Out-Patient"));
        // The type changes but the name must not be built anew: the row is still ASHA (O) 7,
        // although its type is now In-Patient.
        w->typeBox()->setCurrentText(QStringLiteral("In-Patient"));
        w->setText(2, QStringLiteral("99"));
        w->cmdClick(MasterRecordForm::Save);
        QVERIFY(env->msgs->shown.isEmpty());
        // One row means the save updated the customer and did not add a second one.
        QCOMPARE(env->db->count(QStringLiteral("customer")), 1);
        QCOMPARE(customerRow(QStringLiteral("ASHA (O) 7")),
                 (QVariantList{"ASHA (O) 7", 7, QString(), 555.0, 99.0, "No", 0.0, "In-Patient", 100.0, 40.0, 5.0}));
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<QString>("message");
        QTest::newRow("invoice") << true << false
                                 << "Sales Invoice Exits for the selected Customer. Can not Delete";
        QTest::newRow("receipt") << false << true << "Receipts Exits for the selected Customer. Can not Delete";
        // With both references present only the invoice message may come, which fixes the order of
        // the two checks.
        QTest::newRow("both, invoice first") << true << true
                                             << "Sales Invoice Exits for the selected Customer. Can not Delete";
    }
    void deleteRefusals()
    {
        QFETCH(bool, sale);
        QFETCH(bool, receipt);
        QFETCH(QString, message);
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        if (sale)
            env->db->exec(QStringLiteral("insert into salemain (invno, cusname) values (1, 'ASHA (O) 7')"));
        if (receipt)
            env->db->exec(QStringLiteral("insert into receipt (voucherno, cusname) values (1, 'ASHA (O) 7')"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("ASHA (O) 7"));
        w->cmdClick(MasterRecordForm::Delete);
        // The question comes before the reference checks, so even a delete that must fail asks
        // first. No answer is set here, so the test relies on the recorder's default letting the
        // delete go on. The blank at the end of the question is part of the compared text.
        QCOMPARE(env->msgs->texts(), (QStringList{"Do you want to Delete the customer ASHA (O) 7 ", message}));
        QCOMPARE(env->msgs->shown[0].title, QStringLiteral("Delete"));
        QCOMPARE(env->msgs->shown[1].title, QStringLiteral("Assistance"));
        QCOMPARE(env->db->count(QStringLiteral("customer")), 1);
        // The customer is still stored, but the window no longer has it loaded for deleting.
        QVERIFY(!w->deleteEnabled());
    }

    void deleteAnsweredNoThenYes()
    {
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        // The second customer shows that a delete removes one row: the count must go from 2 to 1,
        // not to 0.
        env->db->addCustomer(QStringLiteral("BINU 8"), 8);
        QVERIFY(openWindow());
        enterName(QStringLiteral("ASHA (O) 7"));
        // This answer serves the one question of the next click; the second delete below goes
        // through on the default.
        env->msgs->answer({ui::Answer::No});
        w->cmdClick(MasterRecordForm::Delete);
        QCOMPARE(env->db->count(QStringLiteral("customer")), 2);

        // The name is entered again so that the second delete starts from a freshly loaded
        // customer.
        enterName(QStringLiteral("ASHA (O) 7"));
        w->cmdClick(MasterRecordForm::Delete);
        QCOMPARE(env->db->count(QStringLiteral("customer")), 1);
        // The tree no longer offers the deleted customer.
        QVERIFY(w->tree()->findItems(QStringLiteral("ASHA (O) 7"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    }

    // With the real boxes: after the delete's messages the cursor is in the
    // name box, whose arrival empties the window and reloads the list.
    void deleteLeavesTheCursorInTheNameBox_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("deleted") << false << QStringList{"Do you want to Delete the customer ASHA (O) 7 "};
        QTest::newRow("refused") << true
                                 << QStringList{"Do you want to Delete the customer ASHA (O) 7 ",
                                                "Sales Invoice Exits for the selected Customer. Can not Delete"};
    }
    void deleteLeavesTheCursorInTheNameBox()
    {
        QFETCH(bool, sale);
        QFETCH(QStringList, messages);
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        env->db->addCustomer(QStringLiteral("BINU 8"), 8);
        if (sale)
            env->db->exec(QStringLiteral("insert into salemain (invno, cusname) values (1, 'ASHA (O) 7')"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("ASHA (O) 7"));
        // At least one box must be filled at this point, or finding both empty at the end would
        // prove nothing.
        QVERIFY(!w->text(0).isEmpty() || !w->text(3).isEmpty());
        fixture::RealMessageBoxes boxes;
        // Answers are lined up before the click because the boxes open while it is being handled.
        // A refused delete shows a second box, which needs its own OK.
        fixture::answerNextBox(QMessageBox::Yes);
        if (sale)
            fixture::answerNextBox(QMessageBox::Ok);
        w->cmdClick(MasterRecordForm::Delete);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, messages);
        QVERIFY(fixture::waitForFocus(w->nameBox()));
        // Gives a late focus change time to happen, so the check that follows proves the cursor
        // stays in the name box and did not just pass through it.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), w->nameBox());
        QVERIFY(w->text(0).isEmpty() && w->text(3).isEmpty());
        // The reloaded list must match the table: a refused customer is still offered, a deleted
        // one is not.
        QCOMPARE(w->nameBox()->findText(QStringLiteral("ASHA (O) 7")) >= 0, sale);
        QVERIFY(!w->deleteEnabled());
    }

    void treeLoadEmptiesThePreviousCustomerFirst()
    {
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        // Runs while ASHA is the only row. Were BINU inserted earlier, this update would fill the
        // very columns that must stay null.
        env->db->exec(QStringLiteral("update customer set phone = 555, fax = 666, isdoc = 'Yes', address = 'Here'"));
        // A row as the sale's quick add leaves it: no phone, fax or doctor flag.
        env->db->exec(QStringLiteral("insert into customer (cusname, cusid, address, custype) values ('BINU (I) 8', 8, "
                                     "'There', 'In-Patient')"));
        QVERIFY(openWindow());
        loadNode(QStringLiteral("ASHA (O) 7"));
        QCOMPARE(w->nameBox()->currentText(), QStringLiteral("ASHA (O) 7"));
        QCOMPARE(w->text(1), QStringLiteral("555"));
        QVERIFY(w->deleteEnabled());
        QCOMPARE(QApplication::focusWidget(), w->textBox(0));
        // Loaded straight over ASHA, so a null column that was skipped would leave 555, 666 or Yes
        // standing in its box.
        loadNode(QStringLiteral("BINU (I) 8"));
        QCOMPARE(w->text(0), QStringLiteral("There"));
        QCOMPARE(w->text(1), QString());
        QCOMPARE(w->text(2), QString());
        QCOMPARE(w->doctorBox()->currentText(), QStringLiteral("No"));
        QCOMPARE(w->typeBox()->currentText(), QStringLiteral("In-Patient"));
        w->cmdClick(MasterRecordForm::Save);
        // Saving turns the nulls into stored values: 0 for phone and fax, No for the doctor flag.
        QCOMPARE(customerRow(QStringLiteral("BINU (I) 8")).mid(2, 4),
                 (QVariantList{"There", 0.0, 0.0, "No"}));
    }

    void staleTreeNodeLoadsNothing()
    {
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        QVERIFY(openWindow());
        // Another workstation deletes the customer after the tree was filled.
        env->db->exec(QStringLiteral("delete from customer"));
        // The node is still in the tree, but the load finds no row behind it. The window then
        // offers neither save nor delete, and the node itself must go.
        loadNode(QStringLiteral("ASHA (O) 7"));
        QVERIFY(!w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
        QVERIFY(w->tree()->findItems(QStringLiteral("ASHA (O) 7"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    }

    void rootAndUnclickedTreeLoadNothing()
    {
        env->db->addCustomer(QStringLiteral("ASHA (O) 7"), 7, QStringLiteral("Out-Patient"));
        QVERIFY(openWindow());
        const QString before = w->nameBox()->currentText();
        w->treeEnter(); // nothing clicked yet
        // Sets the kept node directly, without a click; index 1 stands for the root, which is a
        // heading and not a customer.
        w->setKeptNodeIndex(1);
        w->treeEnter(); // the root
        QCOMPARE(w->nameBox()->currentText(), before);
        QCOMPARE(w->text(0), QString());
    }

    // A missing type is refused in two places with different texts: by Save, and by the type box
    // when it is left. Each refusal puts the cursor back in the box at fault, and the later steps
    // start from there.
    void nameAndTypeRefusals()
    {
        QVERIFY(openWindow());
        mtest::focus(w->nameBox());
        // Blanks alone count as an empty name.
        w->nameBox()->setEditText(QStringLiteral("   "));
        mtest::focus(w->textBox(0));
        QCOMPARE(env->msgs->texts(), QStringList{"Customer Name Can not be Empty"});
        QCOMPARE(QApplication::focusWidget(), w->nameBox());

        env->msgs->clear();
        enterName(QStringLiteral("NEW ONE"));
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(env->msgs->texts(), QStringList{"Please fill in customer type"});
        QCOMPARE(env->msgs->shown[0].title, QStringLiteral("KELTO-TARVELA"));
        QCOMPARE(QApplication::focusWidget(), w->typeBox());
        QCOMPARE(env->db->count(QStringLiteral("customer")), 0);

        env->msgs->clear();
        // The refused save left the cursor in the type box, so this move leaves that box and sets
        // off its own check.
        mtest::focus(w->textBox(3));
        QCOMPARE(env->msgs->texts(), QStringList{"Customer Type Can not be Empty"});
        QCOMPARE(QApplication::focusWidget(), w->typeBox());

        // Alt+S from the type box: the box refuses once, and SAVE does not run.
        env->msgs->clear();
        QTest::keyClick(w->typeBox(), Qt::Key_S, Qt::AltModifier);
        // Leaves time for a second message or a delayed save to turn up, so that the single
        // message and the empty table mean something.
        QTest::qWait(200);
        QCOMPARE(env->msgs->texts(), QStringList{"Customer Type Can not be Empty"});
        QCOMPARE(env->db->count(QStringLiteral("customer")), 0);
        // A type of the user's own is accepted, and its first letter goes into the name: NEW ONE
        // (V) 1. The number is 1 because the refused saves wrote nothing.
        w->typeBox()->setCurrentText(QStringLiteral("VOSK"));
        QTest::keyClick(w->typeBox(), Qt::Key_S, Qt::AltModifier);
        QTest::qWait(200);
        QCOMPARE(env->db->count(QStringLiteral("customer"), QStringLiteral("cusname = 'NEW ONE (V) 1'")), 1);
    }

    // Clicking into another window and back onto another box checks the
    // type box as leaving it inside the window does.
    void typeCheckedWhenComingBackFromAnotherWindow()
    {
        QVERIFY(openWindow());
        enterName(QStringLiteral("NEW ONE"));
        mtest::focus(w->typeBox());
        // The check needs a type box with nothing chosen; a selection left in it would let the
        // focus move on.
        QCOMPARE(w->typeBox()->currentIndex(), -1);
        env->msgs->clear();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // While the other window is active this only marks the box that is to get the focus. The
        // focus arrives when the window is activated, so the type box never sees an ordinary move
        // to a neighbour.
        w->textBox(3)->setFocus(Qt::MouseFocusReason); // the click that brings the window back
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(env->msgs->texts(), QStringList{"Customer Type Can not be Empty"});
        QCOMPARE(QApplication::focusWidget(), w->typeBox());
    }

    // A list of names opens as wide as its widest name as drawn (within
    // 720), whichever name has the most letters, and drops below its box.
    void nameListIsAsWideAsItsWidestName()
    {
        QComboBox box;
        const QFontMetrics fm(box.view()->font());
        // The first list sets few wide letters against many narrow ones and adds pairs that
        // kerning may draw closer together. The others cover a short list, a name meant to pass
        // the limit, and no names at all.
        const QList<QStringList> cases = {
            {"WWWWWWWW (O) 1", "iiiiiiiiiiiiiiiiiiiiiiii (O) 2", "AVATAR TAVVA (O) 3"},
            {"ill", "Tom"},
            {QString(200, QLatin1Char('M'))},
            {},
        };
        for (const QStringList &names : cases) {
            // One box takes all the lists in turn, so each fill must replace the last: the width
            // has to shrink again and the count must not add up.
            MasterRecordForm::fillList(&box, names, true);
            int widest = 0;
            for (const QString &n : names)
                widest = std::max(widest, fm.horizontalAdvance(n));
            // The 40 is added to the widest name before the limit applies, so an empty list gives
            // 0 + 40 = 40, and a name 700 wide gives 720, not 740.
            QCOMPARE(box.view()->minimumWidth(), std::min(widest + 40, 720));
            QCOMPARE(box.count(), int(names.size()));
        }
        QStyleOptionComboBox opt;
        opt.initFrom(&box);
        // Zero tells Qt to open a plain drop-down list; any other value would lay the popup over
        // the box itself.
        QCOMPARE(box.style()->styleHint(QStyle::SH_ComboBox_Popup, &opt, &box), 0);
    }

    void twoWorkstationsOnOneNumberGetBusy()
    {
        // The add meets a duplicate key: Busy, nothing written, SAVE stays.
        env->db->exec(QStringLiteral("create trigger collide before insert on customer begin "
                                     "select raise(abort, 'UNIQUE constraint failed: customer.cusid'); end"));
        QVERIFY(openWindow());
        enterName(QStringLiteral("ravi"));
        // A type is needed to get past the type check; otherwise the save would stop before it
        // reached the insert.
        w->typeBox()->setCurrentText(QStringLiteral("Others"));
        w->cmdClick(MasterRecordForm::Save);
        QCOMPARE(env->msgs->texts(), QStringList{"Busy! Try again"});
        QCOMPARE(env->db->count(QStringLiteral("customer")), 0);
        QVERIFY(w->saveEnabled()); // the user saves again
    }
};

// Builds the application object the widgets need and runs the tests. The moc file is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstCustomer)
#include "tst_customer.moc"
