#include "platform/flexgrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QVarLengthArray>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

#include <type_traits>

namespace ui {

namespace {
// Room around a caption inside its cell.
constexpr int kCaptionPadding = 10;

// Captions of the fixed rows wrap at their blanks; the other cells keep to one line.
class FixedRowWrap : public QStyledItemDelegate {
public:
    FixedRowWrap(const FlexGrid *grid, QObject *parent) : QStyledItemDelegate(parent), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() < m_grid->fixedRows()) {
            option->features |= QStyleOptionViewItem::WrapText;
            option->textElideMode = Qt::ElideNone;
        }
    }

private:
    const FlexGrid *m_grid;
};
} // namespace

// The fixed rows and columns kept in view: views of the grid's own model
// laid over its viewport. The fixed rows lie over the top while the grid is
// scrolled down and follow its columns and horizontal scrolling; the fixed
// columns lie over the left while it is scrolled right and follow its rows
// and vertical scrolling; where both show, a corner of the fixed rows'
// fixed columns lies over them both. They follow the grid's sizes, spans and
// colours; a click on them does nothing (the cells beneath are out of sight)
// and the wheel scrolls the grid.
class FrozenPart : public QTableView {
public:
    enum Part { Rows, Cols, Corner };

    FrozenPart(FlexGrid *grid, Part part) : QTableView(grid), m_grid(grid), m_part(part)
    {
        setModel(grid->model());
        setItemDelegate(new FixedRowWrap(grid, this));
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setWordWrap(false);
        // Named after its grid ("msfl" -> "msflHeading", "msflColumns", "msflCorner").
        static const char *const suffix[] = {"Heading", "Columns", "Corner"};
        auto name = [this](const QString &gridName) {
            setObjectName(gridName.isEmpty() ? QString() : gridName + QLatin1String(suffix[m_part]));
        };
        name(grid->objectName());
        connect(grid, &QObject::objectNameChanged, this, name);
        hide();
    }

    int coveredHeight() const { return isHidden() ? 0 : height(); }
    int coveredWidth() const { return isHidden() ? 0 : width(); }

    void follow()
    {
        const int fixedRows = std::min(m_grid->fixedRows(), m_grid->rowCount());
        const int fixedCols = std::min(m_grid->fixedCols(), m_grid->columnCount());
        const bool scrolledDown = fixedRows > 0 && m_grid->verticalScrollBar()->value() > 0;
        const bool scrolledRight = fixedCols > 0 && m_grid->horizontalScrollBar()->value() > 0;
        const bool lockRows = locksRows();
        const bool lockCols = locksCols();
        if ((lockRows && !scrolledDown) || (lockCols && !scrolledRight)) {
            hide();
            return;
        }
        setHorizontalScrollMode(m_grid->horizontalScrollMode());
        setVerticalScrollMode(m_grid->verticalScrollMode());
        setShowGrid(m_grid->showGrid());
        setGridStyle(m_grid->gridStyle());
        int w = 0;
        const int colsToCopy = lockCols ? fixedCols : m_grid->columnCount();
        for (int c = 0; c < colsToCopy; ++c) {
            if (columnWidth(c) != m_grid->columnWidth(c))
                setColumnWidth(c, m_grid->columnWidth(c));
            if (isColumnHidden(c) != m_grid->isColumnHidden(c))
                setColumnHidden(c, m_grid->isColumnHidden(c));
            if (c < fixedCols && !m_grid->isColumnHidden(c))
                w += m_grid->columnWidth(c);
        }
        int h = 0;
        const int rowsToCopy = lockRows ? fixedRows : m_grid->rowCount();
        for (int r = 0; r < rowsToCopy; ++r) {
            if (rowHeight(r) != m_grid->rowHeight(r))
                setRowHeight(r, m_grid->rowHeight(r));
            if (isRowHidden(r) != m_grid->isRowHidden(r))
                setRowHidden(r, m_grid->isRowHidden(r));
            if (r < fixedRows && !m_grid->isRowHidden(r))
                h += m_grid->rowHeight(r);
        }
        const QRect vp = m_grid->viewport()->geometry();
        setGeometry(vp.x(), vp.y(), lockCols ? std::min(w, vp.width()) : vp.width(),
                    lockRows ? std::min(h, vp.height()) : vp.height());
        show();
        raise();
        // Scrolled as the grid is along the axis it follows; the range is the
        // grid's, so that a value is never cut short by a range not yet laid out.
        auto copyBar = [](QScrollBar *mine, const QScrollBar *theirs, bool locked) {
            if (locked) {
                mine->setValue(0);
                return;
            }
            mine->setRange(theirs->minimum(), theirs->maximum());
            mine->setValue(theirs->value());
        };
        copyBar(horizontalScrollBar(), m_grid->horizontalScrollBar(), lockCols);
        copyBar(verticalScrollBar(), m_grid->verticalScrollBar(), lockRows);
        followOffsets();
    }

    // The cells lie where the grid's lie: the headers' offsets are the grid's
    // (scrolled per item to the end, the grid aligns its last row or column
    // with the far edge, which a scroll bar value alone does not tell).
    void followOffsets()
    {
        const int x = m_part == Rows ? m_grid->horizontalHeader()->offset() : 0;
        const int y = m_part == Cols ? m_grid->verticalHeader()->offset() : 0;
        if (horizontalHeader()->offset() == x && verticalHeader()->offset() == y)
            return;
        horizontalHeader()->setOffset(x);
        verticalHeader()->setOffset(y);
        viewport()->update();
    }

