#include "platform/docpaid.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/textutil.h"
#include "platform/docoutcome.h"

namespace doccore {

namespace {
// Quantities are counts of strips typed with at most a few decimals: what
// lies below this is the binary noise of their sums, never a unit.
constexpr double kNoise = 1e-9;

double number(const QVariant &v) { return v.toDouble(); }
} // namespace

// ---------------------------------------------------------------- purchase bill arithmetic

BillKind billKindOf(const QString &billform)
{
    if (billform.compare(QLatin1String("purchbill2"), Qt::CaseInsensitive) == 0)
        return BillKind::WholesaleRate;
    if (billform.compare(QLatin1String("purbill3"), Qt::CaseInsensitive) == 0)
        return BillKind::WithoutExcise;
    return BillKind::Excise;
}

double billGross(const BillFooter &f, BillKind kind)
{
    switch (kind) {
    case BillKind::WholesaleRate: return f.addOther + f.total + f.vat;
    case BillKind::WithoutExcise: return f.taxAmount + f.total + f.vat - f.lessOther + f.addOther;
    case BillKind::Excise: break;
    }
    return f.total + f.total * f.taxPct / 100.0 + f.vat + f.excise + f.addOther;
}

double billNet(const BillFooter &f, BillKind kind)
{
    switch (kind) {
    case BillKind::WholesaleRate: return f.addOther + f.total + f.vat - f.lessOther - f.discount;
    case BillKind::WithoutExcise: return billGross(f, kind) - f.discount;
    case BillKind::Excise: break;
    }
    return billGross(f, kind) - f.lessOther - f.discount;
}

double billLineDiscount(BillKind kind, double amount, double qty, double col11, double discountPct)
{
    switch (kind) {
    case BillKind::WholesaleRate: return qty * col11 * discountPct / 100.0;
    case BillKind::WithoutExcise: return (amount - col11 * qty) * discountPct / 100.0;
    case BillKind::Excise: break;
    }
    return amount * discountPct / 100.0;
}

// ---------------------------------------------------------------- whole paise

Paise toPaise(double rupees) { return std::llround(rupees * 100.0); }
double toRupees(Paise p) { return double(p) / 100.0; }

double roundRupeeHalfEven(double v)
{
    // Amounts carry binary noise (1039.4999999): settle them to the paisa first.
    const Paise cents = toPaise(v);
    const Paise rupees = cents >= 0 ? cents / 100 : -((-cents) / 100);
    const Paise rest = cents - rupees * 100;
    if (rest == 50 || rest == -50)
        return double(rupees % 2 == 0 ? rupees : rupees + (rest > 0 ? 1 : -1));
    return double(rupees + (rest > 50 ? 1 : rest < -50 ? -1 : 0));
}

bool roundsSupplierTotal(BillKind kind) { return kind != BillKind::Excise; }

QString paidKey(const QString &medcode, const QString &batch)
{
    return medcode.trimmed().toUpper() + QChar(0x1f) + batch.trimmed().toUpper();
}

// ---------------------------------------------------------------- the lines of a document

namespace {
using Wide = __int128;

// Whole shares of `whole` by weights, the paise left over to the largest
// remainders (the first among equal ones): they add up to whole exactly.
// Weights below 0 count as 0; all 0: evenly.
QList<Paise> spread(Paise whole, QList<Paise> weights)
{
    QList<Paise> out(weights.size(), 0);
    if (weights.isEmpty())
        return out;
    Wide sum = 0;
    for (Paise &w : weights) {
        w = std::max<Paise>(0, w);
        sum += w;
    }
    if (sum == 0) {
        std::fill(weights.begin(), weights.end(), Paise(1));
        sum = weights.size();
    }
    QList<Wide> remainder(weights.size());
    Paise given = 0;
    for (int i = 0; i < weights.size(); ++i) {
        const Wide n = Wide(whole) * weights[i];
        // Floor division for either sign of whole.
        Wide q = n / sum;
        if (n % sum != 0 && n < 0)
            --q;
        out[i] = Paise(q);
        remainder[i] = n - q * sum;
        given += out[i];
    }
    QList<int> order(weights.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return remainder[a] > remainder[b]; });
    for (Paise left = whole - given, i = 0; left > 0; --left, ++i)
        ++out[order[int(i % order.size())]];
    return out;
}
} // namespace

