#include "masters/databasecopy.h"
#include "masters/servercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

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

QString DatabaseCopy::validateDump(const QString &file) { return servercopy::validate(currentDatabasePath(), file); }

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
        return servercopy::restore(dbPath, source);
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
        throw db::DbError(madeByNewerProgram());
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
