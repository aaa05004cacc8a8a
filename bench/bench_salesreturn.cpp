// The sales return on ten years of a busy hospital pharmacy: listing an
// invoice's lines with their returnable quantities (the picker), saving a
// return of three lines, reading it back and deleting it. Target: under 50 ms
// each.
//
//   bench_salesreturn [--db=PATH] [google benchmark flags]
//
// The database is generated once (under a minute) and reused afterwards. The
// returns the benchmark saves are deleted again at the end (their deletion is
// measured too), and their log rows removed, so the file stays as it was.

#include "benchmain.h"
#include "data/db.h"
#include "sales/salesreturncore.h"
#include "shell/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kLogger = QStringLiteral("bench_salesreturn");

struct Invoice {
    QString seriesno;
    QString custype;
};
std::vector<Invoice> g_invoices; // the newest credit invoices, newest first
size_t g_next = 0;
std::vector<qint64> g_saved;

// A return of one unit of each of the first three returnable lines of the
// next invoice; false when the invoices run out.
bool makeReturn(salesret::ReturnDoc *doc)
{
    using namespace salesret;
    while (g_next < g_invoices.size()) {
        const Invoice &inv = g_invoices[g_next++];
        doc->date = QDate::currentDate();
        doc->invoiceText = inv.seriesno;
        doc->custype = inv.custype;
        doc->taxText = QStringLiteral("1.50");
        doc->logger = kLogger;
        doc->lines.clear();
        for (const InvoiceLine &l : invoiceLines(inv.seriesno, inv.custype)) {
            if (l.returnable < 1)
                continue;
            ReturnLine r;
            r.set(ColNo, QString::number(doc->lines.size() + 1));
            r.set(ColInvoice, l.seriesno);
            r.set(ColCode, l.medcode);
            r.set(ColName, l.medname);
            r.set(ColRate, l.rate.toString());
            r.set(ColSoldQty, QString::number(l.returnable));
            r.set(ColBatch, l.batch);
            r.set(ColRetQty, QStringLiteral("1"));
            r.set(ColJst, QStringLiteral("0"));
            r.set(ColCst, QStringLiteral("0"));
            r.set(ColVat, QStringLiteral("5"));
            r.set(ColAmount, QString::number(lineAmount(l.rate.toDouble(), 1, 5), 'f', 2));
            doc->lines << r;
            if (doc->lines.size() == 3)
                break;
        }
        if (!doc->lines.isEmpty())
            return true;
    }
    return false;
}

bool saveOne(QString *error)
{
    salesret::ReturnDoc doc;
    if (!makeReturn(&doc)) {
        *error = QStringLiteral("no invoice left to return from");
        return false;
    }
    const salesret::SaveResult r = salesret::saveNew(doc);
    if (r.status != salesret::SaveResult::Saved) {
        *error = QStringLiteral("save failed: ") + r.error + r.refusal.text;
        return false;
    }
    g_saved.push_back(r.retno);
    return true;
}

void BM_ListInvoiceLines(benchmark::State &state)
{
    const Invoice &inv = g_invoices.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(salesret::invoiceLines(inv.seriesno, inv.custype));
}

void BM_SaveReturn(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        if (!saveOne(&error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
}

void loadOnce(qint64 retno)
{
    QString error;
    benchmark::DoNotOptimize(salesret::load(QString::number(retno), &error));
}

void BM_LoadReturn(benchmark::State &state)
{
    if (g_saved.empty()) {
        state.SkipWithError("no return saved");
        return;
    }
    const qint64 retno = g_saved.back();
    for (auto _ : state)
        loadOnce(retno);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): invoice lines %lld\n\n", qPrintable(line.path),
                s.reused ? "reused" : "generated", s.seconds, s.invoiceLines);
    db::openMainConnection(line.path);
    {
        QSqlQuery q = db::exec(QStringLiteral("select seriesno, custype from salemain where saltype = 'Credit' "
                                              "order by invno desc limit 5000"));
        while (q.next())
            g_invoices.push_back({q.value(0).toString(), q.value(1).toString()});
    }
    if (g_invoices.empty()) {
        std::fprintf(stderr, "the database has no credit invoice\n");
        return 1;
    }

    benchmark::RegisterBenchmark("list an invoice's lines", BM_ListInvoiceLines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save a 3-line return", BM_SaveReturn)->Unit(benchmark::kMillisecond)->Iterations(200);
    benchmark::RegisterBenchmark("load a return", BM_LoadReturn)->Unit(benchmark::kMillisecond);
    benchgen::runBenchmarks(line);

    // Summary against the target.
    const int runs = 9;
    const Invoice first = g_invoices.front();
    const double list = benchgen::medianMs([&] { salesret::invoiceLines(first.seriesno, first.custype); }, runs);
    QString error;
    const double save = benchgen::medianMs([&] { saveOne(&error); }, runs);
    const double load = g_saved.empty() ? 0 : benchgen::medianMs([] { loadOnce(g_saved.back()); }, runs);

    // Put the file back as it was: the saved returns deleted, newest first.
    std::vector<double> removals;
    std::sort(g_saved.begin(), g_saved.end());
    for (auto it = g_saved.rbegin(); it != g_saved.rend(); ++it) {
        QElapsedTimer t;
        t.start();
        salesret::remove(*it, kLogger);
        removals.push_back(t.nsecsElapsed() / 1e6);
    }
    db::exec(QStringLiteral("delete from deldet where logger = ?"), {kLogger});
    std::sort(removals.begin(), removals.end());
    const double removal = removals.empty() ? 0 : removals[removals.size() / 2];

    std::printf("\n%-28s %10s  %s\n", "operation", "median ms", "target (< 50 ms)");
    std::printf("%-28s %10.2f  %s\n", "list an invoice's lines", list, list < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s\n", "save a 3-line return", save, save < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s\n", "load a return", load, load < 50 ? "met" : "MISSED");
    std::printf("%-28s %10.2f  %s\n", "delete it again", removal, removal < 50 ? "met" : "MISSED");
    db::closeMainConnection();
    return 0;
}