    // The spans of the fixed part, copied from the grid.
    void copySpans()
    {
        clearSpans();
        const bool lockRows = locksRows();
        const bool lockCols = locksCols();
        const int rows = lockRows ? std::min(m_grid->fixedRows(), m_grid->rowCount()) : m_grid->rowCount();
        const int cols = lockCols ? std::min(m_grid->fixedCols(), m_grid->columnCount()) : m_grid->columnCount();
        // A span is met first at its top left cell; the cells it covers are skipped.
        QSet<QPair<int, int>> covered;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if (covered.contains({r, c}))
                    continue;
                const int rs = m_grid->rowSpan(r, c), cs = m_grid->columnSpan(r, c);
                if (rs <= 1 && cs <= 1)
                    continue;
                setSpan(r, c, rs, cs);
                for (int i = r; i < r + rs; ++i)
                    for (int j = c; j < c + cs; ++j)
                        covered.insert({i, j});
            }
    }

protected:
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        // Laid out again (its scroll bars' ranges set anew), it keeps to the grid's cells.
        followOffsets();
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { QCoreApplication::sendEvent(m_grid->viewport(), e); }

private:
    // Shows the fixed rows only, never scrolled down.
    bool locksRows() const { return m_part != Cols; }
    // Shows the fixed columns only, never scrolled right.
    bool locksCols() const { return m_part != Rows; }

    FlexGrid *m_grid;
    Part m_part;
};

// The cells of a grid: the texts column by column, every other value of a
// cell (colours, font, alignment, data) only where one was set, and a value
// per row. The fixed cells take the grid's fixed colours unless a cell has
// its own. A listing kept as read (loadLines) lies in the rows from
// m_linesFirst on: its texts are asked of it when wanted, and a text set on
// one of its cells is kept beside it; the columns' texts hold the rows
// above it and those after it, these moved up by the listing's count.
class FlexGridModel : public QAbstractTableModel {
public:
    explicit FlexGridModel(QObject *parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_cols; }

    bool inRange(int r, int c) const { return r >= 0 && c >= 0 && r < m_rows && c < m_cols; }
    bool isFixed(int r, int c) const { return r < m_fixedRows || c < m_fixedCols; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        return index.isValid() ? value(index.row(), index.column(), role) : QVariant();
    }

    // The text of a cell (a null text outside the grid).
    QString text(int r, int c) const
    {
        if (!inRange(r, c))
            return QString();
        if (const QString *t = stored(r, c))
            return *t;
        return lineText(r, c);
    }

    QVariant value(int r, int c, int role) const
    {
        if (!inRange(r, c))
            return QVariant();
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QString t = text(r, c);
            return t.isNull() ? QVariant() : QVariant(t);
        }
        if (!m_values.isEmpty()) {
            const auto it = m_values.constFind(key(r, c));
            if (it != m_values.constEnd())
                for (const auto &v : *it)
                    if (v.first == role)
                        return v.second;
        }
        if (isFixed(r, c)) {
            if (role == Qt::BackgroundRole)
                return QBrush(m_fixedBack);
            if (role == Qt::ForegroundRole && m_fixedFore.isValid())
                return QBrush(m_fixedFore);
        }
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return isFixed(index.row(), index.column()) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    bool setData(const QModelIndex &index, const QVariant &v, int role) override
    {
        if (!index.isValid())
            return false;
        setValue(index.row(), index.column(), role, v);
        return true;
    }

