// The main window's alert fills on ten years of a busy hospital pharmacy,
// beside the bare queries that feed them.
//
//   bench_alertgrids [--db=PATH] [google benchmark flags]
//
// The database is generated once (under a minute) and reused afterwards.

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

// The bare query of a fill.
void BM_Query(benchmark::State &state, QString (*query)())
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = bareQuery(query());
    state.counters["rows"] = double(rows);
}

// A refill of the grid shown since start-up.
void BM_Refill(benchmark::State &state, void (*fill)(ui::FlexGrid *), ui::FlexGrid *grid)
{
    for (auto _ : state)
        fill(grid);
    state.counters["rows"] = double(grid->rows() - shell::kAlertHeadingRows);
}

// The first fill after start-up: every cell is made anew.
void BM_FirstFill(benchmark::State &state, void (*setup)(ui::FlexGrid *), void (*fill)(ui::FlexGrid *))
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *g = new ui::FlexGrid;
        setup(g);
        state.ResumeTiming();
        fill(g);
        state.PauseTiming();
        delete g;
        state.ResumeTiming();
    }
}

void fillExpiry(ui::FlexGrid *g) { shell::fillExpiryGrid(g); }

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

    benchmark::RegisterBenchmark("ExpiryQuery (bare SQL)", BM_Query, shell::expiryGridQuery)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (refill)", BM_Refill, fillExpiry, &medgrid)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (first fill)", BM_FirstFill, shell::setupExpiryGrid, fillExpiry)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReorderQuery (bare SQL)", BM_Query, shell::reorderGridQuery)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (refill)", BM_Refill, shell::fillReorderGrid, &rgrid)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (first fill)", BM_FirstFill, shell::setupReorderGrid,
                                 shell::fillReorderGrid)
        ->Unit(benchmark::kMillisecond);

    benchgen::runBenchmarks(line);

    // Summary against the targets: each fill within twice its bare query and
    // under half a second.
    const int runs = 7;
    const double eq = benchgen::medianMs([] { bareQuery(shell::expiryGridQuery()); }, runs);
    const double ef = benchgen::medianMs([&] { fillExpiry(&medgrid); }, runs);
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
