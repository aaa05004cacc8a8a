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
// share; rates and amounts are read as stored. A purchase bill's net is
// what the supplier's total took for it: rounded to the rupee by the
// windows that round it.
//
// The lines are kept one by one: a batch sold on several lines of an
// invoice (each with its own VAT or rate) comes back within what the units
// returned cost on the lines a return line draws on (those of its VAT and
// rate first). What a return took of a line is its line's amount and its
// share (by line amount) of that return's tax box.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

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

// A bill's net as the supplier's total took it: rounded to the rupee (a
// half to the even rupee) by the windows that round it.
double roundRupeeHalfEven(double v);
bool roundsSupplierTotal(BillKind kind);

// One line of a document as stored, and what its returns took of it.
struct PaidPart {
    double qty = 0;          // every unit that can come back (free strips too)
    double listed = 0;       // its amount with its taxes, before any discount
    double paid = 0;         // its share of the document's net, to the paisa
    double vat = 0;          // what a return line names it by: its VAT (%) ...
    double rate = 0;         // ... and its rate, as stored
    double returnedQty = 0;  // what the stored returns took back of it
    double creditedLines = 0; // what their lines were credited for it
    double creditedTax = 0;  // their tax boxes' shares
    int returns = 0;         // the return lines that drew on it
    double credited() const { return creditedLines + creditedTax; }
};

// The lines of one medicine and batch of a document (a batch sold on
// several lines of an invoice, each with its own VAT and rate, keeps each
// of them), with their sums.
struct PaidLine {
    double qty = 0;
    double listed = 0;
    double paid = 0;
    double returnedQty = 0;
    double creditedLines = 0;
    double creditedTax = 0;
    int returns = 0;
    QList<PaidPart> parts; // in the document's order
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
    double vat = 0;    // the VAT (%) and the rate a return names it by
    double rate = 0;
};
// Spreads net over the lines: each line's own figure and its share of the
// rest by amount, to the paisa, the paise left over going to the largest
// remainders, so that the lines add up to net (nothing below 0).
PaidLines spreadNet(const QList<StoredLine> &lines, double net);

// A sale's header and lines as stored (invoiceLineColumns of salegrid).
struct InvoiceRows {
    QVariant discount;
    QList<QVariantList> lines;
};
PaidLines invoicePaid(const InvoiceRows &rows);
// The columns invoicePaid reads of a sale's line, in its order.
QString invoiceLineColumns();

// A purchase bill's header and lines as stored. header: billform, tax,
// discount, vatamount, exeduty, lotheramt, aotheramt; lines: medcode,
// batch, qty, free, amount, mftr, freevatamt, discountper, excise, worate,
// rate. A footer box never stored counts as what the lines would have put
// there. The net is what the supplier's total took for the bill.
struct BillRows {
    QVariantList header;
    QList<QVariantList> lines;
};
PaidLines billPaid(const BillRows &rows);
// The net of a stored bill as its window stores it in ntotamt (to the
// paisa, before the rounding of the supplier's total).
double billStoredNet(const BillRows &rows);
// The columns billPaid reads, in its order (for a query of several bills).
QString billHeaderColumns();
QString billLineColumns();

// One stored return line of a document, and its return's tax share.
struct ReturnedLine {
    QString retno;
    QString key;
    double qty = 0;
    double amount = 0;
    double tax = 0;       // its share of its return's tax box
    double returnTax = 0; // its return's whole tax box
    double vat = -1;      // the VAT (%) it carries; below 0: none named
    double rate = 0;      // the rate it carries; 0: none named
};
// Adds returned lines to a document's lines.
void addReturned(PaidLines &lines, const QList<ReturnedLine> &returned);
// Spreads each return's tax over its lines by their amounts (evenly when
// they have none): rows of retno, medcode, batch, qty, amount, and the
// return's tax and the sum of the amounts of all its lines and their count,
// then (where stored) the line's VAT (%) and rate.
QList<ReturnedLine> returnedLines(const QList<QVariantList> &rows);

// The sale (by its internal number and public number) and the purchase
// bill (Sold, Bought), with their stored returns added (WithReturns) or as
// a list in the order they were stored (Returns); empty when there is none.
PaidLines invoiceSold(qint64 invno, const QSqlDatabase &d = db::conn());
QList<ReturnedLine> invoiceReturns(const QString &seriesno, const QSqlDatabase &d = db::conn());
PaidLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d = db::conn());
PaidLines billBought(qint64 billno, const QSqlDatabase &d = db::conn());
QList<ReturnedLine> billReturns(qint64 billno, const QSqlDatabase &d = db::conn());
PaidLines billWithReturns(qint64 billno, const QSqlDatabase &d = db::conn());

// What the document paid for qty of a line (of its part): its share in
// proportion, to the paisa, and all of it once all its units come back.
double chargeFor(const PaidPart &p, double qty);
// What the document paid for what its stored returns took back of a line.
double chargeForReturned(const PaidLine &l);

// Which lines of a medicine and batch a return line of qty units draws on:
// the lines with its VAT and rate first, then those with its VAT, then the
// others, each in the document's order and for what is left of it; units
// past all of them fall on the first it drew on. Pairs of part and units.
QList<std::pair<int, double>> drawOn(const PaidLine &l, double qty, double vat = -1, double rate = 0);

// What a return line takes back of what was paid: `worked` is its own
// figure (rate x quantity, with its VAT where it has one). No line takes
// more than was paid for its units on the lines it draws on, less what
// earlier returns of those lines took; the last return of a line (the one
// that brings back all its units) takes what remains, so that the returns
// of a line add up to what was paid for it, to the paisa.
struct LineCredit {
    double worked = 0;
    double share = 0;    // what was paid for these units
    double listed = 0;   // the same before the document's discounts
    double charge = 0;   // what may be taken for these units
    double credit = 0;   // what the line takes
    double slack = 0;    // the paise of rounding the line's own figure may lie over
};
LineCredit creditFor(const PaidLine &l, double worked, double qty, double vat = -1, double rate = 0);
// Counts a return line in its document line (a line above it in the same
// return, or one being stored): its credit and its tax share spread over
// the lines it draws on.
void countReturn(PaidLine &l, const ReturnedLine &r);

// The most a new return may take, lines and tax together: what was paid for
// all the returns take back once its lines come back too (after: the lines
// with them counted), less what was paid for what came back before, less
// what the stored returns took beyond that (what an earlier return left
// stays with it).
double chargeLeft(const PaidLines &before, const PaidLines &after);

// The stored returns of a document judged one by one, in the order they
// were stored: each line held to what its lines were paid less what the
// earlier returns were entitled to (each of them held to its own bound, a
// fault of one leaving the others' bounds as they were), and each return
// with a tax, lines and tax together, to what is left of the charge. No
// tolerance: the bound is the one the save gives.
struct ReturnFault {
    QString retno;
    QString key;         // the line's (empty for a fault of the tax)
    double qty = 0;
    double taken = 0;    // what the line, or the return with its tax, took
    double bound = 0;    // what it may take
    double tax = 0;      // the return's tax box
};
QList<ReturnFault> judgeReturns(PaidLines lines, const QList<ReturnedLine> &returned);

// Whether the stored returns of a document take more than was paid for
// what they took back: the first of judgeReturns, with all the returns'
// takings and what was paid for what they took back.
struct PastPaid {
    double taken = 0;
    double paid = 0;
};
std::optional<PastPaid> returnsPastPaid(const PaidLines &lines, const QList<ReturnedLine> &returned);

} // namespace doccore
