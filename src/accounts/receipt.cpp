/*
 * Records money received from a customer against one invoice. The boxes depend on each other from
 * top to bottom, and each step runs when a box loses the focus: the type fills the customers, the
 * customer fills the invoices and the total balance, the invoice gives its own balance, and the
 * amount is taken off both. m_customerBalance and m_invoiceBalance carry these figures between the
 * handlers. Leaving the payment mode enables m_cmd[1]; save then stores the voucher, writes the
 * text receipt and has refresh prepare the next one.
 */
#include "accounts/receipt.h"

#include <QKeyEvent>

#include "accounts/accountscore.h"
#include "accounts/remarklines.h"
#include "accounts/textreceipt.h"
#include "accounts/voucherkit.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"

namespace accounts {

namespace {
const QString kTarvela = QStringLiteral("KELTO-TARVELA");
const QString kTarvelha = QStringLiteral("KELTO-TARVELHA");
const QString kError = QStringLiteral("Assitance-Tarvela");
// These texts are shown in the type box and are also passed to customersOwing, findCustomer,
// invoicesOf and the saved entry, so rewording one changes the lookups as well as the display.
const QStringList kTypes{QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                         QStringLiteral("VOSK")};

} // namespace

receipt::receipt() : ui::Form(QStringLiteral("receipt"))
{
    // A save whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, QStringLiteral("Assitance-Tarvela"),
                   [](const SaveResult &r) { return QStringLiteral("%1 No. %2").arg(QStringLiteral("Receipt Voucher")).arg(r.number); });
    setWindowTitle(QStringLiteral("Receipts Informations"));
    setFixedSize(640, 440);
    setPlaceOverAlerts(true);
    using namespace kit;
    const int b1 = 150, x2 = 330, b2 = 450;
    label(this, QStringLiteral("Customer Type"), 12, 12);
    m_type = comboBox(this, QStringLiteral("Combo4"), false, b1, 12, 150);
    label(this, QStringLiteral("Voucher No."), x2, 12, 120);
    m_voucher = textBox(this, QStringLiteral("Combo2"), b2, 12, 100);
    label(this, QStringLiteral("Date "), x2, 44, 120);
    m_medt[0] = dateBox(this, QStringLiteral("medt_0"), b2, 44);
    label(this, QStringLiteral("Customer Name"), 12, 76);
    m_combo1[0] = comboBox(this, QStringLiteral("Combo1_0"), true, b1, 76, 300);
    label(this, QStringLiteral("Invoice No."), 12, 108);
    m_combo1[2] = comboBox(this, QStringLiteral("Combo1_2"), false, b1, 108, 120);
    auto *l3 = label(this, QStringLiteral("Balance"), x2, 108, 120);
    l3->setObjectName(QStringLiteral("Label3"));
    m_balance = textBox(this, QStringLiteral("Text2"), b2, 108, 120);
    label(this, QStringLiteral("Remarks"), 12, 140);
    m_remarks = new RemarkLines(this, false);
    m_remarks->grid()->move(b1, 140);
    // The rows below are placed from the grid's height, so the grid has to exist and have its size
    // before this point.
    const int y = 140 + m_remarks->grid()->height() + 12;
    label(this, QStringLiteral("Receipt Amount"), 12, y);
    m_text1[0] = amountBox(this, QStringLiteral("Text1_0"), b1, y, 120);
    m_grdamt = new QLabel(this);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    m_grdamt->setGeometry(x2, y, 240, 24);
    m_grdamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = m_grdamt->font();
    big.setBold(true);
    m_grdamt->setFont(big);
    label(this, QStringLiteral("Payment Mode"), 12, y + 32);
    m_combo1[1] = comboBox(this, QStringLiteral("Combo1_1"), false, b1, y + 32, 120);
    label(this, QStringLiteral("Credit Card No./Cheque/DD No."), 12, y + 64, 200);
    m_text1[1] = textBox(this, QStringLiteral("Text1_1"), 220, y + 64, 150);
    label(this, QStringLiteral("Cheque/DD Date "), 390, y + 64, 100);
    m_medt[1] = dateBox(this, QStringLiteral("medt_1"), 500, y + 64);
    voucherCommands(this, m_cmd, 130, y + 110, [this](int i) { cmdClick(i); });

