/*
 * Saves receipts, payments, deposits and expenses to an SQL database and works out what invoices
 * and bills still owe. The savers round typed amounts to the paisa, reject bad input before
 * opening a transaction, then check stored rows and write inside it. Receipts and payments share
 * inTransaction(), which commits only a Saved result, while numbered entries handle their own
 * transactions and retries. The balance functions serve both the lists of open bills and the
 * limits enforced while saving. Running totals on customer and supplier rows change together with
 * the voucher that causes them. Outcomes reach the caller as a SaveResult; database errors not
 * handled here are rethrown.
 */
#include "accounts/accountscore.h"

#include <cmath>

#include "data/textutil.h"
#include "platform/docoutcome.h"

namespace accounts {

namespace {

const QString kTarvela = QStringLiteral("KELTO-TARVELA");
const QString kTarvelha = QStringLiteral("KELTO-TARVELHA");
// Amounts are kept to the paisa: a difference below half a paisa is none.
constexpr double kPaisa = 0.005;

// A null column counts as 0. This matters for sum(), which gives null rather than 0 when no row
// matches, so an invoice without receipts needs no special case.
double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

// An amount as it is stored: to the paisa, however many decimals it came with.
double paisa(double amount) { return util::roundTo(amount, 2); }

// Series numbers are trimmed and upper-cased before they are bound, so " ab12 " looks up "AB12".
// Running it twice changes nothing, which lets invoiceBalance() pass an already normalized number
// to findInvoice().
QString key(const QString &seriesNo) { return seriesNo.trimmed().toUpper(); }

// A remark line as stored: an empty line is the empty text, not nothing.
QString line(const QString &text) { return text.isNull() ? QString(QLatin1String("")) : text; }

SaveResult badDate(const QString &focus)
{
    return SaveResult::refused(QStringLiteral("Invalid date"), kTarvela, ui::Icon::Critical, focus);
}

// Busy, nothing written: another workstation met.
SaveResult busy(const db::DbError &met, const QString &table, const QString &column, const QSqlDatabase &d)
{
    // Carries a suggested next number back to the caller. By the time a catch block calls this,
    // the Transaction declared in its try block has been destroyed, so the lookup runs outside
    // that transaction.
    SaveResult r;
    r.status = SaveResult::Busy;
    r.number = doccore::nextNumberAfter(met, table, column, d);
    return r;
}

// The voucher date and, for a cheque, the cheque date, as the boxes hold them.
struct VoucherDates {
    QDate date;
    bool cheque = false;
    QDate chequeDate;
    // Without a cheque both values are null variants, so chno and chdt are stored as null even if
    // the entry still holds cheque text.
    QVariant chequeNumber(const QString &chno) const { return cheque ? QVariant(chno) : QVariant(); }
    QVariant chequeDay() const { return cheque ? QVariant(util::isoDate(chequeDate)) : QVariant(); }
};

// Reads the dates of a voucher; a refusal naming the box when one is not a date.
std::optional<SaveResult> readDates(const QString &date, const QString &dateBox, const QString &mode,
                                    const QString &chdt, VoucherDates &out)
{
    const auto d = util::parseDmy(date);
    if (!d)
        return badDate(dateBox);
    out.date = *d;
    // An exact, case-sensitive match. Any other mode skips the cheque date altogether, so a
    // leftover or malformed chdt does not block a cash voucher.
    out.cheque = mode == QLatin1String("Cheque");
    if (out.cheque) {
        const auto c = util::parseDmy(chdt);
        if (!c)
            return badDate(QStringLiteral("medt_1"));
        out.chequeDate = *c;
    }
    // An empty optional means success, with out filled in. On a refusal out may be only partly set
    // and must not be used.
    return std::nullopt;
}

// Runs a voucher's write in one transaction, committed when it saved; a
// number another workstation took meanwhile (then with the next number), or
// a file another workstation held, gives Busy with nothing written.
template <class Write> SaveResult inTransaction(const QString &table, const QSqlDatabase &d, Write write)
{
    // Declared outside the try block so that the handler can still pass on the voucher number from
    // write() when commit() fails with an unknown outcome.
    SaveResult r;
    try {
        db::Transaction t(d);
        r = write();
        // A refusal from write() leaves without a commit, so checks made inside the transaction
        // can simply return.
        if (r.status == SaveResult::Saved)
            t.commit();
        return r;
    } catch (const db::DbError &err) {
        // Tested before the collision case: when it is unknown whether the commit went through,
        // the result must not be reported as Busy, which promises that nothing was written.
        if (err.isOutcomeUnknown())
            return doccore::untold(err, r);
        if (!doccore::collided(err))
            throw;
        return busy(err, table, QStringLiteral("voucherno"), d);
    }
}

SaveResult savedAs(qint64 number)
{
    // Status is left at its default, and inTransaction() commits only when that equals Saved.
    // Changing the default in SaveResult would stop vouchers from being committed.
    SaveResult r;
    r.number = number;
    return r;
}

QStringList column0(QSqlQuery q)
{
    // Collects the first column in query order. A null value becomes an empty string and is kept
    // in the list, not skipped.
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// nearbyint() follows the current floating-point rounding mode. Under the default one, ties go to
// the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double v) { return std::nearbyint(v); }

SaveResult SaveResult::refused(const QString &text, const QString &title, ui::Icon icon, const QString &focus)
{
    SaveResult r;
    r.status = Refused;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.focus = focus;
    return r;
}

qint64 nextVoucherNumber(const QString &table, const QSqlDatabase &d)
{
    // The two numbered books count in sno, while other tables count in voucherno. A new book
    // without a voucherno column has to be added to this test.
    return db::nextDocumentNumber(table, table == QLatin1String("bankmast") || table == QLatin1String("pettyexp")
                                             ? QStringLiteral("sno")
                                             : QStringLiteral("voucherno"),
                                  d);
}

// ---------------------------------------------------------------- invoices

std::optional<Invoice> findInvoice(const QString &seriesNo, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select seriesno, cusname, custype, totamt, discount from salemain "
                                          "where seriesno = ?"),
                           {key(seriesNo)}, d);
    if (!q.next())
        return std::nullopt;
    Invoice inv;
    inv.seriesno = q.value(0).toString();
    inv.cusname = q.value(1).toString();
    inv.custype = q.value(2).toString();
    inv.totamt = num(q.value(3));
    inv.discount = num(q.value(4));
    return inv;
}

double invoiceBalance(const QString &seriesNo, ReceiptRule rule, const QSqlDatabase &d)
{
    // Net of the invoice less receipts and returned goods. With totamt 1000, discount 50, one
    // receipt of 400 plus 10 discount, and returns of 100, MoneyReceipt gives 950 - 410 - 100 =
    // 440, while the other rule ignores the receipt discount and gives 950 - 400 - 100 = 450. An
    // unknown invoice has a net of 0, so callers that must tell it apart need findInvoice().
    const QString n = key(seriesNo);
    const auto inv = findInvoice(n, d);
    const double net = inv ? inv->totamt - inv->discount : 0.0;
    const QString received = rule == ReceiptRule::MoneyReceipt
                                 ? QStringLiteral("select sum(coalesce(amount, 0) + coalesce(discount, 0)) from receipt "
                                                  "where invno = ?")
                                 : QStringLiteral("select sum(amount) from receipt where invno = ?");
    const double r = num(db::scalar(received, {n}, d));
    const double s = num(db::scalar(QStringLiteral("select sum(amount) from saleretgrid where billno = ?"), {n}, d));
    return net - r - s;
}

ui::TextList seriesNumbers(const QSqlDatabase &d)
{
    return ui::textsInOrder(QStringLiteral("select invno, seriesno from salemain"), true, d);
}

// ---------------------------------------------------------------- customers

std::optional<Customer> findCustomer(const QString &name, const QString &type, const QSqlDatabase &d)
{
    // A customer is identified by name and type together, so the same name may exist under two
    // types. The column name return is quoted because it is also an SQL keyword.
    QSqlQuery q = db::exec(QStringLiteral("select cusname, custype, recpts, paymts, \"return\" from customer "
                                          "where cusname = ? and custype = ?"),
                           {name, type}, d);
    if (!q.next())
        return std::nullopt;
    Customer c;
    c.cusname = q.value(0).toString();
    c.custype = q.value(1).toString();
    c.recpts = num(q.value(2));
    c.paymts = num(q.value(3));
    c.returned = num(q.value(4));
    return c;
}

QStringList customerNames(const QSqlDatabase &d)
{
    return column0(db::exec(QStringLiteral("select cusname from customer order by cusname"), {}, d));
}

QStringList customersOwing(const QString &type, const QSqlDatabase &d)
{
    // The test is for a difference from zero, so customers who have paid too much are listed along
    // with those who owe. A null in one of the three columns makes the expression null and leaves
    // the row out.
    return column0(db::exec(QStringLiteral("select cusname from customer where custype = ? "
                                           "and recpts - (paymts + \"return\") <> 0 order by cusname"),
                            {type}, d));
}

QStringList invoicesOf(const QString &name, const QString &type, const QSqlDatabase &d)
{
    // Sorted by invno rather than by the returned seriesno, because series numbers are text and
    // would sort "A10" before "A9".
    return column0(db::exec(QStringLiteral("select seriesno from salemain where cusname = ? and custype = ? "
                                           "order by invno"),
                            {name, type}, d));
}

// ---------------------------------------------------------------- purchase bills

namespace {
// The columns of a bill that the payment rules read, and the row they make
// (the first six columns of q).
const char *kBillColumns = "billno, supname, totamt, tax, discount, ntotamt";

BillRow billFromRow(const QSqlQuery &q)
{
    // Column positions must follow kBillColumns. The four amounts stay variants, so a null
    // survives until num() turns it into 0 in the calculations.
    BillRow b;
    b.billno = q.value(0).toLongLong();
    b.supname = q.value(1).toString();
    b.totamt = q.value(2);
    b.tax = q.value(3);
    b.discount = q.value(4);
    b.ntotamt = q.value(5);
    return b;
}
} // namespace

std::optional<BillRow> findBill(qint64 billno, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select %1 from purmain where billno = ?").arg(QLatin1String(kBillColumns)),
                           {billno}, d);
    if (!q.next())
        return std::nullopt;
    return billFromRow(q);
}

