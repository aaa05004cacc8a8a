#include "masters/servercopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/sqlitefile.h"
#include "data/textutil.h"
#include "masters/serverdump.h"
#include "masters/serverobjects.h"
#include "masters/serverrows.h"
#include "masters/serversql.h"

namespace masters::servercopy {

namespace {

// ---------------------------------------------------------------------------
// The check of a dump, before anything changes
// ---------------------------------------------------------------------------

// A connection of its own to the server's database, on which the system's
// tables (or their row types) are made in the session's temporary schema
// (pg_temp), read, and undone: nothing of them ever reaches the database's
// own schema or another session. A restore goes on to work on it.
class Scratch {
public:
    // Opened at once, or with later set by open() (a restore opens it while
    // pg_restore lists the dump).
    explicit Scratch(const QString &setting, const QString &name = QStringLiteral("masters-restore-scratch"),
                     bool later = false)
        : m_name(name), m_setting(setting)
    {
        if (!later)
            open();
    }
    void open()
    {
        if (m_db.isOpen())
            return;
        // Without a workstation's scratch tables, which would stand in the
        // way of the dump's "temp" and temp1.
        m_db = db::openServerTaskConnection(m_name, m_setting);
        try {
            m_schema = value(m_db, QStringLiteral("SELECT current_schema()")).toString();
            // What is made goes in pg_temp, and the text type is the
            // database's own (citext, wherever its extension lives).
            run(QStringLiteral("SELECT set_config('search_path', concat_ws(', ', 'pg_temp', (SELECT "
                               "quote_ident(n.nspname) FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                               "e.extnamespace WHERE e.extname = 'citext')), false)"));
        } catch (...) {
            close();
            throw;
        }
    }
    ~Scratch()
    {
        if (!m_kept && QSqlDatabase::contains(m_name))
            close();
    }

    // The connection, kept open for the restore's own work once the check
    // is done (the session's search path back as it was; its name stays
    // taken until the caller removes it).
    QSqlDatabase keep()
    {
        run(QStringLiteral("RESET search_path"));
        m_kept = true;
        return m_db;
    }

    // The schema that holds the system's tables in the database.
    QString schema() const { return m_schema; }

    // The COPY lines of the tables that statements make, as a dump of
    // dumpSchema writes them (made in the session's temporary schema, and
    // undone).
    QHash<QString, RowsCopy> copyLinesOf(const QStringList &statements, const QString &dumpSchema)
    {
        run(QStringLiteral("BEGIN"));
        try {
            // In one round trip: every statement is a CREATE TABLE of the
            // program's own.
            run(statements.join(QStringLiteral(";\n")));
            QHash<QString, RowsCopy> lines = copyLines(m_db, QStringLiteral("pg_my_temp_schema()"), dumpSchema);
            run(QStringLiteral("ROLLBACK"));
            return lines;
        } catch (...) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    // The same had from the tables' row types (rowTypesOf), made in a
    // transaction of their own (makeOwnRowTypes, while pg_restore lists the
    // dump), and read and undone by copyLinesOfRowTypes.
    void makeOwnRowTypes()
    {
        run(QStringLiteral("BEGIN"));
        run(rowTypesOf(tablesOf(definitionsFor(OwnNames().retired))).join(QStringLiteral(";\n")));
    }
    QHash<QString, RowsCopy> copyLinesOfRowTypes(const QString &dumpSchema)
    {
        QHash<QString, RowsCopy> lines = copyLines(m_db, QStringLiteral("pg_my_temp_schema()"), dumpSchema);
        run(QStringLiteral("ROLLBACK"));
        return lines;
    }

    // The size of each of the database's tables (by name) as it stands.
    QHash<QString, qint64> tableSizes() const
    {
        QSqlQuery q = query(m_db,
                            QStringLiteral("SELECT c.relname, pg_relation_size(c.oid) FROM pg_class c JOIN "
                                           "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND "
                                           "c.relkind = 'r'"),
                            {m_schema});
        QHash<QString, qint64> sizes;
        while (q.next())
            sizes.insert(q.value(0).toString(), q.value(1).toLongLong());
        return sizes;
    }

private:
    void close()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    void run(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            throw db::DbError(q.lastError(), m_db);
    }

    const QString m_name, m_setting;
    QSqlDatabase m_db;
    QString m_schema;
    bool m_kept = false;
};

// The version that a version table's rows hold, read as COPY's text: -1
// unless they are one row of one whole number.
int versionOfRows(const QByteArray &rows)
{
    const QList<QByteArray> lines = rows.split('\n');
    if (lines.size() != 2 || !lines.at(1).isEmpty())
        return -1;
    bool ok = false;
    const int v = lines.at(0).toInt(&ok);
    return ok && lines.at(0) == QByteArray::number(v) ? v : -1;
}

// The one version a server's database of ours can hold: every database on
// a server was made at this version (a database of the version before
// text sorted as on the file holds it too).
bool knownVersion(int version) { return version == db::kSchemaVersion; }

struct DumpCheck {
    QString reason;      // empty when the dump is one of ours
    bool newer = false;  // made by a newer program
    DumpContents contents;
    QHash<QString, RowsCopy> lines; // how each table's rows are taken
    qint64 rowBytes = 0; // the size of every table's rows, as COPY's text
    QHash<QString, qint64> tableRows; // the rows of each table
    bool versionRead = false; // its version table's rows were read whole
    // A small dump's rows as read and checked, each table's as COPY's text
    // (a line each), kept to be loaded from here rather than read again.
    QHash<QString, QByteArray> keptRows;
    bool rowsKept = false;
};

// The most rows (as COPY's text) that a restore keeps from its check.
constexpr qint64 kKeptRowBytes = 8 * 1024 * 1024;

// Runs work(k) for k in 0..n-1, each in a thread of its own, while this
// thread runs here (when given) and then waits for them, calling waiting at
// least every kWatchMs. What they throw is theirs to catch.
void runBeside(int n, const std::function<void(int k)> &work, const std::function<void()> &here,
               const std::function<void()> &waiting)
{
    std::mutex m;
    std::condition_variable ended;
    int running = n;
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            work(k);
            const std::lock_guard<std::mutex> lock(m);
            --running;
            ended.notify_all();
        });
    if (here)
        here();
    {
        std::unique_lock<std::mutex> lock(m);
        while (running > 0) {
            ended.wait_for(lock, std::chrono::milliseconds(kWatchMs));
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
    for (std::thread &t : threads)
        t.join();
}

// Why a version table's rows (as COPY's text) are not a version row that
// this program restores, or nothing; a newer program's dump is said to be
// one (c.newer).
QString versionFault(const QByteArray &versionRows, DumpCheck &c)
{
    c.versionRead = true;
    const int v = versionOfRows(versionRows);
    c.newer = v > db::kSchemaVersion;
    if (c.newer)
        return QStringLiteral("it was made by a newer version of the program");
    if (!knownVersion(v))
        return QStringLiteral("its version row does not hold a version of the program's on a server");
    return QString();
}

// Reads the rows of the dump's tables (its version table's alone when only
// is set) in one run of pg_restore, counting their bytes: every table's rows
// as pg_dump writes them, and a version row that this program restores (a
// newer program's dump is said to be one).
void readVersionAndRows(const DumpFile &dump, DumpCheck &c, const std::function<void()> &watch, bool only,
                        bool keep = false)
{
    QList<TocEntry> entries = c.contents.rows;
    if (only)
        entries.removeIf([](const TocEntry &e) { return e.name != db::versionTableName(); });
    const QList<RowsStream::Table> tables = streamTables(entries, c.lines);
    QString table;
    QByteArray versionRows;
    RowsStream stream(
        tables, {[&](int i) {
                     table = tables.at(i).name;
                     if (keep)
                         c.keptRows.insert(table, QByteArray());
                 },
                 [&](const QByteArray &row) {
                     c.rowBytes += row.size();
                     ++c.tableRows[table];
                     if (keep && c.rowBytes > kKeptRowBytes) {
                         keep = false;
                         c.keptRows.clear();
                     } else if (keep) {
                         c.keptRows[table] += row;
                     }
                     if (table == db::versionTableName() && versionRows.size() < 64)
                         versionRows += row;
                 },
                 [&](int) {
                     return table == db::versionTableName() ? versionFault(versionRows, c) : QString();
                 }});
    c.reason = readRows(dump, entries, stream, watch);
    c.rowsKept = keep && c.reason.isEmpty();
    if (c.newer)
        c.reason.clear(); // said as such
}

// A dump smaller than this is read in one run of pg_restore (a restore
// may keep its rows); a larger one by several runs at once, where the
// workstation has the cores for them.
constexpr qint64 kReadBesideBytes = kKeptRowBytes;

// The runs of pg_restore that read a large dump at once: each of them and
// the program's reading of what it prints take a core.
int runsBeside()
{
    return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u));
}

