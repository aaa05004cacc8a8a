#include "reports/register_reports.h"

#include "platform/forms.h"
#include "reports/frmpurchasereport.h"
#include "reports/frmsalesreport.h"
#include "reports/frmstock.h"
#include "reports/graphs.h"
#include "reports/listings.h"
#include "reports/query.h"

namespace reports {

void registerWindows()
{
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