    void setValue(int r, int c, int role, const QVariant &v)
    {
        if (!inRange(r, c))
            return;
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QString nt = v.isValid() ? v.toString() : QString();
            const QString t = text(r, c);
            if (t == nt && t.isNull() == nt.isNull())
                return;
            if (QString *slot = stored(r, c))
                *slot = nt;
            else
                m_lineTexts.insert(key(r, c), nt);
        } else if (v.isValid()) {
            CellValues &values = m_values[key(r, c)];
            auto slot = std::find_if(values.begin(), values.end(), [role](const auto &e) { return e.first == role; });
            if (slot == values.end())
                values.append({role, v});
            else if (slot->second == v)
                return;
            else
                slot->second = v;
        } else {
            const auto it = m_values.find(key(r, c));
            if (it == m_values.end() || !removeRole(*it, role))
                return;
            if (it->isEmpty())
                m_values.erase(it);
        }
        if (m_batch > 0) {
            m_batchChanged = true;
            return;
        }
        const QModelIndex i = index(r, c);
        Q_EMIT dataChanged(i, i, {role});
    }

    // While a batch is open the changed cells are not reported one by one:
    // the view is told once, when the last batch closes.
    void beginBatch() { ++m_batch; }
    void endBatch()
    {
        if (--m_batch > 0 || !m_batchChanged)
            return;
        m_batchChanged = false;
        everythingChanged();
    }

    void setRows(int n)
    {
        n = std::max(n, 0);
        if (n == m_rows)
            return;
        if (n > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, n - 1);
            resizeRows(n);
            endInsertRows();
        } else {
            beginRemoveRows(QModelIndex(), n, m_rows - 1);
            resizeRows(n);
            dropValuesFrom(n);
            endRemoveRows();
        }
    }

    void setCols(int n)
    {
        n = std::max(n, 0);
        if (n == m_cols)
            return;
        if (n > m_cols) {
            beginInsertColumns(QModelIndex(), m_cols, n - 1);
            m_text.resize(n);
            for (int c = m_cols; c < n; ++c)
                m_text[c].resize(m_rows - m_linesCount);
            m_cols = n;
            endInsertColumns();
        } else {
            beginRemoveColumns(QModelIndex(), n, m_cols - 1);
            m_text.resize(n);
            m_cols = n;
            for (auto it = m_values.begin(); it != m_values.end();)
                it = int(it.key() & 0xffffffffu) >= n ? m_values.erase(it) : std::next(it);
            for (auto it = m_lineTexts.begin(); it != m_lineTexts.end();)
                it = int(it.key() & 0xffffffffu) >= n ? m_lineTexts.erase(it) : std::next(it);
            // A column taken away takes the lines' texts in it: added again, it is empty.
            m_linesCols = std::min(m_linesCols, n);
            endRemoveColumns();
        }
    }

    // The rows from first on take these texts; their other values and row data
    // go. A list given up by its caller (not const) has its texts moved into
    // the columns rather than shared.
    template <class List> void load(int first, List &rows)
    {
        constexpr bool take = !std::is_const_v<List>;
        makeRoomForTexts(first, int(rows.size()));
        QVector<QString *> column(m_cols);
        for (int c = 0; c < m_cols; ++c)
            column[c] = m_text[c].data() + first;
        for (int i = 0; i < rows.size(); ++i) {
            int n = 0;
            if constexpr (take) {
                QStringList texts = std::move(rows[i]);
                n = std::min(int(texts.size()), m_cols);
                for (int c = 0; c < n; ++c)
                    column[c][i] = std::move(texts[c]);
            } else {
                const QStringList &texts = rows.at(i);
                n = std::min(int(texts.size()), m_cols);
                for (int c = 0; c < n; ++c)
                    column[c][i] = texts.at(c);
            }
            for (int c = n; c < m_cols; ++c)
                column[c][i] = QString();
        }
        linesChanged(first, int(rows.size()));
    }

    // The same from texts column by column (columns[c] the texts of column c
    // for count rows; a column short of them, or missing, has empty cells),
    // given up by the caller: each column is taken over whole.
    void loadColumns(int first, QList<QStringList> &columns, int count)
    {
        count = std::max(count, 0);
        makeRoomForTexts(first, count);
        for (int c = 0; c < m_cols; ++c) {
            QStringList column = c < columns.size() ? std::move(columns[c]) : QStringList();
            column.resize(count);
            // The rows above keep their texts.
            column.insert(0, first, QString());
            QStringList &old = m_text[c];
            for (int r = 0; r < first; ++r)
                column[r] = std::move(old[r]);
            old.swap(column);
        }
        linesChanged(first, count);
    }

    // The rows from first on become the listing's lines, kept as read: the
    // row count follows, the rows they replace go with their values and row
    // data, and no text is made until one is asked for.
    void loadLines(int first, std::shared_ptr<const FlexGrid::Lines> lines)
    {
        first = std::max(first, 0);
        const int count = lines ? std::max(lines->count(), 0) : 0;
        // A listing beginning above the new one keeps its rows above first.
        if (m_lines && m_linesFirst < first)
            keepLineTexts();
        const int n = first + count;
        if (n > m_rows)
            beginInsertRows(QModelIndex(), m_rows, n - 1);
        else if (n < m_rows)
            beginRemoveRows(QModelIndex(), n, m_rows - 1);
        // Whatever lay from first on is replaced: the columns keep the rows above.
        for (auto &column : m_text)
            column.resize(first);
        m_lines = count > 0 ? std::move(lines) : nullptr;
        m_linesFirst = first;
        m_linesCount = count;
        m_linesCols = m_cols;
        m_lineTexts.clear();
        const int before = m_rows;
        m_rows = n;
        dropValuesFrom(first);
        if (m_rowData.size() > first)
            m_rowData.resize(first);
        if (n > before)
            endInsertRows();
        else if (n < before)
            endRemoveRows();
        linesChanged(first, count);
    }

    void setRowData(int r, const QVariant &v)
    {
        if (r < 0 || r >= m_rows)
            return;
        if (m_rowData.size() <= r)
            m_rowData.resize(m_rows);
        m_rowData[r] = v;
    }
    QVariant rowData(int r) const { return r >= 0 && r < m_rowData.size() ? m_rowData.at(r) : QVariant(); }
    // The rows from first on take these row data, in order (the rest none).
    void setRowDataFrom(int first, QVariantList &&values)
    {
        if (first < 0 || first > m_rows)
            return;
        m_rowData.resize(first);
        m_rowData.append(std::move(values));
        m_rowData.resize(m_rows);
    }

    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }
    void setFixed(int rows, int cols)
    {
        m_fixedRows = rows;
        m_fixedCols = cols;
        dropFixedValues(Qt::BackgroundRole);
        everythingChanged();
    }
    QColor fixedBack() const { return m_fixedBack; }
    QColor fixedFore() const { return m_fixedFore; }
    // The fixed background is given to every fixed cell, over a background
    // of its own; a text colour of a cell's own goes before the fixed one.
    void setFixedBack(const QColor &c)
    {
        m_fixedBack = c;
        dropFixedValues(Qt::BackgroundRole);
        everythingChanged();
    }
    void setFixedFore(const QColor &c)
    {
        m_fixedFore = c;
        everythingChanged();
    }