SoldLines spreadNet(const QList<StoredLine> &lines, double net)
{
    // Each line's own figure and its share of what the document adds or
    // takes off beyond its lines, by amount; nothing below 0.
    Paise ownSum = 0;
    QList<Paise> own, amounts;
    for (const StoredLine &l : lines) {
        own << toPaise(l.own);
        amounts << toPaise(l.amount);
        ownSum += own.last();
    }
    const Paise target = std::max<Paise>(0, toPaise(net));
    const QList<Paise> rest = spread(target - ownSum, amounts);
    QList<Paise> raw;
    Paise rawSum = 0;
    for (int i = 0; i < lines.size(); ++i) {
        raw << std::max<Paise>(0, own[i] + rest[i]);
        rawSum += raw.last();
    }
    // A line held at 0 leaves the others more than the net: they give it
    // back in proportion.
    const QList<Paise> paid = rawSum == target ? raw : spread(target, raw);
    SoldLines out;
    for (int i = 0; i < lines.size(); ++i) {
        const StoredLine &s = lines[i];
        SoldLine l;
        l.id = s.id;
        l.key = paidKey(s.medcode, s.batch);
        l.medcode = s.medcode;
        l.batch = s.batch;
        l.qty = s.qty;
        l.vat = s.vat;
        l.rate = s.rate;
        l.listed = toPaise(s.listed);
        l.paid = paid[i];
        out << l;
    }
    return out;
}

QString invoiceLineColumns() { return QStringLiteral("id, medcode, batch, qty, amount, rate, \"others\""); }

SoldLines invoicePaid(const InvoiceRows &rows)
{
    QList<StoredLine> lines;
    Paise total = 0;
    for (const QVariantList &r : rows.lines) {
        const double amount = number(r.value(4));
        lines.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), number(r.value(3)), amount,
                      amount, amount, number(r.value(6)), number(r.value(5))});
        total += toPaise(amount);
    }
    // The invoice's net: its lines less its discount.
    return spreadNet(lines, toRupees(total - toPaise(number(rows.discount))));
}

QString billHeaderColumns()
{
    return QStringLiteral("billform, tax, discount, vatamount, exeduty, lotheramt, aotheramt");
}

QString billLineColumns()
{
    return QStringLiteral(
        "id, medcode, batch, qty, \"free\", amount, mftr, freevatamt, discountper, excise, worate, rate, \"others\"");
}

namespace {
// A stored bill's lines as the reckoning reads them, and its net as its
// window stores it.
double billFigures(const BillRows &rows, QList<StoredLine> *lines)
{
    const QVariantList &h = rows.header;
    const BillKind kind = billKindOf(h.value(0).toString());
    double total = 0, discounts = 0, vat = 0, excise = 0;
    for (const QVariantList &r : rows.lines) {
        const double qty = number(r.value(3));
        const double amount = number(r.value(5));
        const double lineVat = number(r.value(6)) + number(r.value(7));
        const double col11 = number(r.value(kind == BillKind::WholesaleRate ? 10 : 9));
        const double discount = billLineDiscount(kind, amount, qty, col11, number(r.value(8)));
        if (lines)
            lines->append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), qty + number(r.value(4)),
                           amount, amount + lineVat - discount, amount + lineVat, number(r.value(12)),
                           number(r.value(11))});
        total = util::roundTo(total + amount, 2);
        discounts = util::roundTo(discounts + discount, 2);
        vat = util::roundTo(vat + lineVat, 2);
        if (kind != BillKind::WholesaleRate)
            excise = util::roundTo(excise + col11 * qty, 2);
    }
    // The footer as stored; a box never stored holds what the lines put there.
    const auto box = [&](int i, double fromLines) { return h.value(i).isNull() ? fromLines : number(h.value(i)); };
    BillFooter f;
    f.total = total;
    f.discount = box(2, discounts);
    f.vat = box(3, vat);
    f.excise = kind == BillKind::WholesaleRate ? 0 : box(4, excise);
    f.lessOther = number(h.value(5));
    f.addOther = number(h.value(6));
    if (kind == BillKind::Excise)
        f.taxPct = number(h.value(1));
    else if (kind == BillKind::WithoutExcise)
        f.taxAmount = number(h.value(1));
    return billNet(f, kind);
}
} // namespace