BillPayments paymentsOn(qint64 billno, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*), sum(amount) from payments where PurchaseBill = ?"),
                           {billno}, d);
    // The count is kept beside the sum because the balance rules treat a bill with no payments
    // differently from one whose payments add up to 0.
    BillPayments p;
    if (q.next()) {
        p.count = q.value(0).toInt();
        p.sum = num(q.value(1));
    }
    return p;
}

double billFormula(const BillRow &bill)
{
    // tax is a percentage of totamt here.
    const double total = num(bill.totamt);
    // The tax is a percentage but the discount is a plain amount, taken off after tax. With totamt
    // 1000, tax 5 and discount 20 the result is 50 + 1000 - 20 = 1030.
    return total * num(bill.tax) / 100.0 + total - num(bill.discount);
}

double billAmount(const BillRow &bill)
{
    // A stored net total wins when it is positive. Null, zero or a negative value falls back to
    // the formula.
    const double net = num(bill.ntotamt);
    return net > 0 ? net : billFormula(bill);
}

double billBalance(const BillRow &bill, const BillPayments &paid)
{
    // An unpaid bill shows its exact amount; once a payment exists the amount is rounded to a
    // whole number first. A bill of 1030.50 owes 1030.50 while unpaid, but after a payment of 1000
    // it owes 1030 - 1000 = 30, since the tie rounds to even.
    if (paid.count == 0)
        return billAmount(bill);
    return roundHalfEven(billAmount(bill)) - paid.sum;
}