// The same reading as readVersionAndRows (without only and keep) for a
// large dump: its tables' rows read by runsBeside() runs of pg_restore at
// once, each on an opening of its own of the dump, a table at a time, the
// largest first by sizes (the database's own tables as they stand: what
// is not known is read last). Every table's rows are checked as in one
// run, and said as one run and checkDump say them: the version row's fault
// first, then the first fault found in the dump's order. Once a table is
// refused no other is begun. told is called in this thread with the share
// of the tables read (by their sizes), at least every kWatchMs.
void readRowsBeside(const DumpFile &dump, DumpCheck &c, const QHash<QString, qint64> &sizes,
                    const std::function<void(double)> &told)
{
    const QList<TocEntry> &entries = c.contents.rows;
    std::vector<qsizetype> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return sizes.value(entries.at(a).name, -1) > sizes.value(entries.at(b).name, -1);
    });
    qint64 known = 0;
    for (const TocEntry &e : entries)
        known += std::max<qint64>(sizes.value(e.name), 1);
    struct Read {
        QString reason;
        qint64 bytes = 0, rows = 0;
        bool versionRead = false, newer = false;
    };
    std::vector<Read> read(size_t(entries.size()));
    std::mutex m;
    size_t next = 0;
    bool stop = false;
    qint64 doneWeight = 0;
    std::exception_ptr error;
    const auto work = [&](int) {
        try {
            const std::unique_ptr<DumpFile> own = DumpFile::openedAgain(dump);
            for (;;) {
                qsizetype i;
                {
                    const std::lock_guard<std::mutex> lock(m);
                    if (stop || next == order.size())
                        break;
                    i = order[next++];
                }
                const TocEntry &e = entries.at(i);
                const bool version = e.name == db::versionTableName();
                Read r;
                DumpCheck versionCheck;
                QByteArray versionRows;
                RowsStream stream(streamTables({e}, c.lines),
                                  {{},
                                   [&](const QByteArray &row) {
                                       r.bytes += row.size();
                                       ++r.rows;
                                       if (version && versionRows.size() < 64)
                                           versionRows += row;
                                   },
                                   [&](int) { return version ? versionFault(versionRows, versionCheck) : QString(); }});
                r.reason = readRows(*own, {e}, stream);
                r.versionRead = versionCheck.versionRead;
                r.newer = versionCheck.newer;
                const std::lock_guard<std::mutex> lock(m);
                read[size_t(i)] = r;
                doneWeight += std::max<qint64>(sizes.value(e.name), 1);
                stop = stop || !r.reason.isEmpty();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m);
            if (!error)
                error = std::current_exception();
            stop = true;
        }
    };
    runBeside(runsBeside(), work, {}, [&] {
        qint64 done;
        {
            const std::lock_guard<std::mutex> lock(m);
            done = doneWeight;
        }
        if (told)
            told(double(done) / double(std::max<qint64>(known, 1)));
    });
    if (error)
        std::rethrow_exception(error);
    QString first, ofVersion;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Read &r = read[size_t(i)];
        c.rowBytes += r.bytes;
        c.tableRows[entries.at(i).name] = r.rows;
        if (r.versionRead) {
            c.versionRead = true;
            c.newer = r.newer;
            ofVersion = r.reason;
        }
        if (first.isEmpty())
            first = r.reason;
    }
    c.reason = c.newer ? QString() : !ofVersion.isEmpty() ? ofVersion : first;
}

// A newer program's dump is said to be one, whatever else of it differs:
// its version row is read on its own when the rows were refused before it.
void sayNewerFirst(const DumpFile &dump, DumpCheck &c)
{
    if (c.reason.isEmpty() || c.versionRead)
        return;
    DumpCheck version;
    version.contents = c.contents;
    version.lines = c.lines;
    readVersionAndRows(dump, version, {}, true);
    if (version.newer || !version.reason.isEmpty()) {
        c.newer = version.newer;
        c.reason = version.reason;
    }
}

// Reads a dump through without restoring any of it, in one run of
// pg_restore for its table of contents and one for its rows (a large
// dump's by several runs at once: readRowsBeside): its table of
// contents holds nothing but the system's own definitions and rows, each
// table's rows are given exactly as pg_dump writes them, in UTF8, and its
// version row is one this program restores. progress is told, at least
// every few tenths of a second, while its table of contents is read
// (CheckingDefinitions) and the share of the dump read (CheckingData).
// For a restore, scratch is opened and the COPY lines are had from the
// tables' row types while pg_restore lists the dump
// (Scratch::makeOwnRowTypes), and a small dump's rows are kept
// (DumpCheck::keptRows).
DumpCheck checkDump(Scratch &scratch, const DumpFile &dump, const Progress &progress = {}, bool forRestore = false)
{
    DumpCheck c;
    c.contents = readContents(
        dump,
        [&] {
            if (progress)
                progress(RestoreStep::CheckingDefinitions, 0);
        },
        [&] {
            if (forRestore) {
                scratch.open();
                scratch.makeOwnRowTypes();
            }
        });
    if (!c.contents.reason.isEmpty()) {
        c.reason = c.contents.reason;
        return c;
    }
    c.lines = forRestore ? scratch.copyLinesOfRowTypes(c.contents.schema)
                         : scratch.copyLinesOf(tablesOf(definitionsFor(c.contents.retired)), c.contents.schema);
    if (dump.size() < kReadBesideBytes || runsBeside() < 2)
        readVersionAndRows(
            dump, c,
            [&] {
                if (progress)
                    progress(RestoreStep::CheckingData, dump.shareRead());
            },
            false, forRestore);
    else
        readRowsBeside(dump, c, scratch.tableSizes(), [&](double share) {
            if (progress)
                progress(RestoreStep::CheckingData, share);
        });
    sayNewerFirst(dump, c);
    return c;
}

