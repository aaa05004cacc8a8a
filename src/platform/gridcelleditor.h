#pragma once
// The overlay cell editor of the document windows' line grids (`GTxt`): a
// one-line text box laid over the current cell of a FlexGrid whenever a
// cell becomes current (while session::gridEditAllowed()), hidden when the
// grid scrolls. Enter hands the typed text to the window's handler of the
// column, which checks, formats and writes it; the editor then moves one
// column on. After the last column the line is checked and the entry goes on
// to the next line or, on the last line, asks "Do You Have More Entries ?".
// Esc or the right mouse button on the editor deletes the current line after
// "Do you want to Delete the Row?", renumbering column 0.
//
// Windows with their own key tables (the purchase bill) install a key hook
// and use the building blocks (moveTo, writeCell, finishLine, deleteLine).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QLineEdit;
class QValidator;
class QWidget;

namespace ui {

class FlexGrid;

class GridCellEditor : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The editor never covers the columns before this one.
        int firstEditableCol = 1;
        // The last column of a line (-1: the grid's last column).
        int lastCol = -1;
        // Columns over which the editor is read-only.
        QSet<int> readOnlyCols;
        // Columns whose figure the editor takes as a figure box does
        // (ui::takeFiguresOnly): digits and one point only, typed or pasted,
        // with at most the column's decimals after the point (-1: any number;
        // 0: whole numbers, a point refused with a message).
        QHash<int, int> figureCols;
        // Entering column 0 writes the line number and moves on to column 1;
        // a completed line carries its number, and deleting a line numbers
        // the numbered lines below it one less.
        bool numberColumn0 = true;
        // "Do You Have More Entries ?" after the last line; off for fixed lines.
        bool allowAddLines = true;
        // Esc and the right mouse button delete the current line.
        bool allowDeleteLines = true;
        // Up and Down move between lines (same column) and select the text.
        bool upDownMoves = true;
        // Deleting the only line empties it and keeps it (the editor is hidden).
        bool keepLastLine = false;
        // Placing the editor gives it the focus; off, the focus stays where it was.
        bool focusOnPlace = true;
    };

    // What a column handler tells the editor after Enter.
    enum class Step {
        MoveOn, // the value was written: move one column on (or finish the line after the last column)
        Stay    // the value was refused or the handler moved the cursor itself
    };

    // Creates the editor `GTxt` as a child of container (the widget that
    // holds the grid) and follows grid's current cell.
    GridCellEditor(FlexGrid *grid, QWidget *container, const Options &options);
    GridCellEditor(FlexGrid *grid, QWidget *container);
    ~GridCellEditor() override;

    QLineEdit *editor() const { return m_edit; }
    FlexGrid *grid() const { return m_grid; }
    const Options &options() const { return m_opt; }
    void setOptions(const Options &o) { m_opt = o; }
    int lastCol() const;

    // Handler of Enter in a column: gets the row, the column and the editor's
    // text. Without a handler, Enter writes the text as typed and moves on.
    using ColumnHandler = std::function<Step(int row, int col, const QString &text)>;
    void setColumnHandler(int col, ColumnHandler fn);

    // Check of a finished line after Enter in its last column: true when
    // the line is complete (the handler shows its own message otherwise and
    // may move the cursor to the faulty cell).
    void setLineCheck(std::function<bool(int row)> fn) { m_lineCheck = std::move(fn); }
    // After a complete line: e.g. the window recomputes its totals.
    void setLineCompleted(std::function<void(int row)> fn) { m_lineCompleted = std::move(fn); }
    // After "Yes" to more entries, before the new line is added.
    void setBeforeLineAdded(std::function<void()> fn) { m_beforeAdd = std::move(fn); }
    // After "No" to more entries (the editor is hidden already).
    void setEntryEnded(std::function<void()> fn) { m_entryEnded = std::move(fn); }
    // After a line was deleted: rowsLeft is the number of lines left.
    void setLineDeleted(std::function<void(int rowsLeft)> fn) { m_lineDeleted = std::move(fn); }

    // The cell-entry rule of the window for a cell (called when a cell of a
    // line becomes current, while editing is allowed). Return true when the
    // hook handled the cell itself (moved on, or left the editor where it
    // was); false lets the editor place itself over the cell.
    void setCellEntryHook(std::function<bool(int row, int col)> fn) { m_entryHook = std::move(fn); }
    // Runs after the editor was placed over a cell.
    void setAfterPlaceHook(std::function<void(int row, int col)> fn) { m_afterPlace = std::move(fn); }

    // Every key pressed in the editor goes first to this hook: return true
    // when the window handled the key (the default handling then does
    // nothing and the key does not reach the text).
    using KeyHook = std::function<bool(int key, Qt::KeyboardModifiers mods)>;
    void setKeyHook(KeyHook fn) { m_keyHook = std::move(fn); }
    // Runs after every key's step (handled or not), before a character
    // reaches the text (the purchase bill's VAT amounts).
    void setAfterKeyHook(std::function<void(int key)> fn) { m_afterKey = std::move(fn); }

    // ---- building blocks
    // Moves the grid's current cell (the cell-entry rule runs at once). The
    // grid does not scroll for the move itself, and a scroll made by code
    // never hides the editor: only the user's scrolling does.
    void moveTo(int row, int col);
    // Places the editor over the current cell, shows it and gives it the focus.
    void placeOverCurrent();
    // Moves to a cell and lays the editor over it, also when it already is
    // the current cell (a move to the current cell raises nothing).
    void open(int row, int col);
    // Writes text into the current cell.
    void writeCell(const QString &text);
    // Writes a worked-out value into a cell through the editor, with the
    // editor kept from following the move (the grid-edit flag paused).
    void writeComputed(int row, int col, const QString &text);
    void hide();
    // Selects the whole text of the editor once the current handling is over.
    void selectAllLater();
    // The default Enter: the column's handler, then one column on.
    void enter();
    // After the last column: the line check, then the next line or the question.
    void finishLine();
    // "Do you want to Delete the Row?" and the deletion of the current line.
    void askDeleteLine();
    // Deletes line r without asking (renumbering column 0 of the lines below);
    // the editor stays, also when no line is left.
    void deleteLine(int r);

    // Number of lines (rows below the fixed row).
    int lineCount() const;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void onEnterCell();
    void onScrolled();
    void handleKey(int key, Qt::KeyboardModifiers mods, bool *consumed);

    FlexGrid *m_grid;
    QPointer<QWidget> m_container;
    QLineEdit *m_edit;
    // The figure rule of each number of decimals the figure columns keep.
    QValidator *figures(int decimals);
    QHash<int, QValidator *> m_figures;
    Options m_opt;
    QHash<int, ColumnHandler> m_handlers;
    std::function<bool(int)> m_lineCheck;
    std::function<void(int)> m_lineCompleted;
    std::function<void()> m_beforeAdd;
    std::function<void()> m_entryEnded;
    std::function<void(int)> m_lineDeleted;
    std::function<bool(int, int)> m_entryHook;
    std::function<void(int, int)> m_afterPlace;
    KeyHook m_keyHook;
    std::function<void(int)> m_afterKey;
    bool m_placing = false;
};

} // namespace ui
