/*
 * Runs a receipt as a chain of focus changes: leaving the invoice box looks the invoice up and
 * shows its customer and balance, leaving the amount box takes the amount off that balance, and
 * leaving the mode box opens the cheque boxes or goes straight to m_cmd[1]. m_kept carries the
 * balance before the amount from the lookup to the amount check. save() gathers the boxes into a
 * ReceiptEntry, offers the text receipt while the boxes are still filled, and ends in refresh(),
 * which prepares the next entry.
 */
#include "accounts/frmmoneyreceipt.h"

#include <QKeyEvent>

#include "accounts/accountscore.h"
#include "accounts/textreceipt.h"
#include "accounts/voucherkit.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/longlist.h"
#include "platform/messages.h"
#include "platform/session.h"

namespace accounts {

namespace {
const QString kTarvela = QStringLiteral("KELTO-TARVELA");
const QString kError = QStringLiteral("Assitance-Tarvela");

} // namespace

Frmmoneyreceipt::Frmmoneyreceipt() : ui::Form(QStringLiteral("Frmmoneyreceipt"))
{
    // A save whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, QStringLiteral("Assitance-Tarvela"),
                   [](const SaveResult &r) { return QStringLiteral("%1 No. %2").arg(QStringLiteral("Money Receipt")).arg(r.number); });
    setWindowTitle(QStringLiteral("Money Receipt"));
    setFixedSize(600, 330);
    setPlaceOverAlerts(true);
    using namespace kit;
    const int x1 = 12, b1 = 150, x2 = 320, b2 = 450;
    label(this, QStringLiteral("Voucher No."), x1, 12);
    m_voucher = textBox(this, QStringLiteral("Combo2"), b1, 12, 120);
    label(this, QStringLiteral("Invoice No."), x1, 44);
    m_invoice = comboBox(this, QStringLiteral("Combo1_2"), true, b1, 44, 120);
    label(this, QStringLiteral("Date "), x2, 12, 120);
    m_medt[0] = dateBox(this, QStringLiteral("medt_0"), b2, 12);
    label(this, QStringLiteral("Customer Name"), x1, 76);
    m_text4[0] = textBox(this, QStringLiteral("Text4_0"), b1, 76, 420);
    label(this, QStringLiteral("Customer Type"), x1, 108);
    m_text4[1] = textBox(this, QStringLiteral("Text4_1"), b1, 108, 120);
    label(this, QStringLiteral("Discount"), x2, 108, 120);
    m_discount = amountBox(this, QStringLiteral("Text3"), b2, 108, 120);
    label(this, QStringLiteral("Receipt Amount"), x1, 140);
    m_text1[0] = amountBox(this, QStringLiteral("Text1_0"), b1, 140, 120);
    label(this, QStringLiteral("Balance"), x2, 140, 120);
    m_balance = textBox(this, QStringLiteral("Text2"), b2, 140, 120);
    label(this, QStringLiteral("Payment Mode"), x1, 172);
    m_mode = comboBox(this, QStringLiteral("Combo1_1"), false, b1, 172, 120);
    label(this, QStringLiteral("Credit Card No./Cheque/DD No."), x1, 204, 200);
    m_text1[1] = textBox(this, QStringLiteral("Text1_1"), 210, 204, 150);
    label(this, QStringLiteral("Cheque/DD Date "), 375, 204, 110);
    m_medt[1] = dateBox(this, QStringLiteral("medt_1"), 490, 204);
    // The buttons must exist before the tab order below is set, since that list takes them from
    // m_cmd.
    voucherCommands(this, m_cmd, 120, 270, [this](int i) { cmdClick(i); });
    for (QLineEdit *t : {m_text4[0], m_text4[1]})
        t->setReadOnly(true);
    // The cheque boxes serve the mode "Cheque" only.
    m_text1[1]->setEnabled(false);
    m_medt[1]->setEnabled(false);

    setEnterAsTabAll(true);
    setTabOrderList({m_voucher, m_invoice, m_medt[0], m_discount, m_text1[0], m_mode, m_text1[1], m_medt[1], m_cmd[1],
                     m_cmd[0], m_cmd[2], m_cmd[3], m_balance, m_text4[1], m_text4[0]});
    // The four lost-focus handlers run inside ui::guarded under one title and icon, so they hold
    // no error handling of their own.
    auto g = [](std::function<void()> fn) { return [fn] { ui::guarded(fn, kError, ui::Icon::Critical); }; };
    onLostFocus(m_invoice, g([this] { invoiceLostFocus(); }));
    onLostFocus(m_mode, g([this] { modeLostFocus(); }));
    onLostFocus(m_discount, g([this] { discountLostFocus(); }));
    onLostFocus(m_text1[0], g([this] { amountLostFocus(); }));
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_medt[0], m_medt[1]})
        onGotFocus(e, [e] { e->selectAll(); });
    // F1 fills the invoice list whichever of the two combo boxes gets the key, and is then
    // dropped; other keys pass on.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        if (e->key() == Qt::Key_F1 && (isIn(target, m_invoice) || isIn(target, m_mode))) {
            ui::guarded([this] { fillInvoiceList(); }, kError, ui::Icon::Critical);
            return ui::KeyResult::drop();
        }
        return ui::KeyResult::pass();
    });
}

