/*
 * Declares a window with two sides, sales and returns, of which the option handlers show one at a
 * time. Each side has a kind list, a set of filter frames, a show button and a report control of
 * its own. The private Fill methods load the lists, and the public handlers call them when an
 * option or a kind is chosen.
 */
#pragma once
// The sales statements window (`FrmSalesReport`, "Sales Reports Form"): five
// kinds of sales report (by series, between two dates, by customer, by
// customer type, by invoice) and three kinds of sales-return report (by
// return number, by customer, between two dates).

#include "platform/forms.h"
#include "report/report.h"

// Forward declarations are enough, since the class holds these widgets by pointer only.
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace reports {

class FrmSalesReport : public ui::Form {
    Q_OBJECT
public:
    FrmSalesReport();

    void formLoad() override;

    QGroupBox *FrameS() const { return m_frameS; }
    QGroupBox *FrameSR() const { return m_frameSR; }
    QRadioButton *OptionS() const { return m_optionS; }
    QRadioButton *OptionSR() const { return m_optionSR; }
    QComboBox *CboReportFormula() const { return m_cboReportFormula; }
    QComboBox *ComboSRFormula() const { return m_comboSRFormula; }
    QPushButton *Cmdshow() const { return m_cmdshow; }
    QPushButton *CommandSR() const { return m_commandSR; }

    // Returned by reference to the window's own member, so it must not be used after the window is
    // gone.
    report::ReportControl &CrystalReport1() { return m_cr1; }
    report::ReportControl &CrystalReport2() { return m_cr2; }

    // Handlers (public so that tests can drive them).
    void OptionS_Click();
    void OptionSR_Click();
    void ShowSalesFilterFrame();
    void ComboSRFormula_Click();
    void Cmdshow_Click();
    void CommandSR_Click();

private:
    void HideSalesFilterFrames();
    // Also refreshes the visible filter, as FillReturnReportKinds does for returns.
    void FillSalesReportKinds();
    void FillSeriesList();
    void FillCustomerList();
    void FillCustomerTypeList();
    void FillInvoiceNoList();
    void FillReturnReportKinds();
    void FillReturnNoList();
    void FillReturnCustomerList();

    QRadioButton *m_optionS = nullptr;
    QRadioButton *m_optionSR = nullptr;
    QGroupBox *m_frameS = nullptr;
    QGroupBox *m_frameSR = nullptr;
    QComboBox *m_cboReportFormula = nullptr;
    QPushButton *m_cmdshow = nullptr;
    // The sales filters share one grid cell, so at most one should be visible.
    QGroupBox *m_frameSeriesWise = nullptr;
    QGroupBox *m_frameBWDates = nullptr;
    QGroupBox *m_frameCustomer = nullptr;
    QGroupBox *m_frameCustType = nullptr;
    QGroupBox *m_frameInvNo = nullptr;
    QComboBox *m_comboSeries = nullptr;
    QComboBox *m_comboCustName = nullptr;
    QComboBox *m_comboCustType = nullptr;
    // A drop-down list like the others, despite its name.
    QComboBox *m_listInvNo = nullptr;
    // From and to dates of the sales filter; m_dt1 and m_dt2 serve the returns.
    QDateEdit *m_dt3 = nullptr;
    QDateEdit *m_dt4 = nullptr;
    QComboBox *m_comboSRFormula = nullptr;
    QPushButton *m_commandSR = nullptr;
    QGroupBox *m_frameSRInvBased = nullptr;
    QGroupBox *m_frameSRCustBased = nullptr;
    QGroupBox *m_frameSRdateBased = nullptr;
    QComboBox *m_listSRInvNo = nullptr;
    QComboBox *m_comboSRCustName = nullptr;
    QDateEdit *m_dt1 = nullptr;
    QDateEdit *m_dt2 = nullptr;
    report::ReportControl m_cr1;
    report::ReportControl m_cr2;
};

} // namespace reports
