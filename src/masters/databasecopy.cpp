#include "masters/databasecopy.h"
#include "masters/servercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/schema.h"

namespace masters {

namespace {

QString currentDatabasePath()
{
    const QString p = db::mainConnectionPath();
    return p.isEmpty() ? db::databasePath() : p;
}

// Opens MainConnection again when something left it closed; never throws.
void reopenQuietly(const QString &path)
{
    if (db::isMainConnectionOpen())
        return;
    try {
        db::openMainConnection(path);
    } catch (const db::DbError &) {
    }
}

// Puts the connection back on the database file whatever way the restore ends.
struct ReopenOnExit {
    QString path;
    ~ReopenOnExit() { reopenQuietly(path); }
};

void removeIfThere(const QString &file)
{
    if (QFileInfo::exists(file))
        QFile::remove(file);
}

} // namespace

QString DatabaseCopy::backupFileName()
{
    return db::isServerSetting(currentDatabasePath()) ? QStringLiteral("backpharma.pgdump")
                                                      : QStringLiteral("backpharma.db");
}

QString DatabaseCopy::backupPath(const QString &folder) { return QDir(folder).filePath(backupFileName()); }

namespace {

// Puts the complete new backup in place of an existing one.
void putInPlace(const QString &partial, const QString &target)
{
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        removeIfThere(partial);
        throw db::DbError(QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(target)));
    }
    if (!QFile::rename(partial, target)) {
        removeIfThere(partial);
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(target)));
    }
}

} // namespace

void DatabaseCopy::backup(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw db::DbError(QStringLiteral("Path not found: '%1'").arg(QDir::toNativeSeparators(folder)));
    const QString setting = currentDatabasePath();
    reopenQuietly(setting);
    const QString target = backupPath(folder);
    const QString partial = target + QStringLiteral(".partial");
    removeIfThere(partial);
    try {
        if (db::isServerSetting(setting)) {
            servercopy::backup(setting, partial);
        } else {
            // The database writes the copy itself, as one consistent snapshot.
            QSqlQuery q = db::exec(QStringLiteral("VACUUM INTO ?"), {partial});
            q.finish();
        }
    } catch (const db::DbError &e) {
        removeIfThere(partial);
        if (!db::isServerSetting(setting))
            throw;
        throw db::DbError(QFileInfo::exists(target)
                              ? QStringLiteral("%1\n\nThe Backup was not made; the earlier Backup in the Folder has "
                                               "been kept as it was.")
                                    .arg(e.description())
                              : QStringLiteral("%1\n\nThe Backup was not made.").arg(e.description()));
    }
    // An existing backup is replaced only once the new copy is complete.
    putInPlace(partial, target);
}

QString notOurs(const QString &reason)
{
    return QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). Please verify").arg(reason);
}

QString madeByNewerProgram()
{
    return QStringLiteral("The Backup in the Folder was made by a newer version of the program. Please verify");
}

