#pragma once
// The purchase bill without its window: the lines and footer arithmetic, the
// checks, and the load, save, update and removal of a bill in `purmain`,
// `purgrid`, `purep`, `supplier.recpts` and `deldet`. The three purchase-bill
// windows share it; what they store and work out differently (the column-11
// field, the purep copy, the line and footer arithmetic, the rounding of
// what the supplier's billed total grows by) is their Variant.
//
// Every write runs in one transaction on the connection given (default: the
// shared connection), so a refusal or a failure leaves the database as it was.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/db.h"
#include "platform/docline.h"
#include "platform/docoutcome.h"
#include "platform/docpaid.h"
#include "platform/messages.h"

namespace purchase {

// The columns of a bill's line grid.
enum Col {
    ColNo = 0,      // "Sl.No."
    ColCode,        // "Medicine Code"
    ColName,        // "Medicine Name"
    ColRate,        // "MRP (Rs.)": the purchase rate of one unit
    ColQty,         // "Qty."
    ColFree,        // "Free"
    ColCst,         // "CST (%)"
    ColJst,         // "JST (%)"
    ColVat,         // "Vat(%)"
    ColAmount,      // "Amount Incl. Tax (Rs.)"
    ColMrp,         // "S.MRP (Rs.)": the retail price of one unit
    ColExcise,      // "Excise" (the wholesale-rate bill: "W/S Rate")
    ColDiscount,    // "Discount %"
    ColVatAmt,      // "Vat.Amt"
    ColFreeVatAmt,  // "Free Vat.Amt"
    ColBatch,       // "Batch"
    ColExpiry,      // "Expiry Date"
    ColCount
};

// One line of a bill: the texts of its cells as the line entry left them.
struct BillLine : doccore::GridLine<ColCount> {
    using GridLine::GridLine;
};

// The header of a bill as the window holds it.
struct BillHeader {
    qint64 billno = 0;
    QString logger; // the logged-in user
    QDate date;
    QString supname;
    QString purchaseType;
    QString refno;
    double totamt = 0;
    double discount = 0;
    double tax = 0;
    double vatamount = 0;
    double exeduty = 0;
    double lotheramt = 0;
    double aotheramt = 0;
    double ntotamt = 0; // what the save adds to the supplier's billed total
};

struct Bill {
    BillHeader header;
    QList<BillLine> lines;
};

// What the three bill windows store and work out differently.
struct Variant {
    // Column 11 is the wholesale rate (`worate`) instead of the excise (`excise`).
    bool col11IsWholesaleRate = false;
    // The grid column copied into purep.mrp.
    int purepMrpColumn = ColMrp;

    // The bill with excise (`purchbill`), with the wholesale rate and a
    // discount on it (`purchbill2`), and without excise (`purbill3`).
    using Kind = doccore::BillKind;
    Kind kind = Kind::Excise;
    // The window that stores the bill; kept in purmain.billform, so that any
    // window that changes or deletes the bill takes off what its save added.
    QString form = QStringLiteral("purchbill");
    // The supplier's billed total grows by the net total rounded to the
    // rupee (a half to the even rupee) instead of the net total itself.
    bool roundsSupplierTotal = false;

