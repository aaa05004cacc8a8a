/*
 * Hands the forms registry a name and a factory for each of the six master windows, so a window is
 * constructed when its lambda is called, not here.
 */
#include "masters/register_masters.h"

#include "masters/acntinfo.h"
#include "masters/backuprestore.h"
#include "masters/customer.h"
#include "masters/product.h"
#include "masters/supplier.h"
#include "platform/forms.h"

namespace masters {

void registerWindows()
{
    // openMedicineMasterModal asks the registry for this exact name.
    ui::forms().registerForm(QStringLiteral("product"), [] { return new product; });
    ui::forms().registerForm(QStringLiteral("customer"), [] { return new customer; });
    ui::forms().registerForm(QStringLiteral("supplier"), [] { return new supplier; });
    ui::forms().registerForm(QStringLiteral("ACNTINFO"), [] { return new ACNTINFO; });
    ui::forms().registerForm(QStringLiteral("Backup"), [] { return new Backup; });
    ui::forms().registerForm(QStringLiteral("Restore"), [] { return new Restore; });
}

} // namespace masters
