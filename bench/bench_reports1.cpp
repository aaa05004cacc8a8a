// The report windows on ten years of a busy hospital pharmacy, each beside
// the bare SQL that gives the same rows: the three statements of the query
// window (beside their rows read into the texts the grid shows), the sales
// report of one month and of ten years, the sales summary of the ten years,
// and the chart of one medicine over a year. Then the stock report as on the
// last day, five years back and two early days, each beside its bare query
// and the way it was computed before (its query on the indexes before), and
// the daily report's stock movement; and the sales report of a month and of
// ten years in their preview window: the first page shown, the whole run and
// the peak memory; and the ten years again on copies of the file whose
// invoices carry long customer names (20,000 distinct names of 50
// characters; 465,000 distinct names of 50 characters without a blank).
//
//   bench_reports1 [--db=PATH] [--only=PREFIX] [--previews [--repeats=N]] [--stock] [google benchmark flags]
//
// --stock runs the table of the stock as on a day alone.
//
// --previews runs the table of the reports in their preview alone (with
// --only=PREFIX, those whose name begins with PREFIX: "sales report, one";
// --repeats=N runs each preview N times, 5 unless told, for its median).
//
// --only=PREFIX runs only the cases whose name begins with PREFIX ("query"
// for the query window's three statements) and leaves out the stock and
// preview tables; with --previews, "PREFIX$" runs the preview of that name
// alone ("sales report, ten years$" without the long names).
// The database is generated once and reused afterwards.
// Targets: a month's report under 1 s, ten years under 5 s, each within
// twice its bare SQL; the stock as on any day under 0.5 s and at least 10
// times faster than before; a preview's first page under 1 s and the whole
// report within 1.5 times its bare query.

#include "benchmain.h"
#include "longnames.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/session.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "reports/chartdata.h"
#include "reports/computedreports.h"
#include "reports/query.h"
#include "reports/querystatement.h"
#include "reports/reportrequests.h"
#include "reports/stockasondate.h"
#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
const char *kBareSales = "SELECT m.invno, m.seriesno, m.series, m.saledate, m.mtd, m.cusname, m.custype, m.saltype,"
                         " m.docname, m.totamt, m.discount, coalesce(m.totamt, 0) - coalesce(m.discount, 0)"
                         " FROM salemain m WHERE m.mtd BETWEEN ? AND ? ORDER BY m.saledate, m.invno";

qint64 bareSales(const QDate &from, const QDate &to)
{
    return bareQuery(QString::fromLatin1(kBareSales), {util::mtd(from), util::mtd(to)});
}

// The same rows through the reader the report engine reads with (each value
// as what it is, no QVariant unless it is neither a number nor a text).
qint64 readerSales(const QDate &from, const QDate &to)
{
    db::RowReader r(QString::fromLatin1(kBareSales), {util::mtd(from), util::mtd(to)});
    qint64 rows = 0;
    while (r.next()) {
        for (int c = 0; c < r.columns(); ++c) {
            switch (r.kind(c)) {
            case db::RowReader::Integer:
                benchmark::DoNotOptimize(r.integer(c));
                break;
            case db::RowReader::Real:
                benchmark::DoNotOptimize(r.real(c));
                break;
            case db::RowReader::Text:
                benchmark::DoNotOptimize(r.utf8(c).data());
                break;
            default:
                benchmark::DoNotOptimize(r.value(c));
                break;
            }
        }
        ++rows;
    }
    return rows;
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


// ------------------------------------------------------------ stock and previews

// The stock as on a day as it was computed before: each movement table summed
// by name over its lines up to the day, the sale lines through their
// (medname, mtd) index and every line's row (forced, as the file had no other
// index on them then).
const char *kStockBefore = R"(
SELECT medname, n1, n2, n3, n4, n5 FROM (
  SELECT medname,
         CASE WHEN sum(bought_before) = 0 THEN 0
              ELSE sum(p_before) + sum(t_before) - sum(s_before) - sum(r_before) END AS n1,
         sum(p_day) AS n2, sum(s_day) AS n3, sum(r_day) AS n4, sum(t_day) AS n5
  FROM (
    SELECT medname, 1 AS line_bought,
           sum(CASE WHEN mtd < ? THEN 1 ELSE 0 END) AS bought_before,
           sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) + coalesce("free", 0) ELSE 0 END) AS p_before,
           sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) ELSE 0 END) AS p_day,
           0 AS s_before, 0 AS s_day, 0 AS r_before, 0 AS r_day, 0 AS t_before, 0 AS t_day
    FROM purgrid WHERE medname IS NOT NULL GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) ELSE 0 END),
           0, 0, 0, 0
    FROM salegrid INDEXED BY ix_salegrid_medname_mtd_qty WHERE mtd <= ? GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) ELSE 0 END),
           0, 0
    FROM purchretgrid WHERE mtd <= ? GROUP BY medname
    UNION ALL
    SELECT medname, 0, 0, 0, 0, 0, 0, 0, 0,
           sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) ELSE 0 END), sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) ELSE 0 END)
    FROM saleretgrid WHERE mtd <= ? GROUP BY medname
  ) AS movement
  GROUP BY medname
  HAVING sum(line_bought) > 0
) AS stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
)";