namespace {

// Empty when the file begins as a database file does.
QString checkHeader(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    if (f.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("the file is not a database");
    return {};
}

using Progress = DatabaseCopy::RestoreProgress;
using Step = DatabaseCopy::RestoreStep;

// The restore's steps in thousandths of the whole: [from, to) of each (the
// integrity check reads every row and index entry: most of the time).
struct StepSpan {
    Step step;
    int from, to;
};
constexpr StepSpan kSpans[] = {{Step::Copying, 0, 150},
                               {Step::CheckingDefinitions, 150, 200},
                               {Step::CheckingData, 200, 950},
                               {Step::PuttingInPlace, 950, 1000}};
// On a server the dump is read through first, then its rows are loaded.
constexpr StepSpan kServerSpans[] = {{Step::Copying, 0, 0},
                                     {Step::CheckingDefinitions, 0, 10},
                                     {Step::CheckingData, 10, 250},
                                     {Step::PuttingInPlace, 250, 1000}};

// Tells progress how far step is (fraction 0..1 of it); never backwards.
class ProgressFeed {
public:
    explicit ProgressFeed(Progress progress, const StepSpan *spans = kSpans)
        : m_progress(std::move(progress)), m_spans(spans)
    {
    }
    void tell(Step step, double fraction)
    {
        if (!m_progress)
            return;
        const StepSpan &span = m_spans[int(step)];
        const int permille = span.from + int(std::lround(qBound(0.0, fraction, 1.0) * (span.to - span.from)));
        if (permille <= m_last && step == m_step && m_told)
            return;
        m_told = true;
        m_step = step;
        m_last = qMax(m_last, permille);
        m_progress(step, m_last);
    }

private:
    Progress m_progress;
    const StepSpan *m_spans;
    Step m_step = Step::Copying;
    int m_last = 0;
    bool m_told = false;
};

// The integrity check tells how far it is through SQLite's progress handler:
// every kOpsPerCall virtual-machine steps, of about kCallsPerPage per page
// of the file (measured on the ten-year database). The estimate runs
// linearly to 80 % and then approaches the end without reaching it.
constexpr int kOpsPerCall = 10000;
constexpr double kCallsPerPage = 0.083;

struct IntegrityProgress {
    ProgressFeed *feed;
    double expectedCalls;
    double calls = 0;
    static int onStep(void *self)
    {
        auto *p = static_cast<IntegrityProgress *>(self);
        p->calls += 1;
        const double e = p->expectedCalls, c = p->calls;
        const double f = c < 0.8 * e ? c / e : 1 - 0.2 * std::exp(-(c - 0.8 * e) / (0.2 * e));
        p->feed->tell(Step::CheckingData, f);
        return 0;
    }
};

QString checkIntegrity(const QSqlDatabase &d, ProgressFeed &feed)
{
    feed.tell(Step::CheckingData, 0);
    sqlite3 *handle = db::sqliteHandle(d);
    IntegrityProgress counter{&feed, 1};
    if (handle) {
        QSqlQuery pages(d);
        if (pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next())
            counter.expectedCalls = qMax(1.0, pages.value(0).toDouble() * kCallsPerPage);
        sqlite3_progress_handler(handle, kOpsPerCall, &IntegrityProgress::onStep, &counter);
    }
    QString reason;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
            reason = QStringLiteral("the database cannot be checked");
        else if (q.value(0).toString() != QLatin1String("ok"))
            reason = QStringLiteral("the database is damaged");
    }
    if (handle)
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    feed.tell(Step::CheckingData, 1);
    return reason;
}

// Every table of the schema is there.
QString checkTables(const QSqlDatabase &d)
{
    QSet<QString> present;
    QSqlQuery q(d);
    // A file whose list of definitions cannot be read is damaged.
    if (!q.exec(QStringLiteral("select name from main.sqlite_master where type = 'table'")))
        return QStringLiteral("the database is damaged");
    while (q.next())
        present.insert(q.value(0).toString().toLower());
    QStringList missing;
    for (const QString &t : db::tableNames())
        if (!present.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("the database has no table %1").arg(missing.join(QStringLiteral(", ")));
    return {};
}

// Nothing in the file but the system's own definitions: a trigger would
// run inside every later save, an index of its own can refuse every second
// receipt of a customer, a view with another body prints other figures,
// and a table of its own has no place in the pharmacy's data. (Files made
// by earlier versions still hold the tables, columns and indexes that only
// the report tree read; those are the system's too.)
QString checkObjects(const QSqlDatabase &d)
{
    try {
        return db::schemaDifference(d);
    } catch (const db::DbError &) {
        return QStringLiteral("the database cannot be checked");
    }
}

// Runs check on a connection of its own to file and closes it again.
template <class Check> QString onConnection(const QString &file, Check check)
{
    QString reason;
    const QString name = QStringLiteral("masters-restore-check");
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        if (!d.open()) {
            reason = QStringLiteral("the file cannot be opened as a database");
        } else {
            try {
                reason = check(d);
            } catch (...) {
                d.close();
                d = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw;
            }
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

struct CopyCheck {
    QString reason;     // empty when the copy is a sound database of ours
    bool newer = false; // made by a newer program
    bool taken() const { return reason.isEmpty() && !newer; }
};

// What SQLite reads beside a database file: its write-ahead log, or the
// journal of a write it did not finish (rolled back on the first reading).
// The log's index (-shm) is never copied: SQLite builds it anew from the log.
const char *const kReadBeside[] = {"-wal", "-journal"};
// Everything SQLite may make beside a copy while it works on it.
const char *const kMadeBeside[] = {"-wal", "-journal", "-shm"};

// Removes whatever SQLite made beside the copy.
void removeBeside(const QString &copy)
{
    for (const char *suffix : kMadeBeside)
        removeIfThere(copy + QLatin1String(suffix));
}

// Removes the copy and whatever SQLite made beside it.
void removeCopy(const QString &copy)
{
    removeIfThere(copy);
    removeBeside(copy);
}

// Copies source, with its log or journal, to copy (same suffixes), telling
// how far it is; throws DbError when a file cannot be copied.
void copyWithLog(const QString &source, const QString &copy, ProgressFeed &feed)
{
    QList<QPair<QString, QString>> files{{source, copy}};
    qint64 total = QFileInfo(source).size();
    for (const char *suffix : kReadBeside) {
        const QFileInfo beside(source + QLatin1String(suffix));
        if (beside.isFile()) {
            files.append({beside.filePath(), copy + QLatin1String(suffix)});
            total += beside.size();
        }
    }
    qint64 done = 0;
    feed.tell(Step::Copying, 0);
    for (const auto &[from, to] : files) {
        QFile in(from);
        QFile out(to);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(from)));
        QByteArray chunk(4 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(chunk.data(), chunk.size());
            if (n < 0 || (n > 0 && out.write(chunk.constData(), n) != n))
                throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(from)));
            if (n == 0)
                break;
            done += n;
            feed.tell(Step::Copying, total > 0 ? double(done) / double(total) : 1.0);
        }
        if (!out.flush())
            throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(from)));
    }
    feed.tell(Step::Copying, 1);
}

