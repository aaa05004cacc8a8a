#include "reports/register_reports.h"

#include "platform/forms.h"
#include "reports/reportform.h"

namespace reports {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("Reportform"), [] { return new Reportform; });
}

} // namespace reports
