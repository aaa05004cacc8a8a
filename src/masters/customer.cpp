/*
 * Builds the customer window on top of PartyRecordForm: it adds a doctor flag and a customer type
 * to the shared name, address, phone, fax and opening balance boxes. The base form is given its
 * wording and options by customerSetup(), and reaches the stored customers through the overrides
 * here, which pass names, rows, saves and deletions on to CustomerTable. A stored row comes in
 * through fillFromRow(), and saveCommand() gathers the same boxes into a CustomerInput. The text
 * boxes are known by number alone, so the layout, the prompts, the filling and the saving must
 * agree on it: 0 address, 1 phone, 2 fax, 3 opening balance.
 */
#include "masters/customer.h"

#include <QComboBox>
#include <QGroupBox>

#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace masters {

namespace {
const QString kCheckTitle = QStringLiteral("KELTO-TARVELHA");

PartyRecordForm::Setup customerSetup()
{
    PartyRecordForm::Setup s;
    // The address is not counted here: it is text box 0, and these three lines are text boxes 1 to
    // 3.
    s.lineCount = 3; // phone, fax, opening balance
    s.treeRoot = QStringLiteral("customer's INFO");
    s.keyPrefix = QStringLiteral("C");
    s.nameEmpty = QStringLiteral("Customer Name Can not be Empty");
    s.deleteQuestion = QStringLiteral("Do you want to Delete the customer ");
    s.noun = QStringLiteral("customer");
    s.clearAfterDelete = false;
    s.goneRefreshesTree = true;
    return s;
}
} // namespace

customer::customer() : PartyRecordForm(QStringLiteral("customer"), customerSetup())
{
    setWindowTitle(QStringLiteral("Customer Informations"));
    setPlaceOverAlerts(true);
    // Wide enough to show a long stored name in the name box and the tree.
    resize(ui::twips(10500), ui::twips(5400));

    auto *left = new QWidget(this);
    createPartyBoxes(left);
    m_doctor = new QComboBox(left);
    m_doctor->setObjectName(QStringLiteral("Combo2"));
    m_doctor->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    m_type = new QComboBox(left);
    m_type->setObjectName(QStringLiteral("Combo3_0"));
    m_type->addItems({QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                      QStringLiteral("VOSK")});
    // Adding items to an empty combo box selects the first one; -1 undoes that, so the user has to
    // choose a type. typeValidate() and saveCommand() both refuse an index below 0.
    m_type->setCurrentIndex(-1);

    // The order here is both the order on the window and, through the loop below, the field order.
    // It is not the numeric order of the text boxes: the doctor flag stands between box 2 and box
    // 3.
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("Customer Name "), nameBox()}, {QStringLiteral("Address"), textBox(0)},
        {QStringLiteral("Phone No."), textBox(1)},     {QStringLiteral("Fax No."), textBox(2)},
        {QStringLiteral("Doctor ?"), m_doctor},        {QStringLiteral("Opening Balance"), textBox(3)},
        {QStringLiteral("Customer Type"), m_type}};
    layFieldRows(left, rows);
    layOutWindow(left, createTreeBox(QStringLiteral("Customer List"), this));

    QList<QWidget *> fields;
    for (const auto &row : rows)
        fields << row.second;
    setFieldOrder(fields);
    setKeyPreview([](QWidget *, QKeyEvent *e) { return ui::keys::dropApostrophe(e); });

    onValidate(m_type, [this] { return typeValidate(); });
    // One prompt for each text box, in the order of their numbers 0 to 3.
    watchPartyBoxes({QStringLiteral("Enter the Address"), QStringLiteral("Enter the Phone No."),
                     QStringLiteral("Enter the Fax No."), QStringLiteral("Enter the Opening Balance")});
}

QStringList customer::storedNames() { return CustomerTable::names(); }

std::optional<QVariantMap> customer::findRow(const QString &name) { return CustomerTable::find(name); }

void customer::clearOwnFields() { m_doctor->setCurrentIndex(0); }

void customer::fillFromRow(const QVariantMap &r)
{
    // Runs fn only for a column that has a value. A null column, or one the row does not hold,
    // leaves its box as it was.
    auto put = [&r](const char *col, const std::function<void(const QVariant &)> &fn) {
        const QVariant v = r.value(QLatin1String(col));
        if (!v.isNull())
            fn(v);
    };
    put("address", [this](const QVariant &v) { setText(0, v.toString()); });
    put("phone", [this](const QVariant &v) { setText(1, v.toString()); });
    put("fax", [this](const QVariant &v) { setText(2, v.toString()); });
    put("isdoc", [this](const QVariant &v) {
        // MatchFixedString ignores case, so a stored "YES" selects "Yes"; a text that is not in
        // the list gives -1 and leaves the choice alone.
        const int i = m_doctor->findText(v.toString(), Qt::MatchFixedString);
        if (i >= 0)
            m_doctor->setCurrentIndex(i);
    });
    put("opbal", [this](const QVariant &v) { setText(3, util::amount(v.toDouble())); });
    put("custype", [this](const QVariant &v) {
        const int i = m_type->findText(v.toString(), Qt::MatchFixedString);
        if (i >= 0)
            m_type->setCurrentIndex(i);
    });
}

bool customer::typeValidate()
{
    if (m_type->currentIndex() < 0) {
        ui::msg(QStringLiteral("Customer Type Can not be Empty"), kCheckTitle, ui::Icon::Critical);
        return false;
    }
    return true;
}

void customer::saveCommand()
{
    // Checked here as well, so that saving does not depend on the type box's own validation having
    // run.
    if (m_type->currentIndex() < 0) {
        ui::msg(QStringLiteral("Please fill in customer type"), QStringLiteral("KELTO-TARVELA"), ui::Icon::Critical);
        focusTo(m_type);
        return;
    }
    CustomerInput in;
    in.name = nameBox()->currentText().toUpper();
    in.address = text(0);
    in.phone = util::val(text(1));
    in.fax = util::val(text(2));
    in.isdoc = m_doctor->currentText();
    in.opbal = util::val(text(3));
    in.custype = m_type->currentText();
    // Filled inside the lambda, so it is read only after savedOnce() has returned true.
    CustomerSaveResult r;
    if (!savedOnce(QStringLiteral("the customer ") + in.name, [&] { r = CustomerTable::save(in); }))
        return;
    if (r.kind == CustomerSaveResult::Busy) {
        ui::msg(QStringLiteral("Busy! Try again"));
        return;
    }
    // The tree is filled again so that it shows the customer just saved.
    ui::guarded([this] { fillNameTree(); });
    focusTo(nameBox());
}

// Returns the reason the customer was kept, or an empty string when there is none; a customer that
// was not found counts the same as one deleted.
QString customer::removeRecord(const QString &name)
{
    switch (CustomerTable::remove(name)) {
    case CustomerTable::DeleteResult::HasSales:
        return QStringLiteral("Sales Invoice Exits for the selected Customer. Can not Delete");
    case CustomerTable::DeleteResult::HasReceipts:
        return QStringLiteral("Receipts Exits for the selected Customer. Can not Delete");
    case CustomerTable::DeleteResult::Deleted:
    case CustomerTable::DeleteResult::NotFound:
        break;
    }
    return QString();
}

} // namespace masters
