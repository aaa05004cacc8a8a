#include "masters/masterrecordform.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace masters {

namespace {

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

MasterRecordForm::MasterRecordForm(const QString &name, QWidget *parent) : ui::Form(name, parent) {}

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
    switch (index) {
    case Refresh:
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
}

void MasterRecordForm::gotFocus(QWidget *w, std::function<void()> fn)
{
    m_gotHandlers.insert(w, fn);
    onGotFocus(w, std::move(fn));
}

void MasterRecordForm::focusTo(QWidget *w)
{
    if (!w)
        return;
    if (isVisible() && isActiveWindow()) {
        if (QApplication::focusWidget() != w)
            w->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nothing can take the focus while the window is not active: run the
    // handler the move would have raised.
    if (auto it = m_gotHandlers.find(w); it != m_gotHandlers.end()) {
        auto fn = *it;
        fn();
    }
}

QTreeWidget *MasterRecordForm::createTree(QWidget *parent)
{
    m_tree = new QTreeWidget(parent);
    m_tree->setObjectName(QStringLiteral("Trv"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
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
    loadFromTree(node);
}

void MasterRecordForm::keepLayoutWidth(QComboBox *box)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
}

void MasterRecordForm::fillList(QComboBox *box, const QStringList &items, bool showFirst)
{
    box->clear();
    box->addItems(items);
    // The open list is as wide as its longest entry (within reason), so that
    // long names are read whole there.
    int widest = 0;
    const QFontMetrics fm(box->view()->font());
    for (const QString &item : items)
        widest = qMax(widest, fm.horizontalAdvance(item));
    box->view()->setMinimumWidth(qMin(widest + 40, 720));
    if (showFirst && box->count() > 0)
        box->setCurrentIndex(0);
    else if (box->isEditable())
        box->setEditText(QString());
}

} // namespace masters
