#include "masters/databasecopy.h"
#include "masters/servercopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlError>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <csignal>
#include <future>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"
#include "data/descriptor.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/madefolder.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "data/programfile.h"
#include "data/sqlitefile.h"
#include "data/textutil.h"

namespace masters {

namespace {

// The database the program works on: for a file, its name in the
// database's folder, as the program opened it. A link there is never
// resolved again: a restore works in that folder alone, on the file the
// program opened (DatabaseInFolder).
QString currentDatabasePath()
{
    const QString p = db::mainConnectionPath().isEmpty() ? db::databasePath() : db::mainConnectionPath();
    if (db::isServerSetting(p))
        return p;
    return QFileInfo(p).absoluteFilePath();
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

// The chosen folder's backup, reached by the rule for every file: the
// folder that holds it is one no other account may write. Throws db::DbError
// naming the folder refused, or the folder that is not there.
db::ReachedPath reachBackup(const QString &folder, db::PathUse use)
{
    if (folder.isEmpty())
        throw db::DbError(QStringLiteral("Path not found: '%1'").arg(QDir::toNativeSeparators(folder)));
    db::ReachedPath r = db::reachPath(DatabaseCopy::backupPath(folder), QStringLiteral("Backup"), use,
                                      db::otherFolderWay());
    if (!r.refusal.isEmpty())
        throw db::DbError(r.refusal);
    if (!r.reached())
        throw db::DbError(QStringLiteral("Path not found: '%1'").arg(QDir::toNativeSeparators(folder)));
    return r;
}

// The Backup reached (it is there, a plain file) held to the database
// file's rule: the account's own, which no other account may write (one
// that may could plant its own rows in the books, an administrator's
// password hash among them). Throws db::DbError with the refusal, which
// gives the same command as the database's; returns what is said once of
// a Backup that others may read, or nothing.
QString ownBackup(const db::ReachedPath &backup)
{
    const QString file = QDir::toNativeSeparators(backup.path());
    // The name itself, never what a link put there since the walk leads to.
    const db::Descriptor opened(::openat(backup.folder.get(), backup.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (opened.get() < 0 || ::fstat(opened.get(), &st) != 0 || st.st_dev != backup.st.st_dev
        || st.st_ino != backup.st.st_ino)
        throw db::DbError(QStringLiteral("The Backup %1 changed while it was checked, so it has not been restored, "
                                         "and nothing has been changed. Please try again.")
                              .arg(file));
    const QString what = QStringLiteral("Backup");
    if (const QString refusal = db::notOwnFileRefusal(st, opened.get(), what, file,
                                                      QStringLiteral("it has not been restored, and nothing has been "
                                                                     "changed"));
        !refusal.isEmpty())
        throw db::DbError(refusal);
    return db::readableByOthersNote(st, opened.get(), what, file);
}

// The start of the name a Backup's copy is written under in its folder
// (six random letters follow it).
QByteArray partialPrefix(const db::ReachedPath &target) { return target.name + ".partial-"; }

// Removes the copies that Backups killed while they wrote left in the
// folder: any under a copy's name that is a plain file no Backup under way
// holds its lock on.
void removeUnfinishedCopies(const db::ReachedPath &target)
{
    const QString prefix = QFile::decodeName(partialPrefix(target));
    for (const QByteArray &listed : db::namesIn(target.folder.get())) {
        const QString name = QFile::decodeName(listed);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QByteArray entry = QFile::encodeName(name);
        const db::Descriptor left(
            ::openat(target.folder.get(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (left.get() >= 0 && ::fstat(left.get(), &st) == 0 && S_ISREG(st.st_mode)
            && ::flock(left.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(target.folder.get(), entry.constData(), 0);
    }
}

// The database writes the copy itself, as one consistent snapshot, into the
// empty file made for it: its pages as they are, read under one read lock
// of the program's connection (SQLite's online backup in one step), never
// rebuilt row by row and index by index as a VACUUM INTO builds them. The
// copy is written without a journal (it is no database until it is renamed
// into place) and synced once when whole. Throws db::DbError as a statement
// that failed.
void copyPages(const QString &partial)
{
    sqlite3 *from = db::sqliteHandle(db::conn());
    sqlite3 *to = nullptr;
    const auto closeCopy = qScopeGuard([&to] { sqlite3_close_v2(to); });
    const auto failed = [&](int rc) {
        const QString what = to ? QString::fromUtf8(sqlite3_errmsg(to)) : QString::fromUtf8(sqlite3_errstr(rc));
        return db::DbError(what, QString::number(rc));
    };
    if (!from)
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(partial)));
    int rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &to, SQLITE_OPEN_READWRITE, db::filelayer::name());
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(to, "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw failed(rc);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw failed(sqlite3_errcode(to));
    rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw failed(rc);
    if (finished != SQLITE_OK)
        throw failed(finished);
}

} // namespace

// A dump that failed while its Folder had less than this left had no room
// to go on.
constexpr qint64 kNoRoomLeft = 64 * 1024;

void DatabaseCopy::backup(const QString &folder)
{
    const db::ReachedPath target = reachBackup(folder, db::PathUse::Replace);
    if (target.exists && S_ISDIR(target.st.st_mode))
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(target.path())));
    const QString setting = currentDatabasePath();
    reopenQuietly(setting);
    // The copy is written under a new name of its own in the chosen folder,
    // and an earlier backup is replaced only once it is complete, by a
    // rename inside that folder. The copy is locked while it is written, so
    // that another Backup into the folder leaves it alone.
    removeUnfinishedCopies(target);
    QByteArray partialName;
    const db::Descriptor writing(db::makeNewFile(target.folder.get(), partialPrefix(target), &partialName));
    if (writing.get() < 0)
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(target.path())));
    ::flock(writing.get(), LOCK_EX | LOCK_NB);
    const QString partial = QDir(target.folderPath).filePath(QFile::decodeName(partialName));
    const auto removePartial = [&] { ::unlinkat(target.folder.get(), partialName.constData(), 0); };
    // What the copy of a file takes: the database's pages in use; of a dump
    // (whose size is known only once it is written), more than it had
    // written when its disk had no room left.
    qint64 needed = -1;
    try {
        if (db::isServerSetting(setting)) {
            servercopy::backup(setting, partial);
        } else {
            needed = db::scalar(QStringLiteral("select page_count * page_size from pragma_page_count, pragma_page_size"))
                         .toLongLong();
            copyPages(partial);
        }
    } catch (const db::DbError &e) {
        const bool dump = db::isServerSetting(setting);
        if (dump) {
            // The dump had the room it wrote and what was left beside it.
            struct stat written;
            const qint64 left = db::freeSpace(target.folderPath);
            if (::fstat(writing.get(), &written) == 0 && left >= 0 && left < kNoRoomLeft)
                needed = qint64(written.st_blocks) * 512 + left + 1;
        }
        removePartial();
        // A copy that failed in a Folder without room for it is told so,
        // with the room it needs.
        const qint64 free = db::freeSpace(target.folderPath);
        if (needed > 0 && free >= 0 && free < needed) {
            const QStringList sizes = util::byteSizes({needed, free});
            throw db::DbError(
                QStringLiteral("There is not enough free space in the Folder %1 for the Backup%5 (%2 needed, %3 "
                               "free), so the Backup was not made%4. Please make room on its disk, or choose another "
                               "Folder, then run the Backup again.")
                    .arg(QDir::toNativeSeparators(target.folderPath),
                         dump ? QStringLiteral("more than ") + sizes.first() : sizes.first(), sizes.last(),
                         target.exists
                             ? QStringLiteral("; the earlier Backup in the Folder has been kept as it was")
                             : QString(),
                         dump ? QStringLiteral(" of ") + db::serverNamed(setting) : QString()));
        }
        if (!dump)
            throw;
        // The Backup file is named: the server's kinds of error name the
        // server, and not where the Backup was to go.
        const QString file = QDir::toNativeSeparators(target.path());
        throw db::DbError(target.exists
                              ? QStringLiteral("%1\n\nThe Backup was not made; the earlier Backup in the Folder has "
                                               "been kept as it was (%2).")
                                    .arg(e.description(), file)
                              : QStringLiteral("%1\n\nThe Backup was not made (%2).").arg(e.description(), file));
    }
    if (::renameat(target.folder.get(), partialName.constData(), target.folder.get(), target.name.constData()) != 0) {
        removePartial();
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(target.path())));
    }
    if (db::isServerSetting(setting))
        db::noteBackupMade(setting, target.path());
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
// On a server the dump is read through first (about a twentieth of the
// ten-year restore), then its rows are loaded and the indexes built.
constexpr StepSpan kServerSpans[] = {{Step::Copying, 0, 0},
                                     {Step::CheckingDefinitions, 0, 10},
                                     {Step::CheckingData, 10, 80},
                                     {Step::PuttingInPlace, 80, 1000}};

// Tells progress how far step is (fraction 0..1 of it); never backwards.
// A figure that has not moved is told again once a tenth of a second has
// passed since the last, so that a window showing it keeps painting.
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
        if (permille <= m_last && step == m_step && m_told && m_sinceTold.elapsed() < kAgainMs)
            return;
        m_told = true;
        m_sinceTold.start();
        m_step = step;
        m_last = qMax(m_last, permille);
        m_progress(step, m_last);
    }

private:
    static constexpr qint64 kAgainMs = 100;
    Progress m_progress;
    const StepSpan *m_spans;
    Step m_step = Step::Copying;
    int m_last = 0;
    bool m_told = false;
    QElapsedTimer m_sinceTold;
};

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
    // A file of an earlier version gets the tables added since when it is
    // brought up to date.
    QStringList later;
    try {
        if (db::schemaVersion(d) < db::kSchemaVersion)
            later = db::tablesAddedByUpgrade();
    } catch (const db::DbError &) {
        return QStringLiteral("the database is damaged");
    }
    QStringList missing;
    for (const QString &t : db::tableNames())
        if (!present.contains(t.toLower()) && !later.contains(t))
            missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("the database has no table %1").arg(util::firstFew(missing));
    return {};
}

