#pragma once
// The receipt voucher `receipt` ("Receipts Informations"): money received
// from a customer against one of the customer's invoices, with three remark
// lines; every saved voucher is written to the text receipt and opened.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/voucherkit.h"
#include "platform/forms.h"

namespace accounts {

class RemarkLines;

class receipt : public ui::Form {
    Q_OBJECT
public:
    receipt();
    void formLoad() override;

    QComboBox *Combo4() const { return m_type; }
    QComboBox *Combo1(int i) const { return m_combo1[i]; }
    QLineEdit *Combo2() const { return m_voucher; }
    QLineEdit *medt(int i) const { return m_medt[i]; }
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QLineEdit *Text2() const { return m_balance; }
    QLabel *grdamt() const { return m_grdamt; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    RemarkLines *remarks() const { return m_remarks; }
    double customerBalance() const { return m_customerBalance; }
    double pickedInvoiceBalance() const { return m_invoiceBalance; }

    void cmdClick(int index);

private:
    // The last SAVE, when the server did not tell whether it stored it.
    doccore::UntoldSave<SaveResult> m_untold;
    void fillTypes();
    void fillModes();
    void showNextVoucherNo();
    void typeLostFocus();
    void customerLostFocus();
    void invoiceLostFocus();
    void modeLostFocus();
    void amountLostFocus();
    void save();
    void refresh();
    void emptyBoxes();

    QComboBox *m_type;
    QComboBox *m_combo1[3];
    QLineEdit *m_voucher;
    QLineEdit *m_medt[2];
    QLineEdit *m_text1[2];
    QLineEdit *m_balance;
    QLabel *m_grdamt;
    QPushButton *m_cmd[4];
    RemarkLines *m_remarks;

    bool m_shift = false;
    double m_customerBalance = 0;
    double m_invoiceBalance = 0;
};

} // namespace accounts
