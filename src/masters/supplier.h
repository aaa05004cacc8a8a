#pragma once
// The supplier master window `supplier`: the name looked up when the name
// box is left, address, licence, phone, fax, tax numbers and opening
// balance, and the tree of all suppliers.

#include "masters/masterrecordform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace masters {

class supplier : public MasterRecordForm {
    Q_OBJECT
public:
    supplier();

    void formLoad() override;

    void clearForm();
    void fillSupplierTree();
    void nameGotFocus();
    bool nameValidate();
    void nameLostFocus();

    QComboBox *nameBox() const { return m_name; }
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
    QLineEdit *m_line[6] = {}; // Text1(1) .. Text1(6)
};

} // namespace masters