// A check's reading that failed: a refusal of the file layer is thrown on
// (it names the file and what to do), any other failure is the reason given.
QString unlessRefused(const db::DbError &e, const QString &reason)
{
    if (e.isRefusal())
        throw e;
    return reason;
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
    } catch (const db::DbError &e) {
        return unlessRefused(e, QStringLiteral("the database cannot be checked"));
    }
}

// Runs check on a connection of its own to file and closes it again. What
// the program's file layer refused meanwhile (a journal that another
// program put beside the copy, a file there that is not a plain file) is
// thrown as a DbError that names it: the copy is not taken.
template <class Check>
QString onConnection(const QString &file, Check check, const QString &name = QStringLiteral("masters-restore-check"),
                     const QString &options = QString())
{
    QString reason;
    db::filelayer::forgetRefusal();
    {
        QSqlDatabase d = db::addFileConnection(name);
        d.setDatabaseName(file);
        d.setConnectOptions(options);
        try {
            if (!d.open())
                reason = QStringLiteral("the file cannot be opened as a database");
            else
                reason = check(d);
            if (const QString refusal = db::filelayer::takeRefusal(); !refusal.isEmpty())
                throw db::DbError(refusal);
        } catch (...) {
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

// The integrity check of a copy, shared among threads. SQLite's check of
// the whole file is one reading on one connection, and most of it is the
// check of every index entry against its row: a seek into each index for
// each row (on ten years, 18 million seeks into the sale lines' six
// indexes alone), with the pages read again and again through a cache of
// two megabytes. Here the copy's own connection runs the quick check
// (every page of the file and the free list, each table's and index's
// tree, each row's values and their constraints), and connections of their
// own check the indexes against the rows, each part on its own:
// - each table is read once, in its own tree (never through an index that
//   holds the columns read), every value of each row held to what the
//   program writes into its column (below) and, for a table whose indexes
//   are all plain (named columns in ascending order, compared as they are
//   or without regard to case, no condition), summing for each index the
//   keyed hashes of what its entry for each row would be (its columns'
//   values and the row id);
// - each index of such a table is read once in its own order, summing the
//   hashes of its entries, counting them, and checking that each entry
//   follows the one before it (and, for a unique index, holds another key
//   where its values are all there). Equal counts and sums say the index
//   holds exactly the entries of the rows: the hash is keyed anew for each
//   check (libsodium's SipHash), so no file can be made whose wrong entries
//   sum alike;
// - any other table's indexes are checked by SQLite's whole check of the
//   table.
// The rows and entries are stepped through in the program's own code, each
// value read once; the file is read through memory mapped from it.
constexpr qint64 kCheckCacheAtMostKb = 1 << 20;
constexpr qint64 kMappedAtMost = qint64(1) << 40;
constexpr int kOpsPerCall = 10000;

struct IndexPlan {
    QString name;
    QStringList columns;  // quoted
    QList<int> read;      // each column's place in the reading of the table's rows
    QList<bool> nocase;   // each column's comparison, then the row id's
    bool unique = false;
};

struct TablePlan {
    QString name;
    QList<IndexPlan> indexes;
    bool plain = true;
    double rows = 1;
    // Every value of the kind the program writes into its column (its
    // storage class, a finite number, a text no longer than the program
    // writes there): a text or a fraction in a bill number is taken by
    // every check of SQLite's, and leaves the bill window offering a number
    // that is already taken; a medicine's name of a hundred megabytes holds
    // up every search. SQLite's own tables are not held to them.
    std::optional<db::ValueRules> values;
    QStringList read; // the columns the reading of the rows reads after the row id, quoted
};

// One part of the check: the rows of a table (index -1) whose row ids lie
// from `from` to `to`, one of its indexes, or SQLite's whole check of the
// table (index -2). A large table's rows are read in several parts, each
// on its own connection.
struct CheckPart {
    int table;
    int index;
    double weight;
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 to = std::numeric_limits<qint64>::max();
};
constexpr double kRowsPerPart = 500000;

// What a part read: the entries counted, their hashes' sum (one for each
// index, for the rows of a table), and whether they came in order.
struct Tally {
    qint64 count = -1;
    QList<quint64> sums;
    bool ordered = true;
    QString reason; // SQLite's whole check's, or a reading that failed
    std::optional<db::ForeignValue> foreign; // the first value out of place
};

QList<TablePlan> planCheck(const QSqlDatabase &d)
{
    QList<TablePlan> tables;
    const auto rowsOf = [&d](const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery q(d);
        q.prepare(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec())
            throw db::DbError(q.lastError(), d);
        return q;
    };
    QSqlQuery t = rowsOf(QStringLiteral("select name from main.sqlite_master where type = 'table'"));
    while (t.next())
        tables.append({t.value(0).toString(), {}, true, 1, std::nullopt, {}});
    t.finish();
    for (TablePlan &table : tables) {
        QSqlQuery rows = rowsOf(QStringLiteral("select max(rowid) from main.%1").arg(db::quotedName(table.name)));
        if (rows.next())
            table.rows = qMax(1.0, rows.value(0).toDouble());
        rows.finish();
        if (!table.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) {
            table.values.emplace(d, table.name);
            table.read = table.values->columns();
        }
        QSqlQuery list = rowsOf(QStringLiteral("select name, \"unique\", partial from pragma_index_list(?, 'main')"), {table.name});
        while (list.next()) {
            IndexPlan index{list.value(0).toString(), {}, {}, {}, list.value(1).toBool()};
            table.plain = table.plain && !list.value(2).toBool();
            QSqlQuery keys = rowsOf(QStringLiteral("select cid, name, \"desc\", upper(coll) from pragma_index_xinfo(?, 'main') "
                                                   "where key = 1 order by seqno"),
                                    {index.name});
            while (keys.next()) {
                const QString coll = keys.value(3).toString();
                table.plain = table.plain && keys.value(0).toInt() >= 0 && !keys.value(2).toBool()
                              && (coll == QLatin1String("BINARY") || coll == QLatin1String("NOCASE"));
                const QString column = db::quotedName(keys.value(1).toString());
                index.columns << column;
                index.nocase << (coll == QLatin1String("NOCASE"));
                if (!table.read.contains(column))
                    table.read << column;
                index.read << 1 + int(table.read.indexOf(column));
            }
            index.nocase << false;
            table.plain = table.plain && !index.columns.isEmpty();
            table.indexes << index;
        }
    }
    return tables;
}

QList<CheckPart> partsOf(const QList<TablePlan> &tables)
{
    QList<CheckPart> parts;
    for (int t = 0; t < tables.size(); ++t) {
        const TablePlan &table = tables.at(t);
        const double n = table.rows, indexes = double(table.indexes.size());
        const bool sums = table.plain && !table.indexes.isEmpty();
        if (table.values || sums) {
            // The row ids up to the largest, in as many even ranges.
            const int pieces = int(std::ceil(n / kRowsPerPart));
            const double weight = n / pieces * (1 + double(table.read.size()) / 8 + (sums ? indexes / 2 : 0));
            const qint64 step = qint64(std::ceil(n / pieces));
            for (int i = 0; i < pieces; ++i) {
                CheckPart part{t, -1, weight};
                if (i > 0)
                    part.from = i * step + 1;
                if (i < pieces - 1)
                    part.to = (i + 1) * step;
                parts.append(part);
            }
        }
        if (table.indexes.isEmpty())
            continue;
        if (!table.plain) {
            parts.append({t, -2, n * indexes * 6});
            continue;
        }
        for (int i = 0; i < table.indexes.size(); ++i)
            parts.append({t, i, n});
    }
    std::sort(parts.begin(), parts.end(), [](const CheckPart &a, const CheckPart &b) { return a.weight > b.weight; });
    return parts;
}

// A value as an entry holds it: a whole figure as a whole number, however
// it was read (a column of figures stores one so); a text's or bytes'
// bytes as the statement holds them until its next step, or as kept.
struct Value {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
    std::string kept; // the bytes, for a value that outlives its row

    void read(sqlite3_value *v)
    {
        type = sqlite3_value_type(v);
        if (type == SQLITE_INTEGER) {
            integer = sqlite3_value_int64(v);
        } else if (type == SQLITE_FLOAT) {
            real = sqlite3_value_double(v);
            if (real == std::floor(real) && std::fabs(real) < 9.2e18) {
                type = SQLITE_INTEGER;
                integer = qint64(real);
            }
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            bytes = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                        : static_cast<const char *>(sqlite3_value_blob(v));
            size = sqlite3_value_bytes(v);
        }
    }
    // The bytes kept past the statement's next step.
    void keep()
    {
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            kept.assign(bytes ? bytes : "", size_t(size));
            bytes = kept.data();
        }
    }
};

// Adds a value to the bytes of an entry.
void appendValue(std::string &entry, const Value &v)
{
    entry += char(v.type);
    if (v.type == SQLITE_INTEGER)
        entry.append(reinterpret_cast<const char *>(&v.integer), sizeof v.integer);
    else if (v.type == SQLITE_FLOAT)
        entry.append(reinterpret_cast<const char *>(&v.real), sizeof v.real);
    else if (v.type != SQLITE_NULL) {
        const quint32 n = quint32(v.size);
        entry.append(reinterpret_cast<const char *>(&n), sizeof n);
        if (v.size > 0)
            entry.append(v.bytes, size_t(v.size));
    }
}

// The keyed hash of an entry's bytes.
quint64 entryHash(const std::string &entry, const unsigned char *key)
{
    quint64 h = 0;
    crypto_shorthash(reinterpret_cast<unsigned char *>(&h), reinterpret_cast<const unsigned char *>(entry.data()),
                     quint64(entry.size()), key);
    return h;
}

// How two values of a column compare in an index (SQLite's order: no value,
// figures, texts, bytes; texts as they are or without regard to case).
int compareValues(const Value &a, const Value &b, bool nocase)
{
    const auto rank = [](int type) { return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 1; };
    if (rank(a.type) != rank(b.type))
        return rank(a.type) < rank(b.type) ? -1 : 1;
    switch (rank(a.type)) {
    case 0:
        return 0;
    case 1: {
        const long double x = a.type == SQLITE_INTEGER ? (long double)a.integer : (long double)a.real;
        const long double y = b.type == SQLITE_INTEGER ? (long double)b.integer : (long double)b.real;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: {
        const int n = std::min(a.size, b.size);
        int r = n == 0                         ? 0
                : nocase && a.type == SQLITE_TEXT ? sqlite3_strnicmp(a.bytes, b.bytes, n)
                                                  : std::memcmp(a.bytes, b.bytes, size_t(n));
        if (r == 0)
            r = a.size - b.size;
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    }
}

// Whether a reading failed on a damaged file.
bool damaged(const QSqlError &e)
{
    const int primary = e.nativeErrorCode().toInt() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A statement of a part, stepped in the program's own code.
class PartStatement {
public:
    PartStatement(sqlite3 *handle, const QString &sql)
    {
        if (handle)
            m_rc = sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &m_s, nullptr);
    }
    ~PartStatement() { sqlite3_finalize(m_s); }
    PartStatement(const PartStatement &) = delete;
    PartStatement &operator=(const PartStatement &) = delete;
    sqlite3_stmt *get() const { return m_s; }
    // The next row; false at the end or when the reading failed (reason()).
    bool next()
    {
        if (!m_s || m_rc != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(m_s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_rc = rc;
        return false;
    }
    // Why the reading failed; empty when it did not.
    QString reason() const
    {
        if (m_s && m_rc == SQLITE_OK)
            return {};
        const int primary = m_rc & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? QStringLiteral("the database is damaged")
                                                                     : QStringLiteral("the database cannot be checked");
    }

private:
    sqlite3_stmt *m_s = nullptr;
    int m_rc = SQLITE_ERROR;
};

// Reads a table's rows once: each row's values held to their columns'
// rules, and for each index the sum of the hashes of the entries the rows
// call for (when the table's indexes are plain).
Tally readRows(const QSqlDatabase &c, const TablePlan &table, const CheckPart &part, const unsigned char *key)
{
    Tally tally;
    const bool sums = table.plain && !table.indexes.isEmpty();
    // The table's own tree, never an index that holds what is read.
    PartStatement s(db::sqliteHandle(c),
                    QStringLiteral("select %1 from main.%2 not indexed where rowid between %3 and %4")
                        .arg((QStringList{QStringLiteral("rowid")} + table.read).join(QStringLiteral(", ")),
                             db::quotedName(table.name))
                        .arg(part.from)
                        .arg(part.to));
    const int n = int(table.read.size()) + 1;
    std::vector<sqlite3_value *> values(static_cast<size_t>(n));
    std::vector<Value> row(static_cast<size_t>(n));
    QList<quint64> indexSums(sums ? table.indexes.size() : 0, 0);
    std::string entry;
    qint64 count = 0, foreignRow = 0;
    int foreignTest = -1;
    while (s.next()) {
        ++count;
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = sqlite3_column_value(s.get(), i);
        if (foreignTest < 0 && table.values) {
            foreignTest = table.values->broken(values.data() + 1);
            if (foreignTest >= 0)
                foreignRow = sqlite3_value_int64(values[0]);
        }
        if (!sums)
            continue;
        for (int i = 0; i < n; ++i)
            row[size_t(i)].read(values[size_t(i)]);
        for (int i = 0; i < table.indexes.size(); ++i) {
            entry.clear();
            for (const int at : table.indexes.at(i).read)
                appendValue(entry, row[size_t(at)]);
            appendValue(entry, row[0]);
            indexSums[i] += entryHash(entry, key);
        }
    }
    tally.reason = s.reason();
    if (!tally.reason.isEmpty())
        return tally;
    tally.count = count;
    tally.sums = indexSums;
    if (foreignTest >= 0) {
        try {
            tally.foreign = table.values->foreign(c, foreignRow, foreignTest);
        } catch (const db::DbError &e) {
            tally.reason = unlessRefused(e, QStringLiteral("the database cannot be checked"));
        }
    }
    return tally;
}

// Reads an index once in its own order: its entries counted, their hashes
// summed, each checked to follow the one before.
Tally readIndex(const QSqlDatabase &c, const TablePlan &table, const IndexPlan &index, const unsigned char *key)
{
    Tally tally;
    PartStatement s(db::sqliteHandle(c), QStringLiteral("select %1, rowid from main.%2 indexed by %3")
                                              .arg(index.columns.join(QStringLiteral(", ")), db::quotedName(table.name),
                                                   db::quotedName(index.name)));
    const int n = int(index.columns.size()) + 1;
    // This entry's values and the one's before, in turn.
    std::vector<Value> entries[2] = {std::vector<Value>(size_t(n)), std::vector<Value>(size_t(n))};
    std::string entry;
    quint64 sum = 0;
    qint64 count = 0;
    while (s.next()) {
        std::vector<Value> &now = entries[count % 2];
        const std::vector<Value> &last = entries[(count + 1) % 2];
        entry.clear();
        for (int i = 0; i < n; ++i) {
            now[size_t(i)].read(sqlite3_column_value(s.get(), i));
            appendValue(entry, now[size_t(i)]);
        }
        sum += entryHash(entry, key);
        if (count > 0 && tally.ordered) {
            // The key's columns first, the row id last: each entry after the one before.
            int order = 0, keyOrder = 0;
            bool keyWhole = true;
            for (int i = 0; i < n && order == 0; ++i) {
                order = compareValues(last[size_t(i)], now[size_t(i)], index.nocase.at(i));
                if (i < n - 1) {
                    keyOrder = order;
                    keyWhole = keyWhole && now[size_t(i)].type != SQLITE_NULL;
                }
            }
            if (order >= 0 || (index.unique && keyOrder == 0 && keyWhole))
                tally.ordered = false;
        }
        for (Value &v : now)
            v.keep();
        ++count;
    }
    tally.reason = s.reason();
    if (tally.reason.isEmpty()) {
        tally.count = count;
        tally.sums = {sum};
    }
    return tally;
}

// Runs part on c.
Tally runPart(const QSqlDatabase &c, const QList<TablePlan> &tables, const CheckPart &part, const unsigned char *key)
{
    const TablePlan &table = tables.at(part.table);
    if (part.index == -1)
        return readRows(c, table, part, key);
    if (part.index >= 0)
        return readIndex(c, table, table.indexes.at(part.index), key);
    Tally tally;
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("PRAGMA main.integrity_check(%1)").arg(db::quotedName(table.name))) || !q.next())
        tally.reason = damaged(q.lastError()) ? QStringLiteral("the database is damaged")
                                              : QStringLiteral("the database cannot be checked");
    else if (q.value(0).toString() != QLatin1String("ok"))
        tally.reason = QStringLiteral("the database is damaged");
    return tally;
}

// Empty when the parts found nothing: every index of a plain table holds
// the entries of its rows, in order, and every value is of its column's
// kind; else the reason, a damaged file's before the values'.
QString compareEntries(const QList<CheckPart> &parts, const QList<Tally> &tallies)
{
    const QString damage = QStringLiteral("the database is damaged");
    for (const bool damaged : {true, false})
        for (int p = 0; p < parts.size(); ++p)
            if (!tallies.at(p).reason.isEmpty() && (tallies.at(p).reason == damage) == damaged)
                return tallies.at(p).reason;
    // Each table's rows, from all their parts.
    QMap<int, Tally> rows;
    for (int p = 0; p < parts.size(); ++p) {
        if (parts.at(p).index != -1)
            continue;
        Tally &sum = rows[parts.at(p).table];
        const Tally &part = tallies.at(p);
        sum.count = qMax<qint64>(sum.count, 0) + part.count;
        sum.sums.resize(part.sums.size(), 0);
        for (int i = 0; i < part.sums.size(); ++i)
            sum.sums[i] += part.sums.at(i);
    }
    for (int p = 0; p < parts.size(); ++p) {
        if (parts.at(p).index < 0)
            continue;
        if (!tallies.at(p).ordered)
            return QStringLiteral("the database is damaged");
        const auto read = rows.constFind(parts.at(p).table);
        const Tally &index = tallies.at(p);
        if (read == rows.cend() || read->count != index.count || index.sums.size() != 1
            || read->sums.value(parts.at(p).index) != index.sums.first())
            return QStringLiteral("the database is damaged");
    }
    // Then the first value out of place, of the first table by name.
    const db::ForeignValue *first = nullptr;
    for (const Tally &t : tallies)
        if (t.foreign
            && (!first || t.foreign->table < first->table || (t.foreign->table == first->table && t.foreign->row < first->row)))
            first = &*t.foreign;
    if (first)
        return QStringLiteral("the row %1 of the table %2 holds %3 in its column %4, where the program keeps %5")
            .arg(first->row)
            .arg(first->table, first->found, first->column, first->expected);
    return {};
}

// The connection reads the file through memory mapped from it, and keeps
// the pages it reads otherwise, up to the file's size or its share of a
// gigabyte among the check's connections.
void readMapped(const QSqlDatabase &d, const QString &file, int connections)
{
    const qint64 bytes = QFileInfo(file).size();
    const qint64 kb = qBound<qint64>(2048, bytes / 1024, kCheckCacheAtMostKb / connections);
    QSqlQuery q(d);
    q.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kb));
    q.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(qMin(bytes, kMappedAtMost)));
}

QString checkIntegrity(const QSqlDatabase &d, const QString &copy, ProgressFeed &feed)
{
    feed.tell(Step::CheckingData, 0);
    QList<TablePlan> tables;
    try {
        tables = planCheck(d);
    } catch (const db::DbError &) {
        // A file whose tables and indexes cannot be listed is checked whole,
        // as SQLite checks it, which tells its damage.
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("PRAGMA main.integrity_check")) || !q.next())
            return QStringLiteral("the database cannot be checked");
        return q.value(0).toString() == QLatin1String("ok") ? QStringLiteral("the database cannot be checked")
                                                            : QStringLiteral("the database is damaged");
    }
    const QList<CheckPart> parts = partsOf(tables);
    unsigned char key[crypto_shorthash_KEYBYTES];
    crypto_shorthash_keygen(key);
    double total = 0;
    for (const CheckPart &p : parts)
        total += p.weight;
    QList<Tally> tallies(parts.size());
    // The parts, taken in turn by the threads.
    const int threads = qBound(1, QThread::idealThreadCount() - 1, 7);
    std::atomic<int> nextPart{0};
    std::atomic<bool> failed{false};
    QMutex lock;
    double done = 0;
    std::exception_ptr thrown;
    const auto worker = [&](int n) {
        try {
            onConnection(
                copy,
                [&](QSqlDatabase &c) {
                    readMapped(c, copy, threads + 1);
                    for (int i = nextPart++; i < parts.size() && !failed; i = nextPart++) {
                        Tally t = runPart(c, tables, parts.at(i), key);
                        const QMutexLocker held(&lock);
                        done += parts.at(i).weight;
                        if (!t.reason.isEmpty())
                            failed = true;
                        tallies[i] = std::move(t);
                    }
                    return QString();
                },
                QStringLiteral("masters-restore-integrity-%1").arg(n), QStringLiteral("QSQLITE_OPEN_READONLY"));
        } catch (...) {
            const QMutexLocker held(&lock);
            if (!thrown)
                thrown = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::future<void>> running;
    for (int n = 0; n < threads; ++n)
        running.push_back(std::async(std::launch::async, worker, n));
    const auto tell = [&] {
        const QMutexLocker held(&lock);
        feed.tell(Step::CheckingData, total > 0 ? done / total : 0.0);
    };
    // The window is told meanwhile, every so many steps of SQLite's program.
    std::function<void()> telling = tell;
    sqlite3 *handle = db::sqliteHandle(d);
    if (handle)
        sqlite3_progress_handler(handle, kOpsPerCall,
                                 [](void *f) {
                                     (*static_cast<std::function<void()> *>(f))();
                                     return 0;
                                 },
                                 &telling);
    QString reason;
    {
        readMapped(d, copy, threads + 1);
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("PRAGMA main.quick_check")) || !q.next())
            reason = QStringLiteral("the database cannot be checked");
        else if (q.value(0).toString() != QLatin1String("ok"))
            reason = QStringLiteral("the database is damaged");
    }
    if (handle)
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (!reason.isEmpty())
        failed = true;
    for (std::future<void> &f : running) {
        while (f.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            tell();
    }
    if (thrown)
        std::rethrow_exception(thrown);
    if (reason.isEmpty())
        reason = compareEntries(parts, tallies);
    feed.tell(Step::CheckingData, 1);
    return reason;
}

