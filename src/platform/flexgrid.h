#pragma once
// A grid in the manner of the line grids the windows were designed around:
// fixed (heading) rows and columns, TextMatrix access, a current Row/Col whose
// LeaveCell / EnterCell events are raised synchronously also when code moves
// the cell, per-cell colours, runs of equal text merged into one span, and
// sizes in twips. The fixed rows stay in view while the rows under them
// scroll, the fixed columns while the columns beside them scroll, and the
// captions of the fixed rows wrap at their blanks. The views that keep them
// in view are made once the grid is on the screen and can scroll beneath them.
//
// The grid keeps its cells in a model of its own: the texts column by
// column, and colours, fonts, alignments and other values only for the cells
// that have them. A listing of many rows is loaded in one go (loadRows), so
// a grid of a hundred thousand rows costs little more than reading them; or
// kept as read (loadLines), its texts made only as they are shown or read.
//
// The current cell is the cell the user moved to or clicked, also inside a
// merged run: the arrow keys move one row or column at a time across merged
// cells, and a click on a merged cell makes the row and column under the
// pointer current (the part of the run that is current is outlined).

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QTableView>
#include <QTableWidgetItem>
#include <functional>
#include <memory>

namespace ui {

// The standard 16-colour palette (12 red, 14 yellow, 15 white, ...).
QColor qbColor(int index);

class FrozenPart;
class FlexGridModel;

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    int rows() const;
    void setRows(int n);
    int cols() const;
    void setCols(int n);
    // The same under the names of a table widget.
    int rowCount() const { return rows(); }
    int columnCount() const { return cols(); }
    void setRowCount(int n) { setRows(n); }
    void setColumnCount(int n) { setCols(n); }
    int fixedRows() const;
    void setFixedRows(int n);
    int fixedCols() const;
    void setFixedCols(int n);

    QString textMatrix(int r, int c) const;
    void setTextMatrix(int r, int c, const QString &text);
    // The texts of a row, column by column.
    QStringList rowTexts(int r) const;
    // Replaces every row below the fixed ones with these rows of texts (a row
    // shorter than the grid leaves its last cells empty), in one go: the
    // colours, fonts and row data of the rows it replaces go with them, and
    // so do the merged spans (applyMerges() merges again). The current cell
    // stays where it was when that row still exists.
    void loadRows(const QList<QStringList> &rows);
    // The same, taking the texts over from a list the caller gives up.
    void loadRows(QList<QStringList> &&rows);
    // The same from the texts column by column, given up by the caller:
    // columns[c] holds column c's texts of the count rows (a column short of
    // them, or missing, has empty cells); each column is taken over whole.
    void loadColumns(QList<QStringList> &&columns, int count);

    // A listing kept as its owner read it: the texts of its cells are made
    // when they are asked for (drawn, read by textMatrix), so that a listing
    // of a hundred thousand lines is not made into texts up front.
    class Lines {
    public:
        virtual ~Lines() = default;
        virtual int count() const = 0;
        // The text of column col of line (0 the first line); empty past the listing's columns.
        virtual QString text(int line, int col) const = 0;
    };
    // Replaces every row below the fixed ones with the lines, as loadRows
    // does; a text set on one of their cells afterwards is kept beside them.
    void loadLines(std::shared_ptr<const Lines> lines);

    // While one lives, the cells that change are not reported to the view
    // one by one: it is told once, when the last one goes (a fill that
    // colours or marks many cells).
    class Batch {
    public:
        explicit Batch(FlexGrid *grid);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        FlexGrid *m_grid;
    };

    // Current cell. Setting it raises LeaveCell (with the old cell current)
    // and EnterCell (with the new one), unless the cell does not change.
    int row() const { return m_row; }
    int col() const { return m_col; }
    void setRow(int r) { setCurrent(r, m_col); }
    void setCol(int c) { setCurrent(m_row, c); }
    void setCurrent(int r, int c);
    int currentRow() const { return m_row; }
    int currentColumn() const { return m_col; }
    void setCurrentCell(int r, int c) { setCurrent(r, c); }

