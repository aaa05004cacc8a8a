// The check of the books beside the counters, on ten years of a busy
// hospital pharmacy: `pharma-checkbooks` (beside this program) checks the
// file in a process of its own while this program saves a 10-line invoice
// about every second, as a counter would. Each save made while the check
// runs is timed and counted as saved or Busy; the check's time and peak
// memory are printed beside them, and each save that took longer than 0.1 s.
// Target: every save made during the check is saved, none is Busy, and none
// waits for the file longer than the check's copy of it takes (under a
// second; a save's wait for the file ends in Busy after five).
// The generator writes books that agree: the check must find no
// disagreement in them (none raised in error on ten years). The program
// fails (exit status 1) when it finds any, and prints the first of them.
//
//   bench_bookscheck [--db=PATH] [google benchmark flags]
//
// The invoices saved are deleted again at the end, with their log rows and
// series rows, so the file stays as it was.

#include "benchmain.h"
#include "saleinvoice.h"
#include "data/db.h"
#include "data/dialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kLogger = QStringLiteral("bench_bookscheck");
benchgen::SaleInputs g_inputs;
std::vector<QString> g_saved;

struct Save {
    double at = 0; // seconds from the check's start
    double ms = 0;
    bool saved = false;
    bool busy = false;
};

Save saveOnce()
{
    sales::Invoice inv = benchgen::tenLineInvoice(g_inputs, kLogger);
    QElapsedTimer t;
    t.start();
    Save s;
    // A file kept busy past the save's wait ends in "Busy! Try again".
    try {
        const sales::SaveResult r = sales::saveNew(inv);
        s.saved = r.status == sales::SaveResult::Saved;
        s.busy = r.status == sales::SaveResult::Busy;
        if (s.saved)
            g_saved.push_back(r.seriesno);
    } catch (const db::DbError &e) {
        s.busy = e.isBusy();
        if (!s.busy)
            std::fprintf(stderr, "save failed: %s\n", qPrintable(e.description()));
    }
    s.ms = t.nsecsElapsed() / 1e6;
    return s;
}

void BM_SaveAlone(benchmark::State &state)
{
    for (auto _ : state) {
        if (!saveOnce().saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    QCoreApplication app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): purchase lines %lld, invoices %lld, invoice lines %lld\n",
                qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds, s.purchaseLines, s.invoices,
                s.invoiceLines);
    if (db::isServerSetting(line.path)) {
        std::fprintf(stderr, "the check holds no save back on a server: this benchmark is for a database file\n");
        return 1;
    }
    db::openMainConnection(line.path);
    g_inputs = benchgen::saleInputs();
    if (!g_inputs.complete()) {
        std::fprintf(stderr, "the database has too few batches in stock or no customer\n");
        return 1;
    }

    benchmark::RegisterBenchmark("save a 10-line invoice, no check running", BM_SaveAlone)->Unit(benchmark::kMillisecond);
    benchgen::runBenchmarks(line);
    const double alone = benchgen::medianMs([] { saveOnce(); }, 9);

    // The check in a process of its own; a save about every second while it runs.
    const QString checker = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pharma-checkbooks"));
    QProcess check;
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    check.start(checker, {line.path});
    if (!check.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(checker));
        return 1;
    }
    std::vector<Save> during;
    while (!check.waitForFinished(1000)) {
        const double at = clock.nsecsElapsed() / 1e9;
        during.push_back(saveOnce());
        during.back().at = at;
    }
    const double checkSeconds = clock.nsecsElapsed() / 1e9;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);

    // Put the file back as it was.
    benchgen::removeSavedInvoices(g_saved, kLogger);

    int saved = 0, busy = 0;
    std::vector<double> times;
    for (const Save &d : during) {
        if (d.ms > 100)
            std::printf("save at %.1f s of the check: %.1f ms%s\n", d.at, d.ms, d.busy ? ", Busy" : "");
        saved += d.saved ? 1 : 0;
        busy += d.busy ? 1 : 0;
        times.push_back(d.ms);
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double slowest = times.empty() ? 0 : times.back();
    // The check's report: a line per disagreement, then the count.
    const QStringList report = QString::fromLocal8Bit(check.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString last = report.isEmpty() ? QString() : report.last();
    static const QRegularExpression counts(QStringLiteral("documents (\\d+), disagreements (\\d+)$"));
    const QRegularExpressionMatch m = counts.match(last);
    const qlonglong disagreements = m.hasMatch() ? m.captured(2).toLongLong() : -1;

    std::printf("\ncheck of the books: %.1f s, peak memory %.0f MB, exit status %d\n", checkSeconds,
                usage.ru_maxrss / 1024.0, check.exitCode());
    std::printf("books: documents %s, disagreements %s: %s\n", m.hasMatch() ? qPrintable(m.captured(1)) : "?",
                m.hasMatch() ? qPrintable(m.captured(2)) : "?", disagreements == 0 ? "met" : "MISSED");
    std::printf("save of a 10-line invoice, no check running: median %.1f ms\n", alone);
    std::printf("saves during the check: %zu, saved %d, Busy %d; median %.1f ms, slowest %.1f ms: %s\n", during.size(),
                saved, busy, median, slowest,
                (!during.empty() && saved == int(during.size()) && slowest < 1000) ? "met" : "MISSED");
    if (disagreements != 0 || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        std::fprintf(stderr, "the check of the books found disagreements in the generated books (or did not end):\n");
        for (qsizetype i = 0; i < std::min<qsizetype>(report.size() - 1, 20); ++i)
            std::fprintf(stderr, "  %s\n", qPrintable(report.at(i)));
        return 1;
    }
    return 0;
}