struct CopyCheck {
    QString reason;     // empty when the copy is a sound database of ours
    bool newer = false; // made by a newer program
    QString message;    // a refusal shown as it stands (the backup is to be made again)
    DatabaseCopy::LiveFile live = DatabaseCopy::LiveFile::Copied;
    bool taken() const
    {
        return reason.isEmpty() && !newer && message.isEmpty() && live == DatabaseCopy::LiveFile::Copied;
    }
};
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

// What of a backup is copied: the database's pages (as many as its header
// says it holds, and as its log may add), and its write-ahead log. A backup
// that the program wrote is one file; the log of one that another program
// left in write-ahead-log mode is taken in, as SQLite reads the backup. A
// journal is never taken: SQLite would roll it back into the copy and then
// delete the file it names as its super-journal; nor a log that could not
// be the database's (an index -shm is never copied: SQLite builds it anew).
struct CopyPlan {
    qint64 databaseBytes = 0;
    qint64 logBytes = -1; // -1: no log
    QString message;      // the refusal when the backup is not to be copied
};

// A log larger than this beyond its database's own size is not its log.
constexpr qint64 kLogAllowance = 64 << 20;

} // namespace

bool DatabaseCopy::ownFileBeside(const QString &source, const QString &name)
{
    struct stat folder, st;
    if (::lstat(QFile::encodeName(QFileInfo(source).absolutePath()).constData(), &folder) != 0
        || ::lstat(QFile::encodeName(name).constData(), &st) != 0)
        return false;
    return !(folder.st_mode & S_ISVTX) || !(folder.st_mode & (S_IWGRP | S_IWOTH)) || db::trustedOwner(st.st_uid);
}