// The stock as on a day summed from the lines alone (as before the months
// kept beside them): the purchase and return lines in one pass over each
// table, the sale lines as the data layer sums a big table by name (a seek
// per name into their (medname, mtd, qty) index on a file, one parallel
// read grouped by the names' text on a server). %1: the sale lines' part of
// the WITH clause, %2 and %3 their sums before the day and on it, %4 their
// join.
const char *kStockFromLines = R"(
WITH p AS MATERIALIZED (
  SELECT medname,
         sum(CASE WHEN mtd < ? THEN coalesce(qty, 0) + coalesce("free", 0) END) AS p0,
         sum(CASE WHEN mtd = ? THEN coalesce(qty, 0) END) AS p1
  FROM purgrid NOT INDEXED WHERE medname IS NOT NULL GROUP BY medname
),
r AS MATERIALIZED (
  SELECT medname, sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) END) AS r0,
         sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) END) AS r1
  FROM purchretgrid NOT INDEXED WHERE mtd <= ? GROUP BY medname
),
t AS MATERIALIZED (
  SELECT medname, sum(CASE WHEN mtd < ? THEN coalesce(rqty, 0) END) AS t0,
         sum(CASE WHEN mtd = ? THEN coalesce(rqty, 0) END) AS t1
  FROM saleretgrid NOT INDEXED WHERE mtd <= ? GROUP BY medname
),%1
sums AS MATERIALIZED (
  SELECT p.medname, p.p0, p.p1, r.r0, r.r1, t.t0, t.t1, %2 AS s0, %3 AS s1
  FROM p LEFT JOIN r ON r.medname = p.medname LEFT JOIN t ON t.medname = p.medname %4
),
stock AS (
  SELECT medname,
         CASE WHEN p0 IS NULL THEN 0 ELSE p0 + coalesce(t0, 0) - coalesce(s0, 0) - coalesce(r0, 0) END AS n1,
         coalesce(p1, 0) AS n2, coalesce(s1, 0) AS n3, coalesce(r1, 0) AS n4, coalesce(t1, 0) AS n5
  FROM sums
)
SELECT medname, n1, n2, n3, n4, n5 FROM stock
WHERE n1 <> 0 OR n2 <> 0 OR n3 <> 0 OR n4 <> 0 OR n5 <> 0
)";

