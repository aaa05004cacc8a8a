// Restoring the ten-year database from its backup, as the Restore window
// does it, and the refusal of a backup that holds a table of its own.
//
//   QT_QPA_PLATFORM=offscreen bench_restore [--db=PATH] [google benchmark flags]
//
// The backup is a copy of the database (generated once, see
// lib/generator.cpp) without the generator's marker table, backpharma.db in
// a folder of the run's own; the database being replaced is a new, empty one
// of the same folder. The foreign backup is another copy with a table of its
// own added. The run's folder (restore-bench beside the database, about
// 4 GB while it runs) is removed at the end.
//
// On a PostgreSQL server (--db=postgresql:...) the database is the server's
// copy of the ten-year file: the program's backup of it is made once
// (Tools > Backup), then restored in place of it as the Restore window
// does; so is a nearly empty database made beside it. The time of each
// restore, the progress of one more restore of the ten years, and the peak
// memory of the program and of the pg_restore it starts are printed. Each
// restore is measured beside a plain restore of the same dump by PostgreSQL's
// own pg_restore (--clean --single-transaction), run just after it, as an
// administrator types it and as the binary itself: the program's restore,
// which checks the dump through before anything changes, is to take at most
// 1.5 times as long for the nearly empty database and about as long for the
// ten years. On a file the program's Backup of the ten years and SQLite's
// own .backup and .restore of it are timed after the restores (the
// program's Backup and Restore are to take at most 1.5 times as long as
// SQLite's). With --small only the nearly empty
// database is restored (the ten-year database is neither made nor read).

#include "benchmain.h"
#include "plainrestore.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "masters/databasecopy.h"
#include "masters/serverdump.h"
#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

QString g_work;         // the run's folder: the application folder with pharmadb.db
QString g_backup;       // folder with the ten-year backup
QString g_foreign;      // folder with the ten-year backup and a table of its own (on a server: the
                        // nearly empty database's backup)
std::vector<double> g_restoreMs, g_refusalMs; // on a server: the ten-year and nearly empty restores

QString databaseFile() { return QDir(g_work).filePath(QString::fromLatin1(db::kDatabaseFile)); }

// A new, empty database of the system in place of whatever is there.
void freshDatabase()
{
    db::closeMainConnection();
    QFile::remove(databaseFile());
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fresh"));
        d.setDatabaseName(databaseFile());
        if (!d.open())
            qFatal("cannot make %s", qPrintable(databaseFile()));
        db::createSchema(d);
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fresh"));
    db::openMainConnection(databaseFile());
}

// Restores the folder's backup in place of a new, empty database; times
// into the list. A backup that is ours must be restored, any other refused.
void BM_Restore(benchmark::State &state, const QString *folder, bool ours, std::vector<double> *times)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshDatabase();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        bool restored = false;
        try {
            restored = masters::DatabaseCopy::restore(*folder) == masters::DatabaseCopy::RestoreResult::Restored;
        } catch (const db::DbError &e) {
            if (ours)
                std::fprintf(stderr, "refused: %s\n", qPrintable(e.description()));
        }
        times->push_back(t.nsecsElapsed() / 1e6);
        if (restored != ours)
            state.SkipWithError(ours ? "the backup was not restored" : "the foreign backup was restored");
    }
}

// backpharma.db in folder: a copy of the ten-year file without the
// generator's marker table, as the program's own backup of it would be, and
// with the statements run on it.
void placeBackup(const QString &folder, const QString &source, const QStringList &statements)
{
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QStringLiteral("backpharma.db"));
    QFile::remove(target);
    if (!QFile::copy(source, target))
        qFatal("cannot copy %s", qPrintable(source));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-backup"));
        d.setDatabaseName(target);
        if (!d.open())
            qFatal("cannot open %s", qPrintable(target));
        for (const QString &sql : QStringList{QStringLiteral("drop table if exists bench_marker")} + statements)
            if (!QSqlQuery(d).exec(sql))
                qFatal("cannot run %s", qPrintable(sql));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-backup"));
}

// SQLite's own copy of the database file from into a new file to, page by
// page, as its shell's .backup (into a new file) and .restore (from a
// backup into the database) make it; seconds.
double sqliteOwnCopy(const QString &from, const QString &to)
{
    QFile::remove(to);
    QElapsedTimer t;
    t.start();
    sqlite3 *source = nullptr, *target = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(to).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr)
               != SQLITE_OK)
        qFatal("cannot open %s or %s", qPrintable(from), qPrintable(to));
    sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK)
        qFatal("cannot copy %s", qPrintable(from));
    sqlite3_close(target);
    sqlite3_close(source);
    const double s = t.nsecsElapsed() / 1e9;
    QFile::remove(to);
    return s;
}

