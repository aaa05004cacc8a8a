/*
 * Runs PostgreSQL's client programs as child processes and judges from pg_restore's listing
 * whether a dump holds only the system's own entries. Programs are started in one place,
 * runClient, which blocks until the program is gone; readContents calls it with --list, turns the
 * lines into entries and holds each against the system's own names. A refused dump comes back as a
 * reason in DumpContents, while a program that could not do its work is thrown as db::DbError. A
 * dump still being written goes through GrowingDump: its readings share one opened file, and each
 * has a thread that feeds a socket, which a run then reads as its standard input.
 */
#include "masters/serverdump.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "data/dialect.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "masters/serverobjects.h"

namespace masters::servercopy {

namespace {

// The kinds of entry pg_dump writes whose names hold a blank, longest first,
// so that a refusal names an entry's kind as pg_restore prints it.
const QStringList &tocTypes()
{
    // Built once, on the first call, and shared by later ones; the language makes this
    // initialisation safe between threads.
    static const QStringList types = [] {
        QStringList t = {
            QStringLiteral("PUBLICATION TABLES IN SCHEMA"), QStringLiteral("TEXT SEARCH CONFIGURATION"),
            QStringLiteral("MATERIALIZED VIEW DATA"),       QStringLiteral("TEXT SEARCH DICTIONARY"),
            QStringLiteral("FOREIGN DATA WRAPPER"),         QStringLiteral("PROCEDURAL LANGUAGE"),
            QStringLiteral("DATABASE PROPERTIES"),          QStringLiteral("TEXT SEARCH PARSER"),
            QStringLiteral("TEXT SEARCH TEMPLATE"),         QStringLiteral("SEQUENCE OWNED BY"),
            QStringLiteral("MATERIALIZED VIEW"),            QStringLiteral("PUBLICATION TABLE"),
            QStringLiteral("CHECK CONSTRAINT"),             QStringLiteral("DOMAIN CONSTRAINT"),
            QStringLiteral("OPERATOR FAMILY"),              QStringLiteral("STATISTICS DATA"),
            QStringLiteral("OPERATOR CLASS"),               QStringLiteral("ACCESS METHOD"),
            QStringLiteral("BLOB METADATA"),                QStringLiteral("EVENT TRIGGER"),
            QStringLiteral("FK CONSTRAINT"),                QStringLiteral("FOREIGN TABLE"),
            QStringLiteral("FOREIGN SERVER"),               QStringLiteral("INDEX ATTACH"),
            QStringLiteral("LARGE OBJECT"),                 QStringLiteral("ROW SECURITY"),
            QStringLiteral("SEQUENCE SET"),                 QStringLiteral("TABLE ATTACH"),
            QStringLiteral("USER MAPPING"),                 QStringLiteral("DEFAULT ACL"),
            QStringLiteral("SHELL TYPE"),                   QStringLiteral("TABLE DATA"),
        };
        // parseTocLine takes the first kind that fits, so a longer one has to come before its own
        // beginning: with MATERIALIZED VIEW first, the DATA of MATERIALIZED VIEW DATA would be
        // read as the schema.
        std::stable_sort(t.begin(), t.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return t;
    }();
    return types;
}

// Cuts the line up from the left: three numbers, kind, schema, then the name up to the last blank.
// "12; 0 16400 TABLE DATA public t1 bob" gives the kind TABLE DATA, the schema public and the name
// t1. A line that does not begin with the three numbers gives nothing.
std::optional<TocEntry> parseTocLine(const QString &line)
{
    static const QRegularExpression head(QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    TocEntry e;
    e.line = line;
    QString rest = line.mid(m.capturedEnd());
    // The blank added to the kind makes it fit whole words only. A kind of one word is not in the
    // list and is taken below as the first word.
    for (const QString &t : tocTypes())
        if (rest.startsWith(t + QLatin1Char(' '))) {
            e.type = t;
            break;
        }
    if (e.type.isEmpty())
        e.type = rest.section(QLatin1Char(' '), 0, 0);
    // The 1 skips the blank after the kind. Past the end of a short line mid() gives an empty
    // string, so such an entry gets an empty schema, which foreignEntry refuses.
    rest = rest.mid(e.type.size() + 1);
    e.schema = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.mid(e.schema.size() + 1);
    // The owner is the last word; an object without one ends in a blank.
    e.name = rest.endsWith(QLatin1Char(' ')) ? rest.trimmed() : rest.left(rest.lastIndexOf(QLatin1Char(' ')));
    return e;
}

// Empty when the entry of the dump's table of contents is one of the
// system's own definitions or a table's rows; otherwise how a refusal
// names it: its kind as pg_restore prints it, and its name.
QString foreignEntry(const TocEntry &e, const QString &schema, const OwnNames &own)
{
    const QString &n = e.name;
    // A constraint or a default is printed as its table and then its own name: "t1 t1_pkey" gives
    // the table t1 and the rest t1_pkey.
    const QString table = n.section(QLatin1Char(' '), 0, 0);
    const QString rest = n.section(QLatin1Char(' '), 1);
    bool ours = false;
    // Stays false for a kind that has no branch below, so a foreign key, for example, is refused
    // without being listed anywhere.
    if (e.schema == QLatin1String("-")) {
        // A whole database's dump, as earlier programs made it, holds the
        // extension of the system's text type.
        ours = (e.type == QLatin1String("EXTENSION") && n == QLatin1String("citext"))
               || (e.type == QLatin1String("COMMENT") && n == QLatin1String("EXTENSION citext"));
    } else if (e.schema == schema) {
        // Names made from a table's are taken apart and the table is looked up: the sequence
        // t1_id_seq loses its last 7 characters and leaves t1. A function is compared without its
        // arguments, from the bracket on.
        if (e.type == QLatin1String("TABLE") || e.type == QLatin1String("TABLE DATA"))
            ours = own.isTable(n);
        else if (e.type == QLatin1String("VIEW"))
            ours = own.views.contains(n);
        else if (e.type == QLatin1String("INDEX"))
            ours = own.indexes.contains(n);
        else if (e.type == QLatin1String("TRIGGER"))
            ours = own.triggers.contains(n);
        else if (e.type == QLatin1String("FUNCTION"))
            ours = own.functions.contains(n.section(QLatin1Char('('), 0, 0));
        else if (e.type == QLatin1String("OPERATOR"))
            ours = n == QLatin1String("||");
        else if (e.type == QLatin1String("SEQUENCE") || e.type == QLatin1String("SEQUENCE SET")
                 || e.type == QLatin1String("SEQUENCE OWNED BY"))
            ours = n.endsWith(QLatin1String("_id_seq")) && own.isTable(n.chopped(int(qstrlen("_id_seq"))));
        else if (e.type == QLatin1String("DEFAULT"))
            ours = own.isTable(table) && rest == QLatin1String("id");
        else if (e.type == QLatin1String("CONSTRAINT"))
            ours = own.isTable(table) && rest == table + QLatin1String("_pkey");
    }
    if (ours)
        return {};
    // The schema is named only when it is another than the system's, since that is then the reason
    // for the refusal.
    const bool elsewhere = e.schema != QLatin1String("-") && e.schema != schema;
    return e.type + QLatin1Char(' ') + (elsewhere ? e.schema + QLatin1Char('.') : QString()) + n;
}

} // namespace

QString connectionString(const QString &setting)
{
    const db::ServerSetting s = db::parseServerSetting(setting);
    QStringList words;
    // Only these keys are passed on. Whatever else a setting holds, a password included, stays out
    // of the string.
    for (const char *key : {"host", "port", "dbname", "user", "service", "sslmode", "connect_timeout"}) {
        QString v = s.value(key);
        if (v.isEmpty())
            continue;
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // put before a quote would be doubled too and the quote would end the value. The value
        // a'b\c becomes a\'b\\c.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        words << QString::fromLatin1(key) + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

QString pgClient(const QString &name)
{
    // The lock is held through the search, so threads asking at once search only once. What was
    // found, the bare name included, is kept as long as this program runs: client programs
    // installed meanwhile are not noticed.
    static QMutex found;
    static QHash<QString, QString> programs;
    const QMutexLocker lock(&found);
    if (const auto it = programs.constFind(name); it != programs.constEnd())
        return *it;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers by the part before the point, so that 10 comes before 9.6, which as text
    // it would not. A folder whose name is no number counts as 0 and goes last.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char('.'), 0, 0).toInt() > b.section(QLatin1Char('.'), 0, 0).toInt();
    });
    // The bare name stands when no version's folder holds the program; QProcess then looks for it
    // in the PATH.
    QString program = name;
    // The newest version need not have this program: a folder without an executable of that name
    // is passed over for the next older one.
    for (const QString &version : std::as_const(names))
        if (const QFileInfo f(versions.filePath(version + QStringLiteral("/bin/") + name)); f.isExecutable()) {
            program = f.filePath();
            break;
        }
    programs.insert(name, program);
    return program;
}

void ClientRun::throwIfStopped() const
{
    // Zero also covers a program that exited with an error and one that runClient killed because
    // its line reader had enough; neither is an error here.
    if (signal == 0)
        return;
    throw db::DbError(signal > 0 ? QStringLiteral("%1 stopped before it had read the Backup through: it was ended by "
                                                  "signal %2.")
                                       .arg(program)
                                       .arg(signal)
                                 : QStringLiteral("%1 stopped before it had read the Backup through.").arg(program));
}

QString ClientRun::unreadable() const
{
    const auto says = [this](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (err.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return false;
    };
    // Asked before the other wordings, because this one throws and must not be lost to a more
    // general word that fits the same output.
    if (says({"unsupported version"}))
        throw db::DbError(QStringLiteral("The Backup in the Folder was made by a newer pg_dump than this workstation's "
                                         "%1 reads. Please install PostgreSQL's client programs (postgresql-client) of "
                                         "the server's version, or a newer one, on this workstation, then try again.")
                              .arg(program.isEmpty() ? QStringLiteral("pg_restore") : program));
    QString why;
    // The first group that fits decides, so output holding words of both groups is told as no dump
    // at all rather than as a damaged one. Output that fits neither gets the general wording.
    if (says({"not appear to be a valid archive", "did not find magic string", "unrecognized file format"}))
        why = QStringLiteral("it is not a dump that pg_dump wrote");
    else if (says({"end of file", "could not read", "unexpected", "corrupt", "uncompress", "decompress", "invalid",
                   "too short"}))
        why = QStringLiteral("it is cut short, or damaged");
    else
        why = QStringLiteral("it is damaged, or not a dump that pg_dump wrote");
    return QStringLiteral("%1 cannot read it: %2").arg(program.isEmpty() ? QStringLiteral("pg_restore") : program, why);
}

// Held by the GrowingDump and by each of its readings, and closed with the last of them, so a
// reading may outlive the GrowingDump. The flag is atomic because the feeding threads read it
// while another thread sets it.
struct GrowingDump::Source {
    int fd = -1;
    std::atomic<bool> ended{false};
    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// One reading of a growing dump: the run's end of a socket, fed by a
// thread of its own from the file's start.
class FedDump : public DumpFile {
public:
    // The base class takes over the read end and closes it; the write end belongs to this class.
    // The thread begins to feed at once, before a run is there, as far as the socket has room.
    FedDump(int readEnd, int writeEnd, std::shared_ptr<const GrowingDump::Source> source)
        : DumpFile(readEnd), m_write(writeEnd), m_source(std::move(source)), m_thread([this] { feed(); })
    {
    }
    ~FedDump() override
    {
        // The order matters: the thread uses the write end until it is joined, so closing it
        // earlier could have it send into another file that was given the same number. The thread
        // looks at the flag after each short wait, so the join does not depend on the run reading
        // on.
        m_stop = true;
        m_thread.join();
        ::close(m_write);
    }

private:
    // How long the thread waits for more of the file, or for room in the
    // socket, before it looks again (and sees whether it is to stop).
    static constexpr int kWaitMs = 5;

    void feed()
    {
        std::vector<char> buffer(256 * 1024);
        // Each reading keeps its own place and reads with pread, which leaves the shared
        // descriptor's offset alone, so several readings of the one file do not disturb each
        // other.
        off_t at = 0;
        while (!m_stop) {
            // Ended is read before the file: what was written before pg_dump
            // ended is all there by the reading after it.
            const bool ended = m_source->ended.load();
            const ssize_t n = ::pread(m_source->fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            // A failed read ends the feeding just as the true end does; the run then sees a dump
            // that is cut short.
            if (n < 0 || (n == 0 && ended))
                break;
            // The end as it is now, with pg_dump still writing: wait and read again at the same
            // place.
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
                continue;
            }
            at += n;
            if (!send(buffer.data(), size_t(n)))
                break;
        }
        // The run reads the end of the file (or of what could be read of it).
        ::shutdown(m_write, SHUT_WR);
    }
    // Hands on the bytes, waiting for room as the run reads; false when the
    // run has gone (it read what it needed, or ended) or the reading is to
    // stop. Never raises SIGPIPE.
    bool send(const char *data, size_t size)
    {
        while (size > 0) {
            if (m_stop)
                return false;
            // Without MSG_DONTWAIT the thread would sleep in the call while the socket is full,
            // and a run that stopped reading would keep the destructor waiting in its join.
            const ssize_t sent = ::send(m_write, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                // The socket may take only part of the bytes; the rest is sent on the next turn.
                data += sent;
                size -= size_t(sent);
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{m_write, POLLOUT, 0};
                ::poll(&p, 1, kWaitMs);
            } else {
                return false;
            }
        }
        return true;
    }

    const int m_write;
    const std::shared_ptr<const GrowingDump::Source> m_source;
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: started once the rest is in place
};

} // namespace

GrowingDump::GrowingDump(const QString &path) : m_source(std::make_shared<Source>())
{
    // Opened once, here, so that each reading gets this very file even if its name changes later.
    m_source->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_source->fd < 0)
        throw db::DbError(QStringLiteral("Could not read '%1'").arg(QDir::toNativeSeparators(path)));
}

// Has to be called when pg_dump fails as well: until then the threads wait at the file's end and a
// run reading the dump never comes to its own.
void GrowingDump::ended() { m_source->ended = true; }

std::unique_ptr<DumpFile> GrowingDump::reading() const
{
    // A socket rather than a pipe, since send() takes the flags that keep it from blocking and
    // from raising SIGPIPE. Close-on-exec keeps both ends out of other programs started meanwhile.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw db::DbError(QStringLiteral("The Backup could not be read as it was written (%1)")
                              .arg(QString::fromLocal8Bit(strerror(errno))));
    // The run reads; nothing is ever written back on its end.
    ::shutdown(ends[0], SHUT_WR);
    return std::make_unique<FedDump>(ends[0], ends[1], m_source);
}

// Returns only once the program has ended. Failure of the program itself is told in the result,
// not thrown; callers look at finished first. Without a line reader the whole output is gathered
// in memory.
ClientRun runClient(const QString &program, const QStringList &args, const QString &appName,
                    const std::function<void()> &watch, const LineReader &lines,
                    const DumpFile *dump, const EntryList *list, const std::function<void()> &meanwhile)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq takes this as the session's application name, by which the server shows the
    // connection.
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    // Plain numbers are taken before the start because the code run in the child between fork and
    // exec may make only simple system calls, as the ones below are.
    const int dumpFd = dump ? dump->fd() : -1;
    const int listFd = list ? list->fd() : -1;
    // The child shares this descriptor's offset, and an earlier run left it where it stopped
    // reading. On a socket the seek fails without effect, so a reading of a growing dump serves
    // one run only.
    if (dump)
        dump->rewind();
    // In the program, before it starts: the dump is its standard input, and
    // the list's pipe stays open for it (and for no other program).
    p.setChildProcessModifier([dumpFd, listFd] {
        // dup2 leaves standard input open across exec. The list keeps its number, since its option
        // already names it as /dev/fd/N; only its close-on-exec flag is cleared. If either fails,
        // the child exits and the run counts as not finished.
        if ((dumpFd >= 0 && ::dup2(dumpFd, STDIN_FILENO) < 0) || (listFd >= 0 && ::fcntl(listFd, F_SETFD, 0) < 0))
            ::_exit(127);
    });
    p.start(QIODevice::ReadOnly);
    // Waits without a limit. The name may be a full path or a bare one, so both the PATH and the
    // file itself are looked at before the program is said to be missing.
    if (!p.waitForStarted(-1))
        throw db::DbError(
            (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isFile()
                 ? QStringLiteral("The program %1 was not found on this workstation. ")
                 : QStringLiteral("The program %1 could not be started on this workstation. "))
                .arg(program)
            + QStringLiteral("PostgreSQL's client programs (postgresql-client) must be installed on this workstation."));
    // Neither the output is read nor watch called until this returns, so a program that writes
    // much stands still once its pipe is full.
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            // The program is ended and waited for before the error goes on, so it no longer reads
            // the dump when the caller deals with it.
            p.kill();
            p.waitForFinished(-1);
            throw;
        }
    }
    ClientRun r;
    bool stopped = false;
    // Moves new output into r.out and, when there is a reader, hands on the whole lines in it.
    // With "a\nb\nc" the reader gets a and b, and c waits for its line end or for the last call.
    const auto take = [&](bool last) {
        r.out += p.readAllStandardOutput();
        if (!lines)
            return;
        qsizetype start = 0;
        for (qsizetype nl; !stopped && (nl = r.out.indexOf('\n', start)) >= 0; start = nl + 1)
            stopped = !lines(r.out.mid(start, nl - start));
        // At the program's end, what is left without a line end counts as a line too.
        if (!stopped && last && start < r.out.size())
            stopped = !lines(r.out.mid(start));
        // Drops what was handed on, so memory holds no more than the unfinished line; after the
        // reader's false the rest is thrown away.
        r.out.remove(0, stopped || last ? r.out.size() : start);
        if (stopped)
            p.kill();
    };
    while (!stopped && p.state() != QProcess::NotRunning) {
        // Output is read as soon as it comes; a program that says nothing
        // for a while (or has closed its output) is waited for as long.
        if (!p.waitForReadyRead(kWatchMs) && p.state() != QProcess::NotRunning && p.bytesAvailable() == 0)
            p.waitForFinished(kWatchMs);
        take(false);
        // What watch throws leaves this function, and the destructor of QProcess then kills the
        // program.
        if (watch)
            watch();
    }
    p.waitForFinished(-1);
    // Takes what arrived between the last reading in the loop and the program's end; a reader that
    // said false is not called again.
    if (!stopped)
        take(true);
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // A run that the line reader ended is not finished either, though nothing went wrong: its
    // caller has to remember that it stopped the run itself.
    r.finished = !stopped && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // After a crash the exit code is taken as the signal's number. A value of 0 or less becomes
    // -1, because 0 would say that the program had exited.
    if (!stopped && p.exitStatus() == QProcess::CrashExit)
        r.signal = p.exitCode() > 0 ? p.exitCode() : -1;
    r.program = QFileInfo(program).fileName();
    // An unfinished run thus has a text to show even when the program wrote nothing.
    if (!r.finished && r.err.isEmpty())
        r.err = QStringLiteral("%1 ended without finishing its work (%2).").arg(program, p.errorString());
    return r;
}

