#include "masters/masterrecordform.h"

#include <algorithm>
#include <array>
#include <vector>

#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/db.h"
#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/guard.h"
#include "platform/longlist.h"
#include "platform/messages.h"
#include "platform/statushint.h"

namespace masters {

namespace {

const QString kCheckTitle = QStringLiteral("KELTO-TARVELHA");
const QString kRefuseTitle = QStringLiteral("Assistance");

// Enter on the tree loads the kept node.
class TreeEnterFilter : public QObject {
public:
    TreeEnterFilter(MasterRecordForm *form, QObject *parent) : QObject(parent), m_form(form) {}

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(ev);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                m_form->treeEnter();
                return true;
            }
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    MasterRecordForm *m_form;
};

// The Alt accelerator of a button runs its command through cmdClick, which
// moves the focus once (the box being left checks once) before the command.
class AcceleratorFilter : public QObject {
public:
    AcceleratorFilter(MasterRecordForm *form, int index, QObject *parent)
        : QObject(parent), m_form(form), m_index(index)
    {
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Shortcut) {
            m_form->cmdClick(m_index);
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    MasterRecordForm *m_form;
    int m_index;
};

} // namespace

MasterRecordForm::MasterRecordForm(const QString &name, QWidget *parent) : ui::Form(name, parent)
{
    // A save whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, QString());
}

bool MasterRecordForm::saveEnabled() const { return m_cmd.size() > Save && m_cmd[Save]->isEnabled(); }

bool MasterRecordForm::deleteEnabled() const { return m_cmd.size() > Delete && m_cmd[Delete]->isEnabled(); }

void MasterRecordForm::setSaveDelete(bool save, bool del)
{
    if (m_cmd.size() > Delete) {
        m_cmd[Save]->setEnabled(save);
        m_cmd[Delete]->setEnabled(del);
    }
}

QWidget *MasterRecordForm::createButtonRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *lay = new QHBoxLayout(row);
    const QStringList captions = {QStringLiteral("&REFRESH"), QStringLiteral("&SAVE"), QStringLiteral("&DELETE"),
                                  QStringLiteral("&EXIT")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QPushButton(captions[i], row);
        b->setObjectName(QStringLiteral("cmd_%1").arg(i));
        b->setAutoDefault(false);
        // The button takes the focus in cmdClick, so that the box being left
        // runs its checks once, before the command.
        b->setFocusPolicy(Qt::TabFocus);
        lay->addWidget(b);
        m_cmd.append(b);
        b->installEventFilter(new AcceleratorFilter(this, i, b));
        connect(b, &QPushButton::clicked, this, [this, i] { cmdClick(i); });
    }
    return row;
}

bool MasterRecordForm::savedOnce(const QString &record, const std::function<void()> &save)
{
    switch (m_untold.asked(record, record, ui::databaseErrorTitle())) {
    case doccore::UntoldRaisedSave::Asked::StoredAfterAll:
        return true;
    case doccore::UntoldRaisedSave::Asked::StillUntold:
        return false;
    case doccore::UntoldRaisedSave::Asked::SaveNow:
        break;
    }
    return ui::guarded([&] { m_untold.run(record, save); });
}

namespace {
QString deleteKey(const QString &record) { return QStringLiteral("delete\n") + record; }
} // namespace

MasterRecordForm::LostDelete MasterRecordForm::lostDelete(const QString &record)
{
    switch (m_untold.asked(deleteKey(record), record, ui::databaseErrorTitle())) {
    case doccore::UntoldRaisedSave::Asked::StoredAfterAll: return LostDelete::DeletedAfterAll;
    case doccore::UntoldRaisedSave::Asked::StillUntold: return LostDelete::StillUntold;
    case doccore::UntoldRaisedSave::Asked::SaveNow: break;
    }
    return LostDelete::DeleteNow;
}

bool MasterRecordForm::deletedOnce(const QString &record, const std::function<void()> &remove)
{
    return ui::guarded([&] { m_untold.run(deleteKey(record), remove, record, doccore::Write::Delete); });
}

void MasterRecordForm::cmdClick(int index)
{
    QPushButton *b = cmd(index);
    if (!b || !b->isEnabled())
        return;
    // EXIT closes the window whatever the box being left would say.
    if (index != Exit && isActiveWindow() && b->isVisible() && QApplication::focusWidget() != b) {
        b->setFocus(Qt::ShortcutFocusReason);
        if (QApplication::focusWidget() != b || !b->isEnabled())
            return;
    }
    // A database error that a command does not handle itself is shown as the
    // window shows errors, and the window stays as it is.
    ui::guarded([&] {
        switch (index) {
        case Refresh:
            m_untold.forget();
            refreshCommand();
            break;
        case Save:
            saveCommand();
            break;
        case Delete:
            deleteCommand();
            break;
        case Exit:
            exitCommand();
            break;
        default:
            break;
        }
    });
}

