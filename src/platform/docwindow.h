#pragma once
// Pieces the document windows (bills, invoices, returns, orders, vouchers)
// build themselves from: their command buttons and the heading row of their
// line grid.

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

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

// What a figure box takes: digits, one decimal point and commas that group
// thousands, typed or pasted, with at most `decimals` digits after the
// point (any number when below 0; a box of money holds two, to the paisa; 0
// takes a whole count, no point at all). Every box that takes an amount, a
// rate, a percentage or a quantity takes this rule, and so do the cell
// editor's figure columns (GridCellEditor::Options::figureCols), whatever
// holds the box (an editable combo box's keys are checked as its line
// edit's): what the box shows is the figure stored.
//
// Typed, key by key:
// - A character no figure holds (a letter, a blank, a plus), a second point
//   or a digit past the decimals is dropped without a word.
// - A point in a figure of whole numbers (a quantity sold, a bill number) is
//   refused with kWholeNumberOnly, never dropped (that would make "1.5" 15).
// - A minus is refused with kNoNegativeFigure: no figure box takes a
//   negative figure.
// - A comma is taken only where it groups thousands: after one to three
//   digits that do not start with 0, then between groups of exactly three
//   digits, and never after the point ("1,500", "12,345.67", "1,000,000").
//   A comma may be typed before its group is complete ("1," then "5", "0",
//   "0"), so it is judged at the moment the figure can no longer be a
//   grouping of thousands: a comma where none can stand ("0,", "1234,") as
//   it is typed; a group left short ("1,5", "12,34", "1,50") when a point,
//   another comma, Enter or Tab follows it or the box is left; a fourth
//   digit after a comma as it is typed (also once the group it follows was
//   complete: "1,5000" is never 15000). Such a comma is refused with
//   kCommaGroupsThousands, and a group left short is cut away with its
//   comma: the figure reads as it was typed before the comma ("1,50" leaves
//   1, never 150).
// - A refused key's message is shown once the key is over, and until it has
//   been seen the box takes no further key, Enter included: "1.6" or "0,5"
//   typed in one go leaves 1 or 0.
// - Commas stand in the box only while a group is open: once every group
//   is complete its grouping commas are taken out, so "1,500" reads 1500 in
//   the box as it is stored, and a comma typed on at its end opens the next
//   group with the commas before it shown again ("1,500," then "000" reads
//   1500000).
//
// Pasted (or put in by an input method), a text is read by the same rule as
// the same keys typed; blanks around it are dropped and a figure whose
// grouping is complete goes in ("12,345.67" is 12345.67). A paste the rule
// refuses ("1.2.3", "-5", "250.999", "Rs 250", "1,5") is refused whole with
// the message typing gives (figureRuleText where typing drops a character
// without a word): the box keeps its figure, and says why.
//
// A figure the program puts in the box (a stored one shown) is never
// refused with a message.
QValidator *figureValidator(QObject *parent, int decimals = -1);
void takeFiguresOnly(QLineEdit *box, int decimals = -1);
// Gives a box whose figure rule may change (a cell editor whose figure
// columns differ) the checks and messages of the rule while it has one;
// takeFiguresOnly does it for its box. Once per box.
void explainRefusedPoints(QLineEdit *box);
// The decimals of the figure rule a box follows now (nullopt: none).
std::optional<int> figureDecimals(const QLineEdit *box);
// The message of a point refused in a figure of whole numbers.
inline constexpr const char *kWholeNumberOnly = "Only a whole number is taken here. Please type it without a decimal point";
// The message of a comma that does not group thousands.
inline constexpr const char *kCommaGroupsThousands =
    "A comma is taken here only between groups of three digits, as in 1,500. Please type the figure without this comma";
// The message of a minus: no figure box takes a negative figure.
inline constexpr const char *kNoNegativeFigure =
    "Only a figure of zero or more is taken here. Please type it without a minus sign";
// What a box of that many decimals takes, said of a refused paste.
QString figureRuleText(int decimals);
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
