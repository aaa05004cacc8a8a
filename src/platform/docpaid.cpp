#include "platform/docpaid.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/textutil.h"

namespace doccore {

namespace {
constexpr double kPaisa = 0.01;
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

// ---------------------------------------------------------------- what was paid

QString paidKey(const QString &medcode, const QString &batch)
{
    return medcode.trimmed().toUpper() + QChar(0x1f) + batch.trimmed().toUpper();
}

PaidLines spreadNet(const QList<StoredLine> &lines, double net)
{
    // The lines of one medicine and batch are one line, in the order of
    // their first.
    QList<QString> order;
    QHash<QString, StoredLine> sums;
    for (const StoredLine &l : lines) {
        auto it = sums.find(l.key);
        if (it == sums.end()) {
            order << l.key;
            it = sums.insert(l.key, StoredLine{l.key, 0, 0, 0, 0});
        }
        it->qty += l.qty;
        it->amount += l.amount;
        it->own += l.own;
        it->listed += l.listed;
    }
    PaidLines out;
    double ownSum = 0, amountSum = 0;
    for (const QString &k : order) {
        ownSum += sums[k].own;
        amountSum += sums[k].amount;
    }
    // Each line's own figure and its share of what the document adds or
    // takes off beyond its lines, by amount; nothing below 0.
    const double rest = net - ownSum;
    QList<double> raw;
    double rawSum = 0;
    for (const QString &k : order) {
        const StoredLine &s = sums[k];
        const double share = amountSum != 0 ? rest * s.amount / amountSum : rest / double(order.size());
        raw << std::max(0.0, s.own + share);
        rawSum += raw.last();
    }
    const qint64 target = net > 0 ? std::llround(net * 100.0) : 0;
    // Paise: each line's whole paise, and those left over to the largest
    // remainders (the first line first among equal ones).
    QList<qint64> cents;
    QList<int> byRemainder;
    qint64 given = 0;
    QList<double> remainder;
    for (int i = 0; i < order.size(); ++i) {
        const double want = rawSum > 0 ? raw[i] * double(target) / rawSum : 0;
        const double whole = std::floor(want + 1e-6);
        cents << qint64(whole);
        remainder << want - whole;
        given += qint64(whole);
        byRemainder << i;
    }
    std::stable_sort(byRemainder.begin(), byRemainder.end(),
                     [&](int a, int b) { return remainder[a] > remainder[b]; });
    for (qint64 left = target - given, i = 0; left > 0 && !byRemainder.isEmpty(); --left, ++i)
        ++cents[byRemainder[int(i % byRemainder.size())]];
    for (int i = 0; i < order.size(); ++i) {
        PaidLine &p = out[order[i]];
        p.qty = sums[order[i]].qty;
        p.listed = util::roundTo(sums[order[i]].listed, 2);
        p.paid = double(cents[i]) / 100.0;
    }
    return out;
}

PaidLines invoicePaid(const InvoiceRows &rows)
{
    QList<StoredLine> lines;
    double total = 0;
    for (const QVariantList &r : rows.lines) {
        const double amount = number(r.value(3));
        lines.append({paidKey(r.value(0).toString(), r.value(1).toString()), number(r.value(2)), amount, amount, amount});
        total = util::roundTo(total + amount, 2);
    }
    // The invoice's net: its lines less its discount.
    return spreadNet(lines, total - number(rows.discount));
}

QString billHeaderColumns()
{
    return QStringLiteral("billform, tax, discount, vatamount, exeduty, lotheramt, aotheramt");
}

QString billLineColumns()
{
    return QStringLiteral("medcode, batch, qty, \"free\", amount, mftr, freevatamt, discountper, excise, worate");
}

PaidLines billPaid(const BillRows &rows)
{
    const QVariantList &h = rows.header;
    const BillKind kind = billKindOf(h.value(0).toString());
    QList<StoredLine> lines;
    double total = 0, discounts = 0, vat = 0, excise = 0;
    for (const QVariantList &r : rows.lines) {
        const double qty = number(r.value(2));
        const double amount = number(r.value(4));
        const double lineVat = number(r.value(5)) + number(r.value(6));
        const double col11 = number(r.value(kind == BillKind::WholesaleRate ? 9 : 8));
        const double discount = billLineDiscount(kind, amount, qty, col11, number(r.value(7)));
        lines.append({paidKey(r.value(0).toString(), r.value(1).toString()), qty + number(r.value(3)), amount,
                      amount + lineVat - discount, amount + lineVat});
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
    return spreadNet(lines, billNet(f, kind));
}

QList<ReturnedLine> returnedLines(const QList<QVariantList> &rows)
{
    QList<ReturnedLine> out;
    for (const QVariantList &r : rows) {
        ReturnedLine l;
        l.retno = r.value(0).toString();
        l.key = paidKey(r.value(1).toString(), r.value(2).toString());
        l.qty = number(r.value(3));
        l.amount = number(r.value(4));
        const double tax = number(r.value(5)), sum = number(r.value(6)), count = number(r.value(7));
        l.tax = sum != 0 ? tax * l.amount / sum : (count > 0 ? tax / count : 0);
        out << l;
    }
    return out;
}

void addReturned(PaidLines &lines, const QList<ReturnedLine> &returned)
{
    for (const ReturnedLine &r : returned) {
        PaidLine &l = lines[r.key];
        countReturn(l, r.qty, r.amount);
        l.creditedTax += r.tax;
    }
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

// The lines of the returns of a document (their lines naming it in `named`)
// with their returns' tax and the sum and count of all their lines.
QList<ReturnedLine> storedReturns(const QString &grid, const QString &head, const QString &named, const QVariant &doc,
                                  const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select g.retno, g.medcode, g.batch, coalesce(g.rqty, 0), coalesce(g.amount, 0), "
                                          "coalesce(m.taxamt, 0), t.total, t.n from %1 g "
                                          "left join %2 m on m.retno = g.retno "
                                          "join (select retno, sum(coalesce(amount, 0)) as total, count(*) as n from %1 "
                                          "where retno in (select retno from %1 where %3 = ?) group by retno) t "
                                          "on t.retno = g.retno where g.%3 = ? order by g.retno, g.id")
                               .arg(grid, head, named),
                           {doc, doc}, d);
    return returnedLines(rowsOf(q, 8));
}
} // namespace

PaidLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select discount from salemain where invno = ?"), {invno}, d);
    if (!h.next())
        return {};
    InvoiceRows rows;
    rows.discount = h.value(0);
    QSqlQuery q = db::exec(QStringLiteral("select medcode, batch, qty, amount from salegrid where invno = ? order by id"),
                           {invno}, d);
    rows.lines = rowsOf(q, 4);
    PaidLines out = invoicePaid(rows);
    addReturned(out, storedReturns(QStringLiteral("saleretgrid"), QStringLiteral("saleretmain"), QStringLiteral("billno"),
                                   seriesno, d));
    return out;
}

