// The report tree's computed reports on ten years of a busy hospital
// pharmacy, over one month and over the ten years, each beside the bare query
// that reads the same documents.
//
//   bench_reporttree [--db=PATH] [google benchmark flags]

#include "benchmain.h"
#include "data/db.h"
#include "data/textutil.h"
#include "reports/reporttree.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QDate g_last;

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
    db::Transaction tx(db::conn(), db::Transaction::Kind::Read);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    reports::fillTreeReport(in);
    // Read back as the report files read them: the columns the reports write.
    const qint64 rows = readAll(QStringLiteral("SELECT c1, c2, c3, c4, c5, n1, n2, n3, n4, n5, n6 FROM \"temp\""), {});
    tx.commit();
    return rows;
}

qint64 day(const QDate &d) { return util::mtd(d); }

// The movements of a purchase line's batch, as the stock and expiry reports
// sum them.
QString sums(bool inPeriod)
{
    QStringList out;
    const QString period = inPeriod ? QStringLiteral(" AND m.mtd BETWEEN ? AND ?") : QString();
    for (const char *t : {"salegrid m.qty", "cshsalegrid m.qty", "purret m.rqty", "salret m.rqty", "cshsalret m.rqty"}) {
        const QStringList tc = QString::fromLatin1(t).split(QLatin1Char(' '));
        out << QStringLiteral("CASE WHEN p.prodname IS NULL THEN 0 ELSE (SELECT SUM(%2) FROM %1 m WHERE m.prodname = p.prodname "
                              "AND m.batch = p.batch%3) END")
                   .arg(tc[0], tc[1], period);
    }
    return out.join(QStringLiteral(", "));
}

QList<Case> cases()
{
    QList<Case> out;
    for (int days : {31, 3650}) {
        const QString span = days == 31 ? QStringLiteral("month") : QStringLiteral("10y");
        const qint64 from = day(g_last.addDays(1 - days));
        const qint64 to = day(g_last);
        const auto name = [&](const char *k) { return qstrdup(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(k), span))); };
        out << Case{name("r2"), "r2", days,
                    QStringLiteral("SELECT p.prodname, p.qty + p.\"free\", p.batch, %1 FROM purgrid p WHERE p.mtd BETWEEN ? AND ? "
                                   "ORDER BY p.batch").arg(sums(true)),
                    {from, to, from, to, from, to, from, to, from, to, from, to}};
        out << Case{name("r4"), "r4", days,
                    QStringLiteral("SELECT p.prodname, p.qty + p.\"free\", p.batch, p.expiry, %1 FROM purgrid p "
                                   "WHERE p.etd BETWEEN ? AND ? ORDER BY p.prodname, p.batch").arg(sums(false)),
                    {from, to}};
        out << Case{name("r5"), "r5", days,
                    QStringLiteral("SELECT p.prodname, p.qty + p.\"free\", p.batch, p.expiry, %1 FROM purgrid p "
                                   "WHERE p.etd <= ? ORDER BY p.prodname, p.expiry, p.batch").arg(sums(false)),
                    {day(g_last.addDays(days))}};
        out << Case{name("r17"), "r17", days,
                    QStringLiteral("SELECT mtd, saltype, SUM(grdamt) FROM salemain WHERE mtd BETWEEN ? AND ? GROUP BY mtd, saltype"),
                    {from, to}};
        out << Case{name("r18"), "r18", days,
                    QStringLiteral("SELECT mtd, SUM(grdamt) FROM salemain WHERE mtd BETWEEN ? AND ? AND saltype = 'Cash' GROUP BY mtd"),
                    {from, to}};
    }
    out << Case{"r7_1", "r7_1", 0, QStringLiteral("SELECT supname, opbal, clbal FROM supplier WHERE clbal > 0 ORDER BY supname"), {}};
    out << Case{"r9_1", "r9_1", 0,
                QStringLiteral("SELECT \"name\", opbal, clbal FROM customer WHERE \"type\" = 'C' AND clbal > 0 ORDER BY \"name\""), {}};
    return out;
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
    QApplication app(line.count, line.args.data());
    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): %lld purchase lines, %lld invoices\n", qPrintable(line.path),
                s.reused ? "reused" : "generated", s.seconds, s.purchaseLines, s.invoices);
    db::openMainConnection(line.path);
    g_last = QDate::fromString(db::scalar(QStringLiteral("SELECT max(saledate) FROM salemain")).toString(), Qt::ISODate);
    // Each computed report of the tree that reads the documents: r1 and r3
    // (one medicine of the older names) and the single-bill reports read a
    // handful of rows by index and are left out.
    const QList<Case> all = cases();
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
    return 0;
}
