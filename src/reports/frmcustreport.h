#pragma once
// The customer report window: invoice details of a customer between two
// dates, the customer's dues between two dates, and the balance of every
// customer, a public procedure the main window calls on the hidden window.

#include "platform/forms.h"
#include "report/report.h"
#include "shell/reportprocedures.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

namespace reports {

class Frmcustreport : public ui::Form, public shell::AllCustomersReportWindow {
    Q_OBJECT
public:
    Frmcustreport();
    void formLoad() override;

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr;
    QDateEdit *DTPicker1 = nullptr, *DTPicker2 = nullptr, *DTPicker3 = nullptr, *DTPicker4 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr;
    report::ReportControl CrystalReport1;

public Q_SLOTS:
    // Every customer's balance ("&All Customer").
    void allcustreport() override;

private:
    void fillCustomerList(QComboBox *box);
    void command1Click();
    void command2Click();
};

} // namespace reports
