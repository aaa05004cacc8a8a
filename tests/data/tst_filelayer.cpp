// The program's file layer under SQLite: every connection runs on it, and
// what SQLite may do to the files beside a database (delete, open, look
// for, roll back) is limited there, at every reading and not only as the
// database is opened. A journal that names another file is never rolled
// back and the file stays; a named pipe holds no opener; a folder, a link
// or another database's log beside the file is refused by name; the
// program's own journal of a write cut short is still rolled back.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "data/db.h"
#include "data/filelayer.h"
#include "data/rowreader.h"
#include "fixture/fixture.h"
#include "fixture/groups.h"
#include "fixture/journal.h"

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The layers a connection's database file is open on, top first.
QString layersOf(sqlite3 *handle)
{
    char *name = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFSNAME, &name) != SQLITE_OK)
        return {};
    const QString layers = QString::fromUtf8(name);
    sqlite3_free(name);
    return layers;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The start of the refusal of a file beside the database that is not a plain file.
QString notPlainFile(const QString &file, const QString &database, const QString &kind)
{
    return QStringLiteral("The file %1 beside the database %2 is %3, not a plain file: ")
        .arg(native(file), native(database), kind);
}

QString moveItOut(const QString &file)
{
    return QStringLiteral("then move %1 out of the folder and try again.").arg(native(file));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The openers a child process runs (see main()), with the database file.
const char *const kChildMode = "PHARMA_TEST_FILELAYER_CHILD";
const char *const kChildFile = "PHARMA_TEST_FILELAYER_FILE";

} // namespace

