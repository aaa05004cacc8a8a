// The users-and-rights editor: its lookups, leave checks and SAVE.

#include "data/db.h"
#include "data/password.h"
#include "fixture/fixture.h"
#include "fixture/realbox.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/setup.h"
#include "shellkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Reads one field straight from the table, past the window. The column name goes into the SQL
// text, since a placeholder can stand only for a value; pass literal column names. A null field
// also reads as 0 through toInt(), so a check for 0 does not tell the two apart.
QVariant stored(const QString &user, const QString &column)
{
    return db::scalar(QStringLiteral("select %1 from tblUserAccess where fldUserName = ?").arg(column), {user});
}

// The window, loaded as the menu opens it, with the user name typed in.
struct Window {
    shell::setup w;
    // formLoad() fills the name list from the table, so a test must create its database, and the
    // users it wants listed, before it makes a Window.
    Window() { w.formLoad(); }
    // Runs the two steps of leaving the name box by direct calls, so no focus or active window is
    // needed. A refused name stops after the first step, as it would on the screen, and the rights
    // shown stay as they were.
    void chooseUser(const QString &name)
    {
        w.Combo1->setEditText(name);
        if (w.combo1Validate())
            w.combo1LostFocus();
    }
    // The rows are those checked in rightsListInOrder(): 0 is Medicines, 1 Suppliers, 3 Setup, 10
    // Payments, 11 Outputs.
    void tick(int row, bool on) { w.List1->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
};

// Keeps the order of the box, so comparing the result checks the sorting as well as the names.
QStringList listItems(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

// Each test makes its own TempDatabase and Window. What they share is the session's user name,
// which init() sets again.
class TestSetup : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. onlyAdminChangesAdmin() logs in as bob, and without
    // this reset the tests after it would run as bob too.
    void init() { session::userName() = QStringLiteral("admin"); }
    void opensWithUsersButAdmin();
    void rightsListInOrder();
    void newUserSaved();
    void existingUserKeepsPassword();
    void lookUpTicksAnyNonZero();
    void leaveChecks();
    void saveRepeatsLeaveChecks_data();
    void saveRepeatsLeaveChecks();
    void typedPasswordCarriesOverToNewName();
    void refusesLeavingNoSetupRight();
    void onlyAdminChangesAdmin();
    void expiryDays_data();
    void expiryDays();
    void typesLowerCase();
    void leavingByKeys();
    void typedNameIsNotCompleted();
    void opensInTheNameBox();
    void saveNeverWritesAUserNotLookedUp();
    void emptyNameRefusedWithTheRealBox();
};

void TestSetup::opensWithUsersButAdmin()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    {
        // With admin as the only user the list is empty and nothing is preselected. The block ends
        // this window before the other users are added.
        Window win;
        QCOMPARE(win.w.Combo1->count(), 0);
        QCOMPARE(win.w.Combo1->currentText(), QString());
    }
    db.addUser(QStringLiteral("zara"), QStringLiteral("x"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("x"));
    Window win;
    // zara was added first, so the order shows that the list is sorted by name. admin is left out
    // but can still be typed in, as refusesLeavingNoSetupRight() does.
    QCOMPARE(listItems(win.w.Combo1), (QStringList{"bob", "zara"}));
    QCOMPARE(win.w.Combo1->currentText(), QStringLiteral("bob"));
    QCOMPARE(win.w.Text1->text(), QString());
    QCOMPARE(win.w.ticked(), shell::Rights{}); // nobody is loaded before the name box is left
    QCOMPARE(win.w.windowTitle(), QStringLiteral("Setup Informations"));
}

void TestSetup::rightsListInOrder()
{
    fixture::TempDatabase db;
    Window win;
    // The position ties a caption to its right, not the wording: tick() and ticked() go by row
    // number. Moving a caption here means changing the row numbers used throughout these tests.
    const QStringList captions = {"Medicines",      "Suppliers",     "Customers", "Setup",
                                  "Purchase Bills", "Purchase Returns", "Purchase Order", "Sales Invoice",
                                  "Sales Returns",  "Receipts",      "Payments",  "Outputs"};
    QCOMPARE(win.w.List1->count(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(win.w.List1->item(i)->text(), captions[i]);
        QVERIFY(win.w.List1->item(i)->flags() & Qt::ItemIsUserCheckable);
    }
}

void TestSetup::newUserSaved()
{
    // The variable db hides nothing the test needs: in db::verifyPassword() the name before the
    // colons is looked up among namespaces and types only, so it still means the namespace.
    fixture::TempDatabase db;
    // admin holds the Setup right, so nina can be saved without it: the rule tested in
    // refusesLeavingNoSetupRight() is met.
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    ui::ScriptedMessages msgs;
    Window win;
    win.chooseUser(QStringLiteral("nina"));
    // The blanks on both sides are deliberate; the check after save() shows that "pass1" is what
    // was hashed.
    win.w.Text1->setText(QStringLiteral("  pass1 "));
    QVERIFY(win.w.text1Validate());
    win.tick(0, true);  // Medicines
    win.tick(10, true); // Payments
    win.w.save();

    // No message means that save() went through all its checks; a refusal would have been recorded
    // here.
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(db.count(QStringLiteral("tblUserAccess"), QStringLiteral("fldUserName = 'nina'")), 1);
    const QVariant hash = stored(QStringLiteral("nina"), QStringLiteral("fldPassword"));
    QVERIFY(hash.toString() != QStringLiteral("pass1"));
    // Stored without the blanks, so that the log-in (which trims) matches it.
    QVERIFY(db::verifyPassword(QStringLiteral("pass1"), hash));
    QCOMPARE(stored(QStringLiteral("nina"), QStringLiteral("Medicines")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("nina"), QStringLiteral("Payments")).toInt(), 1);
    // A right left unticked is written as not held.
    QCOMPARE(stored(QStringLiteral("nina"), QStringLiteral("Setup")).toInt(), 0);
    // The list is read again and shows its first name.
    QCOMPARE(listItems(win.w.Combo1), (QStringList{"nina"}));
    QCOMPARE(win.w.Combo1->currentText(), QStringLiteral("nina"));
}

void TestSetup::existingUserKeepsPassword()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("oldpw"), {QStringLiteral("Medicines")});
    ui::ScriptedMessages msgs;
    Window win;
    // Text already in the password box is dropped when an existing user is looked up. For a new
    // name it is kept, see typedPasswordCarriesOverToNewName().
    win.w.Text1->setText(QStringLiteral("typed before"));
    win.chooseUser(QStringLiteral("bob"));
    QCOMPARE(win.w.Text1->text(), QString()); // the stored password is never shown
    QVERIFY(win.w.ticked()[0]);
    QVERIFY(!win.w.ticked()[1]);
    QVERIFY(win.w.text1Validate()); // an empty box is accepted for an existing user
    // The rights change while the password box stays empty: bob loses Medicines and gains Outputs,
    // and his old password must outlive the save.
    win.tick(0, false);
    win.tick(11, true);
    win.w.save();

    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(db::verifyPassword(QStringLiteral("oldpw"), stored(QStringLiteral("bob"), QStringLiteral("fldPassword"))));
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Medicines")).toInt(), 0);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Outputs")).toInt(), 1);

    // A new password replaces the old one.
    win.chooseUser(QStringLiteral("bob"));
    // Typed only after the user was chosen, because the look-up of an existing user empties this
    // box. The choice itself is needed again since save() reloads the list.
    win.w.Text1->setText(QStringLiteral("newpw"));
    win.w.save();
    const QVariant hash = stored(QStringLiteral("bob"), QStringLiteral("fldPassword"));
    QVERIFY(db::verifyPassword(QStringLiteral("newpw"), hash));
    // The old password must fail now; checking only the new one would not show that it was
    // replaced.
    QVERIFY(!db::verifyPassword(QStringLiteral("oldpw"), hash));
}

