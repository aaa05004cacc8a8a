/*
 * Builds two list windows whose rows are filled in formLoad(), not in the constructors, which just
 * create and place the grid. formLoad() styles the grid, writes a title and headings, attaches the
 * handlers and then fills it from the database. Styling has to come first, because the handlers
 * are given the background colour it puts in the palette. A DbError raised by a fill ends in a
 * message box, and the window stays open with its headings. The reorder window also shows itself
 * and waits for an OK before its fill.
 */
#include "stock/stocklists.h"

#include <QFrame>

#include "data/db.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "shell/alertgrids.h"

namespace stock {

namespace {

const QString kLoadError = QStringLiteral("Assitance-TARVELA");

// highlight: the grid's highlight colour (the reorder fill marks a level with it).
void styleListGrid(ui::FlexGrid *g, const QColor &fixedBack, const QColor &highlight)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    g->setFont(f);
    QPalette p = g->palette();
    p.setColor(QPalette::Base, QColor(192, 192, 192));
    p.setColor(QPalette::Text, QColor(0, 0, 255));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::Window, QColor(157, 213, 196));
    g->setPalette(p);
    g->setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(0, 64, 128); }"));
    g->setBackColorFixed(fixedBack);
    // The current cell is not painted over with the selection colour: the
    // entered name cell shows its lavender highlight, as the lists are read by.
    g->setSelectionMode(QAbstractItemView::NoSelection);
}

// Fixed cells show yellow text (the headings black, as the layout writes them).
void yellowTitle(ui::FlexGrid *g) { g->setForeColorFixed(QColor(255, 255, 0)); }

} // namespace

QColor listNameHighlight() { return QColor(171, 142, 232); }

// Hands out a reference to one date shared by all expiry windows of the process. It starts
// invalid, and formLoad() then takes the system date. A date assigned here stays in force until
// QDate() is assigned.
QDate &frmExpiry::today()
{
    static QDate d;
    return d;
}

frmExpiry::frmExpiry() : ui::Form(QStringLiteral("frmExpiry"))
{
    setWindowTitle(QStringLiteral("Medicine Expiry Info"));
    setPlaceOverAlerts(true);
    resize(ui::twips(9555), ui::twips(6120));
    m_grid = new ui::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("medgrid"));
    m_grid->setGeometry(0, 0, ui::twips(9495), ui::twips(6015));
}

void frmExpiry::formLoad()
{
    styleListGrid(m_grid, listNameHighlight(), QColor(255, 0, 0));
    // The fixed counts drop to 0 before the row count is set, and the heading rows are fixed after
    // it, so no more rows are fixed than the grid has.
    m_grid->setFixedCols(0);
    m_grid->setFixedRows(0);
    m_grid->setRows(shell::kAlertHeadingRows);
    m_grid->setFixedRows(shell::kAlertHeadingRows);
    const QList<shell::AlertHeading> heads = shell::expiryListHeadings();
    shell::layOutAlertTitle(m_grid, int(heads.size()), QStringLiteral("Online Expiry Info"));
    shell::layOutAlertHeadings(m_grid, 0, heads);
    shell::finishAlertHeadings(m_grid);
    yellowTitle(m_grid);
    auto *h = shell::AlertGridHandlers::attach(m_grid, shell::AlertGridHandlers::Kind::Expiry,
                                              m_grid->palette().color(QPalette::Base));
    h->setNameHighlight(listNameHighlight());
    const QDate day = today().isValid() ? today() : QDate::currentDate();
    try {
        shell::fillExpiryList(m_grid, day);
    } catch (const db::DbError &e) {
        ui::msg(e.description(), kLoadError, ui::Icon::Exclamation);
    }
}

frmReorder::frmReorder() : ui::Form(QStringLiteral("frmReorder"))
{
    setWindowTitle(QStringLiteral("Medicine Reorder Details"));
    setPlaceOverAlerts(true);
    resize(ui::twips(8925), ui::twips(6150));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(0, 0, ui::twips(8925), ui::twips(6150));
    m_grid = new ui::FlexGrid(frame);
    m_grid->setObjectName(QStringLiteral("RgriD"));
    m_grid->setGeometry(ui::twips(120), ui::twips(120), ui::twips(8655), ui::twips(5895));
}

void frmReorder::formLoad()
{
    // The reorder mark takes the grid's fixed-cell colour.
    styleListGrid(m_grid, QColor(128, 128, 128), QColor(128, 128, 128));
    m_grid->setFixedCols(0);
    m_grid->setFixedRows(0);
    m_grid->setRows(shell::kAlertHeadingRows);
    m_grid->setFixedRows(shell::kAlertHeadingRows);
    const QList<shell::AlertHeading> heads = shell::reorderGridHeadings();
    shell::layOutAlertTitle(m_grid, int(heads.size()), QStringLiteral("Reorder Info"));
    // Just the first heading goes in, at column 0, before the window is shown; the others follow
    // from column 1.
    shell::layOutAlertHeadings(m_grid, 0, heads.mid(0, 1));
    // Seen while it loads.
    ui::forms().show(this, ui::ShowMode::Free);
    shell::layOutAlertHeadings(m_grid, 1, heads.mid(1));
    ui::msg(QStringLiteral("Please Wait until it loads...........Press Ok"), QStringLiteral("Kelto-Tarvela"),
            ui::Icon::Information);
    // Disabled after the message is answered, so clicks and keys do not reach the grid while it
    // fills.
    setEnabled(false);
    shell::finishAlertHeadings(m_grid);
    yellowTitle(m_grid);
    auto *h = shell::AlertGridHandlers::attach(m_grid, shell::AlertGridHandlers::Kind::Reorder,
                                              m_grid->palette().color(QPalette::Base));
    // The palette's highlight is grey in this list, so the lavender for name cells has to be given
    // to the handlers separately.
    h->setNameHighlight(listNameHighlight());
    try {
        shell::fillReorderList(m_grid);
        // Skipped when the fill throws: the user then sees the error instead.
        ui::msg(QStringLiteral("Medicines Loaded"), QStringLiteral("KELTO-TARVELA"));
    } catch (const db::DbError &e) {
        ui::msg(e.description(), kLoadError, ui::Icon::Exclamation);
    }
    // Placed after the catch, so the window can be used again after a caught database error too.
    setEnabled(true);
}

} // namespace stock