namespace {

CopyPlan planCopy(const QString &source)
{
    CopyPlan plan;
    const QString journal = source + QStringLiteral("-journal");
    const QFileInfo journalInfo(journal);
    if (DatabaseCopy::ownFileBeside(source, journal)) {
        plan.message = QStringLiteral("The Backup in the Folder comes with the journal %1 of a write that was not "
                                      "finished, which a Backup made by the program never has; it has not been used. "
                                      "Please make the Backup again")
                           .arg(QDir::toNativeSeparators(journalInfo.absoluteFilePath()));
        return plan;
    }
    const qint64 fileBytes = QFileInfo(source).size();
    const db::FileHeader header = db::readFileHeader(source);
    const qint64 declared = header.declaredPages > 0 ? qMin(fileBytes, header.declaredBytes()) : fileBytes;
    const QFileInfo log(source + QStringLiteral("-wal"));
    if (DatabaseCopy::ownFileBeside(source, log.filePath())) {
        if (!log.isFile() || log.size() > declared + qMax(declared, kLogAllowance)) {
            const QStringList sizes = util::byteSizes({log.isFile() ? log.size() : 0, declared});
            plan.message = QStringLiteral("The Backup in the Folder comes with %1 (%2), which cannot be the "
                                          "write-ahead log of its database of %3; it has not been used. Please make "
                                          "the Backup again")
                               .arg(QDir::toNativeSeparators(log.absoluteFilePath()), sizes.first(), sizes.last());
            return plan;
        }
        plan.logBytes = log.size();
    }
    // Pages beyond the header's count that the log gives come from the log.
    plan.databaseBytes = header.declaredPages > 0 ? qMin(fileBytes, declared + qMax<qint64>(plan.logBytes, 0)) : fileBytes;
    return plan;
}

// Copies what the plan takes of source to copy (the log with the same
// suffix), telling how far it is, in pieces of this many bytes; throws
// DbError when a file cannot be copied.
constexpr qint64 kCopyPiece = 4 << 20;
void copyWithLog(const QString &source, const CopyPlan &plan, const QString &copy, ProgressFeed &feed)
{
    struct Part {
        QString from, to;
        qint64 bytes;
    };
    QList<Part> files{{source, copy, plan.databaseBytes}};
    if (plan.logBytes >= 0)
        files.append({source + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), plan.logBytes});
    qint64 total = 0;
    for (const Part &p : files)
        total += p.bytes;
    // The copy's folder lies in the folder the copy is made for (the
    // database's): a disk without room for it is named as that folder.
    const QString folder = QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
    const auto freeBytes = [&folder] { return db::freeSpace(folder); };
    const auto noRoom = [&folder, &freeBytes, total] {
        const qint64 free = freeBytes();
        const QStringList sizes = util::byteSizes(free >= 0 ? QList<qint64>{total, free} : QList<qint64>{total});
        return db::DbError(
            QStringLiteral("There is not enough free space in the folder %1 for the copy of the Backup (%2 "
                           "needed%3), so nothing has been restored, and nothing has been changed. Please make room "
                           "on its disk, then run the Restore again")
                .arg(QDir::toNativeSeparators(folder), sizes.first(),
                     free >= 0 ? QStringLiteral(", %1 free").arg(sizes.last()) : QString()));
    };
    if (const qint64 free = freeBytes(); free >= 0 && free < total)
        throw noRoom();
    const auto failed = [&](const Part &p, qint64 left) {
        const int code = errno;
        const qint64 free = freeBytes();
        if (code == ENOSPC || (free >= 0 && free < left))
            return noRoom();
        return db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(p.from)));
    };
    qint64 done = 0;
    feed.tell(Step::Copying, 0);
    for (const Part &p : files) {
        QFile in(p.from);
        QFile out;
        // A new file, made without following a link.
        const int made = ::open(QFile::encodeName(p.to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (made >= 0 && !out.open(made, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
            ::close(made);
        if (!in.open(QIODevice::ReadOnly) || !out.isOpen())
            throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(p.from)));
        // The file system copies the bytes itself where it can, never
        // through the program; otherwise they are read and written here.
        bool inSystem = true;
        QByteArray chunk;
        for (qint64 left = p.bytes; left > 0;) {
            const qint64 piece = qMin<qint64>(kCopyPiece, left);
            qint64 n = -1;
            if (inSystem) {
                n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(piece), 0);
                if (n < 0 && left == p.bytes
                    && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
                    inSystem = false;
                    continue;
                }
                if (n < 0)
                    throw failed(p, left);
            } else {
                chunk.resize(kCopyPiece);
                n = in.read(chunk.data(), piece);
                if (n < 0)
                    throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(p.from)));
                if (n > 0 && out.write(chunk.constData(), n) != n)
                    throw failed(p, left);
            }
            if (n == 0)
                break;
            left -= n;
            done += n;
            feed.tell(Step::Copying, total > 0 ? double(done) / double(total) : 1.0);
        }
        if (!out.flush())
            throw failed(p, 1);
    }
    feed.tell(Step::Copying, 1);
}