// Copies the database file source, with its log, to copy and checks the
// copy, never the source itself: a database file, every table of the schema
// there, not made by a newer program, nothing in it but the system's own
// definitions, before and after it is brought up to today's schema, and only
// then (it reads every row) a sound file. The copy is left as one file in the rollback journal's
// mode, holding what its log held. A copy that is not taken is removed again.
CopyCheck checkedCopy(const QString &source, const QString &copy, ProgressFeed &feed)
{
    CopyCheck c;
    removeCopy(copy);
    c.reason = checkHeader(source);
    if (!c.reason.isEmpty())
        return c;
    try {
        copyWithLog(source, copy, feed);
        c.reason = onConnection(copy, [&c, &feed](QSqlDatabase &d) {
            feed.tell(Step::CheckingDefinitions, 0);
            // Reading the copy takes in its log (or rolls its journal back);
            // the log is then written into the copy and removed.
            {
                QSqlQuery mode(d);
                if (!mode.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !mode.next()) {
                    const QString unreadable = checkTables(d);
                    return unreadable.isEmpty() ? QStringLiteral("the database cannot be checked") : unreadable;
                }
                if (mode.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
                    return QStringLiteral("the database cannot be checked");
            }
            QString r = checkTables(d);
            if (!r.isEmpty())
                return r;
            if (db::schemaVersion(d) > db::kSchemaVersion) {
                c.newer = true;
                return QString();
            }
            // Only the system's own definitions (an earlier version's
            // included) are brought up to date, and what that makes of them
            // is checked again.
            r = checkObjects(d);
            if (!r.isEmpty())
                return r;
            try {
                db::upgradeSchema(d);
            } catch (const db::DbError &e) {
                return e.description();
            }
            r = checkObjects(d);
            if (!r.isEmpty())
                return r;
            feed.tell(Step::CheckingDefinitions, 1);
            return checkIntegrity(d, feed);
        });
    } catch (...) {
        removeCopy(copy);
        throw;
    }
    if (c.taken())
        removeBeside(copy); // closed in the rollback journal's mode: the copy is the one file
    else
        removeCopy(copy);
    return c;
}

// While a restore works on its copy, a stop of the program (SIGTERM,
// SIGINT, SIGHUP, with their ordinary effect of ending it) removes the copy
// and ends the program as the signal would have. While the copy is being
// put in place the stop waits until the database file is whole again. The
// paths are kept as bytes, for the handler.
class StopRemovesCopy {
public:
    explicit StopRemovesCopy(const QString &copy)
    {
        int i = 0;
        QStringList paths{copy};
        for (const char *suffix : kMadeBeside)
            paths << copy + QLatin1String(suffix);
        for (const QString &p : paths) {
            const QByteArray bytes = QFile::encodeName(p);
            if (bytes.size() < kPathBytes)
                std::memcpy(s_paths[i++], bytes.constData(), size_t(bytes.size()) + 1);
        }
        s_count = i;
        s_putting = 0;
        s_pending = 0;
        for (int n = 0; n < kSignals; ++n) {
            struct sigaction now {};
            sigaction(kSignal[n], nullptr, &s_before[n]);
            // A signal the program ignores (started with nohup) stops nothing.
            s_armed[n] = s_before[n].sa_handler == SIG_DFL;
            if (!s_armed[n])
                continue;
            now.sa_handler = &StopRemovesCopy::onStop;
            sigemptyset(&now.sa_mask);
            for (int sig : kSignal)
                sigaddset(&now.sa_mask, sig);
            sigaction(kSignal[n], &now, nullptr);
        }
    }
    ~StopRemovesCopy()
    {
        for (int n = 0; n < kSignals; ++n)
            if (s_armed[n])
                sigaction(kSignal[n], &s_before[n], nullptr);
        s_count = 0;
        if (s_pending)
            std::raise(s_pending);
    }
    // The database file is being replaced: a stop waits until finishPutting().
    void startPutting() { s_putting = 1; }
    void finishPutting()
    {
        s_putting = 0;
        if (const int sig = s_pending)
            onStop(sig);
    }
    StopRemovesCopy(const StopRemovesCopy &) = delete;
    StopRemovesCopy &operator=(const StopRemovesCopy &) = delete;

private:
    static constexpr int kSignals = 3;
    static constexpr int kSignal[kSignals] = {SIGTERM, SIGINT, SIGHUP};
    static constexpr int kPathBytes = 4096;

    static void onStop(int sig)
    {
        if (s_putting) {
            s_pending = sig;
            return;
        }
        for (int i = 0; i < s_count; ++i)
            ::unlink(s_paths[i]);
        for (int n = 0; n < kSignals; ++n)
            if (kSignal[n] == sig)
                sigaction(sig, &s_before[n], nullptr);
        std::raise(sig);
    }

    static inline char s_paths[1 + std::size(kMadeBeside)][kPathBytes];
    static inline volatile std::sig_atomic_t s_count = 0;
    static inline volatile std::sig_atomic_t s_putting = 0;
    static inline volatile std::sig_atomic_t s_pending = 0;
    static inline struct sigaction s_before[kSignals];
    static inline bool s_armed[kSignals] = {};
};

QString restoringCopyOf(const QString &dbPath) { return dbPath + QStringLiteral(".restoring"); }

// A restore of the database file holds this lock on the database's folder
// from before its copy is made until the copy is in place, so that one
// workstation's restore never meets another's, and a program starting
// meanwhile leaves the copy alone. (flock: SQLite's own locks never use it.)
// A folder that cannot be opened for the lock is not locked.
class RestoreUnderWay {
public:
    explicit RestoreUnderWay(const QString &dbPath)
    {
        m_fd = ::open(QFile::encodeName(QFileInfo(dbPath).absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_elsewhere = errno == EWOULDBLOCK;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RestoreUnderWay()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RestoreUnderWay(const RestoreUnderWay &) = delete;
    RestoreUnderWay &operator=(const RestoreUnderWay &) = delete;
    // Another program is restoring the database now.
    bool elsewhere() const { return m_elsewhere; }

private:
    int m_fd = -1;
    bool m_elsewhere = false;
};

} // namespace

QString DatabaseCopy::validateDump(const QString &file) { return servercopy::validate(currentDatabasePath(), file); }

QString DatabaseCopy::validate(const QString &file)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("the file cannot be checked");
    ProgressFeed silent{Progress()};
    const CopyCheck c = checkedCopy(file, scratch.filePath(QStringLiteral("check.db")), silent);
    return c.newer ? QStringLiteral("it was made by a newer version of the program") : c.reason;
}

void DatabaseCopy::removeLeftovers()
{
    try {
        const QString dbPath = db::databasePath();
        if (db::isServerSetting(dbPath))
            return;
        const RestoreUnderWay restoring(dbPath);
        if (!restoring.elsewhere())
            removeCopy(restoringCopyOf(dbPath));
    } catch (const db::DbError &) {
        // The program's start names what is wrong with its settings.
    }
}

DatabaseCopy::RestoreResult DatabaseCopy::restore(const QString &folder, const RestoreProgress &progress)
{
    const QString dbPath = currentDatabasePath();
    ReopenOnExit reopen{dbPath};
    const QString source = backupPath(folder);
    if (db::isServerSetting(dbPath)) {
        ProgressFeed feed(progress, kServerSpans);
        feed.tell(Step::CheckingDefinitions, 0);
        const RestoreResult r =
            servercopy::restore(dbPath, source, [&feed](Step step, double share) { feed.tell(step, share); });
        feed.tell(Step::PuttingInPlace, 1);
        return r;
    }
    ProgressFeed feed(progress);
    if (!QFileInfo(source).isFile())
        return RestoreResult::NoBackup;
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath())
        throw db::DbError(QStringLiteral("The Backup is the database itself. Please verify"));

    // The copy is made beside the database, so that putting it in place is
    // a rename; it is checked and brought up to today's schema first.
    const QString incoming = restoringCopyOf(dbPath);
    const QString aside = dbPath + QStringLiteral(".previous");
    const RestoreUnderWay restoring(dbPath);
    if (restoring.elsewhere())
        throw db::DbError(QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela"));
    StopRemovesCopy stop(incoming);
    const CopyCheck c = checkedCopy(source, incoming, feed);
    if (c.newer)
        throw db::DbError(madeByNewerProgram());
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    feed.tell(Step::PuttingInPlace, 0);
    db::closeMainConnection();
    if (QFileInfo::exists(dbPath + QStringLiteral("-journal"))) {
        // Another workstation is in the middle of a write.
        removeCopy(incoming);
        throw db::DbError(QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela"));
    }
    removeIfThere(aside);
    stop.startPutting();
    if (!QFile::rename(dbPath, aside)) {
        stop.finishPutting();
        removeCopy(incoming);
        throw db::DbError(QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(dbPath)));
    }
    if (!QFile::rename(incoming, dbPath)) {
        QFile::rename(aside, dbPath);
        stop.finishPutting();
        removeCopy(incoming);
        throw db::DbError(QStringLiteral("Could not replace '%1'").arg(QDir::toNativeSeparators(dbPath)));
    }
    try {
        db::openMainConnection(dbPath);
    } catch (const db::DbError &) {
        db::closeMainConnection();
        QFile::remove(dbPath);
        QFile::rename(aside, dbPath);
        stop.finishPutting();
        throw;
    }
    QFile::remove(aside);
    stop.finishPutting();
    feed.tell(Step::PuttingInPlace, 1);
    return RestoreResult::Restored;
}

} // namespace masters
