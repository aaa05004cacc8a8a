#include "purchase/register_purchase.h"

#include "platform/forms.h"

namespace purchase {

void registerWindows()
{
}

} // namespace purchase
