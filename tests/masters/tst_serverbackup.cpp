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

// The libpq connection string of a test's setting (its values hold no blanks).
QString libpqString(const QString &setting) { return setting.mid(int(qstrlen(db::kPostgresPrefix))); }

// What one of PostgreSQL's client programs writes, run to its end.
QByteArray clientOutput(const QString &program, const QStringList &args)
{
    const fixture::ProgramRun r = fixture::runProgram(program, args, {});
    if (r.exitCode != 0)
        QTest::qFail(qPrintable(program + QLatin1Char(' ') + QString::fromLocal8Bit(r.err)), __FILE__, __LINE__);
    return r.out;
}

// A new database on the server with the system's empty tables, as
// pharmadb-create leaves it (made with options, as CREATE DATABASE takes
// them); its setting.
QString newDatabase(const QString &like, const QString &name, const QString &options = {})
{
    db::runOnce(fixture::serverUnderTest(), QStringLiteral("CREATE DATABASE %1 %2").arg(name, options));
    const QString setting = db::withDatabaseName(like, name);
    {
        QSqlDatabase d = db::openConnection(QStringLiteral("new-database"), setting);
        db::createSchema(d);
        db::seedReferenceData(d);
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("new-database"));
    return setting;
}

void dropDatabase(const QString &name)
{
    db::runOnce(fixture::serverUnderTest(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

// Runs work with the main connection on a new database beside like's
// (named like's with suffix, made with options), then on like's again, and
// drops the new one. What work returned, or the error it threw.
QString onNewDatabase(const QString &like, const QString &suffix, const QString &options,
                      const std::function<QString()> &work)
{
    const QString name = databaseName(like) + suffix;
    QString result;
    try {
        db::openMainConnection(newDatabase(like, name, options));
        result = work();
    } catch (const db::DbError &e) {
        result = e.description();
    }
    db::openMainConnection(like);
    dropDatabase(name);
    return result;
}

// A medicine order's line saved; its id.
qint64 saveOrderLine(const char *medicine)
{
    return db::insertReturningId(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', ?)"),
                                 {QString::fromLatin1(medicine)});
}

// The supplier's names after the folder's dump was restored.
QString restoredSuppliers(const QString &folder)
{
    if (DatabaseCopy::restore(folder) != DatabaseCopy::RestoreResult::Restored)
        return QStringLiteral("not restored");
    return fixture::rowTexts(QStringLiteral("select supname from supplier")).join(QLatin1Char(','));
}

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
        s += fixture::rowTexts(QStringLiteral("select last_value, is_called from tblmedicineorder_id_seq"));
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

    // A dump of the database made as an outside tool makes one (pg_dump of
    // the whole database) after plant ran on a copy of it: the database
    // itself is left as it is.
    void dumpDoctoredCopy(const QStringList &plant)
    {
        const QString name = databaseName(env->db->path());
        const QString copy = name + QStringLiteral("_doctored");
        db::closeMainConnection();
        onServer(fixture::serverUnderTest(), {QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(copy, name)});
        db::openMainConnection(env->db->path());
        const QString copySetting = db::withDatabaseName(env->db->path(), copy);
        onServer(copySetting, plant);
        clientOutput(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file=") + backupFile(),
                                                 QStringLiteral("--dbname=") + libpqString(copySetting)});
        dropDatabase(copy);
    }

    // The program's own backup with one text in it written over (a dump
    // made to look like one of ours): from must be there once, and to is
    // padded with blanks to its length.
    void backupWrittenOver(const QByteArray &from, const QByteArray &to)
    {
        DatabaseCopy::backup(backupFolder());
        writtenOver(from, to);
    }
    // The same in the folder's dump as it stands.
    void writtenOver(const QByteArray &from, const QByteArray &to)
    {
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count(from), 1);
        QVERIFY(to.size() <= from.size());
        bytes.replace(from, to + QByteArray(from.size() - to.size(), ' '));
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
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

    // A dump that holds something of another system, or one of the
    // system's objects defined otherwise, is refused with its name before
    // anything changes.
    void foreignObjectsRefused_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("table") << QStringList{"CREATE TABLE other_ledger (id integer, note text)",
                                              "INSERT INTO other_ledger VALUES (1, 'x')"}
                               << QStringLiteral("table other_ledger");
        QTest::newRow("trigger")
            << QStringList{"CREATE FUNCTION pharma_audit() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RETURN NEW; END$$",
                           "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_audit()"}
            << QStringLiteral("trigger supplier trg_audit");
        QTest::newRow("view") << QStringList{"CREATE VIEW other_view AS SELECT supname FROM supplier"}
                              << QStringLiteral("view other_view");
        QTest::newRow("sequence") << QStringList{"CREATE SEQUENCE other_numbers"}
                                  << QStringLiteral("sequence other_numbers");
        QTest::newRow("table in another schema")
            << QStringList{"CREATE SCHEMA elsewhere", "CREATE TABLE elsewhere.customer (id integer)"}
            << QStringLiteral("table elsewhere.customer");
        QTest::newRow("index of its own")
            << QStringList{"CREATE UNIQUE INDEX ux_receipt_cusname ON receipt (cusname)"}
            << QStringLiteral("index ux_receipt_cusname");
        QTest::newRow("view with another body")
            << QStringList{"CREATE OR REPLACE VIEW v_medicineorder AS SELECT fldOrderNo AS fldorderno, fldOrderDate "
                           "AS fldorderdate, fldSupplier AS fldsupplier, fldMedName AS fldmedname, fldUOM AS flduom, "
                           "fldQty * 100 AS fldqty, id AS lineid FROM tblMedicineOrder"}
            << QStringLiteral("definitions that are not the system's: view v_medicineorder");
        QTest::newRow("check added to a table")
            << QStringList{"ALTER TABLE receipt ADD CONSTRAINT receipt_slow CHECK (pg_sleep(8) IS NOT NULL)"}
            << QStringLiteral("definitions that are not the system's: table receipt");
        QTest::newRow("table without a column")
            << QStringList{"ALTER TABLE receipt DROP COLUMN discount"}
            << QStringLiteral("definitions that are not the system's: table receipt");
        QTest::newRow("index of the system's name on other columns")
            << QStringList{"DROP INDEX ix_customer_custype",
                           "CREATE UNIQUE INDEX ix_customer_custype ON customer (custype, address)"}
            << QStringLiteral("definitions that are not the system's: index ix_customer_custype");
        QTest::newRow("function with another body")
            << QStringList{"CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT v * 100 $$"}
            << QStringLiteral("definitions that are not the system's: function pharma_round(v double precision)");
        QTest::newRow("index of the system's missing")
            << QStringList{"DROP INDEX ix_purgrid_etd"} << QStringLiteral("the database has no index ix_purgrid_etd");
        QTest::newRow("statistics of a column")
            << QStringList{"ALTER TABLE receipt ALTER COLUMN cusname SET STATISTICS 500"}
            << QStringLiteral("statements that are not the system's: table receipt");
        // A right given or taken is named in full (the program's own backup
        // holds none).
        QTest::newRow("the users' table to everyone")
            << QStringList{"GRANT ALL ON TABLE tbluseraccess TO PUBLIC"}
            << QStringLiteral("rights that are not the system's: GRANT ALL ON TABLE public.tbluseraccess TO PUBLIC");
        QTest::newRow("the schema to everyone") << QStringList{"GRANT ALL ON SCHEMA public TO PUBLIC"}
                                                << QStringLiteral("GRANT ALL ON SCHEMA public TO PUBLIC");
        QTest::newRow("saving bills taken from the owner")
            << QStringList{"REVOKE INSERT, UPDATE ON purmain, purgrid FROM CURRENT_USER"}
            << QStringLiteral("REVOKE ALL ON TABLE public.purgrid FROM");
        QTest::newRow("rights on every new table")
            << QStringList{"ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO PUBLIC"}
            << QStringLiteral("default acl DEFAULT PRIVILEGES FOR TABLES");
    }
    void foreignObjectsRefused()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, named);
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString reason = DatabaseCopy::validateDump(backupFile());
        QVERIFY2(reason.contains(named), qPrintable(reason));
        expectRefusedRestore(named);
        QVERIFY(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")) == 1);
    }

    // Dumps of the whole database, as earlier programs made them (the
    // extension, the support functions and their operators in them; the
    // first ones with fewer functions, one of another body) restore.
    void earlierProgramsDumpsRestore_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::newRow("the whole database") << QStringList{};
        QTest::newRow("first server version")
            << QStringList{
                   "DO $$DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc WHERE proname "
                   "IN ('pharma_text', 'pharma_cat') LOOP EXECUTE 'DROP FUNCTION ' || f || ' CASCADE'; END LOOP; END$$",
                   "CREATE OR REPLACE FUNCTION pharma_int(v text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT "
                   "CASE WHEN v IS NULL THEN NULL ELSE coalesce(trunc(substring(v from "
                   "'^\\s*([-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)')::numeric)::bigint, 0) END $$"};
    }
    void earlierProgramsDumpsRestore()
    {
        QFETCH(QStringList, plant);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QCOMPARE(env->db->scalar(QStringLiteral("select pharma_text(2.5::double precision) || 'x'")).toString(),
                 QStringLiteral("2.5x"));
    }

    // A dump made to look like one of ours, with a statement in it that is
    // not of a restore of the system's tables: refused before any of it
    // runs, here or in the definitions' scratch build (a sequence moved by
    // a query would stay moved).
    void craftedStatementsRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("named");
        QTest::newRow("rows from a program")
            << QByteArray("COPY public.figtoword (fig, wrd) FROM stdin;")
            << QByteArray("COPY public.figtoword FROM PROGRAM 'true';")
            << QStringLiteral("statements that are not the system's: table figtoword");
        QTest::newRow("table made from a query")
            << QByteArray("CREATE TABLE public.figtoword (\n    fig public.citext NOT NULL COLLATE pg_catalog.\"C\",\n"
                          "    wrd public.citext COLLATE pg_catalog.\"C\"\n);")
            << QByteArray("CREATE TABLE public.figtoword (fig) AS SELECT nextval('tblmedicineorder_id_seq')::text;")
            << QStringLiteral("statements that are not the system's: table figtoword");
    }
    void craftedStatementsRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, named);
        backupWrittenOver(from, to);
        if (QTest::currentTestFailed())
            return;
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(named);
    }

    // The program's backup of a database that also holds what the server's
    // administrator added (an extension, a schema of another system) holds
    // the system's tables only, and restores on the same database and on a
    // new one; what was added stays as it is.
    void backupLeavesOutWhatTheAdministratorAdded()
    {
        if (env->db->scalar(QStringLiteral("select count(*) from pg_available_extensions where name = 'pg_trgm'"))
                .toInt() == 0)
            QSKIP("the server has no pg_trgm");
        onServer(env->db->path(), {"CREATE EXTENSION pg_trgm", "CREATE SCHEMA elsewhere",
                                   "CREATE TABLE elsewhere.notes (note text)",
                                   "INSERT INTO elsewhere.notes VALUES ('kept')"});
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        const QString contents = QString::fromUtf8(clientOutput(QStringLiteral("pg_restore"), {"--list", backupFile()}));
        QVERIFY2(!contents.contains(QLatin1String("pg_trgm")), qPrintable(contents));
        QVERIFY2(!contents.contains(QLatin1String("elsewhere")), qPrintable(contents));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());

        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QCOMPARE(fixture::rowTexts(QStringLiteral("select note from elsewhere.notes")), QStringList{"kept"});
        QCOMPARE(env->db->count(QStringLiteral("pg_extension"), QStringLiteral("extname = 'pg_trgm'")), 1);

        QCOMPARE(onNewDatabase(env->db->path(), QStringLiteral("_new"), {},
                               [this] { return restoredSuppliers(backupFolder()); }),
                 QStringLiteral("BEFORE"));
    }

    // A database with a trigger on one of the system's tables would give a
    // dump that no restore takes: the backup says so, and the earlier
    // backup in the folder stays as it was.
    void backupThatWouldNotRestoreIsNotMade()
    {
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier backup");
        }
        const QByteArray earlier = fixture::fileDigest(backupFile());
        onServer(env->db->path(),
                 {"CREATE FUNCTION pharma_audit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$",
                  "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION pharma_audit()"});
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        QVERIFY2(message.startsWith(QStringLiteral("A Backup of this database could not be restored: it holds what "
                                                   "is not the system's: trigger supplier trg_audit.")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("the earlier Backup in the Folder has been kept as it was")),
                 qPrintable(message));
        QCOMPARE(fixture::fileDigest(backupFile()), earlier);
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
        QVERIFY(db::isMainConnectionOpen());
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

    // A dump cut short is refused before anything changes: a restore
    // reads it through first.
    void dumpCutShortRefused()
    {
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() - 600));
        }
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela"));
    }

    // pg_restore failing part way through (here: a view of another system
    // in the database stands on a table the restore must replace): the
    // database is left as it was.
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
        onServer(env->db->path(), {QStringLiteral("CREATE VIEW other_view AS SELECT supname FROM supplier")});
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
        dumpDoctoredCopy({QStringLiteral("CREATE TABLE other_ledger (id integer)")});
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

    // A dump said to be written in SJIS, in which a byte 0x95 before a
    // backslash is the first half of a character to the server but an
    // escape of the quote after it to a reader of UTF8: the server would
    // change the type of customer.opbal to whole numbers (an opening
    // balance of 1234.56 restored as 1235), while what a UTF8 reader sees
    // makes the system's table. Refused by its encoding before anything runs.
    void dumpInAnotherEncodingRefused()
    {
        db::exec(QStringLiteral("insert into customer (cusname, opbal) values ('DUE', 1234.56)"));
        const QByteArray customer =
            "CREATE TABLE public.customer (\n    cusname public.citext NOT NULL COLLATE pg_catalog.\"C\",\n"
            "    cusid bigint,\n    address public.citext COLLATE pg_catalog.\"C\",\n    phone double precision,\n"
            "    fax double precision,\n    isdoc public.citext COLLATE pg_catalog.\"C\",\n"
            "    opbal double precision DEFAULT 0,\n    custype public.citext COLLATE pg_catalog.\"C\",\n"
            "    recpts double precision DEFAULT 0 NOT NULL,\n    paymts double precision DEFAULT 0 NOT NULL,\n"
            "    return double precision DEFAULT 0 NOT NULL\n);";
        const QByteArray forged =
            "CREATE TABLE public.customer (cusname public.citext NOT NULL COLLATE \"C\",cusid int8,"
            "address public.citext COLLATE \"C\",phone float8,fax float8,isdoc public.citext COLLATE \"C\","
            "opbal float8,custype public.citext COLLATE \"C\",recpts float8 DEFAULT 0 NOT NULL,"
            "paymts float8 DEFAULT 0 NOT NULL,return float8 DEFAULT 0 NOT NULL);\n"
            "ALTER TABLE public.customer ALTER COLUMN opbal SET DEFAULT length(E'\x95\\'),"
            "ALTER opbal TYPE numeric(12)--')\n;"
            "ALTER TABLE public.customer ALTER COLUMN opbal SET DEFAULT 0;";
        backupWrittenOver(customer, forged);
        writtenOver("SET client_encoding = 'UTF8';", "SET client_encoding = 'SJIS';");
        if (QTest::currentTestFailed())
            return;
        const QString opbal = QStringLiteral("select format_type(atttypid, atttypmod) || ' ' || "
                                             "(select opbal from customer)::text from pg_attribute "
                                             "where attrelid = 'customer'::regclass and attname = 'opbal'");
        QCOMPARE(env->db->scalar(opbal).toString(), QStringLiteral("double precision 1234.56"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()),
                 QStringLiteral("it is written in the encoding SJIS, not in UTF8"));
        env->db->exec(QStringLiteral("update customer set opbal = 99.5"));
        expectRefusedRestore(QStringLiteral("(it is written in the encoding SJIS, not in UTF8)"));
        QCOMPARE(env->db->scalar(opbal).toString(), QStringLiteral("double precision 99.5"));
    }

    // The program's own backup of a database in another encoding than
    // UTF8 is written in UTF8, and restores.
    void backupOfADatabaseInAnotherEncodingRestores()
    {
        const QString restored = onNewDatabase(
            env->db->path(), QStringLiteral("_latin"),
            QStringLiteral("ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"), [this] {
                env->db->addSupplier(QStringLiteral("CAFÉ"));
                DatabaseCopy::backup(backupFolder());
                env->db->exec(QStringLiteral("delete from supplier"));
                return restoredSuppliers(backupFolder());
            });
        QCOMPARE(restored, QStringLiteral("CAFÉ"));
    }

    // Rights that the server's administrator gave on the system's tables
    // stay out of the program's backup, which restores.
    void backupHoldsNoRights()
    {
        onServer(env->db->path(), {"GRANT SELECT ON supplier TO PUBLIC"});
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        const QString contents = QString::fromUtf8(clientOutput(QStringLiteral("pg_restore"), {"--list", backupFile()}));
        QVERIFY2(!contents.contains(QLatin1String(" ACL ")), qPrintable(contents));
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // A dump whose numbering of a table's ids would give the next saved
    // row an id its rows already hold (every save would be "Busy! Try
    // again" until the numbering passed them) is refused; saves go on.
    void numberingBelowTheRowsRefused_data()
    {
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("set below") << QByteArray("SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 1, true);");
        QTest::newRow("set at the largest, not yet taken")
            << QByteArray("SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, false);");
    }
    void numberingBelowTheRowsRefused()
    {
        QFETCH(QByteArray, to);
        saveOrderLine("A");
        saveOrderLine("B");
        QCOMPARE(saveOrderLine("C"), 3);
        backupWrittenOver("SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, true);\n", to);
        if (QTest::currentTestFailed())
            return;
        expectRefusedRestore(QStringLiteral("(the next row saved in table tblmedicineorder would take the id "));
        QVERIFY2(DatabaseCopy::validateDump(backupFile()).endsWith(QStringLiteral(", while its rows reach 3")),
                 qPrintable(DatabaseCopy::validateDump(backupFile())));
        QCOMPARE(saveOrderLine("D"), 4);
    }

    // The ids are read as the server reads them, or the dump is refused:
    // here the largest id is written as an escape ("\063", which COPY reads
    // as 3) under a numbering that would start at 3.
    void idWrittenOtherwiseRefused()
    {
        for (const char *name : {"A", "B", "CCC"})
            saveOrderLine(name);
        clientOutput(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--compress=0"),
                                                 QStringLiteral("--file=") + backupFile(),
                                                 QStringLiteral("--dbname=") + libpqString(env->db->path())});
        writtenOver("SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, true);",
                    "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 2, true);");
        writtenOver("CCC\t\\N\t\\N\t3\n", "\t\\N\t\\N\t\\063\n");
        if (QTest::currentTestFailed())
            return;
        expectRefusedRestore(
            QStringLiteral("the rows of table tblmedicineorder hold an id that is not written as the system writes one"));
    }

    // pg_restore makes a dump's definitions with an empty search path: an
    // operator written without its schema is then pg_catalog's. A view of
    // the system's with "=" in place of OPERATOR(public.=) would compare
    // saltype as text, case and all ("cash" no longer a cash sale): it is
    // built as the restore builds it, and refused.
    void operatorWithoutItsSchemaRefused()
    {
        backupWrittenOver("OPERATOR(public.=)", "=");
        if (QTest::currentTestFailed())
            return;
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("definitions that are not the system's: view v_cashsalesall"));
    }
};

QTEST_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
