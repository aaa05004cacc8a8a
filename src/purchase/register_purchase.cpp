#include "purchase/register_purchase.h"

#include "platform/forms.h"
#include "purchase/purchbill.h"

namespace purchase {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("purchbill"), [] { return new purchbill; });
}

} // namespace purchase