// The program's Backup of the ten-year file (Tools > Backup) beside
// SQLite's own .backup of it, and SQLite's own .restore of the backup
// beside the program's restores timed before; each twice.
void printBesideSqlite(const QString &path)
{
    db::openMainConnection(path);
    const QString folder = QDir(g_work).filePath(QStringLiteral("program-backup"));
    QDir().mkpath(folder);
    QStringList program, ownBackup, ownRestore;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        masters::DatabaseCopy::backup(folder);
        program << QString::number(t.nsecsElapsed() / 1e9, 'f', 1);
        ownBackup << QString::number(sqliteOwnCopy(path, QDir(g_work).filePath(QStringLiteral("own-backup.db"))), 'f', 1);
        ownRestore << QString::number(
            sqliteOwnCopy(QDir(g_backup).filePath(QStringLiteral("backpharma.db")),
                          QDir(g_work).filePath(QStringLiteral("own-restore.db"))),
            'f', 1);
    }
    std::printf("backup: %s s; SQLite's own .backup: %s s\nSQLite's own .restore: %s s\n",
                qPrintable(program.join(QStringLiteral(", "))), qPrintable(ownBackup.join(QStringLiteral(", "))),
                qPrintable(ownRestore.join(QStringLiteral(", "))));
    db::closeMainConnection();
}

// The times of the runs, in seconds.
QString seconds(const std::vector<double> &ms)
{
    QStringList out;
    for (double t : ms)
        out << QString::number(t / 1000, 'f', 1);
    return out.join(QStringLiteral(", "));
}

// Peak resident memory in MB of this process, or of the programs it started.
double peakMb(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss / 1024.0;
}

// Restores the folder's backup in place of the database the setting names
// (its main connection opened first, untimed); times into the list.
void BM_ServerRestore(benchmark::State &state, const QString *setting, const QString *folder,
                      std::vector<double> *times)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::openMainConnection(*setting);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        try {
            if (masters::DatabaseCopy::restore(*folder) != masters::DatabaseCopy::RestoreResult::Restored)
                state.SkipWithError("no backup");
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(e.description()));
            state.SkipWithError("the backup was not restored");
        }
        times->push_back(t.nsecsElapsed() / 1e6);
    }
}

// The same dump restored by pg_restore itself, as a plain restore of a
// custom-format dump is run (--clean --single-transaction), in place of the
// database the setting names (no connection of the program open); times
// into the list. The program is pg_restore as an administrator types it
// (found on the PATH: on Debian, the wrapper of postgresql-common, which
// picks the newest client and starts it), or with binary set the program
// the restore itself starts (/usr/lib/postgresql/VERSION/bin/pg_restore).
void BM_PlainPgRestore(benchmark::State &state, const QString *setting, const QString *folder,
                       std::vector<double> *times, bool binary)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::closeMainConnection();
        state.ResumeTiming();
        benchgen::timePgRestore(state, binary ? masters::servercopy::pgRestore() : QStringLiteral("pg_restore"),
                                {QStringLiteral("--clean"), QStringLiteral("--single-transaction"),
                                 QStringLiteral("--no-owner")},
                                *setting, *folder, times);
    }
}

// The times of the pairs side by side: each restore of the program's, the
// plain pg_restore after it, and their ratio; then the medians' ratio.
void printPairs(const char *what, const char *plainName, const std::vector<double> &program,
                const std::vector<double> &plain)
{
    std::printf("%s (program, %s, ratio):", what, plainName);
    benchgen::printPairs(program, plain);
}

// The plain restores beside the program's: by pg_restore as typed, and by
// the binary itself.
struct Plain {
    std::vector<double> typed, binary;
};
Plain g_plainSmall, g_plainTenYears;

// Prints the program's times beside both plain restores'.
void printPairs(const char *what, const std::vector<double> &program, const Plain &plain)
{
    printPairs(what, "pg_restore", program, plain.typed);
    printPairs(what, "the pg_restore binary", program, plain.binary);
}

