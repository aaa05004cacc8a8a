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
// same rows. Each round also moves the books into a database that
// pharmadb-create has just made (NAME_created: its schema, words of the
// figures, pharmacy and admin), and moves them once more into an empty
// database from a copy of the file that a workstation saves an invoice into
// every 20 ms all the while (a thread of its own, on its own connection).
// Every move measures the longest time the index step's progress stood
// still (the same index at the same per cent, to a tenth, as
// pharmadb-toserver shows it beside the index's seconds). Last it prints each
// kind of move against the plain restores, with their medians' ratio, and
// where one more move's time goes (the check of the file, each large
// table's rows, the indexes, the numbering, the commit). The databases and
// the run's folder are removed at the end.

#include "benchmain.h"
#include "generator.h"
#include "plainrestore.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QString g_file;     // the file whose books move
QString g_dump;     // folder with the program's backup of the moved books
QString g_move;     // the database they move into
QString g_plain;    // the database the plain restore fills
QString g_admin;    // the database named on the command line, where the others are made and dropped
QString g_created; // the database pharmadb-create made that they move into
QString g_live;    // the copy of the file a workstation saves into while it moves
std::vector<double> g_moveMs, g_plainMs, g_createdMs, g_liveMs;
std::vector<double> g_stillMs;    // each move's longest still period of the index step
std::vector<double> g_indexStepMs; // each move's index step
std::vector<double> g_lineStillMs; // and of the line pharmadb-toserver shows (the index's seconds with it)
std::vector<int> g_liveSaves;      // the saves made while each live move ran

// The progress of a move, watched: the longest time its index step told
// the same index at the same per cent (to a tenth), and the step's time.
struct IndexWatch {
    QElapsedTimer clock;
    qint64 stepFrom = -1, stepTo = -1, lastChange = -1, longest = 0;
    qint64 lineChange = -1, longestLine = 0; // the same of the line shown, with the index's seconds
    QString last, lastLine;
    masters::MoveProgress progress()
    {
        clock.start();
        masters::MoveProgress p;
        p.step = [this](const QString &step) {
            const qint64 now = clock.elapsed();
            if (step == QLatin1String("building the indexes")) {
                stepFrom = lastChange = lineChange = now;
            } else if (stepFrom >= 0 && stepTo < 0) {
                stepTo = now;
                longest = std::max(longest, now - lastChange);
                longestLine = std::max(longestLine, now - lineChange);
            }
        };
        p.index = [this](const QString &index, int, int, double share, qint64 ms) {
            const QString shown = QStringLiteral("%1 %2").arg(index).arg(share * 100, 0, 'f', 1);
            const QString line = QStringLiteral("%1 %2").arg(shown).arg(ms / 1000);
            const qint64 now = clock.elapsed();
            if (line != lastLine) {
                longestLine = std::max(longestLine, now - lineChange);
                lineChange = now;
                lastLine = line;
            }
            if (shown == last)
                return;
            longest = std::max(longest, now - lastChange);
            lastChange = now;
            last = shown;
        };
        return p;
    }
    void record() const
    {
        if (stepFrom >= 0 && stepTo >= 0) {
            g_stillMs.push_back(double(longest));
            g_lineStillMs.push_back(double(longestLine));
            g_indexStepMs.push_back(double(stepTo - stepFrom));
        }
    }
};

// Moves the books of file into setting, timed into ms.
void timedMove(benchmark::State &state, const QString &file, const QString &setting, std::vector<double> *ms)
{
    IndexWatch watch;
    const masters::MoveProgress p = watch.progress();
    QElapsedTimer t;
    t.start();
    try {
        masters::moveBooksToServer(file, setting, p);
        ms->push_back(t.nsecsElapsed() / 1e6);
        watch.record();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "not moved: %s\n", qPrintable(e.description()));
        state.SkipWithError("the books were not moved");
    }
}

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
        timedMove(state, g_file, g_move, &g_moveMs);
        state.PauseTiming();
        if (!QFileInfo::exists(masters::DatabaseCopy::backupPath(g_dump))) {
            db::openMainConnection(g_move);
            masters::DatabaseCopy::backup(g_dump);
            db::closeMainConnection();
        }
        state.ResumeTiming();
    }
}

