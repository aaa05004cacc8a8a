#pragma once
// The computed reports of the daily report, customer report and report-details
// windows, without widgets: each empties the scratch table it writes ("temp"
// or temp1, the connection's own copies) and fills it with a few set-based
// statements. A caller opens a ScratchRun, calls the fill, runs the report
// (which reads the rows on the same connection) and commits, so the rows are
// read as written and every sum comes from one snapshot of the books.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "data/db.h"

namespace report {
class ReportControl;
}
namespace ui {
class WaitCursor;
}

namespace reports {

// A read transaction over the books that may write the scratch copies:
// BEGIN (deferred) on construction, so the file's write lock is never taken;
// ROLLBACK on destruction unless committed. It holds the file's shared lock
// while it lasts: a counter save that comes to its commit meanwhile waits
// for it (the rollback journal), and is Busy after the busy wait. Every
// connection has its own scratch copies from its opening.
class ScratchRun : public db::Transaction {
public:
    explicit ScratchRun(const QSqlDatabase &d = db::conn());
};

// Runs the report on control inside the run that filled the scratch rows,
// gives the rows back once the report holds them (db::releaseScratchRows),
// commits, and then shows the engine's error under "ERROR" when it failed
// (the hourglass wait, when given, released before). Returns whether the
// report ran.
bool runAndCommit(ScratchRun &run, report::ReportControl &control, ui::WaitCursor *wait = nullptr);

// The pharmacy's name and address as the scratch rows carry them (the main
// window's heading; the pharmacy table when no main window set them).
QString pharmacyName();
QString pharmacyAddress();

// Daily cash summary of day d into temp1 (one row). With pettyExpenses the
// all-details summary: n4 and n8 hold the petty expenses before and on d;
// without, they keep the table's default.
void fillDailyCash(const QDate &d, bool pettyExpenses);

// Stock movement of day d into "temp": the medicines bought on d with their
// opening stock and the day's purchases, sales, purchase returns and sales
// returns; a placeholder row when none is left. Returns the medicine rows.
int fillStockMovement(const QDate &d);

// The bought batches with stock into "temp" (c1..c7), days to expiry counted
// from the first of today's month (daysToExpiry of reporttree.h). Returns
// the number of rows; with none, "temp" is left untouched.
int fillExpiry(const QDate &today);

// One row per bill of the supplier: amount, returns and payments up to d.
int fillSupplierDueAsOn(const QString &supplier, const QDate &d);

// One row per bill of the supplier: opening due before from (rounded to the
// rupee, a half to the even rupee) and the period's billed, returned and
// paid amounts; rows with all four at 0 removed.
int fillSupplierDueBetween(const QString &supplier, const QDate &from, const QDate &to);

// One row per invoice of the customer: opening due before from (rounded as
// above), the period's net quantity, net sales, returns and receipts; rows
// with opening due, sales, returns and receipts all 0 removed.
int fillCustomerDueBetween(const QString &customer, const QDate &from, const QDate &to);

// Every customer's opening balance, billed, received, returned and balance as
// "#0.00" texts; customers with nothing booked left out. Returns the rows.
int fillAllCustomerBalance();

// Rounds to a whole number, an exact half to the even neighbour (the amount
// first taken to a hundredth of a paisa, so a sum of paise that misses .5 by
// a binary hair still counts as a half).
double roundHalfEven(double v);

// The selection formula of a listing of one name between two dates, both
// ends included; the name as a quoted literal (a quote inside it doubled).
QString rangeAndNameSelection(const QString &dateField, const QDate &from, const QDate &to,
                              const QString &nameField, const QString &name);
// A formula entry "name ='text'" with a quote inside the text doubled.
QString titleEntry(const QString &formulaName, const QString &text);

} // namespace reports
