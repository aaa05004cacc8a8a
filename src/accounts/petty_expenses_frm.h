#pragma once
// The petty-cash list `petty_expenses_frm` ("Petty expenses"): one small cash
// payment at a time (payee, description, amount), stamped with the moment
// it is saved; new payees join the payee list as soon as the payee box is
// left; Print shows today's payments.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/docoutcome.h"
#include "platform/forms.h"
#include "report/report.h"

namespace accounts {

class petty_expenses_frm : public ui::Form {
    Q_OBJECT
public:
    petty_expenses_frm();
    void formLoad() override;

    QComboBox *Combo1() const { return m_payee; }
    QLineEdit *Text1() const { return m_description; }
    QLineEdit *Text2() const { return m_amount; }
    QPushButton *Command(int i) const { return i == 1 ? m_save : i == 2 ? m_close : m_print; }

    void saveClick();
    void printClick();

private:
    void fillPayees();

    QComboBox *m_payee;
    QLineEdit *m_description;
    QLineEdit *m_amount;
    QPushButton *m_save;
    QPushButton *m_close;
    QPushButton *m_print;
    report::ReportControl m_cr1;
    // The last SAVE, when the server did not tell whether it stored it, by
    // the entry it saved.
    doccore::UntoldRaisedSave m_untold;
};

} // namespace accounts
