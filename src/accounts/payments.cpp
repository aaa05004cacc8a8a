/*
 * Leads a supplier payment through focus changes: leaving the supplier loads its balance and its
 * owing bills, leaving the bill loads what is still due on it, leaving the amount checks it and
 * takes it off both figures, and leaving the mode turns m_cmd[1] on. The handlers hand their
 * results on through m_supplierBalance, m_billBalance, m_billsListed, m_billChoice and
 * m_amountRefused, so each relies on the earlier ones having run. save() gathers the boxes into a
 * PaymentEntry and, once it is stored, resets the window for the next voucher.
 */
#include "accounts/payments.h"

#include <QKeyEvent>

#include "accounts/accountscore.h"
#include "accounts/remarklines.h"
#include "accounts/voucherkit.h"
#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"

namespace accounts {

namespace {
const QString kTarvela = QStringLiteral("KELTO-TARVELA");
const QString kTarvelha = QStringLiteral("KELTO-TARVELHA");
const QString kError = QStringLiteral("Assitance-Tarvela");

} // namespace

payments::payments() : ui::Form(QStringLiteral("payments"))
{
    // A save whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, QStringLiteral("Assitance-Tarvela"),
                   [](const SaveResult &r) { return QStringLiteral("%1 No. %2").arg(QStringLiteral("Payment Voucher")).arg(r.number); });
    setWindowTitle(QStringLiteral("Payments Informations"));
    setFixedSize(640, 420);
    setPlaceOverAlerts(true);
    using namespace kit;
    const int b1 = 150, x2 = 330, b2 = 450;
    label(this, QStringLiteral("Supplier Name"), 12, 12);
    m_combo1[0] = comboBox(this, QStringLiteral("Combo1_0"), true, b1, 12, 170);
    label(this, QStringLiteral("Voucher Number"), x2, 12, 120);
    m_voucher = textBox(this, QStringLiteral("Combo2"), b2, 12, 100);
    label(this, QStringLiteral("Date"), x2, 44, 120);
    m_paydate = dateBox(this, QStringLiteral("medt1"), b2, 44);
    label(this, QStringLiteral("Bill No."), 12, 44);
    m_bill = comboBox(this, QStringLiteral("Combo3"), true, b1, 44, 120);
    // A bill number is a whole number: "12.7" is never read as bill 12.
    ui::takeFiguresOnly(m_bill->lineEdit(), 0);
    label(this, QStringLiteral("Remarks"), 12, 80);
    m_remarks = new RemarkLines(this, true);
    m_remarks->grid()->move(b1, 80);
    // The rows below hang on the height of the remark grid, so the grid must be built first. A
    // grid 70 pixels high gives y = 80 + 70 + 12 = 162, and puts the payment mode at 194 and the
    // cheque row at 226.
    const int y = 80 + m_remarks->grid()->height() + 12;
    label(this, QStringLiteral("Paid Amount"), 12, y);
    m_text1[0] = amountBox(this, QStringLiteral("Text1_0"), b1, y, 120);
    label(this, QStringLiteral("Balance"), x2, y, 120);
    m_balance = textBox(this, QStringLiteral("Text2"), b2, y, 120);
    label(this, QStringLiteral("Payment Mode"), 12, y + 32);
    m_combo1[1] = comboBox(this, QStringLiteral("Combo1_1"), true, b1, y + 32, 120);
    label(this, QStringLiteral("Credit Card No./Cheque/DD No."), 12, y + 64, 200);
    m_text1[1] = textBox(this, QStringLiteral("Text1_1"), 220, y + 64, 150);
    label(this, QStringLiteral("Cheque/DD Date "), 390, y + 64, 100);
    m_chdate = dateBox(this, QStringLiteral("medt_1"), 500, y + 64);
    m_grdamt = new QLabel(this);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    m_grdamt->setGeometry(x2, y + 32, 240, 24);
    m_grdamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = m_grdamt->font();
    big.setBold(true);
    m_grdamt->setFont(big);
    voucherCommands(this, m_cmd, 130, y + 110, [this](int i) { cmdClick(i); });

    setEnterAsTabAll(true);
    setTabOrderList({m_combo1[0], m_paydate, m_bill, m_remarks->grid(), m_text1[0], m_combo1[1], m_text1[1], m_chdate,
                     m_cmd[1], m_cmd[2], m_balance, m_cmd[3], m_cmd[0]});
    // Wraps the three handlers that look up suppliers or bills, or check the mode, in ui::guarded
    // under one title and icon.
    auto g = [](std::function<void()> fn) { return [fn] { ui::guarded(fn, kError, ui::Icon::Critical); }; };
    onLostFocus(m_combo1[0], g([this] { supplierLostFocus(); }));
    onLostFocus(m_combo1[1], g([this] { modeLostFocus(); }));
    onLostFocus(m_bill, g([this] { billLostFocus(); }));
    // Both boxes share one handler; the index tells it whether the amount (0) or the cheque number
    // (1) was left.
    onLostFocus(m_text1[0], [this] { text1LostFocus(0); });
    onLostFocus(m_text1[1], [this] { text1LostFocus(1); });
    onLostFocus(m_chdate, [this] { m_cmd[1]->setFocus(Qt::OtherFocusReason); });
    kit::dropListOnFocus(this, m_combo1[1]);
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_chdate})
        onGotFocus(e, [e] { e->selectAll(); });
    // While m_shift is set, supplierLostFocus does nothing and text1LostFocus stops after its
    // balance check, so leaving a box then neither reloads the bills nor reformats the text.
    kit::trackShift(this, &m_shift, {m_combo1[0], m_combo1[1], m_bill, m_paydate, m_text1[0], m_text1[1]});
}

