// Backup and restore of a database on a PostgreSQL server: pg_dump into the
// chosen folder, and pg_restore of a dump whose table of contents was checked
// first. Runs only on a server (PHARMA_TEST_ENGINE=postgresql); the file's
// own cases are in tst_backuprestore.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "masters/backuprestore.h"
#include "masters/databasecopy.h"
#include "fixture/outside.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"

using masters::DatabaseCopy;

namespace {

void onServer(const QString &setting, const QStringList &statements)
{
    fixture::runStatements(setting, statements);
}

QString databaseName(const QString &setting) { return db::parseServerSetting(setting).value("dbname"); }

} // namespace

class TstServerBackup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<mtest::Env> env;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString backupFolder() const { return elsewhere->path(); }
    QString backupFile() const { return DatabaseCopy::backupPath(backupFolder()); }

    // What a restore must not change: the rows of a few tables and every
    // object of the schema.
    QStringList state() const
    {
        QStringList s = fixture::rowTexts(QStringLiteral("select supname, opbal from supplier order by supname"));
        s += fixture::rowTexts(QStringLiteral("select fldUserName from tblUserAccess order by fldUserName"));
        s += fixture::rowTexts(QStringLiteral("select count(*) from figtoword"));
        s += fixture::rowTexts(QStringLiteral(
            "select c.relkind::text || ' ' || c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where n.nspname = current_schema() order by 1"));
        return s;
    }

    // Runs work on a connection of another workstation to the same database,
    // closed and let go afterwards.
    void asOtherWorkstation(const std::function<void(QSqlDatabase &)> &work)
    {
        const QString name = QStringLiteral("other-workstation");
        {
            QSqlDatabase other = db::openConnection(name, env->db->path());
            work(other);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Restoring the folder's dump is refused with a message holding part;
    // the database, its connection and the dump stay as they were.
    void expectRefusedRestore(const QString &part)
    {
        const QStringList before = state();
        const QByteArray dump = fixture::fileDigest(backupFile());
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("the dump was restored");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().contains(part), qPrintable(e.description()));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(state(), before);
        QCOMPARE(fixture::fileDigest(backupFile()), dump);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (fixture::serverUnderTest().isEmpty())
            QSKIP("a database on a server only (PHARMA_TEST_ENGINE=postgresql)");
    }

    void init()
    {
        env = std::make_unique<mtest::Env>();
        elsewhere = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        mtest::closeAll();
        env.reset();
        elsewhere.reset();
    }

    void restoreGivesBackTheRowsOfTheBackup()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        env->db->addUser(QStringLiteral("clerk"), QStringLiteral("pw"));
        DatabaseCopy::backup(backupFolder());
        QCOMPARE(DatabaseCopy::backupFileName(), QStringLiteral("backpharma.pgdump"));
        QVERIFY(QFileInfo(backupFile()).isFile());
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        const QStringList backedUp = state();

        env->db->addSupplier(QStringLiteral("AFTER"));
        env->db->exec(QStringLiteral("update supplier set opbal = 99 where supname = 'BEFORE'"));
        env->db->exec(QStringLiteral("delete from tblUserAccess where fldUserName = 'clerk'"));

        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::mainConnectionPath(), env->db->path());
        QCOMPARE(state(), backedUp);
        QCOMPARE(env->db->scalar(QStringLiteral("select opbal from supplier")).toDouble(), 10.0);
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        // The database works on as before: numbered rows go on from the
        // restored ones, and this connection's scratch tables are there.
        env->db->addSupplier(QStringLiteral("LATER"));
        const qint64 first = db::insertReturningId(
            QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', 'A')"));
        const qint64 second = db::insertReturningId(
            QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', 'B')"));
        QCOMPARE(second, first + 1);
        env->db->exec(QStringLiteral("insert into \"temp\" (c1) values ('x')"));
        QCOMPARE(env->db->count(QStringLiteral("\"temp\"")), 1);
    }

    // Another workstation connected meanwhile (idle, with its scratch
    // tables) reads the restored rows at once and saves as before.
    void idleWorkstationWorksOnTheRestoredData()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        asOtherWorkstation([this](QSqlDatabase &other) {
            db::exec(QStringLiteral("insert into temp1 (c1) values ('mine')"), {}, other);
            QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
            QCOMPARE(db::scalar(QStringLiteral("select count(*) from supplier"), {}, other).toInt(), 1);
            QCOMPARE(db::scalar(QStringLiteral("select count(*) from temp1"), {}, other).toInt(), 1);
            db::Transaction tx(other);
            db::exec(QStringLiteral("insert into supplier (supname) values ('FROM OTHER')"), {}, other);
            tx.commit();
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 2);
    }

    // Another workstation in the middle of a save holds a table that the
    // restore must replace: after a while the restore gives up, says the
    // database is in use, and nothing is changed; the save goes on.
    void restoreWhileAWorkstationIsSavingIsRefused()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        asOtherWorkstation([this](QSqlDatabase &other) {
            db::Transaction saving(other);
            db::exec(QStringLiteral("insert into supplier (supname) values ('SAVING')"), {}, other);
            expectRefusedRestore(QStringLiteral("The database is in use. Please stop all the Clients using "
                                                "Kelto-Tarvela"));
            saving.commit();
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier order by supname")),
                 (QStringList{"AFTER", "BEFORE", "SAVING"}));
    }

    // A dump of a database that holds something of another system is
    // refused with its name, before anything changes.
    void foreignObjectsRefused_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QStringList>("remove");
        QTest::addColumn<QString>("named");
        QTest::newRow("table") << QStringList{"CREATE TABLE other_ledger (id integer, note text)",
                                              "INSERT INTO other_ledger VALUES (1, 'x')"}
                               << QStringList{"DROP TABLE other_ledger"} << QStringLiteral("table other_ledger");
        QTest::newRow("trigger")
            << QStringList{"CREATE FUNCTION pharma_audit() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RETURN NEW; END$$",
                           "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_audit()"}
            << QStringList{"DROP TRIGGER trg_audit ON supplier", "DROP FUNCTION pharma_audit()"}
            << QStringLiteral("trigger supplier trg_audit");
        QTest::newRow("view") << QStringList{"CREATE VIEW other_view AS SELECT supname FROM supplier"}
                              << QStringList{"DROP VIEW other_view"} << QStringLiteral("view other_view");
        QTest::newRow("sequence") << QStringList{"CREATE SEQUENCE other_numbers"}
                                  << QStringList{"DROP SEQUENCE other_numbers"}
                                  << QStringLiteral("sequence other_numbers");
        QTest::newRow("table in another schema")
            << QStringList{"CREATE SCHEMA elsewhere", "CREATE TABLE elsewhere.customer (id integer)"}
            << QStringList{"DROP SCHEMA elsewhere CASCADE"} << QStringLiteral("table elsewhere.customer");
    }
    void foreignObjectsRefused()
    {
        QFETCH(QStringList, plant);
        QFETCH(QStringList, remove);
        QFETCH(QString, named);
        onServer(env->db->path(), plant);
        DatabaseCopy::backup(backupFolder());
        onServer(env->db->path(), remove);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        QVERIFY(DatabaseCopy::validateDump(backupFile()).contains(named));
        expectRefusedRestore(named);
        QVERIFY(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")) == 1);
    }

    void newerDumpRefused()
    {
        env->db->exec(QStringLiteral("update pharmacy_schema set version = ?"), {db::kSchemaVersion + 1});
        DatabaseCopy::backup(backupFolder());
        env->db->exec(QStringLiteral("update pharmacy_schema set version = ?"), {db::kSchemaVersion});
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("made by a newer version of the program"));
    }

    void fileThatIsNoDumpRefused()
    {
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a dump");
        f.close();
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela"));
    }

    // A dump cut short passes the check of its contents, and pg_restore
    // fails part way through: the database is left as it was.
    void restoreFailingMidwayLeavesTheDatabaseAsItWas()
    {
        for (int i = 0; i < 400; ++i)
            env->db->exec(QStringLiteral("insert into tblUserAccess (fldUserName, fldPassword) values (?, ?)"),
                          {QStringLiteral("user%1").arg(i),
                           QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex())});
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        {
            // The users' rows come last in the dump; cut into them.
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() - 600));
        }
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        expectRefusedRestore(QStringLiteral("The Backup could not be restored; the database has been left as it was."));
        QCOMPARE(env->db->count(QStringLiteral("tblUserAccess")), 400);
    }

    // pg_dump failing (here: the database is not there under its name)
    // says why, and an earlier backup in the folder stays as it was.
    void failedBackupKeepsTheEarlierOne()
    {
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier backup");
        }
        const QByteArray earlier = fixture::fileDigest(backupFile());
        const QString name = databaseName(env->db->path());
        db::closeMainConnection();
        onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1 RENAME TO %1_away").arg(name)});
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1_away RENAME TO %1").arg(name)});
        db::openMainConnection(env->db->path());
        QVERIFY2(message.contains(QStringLiteral("database \"%1\" does not exist").arg(name)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("the earlier Backup in the Folder has been kept as it was")),
                 qPrintable(message));
        QCOMPARE(fixture::fileDigest(backupFile()), earlier);
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
    }

    void missingClientProgramSaysSo()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        qputenv("PATH", path);
        QVERIFY2(message.startsWith(QStringLiteral("The program pg_dump was not found")), qPrintable(message));
        QVERIFY(QDir(backupFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(db::isMainConnectionOpen());
    }

    // The two windows as a person uses them, with the real boxes: the
    // button pressed, the questions answered, the message closed.
    void windowsWithTheRealBoxes()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        fixture::RealMessageBoxes boxes;
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::mouseClick(b->command(), Qt::LeftButton);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, (QStringList{"Are you working on the Server?", "Is any Client using Kelto-Tarvela?",
                                           "Backup Process Done."}));
        QVERIFY(QFileInfo(backupFile()).isFile());
        mtest::closeAll();

        env->db->addSupplier(QStringLiteral("AFTER"));
        boxes.texts.clear();
        auto *r = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(r);
        r->setCurrentFolder(backupFolder());
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::keyClick(r, Qt::Key_S, Qt::AltModifier);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts.value(2), QStringLiteral("Restore Process Done."));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Restore")));
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    void restoreWindowShowsTheRefusal()
    {
        onServer(env->db->path(), {QStringLiteral("CREATE TABLE other_ledger (id integer)")});
        DatabaseCopy::backup(backupFolder());
        onServer(env->db->path(), {QStringLiteral("DROP TABLE other_ledger")});
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(w);
        w->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        w->cmdClick();
        QCOMPARE(env->msgs->shown.size(), 3);
        QCOMPARE(env->msgs->shown[2].text,
                 QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (it holds what is not "
                                "the system's: table other_ledger). Please verify"));
        QCOMPARE(env->msgs->shown[2].title, QStringLiteral("Assitance-KELTO"));
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Restore")));
        QVERIFY(db::isMainConnectionOpen());
    }
};

QTEST_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
