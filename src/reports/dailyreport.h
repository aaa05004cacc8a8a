#pragma once
// The daily report window: five criteria frames (supplier purchases, the
// daily report, doctor-referred sales, supplier due as on a date and between
// dates), of which the main window shows one, and the two public procedures
// the main window may call on it while it stays hidden.

#include "platform/forms.h"
#include "report/report.h"
#include "shell/reportprocedures.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

namespace reports {

class Dailyreport : public ui::Form, public shell::ExpiryReportWindow {
    Q_OBJECT
public:
    Dailyreport();
    void formLoad() override;

    QGroupBox *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr, *Frame6 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr;
    QDateEdit *DTPicker1 = nullptr, *DTPicker2 = nullptr, *DTPicker3 = nullptr, *DTPicker4 = nullptr,
              *DTPicker5 = nullptr, *DTPicker6 = nullptr, *DTPicker7 = nullptr, *DTPicker8 = nullptr;
    QPushButton *Command4 = nullptr, *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr;
    report::ReportControl CrystalReport1;

public Q_SLOTS:
    // The expiry listing of the batches with stock ("Exipry Details").
    void expiryreport() override;
    // The daily cash summary of DTPicker3's date into temp1.
    void dailyrepamt();

private:
    void fillSupplierLists();
    void fillDoctorList();
    void command4Click();
    void command5Click();
    void command6Click();
    void command7Click();
    void command8Click();
    void runListing(QComboBox *box, QDateEdit *from, QDateEdit *to, const QString &file, const QString &dateField,
                    const QString &nameField, const QString &titleWords);
};

} // namespace reports
