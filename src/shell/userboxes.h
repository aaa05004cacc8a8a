#pragma once
// Parts the users' windows share (the log-in, the password change and the
// users editor): the password box and the SAVE / EXIT button row.

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace shell {

// Hides what is typed in a box: each character is shown as an asterisk.
void showAsAsterisks(QLineEdit *box);

// A password box of up to 50 characters, each shown as an asterisk.
QLineEdit *createPasswordBox(QWidget *parent, const QString &objectName);

// The buttons cmd_0 "&Save" and cmd_1 "&Exit" (neither a default button)
// at the right of a row; a click calls click with the button's index.
QHBoxLayout *createSaveExitRow(QWidget *parent, QPushButton *(&cmd)[2], std::function<void(int)> click);

} // namespace shell
