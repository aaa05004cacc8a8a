/*
 * Saves, reloads and deletes the return of purchased medicine to its supplier, keeping three
 * things in step: the return's own header and line rows, the returned quantity on the bill's lines
 * in purgrid, and the supplier's return total. save checks the keyed lines first, then in one
 * transaction compares the number, takes the stock, works out the debits and writes the rows. The
 * debits come from debitsFrom, which debitsOf also uses, and not from the amounts keyed. remove
 * takes back through undoStored what save added, and recognises the return to delete by the
 * fingerprint that load computes.
 */
#include "stock/purchretcore.h"

#include "data/textutil.h"
#include "platform/docpaid.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace stock {

namespace {

const QString kKt = QStringLiteral("KELTO-TARVELHA");
const QString kAssistance = QStringLiteral("ASSISTANCE");

// Stock of a purchase line, as every window counts it.
const char *const kStock = R"((qty + "free" - issues - "return"))";

// Row and column stay 0 for a message that concerns no grid cell; rows otherwise count from 1.
Refusal refusal(const QString &text, const QString &title, int row = 0, int col = 0)
{
    Refusal r;
    // Assigning through the base reference fills only the shared part. Callers set focusDate,
    // focusBill or focusTax on the result afterwards.
    static_cast<doccore::Refusal &>(r) = doccore::refusalAt(text, title, row, col);
    return r;
}

SaveResult refused(const Refusal &r) { return doccore::refused<SaveResult>(r); }

QString rowText(int row) { return QString::number(row); }

// The bill box's text as a bill number (a whole number), or nullopt.
std::optional<qint64> billNumber(const QString &text)
{
    bool ok = false;
    // " 412 " reads as 412; an empty text, "41.5" or a number beyond 64 bits clears ok.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// What a stored return takes back: the supplier's total (when its bill has a
// purchase type) and each line's quantity from its purchase line.
void undoStored(qint64 retno, const QSqlDatabase &d)
{
    // The sum is total plus tax, the same figure save added to the supplier, with a null column
    // counted as 0.
    QSqlQuery h = db::exec(QStringLiteral("select supname, billno, coalesce(totamt, 0) + coalesce(taxamt, 0) "
                                          "from purchretmain where retno = ?"),
                           {retno}, d);
    if (!h.next())
        return;
    const QVariant supname = h.value(0);
    const QVariant billno = h.value(1);
    const double sum = h.value(2).toDouble();
    // Mirrors the typed test in save: a bill with a null PurchaseType did not move the supplier's
    // total, so nothing is taken off it. The two tests must stay alike.
    const QVariant type = db::scalar(QStringLiteral("select PurchaseType from purmain where billno = ?"), {billno}, d);
    if (!type.isNull())
        db::exec(QStringLiteral("update supplier set \"return\" = coalesce(\"return\", 0) - ? where supname = ?"),
                 {sum, supname}, d);
    // The quantities go back by bill, code and batch, the same three values save used to find the
    // purchase line. A line with 5 returned, 3 of them by this return, goes back to 2.
    QSqlQuery l = db::exec(QStringLiteral("select billno, medcode, batch, coalesce(rqty, 0) from purchretgrid "
                                          "where retno = ? order by id"),
                           {retno}, d);
    while (l.next())
        db::exec(QStringLiteral("update purgrid set \"return\" = \"return\" - ? "
                                "where billno = ? and medcode = ? and batch = ?"),
                 {l.value(3), l.value(0), l.value(1), l.value(2)}, d);
    // The lines may go only now, since the loop above reads their quantities. The header is left
    // for remove to delete.
    db::exec(QStringLiteral("delete from purchretgrid where retno = ?"), {retno}, d);
}

} // namespace

qint64 nextReturnNumber(const QSqlDatabase &d)
{
    // The number is a proposal until save asks again inside its transaction and finds the same
    // one.
    return db::nextDocumentNumber(QStringLiteral("purchretmain"), QStringLiteral("retno"), d);
}

QStringList supplierBills(const QString &supname, const QSqlDatabase &d)
{
    QStringList out;
    // An empty supplier box has no bills to offer; save refuses an empty supplier name as well.
    if (supname.isEmpty())
        return out;
    QSqlQuery q = db::exec(QStringLiteral("select billno from purmain where supname = ?"), {supname}, d);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QList<BillLineStock> billLines(qint64 billno, const QSqlDatabase &d)
{
    QList<BillLineStock> out;
    // %1 takes the fixed stock expression, while the bill number stays a bound value. A line with
    // qty 10, free 2, issues 4 and return 3 has a stock of 5.
    QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, rate, %1, batch from purgrid where billno = ? order by id")
                               .arg(QLatin1String(kStock)),
                           {billno}, d);
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble(),
                    q.value(4).toString()});
    return out;
}