void MasterRecordForm::gotFocus(QWidget *w, std::function<void()> fn) { onGotFocus(w, std::move(fn)); }

void MasterRecordForm::focusTo(QWidget *w) { focusControl(w); }

QTreeWidget *MasterRecordForm::createTree(QWidget *parent)
{
    m_tree = new QTreeWidget(parent);
    m_tree->setObjectName(QStringLiteral("Trv"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    // Every node is one line of text: the tree lays out only what it shows.
    m_tree->setUniformRowHeights(true);
    // A long name widens its column and brings a scroll bar rather than being cut short.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->installEventFilter(new TreeEnterFilter(this, m_tree));
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        m_keptIndex = int(m_nodes.indexOf(item)) + 1;
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item, QTreeWidgetItem *) {
        // A node chosen with the keyboard counts as clicked; building the tree does not.
        if (!m_building && item && m_tree->hasFocus())
            m_keptIndex = int(m_nodes.indexOf(item)) + 1;
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        m_keptIndex = int(m_nodes.indexOf(item)) + 1;
        // Loaded once the mouse is done with the tree, so that the focus
        // moves the load makes are not taken back by the tree.
        QTimer::singleShot(0, this, [this] { treeEnter(); });
    });
    gotFocus(m_tree, [this] { disableSaveDelete(); });
    return m_tree;
}

void MasterRecordForm::clearTree()
{
    if (!m_tree)
        return;
    m_building = true;
    m_tree->clear();
    m_nodes.clear();
    m_building = false;
}

QTreeWidgetItem *MasterRecordForm::addNode(QTreeWidgetItem *parent, const QString &key, const QString &text)
{
    m_building = true;
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, key);
    m_nodes.append(item);
    // Every node is made visible as it is added: its parents stand open.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    m_building = false;
    return item;
}

QTreeWidgetItem *MasterRecordForm::addNodes(QTreeWidgetItem *parent, const QStringList &keys, const QStringList &texts)
{
    if (texts.isEmpty())
        return parent;
    // Made apart and added in one go: twenty thousand names added one by one
    // under the open root laid the tree out again for each.
    m_building = true;
    QList<QTreeWidgetItem *> items;
    items.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, texts[i]);
        item->setData(0, Qt::UserRole, keys.value(i));
        items.append(item);
    }
    parent->addChildren(items);
    m_nodes.append(items);
    for (QTreeWidgetItem *p = parent; p; p = p->parent())
        p->setExpanded(true);
    m_building = false;
    return items.last();
}

QString MasterRecordForm::nodeKey(QTreeWidgetItem *node) const
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

QTreeWidgetItem *MasterRecordForm::nodeAt(int index) const
{
    if (index < 1 || index > m_nodes.size())
        return nullptr;
    return m_nodes[index - 1];
}

void MasterRecordForm::treeEnter()
{
    if (m_keptIndex <= 1)
        return;
    QTreeWidgetItem *node = nodeAt(m_keptIndex);
    if (!node || node->childCount() > 0)
        return;
    ui::guarded([&] { loadFromTree(node); });
}

void MasterRecordForm::keepLayoutWidth(QComboBox *box)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
}

namespace {

// The width of the widest of the texts. Each text's width is first summed
// from its letters' (each letter measured once), and only the texts of the
// widest sums are measured whole (which takes the pairs of letters drawn
// closer into account): measuring twenty thousand names whole, one by one,
// took a tenth of a second, and five thousand codes of one width as long.
int widestText(const QFontMetrics &fm, const QStringList &texts)
{
    std::array<int, 256> latin1;
    latin1.fill(-1);
    const auto advance = [&](QChar c) {
        if (c.unicode() >= latin1.size())
            return fm.horizontalAdvance(c);
        int &w = latin1[c.unicode()];
        if (w < 0)
            w = fm.horizontalAdvance(c);
        return w;
    };
    std::vector<std::pair<int, qsizetype>> sums; // letters' sum, text
    sums.reserve(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        int sum = 0;
        for (const QChar c : texts[i])
            sum += advance(c);
        sums.emplace_back(sum, i);
    }
    // Drawn whole, a text comes at most a few points off its letters' sum:
    // the widest is among the widest sums.
    constexpr size_t kMeasured = 64;
    const size_t measured = std::min(kMeasured, sums.size());
    std::partial_sort(sums.begin(), sums.begin() + qsizetype(measured), sums.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
    int widest = 0;
    for (size_t i = 0; i < measured; ++i)
        widest = std::max(widest, fm.horizontalAdvance(texts[sums[i].second]));
    return widest;
}

} // namespace

void MasterRecordForm::fillList(QComboBox *box, const QStringList &items, bool showFirst)
{
    box->clear();
    box->addItems(items);
    // The list opens below the box and lays out only the rows it shows: a
    // list of twenty thousand customers measured every name as it opened.
    ui::dropListBelow(box);
    // The open list is as wide as its longest entry (within reason), so that
    // long names are read whole there.
    box->view()->setMinimumWidth(qMin(widestText(QFontMetrics(box->view()->font()), items) + 40, 720));
    if (showFirst && box->count() > 0)
        box->setCurrentIndex(0);
    else if (box->isEditable())
        box->setEditText(QString());
}

QGroupBox *MasterRecordForm::createTreeBox(const QString &caption, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    auto *lay = new QVBoxLayout(box);
    lay->addWidget(createTree(box));
    return box;
}

QComboBox *MasterRecordForm::createEntryCombo(QWidget *parent, const QString &objectName)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    keepLayoutWidth(box);
    return box;
}