DumpContents readContents(const DumpFile &dump, const std::function<void()> &watch,
                          const std::function<void()> &meanwhile)
{
    DumpContents c;
    const ClientRun toc = runClient(pgRestore(), {QStringLiteral("--list")}, {}, watch, {}, &dump, nullptr, meanwhile);
    // The signal is asked about first: unreadable() would otherwise blame the dump for a
    // pg_restore that was killed.
    if (!toc.finished) {
        toc.throwIfStopped();
        c.reason = toc.unreadable();
        return c;
    }
    std::vector<TocEntry> entries;
    for (const QString &line : QString::fromUtf8(toc.out).split(QLatin1Char('\n'))) {
        // pg_restore prints its heading as lines that begin with a semicolon; they are no entries.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const std::optional<TocEntry> e = parseTocLine(line);
        // One line that cannot be taken apart refuses the dump, since passing over it would let an
        // entry through unchecked.
        if (!e) {
            c.reason = QStringLiteral("its table of contents cannot be read");
            return c;
        }
        entries.push_back(*e);
    }
    // The schema is found in a pass of its own because the check of each entry needs it, and the
    // table may stand anywhere in the list. Were the table in two schemas, the last would count
    // and the other's entries would be refused as foreign.
    for (const TocEntry &e : entries)
        if (e.type == QLatin1String("TABLE") && e.name == QLatin1String("tbluseraccess"))
            c.schema = e.schema;
    if (c.schema.isEmpty()) {
        c.reason = QStringLiteral("the database has no table tblUserAccess");
        return c;
    }
    const OwnNames own;
    QStringList foreign;
    QSet<QString> tables, withRows;
    // Foreign entries are gathered rather than ending the loop, so that the refusal can name
    // several at once.
    for (const TocEntry &e : entries) {
        if (const QString f = foreignEntry(e, c.schema, own); !f.isEmpty()) {
            foreign << f;
            continue;
        }
        if (e.type == QLatin1String("TABLE")) {
            tables.insert(e.name);
            if (own.retired.contains(e.name))
                c.retired.insert(e.name);
        } else if (e.type == QLatin1String("TABLE DATA")) {
            // The table's name stands for its rows from here on, so a second set under the same
            // name is refused.
            if (withRows.contains(e.name)) {
                c.reason = QStringLiteral("it holds the rows of table %1 twice").arg(e.name);
                return c;
            }
            withRows.insert(e.name);
            c.rows << e;
        }
    }
    foreign.removeDuplicates();
    // A table's rows and a sequence's value go with the table and the
    // sequence, when these are named.
    foreign.removeIf([&foreign](const QString &f) {
        for (const char *part : {"TABLE DATA ", "SEQUENCE SET "})
            if (f.startsWith(QLatin1String(part))) {
                const QString kind = QString::fromLatin1(part).section(QLatin1Char(' '), 0, 0);
                return foreign.contains(kind + QLatin1Char(' ') + f.mid(int(qstrlen(part))));
            }
        return false;
    });
    if (!foreign.isEmpty()) {
        c.reason = QStringLiteral("it holds what is not the system's: %1").arg(util::firstFew(foreign));
        return c;
    }
    QStringList missing;
    // The dump holds the names in lower case, as PostgreSQL stores names written without quotes;
    // the message names the table as the program writes it. A table counts as present only with
    // both its definition and its rows.
    for (const QString &t : db::tableNames() + QStringList{db::versionTableName()})
        if (!tables.contains(t.toLower()) || !withRows.contains(t.toLower()))
            missing << t;
    // The other way round: rows whose table the dump does not define.
    for (const QString &t : std::as_const(withRows))
        if (!tables.contains(t))
            missing << t;
    if (!missing.isEmpty())
        c.reason = QStringLiteral("the database has no table %1").arg(util::firstFew(missing));
    // On a refusal the schema and some of the rows may already be filled in, so a caller must look
    // at the reason before using them.
    return c;
}

} // namespace masters::servercopy
