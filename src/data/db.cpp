#include "data/db.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>

#include "data/textutil.h"

namespace db {

namespace {
QString g_appFolder;
QString g_mainPath;

QString describe(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

void applySettings(QSqlDatabase &d)
{
    // Several workstations share the file: wait for a busy file rather than fail at once.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

// A statement on a closed connection says so rather than giving an empty error.
void requireOpen(const QSqlDatabase &d)
{
    if (!d.isOpen())
        throw DbError(QStringLiteral("The database connection is closed."));
}

// Opens d on path and proves that the file is a database of ours to read.
void openChecked(QSqlDatabase &d, const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(QDir::toNativeSeparators(path)));
    d.setDatabaseName(path);
    applySettings(d);
    if (!d.open())
        throw DbError(d.lastError());
    QSqlQuery probe(d);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const DbError err(probe.lastError());
        probe.finish();
        d.close();
        throw err;
    }
    probe.finish();
    QSqlQuery journal(d);
    journal.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    createScratchCopies(d);
}
} // namespace

DbError::DbError(const QString &description, const QString &nativeCode, bool duplicateKey, bool busy)
    : std::runtime_error(description.toStdString()), m_description(description), m_nativeCode(nativeCode),
      m_duplicate(duplicateKey), m_busy(busy)
{
}

DbError::DbError(const QSqlError &error)
    : DbError(db::isBusy(error) ? busyDescription() : describe(error), error.nativeErrorCode(),
              db::isDuplicateKey(error), db::isBusy(error))
{
}

QString applicationFolder()
{
    if (!g_appFolder.isEmpty())
        return g_appFolder;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setApplicationFolder(const QString &folder) { g_appFolder = folder; }

QString databaseFolder()
{
    // A site that keeps the programs where users cannot write names the
    // database's folder in pharmacy.ini; a relative name is taken from the
    // application folder.
    const QSettings ini(QDir(applicationFolder()).filePath(QStringLiteral("pharmacy.ini")), QSettings::IniFormat);
    const QString folder = ini.value(QStringLiteral("DatabaseFolder")).toString().trimmed();
    if (folder.isEmpty())
        return applicationFolder();
    return QDir::cleanPath(QDir(applicationFolder()).absoluteFilePath(folder));
}

QString databasePath() { return QDir(databaseFolder()).filePath(QString::fromLatin1(kDatabaseFile)); }

void openMainConnection(const QString &path)
{
    const QString name = QString::fromLatin1(kMainConnection);
    QSqlDatabase d = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (d.isOpen())
        d.close();
    const QString target = path.isEmpty() ? databasePath() : path;
    g_mainPath = target;
    openChecked(d, target);
    // A file that opens but holds none of the system's tables (0 bytes,
    // another program's database) is not the system's database.
    QSqlQuery ours(d);
    const bool found = ours.exec(QStringLiteral("select 1 from sqlite_master where type = 'table' "
                                                "and lower(name) = 'tbluseraccess'"))
                       && ours.next();
    ours.finish();
    if (!found) {
        d.close();
        throw DbError(QStringLiteral("Unrecognized database format '%1'.").arg(QDir::toNativeSeparators(target)));
    }
    // A file made by an earlier version is brought up to date before any
    // window uses it; one made by a newer program is refused untouched.
    try {
        upgradeSchema(d);
    } catch (const DbError &) {
        d.close();
        throw;
    }
}

void closeMainConnection()
{
    const QString name = QString::fromLatin1(kMainConnection);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase d = QSqlDatabase::database(name, false);
    if (d.isOpen())
        d.close();
}

bool isMainConnectionOpen()
{
    const QString name = QString::fromLatin1(kMainConnection);
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

QSqlDatabase conn() { return QSqlDatabase::database(QString::fromLatin1(kMainConnection), false); }

QString mainConnectionPath() { return g_mainPath; }

QSqlDatabase openConnection(const QString &connectionName, const QString &path)
{
    QSqlDatabase d = QSqlDatabase::contains(connectionName)
                         ? QSqlDatabase::database(connectionName, false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (d.isOpen())
        d.close();
    openChecked(d, path);
    return d;
}

QSqlQuery exec(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    requireOpen(d);
    QSqlQuery q(d);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError());
    return q;
}

QVariant scalar(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QSqlQuery q = exec(sql, binds, d);
    if (!q.next())
        return {};
    return q.value(0);
}

bool exists(const QString &sql, const QVariantList &binds, const QSqlDatabase &d)
{
    QSqlQuery q = exec(sql, binds, d);
    return q.next();
}

bool isDuplicateKey(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("2067") || code == QLatin1String("1555"))
        return true;
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("is not unique"), Qt::CaseInsensitive);
}

QString busyDescription() { return QStringLiteral("Busy! Try again"); }

bool isBusy(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    // The primary result code is the low byte of an extended one
    // (SQLITE_BUSY_SNAPSHOT 517, SQLITE_LOCKED_SHAREDCACHE 262, ...).
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return false;
    const int primary = code & 0xff;
    return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */;
}

namespace {
WriteWatch &writeWatch()
{
    static WriteWatch w;
    return w;
}
} // namespace

void setWriteWatch(WriteWatch watch) { writeWatch() = std::move(watch); }

Transaction::Transaction(const QSqlDatabase &d, Kind kind) : m_db(d)
{
    requireOpen(m_db);
    if (kind == Kind::Write && writeWatch().begin) {
        writeWatch().begin();
        m_watched = true;
    }
    QSqlQuery q(m_db);
    if (!q.exec(kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))) {
        const DbError err(q.lastError());
        if (m_watched && writeWatch().end)
            writeWatch().end();
        throw err;
    }
}

Transaction::~Transaction()
{
    if (!m_done && m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    if (m_watched && writeWatch().end)
        writeWatch().end();
}

void Transaction::commit()
{
    requireOpen(m_db);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT")))
        throw DbError(q.lastError());
    m_done = true;
}

qint64 nextDocumentNumber(const QString &table, const QString &column, const QSqlDatabase &d)
{
    const QVariant v = scalar(QStringLiteral("select max(%1) from %2").arg(column, table), {}, d);
    return v.isNull() ? 1 : v.toLongLong() + 1;
}

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

void logDeletion(const QString &transtype, const QString &transid, const QString &logger, const QDateTime &now,
                 const QSqlDatabase &d)
{
    exec(QStringLiteral("insert into deldet (transtype, transid, logger, deldt, mtd, deltm) values (?, ?, ?, ?, ?, ?)"),
         {transtype, transid, logger, util::dmy(now.date()), util::mtd(now.date()), util::timeAmPm(now.time())}, d);
}

} // namespace db
