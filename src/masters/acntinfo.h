#pragma once
// The account heads window `ACNTINFO`: bank, cash and expense accounts,
// looked up when the type box is entered, with their tree grouped by type.

#include "masters/masterrecordform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace masters {

class ACNTINFO : public MasterRecordForm {
    Q_OBJECT
public:
    ACNTINFO();

    void formLoad() override;

    void fillAccountTree();
    // The lookup when the type box gets the focus.
    void typeGotFocus();
    void closingGotFocus();

    QComboBox *nameBox() const { return m_name; }
    QComboBox *typeBox() const { return m_type; }
    QLineEdit *dateBox() const { return m_date; }
    QLineEdit *openingBox() const { return m_opbal; }
    QLineEdit *closingBox() const { return m_clbal; }
    QPlainTextEdit *remarksBox() const { return m_remarks; }

protected:
    void refreshCommand() override;
    void saveCommand() override;
    void loadFromTree(QTreeWidgetItem *node) override;

private:
    void fillFromRow(const QVariantMap &row);

    QComboBox *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_opbal = nullptr;
    QLineEdit *m_clbal = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
};

} // namespace masters
