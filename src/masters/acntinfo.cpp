/*
 * Runs the entry window for account heads and keeps its boxes, its save and delete buttons and the
 * account tree in step with AccountTable. A name is typed or picked first; entering the type box
 * then looks it up, fills the other boxes from the stored row or prepares them for a new account,
 * and sets the buttons to match. From then on, whether delete is enabled tells a stored account
 * from a new one, and the closing balance logic relies on that. A save checks the date, writes the
 * record, then reloads names and tree and returns to the name box.
 */
#include "masters/acntinfo.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/docwindow.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace masters {

ACNTINFO::ACNTINFO() : MasterRecordForm(QStringLiteral("ACNTINFO"))
{
    setWindowTitle(QStringLiteral("Accounts Information"));
    setPlaceOverAlerts(true);
    resize(ui::twips(8400), ui::twips(5000));

    auto *left = new QWidget(this);
    m_name = createEntryCombo(left, QStringLiteral("Combo1_0"));
    m_type = new QComboBox(left);
    m_type->setObjectName(QStringLiteral("Combo1_1"));
    m_type->addItems({QStringLiteral("BANK"), QStringLiteral("CASH"), QStringLiteral("EXPENSE")});
    m_date = new QLineEdit(left);
    m_date->setObjectName(QStringLiteral("medt_0"));
    // The mask only holds the shape of the date. 31/02/2024 fits it and is refused later by
    // parseDmy in saveCommand.
    m_date->setInputMask(QStringLiteral("99/99/9999; "));
    m_date->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    m_opbal = new QLineEdit(left);
    m_opbal->setObjectName(QStringLiteral("Text1_0"));
    m_clbal = new QLineEdit(left);
    m_clbal->setObjectName(QStringLiteral("Text1_2"));
    // Not typed by hand: the figure comes from the stored row or is copied from the opening
    // balance.
    m_clbal->setReadOnly(true);
    ui::takeFiguresOnly(m_opbal, ui::kAmountDecimals);
    ui::takeFiguresOnly(m_clbal, ui::kAmountDecimals);
    m_remarks = createThreeLineBox(left, QStringLiteral("Text1_1"));

    layFieldRows(left, {{QStringLiteral("Account Name"), m_name},
                        {QStringLiteral("Account Type"), m_type},
                        {QStringLiteral("Created on"), m_date},
                        {QStringLiteral("Opening Balance"), m_opbal},
                        {QStringLiteral("Closing Balance"), m_clbal},
                        {QStringLiteral("Remarks"), m_remarks}});
    layOutWindow(left, createTree(this));

    setKeyCombo(m_name);
    // Enter in the remarks box moves on as well: it starts no new line.
    setFieldOrder({m_name, m_type, m_date, m_opbal, m_clbal, m_remarks});

    // Going back to the name switches the buttons off, so a changed name has to pass the lookup in
    // typeGotFocus before it can be saved or deleted.
    gotFocus(m_name, [this] { disableSaveDelete(); });
    gotFocus(m_type, [this] { typeGotFocus(); });
    gotFocus(m_opbal, [this] { m_opbal->selectAll(); });
    // Rewrites the text as the number a save would read from it: "12.5" becomes "12.50", and an
    // empty box becomes "0.00".
    onLostFocus(m_opbal, [this] { m_opbal->setText(util::amount(util::val(m_opbal->text()))); });
    gotFocus(m_clbal, [this] { closingGotFocus(); });
    onLostFocus(m_clbal, [this] { m_clbal->setText(util::amount(util::val(m_clbal->text()))); });
    gotFocus(m_remarks, [this] { m_remarks->selectAll(); });
}

void ACNTINFO::formLoad()
{
    ui::guarded([this] {
        fillAccountTree();
        disableSaveDelete();
        m_opbal->clear();
        m_remarks->clear();
        fillList(m_name, AccountTable::names(), true);
    });
    m_type->setCurrentIndex(0);
    m_name->setFocus();
}

void ACNTINFO::fillAccountTree()
{
    clearTree();
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("r1"), QStringLiteral("ACCOUNTS INFO"));
    const QStringList types = AccountTable::types();
    for (int i = 0; i < types.size(); ++i) {
        // Keys follow the order of the types, starting at T1 for the first.
        QTreeWidgetItem *typeNode = addNode(root, QStringLiteral("T%1").arg(i + 1), types[i]);
        addNodes(typeNode, {}, AccountTable::namesOfType(types[i]));
    }
    tree()->scrollToItem(root);
}

