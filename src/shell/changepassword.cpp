/*
 * Lets the logged-in user replace their own password, in two layers: static database functions
 * that take a user name, and a window that feeds them from its three boxes and the session. SAVE
 * first settles an earlier change whose outcome is unknown, then validates the entries, then
 * writes, and only after a successful write reports it and empties the boxes. The write does not
 * verify the old password itself, so validation has to come before it. Typed passwords are trimmed
 * wherever they are tested, compared or hashed.
 */
#include "shell/changepassword.h"

#include "data/db.h"
#include "data/password.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/userboxes.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

// The header spells out the same text for m_lost, so changing it here alone leaves the two
// different.
const QString kTitle = QStringLiteral("Assitance-Tarvela");

void showInfo(const QString &text) { ui::msg(text, kTitle, ui::Icon::Information, ui::Buttons::Ok); }
void showError(const QString &text) { ui::msg(text, kTitle, ui::Icon::Critical, ui::Buttons::Ok); }

} // namespace

// ------------------------------------------------------------ PasswordChange

bool PasswordChange::isOldPasswordValid(const QString &user, const QString &typedOld)
{
    QSqlQuery q = db::exec(QStringLiteral("select fldPassword from tblUserAccess where fldUserName = ?"), {user});
    // A missing account throws instead of returning false, which keeps it distinct from a wrong
    // password.
    if (!q.next())
        throw db::DbError(QStringLiteral("The account of the user ") + user + QStringLiteral(" could not be read."));
    return db::verifyPassword(typedOld.trimmed(), q.value(0));
}

void PasswordChange::store(const QString &user, const QString &typedOld, const QString &typedNew)
{
    // The log-in trims what is typed, so the passwords are kept trimmed.
    const QString newHash = db::hashPassword(typedNew.trimmed());
    // The old password is hashed afresh from the typed text, not copied from the stored column, so
    // it is the replaced password only if the caller has verified it.
    const QString oldHash = db::hashPassword(typedOld.trimmed());
    // Both hashes exist before the transaction begins, so a failure to make one leaves nothing to
    // undo.
    db::Transaction tx;
    QSqlQuery q = db::exec(QStringLiteral("update tblUserAccess set fldPassword = ?, fldOldPassword = ? "
                                          "where fldUserName = ?"),
                           {newHash, oldHash, user});
    // An update that matches no row is no SQL error, so the count is tested; throwing here skips
    // the commit.
    if (q.numRowsAffected() != 1)
        throw db::DbError(QStringLiteral("The account of the user ") + user + QStringLiteral(" could not be read."));
    tx.commit();
}

// ------------------------------------------------------------ the window

frmChangePassword::frmChangePassword() : ui::Form(QStringLiteral("frmChangePassword"))
{
    setWindowTitle(QStringLiteral("User Password Modification"));

    lblUserName = new QLabel(this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    QFont bold = lblUserName->font();
    bold.setBold(true);
    lblUserName->setFont(bold);

    auto makeBox = [this](const char *name) {
        QLineEdit *e = createPasswordBox(this, QString::fromLatin1(name));
        // Selecting the whole text on focus lets a retyped password replace the earlier entry,
        // which the masked box does not show readably.
        onGotFocus(e, [e] { e->selectAll(); });
        return e;
    };
    txtOldPassword = makeBox("txtOldPassword");
    txtNewPassword = makeBox("txtNewPassword");
    txtConfirmNewPassword = makeBox("txtConfirmNewPassword");
    // Fills cmd, which the tab order below uses, and passes the pressed button's index to
    // cmdClick.
    auto *buttons = createSaveExitRow(this, cmd, [this](int i) { cmdClick(i); });

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("User Name"), this), 0, 0);
    grid->addWidget(lblUserName, 0, 1);
    auto *l1 = new QLabel(QStringLiteral("Old Password"), this);
    l1->setBuddy(txtOldPassword);
    auto *l2 = new QLabel(QStringLiteral("New Password"), this);
    l2->setBuddy(txtNewPassword);
    auto *l3 = new QLabel(QStringLiteral("Confirm New  Password"), this);
    l3->setBuddy(txtConfirmNewPassword);
    grid->addWidget(l1, 1, 0);
    grid->addWidget(txtOldPassword, 1, 1);
    grid->addWidget(l2, 2, 0);
    grid->addWidget(txtNewPassword, 2, 1);
    grid->addWidget(l3, 3, 0);
    grid->addWidget(txtConfirmNewPassword, 3, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    resize(ui::twips(5200), ui::twips(2800));

    setTabOrderList({txtOldPassword, txtNewPassword, txtConfirmNewPassword, cmd[0], cmd[1]});
    // Passwords are typed in small letters, so that they can be typed at the log-in.
    setKeyPreview([](QWidget *, QKeyEvent *e) { return ui::keys::lowerCase(e); });
}