    // Text and colours of the current cell.
    QString text() const { return textMatrix(m_row, m_col); }
    void setText(const QString &t) { setTextMatrix(m_row, m_col, t); }
    void setCellBackColor(const QColor &c) { setCellColors(m_row, m_col, c, QColor()); }
    void setCellForeColor(const QColor &c) { setCellColors(m_row, m_col, QColor(), c); }
    // Sets the background and/or text colour of a cell (an invalid colour leaves it).
    void setCellColors(int r, int c, const QColor &back, const QColor &fore);
    QColor cellBackColor(int r, int c) const;
    QColor cellForeColor(int r, int c) const;
    // The font of a cell: what is set on it is laid over the grid's own font.
    void setCellFont(int r, int c, const QFont &font);
    void setCellBold(int r, int c, bool bold);
    void setCellAlignment(int r, int c, Qt::Alignment a);
    // Any value of a cell under an item data role (Qt::DisplayRole is its text).
    QVariant cellData(int r, int c, int role) const;
    void setCellData(int r, int c, int role, const QVariant &value);

    // A value kept with each row and not shown (emptied with the row).
    void setRowData(int r, const QVariant &v);
    QVariant rowData(int r) const;
    // The row data of the rows below the fixed ones, in order, in one go
    // (a listing loaded with loadRows()); rows past the list have none.
    void loadRowData(QVariantList &&values);

    void setColWidthTwips(int c, int tw);
    int colWidthTwips(int c) const;
    void setRowHeightTwips(int r, int tw);

    // True when the row lies in the visible part of the grid.
    bool rowIsVisible(int r) const;
    void setTopRow(int r);
    // Scrolls a cell into view.
    void scrollToCell(int r, int c, ScrollHint hint = EnsureVisible);

    // Merging of runs of equal text: in these columns down the rows, in these
    // rows across the columns. applyMerges() recomputes the spans after a fill.
    void setMergeCol(int c, bool on);
    void setMergeRow(int r, bool on);
    void applyMerges();

    // Colours of the grid itself: the background of the fixed cells (given
    // to every fixed cell, also one with a background of its own) and their
    // text (a text colour set on a cell itself goes before it).
    void setBackColorFixed(const QColor &c);
    void setForeColorFixed(const QColor &c);
    QColor foreColorFixed() const;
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
    // The cell under a point, also where a merged span covers it.
    QModelIndex indexAt(const QPoint &pos) const override;

    // A KeyDown handler may call this to keep the grid's own action for the key.
    void swallowKey() { m_swallow = true; }

    // For code written against the items of a table widget: a handle on one
    // cell whose text, font, colours, alignment and data are the grid's own
    // (nullptr outside the grid). It lives as long as the grid and stays on
    // its row and column; the grid keeps no item per cell.
    QTableWidgetItem *item(int r, int c) const;
    void scrollToItem(const QTableWidgetItem *it, ScrollHint hint = EnsureVisible);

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
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *ev) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void updateGeometries() override;

private:
    // Lays the fixed rows, columns and their corner over the viewport as the grid now scrolls.
    void followFrozen();
    template <class List> void loadRowsFrom(List &rows);
    // Runs a load of the lines: the spans and the current cell follow it.
    void loadWith(const std::function<void()> &load);
    // Makes the views of the fixed rows, columns and corner that the grid now needs.
    void makeFrozenParts();
    // Scrolls back so that a cell is not beneath the fixed rows or columns kept in view.
    void keepClearOfFixed(const QModelIndex &index);
    // Gives the fixed rows, columns and corner kept in view the grid's spans.
    void copyFrozenSpans();
    // The current cell set to what the row count leaves of it, after rows went.
    void keepCurrentInRange();

    FlexGridModel *m_model;
    int m_row = 0;
    int m_col = 0;
    bool m_moving = false;
    bool m_swallow = false;
    QList<int> m_mergeCols;
    QList<int> m_mergeRows;
    // Made when first needed (makeFrozenParts), then kept.
    FrozenPart *m_frozen = nullptr;       // the fixed rows
    FrozenPart *m_frozenCols = nullptr;   // the fixed columns
    FrozenPart *m_frozenCorner = nullptr; // where both meet
    QPersistentModelIndex m_clearOnShow;  // scrolled to while the grid was hidden
    QBrush m_backBrush, m_foreBrush;      // the last colours given to cells
    mutable QHash<quint64, QTableWidgetItem *> m_handles;
};

} // namespace ui
