#pragma once
// The supplier master window `supplier`: the name looked up when the name
// box is left, address, licence, phone, fax, tax numbers and opening
// balance, and the tree of all suppliers.

#include "masters/masterrecordform.h"

namespace masters {

class supplier : public PartyRecordForm {
    Q_OBJECT
public:
    supplier();

    void nameGotFocus() override;

protected:
    void saveCommand() override;

    QStringList storedNames() override;
    std::optional<QVariantMap> findRow(const QString &name) override;
    void fillFromRow(const QVariantMap &row) override;
    QString removeRecord(const QString &name) override;
};

} // namespace masters
