#include "stock/register_stock.h"

#include "platform/forms.h"

namespace stock {

void registerWindows()
{
}

} // namespace stock
