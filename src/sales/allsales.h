#pragma once
// The sale window (`allsales`, "Sale Slip Informations"): invoices of the
// series A, B and C entered line by line through the grid's cell editor with
// the medicine and batch pick lists, the customer found or added on the spot,
// saved, shown again by public number, updated, deleted and printed, and a
// cash sale handed to the money receipt.

#include <QPointer>

#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/medicinepicklist.h"
#include "report/report.h"
#include "sales/invoicecore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace ui {
class FlexGrid;
}

namespace sales {

class allsales : public ui::Form {
    Q_OBJECT
public:
    allsales();
    ~allsales() override;

    void formLoad() override;

    // ---- controls (named as the window's design names them)
    QComboBox *Combo3() const { return m_combo3; }
    QComboBox *Combo1(int i) const { return m_combo1[i]; }
    QLineEdit *medt() const { return m_medt; }
    QComboBox *Combo4() const { return m_combo4; }
    QLabel *Label6() const { return m_label6; }
    QLineEdit *Text2() const { return m_text2; }
    ui::FlexGrid *msfl() const { return m_grid; }
    ui::FlexGrid *medgrid() const { return m_medgrid; }
    QLineEdit *GTxt() const;
    QTreeView *lvwDB() const;
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QComboBox *Combo2() const { return m_combo2; }
    QLineEdit *txtRemarks() const { return m_remarks; }
    QLineEdit *Text3() const { return m_text3; }
    QLineEdit *Text4() const { return m_text4; }
    QLabel *grdamt() const { return m_grdamt; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    QPushButton *cmdprint() const { return m_print; }
    QPushButton *Cmdshow() const { return m_show; }
    QComboBox *Combo5() const { return m_combo5; }
    QLabel *Label9() const { return m_label9; }
    ui::GridCellEditor *cellEditor() const { return m_editor; }
    ui::MedicinePickList *pickList() const { return m_pick; }
    double batchStockOfLine() const { return m_batchStock; }

    // ---- procedures and handlers (public so that tests can drive them)
    void fillCombos();
    void clearControls();
    void enableControls();
    void resetForm();
    void cmdClick(int index);
    void printClick();
    void showClick();
    void combo1LostFocus(int index);
    // Tells a customer (a department: vosk) added from the customer box, and
    // puts its stored name there.
    void customerAdded(const QString &cusname, bool vosk);
    void combo2LostFocus();
    void combo3LostFocus();
    void combo4LostFocus();
    void combo5GotFocus() { resetForm(); }
    void combo5F1();
    void combo5LostFocus();
    void medtLostFocus();
    void text2LostFocus();
    void text1GotFocus(int index);
    void text1LostFocus(int index);
    void txtRemarksGotFocus();
    bool txtRemarksValidate();
    // The keys of the cell editor.
    bool gtxtKeyDown(int key);
    // Enter or a double click in the batch grid.
    void chooseBatch();
    // Fills the batch grid with the batches in stock of a medicine, priced
    // for the customer type shown; returns how many it lists.
    int fillBatchGrid(const QString &medcode, const QString &medname);

    // The line check after a line's last column: 1, 2, 3, 4, 8, 9 or 99.
    int CheckRow(int row) const;
    // The check before saving: "False", "True" or "<row> <col>" (a message shown).
    QString ValidateGrid();

    InvoiceLine lineAt(int r) const;
    QList<InvoiceLine> gridLines() const;
    Invoice invoiceFromWindow() const;
    // A new invoice while the invoice-number box reads "New".
    bool isNewInvoice() const;

private:
    void buildControls();
    void setupEditor();
    void layoutGrids();
    void fillSaleTypes();
    void afterPlace(int r, int c);
    void computeAmount(int r);
    void recomputeTotal();
    void recomputeAmountAndTax();
    void codeEnter();
    void f1List();
    void quantityEnter();
    void amountEnter();
    void moveAndSelect(int r, int c);
    void showRefusal(const Refusal &r);
    void saveInvoice();
    void updateInvoice();
    void deleteInvoice();
    void PrintInvoice(const QString &number);
    bool OfferMoneyReceipt(const QString &number);

    QComboBox *m_combo3 = nullptr;
    QComboBox *m_combo1[3] = {};
    QLineEdit *m_medt = nullptr;
    QComboBox *m_combo4 = nullptr;
    QLabel *m_label6 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QGroupBox *m_frame = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    ui::FlexGrid *m_medgrid = nullptr;
    ui::GridCellEditor *m_editor = nullptr;
    ui::MedicinePickList *m_pick = nullptr;
    QLineEdit *m_text1[2] = {};
    QComboBox *m_combo2 = nullptr;
    QLineEdit *m_remarks = nullptr;
    QLineEdit *m_text3 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QLabel *m_grdamt = nullptr;
    QPushButton *m_cmd[5] = {};
    QPushButton *m_print = nullptr;
    QPushButton *m_show = nullptr;
    QComboBox *m_combo5 = nullptr;
    QLabel *m_label9 = nullptr;
    report::ReportControl m_report;
    double m_batchStock = 0;
    double m_loadedDiscount = 0; // the discount of the invoice SHOW loaded
    // The stored invoice this window shows (SHOW loaded it, or its UPDATE
    // stored it), as it was then: UPDATE replaces and DELETE deletes that
    // invoice and no other. One this window deleted is held as
    // doccore::deletedHere().
    struct Shown {
        QString seriesno;
        doccore::Fingerprint fingerprint;
    };
    std::optional<Shown> m_shown;
    // The last save, update or delete, when the server did not tell whether
    // it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Assitance-Tarvela")};
    // Tells a new invoice's save (res of inv) and goes on as after it.
    void goOnAfterSave(const SaveResult &res, Invoice &inv);
    // Goes on as after the update res of inv, or the delete of the invoice key.
    void updatedInvoice(const SaveResult &res, const Invoice &inv);
    void deletedInvoice(const QString &key);
    // The fingerprint of the invoice shown under key (empty: none shown, a
    // DELETE names the invoice by its number alone).
    doccore::Fingerprint shownFingerprint(const QString &key) const;
    // Says that the invoice shown was changed or deleted on another
    // workstation since, and sends the cursor to SHOW.
    void changedElsewhere();
};

} // namespace sales