void Frmmoneyreceipt::formLoad()
{
    // m_cmd[1] stays off until the mode box is left, because modeLostFocus is what turns it on.
    m_cmd[1]->setEnabled(false);
    m_cmd[2]->setEnabled(false);
    // This also refills the mode list, so it has to come before the first mode is selected.
    nextVoucherNo();
    m_mode->setCurrentIndex(0);
    m_medt[0]->setText(util::dmy(QDate::currentDate()));
    m_medt[1]->clear();
    m_invoice->setFocus(Qt::OtherFocusReason);
}

void Frmmoneyreceipt::setInvoice(const QString &seriesNo)
{
    m_invoice->clear();
    m_invoice->setEditText(seriesNo);
    m_invoice->setFocus(Qt::OtherFocusReason);
}

// Shows the next number of the "receipt" series as a preview only: save() does not send it, and
// afterwards writes the number from its SaveResult into the box. The mode list is rebuilt here
// too, because emptyBoxes() leaves it without rows.
void Frmmoneyreceipt::nextVoucherNo()
{
    m_voucher->setText(QString::number(nextVoucherNumber(QStringLiteral("receipt"))));
    m_voucher->setEnabled(false);
    m_mode->clear();
    m_mode->addItems({QStringLiteral("Cash"), QStringLiteral("Cheque")});
}

void Frmmoneyreceipt::fillInvoiceList()
{
    // Every number goes to the top, the newest first, above what the list
    // held already: at ten years a million numbers.
    ui::insertIntoLongList(m_invoice, ui::everySaleNumberRows());
}