private:
    // The values of one cell by role: most cells that have any have one or
    // two (a colour, a font), kept without an allocation of their own.
    using CellValues = QVarLengthArray<std::pair<int, QVariant>, 2>;

    static quint64 key(int r, int c) { return (quint64(quint32(r)) << 32) | quint32(c); }

    bool onLine(int r) const { return r >= m_linesFirst && r < m_linesFirst + m_linesCount; }
    // Where the columns hold a cell's text; null for a cell of the listing's lines.
    QString *stored(int r, int c)
    {
        return onLine(r) ? nullptr : &m_text[c][r < m_linesFirst ? r : r - m_linesCount];
    }
    const QString *stored(int r, int c) const { return const_cast<FlexGridModel *>(this)->stored(r, c); }
    // The text of a cell of the lines: one set on it, else the listing's own.
    QString lineText(int r, int c) const
    {
        if (!m_lineTexts.isEmpty()) {
            const auto it = m_lineTexts.constFind(key(r, c));
            if (it != m_lineTexts.constEnd())
                return *it;
        }
        return c < m_linesCols ? m_lines->text(r - m_linesFirst, c) : QString();
    }
    // The listing's lines made into texts of the columns, as a load of
    // texts keeps them (only when a load leaves some of them in place).
    void keepLineTexts()
    {
        if (!m_lines)
            return;
        for (int c = 0; c < m_cols; ++c) {
            QVector<QString> column;
            column.reserve(m_rows);
            const QVector<QString> &old = m_text[c];
            column.append(old.constBegin(), old.constBegin() + m_linesFirst);
            for (int r = m_linesFirst; r < m_linesFirst + m_linesCount; ++r)
                column.append(lineText(r, c));
            column.append(old.constBegin() + m_linesFirst, old.constEnd());
            m_text[c].swap(column);
        }
        forgetLines();
    }
    void forgetLines()
    {
        m_lines.reset();
        m_linesCount = 0;
        m_lineTexts.clear();
    }
    static bool removeRole(CellValues &values, int role)
    {
        for (int i = 0; i < values.size(); ++i)
            if (values[i].first == role) {
                values.remove(i);
                return true;
            }
        return false;
    }

    void resizeRows(int n)
    {
        // Rows cut from the listing's lines go from it; rows added come after it.
        if (m_lines && n < m_linesFirst + m_linesCount) {
            m_linesCount = std::max(0, n - m_linesFirst);
            for (auto it = m_lineTexts.begin(); it != m_lineTexts.end();)
                it = int(it.key() >> 32) >= n ? m_lineTexts.erase(it) : std::next(it);
            if (m_linesCount == 0)
                forgetLines();
        }
        for (auto &column : m_text)
            column.resize(n - m_linesCount);
        if (m_rowData.size() > n)
            m_rowData.resize(n);
        m_rows = n;
    }
    // The rows from first on are to take count new rows of texts: the row
    // count follows, and their other values and row data go.
    void makeRoomForTexts(int first, int count)
    {
        if (m_lines) {
            // The texts of lines left above first stay; the rest are replaced.
            if (m_linesFirst < first) {
                keepLineTexts();
            } else {
                for (auto &column : m_text)
                    column.resize(std::min(first, m_rows));
                forgetLines();
                for (auto &column : m_text)
                    column.resize(m_rows);
            }
        }
        setRows(first + count);
        dropValuesFrom(first);
        if (m_rowData.size() > first)
            m_rowData.resize(first);
    }
    // The view is told of the lines loaded from first on (once, when the
    // batch closes, while one is open).
    void linesChanged(int first, int count)
    {
        if (count == 0 || m_cols == 0)
            return;
        if (m_batch > 0)
            m_batchChanged = true;
        else
            Q_EMIT dataChanged(index(first, 0), index(m_rows - 1, m_cols - 1));
    }
    void dropValuesFrom(int row)
    {
        for (auto it = m_values.begin(); it != m_values.end();)
            it = int(it.key() >> 32) >= row ? m_values.erase(it) : std::next(it);
    }
    void dropFixedValues(int role)
    {
        for (auto it = m_values.begin(); it != m_values.end();) {
            if (isFixed(int(it.key() >> 32), int(it.key() & 0xffffffffu)))
                removeRole(*it, role);
            it = it->isEmpty() ? m_values.erase(it) : std::next(it);
        }
    }
    void everythingChanged()
    {
        if (m_rows > 0 && m_cols > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    }

    int m_batch = 0;
    bool m_batchChanged = false;
    int m_rows = 0;
    int m_cols = 0;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    QColor m_fixedBack;
    QColor m_fixedFore;
    QVector<QVector<QString>> m_text; // [column][row], the lines' rows left out
    std::shared_ptr<const FlexGrid::Lines> m_lines;
    int m_linesFirst = 0;
    int m_linesCount = 0;
    int m_linesCols = 0; // the columns that show the lines' own texts
    QHash<quint64, QString> m_lineTexts; // set on the lines' cells
    QHash<quint64, CellValues> m_values;
    QVector<QVariant> m_rowData;
};

namespace {
// A cell of the grid seen as a table widget's item: its values are the grid's.
class CellHandle : public QTableWidgetItem {
public:
    CellHandle(FlexGrid *grid, int r, int c) : m_grid(grid), m_r(r), m_c(c) {}
    QVariant data(int role) const override { return m_grid->cellData(m_r, m_c, role); }
    void setData(int role, const QVariant &value) override { m_grid->setCellData(m_r, m_c, role, value); }
    QTableWidgetItem *clone() const override
    {
        auto *copy = new QTableWidgetItem;
        for (int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::TextAlignmentRole), int(Qt::BackgroundRole),
                         int(Qt::ForegroundRole)})
            copy->setData(role, data(role));
        return copy;
    }
    int row() const { return m_r; }
    int column() const { return m_c; }