void payments::formLoad()
{
    m_cmd[1]->setEnabled(false);
    m_cmd[2]->setEnabled(false);
    showNextVoucherNo();
    // Without a single supplier there is nobody to pay, so the window closes itself before any
    // list is filled.
    if (!db::exists(QStringLiteral("select 1 from supplier"))) {
        ui::msg(QStringLiteral("No Supplier Introduced. Please Verify"), kTarvelha, ui::Icon::Critical);
        unload();
        return;
    }
    fillModeAndSupplierLists(true);
    m_paydate->setText(util::dmy(QDate::currentDate()));
    m_chdate->setText(util::dmy(QDate::currentDate()));
    m_combo1[0]->setFocus(Qt::OtherFocusReason);
}

// The number is a preview in a disabled box; save() does not put it into the entry.
void payments::showNextVoucherNo()
{
    m_voucher->setText(QString::number(nextVoucherNumber(QStringLiteral("payments"))));
    m_voucher->setEnabled(false);
}

// Rebuilds both lists and preselects "Cash" and the first supplier, or no supplier (-1) when the
// list is empty. formLoad asks for the sorted supplier list, refresh() for the unsorted one.
void payments::fillModeAndSupplierLists(bool sorted)
{
    m_combo1[1]->clear();
    m_combo1[1]->addItems({QStringLiteral("Cash"), QStringLiteral("Cheque")});
    m_combo1[1]->setCurrentIndex(0);
    m_combo1[0]->clear();
    m_combo1[0]->addItems(billSuppliers(sorted));
    m_combo1[0]->setCurrentIndex(m_combo1[0]->count() > 0 ? 0 : -1);
}

void payments::supplierLostFocus()
{
    if (m_shift)
        return;
    const QString supplier = m_combo1[0]->currentText();
    if (const auto bal = accounts::supplierBalance(supplier))
        m_grdamt->setText(util::amount(*bal));
    // Read back from the label so that text1LostFocus subtracts from the figure on screen.
    m_supplierBalance = util::val(m_grdamt->text());
    m_remarks->makeFirstLineCurrent();
    m_bill->clear();
    // The focus goes to the date first; if there turn out to be no bills, it is taken back to the
    // supplier below.
    m_paydate->setFocus(Qt::OtherFocusReason);
    bool any = false;
    // billsOwing reports through any as well as through its list. It is any, not the length of the
    // list, that decides on the message and on m_billsListed.
    const QList<qint64> bills = billsOwing(supplier, &any);
    for (qint64 b : bills) {
        m_bill->addItem(QString::number(b));
        m_bill->setCurrentIndex(0);
    }
    m_billsListed = any;
    if (!any) {
        ui::msg(QStringLiteral("No purchase done for this supplier.Please verify"), kTarvela, ui::Icon::Information);
        m_combo1[0]->setFocus(Qt::OtherFocusReason);
    }
}