QPlainTextEdit *MasterRecordForm::createThreeLineBox(QWidget *parent, const QString &objectName)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(objectName);
    box->setTabChangesFocus(true);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 12);
    return box;
}

void MasterRecordForm::layFieldRows(QWidget *box, const QList<QPair<QString, QWidget *>> &rows, QWidget *halfWidth)
{
    auto *grid = new QGridLayout(box);
    for (int i = 0; i < rows.size(); ++i) {
        // Labels stand level with their boxes; a multi-line box's at its first line.
        auto *label = new QLabel(rows[i].first, box);
        if (qobject_cast<QPlainTextEdit *>(rows[i].second)) {
            label->setContentsMargins(0, 4, 0, 0);
            grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
        } else {
            grid->addWidget(label, i, 0, Qt::AlignVCenter | Qt::AlignLeft);
        }
        if (halfWidth && rows[i].second == halfWidth) {
            auto *half = new QHBoxLayout;
            half->addWidget(rows[i].second, 1);
            half->addStretch(1);
            grid->addLayout(half, i, 1);
        } else {
            grid->addWidget(rows[i].second, i, 1);
        }
    }
}

QFrame *MasterRecordForm::layOutWindow(QWidget *fields, QWidget *list)
{
    auto *outer = new QVBoxLayout(this);
    if (list) {
        auto *top = new QHBoxLayout;
        top->addWidget(fields, 1);
        top->addWidget(list, 1);
        outer->addLayout(top);
    } else {
        outer->addWidget(fields);
    }
    auto *buttons = new QFrame(this);
    buttons->setFrameShape(QFrame::StyledPanel);
    auto *bl = new QVBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(createButtonRow(buttons));
    outer->addWidget(buttons);
    return buttons;
}

void MasterRecordForm::setFieldOrder(const QList<QWidget *> &fields)
{
    QList<QWidget *> order = fields;
    order << cmd(Save) << cmd(Delete) << cmd(Exit) << cmd(Refresh) << tree();
    setTabOrderList(order);
    setEnterAsTabAll(true);
    setEnterAsTab(fields);
}

// ------------------------------------------------------------------ PartyRecordForm

PartyRecordForm::PartyRecordForm(const QString &name, const Setup &setup) : MasterRecordForm(name), m_setup(setup) {}

void PartyRecordForm::createPartyBoxes(QWidget *parent)
{
    m_name = createEntryCombo(parent, QStringLiteral("Combo1"));
    m_address = createThreeLineBox(parent, QStringLiteral("Text1_0"));
    for (int i = 0; i < m_setup.lineCount; ++i) {
        auto *line = new QLineEdit(parent);
        line->setObjectName(QStringLiteral("Text1_%1").arg(i + 1));
        m_line.append(line);
    }
    setKeyCombo(m_name);
}

void PartyRecordForm::watchPartyBoxes(const QStringList &hints)
{
    gotFocus(m_name, [this] { nameGotFocus(); });
    onValidate(m_name, [this] { return nameValidate(); });
    onLostFocus(m_name, [this] { nameLostFocus(); });

    gotFocus(m_address, [this, hint = hints.value(0)] {
        m_address->selectAll();
        ui::setStatusHint(hint);
    });
    onLostFocus(m_address, [this] { m_address->setPlainText(util::properCase(m_address->toPlainText())); });
    const int last = int(m_line.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        QLineEdit *t = m_line[i];
        gotFocus(t, [t, hint = hints.value(i + 1)] {
            t->selectAll();
            ui::setStatusHint(hint);
        });
        // The last box holds an amount; the others are put in proper case.
        if (i < last) {
            onLostFocus(t, [t] { t->setText(util::properCase(t->text())); });
        } else {
            ui::takeFiguresOnly(t, ui::kAmountDecimals);
            onLostFocus(t, [t] { t->setText(util::amount(util::val(t->text()))); });
        }
    }
}