// The same check of the dump that pg_dump is writing into path, read as it
// grows (GrowingDump): its table of contents and then its rows, each in one
// run of pg_restore, as they are written. Once pg_dump has ended (dumped()
// waits for it, and throws what it failed with), the table of contents is
// read again as it stands in the file (pg_dump writes it over at its end,
// with where each table's rows begin): it must hold nothing but the
// system's own, and the entries of rows that were read.
DumpCheck checkAsWritten(Scratch &scratch, const QString &path, const GrowingDump &growing,
                         const std::function<void()> &dumped)
{
    DumpCheck c;
    c.contents = readContents(*growing.reading());
    if (c.contents.reason.isEmpty()) {
        c.lines = scratch.copyLinesOf(tablesOf(definitionsFor(c.contents.retired)), c.contents.schema);
        readVersionAndRows(*growing.reading(), c, {}, false);
    }
    dumped();
    const DumpFile written(path);
    const DumpContents asWritten = readContents(written);
    const auto lines = [](const DumpContents &d) {
        QStringList l;
        for (const TocEntry &e : d.rows)
            l << e.line;
        return l;
    };
    // What its table of contents holds is said before its rows, as
    // checkDump says it.
    const QString contentsFault =
        !asWritten.reason.isEmpty()           ? asWritten.reason
        : !c.contents.reason.isEmpty()        ? c.contents.reason
        : asWritten.schema != c.contents.schema || asWritten.retired != c.contents.retired
                || lines(asWritten) != lines(c.contents)
            ? QStringLiteral("its table of contents changed after it was read")
            : QString();
    if (!contentsFault.isEmpty()) {
        c.reason = contentsFault;
        c.newer = false;
        return c;
    }
    sayNewerFirst(written, c);
    return c;
}

// The database's objects compared with the system's own definitions
// (madeByTheAdministrator), on a connection of its own in a thread of its
// own while the restore goes on. The database is read first (read(): what
// stands on the system's tables, the rights given on them, and the
// definitions the comparison needs, which the server writes out holding the
// tables), and the restore drops nothing before it is; the system's
// definitions are then made in that session's temporary schema and the two
// compared (named()). The restore commits nothing before it has what is
// named, and refuses rather than commit when anything is. The session is
// let go when the restore is done: the server undoes what was made there
// after it.
//
// That first reading holds only for the moment it was made, and a large
// dump is checked for minutes after it: the database is read again
// (readAgain()) once the restore's transaction has dropped and replaced
// what it replaces, and what appeared or changed in between is named
// (meanwhile()). See replaceDefinitions for why nothing can change after
// that second reading.
class Comparison {
public:
    struct Reading {
        QStringList dependents; // dependentsInTheWay
        QStringList rights;     // rightsGiven
    };
    // What the second reading found that the first had not.
    struct Meanwhile {
        QStringList named;  // as dependentsInTheWay and madeByTheAdministrator name it
        QStringList rights; // given since, as rightsGiven gives them
    };

    explicit Comparison(const QString &setting) : m_thread([this, setting] { work(setting); }) {}
    ~Comparison()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }
    Comparison(const Comparison &) = delete;
    Comparison &operator=(const Comparison &) = delete;

    // What the database held, once it is read. The restore's window is told
    // while it waits (tellWaiting); the comparison's failure is thrown as it
    // was.
    Reading read()
    {
        wait(m_read);
        return m_reading;
    }
    // What the administrator made or set on the system's tables and views.
    QStringList named()
    {
        wait(m_done);
        return m_named;
    }
    // Reads the database again, on the comparison's session, beside the
    // restore: with definitions (databasesDefinitions) read where the
    // restore holds the tables. Once only.
    void readAgain(const QString &definitions)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_again)
            return;
        m_again = true;
        m_againDefinitions = definitions;
        m_changed.notify_all();
    }
    // What the second reading found that the first had not: nothing when
    // none was asked for.
    Meanwhile meanwhile()
    {
        if (!asked())
            return {};
        wait(m_readAgain);
        return m_meanwhile;
    }
    // The rights given on the system's tables as they were dropped (as the
    // second reading found them; as the first did when none was asked for).
    QStringList rightsDropped()
    {
        if (!asked())
            return read().rights;
        wait(m_readAgain);
        return m_rightsAgain;
    }

private:
    bool asked()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_again;
    }
    void wait(const bool &ready)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!ready && !m_error) {
            if (m_changed.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::no_timeout)
                continue;
            lock.unlock();
            tellWaiting();
            lock.lock();
        }
        if (!ready)
            std::rethrow_exception(m_error);
    }
    void set(bool &flag)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        flag = true;
        m_changed.notify_all();
    }
    void work(const QString &setting)
    {
        const QString name = QStringLiteral("masters-restore-comparison");
        try {
            {
                QSqlDatabase d = db::openServerTaskConnection(name, setting);
                const struct Closer {
                    QSqlDatabase &d;
                    ~Closer() { d.close(); }
                } closer{d};
                // It waits for what another session holds as long as the
                // restore's transaction does. Each reading sees what was
                // committed before it began, whatever the server's default
                // isolation (the second one's transaction began long before).
                run(d, QStringLiteral("SET lock_timeout = '15s'; SET default_transaction_isolation = 'read committed'"));
                const OwnNames own;
                const QStringList ours = ownRelations(own);
                m_reading.dependents = dependentsInTheWay(d, ours);
                m_reading.rights = rightsGiven(d, ours);
                const QString definitions = databasesDefinitions(d, ours);
                set(m_read);
                // Undone with the transaction, which the session's end
                // rolls back.
                run(d, QStringLiteral("BEGIN"));
                makeOwnCopies(d, own);
                m_named = madeByTheAdministrator(d, ours, definitions);
                set(m_done);
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_again; });
                if (!m_stop) {
                    const QString again = m_againDefinitions;
                    lock.unlock();
                    readingAgain(d, ours, again);
                    set(m_readAgain);
                    lock.lock();
                    m_changed.wait(lock, [this] { return m_stop; });
                }
            }
            QSqlDatabase::removeDatabase(name);
        } catch (...) {
            if (QSqlDatabase::contains(name))
                QSqlDatabase::removeDatabase(name);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
        }
    }
    // The second reading: the same readings as the first, each by its own
    // statement (so seeing what was committed before it), and what they
    // name now that they did not then.
    void readingAgain(const QSqlDatabase &d, const QStringList &ours, const QString &definitions)
    {
        const QStringList named = dependentsInTheWay(d, ours) + madeByTheAdministrator(d, ours, definitions);
        const QStringList rights = rightsGiven(d, ours);
        const QStringList before = m_reading.dependents + m_named;
        Meanwhile meanwhile;
        for (const QString &n : named)
            if (!before.contains(n))
                meanwhile.named << n;
        for (const QString &r : rights)
            if (!m_reading.rights.contains(r))
                meanwhile.rights << r;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_meanwhile = meanwhile;
        m_rightsAgain = rights;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false, m_read = false, m_done = false, m_again = false, m_readAgain = false;
    Reading m_reading;      // written before m_read is set
    QStringList m_named;    // written before m_done is set
    QString m_againDefinitions;  // set with m_again
    Meanwhile m_meanwhile;       // written before m_readAgain is set
    QStringList m_rightsAgain;   // the same
    std::exception_ptr m_error;
    std::thread m_thread;   // last: started once the rest is in place
};

// ---------------------------------------------------------------------------
// The restore
// ---------------------------------------------------------------------------

QString inUseDescription()
{
    return QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela");
}

// A restore that stops because of the dump or the database, with what the
// user is told; the transaction is rolled back.
struct Refused {
    QString message;
};

