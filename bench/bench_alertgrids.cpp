// The main window's alert fills and the expiry and reorder lists' fills on
// ten years of a busy hospital pharmacy, beside the bare queries that feed
// them (their rows read into the texts the grids show); the queries that find the
// purchase lines with stock, read in full from the table (as before the
// index of the lines with stock) and from that index, side by side; and
// opening the expiry and reorder list windows.
//
//   bench_alertgrids [--db=PATH] [google benchmark flags]
//
// The database is generated once (under a minute) and reused afterwards.

#include "benchmain.h"
#include "data/db.h"
#include "data/dialect.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/medicinepicklist.h"
#include "platform/messages.h"
#include "shell/alertgrids.h"
#include "shell/application.h"
#include "stock/register_stock.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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
    for (auto _ : state) {
        try {
            rows = bareQuery(query());
        } catch (const db::DbError &e) {
            // A statement the engine refuses is named, and the others still run.
            state.SkipWithError(qPrintable(e.description()));
            break;
        }
    }
    state.counters["rows"] = double(rows);
}

// What an expiry fill reads: its lines with stock and the bills' suppliers.
qint64 expiryReads(QString (*lines)())
{
    const qint64 rows = bareQuery(lines());
    bareQuery(shell::billSuppliersQuery());
    return rows;
}
void BM_ExpiryReads(benchmark::State &state, QString (*lines)())
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = expiryReads(lines);
    state.counters["rows"] = double(rows);
}

