/*
 * Shows the medicines of the product table in a hidden tree view and hands the texts of the one
 * picked to callbacks. A fill builds the query from checked column names and bound texts, gathers
 * the rows column by column and swaps them into the model in one reset. Showing the view gives it
 * the focus, which the event filter answers by choosing the first entry; keys and double clicks
 * seen by the same filter end in choose() or escape(). The filter, the selection signals and the
 * fill share m_index, the 1-based position of the choice, and m_resetting, which keeps the
 * program's own changes of the current entry from being taken for the user's.
 */
#include "platform/medicinepicklist.h"

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSqlQuery>
#include <QTreeView>

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/dialect.h"
#include "platform/forms.h"
#include "platform/statushint.h"

namespace ui {

namespace {
// Only fixed column names of the product table ever reach the SQL text.
bool isProductColumn(const QString &c)
{
    // A column name cannot be bound as a value, so it is joined into the SQL text and must be one
    // of these, in exactly this letter case. For any other name fill() shows or orders by medname
    // instead, or skips the match field.
    static const QStringList cols = {QStringLiteral("medcode"), QStringLiteral("medname"), QStringLiteral("mftr"),
                                     QStringLiteral("genname"), QStringLiteral("uom"),     QStringLiteral("store")};
    return cols.contains(c);
}
} // namespace

// The entries of the list, read-only, their texts kept column by column.
class MedicinePickModel final : public QAbstractTableModel {
public:
    MedicinePickModel(const QStringList &headings, QObject *parent)
        : QAbstractTableModel(parent), m_heads(headings), m_cols(headings.size())
    {
    }

    // Takes new entries: one list of texts per column, all of one length.
    void setColumns(QList<QStringList> cols)
    {
        // The reset makes the view drop its current entry and read everything anew. The row count
        // comes from the first column alone, so a shorter column would be read past its end.
        beginResetModel();
        m_cols = std::move(cols);
        m_rows = m_cols.isEmpty() ? 0 : int(m_cols.first().size());
        endResetModel();
    }
    // No range is checked here: data() checks its index and entry() its position before they call
    // this.
    QString text(int row, int col) const { return m_cols.at(col).at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_heads.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return QVariant();
        return text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_heads.size())
            return m_heads.at(section);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    // Orders the entries by the texts of one column, compared as plain text
    // (letter case counts); entries of equal text keep their order. The
    // view's current entry stays on the same medicine.
    void sort(int column, Qt::SortOrder order) override
    {
        // With fewer than two rows there is nothing to reorder, so no layout signals are sent.
        if (column < 0 || column >= m_cols.size() || m_rows < 2)
            return;
        // The view must hear of the change before any row moves, so that it can save its places as
        // persistent indexes.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // This refers to a list inside m_cols that the loop below replaces, so it may be read only
        // while perm is sorted. Texts B, A, C in ascending order give perm 1, 0, 2. The descending
        // sort swaps the two texts compared instead of reversing the result, which keeps entries
        // of equal text in their order.
        const QStringList &key = m_cols.at(column);
        std::vector<int> perm(static_cast<size_t>(m_rows)); // new position -> old position
        std::iota(perm.begin(), perm.end(), 0);
        if (order == Qt::AscendingOrder)
            std::stable_sort(perm.begin(), perm.end(), [&key](int a, int b) { return key.at(a).compare(key.at(b)) < 0; });
        else
            std::stable_sort(perm.begin(), perm.end(), [&key](int a, int b) { return key.at(b).compare(key.at(a)) < 0; });
        // Each column is rearranged by the same perm, or the texts of one medicine would end up in
        // different rows.
        for (QStringList &col : m_cols) {
            QStringList sorted;
            sorted.reserve(m_rows);
            for (int from : perm)
                sorted << col.at(from);
            col = std::move(sorted);
        }
        // The inverse of perm, needed because a persistent index knows only its old row. With perm
        // 2, 0, 1 the entry of old row 2 moves to row 0, so newRow[2] is 0.
        std::vector<int> newRow(static_cast<size_t>(m_rows)); // old position -> new position
        for (int to = 0; to < m_rows; ++to)
            newRow[size_t(perm[size_t(to)])] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &i : before)
            after << index(newRow[size_t(i.row())], i.column());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    QStringList m_heads;
    // Indexed by column first, then by row.
    QList<QStringList> m_cols;
    int m_rows = 0;
};

MedicinePickList::MedicinePickList(QWidget *parent) : MedicinePickList(parent, Options()) {}

MedicinePickList::MedicinePickList(QWidget *parent, const Options &options) : QObject(parent), m_opt(options)
{
    QStringList heads;
    for (const Column &c : m_opt.columns)
        heads << c.heading;
    // The model belongs to this object, the view to the parent widget.
    m_model = new MedicinePickModel(heads, this);
    m_view = new QTreeView(parent);
    m_view->setObjectName(QStringLiteral("LvwDB"));
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    // Lets the view measure one row instead of each of them, which counts in a list of every
    // medicine.
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setProperty("noEnterAsTab", true);
    // Set before the widths, since the header has no sections without a model, and before the
    // connection to selectionModel() below, since setting a model gives the view a new selection
    // model.
    m_view->setModel(m_model);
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
            // The model is sorted directly because the view's own sorting is off.
            m_model->sort(section, o);
        });
    }
    // An entry selected with the keys or the mouse, or clicked, is the one Enter takes.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &) {
                if (!m_resetting && cur.isValid())
                    m_index = cur.row() + 1;
            });
    // Clicking the entry that is already current raises no currentChanged, so the click is
    // listened to as well.
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            m_index = i.row() + 1;
    });
    // Keys and focus changes reach the view itself, mouse events its viewport, so both are
    // watched.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->hide();
}