bool billOwing(const BillRow &bill, const BillPayments &paid)
{
    // A bill without payments counts as owing whatever its amount, even 0. After a payment, a
    // balance on either side of zero counts, so an overpaid bill is also listed.
    if (paid.count == 0)
        return true;
    return billBalance(bill, paid) != 0.0;
}

QList<qint64> billsOwing(const QString &supname, bool *anyBill, const QSqlDatabase &d)
{
    // Every bill of the supplier with its payments' count and sum, in one
    // statement: a supplier of ten years has hundreds of bills, and two
    // statements per bill are as many round trips on a server. The count
    // and the sum are paymentsOn()'s (the same rows, read the same way).
    QSqlQuery q = db::exec(QStringLiteral("select %1, (%2 = m.billno) as paid, (%3 = m.billno) as summed "
                                          "from purmain m where supname = ? order by billno")
                               .arg(QLatin1String(kBillColumns),
                                    QLatin1String("select count(*) from payments where PurchaseBill"),
                                    QLatin1String("select sum(amount) from payments where PurchaseBill")),
                           {supname}, d);
    // The two subqueries are passed without their closing comparison; the template adds "=
    // m.billno" to tie them to the outer row.
    QList<qint64> out;
    bool any = false;
    while (q.next()) {
        // Set before the owing test, so the caller can tell a supplier with no bills from one
        // whose bills are all settled. Both give an empty list.
        any = true;
        const BillRow row = billFromRow(q);
        BillPayments paid;
        // Columns 6 and 7 come right after the six of kBillColumns. Adding a column there shifts
        // both of these indexes.
        paid.count = q.value(6).toInt();
        paid.sum = num(q.value(7));
        if (billOwing(row, paid))
            out << row.billno;
    }
    if (anyBill)
        *anyBill = any;
    return out;
}