// A database file that a program may be saving into is read through
// SQLite's online backup. Each step reads a share of its pages under the
// file's read lock, which a save waits for as it waits for another
// workstation's reading; a save that comes in between two steps starts the
// reading again from the first page (SQLite sees the file changed), so
// that what is read in the end is one state of the file. After a few such
// starts the reading keeps the read lock from step to step until it ends,
// when by the pace of the steps so far it ends within four seconds (the
// program's saves wait five for a busy file).
constexpr int kLiveStepPages = 256;
constexpr int kLiveBusyWaitMs = 5000;
constexpr int kLiveStartsBeforeHolding = 2;
constexpr qint64 kLiveHoldAtMostMs = 4000;
// A file that gives no page for this long (another program keeps its
// write lock), or whose reading starts again this often without the read
// lock being kept, is in use: no one state of it can be read.
constexpr qint64 kLiveInUseAfterMs = 15000;
constexpr int kLiveStartsAtMost = 8;
// A journal beside the file that no program holds the write lock for
// over this long is a save cut short (a save under way holds the lock
// from before its journal is made until after it is gone).
constexpr qint64 kLiveJournalWatchMs = 1000;

struct SqliteConnection {
    sqlite3 *handle = nullptr;
    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection() { sqlite3_close_v2(handle); }
};

// Whether a program holds the write lock of the file open on handle (seen
// only for programs on this machine, as SQLite sees them).
bool writeLockHeld(sqlite3 *handle)
{
    sqlite3_file *f = nullptr;
    int held = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods
        || f->pMethods->xCheckReservedLock(f, &held) != SQLITE_OK)
        return false;
    return held != 0;
}

// How often the file open on handle has been seen changed by others.
unsigned dataVersion(sqlite3 *handle)
{
    unsigned version = 0;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

// Reads one state of source into copy (a new file of the account's alone,
// made without following a link), telling how far it is. Copied with
// reason empty when it was read, or the reason a damaged file gives;
// JournalLeft or InUse otherwise. Throws db::DbError for a refusal of the
// file layer and for a copy that cannot be written.
DatabaseCopy::LiveFile copyLive(const QString &source, const QString &copy, ProgressFeed &feed, QString *reason)
{
    using Live = DatabaseCopy::LiveFile;
    const auto couldNotCopy = [&] {
        return db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(source)));
    };
    const int made =
        ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0)
        throw couldNotCopy();
    ::close(made);
    feed.tell(Step::Copying, 0);
    db::filelayer::forgetRefusal();
    // Both on the program's file layer, as every connection of the program.
    SqliteConnection from, to;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.handle, SQLITE_OPEN_READONLY,
                        db::filelayer::name())
        != SQLITE_OK) {
        if (const QString refusal = db::filelayer::takeRefusal(); !refusal.isEmpty())
            throw db::DbError(refusal);
        *reason = QStringLiteral("the file cannot be opened as a database");
        return Live::Copied;
    }
    sqlite3_busy_timeout(from.handle, kLiveBusyWaitMs);
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &to.handle, SQLITE_OPEN_READWRITE, db::filelayer::name())
            != SQLITE_OK
        || sqlite3_exec(to.handle, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr)
               != SQLITE_OK)
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(copy)));

    const QString journal = source + QStringLiteral("-journal");
    QElapsedTimer watched;
    watched.start();
    while (DatabaseCopy::ownFileBeside(source, journal) && !writeLockHeld(from.handle)) {
        if (watched.elapsed() >= kLiveJournalWatchMs)
            return Live::JournalLeft;
        QThread::msleep(20);
    }

    sqlite3_backup *backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
    if (!backup)
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(copy)));
    bool holding = false;
    const auto finish = qScopeGuard([&] {
        if (backup)
            sqlite3_backup_finish(backup);
        if (holding)
            sqlite3_exec(from.handle, "COMMIT", nullptr, nullptr, nullptr);
    });
    QElapsedTimer sinceRead, pass;
    sinceRead.start();
    pass.start();
    int starts = 0;
    unsigned version = dataVersion(from.handle);
    for (;;) {
        const int rc = sqlite3_backup_step(backup, kLiveStepPages);
        const int total = sqlite3_backup_pagecount(backup);
        const int done = total - sqlite3_backup_remaining(backup);
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        if (rc == SQLITE_OK) {
            sinceRead.start();
            if (const unsigned now = dataVersion(from.handle); now != version) {
                version = now;
                ++starts;
                pass.start();
            }
            feed.tell(Step::Copying, total > 0 ? double(done) / double(total) : 0.0);
            if (holding || starts < kLiveStartsBeforeHolding)
                continue;
            const double msPerPage = double(pass.elapsed()) / double(std::max(1, done));
            if (msPerPage * total <= double(kLiveHoldAtMostMs)) {
                // The read lock kept from here to the end (a save that came
                // in meanwhile starts the reading once more, the last time).
                holding = sqlite3_exec(from.handle, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                       nullptr)
                          == SQLITE_OK;
                if (!holding)
                    sqlite3_exec(from.handle, "ROLLBACK", nullptr, nullptr, nullptr);
            } else if (starts > kLiveStartsAtMost) {
                return Live::InUse;
            }
            continue;
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            // SQLite has waited as a save waits already.
            if (sinceRead.elapsed() >= kLiveInUseAfterMs)
                return Live::InUse;
            QThread::msleep(10);
            continue;
        }
        if (const QString refusal = db::filelayer::takeRefusal(); !refusal.isEmpty())
            throw db::DbError(refusal);
        // A journal beside a file that no program is writing any more: a
        // connection that only reads may not roll it back.
        if (primary == SQLITE_READONLY)
            return Live::JournalLeft;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            *reason = QStringLiteral("the database is damaged");
            return Live::Copied;
        }
        throw couldNotCopy();
    }
    const int rc = sqlite3_backup_finish(backup);
    backup = nullptr;
    if (rc != SQLITE_OK)
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(copy)));
    feed.tell(Step::Copying, 1);
    return Live::Copied;
}