std::optional<double> lineStock(qint64 billno, const QString &medcode, const QString &batch, const QSqlDatabase &d)
{
    // A null stock becomes 0, so that nullopt is left to mean one thing: the bill has no such
    // medicine and batch. save picks its message by that difference.
    QSqlQuery q = db::exec(QStringLiteral("select coalesce(%1, 0) from purgrid where billno = ? and medcode = ? and batch = ?")
                               .arg(QLatin1String(kStock)),
                           {billno, medcode, batch}, d);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

QString reasonCode(const QString &typed)
{
    // " e " becomes E. A text other than the three letters, the empty one included, falls back to
    // P, so a reason never blocks a save.
    const QString t = typed.trimmed().toUpper();
    if (t == QLatin1String("S") || t == QLatin1String("P") || t == QLatin1String("E"))
        return t;
    return QStringLiteral("P");
}

// Returns the grid column of the first cell that is still wanting, or 99 when the row is complete.
// Column 2, the name, is not checked. The order and the column numbers match those of
// validateReturn, so a change to one belongs in the other.
int validateRow(const ReturnLine &l)
{
    if (l.medcode.trimmed().isEmpty())
        return 1;
    if (util::val(l.prate) == 0)
        return 3;
    if (util::val(l.pqty) == 0)
        return 4;
    if (l.batch.trimmed().isEmpty())
        return 5;
    if (util::val(l.rqty) == 0)
        return 6;
    if (util::val(l.amount) == 0)
        return 7;
    return 99;
}

std::optional<Refusal> validateReturn(const QList<ReturnLine> &lines)
{
    // Needs no database, so save runs it before opening its transaction. Lines are checked top to
    // bottom and cells left to right, and the first failure is the one reported.
    if (lines.isEmpty())
        return refusal(QStringLiteral("There is No Medcinie Returned. Please Verify. Can not Save"), kKt);
    for (int i = 0; i < lines.size(); ++i) {
        const ReturnLine &l = lines[i];
        const int row = i + 1;
        const QString n = rowText(row);
        if (l.medcode.trimmed().isEmpty())
            return refusal(QStringLiteral("The Medicine Code can not be Empty. Please Verify"), kAssistance, row, 1);
        if (util::val(l.prate) == 0)
            return refusal(QStringLiteral("The Purchase Rate in the ") + n + QStringLiteral(" Row is 0. Verify"),
                           kAssistance, row, 3);
        if (util::val(l.pqty) == 0)
            return refusal(QStringLiteral("The Purchase Quantity in the ") + n + QStringLiteral(" Row is 0. Verify"),
                           kAssistance, row, 4);
        if (l.batch.trimmed().isEmpty())
            return refusal(QStringLiteral("The Return Batch. in the ") + n + QStringLiteral(" Row is Empty. Verify"),
                           kAssistance, row, 5);
        // Only 0 is refused here; a quantity below 0 passes and is caught by save.
        if (util::val(l.rqty) == 0)
            return refusal(QStringLiteral("The Return Qty. in the ") + n + QStringLiteral(" Row is 0. Verify"),
                           kAssistance, row, 6);
        if (util::val(l.amount) == 0)
            return refusal(QStringLiteral("The Amount in the ") + n + QStringLiteral(" Row is 0. Verify"), kAssistance,
                           row, 7);
        // Pairs each numeric cell with its column, so that one loop can name the cell in the
        // message. The pointers refer to the line being checked and are used only within this
        // pass.
        const std::pair<int, const QString *> figures[] = {{3, &l.prate}, {4, &l.pqty}, {6, &l.rqty}, {7, &l.amount}};
        for (const auto &f : figures)
            if (util::isTooLarge(util::val(*f.second)))
                return refusal(QStringLiteral("The Value in the ") + n + QStringLiteral(" Row, Column ")
                                   + QString::number(f.first) + QStringLiteral(" is too large. Verify"),
                               kAssistance, row, f.first);
    }
    return std::nullopt;
}

namespace {
// debitsOf, the bill's lines with its stored returns read already (bought),
// each line counted in the line of its batch as it is debited.
QList<Debit> debitsFrom(doccore::SoldLines &bought, const QList<ReturnLine> &lines)
{
    // The result holds exactly one debit per line, in the same order. taxPastBounds and save rely
    // on that when they read debits[i] for line i.
    QList<Debit> out;
    for (const ReturnLine &l : lines) {
        const double rqty = util::val(l.rqty);
        const doccore::Pick p = doccore::pickLine(bought, 0, doccore::paidKey(l.medcode, l.batch), -1, 0, rqty);
        // When the bill has no line for this medicine and batch, the keyed rate is the only one
        // there is: 12.50 x 3 gives 37.50, with no bound applied. The entry is still added, so the
        // list stays as long as the lines.
        if (p.index < 0) {
            const double at = util::val(l.prate);
            out.append({at, util::roundTo(at * rqty, 2)});
            continue;
        }
        // The lines below it of the same line are held to what is left
        // once this one has taken all it may.
        doccore::SoldLine &b = bought[p.index];
        // The bound is read before countReturn books this line, because it must show what earlier
        // lines and returns left over.
        const doccore::Paise bound = doccore::boundOf(b, rqty);
        doccore::countReturn(b, rqty, bound);
        // The rate is the bill's, not the keyed one. At a rate of 10, 3 units come to 3000 paise;
        // with a bound of 2500 the debit is 25 rupees.
        out.append({b.rate, doccore::toRupees(std::min(doccore::toPaise(b.rate * rqty), bound))});
    }
    return out;
}

// The tax box against what the lines leave of their bounds (bought: the
// bill's lines with their stored returns).
std::optional<Refusal> taxPastBounds(const doccore::SoldLines &bought, const QList<ReturnLine> &lines,
                                     const QList<Debit> &debits, double tax)
{
    // Without tax there is nothing to judge: debitsFrom has already held the lines it found on the
    // bill to their bounds.
    if (tax <= 0)
        return std::nullopt;
    QList<doccore::ReturnedLine> returned;
    for (int i = 0; i < lines.size(); ++i) {
        doccore::ReturnedLine r;
        // All the lines carry the same return number, which marks them as one return; "new" cannot
        // equal a stored whole number.
        r.retno = QStringLiteral("new");
        r.key = doccore::paidKey(lines[i].medcode, lines[i].batch);
        r.qty = util::val(lines[i].rqty);
        r.amount = doccore::toPaise(debits[i].amount);
        // Each line carries the tax of the whole return, not a share of it; sharing it out is left
        // to judgeReturn.
        r.returnTax = doccore::toPaise(tax);
        returned << r;
    }
    // judgeReturn works on a copy, so that bought keeps the figures from before this return for
    // the wording below.
    doccore::SoldLines counted = bought;
    for (const doccore::ReturnFault &f : doccore::judgeReturn(counted, returned)) {
        // Only faults that come from the tax are reported here, since the message sends the user
        // to the tax box.
        if (!f.ofTax)
            continue;
        QStringList named;
        for (int k = 0; k < f.lines.size(); ++k) {
            // f.lines holds positions in the bill's lines, not in the return's, and f.linesTook
            // runs parallel to it. The medicine's name is therefore looked up among the return's
            // lines by key.
            const doccore::SoldLine &b = bought[f.lines[k]];
            QString name;
            for (const ReturnLine &l : lines)
                if (doccore::paidKey(l.medcode, l.batch) == b.key)
                    name = l.medname;
            named << doccore::lineInWords(b, name, QStringLiteral("Bill"), f.linesTook[k]);
        }
        // With an amount of 100, a tax part of 8 and a bound of 105, the message sets 108 against
        // 105. The tax it quotes is the whole figure of the box. All four texts go in with one arg
        // call, so a percent sign and digit inside a medicine name is not taken for a placeholder.
        Refusal r = refusal(QStringLiteral("The Debit of Rs. %1 with the Tax Amount of Rs. %2 is more than the Rs. %3 the "
                                           "Bill charged for the Returned Qty. of %4. Please Verify the Tax Amount")
                                .arg(util::amount(doccore::toRupees(f.amount + f.tax)), util::amount(tax),
                                     util::amount(doccore::toRupees(f.bound)), named.join(QStringLiteral("; "))),
                            kKt);
        r.focusTax = true;
        return r;
    }
    return std::nullopt;
}
} // namespace

QList<Debit> debitsOf(qint64 billno, const QList<ReturnLine> &lines, const QSqlDatabase &d)
{
    // A working copy in memory: debitsFrom counts the lines into it as it goes, and nothing is
    // written to the database.
    doccore::SoldLines bought = doccore::billWithReturns(billno, d);
    return debitsFrom(bought, lines);
}

std::optional<Refusal> overTaxDebit(qint64 billno, const QList<ReturnLine> &lines, double tax, const QSqlDatabase &d)
{
    if (tax <= 0)
        return std::nullopt;
    const doccore::SoldLines before = doccore::billWithReturns(billno, d);
    // Two states are needed: debitsFrom uses up the bounds in after, while the tax has to be
    // judged against the bill as it stood before these lines.
    doccore::SoldLines after = before;
    return taxPastBounds(before, lines, debitsFrom(after, lines), tax);
}

SaveResult save(const PurchaseReturn &ret, const QSqlDatabase &d)
{
    if (auto r = validateReturn(ret.lines))
        return refused(*r);
    const std::optional<QDate> date = util::parseDmy(ret.date.trimmed());
    if (!date) {
        Refusal r = refusal(QStringLiteral("Invalid Return Date. Please Verify"), kKt);
        r.focusDate = true;
        return refused(r);
    }
    const std::optional<qint64> billno = billNumber(ret.billno);
    // Shared by two cases, a bill box that holds no whole number and a bill that belongs to
    // another supplier.
    auto notTheSuppliers = [] {
        Refusal r = refusal(QStringLiteral("The Purchase Bill is not a Bill of the Supplier. Please Verify"), kKt);
        r.focusBill = true;
        return r;
    };
    if (!billno)
        return refused(notTheSuppliers());
    // Every line is booked against the bill it was picked from, and that is the return's bill.
    for (int i = 0; i < ret.lines.size(); ++i) {
        const QString &from = ret.lines[i].billno;
        // Compared as numbers, so "0412" and "412" are the same bill. A line that names no bill
        // passes and is booked against the return's bill.
        if (from.trimmed().isEmpty() || billNumber(from) == billno)
            continue;
        Refusal r = refusal(QStringLiteral("The Medicine in the ") + rowText(i + 1)
                                + QStringLiteral(" Row was picked from the Purchase Bill ") + from.trimmed()
                                + QStringLiteral(", not from ") + ret.billno.trimmed() + QStringLiteral(". Please Verify"),
                            kKt);
        r.focusBill = true;
        return refused(r);
    }
    // The inner try deals with a lost commit answer and with collisions. The outer one turns other
    // database errors into a failed result, including one raised while the inner handler looks for
    // the next number.
    try {
        SaveResult result;
        try {
            // The early returns below leave without a commit and rely on the transaction undoing
            // what was already updated.
            db::Transaction tx(d);
            // The number shown must still be free: another workstation may
            // have saved a return since the window read it.
            const qint64 next = nextReturnNumber(d);
            // If the window shows 57 and another workstation has stored 57 meanwhile, next is 58:
            // the caller gets Busy with 58 and nothing is written.
            if (next != ret.retno) {
                result.status = SaveResult::Busy;
                result.retno = next;
                return result;
            }
            // The supplier name may differ in case from the bill's. An empty name is refused
            // separately, as it would otherwise match a bill without a supplier.
            QSqlQuery bill = db::exec(QStringLiteral("select supname, PurchaseType from purmain where billno = ?"),
                                      {*billno}, d);
            if (!bill.next() || bill.value(0).toString().compare(ret.supname, Qt::CaseInsensitive) != 0
                || ret.supname.isEmpty())
                return refused(notTheSuppliers());
            // From here on the bill's own spelling is used, for the header as well as for finding
            // the supplier row.
            const QString supname = bill.value(0).toString();
            const bool typed = !bill.value(1).isNull();

            double total = 0;
            for (int i = 0; i < ret.lines.size(); ++i) {
                const ReturnLine &l = ret.lines[i];
                const int row = i + 1;
                const double rqty = util::val(l.rqty);
                // A negative quantity would meet the stock condition below and lower the returned
                // count, so it has to be stopped before the update.
                if (rqty < 0)
                    return refused(refusal(QStringLiteral("The Return Qty. in the ") + rowText(row)
                                               + QStringLiteral(" Row is below 0. Verify"),
                                           kAssistance, row, RColRQty));
                // The stock is taken out in place, and only while enough is
                // left: a sale of the same batch committed a moment ago counts.
                QSqlQuery up = db::exec(QStringLiteral("update purgrid set \"return\" = \"return\" + ?, pflag = 'true' "
                                                       "where billno = ? and medcode = ? and batch = ? and %1 >= ?")
                                            .arg(QLatin1String(kStock)),
                                        {rqty, *billno, l.medcode, l.batch, rqty}, d);
                if (up.numRowsAffected() != 1) {
                    // Read only to choose the wording: either the bill has no such line, or too
                    // little of it is left.
                    const std::optional<double> left = lineStock(*billno, l.medcode, l.batch, d);
                    if (!left)
                        return refused(refusal(QStringLiteral("The Medicine in the ") + rowText(row)
                                                   + QStringLiteral(" Row is not in the Purchase Bill. Verify"),
                                               kAssistance, row, RColCode));
                    return refused(refusal(QStringLiteral("Returning Qty. is Greater than Purchased Qty. Please Verify"),
                                           kKt, row, RColRQty));
                }
            }
            // What each line debits: the bill's rate, within what the bill
            // was paid for what goes back.
            const doccore::SoldLines paid = doccore::billWithReturns(*billno, d);
            doccore::SoldLines after = paid;
            const QList<Debit> debits = debitsFrom(after, ret.lines);
            // Rounded at each step so that binary fractions do not build up: 10.10 + 20.20 is kept
            // as 30.30, not 30.299999999999997.
            for (const Debit &b : debits)
                total = util::roundTo(total + b.amount, 2);
            const double tax = util::val(ret.tax);
            // Has to come before taxPastBounds, which lets a tax of 0 or less through without a
            // check.
            if (util::isTooLarge(tax) || tax < 0)
                return refused(refusal(QStringLiteral("The Tax Amount is not a valid Amount. Please Verify"), kKt));
            // Each line with its share of the tax debits no more than what
            // the units it sends back were paid, less what earlier returns took.
            if (auto r = taxPastBounds(paid, ret.lines, debits, tax))
                return refused(*r);
            const int mtd = util::mtd(*date);
            // Total and tax are stored apart; undoStored adds them up again when the return is
            // deleted.
            db::exec(QStringLiteral("insert into purchretmain (retno, logger, retdt, supname, billno, totamt, taxamt, mtd) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {ret.retno, ret.logger, util::isoDate(*date), supname, *billno, total, tax, mtd}, d);
            // A total of 25.00 with a tax of 1.25 raises the supplier's return total by 26.25.
            // undoStored subtracts under the same condition.
            if (typed) {
                QSqlQuery s = db::exec(QStringLiteral("update supplier set \"return\" = coalesce(\"return\", 0) + ? "
                                                      "where supname = ?"),
                                       {total + tax, supname}, d);
                // Exactly one supplier row must change. Otherwise the whole return is given up,
                // stock updates included.
                if (s.numRowsAffected() != 1)
                    return refused(refusal(QStringLiteral("Supplier does not exist. Please Verify"), kKt));
            }
            for (int i = 0; i < ret.lines.size(); ++i) {
                const ReturnLine &l = ret.lines[i];
                // Rate and amount are those of the debit, not those keyed, so the lines add up to
                // the header's total. The amount can be less than rate x quantity where the bound
                // cut it.
                db::exec(QStringLiteral("insert into purchretgrid (retno, medcode, medname, prate, pqty, batch, rqty, "
                                        "amount, reson, mtd, billno) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {ret.retno, l.medcode, l.medname, debits[i].rate, util::val(l.pqty), l.batch,
                          util::val(l.rqty), debits[i].amount, reasonCode(l.reason), mtd, *billno},
                         d);
            }
            tx.commit();
        } catch (const db::DbError &e) {
            // The commit may or may not have taken effect. The result is filled in as for a
            // success, number included, and goes to doccore::untold together with the error.
            if (e.isOutcomeUnknown()) {
                result.status = SaveResult::Saved;
                result.retno = ret.retno;
                return doccore::untold(e, result);
            }
            // An error that is not a collision goes on to the outer handler.
            if (!doccore::collided(e))
                throw;
            // After the busy wait nothing more is read (0: the window keeps
            // its number); after a number taken, the next free one.
            result.status = SaveResult::Busy;
            // The transaction object is already gone at this point, since leaving the inner try
            // destroyed it, so this lookup runs outside it.
            result.retno = doccore::nextNumberAfter(e, QStringLiteral("purchretmain"), QStringLiteral("retno"), d);
            return result;
        }
        result.status = SaveResult::Saved;
        result.retno = ret.retno;
        return result;
    } catch (const db::DbError &e) {
        return doccore::failed<SaveResult>(e);
    }
}

std::optional<PurchaseReturn> load(qint64 retno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select logger, retdt, supname, billno, totamt, taxamt from purchretmain "
                                          "where retno = ?"),
                           {retno}, d);
    if (!h.next())
        return std::nullopt;
    PurchaseReturn r;
    doccore::Fingerprinter fp;
    // The fingerprint takes the raw column values, not the formatted texts, so a change that
    // rounding would hide still shows. The number goes in first, which sets apart two returns with
    // equal contents.
    fp << retno;
    // The count must match the columns selected above, as must the 8 for the lines below; a column
    // left out would let its changes go unnoticed.
    for (int i = 0; i < 6; ++i)
        fp << h.value(i);
    r.retno = retno;
    r.logger = h.value(0).toString();
    const QDate date = QDate::fromString(h.value(1).toString(), Qt::ISODate);
    // A stored date that cannot be read as ISO is shown just as it is stored.
    r.date = date.isValid() ? util::dmy(date) : h.value(1).toString();
    r.supname = h.value(2).toString();
    r.billno = h.value(3).toString();
    r.total = util::amount(h.value(4).toDouble());
    r.tax = util::amount(h.value(5).toDouble());
    QSqlQuery l = db::exec(QStringLiteral("select medcode, medname, prate, pqty, batch, rqty, amount, reson "
                                          "from purchretgrid where retno = ? order by id"),
                           {retno}, d);
    while (l.next()) {
        // The values are matched to the fields of ReturnLine by position, so the order of the
        // select matters.
        r.lines.append({l.value(0).toString(), l.value(1).toString(), util::amount(l.value(2).toDouble()),
                        util::whole(l.value(3).toDouble()), l.value(4).toString(), util::whole(l.value(5).toDouble()),
                        util::amount(l.value(6).toDouble()), l.value(7).toString()});
        for (int i = 0; i < 8; ++i)
            fp << l.value(i);
    }
    r.fingerprint = fp.result();
    return r;
}

doccore::Fingerprint storedFingerprint(qint64 retno, const QSqlDatabase &d)
{
    const std::optional<PurchaseReturn> r = load(retno, d);
    // An empty fingerprint stands for a return that is not stored.
    return r ? r->fingerprint : doccore::Fingerprint();
}

// Describes where the saved returns are found instead of reading them. It passes the connection's
// name, not the connection itself, and casts the numeric key to text for display.
ui::ReadAsShown storedReturnRows(const QSqlDatabase &d)
{
    // The number is the key and its own text.
    return {QStringLiteral("purchretmain"), QStringLiteral("retno"), QStringLiteral("cast(retno as text)"), QString(),
            true, d.connectionName()};
}

RemoveResult remove(qint64 retno, const QString &logger, const QSqlDatabase &d)
{
    // The empty fingerprint means there is no shown return to compare with, so the number alone
    // decides.
    return remove(retno, doccore::Fingerprint(), logger, d);
}

RemoveResult remove(qint64 retno, const doccore::Fingerprint &shown, const QString &logger, const QSqlDatabase &d)
{
    RemoveResult r;
    try {
        db::Transaction tx(d);
        // Only the return the window shows is deleted: not one deleted on
        // another workstation since, or another stored under its number
        // meanwhile; one named by its number alone is the one stored under it now.
        if (auto stale = doccore::notAsNamed<RemoveResult>(storedFingerprint(retno, d), shown))
            return *stale;
        // Still needed after the comparison above, because a deletion by number alone has no
        // fingerprint that could reveal a missing return.
        if (!db::exists(QStringLiteral("select 1 from purchretmain where retno = ?"), {retno}, d)) {
            r.status = RemoveResult::NotFound;
            return r;
        }
        // Must run before the header is deleted: it reads the supplier, the bill and the sum from
        // that row, and without them it would return having undone nothing.
        undoStored(retno, d);
        // Logged ahead of the commit, on the same connection as the deletion.
        db::logDeletion(QStringLiteral("PURR"), QString::number(retno), logger, QDateTime::currentDateTime(), d);
        db::exec(QStringLiteral("delete from purchretmain where retno = ?"), {retno}, d);
        tx.commit();
        r.status = RemoveResult::Removed;
    } catch (const db::DbError &e) {
        return doccore::failed<RemoveResult>(e);
    }
    return r;
}

} // namespace stock
