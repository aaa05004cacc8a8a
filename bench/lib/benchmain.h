#pragma once
// What every benchmark program does around its benchmarks: the command line
// (--db=PATH beside the Qt and benchmark flags), running the registered
// benchmarks, and the median timing of the summary lines.

#include "data/db.h"
#include "data/filelayer.h"
#include "generator.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <QString>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <vector>

namespace benchgen {

// The program's command line: --db=PATH names the database (default:
// defaultPath()); every other argument is left for Qt and the benchmark
// library. The programs draw offscreen unless a platform is chosen.
struct CommandLine {
    CommandLine(int argc, char **argv)
    {
        // Every connection to a database file runs on the program's file
        // layer, as in the programs measured.
        db::filelayer::install();
        // Each line is out at once, also when the output goes to a file.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        path = defaultPath();
        for (int i = 0; i < argc; ++i) {
            if (std::strncmp(argv[i], "--db=", 5) == 0)
                path = QString::fromLocal8Bit(argv[i] + 5);
            else
                args.push_back(argv[i]);
        }
        count = int(args.size());
        // A file the programs refuse is told now, in their words, before a
        // database is made there; a refusal met later ends the program
        // with its message too, never with an abort.
        std::set_terminate(&endWithMessage);
        if (const QString refused = refusal(path); !refused.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "bench", qPrintable(refused));
            std::exit(1);
        }
    }

    // An exception no benchmark caught (a database refused meanwhile): its
    // message, and exit status 1.
    [[noreturn]] static void endWithMessage()
    {
        try {
            if (const std::exception_ptr e = std::current_exception())
                std::rethrow_exception(e);
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        } catch (...) {
        }
        std::fflush(stdout);
        std::_Exit(1);
    }

    // Takes a flag of the program's own (such as --small) out of the
    // arguments left for Qt and the benchmark library: whether it was given.
    bool takeFlag(const char *flag)
    {
        const auto taken =
            std::remove_if(args.begin(), args.end(), [flag](const char *a) { return std::strcmp(a, flag) == 0; });
        const bool given = taken != args.end();
        args.erase(taken, args.end());
        count = int(args.size());
        return given;
    }

    QString path;
    std::vector<char *> args;
    int count = 0; // the argument count QApplication is given (it keeps a reference)
};

// Runs the benchmarks registered so far with the arguments left for them.
inline void runBenchmarks(CommandLine &line)
{
    int n = int(line.args.size());
    benchmark::Initialize(&n, line.args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Runs a query and reads every value of every row; the number of rows.
inline qint64 readAll(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = db::exec(sql, binds);
    qint64 rows = 0;
    const int cols = q.record().count();
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

// Median wall time of a few runs of f, in milliseconds.
template <class F> double medianMs(F f, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace benchgen
