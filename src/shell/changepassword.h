#pragma once
// The password change ("User Password Modification"): the logged-in user
// replaces their own password.

#include "platform/docoutcome.h"
#include "platform/forms.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shell {

// The stored passwords of one user.
class PasswordChange {
public:
    // True when the typed password (trimmed) verifies against the user's
    // stored password. Throws db::DbError when the user's row cannot be read
    // (also when there is no such row).
    static bool isOldPasswordValid(const QString &user, const QString &typedOld);
    // Stores the new password and the one it replaces, both trimmed and
    // hashed. Throws db::DbError (no such user, or the write failed), or
    // std::runtime_error when a hash cannot be made.
    static void store(const QString &user, const QString &typedOld, const QString &typedNew);
};

// The window `frmChangePassword`.
class frmChangePassword : public ui::Form {
    Q_OBJECT
public:
    frmChangePassword();

    void formLoad() override;

    // Handlers and procedures of the window (public so that tests can drive them).
    void cmdClick(int index); // 0 SAVE, 1 EXIT
    void save();
    bool validateEntries();
    bool isOldPasswordValid();
    bool passwordsMatch() const;
    void clearFields();

    QLabel *lblUserName = nullptr;
    QLineEdit *txtOldPassword = nullptr;
    QLineEdit *txtNewPassword = nullptr;
    QLineEdit *txtConfirmNewPassword = nullptr;
    QPushButton *cmd[2] = {nullptr, nullptr};

private:
    // What the window does after its own change, and after one the server
    // stored after all.
    void changed();
    // The last change, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Assitance-Tarvela")};
};

} // namespace shell
