// The report tree's computed reports on ten years of a busy hospital
// pharmacy, over one month and over the ten years, each beside the bare query
// that reads the same documents.
//
//   bench_reporttree [--db=PATH] [--cases=REGEX] [google benchmark flags]
//
// --cases keeps only the reports whose names (r2/10y, r7_1, ...) the
// regular expression finds, in the table and in the summary.

#include "benchmain.h"
#include "data/db.h"
#include "data/textutil.h"
#include "reports/reporttree.h"
#include "shell/application.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

namespace {

QDate g_last;
// The medicine sold most, as the medicine-wise reports are asked for it.
QString g_medicine;

struct Case {
    const char *name;
    const char *key;
    int days;          // the period (or the "No. of Days")
    QString bare;      // the documents the report reads, as one query
    QVariantList binds;
};

using benchgen::readAll;

// The report as Save computes it: its rows emptied, filled and read back in
// one reading of the file.
qint64 runReport(const Case &c)
{
    reports::TreeInputs in;
    in.key = QString::fromLatin1(c.key);
    in.caption = reports::treeCaption(in.key);
    in.today = g_last;
    in.to = g_last;
    in.from = g_last.addDays(1 - c.days);
    in.fromText = util::dmy(in.from);
    in.toText = util::dmy(in.to);
    in.days = QString::number(c.days);
    in.pick = g_medicine;
    in.personType = QStringLiteral("C");
    db::Transaction tx(db::conn(), db::Transaction::Kind::Read);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    reports::fillTreeReport(in);
    // Read back as the report files read them: the columns the reports write.
    const qint64 rows = readAll(QStringLiteral("SELECT c1, c2, c3, c4, c5, c6, n1, n2, n3, n4, n5, n6 FROM \"temp\""), {});
    tx.commit();
    return rows;
}

qint64 day(const QDate &d) { return util::mtd(d); }

// What of each purchase line of the period moved in the period: sales and
// sales returns by the pointer to their purchase line, cash or not by their
// invoice, purchase returns by bill, medicine and batch.
QString of(const QString &medicine, const char *alias) { return medicine.isEmpty() ? QString() : medicine.arg(QLatin1String(alias)); }

QString stockQuery(const QString &medicine)
{
    return QStringLiteral(
               "WITH sold AS (SELECT g.medcode AS medcode, g.batch AS ptr, "
               "SUM(CASE WHEN s.saltype = 'Cash' THEN g.qty END) AS cash, SUM(CASE WHEN s.saltype = 'Cash' THEN NULL ELSE g.qty END) AS other "
               "FROM salegrid g LEFT JOIN salemain s ON s.invno = g.invno WHERE g.mtd BETWEEN ? AND ?%1 GROUP BY g.medcode, g.batch), "
               "back AS (SELECT r.medcode AS medcode, r.batch AS ptr, "
               "SUM(CASE WHEN s.saltype = 'Cash' THEN r.rqty END) AS cash, SUM(CASE WHEN s.saltype = 'Cash' THEN NULL ELSE r.rqty END) AS other "
               "FROM saleretgrid r LEFT JOIN salemain s ON s.seriesno = r.billno WHERE r.mtd BETWEEN ? AND ?%2 GROUP BY r.medcode, r.batch), "
               "ret AS (SELECT x.billno AS billno, x.medcode AS medcode, x.batch AS batch, SUM(x.rqty) AS qty FROM purchretgrid x "
               "WHERE x.mtd BETWEEN ? AND ?%3 GROUP BY x.billno, x.medcode, x.batch) "
               "SELECT p.medname, p.batch, p.qty + p.\"free\", ret.qty, sold.cash, sold.other, back.cash, back.other FROM purgrid p "
               "LEFT JOIN sold ON sold.medcode = p.medcode AND sold.ptr = p.batch || ',' || p.billno COLLATE NOCASE "
               "LEFT JOIN back ON back.medcode = p.medcode AND back.ptr = p.batch || ',' || p.billno COLLATE NOCASE "
               "LEFT JOIN ret ON ret.billno = p.billno AND ret.medcode = p.medcode AND ret.batch = p.batch "
               "WHERE p.mtd BETWEEN ? AND ?%4 ORDER BY p.batch, p.id")
        .arg(of(medicine, "g"), of(medicine, "r"), of(medicine, "x"), of(medicine, "p"));
}

// The stock of the chosen purchase lines, as their counters keep it.
QString expiryQuery(const QString &where, const QString &order)
{
    return QStringLiteral("SELECT p.medname, p.batch, p.expiry, p.qty + p.\"free\" - p.issues - p.\"return\" FROM purgrid p "
                          "WHERE %1 ORDER BY %2")
        .arg(where, order);
}

// The day registers' totals: sales cash and other, returns by the invoice
// they return, and for the cash book receipts and payments.
QString registerQuery(bool cashBook)
{
    QString sql = QStringLiteral(
        "SELECT mtd, SUM(CASE WHEN saltype = 'Cash' THEN totamt - COALESCE(discount, 0) END), "
        "SUM(CASE WHEN saltype = 'Cash' THEN NULL ELSE totamt - COALESCE(discount, 0) END) FROM salemain WHERE mtd BETWEEN ? AND ? GROUP BY mtd "
        "UNION ALL SELECT r.mtd, SUM(CASE WHEN s.saltype = 'Cash' THEN r.srate * r.rqty END), "
        "SUM(CASE WHEN s.saltype = 'Cash' THEN NULL ELSE r.srate * r.rqty END) FROM saleretgrid r "
        "LEFT JOIN salemain s ON s.seriesno = r.billno WHERE r.mtd BETWEEN ? AND ? GROUP BY r.mtd");
    if (cashBook)
        sql += QStringLiteral(" UNION ALL SELECT mtd, SUM(amount), NULL FROM receipt WHERE mtd BETWEEN ? AND ? GROUP BY mtd"
                              " UNION ALL SELECT mtd, SUM(amount), NULL FROM payments WHERE mtd BETWEEN ? AND ? GROUP BY mtd");
    return sql;
}

QList<Case> cases()
{
    QList<Case> out;
    const QString oneMedicine = QStringLiteral(" AND %1.medcode IN (SELECT medcode FROM product WHERE medname = ?)");
    for (int days : {31, 3650}) {
        const QString span = days == 31 ? QStringLiteral("month") : QStringLiteral("10y");
        const qint64 from = day(g_last.addDays(1 - days));
        const qint64 to = day(g_last);
        const auto name = [&](const char *k) { return qstrdup(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(k), span))); };
        out << Case{name("r1"), "r1", days, stockQuery(oneMedicine),
                    {from, to, g_medicine, from, to, g_medicine, from, to, g_medicine, from, to, g_medicine}};
        out << Case{name("r2"), "r2", days, stockQuery(QString()), {from, to, from, to, from, to, from, to}};
        out << Case{name("r4"), "r4", days, expiryQuery(QStringLiteral("p.etd BETWEEN ? AND ?"), QStringLiteral("p.medname, p.batch, p.id")),
                    {from, to}};
        out << Case{name("r5"), "r5", days,
                    expiryQuery(QStringLiteral("p.etd <= ?"), QStringLiteral("p.medname, p.expiry, p.batch, p.id")),
                    {day(g_last.addDays(days))}};
        out << Case{name("r17"), "r17", days, registerQuery(false), {from, to, from, to}};
        out << Case{name("r18"), "r18", days, registerQuery(true), {from, to, from, to, from, to, from, to}};
    }
    out << Case{"r3", "r3", 0,
                expiryQuery(QStringLiteral("p.medcode IN (SELECT medcode FROM product WHERE medname = ?)"), QStringLiteral("p.batch, p.id")),
                {g_medicine}};
    out << Case{"r7_1", "r7_1", 0,
                QStringLiteral("SELECT supname, opbal, ROUND(COALESCE(opbal, 0) + recpts - paymts, 2) FROM supplier "
                               "WHERE ROUND(COALESCE(opbal, 0) + recpts - paymts, 2) > 0 ORDER BY supname"),
                {}};
    out << Case{"r9_1", "r9_1", 0,
                QStringLiteral("SELECT cusname, opbal, ROUND(COALESCE(opbal, 0) + recpts - paymts - \"return\", 2) FROM customer "
                               "WHERE CASE WHEN isdoc = 'Yes' THEN 'D' WHEN custype IN ('In-Patient', 'Out-Patient') THEN 'P' ELSE 'C' END = 'C' "
                               "AND ROUND(COALESCE(opbal, 0) + recpts - paymts - \"return\", 2) > 0 ORDER BY cusname"),
                {}};
    return out;
}

