#include "accounts/register_accounts.h"

#include "platform/forms.h"

namespace accounts {

void registerWindows()
{
}

} // namespace accounts
