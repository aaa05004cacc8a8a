#include "platform/flexgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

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

// The fixed rows kept in view: a view of the grid's own fixed rows laid over
// the top of its viewport, shown whenever the grid has scrolled down. It
// follows the grid's columns, spans and horizontal scrolling; a click on it
// does nothing (the rows beneath it are out of sight).
class FrozenRows : public QTableView {
public:
    explicit FrozenRows(FlexGrid *grid) : QTableView(grid), m_grid(grid)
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
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { follow(); });
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { follow(); });
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { follow(); });
        connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, [this](int r, int, int) {
            if (r < m_grid->fixedRows())
                follow();
        });
        // Named after its grid ("msfl" -> "msflHeading").
        connect(grid, &QObject::objectNameChanged, this,
                [this](const QString &name) { setObjectName(name + QStringLiteral("Heading")); });
        grid->viewport()->installEventFilter(this);
        hide();
    }

    int coveredHeight() const { return isVisible() ? height() : 0; }

    void follow()
    {
        const int fixed = std::min(m_grid->fixedRows(), m_grid->rowCount());
        const bool scrolledDown = fixed > 0 && m_grid->verticalScrollBar()->value() > 0;
        if (!scrolledDown) {
            hide();
            return;
        }
        setHorizontalScrollMode(m_grid->horizontalScrollMode());
        setShowGrid(m_grid->showGrid());
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            if (columnWidth(c) != m_grid->columnWidth(c))
                setColumnWidth(c, m_grid->columnWidth(c));
            setColumnHidden(c, m_grid->isColumnHidden(c));
        }
        int h = 0;
        for (int r = 0; r < fixed; ++r) {
            setRowHeight(r, m_grid->rowHeight(r));
            h += m_grid->rowHeight(r);
        }
        const QRect vp = m_grid->viewport()->geometry();
        setGeometry(vp.x(), vp.y(), vp.width(), h);
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value());
        show();
        raise();
    }

    // The spans of the fixed rows, copied from the grid.
    void copySpans()
    {
        clearSpans();
        for (int r = 0; r < std::min(m_grid->fixedRows(), m_grid->rowCount()); ++r)
            for (int c = 0; c < m_grid->columnCount(); ++c) {
                const int rs = m_grid->rowSpan(r, c), cs = m_grid->columnSpan(r, c);
                if (rs > 1 || cs > 1)
                    setSpan(r, c, rs, cs);
            }
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == m_grid->viewport() && ev->type() == QEvent::Resize)
            follow();
        return QTableView::eventFilter(obj, ev);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }

private:
    FlexGrid *m_grid;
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
    m_frozen = new FrozenRows(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::scrolled);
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
        it->setTextAlignment(int(a));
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
    const int top = r < m_fixedRows ? 0 : coveredHeight();
    return y >= top && y < viewport()->height();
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
    m_frozen->copySpans();
    for (int c : m_mergeCols) {
        if (c >= columnCount())
            continue;
        int start = m_fixedRows;
        for (int r = m_fixedRows + 1; r <= rowCount(); ++r) {
            if (r == rowCount() || textMatrix(r, c) != textMatrix(start, c)) {
                if (r - start > 1 && !textMatrix(start, c).isEmpty())
                    setSpan(start, c, r - start, 1);
                start = r;
            }
        }
    }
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
    m_frozen->copySpans();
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

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableWidget::scrollTo(index, hint);
    if (!index.isValid() || index.row() < m_fixedRows)
        return;
    // A row never stands hidden beneath the fixed rows kept in view.
    QScrollBar *bar = verticalScrollBar();
    while (bar->value() > 0 && visualRect(index).top() < coveredHeight())
        bar->setValue(bar->value() - 1);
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
