#pragma once
// The sale invoice without its window: the line and footer arithmetic, the
// price of a batch by customer type, the stock of a batch, the checks, and
// the load, save, update and removal of an invoice in `salemain`,
// `salegrid`, `tblSeriesA`/`B`/`C`, `purgrid` (issues, pflag),
// `customer.recpts` and `deldet`.
//
// Every write runs in one transaction on the connection given (default: the
// shared connection), so a refusal or a failure leaves the database as it was.
// The numbers (internal and public) are read inside the write transaction.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "data/db.h"
#include "platform/docline.h"
#include "platform/docoutcome.h"
#include "platform/longlist.h"
#include "platform/messages.h"

namespace sales {

// The columns of the invoice's line grid.
enum Col {
    ColNo = 0,  // "Sl.No."
    ColCode,    // "Medicine Code"
    ColName,    // "Medicine Name"
    ColBatch,   // "Batch & BillNo": batch code, a comma, purchase bill number
    ColRate,    // "Rate"
    ColExpiry,  // "Expiry "
    ColCst,     // " " (the CST percentage of the batch)
    ColVat,     // "VAT(%)"
    ColQty,     // "Quantity"
    ColAmount,  // "Amount(Rs.)"
    ColCount
};

// One line of an invoice: the texts of its cells as the line entry left them.
struct InvoiceLine : doccore::GridLine<ColCount> {
    using GridLine::GridLine;
};

// The header of an invoice as the window holds it.
struct InvoiceHeader {
    qint64 invno = 0;     // the internal number (set by a save)
    QString seriesno;     // the public number ("A12"; set by a save, the key of an update)
    QString series;       // "A", "B" or "C"
    QString cusname;      // the customer's stored name
    QString custype;      // "In-Patient", "Out-Patient", "Others", "VOSK"
    QString address;
    QString docname;
    QString saltype;      // "Cash" or "Credit"
    QDate date;
    double totamt = 0;    // worked out from the lines by the save
    double discount = 0;
    QString discountRemark;
    QString logger;
};

struct Invoice {
    InvoiceHeader header;
    QList<InvoiceLine> lines;
};

// ---------------------------------------------------------------- arithmetic

// rate x quantity + rate x quantity x VAT / 100.
double lineAmount(double rate, double qty, double vatPct);

// The footer sums over the lines, each running sum rounded to two decimals
// after every line: amount (rate x quantity, `Text4`), tax (rate x quantity
// x VAT / 100, `Text3`) and total (the line amounts, `Text1(0)`).
struct Totals {
    double amount = 0;
    double tax = 0;
    double total = 0;
};
Totals footerTotals(const QList<InvoiceLine> &lines);

// The purgrid column a batch is priced from: `rate` (the purchase rate) for
// a "VOSK" customer, `mrp` (the retail price) for every other type.
QString priceColumn(const QString &custype);
// The CST a batch row carries for the customer type: "0" for "VOSK".
bool isVosk(const QString &custype);

// ---------------------------------------------------------------- batches

// The batch text of a line: the batch code, a comma, the purchase bill
// number ("b123,57"), and its two parts.
QString batchText(const QString &batch, qint64 billno);
struct BatchPointer {
    QString batch;       // the part before the first comma
    qint64 billno = 0;   // the number after it
    bool valid = false;  // a comma and a whole number after it
};
BatchPointer splitBatchText(const QString &text);

// The stock of the purchase line a batch text points to (qty + free -
// issues - return of the purgrid row of that medicine, batch and bill), or
// nullopt when there is no such line. The sale and the sales return both
// find a line's purchase line this way.
std::optional<double> batchStock(const QString &medcode, const QString &batchText,
                                 const QSqlDatabase &d = db::conn());

// One row of the batch grid.
struct BatchRow {
    QString batchText;   // "b123,57"
    QString expiry;      // "mm/yyyy"
    double price = 0;    // rate or mrp by customer type
    double stock = 0;
    double kst = 0;
    double cst = 0;      // 0 for "VOSK"
    qint64 billno = 0;
};
// The batches of a medicine that have stock, earliest expiry first (then by
// batch), priced for the customer type.
// The query behind it: stock, batch, expiry, price, kst, cst, billno of one
// medicine code (bound), in the order the grid lists them.
QString batchQuery(const QString &custype);
QList<BatchRow> batchesInStock(const QString &medcode, const QString &custype, const QSqlDatabase &d = db::conn());

// True when an expiry "mm/yyyy" lies in a month before the sale date's month
// (an expiry in the sale's own month is still sold).
bool isExpired(const QString &expiry, const QDate &saleDate);

// ---------------------------------------------------------------- checks

// A refusal: the message to show and, for a line, the faulty cell.
using Refusal = doccore::Refusal;

// The first incomplete cell of a line: 1 (code blank), 2 (name blank),
// 3 (batch blank), 4 (rate 0), 8 (quantity 0), 9 (amount 0), or 99.
int checkRow(const InvoiceLine &line);
// The line editor's wording of checkRow's answer ("Error in Medicine Code", ...).
QString rowFaultText(int col);

// The check of every line before a save: nullopt when all pass; otherwise
// the message of the first fault. row 0 when there is no line at all; for an
// empty code or name the column is 1, as the save sends the cursor to the
// customer box then. A quantity with a fraction is refused, never rounded.
std::optional<Refusal> validateLines(const QList<InvoiceLine> &lines);

// The sale stores whole quantities: true for a quantity without a fraction.
bool isWholeQuantity(double qty);

// A discount above 0 needs a reason.
bool discountNeedsReason(double discount, const QString &remark);

// The refusal of a discount above the invoice's total (the sum of its line amounts).
inline constexpr const char *kDiscountAboveTotal = "The Discount is more than the Total Amount. Please Verify";

// ---------------------------------------------------------------- look-ups

// The customer names of a type, in name order.
QStringList customerNames(const QString &custype, const QSqlDatabase &d = db::conn());
// True when a customer row of exactly this stored name and type exists.
bool customerExists(const QString &cusname, const QString &custype, const QSqlDatabase &d = db::conn());
// The distinct doctors of the saved invoices (no empty value left out), in order.
QStringList doctors(const QSqlDatabase &d = db::conn());
// The public numbers of the saved invoices, newest first, each once: a
// list of close to a million texts at ten years, kept as their bytes.
ui::TextList seriesNumbers(const QSqlDatabase &d = db::conn());
// The same numbers read as a list shows them, a page at a time.
ui::ReadAsShown seriesNumberRows(const QSqlDatabase &d = db::conn());
// The name of a medicine code, or nullopt.
std::optional<QString> medicineName(const QString &medcode, const QSqlDatabase &d = db::conn());
// True when a sales return was made against this public number.
bool hasSalesReturn(const QString &seriesno, const QSqlDatabase &d = db::conn());
// The quantity a saved invoice holds on lines of this medicine and batch text.
double heldQuantity(const QString &seriesno, const QString &medcode, const QString &batchText,
                    const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- storage

// A quantity the save cut to the stock left in its batch.
struct StockCut {
    int row = 0;        // 1-based line
    QString medname;
    double stock = 0;   // the stock read, in whole units (the message shows it)
    double kept = 0;    // the quantity stored: those whole units, 0 when none
};

struct SaveResult : doccore::SaveOutcome<> {
    qint64 invno = 0;
    QString seriesno;
    doccore::Fingerprint fingerprint; // Saved by update(): the invoice as it is now stored
    QList<StockCut> cuts; // Saved: the quantities cut, in line order
};

// Stores a new invoice: header under the next internal number, the next
// counter of its series with the public number, the lines (each after a last
// check of its batch's stock, which may cut its quantity: the line's cells 8
// and 9 are rewritten in inv), the purchase lines' issues and pflag, the
// total worked out from the stored lines and the customer's billed total.
// Checks first (lines, sale type, customer, purchase lines, expiry,
// discount reason), then one transaction. A number taken meanwhile gives
// Busy with nothing written.
SaveResult saveNew(Invoice &inv, const QSqlDatabase &d = db::conn());

// The refusal an update meets before any other check ("CANNOT MODIFY THIS
// INVOICE"): money was received or goods returned against the invoice, or the
// hospital system has billed it. nullopt when the invoice may be changed.
std::optional<Refusal> modifyRefusal(const QString &seriesno, const QSqlDatabase &d = db::conn());

// Replaces the stored invoice inv.header.seriesno by inv, under its old
// internal and public numbers: the old quantities go back to their purchase
// lines and the old amount off the customer, the rows are written again and
// the new quantities and amount applied. Refused, with nothing changed, when
// the invoice has receipts or returns, is billed by the hospital system (these
// first), a line is incomplete, the discount is above the total or has no
// reason, or a batch has not the stock the new lines take. A customer row
// missing under the invoice's name leaves no total to change and refuses nothing.
// Only the invoice a window shows is replaced (shown: its fingerprint from
// load() or from the update that stored it; empty when the window shows none
// stored; doccore::deletedHere() after its own delete): ChangedElsewhere, with
// nothing changed, when another workstation changed or deleted it, or stored
// another under its number, since; Refused "Sale invoice does not exist" when
// there is none under the number. Saved hands back the fingerprint of the
// invoice as now stored, for the window's next update or delete.
SaveResult update(Invoice &inv, const doccore::Fingerprint &shown, const QSqlDatabase &d = db::conn());
// Replaces whatever invoice is stored under inv.header.seriesno now (a tool's
// update, which shows no invoice first): as update() given its stored fingerprint.
SaveResult update(Invoice &inv, const QSqlDatabase &d = db::conn());

struct RemoveResult {
    enum Status { Removed, Refused, Failed, Busy, ChangedElsewhere } status = Failed;
    Refusal refusal;
    QString error;
    QString untold; // Failed with its outcome not told: the delete's id (db::outcomeOf)
};
// Deletes a stored invoice: its quantities go back to their purchase lines,
// its amount off its customer, its rows are removed and the deletion is
// logged in deldet ("SAL"). Its series row stays. A window that shows a
// stored invoice under the number (shown: its fingerprint from load() or from
// the update that stored it) deletes that invoice only: ChangedElsewhere,
// with nothing changed, when another workstation changed or deleted it, or
// stored another under its number, since. Empty shown names the invoice by
// its number alone (typed in the number box): the invoice stored under it now
// is deleted. Refused for a number that names no invoice ("Sale invoice does
// not exist", also after the window's own delete, shown
// doccore::deletedHere()), and for an invoice with returns, receipts or
// billed by the hospital system; Busy when the file stayed held.
RemoveResult remove(const QString &seriesno, const doccore::Fingerprint &shown, const QString &logger,
                    const QSqlDatabase &d = db::conn());
// Deletes whatever invoice is stored under seriesno now (a tool's delete,
// which shows no invoice first): as remove() named by the number alone.
RemoveResult remove(const QString &seriesno, const QString &logger, const QSqlDatabase &d = db::conn());

// A stored invoice as it is read back: header columns by name (a null
// QVariant where the column holds no value) and its lines in grid order.
struct StoredInvoice {
    QVariantMap header; // saledate, series, seriesno, docname, custype, cusname, address, totamt, discount, discountRemark, saltype, invno, tran_denied
    QList<InvoiceLine> lines; // the grid texts: columns 1..9 as stored, the amount "#0.00"
    doccore::Fingerprint fingerprint; // what a delete of this invoice names it by
};
std::optional<StoredInvoice> load(const QString &seriesno, const QSqlDatabase &d = db::conn());
// The fingerprint of the invoice stored under seriesno now (empty when none).
doccore::Fingerprint storedFingerprint(const QString &seriesno, const QSqlDatabase &d = db::conn());

} // namespace sales
