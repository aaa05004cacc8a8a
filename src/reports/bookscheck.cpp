#include "reports/bookscheck.h"

#include <QAtomicInteger>
#include <QDir>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <optional>

#include <sqlite3.h>

#include "accounts/accountscore.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "data/textutil.h"
#include "platform/docpaid.h"
#include "purchase/billcore.h"
#include "sales/invoicecore.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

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

// An invoice number as another document names it, compared with the public
// number as the file compares it: blanks around it ignored, letters without
// regard to case. trim() makes a text of the server's case-insensitive
// column; the cast makes it one again (SQLite takes its NOCASE).
QString invoiceNamed(const char *column)
{
    return QStringLiteral("CAST(trim(%1) AS citext) COLLATE NOCASE").arg(QLatin1String(column));
}

// A stored document date: "yyyy-mm-dd" (a time may follow) or "dd/mm/yyyy".
// nullopt for a text that is neither, or names no day of the calendar.
std::optional<QDate> storedDate(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T].*)?$"));
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = iso.match(t);
    QDate d;
    if (m.hasMatch())
        d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if ((m = dmy.match(t)).hasMatch())
        d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// A stored yyyymmdd number; nullopt when it names no day of the calendar.
std::optional<QDate> storedDay(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < 10000101 || n > 99991231 || v.toDouble() != double(n))
        return std::nullopt;
    const QDate d(int(n / 10000), int(n / 100 % 100), int(n % 100));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// The rows of one of the check's readings, read as they are stepped
// through: on a server a few thousand at a time (a result held whole, as a
// query of the driver's holds it, took the ten years' sale lines into
// memory at once).
class Rows {
public:
    Rows(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
        : m_reader(std::make_unique<db::RowReader>(sql, binds, d))
    {
    }
    bool next() { return m_reader->next(); }
    QVariant value(int column) const { return m_reader->value(column); }

private:
    std::unique_ptr<db::RowReader> m_reader;
};

class Checker {
public:
    Checker(const QSqlDatabase &d, BooksCheck &out) : m_d(d), m_out(out) {}

    void say(const QString &text) { m_out.disagreements << text; }

    Rows q(const QString &sql, const QVariantList &binds = {}) { return Rows(sql, binds, m_d); }