double billStoredNet(const BillRows &rows) { return toRupees(toPaise(billFigures(rows, nullptr))); }

SoldLines billPaid(const BillRows &rows)
{
    QList<StoredLine> lines;
    const double net = billFigures(rows, &lines);
    // What the supplier's total took for the bill: the windows that round
    // it take the net to the rupee.
    const bool rounds = roundsSupplierTotal(billKindOf(rows.header.value(0).toString()));
    return spreadNet(lines, rounds ? roundRupeeHalfEven(net) : net);
}

// ---------------------------------------------------------------- a line's bound

Paise shareOf(const SoldLine &l, double qty)
{
    if (qty <= kNoise || l.paid <= 0)
        return 0;
    if (l.qty <= kNoise || qty >= l.qty - kNoise)
        return l.paid;
    // Quantities are read to the thousandth of a strip, as typed.
    const Wide units = std::llround(qty * 1000.0), all = std::llround(l.qty * 1000.0);
    if (all <= 0)
        return l.paid;
    const Wide n = Wide(l.paid) * units;
    return Paise((n + all - 1) / all);
}

Paise boundOf(const SoldLine &l, double qty)
{
    const Paise left = std::max<Paise>(0, l.paid - l.took);
    return std::min(shareOf(l, qty), left);
}

void countReturn(SoldLine &l, double qty, Paise taken)
{
    l.returnedQty += qty;
    l.took += taken;
    ++l.returns;
}

bool sameFigure(double a, double b) { return std::fabs(a - b) < 1e-9; }

Pick pickLine(const SoldLines &lines, qint64 stored, const QString &key, double vat, double rate, double qty)
{
    Pick p;
    if (stored > 0)
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].id == stored && lines[i].key == key) {
                p.index = i;
                p.choices = 1;
                return p;
            }
    int first = -1, withUnits = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const SoldLine &l = lines[i];
        if (l.key != key || (vat >= 0 && !sameFigure(l.vat, vat)) || (rate > 0 && !sameFigure(l.rate, rate)))
            continue;
        if (first < 0)
            first = i;
        if (l.left() > kNoise) {
            if (withUnits < 0)
                withUnits = i;
            if (p.index < 0 && l.left() >= qty - kNoise)
                p.index = i;
            ++p.choices;
        }
    }
    if (p.index < 0)
        p.index = withUnits >= 0 ? withUnits : first;
    return p;
}

// ---------------------------------------------------------------- stored returns

QList<ReturnedLine> returnedLines(const QList<QVariantList> &rows)
{
    QList<ReturnedLine> out;
    for (int i = 0; i < rows.size();) {
        // One return's lines; its tax shared by amount with other documents.
        const QString retno = rows[i].value(0).toString();
        int end = i;
        QList<Paise> amounts;
        Paise mine = 0, all = 0;
        for (; end < rows.size() && rows[end].value(0).toString() == retno; ++end) {
            amounts << toPaise(number(rows[end].value(5)));
            all += amounts.last();
            if (rows[end].value(9).isNull() || rows[end].value(9).toBool())
                mine += amounts.last();
        }
        const Paise tax = toPaise(number(rows[i].value(6)));
        const Paise ours = mine == all ? tax : spread(tax, {mine, all - mine}).value(0);
        for (int k = i; k < end; ++k) {
            const QVariantList &r = rows[k];
            if (!r.value(9).isNull() && !r.value(9).toBool())
                continue;
            ReturnedLine l;
            l.retno = retno;
            l.soldLine = r.value(1).toLongLong();
            l.key = paidKey(r.value(2).toString(), r.value(3).toString());
            l.qty = number(r.value(4));
            l.amount = amounts[k - i];
            l.returnTax = ours;
            l.vat = r.value(7).isNull() ? -1 : number(r.value(7));
            l.rate = number(r.value(8));
            out << l;
        }
        i = end;
    }
    return out;
}

