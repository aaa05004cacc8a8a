/*
 * Gives the form registry a creator for each of two sales windows, so that each run makes a new
 * window.
 */
#include "sales/register_sales.h"

#include "platform/forms.h"
#include "sales/allsales.h"
#include "sales/frmNewSalesReturn.h"

namespace sales {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("allsales"), [] { return new allsales; });
    ui::forms().registerForm(QStringLiteral("frmNewSalesReturn"), [] { return new frmNewSalesReturn; });
}

} // namespace sales
