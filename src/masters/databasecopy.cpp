#include "masters/databasecopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>
#include <optional>
#include <vector>

#include "data/db.h"
#include "data/dialect.h"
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

void serverBackup(const QString &setting, const QString &partial);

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
            serverBackup(setting, partial);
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

namespace {

QString notOurs(const QString &reason)
{
    return QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). Please verify").arg(reason);
}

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

QString checkIntegrity(const QSqlDatabase &d)
{
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
        return QStringLiteral("the database cannot be checked");
    if (q.value(0).toString() != QLatin1String("ok"))
        return QStringLiteral("the database is damaged");
    return {};
}

// Every table of the schema is there.
QString checkTables(const QSqlDatabase &d)
{
    QSet<QString> present;
    QSqlQuery q(d);
    if (q.exec(QStringLiteral("select name from main.sqlite_master where type = 'table'"))) {
        while (q.next())
            present.insert(q.value(0).toString().toLower());
    }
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

// Copies the database file source to copy and checks the copy, never the
// source itself: a sound database file, every table of the schema there,
// not made by a newer program, brought up to today's schema, and then
// nothing in it but the system's own definitions. A copy that is not taken
// is removed again.
CopyCheck checkedCopy(const QString &source, const QString &copy)
{
    CopyCheck c;
    c.reason = checkHeader(source);
    if (!c.reason.isEmpty())
        return c;
    removeIfThere(copy);
    if (!QFile::copy(source, copy)) {
        removeIfThere(copy);
        throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(source)));
    }
    try {
        c.reason = onConnection(copy, [&c](QSqlDatabase &d) {
            QString r = checkIntegrity(d);
            if (r.isEmpty())
                r = checkTables(d);
            if (!r.isEmpty())
                return r;
            if (db::schemaVersion(d) > db::kSchemaVersion) {
                c.newer = true;
                return QString();
            }
            try {
                db::upgradeSchema(d);
            } catch (const db::DbError &e) {
                return e.description();
            }
            return checkObjects(d);
        });
    } catch (...) {
        removeIfThere(copy);
        throw;
    }
    if (!c.taken())
        removeIfThere(copy);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// A database on a PostgreSQL server: PostgreSQL's own client programs, each
// started with an argument list (never through a shell). No password is ever
// handed to them: libpq reads the user's password or service file, and
// PGPASSFILE / PGSERVICEFILE reach them with the rest of the environment.
// ---------------------------------------------------------------------------

namespace {

// The libpq connection string of a setting, each value quoted as libpq reads it.
QString connectionString(const QString &setting)
{
    const db::ServerSetting s = db::parseServerSetting(setting);
    QStringList words;
    for (const char *key : {"host", "port", "dbname", "user", "service", "sslmode", "connect_timeout"}) {
        QString v = s.value(key);
        if (v.isEmpty())
            continue;
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        words << QString::fromLatin1(key) + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

struct ClientRun {
    bool finished = false; // ran and exited with 0
    QByteArray out;
    QString err; // what it wrote on its error output, trimmed
};

// Runs one of PostgreSQL's client programs to its end; while it runs,
// watch is called now and then. A program that cannot be started is an
// error that says which.
ClientRun runClient(const QString &program, const QStringList &args, const QString &appName = QString(),
                    const std::function<void()> &watch = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(-1))
        throw db::DbError(QStringLiteral("The program %1 was not found (%2). PostgreSQL's client programs "
                                         "(postgresql-client) must be installed on this workstation.")
                              .arg(program, p.errorString()));
    ClientRun r;
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(200))
            break;
        r.out += p.readAllStandardOutput();
        if (watch)
            watch();
    }
    r.out += p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.finished && r.err.isEmpty())
        r.err = QStringLiteral("%1 ended without finishing its work (%2).").arg(program, p.errorString());
    return r;
}

void serverBackup(const QString &setting, const QString &partial)
{
    // pg_dump reads the whole database in one snapshot: the copy is consistent
    // while the workstations go on working.
    const ClientRun r = runClient(QStringLiteral("pg_dump"),
                                  {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                   QStringLiteral("--file=") + partial,
                                   QStringLiteral("--dbname=") + connectionString(setting)});
    if (!r.finished || !QFileInfo(partial).isFile())
        throw db::DbError(r.err);
}