namespace {
// The line a stored return line returns: the one it stores, else the first
// line of its batch with units left, of its VAT and rate first, then of its
// VAT, then any (as the schema's upgrade gave the lines stored before).
Pick stored(const SoldLines &lines, const ReturnedLine &r)
{
    if (r.soldLine > 0) {
        const Pick p = pickLine(lines, r.soldLine, r.key);
        if (p.index >= 0 && lines[p.index].id == r.soldLine)
            return p;
    }
    Pick first;
    for (const auto &[vat, rate] : {std::pair{r.vat, r.rate}, std::pair{r.vat, 0.0}, std::pair{-1.0, 0.0}}) {
        const Pick p = pickLine(lines, 0, r.key, vat, rate);
        if (p.choices > 0)
            return p;
        if (first.index < 0)
            first = p;
    }
    return first;
}
} // namespace

void addReturned(SoldLines &lines, const QList<ReturnedLine> &returned)
{
    judgeReturns(lines, returned, &lines);
}

namespace {
QList<QVariantList> rowsOf(QSqlQuery &q, int columns)
{
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

// The lines of the returns that have lines of a document (those naming it
// in `named`): every line of each such return, the lines of the document
// marked, with the line each stores (`line`) and the VAT and rate it
// carries (`carried`).
QList<ReturnedLine> storedReturns(const QString &grid, const QString &head, const QString &named, const QString &line,
                                  const QString &carried, const QVariant &doc, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select g.retno, %4, g.medcode, g.batch, coalesce(g.rqty, 0), "
                                          "coalesce(g.amount, 0), coalesce(m.taxamt, 0), %5, "
                                          "case when g.%3 = ? then 1 else 0 end from %1 g "
                                          "left join %2 m on m.retno = g.retno "
                                          "where g.retno in (select retno from %1 where %3 = ?) order by g.retno, g.id")
                               .arg(grid, head, named, line, carried),
                           {doc, doc}, d);
    return returnedLines(rowsOf(q, 10));
}
} // namespace

SoldLines invoiceSold(qint64 invno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select discount from salemain where invno = ?"), {invno}, d);
    if (!h.next())
        return {};
    InvoiceRows rows;
    rows.discount = h.value(0);
    QSqlQuery q = db::exec(QStringLiteral("select %1 from salegrid where invno = ? order by id").arg(invoiceLineColumns()),
                           {invno}, d);
    rows.lines = rowsOf(q, 7);
    return invoicePaid(rows);
}

QList<ReturnedLine> invoiceReturns(const QString &seriesno, const QSqlDatabase &d)
{
    return storedReturns(QStringLiteral("saleretgrid"), QStringLiteral("saleretmain"), QStringLiteral("billno"),
                         QStringLiteral("g.saleline"), QStringLiteral("coalesce(g.\"others\", 0), g.srate"), seriesno, d);
}

SoldLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d)
{
    SoldLines out = invoiceSold(invno, d);
    addReturned(out, invoiceReturns(seriesno, d));
    return out;
}

SoldLines billBought(qint64 billno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select %1 from purmain where billno = ?").arg(billHeaderColumns()), {billno}, d);
    if (!h.next())
        return {};
    BillRows rows;
    for (int i = 0; i < 7; ++i)
        rows.header << h.value(i);
    QSqlQuery q = db::exec(QStringLiteral("select %1 from purgrid where billno = ? order by id").arg(billLineColumns()),
                           {billno}, d);
    rows.lines = rowsOf(q, 13);
    return billPaid(rows);
}

QList<ReturnedLine> billReturns(qint64 billno, const QSqlDatabase &d)
{
    // A purchase return line returns the line of its batch: it names no VAT
    // or rate to choose by.
    return storedReturns(QStringLiteral("purchretgrid"), QStringLiteral("purchretmain"), QStringLiteral("billno"),
                         QStringLiteral("null"), QStringLiteral("null, null"), billno, d);
}