private:
    FlexGrid *m_grid;
    int m_r;
    int m_c;
};
} // namespace

QColor qbColor(int index)
{
    static const QColor palette[16] = {
        QColor(0, 0, 0),       QColor(0, 0, 128),   QColor(0, 128, 0),   QColor(0, 128, 128),
        QColor(128, 0, 0),     QColor(128, 0, 128), QColor(128, 128, 0), QColor(192, 192, 192),
        QColor(128, 128, 128), QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(0, 255, 255),
        QColor(255, 0, 0),     QColor(255, 0, 255), QColor(255, 255, 0), QColor(255, 255, 255)};
    return (index >= 0 && index < 16) ? palette[index] : QColor();
}

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new FlexGridModel(this))
{
    // The model has its first shape before the view and its headers take it.
    m_model->setRows(2);
    m_model->setCols(2);
    m_model->setFixedBack(palette().color(QPalette::Button));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setItemDelegate(new FixedRowWrap(this, this));
    // The fixed rows and columns kept in view are made when they are first
    // needed (makeFrozenParts).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::followFrozen);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::followFrozen);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &FlexGrid::followFrozen);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &FlexGrid::followFrozen);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FlexGrid::followFrozen);
    connect(verticalHeader(), &QHeaderView::sectionResized, this, &FlexGrid::followFrozen);
    viewport()->installEventFilter(this);
    // A scroll that a move of the current cell or a change of the row count
    // makes by code is not the user scrolling.
    auto userScroll = [this] {
        if (!m_moving)
            Q_EMIT scrolled();
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, userScroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, userScroll);
}

FlexGrid::~FlexGrid() { qDeleteAll(m_handles); }

int FlexGrid::rows() const { return m_model->rowCount(); }

int FlexGrid::cols() const { return m_model->columnCount(); }

int FlexGrid::fixedRows() const { return m_model->fixedRows(); }

int FlexGrid::fixedCols() const { return m_model->fixedCols(); }

void FlexGrid::keepCurrentInRange()
{
    m_row = std::max(0, std::min(m_row, rows() - 1));
    m_col = std::max(0, std::min(m_col, cols() - 1));
}

void FlexGrid::setRows(int n)
{
    m_moving = true;
    m_model->setRows(n);
    m_moving = false;
    keepCurrentInRange();
}

void FlexGrid::setCols(int n)
{
    m_moving = true;
    m_model->setCols(n);
    m_moving = false;
    keepCurrentInRange();
}

void FlexGrid::setFixedRows(int n) { m_model->setFixed(n, fixedCols()); }

void FlexGrid::setFixedCols(int n) { m_model->setFixed(fixedRows(), n); }

QString FlexGrid::textMatrix(int r, int c) const { return m_model->text(r, c); }

QStringList FlexGrid::rowTexts(int r) const
{
    QStringList out;
    for (int c = 0; c < cols(); ++c)
        out << textMatrix(r, c);
    return out;
}

void FlexGrid::setTextMatrix(int r, int c, const QString &text) { m_model->setValue(r, c, Qt::DisplayRole, text); }

void FlexGrid::loadRows(const QList<QStringList> &rows) { loadRowsFrom(rows); }

void FlexGrid::loadRows(QList<QStringList> &&rows) { loadRowsFrom(rows); }

template <class List> void FlexGrid::loadRowsFrom(List &rows)
{
    loadWith([&] { m_model->load(fixedRows(), rows); });
}

void FlexGrid::loadColumns(QList<QStringList> &&columns, int count)
{
    loadWith([&] { m_model->loadColumns(fixedRows(), columns, count); });
}

void FlexGrid::loadLines(std::shared_ptr<const Lines> lines)
{
    loadWith([&] { m_model->loadLines(fixedRows(), std::move(lines)); });
}

void FlexGrid::loadWith(const std::function<void()> &load)
{
    clearSpans();
    copyFrozenSpans();
    m_moving = true;
    load();
    m_moving = false;
    keepCurrentInRange();
}

FlexGrid::Batch::Batch(FlexGrid *grid) : m_grid(grid) { m_grid->m_model->beginBatch(); }

FlexGrid::Batch::~Batch() { m_grid->m_model->endBatch(); }

QVariant FlexGrid::cellData(int r, int c, int role) const { return m_model->value(r, c, role); }

void FlexGrid::setCellData(int r, int c, int role, const QVariant &value) { m_model->setValue(r, c, role, value); }

void FlexGrid::setRowData(int r, const QVariant &v) { m_model->setRowData(r, v); }

QVariant FlexGrid::rowData(int r) const { return m_model->rowData(r); }

void FlexGrid::loadRowData(QVariantList &&values) { m_model->setRowDataFrom(fixedRows(), std::move(values)); }

QTableWidgetItem *FlexGrid::item(int r, int c) const
{
    if (!m_model->inRange(r, c))
        return nullptr;
    const quint64 k = (quint64(quint32(r)) << 32) | quint32(c);
    QTableWidgetItem *&h = m_handles[k];
    if (!h)
        h = new CellHandle(const_cast<FlexGrid *>(this), r, c);
    return h;
}

void FlexGrid::scrollToItem(const QTableWidgetItem *it, ScrollHint hint)
{
    if (const auto *h = dynamic_cast<const CellHandle *>(it))
        scrollToCell(h->row(), h->column(), hint);
}