void frmChangePassword::formLoad()
{
    lblUserName->setText(session::userName());
}

void frmChangePassword::cmdClick(int index)
{
    if (index == 0)
        save();
    else if (index == 1)
        unload();
}

bool frmChangePassword::isOldPasswordValid()
{
    // A database error is shown here and becomes false, so validation stops and nothing is
    // written.
    try {
        return PasswordChange::isOldPasswordValid(session::userName(), txtOldPassword->text());
    } catch (const db::DbError &e) {
        showError(e.description());
        return false;
    }
}

bool frmChangePassword::passwordsMatch() const
{
    // Compares what would be stored: "abc " and "abc" match, while "abc" and "Abc" do not.
    return txtNewPassword->text().trimmed() == txtConfirmNewPassword->text().trimmed();
}

bool frmChangePassword::validateEntries()
{
    // Returns false every time, so a failed check can report, move the focus and leave validation
    // in one statement.
    auto fail = [](const QString &text, QLineEdit *box) {
        showInfo(text);
        box->setFocus();
        return false;
    };
    // The blank tests come first, so the database is read only once all three boxes hold text.
    // With a correct old password, "abc" as new and "abd" as confirmation, only the last test
    // fails and the focus goes to the confirmation box.
    if (txtOldPassword->text().trimmed().isEmpty())
        return fail(QStringLiteral("Old Password cannot be empty. Please verify"), txtOldPassword);
    if (txtNewPassword->text().trimmed().isEmpty())
        return fail(QStringLiteral("New Password cannot be empty. Please verify"), txtNewPassword);
    if (txtConfirmNewPassword->text().trimmed().isEmpty())
        return fail(QStringLiteral("Confirm New Password cannot be empty. Please verify"), txtConfirmNewPassword);
    if (!isOldPasswordValid())
        return fail(QStringLiteral("Invalid Old Password. Please verify"), txtOldPassword);
    if (!passwordsMatch())
        return fail(QStringLiteral("New Password and confirm New Password must be same. Please verify"),
                    txtConfirmNewPassword);
    return true;
}

void frmChangePassword::clearFields()
{
    txtOldPassword->clear();
    txtNewPassword->clear();
    txtConfirmNewPassword->clear();
}

void frmChangePassword::save()
{
    // The last change's outcome the server did not tell: asked first (the
    // old password typed is no longer the stored one when it was stored).
    if (m_lost.askedFirst())
        return;
    if (!validateEntries())
        return;
    try {
        // The write reads the boxes when it runs, so they must not be cleared before then. The
        // last argument is the follow-up for a change later found to be stored; an ordinary
        // success reaches changed() below instead.
        m_lost.run({QString(), doccore::Write::Save, QStringLiteral("the password change for ") + session::userName(),
                    QStringLiteral("whether the log-in takes the new password")},
                   [&] { PasswordChange::store(session::userName(), txtOldPassword->text(), txtNewPassword->text()); },
                   [this] { changed(); });
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    } catch (const std::exception &e) {
        // The change is one transaction, undone by the error.
        showError(ui::unexpectedErrorText(e, QStringLiteral("The password change")) + QStringLiteral(" The password "
                                                                                                    "was not changed."));
        return;
    }
    // Reached only when the write did not throw, since both handlers return; after an error the
    // typed entries stay in the boxes.
    changed();
}

void frmChangePassword::changed()
{
    showInfo(QStringLiteral("Password changed for ") + session::userName());
    clearFields();
}

} // namespace shell