// The tables of the schema that are numbered (their id columns' numbering).
struct Numbering {
    QString table, qualified, column;
    qint64 sequence, max;
};

std::vector<Numbering> numberings(const QSqlDatabase &d)
{
    QSqlQuery q = query(
        d, QStringLiteral("SELECT c.relname, format('%I.%I', n.nspname, c.relname), quote_ident(a.attname), "
                       "dep.objid::bigint, s.seqmax "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "JOIN pg_depend dep ON dep.refobjid = c.oid AND dep.refobjsubid = a.attnum "
                       "AND dep.classid = 'pg_class'::regclass AND dep.refclassid = 'pg_class'::regclass "
                       "AND dep.deptype IN ('a', 'i') JOIN pg_sequence s ON s.seqrelid = dep.objid "
                       "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' ORDER BY 1"));
    std::vector<Numbering> all;
    while (q.next())
        all.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toLongLong()});
    return all;
}

// The table's numbering set past the largest id its rows hold (whatever
// the dump said of it); a table whose rows hold the largest id its
// numbering can give is refused, as no row could be saved in it after.
// Every table's largest id is read in one round trip, and every numbering
// set in another.
void numberPastTheRows(const QSqlDatabase &d, const std::vector<Numbering> &all)
{
    if (all.empty())
        return;
    QStringList largestOf, setvals;
    for (const Numbering &n : all)
        largestOf << QStringLiteral("coalesce((SELECT max(%1) FROM %2)::text, '-')").arg(n.column, n.qualified);
    // A whole number each, or "-" for a table without rows.
    const QStringList largests =
        run(d, QStringLiteral("SELECT concat_ws(' ', %1)").arg(largestOf.join(QStringLiteral(", "))))
            .split(QLatin1Char(' '));
    for (size_t i = 0; i < all.size(); ++i) {
        const Numbering &n = all[i];
        const QString largest = i < size_t(largests.size()) && largests.at(qsizetype(i)) != QLatin1String("-")
                                    ? largests.at(qsizetype(i))
                                    : QString();
        if (!largest.isNull() && largest.toLongLong() >= n.max)
            throw Refused{notOurs(QStringLiteral("the rows of table %1 hold the id %2, the largest its numbering "
                                                 "gives: no row could be saved in it after them")
                                      .arg(n.table, largest))};
        const qint64 next = largest.isNull() ? 1 : std::max<qint64>(largest.toLongLong(), 0) + 1;
        setvals << QStringLiteral("setval(%1::oid::regclass, %2, false)").arg(n.sequence).arg(next);
    }
    run(d, QStringLiteral("SELECT ") + setvals.join(QStringLiteral(", ")));
}

// The rights given on the system's tables while the restore ran, which
// would have gone with them without being named, one statement a line.
QString givenMeanwhile(const QStringList &rights)
{
    return QStringLiteral("These rights were given on the system's tables while the restore ran, and would have gone "
                          "with the tables it replaces; a Restore run again names them in its last message, for the "
                          "server's administrator to give them again:\n\n%1;")
        .arg(rights.join(QStringLiteral(";\n")));
}

// The refusal of a restore whose database holds what the system did not
// make on its tables, naming it, and the rights given on them while the
// restore ran. The program's own functions given to another owner are
// given back to the program's role (role) rather than dropped.
Refused standsOnTheTables(const QStringList &in, const QString &role, const QStringList &rightsMeanwhile)
{
    static const QRegularExpression ownerOf(QStringLiteral("^owner .+ of function (.+)$"));
    QStringList others, alters;
    for (const QString &what : in) {
        if (const QRegularExpressionMatch m = ownerOf.match(what); m.hasMatch())
            alters << QStringLiteral("ALTER FUNCTION %1 OWNER TO %2;")
                          .arg(m.captured(1), role.isEmpty() ? QStringLiteral("ROLE") : role);
        else
            others << what;
    }
    QString message;
    if (alters.isEmpty()) {
        message = QStringLiteral("The Backup could not be restored: %1 of the database, which the system did not "
                                 "make, stands on the system's tables, which a restore replaces. Please have the "
                                 "server's administrator save its definition and drop it, restore the Backup, "
                                 "and then make it again. The database has been left as it was.")
                      .arg(in.join(QStringLiteral(", ")));
    } else {
        QStringList remedies;
        if (!others.isEmpty())
            remedies << QStringLiteral("save the definition of %1 and drop it, restore the Backup, and then make it "
                                       "again")
                            .arg(others.join(QStringLiteral(", ")));
        remedies << QStringLiteral("give the program's functions back to the program's role (%1), and then restore "
                                   "the Backup")
                        .arg(alters.join(QLatin1Char(' ')));
        message = QStringLiteral("The Backup could not be restored: %1 of the database stands on the system's "
                                 "tables, which a restore replaces. Please have the server's administrator %2. The "
                                 "database has been left as it was.")
                      .arg(in.join(QStringLiteral(", ")), remedies.join(QStringLiteral("; ")));
    }
    if (!rightsMeanwhile.isEmpty())
        message += QStringLiteral("\n\n") + givenMeanwhile(rightsMeanwhile);
    return Refused{message};
}

// Refuses the restore when the comparison names anything, together with
// what else is in the way (the restore runs as role), and when its second
// reading (once asked for) finds what appeared or changed after the first:
// an object, a definition or a right given on the tables.
void refuseWhatIsNamed(Comparison &comparing, const QString &role, QStringList in = {})
{
    in += comparing.named();
    const Comparison::Meanwhile meanwhile = comparing.meanwhile();
    in += meanwhile.named;
    // What both readings find (a publication's row filter reads the
    // table's columns) is named once.
    in.removeDuplicates();
    if (!in.isEmpty())
        throw standsOnTheTables(in, role, meanwhile.rights);
    if (!meanwhile.rights.isEmpty())
        throw Refused{QStringLiteral("The Backup could not be restored, and the database has been left as it was. ")
                      + givenMeanwhile(meanwhile.rights)};
}