// SQLite's own tables beside the system's: its statistics steer how every
// statement is run (a forged row turns a customer's invoice lines from a
// look-up into a reading of every line), and the program gathers none, so
// they are dropped. The numbering that AUTOINCREMENT keeps (sqlite_sequence)
// holds only the system's tables, each at or above its table's largest row
// id; otherwise it is built again so. Empty, or why the copy is not taken.
QString resetBookkeeping(QSqlDatabase &d)
{
    try {
        db::Transaction tx(d);
        QStringList tables, statistics;
        QString sequence;
        {
            QSqlQuery q = db::exec(QStringLiteral("select name, sql from main.sqlite_master where type = 'table'"), {}, d);
            while (q.next()) {
                const QString name = q.value(0).toString();
                if (name.startsWith(QLatin1String("sqlite_stat"), Qt::CaseInsensitive))
                    statistics << name;
                else if (name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0)
                    sequence = q.value(1).toString();
                else
                    tables << name;
            }
        }
        for (const QString &name : statistics)
            db::exec(QStringLiteral("drop table main.%1").arg(db::quotedName(name)), {}, d);
        if (!sequence.isNull()) {
            if (sequence != QLatin1String("CREATE TABLE sqlite_sequence(name,seq)"))
                return QStringLiteral("the table sqlite_sequence is not SQLite's own");
            // What each table of the system's numbering should hold: at
            // least its largest row id.
            QMap<QString, qint64> sound;
            bool anew = false;
            QSqlQuery q = db::exec(QStringLiteral("select name, seq, typeof(name), typeof(seq) from main.sqlite_sequence"),
                                   {}, d);
            while (q.next()) {
                const QString name = q.value(0).toString();
                if (q.value(2).toString() != QLatin1String("text") || !tables.contains(name) || sound.contains(name)) {
                    anew = true;
                    continue;
                }
                const qint64 largest =
                    db::scalar(QStringLiteral("select coalesce(max(rowid), 0) from main.%1").arg(db::quotedName(name)), {}, d).toLongLong();
                const bool whole = q.value(3).toString() == QLatin1String("integer");
                if (!whole || q.value(1).toLongLong() < largest)
                    anew = true;
                sound.insert(name, whole ? qMax(largest, q.value(1).toLongLong()) : largest);
            }
            q.finish();
            if (anew) {
                db::exec(QStringLiteral("delete from main.sqlite_sequence"), {}, d);
                for (auto it = sound.cbegin(); it != sound.cend(); ++it)
                    db::exec(QStringLiteral("insert into main.sqlite_sequence (name, seq) values (?, ?)"),
                             {it.key(), it.value()}, d);
            }
        }
        tx.commit();
    } catch (const db::DbError &e) {
        return unlessRefused(e, QStringLiteral("the database cannot be checked"));
    }
    return {};
}

// The copy that a restore puts in place of the database written to the
// disk while it is checked (the database it replaces is then removed, and
// SQLite syncs only what it writes into the copy itself), piece by piece,
// so that a copy not taken is let go without waiting for the disk;
// finish() syncs what is left.
class CopyOnDisk {
public:
    explicit CopyOnDisk(const QString &file)
        : m_fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return;
        // A file system that cannot write a piece of a file leaves it all to finish().
        m_written = std::async(std::launch::async, [this, size = qint64(st.st_size)] {
            for (qint64 from = 0; from < size && !m_stop; from += kPiece)
                if (::sync_file_range(m_fd, from, kPiece,
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
                    != 0)
                    return;
        });
    }
    ~CopyOnDisk()
    {
        m_stop = true;
        if (m_written.valid())
            m_written.wait();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CopyOnDisk(const CopyOnDisk &) = delete;
    CopyOnDisk &operator=(const CopyOnDisk &) = delete;
    // False when the copy could not be written to the disk.
    bool finish()
    {
        if (m_written.valid())
            m_written.wait();
        return m_fd >= 0 && ::fsync(m_fd) == 0;
    }

private:
    static constexpr qint64 kPiece = 32 << 20;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::future<void> m_written;
};

// Copies the database file source, with its log, to copy and checks the
// copy, never the source itself: a database file without a journal, in
// UTF-8, every table of the schema there, not made by a newer program,
// nothing in it but the system's own definitions, before and after it is
// brought up to today's schema, and only then (they read every row) a
// sound file holding values of its columns' storage classes. The copy is
// left as one file in the rollback journal's mode, holding what its log
// held, without SQLite's statistics and with nothing after its pages. A
// copy that is not taken is removed again; with durable, a copy taken is
// on the disk (CopyOnDisk).
CopyCheck checkedCopy(const QString &source, const QString &copy, ProgressFeed &feed, bool live = false,
                      bool durable = false)
{
    CopyCheck c;
    removeCopy(copy);
    c.reason = checkHeader(source);
    if (!c.reason.isEmpty())
        return c;
    // A file in write-ahead-log mode, or with a journal beside it that is
    // not its own, is copied as a Backup is.
    if (live) {
        const QString journal = source + QStringLiteral("-journal");
        struct stat st;
        live = !db::readFileHeader(source).writeAheadLog
               && (::lstat(QFile::encodeName(journal).constData(), &st) != 0
                   || DatabaseCopy::ownFileBeside(source, journal));
    }
    const CopyPlan plan = live ? CopyPlan{} : planCopy(source);
    if (!plan.message.isEmpty()) {
        c.message = plan.message;
        return c;
    }
    qint64 pagesBytes = 0;
    std::optional<CopyOnDisk> onDisk;
    try {
        if (live) {
            c.live = copyLive(source, copy, feed, &c.reason);
            if (!c.taken()) {
                removeCopy(copy);
                return c;
            }
        } else {
            copyWithLog(source, plan, copy, feed);
            if (durable)
                onDisk.emplace(copy);
        }
        c.reason = onConnection(copy, [&c, &feed, &pagesBytes, &copy](QSqlDatabase &d) {
            feed.tell(Step::CheckingDefinitions, 0);
            // Reading the copy takes in its log; the log is then written
            // into the copy and removed.
            {
                QSqlQuery mode(d);
                if (!mode.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !mode.next()) {
                    const QString unreadable = checkTables(d);
                    return unreadable.isEmpty() ? QStringLiteral("the database cannot be checked") : unreadable;
                }
                if (mode.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
                    return QStringLiteral("the database cannot be checked");
            }
            // The program's files keep their text in UTF-8; every name of
            // a file in another reads differently to the checks below.
            {
                QSqlQuery encoding(d);
                if (encoding.exec(QStringLiteral("PRAGMA encoding")) && encoding.next()
                    && encoding.value(0).toString() != QLatin1String("UTF-8"))
                    return QStringLiteral("its text is kept in the encoding %1, where the program's databases keep UTF-8")
                        .arg(encoding.value(0).toString());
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
                // A damaged Backup is the Backup's fault, told as the
                // integrity check tells it (the database's own damage is
                // told otherwise, with the Backup to restore).
                const int primary = e.nativeCode().toInt() & 0xff;
                if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
                    return QStringLiteral("the database is damaged");
                return unlessRefused(e, e.description());
            }
            r = checkObjects(d);
            if (!r.isEmpty())
                return r;
            feed.tell(Step::CheckingDefinitions, 1);
            r = checkIntegrity(d, copy, feed);
            if (!r.isEmpty())
                return r;
            r = resetBookkeeping(d);
            if (!r.isEmpty())
                return r;
            // What the file holds beyond its pages is not put in place.
            QSqlQuery pages(d);
            if (!pages.exec(QStringLiteral("select page_count * page_size from pragma_page_count, pragma_page_size"))
                || !pages.next())
                return QStringLiteral("the database cannot be checked");
            pagesBytes = pages.value(0).toLongLong();
            return QString();
        });
    } catch (const db::DbError &e) {
        removeCopy(copy);
        // A file beside the copy that came from beside the user's own file
        // (its log) is told by that file, never by the copy's name, gone by
        // then.
        const auto shown = [](const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); };
        QString told = e.description();
        for (const char *suffix : kMadeBeside) {
            const QString from = source + QLatin1String(suffix);
            struct stat st;
            if (::lstat(QFile::encodeName(from).constData(), &st) == 0)
                told.replace(shown(copy + QLatin1String(suffix)), shown(from));
        }
        if (told == e.description())
            throw;
        // The database it lies beside is then the user's file too.
        throw db::DbError(told.replace(shown(copy), shown(source)), e.nativeCode());
    } catch (...) {
        removeCopy(copy);
        throw;
    }
    if (c.taken()) {
        removeBeside(copy); // closed in the rollback journal's mode: the copy is the one file
        QFile copied(copy);
        if (pagesBytes <= 0 || (copied.size() > pagesBytes && !copied.resize(pagesBytes))
            || (onDisk && !onDisk->finish())) {
            removeCopy(copy);
            throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(copy)));
        }
    } else {
        removeCopy(copy);
    }
    return c;
}

