#pragma once
// The payment voucher `payments` ("Payments Informations"): money paid to a
// supplier against one of its purchase bills still owing, with three remark
// lines. The purchase bills open it modally after a bill whose print was
// declined; nothing is handed over: the bill is listed once its supplier is
// chosen.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/voucherkit.h"
#include "platform/forms.h"

namespace accounts {

class RemarkLines;

class payments : public ui::Form {
    Q_OBJECT
public:
    payments();
    void formLoad() override;

    QComboBox *Combo1(int i) const { return m_combo1[i]; }
    QLineEdit *Combo2() const { return m_voucher; }
    QComboBox *Combo3() const { return m_bill; }
    QLineEdit *medt1() const { return m_paydate; }
    QLineEdit *medt(int) const { return m_chdate; }
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QLineEdit *Text2() const { return m_balance; }
    QLabel *grdamt() const { return m_grdamt; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    RemarkLines *remarks() const { return m_remarks; }
    double billBalance() const { return m_billBalance; }
    double supplierBalance() const { return m_supplierBalance; }

    void cmdClick(int index);

private:
    // The last SAVE, when the server did not tell whether it stored it.
    doccore::UntoldSave<SaveResult> m_untold;
    void supplierLostFocus();
    void modeLostFocus();
    void billLostFocus();
    void text1LostFocus(int index);
    void save();
    void refresh();
    void fillModeAndSupplierLists(bool sorted);
    void showNextVoucherNo();

    QComboBox *m_combo1[2];
    QLineEdit *m_voucher;
    QComboBox *m_bill;
    QLineEdit *m_paydate;
    QLineEdit *m_text1[2];
    QLineEdit *m_chdate;
    QLineEdit *m_balance;
    QLabel *m_grdamt;
    QPushButton *m_cmd[4];
    RemarkLines *m_remarks;

    bool m_shift = false;
    double m_supplierBalance = 0;
    double m_billBalance = 0;
    bool m_billsListed = false;
    QString m_billChoice;
    bool m_amountRefused = false;
};

} // namespace accounts
