#include "masters/databasecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "data/db.h"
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

QString DatabaseCopy::backupFileName() { return QStringLiteral("backpharma.db"); }

QString DatabaseCopy::backupPath(const QString &folder) { return QDir(folder).filePath(backupFileName()); }

void DatabaseCopy::backup(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw db::DbError(QStringLiteral("Path not found: '%1'").arg(QDir::toNativeSeparators(folder)));
    reopenQuietly(currentDatabasePath());
    const QString target = backupPath(folder);
    const QString partial = target + QStringLiteral(".partial");
    removeIfThere(partial);
    try {
        // The database writes the copy itself, as one consistent snapshot.
        QSqlQuery q = db::exec(QStringLiteral("VACUUM INTO ?"), {partial});
        q.finish();
    } catch (const db::DbError &) {
        removeIfThere(partial);
        throw;
    }
    // An existing backup is replaced only once the new copy is complete.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        removeIfThere(partial);
        throw db::DbError(QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(target)));
    }
    if (!QFile::rename(partial, target)) {
        removeIfThere(partial);
        throw db::DbError(QStringLiteral("Could not write '%1'").arg(QDir::toNativeSeparators(target)));
    }
}

QString DatabaseCopy::validate(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("the file is not a database");

    QString reason;
    const QString name = QStringLiteral("masters-restore-check");
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!d.open()) {
            reason = QStringLiteral("the file cannot be opened as a database");
        } else {
            {
                QSqlQuery q(d);
                if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
                    reason = QStringLiteral("the database cannot be checked");
                else if (q.value(0).toString() != QLatin1String("ok"))
                    reason = QStringLiteral("the database is damaged");
            }
            if (reason.isEmpty()) {
                QSet<QString> present;
                QSqlQuery q(d);
                if (q.exec(QStringLiteral("select name from sqlite_master where type = 'table'"))) {
                    while (q.next())
                        present.insert(q.value(0).toString().toLower());
                }
                QStringList missing;
                for (const QString &t : db::tableNames())
                    if (!present.contains(t.toLower()))
                        missing << t;
                if (!missing.isEmpty())
                    reason = QStringLiteral("the database has no table %1").arg(missing.join(QStringLiteral(", ")));
            }
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

DatabaseCopy::RestoreResult DatabaseCopy::restore(const QString &folder)
{
    const QString dbPath = currentDatabasePath();
    ReopenOnExit reopen{dbPath};
    const QString source = backupPath(folder);
    if (!QFileInfo(source).isFile())
        return RestoreResult::NoBackup;
    const QString reason = validate(source);
    if (!reason.isEmpty())
        throw db::DbError(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). "
                                         "Please verify")
                              .arg(reason));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath())
        throw db::DbError(QStringLiteral("The Backup is the database itself. Please verify"));

    // The copy is made beside the database, so that putting it in place is a rename.
    const QString incoming = dbPath + QStringLiteral(".restoring");
    const QString aside = dbPath + QStringLiteral(".previous");
    removeIfThere(incoming);
    if (!QFile::copy(source, incoming)) {
        removeIfThere(incoming);
        throw db::DbError(QStringLiteral("Could not copy '%1'").arg(QDir::toNativeSeparators(source)));
    }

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
