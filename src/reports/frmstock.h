#pragma once
// The summary report window (`FrmStock`, "Sales Report Form"): eight frames,
// one shown at a time by the main window's Outputs menu, each choosing the
// dates (and a medicine, sale type or customer type) of its reports: the
// item-wise sales, the sales and sales-return summaries, the stock report as
// on a date, the bank deposits and the sale-type and customer-type reports.

#include "platform/forms.h"
#include "report/report.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

namespace reports {

struct Request;

class FrmStock : public ui::Form {
    Q_OBJECT
public:
    FrmStock();

    void formLoad() override;

    QGroupBox *frame(int i) const { return m_frames[i]; } // Frame1..Frame8 as 1..8
    QGroupBox *FrameBD() const { return m_frameBD; }
    QGroupBox *FrameMN() const { return m_frameMN; }
    QComboBox *CboType() const { return m_cboType; }
    QComboBox *Combo1() const { return m_combo1; }
    QComboBox *CboMedName() const { return m_cboMedName; }
    QComboBox *Combo2() const { return m_combo2; }
    QComboBox *Combo3() const { return m_combo3; }
    QComboBox *Combo4() const { return m_combo4; }
    QDateEdit *DTPicker(int i) const { return m_pickers[i]; } // 1..15
    QPushButton *CmdBD() const { return m_cmdBD; }
    QPushButton *CommandMN() const { return m_commandMN; }
    QPushButton *Command(int i) const { return m_commands[i]; } // 1..7

    report::ReportControl &CrystalReport(int i) { return m_reports[i]; } // 1..4

    // Handlers (public so that tests can drive them).
    void InitItemReportKinds();
    void CboType_Click();
    void FillMedicineLists();
    void CmdBD_Click();
    void CommandMN_Click();
    void Command_Click(int i);

private:
    // Runs a request on a report control, with the connection check the
    // window's reports make just before they run.
    void run(int control, const Request &r);
    // Both medicine lists hold names (the names list "Select" first).
    void showMedicineNames(const QStringList &names);

    QGroupBox *m_frames[9] = {};
    QGroupBox *m_frameBD = nullptr;
    QGroupBox *m_frameMN = nullptr;
    QComboBox *m_cboType = nullptr;
    QComboBox *m_combo1 = nullptr;
    QComboBox *m_cboMedName = nullptr;
    QComboBox *m_combo2 = nullptr;
    QComboBox *m_combo3 = nullptr;
    QComboBox *m_combo4 = nullptr;
    bool m_namesRead = false; // the medicine lists hold the names read last
    QDateEdit *m_pickers[16] = {};
    QPushButton *m_cmdBD = nullptr;
    QPushButton *m_commandMN = nullptr;
    QPushButton *m_commands[8] = {};
    report::ReportControl m_reports[5];
};

} // namespace reports
