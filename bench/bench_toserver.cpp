// Moving the ten-year file's books into a database on a server, as
// pharmadb-toserver does it, beside a plain restore of the same rows.
//
//   QT_QPA_PLATFORM=offscreen bench_toserver --db=postgresql:host=... dbname=NAME [--small] [google benchmark flags]
//
// The file is the ten-year SQLite file (lib/generator.cpp, made once at
// benchgen::sourceFilePath()), copied without the generator's marker
// table; with --small a pharmacy of two years (2000 invoices) instead. Each
// round moves its books into a new, empty database NAME_move on the server
// (masters::moveBooksToServer: the file checked as a restore checks a
// backup, every table's rows through the program's COPY, the indexes, the
// numbering, in one transaction), then restores the program's backup of the
// moved database (Tools > Backup, made once after the first move) into a
// new, empty database NAME_plain with PostgreSQL's own pg_restore
// (--single-transaction --no-owner), as an administrator would copy the
// same rows. Last it prints each pair and their medians' ratio, and where
// one more move's time goes (the check of the file, each large table's
// rows, the indexes, the numbering, the commit). The databases and the
// run's folder are removed at the end.

#include "benchmain.h"
#include "plainrestore.h"
#include "data/db.h"
#include "data/dialect.h"
#include "masters/databasecopy.h"
#include "masters/serverdump.h"
#include "masters/toserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

QString g_file;     // the file whose books move
QString g_dump;     // folder with the program's backup of the moved books
QString g_move;     // the database they move into
QString g_plain;    // the database the plain restore fills
QString g_admin;    // the database named on the command line, where the others are made and dropped
std::vector<double> g_moveMs, g_plainMs;

// A new, empty database under the setting's name.
void emptyDatabase(const QString &setting)
{
    db::closeMainConnection();
    const QString name = db::parseServerSetting(setting).value("dbname");
    db::runOnce(g_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    db::runOnce(g_admin, QStringLiteral("CREATE DATABASE %1").arg(name));
}

void BM_Move(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyDatabase(g_move);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        try {
            masters::moveBooksToServer(g_file, g_move);
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "not moved: %s\n", qPrintable(e.description()));
            state.SkipWithError("the books were not moved");
        }
        g_moveMs.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        if (!QFileInfo::exists(masters::DatabaseCopy::backupPath(g_dump))) {
            db::openMainConnection(g_move);
            masters::DatabaseCopy::backup(g_dump);
            db::closeMainConnection();
        }
        state.ResumeTiming();
    }
}

void BM_PlainRestore(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyDatabase(g_plain);
        // The dump holds the system's tables alone: their text type's
        // extension is the database's, as pharmadb-create makes it.
        db::runOnce(g_plain, QStringLiteral("CREATE EXTENSION citext"));
        state.ResumeTiming();
        benchgen::timePgRestore(state, QStringLiteral("pg_restore"),
                                {QStringLiteral("--single-transaction"), QStringLiteral("--no-owner")}, g_plain, g_dump,
                                &g_plainMs);
    }
}

// One more move, printing when each part of it ended (the check, each
// table of more than a few rows, each step after the rows).
void printWhereTheTimeGoes()
{
    emptyDatabase(g_move);
    QElapsedTimer t;
    t.start();
    QStringList marks;
    masters::MoveProgress p;
    bool checked = false;
    p.checking = [&](int permille) {
        if (permille >= 1000 && !checked) {
            checked = true;
            marks << QStringLiteral("checked %1 s").arg(t.nsecsElapsed() / 1e9, 0, 'f', 1);
        }
    };
    p.rows = [&](const QString &table, qint64 done, qint64 total) {
        if (done == total && total >= 10000)
            marks << QStringLiteral("%1 (%2 rows) %3 s").arg(table).arg(total).arg(t.nsecsElapsed() / 1e9, 0, 'f', 1);
    };
    p.step = [&](const QString &step) { marks << QStringLiteral("%1 from %2 s").arg(step).arg(t.nsecsElapsed() / 1e9, 0, 'f', 1); };
    masters::moveBooksToServer(g_file, g_move, p);
    std::printf("one move: %s; done at %.1f s\n", qPrintable(marks.join(QStringLiteral(", "))), t.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    const bool small = line.takeFlag("--small");
    QCoreApplication app(line.count, line.args.data());
    if (!db::isServerSetting(line.path)) {
        std::fprintf(stderr, "bench_toserver: --db=postgresql:host=... dbname=... names the server to move into\n");
        return 2;
    }
    const QString work = QDir(QDir::tempPath()).filePath(QStringLiteral("toserver-bench"));
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    benchgen::Options o;
    QString source = benchgen::sourceFilePath();
    if (small) {
        o = benchgen::smallPharmacy();
        source = QDir(work).filePath(QStringLiteral("small.db"));
    }
    const benchgen::Summary s = benchgen::ensureDatabase(source, o);
    std::printf("File %s (%s in %.1f s, %.0f MB): invoice lines %lld\n\n", qPrintable(source),
                s.reused ? "reused" : "generated", s.seconds, QFileInfo(source).size() / 1e6, s.invoiceLines);
    // The file as the pharmacy keeps it: without the generator's marker.
    g_file = QDir(work).filePath(QStringLiteral("pharmadb.db"));
    if (!QFile::copy(source, g_file))
        qFatal("cannot copy %s", qPrintable(source));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-file"));
        d.setDatabaseName(g_file);
        if (!d.open() || !QSqlQuery(d).exec(QStringLiteral("drop table if exists bench_marker")))
            qFatal("cannot open %s", qPrintable(g_file));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-file"));
    g_dump = QDir(work).filePath(QStringLiteral("dump"));
    QDir().mkpath(g_dump);
    g_admin = line.path;
    const QString name = db::parseServerSetting(line.path).value("dbname");
    g_move = db::withDatabaseName(line.path, name + QStringLiteral("_move"));
    g_plain = db::withDatabaseName(line.path, name + QStringLiteral("_plain"));

    const int rounds = small ? 5 : 2;
    for (int i = 0; i < rounds; ++i) {
        benchmark::RegisterBenchmark(QStringLiteral("round %1: the move").arg(i + 1).toUtf8().constData(), BM_Move)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(QStringLiteral("round %1: pg_restore --single-transaction").arg(i + 1).toUtf8().constData(),
                                     BM_PlainRestore)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchgen::runBenchmarks(line);

    std::printf("\nmove, plain restore, ratio:");
    benchgen::printPairs(g_moveMs, g_plainMs);
    printWhereTheTimeGoes();

    for (const QString &setting : {g_move, g_plain})
        db::runOnce(g_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                 .arg(db::parseServerSetting(setting).value("dbname")));
    QDir(work).removeRecursively();
    return 0;
}
