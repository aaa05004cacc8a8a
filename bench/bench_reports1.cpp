// The report windows on ten years of a busy hospital pharmacy, each beside
// the bare SQL that gives the same rows: the three statements of the query
// window (beside their rows read into the texts the grid shows), the stock report as on the last day and as on a day five years
// back, the sales report of one month and of ten years, and the chart of one
// medicine over a year.
//
//   bench_reports1 [--db=PATH] [google benchmark flags]
//
// The database is generated once (under a minute) and reused afterwards.
// Targets: a month's report under 1 s, ten years under 5 s, each within
// twice its bare SQL.

#include "benchmain.h"
#include "data/db.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/session.h"
#include "report/report.h"
#include "reports/chartdata.h"
#include "reports/computedreports.h"
#include "reports/query.h"
#include "reports/querystatement.h"
#include "reports/reportrequests.h"
#include "reports/stockasondate.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs a query and reads every value of every row.
qint64 bareQuery(const QString &sql, const QVariantList &binds = {}) { return benchgen::readAll(sql, binds); }

struct Case {
    QString name;
    std::function<qint64()> bare;  // the bare SQL; returns its rows
    std::function<qint64()> ours;  // the program's way; returns its rows
    double targetMs;
    std::function<void()> after = {};   // untimed clean-up after each run of ours
    std::function<void()> before = {};  // untimed preparation before each run of ours
    double maxRatio = 2.0;              // ours within this many times the bare
};

std::vector<Case> &cases()
{
    static std::vector<Case> list;
    return list;
}

void BM_Bare(benchmark::State &state, const Case *c)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = c->bare();
    state.counters["rows"] = double(rows);
}

void BM_Ours(benchmark::State &state, const Case *c)
{
    qint64 rows = 0;
    for (auto _ : state) {
        if (c->before) {
            state.PauseTiming();
            c->before();
            state.ResumeTiming();
        }
        rows = c->ours();
        if (c->after) {
            state.PauseTiming();
            c->after();
            state.ResumeTiming();
        }
    }
    state.counters["rows"] = double(rows);
}

// Loads the query window afresh for a mode, as the Queries menu does; the
// window is closed afterwards, outside the time of its opening.
std::unique_ptr<reports::query> g_window;

qint64 loadQueryWindow(const QString &mode)
{
    session::queryMode() = mode;
    g_window = std::make_unique<reports::query>();
    g_window->formLoad();
    return g_window->msfl()->rows() - 2;
}

void closeQueryWindow() { g_window.reset(); }

// The window built beforehand (its widgets, made once per opening): only its
// load, which lays out the headings, reads the statement and fills the grid.
void buildQueryWindow(const QString &mode)
{
    session::queryMode() = mode;
    g_window = std::make_unique<reports::query>();
}

qint64 fillQueryWindow()
{
    g_window->formLoad();
    return g_window->msfl()->rows() - 2;
}

// Runs a report request without its preview window; returns its rows.
qint64 runReport(const reports::Request &r)
{
    report::RecordedRuns runs;
    report::ReportControl cr;
    reports::applyRequest(cr, r);
    if (!cr.run()) {
        std::fprintf(stderr, "%s\n", qPrintable(cr.lastError()));
        return -1;
    }
    return runs.runs.last().document.rows.size();
}

// The invoices of a range as the sales report lists them, written by hand.
qint64 bareSales(const QDate &from, const QDate &to)
{
    return bareQuery(QStringLiteral(
                         "SELECT m.invno, m.seriesno, m.series, m.saledate, m.mtd, m.cusname, m.custype, m.saltype,"
                         " m.docname, m.totamt, m.discount, coalesce(m.totamt, 0) - coalesce(m.discount, 0)"
                         " FROM salemain m WHERE m.mtd BETWEEN ? AND ? ORDER BY m.saledate, m.invno"),
                     {util::mtd(from), util::mtd(to)});
}

qint64 bareStock(const QDate &day)
{
    const reports::StockQuery q = reports::stockAsOnQuery(day);
    return bareQuery(q.sql, q.binds);
}