// The names a stop of the program removes (StopRemovesCopy): the copy in
// the folder open as fd, and the folder, named name in its folder open as
// parentFd.
struct CopyFolderNames {
    int fd;
    QByteArray copy;
    int parentFd;
    QByteArray name;
};

// While a restore works on its copy, a stop of the program (SIGTERM,
// SIGINT, SIGHUP, with their ordinary effect of ending it) removes the copy
// and its folder and ends the program as the signal would have. While the
// copy is being put in place the stop waits until the database file is
// whole again. The paths are kept as bytes, for the handler.
class StopRemovesCopy {
public:
    // The copy's folder, made in the database's folder (CopyFolder): the
    // copy and what SQLite makes beside it are removed relative to its
    // descriptor, the folder relative to its folder's.
    explicit StopRemovesCopy(const CopyFolderNames &folder)
    {
        int i = 0;
        QList<QByteArray> names{folder.copy};
        for (const char *suffix : kMadeBeside)
            names << folder.copy + suffix;
        for (const QByteArray &name : names)
            if (name.size() < kNameBytes)
                std::memcpy(s_names[i++], name.constData(), size_t(name.size()) + 1);
        s_count = i;
        s_folderFd = folder.fd;
        s_parentFd = folder.parentFd;
        s_folder[0] = 0;
        if (folder.name.size() < kNameBytes)
            std::memcpy(s_folder, folder.name.constData(), size_t(folder.name.size()) + 1);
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
    static constexpr int kNameBytes = 256;

    static void onStop(int sig)
    {
        if (s_putting) {
            s_pending = sig;
            return;
        }
        for (int i = 0; i < s_count; ++i)
            ::unlinkat(s_folderFd, s_names[i], 0);
        if (s_folder[0])
            ::unlinkat(s_parentFd, s_folder, AT_REMOVEDIR);
        for (int n = 0; n < kSignals; ++n)
            if (kSignal[n] == sig)
                sigaction(sig, &s_before[n], nullptr);
        std::raise(sig);
    }

    static inline char s_names[1 + std::size(kMadeBeside)][kNameBytes];
    static inline char s_folder[kNameBytes];
    static inline int s_folderFd = -1;
    static inline int s_parentFd = -1;
    static inline volatile std::sig_atomic_t s_count = 0;
    static inline volatile std::sig_atomic_t s_putting = 0;
    static inline volatile std::sig_atomic_t s_pending = 0;
    static inline struct sigaction s_before[kSignals];
    static inline bool s_armed[kSignals] = {};
};

// The restore's copy is made in a folder of its own inside the database's
// folder (one that no other account may write: the rule every file of the
// program is reached by), so that putting it in place is one rename, and
// so that a copy that a killed restore left is known by its folder's name
// (the database's name, ".restore-" and six random letters).
QString copyFolderPrefix(const QString &dbPath) { return QFileInfo(dbPath).fileName() + QStringLiteral(".restore-"); }
QString copyName(const QString &dbPath) { return QFileInfo(dbPath).fileName() + QStringLiteral(".restoring"); }

class CopyFolder {
public:
    // The folder made in the database's folder, open as parentFd, relative
    // to it (db::MadeFolder). Throws db::DbError when it cannot be made.
    CopyFolder(const QString &dbPath, int parentFd)
        : m_databaseName(QFile::encodeName(QFileInfo(dbPath).fileName())), m_copyName(QFile::encodeName(copyName(dbPath))),
          m_parent(parentFd),
          m_made(parentFd, QFileInfo(dbPath).absolutePath(), QFile::encodeName(copyFolderPrefix(dbPath)))
    {
        if (!m_made.isValid())
            throw db::DbError(
                QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(QFileInfo(dbPath).absolutePath())));
        m_path = m_made.path();
        m_fd = m_made.descriptor();
    }
    // The folder goes with what it holds (db::MadeFolder).
    ~CopyFolder() = default;
    CopyFolder(const CopyFolder &) = delete;
    CopyFolder &operator=(const CopyFolder &) = delete;

    CopyFolderNames names() const { return {m_fd, m_copyName, m_made.parentDescriptor(), m_made.name()}; }
    QString path() const { return m_path; }
    QString copy() const { return QDir(m_path).filePath(QFile::decodeName(m_copyName)); }

