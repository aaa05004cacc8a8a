#pragma once
// Pieces the document windows (bills, invoices, returns, orders, vouchers)
// build themselves from: their command buttons and the heading row of their
// line grid.

#include <QRect>
#include <QString>
#include <functional>

#include "platform/flexgrid.h"
#include "platform/forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QValidator;
class QWidget;

namespace ui {

class GridCellEditor;

// Sends the cursor back into a line's cell for the user to put it right:
// grid editing allowed again, the cell editor opened there, shown and focused.
void editCellAgain(GridCellEditor *editor, int row, int col);

// What a figure box takes: digits and one decimal point, typed or pasted,
// with at most `decimals` digits after the point (any number when below 0;
// a box of money holds two, to the paisa; 0 takes a whole count, digits
// only). A character no figure holds, a second point or a digit past the
// decimals is dropped as it is typed, and a paste holding one is refused
// whole; blanks around a pasted figure are
// dropped and the figure goes in. Every box that takes an amount, a rate, a
// percentage or a quantity takes this rule, and so do the cell editor's
// figure columns (GridCellEditor::Options::figureCols): what the box shows
// is the figure stored.
//
// A figure kept without decimals (0: a quantity sold, a bill number) takes
// whole numbers only, and a point is never dropped silently there (that
// would make "1.5" 15): a point typed or pasted is refused with the message
// kWholeNumberOnly, shown once the key or the paste is over, and the keys
// typed on before the message was seen are not taken either. A figure the
// program puts in the box (a stored one shown) is never refused with a
// message.
QValidator *figureValidator(QObject *parent, int decimals = -1);
void takeFiguresOnly(QLineEdit *box, int decimals = -1);
// Gives a box whose figure rule may keep no decimals (a cell editor whose
// figure columns differ) the message of a refused point; takeFiguresOnly
// does it for its box. Once per box.
void explainRefusedPoints(QLineEdit *box);
// The message of a point refused in a figure of whole numbers.
inline constexpr const char *kWholeNumberOnly = "Only a whole number is taken here. Please type it without a decimal point";
// The decimals of an amount of money (to the paisa).
inline constexpr int kAmountDecimals = 2;

// A command button: never the default button, so Enter walks the form
// instead of pressing it.
QPushButton *commandButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry);

// A window's command array cmd[0..n-1]: cmd[i] is named "cmd_<i>" and
// captioned captions[i]. The k-th button from the left is cmd[order[k]]
// (order null: cmd[k]) and stands at place(k); a click on cmd[i] calls
// onClick(i).
void commandArray(QWidget *parent, QPushButton **cmd, int n, const char *const *captions, const int *order,
                  const std::function<QRect(int)> &place, const std::function<void(int)> &onClick);

// The look of a document's line cells, the grid's and the cell editor's:
// Tahoma 11.25 points, blue on cyan.
void lineCellLook(QWidget *w);

// A caption placed on the window.
QLabel *placedLabel(QWidget *parent, const QString &text, const QRect &geometry);

// Boxes 24 high, named and placed at (x, y), w wide: a line edit; a masked
// date box ("99/99/9999", blank prompt) 100 wide; a combo box, whose
// editable kind takes typed text without adding it to the list.
QLineEdit *placedLineEdit(QWidget *parent, const QString &name, int x, int y, int w);
QLineEdit *placedDateBox(QWidget *parent, const QString &name, int x, int y);
QComboBox *placedComboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w);

// A caption of a line grid's heading row: bold, underlined, 9 points in
// column 0 and 10 after, dark red, aligned as given.
void headingCaption(FlexGrid *grid, int row, int col, const QString &caption, Qt::Alignment alignment);

// The heading row (row 0) of a document's line grid from its column table
// (members `caption` and `width` in twips): each column's width and caption,
// column 0 at the top left and the others centred at the top; the row fitted
// to its captions and at least 200 twips taller than the cell editor.
template <class Column>
void documentHeading(FlexGrid *grid, const Column *columns, int count, int editorHeight)
{
    for (int c = 0; c < count; ++c) {
        grid->setColWidthTwips(c, columns[c].width);
        headingCaption(grid, 0, c, QString::fromLatin1(columns[c].caption),
                       c == 0 ? Qt::Alignment(Qt::AlignTop | Qt::AlignLeft)
                              : Qt::Alignment(Qt::AlignTop | Qt::AlignHCenter));
    }
    grid->fitFixedRow(0, editorHeight + twips(200));
}

} // namespace ui
