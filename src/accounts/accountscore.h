#pragma once
// The accounts without their windows: what an invoice or a purchase bill
// still owes, the lists the vouchers offer, and the saves of receipts,
// payments, bank deposits, numbered petty expenses and the petty-cash list.
//
// Every function takes the connection it works on (default: the shared one).
// A save checks what it can first, then writes everything in one write
// transaction: the number is read inside it, the amount is compared again
// with what is still owed as the database holds it at that moment (another
// workstation may have paid meanwhile), and the running total changes in
// place. A refusal leaves the database as it was. Every amount is stored to
// the paisa: one handed over with more decimals is rounded to two (a half
// away from zero) before it is checked and written.

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/db.h"
#include "platform/longlist.h"
#include "platform/messages.h"

namespace accounts {

// Rounds to whole rupees, an exact half going to the even neighbour
// (2.5 -> 2, 3.5 -> 4, 1000.5 -> 1000).
double roundHalfEven(double v);

// ---------------------------------------------------------------- invoices

struct Invoice {
    QString seriesno;
    QString cusname;
    QString custype;
    double totamt = 0;
    double discount = 0;
};

// The invoice of a public number (trimmed, compared without regard to case).
std::optional<Invoice> findInvoice(const QString &seriesNo, const QSqlDatabase &d = db::conn());

// The two rules by which an invoice's balance is worked out:
// the receipt voucher takes off earlier receipts' amounts only, the money
// receipt their amounts and discounts. Both take off the returned lines'
// amounts (not their tax).
enum class ReceiptRule { Voucher, MoneyReceipt };

// (totamt - discount) of the invoice, less earlier receipts and returns; an
// invoice that is not stored counts 0 before the deductions.
double invoiceBalance(const QString &seriesNo, ReceiptRule rule, const QSqlDatabase &d = db::conn());

// Every public invoice number, the newest first (descending order of the
// internal number), kept as their bytes: at ten years a million numbers.
// An invoice without one gives an empty text.
// (Read as a list shows them: ui::everySaleNumberRows.)
ui::TextList seriesNumbers(const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- customers

struct Customer {
    QString cusname;
    QString custype;
    double recpts = 0;
    double paymts = 0;
    double returned = 0;
    // The balance the receipt voucher shows: billed less received and returned.
    double balance() const { return recpts - paymts - returned; }
};

std::optional<Customer> findCustomer(const QString &name, const QString &type, const QSqlDatabase &d = db::conn());
// Every customer name in name order (the receipt voucher offers those that do not begin with a digit).
QStringList customerNames(const QSqlDatabase &d = db::conn());
// Customers of a type whose balance is not zero.
QStringList customersOwing(const QString &type, const QSqlDatabase &d = db::conn());
// The public numbers of a customer's invoices, in order of the internal number.
QStringList invoicesOf(const QString &name, const QString &type, const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- purchase bills

// A stored purchase bill as the balance rules read it (a column left empty is null).
struct BillRow {
    qint64 billno = 0;
    QString supname;
    QVariant totamt;
    QVariant tax;
    QVariant discount;
    QVariant ntotamt;
};

// What has been paid on a bill so far.
struct BillPayments {
    int count = 0;
    double sum = 0;
};

std::optional<BillRow> findBill(qint64 billno, const QSqlDatabase &d = db::conn());
BillPayments paymentsOn(qint64 billno, const QSqlDatabase &d = db::conn());

// The bill formula: totamt x tax / 100 + totamt - discount. This is the one
// place that reads purmain.tax, as a percentage of totamt; a bill that
// stores its tax as an amount needs its own rule here.
double billFormula(const BillRow &bill);
// What a bill comes to: its net total when one is stored, else the formula.
double billAmount(const BillRow &bill);
// What is still owed on a bill: its amount unrounded while nothing is paid,
// afterwards its amount rounded to the rupee less the payments.
double billBalance(const BillRow &bill, const BillPayments &paid);
// A bill is offered for payment while nothing is paid on it, or while its
// rounded amount less the payments is not exactly zero (overpaid included).
bool billOwing(const BillRow &bill, const BillPayments &paid);

// The bills of a supplier that are offered for payment, in bill-number order;
// *anyBill tells whether the supplier has any bill at all.
QList<qint64> billsOwing(const QString &supname, bool *anyBill, const QSqlDatabase &d = db::conn());
// The supplier's balance (opbal + recpts - paymts); nullopt without a supplier row.
std::optional<double> supplierBalance(const QString &supname, const QSqlDatabase &d = db::conn());
// The distinct suppliers of purchase bills (sorted by name, or in stored order).
QStringList billSuppliers(bool sorted, const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- saves

// The outcome of a save. A refusal carries the message to show and the
// control the focus goes to; Busy carries the next free number. Failed is a
// save whose connection was lost during its COMMIT and whose outcome the
// server did not tell: its description, its id and the number it was
// storing (doccore::UntoldSave asks of it at the window's next SAVE).
struct SaveResult {
    enum Status { Saved, Refused, Busy, Failed } status = Saved;
    qint64 number = 0;      // the number saved under (Saved) or the next free one (Busy)
    QString error;          // Failed: the database's description
    QString untold;         // Failed: the save's id (db::outcomeOf)
    QString text;           // Refused: the message
    QString title;
    ui::Icon icon = ui::Icon::None;
    QString focus;          // Refused: the object name of the control to fix
    static SaveResult refused(const QString &text, const QString &title, ui::Icon icon, const QString &focus);
};

// The next number of a table's numbering (largest plus one, 1 when empty).
qint64 nextVoucherNumber(const QString &table, const QSqlDatabase &d = db::conn());

// A receipt as the receipt voucher or the money receipt hands it over.
struct ReceiptEntry {
    QString logger;
    QString date;       // the voucher date box, dd/mm/yyyy
    QString bal;        // the balance box's text
    QString cusname;    // the receipt voucher's customer (the money receipt takes the invoice's)
    QString custype;
    QString invno;      // the public invoice number as typed
    QString mode;       // "Cash" or "Cheque"
    double amount = 0;
    double discount = 0; // the money receipt only
    QString rem1, rem2, rem3;
    QString chno;
    QString chdt;       // the cheque date box, dd/mm/yyyy
};

// Stores a receipt and raises the customer's received total by the amount
// (the money receipt: amount plus discount), refusing an amount of 0 or
// less, a bad date, an unknown invoice or customer and an amount above what
// the invoice still owes by the window's rule.
SaveResult saveReceipt(const ReceiptEntry &e, ReceiptRule rule, const QSqlDatabase &d = db::conn());

struct PaymentEntry {
    QString logger;
    qint64 billno = 0;
    QString date;       // the payment date box, dd/mm/yyyy
    QString supname;
    QString mode;
    double amount = 0;
    QString rem1, rem2, rem3;
    QString chno;
    QString chdt;       // dd/mm/yyyy
};

// Stores a payment, raises the supplier's paid total and marks every line of
// the bill paid (pflag "true"), refusing a bill not of that supplier, an
// amount of 0 or less or above what the bill still owes, and a bad date.
SaveResult savePayment(const PaymentEntry &e, const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- bank deposits, petty expenses

// The bank-deposit table and the numbered petty-expense table share one shape.
struct NumberedBook {
    QString table;   // bankmast / pettyexp
    QString idCol;   // bankid / paidto
    QString nameCol; // bankname / narration
    static NumberedBook bank();
    static NumberedBook petty();
};

struct NumberedEntry {
    QString sno;        // the Sno box (empty: the next number)
    QString date;       // dd/mm/yyyy
    QString id;
    QString name;
    QString amount;     // as typed
    QString remarks;
};

// Stores a new entry under its number (the next one when the box is empty);
// a number another workstation took meanwhile is replaced by the next free
// one. Only the date and the amount (not below 0, not beyond the largest
// typed value) are checked here: the window checks the required boxes.
SaveResult saveNumbered(const NumberedBook &book, const NumberedEntry &e, const QSqlDatabase &d = db::conn());
// Replaces the stored entry of the number with e, in one transaction.
SaveResult updateNumbered(const NumberedBook &book, const NumberedEntry &e, const QSqlDatabase &d = db::conn());
// The stored entry of a number, shown as the window shows it (date dd/mm/yyyy).
std::optional<NumberedEntry> findNumbered(const NumberedBook &book, qint64 sno, const QSqlDatabase &d = db::conn());
// Every stored id once.
QStringList numberedIds(const NumberedBook &book, const QSqlDatabase &d = db::conn());
// The name stored with an id (first row), or nullopt.
std::optional<QString> numberedNameOf(const NumberedBook &book, const QString &id, const QSqlDatabase &d = db::conn());

// ---------------------------------------------------------------- petty-cash list

QStringList payees(const QSqlDatabase &d = db::conn());
// Adds a payee unless it is there already (also when another workstation
// added it a moment ago). True when a row was added.
bool addPayee(const QString &name, const QSqlDatabase &d = db::conn());
// Stores one payment of the petty-cash list, stamped with the given moment.
void savePettyCash(const QString &paidTo, const QString &description, double amount, const QDateTime &at,
                   const QSqlDatabase &d = db::conn());

// Removes the petty-cash payments dated from..to (both included), in one
// statement; returns how many went.
int removePettyCash(const QDate &from, const QDate &to, const QSqlDatabase &d = db::conn());

} // namespace accounts