// The system's tables and views (those of earlier versions among them)
// dropped, with what comes with them (their indexes, keys and numbering),
// and the definitions of the dump's version made; the indexes and views
// wait for the rows. Something of someone else's that stands on them (as
// the comparison read the database) is named with what to do, before
// anything is dropped, together with what the comparison names.
//
// The comparison read the database before the restore's transaction
// began, maybe minutes before; what was made or changed since would be
// dropped or put back without a word. So the transaction first takes the
// tables and views (ACCESS EXCLUSIVE, as the drop would) and reads their
// definitions there, where nothing can change them any more; then drops
// them and replaces the program's functions, and only then has the
// comparison read the database again, on its own session (which sees what
// others committed, not this transaction's drops), while the tables are
// made and the rows loaded. By then nothing the restore replaces can change
// until it ends: whatever stands on the tables, or is set on them, takes a
// lock on them that waits for the transaction's; the rest the transaction
// holds by its own writes: a right given on a table, a column or a
// numbering (GRANT takes no lock, but writes the row of the table or
// column in the catalogue, which the drop has deleted), a numbering's
// options and comments (the drop holds the numbering itself), and the
// program's functions (replaced: their rows written). Such a change made
// meanwhile waits for the transaction and then fails, or it was committed
// before the second reading, which names it, and the transaction is
// rolled back: either way nothing is lost without a word. (A right given
// in the instant between the definitions read and the drop makes the drop
// fail, or is dropped with the table and found by the second reading.)
// What else takes no lock on the tables (default privileges, an event
// trigger, a publication of all tables) the restore neither drops nor
// puts back.
void replaceDefinitions(const QSqlDatabase &d, const Definitions &defs, Comparison &comparing)
{
    const OwnNames own;
    if (const QStringList in = comparing.read().dependents; !in.isEmpty())
        refuseWhatIsNamed(comparing, d.userName(), in);
    const QStringList ours = ownRelations(own);
    // The schema, and the statement that takes those of the system's
    // tables and views that it holds (a materialized view or foreign table
    // under one of their names cannot be taken so: the drop refuses it).
    QString schema, lock;
    {
        QSqlQuery q = query(d, QStringLiteral("SELECT quote_ident(current_schema()), (SELECT 'LOCK TABLE ' || "
                                          "string_agg(format('%I.%I', current_schema(), c.relname), ', ') || ' IN "
                                          "ACCESS EXCLUSIVE MODE' FROM pg_class c WHERE c.relnamespace = "
                                          "current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p') "
                                          "AND c.relname = ANY (string_to_array(%1, ',')))")
                               .arg(literal(ours.join(QLatin1Char(',')))));
        q.next();
        schema = q.value(0).toString() + QLatin1Char('.');
        lock = q.value(1).toString();
    }
    if (!lock.isEmpty())
        run(d, lock);
    const QString definitions = databasesDefinitions(d, ours);
    // In one round trip each: the system's views and tables dropped with
    // the program's functions replaced, and its tables made.
    QStringList views, tables;
    for (const QString &view : db::viewNames())
        views << schema + db::quotedName(view.toLower());
    for (const QSet<QString> *names : {&own.tables, &own.retired})
        for (const QString &table : *names)
            tables << schema + db::quotedName(table);
    // The program's functions are replaced with the drop, so that the
    // database can be read again before the tables are made (the restore
    // commits nothing before it is).
    const QStringList support = db::postgresSupportStatements();
    QStringList functions, rest;
    for (const QString &sql : defs.before)
        (support.contains(sql) ? functions : rest) << sql;
    try {
        run(d, QStringLiteral("DROP VIEW IF EXISTS %1; DROP TABLE IF EXISTS %2;\n%3")
                   .arg(views.join(QStringLiteral(", ")), tables.join(QStringLiteral(", ")),
                        functions.join(QStringLiteral(";\n"))));
        comparing.readAgain(definitions);
        run(d, rest.join(QStringLiteral(";\n")));
    } catch (const db::DbError &) {
        // What stopped the server (something of someone else's on the
        // tables, made or changed after the comparison read the database)
        // is named as the program names it.
        comparing.readAgain(definitions);
        refuseWhatIsNamed(comparing, d.userName());
        throw;
    }
}

// How far the restore's transaction is, by the work of each part: a
// table's rows by their bytes; an index by its table's rows (it is built by
// sorting them: on the ten-year database an index on text took about as
// long for each row as loading 200 bytes of rows) and a little more; a
// view, and a table's numbering, a little.
class Work {
public:
    static constexpr qint64 kStatement = 64 * 1024;

    void add(qint64 units) { m_total += units; }
    qint64 total() const { return m_total; }
    void did(qint64 units)
    {
        m_done += units;
        m_partly = 0;
    }
    // The share done of a part of units still under way.
    void partly(qint64 units, double done) { m_partly = qint64(double(units) * qBound(0.0, done, 1.0)); }
    double share() const
    {
        return m_total > 0 ? std::min(1.0, double(m_done + m_partly) / double(m_total)) : 1.0;
    }

    // The work of building the index the statement makes.
    static qint64 ofIndex(const QString &sql, const QHash<QString, qint64> &tableRows)
    {
        static const QRegularExpression on(QStringLiteral("^CREATE (?:UNIQUE )?INDEX \\S+ ON (\\S+) "));
        const QRegularExpressionMatch m = on.match(sql);
        const QString table = m.hasMatch() ? m.captured(1).remove(QLatin1Char('"')).toLower() : QString();
        return kIndexPerRow * tableRows.value(table) + kStatement;
    }
    // The work of gathering a table's statistics: the server reads a
    // sample of the table's pages, 30,000 at most (about kSampledRows of
    // the system's rows); on the ten-year database a large table's took
    // about as long as a fifth of one of its index builds.
    static qint64 ofStatistics(qint64 rows) { return kIndexPerRow * std::min(rows, kSampledRows) + kStatement; }

private:
    static constexpr qint64 kIndexPerRow = 200;
    static constexpr qint64 kSampledRows = 1000000;
    qint64 m_total = 0, m_done = 0, m_partly = 0;
};

// The version the restored rows hold: one row, of a version the program
// restores.
void checkVersion(const QSqlDatabase &d)
{
    QSqlQuery q = query(d, QStringLiteral("SELECT count(*), max(version) FROM %1").arg(db::versionTableName()));
    q.next();
    const qint64 rows = q.value(0).toLongLong();
    const int version = q.value(1).toInt();
    if (rows == 1 && version > db::kSchemaVersion)
        throw Refused{madeByNewerProgram()};
    if (rows != 1 || !knownVersion(version))
        throw Refused{notOurs(QStringLiteral("its version row does not hold a version of the program's on a server"))};
}

// The most processes beside the restore's own that its transaction asks the
// server for, for each index build. Each takes a share of the table's rows
// to sort, and the restore's own process merges their sorted shares alone,
// comparing each row against more shares the more there are (on the
// ten-year books that merge took 5-6 s of an index of salegrid). Four is
// what the server's own rule of a table's size gives the ten-year books'
// largest table (477 MB); the next ones are given three.
constexpr int kMostBuildWorkers = 4;

// The restore's transaction asks the server for the processes and the
// memory that let it build each large index in parallel: the indexes are
// sorts of texts compared without regard to case (each comparison folds
// both texts): on the ten-year books one index of salegrid took 48 s
// sorted by one process, 17.5 s by three and 12.7 s by five. Only what any
// session may set, for this transaction alone, and only where the server's
// administrator left the server's default: a figure the administrator
// set (in the server's configuration, for the database or for the role)
// is kept, low or high. The processes are the server's to give: with none
// free, or none allowed (max_parallel_workers), each index is built by the
// restore's own process as before. The memory is the least that lets each
// process sort with 32 MB, below which the server gives a build no more
// processes; it is shared among them, not had by each.
void askForParallelBuilds(const QSqlDatabase &d)
{
    run(d, QStringLiteral(
               "WITH s AS (SELECT w.setting::int AS workers, w.source = 'default' AS workers_default, "
               "least(%1, current_setting('max_parallel_workers')::int) AS most, m.setting::bigint AS memory_kb, "
               "m.source = 'default' AS memory_default FROM pg_settings w, pg_settings m "
               "WHERE w.name = 'max_parallel_maintenance_workers' AND m.name = 'maintenance_work_mem'), "
               "asked AS (SELECT CASE WHEN workers_default THEN greatest(workers, most) ELSE workers END AS workers, "
               "most, memory_kb, memory_default FROM s) "
               "SELECT set_config('max_parallel_maintenance_workers', workers::text, true), "
               "set_config('maintenance_work_mem', CASE WHEN memory_default THEN greatest(memory_kb, 32768 * "
               "(least(workers, most) + 1)) ELSE memory_kb END || 'kB', true) FROM asked")
               .arg(kMostBuildWorkers));
}

