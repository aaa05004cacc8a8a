#include "reports/bookscheck.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>

#include "data/textutil.h"
#include "purchase/billcore.h"

namespace reports {

namespace {

// Quantities and amounts are sums of typed decimals: they agree when they
// differ by less than rounding noise.
constexpr double kQtyTolerance = 1e-6;
constexpr double kMoneyTolerance = 0.005;

bool differs(double a, double b, double tolerance) { return std::fabs(a - b) > tolerance + 1e-12 * std::fabs(a); }

// Text keys compare as the database compares them: letters A to Z without
// regard to case.
QString fold(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() < 128)
            c = c.toLower();
    return out;
}

QString key2(const QString &a, const QString &b) { return fold(a) + QChar(0x1f) + fold(b); }

QString num(double v) { return util::plainNumber(v); }

class Checker {
public:
    Checker(const QSqlDatabase &d, BooksCheck &out) : m_d(d), m_out(out) {}

    void say(const QString &text) { m_out.disagreements << text; }

    QSqlQuery q(const QString &sql, const QVariantList &binds = {}) { return db::exec(sql, binds, m_d); }

    void integrity()
    {
        QSqlQuery r = q(QStringLiteral("PRAGMA integrity_check"));
        while (r.next()) {
            const QString line = r.value(0).toString();
            if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                say(QStringLiteral("integrity check: ") + line);
        }
    }

    // A number used by more than one document, and a document without its number.
    void uniqueNumbers()
    {
        struct Num {
            const char *table, *column, *what;
        };
        static const Num nums[] = {
            {"purmain", "billno", "purchase bill"},      {"salemain", "invno", "invoice (internal number)"},
            {"salemain", "seriesno", "invoice"},         {"tblSeriesA", "fldSeriesNo", "series A number"},
            {"tblSeriesB", "fldSeriesNo", "series B number"}, {"tblSeriesC", "fldSeriesNo", "series C number"},
            {"saleretmain", "retno", "sales return"},    {"purchretmain", "retno", "purchase return"},
            {"receipt", "voucherno", "receipt"},         {"payments", "voucherno", "payment"},
            {"bankmast", "sno", "bank deposit"},         {"pettyexp", "sno", "petty expense"},
        };
        for (const Num &n : nums) {
            QSqlQuery r = q(QStringLiteral("select %2, count(*) from %1 group by %2 having count(*) > 1")
                                .arg(QLatin1String(n.table), QLatin1String(n.column)));
            while (r.next())
                say(QStringLiteral("%1 number %2 is used %3 times (%4.%5)")
                        .arg(QLatin1String(n.what), r.value(0).toString(), r.value(1).toString(),
                             QLatin1String(n.table), QLatin1String(n.column)));
            const QVariant blank = db::scalar(QStringLiteral("select count(*) from %1 where %2 is null or trim(%2) = ''")
                                                  .arg(QLatin1String(n.table), QLatin1String(n.column)),
                                              {}, m_d);
            if (blank.toLongLong() > 0)
                say(QStringLiteral("%1 %2 without a number (%3.%4)")
                        .arg(blank.toString(), QLatin1String(n.what), QLatin1String(n.table), QLatin1String(n.column)));
        }
        // Each invoice's public number is the row its series table gave it.
        QSqlQuery s = q(QStringLiteral("select invno, seriesno, series from salemain order by invno"));
        QHash<QString, QHash<QString, qint64>> seriesRows;
        for (const char *letter : {"A", "B", "C"}) {
            QSqlQuery r = q(QStringLiteral("select fldid, fldInvno, fldSeriesNo from tblSeries%1").arg(QLatin1String(letter)));
            while (r.next()) {
                const QString expected = QLatin1String(letter) + r.value(0).toString();
                if (fold(r.value(2).toString()) != fold(expected))
                    say(QStringLiteral("series row %1 of series %2 carries the number %3")
                            .arg(r.value(0).toString(), QLatin1String(letter), r.value(2).toString()));
                seriesRows[QLatin1String(letter)].insert(fold(r.value(2).toString()), r.value(1).toLongLong());
            }
        }
        while (s.next()) {
            const QString seriesno = s.value(1).toString();
            const QString letter = s.value(2).toString().trimmed().toUpper();
            const auto rows = seriesRows.value(letter);
            if (!rows.contains(fold(seriesno)))
                say(QStringLiteral("invoice %1 (internal %2) has no row in its series table")
                        .arg(seriesno, s.value(0).toString()));
            else if (rows.value(fold(seriesno)) != s.value(0).toLongLong())
                say(QStringLiteral("invoice %1 has internal number %2, its series row %3")
                        .arg(seriesno, s.value(0).toString(), QString::number(rows.value(fold(seriesno)))));
        }
    }

