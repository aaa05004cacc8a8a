#include "stock/register_stock.h"

#include "platform/forms.h"
#include "stock/frmmedicineorder.h"
#include "stock/purchret.h"

namespace stock {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("purchret"), [] { return new purchret; });
    ui::forms().registerForm(QStringLiteral("frmMedicineOrder"), [] { return new frmMedicineOrder; });
}

} // namespace stock