class TstFileLayer : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    // The database file, at its real path (SQLite's name for it).
    QString file() const { return QFileInfo(m_db->path()).canonicalFilePath(); }

    // Runs an opener in a child process (the suite itself, or another
    // program) and returns what it said; a child that is still held after
    // the deadline is killed and the case fails.
    QString runChild(const QString &program, const QStringList &arguments, const QString &mode, int *exitCode = nullptr)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!mode.isEmpty()) {
            environment.insert(QString::fromLatin1(kChildMode), mode);
            environment.insert(QString::fromLatin1(kChildFile), file());
        }
        child.setProcessEnvironment(environment);
        child.start(program, arguments);
        if (!child.waitForStarted())
            return QStringLiteral("not started");
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return QStringLiteral("held for good");
        }
        if (exitCode)
            *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    }

    // The layer's refusal as the next reading on the shared connection
    // meets it (empty when the reading succeeds).
    static QString refusalOfTheNextReading()
    {
        try {
            db::scalar(QStringLiteral("select count(*) from supplier"));
        } catch (const db::DbError &e) {
            return e.isRefusal() ? e.description() : QStringLiteral("not a refusal: ") + e.description();
        }
        return {};
    }

    // The start (opener "start") or pharma-checkbooks (exit status 2)
    // refuses the database at path with a message that begins with refusal.
    void expectOpeningRefused(const QString &opener, const QString &path, const QString &refusal)
    {
        if (opener == QLatin1String("start")) {
            try {
                db::openMainConnection(path);
                QFAIL("opened");
            } catch (const db::DbError &e) {
                QVERIFY2(e.description().startsWith(refusal), qPrintable(e.description()));
            }
        } else {
            int exitCode = 0;
            const QString said = runChild(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {path}, QString(), &exitCode);
            QVERIFY2(said.contains(refusal), qPrintable(said));
            QCOMPARE(exitCode, 2);
        }
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addSupplier(QStringLiteral("BEFORE"));
    }
    void cleanup() { m_db.reset(); }

    // Qt's SQLite driver opens its connections on the default VFS of the
    // system's SQLite library: the program's layer, over SQLite's "unix".
    void everyConnectionRunsOnTheLayer()
    {
        QCOMPARE(QString::fromLatin1(sqlite3_vfs_find(nullptr)->zName), QStringLiteral("pharmacy"));
        const QString onTheLayer = QStringLiteral("pharmacy/unix");
        QCOMPARE(layersOf(db::sqliteHandle(db::conn())), onTheLayer);
        {
            QSqlDatabase other = db::openConnection(QStringLiteral("tst-other"), m_db->path());
            QCOMPARE(layersOf(db::sqliteHandle(other)), onTheLayer);
            QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-plain"));
            plain.setDatabaseName(m_db->path());
            plain.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(plain.open());
            QCOMPARE(layersOf(db::sqliteHandle(plain)), onTheLayer);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-other"));
        QSqlDatabase::removeDatabase(QStringLiteral("tst-plain"));
        sqlite3 *handle = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_db->path()).constData(), &handle, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QCOMPARE(layersOf(handle), onTheLayer);
        sqlite3_close(handle);
    }

    // What SQLite may do through the layer, asked of it directly: delete or
    // ask after the open database's own journal and log, never another
    // file (here one beside the database, and the database itself); open
    // no super-journal. Every file refused stays as it was.
    void nothingButTheDatabasesOwnFiles()
    {
        sqlite3_vfs *layer = sqlite3_vfs_find("pharmacy");
        QVERIFY(layer);
        const QString other = QFileInfo(file()).absolutePath() + QStringLiteral("/precious.txt");
        writeFile(other, "kept");
        for (const QString &name : {other, file()}) {
            const QByteArray before = fixture::fileDigest(name);
            const QByteArray bytes = QFile::encodeName(name);
            int there = -1;
            QCOMPARE(layer->xAccess(layer, bytes.constData(), SQLITE_ACCESS_EXISTS, &there), SQLITE_IOERR_ACCESS);
            QCOMPARE(there, 0);
            QCOMPARE(layer->xDelete(layer, bytes.constData(), 0), SQLITE_IOERR_DELETE);
            // Super-journals are opened from a zeroed buffer of SQLite's own.
            QByteArray named = QByteArray(4, '\0') + bytes + QByteArray(2, '\0');
            std::vector<char> space(size_t(layer->szOsFile));
            auto *f = reinterpret_cast<sqlite3_file *>(space.data());
            QCOMPARE(layer->xOpen(layer, named.constData() + 4, f, SQLITE_OPEN_READONLY | SQLITE_OPEN_SUPER_JOURNAL,
                                  nullptr),
                     SQLITE_CANTOPEN);
            QVERIFY(!f->pMethods);
            QVERIFY(db::filelayer::takeRefusal().contains(QDir::toNativeSeparators(name)));
            QCOMPARE(fixture::fileDigest(name), before);
        }
        // The open database's journal, and its log, are asked after.
        for (const char *beside : {"-journal", "-wal"}) {
            int there = -1;
            QCOMPARE(layer->xAccess(layer, QFile::encodeName(file() + QLatin1String(beside)).constData(),
                                    SQLITE_ACCESS_EXISTS, &there),
                     SQLITE_OK);
            QCOMPARE(there, 0);
        }
        QVERIFY(db::filelayer::takeRefusal().isEmpty());
    }

    // A journal that names a super-journal, put beside the database while
    // the program has it open, is met at the next reading: SQLite rolls
    // back nothing of it and deletes nothing (not the file it names, not
    // the journal); the reading is refused with a message naming the
    // journal, and works again once the journal is gone.
    void journalPutBesideTheOpenDatabaseRefused_data()
    {
        QTest::addColumn<QString>("names");
        QTest::newRow("another file") << "victim";
        QTest::newRow("the database itself") << "database";
        QTest::newRow("its own journal") << "journal";
        QTest::newRow("a file that is not there") << "missing";
    }
    void journalPutBesideTheOpenDatabaseRefused()
    {
        QFETCH(QString, names);
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
        writeFile(victim, "kept by another account");
        const QString journal = file() + QStringLiteral("-journal");
        const QString named = names == QLatin1String("victim")     ? victim
                              : names == QLatin1String("database") ? file()
                              : names == QLatin1String("journal")  ? journal
                                                                   : elsewhere.filePath(QStringLiteral("gone"));
        QCOMPARE(refusalOfTheNextReading(), QString());
        fixture::plantJournalNaming(file(), QFile::encodeName(named));
        const QByteArray databaseBefore = fixture::fileDigest(file());
        const QByteArray journalBefore = fixture::fileDigest(journal);
        const QByteArray victimBefore = fixture::fileDigest(victim);
        for (int reading = 0; reading < 2; ++reading) {
            const QString refusal = refusalOfTheNextReading();
            QVERIFY2(refusal.startsWith(fixture::superJournalRefusalStart(journal, file(), named)), qPrintable(refusal));
            QVERIFY(refusal.contains(QStringLiteral("it has not been rolled back, and nothing has been changed")));
            QVERIFY(refusal.endsWith(moveItOut(journal)));
        }
        QCOMPARE(fixture::fileDigest(file()), databaseBefore);
        QCOMPARE(fixture::fileDigest(journal), journalBefore);
        QCOMPARE(fixture::fileDigest(victim), victimBefore);
        QVERIFY(QFile::remove(journal));
        QCOMPARE(refusalOfTheNextReading(), QString());
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
    }

    // pharmadb.db a link to the database in another folder: SQLite keeps
    // the journal beside the real file, so that is the journal checked as
    // the program (and pharma-checkbooks) opens the database; the file a
    // journal there names stays.
    void linkedDatabaseChecksTheJournalBesideTheRealFile()
    {
        QTemporaryDir elsewhere;
        const QString real = QDir(QFileInfo(elsewhere.path()).canonicalFilePath()).filePath(QStringLiteral("real.db"));
        const QString journal = real + QStringLiteral("-journal");
        db::closeMainConnection();
        QVERIFY(QFile::rename(m_db->path(), real));
        QVERIFY(QFile::link(real, m_db->path()));
        const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
        writeFile(victim, "kept by another account");
        fixture::plantJournalNaming(real, QFile::encodeName(victim));
        const QByteArray databaseBefore = fixture::fileDigest(real);
        const QByteArray journalBefore = fixture::fileDigest(journal);
        const QByteArray victimBefore = fixture::fileDigest(victim);
        const QString refusal = fixture::superJournalRefusalStart(journal, real, victim);
        try {
            db::openMainConnection();
            QFAIL("the linked database was opened");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(refusal), qPrintable(e.description()));
        }
        int exitCode = 0;
        const QString said = runChild(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {m_db->path()}, QString(), &exitCode);
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QCOMPARE(exitCode, 2);
        QCOMPARE(fixture::fileDigest(real), databaseBefore);
        QCOMPARE(fixture::fileDigest(journal), journalBefore);
        QCOMPARE(fixture::fileDigest(victim), victimBefore);
        // Without the journal the link opens, on the real file.
        QVERIFY(QFile::remove(journal));
        db::openMainConnection();
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
        QCOMPARE(db::scalar(QStringLiteral("select file from pragma_database_list where name = 'main'")).toString(), real);
    }

    // A named pipe beside the database in the place of its journal or log
    // would hold an opener for good, with no window and no message: every
    // opener returns, with a message that names it.
    void namedPipeHoldsNoOpener_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("opener");
        for (const char *beside : {"-journal", "-wal"})
            for (const char *opener : {"start", "other", "while open", "pharma-checkbooks"})
                QTest::addRow("%s, %s", beside, opener) << beside << opener;
    }
    void namedPipeHoldsNoOpener()
    {
        QFETCH(QString, beside);
        QFETCH(QString, opener);
        db::closeMainConnection();
        const QString pipe = file() + beside;
        // "while open": the child makes the pipe once it has the database open.
        if (opener != QLatin1String("while open"))
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        const QByteArray databaseBefore = fixture::fileDigest(file());
        const QString said = opener == QLatin1String("pharma-checkbooks")
                                 ? runChild(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {file()}, QString())
                                 : runChild(QCoreApplication::applicationFilePath(), {}, opener + QLatin1Char(' ') + beside);
        QVERIFY2(said.contains(notPlainFile(pipe, file(), QStringLiteral("a named pipe"))), qPrintable(said));
        QVERIFY2(said.contains(moveItOut(pipe)), qPrintable(said));
        QCOMPARE(fixture::fileDigest(file()), databaseBefore);
        QVERIFY(QFile::remove(pipe));
        db::openMainConnection(m_db->path());
        QCOMPARE(m_db->count(QStringLiteral("supplier")), 1);
    }

    // A folder, or a link (here to /dev/zero), in the place of the journal
    // or the log: refused by name, where SQLite said "disk I/O error" or
    // "unable to open database file"; the database opens once it is gone.
    void notAPlainFileRefusedByName_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("folder"); // else a link to /dev/zero
        for (const char *beside : {"-journal", "-wal"}) {
            QTest::addRow("%s a folder", beside) << beside << true;
            QTest::addRow("%s a link to /dev/zero", beside) << beside << false;
        }
    }
    void notAPlainFileRefusedByName()
    {
        QFETCH(QString, beside);
        QFETCH(bool, folder);
        const QString thing = file() + beside;
        for (bool whileOpen : {false, true}) {
            if (!whileOpen)
                db::closeMainConnection();
            if (folder)
                QVERIFY(QDir().mkdir(thing));
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), thing));
            const QString start = notPlainFile(thing, file(), folder ? QStringLiteral("a folder") : QStringLiteral("a symbolic link"));
            if (whileOpen) {
                const QString refusal = refusalOfTheNextReading();
                QVERIFY2(refusal.startsWith(start), qPrintable(refusal));
            } else {
                try {
                    db::openMainConnection(m_db->path());
                    QFAIL("opened");
                } catch (const db::DbError &e) {
                    QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
                    QVERIFY(e.description().endsWith(moveItOut(thing)));
                }
            }
            QVERIFY(folder ? QDir().rmdir(thing) : QFile::remove(thing));
            if (!whileOpen)
                db::openMainConnection(m_db->path());
            QCOMPARE(refusalOfTheNextReading(), QString());
        }
    }

    // A named pipe, a folder or a socket in the place of the database file
    // itself: refused as not a plain file, by the program's start and by
    // pharma-checkbooks alike, where it said "Could not find file".
    void databaseThatIsNotAPlainFileRefusedByName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("opener");
        for (const char *kind : {"a named pipe", "a folder", "a socket"})
            for (const char *opener : {"start", "pharma-checkbooks"})
                QTest::addRow("%s, %s", kind, opener) << kind << opener;
    }
    void databaseThatIsNotAPlainFileRefusedByName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, opener);
        const QString path = file();
        db::closeMainConnection();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".kept")));
        const QByteArray name = QFile::encodeName(path);
        int socketFd = -1;
        if (kind == QLatin1String("a named pipe")) {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == QLatin1String("a folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un address {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        }
        const QString refusal = QStringLiteral("The file %1 is %2, not a plain file: SQLite opens nothing else as a "
                                               "database, so it has not been opened, and nothing has been changed. "
                                               "Please put the database file itself in its place.")
                                    .arg(native(path), kind);
        expectOpeningRefused(opener, path, refusal);
        if (socketFd >= 0)
            ::close(socketFd);
        QVERIFY(kind == QLatin1String("a folder") ? QDir().rmdir(path) : QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".kept"), path));
        db::openMainConnection(path);
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
    }

    // A database in a folder that other accounts may write (the folder a
    // group of accounts shares included): the start and pharma-checkbooks
    // refuse it before SQLite opens it, naming the folder and the two ways
    // on; the file is as it was. Once the folder is the account's alone it
    // opens.
    void databaseInAFolderOthersMayWriteRefused_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("folderMode");
        for (const char *opener : {"start", "pharma-checkbooks"}) {
            QTest::addRow("%s, a folder a group shares (2770)", opener) << opener << 02770;
            QTest::addRow("%s, a folder everyone may write (0777)", opener) << opener << 0777;
        }
    }
    void databaseInAFolderOthersMayWriteRefused()
    {
        QFETCH(QString, opener);
        QFETCH(int, folderMode);
        const QString path = file();
        db::closeMainConnection();
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray before = fileBytes(path);
        if (!fixture::prepareDatabaseFolder(folder, folderMode))
            QSKIP("needs a group shared with another account");
        expectOpeningRefused(opener, path, fixture::sharedFolderRefusal(native(folder), native(path)));
        // The message names the two ways on.
        try {
            db::openMainConnection(path);
            QFAIL("opened");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().contains(fixture::sharedFolderWaysOn())
                         && e.description().contains(fixture::serverWayOn()),
                     qPrintable(e.description()));
        }
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        db::openMainConnection(path);
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
    }

    // The log's index -shm beside a database in write-ahead-log mode, a
    // named pipe or a link to another file: the start names it (as
    // pharma-checkbooks does), where it said "Unrecognized database format";
    // the file the link leads to stays as it was.
    void logIndexThatIsNotAPlainFileNamedAtTheStart_data()
    {
        QTest::addColumn<bool>("pipe"); // else a link to a file elsewhere
        QTest::addColumn<bool>("withLog"); // changes in the log, not yet in the file
        QTest::addColumn<QString>("opener");
        for (const char *opener : {"start", "a program's start", "pharma-checkbooks"})
            for (const bool withLog : {false, true}) {
                QTest::addRow("a named pipe, %s, %s", withLog ? "changes in the log" : "no log", opener)
                    << true << withLog << opener;
                QTest::addRow("a link, %s, %s", withLog ? "changes in the log" : "no log", opener)
                    << false << withLog << opener;
            }
    }
    void logIndexThatIsNotAPlainFileNamedAtTheStart()
    {
        QFETCH(bool, pipe);
        QFETCH(bool, withLog);
        QFETCH(QString, opener);
        db::closeMainConnection();
        QTemporaryDir elsewhere;
        const QString log = file() + QStringLiteral("-wal");
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-wal"));
            d.setDatabaseName(file());
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            if (withLog) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
                QVERIFY(q.exec(QStringLiteral("insert into supplier (supname) values ('IN THE LOG')")));
                QVERIFY(QFile::copy(log, elsewhere.filePath(QStringLiteral("kept-wal"))));
            }
            q.finish();
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-wal"));
        if (withLog)
            QVERIFY(QFile::copy(elsewhere.filePath(QStringLiteral("kept-wal")), log));
        const QString other = elsewhere.filePath(QStringLiteral("other.txt"));
        writeFile(other, "another file");
        const QString index = file() + QStringLiteral("-shm");
        QFile::remove(index);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(index).constData(), 0644), 0);
        else
            QVERIFY(QFile::link(other, index));
        const QString start = notPlainFile(index, file(), pipe ? QStringLiteral("a named pipe") : QStringLiteral("a symbolic link"));
        if (opener == QLatin1String("start")) {
            try {
                db::openMainConnection(m_db->path());
                QFAIL("opened");
            } catch (const db::DbError &e) {
                QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
                QVERIFY(e.description().endsWith(moveItOut(index)));
            }
        } else if (opener == QLatin1String("a program's start")) {
            const QString said = runChild(QCoreApplication::applicationFilePath(), {}, QStringLiteral("start -shm"));
            QVERIFY2(said.startsWith(start), qPrintable(said));
        } else {
            int exitCode = 0;
            const QString said = runChild(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {file()}, QString(), &exitCode);
            QVERIFY2(said.contains(start), qPrintable(said));
            QCOMPARE(exitCode, 2);
        }
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("another file"));
        }
        QVERIFY(QFile::remove(index));
        db::openMainConnection(m_db->path());
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN THE LOG'")), withLog ? 1 : 0);
    }

    // The write-ahead log of another database put beside the live file (in
    // the rollback journal's mode, so it has no log of its own) is neither
    // read nor merged into it, as the database is opened or at the next
    // reading; both files stay as they are.
    void logOfAnotherDatabaseRefused()
    {
        QTemporaryDir elsewhere;
        const QString other = elsewhere.filePath(QStringLiteral("other.db"));
        const QString kept = elsewhere.filePath(QStringLiteral("kept.db-wal"));
        QVERIFY(QFile::copy(m_db->path(), other));
        {
            // Its changes left in its log, as while the program that wrote them runs.
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-other-log"));
            d.setDatabaseName(other);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            QVERIFY(q.exec(QStringLiteral("delete from supplier")));
            QVERIFY(q.exec(QStringLiteral("insert into supplier (supname) values ('FROM ANOTHER DATABASE')")));
            QVERIFY(QFile::copy(other + QStringLiteral("-wal"), kept));
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-other-log"));
        QVERIFY(QFileInfo(kept).size() > 32);
        const QString log = file() + QStringLiteral("-wal");
        const QString refusal = QStringLiteral("The file %1 beside the database %2 is a write-ahead log, but the "
                                               "database is not in write-ahead-log mode, so the log is another "
                                               "database's: it has not been read, and nothing has been changed. ")
                                    .arg(native(log), native(file()))
                                + QStringLiteral("Please make sure that no other program uses the database, ")
                                + moveItOut(log);
        for (bool whileOpen : {false, true}) {
            if (!whileOpen)
                db::closeMainConnection();
            QVERIFY(QFile::copy(kept, log));
            const QByteArray databaseBefore = fixture::fileDigest(file());
            if (whileOpen) {
                QCOMPARE(refusalOfTheNextReading(), refusal);
            } else {
                try {
                    db::openMainConnection(m_db->path());
                    QFAIL("opened with another database's log");
                } catch (const db::DbError &e) {
                    QCOMPARE(e.description(), refusal);
                }
            }
            QCOMPARE(fixture::fileDigest(file()), databaseBefore);
            QCOMPARE(fixture::fileDigest(log), fixture::fileDigest(kept));
            QVERIFY(QFile::remove(log));
            QFile::remove(file() + QStringLiteral("-shm"));
            if (!whileOpen)
                db::openMainConnection(m_db->path());
            QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
            QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'FROM ANOTHER DATABASE'")), 0);
        }
    }

    // The program's own journal of a write cut short (its program killed
    // half-way through a write that had reached the file) is rolled back
    // as the database is next opened, on the layer as before.
    void ownJournalOfAKilledWriteRolledBack()
    {
        db::closeMainConnection();
        const QByteArray before = fixture::fileDigest(file());
        int exitCode = 0;
        const QString said = runChild(QCoreApplication::applicationFilePath(), {}, QStringLiteral("write and die"), &exitCode);
        QVERIFY2(said.contains(QStringLiteral("writing")), qPrintable(said));
        QCOMPARE(exitCode, -1);
        const QString journal = file() + QStringLiteral("-journal");
        QVERIFY(QFileInfo(journal).size() > 0);
        QVERIFY(fixture::fileDigest(file()) != before); // pages of the write reached the file
        db::openMainConnection(m_db->path());
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(m_db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
        QCOMPARE(db::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

// The openers of the cases above in a program of their own, so that one
// held for good fails its case rather than the suite: mode is the opener
// and what is beside the database ("start -journal"), or "write and die".
int runChildOpener(const QString &mode, const QString &file)
{
    db::setApplicationFolder(QFileInfo(file).absolutePath());
    try {
        if (mode == QLatin1String("write and die")) {
            QSqlDatabase d = db::openConnection(QStringLiteral("child"), file);
            db::exec(QStringLiteral("PRAGMA cache_size = 10"), {}, d);
            db::Transaction tx(d);
            db::exec(QStringLiteral("delete from supplier"), {}, d);
            // Enough rows for the pages to spill into the file.
            for (int i = 0; i < 400; ++i)
                db::exec(QStringLiteral("insert into supplier (supname, address) values (?, ?)"),
                         {QStringLiteral("CUT SHORT %1").arg(i), QString(300, QLatin1Char('x'))}, d);
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
        const QStringList words = mode.split(QLatin1Char(' '));
        const QString opener = mode.left(mode.lastIndexOf(QLatin1Char(' ')));
        const QString beside = words.last();
        if (opener == QLatin1String("start")) {
            db::openMainConnection();
        } else if (opener == QLatin1String("other")) {
            db::openConnection(QStringLiteral("child"), file);
        } else {
            db::openMainConnection();
            ::mkfifo(QFile::encodeName(file + beside).constData(), 0644);
            db::scalar(QStringLiteral("select count(*) from supplier"));
        }
        std::fputs("opened\n", stdout);
    } catch (const db::DbError &e) {
        std::fprintf(stdout, "%s\n", qPrintable(e.description()));
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildMode))
        return runChildOpener(qEnvironmentVariable(kChildMode), qEnvironmentVariable(kChildFile));
    TstFileLayer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_filelayer.moc"