    static Variant excise();
    static Variant wholesaleRate();
    static Variant withoutExcise();
    // The variant of the window that stored a bill (purmain.billform); the
    // bill with excise for an empty or unknown name.
    static Variant ofForm(const QString &form);
    // What a save of this variant adds to the supplier's billed total.
    double supplierAmount(double ntotamt) const;
};

// ---------------------------------------------------------------- arithmetic

// Rate x quantity with CST and JST: R*Q + R*Q*CST/100 + R*Q*JST/100; the
// bill without excise takes the JST on the rate of one unit: R*Q +
// R*Q*CST/100 + R*JST/100.
double lineAmount(double rate, double qty, double cstPct, double jstPct, const Variant &variant = Variant());
// The VAT amount of a line or of its free quantity: V * P / 100 * Q.
double vatAmount(double vatPct, double price, double qty);
// The VAT amount of a line (freeQty false: column 13) or of its free
// quantity (column 14) on the purchase rate, as F11 and F12 work it out:
// V * R / 100 * Q; the wholesale-rate bill takes the line's discount off
// first: V * (Q * R - amount * discount% / 100) / 100.
double vatOnRate(const BillLine &line, bool freeQty, const Variant &variant = Variant());
// The same on the retail price (column 10): V * S.MRP / 100 * Q.
double vatOnRetail(const BillLine &line, bool freeQty);

// The footer sums over all lines, each running sum rounded to two decimals
// after every line: total (col 9), excise (col 11 x col 4), VAT (col 13 +
// col 14) and discount (col 9 x col 12 / 100). The wholesale-rate bill has
// no excise and takes the discount on the wholesale rate of the bought
// quantity (col 4 x col 11 x col 12 / 100); the bill without excise takes
// it on the amount less the excise ((col 9 - col 11 x col 4) x col 12 / 100).
struct FooterTotals {
    double total = 0;
    double excise = 0;
    double vat = 0;
    double discount = 0;
};
FooterTotals footerTotals(const QList<BillLine> &lines, const Variant &variant = Variant());

// The footer's amounts as typed: Text1(0), Text1(1), Text1(2), Text4,
// Text5, Text6, Text7 (the wholesale-rate bill: Text1(2)) and the tax amount
// (Text1(2)) of the bill without excise.
using Footer = doccore::BillFooter;
// The "Amount" box: T0 + T0*T2/100 + T4 + T5 + T7 on the bill with excise;
// A + T + V on the wholesale-rate bill; X + T + V - L + A on the bill
// without excise (its excise is part of no total).
double grossTotal(const Footer &f, const Variant &variant = Variant());
// The net total: the gross total less the "Less:Other Amt" and the discount
// (the bill without excise: X + T + V - L + A - D).
double netTotal(const Footer &f, const Variant &variant = Variant());
// The totals a loaded bill shows: with a stored tax other than 0 the excise
// and the other amounts are left out. The wholesale-rate bill shows A + T + V
// and that less D and L; the bill without excise X + T + V + A and that less
// D and L.
struct Totals {
    double gross = 0;
    double net = 0;
};
Totals loadedTotals(double storedTax, const Footer &f, const Variant &variant = Variant());

// Rounds to the whole rupee, a half going to the even rupee.
double roundHalfEven(double v);

// ---------------------------------------------------------------- checks

// A refusal: the message to show and, for a line check, the faulty cell.
using Refusal = doccore::Refusal;

// The first missing cell of a finished line: 1 (code blank), 3, 4, 9, 10
// (value 0), 16 (expiry blank) or 99 when complete.
int firstMissingColumn(const BillLine &line);
// The message of a finished line's fault (1, 3, 4, 9, 10) and the column
// the cursor goes to.
Refusal finishedLineFault(int missingColumn);

// The line check of a save: nullopt when every line is complete; otherwise
// the first fault (row 0 when the bill has no line). A numeric cell beyond
// the largest typed value, or a negative rate, quantity, amount, retail
// price, CST, JST, VAT or discount percentage or excise (the wholesale-rate
// bill: W/S rate), is a fault too.
std::optional<Refusal> checkLines(const QList<BillLine> &lines, const Variant &variant = Variant());

// The footer boxes a refusal of the footer names (Refusal.col, with row 0).
enum FooterBox {
    BoxVatAmount = 100, // Text4 "Vat Amount"
    BoxExcise,          // Text5 "Exices Duty"
    BoxTax,             // Text1(2) "Tax(%)" (the bill without excise: "Tax")
    BoxAddOther,        // Text7 "Add:Other Amt" (the wholesale-rate bill: Text1(2))
    BoxLessOther,       // Text6 "Less:Other Amt"
    BoxDiscount,        // Text1(1) "Discount"
};
// The footer check of a save: a negative amount or tax among the footer's
// own boxes would change what is owed to the supplier without a word. The
// first such box, named by its caption, or nullopt.
std::optional<Refusal> checkFooter(const BillHeader &header, const Variant &variant = Variant());

// The checks of the database that a save needs before it writes: the bill
// has a date, the supplier exists, every line's medicine is in `product` (its code is
// returned in medcodes, one per line), no medicine and batch twice. The
// supplier's name as the supplier master stores it comes back in supname.
std::optional<Refusal> checkAgainstDatabase(const Bill &bill, QStringList *medcodes,
                                            const QSqlDatabase &d = db::conn(), QString *supname = nullptr);

// ---------------------------------------------------------------- storage

// The largest bill number plus one, or 1.
qint64 nextBillNumber(const QSqlDatabase &d = db::conn());

// Which stored bill a window holds: a fingerprint of the stored header and
// lines as load() reads them, the bill's number included (their stock
// counters, which sales and returns move, are left out). Empty when no
// bill is stored under the number.
using BillFingerprint = doccore::Fingerprint;

struct SaveResult : doccore::SaveOutcome<> {
    qint64 billno = 0;     // the bill's number (Saved), or the next free number (Busy after a number taken; 0 when unknown)
    BillFingerprint fingerprint; // Saved: the bill as it is now stored
    // Busy of an update of a new bill (one the window shows none stored
    // under): the number another workstation stored its own bill under
    // meanwhile; 0 otherwise.
    qint64 taken = 0;
};

// What a window says when the number its new bill was to take has been
// saved on another workstation meanwhile (SaveResult.taken): that bill is
// theirs, and SAVE stores the window's bill under the next free number.
QString numberTakenText(qint64 taken);

// Stores a new bill under the next number, read inside the write
// transaction: header, supplier's billed total (+ ntotamt), lines and the
// purep copy. The line checks are the caller's (checkLines); the database
// checks run here. A number taken meanwhile gives Busy with nothing written.
// The bill is stored under the supplier's name as the supplier master
// spells it, however its case was typed.
SaveResult saveNew(Bill &bill, const Variant &variant = Variant(), const QSqlDatabase &d = db::conn());

// Whether a line's pflag marks it as used: "true" in any case.
bool isFlagged(const QVariant &pflag);
// The number of lines of a stored bill that a sale, a purchase return or a
// payment has flagged.
int flaggedLineCount(qint64 billno, const QSqlDatabase &d = db::conn());

// Replaces stored bill bill.header.billno by bill, provided the stored bill
// is still the one the caller loaded (loaded: its fingerprint from load() or
// from the save or update that stored it; empty: no bill was stored under
// the number, and the bill is stored as a new one under it while none is).
// Otherwise as changedSinceLoaded() answers, with nothing changed. Takes the stored ntotamt
// off its supplier's billed total, removes its header and lines and stores
// bill under the same number; each line's counters (issues, return, pflag)
// are carried to the new line of the same medicine and batch (or, when the
// batch was changed, to the next new line of the same medicine, and the
// sale, sales-return and purchase-return lines of the old batch then point
// to the new one; a purchase type given to the bill or taken from it moves
// its purchase returns into or out of the supplier's returned total).
// Refused,
// with nothing changed, when a line with sold or returned quantities would
// be dropped or left with a negative stock, or when the new net total,
// rounded to the rupee, is less than what was paid against the bill.
SaveResult update(Bill &bill, const BillFingerprint &loaded, const Variant &variant = Variant(),
                  const QSqlDatabase &d = db::conn());

// Whether the bill stored under billno is no longer the one a window loaded
// (loaded as for update(), or doccore::deletedHere() after the window's own
// delete): nullopt while it is; ChangedElsewhere when another workstation
// changed or deleted it, or stored a bill under the number, since; Refused
// with "Purchase bill does not exist" when the window deleted it itself.
// Where the window loaded none (loaded empty: its bill is a new one, typed
// under a number that was free) and another workstation has stored a bill
// under the number since, Busy with taken (the number) and billno (the
// next free number): the new bill is still to be saved, under another
// number, and the bill stored there is not the window's to replace.
std::optional<SaveResult> changedSinceLoaded(qint64 billno, const BillFingerprint &loaded,
                                             const Variant &variant = Variant(), const QSqlDatabase &d = db::conn());

struct RemoveResult {
    enum Status { Removed, NotFound, Refused, Failed, Busy, ChangedElsewhere } status = Failed;
    Refusal refusal; // NotFound ("Purchase bill does not exist") and Refused: the message
    QString error;
    QString untold; // Failed with its outcome not told: the delete's id (db::outcomeOf)
};
// Deletes a stored bill with its lines, takes its ntotamt off the supplier's
// billed total and logs the deletion in deldet ("PUR"). A window that shows
// a stored bill under the number (shown: its fingerprint from load() or from
// the save or update that stored it) deletes that bill only: ChangedElsewhere,
// with nothing changed, when another workstation changed or deleted it, or
// stored a bill under the number, since. Empty shown names the bill by its
// number alone (the window shows none loaded under it): the bill stored
// there now is deleted. NotFound when none is (also after the window's own
// delete, shown doccore::deletedHere()); Refused while a sale, a purchase
// return or a payment refers to it; Busy when the file stayed held.
RemoveResult remove(qint64 billno, const BillFingerprint &shown, const QString &logger,
                    const Variant &variant = Variant(), const QSqlDatabase &d = db::conn());
// Deletes whatever bill is stored under billno now (a tool's delete, which
// shows no bill first): as remove() named by the number alone.
RemoveResult remove(qint64 billno, const QString &logger, const QSqlDatabase &d = db::conn());

// A stored bill as it is read back: header and line columns by name, a null
// QVariant where the column holds no value.
struct StoredBill {
    QVariantMap header;          // purdate, supname, totamt, discount, vatamount, exeduty, PurchaseType, refno, tax, lotheramt, aotheramt, ntotamt
    QList<QVariantList> lines;   // medcode, medname, rate, qty, free, cst, kst, others, amount, mrp, excise|worate, discountper, mftr, freevatamt, batch, expiry
    BillFingerprint fingerprint; // what an update of this bill names it by
};
std::optional<StoredBill> load(qint64 billno, const Variant &variant = Variant(), const QSqlDatabase &d = db::conn());
// The fingerprint of the bill stored under billno now (empty when none).
BillFingerprint storedFingerprint(qint64 billno, const Variant &variant = Variant(), const QSqlDatabase &d = db::conn());
// The grid texts of a stored line (columns 1..16; column 0 left empty):
// plain numbers, except the VAT percentage and the amount ("#0.00").
BillLine gridLineOf(const QVariantList &stored);

} // namespace purchase