SoldLines billWithReturns(qint64 billno, const QSqlDatabase &d)
{
    SoldLines out = billBought(billno, d);
    addReturned(out, billReturns(billno, d));
    return out;
}

QList<Paise> taxShares(const QList<Paise> &rooms, Paise tax) { return spread(tax, rooms); }

QList<ReturnFault> judgeReturn(SoldLines &lines, const QList<ReturnedLine> &oneReturn)
{
    QList<ReturnFault> out;
    // Each line to the bound of its line, those above it counted for all
    // they may take.
    QList<int> at;
    QList<Paise> bounds, rooms, before;
    SoldLines reserved = lines;
    for (const ReturnedLine &r : oneReturn) {
        const Pick p = stored(reserved, r);
        at << p.index;
        if (p.index < 0) {
            ReturnFault f;
            f.retno = r.retno;
            f.key = r.key;
            f.qty = r.qty;
            f.amount = r.amount;
            out << f;
            bounds << 0;
            rooms << 0;
            before << 0;
            continue;
        }
        SoldLine &l = reserved[p.index];
        const Paise bound = boundOf(l, r.qty);
        before << l.took;
        if (r.amount > bound) {
            ReturnFault f;
            f.retno = r.retno;
            f.line = p.index;
            f.key = r.key;
            f.qty = r.qty;
            f.amount = r.amount;
            f.bound = bound;
            f.paid = l.paid;
            f.tookBefore = l.took;
            out << f;
        }
        bounds << bound;
        // What the line leaves of the share of its units: its part of the
        // tax box, whatever other returns took (so that deleting one never
        // moves another's tax from line to line).
        rooms << std::max<Paise>(0, shareOf(l, r.qty) - r.amount);
        countReturn(l, r.qty, bound);
    }
    // Its tax spread over its lines, each share within what the line leaves
    // of its bound.
    const Paise tax = oneReturn.isEmpty() ? 0 : std::max<Paise>(0, oneReturn.first().returnTax);
    const QList<Paise> shares = taxShares(rooms, tax);
    bool over = false;
    for (int i = 0; i < oneReturn.size(); ++i)
        over = over || (at[i] >= 0 && oneReturn[i].amount <= bounds[i] && oneReturn[i].amount + shares[i] > bounds[i]);
    if (over) {
        ReturnFault f;
        f.retno = oneReturn.first().retno;
        f.ofTax = true;
        f.tax = tax;
        for (int i = 0; i < oneReturn.size(); ++i) {
            f.amount += oneReturn[i].amount;
            f.bound += bounds[i];
            if (at[i] >= 0 && !f.lines.contains(at[i])) {
                f.lines << at[i];
                f.linesTook << before[i];
            }
        }
        out << f;
    }
    // Counted for what each was entitled to.
    for (int i = 0; i < oneReturn.size(); ++i)
        if (at[i] >= 0)
            countReturn(lines[at[i]], oneReturn[i].qty, std::min(oneReturn[i].amount + shares[i], bounds[i]));
    return out;
}

QList<ReturnFault> judgeReturns(SoldLines lines, const QList<ReturnedLine> &returned, SoldLines *counted)
{
    QList<ReturnFault> out;
    for (int i = 0; i < returned.size();) {
        int end = i;
        while (end < returned.size() && returned[end].retno == returned[i].retno)
            ++end;
        out << judgeReturn(lines, returned.mid(i, end - i));
        i = end;
    }
    if (counted)
        *counted = lines;
    return out;
}

QString lineInWords(const SoldLine &l, const QString &medname, const QString &doc, Paise took)
{
    const QString name = medname.trimmed().isEmpty() ? l.medcode : medname.trimmed();
    return QStringLiteral("%1 Batch %2 (Rate %3, Vat.(%) %4): the %5 was paid Rs. %6 for it and its Returns took Rs. %7")
        .arg(name, l.batch, util::plainNumber(l.rate), util::plainNumber(l.vat), doc, util::amount(toRupees(l.paid)),
             util::amount(toRupees(took)));
}

} // namespace doccore