PaidLines billWithReturns(qint64 billno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select %1 from purmain where billno = ?").arg(billHeaderColumns()), {billno}, d);
    if (!h.next())
        return {};
    BillRows rows;
    for (int i = 0; i < 7; ++i)
        rows.header << h.value(i);
    QSqlQuery q = db::exec(QStringLiteral("select %1 from purgrid where billno = ? order by id").arg(billLineColumns()),
                           {billno}, d);
    rows.lines = rowsOf(q, 10);
    PaidLines out = billPaid(rows);
    addReturned(out, storedReturns(QStringLiteral("purchretgrid"), QStringLiteral("purchretmain"),
                                   QStringLiteral("billno"), billno, d));
    return out;
}

namespace {
double inProportion(double whole, double all, double qty)
{
    if (qty <= 0)
        return 0;
    if (all <= 0 || qty >= all - kNoise)
        return whole;
    return util::roundTo(whole * qty / all, 2);
}
} // namespace

double chargeFor(const PaidLine &l, double qty) { return inProportion(l.paid, l.qty, qty); }

double listedFor(const PaidLine &l, double qty) { return inProportion(l.listed, l.qty, qty); }

LineCredit creditFor(const PaidLine &l, double worked, double qty)
{
    LineCredit c;
    c.worked = util::roundTo(worked, 2);
    const double share = chargeFor(l, qty);
    const double remaining = std::max(0.0, util::roundTo(l.paid - l.credited(), 2));
    const bool last = l.qty > 0 && l.returnedQty + qty >= l.qty - kNoise;
    // Each earlier return of the line rounded its share to the paisa: what
    // remains for the last may lie a paisa from its share for each of them.
    c.slack = kPaisa * std::max(1, last ? l.returns : 1);
    if (last)
        c.charge = remaining <= share + c.slack + kNoise ? remaining : share;
    else
        c.charge = std::min(share, remaining);
    if (last && c.worked >= c.charge - c.slack - kNoise)
        c.credit = c.charge;
    else
        c.credit = std::min(c.worked, c.charge);
    return c;
}

void countReturn(PaidLine &l, double qty, double credit)
{
    l.returnedQty += qty;
    l.creditedLines += credit;
    ++l.returns;
}

double chargeLeft(const PaidLines &lines, const QHash<QString, double> &coming)
{
    double before = 0, after = 0, credited = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        before = util::roundTo(before + chargeFor(*it, it->returnedQty), 2);
        after = util::roundTo(after + chargeFor(*it, it->returnedQty + coming.value(it.key())), 2);
        credited += it->credited();
    }
    return util::roundTo(after - std::max(before, util::roundTo(credited, 2)), 2);
}

std::optional<PastPaid> returnsPastPaid(const PaidLines &lines)
{
    PastPaid p;
    bool over = false;
    for (const PaidLine &l : lines) {
        if (l.returns == 0)
            continue;
        const double charge = chargeFor(l, l.returnedQty);
        if (l.creditedLines > charge + kPaisa * std::max(1, l.returns) + kNoise)
            over = true;
        p.taken += l.credited();
        p.paid += charge;
    }
    p.taken = util::roundTo(p.taken, 2);
    p.paid = util::roundTo(p.paid, 2);
    if (over || p.taken > p.paid + kPaisa + kNoise)
        return p;
    return std::nullopt;
}

} // namespace doccore
