#include "platform/medicinepicklist.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSqlQuery>
#include <QTreeWidget>

#include "platform/forms.h"
#include "platform/statushint.h"

namespace ui {

namespace {
// Only fixed column names of the product table ever reach the SQL text.
bool isProductColumn(const QString &c)
{
    static const QStringList cols = {QStringLiteral("medcode"), QStringLiteral("medname"), QStringLiteral("mftr"),
                                     QStringLiteral("genname"), QStringLiteral("uom"),     QStringLiteral("store")};
    return cols.contains(c);
}
} // namespace

MedicinePickList::MedicinePickList(QWidget *parent) : MedicinePickList(parent, Options()) {}

MedicinePickList::MedicinePickList(QWidget *parent, const Options &options) : QObject(parent), m_opt(options)
{
    m_view = new QTreeWidget(parent);
    m_view->setObjectName(QStringLiteral("LvwDB"));
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setProperty("noEnterAsTab", true);
    QStringList heads;
    for (const Column &c : m_opt.columns)
        heads << c.heading;
    m_view->setColumnCount(heads.size());
    m_view->setHeaderLabels(heads);
    for (int i = 0; i < m_opt.columns.size(); ++i)
        m_view->setColumnWidth(i, twips(m_opt.columns[i].widthTwips));
    m_view->setSortingEnabled(false); // (this also makes the headings unclickable)
    m_view->header()->setSectionsClickable(m_opt.sortable);
    if (m_opt.sortable) {
        connect(m_view->header(), &QHeaderView::sectionClicked, this, [this](int section) {
            // A second click on the same heading turns the order round.
            const Qt::SortOrder o = (m_sortCol == section && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                                                 : Qt::AscendingOrder;
            m_sortCol = section;
            m_sortOrder = o;
            m_view->header()->setSortIndicatorShown(true);
            m_view->header()->setSortIndicator(section, o);
            m_view->sortItems(section, o);
        });
    }
    connect(m_view, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *) {
        if (!m_resetting && cur)
            m_index = m_view->indexOfTopLevelItem(cur) + 1;
    });
    connect(m_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it, int) {
        if (it)
            m_index = m_view->indexOfTopLevelItem(it) + 1;
    });
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->hide();
}

MedicinePickList::~MedicinePickList() = default;

int MedicinePickList::fill(const QString &prefix, const QSqlDatabase &d)
{
    QStringList fields;
    for (const Column &c : m_opt.columns)
        fields << (isProductColumn(c.field) ? c.field : QStringLiteral("medname"));
    QString sql = QStringLiteral("select %1 from product").arg(fields.join(QStringLiteral(", ")));
    QVariantList binds;
    if (!prefix.trimmed().isEmpty()) {
        QStringList conds;
        for (const QString &m : m_opt.matchFields) {
            if (!isProductColumn(m))
                continue;
            conds << QStringLiteral("%1 like ? escape '\\'").arg(m);
            binds << db::escapeLike(prefix) + QStringLiteral("%");
        }
        if (!conds.isEmpty())
            sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" or "));
    }
    sql += QStringLiteral(" order by %1").arg(isProductColumn(m_opt.orderBy) ? m_opt.orderBy : QStringLiteral("medname"));
    QSqlQuery q = db::exec(sql, binds, d);
    m_resetting = true;
    m_view->clear();
    if (m_opt.sortable)
        m_view->header()->setSortIndicatorShown(false);
    m_sortCol = -1;
    QList<QTreeWidgetItem *> items;
    while (q.next()) {
        QStringList texts;
        for (int i = 0; i < fields.size(); ++i)
            texts << q.value(i).toString();
        items << new QTreeWidgetItem(texts);
    }
    m_view->addTopLevelItems(items);
    m_resetting = false;
    m_index = 1;
    return items.size();
}

int MedicinePickList::count() const { return m_view->topLevelItemCount(); }

void MedicinePickList::showAndFocus()
{
    m_view->show();
    m_view->raise();
    m_view->setFocus(Qt::OtherFocusReason);
}

void MedicinePickList::hide() { m_view->hide(); }

QStringList MedicinePickList::entry(int index) const
{
    QStringList out;
    QTreeWidgetItem *it = (index >= 1 && index <= m_view->topLevelItemCount()) ? m_view->topLevelItem(index - 1) : nullptr;
    if (!it)
        return out;
    for (int i = 0; i < m_view->columnCount(); ++i)
        out << it->text(i);
    return out;
}

void MedicinePickList::choose()
{
    const QStringList e = entry(m_index);
    QPointer<QTreeWidget> v(m_view);
    if (m_chosen)
        m_chosen(e);
    if (v)
        v->hide();
}

void MedicinePickList::escape()
{
    QPointer<QTreeWidget> v(m_view);
    if (m_escape)
        m_escape();
    if (v)
        v->hide();
}

bool MedicinePickList::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_view->viewport()) {
        if (ev->type() == QEvent::MouseButtonDblClick) {
            // A double click acts as Enter on the entry under the pointer.
            auto *me = static_cast<QMouseEvent *>(ev);
            if (QTreeWidgetItem *it = m_view->itemAt(me->position().toPoint()))
                m_index = m_view->indexOfTopLevelItem(it) + 1;
            choose();
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }
    if (obj != m_view)
        return QObject::eventFilter(obj, ev);
    switch (ev->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(ev)->reason();
        // A message box or another window giving the focus back is no new visit.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        setStatusHint(hintText());
        m_resetting = true;
        if (m_view->topLevelItemCount() > 0)
            m_view->setCurrentItem(m_view->topLevelItem(0));
        m_resetting = false;
        m_index = 1;
        if (m_got)
            m_got();
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(ev)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        setStatusHint(QString());
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
        if (key == Qt::Key_Escape) {
            escape();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(obj, ev);
}

} // namespace ui
