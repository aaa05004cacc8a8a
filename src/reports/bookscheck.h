#pragma once
// The check of the books: names every place where the stored counters and
// running totals disagree with the documents that made them, where a
// document is half written, where a document number is used twice, or where
// a stored amount is not a sane number. It reads one consistent state of the
// database: on a server a snapshot, on a file a copy of it taken in short
// reads, so that the counters save while it runs.
// The expected figures follow what each document's save adds:
//
// - a purchase line's `issues`: what the sale lines pointing to it hold
//   (medicine code and "batch,bill number") less what the sales-return lines
//   pointing to it took back; its `return`: what the purchase-return lines of
//   its bill, medicine and batch hold; its stock qty + free - issues - return
//   never below 0;
// - a customer's `recpts`: total less discount of its Cash and Credit
//   invoices; `return`: total plus tax of its sales returns; `paymts`: amount
//   plus discount of its receipts;
// - a supplier's `recpts`: the stored net total of each of its bills, rounded
//   to the rupee for the bills whose window rounds it; `return`: total plus
//   tax of the purchase returns against its bills that have a purchase type;
//   `paymts`: the amounts of its payments.
//
// - a purchase line's `issues` never below 0 (more taken back than sold);
// - a purchase bill's, invoice's and return's total: the sum of its lines;
// - an invoice's receipts with their discounts: at most its net (total less
//   discount); a bill's payments: at most the largest of its grand total
//   (what it added to the supplier's billed total) and its net unrounded or
//   to the rupee (as the payments window reads it), named as the limit
//   applied; every receipt and payment names a stored document, a receipt
//   is credited to the customer of the invoice it names and a payment filed
//   under the supplier of the bill it names;
// - an invoice line's amount: there, and its rate times its quantity with
//   its VAT, as the sale window works it out, to the paisa;
// - a sales return names, on its header and its lines, one invoice that
//   exists, is credited to that invoice's customer, and the returns of an
//   invoice take back of a batch at most what the invoice sold of it; a
//   purchase return is filed under the supplier of its bill, and its lines
//   are of that supplier's bills;
// - the returns of a document (sales returns of an invoice, the purchase
//   return lines of a bill, of whichever return) give back at most what it
//   was paid (each line's share of its net, as the returns reckon it): each
//   return line at most what was paid for its units (a paisa of rounding
//   for each return of the line), all of a line's returns at most what was
//   paid for it, and with a return's tax (shared over its lines by amount)
//   the document's returns at most what was paid for all they took back.
//
// An invoice number another document names is compared as the file compares
// it: blanks around it ignored, letters without regard to case.
//
// Stored figures are checked too: no infinite or absurd amount, no negative
// quantity on a document line, no document line without its medicine code,
// no document date that is no day of the calendar ("31/02/2026"), and each
// document's date and its yyyymmdd the same day. The line tables keep no
// date of their own: a line's yyyymmdd is its header's day.
//
// Used by the soak program, the command-line check and the test suites.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/db.h"

namespace reports {

struct BooksCheck {
    QStringList disagreements; // one sentence each; empty when the books agree
    qint64 documents = 0;      // documents read (bills, invoices, returns, vouchers)
    // Why the database cannot be read, when the program's file layer
    // refused a file of it (a journal beside it another program put
    // there): the check then stops, and names no disagreement.
    QString unreadable;
    // Why the check read the file itself, part by part, rather than a copy
    // of it (the temporary folder refused: it names the folder and the ways
    // on); empty when it read a copy, or on a server.
    QString readItself;
    bool ok() const { return disagreements.isEmpty() && unreadable.isEmpty(); }
};

// Largest magnitude a stored amount, rate or quantity may have; anything
// beyond (or infinite) is named as absurd.
inline constexpr double kAbsurdValue = 1e12;

// Where a running check stands, told as it goes (the check takes minutes on
// ten years of a busy pharmacy). On a file: the share of the file's copy
// made, 0 to 100, after each step of the copy (lower again when a save
// makes the copy start again; nothing on a server, which needs no copy);
// then each rule by its name as it starts, `place` counting from 1 to
// `rules`. Either may be left empty.
struct BooksProgress {
    std::function<void(int percent)> copied;
    std::function<void(const QString &rule, int place, int rules)> rule;
};

// Runs every check on the connection given. A database error is reported as
// a disagreement of its own rather than thrown.
BooksCheck checkBooks(const QSqlDatabase &d = db::conn(), const BooksProgress &progress = {});

} // namespace reports