// The rows of a fill read into the texts the grid shows (the fill's bare query).
int expiryTexts() { return shell::readExpiryRows(shell::expiryGridQuery(), QDate::currentDate(), false).count(); }
int reorderTexts() { return shell::readReorderRows(shell::reorderGridQuery()).count(); }
void BM_Texts(benchmark::State &state, int (*read)())
{
    int rows = 0;
    for (auto _ : state)
        rows = read();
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

// A query as it ran before the lines with stock had their own index: the
// same text, the table read in full ("not indexed" on the purchase lines).
QString fullRead(const QString &sql)
{
    QString s = sql;
    s.replace(QRegularExpression(QStringLiteral("from purgrid g(?! not indexed)")),
              QStringLiteral("from purgrid g not indexed"));
    // The reorder grid's sum as it ran: every line read once, grouped by code.
    if (sql == shell::reorderGridQuery())
        s = QStringLiteral("select p.medname, s.stock, p.rlvl, p.reqty from product p "
                           "left join (select g.medcode as medcode, sum(%1) as stock from purgrid g not indexed "
                           "where %1 > 0 group by +g.medcode) s on s.medcode = p.medcode "
                           "order by p.medname")
                .arg(QLatin1String(R"((g.qty + g."free" - g.issues - g."return"))"));
    return s;
}
// The expiry queries as they ran: the whole table read, each line's
// supplier looked up in its bill's header.
QString oldExpiryQuery(const char *order)
{
    return QStringLiteral("select g.medname, m.supname, g.batch, %1 as stock, g.expiry, g.billno "
                          "from purgrid g not indexed left join purmain m on m.billno = g.billno "
                          "where %1 > 0 order by %2")
        .arg(QLatin1String(R"((g.qty + g."free" - g.issues - g."return"))"), QLatin1String(order));
}
// PostgreSQL knows neither "not indexed" nor the unary plus on a text that
// keeps SQLite from an index: there the statements go without them, and a
// FullRead keeps the planner from every index while they run.
QString engineForm(const QString &sql)
{
    if (!db::isPostgres(db::conn()))
        return sql;
    QString s = sql;
    return s.remove(QStringLiteral(" not indexed")).replace(QStringLiteral("+g."), QStringLiteral("g."));
}
class FullRead {
public:
    FullRead() : m_server(db::isPostgres(db::conn()))
    {
        if (m_server)
            set("off");
    }
    ~FullRead()
    {
        if (m_server)
            set("on");
    }
    FullRead(const FullRead &) = delete;
    FullRead &operator=(const FullRead &) = delete;

private:
    static void set(const char *value)
    {
        for (const char *planner : {"enable_indexscan", "enable_indexonlyscan", "enable_bitmapscan"})
            db::exec(QStringLiteral("SET %1 = %2").arg(QLatin1String(planner), QLatin1String(value)));
    }
    bool m_server;
};
QString oldExpiry() { return engineForm(oldExpiryQuery("g.etd, g.medname, g.batch, g.billno")); }
QString oldReorder() { return engineForm(fullRead(shell::reorderGridQuery())); }
QString oldExpiryList() { return engineForm(oldExpiryQuery("+g.billno, g.medname")); }
QString oldReorderList() { return engineForm(fullRead(shell::reorderListQuery())); }
void BM_FullQuery(benchmark::State &state, QString (*query)())
{
    const FullRead full;
    BM_Query(state, query);
}

// Runs a query and steps through its rows without reading them: what the
// database engine itself spends.
qint64 stepQuery(const QString &sql)
{
    QSqlQuery q = db::exec(sql);
    qint64 rows = 0;
    while (q.next())
        ++rows;
    return rows;
}

// Opens a list window (load, fill, notices answered) and closes it again.
int openList(const char *name)
{
    ui::Form *f = ui::forms().form(QString::fromLatin1(name));
    auto *g = f ? f->findChild<ui::FlexGrid *>() : nullptr;
    const int rows = g ? g->rows() - shell::kAlertHeadingRows : -1;
    ui::forms().unload(QString::fromLatin1(name));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rows;
}

void BM_OpenList(benchmark::State &state, const char *name)
{
    int rows = 0;
    for (auto _ : state)
        rows = openList(name);
    state.counters["rows"] = rows;
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s)\n", qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds);
    std::printf("  medicines %lld, suppliers %lld, customers %lld\n", s.medicines, s.suppliers, s.customers);
    std::printf("  purchase bills %lld, purchase lines %lld (with stock %lld), purchase-return lines %lld\n",
                s.purchaseBills, s.purchaseLines, s.linesWithStock, s.purchaseReturnLines);
    std::printf("  invoices %lld, invoice lines %lld\n\n", s.invoices, s.invoiceLines);

    db::openMainConnection(line.path);
    // A database made before the index of the lines with stock gets it here.
    db::exec(QStringLiteral(R"(CREATE INDEX IF NOT EXISTS ix_purgrid_instock ON purgrid (etd, medname, batch, billno, medcode, expiry, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0)"));
    db::exec(QStringLiteral(R"(CREATE INDEX IF NOT EXISTS ix_purgrid_instock_code ON purgrid (medcode, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" > 0)"));
    db::exec(QStringLiteral(R"(CREATE INDEX IF NOT EXISTS ix_purgrid_negstock ON purgrid (medname, qty, "free", issues, "return") WHERE qty + "free" - issues - "return" < 0)"));
    stock::registerWindows();
    ui::ScriptedMessages notices; // the reorder list's two notices, answered at once

    ui::FlexGrid medgrid;
    ui::FlexGrid rgrid;
    medgrid.resize(585, 217);
    rgrid.resize(585, 209);
    shell::setupExpiryGrid(&medgrid);
    shell::setupReorderGrid(&rgrid);
    medgrid.show();
    rgrid.show();

    benchmark::RegisterBenchmark("ExpiryQuery + suppliers (bare SQL)", BM_ExpiryReads, shell::expiryGridQuery)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExpiryQuery rows into texts", BM_Texts, expiryTexts)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (refill)", BM_Refill, fillExpiry, &medgrid)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillExpiryGrid (first fill)", BM_FirstFill, shell::setupExpiryGrid, fillExpiry)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReorderQuery (bare SQL)", BM_Query, shell::reorderGridQuery)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReorderQuery rows into texts", BM_Texts, reorderTexts)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (refill)", BM_Refill, shell::fillReorderGrid, &rgrid)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fillReorderGrid (first fill)", BM_FirstFill, shell::setupReorderGrid,
                                 shell::fillReorderGrid)
        ->Unit(benchmark::kMillisecond);

    auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond); };
    ms(benchmark::RegisterBenchmark("ExpiryQuery full read (before)", BM_FullQuery, oldExpiry));
    ms(benchmark::RegisterBenchmark("ReorderQuery full read (before)", BM_FullQuery, oldReorder));
    ms(benchmark::RegisterBenchmark("ExpiryListQuery full read", BM_FullQuery, oldExpiryList));
    ms(benchmark::RegisterBenchmark("ExpiryListQuery lines with stock + suppliers", BM_ExpiryReads,
                                    shell::expiryListQuery));
    ms(benchmark::RegisterBenchmark("ReorderListQuery full read", BM_FullQuery, oldReorderList));
    ms(benchmark::RegisterBenchmark("ReorderListQuery lines with stock", BM_Query, shell::reorderListQuery));
    ms(benchmark::RegisterBenchmark("open frmExpiry", BM_OpenList, "frmExpiry"));
    ms(benchmark::RegisterBenchmark("open frmReorder", BM_OpenList, "frmReorder"));

    benchgen::runBenchmarks(line);

    // Summary against the targets: each fill within 1.3 times the reading of
    // its rows into the texts the grid shows (its bare query) and under half
    // a second; the bare SQL (every value read) beside them.
    const int runs = 7;
    ui::FlexGrid elist;
    ui::FlexGrid rlist;
    shell::setupExpiryGrid(&elist);
    elist.setCols(int(shell::expiryListHeadings().size()));
    shell::setupReorderGrid(&rlist);
    const QDate today = QDate::currentDate();
    // The medicine pick list of the medicine order (three columns), every
    // medicine: its query read into texts, and its fill.
    QWidget pickHost;
    ui::MedicinePickList::Options po;
    po.columns = {{QStringLiteral("Medicine Name"), QStringLiteral("medname"), 3000},
                  {QStringLiteral("Medicine Code"), QStringLiteral("medcode"), 2000},
                  {QStringLiteral("UOM"), QStringLiteral("uom"), 1000}};
    po.orderBy = QStringLiteral("medcode");
    ui::MedicinePickList pick(&pickHost, po);
    const QString pickSql = QStringLiteral("select medname, medcode, uom from product order by medcode");
    auto pickTexts = [pickSql] {
        QSqlQuery q = db::exec(pickSql);
        QList<QStringList> rows;
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        return int(rows.size());
    };
    struct Fill {
        const char *name;
        std::function<void()> sql;
        std::function<int()> texts;
        std::function<void()> fill;
    };
    const Fill fills[] = {
        {"expiry grid", [] { expiryReads(shell::expiryGridQuery); },
         [&] { return shell::readExpiryRows(shell::expiryGridQuery(), today, false).count(); },
         [&] { fillExpiry(&medgrid); }},
        {"reorder grid", [] { bareQuery(shell::reorderGridQuery()); },
         [] { return shell::readReorderRows(shell::reorderGridQuery()).count(); },
         [&] { shell::fillReorderGrid(&rgrid); }},
        {"expiry list", [] { expiryReads(shell::expiryListQuery); },
         [&] { return shell::readExpiryRows(shell::expiryListQuery(), today, true).count(); },
         [&] { shell::fillExpiryList(&elist, today); }},
        {"reorder list", [] { bareQuery(shell::reorderListQuery()); },
         [] { return shell::readReorderRows(shell::reorderListQuery()).count(); },
         [&] { shell::fillReorderList(&rlist); }},
        {"pick list", [pickSql] { bareQuery(pickSql); }, pickTexts, [&] { pick.fill(QString()); }},
    };
    std::printf("\n%-14s %9s %10s %9s %7s %8s  %s\n", "fill", "SQL ms", "texts ms", "fill ms", "ratio", "rows",
                "target (fill <= 1.3x texts and < 500 ms)");
    for (const Fill &f : fills) try {
        int rows = 0;
        const double sql = benchgen::medianMs(f.sql, runs);
        const double texts = benchgen::medianMs([&] { rows = f.texts(); }, runs);
        const double fill = benchgen::medianMs(f.fill, runs);
        std::printf("%-14s %9.1f %10.1f %9.1f %7.2f %8d  %s\n", f.name, sql, texts, fill, fill / texts, rows,
                    (fill <= 1.3 * texts && fill < 500) ? "met" : "MISSED");
    } catch (const db::DbError &e) {
        std::printf("%-14s failed: %s\n", f.name, qPrintable(e.description()));
    }

    // The lines with stock read from their index against the full read of
    // the table, side by side: at least 3x faster and under half a second;
    // the list windows open in under half a second.
    // The expiry fills' indexed side also reads the bills' suppliers.
    struct Pair {
        const char *name;
        QString (*before)();
        QString (*after)();
        QString (*also)();
    };
    const Pair pairs[] = {{"expiry grid", oldExpiry, shell::expiryGridQuery, shell::billSuppliersQuery},
                          {"reorder grid", oldReorder, shell::reorderGridQuery, nullptr},
                          {"expiry list", oldExpiryList, shell::expiryListQuery, shell::billSuppliersQuery},
                          {"reorder list", oldReorderList, shell::reorderListQuery, nullptr}};
    std::printf("\n%-16s %13s %13s %8s  %-28s %s\n", "query", "full read ms", "indexed ms", "speed-up",
                "target (>= 3x and < 500 ms)", "engine only: full / indexed ms");
    for (const Pair &p : pairs) try {
        const double b = benchgen::medianMs([&] { const FullRead full; bareQuery(p.before()); }, runs);
        auto after = [&](qint64 (*run)(const QString &)) {
            run(p.after());
            if (p.also)
                run(p.also());
        };
        const double a = benchgen::medianMs([&] { after(bareQuery); }, runs);
        const double sb = benchgen::medianMs([&] { const FullRead full; stepQuery(p.before()); }, runs);
        const double sa = benchgen::medianMs([&] { after(stepQuery); }, runs);
        std::printf("%-16s %13.1f %13.1f %7.1fx  %-28s %.1f / %.1f (%.1fx)\n", p.name, b, a, b / a,
                    (b >= 3 * a && a < 500) ? "met" : "MISSED", sb, sa, sb / sa);
    } catch (const db::DbError &e) {
        std::printf("%-16s failed: %s\n", p.name, qPrintable(e.description()));
    }
    // The main window's expiry grid refilled again and again in one new
    // session, as a workstation that stays open all day refills it: the
    // twentieth fill within 1.2 times the first (each the median of three
    // fills against the machine's noise: 1-3, 9-11, 18-20).
    {
        db::closeMainConnection();
        db::openMainConnection(line.path);
        ui::FlexGrid shown;
        shown.resize(585, 217);
        shell::setupExpiryGrid(&shown);
        shown.show();
        // Beside each fill, its rows read into texts and the bare SQL: where
        // a slowing comes from (the server's reading or the grid).
        std::vector<double> ms, texts, sql;
        for (int i = 0; i < 20; ++i) {
            ms.push_back(benchgen::medianMs([&] { fillExpiry(&shown); }, 1));
            texts.push_back(benchgen::medianMs([&] { shell::readExpiryRows(shell::expiryGridQuery(), today, false); }, 1));
            sql.push_back(benchgen::medianMs([] { expiryReads(shell::expiryGridQuery); }, 1));
        }
        const auto around = [](const std::vector<double> &v, int first) {
            std::vector<double> three(v.begin() + first, v.begin() + first + 3);
            std::sort(three.begin(), three.end());
            return three[1];
        };
        std::printf("\n%-16s %10s %10s %10s %8s  %s\n", "one session", "1st ms", "10th ms", "20th ms", "20th/1st",
                    "target (<= 1.2)");
        for (const auto &[name, v] : {std::pair{"expiry grid", &ms}, {"  its texts", &texts}, {"  its SQL", &sql}}) {
            const double first = around(*v, 0), tenth = around(*v, 8), last = around(*v, 17);
            std::printf("%-16s %10.1f %10.1f %10.1f %8.2f  %s\n", name, first, tenth, last, last / first,
                        v != &ms ? "" : last <= 1.2 * first ? "met" : "MISSED");
        }
    }

    const double eo = benchgen::medianMs([] { openList("frmExpiry"); }, runs);
    const double ro = benchgen::medianMs([] { openList("frmReorder"); }, runs);
    std::printf("%-16s %13s %13.1f %8s  %s\n", "open frmExpiry", "", eo, "", eo < 500 ? "met" : "MISSED");
    std::printf("%-16s %13s %13.1f %8s  %s\n", "open frmReorder", "", ro, "", ro < 500 ? "met" : "MISSED");
    db::closeMainConnection();
    return 0;
}
