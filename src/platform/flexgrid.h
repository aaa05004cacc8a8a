#pragma once
// A grid in the manner of the line grids the windows were designed around:
// fixed (heading) rows and columns, TextMatrix access, a current Row/Col whose
// LeaveCell / EnterCell events are raised synchronously also when code moves
// the cell, per-cell colours, runs of equal text merged into one span, and
// sizes in twips. The fixed rows stay in view while the rows under them
// scroll, the fixed columns while the columns beside them scroll, and the
// captions of the fixed rows wrap at their blanks.

#include <QColor>
#include <QTableWidget>

namespace ui {

// The standard 16-colour palette (12 red, 14 yellow, 15 white, ...).
QColor qbColor(int index);

class FrozenPart;

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    int rows() const { return rowCount(); }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);

    QString textMatrix(int r, int c) const;
    void setTextMatrix(int r, int c, const QString &text);
    // The texts of a row, column by column.
    QStringList rowTexts(int r) const;

    // Current cell. Setting it raises LeaveCell (with the old cell current)
    // and EnterCell (with the new one), unless the cell does not change.
    int row() const { return m_row; }
    int col() const { return m_col; }
    void setRow(int r) { setCurrent(r, m_col); }
    void setCol(int c) { setCurrent(m_row, c); }
    void setCurrent(int r, int c);

    // Text and colours of the current cell.
    QString text() const { return textMatrix(m_row, m_col); }
    void setText(const QString &t) { setTextMatrix(m_row, m_col, t); }
    void setCellBackColor(const QColor &c) { setCellColors(m_row, m_col, c, QColor()); }
    void setCellForeColor(const QColor &c) { setCellColors(m_row, m_col, QColor(), c); }
    // Sets the background and/or text colour of a cell (an invalid colour leaves it).
    void setCellColors(int r, int c, const QColor &back, const QColor &fore);
    QColor cellBackColor(int r, int c) const;
    QColor cellForeColor(int r, int c) const;
    void setCellBold(int r, int c, bool bold);
    void setCellAlignment(int r, int c, Qt::Alignment a);

    void setColWidthTwips(int c, int tw);
    int colWidthTwips(int c) const;
    void setRowHeightTwips(int r, int tw);

    // True when the row lies in the visible part of the grid.
    bool rowIsVisible(int r) const;
    void setTopRow(int r);

    // Merging of runs of equal text: in these columns down the rows, in these
    // rows across the columns. applyMerges() recomputes the spans after a fill.
    void setMergeCol(int c, bool on);
    void setMergeRow(int r, bool on);
    void applyMerges();

    // Colours of the grid itself.
    void setBackColorFixed(const QColor &c);
    QColor highlightColor() const;

    // Removes every row below the fixed ones and sets the row count.
    void clearRows(int rowsAfter);

    // Sizes a fixed row so that every caption in it shows whole: wrapped at
    // its blanks, each column at least as wide as the caption's longest word,
    // and the row at least minHeight pixels high.
    void fitFixedRow(int r, int minHeight);

    // The height of the fixed rows laid over the top of the grid while it is
    // scrolled down (0 while it is not): the rows beneath are out of sight.
    int coveredHeight() const;
    // The width of the fixed columns laid over the left of the grid while it
    // is scrolled right (0 while it is not).
    int coveredWidth() const;

    // Scrolling a cell into view also keeps it clear of the fixed rows and columns.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // A KeyDown handler may call this to keep the grid's own action for the key.
    void swallowKey() { m_swallow = true; }

Q_SIGNALS:
    void enterCell();
    void leaveCell();
    void keyDown(int key, Qt::KeyboardModifiers mods, const QString &text);
    void dblClick();
    void gridClicked();
    // The user scrolled the grid (a scroll made by a move of the cell by code is not reported).
    void scrolled();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void updateGeometries() override;

private:
    QTableWidgetItem *cell(int r, int c);
    // Lays the fixed rows, columns and their corner over the viewport as the grid now scrolls.
    void followFrozen();
    // Gives the fixed rows, columns and corner kept in view the grid's spans.
    void copyFrozenSpans();
    void styleFixed(int r, int c);
    bool isFixed(int r, int c) const { return r < m_fixedRows || c < m_fixedCols; }

    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_row = 0;
    int m_col = 0;
    bool m_moving = false;
    bool m_swallow = false;
    QColor m_fixedBack;
    QList<int> m_mergeCols;
    QList<int> m_mergeRows;
    FrozenPart *m_frozen = nullptr;       // the fixed rows
    FrozenPart *m_frozenCols = nullptr;   // the fixed columns
    FrozenPart *m_frozenCorner = nullptr; // where both meet
};

} // namespace ui
