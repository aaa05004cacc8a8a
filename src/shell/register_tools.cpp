/*
 * Gives the form registry a factory for each tool window; the name strings are the keys under
 * which the windows are registered.
 */
#include "shell/register_tools.h"

#include "platform/forms.h"
#include "shell/about.h"
#include "shell/changepassword.h"
#include "shell/setup.h"

namespace shell {

void registerToolWindows()
{
    ui::forms().registerForm(QStringLiteral("setup"), [] { return new setup; });
    ui::forms().registerForm(QStringLiteral("frmChangePassword"), [] { return new frmChangePassword; });
    ui::forms().registerForm(QStringLiteral("frmAbout"), [] { return new frmAbout; });
}

} // namespace shell
