/*
 * Checks, credits, stores, reads back and deletes returns of sold medicines against the sale
 * invoice they came from. A save checks the grid first, then in one transaction finds the sale,
 * checks each line against the database, reckons the credits and writes header, lines, stock and
 * the customer's returned total. The reckoning in creditsFrom is shared by creditsOf,
 * overTaxCredit and saveNew, so an amount asked for beforehand follows the same rule as the one
 * stored. A delete takes the stock and customer changes back in a transaction of its own. Refusals
 * inside a transaction return before its commit, so the commit must stay the last step.
 */
#include "sales/salesreturncore.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>

#include "data/textutil.h"
#include "platform/docpaid.h"

namespace salesret {

namespace {
const QString kAssist = QStringLiteral("ASSISTANCE");

using doccore::refusalAt;

SaveResult refused(const Refusal &r) { return doccore::refused<SaveResult>(r); }

// The sale with that public number: its internal number, customer and flag.
struct Sale {
    qint64 invno = 0;
    QString seriesno;
    QString cusname;
    QVariant tranDenied;
};
// Callers pass the number trimmed and in capitals. When several rows carry it, the one with the
// lowest internal number is the sale.
std::optional<Sale> findSale(const QString &seriesno, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select invno, seriesno, cusname, tran_denied from salemain "
                                          "where seriesno = ? order by invno limit 1"),
                           {seriesno}, d);
    if (!q.next())
        return std::nullopt;
    Sale s;
    s.invno = q.value(0).toLongLong();
    s.seriesno = q.value(1).toString();
    s.cusname = q.value(2).toString();
    s.tranDenied = q.value(3);
    return s;
}

// The purchase line a batch text points to, for that medicine.
std::optional<qint64> purchaseLineId(const QString &medcode, const QString &batchText, const QSqlDatabase &d)
{
    // A text without a comma and a whole number after it points to no purchase line, so no query
    // is run.
    const auto ref = splitBatch(batchText);
    if (!ref)
        return std::nullopt;
    // When several rows share medicine, batch and bill, the lowest id is taken. The save and the
    // later delete both look the row up here, so they change the same one as long as those rows
    // stand.
    const QVariant id = db::scalar(QStringLiteral("select id from purgrid where medcode = ? and batch = ? and billno = ? "
                                                  "order by id limit 1"),
                                   {medcode, ref->batch, ref->billno}, d);
    if (id.isNull())
        return std::nullopt;
    return id.toLongLong();
}

// The key a sold line is returned under.
QString lineKey(const QString &medcode, const QString &batch)
{
    // The separator keeps the two parts apart: without it code "A1" with batch "2" and code "A"
    // with batch "12" would share a key. Capitals let rows that differ only in case add up
    // together.
    return medcode.toUpper() + QChar(0x1f) + batch.toUpper();
}
} // namespace

QString titleKelto() { return QStringLiteral("KELTO-TARVELHA"); }
QString titleAssistance() { return QStringLiteral("Assitance-Tarvela"); }

// ---------------------------------------------------------------- lines

ReturnLine::ReturnLine(const QStringList &texts)
{
    // A short row is filled up with empty cells, so every column can be read from it by its index;
    // surplus texts are kept.
    cells = texts;
    while (cells.size() < ColCount)
        cells << QString();
}

// Rate 10, quantity 3 and VAT 12.5 give a base of 30 and 30 + 0.125 x 30 = 33.75. Nothing is
// rounded here; creditsFrom rounds the result to two decimals.
double lineAmount(double rate, double rqty, double vatPct)
{
    const double base = rate * rqty;
    return base + vatPct / 100.0 * base;
}

// Rounds after each line so that binary fractions do not pile up over a long return. It reads the
// amount cells, so saveNew must write the credits into them before it asks for the total. No lines
// give 0.
double totalOfLines(const QList<ReturnLine> &lines)
{
    double total = 0;
    for (const ReturnLine &l : lines)
        total = util::roundTo(total + l.num(ColAmount), 2);
    return total;
}

// The texts become numbers before they are added; adding them as they stand would join "100" and
// "5" into "1005".
double grandAmount(const QString &totalText, const QString &taxText)
{
    return util::val(totalText) + util::val(taxText);
}

