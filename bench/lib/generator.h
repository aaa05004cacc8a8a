#pragma once
// A database of a busy hospital pharmacy over ten years, for benchmarks:
// medicines, suppliers, customers, purchase bills whose lines are the stock
// of each batch, sale invoices drawing on those batches (earliest expiry
// first, never more than a batch holds), returns of expired leftovers to
// their suppliers, receipts of the invoices and payments of the bills, and
// the customers' and suppliers' running totals as the saves of those
// documents leave them (the check of the books finds them in agreement).
// Written through the program's own schema.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>

namespace benchgen {

struct Options {
    int medicines = 5000;
    int suppliers = 300;
    int customers = 20000;
    int purchaseLines = 100000;
    int invoices = 1000000;
    int invoiceLines = 3000000;
    int years = 10;
    std::uint64_t seed = 20261214;
    // The last day of the ten years (default: today).
    QDate lastDay;
};

// A small pharmacy of two years (2000 invoices) ending on 30 June 2026,
// made in seconds: for the suites, and the benchmarks' short runs.
inline Options smallPharmacy()
{
    Options o;
    o.medicines = 60;
    o.suppliers = 6;
    o.customers = 200;
    o.purchaseLines = 600;
    o.invoices = 2000;
    o.invoiceLines = 6000;
    o.years = 2;
    o.lastDay = QDate(2026, 6, 30);
    return o;
}

struct Summary {
    bool reused = false;
    double seconds = 0;
    qint64 medicines = 0;
    qint64 suppliers = 0;
    qint64 customers = 0;
    qint64 purchaseBills = 0;
    qint64 purchaseLines = 0;
    qint64 linesWithStock = 0;
    qint64 invoices = 0;
    qint64 invoiceLines = 0;
    qint64 purchaseReturnLines = 0;
};

// The database the benchmarks use: $PHARMA_BENCH_DB, or pharma_bench_10y.db
// in a folder of the account's own (pharmacy-bench in its cache folder,
// ~/.cache, made 0700 when missing). Either a SQLite file's path or a
// PostgreSQL server setting ("postgresql:host=... dbname=... user=...").
QString defaultPath();

// The SQLite file a server's benchmark database is copied from:
// $PHARMA_BENCH_SQLITE, or the same default file as defaultPath().
QString sourceFilePath();

// Why the programs would refuse the database file at path (its folder, or
// the file itself, by the rule for every file), in their words; empty when
// they take it, or for a server's setting.
QString refusal(const QString &path);

// Makes the database at path unless a complete one made with the same options
// is already there (a marker row written last tells a complete file). A
// partial or different file is replaced. Progress goes to standard error.
// On a PostgreSQL server the database is a copy of the SQLite file
// sourceFilePath() (made first when needed); the server's database is made
// when it is not there, and only an empty one or an earlier benchmark
// database is filled.
Summary ensureDatabase(const QString &path, const Options &options = Options());

// Reads the counts of a database made by ensureDatabase.
Summary describe(const QString &path);

// A workstation's save of an invoice on d: a copy of invoice model, with its
// lines, as invoice invno numbered seriesno, in one transaction.
void saveCopyOfInvoice(const QSqlDatabase &d, qint64 model, qint64 invno, const QString &seriesno);

} // namespace benchgen
