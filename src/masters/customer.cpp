#include "masters/customer.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/db.h"
#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/messages.h"
#include "platform/statushint.h"

namespace masters {

namespace {
const QString kCheckTitle = QStringLiteral("KELTO-TARVELHA");
const QString kRefuseTitle = QStringLiteral("Assistance");
} // namespace

customer::customer() : MasterRecordForm(QStringLiteral("customer"))
{
    setWindowTitle(QStringLiteral("Customer Informations"));
    setPlaceOverAlerts(true);
    // Wide enough to show a long stored name in the name box and the tree.
    resize(ui::twips(10500), ui::twips(5400));

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *left = new QWidget(this);
    auto *grid = new QGridLayout(left);

    m_name = new QComboBox(left);
    m_name->setObjectName(QStringLiteral("Combo1"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setCompleter(nullptr); // the box completes nothing as it is typed
    keepLayoutWidth(m_name);
    m_address = new QPlainTextEdit(left);
    m_address->setObjectName(QStringLiteral("Text1_0"));
    m_address->setTabChangesFocus(true);
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 12);
    for (int i = 0; i < 3; ++i) {
        m_line[i] = new QLineEdit(left);
        m_line[i]->setObjectName(QStringLiteral("Text1_%1").arg(i + 1));
    }
    m_doctor = new QComboBox(left);
    m_doctor->setObjectName(QStringLiteral("Combo2"));
    m_doctor->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    m_type = new QComboBox(left);
    m_type->setObjectName(QStringLiteral("Combo3_0"));
    m_type->addItems({QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                      QStringLiteral("VOSK")});
    m_type->setCurrentIndex(-1);

    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("Customer Name "), m_name}, {QStringLiteral("Address"), m_address},
        {QStringLiteral("Phone No."), m_line[0]},   {QStringLiteral("Fax No."), m_line[1]},
        {QStringLiteral("Doctor ?"), m_doctor},     {QStringLiteral("Opening Balance"), m_line[2]},
        {QStringLiteral("Customer Type"), m_type}};
    for (int i = 0; i < rows.size(); ++i) {
        // Labels stand level with their boxes; the multi-line box's at its first line.
        auto *label = new QLabel(rows[i].first, left);
        if (rows[i].second == m_address) {
            label->setContentsMargins(0, 4, 0, 0);
            grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
        } else {
            grid->addWidget(label, i, 0, Qt::AlignVCenter | Qt::AlignLeft);
        }
        grid->addWidget(rows[i].second, i, 1);
    }
    top->addWidget(left, 1);

    auto *listFrame = new QGroupBox(QStringLiteral("Customer List"), this);
    auto *ll = new QVBoxLayout(listFrame);
    ll->addWidget(createTree(listFrame));
    top->addWidget(listFrame, 1);
    outer->addLayout(top);

    auto *buttons = new QFrame(this);
    buttons->setFrameShape(QFrame::StyledPanel);
    auto *bl = new QVBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(createButtonRow(buttons));
    outer->addWidget(buttons);

    setKeyCombo(m_name);
    setTabOrderList({m_name, m_address, m_line[0], m_line[1], m_doctor, m_line[2], m_type, cmd(Save), cmd(Delete),
                     cmd(Exit), cmd(Refresh), tree()});
    setEnterAsTabAll(true);
    setEnterAsTab({m_name, m_address, m_line[0], m_line[1], m_doctor, m_line[2], m_type});
    setKeyPreview([](QWidget *, QKeyEvent *e) { return ui::keys::dropApostrophe(e); });

    gotFocus(m_name, [this] { nameGotFocus(); });
    onValidate(m_name, [this] { return nameValidate(); });
    onLostFocus(m_name, [this] { nameLostFocus(); });
    onValidate(m_type, [this] { return typeValidate(); });

    const QStringList hints = {QStringLiteral("Enter the Address"), QStringLiteral("Enter the Phone No."),
                               QStringLiteral("Enter the Fax No."), QStringLiteral("Enter the Opening Balance")};
    gotFocus(m_address, [this, hints] {
        m_address->selectAll();
        ui::setStatusHint(hints[0]);
    });
    onLostFocus(m_address, [this] { m_address->setPlainText(util::properCase(m_address->toPlainText())); });
    for (int i = 0; i < 3; ++i) {
        QLineEdit *t = m_line[i];
        const QString hint = hints[i + 1];
        gotFocus(t, [t, hint] {
            t->selectAll();
            ui::setStatusHint(hint);
        });
        if (i < 2)
            onLostFocus(t, [t] { t->setText(util::properCase(t->text())); });
        else
            onLostFocus(t, [t] { t->setText(util::amount(util::val(t->text()))); });
    }
}

QWidget *customer::textBox(int i) const
{
    if (i == 0)
        return m_address;
    return (i >= 1 && i <= 3) ? m_line[i - 1] : nullptr;
}

QString customer::text(int i) const
{
    if (i == 0)
        return m_address->toPlainText();
    return (i >= 1 && i <= 3) ? m_line[i - 1]->text() : QString();
}