void FlexGrid::scrollToCell(int r, int c, ScrollHint hint)
{
    if (m_model->inRange(r, c))
        scrollTo(m_model->index(r, c), hint);
}

void FlexGrid::setCurrent(int r, int c)
{
    if (r < 0 || c < 0 || r >= rows() || c >= cols())
        return;
    const QModelIndex cur = currentIndex();
    if (r == m_row && c == m_col && cur.row() == r && cur.column() == c)
        return;
    const bool changed = (r != m_row || c != m_col);
    if (changed)
        Q_EMIT leaveCell();
    m_row = r;
    m_col = c;
    m_moving = true;
    setCurrentIndex(m_model->index(r, c));
    m_moving = false;
    if (changed)
        Q_EMIT enterCell();
}

void FlexGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The part of a merged span that is current is outlined: both parts are drawn anew.
    viewport()->update();
    if (m_moving || !current.isValid())
        return;
    const int r = current.row();
    const int c = current.column();
    if (r == m_row && c == m_col)
        return;
    Q_EMIT leaveCell();
    m_row = r;
    m_col = c;
    Q_EMIT enterCell();
}

QModelIndex FlexGrid::indexAt(const QPoint &pos) const
{
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    return (r >= 0 && c >= 0) ? m_model->index(r, c) : QModelIndex();
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers mods)
{
    const int nRows = rows();
    const int nCols = cols();
    // The keys move over the scrolling cells (over all of them when the grid
    // has nothing but fixed ones), one row or column at a time, merged or not.
    const int firstRow = fixedRows() < nRows ? fixedRows() : 0;
    const int firstCol = fixedCols() < nCols ? fixedCols() : 0;
    auto rowOk = [&](int r) { return r >= firstRow && r < nRows && !isRowHidden(r); };
    auto colOk = [&](int c) { return c >= firstCol && c < nCols && !isColumnHidden(c); };
    // The nearest usable index from `from` on, stepping by `step`; -1 when none.
    auto seek = [](int from, int step, int end, const auto &ok) {
        for (int i = from; step > 0 ? i < end : i >= end; i += step)
            if (ok(i))
                return i;
        return -1;
    };
    auto firstRowOk = [&] { return seek(firstRow, 1, nRows, rowOk); };
    auto lastRowOk = [&] { return seek(nRows - 1, -1, firstRow, rowOk); };
    auto firstColOk = [&] { return seek(firstCol, 1, nCols, colOk); };
    auto lastColOk = [&] { return seek(nCols - 1, -1, firstCol, colOk); };
    if (firstRowOk() < 0 || firstColOk() < 0)
        return QModelIndex();

    const QModelIndex cur = currentIndex();
    // Without a current index (the grid taking the focus for the first time)
    // the view starts at the grid's own current cell: no cell event is raised.
    if (!cur.isValid())
        return m_model->index(m_row, m_col);
    int r = cur.row();
    int c = cur.column();
    // From a fixed cell the first move goes to the scrolling cells.
    const int r0 = rowOk(r) ? r : firstRowOk();
    const int c0 = colOk(c) ? c : firstColOk();
    auto orStay = [](int found, int stay) { return found >= 0 ? found : stay; };
    // The height of a page: the viewport less the fixed rows laid over it.
    auto pageHeight = [&] {
        int fixedHeight = 0;
        for (int i = 0; i < std::min(fixedRows(), nRows); ++i)
            if (!isRowHidden(i))
                fixedHeight += rowHeight(i);
        return std::max(1, viewport()->height() - fixedHeight);
    };
    // One row or column on (dir 1) or back (-1); where there is none, no move.
    auto stepRow = [&](int dir) {
        return rowOk(r) ? orStay(seek(r + dir, dir, dir > 0 ? nRows : firstRow, rowOk), r) : r0;
    };
    auto stepCol = [&](int dir) {
        return colOk(c) ? orStay(seek(c + dir, dir, dir > 0 ? nCols : firstCol, colOk), c) : c0;
    };
    switch (action) {
    case MoveUp:
    case MoveDown:
        r = stepRow(action == MoveUp ? -1 : 1);
        c = c0;
        break;
    case MoveLeft:
    case MoveRight:
        c = stepCol(action == MoveLeft ? -1 : 1);
        r = r0;
        break;
    case MoveNext:
    case MovePrevious: {
        const bool next = action == MoveNext;
        r = r0;
        const int nc = colOk(c) ? seek(next ? c + 1 : c - 1, next ? 1 : -1, next ? nCols : firstCol, colOk) : c0;
        if (nc >= 0) {
            c = nc;
            break;
        }
        // Past the end of a row: on to the next row's first column (the previous row's last).
        const int nr = seek(next ? r0 + 1 : r0 - 1, next ? 1 : -1, next ? nRows : firstRow, rowOk);
        if (nr >= 0) {
            r = nr;
            c = next ? firstColOk() : lastColOk();
        } else {
            c = colOk(c) ? c : c0;
        }
        break;
    }
    case MoveHome:
        c = firstColOk();
        r = (mods & Qt::ControlModifier) ? firstRowOk() : r0;
        break;
    case MoveEnd:
        c = lastColOk();
        r = (mods & Qt::ControlModifier) ? lastRowOk() : r0;
        break;
    case MovePageDown: {
        int nr = rowAt(rowViewportPosition(r0) + pageHeight());
        nr = nr < 0 ? lastRowOk() : orStay(seek(nr, 1, nRows, rowOk), lastRowOk());
        r = nr == r0 ? orStay(seek(r0 + 1, 1, nRows, rowOk), r0) : nr;
        c = c0;
        break;
    }
    case MovePageUp: {
        int nr = rowAt(rowViewportPosition(r0) - pageHeight());
        nr = nr < firstRow ? firstRowOk() : orStay(seek(nr, -1, firstRow, rowOk), firstRowOk());
        r = nr == r0 ? orStay(seek(r0 - 1, -1, firstRow, rowOk), r0) : nr;
        c = c0;
        break;
    }
    }
    return m_model->index(r, c);
}

