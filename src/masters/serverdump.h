#pragma once
// Reading a dump of a database on a server: PostgreSQL's client programs,
// each run on the one opening of the dump, and the dump's table of
// contents, which holds nothing but the system's own definitions and rows.
//
// PostgreSQL's own client programs write the dump (pg_dump) and read it
// (pg_restore, which never connects to a database), each started with an
// argument list (never through a shell). No password is ever handed to
// them: libpq reads the user's password or service file, and PGPASSFILE /
// PGSERVICEFILE reach them with the rest of the environment.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"

namespace masters::servercopy {

// The libpq connection string of a setting, each value quoted as libpq reads it.
QString connectionString(const QString &setting);

struct ClientRun {
    bool finished = false; // ran and exited with 0
    QByteArray out;        // its output, unless it went to a line reader
    QString err;           // what it wrote on its error output, trimmed
    QString program;       // its name
    int signal = 0;        // the signal that ended it (-1: one not known), unless it exited

    // A program ended by a signal (killed, or crashed) has said nothing of
    // what it read: that is an error of its own, which says so and names
    // the signal, rather than a refusal of the file. Throws db::DbError.
    void throwIfStopped() const;
    // Why pg_restore could not read the dump (it ran, and failed), in the
    // program's words by the kind of what it wrote: "pg_restore cannot read
    // it: ...", to be told as the reason a dump is refused. A dump of a
    // newer pg_dump than this pg_restore reads is no fault of the dump: that
    // throws db::DbError, saying so and what to install.
    QString unreadable() const;
};

// Takes the program's output line by line (without the line end); false
// ends the program.
using LineReader = std::function<bool(const QByteArray &line)>;

// How often a program's run tells its watcher while it works.
constexpr int kWatchMs = 100;

// The dump being read, opened once: every run of pg_restore reads it on its
// standard input (this same open file, from its start), so that each run
// reads the file that was opened, and how far pg_restore has read it is
// this file's offset.
class DumpFile {
public:
    explicit DumpFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st{};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            throw db::DbError(QStringLiteral("Could not read '%1'").arg(QDir::toNativeSeparators(path)));
        }
        m_size = qint64(st.st_size);
    }
    // Another opening of the file that same was opened on (whatever its
    // name is now), with an offset of its own: a run of pg_restore that
    // reads it beside another.
    static std::unique_ptr<DumpFile> openedAgain(const DumpFile &same)
    {
        return std::make_unique<DumpFile>(QStringLiteral("/proc/self/fd/%1").arg(same.m_fd));
    }
    virtual ~DumpFile() { ::close(m_fd); }
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;

    int fd() const { return m_fd; }
    // Back to the start, for the next run.
    void rewind() const { ::lseek(m_fd, 0, SEEK_SET); }
    qint64 size() const { return m_size; }
    // The share of the file read so far (0..1).
    double shareRead() const
    {
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        return m_size > 0 && at >= 0 ? qBound(0.0, double(at) / double(m_size), 1.0) : 0.0;
    }

protected:
    // A socket or pipe of the caller's, taken over: read from its start
    // once, its size not known (0).
    explicit DumpFile(int fd) : m_fd(fd) {}

private:
    int m_fd;
    qint64 m_size = 0;
};

// A dump that pg_dump is still writing into a file, read as it grows. Each
// reading() is a run's standard input, a socket fed from the file's start
// by a thread of its own, which waits at the file's end for more until
// ended() says that nothing more will be written, then hands on the rest
// and closes it. pg_dump writes its custom format from the start on: its
// table of contents, then each table's rows in that order; last it writes
// the table of contents over again, the same entries with where each
// table's rows begin. A run reading a socket never seeks: it takes the
// entries and the rows in order as they come, whatever those places say.
// The file must be empty when the object is made (pg_dump writes it from
// its start).
class GrowingDump {
public:
    explicit GrowingDump(const QString &path);

    // Nothing more will be written (pg_dump has ended, whichever way).
    void ended();
    // A new reading of the file from its start. Its thread stops when the
    // reading is destroyed, whatever the run read of it.
    std::unique_ptr<DumpFile> reading() const;

