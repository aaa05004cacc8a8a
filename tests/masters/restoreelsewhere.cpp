// Another workstation's restore of a database on a server, for the suites
// that watch a running workstation meet one: restores the dump given into
// the database the server setting given names, and once the restore holds
// the system's tables (it has dropped them in its transaction) says
// "holding" on its standard output and goes on only when a line comes on its
// standard input, or after twenty seconds. Then prints "restored", or the
// restore's error, and ends (0 when restored).
//
//   pharma-restore-elsewhere SETTING DUMP

#include <QCoreApplication>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "data/db.h"
#include "masters/servercopy.h"
#include "restoreholds.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: pharma-restore-elsewhere SETTING DUMP\n", stderr);
        return 2;
    }
    const QString setting = QString::fromLocal8Bit(argv[1]);
    const QString dump = QString::fromLocal8Bit(argv[2]);
    bool held = false;
    try {
        masters::servercopy::restore(setting, dump, [&held, &setting](masters::RestoreStep step, double) {
            if (held || step != masters::RestoreStep::PuttingInPlace || !mtest::restoreHoldsTheTables(setting))
                return;
            held = true;
            std::fputs("holding\n", stdout);
            std::fflush(stdout);
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (::poll(&in, 1, 20000) > 0) {
                char line[64];
                [[maybe_unused]] const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            }
        });
    } catch (const db::DbError &e) {
        std::printf("%s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    std::puts(held ? "restored" : "restored without holding");
    return 0;
}