std::optional<double> supplierBalance(const QString &supname, const QSqlDatabase &d)
{
    // A missing opening balance counts as 0. An empty result means there is no such supplier,
    // which differs from a balance of 0; savePayment() uses the call purely as that existence
    // check.
    QSqlQuery q = db::exec(QStringLiteral("select coalesce(opbal, 0) + recpts - paymts from supplier where supname = ?"),
                           {supname}, d);
    if (!q.next())
        return std::nullopt;
    return num(q.value(0));
}

QStringList billSuppliers(bool sorted, const QSqlDatabase &d)
{
    return column0(db::exec(db::distinctValuesSql(d, QStringLiteral("purmain"), QStringLiteral("supname"), sorted), {}, d));
}

// ---------------------------------------------------------------- receipts

SaveResult saveReceipt(const ReceiptEntry &typed, ReceiptRule rule, const QSqlDatabase &d)
{
    // Works on a rounded copy so that the checks, the stored row and the customer's total all use
    // the same figures. An amount of 0.004 becomes 0.00 here and is then refused as zero.
    ReceiptEntry e = typed;
    e.amount = paisa(e.amount);
    e.discount = paisa(e.discount);
    const bool money = rule == ReceiptRule::MoneyReceipt;
    const QString invoiceBox = QStringLiteral("Combo1_2");
    if (e.amount <= 0)
        return SaveResult::refused(QStringLiteral("Receipt Amount is Zero. Can not Save. Please Verfiy"),
                                   QStringLiteral("KETLO-TARVELHA"), ui::Icon::Critical, QStringLiteral("Text1_0"));
    // Only a money receipt takes a discount. Under the other rule a typed discount is neither
    // checked nor counted, and 0 is stored.
    if (money && e.discount < 0)
        return SaveResult::refused(QStringLiteral("The discount cannot be less than 0"), kTarvela,
                                   ui::Icon::Critical, QStringLiteral("Text3"));
    VoucherDates dates;
    if (auto refusal = readDates(e.date, QStringLiteral("medt_0"), e.mode, e.chdt, dates))
        return *refusal;
    const QString n = key(e.invno);
    if (n.isEmpty())
        return SaveResult::refused(QStringLiteral("Invoice number cannot be empty"), kTarvela, ui::Icon::Critical,
                                   invoiceBox);

    return inTransaction(QStringLiteral("receipt"), d, [&] {
        const auto inv = findInvoice(n, d);
        // The receipt voucher's invoice must be one of its customer's.
        if (!inv
            || (!money
                && (inv->cusname.compare(e.cusname, Qt::CaseInsensitive) != 0
                    || inv->custype.compare(e.custype, Qt::CaseInsensitive) != 0)))
            return SaveResult::refused(QStringLiteral("Invoice number cannot be Matched"), kTarvela,
                                       ui::Icon::Critical, invoiceBox);
        // A money receipt takes its customer from the invoice and ignores the names in the entry.
        // Otherwise the typed names are used, which may differ from the invoice's in letter case.
        const QString cusname = money ? inv->cusname : e.cusname;
        const QString custype = money ? inv->custype : e.custype;
        if (!findCustomer(cusname, custype, d))
            return SaveResult::refused(QStringLiteral("The Customer name does not exist"), kTarvela,
                                       ui::Icon::Critical, money ? invoiceBox : QStringLiteral("Combo1_0"));
        // What the invoice owes now, with receipts other workstations saved
        // meanwhile: whichever window wrote them, their amounts and discounts
        // together never go above the invoice's net (each window shows its
        // own balance; the books hold one).
        const double owed = invoiceBalance(n, ReceiptRule::MoneyReceipt, d);
        // The discount settles part of the invoice just as money does: 90 received with 10
        // discount takes 100. With 100 owed that passes, and the kPaisa margin keeps a
        // floating-point remainder such as 99.999999 from refusing it, while 100.01 is still
        // refused.
        const double takes = e.amount + (money ? e.discount : 0.0);
        if (takes > owed + kPaisa)
            return SaveResult::refused(QStringLiteral("The receipt amount should not be greater than the balance"),
                                       kTarvela, ui::Icon::Information, QStringLiteral("Text1_0"));

        // Asked for only after the checks have passed and inside the transaction, next to the
        // insert that uses it. If another workstation takes the number first, inTransaction()
        // answers Busy.
        const qint64 number = db::nextDocumentNumber(QStringLiteral("receipt"), QStringLiteral("voucherno"), d);
        db::exec(QStringLiteral("insert into receipt (voucherno, logger, recdate, bal, cusname, custype, invno, mode, "
                                "amount, discount, rem1, rem2, rem3, mtd, chno, chdt) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {number, e.logger, util::isoDate(dates.date), e.bal, cusname, custype, n, e.mode, e.amount,
                  money ? e.discount : 0.0, money ? QStringLiteral("0") : line(e.rem1),
                  money ? QStringLiteral("0") : line(e.rem2), money ? QStringLiteral("0") : line(e.rem3), util::mtd(dates.date),
                  dates.chequeNumber(e.chno), dates.chequeDay()},
                 d);
        // Raises the total by the discount as well as the amount, matching what the invoice
        // balance loses. The name and type are those findCustomer() has just looked up, and
        // sharing the insert's transaction keeps voucher and total in step.
        db::exec(QStringLiteral("update customer set paymts = paymts + ? where cusname = ? and custype = ?"),
                 {takes, cusname, custype}, d);
        return savedAs(number);
    });
}

