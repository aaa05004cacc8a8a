#pragma once
// What the benchmarks that set the program's work on a server beside
// PostgreSQL's own pg_restore share: a timed pg_restore of a backup's dump,
// and the times of the two side by side.

#include "masters/databasecopy.h"
#include "masters/serverdump.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchgen {

// Runs program (a pg_restore) with options on the dump of the backup in
// folder, into the database setting names; its time into the list. A
// pg_restore that fails fails the benchmark, with what it said.
inline void timePgRestore(benchmark::State &state, const QString &program, const QStringList &options,
                          const QString &setting, const QString &folder, std::vector<double> *times)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, options + QStringList{QStringLiteral("--dbname=") + masters::servercopy::connectionString(setting),
                                           masters::DatabaseCopy::backupPath(folder)});
    p.waitForFinished(-1);
    times->push_back(t.nsecsElapsed() / 1e6);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "pg_restore: %s\n", p.readAllStandardError().constData());
        state.SkipWithError("pg_restore failed");
    }
}

// The middle one of the times.
inline double median(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
}

// Ends a line with the times in milliseconds side by side, each of ours, the
// plain one of the same round and their ratio, then the medians' ratio.
inline void printPairs(const std::vector<double> &ours, const std::vector<double> &plain)
{
    for (size_t i = 0; i < ours.size() && i < plain.size(); ++i)
        std::printf(" %.2f s / %.2f s = %.2fx;", ours[i] / 1000, plain[i] / 1000, ours[i] / plain[i]);
    const double a = median(ours), b = median(plain);
    std::printf(" medians %.2f s / %.2f s = %.2fx\n", a / 1000, b / 1000, b > 0 ? a / b : 0);
}

} // namespace benchgen