// An empty or unknown number gives a message, takes the focus back and returns before the customer
// boxes and the balance are touched. Only a found invoice moves the focus on to the date.
void Frmmoneyreceipt::invoiceLostFocus()
{
    const QString typed = m_invoice->currentText().trimmed();
    if (typed.isEmpty()) {
        ui::msg(QStringLiteral("Invoice number cannot be empty"), kTarvela, ui::Icon::Critical);
        m_invoice->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto inv = findInvoice(typed);
    if (!inv) {
        ui::msg(QStringLiteral("Invoice number cannot be Matched"), kTarvela, ui::Icon::Critical);
        m_invoice->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_text4[0]->setText(inv->cusname);
    m_text4[1]->setText(inv->custype);
    m_medt[0]->setFocus(Qt::OtherFocusReason);
    invoiceBalance();
}

// The accounts:: prefix is needed to reach the free function, as the bare name would mean this
// method. The rule passed is the one save() gives to saveReceipt. m_kept is read back from the
// text just written, so the amount check uses the same figure the user sees.
void Frmmoneyreceipt::invoiceBalance()
{
    m_balance->setText(util::amount(accounts::invoiceBalance(m_invoice->currentText(), ReceiptRule::MoneyReceipt)));
    m_kept = util::val(m_balance->text());
}

// An empty box becomes 0 and nothing is recalculated. Any other text reloads the invoice's
// balance, which also undoes an amount already taken off the shown figure; the discount itself
// goes to saveReceipt in a field of its own.
void Frmmoneyreceipt::discountLostFocus()
{
    if (m_discount->text().isEmpty()) {
        m_discount->setText(QStringLiteral("0"));
        return;
    }
    invoiceBalance();
}

// Subtracts from m_kept and not from the balance box, so leaving the box repeatedly does not
// subtract twice. With m_kept at 500, an amount of 200 shows 300; changed to 500 it shows 0; 600
// is above the balance and sends the focus back without a message.
void Frmmoneyreceipt::amountLostFocus()
{
    const double a = util::val(m_text1[0]->text());
    if (a > m_kept) {
        m_text1[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With nothing owing, any amount above 0 was already turned back by the check above, so only
    // an amount of 0 or less gets this far.
    if (m_kept == 0) {
        ui::msg(QStringLiteral("The Account for the invoice Number ") + m_invoice->currentText().trimmed().toUpper()
                    + QStringLiteral(" is closed"),
                kTarvela, ui::Icon::Information);
        m_cmd[1]->setEnabled(false);
    }
    m_balance->setText(util::amount(m_kept - a));
}

// Turns m_cmd[1] on in both modes. Only the exact text "Cheque" opens the cheque boxes; anything
// else is handled as cash.
void Frmmoneyreceipt::modeLostFocus()
{
    if (m_mode->currentText() == QLatin1String("Cheque")) {
        // Each leave on "Cheque" starts the cheque details afresh, with an empty number and
        // today's date.
        m_text1[1]->clear();
        m_text1[1]->setEnabled(true);
        m_medt[1]->setEnabled(true);
        m_medt[1]->setText(util::dmy(QDate::currentDate()));
        m_cmd[1]->setEnabled(true);
        m_text1[1]->setFocus(Qt::OtherFocusReason);
    } else {
        m_text1[1]->setEnabled(false);
        m_medt[1]->setEnabled(false);
        m_cmd[1]->setEnabled(true);
        m_cmd[1]->setFocus(Qt::OtherFocusReason);
    }
}

void Frmmoneyreceipt::cmdClick(int index)
{
    kit::runVoucherCommand(index, [this] { refresh(); }, [this] { save(); }, [this] {
        m_cmd[3]->setFocus(Qt::OtherFocusReason);
        unload();
    });
}

void Frmmoneyreceipt::save()
{
    ReceiptEntry e;
    e.logger = session::userName();
    e.date = kit::dateText(m_medt[0]);
    // This is the balance as shown, so after amountLostFocus it already has the receipt amount
    // taken off.
    e.bal = m_balance->text();
    e.cusname = m_text4[0]->text();
    e.custype = m_text4[1]->text();
    e.invno = m_invoice->currentText();
    e.mode = m_mode->currentText();
    e.amount = util::val(m_text1[0]->text());
    e.discount = util::val(m_discount->text());
    e.chno = m_text1[1]->text();
    e.chdt = kit::dateText(m_medt[1]);
    // m_untold remembers a save whose outcome is unknown, so the store call goes through savedOnce
    // instead of being made directly. If saveStopped returns true, nothing below runs and this
    // method leaves the entry in its boxes.
    const SaveResult r = kit::savedOnce(m_untold, QStringLiteral("Money Receipt"),
                                        [&] { return saveReceipt(e, ReceiptRule::MoneyReceipt); });
    if (kit::saveStopped(this, r, m_voucher))
        return;
    // The stored number replaces the previewed one before the print, because the text receipt
    // takes its number from this box.
    m_voucher->setText(QString::number(r.number));
    session::gridEditFlag() = QStringLiteral("YES");
    if (ui::msg(QStringLiteral("Do you want to recepit PRINT?"), QStringLiteral("Assitance-Tarvela"),
                ui::Icon::Information, ui::Buttons::YesNo)
        == ui::Answer::Yes) {
        QString error;
        // The receipt is stored: a receipt file that cannot be written or
        // opened is said, and the window goes on to the next receipt.
        if (!writeTextReceipt({m_voucher->text(), kit::dateText(m_medt[0]), m_text4[0]->text(), m_text1[0]->text(),
                               m_mode->currentText(), m_text1[1]->text(), kit::dateText(m_medt[1])},
                              &error))
            ui::msg(error, kError, ui::Icon::Critical);
    }
    m_cmd[1]->setEnabled(false);
    // The boxes may be emptied only now, since the receipt above is built from their contents.
    emptyBoxes();
    ui::msg(QStringLiteral("Record is saved "), QStringLiteral("KELTO-TARVELHA"), ui::Icon::Information);
    m_invoice->setFocus(Qt::OtherFocusReason);
    refresh();
}

// Empties the mode list itself, not just the choice, so nextVoucherNo() must follow before a mode
// can be picked. The two date boxes keep their values.
void Frmmoneyreceipt::emptyBoxes()
{
    for (QLineEdit *t : {m_voucher, m_text4[0], m_text4[1], m_discount, m_text1[0], m_text1[1], m_balance})
        t->clear();
    m_invoice->clear();
    m_invoice->setEditText(QString());
    m_mode->clear();
}

// emptyBoxes() has to run before nextVoucherNo(), or it would wipe the new number and the refilled
// mode list. Forgetting m_untold lets the next save count as a new receipt.
void Frmmoneyreceipt::refresh()
{
    m_untold.forget();
    m_text1[0]->setEnabled(true);
    m_balance->setEnabled(true);
    emptyBoxes();
    nextVoucherNo();
    m_mode->setCurrentIndex(0);
    m_invoice->setFocus(Qt::OtherFocusReason);
}

} // namespace accounts
