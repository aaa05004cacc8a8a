#include "sales/register_sales.h"

#include "platform/forms.h"

namespace sales {

void registerWindows()
{
}

} // namespace sales