MedicinePickList::~MedicinePickList() = default;

int MedicinePickList::fill(const QString &prefix, const QSqlDatabase &d)
{
    QStringList fields;
    // An unknown field is replaced, not dropped, so that the query's columns still line up with
    // the headings.
    for (const Column &c : m_opt.columns)
        fields << (isProductColumn(c.field) ? c.field : QStringLiteral("medname"));
    QString sql = QStringLiteral("select %1 from product").arg(fields.join(QStringLiteral(", ")));
    QVariantList binds;
    // Blanks alone count as no prefix; otherwise the prefix is matched with its blanks as typed.
    if (!prefix.trimmed().isEmpty()) {
        QStringList conds;
        for (const QString &m : m_opt.matchFields) {
            if (!isProductColumn(m))
                continue;
            // Conditions and binds grow together, one placeholder to one value: match fields
            // medcode and medname give two conditions joined by "or" and two binds.
            conds << QStringLiteral("%1 like ? escape '\\'").arg(m);
            binds << db::escapeLike(prefix) + QStringLiteral("%");
        }
        if (!conds.isEmpty())
            sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" or "));
    }
    // Every column the list may be ordered by is a name, sorted with its
    // letters folded once a row (a server's column would fold them at each
    // comparison of the sort).
    sql += QStringLiteral(" order by %1")
               .arg(db::foldedSortTerm(d, isProductColumn(m_opt.orderBy) ? m_opt.orderBy : QStringLiteral("medname")));
    // The rows are read whole before the list changes: a list that cannot be
    // read leaves the one shown as it was.
    QSqlQuery q = db::exec(sql, binds, d);
    QList<QStringList> cols(fields.size());
    // Each row adds one text to every column, which keeps the columns of equal length as
    // setColumns() needs. A null becomes an empty text.
    while (q.next())
        for (int i = 0; i < int(fields.size()); ++i)
            cols[i] << q.value(i).toString();
    m_resetting = true;
    m_model->setColumns(std::move(cols));
    if (m_opt.sortable)
        m_view->header()->setSortIndicatorShown(false);
    // The new rows stand in the query's order, so the next click on any heading starts with
    // ascending order.
    m_sortCol = -1;
    m_resetting = false;
    m_index = 1;
    return m_model->rowCount();
}

int MedicinePickList::count() const { return m_model->rowCount(); }

void MedicinePickList::showAndFocus()
{
    m_view->show();
    // Puts the list above sibling widgets that overlap it.
    m_view->raise();
    // This reason is not one of those the event filter passes over, so the focus gained counts as
    // a new visit and the first entry is chosen.
    m_view->setFocus(Qt::OtherFocusReason);
}

void MedicinePickList::hide() { m_view->hide(); }

QStringList MedicinePickList::entry(int index) const
{
    QStringList out;
    // With three entries, positions 1 to 3 read rows 0 to 2, while 0 and 4 give an empty list.
    if (index < 1 || index > m_model->rowCount())
        return out;
    for (int i = 0; i < m_model->columnCount(); ++i)
        out << m_model->text(index - 1, i);
    return out;
}

void MedicinePickList::choose()
{
    // The texts are copied before the callback runs, as it may refill the list. The guarded
    // pointer turns null if the callback destroys the view, and then nothing is hidden.
    const QStringList e = entry(m_index);
    QPointer<QTreeView> v(m_view);
    if (m_chosen)
        m_chosen(e);
    if (v)
        v->hide();
}

void MedicinePickList::escape()
{
    QPointer<QTreeView> v(m_view);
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
            const QModelIndex at = m_view->indexAt(me->position().toPoint());
            // A double click below the last entry keeps the earlier choice, and choose() still
            // runs.
            if (at.isValid())
                m_index = at.row() + 1;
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
        // The handler of currentChanged is held off here, so m_index is set by hand below; that
        // also covers an empty list, where no entry becomes current.
        m_resetting = true;
        if (m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(0, 0));
        m_resetting = false;
        m_index = 1;
        if (m_got)
            m_got();
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(ev)->reason();
        // The hint stays while a popup or another window is in front, because the focus coming
        // back for the same reason would not write it again.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        setStatusHint(QString());
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        // Return is the key of the main keyboard, Enter that of the number pad. Answering true
        // keeps the key from the view's own handling.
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
    // The base class answers false, so the view still handles each event that was only watched
    // here, such as the arrow keys and focus changes.
    return QObject::eventFilter(obj, ev);
}

} // namespace ui
