// The main window's alert fills on ten years of a busy hospital pharmacy,
// beside the bare queries that feed them.
//
//   bench_alertgrids [--db=PATH] [google benchmark flags]
//
// The database is generated once (a few minutes) and reused afterwards.

#include "data/db.h"
#include "generator.h"
#include "platform/flexgrid.h"
#include "shell/alertgrids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Median wall time of a few runs, in milliseconds.
template <class F> double medianMs(F f, int runs = 7)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QString path = benchgen::defaultPath();
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            path = QString::fromLocal8Bit(argv[i] + 5);
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    QApplication app(n, args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(path);
    std::printf("Database %s (%s in %.1f s)\n", qPrintable(path), s.reused ? "reused" : "generated", s.seconds);
    std::printf("  medicines %lld, suppliers %lld, customers %lld\n", s.medicines, s.suppliers, s.customers);
    std::printf("  purchase bills %lld, purchase lines %lld (with stock %lld), purchase-return lines %lld\n",
                s.purchaseBills, s.purchaseLines, s.linesWithStock, s.purchaseReturnLines);
    std::printf("  invoices %lld, invoice lines %lld\n\n", s.invoices, s.invoiceLines);

    db::openMainConnection(path);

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

    int bn = int(args.size());
    benchmark::Initialize(&bn, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Summary against the targets: each fill within twice its bare query and
    // under half a second.
    const double eq = medianMs([] { bareQuery(shell::expiryGridQuery()); });
    const double ef = medianMs([&] { shell::fillExpiryGrid(&medgrid); });
    const double rq = medianMs([] { bareQuery(shell::reorderGridQuery()); });
    const double rf = medianMs([&] { shell::fillReorderGrid(&rgrid); });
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
