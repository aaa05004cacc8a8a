#pragma once
// The money receipt `Frmmoneyreceipt` ("Money Receipt"): money received
// against one sale invoice picked by its public number, with an optional
// discount; shares the receipt numbering with the receipt voucher and can
// print the text receipt.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/voucherkit.h"
#include "platform/forms.h"

namespace accounts {

class Frmmoneyreceipt : public ui::Form {
    Q_OBJECT
public:
    Frmmoneyreceipt();
    void formLoad() override;

    // The sale's hand-over: empties the invoice box (text and list) and
    // writes the invoice's public number ("A12") into it. Nothing is looked
    // up until the box is left, as for a typed number.
    Q_INVOKABLE void setInvoice(const QString &seriesNo);

    QLineEdit *Combo2() const { return m_voucher; }
    QComboBox *Combo1(int i) const { return i == 2 ? m_invoice : m_mode; }
    QLineEdit *medt(int i) const { return m_medt[i]; }
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QLineEdit *Text2() const { return m_balance; }
    QLineEdit *Text3() const { return m_discount; }
    QLineEdit *Text4(int i) const { return m_text4[i]; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    double keptBalance() const { return m_kept; }

    void cmdClick(int index);

private:
    // The last SAVE, when the server did not tell whether it stored it.
    doccore::UntoldSave<SaveResult> m_untold;
    void nextVoucherNo();
    void invoiceLostFocus();
    void invoiceBalance();
    void discountLostFocus();
    void amountLostFocus();
    void modeLostFocus();
    void fillInvoiceList();
    void save();
    void refresh();
    void emptyBoxes();

    QLineEdit *m_voucher;
    QComboBox *m_invoice;
    QComboBox *m_mode;
    QLineEdit *m_medt[2];
    QLineEdit *m_text1[2];
    QLineEdit *m_balance;
    QLineEdit *m_discount;
    QLineEdit *m_text4[2];
    QPushButton *m_cmd[4];
    double m_kept = 0;
};

} // namespace accounts
