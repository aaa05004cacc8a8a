// The sale invoice on ten years of a busy hospital pharmacy: filling the
// batch grid for the medicine with the most batches in stock (beside its bare
// query), saving a 10-line invoice and loading it by its public number.
// Targets: under 50 ms each, and the batch-grid fill within twice its query.
//
//   bench_sale [--db=PATH] [google benchmark flags]
//
// The invoices the benchmark saves are deleted again at the end, with their
// log rows and series rows, so the file stays as it was.

#include "benchmain.h"
#include "saleinvoice.h"
#include "data/db.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "sales/allsales.h"
#include "sales/invoicecore.h"
#include "shell/application.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

const QString kLogger = QStringLiteral("bench_sale");
const QString kType = QStringLiteral("Out-Patient");
QString g_medcode;
QString g_medname;
benchgen::SaleInputs g_inputs;
std::vector<QString> g_saved;
sales::allsales *g_window = nullptr;

int bareQuery()
{
    QSqlQuery q = db::exec(sales::batchQuery(kType), {g_medcode});
    int n = 0;
    while (q.next()) {
        for (int i = 0; i < 7; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++n;
    }
    return n;
}

int fillGrid() { return g_window->fillBatchGrid(g_medcode, g_medname); }

bool saveOnce()
{
    sales::Invoice inv = benchgen::tenLineInvoice(g_inputs, kLogger);
    const sales::SaveResult r = sales::saveNew(inv);
    if (r.status != sales::SaveResult::Saved)
        return false;
    g_saved.push_back(r.seriesno);
    return true;
}

void loadOnce(const QString &number)
{
    const auto inv = sales::load(number);
    benchmark::DoNotOptimize(inv);
}

void BM_BareQuery(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery());
}

void BM_FillGrid(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fillGrid());
}

void BM_Save(benchmark::State &state)
{
    for (auto _ : state) {
        if (!saveOnce()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_Load(benchmark::State &state)
{
    if (g_saved.empty()) {
        state.SkipWithError("no invoice saved");
        return;
    }
    const QString number = g_saved.back();
    for (auto _ : state)
        loadOnce(number);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): purchase lines %lld (with stock %lld), invoices %lld, invoice lines %lld\n",
                qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds, s.purchaseLines, s.linesWithStock,
                s.invoices, s.invoiceLines);
    db::openMainConnection(line.path);

    // The medicine with the most batches in stock, and ten batches with plenty left.
    {
        QSqlQuery q = db::exec(QStringLiteral("select medcode, count(*) from purgrid where (qty + \"free\" - issues - \"return\") > 0 "
                                              "group by medcode order by 2 desc limit 1"));
        if (q.next())
            g_medcode = q.value(0).toString();
        g_medname = sales::medicineName(g_medcode).value_or(QString());
    }
    g_inputs = benchgen::saleInputs();
    if (g_medcode.isEmpty() || !g_inputs.complete()) {
        std::fprintf(stderr, "the database has too few batches in stock or no customer\n");
        return 1;
    }

    g_window = new sales::allsales;
    g_window->formLoad();
    g_window->Combo4()->setCurrentText(kType);
    const int batches = fillGrid();

    benchmark::RegisterBenchmark("batch query (bare SQL)", BM_BareQuery)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("batch grid fill", BM_FillGrid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save a 10-line invoice", BM_Save)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load it by public number", BM_Load)->Unit(benchmark::kMillisecond);
    benchgen::runBenchmarks(line);

    const int runs = 9;
    const double query = benchgen::medianMs([] { bareQuery(); }, runs);
    const double fill = benchgen::medianMs([] { fillGrid(); }, runs);
    const double save = benchgen::medianMs([] { saveOnce(); }, runs);
    const double load = g_saved.empty() ? 0 : benchgen::medianMs([] { loadOnce(g_saved.back()); }, runs);

    // Put the file back as it was.
    benchgen::removeSavedInvoices(g_saved, kLogger);

    std::printf("\nmedicine %s: %d batches in stock\n", qPrintable(g_medcode), batches);
    std::printf("%-28s %10s  %s\n", "operation", "median ms", "target");
    std::printf("%-28s %10.2f\n", "batch query (bare SQL)", query);
    std::printf("%-28s %10.2f  %s (ratio %.2f, <= 2x and < 50 ms)\n", "batch grid fill", fill,
                (fill <= 2 * query && fill < 50) ? "met" : "MISSED", query > 0 ? fill / query : 0.0);
    std::printf("%-28s %10.2f  %s (< 50 ms)\n", "save a 10-line invoice", save, save < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s (< 50 ms)\n", "load by public number", load, load < 50 ? "met" : "MISSED");
    delete g_window;
    db::closeMainConnection();
    return 0;
}
