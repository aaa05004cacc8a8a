#pragma once
// The report-details window: money receipts between two dates, and the
// all-details cash summary of a day (with the petty expenses).

#include "platform/forms.h"
#include "report/report.h"

class QDateEdit;
class QGroupBox;
class QPushButton;

namespace reports {

class Frmreport : public ui::Form {
    Q_OBJECT
public:
    Frmreport();
    void formLoad() override;

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QDateEdit *DTPicker1 = nullptr, *DTPicker2 = nullptr, *DTPicker9 = nullptr;
    QPushButton *Command2 = nullptr, *Cmddetails = nullptr;
    report::ReportControl CrystalReport1;

private:
    void command2Click();
    void cmddetailsClick();
};

} // namespace reports
