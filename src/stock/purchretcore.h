#pragma once
// A purchase return without its window: the next return number, the
// supplier's bills and a bill's lines with their stock, the checks of the
// return lines, and the save, load and removal of a return in
// `purchretmain`, `purchretgrid`, the purchase lines' `return` and `pflag`,
// the supplier's returned total and `deldet`.
//
// Every write runs in one transaction on the connection given (default: the
// shared connection): a refusal or a failure leaves the database as it was.
// The stock of each purchase line is checked again inside that transaction
// and taken out in place, so a sale taking from the same batch at the same
// moment can never make a return exceed what is left.

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/db.h"
#include "platform/docoutcome.h"
#include "platform/longlist.h"
#include "platform/messages.h"

namespace stock {

// The columns of the return grid.
enum RetCol {
    RColNo = 0,   // "Sl.No."
    RColCode,     // "Medicine Code"
    RColName,     // "Medicine Name"
    RColRate,     // "Purch. Rate"
    RColPQty,     // "Purch. Qty": the line's stock when the bill was chosen
    RColBatch,    // "Batch"
    RColRQty,     // "Ret. Qty"
    RColAmount,   // "Amount (Rs.)"
    RColReason,   // "S-Sup.Dam. /P-Phar.Dam./E-Expiry"
    RColCount
};

// One line of a return as the grid holds it (texts of columns 1..8).
struct ReturnLine {
    QString medcode;
    QString medname;
    QString prate;
    QString pqty;
    QString batch;
    QString rqty;
    QString amount;
    QString reason;
    // The bill the line was picked from; empty: the return's bill.
    QString billno = {};
};

struct PurchaseReturn {
    qint64 retno = 0;   // the number shown (a save checks it is still free)
    QString logger;
    QString date;       // the date box's text, "dd/mm/yyyy"
    QString supname;
    QString billno;     // the bill box's text
    QString total;      // the total box's text
    QString tax;        // the tax box's text
    QList<ReturnLine> lines;
    doccore::Fingerprint fingerprint = {}; // load(): what a delete of the stored return names it by
};

// A line of a purchase bill as the pick grid lists it.
struct BillLineStock {
    QString medcode;
    QString medname;
    double rate = 0;
    double stock = 0;
    QString batch;
};

// The largest return number plus one, or 1.
qint64 nextReturnNumber(const QSqlDatabase &d = db::conn());
// The numbers of a supplier's purchase bills, as the database yields them.
QStringList supplierBills(const QString &supname, const QSqlDatabase &d = db::conn());
// Every line of a bill with its stock (qty + free - issues - return), zero and
// below included, in the order stored.
QList<BillLineStock> billLines(qint64 billno, const QSqlDatabase &d = db::conn());
// The stock of one purchase line now; nullopt when the line does not exist.
std::optional<double> lineStock(qint64 billno, const QString &medcode, const QString &batch,
                                const QSqlDatabase &d = db::conn());

// The reason code a typed text stands for: S, P or E as typed (any case,
// blanks ignored), anything else P.
QString reasonCode(const QString &typed);

// The line check of one finished line: 1 (code blank), 3 (rate 0), 4
// (purchased quantity 0), 5 (batch blank), 6 (returned quantity 0), 7
// (amount 0) or 99 when the line is complete.
int validateRow(const ReturnLine &line);

// A refusal: the message to show, and the cell the cursor goes to (row 0
// when none; column 1 sends the focus to the supplier box).
struct Refusal : doccore::Refusal {
    bool focusDate = false;
    bool focusBill = false;
    bool focusTax = false;
};

// What each line of a return debits the supplier: its rate as the bill
// stores it (never as a grid shows it rounded) x the returned quantity, no
// more than what the units that go back were paid on the line of their
// batch (their share of the line's share of the bill's net, up to the next
// paisa: its discounts, taxes and other amounts, free strips coming back
// within it), less what earlier returns of the line took; the return that
// sends back a line's last units takes at most what is left of it. In
// order: a line counts the lines above it of the same bill line as earlier
// returns. A line not on the bill debits its own figure at the rate it shows.
struct Debit {
    double rate = 0;   // the rate the line is debited at
    double amount = 0; // what it debits
};
QList<Debit> debitsOf(qint64 billno, const QList<ReturnLine> &lines, const QSqlDatabase &d = db::conn());

// The refusal of a tax box that makes the return debit more than the bill
// charged: the tax is spread over the lines by their debits, and each line
// with its share takes no more than what the units it sends back were
// paid, less what the earlier returns of its bill line took. The refusal
// names the line. nullopt when it fits (or there is no such bill).
std::optional<Refusal> overTaxDebit(qint64 billno, const QList<ReturnLine> &lines, double tax,
                                    const QSqlDatabase &d = db::conn());

// The check of a whole return before a save (the grid's own checks):
// nullopt when every line is complete.
std::optional<Refusal> validateReturn(const QList<ReturnLine> &lines);

struct SaveResult : doccore::SaveOutcome<Refusal> {
    qint64 retno = 0;   // Saved: the number; Busy: the next free number (0 after the file was held: unknown)
};

// Stores a new return under ret.retno when that number is still the next
// free one (otherwise Busy with the next free number, nothing written):
// the header, one line per grid line, each purchase line's `return` raised
// by the returned quantity and its `pflag` set, and the supplier's returned
// total raised by total + tax when the bill has a purchase type. Each line's
// amount is what debitsOf gives it, its rate the bill's, and the total their sum; a line's
// reason is stored as the entry reads it (reasonCode: "P" when none was
// given). Refused, with nothing written, when the date is not a date, the
// bill is not one of the supplier's bills, a line was picked from another
// bill, a line's purchase line does not exist, or a returned quantity is not
// above 0 and within the line's stock at that moment.
SaveResult save(const PurchaseReturn &ret, const QSqlDatabase &d = db::conn());

// A stored return as the window shows it again.
std::optional<PurchaseReturn> load(qint64 retno, const QSqlDatabase &d = db::conn());
// The fingerprint of the return stored under retno now (empty when none).
doccore::Fingerprint storedFingerprint(qint64 retno, const QSqlDatabase &d = db::conn());
// The stored return numbers, newest first, read as a list shows them (a
// page at a time: ten years hold ten thousand returns).
ui::ReadAsShown storedReturnRows(const QSqlDatabase &d = db::conn());

struct RemoveResult {
    enum Status { Removed, NotFound, Failed, Busy, ChangedElsewhere } status = Failed;
    QString error; // Failed: the database's description
    QString untold; // Failed with its outcome not told: the delete's id (db::outcomeOf)
};
// Deletes a stored return: its quantities go back to the purchase lines
// (their pflag stays), the supplier's returned total is lowered by what the
// save added, its lines and header are removed and the deletion is logged
// in deldet ("PURR"). A window that shows a stored return (shown: its
// fingerprint from load()) deletes that return only: ChangedElsewhere, with
// nothing changed, when it was deleted on another workstation since or
// another return is stored under its number. Empty shown names the return by
// its number alone: the one stored under it now is deleted (NotFound when
// none is). Busy when the file stayed held.
RemoveResult remove(qint64 retno, const doccore::Fingerprint &shown, const QString &logger,
                    const QSqlDatabase &d = db::conn());
// Deletes whatever return is stored under retno now (a tool's delete, which
// shows no return first): as remove() named by the number alone.
RemoveResult remove(qint64 retno, const QString &logger, const QSqlDatabase &d = db::conn());

} // namespace stock