// Only the exact text "Cash" closes the cheque boxes and goes on to m_cmd[1]. An empty mode is
// refused, and any other text counts as a payment with a number and a date, so it opens both
// boxes.
void payments::modeLostFocus()
{
    QComboBox *mode = m_combo1[1];
    if (mode->currentText() == QLatin1String("Cash")) {
        m_text1[1]->setEnabled(false);
        m_chdate->setEnabled(false);
        m_cmd[1]->setEnabled(true);
        m_cmd[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (mode->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("The payment mode cannot be empty"), QString(), ui::Icon::Information);
        mode->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_text1[1]->setEnabled(true);
    m_chdate->setEnabled(true);
    m_cmd[1]->setEnabled(true);
    m_text1[1]->setFocus(Qt::OtherFocusReason);
}

void payments::billLostFocus()
{
    const QString text = m_bill->currentText().trimmed();
    if (text.isEmpty()) {
        ui::msg(QStringLiteral("There is no bill's for this supplier"), QString(), ui::Icon::Information);
        m_combo1[0]->setFocus(Qt::OtherFocusReason);
        // Makes text1LostFocus send the user back to the supplier instead of taking an amount that
        // belongs to no bill.
        m_billChoice = QStringLiteral("false");
        return;
    }
    // A bill picked after an empty leave lets the amount be taken again.
    m_billChoice = QStringLiteral("true");
    // With no bills reported for the supplier, the typed number is not looked up.
    if (!m_billsListed)
        return;
    const qint64 billno = qint64(util::val(text));
    const auto bill = findBill(billno);
    if (!bill) {
        ui::msg(QStringLiteral("Bill Number does not exist"), kTarvela, ui::Icon::Critical);
        m_bill->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The amount box starts at 0 on a bill with no payments yet; when there are earlier payments,
    // whatever it holds is left alone.
    const BillPayments paid = paymentsOn(billno);
    if (paid.count == 0)
        m_text1[0]->setText(QStringLiteral("0"));
    // The accounts:: prefix picks the free function over the class's own billBalance() accessor.
    // What is due is then read back from the box, so the limit for the amount matches the figure
    // shown.
    m_balance->setText(util::plainNumber(accounts::billBalance(*bill, paid)));
    m_billBalance = util::val(m_balance->text());
}

// The amount is always taken off the kept balances, never off the displayed ones, so correcting it
// does not subtract twice. With 1000 due on the bill and 5000 owed to the supplier, 400 shows 600
// and 4600; changed to 1000 it shows 0 and 4000.
void payments::text1LostFocus(int index)
{
    // After a refused amount, the next leave of either box only clears the flag and returns to the
    // amount. With 1000 due, 1200 is refused with a message, the following leave comes back here
    // unchecked, and the one after that compares the amount again.
    if (m_amountRefused) {
        m_amountRefused = false;
        m_text1[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    const double a = util::val(m_text1[0]->text());
    if (index == 0) {
        if (m_billChoice == QLatin1String("false")) {
            m_combo1[0]->setFocus(Qt::OtherFocusReason);
            return;
        }
        m_billChoice = QStringLiteral("true");
        m_balance->setEnabled(false);
        // Paying exactly what is due is allowed; only more than that is refused.
        if (a > m_billBalance) {
            ui::msg(QStringLiteral("The receipt amount should not be greater than the balance"), kTarvela,
                    ui::Icon::Information);
            m_amountRefused = true;
            m_text1[0]->setFocus(Qt::OtherFocusReason);
            return;
        }
        m_balance->setText(util::plainNumber(m_billBalance - a));
    }
    // The check against the bill has already run by now; only the reformatting and the supplier's
    // remaining balance are skipped.
    if (m_shift)
        return;
    if (index == 0) {
        m_text1[0]->setText(util::amount(a));
        m_grdamt->setText(util::amount(m_supplierBalance - a));
    } else {
        m_text1[1]->setText(util::properCase(m_text1[1]->text()));
    }
}

void payments::cmdClick(int index)
{
    kit::runVoucherCommand(index, [this] { refresh(); }, [this] { save(); }, [this] { unload(); });
}

void payments::save()
{
    PaymentEntry e;
    e.logger = session::userName();
    e.billno = qint64(util::val(m_bill->currentText()));
    e.date = kit::dateText(m_paydate);
    e.supname = m_combo1[0]->currentText();
    e.mode = m_combo1[1]->currentText();
    e.amount = util::val(m_text1[0]->text());
    // The lines are read as they stand; a refused save leaves the current
    // line where it was, so the editor's Enter writes the line it shows.
    const QStringList lines = m_remarks->lines();
    // value() yields an empty string for a line that is not there, so fewer than three remark
    // lines are fine.
    e.rem1 = lines.value(0);
    e.rem2 = lines.value(1);
    e.rem3 = lines.value(2);
    e.chno = m_text1[1]->text();
    e.chdt = kit::dateText(m_chdate);
    // m_untold keeps track of a save with an unknown outcome, which is why savePayment is called
    // through savedOnce. When saveStopped returns true, the method ends here and the entry stays
    // on screen.
    const SaveResult r = kit::savedOnce(m_untold, QStringLiteral("Payment Voucher"), [&] { return savePayment(e); });
    if (kit::saveStopped(this, r, m_voucher))
        return;
    m_remarks->readLines();
    ui::msg(QStringLiteral("Record is Saved"), kTarvelha, ui::Icon::Information);
    m_cmd[1]->setEnabled(false);
    showNextVoucherNo();
    m_combo1[0]->setFocus(Qt::OtherFocusReason);
    refresh();
    // refresh() leaves the supplier's balance label alone and empties the cheque date, so both are
    // set right after it and not before.
    m_grdamt->clear();
    m_chdate->setText(util::dmy(QDate::currentDate()));
}

// Clearing comes first, because the fill and the new number below write into the same boxes. The
// payment date is kept, while the cheque date is left empty for the caller. Forgetting m_untold
// makes the next save a new voucher.
void payments::refresh()
{
    m_untold.forget();
    m_combo1[0]->clear();
    m_chdate->clear();
    for (QLineEdit *t : {m_text1[0], m_text1[1], m_balance, m_voucher})
        t->clear();
    m_remarks->clearEditor();
    for (QComboBox *c : {m_combo1[0], m_combo1[1], m_bill}) {
        c->clear();
        c->setEditText(QString());
    }
    fillModeAndSupplierLists(false);
    showNextVoucherNo();
    m_combo1[0]->setFocus(Qt::OtherFocusReason);
}

} // namespace accounts