// The system's tables and views, as pg_dump's --table takes them: by name,
// in the schema that holds them.
QStringList ownTables(const QString &schema)
{
    const QString quoted = db::quotedName(schema);
    QStringList args;
    for (const QString &name :
         db::tableNames() + db::retiredTableNames() + QStringList{db::versionTableName()} + db::viewNames())
        args << QStringLiteral("--table=%1.%2").arg(quoted, name.toLower());
    return args;
}

// What the restore tells of an error of the server's that no kind of the
// program's words: a message of the server's ("ERROR:  ...", with its
// CONTEXT and DETAIL lines, which quote the dump's rows) is told by its
// first line alone, as what the server refused of the Backup; a description
// in the program's words as it stands.
QString toldOfTheBackup(const QString &description)
{
    static const QRegularExpression severity(QStringLiteral("^(?:ERROR|FATAL|PANIC):\\s+"));
    const QRegularExpressionMatch m = severity.match(description);
    if (!m.hasMatch())
        return description;
    return QStringLiteral("The server refused what the Backup holds (%1). Please make the Backup again, or restore "
                          "another one.")
        .arg(description.section(QLatin1Char('\n'), 0, 0).mid(m.capturedLength()).trimmed());
}

// What a Backup is told when the server lets the program's role open no
// more connections (said: the server's words, which name the limit it met:
// the database's, the role's, the one the setting names (none: libpq's
// default, this machine's account, which the administrator knows by name),
// or the server's own).
QString backupConnectionRefused(const QString &setting, const QString &said)
{
    const db::ServerSetting s = db::parseServerSetting(setting);
    const QString limit = db::connectionLimitNamed(said, s.value("dbname"), s.value("user"));
    QString server = db::serverNamed(setting);
    server[0] = server.at(0).toUpper();
    return QStringLiteral("%1 lets the program's role open no more connections, and the Backup needs one more besides "
                          "the workstations'. Please close the program on a workstation, or have the server's "
                          "administrator raise %2, then run the Backup again.")
        .arg(server, limit);
}

// What a Backup whose pg_dump failed is told, read from what pg_dump wrote
// by its kind, in the program's words (pg_dump's own are no help to a user):
// the server or the Folder, and what to do. A disk without room is told by
// the Backup's caller, which knows the room the dump had.
QString dumpFailure(const QString &setting, const QString &partial, const ClientRun &r)
{
    const QString server = db::serverNamed(setting);
    QString Server = server;
    Server[0] = Server.at(0).toUpper();
    const QString text = r.err;
    const auto says = [&text](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (r.signal != 0)
        return QStringLiteral("pg_dump, which makes the Backup of %1, was stopped on this machine before it ended%2. "
                              "Please run the Backup again.")
            .arg(server, r.signal > 0 ? QStringLiteral(" (signal %1)").arg(r.signal) : QString());
    if (says({"too many connections", "too many clients", "remaining connection slots", "connection limit"}))
        return backupConnectionRefused(setting, text);
    static const QRegularExpression denied(
        QStringLiteral("permission denied for (table|view|sequence|schema|database) \"?([A-Za-z0-9_$.]+)\"?"));
    if (const QRegularExpressionMatch m = denied.match(text); m.hasMatch())
        return QStringLiteral("%1 does not let the program's role read the %2 %3, which the Backup copies. Please have "
                              "the server's administrator give the role its rights again (the Administrator's guide, "
                              "docs/administration.md, section 7, \"The server's rights\"), then run the Backup "
                              "again.")
            .arg(Server, m.captured(1), m.captured(2));
    if (says({"permission denied", "must be owner", "insufficient privilege"}))
        return QStringLiteral("%1 does not let the program's role read everything the Backup copies. Please have the "
                              "server's administrator give the role its rights again (the Administrator's guide, "
                              "docs/administration.md, section 7, \"The server's rights\"), then run the Backup "
                              "again.")
            .arg(Server);
    if (says({"No space left on device", "Disk quota exceeded", "could not write to output file",
              "could not close output file"}))
        return QStringLiteral("The Backup of %1 could not be written into the Folder %2: its disk is full, or failed. "
                              "Please make room on its disk, or choose another Folder, then run the Backup again.")
            .arg(server, QDir::toNativeSeparators(QFileInfo(partial).absolutePath()));
    if (says({"server version mismatch"}))
        return QStringLiteral("The PostgreSQL client programs on this machine are older than %1, and its pg_dump "
                              "cannot make a Backup of it. Please install the client programs (postgresql-client) "
                              "of the server's version or a newer one, then run the Backup again.")
            .arg(server);
    if (says({"server closed the connection", "terminating connection", "connection to server", "could not connect",
              "Connection refused", "No such file or directory", "could not receive data", "could not send data",
              "the database system is", "timeout expired", "lost synchronization"}))
        return QStringLiteral("The connection to %1 was lost while the Backup was made, or the server could not be "
                              "reached. Please check that the server is running and answers, then run the Backup "
                              "again.")
            .arg(server);
    return QStringLiteral("pg_dump, which makes the Backup of %1, stopped with an error. Please run the Backup "
                          "again; if it fails again, have the server's administrator look in the server's log.")
        .arg(server);
}

} // namespace

IndexBuild::IndexBuild(const QString &setting, const QSqlDatabase &building)
    : m_setting(setting), m_pid(run(building, QStringLiteral("SELECT pg_backend_pid()")).toLongLong())
{
}

IndexBuild::~IndexBuild() { close(); }

double IndexBuild::share()
{
    if (!m_started.isValid())
        m_started.start();
    const double now = double(m_started.elapsed());
    // The server is read twice a second, from the first second on (an
    // index that takes less is done before its share would show).
    if (now < 1000)
        return m_share;
    if (!m_read.isValid() || m_read.elapsed() >= 500) {
        m_read.start();
        readServer(now);
    }
    double guess = m_base;
    if (m_phase == Phase::Scanning) {
        guess = std::min(0.4, m_base + 0.9 * m_batch * (1 - std::exp(-(now - m_baseAt) / 3000)));
    } else if (m_phase == Phase::Sorting) {
        // Half the sort's share once it has taken as long as the index
        // before it, and on ever slower (a sort of texts may take many
        // times its scan): the share goes on as long as the sort does.
        const double sorted = now - m_baseAt, pace = std::max(1000.0, m_baseAt);
        guess = 0.4 + 0.2 * sorted / (sorted + pace);
    }
    m_share = std::max(m_share, guess);
    return m_share;
}

void IndexBuild::next()
{
    m_phase = Phase::Other;
    m_share = m_base = m_baseAt = m_batch = 0;
    m_started.invalidate();
    m_read.invalidate();
}

