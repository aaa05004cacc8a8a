// The password change: its checks in order, the stored hashes and the
// messages of success and failure.

#include "data/db.h"
#include "data/password.h"
#include "fixture/fixture.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/changepassword.h"
#include "shellkit.h"

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QStyle>
#include <QtTest>

namespace {

// Reads one column of a user's row straight from the table, so the tests compare what was written
// and not what the window reports. The column name goes into the SQL text because a placeholder
// can bind a value but not an identifier, so pass only literals there. The user name is bound.
QVariant stored(const QString &user, const QString &column)
{
    return db::scalar(QStringLiteral("select %1 from tblUserAccess where fldUserName = ?").arg(column), {user});
}

const QString kTitle = QStringLiteral("Assitance-Tarvela");

} // namespace

// The five tests build their own TempDatabase and window, so they can run in any order. What they
// share is the session's user name, which init() sets again.
class TestChangePassword : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and each data row. That also undoes the "ghost" which
    // missingUserRow() leaves in the session.
    void init() { session::userName() = QStringLiteral("bob"); }
    void showsUser();
    void checksInOrder_data();
    void checksInOrder();
    void savesTrimmedHashes();
    void missingUserRow();
    void typesLowerCase();
};

// No row is added for bob here, so the label can only come from the session's user name.
void TestChangePassword::showsUser()
{
    fixture::TempDatabase db;
    shell::frmChangePassword w;
    w.formLoad();
    QCOMPARE(w.lblUserName->text(), QStringLiteral("bob"));
    QCOMPARE(w.windowTitle(), QStringLiteral("User Password Modification"));
    for (QLineEdit *e : {w.txtOldPassword, w.txtNewPassword, w.txtConfirmNewPassword}) {
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        QCOMPARE(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), int('*'));
        QCOMPARE(e->maxLength(), 50);
    }
}

// Rows that break several rules at once prove the order: "all empty" fails all three emptiness
// checks, yet only the message about the old password is expected.
void TestChangePassword::checksInOrder_data()
{
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focusBox");

    QTest::newRow("all empty") << "" << "" << "" << "Old Password cannot be empty. Please verify" << "txtOldPassword";
    QTest::newRow("blank old") << "   " << "a" << "a" << "Old Password cannot be empty. Please verify" << "txtOldPassword";
    QTest::newRow("new empty") << "secret" << "" << "" << "New Password cannot be empty. Please verify" << "txtNewPassword";
    // A lone blank counts as empty, and this is reported before the mismatch between "a" and " ".
    QTest::newRow("confirm empty") << "secret" << "a" << " " << "Confirm New Password cannot be empty. Please verify"
                                   << "txtConfirmNewPassword";
    // Both the old password and the confirmation are wrong. Expecting the old password's message
    // fixes that it is verified before the two new entries are compared.
    QTest::newRow("wrong old before mismatch") << "wrong" << "a" << "b" << "Invalid Old Password. Please verify"
                                               << "txtOldPassword";
    QTest::newRow("mismatch") << "secret" << "a" << "b"
                              << "New Password and confirm New Password must be same. Please verify"
                              << "txtConfirmNewPassword";
}

void TestChangePassword::checksInOrder()
{
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, focusBox);
    fixture::TempDatabase db;
    db.addUser(QStringLiteral("bob"), QStringLiteral("secret"));
    // Taken before the window exists and compared after the click, to prove that a refused change
    // leaves the stored hash alone.
    const QVariant before = stored(QStringLiteral("bob"), QStringLiteral("fldPassword"));

    shell::frmChangePassword w;
    w.formLoad();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // check below depends on this.
    QVERIFY(shellkit::activate(&w));
    w.txtOldPassword->setText(oldPw);
    w.txtNewPassword->setText(newPw);
    w.txtConfirmNewPassword->setText(confirm);
    ui::ScriptedMessages msgs;
    // Goes through the button, so its connection to the save is tested too. The other tests call
    // save() directly.
    w.cmd[0]->click();

    // Comparing the whole list also fails when a second check reports after the first.
    QCOMPARE(msgs.texts(), QStringList{message});
    QCOMPARE(msgs.shown[0].title, kTitle);
    QCOMPARE(msgs.shown[0].icon, ui::Icon::Information);
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focusBox);
    QCOMPARE(stored(QStringLiteral("bob"), QStringLiteral("fldPassword")), before);
    QCOMPARE(w.txtOldPassword->text(), oldPw); // the boxes keep what was typed
}