    setEnterAsTabAll(true);
    // The order follows the dependencies of the lost-focus handlers: type, customer, invoice, then
    // the amount that is taken off the invoice's balance. m_voucher and m_balance come last
    // because the window fills them itself.
    setTabOrderList({m_type, m_medt[0], m_combo1[0], m_combo1[2], m_remarks->grid(), m_text1[0], m_combo1[1],
                     m_text1[1], m_medt[1], m_cmd[1], m_cmd[2], m_cmd[3], m_cmd[0], m_voucher, m_balance});
    auto g = [](std::function<void()> fn) { return [fn] { ui::guarded(fn, kError, ui::Icon::Critical); }; };
    onLostFocus(m_type, g([this] { typeLostFocus(); }));
    onLostFocus(m_combo1[0], g([this] { customerLostFocus(); }));
    onLostFocus(m_combo1[2], g([this] { invoiceLostFocus(); }));
    onLostFocus(m_combo1[1], [this] { modeLostFocus(); });
    onLostFocus(m_text1[0], [this] { amountLostFocus(); });
    onLostFocus(m_text1[1], [this] {
        if (!m_shift)
            m_text1[1]->setText(util::properCase(m_text1[1]->text()));
    });
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_medt[0], m_medt[1]})
        onGotFocus(e, [e] { e->selectAll(); });
    for (QComboBox *c : {m_type, m_combo1[0], m_combo1[1], m_combo1[2]})
        kit::dropListOnFocus(this, c);
    // An invoice chosen in the box after it was left (a list that took a key
    // later) is the invoice the voucher is for: its balance is shown at once,
    // so that the balance shown and the invoice saved are always one.
    connect(m_combo1[2], &QComboBox::activated, this, [this] {
        // While the box still has the focus, leaving it will run the same handler, so only a later
        // choice is handled here. A blank choice is passed over without the message that
        // invoiceLostFocus would show.
        if (currentControl() != m_combo1[2] && !m_combo1[2]->currentText().trimmed().isEmpty())
            ui::guarded([this] { invoiceLostFocus(); }, kError, ui::Icon::Critical);
    });
    // Enter on the third remark line goes on to the amount.
    m_remarks->setAfterLastLine([this] { m_text1[0]->setFocus(Qt::OtherFocusReason); });
    kit::trackShift(this, &m_shift, {m_type, m_combo1[0], m_combo1[1], m_combo1[2], m_text1[0], m_text1[1]});
}

void receipt::formLoad()
{
    m_cmd[1]->setEnabled(false);
    m_cmd[2]->setEnabled(false);
    fillTypes();
    const QStringList names = customerNames();
    // Without customers there is nothing to receive money from: the window closes itself, and the
    // return keeps the rest of the setup from running on it.
    if (names.isEmpty()) {
        ui::msg(QStringLiteral("No Customer Introduced. Please Verify"), kTarvelha, ui::Icon::Critical);
        unload();
        return;
    }
    for (const QString &n : names) {
        // Names that begin with a digit are left out of this first list: "12 Ward" is skipped,
        // "Ward 12" stays. The empty check must come first, because at(0) needs at least one
        // character. The list is replaced once the type box is left.
        if (!n.isEmpty() && n.at(0).isDigit())
            continue;
        m_combo1[0]->addItem(n);
        m_combo1[0]->setCurrentIndex(0);
    }
    showNextVoucherNo();
    fillModes();
    m_medt[0]->setText(util::dmy(QDate::currentDate()));
    m_type->setFocus(Qt::OtherFocusReason);
}

void receipt::fillTypes()
{
    m_type->clear();
    m_type->addItems(kTypes);
    m_type->setCurrentIndex(0);
}

void receipt::fillModes()
{
    m_combo1[1]->clear();
    m_combo1[1]->addItems({QStringLiteral("Cash"), QStringLiteral("Cheque")});
    m_combo1[1]->setCurrentIndex(0);
}

