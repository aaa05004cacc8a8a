#pragma once
// The sales return without its window: the quantity of each sold line that
// may still be returned, the line and total arithmetic, the line and grid
// checks, and the save, load and removal of a return in `saleretmain`,
// `saleretgrid`, `purgrid.issues`, `customer.return` and `deldet`.
//
// Every write runs in one transaction on the connection given (default: the
// shared connection), so a refusal or a failure leaves the database as it was.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/db.h"
#include "platform/docline.h"
#include "platform/docoutcome.h"
#include "platform/longlist.h"
#include "platform/messages.h"

namespace salesret {

// The columns of the return grid.
enum Col {
    ColNo = 0,   // "Sl.No."
    ColInvoice,  // "Invoice No."   -> saleretgrid.billno
    ColCode,     // "Medicine Code" -> medcode
    ColName,     // "Medicine Name" -> medname
    ColRate,     // "Sold. Rate"    -> srate
    ColSoldQty,  // "Sold. Qty"     -> sqty (what was still returnable when picked)
    ColBatch,    // "Batch"         -> batch ("code,purchase bill number")
    ColRetQty,   // "Ret. Qty"      -> rqty
    ColJst,      // "JST. (%)"      -> jst
    ColCst,      // "CST. (%)"      -> cst
    ColVat,      // "Vat.(%)"       -> others
    ColAmount,   // "Amount (Rs.)"  -> amount
    ColCount
};

// The window titles the return's messages carry.
QString titleKelto();      // "KELTO-TARVELHA"
QString titleAssistance(); // "Assitance-Tarvela"

// One line of a return: the texts of its cells as the line entry left them.
// Texts past the last column are kept.
struct ReturnLine : doccore::GridLine<ColCount> {
    ReturnLine() = default;
    explicit ReturnLine(const QStringList &texts);
    bool empty(int c) const { return text(c).trimmed().isEmpty(); }
    // The invoice line (salegrid.id) the invoice-lines picker chose for it;
    // 0 for a line typed without the picker.
    qint64 soldLine = 0;
};

// ---------------------------------------------------------------- arithmetic

// Rate x returned quantity plus the VAT on it (the JST and CST do not enter).
double lineAmount(double rate, double rqty, double vatPct);
// The sum of the lines' amounts, rounded to two decimals after each addition.
double totalOfLines(const QList<ReturnLine> &lines);
// The grand amount: the total and the tax box added.
double grandAmount(const QString &totalText, const QString &taxText);

// The batch text of a sold line split at its comma: the purchase batch code
// and the purchase bill number (nullopt when it names no bill).
struct BatchRef {
    QString batch;
    qint64 billno = 0;
};
std::optional<BatchRef> splitBatch(const QString &batchText);

// ---------------------------------------------------------------- checks

// A refusal: the message to show and, for a line, the faulty cell.
using Refusal = doccore::Refusal;

// The check of one finished line: 1, 2, 4, 5, 6 or 7 (the first failing
// column) or 99 when the line passes.
int checkRow(const ReturnLine &line);
// The message of a line check's failure.
Refusal rowFault(int code);

// The check of the whole grid before a save: nullopt when every line passes;
// otherwise the first failure (row 0 when there is no line).
std::optional<Refusal> validateGrid(const QList<ReturnLine> &lines);

// ---------------------------------------------------------------- credit

// What a return line is credited: what the units it brings back were paid
// on the invoice line it returns (their share of the line's share of the
// invoice's net, up to the next paisa), never more than what the earlier
// returns of that line left of it, so that the return bringing back its
// last units takes exactly what is left; and never more than its own figure
// (rate x quantity with its VAT). The line it returns is the one the
// invoice-lines picker chose (ReturnLine::soldLine); a line typed without
// the picker returns the first line of its medicine, batch, VAT and rate
// with units left, in the invoice's order. A VAT or rate that is not its
// invoice line's, or more units than are left of it, is a fault of the line.
struct Credit {
    double worked = 0;    // rate x quantity with the line's VAT, to the paisa
    double credit = 0;    // what the line is credited (unless it exceeds)
    bool exceeds = false; // a fault of the line: `fault` says which
    QString fault;
    int faultCol = ColVat;
    qint64 soldLine = 0;  // the invoice line it returns (salegrid.id); 0: none
    QString note;         // which line a typed line returns, where it had a choice
};

// The credit of each line of a return, in order: each invoice read once
// from the database, a line counting the lines before it of the same sold
// line as earlier returns. Lines without a medicine code, or of a batch the
// invoice did not sell, are worked out alone (their own figure).
QList<Credit> creditsOf(const QList<ReturnLine> &lines, const QSqlDatabase &d = db::conn());

// The refusal of line row (1-based) with a fault (Credit::exceeds), with
// the cursor on the faulty cell.
Refusal overCredit(const ReturnLine &line, const Credit &c, int row);

// The refusal's column that sends the cursor to the tax box.
inline constexpr int kTaxBox = 100;

// The refusal of a tax box that makes the return credit more than the
// invoice charged: the tax is spread over the lines by their credits, and
// each line with its share takes no more than what the units it brings
// back were paid, less what the earlier returns of its invoice line took.
// The refusal names the line. nullopt when it fits (or no sale carries the
// number: the save says so).
std::optional<Refusal> overTaxCredit(const QString &seriesno, const QList<ReturnLine> &lines, double tax,
                                     const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- invoices

// Whether the outside hospital system leaves an invoice's lines returnable:
// its tran_denied is null, empty, or exactly "NO".
bool isReturnable(const QVariant &tranDenied);

// The customer type of the sale with that public number (compared as the
// database compares text), nullopt when no sale carries it.
std::optional<QString> invoiceCustomerType(const QString &seriesno, const QSqlDatabase &d = db::conn());

// The quantity of a sold medicine and batch that returns of the invoice have
// taken back already.
double alreadyReturned(const QString &seriesno, const QString &medcode, const QString &batch,
                       const QSqlDatabase &d = db::conn());

// One sold line as the invoice-lines picker lists it.
struct InvoiceLine {
    QString seriesno;
    QString cusname;
    QString custype;
    qint64 invno = 0;
    QString medcode;
    QString medname;
    QVariant rate;
    double returnable = 0; // sold less what earlier returns took back
    QString batch;
    QVariant jst;
    QVariant cst;
    QVariant others;
    QVariant saledate;     // as stored ("yyyy-mm-dd"); null when not found
    qint64 line = 0;       // the invoice line (salegrid.id) a return of it returns
};
// The lines of the invoices with this public number and customer type (both
// as typed, compared as the database compares text), skipping invoices the
// hospital system has billed, each with its returnable quantity. A medicine
// and batch sold on several lines of an invoice (each with its own VAT or
// rate) is listed line by line, each holding what it sold less what the
// returns of the invoice brought back of it: a return picked from a line
// returns that line and is credited at what it was paid.
QList<InvoiceLine> invoiceLines(const QString &seriesno, const QString &custype,
                                const QSqlDatabase &d = db::conn());

// The numbers of the saved credit and in-patient returns, in ascending order.
QList<qint64> returnNumbers(const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- storage

// A return as the window holds it.
struct ReturnDoc {
    QDate date;             // the date box
    QString invoiceText;    // the invoice-number box as typed
    QString custype;        // the customer-type box
    QString taxText;        // the tax box as typed
    QList<ReturnLine> lines;
    QString logger;
};

struct SaveResult : doccore::SaveOutcome<> {
    qint64 retno = 0;   // Saved
    double totamt = 0;  // Saved: the stored total
};

// Stores a new return under the next number, read inside the write
// transaction: header, lines, each purchase line's issues (lowered by the
// returned quantity) and the customer's returned total (raised by total +
// tax). Checked before anything is written: the grid (validateGrid), the
// date, the invoice and its customer, every line belonging to that invoice,
// each purchase line, and, inside the transaction, that no line returns more
// than was sold less what earlier returns took back. A number taken meanwhile
// gives Busy with nothing written. Each line is credited what creditsOf
// gives it (the amount stored is that credit, not the line's own figure)
// and stores the invoice line it returns; a line with a fault is refused
// (overCredit), and so is a tax box that passes what the lines leave
// (overTaxCredit).
SaveResult saveNew(const ReturnDoc &doc, const QSqlDatabase &d = db::conn());

// A stored return as it is read back.
struct StoredReturn {
    qint64 retno = 0;
    QVariant retdt;             // "yyyy-mm-dd"
    QString cusname;
    QString custype;
    QVariant totamt;
    QVariant taxamt;
    QList<QStringList> lines;   // columns 1..11 of the grid, as plain text (empty where null)
    doccore::Fingerprint fingerprint; // what a delete of this return names it by
};
// Reads a return; nullopt with *error set when there is none (or on a database error).
std::optional<StoredReturn> load(const QString &retnoText, QString *error, const QSqlDatabase &d = db::conn());

// The fingerprint of the return stored under retno now (empty when none).
doccore::Fingerprint storedFingerprint(qint64 retno, const QSqlDatabase &d = db::conn());

struct RemoveResult {
    enum Status { Removed, NotFound, Failed, Refused, Busy, ChangedElsewhere } status = Failed;
    QString error; // Failed: the database's description; Refused: the message
    QString untold; // Failed with its outcome not told: the delete's id (db::outcomeOf)
};
// Deletes a stored return in one transaction: the customer's returned total
// is lowered by total + tax, each purchase line's issues raised again by its
// line's quantity, the lines and the header removed and the deletion logged
// in deldet ("SALR"). A window that shows a stored return (shown: its
// fingerprint from load()) deletes that return only: ChangedElsewhere, with
// nothing changed, when it was deleted on another workstation since or
// another return is stored under its number. Empty shown names the return by
// its number alone: the one stored under it now is deleted (NotFound when
// none is). Refused, with nothing changed, when a purchase line no longer
// holds the quantity the return gave back (sold or returned since); Busy
// when the file stayed held.
RemoveResult remove(qint64 retno, const doccore::Fingerprint &shown, const QString &logger,
                    const QDateTime &now = QDateTime::currentDateTime(), const QSqlDatabase &d = db::conn());
// Deletes whatever return is stored under retno now (a tool's delete, which
// shows no return first): as remove() named by the number alone.
RemoveResult remove(qint64 retno, const QString &logger, const QDateTime &now = QDateTime::currentDateTime(),
                    const QSqlDatabase &d = db::conn());

} // namespace salesret