// Three saves run on one window and each builds on the state the last one left: "secret" becomes
// "newpw", then the emptied boxes are refused, then "newpw" replaces itself.
void TestChangePassword::savesTrimmedHashes()
{
    fixture::TempDatabase db;
    db.addUser(QStringLiteral("bob"), QStringLiteral("secret"));
    shell::frmChangePassword w;
    w.formLoad();
    ui::ScriptedMessages msgs;
    // Blanks around the old password are ignored; new and confirmation
    // differing only in blanks match.
    w.txtOldPassword->setText(QStringLiteral("  secret "));
    w.txtNewPassword->setText(QStringLiteral(" newpw  "));
    w.txtConfirmNewPassword->setText(QStringLiteral("newpw"));
    w.save();

    QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Password changed for bob")});
    QCOMPARE(msgs.shown[0].title, kTitle);
    QCOMPARE(msgs.shown[0].icon, ui::Icon::Information);
    const QVariant hash = stored(QStringLiteral("bob"), QStringLiteral("fldPassword"));
    QVERIFY(!hash.toString().contains(QStringLiteral("newpw")));
    // " newpw  " was entered, so verifying "newpw" shows that the blanks were removed before
    // hashing.
    QVERIFY(db::verifyPassword(QStringLiteral("newpw"), hash));
    QVERIFY(!db::verifyPassword(QStringLiteral("secret"), hash));
    // The replaced password moves to fldOldPassword. It is checked by verification, so the test
    // does not require two hashes of one password to be the same text.
    QVERIFY(db::verifyPassword(QStringLiteral("secret"), stored(QStringLiteral("bob"), QStringLiteral("fldOldPassword"))));
    QCOMPARE(w.txtOldPassword->text(), QString());
    QCOMPARE(w.txtNewPassword->text(), QString());
    QCOMPARE(w.txtConfirmNewPassword->text(), QString());

    // A second SAVE right away stops at the first check.
    msgs.clear();
    w.save();
    QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Old Password cannot be empty. Please verify")});

    // The new password may equal the old one.
    msgs.clear();
    // The old password is now "newpw", because the first save replaced "secret".
    w.txtOldPassword->setText(QStringLiteral("newpw"));
    w.txtNewPassword->setText(QStringLiteral("newpw"));
    w.txtConfirmNewPassword->setText(QStringLiteral("newpw"));
    w.save();
    QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Password changed for bob")});
}

// All three boxes are filled and the new entries agree, so only the lookup of the user can fail.
void TestChangePassword::missingUserRow()
{
    fixture::TempDatabase db;
    session::userName() = QStringLiteral("ghost");
    shell::frmChangePassword w;
    w.formLoad();
    ui::ScriptedMessages msgs;
    w.txtOldPassword->setText(QStringLiteral("a"));
    w.txtNewPassword->setText(QStringLiteral("b"));
    w.txtConfirmNewPassword->setText(QStringLiteral("b"));
    w.save();
    // The error's description, then the old-password check fails.
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(msgs.shown[0].icon, ui::Icon::Critical);
    QCOMPARE(msgs.shown[0].title, kTitle);
    QCOMPARE(msgs.shown[1].text, QStringLiteral("Invalid Old Password. Please verify"));
    // The failed change must not create a row for the unknown user.
    QCOMPARE(db.count(QStringLiteral("tblUserAccess")), 0);
}

void TestChangePassword::typesLowerCase()
{
    fixture::TempDatabase db;
    db.addUser(QStringLiteral("bob"), QStringLiteral("secret"));
    shell::frmChangePassword w;
    w.formLoad();
    // Typed and not set, so that the change to small letters happens during entry. "SeCrEt" has to
    // arrive as "secret" or the save below is refused.
    ui::typeText(w.txtOldPassword, QStringLiteral("SeCrEt"));
    ui::typeText(w.txtNewPassword, QStringLiteral("ABC"));
    ui::typeText(w.txtConfirmNewPassword, QStringLiteral("abc"));
    QCOMPARE(w.txtNewPassword->text(), QStringLiteral("abc"));
    // Enter does not move on or press a button.
    QVERIFY(shellkit::activate(&w));
    w.txtNewPassword->setFocus();
    ui::ScriptedMessages msgs;
    QTest::keyClick(w.txtNewPassword, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.txtNewPassword);
    QVERIFY(msgs.shown.isEmpty());
    // Capitals typed for the new password are stored as small letters.
    w.save();
    // Success needs both conversions: "SeCrEt" verified as "secret", and "ABC" equal to the
    // confirmation "abc".
    QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Password changed for bob")});
    QVERIFY(db::verifyPassword(QStringLiteral("abc"), stored(QStringLiteral("bob"), QStringLiteral("fldPassword"))));
}

QTEST_MAIN(TestChangePassword)
#include "tst_changepassword.moc"
