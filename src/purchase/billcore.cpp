#include "purchase/billcore.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

#include "data/textutil.h"
#include "masters/masterdata.h"

namespace purchase {

namespace {
const QString kTitleInvalid = QStringLiteral("Invalid Operation");
const QString kTitleAssistance = QStringLiteral("ASSISTANCE");
const QString kTitleKh = QStringLiteral("KELTO-TARVELHA");

QString batchKey(const QString &medcode, const QString &batch)
{
    return medcode.trimmed().toLower() + QChar(0x1f) + batch.trimmed().toLower();
}

// Changes a supplier's billed total in place: a bill's save adds its stored
// ntotamt (rounded to the rupee by the windows that round it), its update and
// delete take the same amount off.
void changeSupplierTotal(const QString &supname, double amount, const QSqlDatabase &d)
{
    db::exec(QStringLiteral("update supplier set recpts = recpts + ? where supname = ?"), {amount, supname}, d);
}

// When an update carries a line's counters to a line whose batch code was
// changed, the sale, sales-return and purchase-return lines that point to the
// old batch of this bill follow it, so that a later deletion or return of
// theirs still finds its purchase line.
void repointBatch(qint64 billno, const QString &medcode, const QString &oldBatch, const QString &newBatch,
                  const QSqlDatabase &d)
{
    if (oldBatch.trimmed().compare(newBatch.trimmed(), Qt::CaseInsensitive) == 0)
        return;
    const QString bill = QString::number(billno);
    const QString oldPointer = oldBatch + QLatin1Char(',') + bill;
    const QString newPointer = newBatch + QLatin1Char(',') + bill;
    db::exec(QStringLiteral("update salegrid set batch = ?, sbatch = ? where medcode = ? and batch = ?"),
             {newPointer, newBatch, medcode, oldPointer}, d);
    db::exec(QStringLiteral("update saleretgrid set batch = ? where medcode = ? and batch = ?"),
             {newPointer, medcode, oldPointer}, d);
    db::exec(QStringLiteral("update purchretgrid set batch = ? where billno = ? and medcode = ? and batch = ?"),
             {newBatch, billno, medcode, oldBatch}, d);
}

// What the save of a stored bill added to its supplier's billed total.
double addedBySave(const QVariant &billform, const QVariant &ntotamt)
{
    return Variant::ofForm(billform.toString()).supplierAmount(ntotamt.toDouble());
}

// The purgrid column that column 11 of the grid is stored in.
QString col11Column(const Variant &variant)
{
    return variant.col11IsWholesaleRate ? QStringLiteral("worate") : QStringLiteral("excise");
}
} // namespace

namespace {
// The name of a numeric cell in the line checks' messages.
QString cellName(int c, const Variant &variant)
{
    switch (c) {
    case ColRate: return QStringLiteral("Purchase Rate");
    case ColQty: return QStringLiteral("Purchase Quantity");
    case ColFree: return QStringLiteral("Free Quantity");
    case ColCst: return QStringLiteral("CST");
    case ColJst: return QStringLiteral("JST");
    case ColVat: return QStringLiteral("Vat");
    case ColAmount: return QStringLiteral("Amount Inclusive Tax");
    case ColMrp: return QStringLiteral("Retail Selling Price");
    case ColExcise: return variant.col11IsWholesaleRate ? QStringLiteral("W/S Rate") : QStringLiteral("Excise");
    case ColDiscount: return QStringLiteral("Discount");
    case ColVatAmt: return QStringLiteral("Vat Amount");
    case ColFreeVatAmt: return QStringLiteral("Free Vat Amount");
    default: return QStringLiteral("Value");
    }
}

// The first numeric cell of a line that no purchase can hold: beyond the
// largest typed value, or below 0 where a negative figure would make stock
// or money out of nothing (the rate, quantities, amount and retail price,
// and the CST, JST, VAT and discount percentages and the excise or W/S rate,
// which move the bill's total and its supplier's). The column, and true when
// it is below 0.
std::optional<std::pair<int, bool>> outOfRangeCell(const BillLine &l)
{
    for (int c = ColRate; c <= ColFreeVatAmt; ++c) {
        const double v = l.num(c);
        if (util::isTooLarge(v))
            return std::make_pair(c, false);
        const bool mustNotBeNegative = c == ColRate || c == ColQty || c == ColFree || c == ColCst || c == ColJst
                                       || c == ColVat || c == ColAmount || c == ColMrp || c == ColExcise
                                       || c == ColDiscount;
        if (mustNotBeNegative && v < 0)
            return std::make_pair(c, true);
    }
    return std::nullopt;
}
} // namespace

// ---------------------------------------------------------------- variants

Variant Variant::excise() { return Variant(); }

Variant Variant::wholesaleRate()
{
    Variant v;
    v.kind = Kind::WholesaleRate;
    v.form = QStringLiteral("purchbill2");
    v.col11IsWholesaleRate = true;
    v.purepMrpColumn = ColCst; // the print copy's mrp holds the CST cell on this bill
    v.roundsSupplierTotal = true;
    return v;
}

Variant Variant::withoutExcise()
{
    Variant v;
    v.kind = Kind::WithoutExcise;
    v.form = QStringLiteral("purbill3");
    v.roundsSupplierTotal = true;
    return v;
}

Variant Variant::ofForm(const QString &form)
{
    switch (doccore::billKindOf(form)) {
    case Kind::WholesaleRate: return wholesaleRate();
    case Kind::WithoutExcise: return withoutExcise();
    case Kind::Excise: break;
    }
    return excise();
}

double Variant::supplierAmount(double ntotamt) const { return roundsSupplierTotal ? roundHalfEven(ntotamt) : ntotamt; }

// ---------------------------------------------------------------- arithmetic

double lineAmount(double rate, double qty, double cstPct, double jstPct, const Variant &variant)
{
    double a = rate * qty;
    a = a + a * cstPct / 100.0;
    if (variant.kind == Variant::Kind::WithoutExcise)
        a = a + rate * jstPct / 100.0;
    else
        a = a + rate * qty * jstPct / 100.0;
    return a;
}

double vatAmount(double vatPct, double price, double qty) { return vatPct * price / 100.0 * qty; }

double vatOnRate(const BillLine &line, bool freeQty, const Variant &variant)
{
    const double q = line.num(freeQty ? ColFree : ColQty);
    if (variant.kind == Variant::Kind::WholesaleRate) {
        const double off = line.num(ColAmount) * line.num(ColDiscount) / 100.0;
        return line.num(ColVat) * (q * line.num(ColRate) - off) / 100.0;
    }
    return vatAmount(line.num(ColVat), line.num(ColRate), q);
}

double vatOnRetail(const BillLine &line, bool freeQty)
{
    return vatAmount(line.num(ColVat), line.num(ColMrp), line.num(freeQty ? ColFree : ColQty));
}

FooterTotals footerTotals(const QList<BillLine> &lines, const Variant &variant)
{
    FooterTotals t;
    for (const BillLine &l : lines) {
        const double excise = l.num(ColExcise) * l.num(ColQty);
        const double discount =
            doccore::billLineDiscount(variant.kind, l.num(ColAmount), l.num(ColQty), l.num(ColExcise), l.num(ColDiscount));
        t.total = util::val(util::amount(t.total + l.num(ColAmount)));
        if (variant.kind != Variant::Kind::WholesaleRate)
            t.excise = util::val(util::amount(t.excise + excise));
        t.vat = util::val(util::amount(t.vat + l.num(ColVatAmt) + l.num(ColFreeVatAmt)));
        t.discount = util::val(util::amount(discount + t.discount));
    }
    return t;
}

double grossTotal(const Footer &f, const Variant &variant) { return doccore::billGross(f, variant.kind); }

double netTotal(const Footer &f, const Variant &variant) { return doccore::billNet(f, variant.kind); }

Totals loadedTotals(double storedTax, const Footer &f, const Variant &variant)
{
    Totals t;
    if (variant.kind != Variant::Kind::Excise) {
        t.gross = variant.kind == Variant::Kind::WholesaleRate ? f.addOther + f.total + f.vat
                                                                : f.taxAmount + f.total + f.vat + f.addOther;
        t.net = t.gross - f.discount - f.lessOther;
        return t;
    }
    if (storedTax != 0) {
        t.gross = f.total * f.taxPct / 100.0 + f.total + f.vat;
        t.net = t.gross - f.discount;
    } else {
        t.gross = f.total + f.vat + f.excise + f.addOther;
        t.net = t.gross - f.discount - f.lessOther;
    }
    return t;
}

double roundHalfEven(double v) { return doccore::roundRupeeHalfEven(v); }

// ---------------------------------------------------------------- checks

int firstMissingColumn(const BillLine &line)
{
    if (line.text(ColCode).trimmed().isEmpty())
        return 1;
    for (int c : {int(ColRate), int(ColQty), int(ColAmount), int(ColMrp)})
        if (line.num(c) == 0)
            return c;
    if (line.text(ColExpiry).trimmed().isEmpty())
        return 16;
    return 99;
}

Refusal finishedLineFault(int missingColumn)
{
    Refusal r;
    r.title = kTitleKh;
    r.icon = ui::Icon::Critical;
    switch (missingColumn) {
    case 1: r.text = QStringLiteral("Error in Medicine Code"); r.col = ColName; break;
    case 3: r.text = QStringLiteral("Error in Medicine Rate"); r.col = ColRate; break;
    case 4: r.text = QStringLiteral("Error in Medicine Qty."); r.col = ColQty; break;
    case 9: r.text = QStringLiteral("Error in Amount Inclusive Tax"); r.col = ColAmount; break;
    case 10: r.text = QStringLiteral("Error in Medicine MRP"); r.col = ColMrp; break;
    default: r.col = missingColumn; break;
    }
    return r;
}

std::optional<Refusal> checkLines(const QList<BillLine> &lines, const Variant &variant)
{
    if (lines.isEmpty()) {
        Refusal r;
        r.text = QStringLiteral("There is No Medicine Purchase. Please Verify. Can not Save");
        r.title = kTitleKh;
        return r;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const BillLine &l = lines[i];
        const QString n = QString::number(i + 1);
        Refusal r;
        r.title = kTitleAssistance;
        r.row = i + 1;
        if (l.text(ColCode).trimmed().isEmpty()) {
            r.col = ColCode;
            r.text = QStringLiteral("The Medicine Code can not be Empty. Please Verify");
        } else if (l.num(ColRate) == 0) {
            r.col = ColRate;
            r.text = QStringLiteral("The Purchase Rate in the ") + n + QStringLiteral(" Row is 0. Verify");
        } else if (l.num(ColQty) == 0) {
            r.col = ColQty;
            r.text = QStringLiteral("The Purchase Quantity in the ") + n + QStringLiteral(" Row is 0. Verify");
        } else if (l.num(ColAmount) == 0) {
            r.col = ColAmount;
            r.text = QStringLiteral("The Amount Inclusive Tax in the ") + n + QStringLiteral(" Row is 0. Verify");
        } else if (l.num(ColMrp) == 0) {
            r.col = ColMrp;
            r.text = QStringLiteral("The Retail Selling Price in the ") + n + QStringLiteral(" Row is 0. Verify");
        } else if (l.text(ColBatch).trimmed().isEmpty()) {
            r.col = ColBatch;
            r.text = QStringLiteral("The Batch in the ") + n + QStringLiteral(" Row is Empty. Verify");
        } else if (l.text(ColExpiry).trimmed().isEmpty()) {
            r.col = ColExpiry;
            r.text = QStringLiteral("The Expiry in the ") + n + QStringLiteral(" Row is Empty. Verify");
        } else if (const auto bad = outOfRangeCell(l)) {
            r.col = bad->first;
            r.text = QStringLiteral("The ") + cellName(bad->first, variant) + QStringLiteral(" in the ") + n + QStringLiteral(" Row ")
                     + (bad->second ? QStringLiteral("is below 0") : QStringLiteral("is too large")) + QStringLiteral(". Verify");
        } else {
            continue;
        }
        return r;
    }
    return std::nullopt;
}

std::optional<Refusal> checkFooter(const BillHeader &h, const Variant &variant)
{
    // The boxes in the order the footer is walked (the wholesale-rate bill
    // stores neither tax nor excise, and its added amount is its Text1(2)).
    const struct {
        FooterBox box;
        double value;
        const char *caption;
    } boxes[] = {
        {BoxVatAmount, h.vatamount, "Vat Amount"},
        {BoxExcise, h.exeduty, "Exices Duty"},
        {BoxTax, h.tax, variant.kind == Variant::Kind::WithoutExcise ? "Tax" : "Tax(%)"},
        {BoxAddOther, h.aotheramt, "Add:Other Amt"},
        {BoxLessOther, h.lotheramt, "Less:Other Amt"},
        {BoxDiscount, h.discount, "Discount"},
    };
    for (const auto &b : boxes)
        if (b.value < 0)
            return doccore::refusalAt(QStringLiteral("The ") + QLatin1String(b.caption) + QStringLiteral(" is below 0. Verify"),
                                      kTitleAssistance, 0, b.box);
    return std::nullopt;
}

std::optional<Refusal> checkAgainstDatabase(const Bill &bill, QStringList *medcodes, const QSqlDatabase &d,
                                            QString *supname)
{
    if (!bill.header.date.isValid()) {
        // A bill without a date would be lost to every date-range query.
        Refusal r;
        r.text = QStringLiteral("Invalid date");
        r.icon = ui::Icon::None;
        return r;
    }
    const QVariant storedSupplier =
        db::scalar(QStringLiteral("select supname from supplier where supname = ?"), {bill.header.supname}, d);
    if (storedSupplier.isNull()) {
        Refusal r;
        r.text = QStringLiteral("No Supplier Introduced. Please Verify");
        r.title = kTitleKh;
        return r;
    }
    QStringList codes;
    QHash<QString, int> seen;
    for (int i = 0; i < bill.lines.size(); ++i) {
        const BillLine &l = bill.lines[i];
        const QString code = masters::ProductTable::codeOfName(l.text(ColName), d);
        if (code.isEmpty() || l.text(ColName).trimmed().isEmpty()) {
            Refusal r;
            r.text = QStringLiteral("Invalid medicine code");
            r.title = kTitleKh;
            r.row = i + 1;
            r.col = ColName;
            return r;
        }
        const QString key = batchKey(code, l.text(ColBatch));
        if (seen.contains(key)) {
            Refusal r;
            r.text = QStringLiteral("Duplicate Batch for ") + l.text(ColName);
            r.title = kTitleKh;
            r.row = i + 1;
            r.col = ColBatch;
            return r;
        }
        seen.insert(key, i);
        codes << code;
    }
    if (medcodes)
        *medcodes = codes;
    if (supname)
        *supname = storedSupplier.toString();
    return std::nullopt;
}

// ---------------------------------------------------------------- storage

qint64 nextBillNumber(const QSqlDatabase &d) { return db::nextDocumentNumber(QStringLiteral("purmain"), QStringLiteral("billno"), d); }

namespace {

// Writes header, supplier total, lines and the purep copy of a bill under
// bill.header.billno. Returns the ids of the new purgrid rows in line order.
QList<qint64> writeBill(const Bill &bill, const QStringList &codes, const Variant &variant, const QSqlDatabase &d)
{
    const BillHeader &h = bill.header;
    const int mtd = util::mtd(h.date);
    db::exec(QStringLiteral("insert into purmain (billno, logger, purdate, supname, PurchaseType, totamt, discount, tax, "
                            "vatamount, exeduty, refno, lotheramt, aotheramt, ntotamt, mtd, billform) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {h.billno, h.logger, util::isoDate(h.date), h.supname, h.purchaseType, h.totamt, h.discount, h.tax,
              h.vatamount, h.exeduty, h.refno, h.lotheramt, h.aotheramt, h.ntotamt, mtd, variant.form},
             d);
    changeSupplierTotal(h.supname, variant.supplierAmount(h.ntotamt), d);

    const QString lineSql =
        QStringLiteral("insert into purgrid (billno, medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, "
                       "mrp, %1, discountper, mftr, freevatamt, batch, expiry, mtd, etd) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(col11Column(variant));
    QList<qint64> ids;
    for (int i = 0; i < bill.lines.size(); ++i) {
        const BillLine &l = bill.lines[i];
        const auto etd = util::etdFromExpiry(l.text(ColExpiry));
        ids << db::insertReturningId(lineSql,
                               {h.billno, codes.value(i), l.text(ColName), l.num(ColRate), l.num(ColQty), l.num(ColFree),
                                l.num(ColCst), l.num(ColJst), l.num(ColVat), l.num(ColAmount), l.num(ColMrp),
                                l.num(ColExcise), l.num(ColDiscount), l.num(ColVatAmt), l.num(ColFreeVatAmt),
                                l.text(ColBatch), l.text(ColExpiry), mtd, etd ? QVariant(*etd) : QVariant()},
                               d);
    }

    db::exec(QStringLiteral("delete from purep"), {}, d);
    const QString billnoText = QString::number(h.billno);
    for (const BillLine &l : bill.lines) {
        db::exec(QStringLiteral("insert into purep (supname, refno, billno, medname, rate, qty, \"free\", mrp, jst, "
                                "\"others\", amount, batch, expdt) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {h.supname, h.refno, billnoText, l.text(ColName), l.text(ColRate), l.text(ColQty), l.text(ColFree),
                  l.text(variant.purepMrpColumn), l.text(ColJst), l.text(ColVat), l.text(ColAmount), l.text(ColBatch),
                  l.text(ColExpiry)},
                 d);
    }
    return ids;
}

SaveResult failed(const db::DbError &error) { return doccore::failed<SaveResult>(error); }
SaveResult refused(const Refusal &ref) { return doccore::refused<SaveResult>(ref); }

SaveResult savedAs(qint64 billno, const BillFingerprint &fingerprint)
{
    SaveResult r;
    r.status = SaveResult::Saved;
    r.billno = billno;
    r.fingerprint = fingerprint;
    return r;
}

// Busy, nothing written: another workstation met.
SaveResult metAnotherWorkstation(const db::DbError &met, const QSqlDatabase &d)
{
    SaveResult r;
    r.status = SaveResult::Busy;
    r.billno = doccore::nextNumberAfter(met, QStringLiteral("purmain"), QStringLiteral("billno"), d);
    return r;
}

// The answer to a bill number that names no stored bill (DELETE's words).
Refusal noSuchBill()
{
    Refusal r;
    r.text = QStringLiteral("Purchase bill does not exist");
    r.icon = ui::Icon::None;
    return r;
}

// The checks a save and an update make before they write: the lines, then
// the database (the medicine codes of the lines come back in codes, and the
// supplier takes the name as the master spells it).
std::optional<Refusal> checkBeforeWriting(Bill &bill, const Variant &variant, QStringList *codes,
                                          const QSqlDatabase &d)
{
    if (auto ref = checkLines(bill.lines, variant))
        return ref;
    const BillHeader &h = bill.header;
    for (double v : {h.totamt, h.discount, h.tax, h.vatamount, h.exeduty, h.lotheramt, h.aotheramt, h.ntotamt})
        if (util::isTooLarge(v)) {
            Refusal r;
            r.text = QStringLiteral("The Amounts of the Bill are too large. Verify");
            r.title = kTitleKh;
            return r;
        }
    if (auto ref = checkFooter(h, variant))
        return ref;
    return checkAgainstDatabase(bill, codes, d, &bill.header.supname);
}

// The faults of the bill's purchase returns against the bill as stored
// now, each by its return and its bill line.
QList<doccore::ReturnFault> returnFaults(qint64 billno, const QSqlDatabase &d)
{
    return doccore::judgeReturns(doccore::billBought(billno, d), doccore::billReturns(billno, d));
}

// The refusal of an update that leaves a return above the bound of its
// line (or its tax above what its lines leave): the lines as the bill would
// stand, what each would be paid, and what the returns before it took.
Refusal returnsPastBill(const doccore::ReturnFault &f, const QSqlDatabase &d, qint64 billno)
{
    const doccore::SoldLines bought = doccore::billBought(billno, d);
    const QList<int> lines = f.ofTax ? f.lines : QList<int>{f.line};
    QStringList named;
    for (int k = 0; k < lines.size(); ++k) {
        const doccore::SoldLine &l = bought.value(lines[k]);
        const QString medname = db::scalar(QStringLiteral("select medname from purgrid where id = ?"), {l.id}, d).toString();
        named << doccore::lineInWords(l, medname, QStringLiteral("Bill"), f.ofTax ? f.linesTook.value(k) : f.tookBefore);
    }
    Refusal r;
    r.text = QStringLiteral("The Debit of Rs. %1 of the Purchase Return No. %2 is more than the Rs. %3 the Bill would "
                            "charge for the Returned Qty. of %4. Can not Update")
                 .arg(util::amount(doccore::toRupees(f.amount + f.tax)), f.retno, util::amount(doccore::toRupees(f.bound)),
                      named.join(QStringLiteral("; ")));
    r.title = kTitleInvalid;
    return r;
}

} // namespace

SaveResult saveNew(Bill &bill, const Variant &variant, const QSqlDatabase &d)
{
    try {
        QStringList codes;
        if (auto ref = checkBeforeWriting(bill, variant, &codes, d))
            return refused(*ref);
        BillFingerprint fingerprint;
        try {
            db::Transaction tx(d);
            bill.header.billno = nextBillNumber(d);
            writeBill(bill, codes, variant, d);
            fingerprint = storedFingerprint(bill.header.billno, variant, d);
            tx.commit();
        } catch (const db::DbError &e) {
            if (e.isOutcomeUnknown())
                return doccore::untold(e, savedAs(bill.header.billno, fingerprint));
            if (!doccore::collided(e))
                throw;
            return metAnotherWorkstation(e, d);
        }
        return savedAs(bill.header.billno, fingerprint);
    } catch (const db::DbError &e) {
        return failed(e);
    }
}

bool isFlagged(const QVariant &pflag) { return pflag.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

int flaggedLineCount(qint64 billno, const QSqlDatabase &d)
{
    // A line is flagged once a sale, a purchase return or a payment has set
    // its pflag to "true"; a line stored without a flag, or with "false" by
    // another bill window, is not.
    return db::scalar(QStringLiteral("select count(*) from purgrid where billno = ? and lower(trim(pflag)) = 'true'"),
                      {billno}, d)
        .toInt();
}

QString numberTakenText(qint64 taken)
{
    return QStringLiteral("Purchase Bill No. %1 was Saved on another Workstation meanwhile. "
                          "SAVE stores this Bill under the next No.")
        .arg(taken);
}

std::optional<SaveResult> changedSinceLoaded(qint64 billno, const BillFingerprint &loaded, const Variant &variant,
                                             const QSqlDatabase &d)
{
    const BillFingerprint stored = storedFingerprint(billno, variant, d);
    // The window shows no stored bill under the number: its bill is a new
    // one, typed while the number was free. A bill stored there since is
    // another workstation's new bill, not one this window showed: the typed
    // bill is to be saved under the next number, and theirs stays as it is.
    if (loaded.isEmpty() && !stored.isEmpty()) {
        SaveResult r = doccore::busy<SaveResult>();
        r.taken = billno;
        r.billno = nextBillNumber(d);
        return r;
    }
    if (doccore::changedSinceShown(stored, loaded)) {
        SaveResult r = doccore::changedElsewhere<SaveResult>();
        r.billno = billno;
        return r;
    }
    // The bill this window deleted itself is gone: there is none to replace.
    if (loaded == doccore::deletedHere())
        return refused(noSuchBill());
    return std::nullopt;
}

SaveResult update(Bill &bill, const BillFingerprint &loaded, const Variant &variant, const QSqlDatabase &d)
{
    try {
        QStringList codes;
        if (auto ref = checkBeforeWriting(bill, variant, &codes, d))
            return refused(*ref);

        const qint64 n = bill.header.billno;
        db::Transaction tx(d);
        // Another workstation may have stored, changed or deleted the bill
        // since it was loaded here: what is stored now is not replaced unseen.
        if (auto stale = changedSinceLoaded(n, loaded, variant, d))
            return *stale;
        // The bill's purchase returns as they stand against the stored bill:
        // returns stored before the bill's charge was reckoned as it is now
        // may pass it already, and an update that leaves them no further
        // above it than they were is not refused for them.
        const QList<doccore::ReturnFault> faultsBefore = returnFaults(n, d);
        // A bill paid in part or in full keeps a net total that covers its payments.
        const double paid =
            db::scalar(QStringLiteral("select coalesce(sum(amount), 0) from payments where PurchaseBill = ?"), {n}, d)
                .toDouble();
        if (paid > 0 && roundHalfEven(bill.header.ntotamt) < paid - 0.005) {
            Refusal r;
            r.text = QStringLiteral("The Net Amount of the Bill can not be less than the Amount Paid against it (")
                     + util::amount(paid) + QStringLiteral("). Can not Update");
            r.title = kTitleInvalid;
            return refused(r);
        }

        struct Old {
            QString medcode, medname, batch;
            double issues = 0, ret = 0;
            QVariant pflag;
            bool used = false;
        };
        QList<Old> old;
        {
            QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, batch, issues, \"return\", pflag from purgrid "
                                                  "where billno = ? order by id"),
                                   {n}, d);
            while (q.next()) {
                Old o;
                o.medcode = q.value(0).toString();
                o.medname = q.value(1).toString();
                o.batch = q.value(2).toString();
                o.issues = q.value(3).toDouble();
                o.ret = q.value(4).toDouble();
                o.pflag = q.value(5);
                old << o;
            }
        }
        // The stored bill comes off the supplier it was added to, by the amount it added.
        bool wasTyped = false;
        {
            QSqlQuery q = db::exec(QStringLiteral("select supname, ntotamt, billform, PurchaseType from purmain "
                                                  "where billno = ?"),
                                   {n}, d);
            if (q.next()) {
                changeSupplierTotal(q.value(0).toString(), -addedBySave(q.value(2), q.value(1)), d);
                wasTyped = !q.value(3).isNull();
            }
        }
        // The returns against a bill count in its suppliers' returned totals
        // only while the bill has a purchase type: a type given or taken
        // away moves them in or out, so that deleting a return later takes
        // off what its save added.
        if (wasTyped != !bill.header.purchaseType.isNull()) {
            QSqlQuery r = db::exec(QStringLiteral("select supname, sum(coalesce(totamt, 0) + coalesce(taxamt, 0)) "
                                                  "from purchretmain where billno = ? group by supname"),
                                   {n}, d);
            QList<std::pair<QString, double>> returned;
            while (r.next())
                returned.append({r.value(0).toString(), r.value(1).toDouble()});
            for (const auto &[supname, sum] : returned)
                db::exec(QStringLiteral("update supplier set \"return\" = coalesce(\"return\", 0) + ? where supname = ?"),
                         {wasTyped ? -sum : sum, supname}, d);
        }
        db::exec(QStringLiteral("delete from purmain where billno = ?"), {n}, d);
        db::exec(QStringLiteral("delete from purgrid where billno = ?"), {n}, d);

        const QList<qint64> ids = writeBill(bill, codes, variant, d);

        // Which old line's counters go onto which new line: the same medicine
        // and batch first, then a changed batch of the same medicine.
        QList<int> carriedFrom(bill.lines.size(), -1);
        for (int i = 0; i < bill.lines.size(); ++i) {
            const QString key = batchKey(codes[i], bill.lines[i].text(ColBatch));
            for (int j = 0; j < old.size(); ++j) {
                if (!old[j].used && batchKey(old[j].medcode, old[j].batch) == key) {
                    old[j].used = true;
                    carriedFrom[i] = j;
                    break;
                }
            }
        }
        for (int j = 0; j < old.size(); ++j) {
            Old &o = old[j];
            const bool counts = o.issues != 0 || o.ret != 0 || isFlagged(o.pflag);
            if (o.used || !counts)
                continue;
            for (int i = 0; i < bill.lines.size(); ++i) {
                if (carriedFrom[i] < 0 && codes[i].compare(o.medcode, Qt::CaseInsensitive) == 0) {
                    carriedFrom[i] = j;
                    o.used = true;
                    break;
                }
            }
        }
        for (const Old &o : old) {
            if (!o.used && (o.issues != 0 || o.ret != 0)) {
                Refusal r;
                r.text = QStringLiteral("Sales Exits for ") + o.medname
                         + QStringLiteral(", cannot remove it from the Purchase Details");
                r.title = kTitleInvalid;
                return refused(r);
            }
        }
        for (int i = 0; i < bill.lines.size(); ++i) {
            if (carriedFrom[i] < 0)
                continue;
            const Old &o = old[carriedFrom[i]];
            const BillLine &l = bill.lines[i];
            if (l.num(ColQty) + l.num(ColFree) - o.issues - o.ret < -1e-9) {
                Refusal r;
                r.text = QStringLiteral("The Quantity of ") + l.text(ColName)
                         + QStringLiteral(" is less than the Quantity sold or returned. Can not Update");
                r.title = kTitleInvalid;
                r.row = i + 1;
                r.col = ColQty;
                return refused(r);
            }
            db::exec(QStringLiteral("update purgrid set issues = ?, \"return\" = ?, pflag = ? where id = ?"),
                     {o.issues, o.ret, o.pflag, ids[i]}, d);
            repointBatch(n, codes[i], o.batch, l.text(ColBatch), d);
        }
        // The bill's purchase returns stay within what the bill, as it now
        // stands, was paid for what they sent back (their lines follow a
        // batch code changed above).
        for (const doccore::ReturnFault &f : returnFaults(n, d)) {
            const bool already = std::any_of(faultsBefore.cbegin(), faultsBefore.cend(), [&](const doccore::ReturnFault &b) {
                return b.retno == f.retno && b.ofTax == f.ofTax && b.key == f.key && b.bound <= f.bound;
            });
            if (!already && (f.ofTax || f.line >= 0))
                return refused(returnsPastBill(f, d, n));
        }
        const BillFingerprint now = storedFingerprint(n, variant, d);
        try {
            tx.commit();
        } catch (const db::DbError &e) {
            if (e.isOutcomeUnknown())
                return doccore::untold(e, savedAs(n, now));
            throw;
        }
        return savedAs(n, now);
    } catch (const db::DbError &e) {
        if (doccore::collided(e))
            return metAnotherWorkstation(e, d);
        return failed(e);
    }
}

RemoveResult remove(qint64 billno, const QString &logger, const QSqlDatabase &d)
{
    return remove(billno, BillFingerprint(), logger, Variant(), d);
}

RemoveResult remove(qint64 billno, const BillFingerprint &shown, const QString &logger, const Variant &variant,
                    const QSqlDatabase &d)
{
    RemoveResult res;
    try {
        db::Transaction tx(d);
        // Only the bill the window shows is deleted: one deleted since, or
        // another stored or changed under its number meanwhile, is left as
        // an update leaves it. A bill named by its number alone is the one
        // stored under it now.
        if (auto stale = doccore::notAsNamed<RemoveResult>(storedFingerprint(billno, variant, d), shown))
            return *stale;
        QSqlQuery h = db::exec(QStringLiteral("select supname, ntotamt, billform from purmain where billno = ?"), {billno}, d);
        if (!h.next()) {
            res.status = RemoveResult::NotFound;
            res.refusal = noSuchBill();
            return res;
        }
        const QString supname = h.value(0).toString();
        const double ntotamt = addedBySave(h.value(2), h.value(1));
        QSqlQuery lines = db::exec(QStringLiteral("select medcode, batch from purgrid where billno = ? order by id"), {billno}, d);
        const bool returned = db::exists(QStringLiteral("select 1 from purchretmain where billno = ?"), {billno}, d);
        while (lines.next()) {
            const QString pointer = lines.value(1).toString() + QLatin1Char(',') + QString::number(billno);
            if (db::exists(QStringLiteral("select 1 from salegrid where medcode = ? and batch = ?"),
                           {lines.value(0).toString(), pointer}, d)) {
                res.status = RemoveResult::Refused;
                res.refusal.text = QStringLiteral("Sales Exits, cannot Delete the Purchase Details");
                res.refusal.title = kTitleInvalid;
                return res;
            }
            if (returned) {
                res.status = RemoveResult::Refused;
                res.refusal.text = QStringLiteral("Purchase Return Exits, cannot Delete the Purchase Details");
                res.refusal.title = kTitleInvalid;
                return res;
            }
        }
        // A bill with payments against it keeps them: its number would pass to the next bill.
        if (db::exists(QStringLiteral("select 1 from payments where PurchaseBill = ?"), {billno}, d)) {
            res.status = RemoveResult::Refused;
            res.refusal.text = QStringLiteral("Payment Exits, cannot Delete the Purchase Details");
            res.refusal.title = kTitleInvalid;
            return res;
        }
        db::exec(QStringLiteral("delete from purgrid where billno = ?"), {billno}, d);
        changeSupplierTotal(supname, -ntotamt, d);
        db::logDeletion(QStringLiteral("PUR"), QString::number(billno), logger, QDateTime::currentDateTime(), d);
        db::exec(QStringLiteral("delete from purmain where billno = ?"), {billno}, d);
        tx.commit();
        res.status = RemoveResult::Removed;
        return res;
    } catch (const db::DbError &e) {
        return doccore::failed<RemoveResult>(e);
    }
}

std::optional<StoredBill> load(qint64 billno, const Variant &variant, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select purdate, supname, totamt, discount, vatamount, exeduty, PurchaseType, refno, "
                                          "tax, lotheramt, aotheramt, ntotamt from purmain where billno = ?"),
                           {billno}, d);
    if (!h.next())
        return std::nullopt;
    StoredBill b;
    static const QStringList names = {"purdate", "supname",      "totamt", "discount", "vatamount", "exeduty",
                                      "PurchaseType", "refno", "tax",    "lotheramt", "aotheramt", "ntotamt"};
    for (int i = 0; i < names.size(); ++i)
        b.header.insert(names[i], h.value(i));
    QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, mrp, %1, "
                                          "discountper, mftr, freevatamt, batch, expiry from purgrid where billno = ? order by id")
                               .arg(col11Column(variant)),
                           {billno}, d);
    while (q.next()) {
        QVariantList row;
        row.reserve(16);
        for (int i = 0; i < 16; ++i)
            row << q.value(i);
        b.lines << row;
    }
    // The number, the header in the order of its names and the lines in
    // their stored order.
    doccore::Fingerprinter fp;
    fp << billno;
    for (const QString &name : names)
        fp << b.header.value(name);
    for (const QVariantList &row : b.lines)
        for (const QVariant &v : row)
            fp << v;
    b.fingerprint = fp.result();
    return b;
}

BillFingerprint storedFingerprint(qint64 billno, const Variant &variant, const QSqlDatabase &d)
{
    const std::optional<StoredBill> b = load(billno, variant, d);
    return b ? b->fingerprint : BillFingerprint();
}

BillLine gridLineOf(const QVariantList &stored)
{
    BillLine l;
    for (int i = 0; i < stored.size() && i < 16; ++i) {
        const int c = i + 1;
        const QVariant &v = stored[i];
        if (v.isNull())
            continue;
        if (c == ColCode || c == ColName || c == ColBatch || c == ColExpiry)
            l.set(c, v.toString());
        else if (c == ColVat || c == ColAmount)
            l.set(c, util::amount(v.toDouble()));
        else
            l.set(c, util::plainNumber(v.toDouble()));
    }
    return l;
}

} // namespace purchase
