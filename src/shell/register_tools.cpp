#include "shell/register_tools.h"

#include "platform/forms.h"

namespace shell {

void registerToolWindows()
{
}

} // namespace shell