    // Puts the copy in place under the database's name, with one rename, in
    // the database's folder, readable and writable by the account alone
    // (0600), whatever the file it replaces allowed. A file already under
    // the name is never replaced. False when it could not be put there.
    bool putInPlace() const
    {
        const db::Descriptor copy(::openat(m_fd, m_copyName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        ::fchmod(copy.get(), 0600);
        const QByteArray &target = m_databaseName;
        if (::renameat2(m_fd, m_copyName.constData(), m_parent, target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        // A file system without the flag: the name was checked free just before.
        struct stat there;
        return errno == EINVAL && ::fstatat(m_parent, target.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
            && errno == ENOENT && ::renameat(m_fd, m_copyName.constData(), m_parent, target.constData()) == 0;
    }

private:
    QByteArray m_databaseName;
    QByteArray m_copyName;
    int m_parent = -1;
    db::MadeFolder m_made;
    QString m_path;
    int m_fd = -1;
};

// The database file by the rule for every file: its folder open, the file
// itself named in it (links resolved). Throws db::DbError with the refusal.
db::ReachedPath reachDatabase(const QString &dbPath)
{
    db::ReachedPath r = db::reachPath(dbPath, QStringLiteral("database"), db::PathUse::Write, db::serverWay());
    if (!r.refusal.isEmpty())
        throw db::DbError(r.refusal);
    if (!r.reached())
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(QFileInfo(dbPath).absolutePath())));
    return r;
}

// Removes what restores of the running account, killed while they worked,
// left in the database's folder: their copies' folders, and a copy that an
// earlier version made beside the database itself. Only the account's own
// entries go; nothing is followed through a link.
void removeOwnLeftovers(const db::ReachedPath &database)
{
    const QString dbPath = database.path();
    const int folder = database.folder.get();
    const QString prefix = copyFolderPrefix(dbPath);
    const QString earlierCopy = copyName(dbPath);
    QStringList earlier{earlierCopy};
    for (const char *suffix : kMadeBeside)
        earlier << earlierCopy + QLatin1String(suffix);
    for (const QByteArray &listed : db::namesIn(folder)) {
        const QString name = QFile::decodeName(listed);
        const bool copyFolder = name.startsWith(prefix) && name.size() == prefix.size() + 6;
        if (!copyFolder && !earlier.contains(name))
            continue;
        const QByteArray entry = QFile::encodeName(name);
        struct stat st;
        if (::fstatat(folder, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        if (!copyFolder) {
            if (S_ISREG(st.st_mode))
                ::unlinkat(folder, entry.constData(), 0);
            continue;
        }
        // The account's own folder, as it was looked at, with what it holds.
        if (S_ISDIR(st.st_mode))
            db::removeFolderAt(folder, entry, st);
    }
}

// A restore of the database file holds this lock on the database's folder
// from before its copy is made until the copy is in place, so that one
// workstation's restore never meets another's, and a program starting
// meanwhile leaves the copy alone. (flock: SQLite's own locks never use it.)
// A folder that cannot be opened for the lock is not locked.
class RestoreUnderWay {
public:
    // The database's folder, open as folderFd.
    explicit RestoreUnderWay(int folderFd)
    {
        m_fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// The database file the program opened, in its folder: the folder open
// (every name of the restore's is taken in it, never through a link), and
// the file known by its device and inode, as SQLite opened it. A restore
// sets the file aside and puts its copy in place only while the database's
// name still leads to that very file; nothing of it is done beside another.
class DatabaseInFolder {
public:
    // Opens MainConnection first when it is closed. Throws db::DbError when
    // the database cannot be opened, or its folder is refused.
    explicit DatabaseInFolder(const QString &dbPath)
    {
        if (!db::isMainConnectionOpen())
            db::openMainConnection(dbPath);
        db::ReachedPath reached = reachDatabase(dbPath);
        m_path = reached.path();
        m_name = reached.name;
        m_aside = m_name + ".previous";
        m_fd = std::move(reached.folder);
        if (!db::filelayer::openedFile(db::sqliteHandle(db::conn()), &m_opened))
            throw db::DbError(QStringLiteral("The database file that the program has open cannot be known; nothing "
                                             "has been restored. Please close the program and start it again."));
    }
    DatabaseInFolder(const DatabaseInFolder &) = delete;
    DatabaseInFolder &operator=(const DatabaseInFolder &) = delete;

    // The database file itself, links resolved, and its folder, open.
    QString path() const { return m_path; }
    int folder() const { return m_fd.get(); }

    // True when the file at path (links followed) is the database file opened.
    bool isOpenedFile(const QString &path) const
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == m_opened.device
            && st.st_ino == m_opened.inode;
    }

    // Empty when the database's name still leads to the file opened, a
    // plain file itself; otherwise the refusal that says what changed.
    QString changed() const { return changedAt(m_name, m_path); }

    // The journal beside the database, when there is one (of any kind).
    QString journal() const
    {
        struct stat st;
        const QByteArray name = m_name + "-journal";
        return ::fstatat(m_fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? m_path + QStringLiteral("-journal")
                                                                                : QString();
    }

    // Renames the database file opened to its name + ".previous", in its
    // folder; empty when done, else the refusal (nothing then changed).
    QString setAside() const
    {
        if (QString what = changed(); !what.isEmpty())
            return what;
        ::unlinkat(m_fd.get(), m_aside.constData(), 0);
        struct stat there;
        if (::fstatat(m_fd.get(), m_aside.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            const QString aside = QDir::toNativeSeparators(m_path + QStringLiteral(".previous"));
            return QStringLiteral("The Restore sets the database %1 aside as %2 while it puts the Backup in its "
                                  "place, but %2 is %3 that stands in the way. Nothing has been restored, and "
                                  "nothing has been changed. Please move %2 out of the folder, then run the Restore "
                                  "again.")
                .arg(QDir::toNativeSeparators(m_path), aside,
                     S_ISDIR(there.st_mode) ? QStringLiteral("a folder") : QStringLiteral("a file the Restore cannot remove"));
        }
        if (::renameat(m_fd.get(), m_name.constData(), m_fd.get(), m_aside.constData()) != 0)
            return QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(m_path));
        // What the rename took is the file opened, or it goes back.
        if (QString what = changedAt(m_aside, m_path); !what.isEmpty()) {
            ::renameat(m_fd.get(), m_aside.constData(), m_fd.get(), m_name.constData());
            return what;
        }
        return {};
    }
    // Puts the file set aside back under the database's name, in place of
    // whatever is there.
    void putBack() const { ::renameat(m_fd.get(), m_aside.constData(), m_fd.get(), m_name.constData()); }
    // Removes the file set aside.
    void dropAside() const { ::unlinkat(m_fd.get(), m_aside.constData(), 0); }
    // Writes the folder's names as they are now to the disk.
    void syncFolder() const
    {
        const db::Descriptor folder(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
    }

private:
    QString changedAt(const QByteArray &name, const QString &shown) const
    {
        struct stat st;
        QString what;
        const QString database = QDir::toNativeSeparators(shown);
        if (::fstatat(m_fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            what = QStringLiteral("is no longer there");
        } else if (!S_ISREG(st.st_mode)) {
            what = QStringLiteral("is now no plain file");
        } else if (st.st_dev != m_opened.device || st.st_ino != m_opened.inode) {
            what = QStringLiteral("is now another file");
        } else {
            return {};
        }
        return QStringLiteral("The database %1 %2, not the file that the program opened: another program changed "
                              "it. Nothing has been restored, and nothing has been changed. Please make sure that the "
                              "database file itself is there, close the program and start it again, then run the "
                              "Restore again.")
            .arg(database, what);
    }

    QString m_path;
    QByteArray m_name;
    QByteArray m_aside;
    db::Descriptor m_fd;
    db::filelayer::OpenedFile m_opened;
};

} // namespace

QString DatabaseCopy::validateDump(const QString &file) { return servercopy::validate(currentDatabasePath(), file); }

QString DatabaseCopy::validate(const QString &file)
{
    const db::ScratchFolder scratch;
    if (!scratch.refusal().isEmpty())
        return scratch.refusal();
    if (!scratch.isValid())
        return QStringLiteral("the file cannot be checked");
    return copyChecked(file, scratch.filePath(QStringLiteral("check.db")));
}

QString DatabaseCopy::copyChecked(const QString &source, const QString &copy, const RestoreProgress &progress)
{
    ProgressFeed feed{progress};
    const CopyCheck c = checkedCopy(source, copy, feed);
    if (!c.message.isEmpty())
        return c.message;
    return c.newer ? QStringLiteral("it was made by a newer version of the program") : c.reason;
}

DatabaseCopy::LiveFile DatabaseCopy::copyLiveChecked(const QString &source, const QString &copy, QString *reason,
                                                     const RestoreProgress &progress)
{
    ProgressFeed feed{progress};
    const CopyCheck c = checkedCopy(source, copy, feed, true);
    *reason = !c.message.isEmpty() ? c.message
              : c.newer            ? QStringLiteral("it was made by a newer version of the program")
                                   : c.reason;
    return c.live;
}

void DatabaseCopy::removeLeftovers()
{
    try {
        const QString dbPath = db::databasePath();
        if (db::isServerSetting(dbPath))
            return;
        // A database's folder that fails the rule is refused by the start
        // that follows, and nothing in it is touched here.
        const db::ReachedPath database = reachDatabase(dbPath);
        const RestoreUnderWay restoring(database.folder.get());
        if (!restoring.elsewhere())
            removeOwnLeftovers(database);
    } catch (const db::DbError &) {
        // The program's start names what is wrong with its settings.
    }
}

DatabaseCopy::RestoreResult DatabaseCopy::restore(const QString &folder, const RestoreProgress &progress,
                                                  QStringList *rightsDropped, QString *readableNote)
{
    if (rightsDropped)
        rightsDropped->clear();
    if (readableNote)
        readableNote->clear();
    const QString dbPath = currentDatabasePath();
    ReopenOnExit reopen{dbPath};
    // The Backup chosen, reached by the rule for every file: the folder
    // that holds it is one no other account may write.
    const db::ReachedPath backup = reachBackup(folder, db::PathUse::Read);
    const QString source = backup.exists ? backup.path() : backupPath(folder);
    // The Backup itself is held to the database file's rule.
    const QString note = backup.exists && S_ISREG(backup.st.st_mode) ? ownBackup(backup) : QString();
    const auto told = [&](RestoreResult r) {
        if (readableNote && r == RestoreResult::Restored)
            *readableNote = note;
        return r;
    };
    if (db::isServerSetting(dbPath)) {
        ProgressFeed feed(progress, kServerSpans);
        feed.tell(Step::CheckingDefinitions, 0);
        const RestoreResult r =
            servercopy::restore(dbPath, source, [&feed](Step step, double share) { feed.tell(step, share); },
                                rightsDropped);
        feed.tell(Step::PuttingInPlace, 1);
        return told(r);
    }
    ProgressFeed feed(progress);
    if (!backup.exists || !S_ISREG(backup.st.st_mode))
        return RestoreResult::NoBackup;
    // The file the program opened, in the database's folder: the restore
    // works there alone.
    const DatabaseInFolder database(dbPath);
    if (database.isOpenedFile(source))
        throw db::DbError(QStringLiteral("The Backup is the database itself. Please verify"));
    if (const QString what = database.changed(); !what.isEmpty())
        throw db::DbError(what);

    // The copy is made in a folder of the running account's alone inside
    // the database's folder (CopyFolder), so that putting it in place is a
    // rename; it is checked and brought up to today's schema first.
    const RestoreUnderWay restoring(database.folder());
    if (restoring.elsewhere())
        throw db::DbError(QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela"));
    const CopyFolder copyFolder(database.path(), database.folder());
    const QString incoming = copyFolder.copy();
    StopRemovesCopy stop(copyFolder.names());
    const CopyCheck c = checkedCopy(source, incoming, feed, false, true);
    if (!c.message.isEmpty())
        throw db::DbError(c.message);
    if (c.newer)
        throw db::DbError(madeByNewerProgram());
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    feed.tell(Step::PuttingInPlace, 0);
    db::closeMainConnection();
    if (const QString journal = database.journal(); !journal.isEmpty()) {
        // Another workstation in the middle of a write, a write cut short,
        // or a file another program put there.
        throw db::DbError(QStringLiteral("The database %1 has the journal %2 beside it: another workstation is saving "
                                         "into it right now, or a write was cut short and left its journal, or "
                                         "another program put the file there. Nothing has been restored, and nothing "
                                         "has been changed. Please stop all the Clients using Kelto-Tarvela, close "
                                         "this program and start it again (it rolls back a write that was cut short, "
                                         "and names a journal it cannot use, with what to do), then run the Restore "
                                         "again.")
                              .arg(QDir::toNativeSeparators(database.path()), QDir::toNativeSeparators(journal)));
    }
    stop.startPutting();
    if (const QString refusal = database.setAside(); !refusal.isEmpty()) {
        stop.finishPutting();
        throw db::DbError(refusal);
    }
    if (!copyFolder.putInPlace()) {
        database.putBack();
        stop.finishPutting();
        throw db::DbError(QStringLiteral("Could not replace '%1'").arg(QDir::toNativeSeparators(dbPath)));
    }
    try {
        db::openMainConnection(dbPath);
    } catch (const db::DbError &) {
        db::closeMainConnection();
        database.putBack();
        stop.finishPutting();
        throw;
    }
    database.dropAside();
    database.syncFolder();
    stop.finishPutting();
    feed.tell(Step::PuttingInPlace, 1);
    return told(RestoreResult::Restored);
}

} // namespace masters
