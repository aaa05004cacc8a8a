#include "platform/flexgrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWheelEvent>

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
        connect(grid, &QObject::objectNameChanged, this,
                [this](const QString &name) { setObjectName(name + QLatin1String(suffix[m_part])); });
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

QColor qbColor(int index)
{
    static const QColor palette[16] = {
        QColor(0, 0, 0),       QColor(0, 0, 128),   QColor(0, 128, 0),   QColor(0, 128, 128),
        QColor(128, 0, 0),     QColor(128, 0, 128), QColor(128, 128, 0), QColor(192, 192, 192),
        QColor(128, 128, 128), QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(0, 255, 255),
        QColor(255, 0, 0),     QColor(255, 0, 255), QColor(255, 255, 0), QColor(255, 255, 255)};
    return (index >= 0 && index < 16) ? palette[index] : QColor();
}

FlexGrid::FlexGrid(QWidget *parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(20);
    m_fixedBack = palette().color(QPalette::Button);
    setItemDelegate(new FixedRowWrap(this, this));
    // The columns lie beneath the rows, the corner over both.
    m_frozenCols = new FrozenPart(this, FrozenPart::Cols);
    m_frozen = new FrozenPart(this, FrozenPart::Rows);
    m_frozenCorner = new FrozenPart(this, FrozenPart::Corner);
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
    setRows(2);
    setCols(2);
}

QTableWidgetItem *FlexGrid::cell(int r, int c)
{
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount())
        return nullptr;
    QTableWidgetItem *it = item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        const bool sig = blockSignals(true);
        setItem(r, c, it);
        blockSignals(sig);
        if (isFixed(r, c))
            styleFixed(r, c);
    }
    return it;
}

void FlexGrid::styleFixed(int r, int c)
{
    QTableWidgetItem *it = item(r, c);
    if (!it)
        return;
    it->setFlags(Qt::ItemIsEnabled);
    it->setBackground(m_fixedBack);
}

void FlexGrid::setRows(int n)
{
    const int old = rowCount();
    m_moving = true;
    setRowCount(std::max(n, 0));
    m_moving = false;
    for (int r = old; r < n; ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (isFixed(r, c))
                cell(r, c);
    if (m_row >= n)
        m_row = std::max(0, n - 1);
}

void FlexGrid::setCols(int n)
{
    const int old = columnCount();
    m_moving = true;
    setColumnCount(std::max(n, 0));
    m_moving = false;
    for (int c = old; c < n; ++c)
        for (int r = 0; r < rowCount(); ++r)
            if (isFixed(r, c))
                cell(r, c);
    if (m_col >= n)
        m_col = std::max(0, n - 1);
}

void FlexGrid::setFixedRows(int n)
{
    m_fixedRows = n;
    for (int r = 0; r < std::min(n, rowCount()); ++r)
        for (int c = 0; c < columnCount(); ++c)
            cell(r, c), styleFixed(r, c);
}

void FlexGrid::setFixedCols(int n)
{
    m_fixedCols = n;
    for (int c = 0; c < std::min(n, columnCount()); ++c)
        for (int r = 0; r < rowCount(); ++r)
            cell(r, c), styleFixed(r, c);
}

QString FlexGrid::textMatrix(int r, int c) const
{
    const QTableWidgetItem *it = (r >= 0 && c >= 0) ? item(r, c) : nullptr;
    return it ? it->text() : QString();
}

QStringList FlexGrid::rowTexts(int r) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << textMatrix(r, c);
    return out;
}

void FlexGrid::setTextMatrix(int r, int c, const QString &text)
{
    if (QTableWidgetItem *it = cell(r, c))
        it->setText(text);
}

void FlexGrid::setCurrent(int r, int c)
{
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount())
        return;
    if (r == m_row && c == m_col && currentRow() == r && currentColumn() == c)
        return;
    const bool changed = (r != m_row || c != m_col);
    if (changed)
        Q_EMIT leaveCell();
    m_row = r;
    m_col = c;
    m_moving = true;
    cell(r, c);
    setCurrentCell(r, c);
    m_moving = false;
    if (changed)
        Q_EMIT enterCell();
}

void FlexGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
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

void FlexGrid::setCellColors(int r, int c, const QColor &back, const QColor &fore)
{
    QTableWidgetItem *it = cell(r, c);
    if (!it)
        return;
    if (back.isValid())
        it->setBackground(back);
    if (fore.isValid())
        it->setForeground(fore);
}

QColor FlexGrid::cellBackColor(int r, int c) const
{
    const QTableWidgetItem *it = item(r, c);
    return it && it->background().style() != Qt::NoBrush ? it->background().color() : QColor();
}

QColor FlexGrid::cellForeColor(int r, int c) const
{
    const QTableWidgetItem *it = item(r, c);
    return it && it->foreground().style() != Qt::NoBrush ? it->foreground().color() : QColor();
}

void FlexGrid::setCellBold(int r, int c, bool bold)
{
    if (QTableWidgetItem *it = cell(r, c)) {
        QFont f = it->font();
        f.setBold(bold);
        it->setFont(f);
    }
}