// ---------------------------------------------------------------- payments

SaveResult savePayment(const PaymentEntry &typed, const QSqlDatabase &d)
{
    // Follows the same path as saveReceipt(): round, check the typed values, then check the stored
    // rows and write in one transaction. There is no discount here, so the amount alone is held
    // against the bill's balance.
    PaymentEntry e = typed;
    e.amount = paisa(e.amount);
    if (e.billno == 0)
        return SaveResult::refused(QStringLiteral("Bill number is empty. Can not Save. Please Verify"), kTarvelha,
                                   ui::Icon::Critical, QStringLiteral("Combo3"));
    if (e.amount <= 0)
        return SaveResult::refused(QStringLiteral("Paid Amount is Zero. Can not Save. Please Verify"), kTarvelha,
                                   ui::Icon::Critical, QStringLiteral("Text1_0"));
    VoucherDates dates;
    if (auto refusal = readDates(e.date, QStringLiteral("medt1"), e.mode, e.chdt, dates))
        return *refusal;

    return inTransaction(QStringLiteral("payments"), d, [&] {
        // The bill must exist and belong to the named supplier, ignoring letter case, so that a
        // payment cannot settle one supplier's bill while changing another's total.
        const auto bill = findBill(e.billno, d);
        if (!bill || bill->supname.compare(e.supname, Qt::CaseInsensitive) != 0)
            return SaveResult::refused(QStringLiteral("Bill Number does not exist"), kTarvela, ui::Icon::Critical,
                                       QStringLiteral("Combo3"));
        if (!supplierBalance(e.supname, d))
            return SaveResult::refused(QStringLiteral("The Supplier name does not exist"), kTarvela,
                                       ui::Icon::Critical, QStringLiteral("Combo1_0"));
        // What the bill owes now, with payments other workstations saved meanwhile.
        if (e.amount > billBalance(*bill, paymentsOn(e.billno, d)) + kPaisa)
            return SaveResult::refused(QStringLiteral("The receipt amount should not be greater than the balance"),
                                       kTarvela, ui::Icon::Information, QStringLiteral("Text1_0"));

        const qint64 number = db::nextDocumentNumber(QStringLiteral("payments"), QStringLiteral("voucherno"), d);
        db::exec(QStringLiteral("insert into payments (logger, voucherno, PurchaseBill, paydate, supname, mode, amount, "
                                "rem1, rem2, rem3, mtd, chno, chdt) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {e.logger, number, e.billno, util::isoDate(dates.date), bill->supname, e.mode, e.amount, line(e.rem1),
                  line(e.rem2), line(e.rem3), util::mtd(dates.date), dates.chequeNumber(e.chno), dates.chequeDay()},
                 d);
        // A higher paymts lowers what supplierBalance() returns. The flags set next do not depend
        // on the bill being settled: a part payment marks its lines too.
        db::exec(QStringLiteral("update supplier set paymts = paymts + ? where supname = ?"), {e.amount, e.supname},
                 d);
        // Only the bill's lines not flagged yet are written: rewriting a
        // flagged line changes nothing but costs a new version of the row
        // in every index of the purchase lines (on a server, pages read and
        // written for each of them).
        db::exec(QStringLiteral("update purgrid set pflag = 'true' where billno = ? and (pflag is null or pflag <> 'true')"),
                 {e.billno}, d);
        return savedAs(number);
    });
}