    // Headers without lines and lines without headers (a half-written document).
    void wholeDocuments()
    {
        struct Pair {
            const char *head, *headKey, *lines, *lineKey, *what;
        };
        static const Pair pairs[] = {
            {"purmain", "billno", "purgrid", "billno", "purchase bill"},
            {"salemain", "invno", "salegrid", "invno", "invoice"},
            {"saleretmain", "retno", "saleretgrid", "retno", "sales return"},
            {"purchretmain", "retno", "purchretgrid", "retno", "purchase return"},
        };
        for (const Pair &p : pairs) {
            const QString head = QLatin1String(p.head), hk = QLatin1String(p.headKey);
            const QString lines = QLatin1String(p.lines), lk = QLatin1String(p.lineKey);
            QSqlQuery r = q(QStringLiteral("select h.%2 from %1 h where not exists (select 1 from %3 l where l.%4 = h.%2)")
                                .arg(head, hk, lines, lk));
            while (r.next())
                say(QStringLiteral("%1 %2 has no lines").arg(QLatin1String(p.what), r.value(0).toString()));
            r = q(QStringLiteral("select l.%4, count(*) from %3 l where not exists (select 1 from %1 h where h.%2 = l.%4) "
                                 "group by l.%4")
                      .arg(head, hk, lines, lk));
            while (r.next())
                say(QStringLiteral("%1 lines of %2 %3 have no header")
                        .arg(r.value(1).toString(), QLatin1String(p.what), r.value(0).toString()));
            m_out.documents += db::scalar(QStringLiteral("select count(*) from %1").arg(head), {}, m_d).toLongLong();
        }
        // Invoice lines carry the public number too.
        QSqlQuery r = q(QStringLiteral("select l.id, l.sinvno, h.seriesno from salegrid l join salemain h on h.invno = l.invno "
                                       "where coalesce(l.sinvno, '') <> coalesce(h.seriesno, '')"));
        while (r.next())
            say(QStringLiteral("invoice line %1 says invoice %2, its header %3")
                    .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()));
        for (const char *t : {"receipt", "payments", "bankmast", "pettyexp"})
            m_out.documents += db::scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t)), {}, m_d).toLongLong();
    }

    // Each document's total against its lines.
    void documentTotals()
    {
        struct Sum {
            const char *head, *headKey, *total, *lines, *lineKey, *what;
        };
        static const Sum sums[] = {
            {"salemain", "invno", "totamt", "salegrid", "invno", "invoice"},
            {"saleretmain", "retno", "totamt", "saleretgrid", "retno", "sales return"},
            {"purchretmain", "retno", "totamt", "purchretgrid", "retno", "purchase return"},
        };
        for (const Sum &s : sums) {
            QSqlQuery r = q(QStringLiteral("select h.%2, coalesce(h.%3, 0), sum(coalesce(l.amount, 0)), count(l.amount) "
                                           "from %1 h join %4 l on l.%5 = h.%2 group by h.%2, h.%3")
                                .arg(QLatin1String(s.head), QLatin1String(s.headKey), QLatin1String(s.total),
                                     QLatin1String(s.lines), QLatin1String(s.lineKey)));
            while (r.next()) {
                const double total = r.value(1).toDouble(), lines = r.value(2).toDouble();
                // Each running sum is rounded to the paisa: at most half a paisa per line.
                if (differs(total, lines, 0.005 * r.value(3).toDouble() + kMoneyTolerance))
                    say(QStringLiteral("%1 %2 has the total %3, its lines %4")
                            .arg(QLatin1String(s.what), r.value(0).toString(), num(total), num(lines)));
            }
        }
    }

    // Stored numbers that are not numbers a pharmacy can have.
    void saneValues()
    {
        struct Cols {
            const char *table;
            QStringList columns;
        };
        const Cols cols[] = {
            {"purmain", {"totamt", "discount", "tax", "vatamount", "exeduty", "lotheramt", "aotheramt", "ntotamt"}},
            {"purgrid", {"rate", "qty", "\"free\"", "cst", "kst", "\"others\"", "amount", "mrp", "excise", "worate",
                         "discountper", "issues", "\"return\""}},
            {"salemain", {"totamt", "discount"}},
            {"salegrid", {"rate", "cst", "\"others\"", "qty", "amount"}},
            {"saleretmain", {"totamt", "taxamt"}},
            {"saleretgrid", {"srate", "sqty", "rqty", "amount"}},
            {"purchretmain", {"totamt", "taxamt"}},
            {"purchretgrid", {"prate", "pqty", "rqty", "amount"}},
            {"receipt", {"amount", "discount"}},
            {"payments", {"amount"}},
            {"bankmast", {"totamt"}},
            {"pettyexp", {"totamt"}},
            {"customer", {"opbal", "recpts", "paymts", "\"return\""}},
            {"supplier", {"opbal", "recpts", "paymts", "\"return\""}},
        };
        for (const Cols &c : cols)
            for (const QString &col : c.columns) {
                const qint64 n = db::scalar(QStringLiteral("select count(*) from %1 where abs(%2) > ?")
                                                .arg(QLatin1String(c.table), col),
                                            {kAbsurdValue}, m_d)
                                     .toLongLong();
                if (n > 0)
                    say(QStringLiteral("%1 rows of %2 hold an infinite or absurd %3").arg(QString::number(n),
                                                                                      QLatin1String(c.table), col));
            }
        // Keys that must be there.
        const QList<std::pair<const char *, const char *>> keys = {
            {"purgrid", "medcode"}, {"purgrid", "batch"},     {"salegrid", "medcode"}, {"salegrid", "batch"},
            {"saleretgrid", "medcode"}, {"purchretgrid", "medcode"}, {"customer", "cusname"}, {"supplier", "supname"},
            {"product", "medcode"}, {"purmain", "supname"},   {"salemain", "cusname"},
        };
        for (const auto &k : keys) {
            const qint64 n = db::scalar(QStringLiteral("select count(*) from %1 where %2 is null or trim(%2) = ''")
                                            .arg(QLatin1String(k.first), QLatin1String(k.second)),
                                        {}, m_d)
                                 .toLongLong();
            if (n > 0)
                say(QStringLiteral("%1 rows of %2 have an empty %3").arg(QString::number(n), QLatin1String(k.first),
                                                                         QLatin1String(k.second)));
        }
        // A negative quantity makes stock out of nothing (or takes it twice).
        const QList<std::pair<const char *, const char *>> quantities = {
            {"purgrid", "qty"}, {"purgrid", "\"free\""}, {"salegrid", "qty"}, {"saleretgrid", "rqty"}, {"purchretgrid", "rqty"}};
        for (const auto &k : quantities) {
            const qint64 n = db::scalar(QStringLiteral("select count(*) from %1 where %2 < 0")
                                            .arg(QLatin1String(k.first), QLatin1String(k.second)),
                                        {}, m_d)
                                 .toLongLong();
            if (n > 0)
                say(QStringLiteral("%1 rows of %2 have a negative %3").arg(QString::number(n), QLatin1String(k.first),
                                                                           QLatin1String(k.second)));
        }
        const qint64 nullQty = db::scalar(QStringLiteral("select count(*) from purgrid where qty is null"), {}, m_d).toLongLong();
        if (nullQty > 0)
            say(QStringLiteral("%1 purchase lines have no quantity").arg(nullQty));
    }

    // Every purchase line's counters against the documents that point to it.
    void stock()
    {
        QHash<QString, double> sold, takenBack, returned;
        QHash<QString, bool> known;
        {
            QSqlQuery r = q(QStringLiteral("select medcode, batch, sum(coalesce(qty, 0)) from salegrid group by medcode, batch"));
            while (r.next())
                sold[key2(r.value(0).toString(), r.value(1).toString())] += r.value(2).toDouble();
            r = q(QStringLiteral("select medcode, batch, sum(coalesce(rqty, 0)) from saleretgrid group by medcode, batch"));
            while (r.next())
                takenBack[key2(r.value(0).toString(), r.value(1).toString())] += r.value(2).toDouble();
            r = q(QStringLiteral("select billno, medcode, batch, sum(coalesce(rqty, 0)) from purchretgrid "
                                 "group by billno, medcode, batch"));
            while (r.next())
                returned[key2(r.value(1).toString(), r.value(2).toString() + QLatin1Char(',') + r.value(0).toString())] +=
                    r.value(3).toDouble();
        }
        QSqlQuery r = q(QStringLiteral("select id, billno, medcode, batch, coalesce(qty, 0), coalesce(\"free\", 0), issues, "
                                       "\"return\" from purgrid order by id"));
        while (r.next()) {
            const QString billno = r.value(1).toString();
            const QString medcode = r.value(2).toString();
            const QString pointer = r.value(3).toString() + QLatin1Char(',') + billno;
            const QString k = key2(medcode, pointer);
            if (known.contains(k))
                say(QStringLiteral("purchase bill %1 has two lines of %2 batch %3").arg(billno, medcode, r.value(3).toString()));
            known.insert(k, true);
            const double qty = r.value(4).toDouble(), free = r.value(5).toDouble();
            const double issues = r.value(6).toDouble(), ret = r.value(7).toDouble();
            const double expectIssues = sold.value(k) - takenBack.value(k);
            const double expectReturn = returned.value(k);
            const QString line = QStringLiteral("purchase line %1 (bill %2, %3 batch %4)")
                                     .arg(r.value(0).toString(), billno, medcode, r.value(3).toString());
            if (differs(issues, expectIssues, kQtyTolerance))
                say(line + QStringLiteral(": issues %1, its sales less their returns %2 (sold %3, taken back %4)")
                               .arg(num(issues), num(expectIssues), num(sold.value(k)), num(takenBack.value(k))));
            if (differs(ret, expectReturn, kQtyTolerance))
                say(line + QStringLiteral(": return %1, its purchase returns %2").arg(num(ret), num(expectReturn)));
            const double stock = qty + free - issues - ret;
            if (stock < -kQtyTolerance)
                say(line + QStringLiteral(": stock %1 below zero").arg(num(stock)));
        }
        // Lines of other documents that point to no purchase line.
        auto orphans = [&](const QHash<QString, double> &m, const QString &what) {
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                if (!known.contains(it.key()) && std::fabs(it.value()) > kQtyTolerance)
                    say(QStringLiteral("%1 of %2 (quantity %3) point to no purchase line")
                            .arg(what, QString(it.key()).replace(QChar(0x1f), QLatin1Char(' ')), num(it.value())));
        };
        orphans(sold, QStringLiteral("sale lines"));
        orphans(takenBack, QStringLiteral("sales-return lines"));
        orphans(returned, QStringLiteral("purchase-return lines"));
    }

    // Running totals of customers and suppliers against their documents.
    void balances()
    {
        QHash<QString, double> billed, received, custReturned;
        QHash<QString, QString> names;
        {
            QSqlQuery r = q(QStringLiteral("select cusname, saltype, coalesce(totamt, 0), coalesce(discount, 0) from salemain"));
            while (r.next()) {
                const QString t = r.value(1).toString();
                if (t == QLatin1String("Cash") || t == QLatin1String("Credit"))
                    billed[fold(r.value(0).toString())] += r.value(2).toDouble() - r.value(3).toDouble();
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
            r = q(QStringLiteral("select cusname, sum(coalesce(totamt, 0) + coalesce(taxamt, 0)) from saleretmain group by cusname"));
            while (r.next()) {
                custReturned[fold(r.value(0).toString())] += r.value(1).toDouble();
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
            r = q(QStringLiteral("select cusname, sum(coalesce(amount, 0) + coalesce(discount, 0)) from receipt group by cusname"));
            while (r.next()) {
                received[fold(r.value(0).toString())] += r.value(1).toDouble();
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
        }
        QHash<QString, bool> seen;
        QSqlQuery c = q(QStringLiteral("select cusname, recpts, paymts, \"return\" from customer"));
        while (c.next()) {
            const QString k = fold(c.value(0).toString());
            seen.insert(k, true);
            compare(QStringLiteral("customer ") + c.value(0).toString(),
                    {{"billed (recpts)", c.value(1).toDouble(), billed.value(k)},
                     {"received (paymts)", c.value(2).toDouble(), received.value(k)},
                     {"returned (return)", c.value(3).toDouble(), custReturned.value(k)}});
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (!seen.contains(it.key()))
                say(QStringLiteral("customer %1 of saved documents is not in the customer master").arg(it.value()));

        QHash<QString, double> supBilled, paid, supReturned;
        names.clear();
        {
            // A file made before the bills recorded their window: every bill the one with excise.
            bool hasForm = false;
            for (QSqlQuery t = q(QStringLiteral("PRAGMA table_info(purmain)")); t.next();)
                hasForm = hasForm || t.value(1).toString().compare(QLatin1String("billform"), Qt::CaseInsensitive) == 0;
            QSqlQuery r = q(hasForm ? QStringLiteral("select supname, billform, coalesce(ntotamt, 0) from purmain")
                                    : QStringLiteral("select supname, '', coalesce(ntotamt, 0) from purmain"));
            while (r.next()) {
                supBilled[fold(r.value(0).toString())] +=
                    purchase::Variant::ofForm(r.value(1).toString()).supplierAmount(r.value(2).toDouble());
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
            r = q(QStringLiteral("select r.supname, sum(coalesce(r.totamt, 0) + coalesce(r.taxamt, 0)) from purchretmain r "
                                 "join purmain p on p.billno = r.billno where p.PurchaseType is not null group by r.supname"));
            while (r.next()) {
                supReturned[fold(r.value(0).toString())] += r.value(1).toDouble();
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
            r = q(QStringLiteral("select supname, sum(coalesce(amount, 0)) from payments group by supname"));
            while (r.next()) {
                paid[fold(r.value(0).toString())] += r.value(1).toDouble();
                names.insert(fold(r.value(0).toString()), r.value(0).toString());
            }
        }
        seen.clear();
        QSqlQuery s = q(QStringLiteral("select supname, recpts, paymts, \"return\" from supplier"));
        while (s.next()) {
            const QString k = fold(s.value(0).toString());
            seen.insert(k, true);
            compare(QStringLiteral("supplier ") + s.value(0).toString(),
                    {{"billed (recpts)", s.value(1).toDouble(), supBilled.value(k)},
                     {"paid (paymts)", s.value(2).toDouble(), paid.value(k)},
                     {"returned (return)", s.value(3).toDouble(), supReturned.value(k)}});
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (!seen.contains(it.key()))
                say(QStringLiteral("supplier %1 of saved documents is not in the supplier master").arg(it.value()));
    }

private:
    struct Total {
        const char *what;
        double stored, expected;
    };
    void compare(const QString &who, const QList<Total> &totals)
    {
        for (const Total &t : totals)
            if (differs(t.stored, t.expected, kMoneyTolerance))
                say(QStringLiteral("%1: %2 %3, its documents %4")
                        .arg(who, QLatin1String(t.what), num(t.stored), num(t.expected)));
    }

    QSqlDatabase m_d;
    BooksCheck &m_out;
};

} // namespace

BooksCheck checkBooks(const QSqlDatabase &d)
{
    BooksCheck out;
    Checker c(d, out);
    // Each part on its own: a part that cannot read (a table or column an
    // older file lacks) is named, and the others still run.
    auto part = [&](void (Checker::*fn)()) {
        try {
            (c.*fn)();
        } catch (const db::DbError &e) {
            out.disagreements << QStringLiteral("the check could not read the database: ") + e.description();
        }
    };
    part(&Checker::integrity);
    try {
        // One state of the file for every other check, however busy it is.
        db::Transaction snapshot(d, db::Transaction::Kind::Read);
        for (auto fn : {&Checker::uniqueNumbers, &Checker::wholeDocuments, &Checker::documentTotals,
                        &Checker::saneValues, &Checker::stock, &Checker::balances})
            part(fn);
    } catch (const db::DbError &e) {
        out.disagreements << QStringLiteral("the check could not read the database: ") + e.description();
    }
    return out;
}

} // namespace reports