// Splits at the first comma: "b123,57" gives batch "b123" and bill 57, while "b1,2,57" is refused
// because "2,57" is not a whole number. Only the bill part is trimmed; the batch keeps its blanks
// and is looked up with them.
std::optional<BatchRef> splitBatch(const QString &batchText)
{
    const int comma = batchText.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 bill = batchText.mid(comma + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    BatchRef r;
    r.batch = batchText.left(comma);
    r.billno = bill;
    return r;
}

// ---------------------------------------------------------------- checks

int checkRow(const ReturnLine &l)
{
    // The answer is the number of the first faulty cell, or 99 when none is found. A blank
    // medicine name passes, and the amount is not looked at here, though validateGrid does check
    // it.
    if (l.empty(ColInvoice))
        return 1;
    if (l.empty(ColCode))
        return 2;
    if (l.num(ColRate) == 0)
        return 4;
    if (l.num(ColSoldQty) == 0)
        return 5;
    if (l.empty(ColBatch))
        return 6;
    if (l.num(ColRetQty) == 0)
        return 7;
    return 99;
}

// Ask only with a fault code from checkRow: 99 has no wording and would give a refusal with an
// empty text. The code is handed on as the column, with row 0 because the row is not known here.
Refusal rowFault(int code)
{
    QString text;
    switch (code) {
    case 1: text = QStringLiteral("Error in Invoice No"); break;
    case 2: text = QStringLiteral("Error in Medicine Code"); break;
    case 4: text = QStringLiteral("Error in Medicine Rate"); break;
    case 5: text = QStringLiteral("Error in Medicine Sold Qty."); break;
    case 6: text = QStringLiteral("Error in Medicine Batch"); break;
    case 7: text = QStringLiteral("Error in Medicine Return Qty."); break;
    default: break;
    }
    return refusalAt(text, titleKelto(), 0, code);
}

// Goes row by row and stops at the first fault, with rows counted from 1 in the refusal. It needs
// no database, so saveNew runs it before the transaction opens. A negative quantity passes here
// and is refused by checkAgainstDatabase.
std::optional<Refusal> validateGrid(const QList<ReturnLine> &lines)
{
    if (lines.isEmpty())
        return refusalAt(QStringLiteral("There is No Medcinie Returned. Please Verify. Can not Save"), titleKelto(), 0, 0);
    for (int i = 0; i < lines.size(); ++i) {
        const ReturnLine &l = lines[i];
        const int n = i + 1;
        const QString row = QString::number(n);
        if (l.empty(ColInvoice))
            return refusalAt(QStringLiteral("The Invoice No. can not be Empty. Please Verify"), kAssist, n, ColInvoice);
        if (l.empty(ColCode))
            return refusalAt(QStringLiteral("The Medicine Code can not be Empty. Please Verify"), kAssist, n, ColCode);
        if (l.num(ColRate) == 0)
            return refusalAt(QStringLiteral("The Sold Rate in the %1 Row is 0. Verify").arg(row), kAssist, n, ColRate);
        if (l.num(ColSoldQty) == 0)
            return refusalAt(QStringLiteral("The Sold Quantity in the %1 Row is 0. Verify").arg(row), kAssist, n,
                             ColSoldQty);
        if (l.empty(ColBatch))
            return refusalAt(QStringLiteral("The Return Batch. in the %1 Row is Empty. Verify").arg(row), kAssist, n,
                             ColBatch);
        if (l.num(ColRetQty) == 0)
            return refusalAt(QStringLiteral("The Return Qty. in the %1 Row is 0. Verify").arg(row), kAssist, n,
                             ColRetQty);
        // The cell must hold an amount even though saveNew replaces it by the reckoned credit
        // before storing.
        if (l.num(ColAmount) == 0)
            return refusalAt(QStringLiteral("The Amount in the %1 Row is 0. Verify").arg(row), kAssist, n, ColAmount);
        // The batch is a text lying among the number columns, so it is left out of the size check.
        for (int c = ColRate; c <= ColAmount; ++c)
            if (c != ColBatch && util::isTooLarge(l.num(c)))
                return refusalAt(QStringLiteral("The Value in the %1 Row, Column %2 is too large. Verify").arg(row).arg(c),
                                 kAssist, n, c);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- credit

namespace {
// What the invoice with that public number was paid for each of its lines,
// with what its stored returns took; empty when no sale carries the number.
doccore::SoldLines invoicePaid(const QString &seriesno, const QSqlDatabase &d)
{
    // An unknown number gives an empty list, not an error: creditsFrom then has no line to pick
    // and leaves the worked amount as it is.
    const auto sale = findSale(seriesno.trimmed().toUpper(), d);
    if (!sale)
        return {};
    return doccore::invoiceWithReturns(sale->invno, sale->seriesno, d);
}

// Falls back to the medicine code when the name cell is blank, so that a message can still say
// which medicine it means.
QString medName(const ReturnLine &l)
{
    return l.empty(ColName) ? l.text(ColCode).trimmed() : l.text(ColName).trimmed();
}

// creditsOf, the invoices read already by their public number in capitals
// (invoices); the others are read as the lines name them. Each line is
// counted in its invoice line as it is credited.
QList<Credit> creditsFrom(const QList<ReturnLine> &lines, QHash<QString, doccore::SoldLines> &invoices,
                          const QSqlDatabase &d)
{
    // Each path through the loop adds exactly one credit, also for rows that cannot be matched.
    // saveNew and asReturned read lines and credits side by side by index, so a path that added
    // none would shift the credits of the rows below.
    QList<Credit> out;
    for (int row = 1; row <= lines.size(); ++row) {
        const ReturnLine &l = lines[row - 1];
        const double rqty = l.num(ColRetQty), vat = l.num(ColVat), rate = l.num(ColRate);
        Credit c;
        // Both figures start as the worked amount; a row that matches no sold line keeps it, and
        // the bound further down can only lower the credit. Quantity 2 at rate 10 with VAT 12.5
        // starts at 22.50.
        c.worked = c.credit = util::roundTo(lineAmount(rate, rqty, vat), 2);
        // Without a medicine code there is no key to look for, so the worked amount stands and
        // nothing is counted.
        if (l.empty(ColCode)) {
            out << c;
            continue;
        }
        // Each invoice is read once and then kept in the hash under its trimmed number in
        // capitals. Reading it again for a later row would lose what the rows above have already
        // counted in it.
        const QString invoice = l.text(ColInvoice).trimmed().toUpper();
        auto it = invoices.find(invoice);
        if (it == invoices.end())
            it = invoices.insert(invoice, invoicePaid(invoice, d));
        // Must be a reference: countReturn changes the entry held in the hash, and the next row
        // naming this invoice has to see that change. No insert follows within this row, so the
        // reference stays good.
        doccore::SoldLines &sold = *it;
        const QString key = doccore::paidKey(l.text(ColCode), l.text(ColBatch));
        // The line the picker chose (while the line still names its
        // medicine and batch), or the first of its VAT and rate that holds
        // what it brings back.
        const bool picked = std::any_of(sold.cbegin(), sold.cend(), [&](const doccore::SoldLine &s) {
            return l.soldLine > 0 && s.id == l.soldLine && s.key == key;
        });
        // A picked line is asked for by its id, with -1 and 0 in place of VAT and rate, so that a
        // VAT or rate changed since the choice is caught by the comparison below with that line
        // named in the message.
        doccore::Pick pick = doccore::pickLine(sold, picked ? l.soldLine : 0, key, picked ? -1 : vat, picked ? 0 : rate, rqty);
        if (pick.index < 0) {
            // Not of that VAT and rate: the first line of the batch names them.
            pick = doccore::pickLine(sold, 0, key);
            if (pick.index < 0) {
                out << c; // a batch the invoice did not sell: the save says so
                continue;
            }
        }
        doccore::SoldLine &s = sold[pick.index];
        c.soldLine = s.id;
        // A sold line with VAT 5 that comes back with VAT 12.5 ends here. The refused row is not
        // counted in the sold line, so the rows below it are judged as if it were absent.
        if (!doccore::sameFigure(s.vat, vat) || !doccore::sameFigure(s.rate, rate)) {
            c.exceeds = true;
            c.fault = QStringLiteral("The Vat.(%) %1 and the Sold. Rate %2 in the %3 Row are not those of the Invoice "
                                     "Line it returns, %4. Please Verify the Vat.(%)")
                          .arg(util::plainNumber(vat), util::plainNumber(rate), QString::number(row),
                               doccore::lineInWords(s, medName(l), QStringLiteral("Invoice"), s.took));
            out << c;
            continue;
        }
        // What is left already leaves out the rows above: with 5 sold, a first row of 3 leaves 2,
        // and a second row of 3 is refused. The small allowance keeps fractions such as 0.1 from
        // failing on binary rounding.
        if (rqty > s.left() + 1e-9) {
            c.exceeds = true;
            c.faultCol = ColRetQty;
            c.fault = QStringLiteral("Returning Qty. is Greater than Sold Qty. Please Verify");
            out << c;
            continue;
        }
        // The note appears only when the line was found by search and others would have fitted
        // too. It names the line by its place in the invoice, counted from 1.
        if (!picked && pick.choices > 1)
            c.note = QStringLiteral("The %1 Row returns the Line %2 of the Invoice: %3 Batch %4, Qty. %5 at Rate %6, "
                                    "Vat.(%) %7")
                         .arg(QString::number(row), QString::number(pick.index + 1), medName(l), s.batch,
                              util::plainNumber(s.qty), util::plainNumber(s.rate), util::plainNumber(s.vat));
        // The lines below it of the same line are held to what is left
        // once this one has taken all it may.
        const doccore::Paise bound = doccore::boundOf(s, rqty);
        // The lower of the two is credited: worked at Rs. 22.50 against a bound of Rs. 22.49, the
        // row gets Rs. 22.49. Comparing in paise keeps fractions of a paisa out of the choice.
        c.credit = doccore::toRupees(std::min(doccore::toPaise(c.worked), bound));
        // Has to come after the quantity check and boundOf, which both read the sold line as it
        // stood before this row.
        doccore::countReturn(s, rqty, bound);
        out << c;
    }
    return out;
}

// The new return's lines as the reckoning counts them: each with the line
// it returns and its credit, the return's tax on each.
QList<doccore::ReturnedLine> asReturned(const QList<Credit> &credits, const QList<ReturnLine> &lines, double tax)
{
    QList<doccore::ReturnedLine> out;
    for (int i = 0; i < lines.size(); ++i) {
        doccore::ReturnedLine r;
        // All rows carry the same mark, so they are reckoned as one return; being no number, it
        // cannot match the number of a stored return.
        r.retno = QStringLiteral("new");
        r.soldLine = credits[i].soldLine;
        r.key = doccore::paidKey(lines[i].text(ColCode), lines[i].text(ColBatch));
        r.qty = lines[i].num(ColRetQty);
        r.amount = doccore::toPaise(credits[i].credit);
        // The whole tax of the return is put on each row, not a share of it, so these values must
        // not be added up.
        r.returnTax = doccore::toPaise(tax);
        r.vat = lines[i].num(ColVat);
        r.rate = lines[i].num(ColRate);
        out << r;
    }
    return out;
}

// The lines a refusal names, in words, with what the returns before this
// one took of each.
QString linesInWords(const doccore::SoldLines &sold, const doccore::ReturnFault &f, const QList<ReturnLine> &lines,
                     const QString &doc)
{
    QStringList out;
    for (int k = 0; k < f.lines.size(); ++k) {
        // f.lines holds positions in sold, so the list passed in must be the invoice the fault was
        // judged on, in the same order. f.linesTook runs alongside it.
        const doccore::SoldLine &s = sold[f.lines[k]];
        QString name;
        // Takes the name from the grid, as the sold line is matched only by its key. When several
        // rows share the key, the last one names it.
        for (const ReturnLine &l : lines)
            if (doccore::paidKey(l.text(ColCode), l.text(ColBatch)) == s.key)
                name = medName(l);
        out << doccore::lineInWords(s, name, doc, f.linesTook[k]);
    }
    return out.join(QStringLiteral("; "));
}

// The tax box against what the lines leave of their bounds (sold: the
// invoice's lines with their stored returns, credits: what the lines are
// credited).
std::optional<Refusal> taxPastBounds(const doccore::SoldLines &sold, const QList<ReturnLine> &lines,
                                     const QList<Credit> &credits, double tax)
{
    if (tax <= 0)
        return std::nullopt;
    // The judging works on a copy, because the message below still needs sold as it was, with the
    // stored returns only.
    doccore::SoldLines counted = sold;
    for (const doccore::ReturnFault &f : doccore::judgeReturn(counted, asReturned(credits, lines, tax))) {
        // Faults of other kinds are passed over; this check answers only for the tax box, and the
        // first tax fault ends it.
        if (!f.ofTax)
            continue;
        return refusalAt(QStringLiteral("The Credit of Rs. %1 with the Tax Amount of Rs. %2 is more than the Rs. %3 the "
                                        "Invoice charged for the Returned Qty. of %4. Please Verify the Tax Amount")
                             .arg(util::amount(doccore::toRupees(f.amount + f.tax)), util::amount(tax),
                                  util::amount(doccore::toRupees(f.bound)),
                                  linesInWords(sold, f, lines, QStringLiteral("Invoice"))),
                         titleKelto(), 0, kTaxBox);
    }
    return std::nullopt;
}
} // namespace

QList<Credit> creditsOf(const QList<ReturnLine> &lines, const QSqlDatabase &d)
{
    // Starts empty on each call, so the invoices are read afresh and no count from an earlier call
    // is carried over.
    QHash<QString, doccore::SoldLines> invoices;
    return creditsFrom(lines, invoices, d);
}

// Meant for a credit with exceeds set: creditsFrom fills in the fault text only in those cases.
// The row is counted from 1.
Refusal overCredit(const ReturnLine &line, const Credit &c, int row)
{
    Q_UNUSED(line);
    return refusalAt(c.fault, titleKelto(), row, c.faultCol);
}

std::optional<Refusal> overTaxCredit(const QString &seriesno, const QList<ReturnLine> &lines, double tax,
                                     const QSqlDatabase &d)
{
    if (tax <= 0)
        return std::nullopt;
    const QString series = seriesno.trimmed().toUpper();
    const doccore::SoldLines sold = invoicePaid(series, d);
    // The hash gets its own copy of the invoice. creditsFrom counts the rows in that copy, while
    // sold stays uncounted for taxPastBounds, which counts them itself; passing the counted list
    // on would take each row twice.
    QHash<QString, doccore::SoldLines> invoices{{series, sold}};
    const QList<Credit> credits = creditsFrom(lines, invoices, d);
    return taxPastBounds(sold, lines, credits, tax);
}

// ---------------------------------------------------------------- invoices

bool isReturnable(const QVariant &tranDenied)
{
    // A flag that holds no value, null or empty, lets the invoice be returned just as "NO" does.
    if (tranDenied.isNull())
        return true;
    const QString t = tranDenied.toString();
    // Exactly "NO": the hospital system's "yes", and "no" in small letters, are not.
    return t.isEmpty() || t == QLatin1String("NO");
}

// Answers nullopt when no invoice has the number, which a caller can tell from an invoice whose
// type is empty. With several rows, the lowest internal number decides.
std::optional<QString> invoiceCustomerType(const QString &seriesno, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select custype from salemain where seriesno = ? order by invno"), {seriesno}, d);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// Here billno holds the sale's public number, not a purchase bill. With no earlier return the sum
// is null, which becomes 0.
double alreadyReturned(const QString &seriesno, const QString &medcode, const QString &batch, const QSqlDatabase &d)
{
    return db::scalar(QStringLiteral("select sum(rqty) from saleretgrid where billno = ? and medcode = ? and batch = ?"),
                      {seriesno, medcode, batch}, d)
        .toDouble();
}

QList<InvoiceLine> invoiceLines(const QString &seriesno, const QString &custype, const QSqlDatabase &d)
{
    QList<InvoiceLine> out;
    QSqlQuery inv = db::exec(QStringLiteral("select seriesno, cusname, custype, invno, tran_denied, saledate "
                                            "from salemain where seriesno = ? and custype = ?"),
                             {seriesno, custype}, d);
    while (inv.next()) {
        // A billed invoice adds no lines, so a caller gets an empty list for it, the same as for a
        // number that does not exist.
        if (!isReturnable(inv.value(4)))
            continue;
        const QString series = inv.value(0).toString();
        const qint64 invno = inv.value(3).toLongLong();
        QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, rate, qty, batch, jst, cst, \"others\", id "
                                              "from salegrid where invno = ? order by id"),
                               {invno}, d);
        // Each sold line with its own rate and taxes (a batch sold on several
        // lines too): what is left of it is what the returns of the invoice
        // have not brought back of it, as the save reckons it.
        const doccore::SoldLines sold = doccore::invoiceWithReturns(invno, series, d);
        // The rows are paired with the reckoned lines by position, so the order by id above has to
        // match the order invoiceWithReturns lists them in. A position past its end gives a
        // default entry, not a crash.
        for (int at = 0; q.next(); ++at) {
            const QString medcode = q.value(0).toString();
            const QString batch = q.value(4).toString();
            const doccore::SoldLine part = sold.value(at);
            InvoiceLine l;
            l.seriesno = series;
            l.cusname = inv.value(1).toString();
            l.custype = inv.value(2).toString();
            l.invno = invno;
            l.medcode = medcode;
            l.medname = q.value(1).toString();
            l.rate = q.value(2);
            l.batch = batch;
            // A line that has been brought back in full is still listed, with nothing left to
            // return.
            l.returnable = part.left();
            l.line = q.value(8).toLongLong();
            l.jst = q.value(5);
            l.cst = q.value(6);
            l.others = q.value(7);
            l.saledate = inv.value(5);
            out << l;
        }
    }
    return out;
}

QList<qint64> returnNumbers(const QSqlDatabase &d)
{
    // Lists the two sale types that saveNew writes; a stored return with another type is left out.
    QList<qint64> out;
    QSqlQuery q = db::exec(QStringLiteral("select retno from saleretmain where saltype = 'Credit' or saltype = 'In-Patient' "
                                          "order by retno"),
                           {}, d);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// ---------------------------------------------------------------- save

namespace {
// The checks against the database; inside the write transaction, so that
// what they read cannot change before the rows are written.
std::optional<Refusal> checkAgainstDatabase(const ReturnDoc &doc, const Sale &sale, QList<qint64> *purchaseIds,
                                            const QSqlDatabase &d)
{
    // Without this check the update of the customer's returned total at the end of saveNew would
    // match no row, and the return would be stored with its credit lost.
    if (!db::exists(QStringLiteral("select 1 from customer where cusname = ?"), {sale.cusname}, d))
        return refusalAt(QStringLiteral("The Customer %1 does not exist. Can not Save").arg(sale.cusname),
                         titleAssistance(), 0, 0);
    // The quantities this return takes back, per sold medicine and batch.
    QHash<QString, double> returning;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const ReturnLine &l = doc.lines[i];
        const int n = i + 1;
        // Every line belongs to the invoice of the return.
        if (l.text(ColInvoice).trimmed().compare(sale.seriesno, Qt::CaseInsensitive) != 0)
            return refusalAt(QStringLiteral("The Invoice No. in the %1 Row is not the Invoice of this Return. Verify")
                                 .arg(n),
                             kAssist, n, ColInvoice);
        // A negative quantity would pass the comparison with the sold quantity below and then
        // raise the issues of the purchase line instead of lowering them.
        if (l.num(ColRetQty) < 0)
            return refusalAt(QStringLiteral("The Return Qty. in the %1 Row is Negative. Verify").arg(n), kAssist, n,
                             ColRetQty);
        for (int c : {int(ColJst), int(ColCst), int(ColVat)})
            if (l.num(c) < 0)
                return refusalAt(QStringLiteral("The Tax (%) in the %1 Row is Negative. Verify").arg(n), kAssist, n, c);
        const auto id = purchaseLineId(l.text(ColCode), l.text(ColBatch), d);
        if (!id)
            return refusalAt(QStringLiteral("The Purchase Batch of the %1 Row does not exist. Verify").arg(n), kAssist,
                             n, ColBatch);
        // One id is added for each line, in line order; saveNew takes them by the line's index
        // when it updates the stock.
        purchaseIds->append(*id);
        const QString key = lineKey(l.text(ColCode), l.text(ColBatch));
        // Rows of the same medicine and batch are added up before the comparison: with 5 sold, two
        // rows of 3 pass at 3 and are refused at 6.
        returning[key] += l.num(ColRetQty);
        // Sold on this invoice less what every saved return of it took back
        // (a billed in-patient invoice has nothing left to return).
        double sold = 0;
        if (isReturnable(sale.tranDenied))
            sold = db::scalar(QStringLiteral("select sum(qty) from salegrid where invno = ? and medcode = ? and batch = ?"),
                              {sale.invno, l.text(ColCode), l.text(ColBatch)}, d)
                       .toDouble();
        const double left = sold - alreadyReturned(sale.seriesno, l.text(ColCode), l.text(ColBatch), d);
        // The allowance absorbs binary rounding: 0.3 sold less 0.1 returned leaves
        // 0.19999999999999998, and without it a return of the remaining 0.2 would be refused.
        if (returning.value(key) > left + 1e-9)
            return refusalAt(QStringLiteral("Returning Qty. is Greater than Sold Qty. Please Verify"), titleKelto(), n,
                             ColRetQty);
    }
    return std::nullopt;
}
} // namespace

SaveResult saveNew(const ReturnDoc &doc, const QSqlDatabase &d)
{
    // The checks that need no database come first, so a faulty grid or date does not open a write
    // transaction.
    if (auto r = validateGrid(doc.lines))
        return refused(*r);
    if (!doc.date.isValid())
        return refused(refusalAt(QStringLiteral("Invalid Return Date. Please Verify"), titleAssistance(), 0, -1));
    const QString series = doc.invoiceText.trimmed().toUpper();
    try {
        db::Transaction tx(d);
        const auto sale = findSale(series, d);
        if (!sale)
            return refused(refusalAt(QStringLiteral("Invoice no not exists"), titleAssistance(), 0, 0,
                                     ui::Icon::Information));
        QList<qint64> purchaseIds;
        if (auto r = checkAgainstDatabase(doc, *sale, &purchaseIds, d))
            return refused(*r);

        // The amounts as the lines work them out: rate x quantity plus VAT,
        // at the quantity and VAT as the cells hold them (a quantity sold as
        // 0.5 comes back as 0.5; VAT 12.5 % credits what it charged), never
        // more than the invoice charged for what comes back, the last
        // return of a sold line taking what remains of its charge.
        QList<ReturnLine> lines = doc.lines;
        // Read inside the transaction, so that the credits rest on the same stored returns as the
        // checks before them. It stays uncounted for taxPastBounds, while creditsFrom counts the
        // rows in the copy below.
        const doccore::SoldLines paid = doccore::invoiceWithReturns(sale->invno, sale->seriesno, d);
        QHash<QString, doccore::SoldLines> invoices{{series, paid}};
        const QList<Credit> credits = creditsFrom(lines, invoices, d);
        for (int i = 0; i < lines.size(); ++i) {
            // A single row over its sold line refuses the whole return; the other rows are not
            // stored without it.
            if (credits[i].exceeds)
                return refused(overCredit(lines[i], credits[i], i + 1));
            // The credit replaces whatever amount the cell held. This changes the local copy only,
            // and it must come before the total, which is added up from these cells.
            lines[i].set(ColAmount, util::amount(credits[i].credit));
        }
        const double totamt = totalOfLines(lines);
        const double taxamt = util::val(doc.taxText);
        if (util::isTooLarge(taxamt) || taxamt < 0)
            return refused(refusalAt(QStringLiteral("The Tax Amount is not a valid Amount. Please Verify"), titleAssistance(),
                                     0, 0));
        // Each line with its share of the tax takes no more than what the
        // units it brings back were paid, less what earlier returns took.
        if (auto r = taxPastBounds(paid, lines, credits, taxamt))
            return refused(*r);
        const int mtd = util::mtd(doc.date);
        // The sale type follows from the customer's stored name, not from doc.custype: a name
        // starting with a digit, such as "1045", gives "In-Patient", any other "Credit". An empty
        // name gives a null character, which is below '0', hence "Credit".
        const QChar first = sale->cusname.isEmpty() ? QChar() : sale->cusname.at(0);
        const QString saltype = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) ? QStringLiteral("In-Patient")
                                                                                      : QStringLiteral("Credit");
        // Taken inside the transaction, just before its first use. If another save stores the same
        // number first, the insert fails on the duplicate key and the caller gets Busy.
        const qint64 retno = db::nextDocumentNumber(QStringLiteral("saleretmain"), QStringLiteral("retno"), d);
        // The invno column of this table receives the sale's public number, not its internal one.
        db::exec(QStringLiteral("insert into saleretmain (retno, retdt, mtd, invno, cusname, custype, saltype, totamt, "
                                "taxamt, tran_denied, logger) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 'NO', ?)"),
                 {retno, util::isoDate(doc.date), mtd, series, sale->cusname, doc.custype, saltype, totamt, taxamt,
                  doc.logger},
                 d);
        for (int i = 0; i < lines.size(); ++i) {
            const ReturnLine &l = lines[i];
            // Lowering the issues raises the stock, which is counted as qty + free - issues -
            // return.
            db::exec(QStringLiteral("update purgrid set issues = issues - ? where id = ?"),
                     {l.num(ColRetQty), purchaseIds[i]}, d);
            // The billno column takes the sale's invoice number, "others" takes the VAT
            // percentage, and taxamt repeats the tax of the whole return on each row. The sold
            // line's id is stored when one was found, otherwise null.
            db::exec(QStringLiteral("insert into saleretgrid (retno, billno, medcode, medname, srate, sqty, batch, rqty, "
                                    "jst, cst, \"others\", amount, taxamt, mtd, saleline) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {retno, l.text(ColInvoice), l.text(ColCode), l.text(ColName), l.num(ColRate), l.num(ColSoldQty),
                      l.text(ColBatch), l.num(ColRetQty), l.num(ColJst), l.num(ColCst), l.num(ColVat), l.num(ColAmount),
                      taxamt, mtd, credits[i].soldLine > 0 ? QVariant(credits[i].soldLine) : QVariant(QMetaType(QMetaType::LongLong))},
                     d);
        }
        // The customer is credited with lines and tax together; remove takes the same sum off
        // again.
        db::exec(QStringLiteral("update customer set \"return\" = \"return\" + ? where cusname = ?"),
                 {totamt + taxamt, sale->cusname}, d);
        // Filled in before the commit, so that a commit whose outcome is unknown can still hand
        // back the number and total.
        SaveResult s;
        s.status = SaveResult::Saved;
        s.retno = retno;
        s.totamt = totamt;
        try {
            tx.commit();
        } catch (const db::DbError &e) {
            // Only an unknown outcome is answered here, since the return may or may not be stored.
            // Other errors go on to the outer handler, which tells Busy from Failed.
            if (e.isOutcomeUnknown())
                return doccore::untold(e, s);
            throw;
        }
        return s;
    } catch (const db::DbError &e) {
        if (e.isDuplicateKey())
            return doccore::busy<SaveResult>();
        return doccore::failed<SaveResult>(e);
    }
}

// ---------------------------------------------------------------- load and remove

namespace {
QString noSuchReturn(const QString &retnoText) { return QStringLiteral("Sales Return No. %1 does not exist").arg(retnoText); }

// A stored return read back under its number (a whole number, or the text
// as typed), nullopt when there is none.
std::optional<StoredReturn> readReturn(const QVariant &key, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select retno, retdt, cusname, custype, totamt, taxamt from saleretmain "
                                          "where retno = ?"),
                           {key}, d);
    if (!h.next())
        return std::nullopt;
    StoredReturn r;
    r.retno = h.value(0).toLongLong();
    r.retdt = h.value(1);
    r.cusname = h.value(2).toString();
    r.custype = h.value(3).toString();
    r.totamt = h.value(4);
    r.taxamt = h.value(5);
    // The fingerprint covers the six header values and then the eleven cells of each line, in
    // reading order. load and remove both get theirs through this function; a change to the
    // columns or their order changes every fingerprint worked out afterwards.
    doccore::Fingerprinter fp;
    for (int i = 0; i < 6; ++i)
        fp << h.value(i);
    QSqlQuery q = db::exec(QStringLiteral("select billno, medcode, medname, srate, sqty, batch, rqty, jst, cst, "
                                          "\"others\", amount from saleretgrid where retno = ? order by id"),
                           {r.retno}, d);
    while (q.next()) {
        // The cells follow the order of the select list, so that list must keep the column order
        // of the return grid.
        QStringList cells;
        for (int i = 0; i < 11; ++i) {
            cells << util::plainText(q.value(i));
            fp << q.value(i);
        }
        r.lines << cells;
    }
    r.fingerprint = fp.result();
    return r;
}
} // namespace