qint64 bareChart(const QString &code, const QDate &from, const QDate &to)
{
    const QVariantList b = {code, util::mtd(from), util::mtd(to)};
    qint64 rows = bareQuery(QStringLiteral("SELECT mtd / 100, sum(qty + \"free\") FROM purgrid WHERE medcode = ?"
                                           " AND mtd BETWEEN ? AND ? GROUP BY mtd / 100"), b);
    rows += bareQuery(QStringLiteral("SELECT mtd / 100, sum(qty) FROM salegrid WHERE medcode = ?"
                                     " AND mtd BETWEEN ? AND ? GROUP BY mtd / 100"), b);
    rows += bareQuery(QStringLiteral("SELECT mtd / 100, sum(rqty) FROM purchretgrid WHERE medcode = ?"
                                     " AND mtd BETWEEN ? AND ? GROUP BY mtd / 100"), b);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    QApplication app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("%s: %lld invoices (%lld lines), %lld purchase lines, %lld customers; %s in %.1f s\n\n",
                qPrintable(line.path), s.invoices, s.invoiceLines, s.purchaseLines, s.customers,
                s.reused ? "reused" : "generated", s.seconds);

    db::openMainConnection(line.path);
    // The report files of the source tree.
    db::setApplicationFolder(QStringLiteral(PHARMA_SOURCE_DIR "/rpt"));

    const QDate lastDay = util::fromMtd(db::scalar(QStringLiteral("SELECT max(mtd) FROM salemain")).toLongLong());
    const QDate firstDay = util::fromMtd(db::scalar(QStringLiteral("SELECT min(mtd) FROM salemain")).toLongLong());
    const QDate monthStart = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    const QDate fiveYearsBack = lastDay.addYears(-5);
    // The medicine sold most, charted over the last year.
    const QString code = db::scalar(QStringLiteral(
        "SELECT medcode FROM purgrid GROUP BY medcode ORDER BY count(*) DESC LIMIT 1")).toString();
    const QDate yearFrom = QDate(lastDay.year() - 1, lastDay.month(), 1);

    using reports::QueryKind;
    struct ModeCase {
        const char *name;
        const char *mode;
        QueryKind kind;
    };
    for (const ModeCase &m : {ModeCase{"query Stock", "Stock", QueryKind::Stock},
                              ModeCase{"query Supplier", "Supplier", QueryKind::Supplier},
                              ModeCase{"query Customer", "Customer", QueryKind::Customer}}) {
        const QString mode = QString::fromLatin1(m.mode);
        const QueryKind kind = m.kind;
        // The bare query of the window: its rows read into the texts it shows.
        auto texts = [kind] { return qint64(reports::readQueryStatement(kind).size()); };
        cases().push_back({QString::fromLatin1(m.name), texts, [mode] { return loadQueryWindow(mode); }, 5000,
                           closeQueryWindow});
        cases().push_back({QString::fromLatin1(m.name) + QStringLiteral(" fill"), texts, fillQueryWindow, 5000,
                           closeQueryWindow, [mode] { buildQueryWindow(mode); }, 1.3});
    }
    for (const QDate &day : {lastDay, fiveYearsBack}) {
        cases().push_back({QStringLiteral("stock as on %1").arg(util::dmy(day)), [day] { return bareStock(day); },
                           [day] {
                               // As the window runs it: filled and read in one run.
                               reports::ScratchRun run;
                               reports::fillStockAsOn(day, QStringLiteral("P"), QStringLiteral("A"));
                               const qint64 rows = runReport(reports::summary::stockAsOn(day));
                               run.commit();
                               return rows;
                           },
                           5000, nullptr});
    }
    cases().push_back({QStringLiteral("sales report, one month"), [=] { return bareSales(monthStart, monthEnd); },
                       [=] { return runReport(reports::sales::betweenDates(monthStart, monthEnd)); }, 1000, nullptr});
    cases().push_back({QStringLiteral("sales report, ten years"), [=] { return bareSales(firstDay, lastDay); },
                       [=] { return runReport(reports::sales::betweenDates(firstDay, lastDay)); }, 5000, nullptr});
    cases().push_back({QStringLiteral("sales summary, ten years"),
                       [=] {
                           return bareQuery(QStringLiteral("SELECT saledate, count(*), sum(totamt), sum(discount) FROM salemain"
                                                           " WHERE saledate >= ? AND saledate < ? GROUP BY saledate ORDER BY saledate"),
                                            {util::isoDate(firstDay), util::isoDate(lastDay.addDays(1))});
                       },
                       [=] { return runReport(reports::summary::sales(firstDay, lastDay)); }, 5000, nullptr});
    cases().push_back({QStringLiteral("chart, one year"), [=] { return bareChart(code, yearFrom, lastDay); },
                       [=] { return qint64(reports::chartRows(code, yearFrom, lastDay).size()); }, 1000, nullptr});

    for (const Case &c : cases()) {
        benchmark::RegisterBenchmark((c.name + QStringLiteral(" (bare SQL)")).toStdString().c_str(), BM_Bare, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(c.name.toStdString().c_str(), BM_Ours, &c)->Unit(benchmark::kMillisecond);
    }
    benchgen::runBenchmarks(line);

    // Summary against the targets.
    const int runs = 5;
    std::printf("\n%-28s %10s %10s %7s %9s  %s\n", "report", "bare ms", "ours ms", "ratio", "rows", "target (ratio and limit)");
    for (const Case &c : cases()) {
        const double bare = benchgen::medianMs([&] { c.bare(); }, runs);
        qint64 rows = 0;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            if (c.before)
                c.before();
            times.push_back(benchgen::medianMs([&] { rows = c.ours(); }, 1));
            if (c.after)
                c.after();
        }
        std::sort(times.begin(), times.end());
        const double ours = times[times.size() / 2];
        const bool met = ours <= c.maxRatio * bare && ours < c.targetMs;
        std::printf("%-28s %10.1f %10.1f %7.2f %9lld  %s (<= %.1fx, < %.0f ms)\n", qPrintable(c.name), bare, ours,
                    ours / bare, rows, met ? "met" : "MISSED", c.maxRatio, c.targetMs);
    }
    db::closeMainConnection();
    return 0;
}
