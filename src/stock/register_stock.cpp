/*
 * Ties four window names to factories. Nothing is built here: each lambda creates a new window
 * when it is called, so registerWindows() has to run before a window is asked for by name.
 */
#include "stock/register_stock.h"

#include "platform/forms.h"
#include "stock/frmmedicineorder.h"
#include "stock/purchret.h"
#include "stock/stocklists.h"

namespace stock {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("purchret"), [] { return new purchret; });
    ui::forms().registerForm(QStringLiteral("frmMedicineOrder"), [] { return new frmMedicineOrder; });
    ui::forms().registerForm(QStringLiteral("frmExpiry"), [] { return new frmExpiry; });
    ui::forms().registerForm(QStringLiteral("frmReorder"), [] { return new frmReorder; });
}

} // namespace stock