void TestSetup::lookUpTicksAnyNonZero()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    // Written by SQL because the window itself saves only 0 and 1. The three values cover a number
    // above 1, a negative one and zero.
    db.exec(QStringLiteral("update tblUserAccess set Medicines = 2, Suppliers = -1, Customers = 0 where fldUserName = 'bob'"));
    Window win;
    win.chooseUser(QStringLiteral("bob"));
    QVERIFY(win.w.ticked()[0]);
    QVERIFY(win.w.ticked()[1]);
    QVERIFY(!win.w.ticked()[2]);
    win.w.save();
    // Saving turns any ticked value into 1: 2 and -1 both become 1, and 0 stays 0. This matters
    // because rightsFor() grants a right on 1 only, while the editor ticks on any non-zero value.
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Medicines")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Suppliers")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Customers")).toInt(), 0);
}

void TestSetup::leaveChecks()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    ui::ScriptedMessages msgs;
    Window win;

    // Blanks alone count as an empty name.
    win.w.Combo1->setEditText(QStringLiteral("   "));
    QVERIFY(!win.w.combo1Validate());
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgNameEmpty()});
    QCOMPARE(msgs.shown[0].title, QStringLiteral("ERROR"));
    QCOMPARE(msgs.shown[0].icon, ui::Icon::Critical);

    // A new user's empty password box is refused, unless it is left with Shift+Tab.
    msgs.clear();
    // The name has no row, which makes the user a new one and the password compulsory. Naming a
    // new user raises no message by itself.
    win.chooseUser(QStringLiteral("newbie"));
    win.w.Text1->setText(QStringLiteral("  "));
    QVERIFY(!win.w.text1Validate());
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgPasswordEmpty()});
    msgs.clear();
    // Sets by hand the flag that a real Shift+Tab sets; leavingByKeys() goes the same way with
    // real keys.
    win.w.setShiftFlag(true);
    QVERIFY(win.w.text1Validate());
    QVERIFY(msgs.shown.isEmpty());
    // The one row is admin's: going through the leave checks for newbie has not created a user.
    QCOMPARE(db.count(QStringLiteral("tblUserAccess")), 1); // nothing written by the checks
}

