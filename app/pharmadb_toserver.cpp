// pharmadb-toserver FILE [postgresql:SETTING]
//
// Moves the books of a pharmacy that began on a database file (FILE, a
// pharmadb.db) into a database on a PostgreSQL server: the one that
// pharmacy.ini beside this program names (engine=postgresql, host=,
// port=, database=, user=), or the setting given after the file. The
// server's database must be empty, as its administrator made it (the
// tables are made as pharmadb-create makes them), or one that
// pharmadb-create has just made (its pharmacy, user admin and words of the
// figures give way to the file's); any other is refused and left as it is.
//
// The file is checked as Tools > Restore checks a backup, on a copy of it
// (it is never written), and every table's rows go to the server in one
// transaction, each counted; the numbering goes on past the file's
// largest numbers. It says how far it is as it works: on a terminal on one
// line written over, otherwise a line at every tenth of a large table and
// every second; the check with its seconds, and each index and each table's statistics as
// the server works on them, with their time, at least every second.
// Exit status 0 when the books were moved, 1 when nothing was, 2 for a
// wrong command line.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "data/databasefile.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/scratchfolder.h"
#include "masters/toserver.h"

namespace {

const char *const kProgram = "pharmadb-toserver";

void complain(const QString &text) { std::cerr << kProgram << ": " << text.toStdString() << std::endl; }

// Where the move stands, on standard output: on a terminal one line
// written over; otherwise the check at every tenth and every second, each
// table as it ends, a large table's rows at every tenth of them and every
// second, and each index and each table's statistics as the server works
// on them. The check, and a step that has no figures of its own (the
// commit), are told every second even while the work says nothing (SQLite
// checks the file's structure for seconds without a word): a clock of its
// own tells them on.
class Telling {
public:
    Telling() : m_terminal(isatty(STDOUT_FILENO) == 1)
    {
        m_lastLine.start();
        m_clock = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stopped; }))
                if (m_checking.isValid() && !m_checked && m_lastSecond != m_checking.elapsed() / 1000)
                    checkingTold(m_lastPermille);
                else if (!m_step.isEmpty())
                    stepTold();
        });
    }
    ~Telling()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        m_clock.join();
    }
    Telling(const Telling &) = delete;
    Telling &operator=(const Telling &) = delete;

    masters::MoveProgress progress()
    {
        masters::MoveProgress p;
        p.checking = [this](int permille) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_checking.isValid())
                m_checking.start();
            checkingTold(permille);
        };
        p.rows = [this](const QString &table, qint64 done, qint64 total) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_checked = true;
            m_step.clear();
            if (table != m_table)
                m_last = -1;
            m_table = table;
            if (table == m_ended)
                return;
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            const QString text = QStringLiteral("%1: %2 of %3 rows").arg(table).arg(done).arg(total);
            if (done == total) {
                m_ended = table;
                line(text);
            } else if (m_terminal) {
                over(text);
            } else if ((total >= kLargeTable && percent / 10 != m_last / 10) || m_lastLine.elapsed() >= kEveryMs) {
                line(QStringLiteral("%1 (%2 %)").arg(text).arg(percent));
            }
            m_last = percent;
        };
        p.step = [this](const QString &step) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_checked = true;
            line(step);
            m_step = step;
            m_stepTaken.start();
            m_stepSecond = 0;
        };
        // Each index as the server builds it, with its share and time.
        p.index = [this](const QString &index, int place, int count, double share, qint64 ms) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_step.clear();
            working(QStringLiteral("index %1 (%2 of %3)").arg(index).arg(place).arg(count),
                    QStringLiteral("%1 %, %2 s").arg(share * 100, 0, 'f', 1).arg(ms / 1000), ms == 0 && share == 0,
                    share >= 1);
        };
        // Each table's statistics as the server gathers them, with its time.
        p.statistics = [this](const QString &table, int place, int count, qint64 ms) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_step.clear();
            working(QStringLiteral("statistics of %1 (%2 of %3)").arg(table).arg(place).arg(count),
                    QStringLiteral("%1 s").arg(std::max<qint64>(ms, 0) / 1000), ms == 0, ms < 0);
        };
        return p;
    }
    void done()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_checked = true;
        m_step.clear();
        if (m_terminal && m_over)
            std::cout << "\r\033[K" << std::flush;
    }