void FlexGrid::setCellAlignment(int r, int c, Qt::Alignment a)
{
    if (QTableWidgetItem *it = cell(r, c))
        it->setTextAlignment(a);
}

void FlexGrid::setColWidthTwips(int c, int tw) { setColumnWidth(c, int(tw / 15.0 + 0.5)); }

int FlexGrid::colWidthTwips(int c) const { return columnWidth(c) * 15; }

void FlexGrid::setRowHeightTwips(int r, int tw) { setRowHeight(r, int(tw / 15.0 + 0.5)); }

bool FlexGrid::rowIsVisible(int r) const
{
    if (r < 0 || r >= rowCount() || isRowHidden(r))
        return false;
    if (r < m_fixedRows)
        return true;
    const int y = rowViewportPosition(r);
    return y >= coveredHeight() && y < viewport()->height();
}

void FlexGrid::setTopRow(int r)
{
    if (r >= 0 && r < rowCount())
        scrollToItem(cell(r, 0), QAbstractItemView::PositionAtTop);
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
    for (int r : m_mergeRows) {
        if (r >= rowCount())
            continue;
        int start = 0;
        for (int c = 1; c <= columnCount(); ++c) {
            if (c == columnCount() || textMatrix(r, c) != textMatrix(r, start)) {
                if (c - start > 1 && !textMatrix(r, start).isEmpty())
                    setSpan(r, start, 1, c - start);
                start = c;
            }
        }
    }
    for (int c : m_mergeCols) {
        if (c >= columnCount())
            continue;
        int start = m_fixedRows;
        // The text of the run's first cell, read once per run.
        QString startText = textMatrix(start, c);
        for (int r = m_fixedRows + 1; r <= rowCount(); ++r) {
            const QString text = r == rowCount() ? QString() : textMatrix(r, c);
            if (r == rowCount() || text != startText) {
                if (r - start > 1 && !startText.isEmpty())
                    setSpan(start, c, r - start, 1);
                start = r;
                startText = text;
            }
        }
    }
    copyFrozenSpans();
}

void FlexGrid::setBackColorFixed(const QColor &c)
{
    m_fixedBack = c;
    for (int r = 0; r < rowCount(); ++r)
        for (int col = 0; col < columnCount(); ++col)
            if (isFixed(r, col))
                styleFixed(r, col);
}

QColor FlexGrid::highlightColor() const { return palette().color(QPalette::Highlight); }

void FlexGrid::clearRows(int rowsAfter)
{
    clearSpans();
    copyFrozenSpans();
    m_moving = true;
    setRowCount(m_fixedRows);
    m_moving = false;
    setRows(m_fixedRows + rowsAfter);
    m_row = std::min(m_row, rowCount() - 1);
}

void FlexGrid::fitFixedRow(int r, int minHeight)
{
    if (r < 0 || r >= rowCount())
        return;
    int height = minHeight;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem *it = item(r, c);
        if (!it || it->text().isEmpty() || columnSpan(r, c) > 1)
            continue;
        const QFontMetrics fm(it->font());
        int longestWord = 0;
        for (const QString &word : it->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, fm.horizontalAdvance(word));
        if (columnWidth(c) < longestWord + kCaptionPadding)
            setColumnWidth(c, longestWord + kCaptionPadding);
        const QRect need = fm.boundingRect(QRect(0, 0, columnWidth(c) - kCaptionPadding, 1000),
                                           Qt::TextWordWrap | Qt::AlignCenter, it->text());
        height = std::max(height, need.height() + kCaptionPadding);
    }
    setRowHeight(r, height);
}

int FlexGrid::coveredHeight() const { return m_frozen->coveredHeight(); }

int FlexGrid::coveredWidth() const { return m_frozenCols->coveredWidth(); }

void FlexGrid::copyFrozenSpans()
{
    m_frozen->copySpans();
    m_frozenCols->copySpans();
    m_frozenCorner->copySpans();
}

void FlexGrid::followFrozen()
{
    // In this order: each raises itself over the one before.
    m_frozenCols->follow();
    m_frozen->follow();
    m_frozenCorner->follow();
}

bool FlexGrid::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == viewport() && ev->type() == QEvent::Resize)
        followFrozen();
    return QTableWidget::eventFilter(obj, ev);
}

void FlexGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    followFrozen();
}

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableWidget::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // A cell never stands hidden beneath the fixed rows kept in view ...
    if (index.row() >= m_fixedRows) {
        QScrollBar *bar = verticalScrollBar();
        while (bar->value() > 0 && visualRect(index).top() < coveredHeight()) {
            const int step = verticalScrollMode() == ScrollPerItem ? 1 : coveredHeight() - visualRect(index).top();
            bar->setValue(bar->value() - step);
        }
    }
    // ... nor beneath the fixed columns.
    if (index.column() >= m_fixedCols) {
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
    QTableWidget::keyPressEvent(e);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    QTableWidget::mouseDoubleClickEvent(e);
    Q_EMIT dblClick();
}

void FlexGrid::mousePressEvent(QMouseEvent *e)
{
    QTableWidget::mousePressEvent(e);
    Q_EMIT gridClicked();
}

} // namespace ui
