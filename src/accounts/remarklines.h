#pragma once
// The three remark lines of the receipt and payment vouchers: a one-column
// grid `msfl` of exactly three lines typed through the overlay editor `GTxt`.
// Enter writes the line in proper case and goes down a line; Up and Down
// move between the lines and drop what was typed since the last Enter.
// No line is added or deleted, and no command empties the lines: the last
// voucher's remarks stay for the next one.

#include <QObject>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

namespace ui {
class FlexGrid;
class GridCellEditor;
} // namespace ui

namespace accounts {

class RemarkLines : public QObject {
    Q_OBJECT
public:
    // focusEditor: the editor takes the focus whenever it is placed (the
    // payment voucher); otherwise the focus stays where it was (the receipt voucher).
    RemarkLines(QWidget *container, bool focusEditor);

    ui::FlexGrid *grid() const { return m_grid; }
    QLineEdit *editor() const;

    // After Enter on the third line (the receipt voucher moves on to its amount).
    void setAfterLastLine(std::function<void()> fn) { m_afterLast = std::move(fn); }

    // The party of the voucher has been chosen: line 1 becomes current.
    void makeFirstLineCurrent();
    // The three lines as the grid holds them, read at saving.
    QStringList readLines();
    // Empties the editor's text (the lines stay).
    void clearEditor();

private:
    ui::FlexGrid *m_grid;
    ui::GridCellEditor *m_editor;
    std::function<void()> m_afterLast;
};

} // namespace accounts