    void integrity()
    {
        // A server keeps its own files whole; SQLite's file is checked.
        if (db::isPostgres(m_d))
            return;
        Rows r = q(QStringLiteral("PRAGMA integrity_check"));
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
            Rows r = q(QStringLiteral("select %2, count(*) from %1 group by %2 having count(*) > 1")
                                .arg(QLatin1String(n.table), QLatin1String(n.column)));
            while (r.next())
                say(QStringLiteral("%1 number %2 is used %3 times (%4.%5)")
                        .arg(QLatin1String(n.what), r.value(0).toString(), r.value(1).toString(),
                             QLatin1String(n.table), QLatin1String(n.column)));
            const QVariant blank = db::scalar(QStringLiteral("select count(*) from %1 where %2 is null or trim(CAST(%2 AS TEXT)) = ''")
                                                  .arg(QLatin1String(n.table), QLatin1String(n.column)),
                                              {}, m_d);
            if (blank.toLongLong() > 0)
                say(QStringLiteral("%1 %2 without a number (%3.%4)")
                        .arg(blank.toString(), QLatin1String(n.what), QLatin1String(n.table), QLatin1String(n.column)));
        }
        // Each invoice's public number is the row its series table gave it.
        Rows s = q(QStringLiteral("select invno, seriesno, series from salemain order by invno"));
        QHash<QString, QHash<QString, qint64>> seriesRows;
        for (const char *letter : {"A", "B", "C"}) {
            Rows r = q(QStringLiteral("select fldid, fldInvno, fldSeriesNo from tblSeries%1").arg(QLatin1String(letter)));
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
            Rows r = q(QStringLiteral("select h.%2 from %1 h where not exists (select 1 from %3 l where l.%4 = h.%2)")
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
        Rows r = q(QStringLiteral("select l.id, l.sinvno, h.seriesno from salegrid l join salemain h on h.invno = l.invno "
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
            {"purmain", "billno", "totamt", "purgrid", "billno", "purchase bill"},
            {"salemain", "invno", "totamt", "salegrid", "invno", "invoice"},
            {"saleretmain", "retno", "totamt", "saleretgrid", "retno", "sales return"},
            {"purchretmain", "retno", "totamt", "purchretgrid", "retno", "purchase return"},
        };
        for (const Sum &s : sums) {
            // A header that stores no total at all (an older file's) says nothing of its lines.
            Rows r = q(QStringLiteral("select h.%2, coalesce(h.%3, 0), sum(coalesce(l.amount, 0)), count(l.amount) "
                                           "from %1 h join %4 l on l.%5 = h.%2 where h.%3 is not null group by h.%2, h.%3")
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
            const qint64 n = db::scalar(QStringLiteral("select count(*) from %1 where %2 is null or trim(CAST(%2 AS TEXT)) = ''")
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
            Rows r = q(QStringLiteral("select medcode, batch, sum(coalesce(qty, 0)) from salegrid group by medcode, batch"));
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
        Rows r = q(QStringLiteral("select id, billno, medcode, batch, coalesce(qty, 0), coalesce(\"free\", 0), issues, "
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
            // More taken back than was sold: the batch holds more than was bought.
            if (issues < -kQtyTolerance)
                say(line + QStringLiteral(": issues %1 below zero, stock %2 above the %3 bought")
                               .arg(num(issues), num(stock), num(qty + free)));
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

    // Each medicine name's movement per month and per year, as the stock as
    // on a day reads it, against the lines it sums.
    void stockMonths()
    {
        struct Figure {
            const char *column;
            const char *lines;
        };
        static const Figure figures[] = {{"purlines", "purchase lines"},    {"bought", "bought"},
                                         {"purreturned", "returned to suppliers"}, {"sold", "sold"},
                                         {"salereturned", "returned by customers"}};
        for (const QString &table : db::stockSummaryTables()) {
            const bool monthly = table == QLatin1String("stockmonth");
            const QString period = monthly ? QStringLiteral("yearmonth") : QStringLiteral("yyyy");
            QStringList differing, columns;
            for (const Figure &f : figures) {
                const QString c = QLatin1String(f.column);
                differing << QStringLiteral("abs(coalesce(l.%1, 0) - coalesce(s.%1, 0)) > 0.000001").arg(c);
                columns << QStringLiteral("coalesce(s.%1, 0), coalesce(l.%1, 0)").arg(c);
            }
            QSqlQuery r(m_d);
            const QString sql = QStringLiteral("SELECT coalesce(l.medname, s.medname), coalesce(l.%4, s.%4), %1 "
                                               "FROM (%2) AS l FULL OUTER JOIN %5 AS s ON s.namekey = l.namekey "
                                               "AND s.%4 = l.%4 WHERE %3")
                                    .arg(columns.join(QStringLiteral(", ")), db::stockSumsOfLines(m_d, table),
                                         differing.join(QStringLiteral(" OR ")), period, table);
            if (!r.exec(sql))
                throw db::DbError(r.lastError(), m_d);
            while (r.next()) {
                QStringList what;
                for (int i = 0; i < int(std::size(figures)); ++i) {
                    const double kept = r.value(2 + 2 * i).toDouble(), lines = r.value(3 + 2 * i).toDouble();
                    if (differs(kept, lines, kQtyTolerance))
                        what << QStringLiteral("%1 %2 where the lines hold %3")
                                    .arg(QLatin1String(figures[i].lines), num(kept), num(lines));
                }
                if (what.isEmpty())
                    continue;
                const qint64 p = r.value(1).toLongLong();
                const QString when = monthly ? (p == 999999 ? QStringLiteral("lines without a date")
                                                            : QStringLiteral("%1/%2").arg(p % 100, 2, 10, QLatin1Char('0')).arg(p / 100))
                                             : (p == 9999 ? QStringLiteral("lines without a date") : QString::number(p));
                say(QStringLiteral("%1 stock of %2 (%3): %4")
                        .arg(monthly ? QStringLiteral("monthly") : QStringLiteral("yearly"), r.value(0).toString(), when,
                             what.join(QStringLiteral(", "))));
            }
        }
    }

    // Each day's sums of the invoices, sales returns and receipts, as the
    // daily report and the registers by day read them, against the rows
    // they sum: a figure the rows hold and the day's row lacks (or keeps
    // where the rows hold none) differs as much as a wrong amount.
    void daySums()
    {
        static const char *const shown[] = {"sales",        "cash sales", "other sales",
                                            "sales returns", "receipts",   "receipts less discount"};
        const QStringList sums = db::daySumsColumns();
        QStringList differing, columns;
        for (const QString &c : sums) {
            differing << QStringLiteral("(l.%1 IS NULL) <> (s.%1 IS NULL) OR abs(l.%1 - s.%1) > 0.000001").arg(c);
            columns << QStringLiteral("s.%1, l.%1").arg(c);
        }
        QSqlQuery r(m_d);
        const QString sql = QStringLiteral("SELECT coalesce(l.mtd, s.mtd), %1 FROM (%2) AS l FULL OUTER JOIN daysums AS s "
                                           "ON s.mtd = l.mtd WHERE %3 ORDER BY 1")
                                .arg(columns.join(QStringLiteral(", ")), db::daySumsOfRows(m_d),
                                     differing.join(QStringLiteral(" OR ")));
        if (!r.exec(sql))
            throw db::DbError(r.lastError(), m_d);
        while (r.next()) {
            QStringList what;
            for (int i = 0; i < int(sums.size()); ++i) {
                const QVariant kept = r.value(1 + 2 * i), rows = r.value(2 + 2 * i);
                if (kept.isNull() != rows.isNull() || differs(kept.toDouble(), rows.toDouble(), kQtyTolerance))
                    what << QStringLiteral("%1 %2 where the rows hold %3")
                                .arg(QLatin1String(shown[i]), kept.isNull() ? QStringLiteral("none") : num(kept.toDouble()),
                                     rows.isNull() ? QStringLiteral("none") : num(rows.toDouble()));
            }
            if (!what.isEmpty())
                say(QStringLiteral("day's sums of %1: %2")
                        .arg(util::dmy(util::fromMtd(r.value(0).toLongLong())), what.join(QStringLiteral(", "))));
        }
    }

    // Running totals of customers and suppliers against their documents.
    void balances()
    {
        QHash<QString, double> billed, received, custReturned;
        QHash<QString, QString> names;
        {
            Rows r = q(QStringLiteral("select cusname, saltype, coalesce(totamt, 0), coalesce(discount, 0) from salemain"));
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
        Rows c = q(QStringLiteral("select cusname, recpts, paymts, \"return\" from customer"));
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
            Rows r = q(hasBillForm() ? QStringLiteral("select supname, billform, coalesce(ntotamt, 0) from purmain")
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
        Rows s = q(QStringLiteral("select supname, recpts, paymts, \"return\" from supplier"));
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

    // Receipts and payments against the documents they name: each names one
    // that exists, and none takes more than the document comes to.
    void settlements()
    {
        // An invoice's receipts with their discounts, against its net.
        Rows r = q(QStringLiteral("select h.seriesno, coalesce(h.totamt, 0) - coalesce(h.discount, 0), "
                                       "sum(coalesce(r.amount, 0) + coalesce(r.discount, 0)) "
                                       "from receipt r join salemain h on h.seriesno = %1 "
                                       "group by h.invno, h.seriesno, h.totamt, h.discount")
                            .arg(invoiceNamed("r.invno")));
        while (r.next()) {
            const double net = r.value(1).toDouble(), received = r.value(2).toDouble();
            if (received > net + kMoneyTolerance)
                say(QStringLiteral("invoice %1 has receipts and discounts of %2, above its net %3")
                        .arg(r.value(0).toString(), num(received), num(net)));
        }
        r = q(QStringLiteral("select r.voucherno, r.invno from receipt r where coalesce(trim(r.invno), '') <> '' "
                             "and not exists (select 1 from salemain h where h.seriesno = %1) "
                             "order by r.voucherno")
                  .arg(invoiceNamed("r.invno")));
        while (r.next())
            say(QStringLiteral("receipt %1 names invoice %2, which does not exist")
                    .arg(r.value(0).toString(), r.value(1).toString()));
        // A receipt is credited to the customer of the invoice it settles.
        partiesAgree(QStringLiteral("select r.voucherno, h.seriesno, r.cusname, h.cusname from receipt r "
                                    "join salemain h on h.seriesno = %1 order by r.voucherno")
                         .arg(invoiceNamed("r.invno")),
                     QStringLiteral("receipt %1 of invoice %2 is credited to customer %3, its invoice's customer %4"));

        // A bill's payments, against what it comes to: what it added to the
        // supplier's billed total or, as the payments window lets it be paid,
        // its net unrounded or to the rupee. The finding names the largest of
        // the three, the limit applied.
        // Every column read is grouped by: a server takes no column that is
        // neither grouped nor summed.
        const bool billForm = hasBillForm();
        r = q(QStringLiteral("select h.billno, %1, h.totamt, h.tax, h.discount, h.ntotamt, sum(coalesce(p.amount, 0)) "
                             "from payments p join purmain h on h.billno = p.PurchaseBill "
                             "group by h.billno, h.totamt, h.tax, h.discount, h.ntotamt%2")
                  .arg(billForm ? QStringLiteral("h.billform") : QStringLiteral("''"),
                       billForm ? QStringLiteral(", h.billform") : QString()));
        while (r.next()) {
            accounts::BillRow bill;
            bill.billno = r.value(0).toLongLong();
            bill.totamt = r.value(2);
            bill.tax = r.value(3);
            bill.discount = r.value(4);
            bill.ntotamt = r.value(5);
            const double grand = purchase::Variant::ofForm(r.value(1).toString()).supplierAmount(r.value(5).toDouble());
            const double net = accounts::billAmount(bill);
            const double rupees = accounts::roundHalfEven(net);
            const double limit = std::max({grand, net, rupees});
            const QString what = limit == grand ? QStringLiteral("its grand total")
                                 : limit == net ? QStringLiteral("its net")
                                                : QStringLiteral("its net to the rupee");
            const double paid = r.value(6).toDouble();
            if (paid > limit + kMoneyTolerance)
                say(QStringLiteral("purchase bill %1 has payments of %2, above %3 %4")
                        .arg(r.value(0).toString(), num(paid), what, num(limit)));
        }
        r = q(QStringLiteral("select p.voucherno, p.PurchaseBill from payments p "
                             "where not exists (select 1 from purmain h where h.billno = p.PurchaseBill) "
                             "order by p.voucherno"));
        while (r.next())
            say(QStringLiteral("payment %1 names purchase bill %2, which does not exist")
                    .arg(r.value(0).toString(), r.value(1).toString()));
        // A payment is filed under the supplier of the bill it pays.
        partiesAgree(QStringLiteral("select p.voucherno, p.PurchaseBill, p.supname, h.supname from payments p "
                                    "join purmain h on h.billno = p.PurchaseBill order by p.voucherno"),
                     QStringLiteral("payment %1 of purchase bill %2 is filed under supplier %3, its bill's supplier %4"));
    }

    // Each invoice line's amount as the sale window works it out: rate times
    // quantity with its VAT (an empty VAT counting 0). The stored amount is
    // that figure to the paisa, so it lies at most half a paisa from it. A
    // line without an amount counts 0 in its invoice's total and its
    // customer's: it is named whatever its rate and quantity.
    void invoiceLines()
    {
        Rows r = q(QStringLiteral("select sinvno, medcode, batch, coalesce(rate, 0), coalesce(qty, 0), "
                                       "coalesce(\"others\", 0), amount from salegrid order by id"));
        while (r.next()) {
            if (r.value(6).isNull()) {
                say(QStringLiteral("invoice %1, line of %2 batch %3 has no amount (counted as 0)")
                        .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()));
                continue;
            }
            const double rate = r.value(3).toDouble(), qty = r.value(4).toDouble(), vat = r.value(5).toDouble();
            const double exact = sales::lineAmount(rate, qty, vat);
            const double stored = r.value(6).toDouble();
            if (differs(stored, exact, kMoneyTolerance))
                say(QStringLiteral("invoice %1, line of %2 batch %3: amount %4, its rate %5 times quantity %6 with VAT %7% "
                                   "comes to %8")
                        .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), util::amount(stored),
                             num(rate), num(qty), num(vat), util::amount(exact)));
        }
    }

    struct ReturnWords {
        QString ret, doc, verb, move; // "sales return", "invoice", "credit", "take"
        bool quantities = false;       // its quantities are checked here (a purchase line's by its counters)
    };

    // The returns of documents against what the documents were paid (paid:
    // by the document as key() names it), from rows of retno, document,
    // medicine code, batch, quantity, amount, the return's tax, the VAT and
    // rate the line carries and the document line it stores, every line of
    // every return in the order of the returns: what they take back of a
    // line, at most what the document holds of it; and each return line,
    // with its share of its return's tax, judged by itself as its save
    // judged it (doccore::judgeReturns): at most what the units it brings
    // back were paid on its line, less what the returns before it were
    // entitled to. A fault names its own return and no other.
    template <class Key>
    void returnsAgainstPaid(Rows &r, const QHash<QString, doccore::SoldLines> &paid, const ReturnWords &w, Key key)
    {
        struct Doc {
            QString key;   // as key() names it
            QString shown; // as its returns name it
            QList<QVariantList> rows; // returnedLines' rows, every line of its returns
            QHash<QString, std::pair<QString, QString>> names; // paidKey -> medicine code and batch
        };
        QList<Doc> docs;
        QHash<QString, int> at; // document -> index in docs
        QList<std::pair<QString, QVariantList>> lines; // document, row
        while (r.next()) {
            const QString doc = key(r.value(1).toString());
            lines.append({doc, {r.value(0), r.value(9), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6),
                                r.value(7), r.value(8), true}});
            if (!paid.contains(doc))
                continue;
            auto it = at.find(doc);
            if (it == at.end()) {
                it = at.insert(doc, int(docs.size()));
                docs.append({doc, r.value(1).toString().trimmed(), {}, {}});
            }
            docs[*it].names.insert(doccore::paidKey(r.value(2).toString(), r.value(3).toString()),
                                   {r.value(2).toString(), r.value(3).toString()});
        }
        // Each document's returns with every line they hold, the lines of
        // other documents marked (a return's tax is spread over all its lines).
        for (int i = 0; i < lines.size();) {
            const QVariant retno = lines[i].second.value(0);
            int end = i;
            QSet<QString> named;
            for (; end < lines.size() && lines[end].second.value(0) == retno; ++end)
                named.insert(lines[end].first);
            for (const QString &doc : std::as_const(named)) {
                const auto it = at.constFind(doc);
                if (it == at.cend())
                    continue;
                for (int k = i; k < end; ++k) {
                    QVariantList row = lines[k].second;
                    row[9] = lines[k].first == doc;
                    docs[*it].rows << row;
                }
            }
            i = end;
        }
        for (const Doc &doc : docs) {
            const doccore::SoldLines &sold = paid[doc.key];
            const QList<doccore::ReturnedLine> returned = doccore::returnedLines(doc.rows);
            const auto what = [&](const QString &k) {
                const auto n = doc.names.value(k);
                return QStringLiteral("%1 batch %2 of %3 %4").arg(n.first, n.second, w.doc, doc.shown);
            };
            // What the returns of each batch take back, and which returns.
            if (w.quantities) {
                QStringList order;
                QHash<QString, std::pair<double, QStringList>> taken;
                for (const doccore::ReturnedLine &l : returned) {
                    auto &t = taken[l.key];
                    if (t.second.isEmpty())
                        order << l.key;
                    t.first += l.qty;
                    if (!t.second.contains(l.retno))
                        t.second << l.retno;
                }
                for (const QString &k : order) {
                    const auto &t = taken[k];
                    double sold_ = 0;
                    for (const doccore::SoldLine &s : sold)
                        if (s.key == k)
                            sold_ += s.qty;
                    if (t.first <= sold_ + kQtyTolerance)
                        continue;
                    const bool one = t.second.size() == 1;
                    say(QStringLiteral("%1%2 %3 %4%5 back %6 of %7, which sold %8 of it")
                            .arg(w.ret, one ? QString() : QStringLiteral("s"), t.second.join(QLatin1String(", ")), w.move,
                                 one ? QStringLiteral("s") : QString(), num(t.first), what(k), num(sold_)));
                }
            }
            for (const doccore::ReturnFault &f : doccore::judgeReturns(sold, returned)) {
                if (f.ofTax)
                    say(QStringLiteral("%1 %2 with its tax of %3 %4s %5, more than the %6 left of what %7 %8 charged for "
                                       "what it %9s back")
                            .arg(w.ret, f.retno, util::amount(doccore::toRupees(f.tax)), w.verb,
                                 util::amount(doccore::toRupees(f.amount + f.tax)),
                                 util::amount(doccore::toRupees(f.bound)), w.doc, doc.shown, w.move));
                else if (f.line < 0)
                    say(QStringLiteral("%1 %2 returns %3, which is no line of it").arg(w.ret, f.retno, what(f.key)));
                else
                    say(QStringLiteral("%1 %2 %3s %4 for %5 of %6, which charged %7 for them")
                            .arg(w.ret, f.retno, w.verb, util::amount(doccore::toRupees(f.amount)), num(f.qty),
                                 what(f.key), util::amount(doccore::toRupees(f.bound))));
            }
        }
    }

    // Sales returns against the invoices they name, purchase returns against
    // the bills they are filed under.
    void returns()
    {
        // A sales return names its invoice on its header and on each line.
        Rows r = q(QStringLiteral(
            "select s.retno, s.invno from saleretmain s "
            "where not exists (select 1 from salemain h where h.seriesno = %1) "
            "union select g.retno, g.billno from saleretgrid g "
            "where not exists (select 1 from salemain h where h.seriesno = %2) order by 1, 2")
                            .arg(invoiceNamed("s.invno"), invoiceNamed("g.billno")));
        while (r.next()) {
            const QString invoice = r.value(1).toString().trimmed();
            say(invoice.isEmpty() ? QStringLiteral("sales return %1 names no invoice").arg(r.value(0).toString())
                                  : QStringLiteral("sales return %1 names invoice %2, which does not exist")
                                        .arg(r.value(0).toString(), invoice));
        }
        // ... and the same one on both.
        r = q(QStringLiteral("select distinct g.retno, s.invno, g.billno from saleretgrid g join saleretmain s on s.retno = g.retno "
                             "where %1 <> %2 order by 1, 3")
                  .arg(invoiceNamed("coalesce(g.billno, '')"), invoiceNamed("coalesce(s.invno, '')")));
        while (r.next())
            say(QStringLiteral("sales return %1 names invoice %2 on its header and invoice %3 on a line")
                    .arg(r.value(0).toString(), r.value(1).toString().trimmed(), r.value(2).toString().trimmed()));
        // A sales return is credited to the customer of the invoice it names.
        partiesAgree(QStringLiteral("select s.retno, h.seriesno, s.cusname, h.cusname from saleretmain s "
                                    "join salemain h on h.seriesno = %1 order by s.retno")
                         .arg(invoiceNamed("s.invno")),
                     QStringLiteral("sales return %1 of invoice %2 is credited to customer %3, its invoice's customer %4"));

        // The sales returns against what their invoices were paid. Only the
        // invoices that return lines name are read.
        {
            const QString named = QStringLiteral("(select n.invno from saleretgrid g join salemain n on n.seriesno = %1)")
                                      .arg(invoiceNamed("g.billno"));
            QHash<QString, doccore::InvoiceRows> rows; // invoice -> its discount and lines
            r = q(QStringLiteral("select seriesno, discount from salemain where invno in %1").arg(named));
            while (r.next())
                rows[fold(r.value(0).toString().trimmed())].discount = r.value(1);
            r = q(QStringLiteral("select h.seriesno, l.id, l.medcode, l.batch, l.qty, l.amount, l.rate, l.\"others\" "
                                 "from salemain h join salegrid l on l.invno = h.invno where h.invno in %1 order by l.id")
                      .arg(named));
            while (r.next())
                rows[fold(r.value(0).toString().trimmed())].lines.append(
                    {r.value(1), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6), r.value(7)});
            QHash<QString, doccore::SoldLines> paid;
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                paid.insert(it.key(), doccore::invoicePaid(*it));
            r = q(QStringLiteral("select g.retno, coalesce(h.seriesno, g.billno), g.medcode, g.batch, coalesce(g.rqty, 0), "
                                 "coalesce(g.amount, 0), coalesce(m.taxamt, 0), coalesce(g.\"others\", 0), g.srate, "
                                 "g.saleline from saleretgrid g "
                                 "left join salemain h on h.seriesno = %1 "
                                 "left join saleretmain m on m.retno = g.retno order by g.retno, g.id")
                      .arg(invoiceNamed("g.billno")));
            returnsAgainstPaid(r, paid,
                               {QStringLiteral("sales return"), QStringLiteral("invoice"), QStringLiteral("credit"),
                                QStringLiteral("take"), true},
                               [](const QString &doc) { return fold(doc.trimmed()); });
        }
        // The same for the purchase returns against the bills their lines
        // send goods back to (one return may hold lines of several bills).
        {
            const QString named = QStringLiteral("(select billno from purchretgrid)");
            QHash<QString, doccore::BillRows> rows; // bill -> its header and lines
            r = q(QStringLiteral("select billno, %1 from purmain where billno in %2").arg(doccore::billHeaderColumns(), named));
            while (r.next())
                for (int i = 1; i <= 7; ++i)
                    rows[r.value(0).toString()].header << r.value(i);
            r = q(QStringLiteral("select billno, %1 from purgrid where billno in %2 order by id")
                      .arg(doccore::billLineColumns(), named));
            while (r.next()) {
                QVariantList line;
                for (int i = 1; i <= 13; ++i)
                    line << r.value(i);
                rows[r.value(0).toString()].lines << line;
            }
            QHash<QString, doccore::SoldLines> paid;
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (!it->header.isEmpty())
                    paid.insert(it.key(), doccore::billPaid(*it));
            r = q(QStringLiteral("select g.retno, g.billno, g.medcode, g.batch, coalesce(g.rqty, 0), coalesce(g.amount, 0), "
                                 "coalesce(m.taxamt, 0), null, null, null from purchretgrid g "
                                 "left join purchretmain m on m.retno = g.retno order by g.retno, g.id"));
            returnsAgainstPaid(r, paid,
                               {QStringLiteral("purchase return"), QStringLiteral("bill"), QStringLiteral("debit"),
                                QStringLiteral("send"), false},
                               [](const QString &doc) { return doc; });
        }

        // A purchase return is filed under the supplier of its bill, and its
        // lines take back goods of that supplier's bills (one return may
        // take back goods of several of them).
        partiesAgree(QStringLiteral("select r.retno, r.billno, r.supname, p.supname from purchretmain r "
                                    "join purmain p on p.billno = r.billno order by r.retno"),
                     QStringLiteral("purchase return %1 of bill %2 is filed under supplier %3, its bill's supplier %4"));
        partiesAgree(QStringLiteral("select distinct r.retno, g.billno, r.supname, p.supname from purchretmain r "
                                    "join purchretgrid g on g.retno = r.retno join purmain p on p.billno = g.billno "
                                    "where g.billno <> r.billno order by 1, 2"),
                     QStringLiteral("purchase return %1 is filed under supplier %3 but has lines of bill %2, a bill of supplier %4"));
    }

    // Every document's dates are days of the calendar, and a header's date
    // and its yyyymmdd (which the date ranges select on) are the same day.
    // The line tables keep no date of their own, only the yyyymmdd their
    // save copies from the header: a line is dated by its header, and its
    // yyyymmdd is its header's day.
    void dates()
    {
        struct Dated {
            const char *table, *key, *what;
            QStringList dates; // the first is the document's own date, the one mtd holds
        };
        const Dated docs[] = {
            {"purmain", "billno", "purchase bill", {"purdate"}},
            {"salemain", "seriesno", "invoice", {"saledate"}},
            {"saleretmain", "retno", "sales return", {"retdt"}},
            {"purchretmain", "retno", "purchase return", {"retdt"}},
            {"receipt", "voucherno", "receipt", {"recdate", "chdt"}},
            {"payments", "voucherno", "payment", {"paydate", "chdt"}},
            {"bankmast", "sno", "bank deposit", {"edate"}},
            {"pettyexp", "sno", "petty expense", {"edate"}},
        };
        for (const Dated &doc : docs) {
            QStringList cols = doc.dates;
            cols.prepend(QLatin1String(doc.key));
            cols << QStringLiteral("mtd");
            Rows r = q(QStringLiteral("select %1 from %2").arg(cols.join(QLatin1String(", ")), QLatin1String(doc.table)));
            const int mtdAt = int(cols.size()) - 1;
            while (r.next()) {
                const QString who = QStringLiteral("%1 %2").arg(QLatin1String(doc.what), r.value(0).toString());
                std::optional<QDate> own;
                for (int i = 0; i < doc.dates.size(); ++i) {
                    const QString text = r.value(1 + i).toString();
                    if (text.trimmed().isEmpty())
                        continue;
                    const auto d = storedDate(text);
                    if (!d)
                        say(QStringLiteral("%1 has the impossible date %2 (%3.%4)")
                                .arg(who, text, QLatin1String(doc.table), doc.dates.at(i)));
                    else if (i == 0)
                        own = d;
                }
                dayOf(who, QLatin1String(doc.table), r.value(mtdAt), own, QString());
            }
        }
        struct Lines {
            const char *table, *key, *head, *headKey, *headDate, *shown, *what;
        };
        const Lines lines[] = {
            {"purgrid", "billno", "purmain", "billno", "purdate", "l.billno", "line of purchase bill"},
            {"salegrid", "invno", "salemain", "invno", "saledate", "l.sinvno", "line of invoice"},
            {"saleretgrid", "retno", "saleretmain", "retno", "retdt", "l.retno", "line of sales return"},
            {"purchretgrid", "retno", "purchretmain", "retno", "retdt", "l.retno", "line of purchase return"},
        };
        for (const Lines &l : lines) {
            Rows r = q(QStringLiteral("select %1, l.mtd, h.%2 from %3 l left join %4 h on h.%5 = l.%6 "
                                           "where l.mtd is not null")
                                .arg(QLatin1String(l.shown), QLatin1String(l.headDate), QLatin1String(l.table),
                                     QLatin1String(l.head), QLatin1String(l.headKey), QLatin1String(l.key)));
            while (r.next())
                dayOf(QStringLiteral("%1 %2").arg(QLatin1String(l.what), r.value(0).toString()), QLatin1String(l.table),
                      r.value(1), storedDate(r.value(2).toString()), QStringLiteral(" by its header"));
        }
    }

private:
    // A row's yyyymmdd: a day of the calendar, and the day of its date (own,
    // when the row has one: its own, or its header's as `by` says).
    void dayOf(const QString &who, const QString &table, const QVariant &mtd, const std::optional<QDate> &own,
               const QString &by)
    {
        if (mtd.isNull())
            return;
        const auto day = storedDay(mtd);
        if (!day)
            say(QStringLiteral("%1 has the impossible mtd %2 (%3.mtd)").arg(who, mtd.toString(), table));
        else if (own && *own != *day)
            say(QStringLiteral("%1 is dated %2%3 but its mtd is %4 (%5)").arg(who, util::dmy(*own), by, mtd.toString(), table));
    }

    // Each row of the query: a document, the document it names, the customer
    // or supplier it is booked to and the one of the document it names. A
    // row whose two differ is named in the sentence (%1 to %4, in that order).
    void partiesAgree(const QString &sql, const QString &sentence)
    {
        Rows r = q(sql);
        while (r.next())
            if (fold(r.value(2).toString()) != fold(r.value(3).toString()))
                say(sentence.arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()));
    }

    // A file made before the bills recorded their window has no purmain.billform:
    // every bill there is the one with excise.
    bool hasBillForm()
    {
        return db::hasColumn(QStringLiteral("purmain"), QStringLiteral("billform"), m_d);
    }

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

// Copies the database file of the connection d into the file at path: a
// whole, consistent copy, every page as it is in the file. The file is read
// a few megabytes at a time and let go between the steps, so that a save
// waits for one step at most. A save landing between two steps makes the
// copy start again; after two such starts the rest is copied in one read,
// which holds off the saves for as long as the pages take to copy (a second
// or so on ten years of a busy pharmacy). False when no copy could be made.
// share, when given, is told the share of the pages copied, 0 first and
// after each step.
bool copyFile(const QSqlDatabase &d, const QString &path, const std::function<void(int)> &share)
{
    sqlite3 *source = db::sqliteHandle(d);
    if (!source)
        return false;
    sqlite3 *target = nullptr;
    bool copied = false;
    // On the program's file layer, as every connection of the program.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        db::filelayer::name())
        == SQLITE_OK) {
        // A scratch file: no journal, and nothing synced to the disk (the
        // last step, which syncs, still holds the file).
        sqlite3_exec(target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        if (sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main")) {
            constexpr int kStepPages = 2048;
            int starts = 0, left = -1, rc = SQLITE_OK;
            if (share)
                share(0);
            while (rc == SQLITE_OK) {
                // The source's busy wait applies while a save holds the file.
                rc = sqlite3_backup_step(b, starts < 2 ? kStepPages : -1);
                const int now = sqlite3_backup_remaining(b);
                if (left >= 0 && now >= left) // no headway: started again
                    ++starts;
                left = now;
                const int pages = sqlite3_backup_pagecount(b);
                if (share && (rc == SQLITE_OK || rc == SQLITE_DONE))
                    share(rc == SQLITE_DONE || pages <= 0 ? 100 : int(qint64(pages - now) * 100 / pages));
            }
            copied = rc == SQLITE_DONE;
            copied = sqlite3_backup_finish(b) == SQLITE_OK && copied;
        }
    }
    sqlite3_close(target);
    return copied;
}

// Runs every part of the check on the connection d, each part reading one
// state of the database: in one snapshot for them all (one), or each part
// in a read of its own. pagesOf, when d reads a copy, is the database file
// whose pages the copy carries as they are: a damaged page met in the copy
// is that file's, and is told naming it.
void runParts(const QSqlDatabase &d, bool one, BooksCheck &out, const BooksProgress &progress,
              const QString &pagesOf = QString())
{
    Checker c(d, out);
    const auto failed = [&out, &pagesOf](const db::DbError &e) {
        // A statement the server stopped (its time limit on the role's
        // statements, its administrator) would stop every part alike: the
        // database cannot be read, said once.
        const bool stopped = e.nativeCode() == QLatin1String("57014") && !e.isBusy();
        if (e.isRefusal() || stopped) {
            out.unreadable = e.description();
            return;
        }
        const int code = e.nativeCode().toInt();
        const bool damaged = (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
        out.disagreements << QStringLiteral("the check could not read the database: ")
                                 + (damaged && !pagesOf.isEmpty() ? db::fileErrorDescription(code, 0, pagesOf)
                                                                  : e.description());
    };
    // Each part on its own: a part that cannot read (a table or column an
    // older file lacks) is named, and the others still run. On a server a
    // failed statement spoils the rest of its transaction: each part there
    // runs under a savepoint of its own, given up when the part fails.
    const bool server = db::isPostgres(d);
    auto part = [&](void (Checker::*fn)()) {
        QSqlQuery mark(d);
        const bool marked = server && mark.exec(QStringLiteral("SAVEPOINT check_part"));
        try {
            std::optional<db::Transaction> read;
            if (!one)
                read.emplace(d, db::Transaction::Kind::Read);
            (c.*fn)();
            if (marked)
                mark.exec(QStringLiteral("RELEASE SAVEPOINT check_part"));
        } catch (const db::DbError &e) {
            if (marked)
                mark.exec(QStringLiteral("ROLLBACK TO SAVEPOINT check_part"));
            failed(e);
        }
    };
    try {
        std::optional<db::Transaction> snapshot;
        if (one)
            snapshot.emplace(d, db::Transaction::Kind::Read);
        struct Rule {
            const char *name;
            void (Checker::*fn)();
        };
        static const Rule rules[] = {
            {"integrity of the file", &Checker::integrity},
            {"document numbers", &Checker::uniqueNumbers},
            {"whole documents", &Checker::wholeDocuments},
            {"document totals", &Checker::documentTotals},
            {"stored figures", &Checker::saneValues},
            {"stock of each batch", &Checker::stock},
            {"monthly and yearly stock of each medicine", &Checker::stockMonths},
            {"each day's sums of sales, returns and receipts", &Checker::daySums},
            {"running totals of customers and suppliers", &Checker::balances},
            {"receipts and payments", &Checker::settlements},
            {"invoice lines", &Checker::invoiceLines},
            {"returns", &Checker::returns},
            {"dates", &Checker::dates},
        };
        const int count = int(std::size(rules));
        for (int i = 0; i < count && out.unreadable.isEmpty(); ++i) {
            if (progress.rule)
                progress.rule(QLatin1String(rules[i].name), i + 1, count);
            part(rules[i].fn);
        }
    } catch (const db::DbError &e) {
        failed(e);
    }
}

} // namespace

BooksCheck checkBooks(const QSqlDatabase &d, const BooksProgress &progress)
{
    BooksCheck out;
    // Every part reads one state of the database, so that a save landing
    // while the check runs cannot make it name a disagreement that is not
    // there, and no save waits for the check for long. On a server one
    // snapshot serves every part: a reader there never holds a save back.
    if (db::isPostgres(d)) {
        runParts(d, true, out, progress);
        return out;
    }
    // On a file a reader holds off every save's COMMIT for as long as it
    // reads (the check reads for a minute or more on ten years): the check
    // reads a copy of the file, taken in short reads into the system's
    // temporary folder. The copy carries every page as the file holds it,
    // so its integrity is the file's. Where no copy can be made (no room
    // for it), each part reads the file itself in a read of its own, and
    // the counters save between the parts.
    const db::ScratchFolder dir;
    const QString path = dir.isValid() ? dir.filePath(QStringLiteral("books.db")) : QString();
    if (!dir.refusal().isEmpty())
        out.readItself = QStringLiteral("%1 So the check reads the file itself, a part at a time, and a counter's save "
                                        "may wait for one part.")
                             .arg(dir.refusal());
    if (!path.isEmpty() && copyFile(d, path, progress.copied)) {
        static QAtomicInteger<int> serial;
        const QString name = QStringLiteral("books-check-%1").arg(serial.fetchAndAddRelaxed(1));
        bool read = false;
        {
            QSqlDatabase copy = db::addFileConnection(name);
            copy.setDatabaseName(path);
            copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if ((read = copy.open()))
                runParts(copy, true, out, progress, d.databaseName());
            copy.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (read)
            return out;
    }
    runParts(d, false, out, progress);
    return out;
}

} // namespace reports
