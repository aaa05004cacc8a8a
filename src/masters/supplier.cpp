#include "masters/supplier.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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
const int kMaxName = 50;
const char *const kColumns[7] = {"address", "licno", "phone", "fax", "cstno", "kstno", "opbal"};
} // namespace

supplier::supplier() : MasterRecordForm(QStringLiteral("supplier"))
{
    setWindowTitle(QStringLiteral("Supplier Informations"));
    setPlaceOverAlerts(true);
    // Wide enough to show a long stored name in the name box and the tree.
    resize(ui::twips(10500), ui::twips(5400));

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *frame2 = new QFrame(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto *grid = new QGridLayout(frame2);

    m_name = new QComboBox(frame2);
    m_name->setObjectName(QStringLiteral("Combo1"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setCompleter(nullptr); // the box completes nothing as it is typed
    keepLayoutWidth(m_name);
    m_address = new QPlainTextEdit(frame2);
    m_address->setObjectName(QStringLiteral("Text1_0"));
    m_address->setTabChangesFocus(true);
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 12);
    for (int i = 0; i < 6; ++i) {
        m_line[i] = new QLineEdit(frame2);
        m_line[i]->setObjectName(QStringLiteral("Text1_%1").arg(i + 1));
    }
    const QStringList labels = {QStringLiteral("Suppler Name "), QStringLiteral("Address"),
                                QStringLiteral("Licence No."),   QStringLiteral("Phone No."),
                                QStringLiteral("Fax No."),       QStringLiteral("CST No."),
                                QStringLiteral("JST No."),       QStringLiteral("Opening Balance")};
    QList<QWidget *> boxes = {m_name, m_address};
    for (QLineEdit *l : m_line)
        boxes << l;
    for (int i = 0; i < boxes.size(); ++i) {
        // Labels stand level with their boxes; the three-line address box's at its first line.
        auto *label = new QLabel(labels[i], frame2);
        if (boxes[i] == m_address) {
            label->setContentsMargins(0, 4, 0, 0);
            grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
        } else {
            grid->addWidget(label, i, 0, Qt::AlignVCenter | Qt::AlignLeft);
        }
        if (i == 7) {
            // The opening balance box is half the width of the others.
            auto *half = new QHBoxLayout;
            half->addWidget(boxes[i], 1);
            half->addStretch(1);
            grid->addLayout(half, i, 1);
        } else {
            grid->addWidget(boxes[i], i, 1);
        }
    }
    top->addWidget(frame2, 1);

    auto *frame1 = new QGroupBox(QStringLiteral("Supplier Help"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto *fl = new QVBoxLayout(frame1);
    fl->addWidget(createTree(frame1));
    top->addWidget(frame1, 1);
    outer->addLayout(top);

    auto *frame3 = new QFrame(this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame3->setFrameShape(QFrame::StyledPanel);
    auto *bl = new QVBoxLayout(frame3);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(createButtonRow(frame3));
    outer->addWidget(frame3);

    setKeyCombo(m_name);
    QList<QWidget *> order = boxes;
    order << cmd(Save) << cmd(Delete) << cmd(Exit) << cmd(Refresh) << tree();
    setTabOrderList(order);
    setEnterAsTabAll(true);
    setEnterAsTab(boxes);
    setKeyPreview([this](QWidget *target, QKeyEvent *e) -> ui::KeyResult {
        if (ui::keys::dropApostrophe(e).kind == ui::KeyResult::Drop)
            return ui::KeyResult::drop();
        const QString t = e->text();
        if (target == m_name && !t.isEmpty() && (t[0].isPrint() || t[0] == QLatin1Char('\b'))
            && m_name->currentText().trimmed().size() == kMaxName)
            return ui::KeyResult::drop();
        return ui::KeyResult::pass();
    });

    gotFocus(m_name, [this] { nameGotFocus(); });
    onValidate(m_name, [this] { return nameValidate(); });
    onLostFocus(m_name, [this] { nameLostFocus(); });

    const QStringList hints = {QStringLiteral("Enter the Address"),   QStringLiteral("Enter the Licence No."),
                               QStringLiteral("Enter the Phone No."), QStringLiteral("Enter the Fax No."),
                               QStringLiteral("Enter the CST No."),   QStringLiteral("Enter the KST No."),
                               QStringLiteral("Enter the Opening Balance")};
    gotFocus(m_address, [this, hints] {
        m_address->selectAll();
        ui::setStatusHint(hints[0]);
    });
    onLostFocus(m_address, [this] { m_address->setPlainText(util::properCase(m_address->toPlainText())); });
    for (int i = 0; i < 6; ++i) {
        QLineEdit *t = m_line[i];
        const QString hint = hints[i + 1];
        gotFocus(t, [t, hint] {
            t->selectAll();
            ui::setStatusHint(hint);
        });
        if (i < 5)
            onLostFocus(t, [t] { t->setText(util::properCase(t->text())); });
        else
            onLostFocus(t, [t] { t->setText(util::amount(util::val(t->text()))); });
    }
}

QWidget *supplier::textBox(int i) const
{
    if (i == 0)
        return m_address;
    return (i >= 1 && i <= 6) ? m_line[i - 1] : nullptr;
}

QString supplier::text(int i) const
{
    if (i == 0)
        return m_address->toPlainText();
    return (i >= 1 && i <= 6) ? m_line[i - 1]->text() : QString();
}

void supplier::setText(int i, const QString &t)
{
    if (i == 0)
        m_address->setPlainText(t);
    else if (i >= 1 && i <= 6)
        m_line[i - 1]->setText(t);
}

void supplier::showError(const QString &description)
{
    ui::msg(description, QStringLiteral("Assitance-Tarvela"), ui::Icon::Exclamation);
}

void supplier::formLoad()
{
    disableSaveDelete();
    try {
        fillSupplierTree();
        fillList(m_name, SupplierTable::names(), true);
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    m_name->setFocus();
}

void supplier::clearForm()
{
    for (int i = 0; i < 7; ++i)
        setText(i, QString());
    try {
        fillList(m_name, SupplierTable::names(), true);
    } catch (const db::DbError &e) {
        showError(e.description());
    }
    disableSaveDelete();
}

void supplier::fillSupplierTree()
{
    clearTree();
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("r1"), QStringLiteral("supplier's INFO"));
    QTreeWidgetItem *last = root;
    const QStringList names = SupplierTable::names();
    for (int i = 0; i < names.size(); ++i)
        last = addNode(root, QStringLiteral("S%1").arg(i + 1), names[i]);
    tree()->scrollToItem(last);
}

void supplier::nameGotFocus()
{
    clearForm();
    ui::setStatusHint(QStringLiteral("Enter or Pick the supplier Name."));
}

bool supplier::nameValidate()
{
    if (m_name->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Supplier Name Can not be Empty"), kCheckTitle, ui::Icon::Critical);
        return false;
    }
    return true;
}

void supplier::nameLostFocus()
{
    if (m_name->currentText().trimmed().isEmpty())
        return;
    m_name->setEditText(m_name->currentText().toUpper());
    m_name->lineEdit()->setCursorPosition(0); // a long name is read from its start
    std::optional<QVariantMap> row;
    try {
        row = SupplierTable::find(m_name->currentText());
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

void supplier::fillFromRow(const QVariantMap &r)
{
    for (int i = 0; i < 7; ++i) {
        const QVariant v = r.value(QLatin1String(kColumns[i]));
        if (!v.isNull())
            setText(i, v.toString()); // the opening balance unformatted until its box is left
    }
}

void supplier::refreshCommand()
{
    clearForm();
    focusTo(m_name);
}

void supplier::saveCommand()
{
    SupplierInput in;
    in.supname = m_name->currentText().toUpper();
    in.address = text(0);
    in.licno = text(1);
    in.phone = text(2);
    in.fax = text(3);
    in.cstno = text(4);
    in.kstno = text(5);
    in.opbal = util::val(text(6));
    try {
        SupplierTable::save(in);
        fillSupplierTree();
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    focusTo(m_name);
}

void supplier::deleteCommand()
{
    const QString name = m_name->currentText();
    if (ui::msg(QStringLiteral("Do you want to Delete the supplier ") + name + QLatin1Char(' '),
                QStringLiteral("Delete"), ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        clearForm();
        focusTo(m_name);
        return;
    }
    try {
        switch (SupplierTable::remove(name)) {
        case SupplierTable::DeleteResult::HasBills:
            ui::msg(QStringLiteral("Purchase Bill Exits for the selected Supplier. Can not Delete"), kRefuseTitle,
                    ui::Icon::Critical);
            break;
        case SupplierTable::DeleteResult::HasPayments:
            ui::msg(QStringLiteral("Payments Exits for the selected Supplier. Can not Delete"), kRefuseTitle,
                    ui::Icon::Critical);
            break;
        case SupplierTable::DeleteResult::Deleted:
        case SupplierTable::DeleteResult::NotFound:
            // The tree no longer offers a supplier that is gone.
            fillSupplierTree();
            break;
        }
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    clearForm();
    focusTo(m_name);
}

void supplier::loadFromTree(QTreeWidgetItem *node)
{
    // The boxes of the supplier shown before are emptied first, so that none
    // of its values is saved into the one being loaded.
    for (int i = 0; i < 7; ++i)
        setText(i, QString());
    m_name->setEditText(node->text(0));
    m_name->lineEdit()->setCursorPosition(0);
    std::optional<QVariantMap> row;
    try {
        row = SupplierTable::find(node->text(0));
    } catch (const db::DbError &e) {
        showError(e.description());
        return;
    }
    if (row) {
        fillFromRow(*row);
        setSaveDelete(true, true);
    } else {
        // Deleted since the tree was filled: the name stands as a new supplier.
        setSaveDelete(true, false);
    }
    focusTo(m_address);
}

} // namespace masters
