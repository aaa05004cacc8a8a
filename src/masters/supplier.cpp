#include "masters/supplier.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>

#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/statushint.h"

namespace masters {

namespace {
const int kMaxName = 50;
const char *const kColumns[7] = {"address", "licno", "phone", "fax", "cstno", "kstno", "opbal"};

PartyRecordForm::Setup supplierSetup()
{
    PartyRecordForm::Setup s;
    s.lineCount = 6; // licence, phone, fax, CST, KST, opening balance
    s.treeRoot = QStringLiteral("supplier's INFO");
    s.keyPrefix = QStringLiteral("S");
    s.nameEmpty = QStringLiteral("Supplier Name Can not be Empty");
    s.deleteQuestion = QStringLiteral("Do you want to Delete the supplier ");
    s.noun = QStringLiteral("supplier");
    s.clearAfterDelete = true;
    s.goneRefreshesTree = false;
    return s;
}

// The stored name a typed one stands for. A name stored with blanks around it
// (an older file's) is kept as it is; otherwise the name goes without them,
// so that no new supplier is stored with blanks that the lists and reports
// drop when they select by the name, and " ACME" is the stored ACME.
QString storedName(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed == typed || SupplierTable::find(typed))
        return typed;
    return trimmed;
}
} // namespace

supplier::supplier() : PartyRecordForm(QStringLiteral("supplier"), supplierSetup())
{
    setWindowTitle(QStringLiteral("Supplier Informations"));
    setPlaceOverAlerts(true);
    // Wide enough to show a long stored name in the name box and the tree.
    resize(ui::twips(10500), ui::twips(5400));

    auto *frame2 = new QFrame(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    createPartyBoxes(frame2);
    const QStringList labels = {QStringLiteral("Suppler Name "), QStringLiteral("Address"),
                                QStringLiteral("Licence No."),   QStringLiteral("Phone No."),
                                QStringLiteral("Fax No."),       QStringLiteral("CST No."),
                                QStringLiteral("JST No."),       QStringLiteral("Opening Balance")};
    QList<QWidget *> boxes = {nameBox()};
    QList<QPair<QString, QWidget *>> rows = {{labels[0], nameBox()}};
    for (int i = 0; i < 7; ++i) {
        boxes << textBox(i);
        rows.append({labels[i + 1], textBox(i)});
    }
    // The opening balance box is half the width of the others.
    layFieldRows(frame2, rows, textBox(6));

    auto *frame1 = createTreeBox(QStringLiteral("Supplier Help"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    layOutWindow(frame2, frame1)->setObjectName(QStringLiteral("Frame3"));

    setFieldOrder(boxes);
    setKeyPreview([this](QWidget *target, QKeyEvent *e) -> ui::KeyResult {
        if (ui::keys::dropApostrophe(e).kind == ui::KeyResult::Drop)
            return ui::KeyResult::drop();
        if (target == nameBox() && ui::keys::refuseAtLength(e, nameBox()->currentText(), kMaxName))
            return ui::KeyResult::drop();
        return ui::KeyResult::pass();
    });

    watchPartyBoxes({QStringLiteral("Enter the Address"), QStringLiteral("Enter the Licence No."),
                     QStringLiteral("Enter the Phone No."), QStringLiteral("Enter the Fax No."),
                     QStringLiteral("Enter the CST No."), QStringLiteral("Enter the KST No."),
                     QStringLiteral("Enter the Opening Balance")});
}

QStringList supplier::storedNames() { return SupplierTable::names(); }

std::optional<QVariantMap> supplier::findRow(const QString &name) { return SupplierTable::find(storedName(name)); }

void supplier::nameGotFocus()
{
    PartyRecordForm::nameGotFocus();
    ui::setStatusHint(QStringLiteral("Enter or Pick the supplier Name."));
}

void supplier::fillFromRow(const QVariantMap &r)
{
    for (int i = 0; i < 7; ++i) {
        const QVariant v = r.value(QLatin1String(kColumns[i]));
        if (!v.isNull())
            setText(i, v.toString()); // the opening balance unformatted until its box is left
    }
}

void supplier::saveCommand()
{
    const QString supname = storedName(nameBox()->currentText().toUpper());
    const bool done = savedOnce(QStringLiteral("the supplier ") + supname, [&] {
        SupplierInput in;
        in.supname = supname;
        in.address = text(0);
        in.licno = text(1);
        in.phone = text(2);
        in.fax = text(3);
        in.cstno = text(4);
        in.kstno = text(5);
        in.opbal = util::val(text(6));
        SupplierTable::save(in);
    });
    if (done && ui::guarded([this] { fillNameTree(); }))
        focusTo(nameBox());
}

QString supplier::removeRecord(const QString &name)
{
    switch (SupplierTable::remove(storedName(name))) {
    case SupplierTable::DeleteResult::HasBills:
        return QStringLiteral("Purchase Bill Exits for the selected Supplier. Can not Delete");
    case SupplierTable::DeleteResult::HasPayments:
        return QStringLiteral("Payments Exits for the selected Supplier. Can not Delete");
    case SupplierTable::DeleteResult::Deleted:
    case SupplierTable::DeleteResult::NotFound:
        break;
    }
    return QString();
}

} // namespace masters
