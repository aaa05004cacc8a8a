#include "shell/register_shell.h"

#include "platform/forms.h"

namespace shell {

void registerWindows()
{
}

} // namespace shell
