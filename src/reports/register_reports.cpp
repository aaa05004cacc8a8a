#include "reports/register_reports.h"

#include "platform/forms.h"
#include "reports/dailyreport.h"
#include "reports/frmcustreport.h"
#include "reports/frmpurchasereport.h"
#include "reports/frmreport.h"
#include "reports/frmsalesreport.h"
#include "reports/frmstock.h"
#include "reports/graphs.h"
#include "reports/listings.h"
#include "reports/query.h"
#include "reports/reportform.h"

namespace reports {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("Dailyreport"), [] { return new Dailyreport; });
    ui::forms().registerForm(QStringLiteral("Frmcustreport"), [] { return new Frmcustreport; });
    ui::forms().registerForm(QStringLiteral("Frmreport"), [] { return new Frmreport; });
    ui::forms().registerForm(QStringLiteral("Reportform"), [] { return new Reportform; });
    // Queries, statements, listings and the chart.
    ui::forms().registerForm(QStringLiteral("query"), [] { return new query; });
    ui::forms().registerForm(QStringLiteral("FrmStock"), [] { return new FrmStock; });
    ui::forms().registerForm(QStringLiteral("FrmSalesReport"), [] { return new FrmSalesReport; });
    ui::forms().registerForm(QStringLiteral("FrmPurchaseReport"), [] { return new FrmPurchaseReport; });
    ui::forms().registerForm(QStringLiteral("FrmCustomer"), [] { return new FrmCustomer; });
    ui::forms().registerForm(QStringLiteral("FrmSupplierReport"), [] { return new FrmSupplierReport; });
    ui::forms().registerForm(QStringLiteral("FrmPayment"), [] { return new FrmPayment; });
    ui::forms().registerForm(QStringLiteral("FrmPettyExpenses"), [] { return new FrmPettyExpenses; });
    ui::forms().registerForm(QStringLiteral("graphs"), [] { return new graphs; });
}

} // namespace reports
