#pragma once
// The medicine master window `product`: code box looked up when it is left,
// the medicine's name, manufacturer, generic name, unit, reorder level and
// quantity and storage place; no record tree.

#include "masters/masterrecordform.h"

class QComboBox;
class QLineEdit;

namespace masters {

class product : public MasterRecordForm {
    Q_OBJECT
public:
    product();

    void formLoad() override;

    // The code the next entry into the code box fills in and looks up (the
    // purchase bill's "new medicine" side door).
    void presetCode(const QString &code) { m_preset = code; }

    // Handlers (public so that the window's flow can be driven step by step).
    void codeGotFocus();
    void codeLostFocus();
    void nameGotFocus() { m_shiftDown = false; }
    void nameLostFocus();
    // The storage box shown for the code: the list for a new code, the text for a stored one.
    void storageSwitch(const QString &code);

    QComboBox *combo(int i) const { return m_combo[i]; }
    QLineEdit *text(int i) const { return m_text[i]; }
    QComboBox *cstor() const { return m_cstor; }
    QLineEdit *storeBox() const { return m_store; }
    // True while the code shown names no stored medicine (a new one).
    bool holdsNewMedicine() const { return m_isNew; }

protected:
    void refreshCommand() override;
    void saveCommand() override;
    void deleteCommand() override;

private:
    void fillUnits();
    // Looks the code up: fills the boxes of a stored medicine, shows the
    // storage box that goes with the answer and sets SAVE and DELETE.
    void lookupCode();
    // The text box of a stored medicine's storage, or the list of a new one.
    void showStorage(bool stored);

    QComboBox *m_combo[5] = {};
    QLineEdit *m_text[2] = {};
    QComboBox *m_cstor = nullptr;
    QLineEdit *m_store = nullptr;
    QString m_preset;
    bool m_shiftDown = false;
    bool m_isNew = true;
};

} // namespace masters