std::optional<StoredReturn> load(const QString &retnoText, QString *error, const QSqlDatabase &d)
{
    try {
        bool ok = false;
        const qint64 retno = retnoText.trimmed().toLongLong(&ok);
        // A text that is not a whole number is looked up as typed, and the error then repeats it
        // to the user as it was entered.
        std::optional<StoredReturn> r = readReturn(ok ? QVariant(retno) : QVariant(retnoText), d);
        if (!r && error)
            *error = noSuchReturn(retnoText);
        return r;
    } catch (const db::DbError &e) {
        // No return and a failed read both give nullopt; only the error text tells them apart. The
        // pointer may be null when the caller does not need it.
        if (error)
            *error = e.description();
        return std::nullopt;
    }
}

// An empty fingerprint means that no return is stored under the number. Unlike load, this lets a
// database error through to the caller.
doccore::Fingerprint storedFingerprint(qint64 retno, const QSqlDatabase &d)
{
    const std::optional<StoredReturn> r = readReturn(retno, d);
    return r ? r->fingerprint : doccore::Fingerprint();
}

RemoveResult remove(qint64 retno, const QString &logger, const QDateTime &now, const QSqlDatabase &d)
{
    // The empty fingerprint names the return by its number alone, so whatever is stored under it
    // now is deleted.
    return remove(retno, doccore::Fingerprint(), logger, now, d);
}