void IndexBuild::readServer(double now)
{
    try {
        if (!m_db.isOpen()) {
            if (m_failed)
                return;
            m_failed = true;
            m_db = db::openServerActivityConnection(m_name, m_setting);
            m_failed = false;
        }
        QSqlQuery q = query(m_db,
                            QStringLiteral("SELECT phase, blocks_total, blocks_done, tuples_total, tuples_done "
                                           "FROM pg_stat_progress_create_index WHERE pid = ?"),
                            {m_pid});
        if (!q.next())
            return;
        const QString phase = q.value(0).toString();
        const auto part = [&q](int total, int done) {
            const double t = q.value(total).toDouble();
            return t > 0 ? qBound(0.0, q.value(done).toDouble() / t, 1.0) : 0.0;
        };
        // A scan read through is sorted next: the leader of a build in
        // parallel tells the end of the scan while its workers sort.
        const bool readThrough = phase.contains(QLatin1String("scanning table")) && part(1, 2) >= 1;
        if (phase.contains(QLatin1String("scanning table")) && !readThrough) {
            m_phase = Phase::Scanning;
            if (const double scanned = 0.4 * part(1, 2); scanned > m_base) {
                m_base = scanned;
                m_baseAt = now;
            } else if (m_batch == 0) {
                m_batch = m_base; // the first batch read: the scan stands still to sort it
            }
        } else if (readThrough || phase.contains(QLatin1String("sorting"))) {
            if (m_phase != Phase::Sorting) {
                m_phase = Phase::Sorting;
                m_base = 0.4;
                m_baseAt = now;
            }
        } else if (phase.contains(QLatin1String("loading tuples"))) {
            m_phase = Phase::Loading;
            m_base = std::max(m_base, 0.6 + 0.4 * part(3, 4));
        }
    } catch (const db::DbError &) {
        m_failed = true;
        close();
    }
}

