#pragma once
// What was paid for each line of a sale invoice or a purchase bill, and what
// is left of it for the returns: the one reckoning of both returns (their
// lines, their tax box and their save), of the purchase bill's update and of
// the check of the books.
//
// What was paid for a line is its share of the document's net total: the
// line's amount with its taxes, less its own discount, less its share (by
// line amount) of the document's discount and of the amounts the document
// takes off, plus its share of the document's tax and of the amounts it
// adds, the net worked out as the document's window works it out. The
// shares are spread to the paisa so that they add up to the net exactly.
// Every unit of a line (its free strips too) comes back within the line's
// share; rates and amounts are read as stored.
//
// What a return took of a line is its line's amount and its share (by line
// amount) of that return's tax box.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/db.h"

namespace doccore {

// ---------------------------------------------------------------- purchase bill arithmetic

// The three purchase-bill windows: with excise (`purchbill`), with the
// wholesale rate and a discount on it (`purchbill2`), without excise
// (`purbill3`).
enum class BillKind { Excise, WholesaleRate, WithoutExcise };
// The kind of the window that stored a bill (purmain.billform); the bill
// with excise for an empty or unknown name.
BillKind billKindOf(const QString &billform);

// A bill's footer amounts.
struct BillFooter {
    double total = 0;     // Text1(0): the sum of the lines' amounts
    double discount = 0;  // Text1(1)
    double taxPct = 0;    // Text1(2)
    double vat = 0;       // Text4
    double excise = 0;    // Text5
    double lessOther = 0; // Text6
    double addOther = 0;  // Text7 (the wholesale-rate bill: Text1(2))
    double taxAmount = 0; // Text1(2) of the bill without excise: an amount
};
// The "Amount" box: T0 + T0*T2/100 + T4 + T5 + T7 on the bill with excise;
// A + T + V on the wholesale-rate bill; X + T + V - L + A on the bill
// without excise (its excise is part of no total).
double billGross(const BillFooter &f, BillKind kind);
// The net total: the gross total less the "Less:Other Amt" and the discount
// (the bill without excise: X + T + V - L + A - D).
double billNet(const BillFooter &f, BillKind kind);
// A line's own discount (column 12 is its percentage): on its amount (the
// bill with excise), on the wholesale rate of the bought quantity, or on
// the amount less the excise (the bill without excise). col11 is the
// excise, or the wholesale rate, of one unit.
double billLineDiscount(BillKind kind, double amount, double qty, double col11, double discountPct);

// ---------------------------------------------------------------- what was paid

// One line of a document (the lines of one medicine and batch together) as
// its returns are credited or debited.
struct PaidLine {
    double qty = 0;          // every unit that can come back (free strips too)
    double listed = 0;       // its amounts with their taxes, before any discount
    double paid = 0;         // its share of the document's net, to the paisa
    double returnedQty = 0;  // what the stored returns took back
    double creditedLines = 0; // what their lines were credited
    double creditedTax = 0;  // their tax boxes' shares
    int returns = 0;         // the return lines that took it back
    double credited() const { return creditedLines + creditedTax; }
};
// By paidKey of the medicine code and the batch text.
using PaidLines = QHash<QString, PaidLine>;

// The key of a document line: its medicine code and its batch text.
QString paidKey(const QString &medcode, const QString &batch);

// A stored line of a document as the reckoning reads it.
struct StoredLine {
    QString key;
    double qty = 0;    // units, free ones included
    double amount = 0; // its amount as stored: the weight of its share
    double own = 0;    // its amount with its taxes, less its own discount
    double listed = 0; // its amount with its taxes
};
// Spreads net over the lines: each line's own figure and its share of the
// rest by amount, to the paisa, the paise left over going to the largest
// remainders, so that the lines add up to net (nothing below 0).
PaidLines spreadNet(const QList<StoredLine> &lines, double net);

// A sale's header and lines as stored (salegrid: medcode, batch, qty, amount).
struct InvoiceRows {
    QVariant discount;
    QList<QVariantList> lines;
};
PaidLines invoicePaid(const InvoiceRows &rows);

// A purchase bill's header and lines as stored. header: billform, tax,
// discount, vatamount, exeduty, lotheramt, aotheramt; lines: medcode,
// batch, qty, free, amount, mftr, freevatamt, discountper, excise, worate.
// A footer box never stored counts as what the lines would have put there.
struct BillRows {
    QVariantList header;
    QList<QVariantList> lines;
};
PaidLines billPaid(const BillRows &rows);
// The columns billPaid reads, in its order (for a query of several bills).
QString billHeaderColumns();
QString billLineColumns();

// One stored return line of a document, and its return's tax share.
struct ReturnedLine {
    QString retno;
    QString key;
    double qty = 0;
    double amount = 0;
    double tax = 0; // its share of its return's tax box
};
// Adds returned lines to a document's lines.
void addReturned(PaidLines &lines, const QList<ReturnedLine> &returned);
// Spreads each return's tax over its lines by their amounts (evenly when
// they have none): rows of retno, key, qty, amount, and the return's tax
// and the sum of the amounts of all its lines and their count.
QList<ReturnedLine> returnedLines(const QList<QVariantList> &rows);

// The sale (by its internal number and public number) and the purchase
// bill with their stored returns; empty when there is none.
PaidLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d = db::conn());
PaidLines billWithReturns(qint64 billno, const QSqlDatabase &d = db::conn());

// What the document paid for qty of a line: its share in proportion, to the
// paisa, and all of it once all the line's units come back.
double chargeFor(const PaidLine &l, double qty);
// The same before the document's discounts: its amounts with their taxes.
double listedFor(const PaidLine &l, double qty);

// What a return line takes back of what was paid: `worked` is its own
// figure (rate x quantity, with its VAT where it has one). No line takes
// more than was paid for its units, less what earlier returns of the line
// took; the last return of a line (the one that brings back all its units)
// takes what remains, so that the returns of a line add up to what was
// paid for it, to the paisa. A paisa of rounding over is not a fault.
struct LineCredit {
    double worked = 0;
    double charge = 0;   // what may be taken for these units
    double credit = 0;   // what the line takes
    double slack = 0;    // the paise of rounding the line may lie over
};
LineCredit creditFor(const PaidLine &l, double worked, double qty);
// Counts a return line in its document line (a line above it in the same
// return, or one being stored).
void countReturn(PaidLine &l, double qty, double credit);

// The most a new return may take, lines and tax together: what was paid for
// all the returns take back once these (coming, by key) come back too,
// less what was paid for what came back before, less what the stored returns
// took beyond that (what an earlier return left stays with it).
double chargeLeft(const PaidLines &lines, const QHash<QString, double> &coming);

// Whether the stored returns of a document take more than was paid for
// what they took back: the lines of a line beyond their share (a paisa for
// each return line), or lines and tax together beyond what was paid for all
// of it (a paisa). The amounts compared, or nullopt.
struct PastPaid {
    double taken = 0;
    double paid = 0;
};
std::optional<PastPaid> returnsPastPaid(const PaidLines &lines);

} // namespace doccore
