// What returns take of what their documents were paid, line by line and in
// whole paise: a batch sold on several lines of one invoice at differing
// VAT and rate, returned in parts and in rests; and random sequences of
// returns, rests, deletes and tax boxes on invoices and bills, each save
// held to a ledger kept here, the check of the books clean after each, and
// a paisa planted on a return named as that return alone.

#include <QRandomGenerator>
#include <QtTest>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "platform/docpaid.h"
#include "reports/bookscheck.h"
#include "reports/corebooks.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

using doccore::Paise;

namespace {

const QString kCustomer = QStringLiteral("RAVI 1");
const QString kSupplier = QStringLiteral("ACME");
constexpr qint64 kStockBill = 99; // the bill the sold batches came in on

// A line of a sale: medicine, batch, rate, quantity, VAT (%), and what its
// stored amount holds beyond rate x quantity with its VAT (books moved from
// an older system may hold it).
struct Sold {
    QString code, batch;
    double rate, qty, vat, extra = 0;
};

using corebooks::nameOf;

double saleAmount(const Sold &s) { return util::roundTo(s.rate * s.qty * (1 + s.vat / 100), 2) + s.extra; }

// What q of units were paid of paid, up to the next paisa (all of it for all).
Paise share(Paise paid, double units, double q)
{
    if (q >= units - 1e-9)
        return paid;
    const qint64 u = std::llround(units * 1000), n = std::llround(q * 1000);
    return (paid * n + u - 1) / u;
}

// The paise of whole spread by weights, the rest to the largest remainders.
QList<Paise> spread(Paise whole, const QList<Paise> &weights)
{
    QList<Paise> out(weights.size(), 0);
    Paise sum = 0;
    for (Paise w : weights)
        sum += w;
    QList<Paise> w = weights;
    if (sum == 0) {
        std::fill(w.begin(), w.end(), 1);
        sum = w.size();
    }
    QList<std::pair<Paise, int>> rest;
    Paise given = 0;
    for (int i = 0; i < w.size(); ++i) {
        out[i] = whole * w[i] / sum;
        given += out[i];
        rest.append({whole * w[i] % sum, i});
    }
    std::stable_sort(rest.begin(), rest.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int k = 0; given < whole; ++k, ++given)
        ++out[rest[k % rest.size()].second];
    return out;
}

// The ledger of one document's lines: what each was paid (as the core
// reckons it: the spread is checked on the invoices above) and what the
// stored returns took of it, kept here by the rules the returns follow.
struct Ledger {
    struct Line {
        qint64 id;
        QString key;
        double units, vat, rate;
        Paise paid;
        double back = 0;
        Paise took = 0;
    };
    QList<Line> lines;
    // retno -> (line, units, took) of each of its lines, in order
    QMap<qint64, QList<std::tuple<int, double, Paise>>> returns;