// A database as pharmadb-create makes it: the schema, the words of the
// figures, the pharmacy and the user admin.
void createdDatabase(const QString &setting)
{
    emptyDatabase(setting);
    const QString name = QStringLiteral("bench-created");
    {
        QSqlDatabase d = db::openConnection(name, setting);
        db::createSchema(d);
        db::seedReferenceData(d);
        db::exec(QStringLiteral("INSERT INTO tblPharmacy (fldName, fldAddress) VALUES ('Bench Pharmacy', 'Here')"), {}, d);
        db::exec(QStringLiteral("INSERT INTO tblUserAccess (fldUserName, fldPassword) VALUES ('admin', 'x')"), {}, d);
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_MoveIntoCreated(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        createdDatabase(g_created);
        state.ResumeTiming();
        timedMove(state, g_file, g_created, &g_createdMs);
    }
}

// A workstation saving an invoice (a copy of the first, with its lines,
// under a number past every other) into file every 20 ms until stopped.
class Workstation {
public:
    explicit Workstation(const QString &file)
        : m_thread([this, file] {
              const QString name = QStringLiteral("bench-workstation");
              {
                  QSqlDatabase d = db::openConnection(name, file);
                  try {
                      const qint64 model = db::scalar(QStringLiteral("select min(invno) from salemain"), {}, d).toLongLong();
                      const qint64 base = db::scalar(QStringLiteral("select max(invno) from salemain"), {}, d).toLongLong();
                      m_started = true;
                      for (qint64 n = 1; !m_stop; ++n) {
                          benchgen::saveCopyOfInvoice(d, model, base + n, QStringLiteral("W%1").arg(base + n));
                          ++m_saves;
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      }
                  } catch (const db::DbError &e) {
                      std::fprintf(stderr, "a save failed: %s\n", qPrintable(e.description()));
                  }
                  m_started = true;
                  d.close();
              }
              QSqlDatabase::removeDatabase(name);
          })
    {
        while (!m_started)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Workstation() { stop(); }
    // Stops it; the saves it made.
    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_saves;
    }

private:
    std::atomic<bool> m_stop{false}, m_started{false};
    std::atomic<int> m_saves{0};
    std::thread m_thread;
};

void BM_MoveInUse(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyDatabase(g_move);
        QFile::remove(g_live);
        if (!QFile::copy(g_file, g_live))
            qFatal("cannot copy %s", qPrintable(g_file));
        Workstation workstation(g_live);
        state.ResumeTiming();
        timedMove(state, g_live, g_move, &g_liveMs);
        state.PauseTiming();
        g_liveSaves.push_back(workstation.stop());
        state.ResumeTiming();
    }
}

void BM_PlainRestore(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyDatabase(g_plain);
        // The dump holds the system's tables alone: their text type's
        // extension is the database's, as pharmadb-create makes it, and so
        // are the functions its triggers run (the program's restore makes
        // them before the rows).
        db::runOnce(g_plain, QStringLiteral("CREATE EXTENSION citext"));
        db::runOnce(g_plain, db::stockMonthFunctionStatement());
        db::runOnce(g_plain, db::daySumsFunctionStatement());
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
    IndexWatch watch;
    const masters::MoveProgress watched = watch.progress();
    p.index = watched.index;
    p.step = [&, told = p.step, watching = watched.step](const QString &step) {
        told(step);
        watching(step);
    };
    masters::moveBooksToServer(g_file, g_move, p);
    std::printf("one move: %s; done at %.1f s; the index step's share stood still at most %.1f s, its line %.1f s\n",
                qPrintable(marks.join(QStringLiteral(", "))), t.nsecsElapsed() / 1e9, watch.longest / 1e3,
                watch.longestLine / 1e3);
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
    g_created = db::withDatabaseName(line.path, name + QStringLiteral("_created"));
    g_live = QDir(work).filePath(QStringLiteral("inuse.db"));

    const int rounds = small ? 5 : 2;
    for (int i = 0; i < rounds; ++i) {
        benchmark::RegisterBenchmark(QStringLiteral("round %1: the move").arg(i + 1).toUtf8().constData(), BM_Move)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(QStringLiteral("round %1: the move into a new database").arg(i + 1).toUtf8().constData(),
                                     BM_MoveIntoCreated)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(QStringLiteral("round %1: the move of a file in use").arg(i + 1).toUtf8().constData(),
                                     BM_MoveInUse)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(QStringLiteral("round %1: pg_restore --single-transaction").arg(i + 1).toUtf8().constData(),
                                     BM_PlainRestore)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchgen::runBenchmarks(line);

    std::printf("\nmove into an empty database, plain restore, ratio:");
    benchgen::printPairs(g_moveMs, g_plainMs);
    std::printf("\nmove into a database pharmadb-create made, plain restore, ratio:");
    benchgen::printPairs(g_createdMs, g_plainMs);
    std::printf("\nmove of a file in use (a save every 20 ms), plain restore, ratio:");
    benchgen::printPairs(g_liveMs, g_plainMs);
    std::printf("\nsaves made during each move of the file in use:");
    for (int n : g_liveSaves)
        std::printf(" %d", n);
    std::printf("\nthe index step of each move (s), the longest time its share (to a tenth of a per cent) stood "
                "still, and its line with the index's seconds (s):");
    for (size_t i = 0; i < g_stillMs.size(); ++i)
        std::printf(" %.1f/%.1f/%.1f", g_indexStepMs.at(i) / 1e3, g_stillMs.at(i) / 1e3, g_lineStillMs.at(i) / 1e3);
    std::printf("\n");
    printWhereTheTimeGoes();

    for (const QString &setting : {g_move, g_plain, g_created})
        db::runOnce(g_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                 .arg(db::parseServerSetting(setting).value("dbname")));
    QDir(work).removeRecursively();
    return 0;
}