    // The opened file and whether it has ended, shared with the readings.
    struct Source;

private:
    std::shared_ptr<Source> m_source;
};

// A list of a dump's entries for pg_restore --use-list, handed to it on a
// pipe (read as /dev/fd/N) rather than in a file: nothing is ever written
// in a folder, so nothing stays behind when the program is stopped.
class EntryList {
public:
    explicit EntryList(const QStringList &entries)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw db::DbError(QStringLiteral("pg_restore could not be given the list of the dump's entries (%1)")
                                  .arg(QString::fromLocal8Bit(strerror(errno))));
        m_read = ends[0];
        // The list (a line for each table) is far smaller than what a pipe
        // holds: it is written whole before pg_restore starts, and the pipe
        // closed behind it.
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        const QByteArray text = (entries.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        const ssize_t written = ::write(ends[1], text.constData(), size_t(text.size()));
        ::close(ends[1]);
        if (written != ssize_t(text.size())) {
            ::close(m_read);
            throw db::DbError(QStringLiteral("pg_restore could not be given the list of the dump's entries"));
        }
    }
    ~EntryList() { ::close(m_read); }
    EntryList(const EntryList &) = delete;
    EntryList &operator=(const EntryList &) = delete;

    int fd() const { return m_read; }
    QString option() const { return QStringLiteral("--use-list=/dev/fd/%1").arg(m_read); }

private:
    int m_read = -1;
};

// PostgreSQL's client program `name` (pg_dump, pg_restore), of the newest
// PostgreSQL installed (pg_restore reads the dumps of every version before
// its own; pg_dump dumps every server up to its own). Where several
// versions can be installed side by side (Debian, Ubuntu), /usr/bin's is a
// script that chooses among them each time it starts, in Perl (a quarter
// of a second on a busy machine, and a restore starts pg_restore three
// times): both are taken the same way, from the server's package folder
// /usr/lib/postgresql/VERSION/bin when it is there, otherwise by name from
// the account's PATH.
QString pgClient(const QString &name);
inline QString pgRestore() { return pgClient(QStringLiteral("pg_restore")); }

// Runs one of PostgreSQL's client programs to its end, reading its output
// as it comes (never waiting longer than kWatchMs without calling watch).
// Its output is kept, or handed to lines as it comes. pg_restore is given
// the dump on its standard input, and its list of entries. A program that
// cannot be started is an error that says which. meanwhile is called once
// the program has started, before its output is read: work of the caller's
// that goes on while the program works (what it throws ends the program).
ClientRun runClient(const QString &program, const QStringList &args, const QString &appName = QString(),
                    const std::function<void()> &watch = {}, const LineReader &lines = {},
                    const DumpFile *dump = nullptr, const EntryList *list = nullptr,
                    const std::function<void()> &meanwhile = {});

// One entry of a dump's table of contents, as "pg_restore --list" prints it:
// "<id>; <catalog> <oid> <TYPE> <schema> <name> <owner>".
struct TocEntry {
    QString line;
    QString type;   // TABLE, TABLE DATA, FK CONSTRAINT, ...
    QString schema; // "-" for what lives in no schema
    QString name;   // as printed (a constraint: "table constraint"; a function with its arguments)
};


// What a dump of a database of ours holds: its tables' rows, and the
// system's own definitions, which a restore never takes from it.
struct DumpContents {
    QString reason;           // empty when the dump holds nothing but these
    QString schema;           // the schema that holds its tables
    QList<TocEntry> rows;     // each table's rows, in the dump's order
    QSet<QString> retired;    // the retired tables it holds
};

// Reads a dump's table of contents: every entry is one of the system's own
// definitions or a table's rows, all in one schema, and every table of the
// schema is there with its rows. watch is called while pg_restore reads it;
// meanwhile once, while pg_restore works (runClient).
DumpContents readContents(const DumpFile &dump, const std::function<void()> &watch = {},
                          const std::function<void()> &meanwhile = {});

} // namespace masters::servercopy