void TestSetup::saveRepeatsLeaveChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // Each row breaks one rule only. Here the password is filled in, so the message can come only
    // from the name.
    QTest::newRow("empty name") << "  " << "pw" << shell::setup::msgNameEmpty();
    QTest::newRow("new user without password") << "newbie" << " " << shell::setup::msgPasswordEmpty();
}

void TestSetup::saveRepeatsLeaveChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    ui::ScriptedMessages msgs;
    Window win;
    // The boxes were filled without leaving them (Shift+Tab, a mouse click on SAVE).
    win.w.Combo1->setEditText(name);
    win.w.Text1->setText(password);
    // With this flag text1Validate() lets an empty password pass. save() must refuse it all the
    // same, or a new user could be stored without a password.
    win.w.setShiftFlag(true);
    win.w.save();
    // The whole list is compared, so save() must stop after one message and not go on to the next
    // check.
    QCOMPARE(msgs.texts(), QStringList{message});
    QCOMPARE(db.count(QStringLiteral("tblUserAccess")), 1);
}

void TestSetup::typedPasswordCarriesOverToNewName()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    ui::ScriptedMessages msgs;
    Window win;
    win.chooseUser(QStringLiteral("first"));
    win.w.Text1->setText(QStringLiteral("carried"));
    // Both names are new, so no stored row replaces what was typed and the password stays in the
    // box for the second name.
    win.chooseUser(QStringLiteral("second"));
    QCOMPARE(win.w.Text1->text(), QStringLiteral("carried"));
    win.w.save();
    QVERIFY(db::verifyPassword(QStringLiteral("carried"), stored(QStringLiteral("second"), QStringLiteral("fldPassword"))));
    // Choosing a name writes nothing; only save() does, and it writes the name then in the box.
    QCOMPARE(db.count(QStringLiteral("tblUserAccess"), QStringLiteral("fldUserName = 'first'")), 0);
}

