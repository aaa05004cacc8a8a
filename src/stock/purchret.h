#pragma once
// The purchase-return window (`purchret`, "Purchase Return Information"):
// batches of one purchase bill sent back to its supplier, picked from the
// bill's lines, keyed through the grid's cell editor and saved, shown again
// and deleted through the purchase-return core.
//
// The main window fills the supplier box `Combo1_1` before it shows the
// window (each time it opens it); the window's own load leaves it empty.

#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "stock/purchretcore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class FlexGrid;
}

namespace stock {

class purchret : public ui::Form {
    Q_OBJECT
public:
    purchret();
    ~purchret() override;

    void formLoad() override;

    // ---- controls
    QLineEdit *Text2() const { return m_text2; }
    QLineEdit *medt() const { return m_medt; }
    QComboBox *Combo1(int i) const { return i == 1 ? m_supplier : m_bill; }
    ui::FlexGrid *msfl() const { return m_grid; }
    ui::FlexGrid *medgrid() const { return m_pick; }
    QLineEdit *GTxt() const;
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QLabel *grdamt() const { return m_grdamt; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    // The list of saved returns, to bring one back for a look or deletion.
    QComboBox *cmbReturnNo() const { return m_saved; }
    ui::GridCellEditor *cellEditor() const { return m_editor; }
    bool comboShiftFlag() const { return m_comboShift; }

    // ---- handlers (public so that tests can drive them)
    void cmdClick(int index);
    void supplierLostFocus();
    void billLostFocus();
    bool gtxtKeyDown(int key);
    void medgridKeyDown(int key);
    void medgridChoose();
    void taxLostFocus();
    bool taxValidate();
    void deleteRowAsked();
    // Shows a stored return (read-only: DELETE removes it, REFRESH leaves it).
    void showStoredReturn(qint64 retno);

    ReturnLine lineAt(int r) const;
    QList<ReturnLine> gridLines() const;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildControls();
    void setupGrids();
    void writeNextNumber();
    void clearForm();
    void refresh();
    void fillSuppliers();
    void fillSavedReturns();
    bool cellEntry(int r, int c);
    void showPick();
    void hidePick();
    void returnQtyEnter();
    void reasonEnter();
    void recomputeTotal();
    // What line r debits: its rate x returned quantity, within what the bill
    // was paid for it (debitsOf).
    double lineDebit(int r) const;
    void moveAndSelect(int r, int c);
    void saveReturn();
    void deleteReturn();
    // Whether a line of the return holds a medicine.
    bool hasLines() const;
    // Empties the return's lines and their total.
    void clearLines();
    // The lines came from the bill m_pickBill: a change of the bill (or of
    // the supplier, away from that bill) asks first; Yes clears the lines.
    bool linesMayGo();

    QLineEdit *m_text2 = nullptr;
    QLineEdit *m_medt = nullptr;
    QComboBox *m_supplier = nullptr;
    QComboBox *m_bill = nullptr;
    QGroupBox *m_frame4 = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    ui::FlexGrid *m_pick = nullptr;
    ui::GridCellEditor *m_editor = nullptr;
    QLabel *m_grdamt = nullptr;
    QLineEdit *m_text1[2] = {};
    QPushButton *m_cmd[4] = {};
    QComboBox *m_saved = nullptr;
    bool m_comboShift = false;
    qint64 m_shownReturn = 0; // the stored return on show, 0 for a new one
    // The last save or delete, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("KELTO-TARVELHA")};
    // Goes on as after the delete of the return shown.
    void deletedReturn();
    doccore::Fingerprint m_shownFingerprint; // that return as it was loaded: DELETE deletes it and no other
    // The bill whose lines the pick grid holds, and so the bill every line
    // of the return was picked from; the supplier box's text then.
    QString m_pickBill;
    QString m_pickSupplier;
    // The rates of the pick grid's lines as the bill stores them (the grid
    // shows them rounded to the paisa): a chosen line carries its own.
    QList<double> m_pickRates;
};

} // namespace stock
