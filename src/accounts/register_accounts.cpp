/*
 * Ties the name of each accounts window to a function that creates it, so that ui::forms() can
 * make the window from its name.
 */
#include "accounts/register_accounts.h"

#include "accounts/frmbank.h"
#include "accounts/frmmoneyreceipt.h"
#include "accounts/payments.h"
#include "accounts/petty_expenses_delete_frm.h"
#include "accounts/petty_expenses_frm.h"
#include "accounts/receipt.h"
#include "platform/forms.h"

namespace accounts {

void registerWindows()
{
    ui::forms().registerForm(QStringLiteral("receipt"), [] { return new receipt; });
    ui::forms().registerForm(QStringLiteral("Frmmoneyreceipt"), [] { return new Frmmoneyreceipt; });
    ui::forms().registerForm(QStringLiteral("payments"), [] { return new payments; });
    // Bank and petty expenses share one class; the Book value passed here tells the two windows
    // apart, so each name needs its own value.
    ui::forms().registerForm(QStringLiteral("Frmbank"), [] { return new Frmbank(Frmbank::Book::Bank); });
    ui::forms().registerForm(QStringLiteral("Frmpettyexp"), [] { return new Frmbank(Frmbank::Book::Petty); });
    ui::forms().registerForm(QStringLiteral("petty_expenses_frm"), [] { return new petty_expenses_frm; });
    ui::forms().registerForm(QStringLiteral("petty_expenses_delete_frm"), [] { return new petty_expenses_delete_frm; });
}

} // namespace accounts