void TestSetup::refusesLeavingNoSetupRight()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"), {QStringLiteral("Medicines")});
    ui::ScriptedMessages msgs;
    Window win;
    // admin takes the Setup right from itself, the only user holding it.
    win.chooseUser(QStringLiteral("admin"));
    // Shows that the row of admin was really loaded, so that the next line takes away a right that
    // was held.
    QVERIFY(win.w.ticked()[3]);
    win.tick(3, false);
    win.w.save();
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgNoSetupLeft()});
    // The refusal comes before any writing: the stored right is still 1.
    QCOMPARE(stored(QStringLiteral("admin"), QStringLiteral("Setup")).toInt(), 1);

    // Once bob holds it, admin may give it up.
    msgs.clear();
    // The look-up brings in bob's own rights first, so ticking row 3 adds Setup to what he has.
    win.chooseUser(QStringLiteral("bob"));
    win.tick(3, true);
    win.w.save();
    // Looked up anew, as saving bob has reloaded the list and the rights on the screen were his.
    win.chooseUser(QStringLiteral("admin"));
    win.tick(3, false);
    win.w.save();
    QVERIFY(msgs.shown.isEmpty());
    // The rule asks that some user holds Setup, not that admin does: with bob at 1, admin may go
    // to 0.
    QCOMPARE(stored(QStringLiteral("admin"), QStringLiteral("Setup")).toInt(), 0);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Setup")).toInt(), 1);
}

void TestSetup::onlyAdminChangesAdmin()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    // bob gets every right, Setup included, so the refusal below rests on his name and not on a
    // right he lacks.
    db.addUserAllRights(QStringLiteral("bob"), QStringLiteral("pw"));
    session::userName() = QStringLiteral("bob");
    ui::ScriptedMessages msgs;
    Window win;
    win.chooseUser(QStringLiteral("admin"));
    win.w.Text1->setText(QStringLiteral("hijack"));
    win.w.save();
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgAdminOnly()});
    // The old password still matches, so the refused save left the row alone.
    QVERIFY(db::verifyPassword(QStringLiteral("secret"), stored(QStringLiteral("admin"), QStringLiteral("fldPassword"))));

    // admin itself may change its row.
    msgs.clear();
    // The same window goes on with "hijack" still in the box. That the second save works shows
    // that the session's user is looked at on each save and not just when the window opens.
    session::userName() = QStringLiteral("admin");
    win.w.save();
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(db::verifyPassword(QStringLiteral("hijack"), stored(QStringLiteral("admin"), QStringLiteral("fldPassword"))));
}

void TestSetup::expiryDays_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // 12.6 becomes 13, so the value is rounded and not cut to 12.
    QTest::newRow("rounds up") << "12.6" << "13";
    QTest::newRow("letters") << "abc" << "0";
    QTest::newRow("empty") << "" << "0";
    // Reading stops at the first character that is not part of a number: "7 days" gives 7. Text
    // without a leading number, or none at all, gives 0.
    QTest::newRow("leading number") << "7 days" << "7";
}

void TestSetup::expiryDays()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    fixture::TempDatabase db;
    Window win;
    win.w.Text2->setText(typed);
    // Called directly in place of moving the focus. The cleaned value is written back into the
    // box, which is where the test reads it.
    win.w.text2LostFocus();
    QCOMPARE(win.w.Text2->text(), shown);
}

void TestSetup::typesLowerCase()
{
    fixture::TempDatabase db;
    Window win;
    // Sent as key presses, because the change to lower case belongs to typing; setting the text
    // from code would not go through the keys.
    ui::typeText(win.w.Combo1->lineEdit(), QStringLiteral("BoB"));
    QCOMPARE(win.w.Combo1->currentText(), QStringLiteral("bob"));
    ui::typeText(win.w.Text1, QStringLiteral("PwD"));
    QCOMPARE(win.w.Text1->text(), QStringLiteral("pwd"));
    // The Shift flag follows the last key pressed in the password box.
    QVERIFY(win.w.shiftFlag());
    // The flag was set by the capital D that ended "PwD"; a plain x clears it. It therefore tells
    // about the last key alone, not about whether Shift was used at some point.
    ui::typeText(win.w.Text1, QStringLiteral("x"));
    QVERIFY(!win.w.shiftFlag());
    // Shift+Tab reaches a widget as Key_Backtab. It must set the flag too, since that is what lets
    // text1Validate() accept an empty box on the way back.
    ui::typeKey(win.w.Text1, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(win.w.shiftFlag());
    QCOMPARE(win.w.Text1->echoMode(), QLineEdit::Password);
    // The mask character is asked of the style, which draws it; the hint returns a character code,
    // hence the int.
    QCOMPARE(win.w.Text1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, win.w.Text1), int('*'));
    QCOMPARE(win.w.Text1->maxLength(), 50);
    QCOMPARE(win.w.Text2->maxLength(), 50);
}