// A workstation that stays open: the report run twenty times in one new
// session of the connection; the time of each run (ms).
std::vector<double> runsInOneSession(const Case &c, const QString &path)
{
    db::closeMainConnection();
    db::openMainConnection(path);
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i)
        ms.push_back(benchgen::medianMs([&] { runReport(c); }, 1));
    return ms;
}

void BM_Report(benchmark::State &state, Case c)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = runReport(c);
    state.counters["rows"] = double(rows);
}

void BM_Bare(benchmark::State &state, Case c)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = readAll(c.bare, c.binds);
    state.counters["rows"] = double(rows);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    QRegularExpression chosen;
    for (auto it = line.args.begin(); it != line.args.end(); ++it) {
        if (std::strncmp(*it, "--cases=", 8) == 0) {
            chosen.setPattern(QString::fromLocal8Bit(*it + 8));
            line.args.erase(it);
            line.count = int(line.args.size());
            break;
        }
    }
    shell::Application app(line.count, line.args.data());
    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): %lld purchase lines, %lld invoices\n", qPrintable(line.path),
                s.reused ? "reused" : "generated", s.seconds, s.purchaseLines, s.invoices);
    db::openMainConnection(line.path);
    g_last = QDate::fromString(db::scalar(QStringLiteral("SELECT max(saledate) FROM salemain")).toString(), Qt::ISODate);
    g_medicine = db::scalar(QStringLiteral("SELECT medname FROM product WHERE medcode = "
                                           "(SELECT medcode FROM salegrid GROUP BY medcode ORDER BY count(*) DESC LIMIT 1)"))
                     .toString();
    // Each computed report of the tree that reads many documents; the
    // single-bill and single-person reports read a handful of rows by index
    // and are left out.
    QList<Case> all = cases();
    all.removeIf([&](const Case &c) { return !chosen.match(QString::fromLatin1(c.name)).hasMatch(); });
    for (const Case &c : all) {
        benchmark::RegisterBenchmark((QByteArray("report/") + c.name).constData(), BM_Report, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((QByteArray("bare/") + c.name).constData(), BM_Bare, c)->Unit(benchmark::kMillisecond);
    }
    benchgen::runBenchmarks(line);

    std::printf("\n%-12s %10s %10s %7s  %s\n", "report", "report ms", "bare ms", "ratio", "target");
    for (const Case &c : all) {
        const double r = benchgen::medianMs([&] { runReport(c); }, 5);
        const double b = benchgen::medianMs([&] { readAll(c.bare, c.binds); }, 5);
        const bool tenYears = QByteArray(c.name).endsWith("10y");
        const double limit = tenYears ? 5000 : 1000;
        const double ratio = b > 0 ? r / b : 0;
        std::printf("%-12s %10.1f %10.1f %7.2f  %s\n", c.name, r, b, ratio,
                    (r < limit && ratio <= 2.0) ? "met" : "MISSED");
    }

    // The same report again and again on a workstation that stays open:
    // the twentieth run within 1.2 times the first (against the machine's
    // noise each the median of three runs: 1-3, 9-11, 18-20).
    std::printf("\n%-12s %10s %10s %10s %8s  %s\n", "one session", "1st ms", "10th ms", "20th ms", "20th/1st",
                "target");
    const auto around = [](const std::vector<double> &ms, int first) {
        std::vector<double> three(ms.begin() + first, ms.begin() + first + 3);
        std::sort(three.begin(), three.end());
        return three[1];
    };
    for (const Case &c : all) {
        if (qstrcmp(c.name, "r4/month") != 0 && qstrcmp(c.name, "r4/10y") != 0 && qstrcmp(c.name, "r7_1") != 0)
            continue;
        const std::vector<double> ms = runsInOneSession(c, line.path);
        const double first = around(ms, 0), tenth = around(ms, 8), last = around(ms, 17);
        const double ratio = first > 0 ? last / first : 0;
        std::printf("%-12s %10.1f %10.1f %10.1f %8.2f  %s\n", c.name, first, tenth, last, ratio,
                    ratio <= 1.2 ? "met" : "MISSED");
    }
    return 0;
}