// One entry of a dump's table of contents, as "pg_restore --list" prints it:
// "<id>; <catalog> <oid> <TYPE> <schema> <name> <owner>".
struct TocEntry {
    QString line;
    QString type;   // TABLE, TABLE DATA, FK CONSTRAINT, ...
    QString schema; // "-" for what lives in no schema
    QString name;   // as printed (a constraint: "table constraint"; a function with its arguments)
};

// The kinds of entry pg_dump writes, those of several words first.
const QStringList &tocTypes()
{
    static const QStringList types = {
        QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("SEQUENCE OWNED BY"),
        QStringLiteral("MATERIALIZED VIEW"),      QStringLiteral("TABLE DATA"),
        QStringLiteral("SEQUENCE SET"),           QStringLiteral("FK CONSTRAINT"),
        QStringLiteral("DEFAULT ACL"),            QStringLiteral("EVENT TRIGGER"),
        QStringLiteral("FOREIGN TABLE"),          QStringLiteral("LARGE OBJECT"),
        QStringLiteral("BLOB"),                   QStringLiteral("BLOBS"),
        QStringLiteral("PUBLICATION TABLE"),      QStringLiteral("TEXT SEARCH CONFIGURATION"),
        QStringLiteral("TEXT SEARCH DICTIONARY"), QStringLiteral("ROW SECURITY"),
    };
    return types;
}

