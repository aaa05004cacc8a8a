#pragma once
// What was paid for each line of a sale invoice or a purchase bill, and what
// its returns took of it: the one reckoning of both returns (their lines,
// their tax box and their save), of the purchase bill's update, of the check
// of the books and of the benchmarks' generator.
//
// Every figure is a whole number of paise. What was paid for a line is its
// share of the document's net total: the line's amount with its taxes, less
// its own discount, less its share (by line amount) of the document's
// discount and of the amounts the document takes off, plus its share of the
// document's tax and of the amounts it adds, the net worked out as the
// document's window works it out; the shares are spread to the paisa (the
// paise left over to the largest remainders) so that they add up to the net
// exactly. A purchase bill's net is what the supplier's total took for it:
// rounded to the rupee by the windows that round it. Rates and amounts are
// read as stored; every unit of a line (its free strips too) comes back
// within the line's share.
//
// A return line returns one line of its document: a sales return line the
// invoice line it stores (saleretgrid.saleline), a purchase return line the
// line of its batch on the bill. What it may take, its line's amount and its
// share of its return's tax box together, is what the units it brings back
// were paid (their share of the line, up to the next paisa), never more
// than what the line's earlier returns left of what it was paid; so the
// return that brings back a line's last units takes exactly what is left of
// it, and deleting a return frees exactly what it took.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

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

// ---------------------------------------------------------------- whole paise

using Paise = qint64;
// An amount as stored, in whole paise (half a paisa away from 0).
Paise toPaise(double rupees);
double toRupees(Paise p);

// A bill's net as the supplier's total took it: rounded to the rupee (a
// half to the even rupee) by the windows that round it.
double roundRupeeHalfEven(double v);
bool roundsSupplierTotal(BillKind kind);

// The key of a document line: its medicine code and its batch text.
QString paidKey(const QString &medcode, const QString &batch);

// ---------------------------------------------------------------- the lines of a document

// One line of a document as stored, what was paid for it, and what the
// stored returns took of it.
struct SoldLine {
    qint64 id = 0;       // salegrid.id, purgrid.id
    QString key;         // paidKey of its medicine and batch
    QString medcode, batch; // as stored
    double qty = 0;      // every unit that can come back (free strips too)
    double vat = 0;      // its VAT (%)
    double rate = 0;     // its rate, as stored
    Paise listed = 0;    // its amount with its taxes, before any discount
    Paise paid = 0;      // its share of the document's net
    double returnedQty = 0; // what the stored returns brought back of it
    Paise took = 0;      // what they took for it (lines and tax shares)
    int returns = 0;     // the return lines of it
    double left() const { return qty - returnedQty; }
};
// A document's lines, in its order.
using SoldLines = QList<SoldLine>;

// A stored line of a document as the reckoning reads it.
struct StoredLine {
    qint64 id = 0;
    QString medcode, batch;
    double qty = 0;    // units, free ones included
    double amount = 0; // its amount as stored: the weight of its share
    double own = 0;    // its amount with its taxes, less its own discount
    double listed = 0; // its amount with its taxes
    double vat = 0;
    double rate = 0;
};
// Spreads net over the lines: each line's own figure and its share of the
// rest by amount, in paise, the paise left over going to the largest
// remainders (the first line first among equal ones), so that the lines
// add up to net exactly (nothing below 0).
SoldLines spreadNet(const QList<StoredLine> &lines, double net);

// A sale's header and lines as stored (invoiceLineColumns of salegrid).
struct InvoiceRows {
    QVariant discount;
    QList<QVariantList> lines;
};
SoldLines invoicePaid(const InvoiceRows &rows);
// The columns invoicePaid reads of a sale's line, in its order.
QString invoiceLineColumns();

// A purchase bill's header and lines as stored. header: billform, tax,
// discount, vatamount, exeduty, lotheramt, aotheramt; lines: id, medcode,
// batch, qty, free, amount, mftr, freevatamt, discountper, excise, worate,
// rate, others. A footer box never stored counts as what the lines would
// have put there. The net is what the supplier's total took for the bill.
struct BillRows {
    QVariantList header;
    QList<QVariantList> lines;
};
SoldLines billPaid(const BillRows &rows);
// The net of a stored bill as its window stores it in ntotamt (to the
// paisa, before the rounding of the supplier's total).
double billStoredNet(const BillRows &rows);
// The columns billPaid reads, in its order (for a query of several bills).
QString billHeaderColumns();
QString billLineColumns();

// ---------------------------------------------------------------- a line's bound

// What qty units of a line were paid: their share of it, up to the next
// paisa; all of it for all its units.
Paise shareOf(const SoldLine &l, double qty);
// What a return of qty units of a line may take, its line and its share of
// the tax box together: their share, never more than what the line's
// stored returns left of what it was paid (never below 0). The return of
// its last units takes exactly what is left.
Paise boundOf(const SoldLine &l, double qty);
// Counts a return of qty units that took `taken` in its line.
void countReturn(SoldLine &l, double qty, Paise taken);