void TestSetup::leavingByKeys()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"), {QStringLiteral("Payments")});
    ui::ScriptedMessages msgs;
    Window win;
    // Keyboard focus moves only within an active window, so without this the hasFocus() checks
    // below would fail whatever the window did.
    QVERIFY(shellkit::activate(&win.w));

    // Enter in an empty name box: the message, and the focus stays.
    win.w.Combo1->setFocus();
    win.w.Combo1->setEditText(QString());
    // Enter acts as leaving the box: the same check runs as for Tab.
    QTest::keyClick(win.w.Combo1->lineEdit(), Qt::Key_Return);
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgNameEmpty()});
    QVERIFY(win.w.Combo1->hasFocus());

    // Typing an existing name in capitals finds the user when the box is left.
    msgs.clear();
    ui::typeText(win.w.Combo1->lineEdit(), QStringLiteral("BOB"));
    QTest::keyClick(win.w.Combo1->lineEdit(), Qt::Key_Return);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(win.w.Text1->hasFocus());
    // Row 10 is Payments, the right bob holds. The look-up by "BOB" thus found his row, the typed
    // letters having become lower case.
    QVERIFY(win.w.ticked()[10]);

    // A new user's empty password box: Shift+Tab goes back without a message,
    // Tab is refused.
    win.w.Combo1->setFocus();
    win.w.Combo1->setEditText(QStringLiteral("newbie"));
    QTest::keyClick(win.w.Combo1->lineEdit(), Qt::Key_Tab);
    QVERIFY(win.w.Text1->hasFocus());
    // Text1 is still empty here. Shift+Tab sets the flag before the box is left, so the check
    // passes and the focus moves on.
    QTest::keyClick(win.w.Text1, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(!win.w.Text1->hasFocus());
    win.w.Text1->setFocus();
    // The Shift+Tab above has left the flag set, and with it an empty box would pass. Typing a
    // letter and deleting it clears the flag and leaves the box empty again, so that the Tab is
    // refused.
    QTest::keyClick(win.w.Text1, Qt::Key_A);
    QTest::keyClick(win.w.Text1, Qt::Key_Backspace);
    QTest::keyClick(win.w.Text1, Qt::Key_Tab);
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgPasswordEmpty()});
    QVERIFY(win.w.Text1->hasFocus());
}

void TestSetup::typedNameIsNotCompleted()
{
    // A new name that begins like an existing one stays as typed: the box
    // does not fill in the rest of the existing name.
    fixture::TempDatabase db;
    db.addUser(QStringLiteral("bobby"), QStringLiteral("pw"), {QStringLiteral("Payments")});
    ui::ScriptedMessages msgs;
    Window win;
    QVERIFY(shellkit::activate(&win.w));
    win.w.Combo1->setFocus();
    // The window opens with "bobby" in the box, the only listed user; it is emptied so that the
    // typed text stands alone.
    win.w.Combo1->setEditText(QString());
    ui::typeText(win.w.Combo1->lineEdit(), QStringLiteral("bob"));
    QTest::keyClick(win.w.Combo1->lineEdit(), Qt::Key_Tab);
    QCOMPARE(win.w.Combo1->currentText(), QStringLiteral("bob"));
    QVERIFY(win.w.Text1->hasFocus());
    // bobby holds Payments, so a completed name would have shown row 10 ticked.
    QCOMPARE(win.w.ticked(), shell::Rights{}); // a new user, not bobby
}