// ---------------------------------------------------------------- bank deposits, petty expenses

NumberedBook NumberedBook::bank()
{
    // The order is table, id column, name column. These names are pasted into the SQL text, not
    // bound as values, so they must be fixed identifiers and never user input.
    return {QStringLiteral("bankmast"), QStringLiteral("bankid"), QStringLiteral("bankname")};
}

NumberedBook NumberedBook::petty()
{
    return {QStringLiteral("pettyexp"), QStringLiteral("paidto"), QStringLiteral("narration")};
}

namespace {

void insertNumbered(const NumberedBook &book, qint64 sno, const QDate &date, const NumberedEntry &e,
                    const QSqlDatabase &d)
{
    // The id is trimmed but keeps its letter case, while the name is also upper-cased. Column
    // names go in through arg() and values through placeholders, so the value list must keep the
    // column order.
    db::exec(QStringLiteral("insert into %1 (sno, edate, %2, %3, totamt, remarks, mtd) values (?, ?, ?, ?, ?, ?, ?)")
                 .arg(book.table, book.idCol, book.nameCol),
             {sno, util::isoDate(date), e.id.trimmed(), e.name.trimmed().toUpper(), paisa(util::val(e.amount)),
              e.remarks.trimmed(), util::mtd(date)},
             d);
}

// An amount no deposit or expense can have: beyond the largest typed value
// (a slip of the keyboard) or below 0.
std::optional<SaveResult> badAmount(const NumberedEntry &e)
{
    // Checked on the typed value before rounding, so -0.001 is refused although it would round to
    // 0. Unlike receipts and payments, an amount of exactly 0 is accepted.
    const double amount = util::val(e.amount);
    if (!util::isTooLarge(amount) && amount >= 0)
        return std::nullopt;
    return SaveResult::refused(QStringLiteral("The Amount is not a valid Amount. Please Verify"), kTarvela,
                               ui::Icon::Critical, QStringLiteral("Text3"));
}

} // namespace

