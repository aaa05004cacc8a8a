// The computed reports of the daily report and customer report windows on ten
// years of a busy hospital pharmacy, beside bare SQL that reads the same sums:
// the daily cash summary and stock movement of one day, a supplier's and a
// customer's dues between two dates a year apart, every customer's balance.
//
//   bench_reports2 [--db=PATH] [google benchmark flags]
//
// The generated database has receipts and payments but lacks bank deposits,
// petty expenses and sales returns, so this program uses a file of its own
// (pharma_bench_reports2.db beside the shared one, unless --db names one)
// and adds them once: a sales return of a line for one invoice in fifty, a
// bank deposit and a petty expense each day.

#include "benchmain.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "platform/session.h"
#include "reports/computedreports.h"
#include "shell/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Pairs one computed report with SQL that reads comparable figures, so both can be timed under one
// name. The benchmarks keep pointers to these objects, so a Case must stay in place until they
// have run.
struct Case {
    const char *name;
    std::function<void()> fill;   // the computation, inside a run that is rolled back
    // Each pair holds a statement and its values in the order of its question marks. A case with
    // several statements is timed as their sum.
    QList<QPair<QString, QVariantList>> sql; // bare SQL reading the same figures
};

// Runs the statements one after another and fetches every column of every row, so the time covers
// reading the result and not just starting the query. Returns the number of rows read over all
// statements.
qint64 bareQuery(const QList<QPair<QString, QVariantList>> &statements)
{
    qint64 rows = 0;
    for (const auto &st : statements) {
        QSqlQuery q = db::exec(st.first, st.second);
        const int cols = q.record().count();
        while (q.next()) {
            // Text such as a medicine name converts to 0, which does no harm: the value is
            // discarded, and DoNotOptimize only keeps the compiler from dropping the read.
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(q.value(c).toDouble());
            ++rows;
        }
    }
    return rows;
}

// The scratch run must exist before the fill starts and ends when this function returns, so its
// setup and undoing are part of every measured time.
void runFill(const Case &c)
{
    reports::ScratchRun run;
    c.fill();
}

void BM_Fill(benchmark::State &state, const Case *c)
{
    for (auto _ : state)
        runFill(*c);
}

void BM_Bare(benchmark::State &state, const Case *c)
{
    for (auto _ : state)
        bareQuery(c->sql);
}

// Adds the missing documents at most once per database. The table bench_reports2_extras marks the
// work as done and is committed together with the rows, so a later start finds both or neither.
void addAccounts()
{
    // The two database systems list their tables in different catalogs. On PostgreSQL only the
    // current schema counts, so a marker in another schema does not suppress the additions.
    const QString added = db::isPostgres(db::conn())
                              ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                                               "AND table_name = 'bench_reports2_extras'")
                              : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'bench_reports2_extras'");
    if (db::scalar(added).toInt() > 0)
        return;
    QElapsedTimer t;
    t.start();
    std::fprintf(stderr, "adding sales returns, deposits and expenses ...\n");
    db::Transaction tx;
    // The return takes over the invoice's invno as its own number, while its invno column receives
    // the invoice's seriesno. Its total is a flat tenth of the invoice, so 500.00 gives 50.00; it
    // is not the sum of the return lines added next.
    db::exec(QStringLiteral("INSERT INTO saleretmain (retno, retdt, mtd, invno, cusname, totamt, taxamt) "
                            "SELECT invno, saledate, mtd, seriesno, cusname, ROUND(totamt / 10, 2), 0 FROM salemain WHERE invno % 50 = 0"));
    // Each line of a chosen invoice gives back one unit at its unit price: 10 units for 120.00
    // return 1 for 12.00. The test on qty keeps out lines that would divide by zero.
    db::exec(QStringLiteral("INSERT INTO saleretgrid (retno, billno, medcode, medname, batch, rqty, amount, mtd) "
                            "SELECT g.invno, g.sinvno, g.medcode, g.medname, g.batch, 1, ROUND(g.amount / g.qty, 2), g.mtd "
                            "FROM salegrid g WHERE g.invno % 50 = 0 AND g.qty > 0"));
    // Grouping by mtd gives one deposit for each day that has sales, with the day number also
    // serving as sno. It is 70 percent of the day's invoice totals: 10000.00 sold gives 7000.00.
    db::exec(QStringLiteral("INSERT INTO bankmast (sno, edate, totamt, mtd) SELECT mtd, MIN(saledate), ROUND(SUM(totamt) * 0.7, 2), mtd FROM salemain GROUP BY mtd"));
    db::exec(QStringLiteral("INSERT INTO pettyexp (sno, edate, totamt, mtd) SELECT mtd, MIN(saledate), 150, mtd FROM salemain GROUP BY mtd"));
    db::exec(QStringLiteral("CREATE TABLE bench_reports2_extras (made TEXT)"));
    tx.commit();
    // Run after the commit so that the planner's statistics include the new rows; otherwise both
    // sides of the comparison could be timed on poor query plans.
    db::exec(QStringLiteral("ANALYZE"));
    std::fprintf(stderr, "added in %.1f s\n", t.elapsed() / 1000.0);
}

