#pragma once
// The log-in window: asks for a user name and a password, checks them
// against the users table and hands over to the main window.

#include "platform/forms.h"

class QLineEdit;
class QPushButton;

namespace shell {

class login : public ui::Form {
    Q_OBJECT
public:
    login();

    void formLoad() override;

    // A to Z become a to z; every other character code comes back unchanged.
    static int LowerCaseKey(int keyAscii);

    QLineEdit *txt_username = nullptr;
    QLineEdit *txt_pwd = nullptr;
    QPushButton *cmd_0 = nullptr; // LOGIN
    QPushButton *cmd_1 = nullptr; // EXIT

    // The handlers.
    void txt_username_GotFocus();
    void txt_pwd_GotFocus();
    void cmd_GotFocus();
    void cmdLogin();
    void cmdExit();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_done = false;
};

} // namespace shell