void fillStockFromLines(const QDate &day)
{
    const db::NamedSums sales =
        db::sumsByName(db::conn(), QStringLiteral("s"), QStringLiteral("salegrid"), QStringLiteral("medname"),
                       QStringLiteral("qty"), {QStringLiteral("mtd < ?"), QStringLiteral("mtd = ?")},
                       QStringLiteral("mtd <= ?"), QStringLiteral("p"));
    const QString sql =
        QString::fromLatin1(kStockFromLines)
            .arg(sales.with.isEmpty() ? QString() : QStringLiteral("\n") + sales.with + QLatin1Char(','),
                 sales.columns.at(0), sales.columns.at(1), sales.join);
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    QVariantList binds = {QStringLiteral("P"), QStringLiteral("A")};
    binds += QVariantList(sql.count(QLatin1Char('?')), util::mtd(day));
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4, n5)"
                            " SELECT ?, ?, medname, n1, n2, n3, n4, n5 FROM (%1) AS s").arg(sql),
             binds);
}

// The stock report as the window runs it: the rows filled and the report
// read in one run; fill is the computation of the rows.
qint64 stockReport(const QDate &day, const std::function<void()> &fill)
{
    reports::ScratchRun run;
    fill();
    const qint64 rows = runReport(reports::summary::stockAsOn(day));
    run.commit();
    return rows;
}

void fillStockBefore(const QDate &day)
{
    db::exec(QStringLiteral("DELETE FROM \"temp\""));
    QVariantList binds = {QStringLiteral("P"), QStringLiteral("A")};
    QString sql = QString::fromLatin1(kStockBefore);
    // PostgreSQL takes no index named in a statement: its planner chooses.
    if (db::isPostgres(db::conn()))
        sql.remove(QStringLiteral(" INDEXED BY ix_salegrid_medname_mtd_qty"));
    binds += QVariantList(sql.count(QLatin1Char('?')), util::mtd(day));
    db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, c2, c3, n1, n2, n3, n4, n5)"
                            " SELECT ?, ?, medname, n1, n2, n3, n4, n5 FROM (%1) AS s").arg(sql),
             binds);
}

// A report run into its preview window, as a window runs it: the time until
// the window shows its first page, and until the run ends (every row read
// and laid out). The window is closed afterwards.
struct PreviewRun {
    double firstMs = -1;
    double wholeMs = 0;
    qint64 rows = 0;
};

PreviewRun previewReport(const reports::Request &r)
{
    report::RecordedRuns runs;
    runs.showPreviews = true;
    report::ReportControl cr;
    reports::applyRequest(cr, r);
    PreviewRun out;
    QElapsedTimer clock;
    QTimer poll; // fires whenever the run lets the window paint
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (out.firstMs < 0)
            for (report::PreviewWindow *w : report::openPreviews())
                if (w->isVisible() && w->hasFirstPage())
                    out.firstMs = clock.nsecsElapsed() / 1e6;
    });
    poll.start();
    clock.start();
    if (!cr.run())
        std::fprintf(stderr, "%s\n", qPrintable(cr.lastError()));
    out.wholeMs = clock.nsecsElapsed() / 1e6;
    poll.stop();
    if (out.firstMs < 0)
        out.firstMs = out.wholeMs;
    out.rows = runs.runs.isEmpty() ? 0 : runs.runs.last().document.rows.size();
    for (report::PreviewWindow *w : report::openPreviews())
        delete w;
    return out;
}

// A figure of the process's memory in kB: "VmHWM" (the peak resident memory
// since the last resetPeakMemory()) or "VmRSS" (resident now).
long memoryKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

template <class F> double medianOf(int runs, F f) { return benchgen::medianMs(f, runs); }

