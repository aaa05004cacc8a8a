// Saving a purchase bill of twenty lines and loading it back, on ten years of
// a busy hospital pharmacy. Target: under 50 ms each.
//
//   bench_purchase [--db=PATH] [google benchmark flags]
//
// The database is generated once (under a minute) and reused afterwards. The
// bills the benchmark saves are deleted again at the end (their deletion is
// measured too), and their log rows removed, so the file stays as it was
// apart from the copy of the last bill in purep.

#include "benchmain.h"
#include "data/db.h"
#include "data/textutil.h"
#include "purchase/billcore.h"
#include "shell/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Marks what this run writes: the bills carry it as their logger, the removals pass it on, and the
// clean-up in main deletes the deldet rows by it.
const QString kLogger = QStringLiteral("bench_purchase");
QString g_supplier;
QStringList g_medicines;
// Bill numbers of the successful saves, from the benchmark and from the summary in main. The load
// measurements read the last one, and main removes them all at the end.
std::vector<qint64> g_saved;
// Counts the bills built in this process and goes into the batch names, so no two bills of a run
// share a batch.
int g_serial = 0;

// Needs g_supplier and g_medicines filled first: an empty medicine list would make the modulo
// below divide by zero.
purchase::Bill makeBill()
{
    using namespace purchase;
    Bill b;
    b.header.logger = kLogger;
    b.header.date = QDate::currentDate();
    b.header.supname = g_supplier;
    b.header.purchaseType = QStringLiteral("Credit");
    b.header.refno = QStringLiteral("BENCH");
    ++g_serial;
    double total = 0;
    for (int i = 0; i < 20; ++i) {
        BillLine l;
        // Rate and quantity grow with the line: the first has rate 5 and quantity 10, the last
        // rate 24 and quantity 29.
        const double rate = 5 + i, qty = 10 + i;
        const QString name = g_medicines[i % g_medicines.size()];
        l.set(ColCode, name);
        l.set(ColName, name);
        l.set(ColRate, util::rate4(rate));
        l.set(ColQty, util::qty1(qty));
        l.set(ColFree, QStringLiteral("1.0"));
        l.set(ColCst, QStringLiteral("2.0"));
        l.set(ColJst, QStringLiteral("1.00"));
        l.set(ColVat, QStringLiteral("5.0"));
        l.set(ColAmount, util::amount(lineAmount(rate, qty, 2, 1)));
        l.set(ColMrp, util::amount(rate * 1.3));
        l.set(ColExcise, QStringLiteral("0.50"));
        l.set(ColDiscount, QStringLiteral("2.00"));
        l.set(ColVatAmt, util::amount(vatAmount(5, rate * 1.3, qty)));
        l.set(ColFreeVatAmt, util::amount(vatAmount(5, rate * 1.3, 1)));
        // The fifth line of the third bill gets batch "bz3x4".
        l.set(ColBatch, QStringLiteral("bz%1x%2").arg(g_serial).arg(i));
        l.set(ColExpiry, QStringLiteral("06/%1").arg(QDate::currentDate().year() + 2));
        // Adds the amount as read back from the line, not the unformatted product, so the header
        // total agrees with what the lines hold.
        total += l.num(ColAmount);
        b.lines << l;
    }
    b.header.totamt = total;
    b.header.ntotamt = total;
    return b;
}

void BM_SaveBill(benchmark::State &state)
{
    for (auto _ : state) {
        // Building the bill stays outside the measured time; only the save and the noting of its
        // number count.
        state.PauseTiming();
        purchase::Bill b = makeBill();
        state.ResumeTiming();
        const purchase::SaveResult r = purchase::saveNew(b);
        if (r.status != purchase::SaveResult::Saved) {
            state.SkipWithError(qPrintable(QStringLiteral("save failed: ") + r.error + r.refusal.text));
            break;
        }
        g_saved.push_back(r.billno);
    }
}

// Loads a bill and converts each line to its grid form, so the time covers both. An unknown bill
// number returns early with nothing converted.
void loadOnce(qint64 billno)
{
    const auto b = purchase::load(billno);
    if (!b)
        return;
    for (const QVariantList &row : b->lines)
        benchmark::DoNotOptimize(purchase::gridLineOf(row));
}

void BM_LoadBill(benchmark::State &state)
{
    // Empty when the save benchmark was filtered out on the command line or saved nothing; back()
    // must not be called then.
    if (g_saved.empty()) {
        state.SkipWithError("no bill saved");
        return;
    }
    const qint64 billno = g_saved.back();
    for (auto _ : state)
        loadOnce(billno);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): purchase bills %lld, purchase lines %lld, invoice lines %lld\n\n",
                qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds, s.purchaseBills, s.purchaseLines,
                s.invoiceLines);
    db::openMainConnection(line.path);
    // A supplier table without rows leaves this empty, which the check below catches.
    g_supplier = db::scalar(QStringLiteral("select supname from supplier order by supname")).toString();
    {
        QSqlQuery q = db::exec(QStringLiteral("select medname from product order by medcode limit 20"));
        while (q.next())
            g_medicines << q.value(0).toString();
    }
    if (g_supplier.isEmpty() || g_medicines.size() < 20) {
        std::fprintf(stderr, "the database has no supplier or too few medicines\n");
        return 1;
    }

    // Registered before the load, which needs a bill already saved; benchmarks run in the order of
    // registration.
    benchmark::RegisterBenchmark("save a 20-line bill", BM_SaveBill)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load a 20-line bill", BM_LoadBill)->Unit(benchmark::kMillisecond);
    benchgen::runBenchmarks(line);

    // Summary against the target.
    const int runs = 9;
    // Here the bill is built inside the timed function, so this median includes makeBill, unlike
    // the benchmark's figure.
    const double save = benchgen::medianMs(
        [] {
            purchase::Bill b = makeBill();
            const purchase::SaveResult r = purchase::saveNew(b);
            if (r.status == purchase::SaveResult::Saved)
                g_saved.push_back(r.billno);
        },
        runs);
    const double load = g_saved.empty() ? 0 : benchgen::medianMs([] { loadOnce(g_saved.back()); }, runs);

    // Put the file back as it was: the saved bills deleted, newest first.
    std::vector<double> removals;
    // Sorted ascending and walked backwards, so the highest bill number goes first.
    std::sort(g_saved.begin(), g_saved.end());
    for (auto it = g_saved.rbegin(); it != g_saved.rend(); ++it) {
        // Each bill can be removed only once, so every removal is timed singly and the median
        // taken afterwards.
        QElapsedTimer t;
        t.start();
        purchase::remove(*it, kLogger);
        removals.push_back(t.nsecsElapsed() / 1e6);
    }
    // Has to follow the loop, since the removals are logged under the same name.
    db::exec(QStringLiteral("delete from deldet where logger = ?"), {kLogger});
    std::sort(removals.begin(), removals.end());
    // With an even count this is the upper of the two middle values: index 5 of 10.
    const double removal = removals.empty() ? 0 : removals[removals.size() / 2];

    std::printf("\n%-28s %10s  %s\n", "operation", "median ms", "target (< 50 ms)");
    // The unrounded value is compared, so 49.998 prints as 50.00 and still counts as met.
    std::printf("%-28s %10.2f  %s\n", "save a 20-line bill", save, save < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s\n", "load a 20-line bill", load, load < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s\n", "delete it again", removal, removal < 50 ? "met" : "MISSED");
    db::closeMainConnection();
    return 0;
}