void customer::setText(int i, const QString &t)
{
    if (i == 0)
        m_address->setPlainText(t);
    else if (i >= 1 && i <= 3)
        m_line[i - 1]->setText(t);
}

void customer::showError(const QString &description)
{
    ui::msg(description, QStringLiteral("Assitance-Tarvela"), ui::Icon::Exclamation);
}

void customer::formLoad()
{
    disableSaveDelete();
    try {
        fillCustomerTree();
        fillList(m_name, CustomerTable::names(), true);
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    m_name->setFocus();
}

void customer::clearForm()
{
    for (int i = 0; i < 4; ++i)
        setText(i, QString());
    m_doctor->setCurrentIndex(0);
    try {
        fillList(m_name, CustomerTable::names(), true);
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    disableSaveDelete();
}

void customer::fillCustomerTree()
{
    clearTree();
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("r1"), QStringLiteral("customer's INFO"));
    QTreeWidgetItem *last = root;
    const QStringList names = CustomerTable::names();
    for (int i = 0; i < names.size(); ++i)
        last = addNode(root, QStringLiteral("C%1").arg(i + 1), names[i]);
    tree()->scrollToItem(last);
}

bool customer::nameValidate()
{
    if (m_name->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Customer Name Can not be Empty"), kCheckTitle, ui::Icon::Critical);
        return false;
    }
    return true;
}

void customer::nameLostFocus()
{
    if (m_name->currentText().trimmed().isEmpty())
        return;
    m_name->setEditText(m_name->currentText().toUpper());
    m_name->lineEdit()->setCursorPosition(0); // a long name is read from its start
    std::optional<QVariantMap> row;
    try {
        row = CustomerTable::find(m_name->currentText());
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    if (!row) {
        setSaveDelete(true, false);
        return;
    }
    fillFromRow(*row);
    setSaveDelete(true, true);
}

void customer::fillFromRow(const QVariantMap &r)
{
    auto put = [&r](const char *col, const std::function<void(const QVariant &)> &fn) {
        const QVariant v = r.value(QLatin1String(col));
        if (!v.isNull())
            fn(v);
    };
    put("address", [this](const QVariant &v) { setText(0, v.toString()); });
    put("phone", [this](const QVariant &v) { setText(1, v.toString()); });
    put("fax", [this](const QVariant &v) { setText(2, v.toString()); });
    put("isdoc", [this](const QVariant &v) {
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

void customer::refreshCommand()
{
    clearForm();
    focusTo(m_name);
}

void customer::saveCommand()
{
    if (m_type->currentIndex() < 0) {
        ui::msg(QStringLiteral("Please fill in customer type"), QStringLiteral("KELTO-TARVELA"), ui::Icon::Critical);
        focusTo(m_type);
        return;
    }
    CustomerInput in;
    in.name = m_name->currentText().toUpper();
    in.address = text(0);
    in.phone = util::val(text(1));
    in.fax = util::val(text(2));
    in.isdoc = m_doctor->currentText();
    in.opbal = util::val(text(3));
    in.custype = m_type->currentText();
    CustomerSaveResult r;
    try {
        r = CustomerTable::save(in);
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    if (r.kind == CustomerSaveResult::Busy) {
        ui::msg(QStringLiteral("Busy! Try again"));
        return;
    }
    try {
        fillCustomerTree();
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    focusTo(m_name);
}

void customer::deleteCommand()
{
    const QString name = m_name->currentText();
    if (ui::msg(QStringLiteral("Do you want to Delete the customer ") + name + QLatin1Char(' '),
                QStringLiteral("Delete"), ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        focusTo(m_name);
        return;
    }
    try {
        switch (CustomerTable::remove(name)) {
        case CustomerTable::DeleteResult::HasSales:
            ui::msg(QStringLiteral("Sales Invoice Exits for the selected Customer. Can not Delete"), kRefuseTitle,
                    ui::Icon::Critical);
            break;
        case CustomerTable::DeleteResult::HasReceipts:
            ui::msg(QStringLiteral("Receipts Exits for the selected Customer. Can not Delete"), kRefuseTitle,
                    ui::Icon::Critical);
            break;
        case CustomerTable::DeleteResult::Deleted:
        case CustomerTable::DeleteResult::NotFound:
            // The tree no longer offers a customer that is gone.
            fillCustomerTree();
            break;
        }
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    focusTo(m_name);
}

void customer::loadFromTree(QTreeWidgetItem *node)
{
    // The fields of the customer shown before are emptied first, so that
    // none of its values is saved into the one being loaded.
    for (int i = 0; i < 4; ++i)
        setText(i, QString());
    m_doctor->setCurrentIndex(0);
    m_name->setEditText(node->text(0));
    m_name->lineEdit()->setCursorPosition(0);
    std::optional<QVariantMap> row;
    try {
        row = CustomerTable::find(node->text(0));
        if (!row) {
            // Deleted since the tree was filled: nothing to change or delete.
            disableSaveDelete();
            fillCustomerTree();
            return;
        }
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    fillFromRow(*row);
    setSaveDelete(true, true);
    focusTo(m_address);
}

} // namespace masters
