#pragma once
// The customer master window `customer`: the stored name looked up when the
// name box is left, address, phone, fax, doctor flag, opening balance and
// type, and the tree of all customers.

#include "masters/masterrecordform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace masters {

class customer : public MasterRecordForm {
    Q_OBJECT
public:
    customer();

    void formLoad() override;

    // Handlers and procedures (public so that the flow can be driven step by step).
    void clearForm();
    void fillCustomerTree();
    void nameGotFocus() { clearForm(); }
    bool nameValidate();
    void nameLostFocus();
    bool typeValidate();

    QComboBox *nameBox() const { return m_name; }
    QComboBox *doctorBox() const { return m_doctor; }
    QComboBox *typeBox() const { return m_type; }
    QWidget *textBox(int i) const;
    QString text(int i) const;
    void setText(int i, const QString &t);

protected:
    void refreshCommand() override;
    void saveCommand() override;
    void deleteCommand() override;
    void loadFromTree(QTreeWidgetItem *node) override;

private:
    void fillFromRow(const QVariantMap &row);
    void showError(const QString &description);

    QComboBox *m_name = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QLineEdit *m_line[3] = {}; // Text1(1) phone, Text1(2) fax, Text1(3) opening balance
    QComboBox *m_doctor = nullptr;
    QComboBox *m_type = nullptr;
};

} // namespace masters