SaveResult saveNumbered(const NumberedBook &book, const NumberedEntry &e, const QSqlDatabase &d)
{
    const auto date = util::parseDmy(e.date);
    if (!date)
        return badDate(QStringLiteral("medt"));
    if (auto refusal = badAmount(e))
        return *refusal;
    // Left empty, the entry gets the next free number. A typed number is tried once, on the first
    // attempt.
    const QString typed = e.sno.trimmed();
    // A number taken meanwhile by another workstation gives way to the next
    // free one; a few attempts, then the user is asked to try again (at once
    // when the file is held).
    for (int attempt = 0;; ++attempt) {
        try {
            db::Transaction t(d);
            // If typed number 12 collides, attempt 1 asks for the next free number instead of
            // trying 12 again, so the saved number can differ from the typed one. Callers should
            // show the number in the result.
            const qint64 sno = typed.isEmpty() || attempt > 0
                                   ? db::nextDocumentNumber(book.table, QStringLiteral("sno"), d)
                                   : typed.toLongLong();
            insertNumbered(book, sno, *date, e, d);
            // The commit has its own handler because sno is out of scope in the outer one, and an
            // unknown outcome has to be reported with the number that may have been stored. Other
            // errors go on to the outer handler.
            try {
                t.commit();
            } catch (const db::DbError &err) {
                if (err.isOutcomeUnknown())
                    return doccore::untold(err, savedAs(sno));
                throw;
            }
            return savedAs(sno);
        } catch (const db::DbError &err) {
            if (!doccore::collided(err))
                throw;
            // Attempts count from 0, so the fifth collision ends the loop. A held file ends it at
            // once, since a different number would not help.
            if (err.isBusy() || attempt == 4)
                return busy(err, book.table, QStringLiteral("sno"), d);
        }
    }
}

SaveResult updateNumbered(const NumberedBook &book, const NumberedEntry &e, const QSqlDatabase &d)
{
    const auto date = util::parseDmy(e.date);
    if (!date)
        return badDate(QStringLiteral("medt"));
    if (auto refusal = badAmount(e))
        return *refusal;
    // Text that is not a number converts to 0, and the existence check below then decides whether
    // such an entry can be replaced.
    const qint64 sno = e.sno.trimmed().toLongLong();
    try {
        db::Transaction t(d);
        // Only a stored entry is replaced: an update never adds one.
        if (!db::exists(QStringLiteral("select 1 from %1 where sno = ?").arg(book.table), {sno}, d))
            return SaveResult::refused(QStringLiteral("Please enter correct Sno"), kTarvelha, ui::Icon::Critical,
                                       QStringLiteral("Text1"));
        // The entry is replaced by a delete and an insert under the same number. Both must stay in
        // one transaction, or a failure between them would lose the entry.
        db::exec(QStringLiteral("delete from %1 where sno = ?").arg(book.table), {sno}, d);
        insertNumbered(book, sno, *date, e, d);
        t.commit();
        return savedAs(sno);
    } catch (const db::DbError &err) {
        if (err.isOutcomeUnknown())
            return doccore::untold(err, savedAs(sno));
        // Only a held file becomes a Busy result. No next number is offered because an update
        // keeps the entry's own.
        if (!err.isBusy())
            throw;
        SaveResult r;
        r.status = SaveResult::Busy;
        return r;
    }
}