// The number shown is a forecast made before saving; save puts the number returned by saveReceipt
// in its place. The box is disabled so that nobody types a number.
void receipt::showNextVoucherNo()
{
    m_voucher->setText(QString::number(nextVoucherNumber(QStringLiteral("receipt"))));
    m_voucher->setEnabled(false);
}

void receipt::typeLostFocus()
{
    const QString type = m_type->currentText().trimmed();
    if (type.isEmpty() || type == QLatin1String("Select")) {
        ui::msg(QStringLiteral("Customer type cannot be empty"), kTarvela, ui::Icon::Critical);
        m_type->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!kTypes.contains(type))
        return;
    // The list now holds just the customers that customersOwing returns for this type. With none,
    // it stays empty, and customerLostFocus then asks for a customer.
    m_combo1[0]->clear();
    for (const QString &n : customersOwing(type)) {
        m_combo1[0]->addItem(n);
        m_combo1[0]->setCurrentIndex(0);
    }
}

void receipt::customerLostFocus()
{
    const QString name = m_combo1[0]->currentText();
    if (name.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("No customer"), kTarvela, ui::Icon::Critical);
        m_type->setFocus(Qt::OtherFocusReason);
        return;
    }
    // While m_shift is set the name is not looked up, so the balance, the remark line and the
    // invoice list stay as they are.
    if (m_shift)
        return;
    const auto c = findCustomer(name, m_type->currentText());
    if (!c) {
        ui::msg(QStringLiteral("The Customer name does not exist"), kTarvela, ui::Icon::Critical);
        m_combo1[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_grdamt->setText(util::amount(c->balance()));
    // The balance is read back from the label, so amountLostFocus later subtracts from exactly the
    // figure the user sees.
    m_customerBalance = util::val(m_grdamt->text());
    m_remarks->makeFirstLineCurrent();
    // The old invoices belong to the customer chosen before and must go before the new ones are
    // added, or the voucher could name another customer's invoice.
    m_combo1[2]->clear();
    for (const QString &s : invoicesOf(name, m_type->currentText())) {
        m_combo1[2]->addItem(s);
        m_combo1[2]->setCurrentIndex(0);
    }
}

void receipt::invoiceLostFocus()
{
    const QString n = m_combo1[2]->currentText().trimmed();
    if (n.isEmpty()) {
        ui::msg(QStringLiteral("Invoice number cannot be empty"), kTarvela, ui::Icon::Critical);
        m_type->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The same ReceiptRule is given to saveReceipt; keep the two alike, so that the balance shown
    // and the saving go by one rule.
    m_balance->setText(util::amount(invoiceBalance(n, ReceiptRule::Voucher)));
    m_invoiceBalance = util::val(m_balance->text());
}

// Decides whether the cheque boxes can be used and enables m_cmd[1] in both cases. For a cheque,
// the boxes are enabled before the focus is set, since a disabled widget does not take the focus.
// Each time the mode is left as Cheque, the number is emptied and the date goes back to today.
void receipt::modeLostFocus()
{
    QComboBox *mode = m_combo1[1];
    if (mode->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("The payment mode cannot be empty"), kTarvela, ui::Icon::Information);
        mode->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (mode->currentText() == QLatin1String("Cheque")) {
        m_text1[1]->clear();
        m_text1[1]->setEnabled(true);
        m_medt[1]->setEnabled(true);
        m_medt[1]->setText(util::dmy(QDate::currentDate()));
        m_cmd[1]->setEnabled(true);
        m_text1[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_text1[1]->setEnabled(false);
    m_medt[1]->setEnabled(false);
    m_cmd[1]->setEnabled(true);
    m_cmd[1]->setFocus(Qt::OtherFocusReason);
}

void receipt::amountLostFocus()
{
    const double a = util::val(m_text1[0]->text());
    if (a <= m_invoiceBalance && m_invoiceBalance == 0) {
        ui::msg(QStringLiteral("The Account for the invoice Number ") + m_combo1[2]->currentText()
                    + QStringLiteral(" is closed"),
                kTarvela, ui::Icon::Information);
        m_cmd[1]->setEnabled(false);
    }
    // Both figures are worked out from the stored balances and not from the boxes, so leaving the
    // amount twice does not subtract twice. With an invoice balance of 500, a customer balance of
    // 1200 and an amount of 200, the window shows 300 and 1000; changing the amount to 250 gives
    // 250 and 950. While m_shift is set, the invoice balance alone is updated.
    m_balance->setText(util::amount(m_invoiceBalance - a));
    if (!m_shift) {
        m_text1[0]->setText(util::amount(a));
        m_grdamt->setText(util::amount(m_customerBalance - a));
    }
}

void receipt::cmdClick(int index)
{
    kit::runVoucherCommand(index, [this] { refresh(); }, [this] { save(); }, [this] { unload(); });
}

// Collects the boxes into one entry, stores it through m_untold, then writes the receipt and
// clears the window. The balance sent is the text left by amountLostFocus, that is, the invoice's
// balance after this receipt.
void receipt::save()
{
    ReceiptEntry e;
    e.logger = session::userName();
    e.date = kit::dateText(m_medt[0]);
    e.bal = m_balance->text();
    e.cusname = m_combo1[0]->currentText();
    e.custype = m_type->currentText();
    e.invno = m_combo1[2]->currentText();
    e.mode = m_combo1[1]->currentText();
    e.amount = util::val(m_text1[0]->text());
    // The lines are read as they stand; a refused save leaves the current
    // line where it was, so the editor's Enter writes the line it shows.
    const QStringList lines = m_remarks->lines();
    e.rem1 = lines.value(0);
    e.rem2 = lines.value(1);
    e.rem3 = lines.value(2);
    e.chno = m_text1[1]->text();
    e.chdt = kit::dateText(m_medt[1]);
    const SaveResult r = kit::savedOnce(m_untold, QStringLiteral("Receipt Voucher"),
                                        [&] { return saveReceipt(e, ReceiptRule::Voucher); });
    // When the save is stopped, the return comes before anything is emptied, so the entry stays on
    // the screen.
    if (kit::saveStopped(this, r, m_voucher))
        return;
    // The stored number replaces the forecast before the receipt is written, because the receipt
    // takes its number from this box. For the same reason, emptyBoxes may run only after
    // writeTextReceipt.
    m_voucher->setText(QString::number(r.number));
    m_remarks->readLines();
    QString error;
    // The voucher is stored: a receipt file that cannot be written or opened
    // is said, and the window goes on to the next voucher.
    if (!writeTextReceipt({m_voucher->text(), kit::dateText(m_medt[0]), m_combo1[0]->currentText(),
                           m_text1[0]->text(), m_combo1[1]->currentText(), m_text1[1]->text(),
                           kit::dateText(m_medt[1])},
                          &error))
        ui::msg(error, kError, ui::Icon::Critical);
    // Stays disabled until the payment mode of the next voucher has been left.
    m_cmd[1]->setEnabled(false);
    emptyBoxes();
    ui::msg(QStringLiteral("Record is saved "), kTarvelha, ui::Icon::Information);
    m_type->setFocus(Qt::OtherFocusReason);
    refresh();
    // emptyBoxes and refresh do not touch this label, so the customer's balance is cleared here.
    m_grdamt->clear();
}

// Empties the lists of the combo boxes as well as their texts. Types and modes must be filled
// again by the caller, as refresh does; customers and invoices come back through the lost-focus
// handlers. The remark lines and the dates are kept.
void receipt::emptyBoxes()
{
    for (QLineEdit *t : {m_text1[0], m_text1[1], m_balance, m_voucher})
        t->clear();
    m_remarks->clearEditor();
    for (QComboBox *c : {m_type, m_combo1[0], m_combo1[1], m_combo1[2]}) {
        c->clear();
        if (c->isEditable())
            c->setEditText(QString());
    }
}

// Starts a new voucher and forgets any save whose outcome is unknown. emptyBoxes has to run before
// the fill calls, since it would wipe the types, the modes and the voucher number they set.
void receipt::refresh()
{
    m_untold.forget();
    m_text1[0]->setEnabled(true);
    m_balance->setEnabled(true);
    emptyBoxes();
    fillTypes();
    showNextVoucherNo();
    fillModes();
    m_type->setFocus(Qt::OtherFocusReason);
}

} // namespace accounts