std::optional<TocEntry> parseTocLine(const QString &line)
{
    static const QRegularExpression head(QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    TocEntry e;
    e.line = line;
    QString rest = line.mid(m.capturedEnd());
    for (const QString &t : tocTypes())
        if (rest.startsWith(t + QLatin1Char(' '))) {
            e.type = t;
            break;
        }
    if (e.type.isEmpty())
        e.type = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.mid(e.type.size() + 1);
    e.schema = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.mid(e.schema.size() + 1);
    // The owner is the last word; an object without one ends in a blank.
    e.name = rest.endsWith(QLatin1Char(' ')) ? rest.trimmed() : rest.left(rest.lastIndexOf(QLatin1Char(' ')));
    return e;
}

QSet<QString> loweredNames(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        out.insert(n.toLower());
    return out;
}

// The system's own entries: what a dump of a database of ours holds.
class DumpContents {
public:
    DumpContents()
        : m_tables(loweredNames(db::tableNames() + db::retiredTableNames() + QStringList{db::versionTableName()})),
          m_views(loweredNames(db::viewNames())), m_indexes(loweredNames(db::indexNames())),
          m_functions(loweredNames(db::supportFunctionNames()))
    {
    }

    // Empty when the entry is the system's; otherwise how to name it.
    QString foreign(const TocEntry &e) const
    {
        const QString name = e.name.toLower();
        const QString firstWord = name.section(QLatin1Char(' '), 0, 0);
        bool ours = false;
        if (e.type == QLatin1String("EXTENSION"))
            ours = name == QLatin1String("citext");
        else if (e.type == QLatin1String("COMMENT"))
            ours = name == QLatin1String("extension citext");
        else if (e.type == QLatin1String("TABLE") || e.type == QLatin1String("TABLE DATA"))
            ours = m_tables.contains(name);
        else if (e.type == QLatin1String("VIEW"))
            ours = m_views.contains(name);
        else if (e.type == QLatin1String("INDEX"))
            ours = m_indexes.contains(name);
        else if (e.type == QLatin1String("FUNCTION"))
            ours = m_functions.contains(name.section(QLatin1Char('('), 0, 0));
        else if (e.type == QLatin1String("OPERATOR"))
            ours = isOwnOperator(name);
        else if (e.type == QLatin1String("SEQUENCE") || e.type == QLatin1String("SEQUENCE SET")
                 || e.type == QLatin1String("SEQUENCE OWNED BY"))
            ours = isOwnSequence(name);
        else if (e.type == QLatin1String("CONSTRAINT") || e.type == QLatin1String("FK CONSTRAINT")
                 || e.type == QLatin1String("DEFAULT"))
            ours = m_tables.contains(firstWord); // "table constraint", "table column"
        else if (e.type == QLatin1String("ACL"))
            ours = ownAcl(name);
        if (ours)
            return {};
        // A table's rows and a sequence's value are named as the table and the sequence.
        const QString kind = e.type == QLatin1String("TABLE DATA") ? QStringLiteral("table")
                             : e.type.startsWith(QLatin1String("SEQUENCE ")) ? QStringLiteral("sequence")
                                                                             : e.type.toLower();
        return kind + QLatin1Char(' ') + e.name;
    }

    bool isTable(const QString &name) const { return m_tables.contains(name.toLower()); }

private:
    // The joining of a number with a text that writes the number as SQLite
    // does: "||(double precision, text)" and its fellows (the list names
    // them "||"). Like the functions, they are never taken from a dump.
    static bool isOwnOperator(const QString &name)
    {
        if (name == QLatin1String("||"))
            return true;
        static const QStringList ours = {
            QStringLiteral("||(double precision, text)"), QStringLiteral("||(text, double precision)"),
            QStringLiteral("||(bigint, text)"),           QStringLiteral("||(text, bigint)"),
            QStringLiteral("||(integer, text)"),          QStringLiteral("||(text, integer)")};
        return ours.contains(name);
    }

    // The sequence that numbers a table's id: "<table>_<column>_seq".
    bool isOwnSequence(const QString &name) const
    {
        if (!name.endsWith(QLatin1String("_seq")))
            return false;
        for (int i = name.indexOf(QLatin1Char('_')); i > 0; i = name.indexOf(QLatin1Char('_'), i + 1))
            if (m_tables.contains(name.left(i)))
                return true;
        return false;
    }
    // The rights given on one of the system's objects (the workstations' users keep them).
    bool ownAcl(const QString &name) const
    {
        const QString kind = name.section(QLatin1Char(' '), 0, 0);
        const QString object = name.section(QLatin1Char(' '), 1);
        if (kind == QLatin1String("table"))
            return m_tables.contains(object) || m_views.contains(object);
        if (kind == QLatin1String("sequence"))
            return isOwnSequence(object);
        if (kind == QLatin1String("function"))
            return m_functions.contains(object.section(QLatin1Char('('), 0, 0));
        return kind == QLatin1String("schema");
    }

    QSet<QString> m_tables, m_views, m_indexes, m_functions;
};

struct DumpCheck {
    QString reason;            // empty when the dump is one of ours
    bool newer = false;        // made by a newer program
    QStringList restoreList;   // the entries pg_restore is to restore
};

// The version row of a dump, read without restoring it; -1 when it has none.
int dumpVersion(const QString &file)
{
    const ClientRun r = runClient(QStringLiteral("pg_restore"),
                                  {QStringLiteral("--data-only"),
                                   QStringLiteral("--table=") + db::versionTableName(), QStringLiteral("--file=-"),
                                   file});
    if (!r.finished)
        return -1;
    // COPY <schema>.<table> (version) FROM stdin;\n<rows>\n\.
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    int version = -1;
    bool inCopy = false;
    for (const QString &l : lines) {
        if (l.startsWith(QLatin1String("COPY "))) {
            inCopy = true;
        } else if (inCopy) {
            if (l == QLatin1String("\\."))
                break;
            bool ok = false;
            const int v = l.trimmed().toInt(&ok);
            if (ok)
                version = std::max(version, v);
        }
    }
    return version;
}

DumpCheck checkDump(const QString &file)
{
    DumpCheck c;
    const ClientRun toc = runClient(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    if (!toc.finished) {
        c.reason = QStringLiteral("pg_restore cannot read it: %1").arg(toc.err);
        return c;
    }
    std::vector<TocEntry> entries;
    for (const QString &line : QString::fromUtf8(toc.out).split(QLatin1Char('\n')))
        if (std::optional<TocEntry> e = parseTocLine(line))
            entries.push_back(*e);
    // The schema that holds the system's tables; nothing may lie in another.
    const DumpContents ours;
    QString schema;
    for (const TocEntry &e : entries)
        if (e.type == QLatin1String("TABLE") && e.name.compare(QLatin1String("tbluseraccess"), Qt::CaseInsensitive) == 0)
            schema = e.schema;
    if (schema.isEmpty()) {
        c.reason = QStringLiteral("the database has no table tblUserAccess");
        return c;
    }
    QStringList foreign;
    QSet<QString> tablesSeen;
    for (const TocEntry &e : entries) {
        if (e.schema != QLatin1String("-") && e.schema != schema) {
            foreign << e.type.section(QLatin1Char(' '), 0, 0).toLower() + QLatin1Char(' ') + e.schema
                           + QLatin1Char('.') + e.name;
            continue;
        }
        if (const QString f = ours.foreign(e); !f.isEmpty()) {
            foreign << f;
            continue;
        }
        if (e.type == QLatin1String("TABLE"))
            tablesSeen.insert(e.name.toLower());
        // The extension and the support functions are never taken from a
        // dump: the database keeps its own (dropping the extension would
        // take every workstation's scratch tables with it, and a function's
        // body in a file is not to be trusted).
        const bool keptAsItIs = e.type == QLatin1String("EXTENSION") || e.type == QLatin1String("COMMENT")
                                || e.type == QLatin1String("FUNCTION") || e.type == QLatin1String("OPERATOR")
                                || (e.type == QLatin1String("ACL") && e.name.startsWith(QLatin1String("FUNCTION ")));
        if (!keptAsItIs)
            c.restoreList << e.line;
    }
    foreign.removeDuplicates();
    if (!foreign.isEmpty()) {
        c.reason = QStringLiteral("it holds what is not the system's: %1").arg(foreign.join(QStringLiteral(", ")));
        return c;
    }
    QStringList missing;
    for (const QString &t : db::tableNames() + QStringList{db::versionTableName()})
        if (!tablesSeen.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty()) {
        c.reason = QStringLiteral("the database has no table %1").arg(missing.join(QStringLiteral(", ")));
        return c;
    }
    const int version = dumpVersion(file);
    if (version < 0)
        c.reason = QStringLiteral("its version cannot be read");
    else if (version > db::kSchemaVersion)
        c.newer = true;
    return c;
}

// While pg_restore runs, another workstation in the middle of a save or a
// reading holds tables that the restore must replace, and the restore waits
// for it. A wait that lasts is cut short (the restore is then undone in
// full) rather than leaving this workstation hanging.
class LockWatch {
public:
    static constexpr int kPatienceMs = 15000;

    LockWatch(const QString &setting, const QString &appName) : m_appName(appName)
    {
        try {
            m_db = db::openConnection(m_name, setting);
        } catch (const db::DbError &) {
            m_db = QSqlDatabase();
        }
    }
    ~LockWatch()
    {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool cancelled() const { return m_cancelled; }

    void check()
    {
        if (!m_db.isValid() || !m_db.isOpen() || m_cancelled)
            return;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? "
                                 "AND wait_event_type = 'Lock'"));
        q.addBindValue(m_appName);
        if (!q.exec() || !q.next()) {
            m_waiting.invalidate();
            return;
        }
        const qint64 pid = q.value(0).toLongLong();
        q.finish();
        if (!m_waiting.isValid()) {
            m_waiting.start();
            return;
        }
        if (m_waiting.elapsed() < kPatienceMs)
            return;
        QSqlQuery cancel(m_db);
        cancel.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        cancel.addBindValue(pid);
        m_cancelled = cancel.exec();
    }

private:
    const QString m_name = QStringLiteral("masters-restore-watch");
    QString m_appName;
    QSqlDatabase m_db;
    QElapsedTimer m_waiting;
    bool m_cancelled = false;
};

QString inUseDescription()
{
    return QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela");
}

DatabaseCopy::RestoreResult serverRestore(const QString &setting, const QString &source)
{
    if (!QFileInfo(source).isFile())
        return DatabaseCopy::RestoreResult::NoBackup;
    // Nothing changes before the dump is known to be one of ours.
    const DumpCheck c = checkDump(source);
    if (c.newer)
        throw db::DbError(QStringLiteral("The Backup in the Folder was made by a newer version of the program. "
                                         "Please verify"));
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    QTemporaryFile list(QDir(QDir::tempPath()).filePath(QStringLiteral("pharma-restore-XXXXXX.list")));
    if (!list.open())
        throw db::DbError(QStringLiteral("Could not write in '%1'").arg(QDir::toNativeSeparators(QDir::tempPath())));
    list.write((c.restoreList.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    list.close();

    db::closeMainConnection();
    const QString appName = QStringLiteral("pharmacy-restore-%1").arg(QCoreApplication::applicationPid());
    ClientRun r;
    bool cancelled = false;
    {
        LockWatch watch(setting, appName);
        // One transaction: a restore that fails at any point leaves the
        // database as it was.
        r = runClient(QStringLiteral("pg_restore"),
                      {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                       QStringLiteral("--no-owner"), QStringLiteral("--no-password"),
                       QStringLiteral("--use-list=") + list.fileName(),
                       QStringLiteral("--dbname=") + connectionString(setting), source},
                      appName, [&watch] { watch.check(); });
        cancelled = watch.cancelled();
    }
    if (!r.finished)
        throw db::DbError(cancelled ? inUseDescription() + QStringLiteral(". The database has been left as it was.")
                                    : QStringLiteral("The Backup could not be restored; the database has been left "
                                                     "as it was.\n\n%1")
                                          .arg(r.err));
    // Brought up to today's schema as it opens.
    db::openMainConnection(setting);
    return DatabaseCopy::RestoreResult::Restored;
}

} // namespace

QString DatabaseCopy::validateDump(const QString &file)
{
    const DumpCheck c = checkDump(file);
    if (c.newer)
        return QStringLiteral("it was made by a newer version of the program");
    return c.reason;
}

QString DatabaseCopy::validate(const QString &file)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("the file cannot be checked");
    const CopyCheck c = checkedCopy(file, scratch.filePath(QStringLiteral("check.db")));
    return c.newer ? QStringLiteral("it was made by a newer version of the program") : c.reason;
}

DatabaseCopy::RestoreResult DatabaseCopy::restore(const QString &folder)
{
    const QString dbPath = currentDatabasePath();
    ReopenOnExit reopen{dbPath};
    const QString source = backupPath(folder);
    if (db::isServerSetting(dbPath))
        return serverRestore(dbPath, source);
    if (!QFileInfo(source).isFile())
        return RestoreResult::NoBackup;
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath())
        throw db::DbError(QStringLiteral("The Backup is the database itself. Please verify"));

    // The copy is made beside the database, so that putting it in place is
    // a rename; it is checked and brought up to today's schema first.
    const QString incoming = dbPath + QStringLiteral(".restoring");
    const QString aside = dbPath + QStringLiteral(".previous");
    const CopyCheck c = checkedCopy(source, incoming);
    if (c.newer)
        throw db::DbError(QStringLiteral("The Backup in the Folder was made by a newer version of the program. "
                                         "Please verify"));
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    db::closeMainConnection();
    if (QFileInfo::exists(dbPath + QStringLiteral("-journal"))) {
        // Another workstation is in the middle of a write.
        removeIfThere(incoming);
        throw db::DbError(QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela"));
    }
    removeIfThere(aside);
    if (!QFile::rename(dbPath, aside)) {
        removeIfThere(incoming);
        throw db::DbError(QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(dbPath)));
    }
    if (!QFile::rename(incoming, dbPath)) {
        QFile::rename(aside, dbPath);
        removeIfThere(incoming);
        throw db::DbError(QStringLiteral("Could not replace '%1'").arg(QDir::toNativeSeparators(dbPath)));
    }
    try {
        db::openMainConnection(dbPath);
    } catch (const db::DbError &) {
        db::closeMainConnection();
        QFile::remove(dbPath);
        QFile::rename(aside, dbPath);
        throw;
    }
    QFile::remove(aside);
    return RestoreResult::Restored;
}

} // namespace masters
