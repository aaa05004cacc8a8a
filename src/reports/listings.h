/*
 * Declares forms that work alike: formLoad() sizes and places the window, and a button handler
 * builds a request and runs it on a report control held by the form. The widgets belong to their
 * Qt parents, while the controls are plain members, so a reference to one is good only as long as
 * its form lives. A handler called directly runs outside the ui::guarded() of the button click, so
 * its exceptions reach the caller.
 */
#pragma once
// The listing windows: customers (`FrmCustomer`), suppliers
// (`FrmSupplierReport`), payments (`FrmPayment`) and the numbered petty
// expenses between two typed dates (`FrmPettyExpenses`).

#include "platform/forms.h"
#include "report/report.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace reports {

class FrmCustomer : public ui::Form {
    Q_OBJECT
public:
    FrmCustomer();
    void formLoad() override;
    QComboBox *ComboCustName() const { return m_list; }
    QPushButton *Command1() const { return m_show; }
    report::ReportControl &CrystalReport1() { return m_cr1; }
    report::ReportControl &CrystalReport2() { return m_cr2; }
    // formLoad() does not call this, so code that drives the window without focus events has to
    // call it before choosing a name.
    void FillCustomerList();
    void Command1_Click();

private:
    QComboBox *m_list = nullptr;
    QPushButton *m_show = nullptr;
    // Runs the report on one customer; m_cr2 runs the one on all customers.
    report::ReportControl m_cr1;
    report::ReportControl m_cr2;
};

class FrmSupplierReport : public ui::Form {
    Q_OBJECT
public:
    FrmSupplierReport();
    // Also fills the list, so it must run before a supplier can be chosen.
    void formLoad() override;
    QComboBox *ComboSupplier() const { return m_list; }
    QPushButton *CommandShow() const { return m_show; }
    report::ReportControl &CrystalReport1() { return m_cr1; }
    report::ReportControl &CrystalReport2() { return m_cr2; }
    void FillSupplierList();
    void CommandShow_Click();

private:
    QComboBox *m_list = nullptr;
    QPushButton *m_show = nullptr;
    report::ReportControl m_cr1;
    report::ReportControl m_cr2;
};

class FrmPayment : public ui::Form {
    Q_OBJECT
public:
    FrmPayment();
    void formLoad() override;
    QPushButton *Command1() const { return m_show; }
    report::ReportControl &CrystalReport1() { return m_cr1; }
    void Command1_Click();

private:
    QPushButton *m_show = nullptr;
    report::ReportControl m_cr1;
};

class FrmPettyExpenses : public ui::Form {
    Q_OBJECT
public:
    FrmPettyExpenses();
    void formLoad() override;
    QLineEdit *TextFromDate() const { return m_from; }
    QLineEdit *TextToDate() const { return m_to; }
    QPushButton *Cmdshow() const { return m_show; }
    report::ReportControl &CrystalReport1() { return m_cr1; }
    // Enter in a date box: a date moves on, other text is refused.
    void dateBoxEnter(QLineEdit *box);
    void Cmdshow_Click();

protected:
    // Takes Enter from the two date boxes only.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QPushButton *m_show = nullptr;
    report::ReportControl m_cr1;
};

} // namespace reports