// Reports in their preview: the bare query (read through Qt's driver), the
// same rows through the report engine's own reader, the first page shown and
// the whole run. Targets: the first page under 1 s, the whole within 1.5x of
// the bare query. The peak memory is the process's while the ten-year report's
// preview runs.
void printPreviewTable(const QString &path, const QDate &monthStart, const QDate &monthEnd, const QDate &firstDay,
                       const QDate &lastDay, const QString &only, int repeats)
{
    std::printf("\n%-38s %10s %10s %10s %10s %7s %9s %9s %9s %9s  %s\n", "report in its preview", "bare ms", "reader ms",
                "1st page", "whole ms", "ratio", "rows", "peak MB", "added MB", "1st run",
                "target (1st page < 1000 ms, whole <= 1.5x bare)");
    struct PreviewCase {
        const char *name;
        QDate from, to;
        int names; // 0: the file as generated; else 1 + the kind of long names
    };
    const int withBlanks = 1 + int(benchgen::LongNames::WithBlanks);
    const int withoutBlanks = 1 + int(benchgen::LongNames::WithoutBlanks);
    QString open = path; // the database of the main connection
    for (const PreviewCase &c : {PreviewCase{"sales report, one month", monthStart, monthEnd, 0},
                                 PreviewCase{"sales report, ten years", firstDay, lastDay, 0},
                                 PreviewCase{"sales report, ten years, long names", firstDay, lastDay, withBlanks},
                                 PreviewCase{"sales report, ten years, no blanks", firstDay, lastDay, withoutBlanks}}) {
        // PREFIX$: that name alone.
        const QString name = QString::fromLatin1(c.name);
        if (only.endsWith(QLatin1Char('$')) ? name != only.chopped(1) : !name.startsWith(only))
            continue;
        // The long names are a copy of the SQLite file (beside it, made once).
        if (c.names > 0 && db::isServerSetting(path)) {
            std::printf("%-38s (a copy of the SQLite file only)\n", c.name);
            continue;
        }
        const QString file = c.names > 0 ? benchgen::ensureLongNamesCopy(path, benchgen::LongNames(c.names - 1)) : path;
        if (file != open) {
            db::closeMainConnection();
            db::openMainConnection(file);
            open = file;
        }
        const double bare = medianOf(repeats, [&] { bareSales(c.from, c.to); });
        const double reader = medianOf(repeats, [&] { readerSales(c.from, c.to); });
        std::vector<PreviewRun> runs;
        // added: the most a run's peak rose above the memory it started from.
        long peakKb = 0, baseKb = 0, addedKb = 0;
        for (int i = 0; i < repeats; ++i) {
            baseKb = memoryKb("VmRSS");
            resetPeakMemory();
            runs.push_back(previewReport(reports::sales::betweenDates(c.from, c.to)));
            const long runPeakKb = memoryKb("VmHWM");
            peakKb = std::max(peakKb, runPeakKb);
            addedKb = std::max(addedKb, runPeakKb - baseKb);
        }
        // The first run of a process also loads the window's style and fonts.
        const double coldMs = runs.front().wholeMs;
        std::sort(runs.begin(), runs.end(), [](const PreviewRun &a, const PreviewRun &b) { return a.wholeMs < b.wholeMs; });
        const PreviewRun &m = runs[runs.size() / 2];
        std::printf("%-38s %10.1f %10.1f %10.1f %10.1f %7.2f %9lld %9.0f %9.0f %9.1f  %s (%.0f MB before the run)\n",
                    c.name, bare, reader, m.firstMs, m.wholeMs, m.wholeMs / bare, m.rows, peakKb / 1024.0,
                    addedKb / 1024.0, coldMs,
                    m.firstMs < 1000 && m.wholeMs <= 1.5 * bare ? "met" : "MISSED", baseKb / 1024.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    QString only;
    bool previewsOnly = false;
    bool stockOnly = false;
    int repeats = 5; // runs of each preview, of which the median is printed
    for (auto it = line.args.begin(); it != line.args.end();) {
        if (std::strncmp(*it, "--only=", 7) == 0) {
            only = QString::fromLocal8Bit(*it + 7);
            it = line.args.erase(it);
        } else if (std::strncmp(*it, "--repeats=", 10) == 0) {
            repeats = std::max(1, std::atoi(*it + 10));
            it = line.args.erase(it);
        } else if (std::strcmp(*it, "--previews") == 0) {
            previewsOnly = true;
            it = line.args.erase(it);
        } else if (std::strcmp(*it, "--stock") == 0) {
            stockOnly = true;
            it = line.args.erase(it);
        } else {
            ++it;
        }
    }
    line.count = int(line.args.size());
    shell::Application app(line.count, line.args.data());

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
    const auto stockTable = [&] {
        // Stock as on a day: the bare query (the rows' SQL alone), the way before
        // (its query, on the indexes before) and ours (filled and the report read
        // as the window does), in this one run. Target: under 0.5 s and at least
        // 10 times faster than before.
        std::printf("\n%-28s %10s %10s %10s %10s %7s %8s  %s\n", "stock as on", "bare ms", "before ms", "lines ms", "ours ms",
                    "ratio", "speedup", "target (< 500 ms; >= 10x before: last day, five years back)");
        // The last day and five years back must also be 10x faster than before;
        // two early days (little before them to sum) are shown for the 0.5 s.
        for (const QDate &day : {lastDay, fiveYearsBack, firstDay.addYears(2), firstDay}) try {
            const bool tenfold = day == lastDay || day == fiveYearsBack;
            const double bare = medianOf(5, [&] { bareStock(day); });
            const double before = medianOf(3, [&] { stockReport(day, [&] { fillStockBefore(day); }); });
            // The lines alone, as the stock was summed before the months kept
            // beside them; alternated with ours, so that both meet the same load.
            std::vector<double> lines, oursTimes;
            qint64 rows = 0;
            for (int i = 0; i < 5; ++i) {
                lines.push_back(medianOf(1, [&] { stockReport(day, [&] { fillStockFromLines(day); }); }));
                oursTimes.push_back(medianOf(1, [&] {
                    rows = stockReport(day, [&] { reports::fillStockAsOn(day, QStringLiteral("P"), QStringLiteral("A")); });
                }));
            }
            std::sort(lines.begin(), lines.end());
            std::sort(oursTimes.begin(), oursTimes.end());
            const double fromLines = lines[lines.size() / 2];
            const double ours = oursTimes[oursTimes.size() / 2];
            std::printf("%-28s %10.1f %10.1f %10.1f %10.1f %7.2f %7.1fx  %s (%lld rows)\n", qPrintable(util::dmy(day)), bare,
                        before, fromLines, ours, ours / bare, before / ours,
                        ours < 500 && (!tenfold || before >= 10 * ours) ? "met" : "MISSED", rows);
        } catch (const db::DbError &e) {
            // A statement the engine refuses is named, and the rest still run.
            std::printf("%-28s failed: %s\n", qPrintable(util::dmy(day)), qPrintable(e.description()));
        }
        try {
            // The daily report's stock movement of the last day (medicines bought on it).
            const double ours = medianOf(5, [&] {
                reports::ScratchRun run;
                reports::fillStockMovement(lastDay);
            });
            std::printf("%-28s %10s %10s %10.1f %7s %8s  %s\n", "daily stock movement", "", "", ours, "", "",
                        ours < 500 ? "met (< 500 ms)" : "MISSED (< 500 ms)");
        } catch (const db::DbError &e) {
            std::printf("%-28s failed: %s\n", "daily stock movement", qPrintable(e.description()));
        }
    };
    if (stockOnly) {
        stockTable();
        db::closeMainConnection();
        return 0;
    }
    if (previewsOnly) {
        printPreviewTable(line.path, monthStart, monthEnd, firstDay, lastDay, only, repeats);
        db::closeMainConnection();
        return 0;
    }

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

    if (!only.isEmpty())
        cases().erase(std::remove_if(cases().begin(), cases().end(),
                                     [&](const Case &c) { return !c.name.startsWith(only); }),
                      cases().end());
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

    if (!only.isEmpty()) {
        db::closeMainConnection();
        return 0;
    }

    stockTable();

    printPreviewTable(line.path, monthStart, monthEnd, firstDay, lastDay, only, repeats);
    db::closeMainConnection();
    return 0;
}
