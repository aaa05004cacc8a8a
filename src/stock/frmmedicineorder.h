#pragma once
// The medicine order window (`frmMedicineOrder`, "Medicine Order Details"):
// orders of medicines to suppliers under order numbers the user types; a
// new order is keyed line by line and saved (and may be printed at once), a
// stored one is shown for reading.

#include "platform/docoutcome.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/medicinepicklist.h"
#include "report/report.h"
#include "stock/medicineordercore.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace ui {
class FlexGrid;
}

namespace stock {

class frmMedicineOrder : public ui::Form {
    Q_OBJECT
public:
    frmMedicineOrder();
    ~frmMedicineOrder() override;

    void formLoad() override;

    QComboBox *cmbOrderNo() const { return m_orderNo; }
    QLineEdit *medt() const { return m_medt; }
    QComboBox *cmbSuppliers() const { return m_suppliers; }
    ui::FlexGrid *msfl() const { return m_grid; }
    QLineEdit *GTxt() const;
    QTreeView *lvwDB() const;
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    ui::MedicinePickList *pickList() const { return m_pick; }

    // ---- handlers (public so that tests can drive them)
    void orderNoGotFocus();
    bool orderNoValidate();
    void cmdClick(int index);
    bool gtxtKeyDown(int key);
    void deleteRowAsked();

    MedicineOrder orderFromWindow() const;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildControls();
    void setupGrid();
    void clearForm();
    void fillOrderNumbers();
    void fillSuppliers(const QStringList &names);
    bool cellEntry(int r, int c);
    void nameEnter();
    void qtyEnter();
    void f1List();
    void saveOrderClicked();
    // What the window does after its own save of the order orderNo, and
    // after one the server stored after all.
    void savedOrder(const QString &orderNo);
    void printOrder(const QString &orderNo);

    QComboBox *m_orderNo = nullptr;
    QLineEdit *m_medt = nullptr;
    QComboBox *m_suppliers = nullptr;
    QGroupBox *m_frame = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    ui::GridCellEditor *m_editor = nullptr;
    ui::MedicinePickList *m_pick = nullptr;
    QPushButton *m_cmd[2] = {};
    report::ReportControl m_cr;
    // The last save, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Assitance-Tarvela")};
};

} // namespace stock