QWidget *PartyRecordForm::textBox(int i) const
{
    if (i == 0)
        return m_address;
    return (i >= 1 && i <= m_line.size()) ? m_line[i - 1] : nullptr;
}

QString PartyRecordForm::text(int i) const
{
    if (i == 0)
        return m_address->toPlainText();
    return (i >= 1 && i <= m_line.size()) ? m_line[i - 1]->text() : QString();
}

void PartyRecordForm::setText(int i, const QString &t)
{
    if (i == 0)
        m_address->setPlainText(t);
    else if (i >= 1 && i <= m_line.size())
        m_line[i - 1]->setText(t);
}

void PartyRecordForm::formLoad()
{
    disableSaveDelete();
    ui::guarded([this] {
        // One reading of the names fills the tree and the name box.
        const QStringList names = storedNames();
        fillNameTree(names);
        fillList(m_name, names, true);
    });
    // The name box's focus as the window shows clears the form: it does not
    // read the names again (nor tell again what stopped the load).
    m_namesJustRead = true;
    m_name->setFocus();
}

void PartyRecordForm::clearBoxes()
{
    for (int i = 0; i <= m_line.size(); ++i)
        setText(i, QString());
    clearOwnFields();
}

void PartyRecordForm::showName(const QString &name)
{
    m_name->setEditText(name);
    m_name->lineEdit()->setCursorPosition(0); // a long name is read from its start
}

void PartyRecordForm::clearForm(bool readNames)
{
    clearBoxes();
    if (readNames)
        ui::guarded([this] { fillList(m_name, storedNames(), true); });
    disableSaveDelete();
}

void PartyRecordForm::nameGotFocus() { clearForm(!std::exchange(m_namesJustRead, false)); }

void PartyRecordForm::fillNameTree() { fillNameTree(storedNames()); }

void PartyRecordForm::fillNameTree(const QStringList &names)
{
    clearTree();
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("r1"), m_setup.treeRoot);
    QStringList keys;
    keys.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        keys << m_setup.keyPrefix + QString::number(i + 1);
    tree()->scrollToItem(addNodes(root, keys, names));
}

bool PartyRecordForm::nameValidate()
{
    if (m_name->currentText().trimmed().isEmpty()) {
        ui::msg(m_setup.nameEmpty, kCheckTitle, ui::Icon::Critical);
        return false;
    }
    return true;
}

void PartyRecordForm::nameLostFocus()
{
    if (m_name->currentText().trimmed().isEmpty())
        return;
    showName(m_name->currentText().toUpper());
    std::optional<QVariantMap> row;
    if (!ui::guarded([&] { row = findRow(m_name->currentText()); }))
        return;
    if (!row) {
        setSaveDelete(true, false);
        return;
    }
    fillFromRow(*row);
    setSaveDelete(true, true);
}

void PartyRecordForm::refreshCommand()
{
    clearForm();
    focusTo(m_name);
}

void PartyRecordForm::deleteCommand()
{
    const QString name = m_name->currentText();
    const QString record = m_setup.noun + QLatin1Char(' ') + name;
    const LostDelete lost = lostDelete(record);
    if (lost == LostDelete::StillUntold)
        return;
    if (lost == LostDelete::DeletedAfterAll) {
        ui::guarded([this] { fillNameTree(); });
    } else if (ui::msg(m_setup.deleteQuestion + name + QLatin1Char(' '), QStringLiteral("Delete"), ui::Icon::None,
                       ui::Buttons::YesNo)
               == ui::Answer::Yes) {
        const bool done = deletedOnce(record, [&] {
            const QString refusal = removeRecord(name);
            if (!refusal.isEmpty())
                ui::msg(refusal, kRefuseTitle, ui::Icon::Critical);
            else
                fillNameTree(); // the tree no longer offers a record that is gone
        });
        if (!done)
            return;
    }
    if (m_setup.clearAfterDelete)
        clearForm();
    focusTo(m_name);
}

void PartyRecordForm::loadFromTree(QTreeWidgetItem *node)
{
    // The boxes of the record shown before are emptied first, so that none
    // of its values is saved into the one being loaded.
    clearBoxes();
    showName(node->text(0));
    std::optional<QVariantMap> row;
    if (!ui::guarded([&] { row = findRow(node->text(0)); }))
        return;
    if (!row && m_setup.goneRefreshesTree) {
        // Deleted since the tree was filled: nothing to change or delete.
        disableSaveDelete();
        ui::guarded([this] { fillNameTree(); });
        return;
    }
    if (row) {
        fillFromRow(*row);
        setSaveDelete(true, true);
    } else {
        // Deleted since the tree was filled: the name stands as a new record.
        setSaveDelete(true, false);
    }
    focusTo(m_address);
}

} // namespace masters