// Which line of a document a return line of qty units returns: `stored` (a
// line's id) when it is a line of that medicine and batch; otherwise the
// first line of the medicine and batch of that VAT (below 0: any) and rate
// (0 or below: any) with qty units left, in the document's order, else the
// first with units left, else the first of them. index -1 when there is
// none; `choices` counts the lines it was chosen among (those with units left).
struct Pick {
    int index = -1;
    int choices = 0;
};
Pick pickLine(const SoldLines &lines, qint64 stored, const QString &key, double vat = -1, double rate = 0,
              double qty = 0);
// Whether a VAT (%) or a rate is the one a line carries (as stored).
bool sameFigure(double a, double b);

// ---------------------------------------------------------------- returns

// One line of a return of a document (stored, or being saved).
struct ReturnedLine {
    QString retno;
    qint64 soldLine = 0;  // the line it stores (0: none; a purchase return line: its batch's)
    QString key;
    double qty = 0;
    Paise amount = 0;
    Paise returnTax = 0;  // its return's tax box (the part of it for this document)
    double vat = -1;      // the VAT (%) it carries; below 0: none named
    double rate = 0;      // the rate it carries; 0: none named
};

// What one return takes of a document's lines, judged as its save judges
// it, and counted in them: each of its lines at most the bound of the line
// it returns (boundOf, the lines above it of the same line counted for all
// they may take); its tax box spread over its lines by what each leaves of
// the share of its units (taxShares: a spread no other return changes),
// each line with its share at most its bound. Each line is counted for
// what it took, no more than its bound: a fault of one return leaves the
// others' bounds as they were.
struct ReturnFault {
    QString retno;
    bool ofTax = false;   // the return's tax box passes what its lines leave
    int line = -1;        // a line's fault: the document's line (index); -1: it names none
    QString key;
    double qty = 0;
    Paise amount = 0;     // the line's amount (a tax fault: the lines' together)
    Paise tax = 0;        // a tax fault: the return's tax box
    Paise bound = 0;      // what they may take (a tax fault: the lines' bounds together)
    Paise paid = 0;       // a line's fault: what was paid for its line ...
    Paise tookBefore = 0; // ... and what the returns before it took of it
    QList<int> lines;     // a tax fault: the document's lines its lines return ...
    QList<Paise> linesTook; // ... and what the returns before it took of each
};
// oneReturn: the lines of one return, in order.
QList<ReturnFault> judgeReturn(SoldLines &lines, const QList<ReturnedLine> &oneReturn);
// The stored returns of a document judged one by one, in the order they
// were stored (their lines together), each after those before it. No
// tolerance: the bound is the one the save gives.
// counted: the lines with the returns counted as they were judged.
QList<ReturnFault> judgeReturns(SoldLines lines, const QList<ReturnedLine> &returned, SoldLines *counted = nullptr);

// A return's tax box spread over its lines by what each leaves of the share
// of its units (evenly when none leaves anything), in paise, adding up to
// the tax exactly; no line's share passes what it leaves while the tax
// does not pass what they leave together.
QList<Paise> taxShares(const QList<Paise> &rooms, Paise tax);

// ---------------------------------------------------------------- stored returns

// Rows of retno, soldLine, medcode, batch, qty, amount, the return's tax,
// the VAT (%) and rate the line carries and whether the line is one of the
// document's, in the order stored, every line of a return together: the
// lines of the document, each return's tax shared with other documents its
// lines return (a purchase return may hold lines of several bills) by
// the lines' amounts.
QList<ReturnedLine> returnedLines(const QList<QVariantList> &rows);
// Counts stored returns in a document's lines, each in the line it returns,
// as judgeReturns counts them.
void addReturned(SoldLines &lines, const QList<ReturnedLine> &returned);

// The sale (by its internal number and public number) and the purchase
// bill (Sold, Bought), with their stored returns counted (WithReturns) or
// as a list in the order they were stored (Returns); empty when there is none.
SoldLines invoiceSold(qint64 invno, const QSqlDatabase &d = db::conn());
QList<ReturnedLine> invoiceReturns(const QString &seriesno, const QSqlDatabase &d = db::conn());
SoldLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d = db::conn());
SoldLines billBought(qint64 billno, const QSqlDatabase &d = db::conn());
QList<ReturnedLine> billReturns(qint64 billno, const QSqlDatabase &d = db::conn());
SoldLines billWithReturns(qint64 billno, const QSqlDatabase &d = db::conn());

// How a line of a document is named in a refusal: "MED P1 Batch b1 (Rate
// 28.93, Vat.(%) 0): the Invoice was paid Rs. 266.16 for it and its
// Returns took Rs. 26.62" (doc: "Invoice" or "Bill"; took: what its
// returns took before the one refused).
QString lineInWords(const SoldLine &l, const QString &medname, const QString &doc, Paise took);

} // namespace doccore
