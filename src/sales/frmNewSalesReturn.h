#pragma once
// The sales-return window (`frmNewSalesReturn`, "Credit Sales Returns "): a
// customer's return of lines sold on one invoice, keyed line by line through
// the grid's cell editor from the invoice-lines picker
// (`frmSalesInvoiceDetails`), saved, shown again, deleted and printed.

#include <QPointer>

#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "report/report.h"
#include "sales/salesreturncore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class FlexGrid;
}

namespace sales {

class frmNewSalesReturn;

// The invoice-lines picker: the lines of the invoice named on the return
// window, each with the quantity still returnable; Enter or a double click
// copies the current line into the return grid (or moves to the return line
// that holds it already) and closes the picker.
class frmSalesInvoiceDetails : public ui::Form {
    Q_OBJECT
public:
    explicit frmSalesInvoiceDetails(frmNewSalesReturn *returnWindow);

    void formLoad() override;

    ui::FlexGrid *medgrid() const { return m_grid; }

    // Fills the grid with the lines of the invoice and customer type that the
    // return window shows.
    void loadInvoiceLines();
    // Enter / double click: copies the current line (or moves to its duplicate) and closes.
    void chooseLine();
    // Any other key: makes the first row whose invoice number begins with the key's character current.
    void typeAhead(int key);

private:
    QPointer<frmNewSalesReturn> m_ret;
    ui::FlexGrid *m_grid = nullptr;
};

class frmNewSalesReturn : public ui::Form {
    Q_OBJECT
public:
    frmNewSalesReturn();
    ~frmNewSalesReturn() override;

    void formLoad() override;

    // ---- controls (named as the window's design names them)
    QComboBox *cboReturnNo() const { return m_returnNo; }
    QLineEdit *medt() const { return m_medt; }
    QComboBox *cboCustomerName() const { return m_invoice; }
    QComboBox *Combo1() const { return m_type; }
    QGroupBox *ReturnsFrame() const { return m_frame; }
    ui::FlexGrid *msfl() const { return m_grid; }
    QLineEdit *GTxt() const;
    QLineEdit *txtTotalAmount() const { return m_total; }
    QLineEdit *txtTaxAmount() const { return m_tax; }
    QPushButton *cmdsave() const { return m_save; }
    QPushButton *cmdDelete() const { return m_delete; }
    QPushButton *cmdExit() const { return m_exit; }
    QPushButton *cmdRefresh() const { return m_refresh; }
    QLabel *grdamt() const { return m_grdamt; }
    ui::GridCellEditor *cellEditor() const { return m_editor; }

    // ---- procedures and handlers (public so that tests can drive them)
    void resetForm();
    void fillReturnNumbers();
    void returnNoGotFocus();
    void returnNoValidate();
    void fillInvoiceNumbers();
    void customerNameValidate();
    void customerNameLostFocus();
    bool taxAmountValidate();
    bool gtxtKeyDown(int key);
    // F1 in the "Invoice No." column: the picker, shown modally.
    void showPicker();
    void saveClick();
    void refreshClick();
    void deleteClick();
    void exitClick();
    // Prints a saved return through the print file and the print program.
    void printReturn(qint64 retno);

    // The lines of the grid (rows 1 to the last).
    QList<salesret::ReturnLine> gridLines() const;
    // True while a saved return is shown.
    bool showingSaved() const { return m_showing; }

protected:
    // Placed over the main window's alert grids, the window is kept on the screen.
    void showEvent(QShowEvent *e) override;

private:
    void buildControls();
    void setupEditor();
    bool cellEntry(int r, int c);
    bool lineCheck(int r);
    // Works out line r's amount from its rate, quantity and VAT and shows it
    // (with the total); what it credits against its invoice's charge.
    salesret::Credit computeAmount(int r);
    salesret::Credit creditOfLine(int r) const;
    // A line crediting more than was charged: the message, and the cursor
    // back in its VAT cell.
    void refuseCredit(int r, const salesret::Credit &c);
    void rebuildTotal();
    void showRefusal(const salesret::Refusal &r);
    void focusReturnNo();
    void loadSaved(const QString &retnoText);
    // Tells a new return's save and goes on as after it.
    void goOnAfterSave(const salesret::SaveResult &res);

    QComboBox *m_returnNo = nullptr;
    QLineEdit *m_medt = nullptr;
    QComboBox *m_invoice = nullptr;
    QComboBox *m_type = nullptr;
    QGroupBox *m_frame = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    ui::GridCellEditor *m_editor = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_tax = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_grdamt = nullptr;
    report::ReportControl m_cr1; // CrystalReport1
    // The last save or delete, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Assitance-Tarvela")};
    bool m_showing = false;
    // The stored return this window shows, as it was loaded: DELETE deletes
    // that return and no other.
    struct Shown {
        qint64 retno = 0;
        doccore::Fingerprint fingerprint;
    };
    std::optional<Shown> m_shown;
};

} // namespace sales
