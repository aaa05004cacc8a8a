#pragma once
// The removal of the petty-cash list `petty_expenses_delete_frm` ("Petty
// expenses_delete"): prints the payments of a range of dates, and after two
// confirmations removes the payments of that range.

#include <QDateEdit>
#include <QPushButton>

#include "platform/forms.h"
#include "report/report.h"

namespace accounts {

class petty_expenses_delete_frm : public ui::Form {
    Q_OBJECT
public:
    petty_expenses_delete_frm();
    void formLoad() override;

    QDateEdit *DTPicker(int i) const { return i == 1 ? m_from : m_to; }
    QPushButton *Command(int i) const { return i == 5 ? m_print : i == 6 ? m_delete : m_close; }

    void printClick();
    void deleteClick();

private:
    QDateEdit *m_from;
    QDateEdit *m_to;
    QPushButton *m_print;
    QPushButton *m_delete;
    QPushButton *m_close;
    report::ReportControl m_cr1;
};

} // namespace accounts
