#include "platform/docpaid.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/textutil.h"
#include "platform/docoutcome.h"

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

double roundRupeeHalfEven(double v)
{
    // Amounts carry binary noise (1039.4999999): settle them to the paisa first.
    const double cents = std::round(v * 100.0) / 100.0;
    const double fl = std::floor(cents);
    if (std::fabs(cents - fl - 0.5) < 1e-9)
        return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    return std::round(cents);
}

bool roundsSupplierTotal(BillKind kind) { return kind != BillKind::Excise; }

QString paidKey(const QString &medcode, const QString &batch)
{
    return medcode.trimmed().toUpper() + QChar(0x1f) + batch.trimmed().toUpper();
}

PaidLines spreadNet(const QList<StoredLine> &lines, double net)
{
    double ownSum = 0, amountSum = 0;
    for (const StoredLine &l : lines) {
        ownSum += l.own;
        amountSum += l.amount;
    }
    // Each line's own figure and its share of what the document adds or
    // takes off beyond its lines, by amount; nothing below 0.
    const double rest = net - ownSum;
    QList<double> raw;
    double rawSum = 0;
    for (const StoredLine &l : lines) {
        const double share = amountSum != 0 ? rest * l.amount / amountSum : rest / double(lines.size());
        raw << std::max(0.0, l.own + share);
        rawSum += raw.last();
    }
    const qint64 target = net > 0 ? std::llround(net * 100.0) : 0;
    // Paise: each line's whole paise, and those left over to the largest
    // remainders (the first line first among equal ones).
    QList<qint64> cents;
    QList<int> byRemainder;
    qint64 given = 0;
    QList<double> remainder;
    for (int i = 0; i < lines.size(); ++i) {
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
    // The lines of one medicine and batch together, each kept as it was paid.
    PaidLines out;
    for (int i = 0; i < lines.size(); ++i) {
        PaidLine &l = out[lines[i].key];
        PaidPart p;
        p.qty = lines[i].qty;
        p.listed = util::roundTo(lines[i].listed, 2);
        p.paid = double(cents[i]) / 100.0;
        p.vat = lines[i].vat;
        p.rate = lines[i].rate;
        l.parts << p;
        l.qty += p.qty;
        l.listed = util::roundTo(l.listed + p.listed, 2);
        l.paid = util::roundTo(l.paid + p.paid, 2);
    }
    return out;
}

QString invoiceLineColumns() { return QStringLiteral("medcode, batch, qty, amount, rate, \"others\""); }

PaidLines invoicePaid(const InvoiceRows &rows)
{
    QList<StoredLine> lines;
    double total = 0;
    for (const QVariantList &r : rows.lines) {
        const double amount = number(r.value(3));
        lines.append({paidKey(r.value(0).toString(), r.value(1).toString()), number(r.value(2)), amount, amount, amount,
                      number(r.value(5)), number(r.value(4))});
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
    return QStringLiteral("medcode, batch, qty, \"free\", amount, mftr, freevatamt, discountper, excise, worate, rate");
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
        const double qty = number(r.value(2));
        const double amount = number(r.value(4));
        const double lineVat = number(r.value(5)) + number(r.value(6));
        const double col11 = number(r.value(kind == BillKind::WholesaleRate ? 9 : 8));
        const double discount = billLineDiscount(kind, amount, qty, col11, number(r.value(7)));
        if (lines)
            lines->append({paidKey(r.value(0).toString(), r.value(1).toString()), qty + number(r.value(3)), amount,
                           amount + lineVat - discount, amount + lineVat, -1, number(r.value(10))});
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

double billStoredNet(const BillRows &rows) { return util::roundTo(billFigures(rows, nullptr), 2); }

PaidLines billPaid(const BillRows &rows)
{
    QList<StoredLine> lines;
    const double net = billFigures(rows, &lines);
    // What the supplier's total took for the bill: the windows that round
    // it take the net to the rupee.
    const bool rounds = roundsSupplierTotal(billKindOf(rows.header.value(0).toString()));
    return spreadNet(lines, rounds ? roundRupeeHalfEven(net) : net);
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
        l.returnTax = tax;
        l.vat = r.value(8).isNull() ? -1 : number(r.value(8));
        l.rate = number(r.value(9));
        out << l;
    }
    return out;
}

void addReturned(PaidLines &lines, const QList<ReturnedLine> &returned)
{
    for (const ReturnedLine &r : returned)
        countReturn(lines[r.key], r);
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
// with their returns' tax and the sum and count of all their lines, and
// the VAT and rate they carry (`carried`).
QList<ReturnedLine> storedReturns(const QString &grid, const QString &head, const QString &named, const QString &carried,
                                  const QVariant &doc, const QSqlDatabase &d)
{
    QSqlQuery q = db::exec(QStringLiteral("select g.retno, g.medcode, g.batch, coalesce(g.rqty, 0), coalesce(g.amount, 0), "
                                          "coalesce(m.taxamt, 0), t.total, t.n, %4 from %1 g "
                                          "left join %2 m on m.retno = g.retno "
                                          "join (select retno, sum(coalesce(amount, 0)) as total, count(*) as n from %1 "
                                          "where retno in (select retno from %1 where %3 = ?) group by retno) t "
                                          "on t.retno = g.retno where g.%3 = ? order by g.retno, g.id")
                               .arg(grid, head, named, carried),
                           {doc, doc}, d);
    return returnedLines(rowsOf(q, 10));
}
} // namespace

PaidLines invoiceSold(qint64 invno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select discount from salemain where invno = ?"), {invno}, d);
    if (!h.next())
        return {};
    InvoiceRows rows;
    rows.discount = h.value(0);
    QSqlQuery q = db::exec(QStringLiteral("select %1 from salegrid where invno = ? order by id").arg(invoiceLineColumns()),
                           {invno}, d);
    rows.lines = rowsOf(q, 6);
    return invoicePaid(rows);
}

QList<ReturnedLine> invoiceReturns(const QString &seriesno, const QSqlDatabase &d)
{
    return storedReturns(QStringLiteral("saleretgrid"), QStringLiteral("saleretmain"), QStringLiteral("billno"),
                         QStringLiteral("coalesce(g.\"others\", 0), g.srate"), seriesno, d);
}

PaidLines invoiceWithReturns(qint64 invno, const QString &seriesno, const QSqlDatabase &d)
{
    PaidLines out = invoiceSold(invno, d);
    if (!out.isEmpty() || db::exists(QStringLiteral("select 1 from salemain where invno = ?"), {invno}, d))
        addReturned(out, invoiceReturns(seriesno, d));
    return out;
}

PaidLines billBought(qint64 billno, const QSqlDatabase &d)
{
    QSqlQuery h = db::exec(QStringLiteral("select %1 from purmain where billno = ?").arg(billHeaderColumns()), {billno}, d);
    if (!h.next())
        return {};
    BillRows rows;
    for (int i = 0; i < 7; ++i)
        rows.header << h.value(i);
    QSqlQuery q = db::exec(QStringLiteral("select %1 from purgrid where billno = ? order by id").arg(billLineColumns()),
                           {billno}, d);
    rows.lines = rowsOf(q, 11);
    return billPaid(rows);
}

QList<ReturnedLine> billReturns(qint64 billno, const QSqlDatabase &d)
{
    return storedReturns(QStringLiteral("purchretgrid"), QStringLiteral("purchretmain"), QStringLiteral("billno"),
                         QStringLiteral("null, g.prate"), billno, d);
}

PaidLines billWithReturns(qint64 billno, const QSqlDatabase &d)
{
    PaidLines out = billBought(billno, d);
    if (!out.isEmpty() || db::exists(QStringLiteral("select 1 from purmain where billno = ?"), {billno}, d))
        addReturned(out, billReturns(billno, d));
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

bool same(double a, double b) { return std::fabs(a - b) < 1e-6; }
} // namespace

double chargeFor(const PaidPart &p, double qty) { return inProportion(p.paid, p.qty, qty); }

double chargeForReturned(const PaidLine &l)
{
    double out = 0;
    for (const PaidPart &p : l.parts)
        out = util::roundTo(out + chargeFor(p, p.returnedQty), 2);
    return out;
}

QList<std::pair<int, double>> drawOn(const PaidLine &l, double qty, double vat, double rate)
{
    // The parts in the order a return line draws on them.
    QList<int> order;
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < l.parts.size(); ++i) {
            const PaidPart &p = l.parts[i];
            const bool vatIs = vat < 0 || same(p.vat, vat);
            const bool rateIs = rate <= 0 || same(p.rate, rate);
            const bool here = level == 0 ? vatIs && rateIs : level == 1 ? vatIs && !rateIs : !vatIs;
            if (here)
                order << i;
        }
    QList<std::pair<int, double>> out;
    double need = qty;
    for (int i : order) {
        if (need <= kNoise)
            break;
        const double take = std::min(need, std::max(0.0, l.parts[i].qty - l.parts[i].returnedQty));
        if (take > kNoise) {
            out.append({i, take});
            need -= take;
        }
    }
    if (need > kNoise && !order.isEmpty()) {
        if (out.isEmpty())
            out.append({order.first(), need});
        else
            out.first().second += need;
    }
    return out;
}

LineCredit creditFor(const PaidLine &l, double worked, double qty, double vat, double rate)
{
    LineCredit c;
    c.worked = util::roundTo(worked, 2);
    const QList<std::pair<int, double>> draws = drawOn(l, qty, vat, rate);
    bool last = !draws.isEmpty();
    for (const auto &[i, n] : draws) {
        const PaidPart &p = l.parts[i];
        const double share = chargeFor(p, n);
        const double remaining = std::max(0.0, util::roundTo(p.paid - p.credited(), 2));
        const bool lastOfPart = p.qty > 0 && p.returnedQty + n >= p.qty - kNoise;
        // Each earlier return of the line rounded its share to the paisa:
        // what remains for the last may lie a paisa from its share for each
        // of them.
        const double slack = kPaisa * std::max(1, lastOfPart ? p.returns : 1);
        double charge = std::min(share, remaining);
        if (lastOfPart && remaining <= share + slack + kNoise)
            charge = remaining;
        c.share = util::roundTo(c.share + share, 2);
        c.listed = util::roundTo(c.listed + inProportion(p.listed, p.qty, n), 2);
        c.charge = util::roundTo(c.charge + charge, 2);
        c.slack += slack;
        last = last && lastOfPart;
    }
    if (draws.isEmpty())
        c.slack = kPaisa;
    if (last && c.worked >= c.charge - c.slack - kNoise)
        c.credit = c.charge;
    else
        c.credit = std::min(c.worked, c.charge);
    return c;
}

void countReturn(PaidLine &l, const ReturnedLine &r)
{
    const QList<std::pair<int, double>> draws = drawOn(l, r.qty, r.vat, r.rate);
    // The credit and the tax share spread over the lines drawn on by what
    // was paid for their units (by the units where nothing was).
    QList<double> weight;
    double all = 0;
    for (const auto &[i, n] : draws) {
        weight << chargeFor(l.parts[i], n);
        all += weight.last();
    }
    if (all <= 0) {
        all = 0;
        for (int k = 0; k < draws.size(); ++k)
            all += (weight[k] = draws[k].second);
    }
    double amountLeft = r.amount;
    for (int k = 0; k < draws.size(); ++k) {
        PaidPart &p = l.parts[draws[k].first];
        const double part = all > 0 ? weight[k] / all : 0;
        const double amount = k + 1 == draws.size() ? amountLeft : util::roundTo(r.amount * part, 2);
        amountLeft -= amount;
        p.returnedQty += draws[k].second;
        p.creditedLines += amount;
        p.creditedTax += r.tax * part;
        ++p.returns;
    }
    l.returnedQty += r.qty;
    l.creditedLines += r.amount;
    l.creditedTax += r.tax;
    ++l.returns;
}

double chargeLeft(const PaidLines &before, const PaidLines &after)
{
    double was = 0, now = 0, credited = 0;
    for (const PaidLine &l : before) {
        was = util::roundTo(was + chargeForReturned(l), 2);
        credited += l.credited();
    }
    for (const PaidLine &l : after)
        now = util::roundTo(now + chargeForReturned(l), 2);
    return util::roundTo(now - std::max(was, util::roundTo(credited, 2)), 2);
}

QList<ReturnFault> judgeReturns(PaidLines lines, const QList<ReturnedLine> &returned)
{
    QList<ReturnFault> out;
    for (int i = 0; i < returned.size();) {
        const QString retno = returned[i].retno;
        // Its tax: the shares of its lines of this document.
        double tax = 0;
        int end = i;
        for (; end < returned.size() && returned[end].retno == retno; ++end)
            tax += returned[end].tax;
        tax = util::roundTo(tax, 2);
        // Its lines, each to what is left of what its lines were paid; what
        // each was entitled to is what the returns after it are judged by.
        QList<ReturnedLine> entitled;
        PaidLines withLines = lines;
        double linesTaken = 0, linesStored = 0;
        for (int k = i; k < end; ++k) {
            const ReturnedLine &r = returned[k];
            PaidLine &p = withLines[r.key];
            const LineCredit lc = creditFor(p, r.amount, r.qty, r.vat, r.rate);
            if (r.amount > lc.charge + kNoise)
                out.append({retno, r.key, r.qty, util::roundTo(r.amount, 2), lc.charge, tax});
            ReturnedLine e = r;
            e.amount = std::min(r.amount, lc.charge);
            e.tax = 0;
            countReturn(p, e);
            linesTaken = util::roundTo(linesTaken + e.amount, 2);
            linesStored = util::roundTo(linesStored + r.amount, 2);
            entitled << e;
        }
        // ... and with its tax, to what is left of the charge for all it
        // took back.
        double taxKept = 0;
        if (tax > 0) {
            const double left = chargeLeft(lines, withLines);
            if (taxPastCharge(linesTaken, tax, left))
                out.append({retno, QString(), 0, util::roundTo(linesStored + tax, 2), std::max(0.0, left), tax});
            taxKept = std::clamp(std::max(left, linesTaken) - linesTaken, 0.0, tax);
        }
        for (int k = i; k < end; ++k) {
            ReturnedLine &e = entitled[k - i];
            e.tax = tax > 0 ? returned[k].tax * taxKept / tax : 0;
            e.returnTax = taxKept;
            countReturn(lines[e.key], e);
        }
        i = end;
    }
    return out;
}

std::optional<PastPaid> returnsPastPaid(const PaidLines &lines, const QList<ReturnedLine> &returned)
{
    if (judgeReturns(lines, returned).isEmpty())
        return std::nullopt;
    PaidLines all = lines;
    addReturned(all, returned);
    PastPaid p;
    for (const PaidLine &l : std::as_const(all)) {
        if (l.returns == 0)
            continue;
        p.taken += l.credited();
        p.paid += chargeForReturned(l);
    }
    p.taken = util::roundTo(p.taken, 2);
    p.paid = util::roundTo(p.paid, 2);
    return p;
}

} // namespace doccore
