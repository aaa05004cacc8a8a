#pragma once
// Small pieces the accounts windows share: labelled controls placed in
// columns, the masked date box, the command buttons and the way a refused
// save is shown.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>

#include "accounts/accountscore.h"
#include "platform/docoutcome.h"
#include "platform/forms.h"

namespace accounts::kit {

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 150);
QLineEdit *textBox(QWidget *parent, const QString &name, int x, int y, int w = 160);
// A text box for an amount: it takes what a figure of money holds (digits,
// one point and two decimals), typed or pasted, as the line grids' figure
// cells take their figures.
QLineEdit *amountBox(QWidget *parent, const QString &name, int x, int y, int w = 160);
// A masked date box ("99/99/9999", blank prompt) that selects its text when entered.
QLineEdit *dateBox(QWidget *parent, const QString &name, int x, int y);
// A combo box; editable ones take typed text.
QComboBox *comboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w = 160);
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w = 90);
// The text of a date box as the user sees it ("05/03/2024", "  /  /    ").
inline QString dateText(const QLineEdit *box) { return box->displayText(); }
// Drops the combo box's list open whenever it gets the focus (once the
// focus move is over). The open list keeps marking the box's item, and
// closes without a choice when the focus leaves the box.
void dropListOnFocus(ui::Form *form, QComboBox *box);
// Shows a refused save's message and gives the focus to the control it names.
void showRefusal(QWidget *window, const SaveResult &r);
// Whether a save stopped short: a refusal is shown (showRefusal); Busy puts
// the next free number in numberBox (when given and known) and says
// "Busy! Try again"; Failed is thrown as the database error it is, for the
// window's guard to show.
bool saveStopped(QWidget *window, const SaveResult &r, QLineEdit *numberBox);
// A voucher's SAVE: save runs, unless the window's last SAVE lost its
// answer with the connection (kept in untold): then the server is asked
// first. Stored after all, that voucher is told (document: what the window
// calls it, "Receipt Voucher") and the result is Saved under its number,
// nothing stored again; undone, save runs; still not told, the result is
// Failed saying so. A save whose outcome was not told is kept in untold.
// An update (what) is kept and told as one.
SaveResult savedOnce(doccore::UntoldSave<SaveResult> &untold, const QString &document,
                     const std::function<SaveResult()> &save, doccore::Write what = doccore::Write::Save);
// Whether target is box or a direct part of it (an editable combo box's line edit).
inline bool isIn(QWidget *target, QWidget *box) { return target && (target == box || target->parentWidget() == box); }
// The vouchers' command array cmd[0..3] (REFRESH, SAVE, DELETE, EXIT), standing
// SAVE, REFRESH, DELETE, EXIT from x 60, step apart, at y; a click calls onClick(i).
void voucherCommands(QWidget *form, QPushButton **cmd, int step, int y, const std::function<void(int)> &onClick);
// Keeps *shift telling whether the last key typed into one of the boxes came
// with Shift alone (the form's key preview).
void trackShift(ui::Form *form, bool *shift, const QList<QWidget *> &boxes);
// Runs a voucher command: REFRESH (0) and SAVE (1) under the error guard
// ("Assitance-Tarvela"), EXIT (3) as given; DELETE (2) does nothing here.
void runVoucherCommand(int index, const std::function<void()> &refresh, const std::function<void()> &save,
                       const std::function<void()> &exit);

} // namespace accounts::kit
