#include "stock/register_stock.h"

#include "platform/forms.h"
#include "stock/purchret.h"

namespace stock {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("purchret"), [] { return new purchret; });
}

} // namespace stock