// Registers n rounds: the program's restore of the folder's dump into the
// setting's database, then pg_restore's of the same dump as typed, then the
// binary's.
void registerPairs(const char *name, const QString *setting, const QString *folder, std::vector<double> *program,
                   Plain *plain, int n)
{
    for (int i = 0; i < n; ++i) {
        benchmark::RegisterBenchmark(QStringLiteral("%1 %2: the program's restore").arg(QLatin1String(name)).arg(i + 1)
                                         .toUtf8().constData(),
                                     BM_ServerRestore, setting, folder, program)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        for (const bool binary : {false, true})
            benchmark::RegisterBenchmark(QStringLiteral("%1 %2: %3 --clean --single-transaction")
                                             .arg(QLatin1String(name))
                                             .arg(i + 1)
                                             .arg(binary ? QStringLiteral("the pg_restore binary")
                                                         : QStringLiteral("pg_restore"))
                                             .toUtf8().constData(),
                                         BM_PlainPgRestore, setting, folder, binary ? &plain->binary : &plain->typed,
                                         binary)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    }
}

// Restores the folder's backup once more, and prints the time at which the
// progress reached each figure it showed (at most one figure a second,
// every step's first) and the longest time the figure stood still.
void printServerProgress(const QString &folder)
{
    QElapsedTimer t;
    t.start();
    QStringList marks;
    auto lastStep = masters::DatabaseCopy::RestoreStep(-1);
    int last = -1;
    double lastMoved = 0, lastMark = -1, longestStill = 0, stillFrom = 0;
    int stillAt = 0;
    masters::DatabaseCopy::restore(folder, [&](masters::DatabaseCopy::RestoreStep step, int permille) {
        const double now = t.nsecsElapsed() / 1e9;
        if (step == lastStep && permille == last)
            return;
        if (now - lastMoved > longestStill) {
            longestStill = now - lastMoved;
            stillFrom = lastMoved;
            stillAt = last;
        }
        lastMoved = now;
        if (step != lastStep || now - lastMark >= 1.0) {
            marks << QStringLiteral("%1%2 %3 s")
                         .arg(step != lastStep ? QStringLiteral("[step %1] ").arg(int(step)) : QString())
                         .arg(permille)
                         .arg(now, 0, 'f', 1);
            lastMark = now;
        }
        lastStep = step;
        last = permille;
    });
    std::printf("progress (thousandths at seconds): %s; done at %.1f s\n"
                "the figure stood still at most %.1f s (at %d, from %.1f s)\n",
                qPrintable(marks.join(QStringLiteral(", "))), t.nsecsElapsed() / 1e9, longestStill, stillAt,
                stillFrom);
}

