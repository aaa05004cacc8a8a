#pragma once
// The users-and-rights editor ("Setup Informations"): users are created
// here, and each user's password and twelve rights are set.

#include "platform/docoutcome.h"
#include "platform/forms.h"
#include "shell/rights.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace shell {

using Rights = std::array<bool, kRightCount>;

// The users table as the editor reads and writes it.
class UserAccounts {
public:
    // The user names in ascending order, the user admin left out.
    static QStringList names();
    // The rights of the user whose name equals the text (blanks included);
    // nullopt when there is no such user. A right is given by any non-zero value.
    static std::optional<Rights> lookUp(const QString &name);
    static bool exists(const QString &name);

    enum class SaveResult { Saved, NoSetupLeft, AdminOnly };
    // Adds the user when there is none of that name; stores the password
    // (trimmed, hashed) when one is given, else keeps the stored one; writes
    // the twelve rights as 1 or 0. Refused when the save would leave no user
    // with the Setup right, or when someone other than admin changes admin.
    // Throws db::DbError, or std::runtime_error when the hash cannot be made.
    static SaveResult save(const QString &name, const QString &password, const Rights &rights,
                           const QString &byUser);
};

// The window `setup`.
class setup : public ui::Form {
    Q_OBJECT
public:
    setup();

    void formLoad() override;

    // Handlers (public so that tests can drive them).
    bool combo1Validate();      // leaving the name box: it may not be empty
    void combo1LostFocus();     // looks the user up
    bool text1Validate();       // leaving the password box
    void text2LostFocus();      // Expiry Days as a whole number
    void cmdClick(int index);   // 0 SAVE, 1 EXIT
    void save();

    // The Shift flag: whether the last key in the password box was pressed
    // with Shift alone held (Shift+Tab leaves the box without the check).
    bool shiftFlag() const { return m_shiftFlag; }
    void setShiftFlag(bool on) { m_shiftFlag = on; }

    Rights ticked() const;
    void setTicked(const Rights &r);

    QTabWidget *SSTab1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QListWidget *List1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *cmd[2] = {nullptr, nullptr};

    // Messages of this window.
    static QString msgNameEmpty() { return QStringLiteral("User Name can not be Empty"); }
    static QString msgPasswordEmpty() { return QStringLiteral("Password can not be Empty"); }
    static QString msgNoSetupLeft()
    {
        return QStringLiteral("At least one user must keep the Setup right. Please verify");
    }
    static QString msgAdminOnly() { return QStringLiteral("Only admin can change the user admin. Please verify"); }
    static QString msgShownFirst(const QString &name)
    {
        return QStringLiteral("The user %1 is now shown as stored. Check the rights and the password, then SAVE again.")
            .arg(name);
    }

private:
    void fillNames();
    bool m_shiftFlag = false;
    // The name whose row was last looked up (the rights shown are its own).
    QString m_shownName;
    // The last save, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Setup Informations")};
};

} // namespace shell
