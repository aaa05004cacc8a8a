#pragma once
// The customer master window `customer`: the stored name looked up when the
// name box is left, address, phone, fax, doctor flag, opening balance and
// type, and the tree of all customers.

#include "masters/masterrecordform.h"

class QComboBox;

namespace masters {

class customer : public PartyRecordForm {
    Q_OBJECT
public:
    customer();

    bool typeValidate();

    QComboBox *doctorBox() const { return m_doctor; }
    QComboBox *typeBox() const { return m_type; }

protected:
    void saveCommand() override;

    QStringList storedNames() override;
    std::optional<QVariantMap> findRow(const QString &name) override;
    void fillFromRow(const QVariantMap &row) override;
    QString removeRecord(const QString &name) override;
    void clearOwnFields() override;

private:
    QComboBox *m_doctor = nullptr;
    QComboBox *m_type = nullptr;
};

} // namespace masters