void FlexGrid::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    // A merged span shows one text for all its rows: the row and column that
    // are current within it are outlined, so that the user sees which line
    // the keys and the window act on.
    if (selectionMode() == NoSelection || !m_model->inRange(m_row, m_col))
        return;
    if (rowSpan(m_row, m_col) <= 1 && columnSpan(m_row, m_col) <= 1)
        return;
    if (isRowHidden(m_row) || isColumnHidden(m_col))
        return;
    const QRect cell(columnViewportPosition(m_col), rowViewportPosition(m_row), columnWidth(m_col), rowHeight(m_row));
    // White under a dotted black line: seen on the selection colour as on a plain cell.
    QPainter p(viewport());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3));
    p.drawRect(cell.adjusted(2, 2, -2, -2));
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(cell.adjusted(2, 2, -2, -2));
}

void FlexGrid::setCellColors(int r, int c, const QColor &back, const QColor &fore)
{
    // A fill that marks many cells in the same colours shares one brush of each.
    auto brush = [](const QColor &color, QBrush &last) {
        if (last.color() != color || last.style() != Qt::SolidPattern)
            last = QBrush(color);
        return last;
    };
    if (back.isValid())
        setCellData(r, c, Qt::BackgroundRole, brush(back, m_backBrush));
    if (fore.isValid())
        setCellData(r, c, Qt::ForegroundRole, brush(fore, m_foreBrush));
}

namespace {
QColor brushColor(const QVariant &v)
{
    const QBrush b = qvariant_cast<QBrush>(v);
    return b.style() != Qt::NoBrush ? b.color() : QColor();
}
} // namespace

QColor FlexGrid::cellBackColor(int r, int c) const { return brushColor(cellData(r, c, Qt::BackgroundRole)); }

QColor FlexGrid::cellForeColor(int r, int c) const { return brushColor(cellData(r, c, Qt::ForegroundRole)); }

void FlexGrid::setCellFont(int r, int c, const QFont &font) { setCellData(r, c, Qt::FontRole, font); }

void FlexGrid::setCellBold(int r, int c, bool bold)
{
    QFont f = qvariant_cast<QFont>(cellData(r, c, Qt::FontRole));
    f.setBold(bold);
    setCellFont(r, c, f);
}

void FlexGrid::setCellAlignment(int r, int c, Qt::Alignment a)
{
    setCellData(r, c, Qt::TextAlignmentRole, QVariant::fromValue(a));
}

void FlexGrid::setColWidthTwips(int c, int tw) { setColumnWidth(c, int(tw / 15.0 + 0.5)); }

int FlexGrid::colWidthTwips(int c) const { return columnWidth(c) * 15; }

void FlexGrid::setRowHeightTwips(int r, int tw) { setRowHeight(r, int(tw / 15.0 + 0.5)); }

bool FlexGrid::rowIsVisible(int r) const
{
    if (r < 0 || r >= rows() || isRowHidden(r))
        return false;
    if (r < fixedRows())
        return true;
    const int y = rowViewportPosition(r);
    return y >= coveredHeight() && y < viewport()->height();
}

void FlexGrid::setTopRow(int r)
{
    if (r >= 0 && r < rows())
        scrollToCell(r, 0, QAbstractItemView::PositionAtTop);
}

void FlexGrid::setMergeCol(int c, bool on)
{
    m_mergeCols.removeAll(c);
    if (on)
        m_mergeCols.append(c);
}

void FlexGrid::setMergeRow(int r, bool on)
{
    m_mergeRows.removeAll(r);
    if (on)
        m_mergeRows.append(r);
}

void FlexGrid::applyMerges()
{
    clearSpans();
    const int nRows = rows();
    const int nCols = cols();
    for (int r : m_mergeRows) {
        if (r >= nRows)
            continue;
        int start = 0;
        for (int c = 1; c <= nCols; ++c) {
            if (c == nCols || textMatrix(r, c) != textMatrix(r, start)) {
                if (c - start > 1 && !textMatrix(r, start).isEmpty())
                    setSpan(r, start, 1, c - start);
                start = c;
            }
        }
    }
    for (int c : m_mergeCols) {
        if (c >= nCols)
            continue;
        int start = fixedRows();
        // The text of the run's first cell, read once per run.
        QString startText = textMatrix(start, c);
        for (int r = start + 1; r <= nRows; ++r) {
            const QString text = r == nRows ? QString() : textMatrix(r, c);
            if (r == nRows || text != startText) {
                if (r - start > 1 && !startText.isEmpty())
                    setSpan(start, c, r - start, 1);
                start = r;
                startText = text;
            }
        }
    }
    copyFrozenSpans();
}

void FlexGrid::setBackColorFixed(const QColor &c) { m_model->setFixedBack(c); }

void FlexGrid::setForeColorFixed(const QColor &c) { m_model->setFixedFore(c); }