    // One return of (line, units, own figure) lines with a tax box: what
    // each line is credited (no more than its bound: the share of its units,
    // no more than its earlier returns left, the lines above it of the same
    // line counted for all they may take) and its share of the tax (spread by
    // what each leaves of the share of its units); the tax fits when no
    // line's share passes what the line leaves of its bound.
    struct Outcome {
        QList<Paise> credits, shares;
        bool fits = true;
    };
    Outcome reckon(const QList<std::tuple<int, double, Paise>> &ret, Paise tax) const
    {
        Outcome o;
        QList<Line> held = lines;
        QList<Paise> bounds, rooms;
        for (const auto &[i, q, worked] : ret) {
            Line &l = held[i];
            bounds << std::min(share(l.paid, l.units, q), std::max<Paise>(0, l.paid - l.took));
            o.credits << std::min(worked, bounds.last());
            rooms << share(l.paid, l.units, q) - o.credits.last();
            l.took += bounds.last();
        }
        o.shares = spread(tax, rooms);
        for (int k = 0; k < ret.size(); ++k)
            o.fits = o.fits && o.credits[k] + o.shares[k] <= bounds[k];
        return o;
    }
    // The most tax a return may carry.
    Paise mostTax(const QList<std::tuple<int, double, Paise>> &ret) const
    {
        Paise tax = 0;
        while (reckon(ret, tax + 1).fits)
            ++tax;
        return tax;
    }
    void count(qint64 retno, const QList<std::tuple<int, double, Paise>> &ret, Paise tax)
    {
        const Outcome o = reckon(ret, tax);
        for (int k = 0; k < ret.size(); ++k) {
            const auto &[i, q, worked] = ret[k];
            lines[i].back += q;
            lines[i].took += o.credits[k] + o.shares[k];
            returns[retno].append({i, q, o.credits[k] + o.shares[k]});
        }
    }
    void remove(qint64 retno)
    {
        for (const auto &[i, q, took] : returns.take(retno)) {
            lines[i].back -= q;
            lines[i].took -= took;
        }
    }
    // The first line of the batch, VAT and rate that holds q units, else
    // the first with units left (a line typed without the picker).
    int typed(const QString &key, double vat, double rate, double q) const
    {
        int withUnits = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const Line &l = lines[i];
            if (l.key != key || (vat >= 0 && !doccore::sameFigure(l.vat, vat)) || !doccore::sameFigure(l.rate, rate))
                continue;
            if (l.units - l.back >= q - 1e-9)
                return i;
            if (withUnits < 0 && l.units - l.back > 1e-9)
                withUnits = i;
        }
        return withUnits;
    }
    // Which stored return lines take exactly what the books check allows
    // them (the returns stored before each counted): a paisa more on one of
    // them passes its line's bound. retno with the index of its line.
    QList<std::pair<qint64, int>> atTheirBound() const
    {
        QList<std::pair<qint64, int>> out;
        QList<Line> replay = lines;
        for (Line &l : replay) {
            l.back = 0;
            l.took = 0;
        }
        for (auto it = returns.cbegin(); it != returns.cend(); ++it) {
            QList<Line> held = replay;
            for (int k = 0; k < it->size(); ++k) {
                const auto &[i, q, took] = it->at(k);
                Line &l = held[i];
                const Paise bound = std::min(share(l.paid, l.units, q), std::max<Paise>(0, l.paid - l.took));
                if (took == bound)
                    out.append({it.key(), k});
                l.took += bound;
            }
            for (const auto &[i, q, took] : *it) {
                replay[i].back += q;
                replay[i].took += took;
            }
        }
        return out;
    }
};

} // namespace

