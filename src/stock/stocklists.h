#pragma once
// The expiry list (`frmExpiry`, "Medicine Expiry Info") and the reorder
// list (`frmReorder`, "Medicine Reorder Details"): read-only windows over the
// purchase lines that still have stock, built once when they load on the
// same grid layout, fills and handlers as the main window's alert grids.

#include <QDate>

#include "platform/forms.h"

namespace ui {
class FlexGrid;
}

namespace stock {

class frmExpiry : public ui::Form {
    Q_OBJECT
public:
    frmExpiry();
    void formLoad() override;
    ui::FlexGrid *medgrid() const { return m_grid; }
    // The day the remaining days are counted from (tests fix it).
    static QDate &today();

private:
    ui::FlexGrid *m_grid;
};

class frmReorder : public ui::Form {
    Q_OBJECT
public:
    frmReorder();
    void formLoad() override;
    ui::FlexGrid *RgriD() const { return m_grid; }

private:
    ui::FlexGrid *m_grid;
};

// The colour of a highlighted name cell in both lists: the fixed-cell
// colour of the main window's expiry grid, lavender.
QColor listNameHighlight();

} // namespace stock
