#pragma once
// The main window's two alert grids: the expiry grid `medgrid` (every
// purchased batch that still has stock, with its days to expiry) and the
// reorder grid `RgriD` (every medicine with its stock, reorder level and
// reorder quantity). The main window lays them out at start-up with the
// setup functions and fills them on request from its toolbar.

#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPointer>
#include <optional>

namespace ui {
class FlexGrid;
}

namespace shell {

// Column layout of the expiry grid.
namespace expirycol {
enum { Name = 0, Supplier = 1, Batch = 2, Qty = 3, Expiry = 4, Days = 5, Count = 6, BillNo = 6 };
}
// Column layout of the reorder grid.
namespace reordercol {
enum { Name = 0, Stock = 1, Level = 2, ReorderQty = 3, Count = 4 };
}

// The two heading rows: row 0 the grid's title, row 1 the column headings.
inline constexpr int kAlertHeadingRows = 2;

// A column heading and its width in twips.
using AlertHeading = QPair<QString, int>;
QList<AlertHeading> expiryGridHeadings();
QList<AlertHeading> reorderGridHeadings();

// The pieces of the layout, in the order they are written: the merged title
// row, headings from a column on, then the heading fonts and row heights
// (the main window writes the reorder grid's last headings after it is shown).
void layOutAlertTitle(ui::FlexGrid *g, int cols, const QString &title);
void layOutAlertHeadings(ui::FlexGrid *g, int from, const QList<AlertHeading> &headings);
void finishAlertHeadings(ui::FlexGrid *g);

// Lays out the grids as the main window shows them before the first fill:
// the merged title row, the heading row with the column widths, and one
// empty data row.
void setupExpiryGrid(ui::FlexGrid *medgrid);
void setupReorderGrid(ui::FlexGrid *rgrid);

// Days from the first of today's month to the first of the expiry month
// ("mm/yyyy"); nullopt when the text is not a month and year.
std::optional<int> daysToExpiry(const QString &expiry, const QDate &today);

// The queries of the fills (fixed texts, no bound values): the purchase
// lines with stock; every medicine with its stock.
QString expiryGridQuery();
QString reorderGridQuery();
// The supplier of every purchase bill (bill number, supplier), which the
// expiry fills read once beside their lines.
QString billSuppliersQuery();
// The queries of the expiry and reorder list windows: the lines with stock
// by bill and medicine name; every medicine whose lines (found by name, those
// below zero too) sum to more than 0.
QString expiryListQuery();
QString reorderListQuery();

// The rows of a fill as the grid shows them: their texts column by column,
// whether each row's mark is set (the expiry's day cell, the reorder level),
// and (expiry) the bill number of its purchase line, which the row keeps
// unseen.
struct AlertRows {
    QList<QStringList> columns;
    QList<bool> marked;
    QVariantList billnos;
    int count() const { return int(marked.size()); }
};
// Reads an expiry query (expiryGridQuery(), expiryListQuery()) with each
// line's supplier and its days to expiry from today; with billColumn each row
// also shows its bill number in a seventh column. Throws db::DbError.
AlertRows readExpiryRows(const QString &query, const QDate &today, bool billColumn);
// Reads a reorder query (reorderGridQuery(), reorderListQuery()). Throws db::DbError.
AlertRows readReorderRows(const QString &query);

// Refills the expiry grid: the purchase lines that still have stock, earliest
// expiry first, with their supplier, batch, stock, expiry and days to expiry
// counted from the first of today's month; under 60 days (or an expiry that
// is not a month and year) the day cell is marked red on white text.
void fillExpiryGrid(ui::FlexGrid *medgrid, const QDate &today = QDate::currentDate());

// Refills the reorder grid: every medicine by name, its stock (or "No Stock"),
// reorder level and quantity; a reorder level at or above the stock is marked.
void fillReorderGrid(ui::FlexGrid *rgrid);

// The expiry list window's fill: as the expiry grid, by bill number and then
// medicine name, with each line's bill number in a seventh column.
QList<AlertHeading> expiryListHeadings();
void fillExpiryList(ui::FlexGrid *grid, const QDate &today = QDate::currentDate());
// The reorder list window's fill: the medicines with stock, summed over all
// their lines, each marked as the reorder grid marks.
void fillReorderList(ui::FlexGrid *grid);

// The handlers of one alert grid: the name cell of the current row is
// highlighted, a letter or digit typed in the name column finds the first
// name that begins with it, and (expiry grid) a double click shows the bill
// number of the row's purchase line.
class AlertGridHandlers : public QObject {
    Q_OBJECT
public:
    enum class Kind { Expiry, Reorder };

    // Attaches to the grid (and is owned by it). normalBack is the grid
    // background that a left name cell goes back to; the main window records
    // the expiry grid's background at load and passes it for both grids.
    AlertGridHandlers(ui::FlexGrid *grid, Kind kind, const QColor &normalBack = QColor());

    static AlertGridHandlers *attach(ui::FlexGrid *grid, Kind kind, const QColor &normalBack = QColor());

    // The handlers themselves (public so the main window and tests can drive them).
    void enterCell();
    void leaveCell();
    // Returns true when the key was a first-letter search in the name column.
    bool keyDown(int key);
    void dblClick();
    // The colour of the highlighted name cell (default: the grid's highlight).
    void setNameHighlight(const QColor &c) { m_nameHighlight = c; }

private:
    QPointer<ui::FlexGrid> m_grid;
    Kind m_kind;
    QColor m_normalBack;
    QColor m_nameHighlight;
};

} // namespace shell
