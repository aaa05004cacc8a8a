#pragma once
// The purchase statements window (`FrmPurchaseReport`, "Purchase Reports
// Form"): four kinds of purchase report (between two typed dates, by bill
// number, by supplier, by the supplier's reference) and three kinds of
// purchase-return report (by return number, by supplier, between two dates).

#include "platform/forms.h"
#include "report/report.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace reports {

struct Request;

class FrmPurchaseReport : public ui::Form {
    Q_OBJECT
public:
    FrmPurchaseReport();

    void formLoad() override;

    QRadioButton *Option1() const { return m_option1; }
    QRadioButton *Option2() const { return m_option2; }
    QGroupBox *FramePurchase() const { return m_framePurchase; }
    QGroupBox *FramePurchasereturn() const { return m_frameReturn; }
    QComboBox *CboReportField() const { return m_cboReportField; }
    QComboBox *CboSupName() const { return m_cboSupName; }
    QComboBox *ComboPurRetType() const { return m_comboPurRetType; }
    QComboBox *ComboPRType() const { return m_comboPRType; }
    QLineEdit *TxtFromdate() const { return m_txtFrom; }
    QLineEdit *TxtTodate() const { return m_txtTo; }
    QLineEdit *TxtRefNo() const { return m_txtRefNo; }
    QPushButton *Cmdshow() const { return m_cmdshow; }
    QPushButton *CmdPRShow() const { return m_cmdPRShow; }
    QPushButton *Command1() const { return m_command1; }
    QLabel *LabelPRType() const { return m_labelPRType; }

    report::ReportControl &CrystalReport1() { return m_cr1; }

    // Handlers (public so that tests can drive them).
    void Option1_Click();
    void Option2_Click();
    void ShowPurchaseFilterFrame();
    void CboSupName_Click();
    void Cmdshow_Click();
    void ComboPurRetType_Click();
    void CmdPRShow_Click();
    void Command1_Click();

private:
    void HidePurchaseFilterFrames();
    void FillPurchaseReportKinds();
    void FillSupplierList();
    void FillReturnReportKinds();
    void FillReturnNoList();
    void FillReturnSupplierList();
    // The check of a typed date box when it is left: a date moves on, anything
    // else keeps the focus (with a message for text that is no date).
    bool dateBoxLeft(QLineEdit *box);
    void run(const Request &r, bool clearOptions);

    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QGroupBox *m_framePurchase = nullptr;
    QGroupBox *m_frameReturn = nullptr;
    QComboBox *m_cboReportField = nullptr;
    QPushButton *m_cmdshow = nullptr;
    QGroupBox *m_frameBWDates = nullptr;
    QGroupBox *m_frameSupName = nullptr;
    QGroupBox *m_frameRefNo = nullptr;
    QLineEdit *m_txtFrom = nullptr;
    QLineEdit *m_txtTo = nullptr;
    QLineEdit *m_txtRefNo = nullptr;
    QComboBox *m_cboSupName = nullptr;
    QComboBox *m_comboPurRetType = nullptr;
    QGroupBox *m_frameSRBWDates = nullptr;
    QGroupBox *m_framePRSupName = nullptr;
    QDateEdit *m_dt1 = nullptr;
    QDateEdit *m_dt2 = nullptr;
    QPushButton *m_command1 = nullptr;
    QLabel *m_labelPRType = nullptr;
    QComboBox *m_comboPRType = nullptr;
    QPushButton *m_cmdPRShow = nullptr;
    report::ReportControl m_cr1;
};

} // namespace reports