void IndexBuild::close()
{
    m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void backup(const QString &setting, const QString &partial)
{
    // The dump is checked on a connection of its own: a role that may open
    // no more is told what the Backup needs (not what a restore needs).
    std::optional<Scratch> scratch;
    try {
        scratch.emplace(setting);
    } catch (const db::DbError &e) {
        if (e.nativeCode() != QLatin1String("53300"))
            throw;
        throw db::DbError(backupConnectionRefused(setting, e.description()), e.nativeCode());
    }
    // The dump holds the system's own tables and views (with their
    // indexes and rows) and nothing else: what the server's administrator
    // keeps in the same database besides (an extension, a schema of another
    // system, the rights given on the tables) stays out of it, so the dump
    // restores here and on a new database alike. It is written in UTF8
    // whatever the database's own encoding. pg_dump reads in one snapshot:
    // the copy is consistent while the workstations go on working. Its rows
    // are compressed at zlib's fastest level: pg_dump compresses them in
    // the process that reads them from the server, and at its default
    // level that took 21 s of processor time for the ten-year books
    // against 7 s, for a dump a fifth smaller. pg_restore reads every
    // level alike.
    QStringList args = {QStringLiteral("--format=custom"), QStringLiteral("--compress=1"),
                        QStringLiteral("--no-password"), QStringLiteral("--encoding=UTF8"),
                        QStringLiteral("--no-privileges"),
                        QStringLiteral("--file=") + partial, QStringLiteral("--dbname=") + connectionString(setting)};
    args += ownTables(scratch->schema());
    // What comes with the tables (a trigger on one of them) would make the
    // restore refuse the dump: that is said now, not on the day the Backup
    // is needed. The dump is checked as pg_dump writes it (pg_dump, in its
    // one process, reads the tables from the server one after the other,
    // and the check read after it took half as long again), and what
    // pg_dump failed with is said before anything the check found.
    GrowingDump growing(partial);
    ClientRun r;
    std::exception_ptr notRun;
    std::thread dumping([&] {
        try {
            r = runClient(pgClient(QStringLiteral("pg_dump")), args);
        } catch (...) {
            notRun = std::current_exception();
        }
        growing.ended();
    });
    bool joined = false;
    const auto dumped = [&] {
        if (!joined) {
            dumping.join();
            joined = true;
        }
        if (notRun)
            std::rethrow_exception(notRun);
        if (!r.finished || !QFileInfo(partial).isFile())
            throw db::DbError(dumpFailure(setting, partial, r));
    };
    DumpCheck c;
    std::exception_ptr checkFailed;
    try {
        c = checkAsWritten(*scratch, partial, growing, dumped);
    } catch (...) {
        checkFailed = std::current_exception();
    }
    dumped();
    if (checkFailed)
        std::rethrow_exception(checkFailed);
    if (!c.reason.isEmpty())
        throw db::DbError(QStringLiteral("A Backup of this database could not be restored: %1.").arg(c.reason));
}

void analyzeTables(const QSqlDatabase &d, const QStringList &tables, const std::function<void(int place, qint64 ms)> &told)
{
    for (int i = 0; i < tables.size(); ++i) {
        QElapsedTimer took;
        took.start();
        if (told)
            told(i, 0);
        {
            std::optional<Telling> within;
            if (told)
                within.emplace([&] { told(i, took.elapsed()); });
            run(d, QStringLiteral("ANALYZE ") + db::quotedName(tables.at(i)));
        }
        if (told)
            told(i, -1);
    }
}

void numberPastTheRows(const QSqlDatabase &d)
{
    try {
        numberPastTheRows(d, numberings(d));
    } catch (const Refused &r) {
        throw db::DbError(r.message);
    }
}

QString validate(const QString &setting, const QString &file)
{
    if (!db::isServerSetting(setting))
        return QStringLiteral("a dump is checked on a database on a server");
    Scratch scratch(setting);
    const DumpCheck c = checkDump(scratch, DumpFile(file));
    if (c.newer)
        return QStringLiteral("it was made by a newer version of the program");
    return c.reason;
}

RestoreResult restore(const QString &setting, const QString &source, const Progress &progress,
                      QStringList *rightsDropped)
{
    if (!QFileInfo(source).isFile())
        return RestoreResult::NoBackup;
    const auto tell = [&progress](RestoreStep step, double share) {
        if (progress)
            progress(step, share);
    };
    // Every run of pg_restore reads this one opening of the dump. Nothing
    // changes before the dump is read through and known to be one of ours.
    const DumpFile dump(source);
    const QString name = QStringLiteral("masters-restore");
    std::optional<Scratch> scratch(std::in_place, setting, name, true);
    Comparison comparing(setting);
    const DumpCheck c = checkDump(*scratch, dump, progress, true);
    if (c.newer)
        throw db::DbError(madeByNewerProgram());
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    // One transaction on a connection of the restore's own, under the
    // write lock: a restore that stops at any point leaves the database as
    // it was. Another workstation in the middle of a save or a reading
    // holds tables that the restore replaces: a wait that lasts is cut
    // short rather than leaving this workstation hanging.
    db::closeMainConnection();
    try {
        // The connection the dump was checked on goes on to restore it.
        QSqlDatabase d = scratch->keep();
        scratch.reset();
        struct Closer {
            QSqlDatabase &d;
            ~Closer() { d.close(); }
        } closer{d};
        const Definitions defs = definitionsFor(c.contents.retired);
        Work work;
        work.add(c.rowBytes);
        for (const QString &sql : defs.indexes)
            work.add(Work::ofIndex(sql, c.tableRows));
        work.add(Work::kStatement * (defs.views.size() + defs.triggers.size() + c.contents.rows.size()));
        QStringList loaded;
        for (const TocEntry &e : c.contents.rows) {
            loaded << e.name;
            work.add(Work::ofStatistics(c.tableRows.value(e.name)));
        }
        // Every step tells how far it is, and the window stays painted
        // while the server works on a statement.
        // The parts that may wait for another workstation (for the write
        // lock, or for a table it holds) have a share of their own, which
        // goes on by the time while they wait.
        const qint64 waitingUnits = std::max(Work::kStatement, work.total() / 25);
        work.add(2 * waitingUnits);
        const auto told = [&] { tell(RestoreStep::PuttingInPlace, 0.99 * work.share()); };
        const Telling telling(told);
        const auto mayWait = [&](const std::function<void()> &part) {
            QElapsedTimer waited;
            waited.start();
            {
                const Telling within([&] {
                    work.partly(waitingUnits, 1 - std::exp(-double(waited.elapsed()) / 3000));
                    told();
                });
                part();
            }
            work.did(waitingUnits);
            told();
        };
        std::optional<db::Transaction> tx;
        mayWait([&] {
            // The write lock is waited for here, as long as a save waits for
            // it but telling on (the transaction takes it again at once).
            // What the transaction reads after it has taken the tables is
            // what others committed before (replaceDefinitions), whatever
            // the server's default isolation.
            run(d, QStringLiteral("SET lock_timeout = '5s'; SET default_transaction_isolation = 'read committed'; "
                                  "SELECT pg_advisory_lock(%1)")
                       .arg(db::kWriteLockKey));
            tx.emplace(d);
            // A workstation that starts from now on is told that a restore
            // runs, rather than left waiting for its end (one starting now
            // is waited for).
            run(d, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(db::kRestoreLockKey));
            run(d, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(db::kWriteLockKey));
            run(d, QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        });
        const QStringList ours = ownRelations(OwnNames());
        mayWait([&] { replaceDefinitions(d, defs, comparing); });
        // The tables just made are those whose COPY lines the check read
        // from its copies of them: their COPY statements name the
        // database's schema in place of the session's temporary one.
        QHash<QString, RowsCopy> lines = c.lines;
        const QString schemaDot = db::quotedName(value(d, QStringLiteral("SELECT current_schema()")).toString())
                                  + QLatin1Char('.');
        for (RowsCopy &copy : lines) {
            static const QRegularExpression temporary(QStringLiteral("^COPY [^ .]+\\."));
            copy.statement.replace(temporary, QStringLiteral("COPY ") + schemaDot);
        }
        // A large dump's rows take a while to load: what the comparison
        // names is told before they are.
        if (!c.rowsKept) {
            const Telling within(told);
            refuseWhatIsNamed(comparing, d.userName());
        }
        // A small dump's rows as the check read them, each table's through
        // a COPY of its own, counted.
        if (c.rowsKept) {
            for (const TocEntry &e : c.contents.rows) {
                RowsFeed kept(d, e.name, lines.value(e.name).statement);
                const QByteArray &rows = c.keptRows[e.name];
                for (qsizetype from = 0, nl; (nl = rows.indexOf('\n', from)) >= 0; from = nl + 1)
                    kept.put(rows.mid(from, nl + 1 - from));
                kept.finish();
                work.did(rows.size());
                told();
            }
        }
        // Otherwise every table's rows in one run of pg_restore, each
        // table's through a COPY of its own, counted.
        const QList<RowsStream::Table> tables = streamTables(c.contents.rows, lines);
        // The dump is read again here, and this reading is the one loaded:
        // its rows are checked again as they go in (RowsStream).
        std::unique_ptr<RowsFeed> feed;
        RowsStream stream(tables, {[&](int i) {
                                       feed = std::make_unique<RowsFeed>(d, tables.at(i).name,
                                                                         lines.value(tables.at(i).name).statement);
                                   },
                                   [&](const QByteArray &row) {
                                       feed->put(row);
                                       work.did(row.size());
                                   },
                                   [&](int) {
                                       feed->finish();
                                       feed.reset();
                                       return QString();
                                   }});
        if (const QString reason = c.rowsKept ? QString() : readRows(dump, c.contents.rows, stream, told);
            !reason.isEmpty())
            throw Refused{notOurs(reason)};
        checkVersion(d);
        // The indexes one by one (each telling how far the server is with
        // it; the connection that reads it is let go after them), each in
        // parallel where the server gives the processes, then the views
        // and the numbering.
        askForParallelBuilds(d);
        {
            IndexBuild building(setting, d);
            for (const QString &sql : defs.indexes) {
                const qint64 units = Work::ofIndex(sql, c.tableRows);
                {
                    const Telling within([&] {
                        work.partly(units, building.share());
                        told();
                    });
                    run(d, sql);
                }
                building.next();
                work.did(units);
                told();
            }
        }
        for (const QString &sql : defs.views + defs.triggers) {
            run(d, sql);
            work.did(Work::kStatement);
            told();
        }
        const std::vector<Numbering> numbered = numberings(d);
        numberPastTheRows(d, numbered);
        work.did(Work::kStatement * qint64(numbered.size()));
        told();
        // Each table's statistics, the share going on while the server
        // gathers them.
        analyzeTables(d, loaded, [&](int place, qint64 ms) {
            const qint64 units = Work::ofStatistics(c.tableRows.value(loaded.at(place)));
            if (ms < 0)
                work.did(units);
            else
                work.partly(units, 1 - std::exp(-double(ms) / 2000));
            told();
        });
        // The rights the tables had and the new ones have not (a dump holds
        // none; the server may give some to every new table itself).
        const QStringList given = rightsGiven(d, ours);
        {
            const Telling within(told);
            refuseWhatIsNamed(comparing, d.userName());
        }
        QStringList dropped = comparing.rightsDropped();
        for (const QString &right : given)
            dropped.removeAll(right);
        // The commit, telling on while the server writes it out (its
        // outcome asked of the server when its answer is lost).
        tx->commit([&](const QString &sql) { run(d, sql); });
        if (rightsDropped)
            *rightsDropped = dropped;
    } catch (const Refused &r) {
        QSqlDatabase::removeDatabase(name);
        throw db::DbError(r.message);
    } catch (const db::DbError &e) {
        QSqlDatabase::removeDatabase(name);
        const bool inUse = e.isBusy() || e.nativeCode() == QLatin1String("55P03");
        if (e.isOutcomeUnknown())
            throw db::DbError(QStringLiteral("The connection to %1 was lost as the restore was being committed, and "
                                             "the server did not tell within %2 seconds whether it was. Once the "
                                             "server answers, please look whether the Backup is in place (the books "
                                             "check, the last documents) and restore it again if it is not.")
                                  .arg(db::serverNamed(setting))
                                  .arg(db::kOutcomeWaitMs / 1000));
        // The restore's session ended (the server restarted, its
        // administrator ended it, the network went): the server undid it.
        if (e.isConnectionLost())
            throw db::DbError(QStringLiteral("The connection to %1 was lost during the restore: the server undid it, "
                                             "and the database has been left as it was. Please check that the server "
                                             "answers, and then restore the Backup again.")
                                  .arg(db::serverNamed(setting)),
                              e.nativeCode(), false, false, true);
        throw db::DbError(inUse ? inUseDescription() + QStringLiteral(". The database has been left as it was.")
                                : QStringLiteral("The Backup could not be restored; the database has been left as "
                                                 "it was.\n\n%1")
                                      .arg(toldOfTheBackup(e.description())));
    }
    QSqlDatabase::removeDatabase(name);
    // Brought up to today's schema as it opens, telling on meanwhile (it
    // may wait for a table that another workstation holds), its figure
    // moving on towards the end.
    QElapsedTimer reopening;
    reopening.start();
    const db::TellingWhileOpening opening([&] {
        tell(RestoreStep::PuttingInPlace, 0.99 + 0.009 * (1 - std::exp(-double(reopening.elapsed()) / 3000)));
    });
    db::openMainConnection(setting);
    return RestoreResult::Restored;
}

} // namespace masters::servercopy
