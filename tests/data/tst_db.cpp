#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/groups.h"
#include "fixture/journal.h"
#include "fixture/smalldisk.h"

class TstDb : public QObject {
    Q_OBJECT

    // Writes pharmacy.ini into the application folder; its path.
    static QString writeSettings(const QString &app, const QByteArray &ini)
    {
        const QString file = QDir(app).filePath(QStringLiteral("pharmacy.ini"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size())
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }

private Q_SLOTS:
    void missingFileIsAnError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pharmadb.db");
        try {
            db::openMainConnection(path);
            QFAIL("opened a missing file");
        } catch (const db::DbError &e) {
            QVERIFY(e.description().contains("pharmadb.db"));
        }
        QVERIFY(!db::isMainConnectionOpen());
        QVERIFY(!QFile::exists(path)); // nothing was created in its place
    }

    void damagedFileIsAnError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pharmadb.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        // Tools > Restore cannot be reached: the Backup is put in its place by hand.
        try {
            db::openMainConnection(path);
            QFAIL("opened");
        } catch (const db::DbError &e) {
            const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
            QVERIFY2(e.description().startsWith(QStringLiteral("The database file %1 is damaged: ").arg(file))
                         && e.description().contains("so the program cannot open it. Please have the administrator "
                                                     "put the last Backup in its place (with the program closed on "
                                                     "every workstation, backpharma.db copied from the Backup's "
                                                     "Folder over " + file + "), then start the program and run the "
                                                     "books check (pharma-checkbooks " + file + ")."),
                     qPrintable(e.description()));
        }
        QVERIFY(!db::isMainConnectionOpen());
    }

    // A file that opens as SQLite but holds none of this system's tables (a
    // file of 0 bytes, another program's database) is not our database.
    void databaseWithoutOurTablesIsAnError_data()
    {
        QTest::addColumn<bool>("otherTables");
        QTest::newRow("0 bytes") << false;
        QTest::newRow("another database") << true;
    }
    void databaseWithoutOurTablesIsAnError()
    {
        QFETCH(bool, otherTables);
        QTemporaryDir dir;
        const QString path = dir.filePath("pharmadb.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        if (otherTables) {
            QSqlDatabase d = db::openConnection(QStringLiteral("other"), path);
            db::exec(QStringLiteral("create table notes (t text)"), {}, d);
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
        const qint64 size = QFileInfo(path).size();
        try {
            db::openMainConnection(path);
            QFAIL("opened a file without the system's tables");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().contains("pharmadb.db"), qPrintable(e.description()));
        }
        QVERIFY(!db::isMainConnectionOpen());
        QCOMPARE(QFileInfo(path).size(), size); // nothing was written into it
    }

    // The database's folder: the application folder unless pharmacy.ini
    // there names another (a relative name is taken from the application
    // folder); the connection opens the file in that folder.
    void databaseFolderFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("folder"); // under the application folder; "." for the folder itself
        QTest::newRow("no pharmacy.ini") << QByteArray() << ".";
        QTest::newRow("no setting") << QByteArray("LicenceNumber=KL-1\n") << ".";
        QTest::newRow("empty setting") << QByteArray("DatabaseFolder=\n") << ".";
        QTest::newRow("relative folder") << QByteArray("DatabaseFolder=data\n") << "data";
        QTest::newRow("absolute folder") << QByteArray("DatabaseFolder=@ABS@\n") << "shared/db";
    }
    void databaseFolderFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, folder);
        fixture::TempDatabase t; // its folder is the application folder
        db::closeMainConnection();
        const QString app = t.folder();
        const QString expected = QDir::cleanPath(QDir(app).filePath(folder));
        if (!ini.isEmpty()) {
            ini.replace("@ABS@", QFile::encodeName(expected));
            writeSettings(app, ini);
        }
        QCOMPARE(db::databaseFolder(), expected);
        QCOMPARE(db::databasePath(), QDir(expected).filePath(QStringLiteral("pharmadb.db")));
        if (folder != QLatin1String(".")) {
            QVERIFY(QDir().mkpath(expected));
            QVERIFY(QFile::rename(t.path(), db::databasePath()));
        }
        db::openMainConnection();
        QCOMPARE(db::mainConnectionPath(), db::databasePath());
        QVERIFY(db::isMainConnectionOpen());
        db::closeMainConnection();
    }

    // engine=postgresql points the workstation at a server; the words
    // become the connection setting, and a password is never one of them.
    void serverFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("setting"); // empty: the file in the database's folder
        QTest::addColumn<QString>("refusal"); // the start of the error, or empty
        QTest::newRow("default engine") << QByteArray("host=db1\n") << "" << "";
        QTest::newRow("sqlite named") << QByteArray("engine=sqlite\nhost=db1\n") << "" << "";
        QTest::newRow("server") << QByteArray("engine=PostgreSQL\nhost=db1\nport=5433\ndatabase=pharmacy\nuser=counter1\n")
                                << "postgresql:host=db1 port=5433 dbname=pharmacy user=counter1" << "";
        QTest::newRow("service file entry") << QByteArray("engine=postgresql\nservice=pharmacy\n")
                                            << "postgresql:service=pharmacy" << "";
        QTest::newRow("no database named") << QByteArray("engine=postgresql\nhost=db1\n")
                                           << "postgresql:host=db1" << "The database setting names no database";
    }
    void serverFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, setting);
        QFETCH(QString, refusal);
        QTemporaryDir app;
        db::setApplicationFolder(app.path());
        writeSettings(app.path(), ini);
        if (setting.isEmpty()) {
            QCOMPARE(db::databasePath(), QDir(app.path()).filePath(QStringLiteral("pharmadb.db")));
        } else {
            QCOMPARE(db::databasePath(), setting);
            QVERIFY(!db::databasePath().contains(QLatin1String("secret")));
            try {
                const db::ServerSetting s = db::parseServerSetting(setting);
                QVERIFY2(refusal.isEmpty(), "a setting without a database was taken");
                QCOMPARE(db::serverSettingText(s), setting);
            } catch (const db::DbError &e) {
                QVERIFY2(e.description().startsWith(refusal) && !refusal.isEmpty(), qPrintable(e.description()));
            }
        }
        db::setApplicationFolder(QString());
    }

    // pharmacy.ini is parsed from the bytes the program read, as the INI
    // reader it always used read the file: every form a site may have
    // written reads the same (the reader of old, over a copy, is the
    // measure), and a few plainly.
    void settingsReadAsTheyAlwaysWere_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("folder"); // DatabaseFolder as read
        QTest::newRow("plain") << QByteArray("DatabaseFolder=/srv/x\n") << "/srv/x";
        QTest::newRow("blanks around") << QByteArray("  DatabaseFolder  =   /srv/x  \n") << "/srv/x";
        QTest::newRow("tabs around") << QByteArray("DatabaseFolder=\t/t\t\n") << "/t";
        QTest::newRow("quoted, blank inside") << QByteArray("DatabaseFolder=\"/srv/x y \"\n") << "/srv/x y ";
        QTest::newRow("comment after") << QByteArray("DatabaseFolder=/srv/x ; the shared one\n") << "/srv/x";
        QTest::newRow("semicolon quoted") << QByteArray("DatabaseFolder=\"/srv/a;b\"\n") << "/srv/a;b";
        QTest::newRow("hash is text") << QByteArray("DatabaseFolder=/srv/x # note\n") << "/srv/x # note";
        QTest::newRow("comment lines") << QByteArray("; the counter\n# old\nDatabaseFolder=/srv/x\n") << "/srv/x";
        QTest::newRow("comma makes a list") << QByteArray("DatabaseFolder=/srv/a,b\n") << "";
        QTest::newRow("comma quoted") << QByteArray("DatabaseFolder=\"/srv/a,b\"\n") << "/srv/a,b";
        QTest::newRow("escaped backslash") << QByteArray("DatabaseFolder=/srv/a\\\\b\n") << "/srv/a\\b";
        QTest::newRow("escapes") << QByteArray("DatabaseFolder=a\\tb\\x41c\\101\\\"\\;d\n") << QString();
        QTest::newRow("line joined") << QByteArray("DatabaseFolder=/srv/a\\\n/b\n") << "/srv/a/b";
        QTest::newRow("line joined, CRLF") << QByteArray("DatabaseFolder=/srv/a\\\r\n/b\r\n") << "/srv/a/b";
        QTest::newRow("quoted over lines") << QByteArray("DatabaseFolder=\"/srv/a\nb\"\nengine=sqlite\n") << "/srv/a\nb";
        QTest::newRow("small letters") << QByteArray("databasefolder=/srv/x\n") << "";
        QTest::newRow("last line holds") << QByteArray("DatabaseFolder=/a\nDatabaseFolder=/b\n") << "/b";
        QTest::newRow("General") << QByteArray("[General]\nDatabaseFolder=/srv/x\n") << "/srv/x";
        QTest::newRow("general, small") << QByteArray("[general]\nDatabaseFolder=/srv/x\n") << "/srv/x";
        QTest::newRow("another section") << QByteArray("[server]\nDatabaseFolder=/srv/x\n") << "";
        QTest::newRow("back to General") << QByteArray("[server]\nhost=a\n [General] \nDatabaseFolder=/x\n") << "/x";
        QTest::newRow("section, then before") << QByteArray("DatabaseFolder=/x\n[General]\nDatabaseFolder=/z\n") << "/z";
        QTest::newRow("CRLF") << QByteArray("DatabaseFolder=/srv/x\r\nengine=postgresql\r\n") << "/srv/x";
        QTest::newRow("CR alone") << QByteArray("DatabaseFolder=a\rengine=pg\r") << "a";
        QTest::newRow("BOM") << QByteArray("\xef\xbb\xbf" "DatabaseFolder=/bom\n") << "/bom";
        QTest::newRow("UTF-8") << QByteArray("DatabaseFolder=/srv/caf\xc3\xa9\n") << QString::fromUtf8("/srv/caf\xc3\xa9");
        QTest::newRow("percent in key") << QByteArray("Database%46older=/srv/x\n") << "/srv/x";
        QTest::newRow("percent first, small hex") << QByteArray("%44atabase%46older=/p\n%6eext=1\n") << "/p";
        QTest::newRow("wide percent") << QByteArray("Database%U0046older=/u\n") << "/u";
        QTest::newRow("small u is no escape") << QByteArray("Database%u0046older=/u\n") << "";
        QTest::newRow("percent, sign and blank")
            << QByteArray("Database%+46older=/a\nDatabase% 46older=/b\nDatabaseFolder=/c\n") << "/c";
        QTest::newRow("percent last, short") << QByteArray("DatabaseFolder%=/q\nDatabaseFolde%7=/r\n") << "";
        QTest::newRow("backslash in key") << QByteArray("Database\\Folder=/z\nDatabaseFolder=/y\n") << "/y";
        QTest::newRow("section named %General") << QByteArray("[%General]\nDatabaseFolder=/g\n") << "";
        QTest::newRow("section of blanks") << QByteArray("[ ]\nDatabaseFolder=/e\n") << "";
        QTest::newRow("percent in value") << QByteArray("DatabaseFolder=/srv/%41\n") << "/srv/%41";
        QTest::newRow("no equals") << QByteArray("DatabaseFolder\nengine=sqlite\n") << "";
        QTest::newRow("empty key") << QByteArray("=x\nDatabaseFolder=/y\n") << "/y";
        QTest::newRow("equals in value") << QByteArray("DatabaseFolder=a=b\n") << "a=b";
        QTest::newRow("quoted then text") << QByteArray("DatabaseFolder = \"a\" b\n") << "ab";
        QTest::newRow("empty quotes") << QByteArray("DatabaseFolder=\"\"\n") << "";
        QTest::newRow("byte array form") << QByteArray("DatabaseFolder=@ByteArray(/q)\n") << "/q";
        QTest::newRow("at sign doubled") << QByteArray("DatabaseFolder=@@x\n") << "@x";
        QTest::newRow("another type") << QByteArray("DatabaseFolder=@Rect(1 2 3 4)\n") << "";
        QTest::newRow("unclosed section") << QByteArray("[General\nDatabaseFolder=/y\n") << "/y";
        QTest::newRow("backslash last") << QByteArray("DatabaseFolder=a  \\") << "a  ";
        QTest::newRow("many keys") << QByteArray("engine=postgresql\nhost=db1\nport=5433\ndatabase=pharmacy\n"
                                                 "user=counter1\nLicenceNumber=KL-1\nRegistrationCode = R 7\n")
                                   << "";
    }
    void settingsReadAsTheyAlwaysWere()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, folder);
        const db::Settings parsed = db::parseSettings(ini);
        if (!folder.isNull())
            QCOMPARE(parsed.value(QStringLiteral("DatabaseFolder")), folder);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size());
        f.close();
        const QSettings old(copy, QSettings::IniFormat);
        // The program's keys, and every key either reader read outside a section.
        QStringList keys = {"DatabaseFolder", "engine", "host", "port", "database", "user", "service", "sslmode",
                            "LicenceNumber", "RegistrationCode"};
        keys += parsed.keys();
        keys += old.childKeys();
        keys.removeAll(QString()); // the reader of old answers nothing for an empty key
        for (const QString &k : std::as_const(keys)) {
            QVERIFY2(parsed.value(k) == old.value(k).toString(),
                     qPrintable(k + QLatin1String(": ") + parsed.value(k) + QLatin1String(" | ") + old.value(k).toString()));
        }
    }

    // A password line in pharmacy.ini (a file every user of the machine can
    // read) is refused with a message that names the line, never what it
    // holds, and points at the user's own password file; no connection is
    // tried.
    void passwordLineIsRefused_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("line");
        QTest::newRow("beside the server's words")
            << QByteArray("engine=postgresql\nhost=db1\ndatabase=pharmacy\npassword=secret\nuser=counter1\n") << 4;
        QTest::newRow("blanks and capitals, the file's engine")
            << QByteArray("; the counter machine\r\n  Password = secret\r\n") << 2;
        QTest::newRow("in a section") << QByteArray("DatabaseFolder=.\n\n[server]\nPASSWORD=secret\n") << 4;
        // The key as the file's readers read it.
        QTest::newRow("escaped letter") << QByteArray("engine=postgresql\npass%77ord=secret\n") << 2;
        QTest::newRow("escaped, wide, in a section")
            << QByteArray("[server]\nhost=db1\n  %U0050ass%57ORD = secret\n") << 3;
        QTest::newRow("in a group") << QByteArray("db\\password=secret\n") << 1;
        QTest::newRow("lines ended by CR alone") << QByteArray("engine=postgresql\rhost=db1\rpassword=secret\r") << 3;
        QTest::newRow("after a value over lines")
            << QByteArray("DatabaseFolder=\"/a\n/b\"\nPassword=secret\n") << 3;
        // What only looks like one is no password: the file is read.
        QTest::newRow("within a quoted value") << QByteArray("DatabaseFolder=\"/a\npassword=secret\"\n") << 0;
        QTest::newRow("another key") << QByteArray("passwordfile=/x\npass%77ord2=y\n") << 0;
    }
    void passwordLineIsRefused()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, line);
        QTemporaryDir app;
        db::setApplicationFolder(app.path());
        const QString file = writeSettings(app.path(), ini);
        if (line == 0) {
            try {
                db::databasePath();
            } catch (const db::DbError &e) {
                QFAIL(qPrintable(e.description()));
            }
            db::setApplicationFolder(QString());
            return;
        }
        const auto refused = [&](const std::function<void()> &use) {
            try {
                use();
            } catch (const db::DbError &e) {
                const QString text = e.description();
                return text.contains(QStringLiteral("Line %1 of the settings file %2 sets password=").arg(line).arg(file))
                    && text.contains(QLatin1String("~/.pgpass")) && !text.contains(QLatin1String("secret"));
            }
            return false;
        };
        QVERIFY(refused([] { db::databasePath(); }));
        QVERIFY(refused([] { db::databaseFolder(); }));
        QVERIFY(refused([] { db::openMainConnection(); }));
        QVERIFY(!db::isMainConnectionOpen());
        db::setApplicationFolder(QString());
    }

    // pharmacy.ini names the database and the server: one that others can
    // change, or that another account owns, is refused with a message that
    // names it, and the database is not opened.
    void untrustedSettingsFileIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("anotherOwner");
        QTest::addColumn<QString>("refusal"); // empty: the file is read
        QTest::newRow("owner only (0644)") << 0644 << false << "";
        QTest::newRow("group-writable (0664)") << 0664 << false << "may write it, which other accounts have)";
        QTest::newRow("world-writable (0646)") << 0646 << false << "(everyone may write it)";
        QTest::newRow("another account's (0644)") << 0644 << true << "who is neither you nor root";
    }
    void untrustedSettingsFileIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, anotherOwner);
        QFETCH(QString, refusal);
        if (anotherOwner && ::geteuid() != 0)
            QSKIP("only root can give a file to another account");
        fixture::TempDatabase t; // its folder is the application folder
        db::closeMainConnection();
        const QString file = writeSettings(t.folder(), "LicenceNumber=KL-1\n");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        // A group that may write is one that other accounts share (a group
        // of the owner's alone is not others).
        if (mode & 020) {
            if (fixture::sharedGroup() == gid_t(-1))
                QSKIP("needs a group shared with another account");
            QVERIFY(fixture::giveToSharedGroup(file));
        }
        if (anotherOwner)
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0); // nobody
        try {
            db::openMainConnection();
            QVERIFY2(refusal.isEmpty(), "the settings file was read");
        } catch (const db::DbError &e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("The settings file %1 ").arg(file))
                         && e.description().contains(refusal),
                     qPrintable(e.description()));
        }
        QCOMPARE(db::isMainConnectionOpen(), refusal.isEmpty());
        db::closeMainConnection();
    }

    // DatabaseFolder naming a folder that is not there, a folder that holds
    // no database, or a file: the message names the setting, the path and
    // what to do, not only the missing database file; a file is not said to
    // be a folder that does not exist. Nothing is made either way.
    void missingDatabaseFolderIsNamed_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("there"); // "", "folder" or "file"
        QTest::addColumn<QStringList>("says");
        const QStringList missing{"The folder @FOLDER@,", "DatabaseFolder=@SETTING@ in @INI@", "does not exist",
                                  "create the folder", "correct DatabaseFolder"};
        QTest::newRow("relative") << "data" << "" << missing;
        QTest::newRow("absolute") << "@APP@/shared/db" << "" << missing;
        QTest::newRow("there, without the database")
            << "data" << "folder"
            << QStringList{"The folder @FOLDER@,", "DatabaseFolder=@SETTING@ in @INI@", "holds no database pharmadb.db",
                           "put the database pharmadb.db in it", "pharmadb-create", "correct DatabaseFolder"};
        QTest::newRow("a file") << "@APP@/notes.txt" << "file"
                                << QStringList{"DatabaseFolder=@SETTING@ in @INI@", "names the file @FOLDER@, not a folder",
                                               "correct DatabaseFolder"};
    }
    void missingDatabaseFolderIsNamed()
    {
        QFETCH(QString, setting);
        QFETCH(QString, there);
        QFETCH(QStringList, says);
        QTemporaryDir app;
        db::setApplicationFolder(app.path());
        setting.replace(QLatin1String("@APP@"), app.path());
        const QString folder = QDir::cleanPath(QDir(app.path()).absoluteFilePath(setting));
        if (there == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(folder));
        if (there == QLatin1String("file")) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString file = writeSettings(app.path(), "DatabaseFolder=" + setting.toUtf8() + "\n");
        try {
            db::openMainConnection();
            QFAIL("opened a database that is not there");
        } catch (const db::DbError &e) {
            const QString text = e.description();
            for (QString part : says) {
                part.replace(QLatin1String("@FOLDER@"), folder)
                    .replace(QLatin1String("@SETTING@"), setting)
                    .replace(QLatin1String("@INI@"), file);
                QVERIFY2(text.contains(part), qPrintable(part + QLatin1String(" | ") + text));
            }
            if (there == QLatin1String("file"))
                QVERIFY2(!text.contains(QLatin1String("does not exist")), qPrintable(text));
        }
        // Nothing was made.
        QCOMPARE(QFileInfo::exists(folder), !there.isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath("pharmadb.db")));
        db::setApplicationFolder(QString());
    }

    // A password written into a setting by hand is refused, never passed on
    // (it would be shown wherever the setting is), and so is a word libpq
    // would take but the program does not know.
    void settingWordsAreChecked()
    {
        for (const char *bad : {"postgresql:host=db1 dbname=p password=secret", "postgresql:dbname=p PASSWORD=x",
                                "postgresql:dbname=p options=-csearch_path=evil"}) {
            try {
                db::parseServerSetting(QString::fromLatin1(bad));
                QFAIL(bad);
            } catch (const db::DbError &e) {
                QVERIFY2(!e.description().contains(QLatin1String("secret")), qPrintable(e.description()));
            }
        }
    }

    void reopenUsesTheSameConnection()
    {
        fixture::TempDatabase t;
        QVERIFY(db::isMainConnectionOpen());
        db::closeMainConnection();
        QVERIFY(!db::isMainConnectionOpen());
        db::openMainConnection(t.path());
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::conn().connectionName(), QString(db::kMainConnection));
    }

    void scratchRowsArePrivateToTheirConnection()
    {
        fixture::TempDatabase t;
        QSqlDatabase other = db::openConnection(QStringLiteral("other"), t.path());
        {
            // A report on another workstation fills its rows and holds them
            // in an open transaction: this connection neither sees them nor
            // waits for them, and the file's own tables stay empty.
            db::exec(QStringLiteral("BEGIN"), {}, other);
            db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, n1) VALUES ('theirs', 1)"), {}, other);
            db::exec(QStringLiteral("INSERT INTO temp1 (c1) VALUES ('theirs')"), {}, other);
            db::exec(QStringLiteral("INSERT INTO \"temp\" (c1) VALUES ('ours')"));
            QCOMPARE(t.count("\"temp\""), 1);
            QCOMPARE(t.count("temp1"), 0);
            QCOMPARE(db::scalar(QStringLiteral("SELECT n4 FROM temp1"), {}, other).toDouble(), 0.0); // defaults kept
            QVERIFY(db::scalar(QStringLiteral("SELECT n2 FROM \"temp\""), {}, other).isNull());
            db::exec(QStringLiteral("COMMIT"), {}, other);
            QCOMPARE(t.count("main.\"temp\""), 0);
            QCOMPARE(t.count("main.temp1"), 0);
            // Matching ignores case, as in the file's tables.
            QCOMPARE(t.count("\"temp\"", "c1 = 'OURS'"), 1);
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    void transactionRollsBackUnlessCommitted()
    {
        fixture::TempDatabase t;
        {
            db::Transaction tx;
            t.addSupplier("ALPHA");
        }
        QCOMPARE(t.count("supplier"), 0);
        {
            db::Transaction tx;
            t.addSupplier("ALPHA");
            tx.commit();
        }
        QCOMPARE(t.count("supplier"), 1);
    }

    void duplicateKeyIsRecognised()
    {
        fixture::TempDatabase t;
        t.addSupplier("ALPHA");
        try {
            t.addSupplier("ALPHA");
            QFAIL("duplicate accepted");
        } catch (const db::DbError &e) {
            QVERIFY(e.isDuplicateKey());
        }
        try {
            db::exec("insert into nosuchtable values (1)");
            QFAIL("bad statement accepted");
        } catch (const db::DbError &e) {
            QVERIFY(!e.isDuplicateKey());
            QVERIFY(!e.description().isEmpty());
        }
    }

    // Each engine's error is read in its own terms: a file's by SQLite's
    // result code (its busy and locked results, primary and extended, are
    // the busy file), a server's by its SQLSTATE (a lock not had, a
    // serialization failure, a deadlock are busy; a missing right is told
    // as such). A server's code of digits alone is never read as SQLite's:
    // 42501 (permission denied) has the low byte 5, SQLite's busy.
    void errorCodesReadByTheirEngine_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");
        const auto file = [](const char *name, const char *code, const char *kind) {
            QTest::addRow("file %s", name) << false << QString::fromLatin1(code) << QString::fromLatin1(kind);
        };
        const auto server = [](const char *name, const char *code, const char *kind) {
            QTest::addRow("server %s", name) << true << QString::fromLatin1(code) << QString::fromLatin1(kind);
        };
        file("SQLITE_BUSY", "5", "busy");
        file("SQLITE_LOCKED", "6", "busy");
        file("SQLITE_BUSY_RECOVERY", "261", "busy");
        file("SQLITE_BUSY_SNAPSHOT", "517", "busy");
        file("SQLITE_BUSY_TIMEOUT", "773", "busy");
        file("SQLITE_LOCKED_SHAREDCACHE", "262", "busy");
        file("SQLITE_CONSTRAINT_UNIQUE", "2067", "duplicate");
        file("SQLITE_CONSTRAINT_PRIMARYKEY", "1555", "duplicate");
        file("SQLITE_ERROR", "1", "other");
        file("SQLITE_CONSTRAINT_NOTNULL", "1299", "other");
        file("SQLITE_FULL", "13", "file");
        file("SQLITE_IOERR_SHORT_READ", "522", "file");
        file("SQLITE_IOERR_WRITE", "778", "file");
        file("SQLITE_PERM", "3", "file");
        file("SQLITE_READONLY_DIRECTORY", "1544", "file");
        file("SQLITE_CANTOPEN", "14", "file");
        file("SQLITE_CORRUPT", "11", "file");
        file("SQLITE_NOTADB", "26", "file");
        file("no code", "", "other");
        server("disk full", "53100", "told");
        server("data corrupted", "XX001", "told");
        server("lock not available", "55P03", "busy");
        server("serialization failure", "40001", "busy");
        server("deadlock", "40P01", "busy");
        server("unique violation", "23505", "duplicate");
        server("insufficient privilege", "42501", "right");
        server("syntax error", "42601", "other");
        server("low byte 5: object in use", "55006", "other");
        server("low byte 6: undefined table", "42P01", "other");
        server("digits whose low byte is SQLite's busy", "22021", "other");
        server("SQLite's busy as digits", "5", "other");
        server("SQLite's unique constraint as digits", "2067", "other");
        server("no code", "", "other");
    }
    void errorCodesReadByTheirEngine()
    {
        QFETCH(bool, server);
        QFETCH(QString, code);
        QFETCH(QString, kind);
        const db::Engine engine = server ? db::Engine::PostgreSQL : db::Engine::SQLite;
        const QString text = server && kind == "right" ? "ERROR:  permission denied for table supplier\n(42501)"
                                                       : "database text";
        const QSqlError e("driver", text, QSqlError::StatementError, code);
        QCOMPARE(db::isBusy(e, engine), kind == "busy");
        QCOMPARE(db::isDuplicateKey(e, engine), kind == "duplicate");
        QCOMPARE(db::isMissingRight(e, engine), kind == "right");
        const db::DbError error(e, engine);
        QCOMPARE(error.isBusy(), kind == "busy");
        QCOMPARE(error.isDuplicateKey(), kind == "duplicate");
        QCOMPARE(error.nativeCode(), code);
        // Wherever a description is shown, a busy database reads as the
        // windows say it, a missing right by the table and the rights, a
        // fault of the file as the table of the file's errors tells it,
        // the server's own faults (its disk full, damage it reports) in the
        // program's words, and anything else as the engine said it.
        QCOMPARE(db::fileErrorDescription(code.toInt(), 0, QString()).isEmpty(), server || kind != "file");
        if (kind == "busy")
            QCOMPARE(error.description(), QString("Busy! Try again"));
        else if (kind == "file")
            QCOMPARE(error.description(), db::fileErrorDescription(code.toInt(), 0, QString()));
        else if (kind == "right")
            QVERIFY2(error.description().startsWith("The server does not give the program's role the rights SELECT, "
                                                    "INSERT, UPDATE, DELETE on the table supplier (permission "
                                                    "denied for table supplier). Please")
                         && error.description().contains("the server's administrator")
                         && error.description().contains("docs/administration.md"),
                     qPrintable(error.description()));
        else if (kind == "told")
            QVERIFY2(error.description() != text && error.description().contains("server"), qPrintable(error.description()));
        else
            QCOMPARE(error.description(), text);
        QVERIFY(!db::isBusy(QSqlError(), engine));
    }

    // The table of the file's error kinds, by SQLite's result code and the
    // system's error number where SQLite gives one: each kind names the
    // file or its folder and says what to do. A code of no kind of the
    // file's is not told here.
    void fileErrorKinds_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("told"); // its beginning; FILE and FOLDER stand for the database's
        QTest::addColumn<QString>("todo");
        const QString full = "There is no room left for the database file FILE: the disk of the folder FOLDER is full, ";
        const QString unwritable = "The database file FILE cannot be written (SQLite: ";
        const QString cantOpen = "The database file FILE in the folder FOLDER cannot be opened (SQLite: unable to "
                                 "open database file). Please check that the folder and the file are there";
        const QString damaged = "The database file FILE is damaged: ";
        const QString failed = "Reading or writing the database file FILE failed: the disk of the folder FOLDER "
                               "reported an error (SQLite: disk I/O error";
        const QString saveAgain = "then save again.";
        const QString restore = "restore the last Backup (Tools > Restore) and run the books check "
                                "(pharma-checkbooks FILE) on it";
        QTest::newRow("full disk") << 13 << 0 << full << saveAgain;
        QTest::newRow("no room to write, told as an I/O error") << 778 << ENOSPC << full << saveAgain;
        QTest::newRow("the account's disk quota used up") << 778 << EDQUOT << full << saveAgain;
        QTest::newRow("no room for the journal") << 14 << ENOSPC << full << saveAgain;
        QTest::newRow("read-only file") << 8 << 0 << unwritable << saveAgain;
        QTest::newRow("journal not to be rolled back") << 776 << 0 << unwritable << saveAgain;
        QTest::newRow("folder read-only") << 1544 << 0 << unwritable << saveAgain;
        QTest::newRow("access permission denied") << 3 << 0 << unwritable << saveAgain;
        QTest::newRow("write refused: immutable") << 778 << EPERM << unwritable << "chattr -i";
        QTest::newRow("write refused: its mode") << 778 << EACCES << unwritable << "chmod u+rw";
        QTest::newRow("write refused: read-only disk") << 778 << EROFS << unwritable << "mounted read-write";
        QTest::newRow("journal refused: immutable folder") << 14 << EPERM << unwritable << saveAgain;
        QTest::newRow("journal refused: read-only disk") << 14 << EROFS << unwritable << saveAgain;
        QTest::newRow("cannot open") << 14 << 0 << cantOpen << "then try again.";
        QTest::newRow("cannot open: no such folder") << 14 << ENOENT << cantOpen << "then try again.";
        QTest::newRow("cannot open: folder closed by its mode") << 14 << EACCES << cantOpen << "then try again.";
        QTest::newRow("malformed") << 11 << 0 << damaged << "Please " + restore;
        QTest::newRow("malformed index") << 779 << 0 << damaged << "Please " + restore;
        QTest::newRow("not a database") << 26 << 0 << damaged << "Please " + restore;
        QTest::newRow("malformed, an earlier full disk's word left") << 11 << ENOSPC << damaged << "Please " + restore;
        QTest::newRow("read-only, an earlier full disk's word left") << 8 << ENOSPC << unwritable << saveAgain;
        QTest::newRow("I/O error reading") << 266 << EIO << failed << "if the error stays, " + restore;
        QTest::newRow("I/O error syncing") << 1034 << 0 << failed << "if the error stays, " + restore;
        QTest::newRow("out of memory reading") << 3082 << 0 << QString() << QString();
        QTest::newRow("busy") << 5 << 0 << QString() << QString();
        QTest::newRow("locked") << 6 << 0 << QString() << QString();
        QTest::newRow("duplicate key") << 2067 << 0 << QString() << QString();
        QTest::newRow("a statement's own error") << 1 << 0 << QString() << QString();
        QTest::newRow("no code") << 0 << 0 << QString() << QString();
    }
    void fileErrorKinds()
    {
        QFETCH(int, code);
        QFETCH(int, systemError);
        QFETCH(QString, told);
        QFETCH(QString, todo);
        // A database file the account may write, in a folder it may write.
        QTemporaryDir dir;
        const QString path = dir.filePath("pharmadb.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString description = db::fileErrorDescription(code, systemError, path);
        const auto named = [&](QString text) {
            return text.replace("FILE", QDir::toNativeSeparators(path))
                .replace("FOLDER", QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        };
        QVERIFY2(description.startsWith(named(told)), qPrintable(description));
        QVERIFY2(description.contains(named(todo)), qPrintable(description));
    }

    // A full disk names the space free on it, in figures that a size needed
    // would be told in beside it.
    void fullDiskNamesTheSpaceFree()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pharmadb.db");
        struct statvfs fs;
        QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &fs), 0);
        const QString free = util::byteSizes({qint64(fs.f_bavail) * qint64(fs.f_frsize)}).first();
        const QString description = db::fileErrorDescription(13, 0, path);
        // The disk may change a little meanwhile: the unit is what is checked.
        const QString unit = free.section(' ', -1);
        QVERIFY2(QRegularExpression(QStringLiteral("is full, [0-9.,]+ %1 free \\(SQLite: database or disk is full\\)")
                                        .arg(unit))
                     .match(description)
                     .hasMatch(),
                 qPrintable(description + " / " + free));
    }

    // Every kind of error of the database file, met for real at a save:
    // told in the program's words, naming the file or its folder and what
    // to do, never as SQLite's bare words; nothing of the save is written,
    // and the same save goes through once the fault is mended (where the
    // test can mend it).
    void fileErrorsToldInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("told"); // FILE and FOLDER stand for the database's
        QTest::newRow("full disk") << "full"
                                   << QStringList{"There is no room left for the database file FILE: the disk of the "
                                                  "folder FOLDER is full, ",
                                                  " free (SQLite: database or disk is full), so nothing was saved. "
                                                  "Please free space on that disk, then save again."};
        QTest::newRow("file made immutable")
            << "immutable file"
            << QStringList{"The database file FILE cannot be written (SQLite: ",
                           "the system does not let the program write it or the folder FOLDER, which is read-only for "
                           "this account, has the immutable attribute, or lies on a disk mounted read-only. Nothing "
                           "was saved. Please have the administrator",
                           "chattr -i", "then save again."};
        QTest::newRow("folder made immutable")
            << "immutable folder" << QStringList{"The database file FILE cannot be written", "Nothing was saved"};
        QTest::newRow("folder the account may no longer write")
            << "folder 0555"
            << QStringList{"The database file FILE cannot be written (SQLite: attempt to write a readonly database)",
                           "or the folder FOLDER, which is read-only for this account", "Nothing was saved"};
        QTest::newRow("folder the account may no longer enter")
            << "folder 0000"
            << QStringList{"The database file FILE in the folder FOLDER cannot be opened (SQLite: ",
                           "Please check that the folder and the file are there and that the account that runs the "
                           "program may read and write both"};
        QTest::newRow("damaged page")
            << "damaged"
            << QStringList{"The database file FILE is damaged: ", "(SQLite: database disk image is malformed)",
                           "Please restore the last Backup (Tools > Restore) and run the books check "
                           "(pharma-checkbooks FILE) on it"};
    }
    void fileErrorsToldInTheProgramsWords()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, told);
        fixture::TempDatabase t;
        t.addSupplier("BEFORE");
        QString path = t.path();
        // A small disk of its own for the database (a file system in
        // memory), where the fault needs one.
        std::optional<fixture::SmallDisk> disk;
        if (fault == "full") {
            disk.emplace(QDir(t.folder()).filePath("disk"), "2m");
            if (!disk->isMounted())
                QSKIP(disk->whyNot());
            db::closeMainConnection();
            path = QDir(disk->folder()).filePath("pharmadb.db");
            QVERIFY(QFile::copy(t.path(), path));
            db::openMainConnection(path);
        }
        // A folder taken from the account (root runs as nobody meanwhile)
        // lies where nobody reaches it whatever folders hold the checkout
        // (a clone under a folder of mode 0700): a folder of root's in
        // /tmp. Otherwise SQLite, which no longer finds the file, tells it
        // as moved.
        std::optional<QTemporaryDir> reachable;
        if (fault.startsWith("folder ") && ::geteuid() == 0) {
            reachable.emplace(QStringLiteral("/tmp/pharmacy-nobody-XXXXXX"));
            QVERIFY(reachable->isValid());
            db::closeMainConnection();
            path = QDir(reachable->path()).filePath("pharmadb.db");
            QVERIFY(QFile::copy(t.path(), path));
            db::openMainConnection(path);
        }
        const QString folder = QFileInfo(path).absolutePath();
        // Undoes the fault (in reverse order of what was done).
        QList<std::function<void()>> undo;
        const auto mend = [&undo] {
            while (!undo.isEmpty())
                undo.takeLast()();
        };
        const auto guard = qScopeGuard([&] {
            mend();
            db::closeMainConnection();
        });
        const auto chattr = [](const char *flag, const QString &target) {
            return QProcess::execute("chattr", {QString::fromLatin1(flag), target}) == 0;
        };
        if (fault == "immutable file" || fault == "immutable folder") {
            const QString target = fault == "immutable file" ? path : folder;
            if (!chattr("+i", target))
                QSKIP("the immutable attribute cannot be set here");
            undo << [=] { chattr("-i", target); };
        } else if (fault.startsWith("folder ")) {
            // The folder taken from the account while the program runs, by
            // its mode (for root, whom modes do not stop, the program runs
            // as another account meanwhile).
            const QByteArray name = QFile::encodeName(folder);
            QCOMPARE(::chmod(name.constData(), mode_t(fault.mid(7).toInt(nullptr, 8))), 0);
            undo << [name] { ::chmod(name.constData(), 0700); };
            if (::geteuid() == 0) {
                QCOMPARE(::seteuid(65534), 0); // nobody
                undo << [] { QCOMPARE(::seteuid(0), 0); };
            }
        } else if (fault == "damaged") {
            // Junk over the first page of the supplier table.
            const qint64 page = db::scalar("select rootpage from sqlite_master where name = 'supplier'").toLongLong();
            const qint64 size = db::scalar("pragma page_size").toLongLong();
            db::closeMainConnection();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((page - 1) * size));
            QVERIFY(f.write(QByteArray(int(size), '\x5a')) == size);
            f.close();
            db::openMainConnection(path);
        }
        // A save larger than the small disk.
        const QString address(fault == "full" ? 3 << 20 : 10, QLatin1Char('a'));
        try {
            db::Transaction tx;
            db::exec("insert into supplier (supname, address) values ('NEW', ?)", {address});
            tx.commit();
            QFAIL("saved");
        } catch (const db::DbError &e) {
            QVERIFY(!e.isBusy() && !e.isDuplicateKey() && !e.isRefusal());
            for (QString part : told) {
                part.replace("FILE", QDir::toNativeSeparators(path)).replace("FOLDER", QDir::toNativeSeparators(folder));
                QVERIFY2(e.description().contains(part), qPrintable(e.nativeCode() + ": " + e.description()));
            }
        }
        if (fault == "damaged")
            return;
        mend();
        QCOMPARE(t.count("supplier", "supname = 'NEW'"), 0);
        if (fault != "full") {
            db::Transaction tx;
            db::exec("insert into supplier (supname, address) values ('NEW', ?)", {address});
            tx.commit();
            QCOMPARE(t.count("supplier", "supname = 'NEW'"), 1);
        }
    }

    // Another connection holding the file past the busy wait: writing (its
    // write transaction holds off ours) or reading (its shared lock holds off
    // our COMMIT). Either way the error is the busy one, nothing is written,
    // and the same write goes through once the file is free.
    void heldFileIsBusy_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("another save") << false;
        QTest::newRow("a reading in progress") << true;
    }
    void heldFileIsBusy()
    {
        QFETCH(bool, reading);
        fixture::TempDatabase t;
        t.addSupplier("ALPHA");
        db::exec("PRAGMA busy_timeout = 200");
        QSqlDatabase other = db::openConnection("holder", t.path());
        {
            QSqlQuery q(other);
            QVERIFY(q.exec(reading ? "BEGIN" : "BEGIN IMMEDIATE"));
            QVERIFY(q.exec("select count(*) from supplier"));
            QVERIFY(q.next());
        }
        const auto write = [] {
            db::Transaction tx;
            db::exec("insert into supplier (supname) values ('BETA')");
            tx.commit();
        };
        try {
            write();
            QFAIL("wrote while the file was held");
        } catch (const db::DbError &e) {
            QVERIFY2(e.isBusy(), qPrintable(e.nativeCode() + " " + e.description()));
            QCOMPARE(e.description(), db::busyDescription());
            QVERIFY(!e.isDuplicateKey());
        }
        QCOMPARE(t.count("supplier"), 1);
        QSqlQuery(other).exec("ROLLBACK");
        write();
        QCOMPARE(t.count("supplier"), 2);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
    }

    // The write watch brackets every write transaction, one that could not
    // start included; a reading is not watched.
    void writeWatchBracketsWriteTransactions()
    {
        fixture::TempDatabase t;
        QStringList calls;
        db::setWriteWatch({[&] { calls << "begin"; }, [&] { calls << "end"; }});
        {
            db::Transaction tx;
            QCOMPARE(calls, QStringList({"begin"}));
            tx.commit();
        }
        {
            db::Transaction rolledBack;
        }
        {
            db::Transaction reading(db::conn(), db::Transaction::Kind::Read);
        }
        QCOMPARE(calls, QStringList({"begin", "end", "begin", "end"}));
        calls.clear();
        db::exec("PRAGMA busy_timeout = 100");
        QSqlDatabase other = db::openConnection("holder", t.path());
        QVERIFY(QSqlQuery(other).exec("BEGIN IMMEDIATE"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::Transaction());
        QCOMPARE(calls, QStringList({"begin", "end"}));
        QSqlQuery(other).exec("ROLLBACK");
        db::setWriteWatch({});
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
    }

    void nextDocumentNumber()
    {
        fixture::TempDatabase t;
        QCOMPARE(db::nextDocumentNumber("purmain", "billno"), 1);
        t.exec("insert into purmain (billno, supname) values (?, ?)", {41, "ALPHA"});
        t.exec("insert into purmain (billno, supname) values (?, ?)", {40000, "ALPHA"});
        QCOMPARE(db::nextDocumentNumber("purmain", "billno"), 40001); // no 16-bit cap
    }

    void likeEscaping()
    {
        fixture::TempDatabase t;
        t.addProduct("P%1", "PARA 100%");
        t.addProduct("PX1", "PARAX");
        t.addProduct("P_2", "PANADOL");
        const auto countLike = [&](const QString &prefix) {
            return db::scalar("select count(*) from product where medcode like ? escape '\\'",
                              {db::escapeLike(prefix) + "%"}).toInt();
        };
        QCOMPARE(countLike("P%"), 1);
        QCOMPARE(countLike("P_"), 1);
        QCOMPARE(countLike("P"), 3);
    }

    void twoConnectionsSeeEachOthersCommits()
    {
        fixture::TempDatabase t;
        QSqlDatabase other = db::openConnection("second", t.path());
        {
            db::Transaction tx(other);
            db::exec("insert into supplier (supname) values (?)", {"BETA"}, other);
            tx.commit();
        }
        QCOMPARE(t.count("supplier"), 1);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("second");
    }

    // A journal beside the database that names a super-journal is never the
    // program's (it never writes over several files): SQLite would roll it
    // back and then delete the file it names, one of root's when the
    // program runs as root. Neither the program's start nor any other
    // opener opens the database; every file stays as it was.
    void journalNamingASuperJournalRefused_data()
    {
        QTest::addColumn<QString>("names");
        QTest::newRow("another file") << "victim";
        QTest::newRow("the database itself") << "database";
        QTest::newRow("a file that is not there") << "missing";
    }
    void journalNamingASuperJournalRefused()
    {
        QFETCH(QString, names);
        fixture::TempDatabase t; // its folder is the application folder
        if (t.onServer())
            QSKIP("a database file only");
        t.addSupplier("BEFORE");
        db::closeMainConnection();
        const QString file = t.path();
        const QString journal = file + "-journal";
        const QString source = QDir(t.folder()).filePath("source.db");
        QVERIFY(QFile::copy(file, source));
        fixture::leaveHotJournal(source, {}, {"delete from supplier"}, file);
        QVERIFY(QFile::remove(source));
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("precious.txt");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept by another account");
        }
        const QString named = names == "victim" ? victim : names == "database" ? file : elsewhere.filePath("gone");
        const qint64 ownJournal = QFileInfo(journal).size();
        fixture::nameSuperJournal(journal, QFile::encodeName(named));
        const QByteArray fileBefore = fixture::fileDigest(file);
        const QByteArray journalBefore = fixture::fileDigest(journal);
        const QByteArray victimBefore = fixture::fileDigest(victim);
        const QString refusal = fixture::superJournalRefusalStart(journal, file, named);
        const QList<std::function<void()>> openers = {
            [] { db::openMainConnection(); },
            [&] { db::openConnection("tst-journal", file); },
        };
        for (const auto &open : openers) {
            try {
                open();
                QFAIL("the database was opened");
            } catch (const db::DbError &e) {
                QVERIFY2(e.description().startsWith(refusal), qPrintable(e.description()));
                QVERIFY(e.description().endsWith(QStringLiteral("then move %1 out of the folder and try again.")
                                                     .arg(QDir::toNativeSeparators(journal))));
            }
            QCOMPARE(fixture::fileDigest(file), fileBefore);
            QCOMPARE(fixture::fileDigest(journal), journalBefore);
            QCOMPARE(fixture::fileDigest(victim), victimBefore);
        }
        QVERIFY(!db::isMainConnectionOpen());
        QSqlDatabase::removeDatabase("tst-journal");
        // The same journal without the record is the program's own: rolled back as the database opens.
        QVERIFY(QFile::resize(journal, ownJournal));
        db::openMainConnection();
        QCOMPARE(t.count("supplier"), 1);
        QCOMPARE(t.count("supplier", "supname = 'BEFORE'"), 1);
        QVERIFY(!QFileInfo::exists(journal));
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
