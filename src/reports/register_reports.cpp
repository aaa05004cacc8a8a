/*
 * Ties the name of each report window to a small function that builds it. Registering creates no
 * window: a lambda runs its `new` when it is called, makes a fresh object each time and keeps no
 * pointer to it. registerEveryWindow gathers the registrations of the other folders and ends with
 * this folder's own.
 */
#include "reports/register_reports.h"

#include "accounts/register_accounts.h"
#include "masters/register_masters.h"
#include "platform/forms.h"
#include "purchase/register_purchase.h"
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
#include "sales/register_sales.h"
#include "shell/register_shell.h"
#include "stock/register_stock.h"

namespace reports {

// The name is a plain string, independent of the class beside it: renaming a class leaves its key
// as it was, and code that asks for the window by name depends on that key.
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

void registerEveryWindow()
{
    shell::registerWindows();
    masters::registerWindows();
    purchase::registerWindows();
    sales::registerWindows();
    stock::registerWindows();
    accounts::registerWindows();
    // Unqualified, this is reports::registerWindows above; the other folders' functions share the
    // name and are told apart by their namespaces alone.
    registerWindows();
}

} // namespace reports
