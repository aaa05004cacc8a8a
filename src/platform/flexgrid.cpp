#include "platform/flexgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace ui {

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
    const int y = rowViewportPosition(r);
    return y >= 0 && y < viewport()->height();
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
    m_moving = true;
    setRowCount(m_fixedRows);
    m_moving = false;
    setRows(m_fixedRows + rowsAfter);
    m_row = std::min(m_row, rowCount() - 1);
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
