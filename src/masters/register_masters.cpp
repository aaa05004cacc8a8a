#include "masters/register_masters.h"

#include "platform/forms.h"

namespace masters {

void registerWindows()
{
}

} // namespace masters