QColor FlexGrid::foreColorFixed() const { return m_model->fixedFore(); }

QColor FlexGrid::highlightColor() const { return palette().color(QPalette::Highlight); }

void FlexGrid::clearRows(int rowsAfter)
{
    clearSpans();
    copyFrozenSpans();
    m_moving = true;
    m_model->setRows(fixedRows());
    m_model->setRows(fixedRows() + rowsAfter);
    m_moving = false;
    keepCurrentInRange();
}

void FlexGrid::fitFixedRow(int r, int minHeight)
{
    if (r < 0 || r >= rows())
        return;
    int height = minHeight;
    for (int c = 0; c < cols(); ++c) {
        const QString caption = textMatrix(r, c);
        if (caption.isEmpty() || columnSpan(r, c) > 1)
            continue;
        const QFontMetrics fm(qvariant_cast<QFont>(cellData(r, c, Qt::FontRole)));
        int longestWord = 0;
        for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, fm.horizontalAdvance(word));
        if (columnWidth(c) < longestWord + kCaptionPadding)
            setColumnWidth(c, longestWord + kCaptionPadding);
        const QRect need = fm.boundingRect(QRect(0, 0, columnWidth(c) - kCaptionPadding, 1000),
                                           Qt::TextWordWrap | Qt::AlignCenter, caption);
        height = std::max(height, need.height() + kCaptionPadding);
    }
    setRowHeight(r, height);
}

int FlexGrid::coveredHeight() const { return m_frozen ? m_frozen->coveredHeight() : 0; }

int FlexGrid::coveredWidth() const { return m_frozenCols ? m_frozenCols->coveredWidth() : 0; }

void FlexGrid::copyFrozenSpans()
{
    for (FrozenPart *part : {m_frozen, m_frozenCols, m_frozenCorner})
        if (part)
            part->copySpans();
}

void FlexGrid::makeFrozenParts()
{
    // Only a grid on the screen that can scroll beneath its fixed rows or
    // columns needs them kept in view: a grid filled before it shows, or one
    // whose cells all fit, makes none, and one without fixed columns never
    // makes the views of them.
    if (!isVisible())
        return;
    const bool rows = fixedRows() > 0;
    const bool cols = fixedCols() > 0;
    const bool canScroll = (rows && verticalScrollBar()->maximum() > 0) || (cols && horizontalScrollBar()->maximum() > 0);
    if (!canScroll || ((m_frozen || !rows) && (m_frozenCols || !cols) && (m_frozenCorner || !(rows && cols))))
        return;
    if (rows && !m_frozen)
        m_frozen = new FrozenPart(this, FrozenPart::Rows);
    if (cols && !m_frozenCols)
        m_frozenCols = new FrozenPart(this, FrozenPart::Cols);
    if (rows && cols && !m_frozenCorner)
        m_frozenCorner = new FrozenPart(this, FrozenPart::Corner);
    copyFrozenSpans();
}

void FlexGrid::followFrozen()
{
    makeFrozenParts();
    // In this order: each raises itself over the one before (the columns
    // lie beneath the rows, the corner over both).
    for (FrozenPart *part : {m_frozenCols, m_frozen, m_frozenCorner})
        if (part)
            part->follow();
}

bool FlexGrid::event(QEvent *ev)
{
    if (ev->type() == QEvent::Show) {
        // On the screen now: the fixed rows and columns are laid over the
        // grid before it scrolls to its current cell, and a cell scrolled
        // to while it was hidden is kept clear of them.
        followFrozen();
        if (m_clearOnShow.isValid())
            keepClearOfFixed(m_clearOnShow);
        m_clearOnShow = QPersistentModelIndex();
    }
    return QTableView::event(ev);
}

bool FlexGrid::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == viewport() && ev->type() == QEvent::Resize)
        followFrozen();
    return QTableView::eventFilter(obj, ev);
}

void FlexGrid::updateGeometries()
{
    QTableView::updateGeometries();
    followFrozen();
}

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    if (!isVisible())
        m_clearOnShow = index;
    keepClearOfFixed(index);
}

void FlexGrid::keepClearOfFixed(const QModelIndex &index)
{
    // A cell never stands hidden beneath the fixed rows kept in view ...
    if (index.row() >= fixedRows()) {
        QScrollBar *bar = verticalScrollBar();
        while (bar->value() > 0 && visualRect(index).top() < coveredHeight()) {
            const int step = verticalScrollMode() == ScrollPerItem ? 1 : coveredHeight() - visualRect(index).top();
            bar->setValue(bar->value() - step);
        }
    }
    // ... nor beneath the fixed columns.
    if (index.column() >= fixedCols()) {
        QScrollBar *bar = horizontalScrollBar();
        while (bar->value() > 0 && visualRect(index).left() < coveredWidth()) {
            const int step = horizontalScrollMode() == ScrollPerItem ? 1 : coveredWidth() - visualRect(index).left();
            bar->setValue(bar->value() - step);
        }
    }
}

void FlexGrid::keyPressEvent(QKeyEvent *e)
{
    m_swallow = false;
    Q_EMIT keyDown(e->key(), e->modifiers(), e->text());
    if (m_swallow) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    QTableView::mouseDoubleClickEvent(e);
    Q_EMIT dblClick();
}

void FlexGrid::mousePressEvent(QMouseEvent *e)
{
    QTableView::mousePressEvent(e);
    Q_EMIT gridClicked();
}

} // namespace ui
