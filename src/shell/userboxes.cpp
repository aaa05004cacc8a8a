/*
 * Builds the masked password box and the two-button row for several windows, wiring both buttons
 * to one callback that gets the button's index.
 */
#include "shell/userboxes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace shell {

void showAsAsterisks(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // an asterisk a character
}

QLineEdit *createPasswordBox(QWidget *parent, const QString &objectName)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setMaxLength(50);
    showAsAsterisks(e);
    return e;
}

// Both pointers go into the caller's array and the buttons belong to parent; the row itself comes
// back without a parent, so the caller must add it to a layout.
QHBoxLayout *createSaveExitRow(QWidget *parent, QPushButton *(&cmd)[2], std::function<void(int)> click)
{
    cmd[0] = new QPushButton(QStringLiteral("&Save"), parent);
    cmd[0]->setObjectName(QStringLiteral("cmd_0"));
    cmd[1] = new QPushButton(QStringLiteral("&Exit"), parent);
    cmd[1]->setObjectName(QStringLiteral("cmd_1"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < 2; ++i) {
        cmd[i]->setAutoDefault(false);
        row->addWidget(cmd[i]);
        QObject::connect(cmd[i], &QPushButton::clicked, parent, [click, i] { click(i); });
    }
    return row;
}

} // namespace shell