private:
    static constexpr qint64 kLargeTable = 100000;
    static constexpr qint64 kEveryMs = 1000;
    // The check, with its seconds, as the index builds are told: on a
    // terminal written over as either moves; otherwise a line at every
    // tenth and one every second in between. (Under m_mutex.)
    void checkingTold(int permille)
    {
        const int percent = permille / 10;
        const qint64 seconds = m_checking.elapsed() / 1000;
        if (m_terminal && (percent != m_lastPermille / 10 || seconds != m_lastSecond))
            over(QStringLiteral("checking the file: %1 %, %2 s").arg(percent).arg(seconds));
        else if (!m_terminal && percent / 10 != m_lastPermille / 100)
            line(QStringLiteral("checking the file: %1 %, %2 s").arg(percent / 10 * 10).arg(seconds));
        else if (!m_terminal && seconds != m_lastSecond)
            line(QStringLiteral("checking the file: %1 %, %2 s").arg(percent).arg(seconds));
        m_lastPermille = permille;
        m_lastSecond = seconds;
    }
    // A step with no figures of its own, with its seconds once it has taken
    // one: written over on a terminal, otherwise a line every second.
    void stepTold()
    {
        const qint64 seconds = m_stepTaken.elapsed() / 1000;
        if (seconds == m_stepSecond)
            return;
        m_stepSecond = seconds;
        const QString text = QStringLiteral("%1: %2 s").arg(m_step).arg(seconds);
        if (m_terminal)
            over(text);
        else
            line(text);
    }
    // A piece of work the server does (an index, a table's statistics):
    // on a terminal its name and how far it is written over; otherwise a
    // line as it begins, and one every second while it goes on.
    void working(const QString &name, const QString &far, bool begins, bool ends)
    {
        if (m_terminal) {
            over(QStringLiteral("%1: %2").arg(name, far));
        } else if (begins) {
            line(name);
            m_workTold.start();
        } else if (!ends && m_workTold.elapsed() >= kEveryMs) {
            line(QStringLiteral("%1: %2").arg(name, far));
            m_workTold.start();
        }
    }
    void over(const QString &text)
    {
        std::cout << "\r\033[K" << text.toStdString() << std::flush;
        m_over = true;
    }
    void line(const QString &text)
    {
        if (m_terminal && m_over)
            std::cout << "\r\033[K";
        m_over = false;
        std::cout << text.toStdString() << std::endl;
        m_lastLine.start();
    }
    const bool m_terminal;
    bool m_over = false;
    int m_last = -1;
    QString m_table, m_ended;
    QElapsedTimer m_workTold;
    QElapsedTimer m_lastLine; // since the last line written
    // The check: since it began, how far it was last told, and whether it
    // is over (the clock then tells nothing more).
    QElapsedTimer m_checking;
    int m_lastPermille = -10;
    qint64 m_lastSecond = -1;
    bool m_checked = false;
    // The step under way that tells no figures of its own (empty when
    // none), since it began, and the second last told of it.
    QString m_step;
    QElapsedTimer m_stepTaken;
    qint64 m_stepSecond = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_clock;
};

} // namespace

int main(int argc, char *argv[])
{
    // Every connection to a database file runs on the program's file layer.
    db::filelayer::install();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    // A check killed while it copied the file left its scratch folder.
    db::removeScratchLeftovers();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2 || args.first().startsWith(QLatin1Char('-'))) {
        std::cerr << "usage: " << kProgram << " FILE [postgresql:host=... port=... dbname=... user=...]\n"
                  << "Moves the books of the database file FILE into the empty database on a PostgreSQL server\n"
                  << "that pharmacy.ini beside the program names (engine=postgresql), or the setting given." << std::endl;
        return 2;
    }
    const QString file = args.first();
    QString setting;
    try {
        setting = args.size() == 2 ? args.at(1) : db::databasePath();
        // What is to be corrected names where the setting came from.
        if (args.size() == 2)
            db::setSettingGivenOn(QStringLiteral("pharmadb-toserver's command line"));
        if (!db::isServerSetting(setting)) {
            complain(args.size() == 2
                         ? QStringLiteral("%1 is not a server's setting (postgresql:host=... dbname=...); nothing "
                                          "has been moved.")
                               .arg(setting)
                         : QStringLiteral("the settings file %1 names no server (engine=postgresql, host=, port=, "
                                          "database=, user=): please put the server's lines in it, or give the "
                                          "server's setting after the file. Nothing has been moved.")
                               .arg(QDir::toNativeSeparators(db::settingsFilePath())));
            return 1;
        }
        db::parseServerSetting(setting);
    } catch (const db::DbError &e) {
        complain(e.description());
        return 1;
    }
    // Nothing under the name is no database file; anything else that is no
    // plain file (a named pipe, a folder, a device) is named by its kind,
    // as the program and the books check name it.
    struct stat st;
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0) {
        complain(QStringLiteral("there is no database file %1; nothing has been moved.")
                     .arg(QDir::toNativeSeparators(file)));
        return 1;
    }
    if (!QFileInfo(file).isFile()) {
        const db::CheckedDatabaseFile checked = db::checkDatabaseFile(file, db::PathUse::Read);
        if (!checked.refusal.isEmpty()) {
            complain(QStringLiteral("%1 Nothing has been moved.").arg(checked.refusal));
            return 1;
        }
    }
    // A file that other accounts may read (not write) is moved, and said
    // so once, with what makes it the account's alone.
    if (const QString note = db::readableByOthersNote(file, db::PathUse::Read); !note.isEmpty())
        complain(note);
    Telling telling;
    try {
        const QList<masters::MovedTable> moved = masters::moveBooksToServer(file, setting, telling.progress());
        telling.done();
        qint64 rows = 0;
        for (const masters::MovedTable &m : moved)
            rows += m.rows;
        std::cout << "Moved the books of " << QDir::toNativeSeparators(file).toStdString() << " into "
                  << masters::serverDatabaseName(setting).toStdString() << ": " << moved.size() << " tables, " << rows
                  << " rows." << std::endl;
        return 0;
    } catch (const db::DbError &e) {
        telling.done();
        complain(e.description());
        return 1;
    } catch (const std::exception &e) {
        // An error of the program's own, told in its words (C++'s are no
        // help): a move stopped before its end was undone by the server.
        telling.done();
        complain(QStringLiteral("the move stopped: %1. A move that stops before its end leaves the server's database "
                                "as it was: please run the books check on it (pharma-checkbooks) to see whether the "
                                "books are there before you run pharmadb-toserver again%2.")
                     .arg(dynamic_cast<const std::bad_alloc *>(&e)
                              ? QStringLiteral("this machine ran short of memory")
                              : QStringLiteral("pharmadb-toserver met an error of its own"),
                          dynamic_cast<const std::bad_alloc *>(&e)
                              ? QStringLiteral(", with other programs closed")
                              : QStringLiteral("; if it happens again, tell the program's supplier")));
        return 1;
    }
}
