/*
 * Stores, changes, deletes and reads back sales invoices, keeping the purchase lines' stock and
 * the customers' billed totals in step with them. A save or an update checks the invoice first,
 * then works in one transaction: lines go to salegrid, the header to salemain, the quantities move
 * issues in purgrid, and the customer's recpts moves by total less discount. An update or a delete
 * first undoes what the stored invoice did to stock and customer. load gives the stored invoice
 * with a fingerprint, which update and remove compare with the window's own before they write.
 * Refusals and database errors come back as results.
 */
#include "sales/invoicecore.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>

#include "data/textutil.h"

namespace sales {

namespace {
const QString kKh = QStringLiteral("KELTO-TARVELHA");
const QString kKa = QStringLiteral("KELTO-TARVELA");
const QString kAssistance = QStringLiteral("ASSISTANCE");
const QString kAt = QStringLiteral("Assitance-Tarvela");
const QString kCannotModify = QStringLiteral("CANNOT MODIFY THIS INVOICE");

// The stock of a purchase line, as every query here reads it.
const char *const kStock = R"((qty + "free" - issues - "return"))";

// Row and column count from 1, as the grid does; the 0 defaults are for a refusal that concerns
// the invoice as a whole.
Refusal refusal(const QString &text, const QString &title, ui::Icon icon = ui::Icon::Critical, int row = 0, int col = 0)
{
    return doccore::refusalAt(text, title, row, col, icon);
}

// The counter table of a series letter; empty for anything else.
QString seriesTable(const QString &series)
{
    // The result is put into SQL text as a table name, so only these three fixed letters may
    // produce one. Blanks and case are forgiven: " b " gives tblSeriesB.
    const QString s = series.trimmed().toUpper();
    if (s == QLatin1String("A") || s == QLatin1String("B") || s == QLatin1String("C"))
        return QStringLiteral("tblSeries") + s;
    return QString();
}

bool isCashOrCredit(const QString &saltype)
{
    // The comparison is exact, so "cash" does not count. checkBeforeWriting lets only these two
    // through, and update and remove ask it of the stored type to decide whether the customer's
    // total has an amount to give back.
    return saltype == QLatin1String("Cash") || saltype == QLatin1String("Credit");
}

// An in-patient sale is marked for the hospital system, which bills it.
QVariant tranDeniedMark(const QString &custype, const QVariant &otherwise)
{
    // The in-patient test ignores case. For other customer types the caller chooses what is
    // stored: saveNew passes an empty QVariant, update a null string.
    return custype.compare(QLatin1String("In-Patient"), Qt::CaseInsensitive) == 0 ? QVariant(QStringLiteral("NO"))
                                                                                   : otherwise;
}

// Changes the purchase line a batch text points to by qty sold (negative:
// given back). Returns false when there is no such line.
bool changeIssues(const QString &medcode, const QString &batch, double qty, bool flag, const QSqlDatabase &d)
{
    // Stock is worked out as qty + free - issues - return, so raising issues by 3 takes 3 out of
    // stock and a qty of -3 puts them back. With flag set, pflag is marked too, which only saveNew
    // asks for. The medicine code, batch and bill number must all match.
    const BatchPointer p = splitBatchText(batch);
    if (!p.valid)
        return false;
    QSqlQuery q = db::exec(flag ? QStringLiteral("update purgrid set issues = issues + ?, pflag = 'true' "
                                                 "where medcode = ? and batch = ? and billno = ?")
                                : QStringLiteral("update purgrid set issues = issues + ? "
                                                 "where medcode = ? and batch = ? and billno = ?"),
                           {qty, medcode, p.batch, p.billno}, d);
    return q.numRowsAffected() > 0;
}

void changeCustomerTotal(const QString &cusname, double amount, const QSqlDatabase &d)
{
    // The database adds to the row's current value, so no figure read earlier is written over it.
    // The row is found by name alone, and a name without a row changes nothing.
    db::exec(QStringLiteral("update customer set recpts = recpts + ? where cusname = ?"), {amount, cusname}, d);
}

// Sum of the stored line amounts, rounded to two decimals after each addition.
double sumOfAmounts(const QList<InvoiceLine> &lines)
{
    // Rounding at each step keeps binary fractions from building up: 0.1 and 0.2 give 0.30, not
    // 0.30000000000000004. footerTotals adds its total in the same steps, so the same lines give
    // the same total in both.
    double t = 0;
    for (const InvoiceLine &l : lines)
        t = util::val(util::amount(t + l.num(ColAmount)));
    return t;
}

// The values bind by position, so a new column must take the same place in the column list and in
// the bind list. The header's invno, seriesno and totamt must be final before the call, as the row
// is not corrected afterwards.
void insertHeader(const InvoiceHeader &h, const QVariant &tranDenied, const QSqlDatabase &d)
{
    // The doctor is stored without the blanks typed around the name, so that
    // choosing it from a listing finds the invoice.
    db::exec(QStringLiteral("insert into salemain (logger, saledate, cusname, docname, totamt, discount, discountRemark, "
                            "saltype, custype, address, series, invno, tran_denied, mtd, seriesno) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {h.logger, util::isoDate(h.date), h.cusname, h.docname.trimmed(), h.totamt, h.discount, h.discountRemark,
              h.saltype, h.custype, h.address, h.series.trimmed().toUpper(), h.invno, tranDenied, util::mtd(h.date), h.seriesno},
             d);
}

// A line carries both numbers of its invoice: load and update find it by sinvno, remove by invno.
// Both must therefore be set in the header before the first line is stored.
void insertLine(const InvoiceHeader &h, const InvoiceLine &l, const QSqlDatabase &d)
{
    // The whole text goes to batch and the part before the comma to sbatch: "B12,45" is stored as
    // "B12,45" and "B12". The whole text is needed later, since giving stock back splits it again
    // to find the purchase line.
    const QString batch = l.text(ColBatch);
    db::exec(QStringLiteral("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, "
                            "\"others\", qty, amount, mtd) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {h.invno, h.seriesno, l.text(ColCode), l.text(ColName), batch, batch.section(QLatin1Char(','), 0, 0),
              l.num(ColRate), l.text(ColExpiry), l.num(ColCst), l.num(ColVat), l.num(ColQty), l.num(ColAmount),
              util::mtd(h.date)},
             d);
}

// A discount can take the invoice's net down to 0, never below: a negative
// net would lower the customer's billed total.
std::optional<Refusal> discountAboveTotal(double discount, double total)
{
    // The small tolerance lets a discount equal to the total pass despite binary rounding: 100 on
    // a total of 100 passes, 100.01 is refused.
    if (discount <= total + 1e-9)
        return std::nullopt;
    return refusal(QLatin1String(kDiscountAboveTotal), kAt, ui::Icon::Exclamation);
}

// The checks a save and an update make before they write.
std::optional<Refusal> checkBeforeWriting(const Invoice &inv, bool isNew, const QSqlDatabase &d)
{
    // A series letter without a counter table counts as a detail not filled in. The doctor is
    // demanded only of a new invoice, so a stored one without a doctor can still be changed.
    const InvoiceHeader &h = inv.header;
    if (seriesTable(h.series).isEmpty() || h.cusname.isEmpty() || (isNew && h.docname.isEmpty()))
        return refusal(QStringLiteral("Please fill in all the details"), kKa);
    if (auto r = validateLines(inv.lines))
        return r;
    // A sale is Cash or Credit: the customer's billed total follows only these.
    if (!isCashOrCredit(h.saltype))
        return refusal(QStringLiteral("Sale Type cannot be empty"), kKa);
    if (!h.date.isValid())
        return refusal(QStringLiteral("Invalid date"), QString(), ui::Icon::None);
    // The net is the total less the discount, so a negative discount would bill the customer more
    // than the lines come to.
    if (util::isTooLarge(h.discount) || h.discount < 0)
        return refusal(QStringLiteral("The Discount is not a valid Amount. Please Verify"), kAt, ui::Icon::Exclamation);
    // The total is added up from the lines here, because the header's totamt is set only when the
    // invoice is written.
    if (auto r = discountAboveTotal(h.discount, sumOfAmounts(inv.lines)))
        return r;
    if (discountNeedsReason(h.discount, h.discountRemark))
        return refusal(QStringLiteral("Please Enter the Reason for the Discount"), kAt, ui::Icon::Exclamation);
    // A new invoice's billed total goes to a customer row that exists. A
    // stored invoice keeps its customer (its name and type cannot be changed):
    // without a row of that name its total is simply left alone.
    if (isNew && !customerExists(h.cusname, h.custype, d))
        return refusal(QStringLiteral("Customer not found. Please Verify"), kKa);
    for (int i = 0; i < inv.lines.size(); ++i) {
        const InvoiceLine &l = inv.lines[i];
        const QString n = QString::number(i + 1);
        // This asks whether the purchase line exists, so a stock of 0 passes. Whether the stock is
        // enough is settled inside the transaction, where saveNew cuts the quantity and update
        // refuses.
        if (!batchStock(l.text(ColCode), l.text(ColBatch), d))
            return refusal(QStringLiteral("The Batch in the ") + n + QStringLiteral(" Row is not in the Purchase Details. Verify"),
                           kAssistance, ui::Icon::Critical, i + 1, ColBatch);
        if (isExpired(l.text(ColExpiry), h.date))
            return refusal(QStringLiteral("Invalid Expiry Date. Medcine is expired as on date"),
                           QStringLiteral("Invalid Expiry Date"), ui::Icon::Critical, i + 1, ColExpiry);
    }
    return std::nullopt;
}

// The refusal of an update or a delete whose invoice is not stored (or no
// longer: the one shown was deleted since).
Refusal noSuchInvoice() { return refusal(QStringLiteral("Sale invoice does not exist"), QString(), ui::Icon::None); }

// Whether another workstation changed or deleted the invoice shown, or
// stored another under its number, since the window showed it (shown: the
// fingerprint the window keeps).
bool changedSinceShown(const QString &key, const doccore::Fingerprint &shown, const QSqlDatabase &d)
{
    // An invoice that is no longer stored gives an empty fingerprint, so a deletion is put to the
    // same comparison as a change.
    return doccore::changedSinceShown(storedFingerprint(key, d), shown);
}

SaveResult failed(const db::DbError &error) { return doccore::failed<SaveResult>(error); }

// A new invoice stored under h's numbers, with the quantities cut.
SaveResult savedAs(const InvoiceHeader &h, const QList<StockCut> &cuts)
{
    // Also built when a commit's outcome is unknown; it then carries what would have been stored.
    SaveResult r;
    r.status = SaveResult::Saved;
    r.invno = h.invno;
    r.seriesno = h.seriesno;
    r.cuts = cuts;
    return r;
}
SaveResult refused(const Refusal &ref) { return doccore::refused<SaveResult>(ref); }
SaveResult busy() { return doccore::busy<SaveResult>(); }
} // namespace

// ---------------------------------------------------------------- arithmetic

double lineAmount(double rate, double qty, double vatPct) { return rate * qty + rate * qty * vatPct / 100.0; }

// Rate 12.5, quantity 4 and VAT 5 add 50.00 to amount and 2.50 to tax. The total adds the lines'
// own amounts instead of amount plus tax, so rounding, or an amount that does not follow from its
// rate, can make the two differ.
Totals footerTotals(const QList<InvoiceLine> &lines)
{
    Totals t;
    for (const InvoiceLine &l : lines) {
        const double rq = l.num(ColRate) * l.num(ColQty);
        t.amount = util::val(util::amount(t.amount + rq));
        t.tax = util::val(util::amount(t.tax + rq * l.num(ColVat) / 100.0));
        t.total = util::val(util::amount(t.total + l.num(ColAmount)));
    }
    return t;
}

bool isVosk(const QString &custype) { return custype == QLatin1String("VOSK"); }

// batchQuery puts this into its SQL text as a column name, so it must stay one of these fixed
// words and never come from typed text.
QString priceColumn(const QString &custype) { return isVosk(custype) ? QStringLiteral("rate") : QStringLiteral("mrp"); }

// ---------------------------------------------------------------- batches

QString batchText(const QString &batch, qint64 billno) { return batch + QLatin1Char(',') + QString::number(billno); }

// Undoes batchText: "B12,45" gives batch "B12" and bill number 45. Without a comma, or when the
// rest is not a whole number, valid stays false, and callers must test it before they use the
// other fields.
BatchPointer splitBatchText(const QString &text)
{
    BatchPointer p;
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return p;
    p.batch = text.left(comma);
    bool ok = false;
    p.billno = text.mid(comma + 1).trimmed().toLongLong(&ok);
    p.valid = ok;
    return p;
}

// An empty result means that the text points to no purchase line, which is not the same as a stock
// of 0. checkBeforeWriting relies on the difference; the writing loops treat both as 0.
std::optional<double> batchStock(const QString &medcode, const QString &batchText, const QSqlDatabase &d)
{
    const BatchPointer p = splitBatchText(batchText);
    if (!p.valid)
        return std::nullopt;
    const QVariant v = db::scalar(QStringLiteral("select %1 from purgrid where medcode = ? and batch = ? and billno = ?")
                                      .arg(QLatin1String(kStock)),
                                  {medcode, p.batch, p.billno}, d);
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

QString batchQuery(const QString &custype)
{
    // batchesInStock reads these columns by position, so the two must change together. The stock
    // expression stands in the column list and in the condition, which leaves out batches that are
    // used up.
    return QStringLiteral("select %1, batch, expiry, %2, kst, cst, billno from purgrid "
                          "where medcode = ? and %1 > 0 order by medcode, etd, batch")
        .arg(QLatin1String(kStock), priceColumn(custype));
}

QList<BatchRow> batchesInStock(const QString &medcode, const QString &custype, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(batchQuery(custype), {medcode}, d);
    QList<BatchRow> out;
    const bool vosk = isVosk(custype);
    while (q.next()) {
        BatchRow b;
        b.stock = q.value(0).toDouble();
        b.billno = q.value(6).toLongLong();
        // The bill number keeps apart batches of one name bought on different bills: "B12,45" and
        // "B12,51" are two purchase lines with their own stock and price.
        b.batchText = batchText(q.value(1).toString(), b.billno);
        b.expiry = q.value(2).toString();
        b.price = q.value(3).toDouble();
        b.kst = q.value(4).toDouble();
        // A VOSK sale is offered the batch with no CST, whatever the purchase line holds.
        b.cst = vosk ? 0 : q.value(5).toDouble();
        out << b;
    }
    return out;
}

bool isExpired(const QString &expiry, const QDate &saleDate)
{
    // An expiry that cannot be read, or an invalid sale date, counts as not expired. Empty
    // expiries and invalid dates must be refused elsewhere, as validateLines and
    // checkBeforeWriting do before a save.
    const auto etd = util::etdFromExpiry(expiry.trimmed());
    if (!etd || !saleDate.isValid())
        return false;
    // The integer division drops the last two digits of both numbers, so values that differ only
    // there are equal and the medicine may still be sold: 20240531 and 20240501 both become
    // 202405.
    return *etd / 100 < util::mtd(saleDate) / 100;
}

// ---------------------------------------------------------------- checks

int checkRow(const InvoiceLine &l)
{
    // The cells are tested from left to right, and the first faulty one is returned as its column
    // number, which rowFaultText turns into a message. Expiry, CST and VAT are not looked at here;
    // validateLines covers them.
    if (l.text(ColCode).trimmed().isEmpty())
        return 1;
    if (l.text(ColName).trimmed().isEmpty())
        return 2;
    if (l.text(ColBatch).trimmed().isEmpty())
        return 3;
    if (l.num(ColRate) == 0)
        return 4;
    if (l.num(ColQty) == 0)
        return 8;
    if (l.num(ColAmount) == 0)
        return 9;
    // 99 stands for a row without a fault. It is no column of the grid, and rowFaultText gives an
    // empty text for it.
    return 99;
}

QString rowFaultText(int col)
{
    switch (col) {
    case 1: return QStringLiteral("Error in Medicine Code");
    case 2: return QStringLiteral("Error in Medicine Name");
    case 3: return QStringLiteral("Error in Medicine Batch");
    case 4: return QStringLiteral("Error in Medicine Rate");
    case 8: return QStringLiteral("Error in Medicine Qty.");
    case 9: return QStringLiteral("Error in Amount");
    default: return QString();
    }
}

std::optional<Refusal> validateLines(const QList<InvoiceLine> &lines)
{
    // The first fault ends the check, so the user is told of one cell at a time, the topmost
    // faulty line first. An invoice without lines is refused as a whole, with no row or column.
    if (lines.isEmpty())
        return refusal(QStringLiteral("There is No Medcinie Sold. Please Verify. Can not Save"), kKh);
    for (int i = 0; i < lines.size(); ++i) {
        const InvoiceLine &l = lines[i];
        const int row = i + 1;
        const QString n = QString::number(row);
        auto fault = [&](const QString &text, int col) { return refusal(text, kAssistance, ui::Icon::Critical, row, col); };
        if (l.text(ColCode).trimmed().isEmpty())
            return fault(QStringLiteral("The Medicine Code can not be Empty. Please Verify"), 1);
        if (l.text(ColName).trimmed().isEmpty())
            return fault(QStringLiteral("The Medicine Name can not be Empty. Please Verify"), 1);
        if (l.text(ColBatch).trimmed().isEmpty())
            return fault(QStringLiteral("The Batch in the ") + n + QStringLiteral(" Row is Empty. Verify"), 3);
        if (l.num(ColRate) == 0)
            return fault(QStringLiteral("The Rate in the ") + n + QStringLiteral(" Row is 0. Verify"), 4);
        if (l.text(ColExpiry).trimmed().isEmpty())
            return fault(QStringLiteral("The Date in the ") + n + QStringLiteral(" Row is Empty. Verify"), 5);
        if (l.num(ColQty) == 0)
            return fault(QStringLiteral("The Quantity in the ") + n + QStringLiteral(" Row is 0. Verify"), 8);
        if (l.num(ColAmount) == 0)
            return fault(QStringLiteral("The Amount in the ") + n + QStringLiteral(" Row is 0. Verify"), 9);
        // A pasted figure no sale can hold: a negative quantity would put
        // stock back and take money off the customer.
        const std::pair<int, const char *> figures[] = {
            {ColRate, "Rate"}, {ColCst, "CST"}, {ColVat, "VAT"}, {ColQty, "Quantity"}, {ColAmount, "Amount"}};
        // The tests above have already refused a rate, quantity or amount of 0. CST and VAT may be
        // 0, so they are held only to these two limits.
        for (const auto &f : figures) {
            const double v = l.num(f.first);
            if (util::isTooLarge(v))
                return fault(QStringLiteral("The %1 in the %2 Row is too large. Verify").arg(QLatin1String(f.second), n),
                             f.first);
            if (v < 0)
                return fault(QStringLiteral("The %1 in the %2 Row is below 0. Verify").arg(QLatin1String(f.second), n),
                             f.first);
        }
        if (!isWholeQuantity(l.num(ColQty)))
            return fault(QStringLiteral("The Quantity in the ") + n + QStringLiteral(" Row is not a whole number. Verify"),
                         ColQty);
    }
    return std::nullopt;
}

// 2 passes and 2.5 does not. Zero and negative whole numbers pass as well, which is why
// validateLines tests for those apart.
bool isWholeQuantity(double qty) { return std::floor(qty) == qty; }

// A remark of blanks alone counts as no reason; without a discount none is asked for.
bool discountNeedsReason(double discount, const QString &remark) { return discount > 0 && remark.trimmed().isEmpty(); }

// ---------------------------------------------------------------- look-ups

namespace {
// Only the first column of each row is taken, and a null in it becomes an empty text.
QStringList column(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(sql, binds, d);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

QStringList customerNames(const QString &custype, const QSqlDatabase &d)
{
    return column(QStringLiteral("select distinct cusname from customer where custype = ? order by cusname"), {custype}, d);
}

// Name and type must match together: a customer stored under another type is not found.
bool customerExists(const QString &cusname, const QString &custype, const QSqlDatabase &d)
{
    return db::exists(QStringLiteral("select 1 from customer where cusname = ? and custype = ?"), {cusname, custype}, d);
}

QStringList doctors(const QSqlDatabase &d)
{
    return column(db::steppedValuesSql(d, QStringLiteral("salemain"), QStringLiteral("docname"),
                                       QStringLiteral("docname is not null")),
                  {}, d);
}

ui::TextList seriesNumbers(const QSqlDatabase &d)
{
    return ui::textsInOrder(QStringLiteral("select invno, seriesno from salemain where seriesno is not null"), true, d);
}

// Names the same table, columns, condition and order flag as the query in seriesNumbers, so a
// change to one must be made to the other.
ui::ReadAsShown seriesNumberRows(const QSqlDatabase &d)
{
    return {QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno"),
            QStringLiteral("seriesno is not null"), true, d.connectionName()};
}

// An empty result means that no product has the code; a product whose name is null gives an empty
// text instead.
std::optional<QString> medicineName(const QString &medcode, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select medname from product where medcode = ?"), {medcode}, d);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool hasSalesReturn(const QString &seriesno, const QSqlDatabase &d)
{
    return db::exists(QStringLiteral("select 1 from saleretmain where invno = ?"), {seriesno.trimmed()}, d);
}

// The sum is needed because one invoice can hold a batch on several lines: 3 and 2 give 5. The
// batch must be the full text with its bill number, as insertLine stores it. Nothing held gives 0.
double heldQuantity(const QString &seriesno, const QString &medcode, const QString &batchText, const QSqlDatabase &d)
{
    return db::scalar(QStringLiteral("select coalesce(sum(qty), 0) from salegrid where sinvno = ? and medcode = ? and batch = ?"),
                      {seriesno.trimmed().toUpper(), medcode, batchText}, d)
        .toDouble();
}

// ---------------------------------------------------------------- storage

std::optional<Refusal> modifyRefusal(const QString &seriesno, const QSqlDatabase &d)
{
    // saveNew builds series numbers without blanks and in capitals, so " a12 " has to be looked up
    // as A12. The hospital mark, a receipt or a returned line is each enough to refuse, all with
    // the same message.
    const QString key = seriesno.trimmed().toUpper();
    // Billed by the hospital system: its flag is exactly "yes".
    if (db::exists(QStringLiteral("select 1 from salemain where seriesno = ? and tran_denied = 'yes' collate binary"),
                   {key}, d)
        || db::exists(QStringLiteral("select 1 from receipt where invno = ?"), {key}, d)
        || db::exists(QStringLiteral("select 1 from saleretgrid where billno = ?"), {key}, d))
        return refusal(kCannotModify, kKa, ui::Icon::Information);
    return std::nullopt;
}

SaveResult saveNew(Invoice &inv, const QSqlDatabase &d)
{
    try {
        if (auto ref = checkBeforeWriting(inv, true, d))
            return refused(*ref);
        // This is the caller's own header, so the numbers set below show in its invoice at once.
        // That is why the refused and busy paths clear them again.
        InvoiceHeader &h = inv.header;
        const QString table = seriesTable(h.series);
        // Cuts are made on a copy. The caller's lines are replaced only once the invoice is
        // stored, or may be, so a refused save leaves them as typed.
        QList<InvoiceLine> lines = inv.lines;
        QList<StockCut> cuts;
        try {
            db::Transaction tx(d);
            h.invno = db::nextDocumentNumber(QStringLiteral("salemain"), QStringLiteral("invno"), d);
            // The series has its own counter beside the internal number: series "a" with counter
            // 57 gives A57. The row stored in the series table ties the two numbers together, and
            // update reads the internal one back from it.
            const qint64 counter = db::nextDocumentNumber(table, QStringLiteral("fldid"), d);
            h.seriesno = h.series.trimmed().toUpper() + QString::number(counter);
            db::exec(QStringLiteral("insert into %1 (fldid, fldInvno, fldSeriesNo) values (?, ?, ?)").arg(table),
                     {counter, h.invno, h.seriesno}, d);
            for (int i = 0; i < lines.size(); ++i) {
                InvoiceLine &l = lines[i];
                // The last check of the batch's stock: an earlier line of this
                // invoice on the same batch has already taken its quantity.
                const double stock = batchStock(l.text(ColCode), l.text(ColBatch), d).value_or(0);
                // The tolerance keeps a stock that binary rounding left a hair under 5 from
                // cutting a quantity of 5.
                if (l.num(ColQty) > stock + 1e-9) {
                    // With a stock of 7.5 and 10 asked for, 7 are kept, and at rate 20 and VAT 5
                    // the amount becomes 147.00. The cut is noted so that the user can be told
                    // which row sold less.
                    StockCut c;
                    c.row = i + 1;
                    c.medname = l.text(ColName);
                    // Whole units are sold: of a stock with a fraction, the
                    // whole units it holds.
                    c.stock = stock > 0 ? std::floor(stock + 1e-9) : stock;
                    // A negative stock is reported as it stands, but the quantity kept is 0; the
                    // line is then still stored, with quantity and amount 0.
                    c.kept = c.stock > 0 ? c.stock : 0;
                    l.set(ColQty, util::plainNumber(c.kept));
                    l.set(ColAmount, util::amount(lineAmount(l.num(ColRate), c.kept, l.num(ColVat))));
                    cuts << c;
                }
                insertLine(h, l, d);
                changeIssues(l.text(ColCode), l.text(ColBatch), l.num(ColQty), true, d);
            }
            h.totamt = sumOfAmounts(lines);
            // Quantities cut to the stock left can bring the total under the
            // discount: then nothing is stored.
            if (auto r = discountAboveTotal(h.discount, h.totamt)) {
                // Returning before the commit leaves no rows behind, so the numbers just given
                // belong to nothing and must not stay in the caller's header.
                h.invno = 0;
                h.seriesno.clear();
                h.totamt = 0;
                return refused(*r);
            }
            // The header goes in last, with its total as the lines were
            // stored: its day's sums are worked out once, from its final
            // figures (no second write of the row to correct the total).
            insertHeader(h, tranDeniedMark(h.custype, QVariant()), d);
            // The customer is billed the net: a total of 500 with a discount of 20 adds 480.
            // update and remove take off the same difference, read from the stored header.
            changeCustomerTotal(h.cusname, h.totamt - h.discount, d);
            tx.commit();
        } catch (const db::DbError &e) {
            // This must be asked first: the invoice may be stored, so its numbers are kept and
            // handed back instead of cleared.
            if (e.isOutcomeUnknown()) {
                // The lines as they may be stored: the window shows them
                // should the server tell that they were.
                inv.lines = lines;
                return doccore::untold(e, savedAs(h, cuts));
            }
            // A duplicate key means that another save took one of the numbers first. Nothing of
            // this one is stored, and it can be tried again with fresh numbers. Other errors go on
            // to the outer catch.
            if (!e.isDuplicateKey())
                throw;
            h.invno = 0;
            h.seriesno.clear();
            return busy();
        }
        inv.lines = lines;
        return savedAs(h, cuts);
    } catch (const db::DbError &e) {
        return failed(e);
    }
}

SaveResult update(Invoice &inv, const QSqlDatabase &d)
{
    // For a caller that holds no fingerprint, the invoice as stored now is the one to replace, so
    // only a change made between this read and the transaction is noticed.
    return update(inv, storedFingerprint(inv.header.seriesno, d), d);
}

SaveResult update(Invoice &inv, const doccore::Fingerprint &shown, const QSqlDatabase &d)
{
    InvoiceHeader &h = inv.header;
    const QString key = h.seriesno.trimmed().toUpper();
    try {
        // Money received or goods returned: refused before anything else is looked at.
        if (auto ref = modifyRefusal(key, d))
            return refused(*ref);
        if (auto ref = checkBeforeWriting(inv, false, d))
            return refused(*ref);
        db::Transaction tx(d);
        // Only the invoice the window shows is replaced: not one another
        // workstation changed or deleted, or stored under its number, since.
        if (changedSinceShown(key, shown, d))
            return doccore::changedElsewhere<SaveResult>();
        // The old customer, net, type and numbers must be read now, since the row is deleted
        // further down.
        QSqlQuery old = db::exec(QStringLiteral("select invno, cusname, totamt, discount, saltype, series "
                                                "from salemain where seriesno = ?"),
                                 {key}, d);
        if (!old.next())
            return refused(noSuchInvoice());
        const qint64 oldInvno = old.value(0).toLongLong();
        const QString oldCustomer = old.value(1).toString();
        const double oldNet = old.value(2).toDouble() - old.value(3).toDouble();
        const QString oldType = old.value(4).toString();
        const QString oldSeries = old.value(5).toString();
        // Again inside the transaction: a receipt or a return saved meanwhile.
        if (auto ref = modifyRefusal(key, d))
            return refused(*ref);

        // What the stored invoice did is undone: its amount off its customer
        // (as far as its save added it) and its quantities back into stock.
        if (isCashOrCredit(oldType))
            changeCustomerTotal(oldCustomer, -oldNet, d);
        {
            // The quantities have to go back into stock before the rows that hold them are
            // deleted. The braces end the query before that happens.
            QSqlQuery lines = db::exec(QStringLiteral("select medcode, batch, qty from salegrid where sinvno = ? order by id"),
                                       {key}, d);
            while (lines.next())
                changeIssues(lines.value(0).toString(), lines.value(1).toString(), -lines.value(2).toDouble(), false, d);
        }
        db::exec(QStringLiteral("delete from salegrid where sinvno = ?"), {key}, d);
        db::exec(QStringLiteral("delete from salemain where seriesno = ?"), {key}, d);

        // The invoice keeps its numbers: the internal one as its series row records it.
        h.seriesno = key;
        // The old header's number is the fallback: it stays when the series has no counter table
        // or that table has no row for this invoice.
        h.invno = oldInvno;
        const QString table = seriesTable(oldSeries.isEmpty() ? h.series : oldSeries);
        if (!table.isEmpty()) {
            const QVariant v = db::scalar(QStringLiteral("select fldInvno from %1 where fldSeriesNo = ?").arg(table), {key}, d);
            if (!v.isNull() && v.isValid())
                h.invno = v.toLongLong();
        }
        h.totamt = sumOfAmounts(inv.lines);
        h.address = h.address.trimmed();
        h.discountRemark = h.discountRemark.trimmed();
        // The header can go in before the lines here, unlike in saveNew: update never cuts a
        // quantity, so the total is already final.
        insertHeader(h, tranDeniedMark(h.custype, QString()), d);
        for (int i = 0; i < inv.lines.size(); ++i) {
            const InvoiceLine &l = inv.lines[i];
            // The old quantities are back in stock by now, so they count as available: with 5 on
            // the stored invoice and 2 left in stock, up to 7 can be sold.
            const double stock = batchStock(l.text(ColCode), l.text(ColBatch), d).value_or(0);
            // Too little stock refuses the whole update. The return comes before the commit, so
            // the old invoice, already deleted within this transaction, stays as it was stored.
            if (l.num(ColQty) > stock + 1e-9)
                return refused(refusal(QStringLiteral("Not Enough of Stock to Sale. You have ") + util::plainNumber(stock)
                                           + QStringLiteral(" Only"),
                                       kKh, ui::Icon::Information, i + 1, ColQty));
            insertLine(h, l, d);
            changeIssues(l.text(ColCode), l.text(ColBatch), l.num(ColQty), false, d);
        }
        changeCustomerTotal(h.cusname, h.totamt - h.discount, d);
        // Read after the last write but before the commit, so it describes this update's own rows.
        // Read after the commit, it could take in another workstation's change, which the window
        // would then not notice.
        const doccore::Fingerprint now = storedFingerprint(key, d);
        SaveResult r;
        r.status = SaveResult::Saved;
        r.invno = h.invno;
        r.seriesno = key;
        r.fingerprint = now;
        try {
            // Caught here and not below because r is needed: when the outcome is unknown, it tells
            // what may have been stored.
            tx.commit();
        } catch (const db::DbError &e) {
            if (e.isOutcomeUnknown())
                return doccore::untold(e, r);
            throw;
        }
        return r;
    } catch (const db::DbError &e) {
        if (e.isDuplicateKey())
            return busy();
        return failed(e);
    }
}

RemoveResult remove(const QString &seriesno, const QString &logger, const QSqlDatabase &d)
{
    return remove(seriesno, doccore::Fingerprint(), logger, d);
}

RemoveResult remove(const QString &seriesno, const doccore::Fingerprint &shown, const QString &logger,
                    const QSqlDatabase &d)
{
    RemoveResult res;
    const QString key = seriesno.trimmed().toUpper();
    auto refuse = [&res](const Refusal &r) {
        res.status = RemoveResult::Refused;
        res.refusal = r;
        return res;
    };
    try {
        db::Transaction tx(d);
        // Only the invoice the window shows is deleted: not one changed or
        // deleted, or stored under its number, by another workstation since.
        // One named by its number alone is the one stored under it now.
        if (auto stale = doccore::notAsNamed<RemoveResult>(storedFingerprint(key, d), shown))
            return *stale;
        QSqlQuery h = db::exec(QStringLiteral("select invno, cusname, totamt, discount, saltype, tran_denied "
                                              "from salemain where seriesno = ?"),
                               {key}, d);
        // An empty number names no invoice, even if a stored row happens to have an empty series
        // number.
        if (key.isEmpty() || !h.next())
            return refuse(noSuchInvoice());
        const qint64 invno = h.value(0).toLongLong();
        const QString cusname = h.value(1).toString();
        const double net = h.value(2).toDouble() - h.value(3).toDouble();
        const QString saltype = h.value(4).toString();
        // The reasons are tested one by one, each with its own message, where modifyRefusal gives
        // one message for all. All of them come before the first write.
        if (db::exists(QStringLiteral("select 1 from saleretgrid where billno = ?"), {key}, d))
            return refuse(refusal(QStringLiteral("Sales Return Exits for the Selected Slip. Cannot Delete"),
                                  QStringLiteral("Assistance")));
        // Receipts stay with the customer's received total: the invoice they settle stays too.
        if (db::exists(QStringLiteral("select 1 from receipt where invno = ?"), {key}, d))
            return refuse(refusal(QStringLiteral("Receipt Exits for the Selected Slip. Cannot Delete"),
                                  QStringLiteral("Assistance")));
        if (h.value(5).toString() == QLatin1String("yes"))
            return refuse(refusal(QStringLiteral("Can not delete the saleslip as medicine bill already made in HMS"),
                                  QString(), ui::Icon::None));
        {
            // Stock is given back from the stored lines, so this must run before they are deleted.
            QSqlQuery lines = db::exec(QStringLiteral("select medcode, batch, qty from salegrid where invno = ? order by id"),
                                       {invno}, d);
            while (lines.next())
                changeIssues(lines.value(0).toString(), lines.value(1).toString(), -lines.value(2).toDouble(), false, d);
        }
        db::exec(QStringLiteral("delete from salegrid where invno = ?"), {invno}, d);
        // Logged in the same transaction, so the log entry and the deletion are stored together or
        // not at all.
        db::logDeletion(QStringLiteral("SAL"), key, logger, QDateTime::currentDateTime(), d);
        // The amount its save added to the customer comes off again.
        if (isCashOrCredit(saltype))
            changeCustomerTotal(cusname, -net, d);
        db::exec(QStringLiteral("delete from salemain where invno = ?"), {invno}, d);
        tx.commit();
        res.status = RemoveResult::Removed;
        return res;
    } catch (const db::DbError &e) {
        return doccore::failed<RemoveResult>(e);
    }
}

std::optional<StoredInvoice> load(const QString &seriesno, const QSqlDatabase &d)
{
    const QString key = seriesno.trimmed().toUpper();
    // The list serves as the select's columns and as the header's keys, matched by position. Its
    // order is also the order in which the fingerprint takes the values.
    static const QStringList names = {"saledate", "series",   "seriesno", "docname",        "custype",
                                      "cusname",  "address",  "totamt",   "discount",       "discountRemark",
                                      "saltype",  "invno",    "tran_denied"};
    QSqlQuery h = db::exec(QStringLiteral("select %1 from salemain where seriesno = ?").arg(names.join(QStringLiteral(", "))),
                           {key}, d);
    if (key.isEmpty() || !h.next())
        return std::nullopt;
    StoredInvoice inv;
    // The fingerprint leaves out the hospital system's mark, which only that
    // system sets: a delete refused for it says so.
    doccore::Fingerprinter fp;
    for (int i = 0; i < names.size(); ++i) {
        inv.header.insert(names[i], h.value(i));
        if (names[i] != QLatin1String("tran_denied"))
            fp << h.value(i);
    }
    QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, batch, rate, expiry, cst, \"others\", qty, amount "
                                          "from salegrid where sinvno = ? order by id"),
                           {key}, d);
    while (q.next()) {
        InvoiceLine l;
        // Grid columns count from 1 and query columns from 0, hence c - 1. The select must
        // therefore list its columns in the order ColCode to ColAmount.
        for (int c = ColCode; c <= ColAmount; ++c) {
            const QVariant v = q.value(c - 1);
            // The value is taken before the null test, so a cell that changes between null and a
            // value alters the fingerprint although a null leaves the grid cell unset.
            fp << v;
            if (v.isNull())
                continue;
            if (c == ColCode || c == ColName || c == ColBatch || c == ColExpiry)
                l.set(c, v.toString());
            else if (c == ColAmount)
                l.set(c, util::amount(v.toDouble()));
            else
                l.set(c, util::plainNumber(v.toDouble()));
        }
        inv.lines << l;
    }
    inv.fingerprint = fp.result();
    return inv;
}

doccore::Fingerprint storedFingerprint(const QString &seriesno, const QSqlDatabase &d)
{
    // Loads the whole invoice, so a change to a single line shows as much as one to the header.
    // With nothing stored the fingerprint is empty.
    const std::optional<StoredInvoice> inv = load(seriesno, d);
    return inv ? inv->fingerprint : doccore::Fingerprint();
}

} // namespace sales