// Derives a separate database from the shared setting, so the added rows stay out of the shared
// one. A server database named pharma becomes pharma_reports2; a file setting keeps only its
// directory.
QString ownPath(const QString &shared)
{
    if (db::isServerSetting(shared)) {
        // On a server: a database of its own beside the shared one.
        return db::withDatabaseName(shared, db::parseServerSetting(shared).value("dbname") + QStringLiteral("_reports2"));
    }
    const QFileInfo f(shared);
    return f.absoluteDir().filePath(QStringLiteral("pharma_bench_reports2.db"));
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());
    bool ownFile = true;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            ownFile = false;
    // A database named with --db is used as it is, so addAccounts writes its extra rows into that
    // very database.
    const QString path = ownFile ? ownPath(line.path) : line.path;

    const benchgen::Summary s = benchgen::ensureDatabase(path);
    std::printf("Database %s (%s in %.1f s)\n", qPrintable(path), s.reused ? "reused" : "generated", s.seconds);
    std::printf("  suppliers %lld, customers %lld, purchase bills %lld, purchase lines %lld, invoices %lld, invoice lines %lld\n\n",
                s.suppliers, s.customers, s.purchaseBills, s.purchaseLines, s.invoices, s.invoiceLines);
    db::openMainConnection(path);
    addAccounts();
    // As in the program, the main window has the pharmacy's name and address.
    session::pharmacyName() = QStringLiteral("CITY HOSPITAL PHARMACY");
    session::pharmacyAddress() = QStringLiteral("Main Road");

    // The last busy day, a year before it, the busiest supplier and customer.
    const QDate last = util::fromMtd(db::scalar(QStringLiteral("SELECT MAX(mtd) FROM purgrid")).toLongLong());
    // From 29 February this gives 28 February, since QDate falls back to the last valid day of the
    // month.
    const QDate yearBefore = last.addYears(-1);
    const QString supplier = db::scalar(QStringLiteral("SELECT supname FROM purmain GROUP BY supname ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    const QString customer = db::scalar(QStringLiteral("SELECT cusname FROM salemain GROUP BY cusname ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    const int d = util::mtd(last), f = util::mtd(yearBefore);
    std::printf("Day %s; supplier %s and customer %s from %s\n\n", qPrintable(util::dmy(last)), qPrintable(supplier),
                qPrintable(customer), qPrintable(util::dmy(yearBefore)));

    // The first four sums cover everything before the day, the last four the day itself. All eight
    // placeholders take the same day number. A sum over no rows is NULL and reads as 0.
    const QString cashSums = QStringLiteral(
        "SELECT (SELECT SUM(totamt - discount) FROM salemain WHERE mtd < ?), (SELECT SUM(totamt + taxamt) FROM saleretmain WHERE mtd < ?), "
        "(SELECT SUM(amount - discount) FROM receipt WHERE mtd < ?), (SELECT SUM(totamt) FROM bankmast WHERE mtd < ?), "
        "(SELECT SUM(totamt - discount) FROM salemain WHERE mtd = ?), (SELECT SUM(totamt + taxamt) FROM saleretmain WHERE mtd = ?), "
        "(SELECT SUM(amount - discount) FROM receipt WHERE mtd = ?), (SELECT SUM(totamt) FROM bankmast WHERE mtd = ?)");
    // Lists only medicines purchased on the day, which is what the ninth placeholder selects. For
    // each it sums four kinds of movement before the day, then the same four on it.
    const QString stockSums = QStringLiteral(
        "SELECT m.medname, "
        "(SELECT SUM(qty + \"free\") FROM purgrid g WHERE g.medname = m.medname AND g.mtd < ?), "
        "(SELECT SUM(qty) FROM salegrid g WHERE g.medname = m.medname AND g.mtd < ?), "
        "(SELECT SUM(rqty) FROM purchretgrid g WHERE g.medname = m.medname AND g.mtd < ?), "
        "(SELECT SUM(rqty) FROM saleretgrid g WHERE g.medname = m.medname AND g.mtd < ?), "
        "(SELECT SUM(qty + \"free\") FROM purgrid g WHERE g.medname = m.medname AND g.mtd = ?), "
        "(SELECT SUM(qty) FROM salegrid g WHERE g.medname = m.medname AND g.mtd = ?), "
        "(SELECT SUM(rqty) FROM purchretgrid g WHERE g.medname = m.medname AND g.mtd = ?), "
        "(SELECT SUM(rqty) FROM saleretgrid g WHERE g.medname = m.medname AND g.mtd = ?) "
        "FROM (SELECT DISTINCT medname FROM purgrid WHERE mtd = ?) m");
    // "Before" excludes the first day and BETWEEN includes both ends, so no document falls into
    // both periods.
    const QString supplierSums = QStringLiteral(
        "SELECT b.billno, "
        "(SELECT SUM(ntotamt) FROM purmain x WHERE x.billno = b.billno AND x.mtd < ?), "
        "(SELECT SUM(totamt + taxamt) FROM purchretmain r WHERE r.billno = b.billno AND r.mtd < ?), "
        "(SELECT SUM(amount) FROM payments p WHERE p.PurchaseBill = b.billno AND p.mtd < ?), "
        "(SELECT SUM(ntotamt) FROM purmain x WHERE x.billno = b.billno AND x.mtd BETWEEN ? AND ?), "
        "(SELECT SUM(totamt + taxamt) FROM purchretmain r WHERE r.billno = b.billno AND r.mtd BETWEEN ? AND ?), "
        "(SELECT SUM(amount) FROM payments p WHERE p.PurchaseBill = b.billno AND p.mtd BETWEEN ? AND ?) "
        "FROM purmain b WHERE b.supname = ?");
    // The customer's invoices and the sums of the three movement tables over them.
    const QString ofCustomer = QStringLiteral(" IN (SELECT seriesno FROM salemain WHERE cusname = ?)");
    // A CASE without ELSE yields NULL outside its period and SUM skips it, so one pass over a
    // table serves both periods. The customer is bound last in each list because ofCustomer
    // follows the period tests.
    const QList<QPair<QString, QVariantList>> customerSums = {
        {QStringLiteral("SELECT seriesno, saledate, discount FROM salemain WHERE cusname = ?"), {customer}},
        {QStringLiteral("SELECT sinvno, SUM(CASE WHEN mtd < ? THEN qty END), SUM(CASE WHEN mtd < ? THEN amount END), "
                        "SUM(CASE WHEN mtd BETWEEN ? AND ? THEN qty END), SUM(CASE WHEN mtd BETWEEN ? AND ? THEN amount END) "
                        "FROM salegrid WHERE sinvno") + ofCustomer + QStringLiteral(" GROUP BY sinvno"),
         {f, f, f, d, f, d, customer}},
        {QStringLiteral("SELECT billno, SUM(CASE WHEN mtd < ? THEN amount END), SUM(CASE WHEN mtd BETWEEN ? AND ? THEN rqty END), "
                        "SUM(CASE WHEN mtd BETWEEN ? AND ? THEN amount END) FROM saleretgrid WHERE billno") + ofCustomer + QStringLiteral(" GROUP BY billno"),
         {f, f, d, f, d, customer}},
        {QStringLiteral("SELECT invno, SUM(CASE WHEN mtd < ? THEN amount + discount END), SUM(CASE WHEN mtd BETWEEN ? AND ? THEN amount + discount END) "
                        "FROM receipt WHERE invno") + ofCustomer + QStringLiteral(" GROUP BY invno"),
         {f, f, d, customer}},
    };

    QVariantList cashBinds, stockBinds;
    for (int i = 0; i < 8; ++i)
        cashBinds << d;
    for (int i = 0; i < 9; ++i)
        stockBinds << d;
    // Three single dates for the sums before the period, three from-to pairs for those within it,
    // then the name. Changing the order of the subqueries means changing this list too.
    const QVariantList supplierBinds{f, f, f, f, d, f, d, f, d, supplier};

    const QList<Case> cases = {
        {"daily cash summary", [last] { reports::fillDailyCash(last, false); }, {{cashSums, cashBinds}}},
        {"daily stock movement", [last] { reports::fillStockMovement(last); }, {{stockSums, stockBinds}}},
        {"supplier due between dates", [=] { reports::fillSupplierDueBetween(supplier, yearBefore, last); },
         {{supplierSums, supplierBinds}}},
        {"customer due between dates", [=] { reports::fillCustomerDueBetween(customer, yearBefore, last); }, customerSums},
        {"all-customer balance", [] { reports::fillAllCustomerBalance(); },
         {{QStringLiteral("SELECT cusname, custype, opbal, recpts, paymts, \"return\", "
                          "opbal + recpts - paymts - \"return\" FROM customer"),
           {}}}},
    };

    // The loop must take references: &c is handed to the benchmarks and has to point into the
    // list, not at a copy that is gone after each pass.
    for (const Case &c : cases) {
        benchmark::RegisterBenchmark((QByteArray(c.name) + " (bare SQL)").constData(), BM_Bare, &c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((QByteArray(c.name) + " (computed into temp)").constData(), BM_Fill, &c)->Unit(benchmark::kMillisecond);
    }
    benchgen::runBenchmarks(line);

    // Summary against the targets: each computation under a second and
    // within twice its bare SQL.
    const int runs = 7;
    std::printf("\n%-28s %10s %10s %7s  %s\n", "report", "SQL ms", "fill ms", "ratio", "target (< 1000 ms and <= 2x)");
    for (const Case &c : cases) {
        // The summary times every case afresh, whatever the benchmark flags selected above. The
        // median keeps a single slow run, such as a first one on a cold cache, from deciding the
        // result.
        const double q = benchgen::medianMs([&] { bareQuery(c.sql); }, runs);
        const double fl = benchgen::medianMs([&] { runFill(c); }, runs);
        // Both limits must hold. With 300 ms of SQL, a fill of 550 ms has ratio 1.83 and is met;
        // 700 ms is under a second but has ratio 2.33 and is missed.
        std::printf("%-28s %10.1f %10.1f %7.2f  %s\n", c.name, q, fl, fl / q, (fl < 1000 && fl <= 2 * q) ? "met" : "MISSED");
    }
    db::closeMainConnection();
    return 0;
}
