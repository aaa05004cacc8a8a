#include "sales/register_sales.h"

#include "platform/forms.h"
#include "sales/allsales.h"

namespace sales {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("allsales"), [] { return new allsales; });
}

} // namespace sales
