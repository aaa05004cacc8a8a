#pragma once
// The purchase bill windows: one supplier's bill entered line by line
// through the grid's cell editor, saved, shown, updated, deleted and printed.
// One window class serves the three bills; its Variant says which:
// `purchbill` ("Purchase Bill Information", with excise duty),
// `purchbill2` ("Purchase bill", the wholesale rate with a discount on it)
// and `purbill3` ("Purchbill", without excise).

#include <QPointer>

#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/medicinepicklist.h"
#include "report/report.h"
#include "purchase/billcore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace ui {
class FlexGrid;
}

namespace purchase {

class purchbill : public ui::Form {
    Q_OBJECT
public:
    explicit purchbill(const Variant &variant = Variant::excise());
    ~purchbill() override;

    const Variant &variant() const { return m_variant; }

    void formLoad() override;

    // ---- controls (named as the window's design names them)
    QLineEdit *Text3() const { return m_text3; }
    QLineEdit *medt() const { return m_medt; }
    QComboBox *Combo1() const { return m_combo1; }
    QLineEdit *Text2() const { return m_text2; }
    ui::FlexGrid *msfl() const { return m_grid; }
    QLineEdit *GTxt() const;
    QTreeView *LvwDB() const;
    QLineEdit *Text1(int i) const { return m_text1[i]; }
    QLineEdit *Text4() const { return m_text4; }
    QLineEdit *Text5() const { return m_text5; }
    QLineEdit *Text6() const { return m_text6; }
    QLineEdit *Text7() const { return m_text7; }
    QComboBox *cmbPurchaseType() const { return m_type; }
    QLabel *grdamt() const { return m_grdamt; }
    QPushButton *cmd(int i) const { return m_cmd[i]; }
    QPushButton *cmdprint() const { return m_print; }
    ui::GridCellEditor *cellEditor() const { return m_editor; }
    ui::MedicinePickList *pickList() const { return m_pick; }

    // ---- procedures and handlers (public so that tests can drive them)
    void clearForm();
    void cmdClick(int index);
    void printClick();
    void text3GotFocus() { clearForm(); }
    void text3LostFocus();
    void medtLostFocus();
    void text2LostFocus();
    void text4LostFocus();
    void text6LostFocus();
    void text7LostFocus();
    void text1LostFocus(int index);
    // The bill number the box holds, or nullopt (with a message) when its
    // text is not a whole number.
    std::optional<qint64> typedBillNumber();
    // The keys of the cell editor, as GTxt_KeyDown handles them.
    bool gtxtKeyDown(int key);
    void gtxtAfterKey(int key);
    // The line entry's state: a new bill (the DELETE state the column-1 rule reads).
    bool entryMode() const { return m_entryMode; }

    // The bill as the window holds it (lines 1 to the last).
    BillLine lineAt(int r) const;
    QList<BillLine> gridLines() const;
    Bill billFromWindow() const;

private:
    void buildControls();
    void setupEditor();
    void fillSuppliers();
    void writeNextNumber();
    bool cellEntry(int r, int c);
    void afterPlace(int r, int c);
    void computeAmount();
    void commit(const QString &pattern);
    void nameLookup();
    void batchEnter();
    void expiryEnter();
    void f1List();
    // The medicine of a line is not in `product`: the new-medicine question.
    void askNewMedicine(int r);
    // After the medicine of a line (the bills other than the excise bill):
    // column 1 takes the editor's text and the editor goes on to column 3.
    void moveOnFromName(int r);
    bool lineCheck(int r);
    void recomputeFooter();
    // The footer's amounts as the boxes hold them.
    Footer footerFromBoxes() const;
    void workOutTotals();
    // The footer box a refusal names (Refusal.col, a FooterBox), or nullptr.
    QLineEdit *footerBox(int box) const;
    // Shows a line check's refusal and puts the editor on its cell (a
    // footer refusal: the cursor in its box).
    void showLineRefusal(const Refusal &r);
    // Shows why a save or update did not go through; true when it did.
    bool saved(const purchase::SaveResult &res, bool showNextNumber);
    void saveBill();
    void updateBill();
    void deleteBill();
    // What the window does after its own save, update or delete of bill n
    // (flagged: the update carried sold quantities), and after one the
    // server stored after all.
    void savedBill(const SaveResult &res);
    void updatedBill(qint64 n, const BillFingerprint &stored, bool flagged);
    void deletedBill(qint64 n);
    // Says that the bill shown was changed or deleted on another
    // workstation since, and sends the cursor to SHOW.
    void changedElsewhere();
    // Says that the number of the new bill this window holds was saved on
    // another workstation meanwhile (an UPDATE's Busy with res.taken), shows
    // the next free number and sends the cursor to SAVE.
    void numberTaken(const SaveResult &res);
    // The print question after a save: Yes prints, No closes the window and
    // opens the payments window. Returns false when the window was closed.
    bool offerPrint(qint64 billno);
    void printBill(qint64 billno);

    QLineEdit *m_text3 = nullptr;
    QLineEdit *m_medt = nullptr;
    QComboBox *m_combo1 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QGroupBox *m_frame = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    ui::GridCellEditor *m_editor = nullptr;
    ui::MedicinePickList *m_pick = nullptr;
    QLineEdit *m_text1[4] = {};
    QLineEdit *m_text4 = nullptr;
    QLineEdit *m_text5 = nullptr;
    QLineEdit *m_text6 = nullptr;
    QLineEdit *m_text7 = nullptr;
    QComboBox *m_type = nullptr;
    QLabel *m_grdamt = nullptr;
    QPushButton *m_cmd[6] = {};
    QPushButton *m_print = nullptr;
    report::ReportControl m_cr1;
    bool m_entryMode = true;
    Variant m_variant;
    // The reference number of a shown bill as it is stored (the bill without
    // excise shows a number with two decimals; an update writes it back as stored).
    QString m_loadedRefno;
    bool m_hasLoadedRefno = false;
    // The stored bill this window shows (SHOW loaded it, or the window has
    // just saved it), as it was then: UPDATE replaces and DELETE deletes that
    // bill and no other.
    // A number that SHOW found free is held with an empty fingerprint: an
    // UPDATE stores the window's bill as a new one under it while it is
    // still free (a bill another workstation stored there meanwhile is
    // theirs: UPDATE says so and SAVE stores this one under the next
    // number), while a DELETE names the bill by its number alone, as it
    // does any number not shown.
    // The bill this window deleted is held as doccore::deletedHere(): gone,
    // unless another workstation has stored a bill under its number since.
    struct Loaded {
        qint64 billno = 0;
        BillFingerprint fingerprint;
    };
    std::optional<Loaded> m_loaded;
    // The last save, update or delete, when the server did not tell whether it stored it.
    doccore::LostWrite m_lost{this, QStringLiteral("Assitance-Tarvela")};
    // The fingerprint UPDATE and DELETE expect for bill n: the loaded one, or none.
    BillFingerprint expectedFingerprint(qint64 n) const;
};

} // namespace purchase
