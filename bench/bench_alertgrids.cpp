// The main window's alert fills on ten years of a busy hospital pharmacy,
// beside the bare queries that feed them.
//
//   bench_alertgrids [--db=PATH] [google benchmark flags]
//
// The database is generated once (a few minutes) and reused afterwards.

#include "benchmain.h"
#include "data/db.h"
#include "platform/flexgrid.h"
#include "shell/alertgrids.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

ui::FlexGrid *g_medgrid = nullptr;
ui::FlexGrid *g_rgrid = nullptr;

// Runs a query and reads every value of every row, as a fill would.
qint64 bareQuery(const QString &sql)
{
    QSqlQuery q = db::exec(sql);
    qint64 rows = 0;
    const int cols = q.record().count();
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(q.value(c).toString());
        ++rows;
    }
    return rows;
}

void BM_ExpiryQuery(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = bareQuery(shell::expiryGridQuery());
    state.counters["rows"] = double(rows);
}

void BM_FillExpiryGrid(benchmark::State &state)
{
    for (auto _ : state)
        shell::fillExpiryGrid(g_medgrid);
    state.counters["rows"] = double(g_medgrid->rows() - shell::kAlertHeadingRows);
}

// The first fill after start-up: every cell is made anew.
void BM_FillExpiryGridFirst(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *g = new ui::FlexGrid;
        shell::setupExpiryGrid(g);
        state.ResumeTiming();
        shell::fillExpiryGrid(g);
        state.PauseTiming();
        delete g;
        state.ResumeTiming();
    }
}

void BM_FillReorderGridFirst(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *g = new ui::FlexGrid;
        shell::setupReorderGrid(g);
        state.ResumeTiming();
        shell::fillReorderGrid(g);
        state.PauseTiming();
        delete g;
        state.ResumeTiming();
    }
}

void BM_ReorderQuery(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = bareQuery(shell::reorderGridQuery());
    state.counters["rows"] = double(rows);
}

void BM_FillReorderGrid(benchmark::State &state)
{
    for (auto _ : state)
        shell::fillReorderGrid(g_rgrid);
    state.counters["rows"] = double(g_rgrid->rows() - shell::kAlertHeadingRows);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    QApplication app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s)\n", qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds);
    std::printf("  medicines %lld, suppliers %lld, customers %lld\n", s.medicines, s.suppliers, s.customers);
    std::printf("  purchase bills %lld, purchase lines %lld (with stock %lld), purchase-return lines %lld\n",
                s.purchaseBills, s.purchaseLines, s.linesWithStock, s.purchaseReturnLines);
    std::printf("  invoices %lld, invoice lines %lld\n\n", s.invoices, s.invoiceLines);

    db::openMainConnection(line.path);

    ui::FlexGrid medgrid;
    ui::FlexGrid rgrid;
    medgrid.resize(585, 217);
    rgrid.resize(585, 209);
    shell::setupExpiryGrid(&medgrid);
    shell::setupReorderGrid(&rgrid);
    medgrid.show();
    rgrid.show();
    g_medgrid = &medgrid;
    g_rgrid = &rgrid;

    benchmark::RegisterBenchmark("ExpiryQuery (bare SQL)", BM_ExpiryQuery)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (refill)", BM_FillExpiryGrid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (first fill)", BM_FillExpiryGridFirst)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReorderQuery (bare SQL)", BM_ReorderQuery)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (refill)", BM_FillReorderGrid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (first fill)", BM_FillReorderGridFirst)->Unit(benchmark::kMillisecond);

    benchgen::runBenchmarks(line);

    // Summary against the targets: each fill within twice its bare query and
    // under half a second.
    const int runs = 7;
    const double eq = benchgen::medianMs([] { bareQuery(shell::expiryGridQuery()); }, runs);
    const double ef = benchgen::medianMs([&] { shell::fillExpiryGrid(&medgrid); }, runs);
    const double rq = benchgen::medianMs([] { bareQuery(shell::reorderGridQuery()); }, runs);
    const double rf = benchgen::medianMs([&] { shell::fillReorderGrid(&rgrid); }, runs);
    std::printf("\n%-16s %10s %10s %7s  %s\n", "fill", "query ms", "fill ms", "ratio", "target (<= 2x and < 500 ms)");
    std::printf("%-16s %10.1f %10.1f %7.2f  %s\n", "expiry grid", eq, ef, ef / eq,
                (ef <= 2 * eq && ef < 500) ? "met" : "MISSED");
    std::printf("%-16s %10.1f %10.1f %7.2f  %s\n", "reorder grid", rq, rf, rf / rq,
                (rf <= 2 * rq && rf < 500) ? "met" : "MISSED");
    std::printf("rows: expiry %d, reorder %d\n", medgrid.rows() - shell::kAlertHeadingRows,
                rgrid.rows() - shell::kAlertHeadingRows);
    db::closeMainConnection();
    return 0;
}