void TestSetup::opensInTheNameBox()
{
    fixture::TempDatabase db;
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"), {QStringLiteral("Payments")});
    ui::ScriptedMessages msgs;
    Window win;
    QVERIFY(shellkit::activate(&win.w));
    // Polled rather than compared once, as the focus may arrive only after some events have been
    // handled.
    QTRY_COMPARE(QApplication::focusWidget(), win.w.Combo1);
    // The tab header is no tab stop: Shift+Tab from the name box goes round
    // to the last button, Tab from it back to the name box.
    QVERIFY(!(win.w.SSTab1->tabBar()->focusPolicy() & Qt::TabFocus));
    // cmd[1] is the last stop in the tab order, so one Tab from it must close the circle at the
    // name box.
    win.w.cmd[1]->setFocus();
    QTest::keyClick(win.w.cmd[1], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), win.w.Combo1);
}

// The window opens on the first listed user without showing his row: ticks
// and a password followed straight by SAVE must not replace what he holds.
void TestSetup::saveNeverWritesAUserNotLookedUp()
{
    fixture::TempDatabase db;
    db.addUserAllRights(QStringLiteral("admin"), QStringLiteral("secret"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"), {QStringLiteral("Medicines"), QStringLiteral("Payments")});
    ui::ScriptedMessages msgs;
    Window win;
    // bob is preselected because admin is not listed. He has not been looked up, so the ticks on
    // the screen are not his.
    QCOMPARE(win.w.Combo1->currentText(), QStringLiteral("bob"));
    // Suppliers is a right bob lacks. Writing the window as it stands would give him Suppliers and
    // take away Medicines and Payments, which the checks after save() would catch.
    win.tick(1, true);
    win.w.Text1->setText(QStringLiteral("newpw"));
    win.w.save();
    // Instead of writing, save() loads the stored row and tells so, naming the user.
    QCOMPARE(msgs.texts(), QStringList{shell::setup::msgShownFirst(QStringLiteral("bob"))});
    QVERIFY(db::verifyPassword(QStringLiteral("pw"), stored(QStringLiteral("bob"), QStringLiteral("fldPassword"))));
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Medicines")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Payments")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Suppliers")).toInt(), 0);
    // Now shown as stored; a second SAVE writes what the window shows.
    QVERIFY(win.w.ticked()[0] && win.w.ticked()[10] && !win.w.ticked()[1]);
    QVERIFY(win.w.Text1->text().isEmpty());
    // Ticked and typed once more, since showing the stored row has overwritten the first entries.
    // This time the user is loaded, so the save goes through and Medicines is kept beside the new
    // Suppliers.
    win.tick(1, true);
    win.w.Text1->setText(QStringLiteral("newpw"));
    msgs.clear();
    win.w.save();
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(db::verifyPassword(QStringLiteral("newpw"), stored(QStringLiteral("bob"), QStringLiteral("fldPassword"))));
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Medicines")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("Suppliers")).toInt(), 1);
}

void TestSetup::emptyNameRefusedWithTheRealBox()
{
    fixture::TempDatabase db;
    ui::ScriptedMessages msgs;
    Window win;
    QVERIFY(shellkit::activate(&win.w));
    win.w.Combo1->setFocus();
    win.w.Combo1->setEditText(QString());
    // Replaces the scripted messages by real message boxes, since a box that takes the focus could
    // set off the leave check a second time.
    fixture::RealMessageBoxes boxes;
    // Arranged before the key press: the box is modal and holds up keyClick() until somebody
    // answers it.
    fixture::answerNextBox(QMessageBox::Ok);
    QTest::keyClick(win.w.Combo1->lineEdit(), Qt::Key_Tab);
    QVERIFY(fixture::boxesAnswered());
    QCOMPARE(boxes.texts, QStringList{shell::setup::msgNameEmpty()});
    QVERIFY(fixture::waitForFocus(win.w.Combo1));
    // Gives a second box time to appear. Without the wait the count below could be taken too early
    // and miss it.
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), win.w.Combo1);
    QCOMPARE(boxes.texts.size(), 1); // shown once
}

// Supplies main() with a QApplication for the widgets. The .moc include must follow the class,
// because TestSetup is declared in this source file.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