void ACNTINFO::typeGotFocus()
{
    if (m_name->currentText().trimmed().isEmpty()) {
        focusTo(m_name);
        return;
    }
    m_name->setEditText(util::properCase(m_name->currentText()));
    std::optional<QVariantMap> row;
    // When the lookup fails, boxes and buttons stay as they were, since nothing is known about the
    // account.
    if (!ui::guarded([&] { row = AccountTable::find(m_name->currentText()); }))
        return;
    if (!row) {
        m_opbal->clear();
        m_clbal->clear();
        m_remarks->clear();
        m_date->setText(util::dmy(QDate::currentDate()));
        // Save without delete marks the account as new; closingGotFocus and saveCommand read this
        // state through deleteEnabled.
        setSaveDelete(true, false);
        return;
    }
    fillFromRow(*row);
    setSaveDelete(true, true);
}

void ACNTINFO::fillFromRow(const QVariantMap &r)
{
    const QString type = r.value(QStringLiteral("accounttype")).toString();
    // The match ignores case: a stored "bank" selects BANK, and a later save writes BANK.
    int i = m_type->findText(type, Qt::MatchFixedString);
    if (i < 0 && !type.isEmpty()) {
        // A type outside the three is shown as it is stored, so that a save keeps it.
        m_type->addItem(type);
        i = m_type->count() - 1;
    }
    if (i >= 0)
        m_type->setCurrentIndex(i);
    m_date->setText(shownDate(r.value(QStringLiteral("creatdon"))));
    const QVariant op = r.value(QStringLiteral("opbal"));
    const QVariant cl = r.value(QStringLiteral("clbal"));
    // A null balance shows as an empty box, distinct from a stored zero, which shows as "0.00".
    m_opbal->setText(op.isNull() ? QString() : util::amount(op.toDouble()));
    m_clbal->setText(cl.isNull() ? QString() : util::amount(cl.toDouble()));
    m_remarks->setPlainText(r.value(QStringLiteral("remarks")).toString());
}

void ACNTINFO::closingGotFocus()
{
    // A new account opens with its opening balance as closing balance.
    if (!deleteEnabled())
        m_clbal->setText(m_opbal->text());
    m_clbal->selectAll();
}

void ACNTINFO::saveCommand()
{
    const std::optional<QDate> date = util::parseDmy(m_date->text());
    if (!date) {
        ui::msg(QStringLiteral("Invalid Date. Please Verify"), QStringLiteral("KELTO-TARVELHA"), ui::Icon::Critical);
        focusTo(m_date);
        return;
    }
    AccountInput in;
    in.accountname = m_name->currentText();
    in.accounttype = m_type->currentText();
    in.creatdon = *date;
    in.opbal = util::val(m_opbal->text());
    // A new account saved before its closing balance was entered takes the opening balance.
    in.clbal = (!deleteEnabled() && m_clbal->text().trimmed().isEmpty()) ? in.opbal : util::val(m_clbal->text());
    in.remarks = m_remarks->toPlainText();
    // If the save does not go through, the entries stay in the boxes for another try.
    if (!savedOnce(QStringLiteral("the account ") + in.accountname, [&] { AccountTable::save(in); }))
        return;
    const bool done = ui::guarded([&] {
        m_opbal->clear();
        m_clbal->clear();
        m_remarks->clear();
        // Names and tree are read again so that an account just added appears in both.
        fillList(m_name, AccountTable::names(), true);
        fillAccountTree();
    });
    if (!done)
        return;
    disableSaveDelete();
    focusTo(m_name);
}

void ACNTINFO::refreshCommand()
{
    m_opbal->clear();
    m_remarks->clear();
    m_date->setText(util::dmy(QDate::currentDate()));
    ui::guarded([this] { fillAccountTree(); });
    focusTo(m_name);
}

void ACNTINFO::loadFromTree(QTreeWidgetItem *node)
{
    std::optional<QVariantMap> row;
    // Headings are looked up like accounts, so clicking one such as BANK loads nothing unless an
    // account bears that name.
    if (!ui::guarded([&] { row = AccountTable::find(node->text(0)); }))
        return;
    if (row) {
        m_name->setEditText(node->text(0));
        fillFromRow(*row);
        setSaveDelete(true, true);
    }
    focusTo(m_type);
}

} // namespace masters