// A nearly empty database of the system beside the setting's (the tables
// as pharmadb-create leaves them), with the program's backup of it in
// folder; its setting.
QString placeSmallServerBackup(const QString &setting, const QString &folder)
{
    const QString name = db::parseServerSetting(setting).value("dbname") + QStringLiteral("_small");
    db::runOnce(setting, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    db::runOnce(setting, QStringLiteral("CREATE DATABASE %1").arg(name));
    const QString small = db::withDatabaseName(setting, name);
    {
        QSqlDatabase d = db::openConnection(QStringLiteral("bench-small"), small);
        db::createSchema(d);
        db::seedReferenceData(d);
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-small"));
    db::openMainConnection(small);
    QDir().mkpath(folder);
    masters::DatabaseCopy::backup(folder);
    return small;
}

// The server's round trip: the backup made once, restores timed; the same
// for a nearly empty database beside it.
int serverRoundTrip(benchgen::CommandLine &line, bool smallOnly)
{
    if (smallOnly) {
        g_work = QDir(QDir::tempPath()).filePath(QStringLiteral("restore-bench-server"));
        QDir(g_work).removeRecursively();
        g_foreign = QDir(g_work).filePath(QStringLiteral("small"));
        static const QString small = placeSmallServerBackup(line.path, g_foreign);
        registerPairs("nearly empty", &small, &g_foreign, &g_refusalMs, &g_plainSmall, 9);
        benchgen::runBenchmarks(line);
        printPairs("nearly empty restore", g_refusalMs, g_plainSmall);
        db::closeMainConnection();
        db::runOnce(line.path, QStringLiteral("DROP DATABASE IF EXISTS %1")
                                   .arg(db::parseServerSetting(small).value("dbname")));
        QDir(g_work).removeRecursively();
        return 0;
    }
    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s): invoice lines %lld\n\n", qPrintable(line.path),
                s.reused ? "reused" : "generated", s.seconds, s.invoiceLines);
    g_work = QDir(QDir::tempPath()).filePath(QStringLiteral("restore-bench-server"));
    QDir(g_work).removeRecursively();
    QDir().mkpath(g_work);
    g_backup = g_work;
    g_foreign = QDir(g_work).filePath(QStringLiteral("small"));
    static const QString small = placeSmallServerBackup(line.path, g_foreign);
    static const QString tenYears = line.path;
    db::openMainConnection(tenYears);
    QElapsedTimer t;
    t.start();
    masters::DatabaseCopy::backup(g_backup);
    std::printf("backup: %.1f s, %.0f MB\n", t.nsecsElapsed() / 1e9,
                QFileInfo(masters::DatabaseCopy::backupPath(g_backup)).size() / 1e6);
    registerPairs("nearly empty", &small, &g_foreign, &g_refusalMs, &g_plainSmall, 9);
    registerPairs("ten years", &tenYears, &g_backup, &g_restoreMs, &g_plainTenYears, 1);
    benchgen::runBenchmarks(line);
    printPairs("nearly empty restore", g_refusalMs, g_plainSmall);
    printPairs("ten-year restore", g_restoreMs, g_plainTenYears);
    db::openMainConnection(tenYears);
    printServerProgress(g_backup);
    std::printf("\nnearly empty restore: %s s; ten-year restore: %s s; peak memory: program %.0f MB, "
                "pg_restore %.0f MB\n",
                qPrintable(seconds(g_refusalMs)), qPrintable(seconds(g_restoreMs)), peakMb(RUSAGE_SELF),
                peakMb(RUSAGE_CHILDREN));
    db::closeMainConnection();
    db::runOnce(tenYears, QStringLiteral("DROP DATABASE IF EXISTS %1")
                              .arg(db::parseServerSetting(small).value("dbname")));
    QDir(g_work).removeRecursively();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    const bool smallOnly = line.takeFlag("--small");
    shell::Application app(line.count, line.args.data());
    if (db::isServerSetting(line.path))
        return serverRoundTrip(line, smallOnly);

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    const double mb = QFileInfo(line.path).size() / 1e6;
    std::printf("Database %s (%s in %.1f s, %.0f MB): invoice lines %lld\n\n", qPrintable(line.path),
                s.reused ? "reused" : "generated", s.seconds, mb, s.invoiceLines);

    g_work = QFileInfo(line.path).absoluteDir().filePath(QStringLiteral("restore-bench"));
    QDir(g_work).removeRecursively();
    QDir().mkpath(g_work);
    db::setApplicationFolder(g_work);
    g_backup = QDir(g_work).filePath(QStringLiteral("backup"));
    g_foreign = QDir(g_work).filePath(QStringLiteral("foreign"));
    placeBackup(g_backup, line.path, {});
    placeBackup(g_foreign, line.path, {QStringLiteral("create table helpers (who text, what text)")});

    benchmark::RegisterBenchmark("restore the ten-year backup", BM_Restore, &g_backup, true, &g_restoreMs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(2);
    benchmark::RegisterBenchmark("refuse it with a table of its own", BM_Restore, &g_foreign, false, &g_refusalMs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(2);
    benchgen::runBenchmarks(line);

    std::printf("\nrestore of %.0f MB: %s s; refusal of a table of its own: %s s\n", mb, qPrintable(seconds(g_restoreMs)),
                qPrintable(seconds(g_refusalMs)));
    printBesideSqlite(line.path);

    // Once more, with the time at which the progress reached each step and
    // each tenth: how evenly the progress dialog would advance.
    freshDatabase();
    QElapsedTimer t;
    t.start();
    QStringList marks;
    int lastTenth = -1;
    auto lastStep = masters::DatabaseCopy::RestoreStep(-1);
    masters::DatabaseCopy::restore(g_backup, [&](masters::DatabaseCopy::RestoreStep step, int permille) {
        if (step == lastStep && permille / 100 == lastTenth)
            return;
        marks << QStringLiteral("%1%2 %3 s")
                     .arg(step != lastStep ? QStringLiteral("[step %1] ").arg(int(step)) : QString())
                     .arg(permille)
                     .arg(t.nsecsElapsed() / 1e9, 0, 'f', 1);
        lastStep = step;
        lastTenth = permille / 100;
    });
    std::printf("progress (thousandths at seconds): %s; done at %.1f s\n", qPrintable(marks.join(QStringLiteral(", "))),
                t.nsecsElapsed() / 1e9);

    db::closeMainConnection();
    QDir(g_work).removeRecursively();
    return 0;
}
