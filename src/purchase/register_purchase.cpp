/*
 * Maps three form names to factories that build one window class, differing only in the Variant
 * passed.
 */
#include "purchase/register_purchase.h"

#include "platform/forms.h"
#include "purchase/purchbill.h"

namespace purchase {

void registerWindows()
{
    // Without an argument the constructor defaults to Variant::excise().
    ui::forms().registerForm(QStringLiteral("purchbill"), [] { return new purchbill; });
    ui::forms().registerForm(QStringLiteral("purchbill2"), [] { return new purchbill(Variant::wholesaleRate()); });
    ui::forms().registerForm(QStringLiteral("purbill3"), [] { return new purchbill(Variant::withoutExcise()); });
}

} // namespace purchase