RemoveResult remove(qint64 retno, const doccore::Fingerprint &shown, const QString &logger, const QDateTime &now,
                    const QSqlDatabase &d)
{
    RemoveResult res;
    try {
        // Opened before the fingerprint is read, so that the comparison and the delete belong to
        // the same transaction.
        db::Transaction tx(d);
        // Only the return the window shows is deleted: not one deleted on
        // another workstation since, or another stored under its number
        // meanwhile; one named by its number alone is the one stored under it now.
        if (auto stale = doccore::notAsNamed<RemoveResult>(storedFingerprint(retno, d), shown))
            return *stale;
        QSqlQuery h = db::exec(QStringLiteral("select cusname, totamt, taxamt from saleretmain where retno = ?"), {retno}, d);
        if (!h.next()) {
            res.status = RemoveResult::NotFound;
            return res;
        }
        const QString cusname = h.value(0).toString();
        // The sum saveNew added: a total of 100 with a tax of 5 takes 105 off the customer's
        // returned total.
        const double back = h.value(1).toDouble() + h.value(2).toDouble();
        QSqlQuery c = db::exec(QStringLiteral("update customer set \"return\" = \"return\" - ? where cusname = ?"),
                               {back, cusname}, d);
        // No row changed means there is no customer to take the credit from. The delete stops
        // here, before the commit, so the return stays stored.
        if (c.numRowsAffected() < 1) {
            res.status = RemoveResult::Failed;
            res.error = QStringLiteral("The Customer %1 does not exist").arg(cusname);
            return res;
        }
        QSqlQuery q = db::exec(QStringLiteral("select medcode, batch, rqty from saleretgrid where retno = ? order by id"),
                               {retno}, d);
        while (q.next()) {
            const QString medcode = q.value(0).toString();
            const QString batch = q.value(1).toString();
            // Uses the same lookup as the save, so the issues go back on the purchase line they
            // were taken from.
            const auto id = purchaseLineId(medcode, batch, d);
            if (!id) {
                res.status = RemoveResult::Failed;
                res.error = QStringLiteral("No purchase line of %1 with the batch %2").arg(medcode, batch);
                return res;
            }
            // The returned goods go out of stock again: only while they are
            // still there (a sale or a purchase return may have taken them since).
            QSqlQuery up = db::exec(QStringLiteral("update purgrid set issues = issues + ? where id = ? "
                                                   "and qty + \"free\" - issues - \"return\" >= ? - 1e-9"),
                                    {q.value(2).toDouble(), *id, q.value(2).toDouble()}, d);
            if (up.numRowsAffected() < 1) {
                res.status = RemoveResult::Refused;
                res.error = QStringLiteral("The Stock of %1 in the Batch %2 is less than the Returned Qty. Can not Delete")
                                .arg(medcode, batch);
                return res;
            }
        }
        db::exec(QStringLiteral("delete from saleretgrid where retno = ?"), {retno}, d);
        // Logged inside the transaction, so the log entry and the removal are committed together.
        db::logDeletion(QStringLiteral("SALR"), QString::number(retno), logger, now, d);
        db::exec(QStringLiteral("delete from saleretmain where retno = ?"), {retno}, d);
        tx.commit();
        res.status = RemoveResult::Removed;
        return res;
    } catch (const db::DbError &e) {
        return doccore::failed<RemoveResult>(e);
    }
}

} // namespace salesret
