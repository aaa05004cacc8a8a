/*
 * Maps window names to factories that each build a new window, then has the tool windows added the
 * same way.
 */
#include "shell/register_shell.h"

#include "platform/forms.h"
#include "shell/brelune.h"
#include "shell/login.h"
#include "shell/register_tools.h"

namespace shell {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("login"), [] { return new login; });
    ui::forms().registerForm(QStringLiteral("brelune"), [] { return new brelune; });
    registerToolWindows();
}

} // namespace shell
