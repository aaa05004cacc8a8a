#include "reports/register_reports.h"

#include "platform/forms.h"
#include "reports/dailyreport.h"
#include "reports/frmcustreport.h"
#include "reports/frmreport.h"
#include "reports/reportform.h"

namespace reports {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("Dailyreport"), [] { return new Dailyreport; });
    ui::forms().registerForm(QStringLiteral("Frmcustreport"), [] { return new Frmcustreport; });
    ui::forms().registerForm(QStringLiteral("Frmreport"), [] { return new Frmreport; });
    ui::forms().registerForm(QStringLiteral("Reportform"), [] { return new Reportform; });
}

} // namespace reports