std::optional<NumberedEntry> findNumbered(const NumberedBook &book, qint64 sno, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select sno, edate, %2, %3, totamt, remarks from %1 where sno = ?")
                               .arg(book.table, book.idCol, book.nameCol),
                           {sno}, d);
    if (!q.next())
        return std::nullopt;
    NumberedEntry e;
    e.sno = q.value(0).toString();
    // Stored dates are ISO text and are shown in the day-first form. A value that does not parse
    // is passed through as stored, so the user still sees it.
    const QDate date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
    e.date = date.isValid() ? util::dmy(date) : q.value(1).toString();
    e.id = q.value(2).toString();
    e.name = q.value(3).toString();
    e.amount = util::plainNumber(num(q.value(4)));
    e.remarks = q.value(5).toString();
    return e;
}

QStringList numberedIds(const NumberedBook &book, const QSqlDatabase &d)
{
    // In order on either engine (a server gives groups in no order of its own).
    return column0(
        db::exec(QStringLiteral("select %2 from %1 group by %2 order by %2").arg(book.table, book.idCol), {}, d));
}

std::optional<QString> numberedNameOf(const NumberedBook &book, const QString &id, const QSqlDatabase &d)
{
    // An id may have been entered with several names over time; sorting by sno makes the earliest
    // numbered entry's name the one returned. The id is trimmed as it was when stored.
    QSqlQuery q = db::exec(QStringLiteral("select %3 from %1 where %2 = ? order by sno")
                               .arg(book.table, book.idCol, book.nameCol),
                           {id.trimmed()}, d);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// ---------------------------------------------------------------- petty-cash list

QStringList payees(const QSqlDatabase &d)
{
    return column0(db::exec(QStringLiteral("select paid_to from paid_to_table"), {}, d));
}

bool addPayee(const QString &name, const QSqlDatabase &d)
{
    // False means the payee is already there. The check covers the usual case, and the handler
    // below covers a payee added between the check and the insert. The name is compared and stored
    // exactly as given, without trimming.
    if (db::exists(QStringLiteral("select 1 from paid_to_table where paid_to = ?"), {name}, d))
        return false;
    try {
        db::exec(QStringLiteral("insert into paid_to_table (paid_to) values (?)"), {name}, d);
    } catch (const db::DbError &err) {
        if (err.isDuplicateKey())
            return false; // another workstation has just added it
        throw;
    }
    return true;
}

void savePettyCash(const QString &paidTo, const QString &description, double amount, const QDateTime &at,
                   const QSqlDatabase &d)
{
    // The moment is split into separate date and time columns. The date is stored in ISO form,
    // which removePettyCash() relies on for its range.
    db::exec(QStringLiteral("insert into petty_expenses (p_paid_to, p_description, p_amount, p_date, p_time) "
                            "values (?, ?, ?, ?, ?)"),
             {paidTo, description, paisa(amount), util::isoDate(at.date()), util::timeAmPm(at.time())}, d);
}

int removePettyCash(const QDate &from, const QDate &to, const QSqlDatabase &d)
{
    // Both end dates are included, so the same date twice removes that single day, and a from
    // later than to matches nothing. ISO dates sort in calendar order, which makes the comparison
    // work on text as well.
    QSqlQuery q = db::exec(QStringLiteral("delete from petty_expenses where p_date >= ? and p_date <= ?"),
                           {util::isoDate(from), util::isoDate(to)}, d);
    return q.numRowsAffected();
}

} // namespace accounts
