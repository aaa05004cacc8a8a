#include "reports/register_reports.h"

#include "platform/forms.h"

namespace reports {

void registerWindows()
{
}

} // namespace reports