class tst_returnsequences : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Invoice seriesno (internal number invno) of the customer with its
    // lines and discount; the batches come from bill 99, which holds their stock.
    void sell(qint64 invno, const QString &seriesno, const QList<Sold> &lines, double discount)
    {
        double total = 0;
        QHash<QString, double> issued;
        for (const Sold &s : lines) {
            total = util::roundTo(total + saleAmount(s), 2);
            issued[s.code + '|' + s.batch] += s.qty;
            m_db->exec("insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, \"others\", "
                       "qty, amount, mtd) values (?, ?, ?, ?, ?, ?, ?, '12/2035', 0, ?, ?, ?, 20260310)",
                       {invno, seriesno, s.code, nameOf(s.code), s.batch + ",99", s.batch, s.rate, s.vat, s.qty,
                        saleAmount(s)});
        }
        for (auto it = issued.cbegin(); it != issued.cend(); ++it) {
            const QString code = it.key().section('|', 0, 0), batch = it.key().section('|', 1);
            if (m_db->count("purgrid", "billno = 99 and medcode = ? and batch = ?", {code, batch}))
                m_db->exec("update purgrid set issues = issues + ? where billno = 99 and medcode = ? and batch = ?",
                           {it.value(), code, batch});
            else
                m_db->exec("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, \"return\", "
                           "amount, expiry, etd, mtd) values (99, ?, ?, ?, 1, 1000, 0, ?, 0, 1000, '12/2035', 20351201, "
                           "20260301)",
                           {code, nameOf(code), batch, it.value()});
        }
        m_db->exec("insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, "
                   "discount, discountRemark, logger) values (?, ?, 'A', ?, 'Others', 'Credit', '2026-03-10', 20260310, ?, "
                   "?, 'regular', 'clerk')",
                   {invno, seriesno, kCustomer, total, discount});
    }

    // A sales return line of the invoice: the sold line it returns (0: typed
    // without the picker), units, VAT and rate as typed.
    static salesret::ReturnLine returnLine(const QString &seriesno, const QString &code, const QString &batch, double rate,
                                           double qty, double vat, qint64 soldLine)
    {
        return corebooks::salesReturnLine(seriesno, code, batch + ",99", rate, qty, qty, vat, soldLine);
    }

    static salesret::SaveResult saveReturn(const QString &seriesno, const QList<salesret::ReturnLine> &lines,
                                           const QString &tax = QString())
    {
        salesret::ReturnDoc d;
        d.date = QDate(2026, 5, 7);
        d.invoiceText = seriesno;
        d.custype = QStringLiteral("Others");
        d.taxText = tax;
        d.lines = lines;
        d.logger = QStringLiteral("clerk");
        return salesret::saveNew(d);
    }

    static QList<qint64> saleLineIds(qint64 invno)
    {
        QList<qint64> out;
        QSqlQuery q = db::exec(QStringLiteral("select id from salegrid where invno = ? order by id"), {invno});
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }

    static QStringList returnsNamed()
    {
        QStringList out;
        for (const QString &said : reports::checkBooks().disagreements)
            if (said.contains(QLatin1String(" return ")))
                out << said;
        return out;
    }

    static double stored(const char *sql, const QVariantList &binds = {})
    {
        return db::scalar(QString::fromLatin1(sql), binds).toDouble();
    }


    // ---------------------------------------------------------------- random sequences

    struct Tally {
        int saved = 0, refused = 0, deleted = 0, planted = 0, plantedOnTax = 0;
    };

    // The planted paisa on a stored return line at its bound (or on the tax
    // box of a return whose lines all take their bound) is named, and only
    // that return is. A sale's (table saleretgrid) or a bill's (purchretgrid).
    void plantAndFind(const Ledger &ledger, int which, bool sale, Tally &tally)
    {
        const QList<std::pair<qint64, int>> at = ledger.atTheirBound();
        if (at.isEmpty())
            return;
        const auto [retno, k] = at[which == 0 ? 0 : which == 1 ? at.size() / 2 : at.size() - 1];
        const QString grid = sale ? QStringLiteral("saleretgrid") : QStringLiteral("purchretgrid");
        const QString head = sale ? QStringLiteral("saleretmain") : QStringLiteral("purchretmain");
        // On the tax box when every line of the return is at its bound.
        int atBound = 0;
        for (const auto &[r, line] : at)
            atBound += r == retno;
        const bool onTax = atBound == ledger.returns.value(retno).size() && retno % 2 == 0;
        if (onTax) {
            m_db->exec(QStringLiteral("update %1 set taxamt = taxamt + 0.01 where retno = ?").arg(head), {retno});
            if (sale) // a sales return's lines repeat its tax
                m_db->exec(QStringLiteral("update %1 set taxamt = taxamt + 0.01 where retno = ?").arg(grid), {retno});
        } else {
            const qint64 id = m_db->scalar(QStringLiteral("select id from %1 where retno = ? order by id").arg(grid) +
                                               QStringLiteral(" limit 1 offset %1").arg(k),
                                           {retno})
                                  .toLongLong();
            m_db->exec(QStringLiteral("update %1 set amount = amount + 0.01 where id = ?").arg(grid), {id});
            m_db->exec(QStringLiteral("update %1 set totamt = totamt + 0.01 where retno = ?").arg(head), {retno});
        }
        const QStringList named = returnsNamed();
        const QString own = (sale ? QStringLiteral("sales return %1 ") : QStringLiteral("purchase return %1 ")).arg(retno);
        QVERIFY2(!named.isEmpty(), qPrintable(own + (onTax ? "tax" : "line")));
        for (const QString &said : named)
            QVERIFY2(said.startsWith(own), qPrintable(said + " / planted on " + own));
        ++tally.planted;
        tally.plantedOnTax += onTax;
    }

    // Lines and a discount of a random invoice: batches on several lines at
    // differing VAT and rate, some lines stored above their own figure.
    static QList<Sold> randomSale(QRandomGenerator &rng, double *discount)
    {
        static const std::pair<const char *, const char *> keys[] = {{"P1", "b1"}, {"P1", "b2"}, {"P2", "b2"}, {"P3", "b3"}};
        static const double rates[] = {2.5, 28.93, 3.333, 10, 12.47, 7.1};
        static const double vats[] = {0, 5, 12.5, 14.5};
        QList<Sold> lines;
        const int n = rng.bounded(2, 6);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            Sold s;
            if (!lines.isEmpty() && rng.bounded(2)) {
                s.code = lines[rng.bounded(int(lines.size()))].code;
                s.batch = lines.last().code == s.code ? lines.last().batch : QStringLiteral("b1");
                if (s.code == QLatin1String("P2"))
                    s.batch = QStringLiteral("b2");
                if (s.code == QLatin1String("P3"))
                    s.batch = QStringLiteral("b3");
            } else {
                const auto &k = keys[rng.bounded(4)];
                s.code = QString::fromLatin1(k.first);
                s.batch = QString::fromLatin1(k.second);
            }
            s.rate = rates[rng.bounded(6)];
            s.vat = vats[rng.bounded(4)];
            s.qty = rng.bounded(1, 9);
            s.extra = rng.bounded(5) == 0 ? rng.bounded(1, 300) / 100.0 : 0;
            total += saleAmount(s);
            lines << s;
        }
        *discount = rng.bounded(2) ? std::floor(total * rng.bounded(0, 11)) / 100.0 : 0;
        return lines;
    }

    // Every document of the sequence before gone (the paisa planted in it too).
    void clearDocuments()
    {
        for (const char *t : {"saleretmain", "saleretgrid", "salemain", "salegrid", "purchretmain", "purchretgrid", "deldet"})
            m_db->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        m_db->exec("delete from purmain where billno <> 99");
        m_db->exec("delete from purgrid");
        m_db->exec("update customer set \"return\" = 0");
        m_db->exec("update supplier set \"return\" = 0");
    }

    void saleSequence(QRandomGenerator &rng, int seq, Tally &tally)
    {
        clearDocuments();
        double discount = 0;
        const QList<Sold> sold = randomSale(rng, &discount);
        sell(1, "R1", sold, discount);
        Ledger ledger;
        const doccore::SoldLines paid = doccore::invoiceSold(1);
        for (int i = 0; i < sold.size(); ++i)
            ledger.lines.append({paid[i].id, paid[i].key, sold[i].qty, sold[i].vat, sold[i].rate, paid[i].paid});
        const auto withUnits = [&] {
            QList<int> out;
            for (int i = 0; i < ledger.lines.size(); ++i)
                if (ledger.lines[i].units - ledger.lines[i].back > 1e-9)
                    out << i;
            return out;
        };
        const auto lineOf = [&](int i, double q, double vat, bool picked) {
            return returnLine("R1", sold[i].code, sold[i].batch, sold[i].rate, q, vat, picked ? ledger.lines[i].id : 0);
        };
        for (int step = 0; step < 9; ++step) {
            const QList<int> open = withUnits();
            const int op = rng.bounded(100);
            if (op < 65 && !open.isEmpty()) {
                // A return of parts or rests of one or two lines, picked
                // (or one typed), with a tax box now and then.
                QList<int> chosen{open[rng.bounded(int(open.size()))]};
                if (open.size() > 1 && rng.bounded(3) == 0)
                    while (chosen.size() < 2) {
                        const int o = open[rng.bounded(int(open.size()))];
                        if (!chosen.contains(o))
                            chosen << o;
                    }
                const bool picked = chosen.size() > 1 || rng.bounded(5) != 0;
                QList<salesret::ReturnLine> lines;
                QList<std::tuple<int, double, Paise>> ret;
                for (int i : chosen) {
                    const double left = ledger.lines[i].units - ledger.lines[i].back;
                    const double q = op < 45 ? rng.bounded(1, int(left) + 1) : left;
                    const int line = picked ? i : ledger.typed(ledger.lines[i].key, sold[i].vat, sold[i].rate, q);
                    lines << lineOf(i, q, sold[i].vat, picked);
                    ret.append({line, q, doccore::toPaise(util::roundTo(salesret::lineAmount(sold[i].rate, q, sold[i].vat), 2))});
                }
                const Paise tax = rng.bounded(3) == 0 ? ledger.mostTax(ret) + rng.bounded(2) : 0;
                const Ledger::Outcome o = ledger.reckon(ret, tax);
                const salesret::SaveResult r = saveReturn("R1", lines, util::amount(doccore::toRupees(tax)));
                if (!o.fits) {
                    QCOMPARE(r.status, salesret::SaveResult::Refused);
                    QVERIFY2(r.refusal.text.contains("Please Verify the Tax Amount"), qPrintable(r.refusal.text));
                    ++tally.refused;
                } else {
                    QVERIFY2(r.status == salesret::SaveResult::Saved, qPrintable(QString("seq %1: %2").arg(seq).arg(r.refusal.text)));
                    QSqlQuery q = db::exec(QStringLiteral("select amount from saleretgrid where retno = ? order by id"), {r.retno});
                    for (Paise c : o.credits) {
                        QVERIFY(q.next());
                        QCOMPARE(doccore::toPaise(q.value(0).toDouble()), c);
                    }
                    ledger.count(r.retno, ret, tax);
                    ++tally.saved;
                }
            } else if (op < 80 && !ledger.returns.isEmpty()) {
                const qint64 retno = ledger.returns.keys()[rng.bounded(int(ledger.returns.size()))];
                QCOMPARE(salesret::remove(retno, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
                ledger.remove(retno);
                ++tally.deleted;
            } else if (!open.isEmpty()) {
                // A VAT that is not the line's: refused, nothing moved.
                const int i = open[rng.bounded(int(open.size()))];
                const salesret::SaveResult r = saveReturn("R1", {lineOf(i, 1, sold[i].vat + 1, rng.bounded(2))});
                QCOMPARE(r.status, salesret::SaveResult::Refused);
                QVERIFY2(r.refusal.text.contains("are not those of the Invoice Line"), qPrintable(r.refusal.text));
                ++tally.refused;
            }
            for (const Ledger::Line &l : ledger.lines)
                QVERIFY(l.took <= l.paid);
        }
        const QStringList named = returnsNamed();
        QVERIFY2(named.isEmpty(), qPrintable(named.join("; ")));
        plantAndFind(ledger, seq % 3, true, tally);
    }

    void billSequence(QRandomGenerator &rng, int seq, Tally &tally)
    {
        clearDocuments();
        static const char *forms[] = {"purchbill", "purchbill2", "purbill3"};
        static const double rates[] = {2.9, 10, 3.333, 0.125, 28.93};
        const QString form = QString::fromLatin1(forms[rng.bounded(3)]);
        const bool wholesale = form == QLatin1String("purchbill2");
        const int n = rng.bounded(1, 4);
        double total = 0, vat = 0;
        QList<double> rateOf;
        for (int i = 0; i < n; ++i) {
            const double rate = rates[rng.bounded(5)], qty = rng.bounded(5, 21), free = rng.bounded(4);
            const double vatPct = QList<double>{0, 5, 12.5}[rng.bounded(3)], discountPct = QList<double>{0, 5, 10}[rng.bounded(3)];
            const double amount = rate * qty, lineVat = vatPct * rate / 100 * qty, freeVat = vatPct * rate / 100 * free;
            total += amount;
            vat += lineVat + freeVat;
            rateOf << rate;
            m_db->exec("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, \"return\", "
                       "amount, \"others\", discountper, mftr, freevatamt, worate, expiry, etd, mtd) "
                       "values (1, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, '12/2035', 20351201, 20260301)",
                       {QStringLiteral("P%1").arg(i + 1), nameOf(QStringLiteral("P%1").arg(i + 1)),
                        QStringLiteral("c%1").arg(i + 1), rate, qty, free, amount, vatPct, discountPct, lineVat, freeVat,
                        wholesale ? QVariant(rate) : QVariant()});
        }
        m_db->exec("insert into purmain (billno, supname, PurchaseType, purdate, mtd, totamt, discount, tax, vatamount, "
                   "exeduty, lotheramt, aotheramt, billform) values (1, ?, 'Credit', '2026-03-01', 20260301, ?, ?, ?, ?, 0, "
                   "?, ?, ?)",
                   {kSupplier, util::roundTo(total, 2), rng.bounded(0, 300) / 100.0,
                    form == QLatin1String("purchbill2") ? 0.0 : rng.bounded(0, 500) / 100.0, util::roundTo(vat, 2),
                    rng.bounded(0, 100) / 100.0, rng.bounded(0, 100) / 100.0, form});
        Ledger ledger;
        for (const doccore::SoldLine &l : doccore::billBought(1))
            ledger.lines.append({l.id, l.key, l.qty, -1, l.rate, l.paid});
        for (int step = 0; step < 9; ++step) {
            QList<int> open;
            for (int i = 0; i < ledger.lines.size(); ++i)
                if (ledger.lines[i].units - ledger.lines[i].back > 1e-9)
                    open << i;
            const int op = rng.bounded(100);
            if (op < 70 && !open.isEmpty()) {
                const int i = open[rng.bounded(int(open.size()))];
                const double left = ledger.lines[i].units - ledger.lines[i].back;
                const double q = op < 45 ? rng.bounded(1, int(left) + 1) : left;
                const QList<std::tuple<int, double, Paise>> ret{{i, q, doccore::toPaise(rateOf[i] * q)}};
                const Paise tax = rng.bounded(3) == 0 ? ledger.mostTax(ret) + rng.bounded(2) : 0;
                const Ledger::Outcome o = ledger.reckon(ret, tax);
                stock::PurchaseReturn p;
                p.retno = stock::nextReturnNumber();
                p.logger = QStringLiteral("clerk");
                p.date = QStringLiteral("08/05/2026");
                p.supname = kSupplier;
                p.billno = QStringLiteral("1");
                p.tax = util::amount(doccore::toRupees(tax));
                const QString code = QStringLiteral("P%1").arg(i + 1);
                p.lines.append({code, nameOf(code), util::amount(rateOf[i]), QStringLiteral("100"),
                                QStringLiteral("c%1").arg(i + 1), util::plainNumber(q), util::amount(rateOf[i] * q),
                                QStringLiteral("E")});
                const stock::SaveResult r = stock::save(p);
                if (!o.fits) {
                    QCOMPARE(r.status, stock::SaveResult::Refused);
                    ++tally.refused;
                } else {
                    QVERIFY2(r.status == stock::SaveResult::Saved, qPrintable(QString("seq %1: %2").arg(seq).arg(r.refusal.text)));
                    QCOMPARE(doccore::toPaise(db::scalar("select amount from purchretgrid where retno = ?", {r.retno}).toDouble()),
                             o.credits.value(0));
                    ledger.count(r.retno, ret, tax);
                    ++tally.saved;
                }
            } else if (!ledger.returns.isEmpty()) {
                const qint64 retno = ledger.returns.keys()[rng.bounded(int(ledger.returns.size()))];
                QCOMPARE(stock::remove(retno, QStringLiteral("clerk")).status, stock::RemoveResult::Removed);
                ledger.remove(retno);
                ++tally.deleted;
            }
            for (const Ledger::Line &l : ledger.lines)
                QVERIFY(l.took <= l.paid);
        }
        const QStringList named = returnsNamed();
        QVERIFY2(named.isEmpty(), qPrintable(named.join("; ")));
        plantAndFind(ledger, seq % 3, false, tally);
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addCustomer(kCustomer, 1);
        m_db->addSupplier(kSupplier);
        for (const char *code : {"P1", "P2", "P3"})
            m_db->addProduct(QString::fromLatin1(code), nameOf(QString::fromLatin1(code)));
        m_db->exec("insert into purmain (billno, supname, PurchaseType, purdate, mtd, totamt, billform) "
                   "values (99, ?, 'Credit', '2026-03-01', 20260301, 1000, 'purchbill')",
                   {kSupplier});
    }
    void cleanup() { m_db.reset(); }

    // Invoice A1: batch b1 of P1 on three lines at VAT 0 (7 at 2.50, 4 and
    // 6 at 28.93), P3 7 at 10.00 with VAT 12.5 %, a discount of 30.84: a
    // net of 354.71. Returned as the picker lists the lines, the returns
    // add up to the net to the paisa, and after a delete and a second rest
    // to the net again; the ten strips at 28.93 get back what they were
    // paid, never a paisa more.
    void batchOnThreeLinesComesBackWithinTheNet()
    {
        sell(1, "A1", {{"P1", "b1", 2.5, 7, 0}, {"P1", "b1", 28.93, 4, 0}, {"P1", "b1", 28.93, 6, 0}, {"P3", "b3", 10, 7, 12.5}},
             30.84);
        const QList<qint64> id = saleLineIds(1);
        const doccore::SoldLines paid = doccore::invoiceSold(1);
        Paise net = 0;
        for (const doccore::SoldLine &l : paid)
            net += l.paid;
        QCOMPARE(net, 35471);
        const auto p1 = [&](int line, double qty) {
            const double rate = line == 0 ? 2.5 : 28.93;
            return returnLine("A1", "P1", "b1", rate, qty, 0, id[line]);
        };
        const auto p3 = [&](double qty) { return returnLine("A1", "P3", "b3", 10, qty, 12.5, id[3]); };
        const QList<QList<salesret::ReturnLine>> returns = {{p1(1, 1)}, {p1(2, 6)}, {p1(0, 6), p3(3)},
                                                            {p1(0, 1), p1(1, 3), p3(4)}};
        // Each credited the share of what its lines were paid; the last the rest.
        const QStringList credited = {"26.62", "159.70", "44.85", "123.54"};
        double total = 0;
        for (int i = 0; i < returns.size(); ++i) {
            const salesret::SaveResult s = saveReturn("A1", returns[i]);
            QCOMPARE(s.status, salesret::SaveResult::Saved);
            QCOMPARE(util::amount(s.totamt), credited[i]);
            total = util::roundTo(total + s.totamt, 2);
        }
        QCOMPARE(util::amount(total), QString("354.71"));
        // The ten strips at 28.93 come back for what their two lines were paid.
        QCOMPARE(util::amount(stored("select sum(amount) from saleretgrid where srate = 28.93")),
                 util::amount(doccore::toRupees(paid[1].paid + paid[2].paid)));
        QCOMPARE(returnsNamed(), QStringList());
        // The last return deleted and its rest returned again: the net once more.
        QCOMPARE(salesret::remove(4, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
        QCOMPARE(saveReturn("A1", returns[3]).status, salesret::SaveResult::Saved);
        QCOMPARE(util::amount(stored("select sum(totamt) from saleretmain")), QString("354.71"));
        QCOMPARE(returnsNamed(), QStringList());
        // Nothing is left: a typed VAT other than the line's is refused by
        // naming the line, never moved to another line.
        QCOMPARE(salesret::remove(1, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
        const salesret::SaveResult wrong = saveReturn("A1", {returnLine("A1", "P1", "b1", 28.93, 1, 12.5, 0)});
        QCOMPARE(wrong.status, salesret::SaveResult::Refused);
        QCOMPARE(wrong.refusal.text,
                 QString("The Vat.(%) 12.5 and the Sold. Rate 28.93 in the 1 Row are not those of the Invoice Line it "
                         "returns, MED P1 Batch b1,99 (Rate 28.93, Vat.(%) 0): the Invoice was paid Rs. %1 for it and its "
                         "Returns took Rs. %2. Please Verify the Vat.(%)")
                     .arg(util::amount(doccore::toRupees(paid[1].paid)),
                          util::amount(stored("select sum(amount) from saleretgrid where saleline = ?", {id[1]}))));
        QCOMPARE(saveReturn("A1", {p1(1, 1)}).status, salesret::SaveResult::Saved);
        QCOMPARE(util::amount(stored("select sum(totamt) from saleretmain")), QString("354.71"));
    }

    // P1 8 at 10 with VAT 14.5 %, P2 8 at 3.333, P1 4 at 12.47 at VAT 0,
    // a discount of 16.49. After P1 2 at 12.47, then P1 8 at 10 with P2 3,
    // the 5 strips left of P2 come back in one line for what is left of
    // their line, as they would in two.
    void restOfALineInOneLine()
    {
        sell(1, "A2", {{"P1", "b1", 10, 8, 14.5}, {"P2", "b2", 3.333, 8, 0}, {"P1", "b1", 12.47, 4, 0}}, 16.49);
        const QList<qint64> id = saleLineIds(1);
        const doccore::SoldLines paid = doccore::invoiceSold(1);
        QCOMPARE(paid[1].paid, 2404);
        QCOMPARE(saveReturn("A2", {returnLine("A2", "P1", "b1", 12.47, 2, 0, id[2])}).status, salesret::SaveResult::Saved);
        const salesret::SaveResult second = saveReturn(
            "A2", {returnLine("A2", "P1", "b1", 10, 8, 14.5, id[0]), returnLine("A2", "P2", "b2", 3.333, 3, 0, id[1])});
        QCOMPARE(second.status, salesret::SaveResult::Saved);
        QCOMPARE(util::amount(stored("select amount from saleretgrid where medcode = 'P2'")), QString("9.02"));
        const salesret::SaveResult rest = saveReturn("A2", {returnLine("A2", "P2", "b2", 3.333, 5, 0, id[1])});
        QCOMPARE(rest.status, salesret::SaveResult::Saved);
        QCOMPARE(util::amount(rest.totamt), QString("15.02"));
        // In two: the same 15.02.
        QCOMPARE(salesret::remove(rest.retno, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
        QCOMPARE(util::amount(saveReturn("A2", {returnLine("A2", "P2", "b2", 3.333, 1, 0, id[1])}).totamt), QString("3.01"));
        QCOMPARE(util::amount(saveReturn("A2", {returnLine("A2", "P2", "b2", 3.333, 4, 0, id[1])}).totamt), QString("12.01"));
        QCOMPARE(returnsNamed(), QStringList());
    }

    // Random sequences, seeded (PHARMA_RETURN_SEQUENCES, default 100, and
    // PHARMA_RETURN_SEED): on each an invoice returned in parts and rests,
    // returns deleted and returned again, tax boxes typed at what the lines
    // leave or a paisa above, VAT typed wrong; and a bill of one of the three
    // windows returned the same way. Every save is what the ledger says (no
    // fitting return refused, none above its lines' bounds), no line's
    // returns take more than it was paid, the books check finds nothing, and
    // a paisa planted on a return (first, middle or last) names it alone.
    void randomSequences()
    {
        const int sequences = qEnvironmentVariableIsSet("PHARMA_RETURN_SEQUENCES")
                                  ? qEnvironmentVariableIntValue("PHARMA_RETURN_SEQUENCES")
                                  : 100;
        const quint32 seed = qEnvironmentVariableIsSet("PHARMA_RETURN_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("PHARMA_RETURN_SEED"))
                                 : 75;
        QRandomGenerator rng(seed);
        Tally tally;
        for (int seq = 0; seq < sequences; ++seq) {
            try {
                saleSequence(rng, seq, tally);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("sale sequence %1 of seed %2").arg(seq).arg(seed)));
                billSequence(rng, seq, tally);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("bill sequence %1 of seed %2").arg(seq).arg(seed)));
            } catch (const db::DbError &e) {
                QFAIL(qPrintable(QString("sequence %1 of seed %2: %3").arg(seq).arg(seed).arg(e.description())));
            }
        }
        qInfo("%d sequences: %d returns saved, %d refused as they should be, %d deleted, %d planted paise named "
              "(%d on a tax box)",
              sequences, tally.saved, tally.refused, tally.deleted, tally.planted, tally.plantedOnTax);
        QVERIFY(tally.plantedOnTax > 0 && tally.plantedOnTax < tally.planted);
    }
};

QTEST_MAIN(tst_returnsequences)
#include "tst_returnsequences.moc"
