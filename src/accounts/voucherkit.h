#pragma once
// Small pieces the accounts windows share: labelled controls placed in
// columns, the masked date box, the command buttons and the way a refused
// save is shown.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "accounts/accountscore.h"
#include "platform/forms.h"

namespace accounts::kit {

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 150);
QLineEdit *textBox(QWidget *parent, const QString &name, int x, int y, int w = 160);
// A masked date box ("99/99/9999", blank prompt) that selects its text when entered.
QLineEdit *dateBox(QWidget *parent, const QString &name, int x, int y);
// A combo box; editable ones take typed text.
QComboBox *comboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w = 160);
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w = 90);
// The text of a date box as the user sees it ("05/03/2024", "  /  /    ").
inline QString dateText(const QLineEdit *box) { return box->displayText(); }
// Drops the combo box's list open whenever it gets the focus (once the
// focus move is over).
void dropListOnFocus(ui::Form *form, QComboBox *box);
// Shows a refused save's message and gives the focus to the control it names.
void showRefusal(QWidget *window, const SaveResult &r);

} // namespace accounts::kit
