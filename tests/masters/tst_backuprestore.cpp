// Backup and restore: the round trip, the refusal of a file that is not this
// system's database, and the windows' questions and messages.

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QTreeView>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"
#include "data/programfile.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "masters/backuprestore.h"
#include "masters/databasecopy.h"
#include "masters_testutil.h"
#include "fixture/groups.h"
#include "fixture/journal.h"
#include "fixture/smalldisk.h"
#include "../data/olderschemas.h"

using masters::DatabaseCopy;

// A case about the database file itself; a database on a server has its own
// cases in tst_serverbackup.
#define SKIP_ON_SERVER()                                                                                              \
    if (env->db->onServer())                                                                                          \
    QSKIP("a database file only")

class TstBackupRestore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<mtest::Env> env;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString backupFolder() const { return elsewhere->path(); }
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Runs statements on a file through a connection of the test's own.
    static void onFile(const QString &file, const QStringList &statements)
    {
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-on-file"));
            d.setDatabaseName(file);
            QVERIFY(d.open());
            for (const QString &sql : statements) {
                QSqlQuery q(d);
                QVERIFY2(q.exec(sql), qPrintable(sql));
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-on-file"));
    }

    // Makes the table of the file anew from its definition with from
    // replaced by to, with the indexes and triggers it had.
    static void redefineTable(const QString &file, const QString &table, const QString &from, const QString &to)
    {
        QStringList statements;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-redefine"));
            d.setDatabaseName(file);
            QVERIFY(d.open());
            QSqlQuery q(d);
            // The table first: dropping it takes its indexes and triggers.
            QVERIFY(q.exec(QStringLiteral("select type, sql from sqlite_master where tbl_name = '%1' and sql is not null "
                                          "order by type <> 'table', type")
                               .arg(table)));
            while (q.next()) {
                QString sql = q.value(1).toString();
                if (q.value(0).toString() == QLatin1String("table")) {
                    QVERIFY2(sql.contains(from), qPrintable(sql));
                    sql.replace(from, to);
                    statements << QStringLiteral("drop table %1").arg(table);
                }
                statements << sql;
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-redefine"));
        onFile(file, statements);
    }

    // Restoring the backup is refused with a message that starts with start;
    // the database, its connection and the backup stay as they were.
    void expectRefusedRestore(const QString &start)
    {
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        const QByteArray backupBefore = fixture::fileDigest(backup);
        db::closeMainConnection();
        const QByteArray databaseBefore = fixture::fileDigest(env->db->path());
        db::openMainConnection(env->db->path());
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("the backup was restored");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
        QCOMPARE(fixture::fileDigest(backup), backupBefore);
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(env->db->path()), databaseBefore);
        db::openMainConnection(env->db->path());
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
    }

private Q_SLOTS:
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

    void restoreUndoesChangesMadeAfterTheBackup()
    {
        SKIP_ON_SERVER();
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        DatabaseCopy::backup(backupFolder());
        QVERIFY(QFileInfo::exists(DatabaseCopy::backupPath(backupFolder())));
        env->db->addSupplier(QStringLiteral("AFTER"));
        env->db->exec(QStringLiteral("update supplier set opbal = 99 where supname = 'BEFORE'"));

        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::mainConnectionPath(), env->db->path());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(env->db->scalar(QStringLiteral("select opbal from supplier")).toDouble(), 10.0);
        // The database works on as before, and nothing is left beside it.
        env->db->addSupplier(QStringLiteral("LATER"));
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
    }

    // A database reached through a link (in a folder of the account's
    // own, where the program follows it through folders no other account
    // may write) is backed up from the file opened and restored in the
    // place of that file, in its own folder: the link stays as it was, and
    // nothing is left beside either.
    void restoreThroughALinkedDatabaseRestoresTheFileItLeadsTo()
    {
        SKIP_ON_SERVER();
        const QString link = env->db->path();
        const QString realFolder = QDir(backupFolder()).filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkdir(realFolder));
        const QString real = QDir(realFolder).filePath(QStringLiteral("pharmadb.db"));
        db::closeMainConnection();
        QVERIFY(QFile::rename(link, real));
        QVERIFY(QFile::link(real, link));
        db::openMainConnection(link);
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));

        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
        QCOMPARE(folderFiles(realFolder), QStringList{"pharmadb.db"});
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'BEFORE'")), 1);
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'AFTER'")), 0);
    }

    void backupReplacesAnExistingOne()
    {
        SKIP_ON_SERVER();
        writeFile(DatabaseCopy::backupPath(backupFolder()), "an old backup");
        env->db->addSupplier(QStringLiteral("ONE"));
        DatabaseCopy::backup(backupFolder());
        QCOMPARE(DatabaseCopy::validate(DatabaseCopy::backupPath(backupFolder())), QString());
        // Into the application folder itself: beside the database.
        DatabaseCopy::backup(env->db->folder());
        QVERIFY(QFileInfo::exists(QDir(env->db->folder()).filePath(QStringLiteral("backpharma.db"))));
    }

    // The copy that a Backup killed while it wrote left in the Folder goes
    // with the next Backup; the one another Backup writes right now (it
    // holds its lock) stays, and so does a name the Backup never gives.
    void backupRemovesTheCopiesKilledBackupsLeft()
    {
        const QString name = DatabaseCopy::backupFileName();
        const QDir folder(backupFolder());
        writeFile(folder.filePath(name + QStringLiteral(".partial-Ab12Cd")), "a copy cut short");
        writeFile(folder.filePath(name + QStringLiteral(".partial-Wr1t1n")), "a copy being written");
        writeFile(folder.filePath(name + QStringLiteral(".partial-kept")), "not a copy's name");
        QFile writing(folder.filePath(name + QStringLiteral(".partial-Wr1t1n")));
        QVERIFY(writing.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(writing.handle(), LOCK_EX | LOCK_NB), 0);
        DatabaseCopy::backup(backupFolder());
        QCOMPARE(folder.entryList({name + QStringLiteral("*")}, QDir::AllEntries | QDir::Hidden | QDir::System,
                                  QDir::Name),
                 (QStringList{name, name + QStringLiteral(".partial-Wr1t1n"), name + QStringLiteral(".partial-kept")}));
        QVERIFY(QFileInfo(DatabaseCopy::backupPath(backupFolder())).size() > 0);
    }

    // A file made before new databases left out the older tables and
    // columns the report tree once read still holds them: it is ours all
    // the same.
    void fileWithTheOlderReportTablesAccepted()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        const QString file = DatabaseCopy::backupPath(backupFolder());
        onFile(file, {QStringLiteral("CREATE TABLE cshsalemain (\n    slipno INTEGER,\n    cusname TEXT COLLATE NOCASE,\n"
                                     "    saledate TEXT COLLATE NOCASE,\n    netamt REAL,\n    roundoff REAL,\n"
                                     "    grdamt REAL,\n    mtd INTEGER\n)"),
                      QStringLiteral("CREATE TABLE purret (\n    prodname TEXT COLLATE NOCASE,\n    batch TEXT COLLATE NOCASE,\n"
                                     "    rqty REAL,\n    mtd INTEGER\n)"),
                      QStringLiteral("CREATE INDEX ix_purret_prodname ON purret (prodname, batch)"),
                      QStringLiteral("ALTER TABLE customer ADD COLUMN \"type\" TEXT COLLATE NOCASE"),
                      QStringLiteral("ALTER TABLE purgrid ADD COLUMN prodname TEXT COLLATE NOCASE")});
        QCOMPARE(DatabaseCopy::validate(file), QString());
    }

    void foreignFilesRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("another database") << "other";
        QTest::newRow("damaged copy") << "damaged";
    }
    void foreignFilesRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, kind);
        const QString file = DatabaseCopy::backupPath(backupFolder());
        if (kind == QLatin1String("text")) {
            writeFile(file, "these are not the pharmacy's data\n");
        } else if (kind == QLatin1String("other")) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            d.setDatabaseName(file);
            QVERIFY(d.open());
            QSqlQuery(d).exec(QStringLiteral("create table supplier (supname text)"));
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else {
            DatabaseCopy::backup(backupFolder());
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // Keep the header, spoil the pages.
            for (int i = 200; i < bytes.size(); i += 7)
                bytes[i] = char(0x5a);
            f.seek(0);
            f.write(bytes);
        }
        env->db->addSupplier(QStringLiteral("CURRENT"));
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("a foreign file was restored");
        } catch (const db::DbError &e) {
            QVERIFY(e.description().startsWith(QStringLiteral("The Backup in the Folder is not a database")));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
    }

    void restoreWindowRefusesAForeignFileWithAMessage()
    {
        writeFile(DatabaseCopy::backupPath(backupFolder()), "not a database");
        env->db->addSupplier(QStringLiteral("CURRENT"));
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(w);
        w->setCurrentFolder(backupFolder());
        QCOMPARE(w->currentFolder(), QDir(backupFolder()).absolutePath());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        w->cmdClick();
        QCOMPARE(env->msgs->shown.size(), 3);
        QVERIFY(env->msgs->shown[2].text.startsWith(QStringLiteral("The Backup in the Folder is not a database")));
        QCOMPARE(env->msgs->shown[2].title, QStringLiteral("Assitance-KELTO"));
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Restore")));
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
    }

    void restoreWindowWithoutBackupStaysOpen()
    {
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(w);
        w->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        w->cmdClick();
        QCOMPARE(env->msgs->texts(),
                 (QStringList{"Are you working on the Server?", "Is any Client using Kelto-Tarvela?",
                              "The Folder does not contain the Backup. Please verify"}));
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Restore")));
        QVERIFY(db::isMainConnectionOpen());
    }

    void backupWindowRoundTrip()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        b->cmdClick();
        QCOMPARE(env->msgs->texts(),
                 (QStringList{"Are you working on the Server?", "Is any Client using Kelto-Tarvela?",
                              "Backup Process Done."}));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Backup")));
        mtest::closeAll();

        env->db->addSupplier(QStringLiteral("AFTER"));
        env->msgs->clear();
        auto *r = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(r);
        r->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        r->cmdClick();
        QCOMPARE(env->msgs->lastText(), QStringLiteral("Restore Process Done."));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Restore")));
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
    }

    // Another workstation in the middle of a write leaves a journal beside
    // the database, or another program puts one there while the restore
    // checks its copy: the restore is refused naming the journal and what to
    // do, and the database stays as it is.
    void restoreRefusedWhileAJournalIsBesideTheDatabase_data()
    {
        QTest::addColumn<bool>("duringRestore");
        QTest::newRow("there before the restore") << false;
        QTest::newRow("put there during the restore") << true;
    }
    void restoreRefusedWhileAJournalIsBesideTheDatabase()
    {
        SKIP_ON_SERVER();
        QFETCH(bool, duringRestore);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        const QString journal = env->db->path() + QStringLiteral("-journal");
        if (!duringRestore)
            writeFile(journal, QByteArray());
        const auto plant = [&](DatabaseCopy::RestoreStep step, int) {
            if (duringRestore && step == DatabaseCopy::RestoreStep::CheckingData && !QFileInfo::exists(journal))
                writeFile(journal, QByteArray());
        };
        try {
            DatabaseCopy::restore(backupFolder(), plant);
            QFAIL("restored with a journal beside the database");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(QStringLiteral("The database %1 has the journal %2 beside it: ")
                                                    .arg(QDir::toNativeSeparators(env->db->path()),
                                                         QDir::toNativeSeparators(journal))),
                     qPrintable(e.description()));
            QVERIFY(e.description().contains(QStringLiteral("Nothing has been restored, and nothing has been changed.")));
        }
        QFile::remove(journal);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 2);
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
    }

    // A backup that carries anything of its own beside the system's tables
    // and views (a trigger would run inside every later save) is refused,
    // and nothing changes.
    void backupWithObjectsOfItsOwnRefused_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("named");
        QTest::newRow("trigger") << "create trigger keep_admin after insert on purmain begin "
                                    "update tblUserAccess set Setup = 1; end"
                                 << "trigger keep_admin";
        QTest::newRow("extra table") << "create table helpers (who text, what text)" << "table helpers";
        QTest::newRow("extra view") << "create view v_everyone as select * from tblUserAccess" << "view v_everyone";
    }
    void backupWithObjectsOfItsOwnRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, statement);
        QFETCH(QString, named);
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("CURRENT"));
        onFile(DatabaseCopy::backupPath(backupFolder()), {statement});
        QVERIFY(DatabaseCopy::validate(DatabaseCopy::backupPath(backupFolder())).contains(named));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (it holds "
                                            "what is not the system's: %1). Please verify")
                                 .arg(named));
    }

    // A backup whose objects carry the system's names but other bodies is
    // refused by name, and nothing changes: a view that multiplies the
    // ordered quantity would print 500 where 5 were ordered, a unique index
    // on the customer of a receipt would answer every second receipt of a
    // customer with "Busy! Try again", and a receipt table defined otherwise
    // breaks every later receipt.
    void backupWithDefinitionsOfItsOwnRefused_data()
    {
        // Statements run on the backup, or the receipt table's definition
        // with one text replaced by another.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("receiptFrom");
        QTest::addColumn<QString>("receiptTo");
        QTest::addColumn<QString>("reason");
        const auto run = [](const char *name, const QStringList &statements, const char *reason) {
            QTest::newRow(name) << statements << QString() << QString() << QString::fromUtf8(reason);
        };
        const auto receipt = [](const char *name, const char *from, const char *to, const char *reason) {
            QTest::newRow(name) << QStringList() << QString::fromUtf8(from) << QString::fromUtf8(to)
                                << QString::fromUtf8(reason);
        };
        run("view with another body",
            {"drop view v_medicineorder",
             "create view v_medicineorder as select fldOrderNo as fldorderno, fldOrderDate as fldorderdate, "
             "fldSupplier as fldsupplier, fldMedName as fldmedname, fldUOM as flduom, fldQty * 100 as fldqty, "
             "id as lineid from tblMedicineOrder"},
            "the view v_medicineorder is not the system's own");
        // A sale that no longer counts in its name's month: the stock as on
        // a day would keep it in stock.
        run("trigger of the system's with another body",
            {"drop trigger stockmonth_salegrid_insert",
             "create trigger stockmonth_salegrid_insert after insert on salegrid begin select 1; end"},
            "the trigger stockmonth_salegrid_insert is not the system's own");
        run("system's trigger missing", {"drop trigger stockmonth_saleretgrid_delete"},
            "the database has no trigger stockmonth_saleretgrid_delete");
        // A receipt whose change of amount no longer counts in its day: the
        // daily report would keep the old figure.
        run("trigger of each day's sums missing", {"drop trigger daysums_receipt_update"},
            "the database has no trigger daysums_receipt_update");
        run("unique index of its own", {"create unique index ux_receipt_cusname on receipt (cusname)"},
            "it holds what is not the system's: index ux_receipt_cusname");
        run("system's index made unique",
            {"drop index ix_receipt_cusname", "create unique index ix_receipt_cusname on receipt (cusname)"},
            "the index ix_receipt_cusname is not the system's own");
        run("system's index missing", {"drop index ux_receipt_voucherno"},
            "the database has no index ux_receipt_voucherno");
        run("table without a column", {"alter table receipt drop column rem1"},
            "the table receipt has no column rem1");
        run("column of its own", {"alter table receipt add column note text not null default ''"},
            "it holds what is not the system's: column receipt.note");
        run("older column on another table", {"alter table receipt add column prodname TEXT COLLATE NOCASE"},
            "it holds what is not the system's: column receipt.prodname");
        run("older column defined otherwise", {"alter table purgrid add column prodname TEXT"},
            "the column purgrid.prodname is not the system's own");
        run("older table defined otherwise", {"create table purret (prodname text, batch text, rqty real, mtd integer)"},
            "the column purret.prodname is not the system's own");
        receipt("column with a check of its own", "discount REAL NOT NULL DEFAULT 0",
                "discount REAL NOT NULL DEFAULT 0 CHECK (discount < 1)",
                "the column receipt.discount is not the system's own");
        receipt("column without its collation", "cusname TEXT COLLATE NOCASE", "cusname TEXT",
                "the column receipt.cusname is not the system's own");
        receipt("constraint of the table's own", "chdt TEXT COLLATE NOCASE\n)",
                "chdt TEXT COLLATE NOCASE,\n    UNIQUE (cusname, mtd)\n)", "the table receipt is not the system's own");
        receipt("columns in another order", "rem1 TEXT COLLATE NOCASE,\n    rem2 TEXT COLLATE NOCASE,",
                "rem2 TEXT COLLATE NOCASE,\n    rem1 TEXT COLLATE NOCASE,", "the table receipt is not the system's own");
    }
    void backupWithDefinitionsOfItsOwnRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QStringList, statements);
        QFETCH(QString, receiptFrom);
        QFETCH(QString, receiptTo);
        QFETCH(QString, reason);
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        if (receiptFrom.isEmpty())
            onFile(backup, statements);
        else
            redefineTable(backup, QStringLiteral("receipt"), receiptFrom, receiptTo);
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). Please verify")
                                 .arg(reason));
        QCOMPARE(DatabaseCopy::validate(backup), reason);
    }

    // A backup made by an earlier version (before bills kept their window,
    // with the tables, columns and indexes that only the report tree read,
    // or without them) is restored and brought up to date, and works on;
    // the backup file itself is left as it was.
    void olderBackupIsRestoredAndBroughtUpToDate_data()
    {
        QTest::addColumn<QString>("made");
        for (int v = 1; v <= 4; ++v)
            QTest::newRow(qPrintable(QStringLiteral("version %1").arg(v))) << QStringLiteral("schema-%1").arg(v);
        QTest::newRow("version 4 brought up to date") << "schema-4 upgraded";
        QTest::newRow("today's schema, no version kept") << "today unversioned";
    }
    void olderBackupIsRestoredAndBroughtUpToDate()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, made);
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-older"));
            d.setDatabaseName(backup);
            QVERIFY(d.open());
            if (made.startsWith(QLatin1String("schema-"))) {
                olderschemas::create(d, made.mid(7, 1).toInt());
                if (made.endsWith(QLatin1String("upgraded")))
                    db::upgradeSchema(d);
            } else {
                db::createSchema(d);
                QVERIFY(QSqlQuery(d).exec(QStringLiteral("PRAGMA user_version = 0")));
            }
            QVERIFY(QSqlQuery(d).exec(QStringLiteral("insert into supplier (supname) values ('OLDER')")));
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-older"));
        const QByteArray backupBefore = fixture::fileDigest(backup);
        QCOMPARE(DatabaseCopy::validate(backup), QString());

        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        QVERIFY(db::exists(QStringLiteral("select 1 from pragma_table_info('purmain') where name = 'billform'")));
        QCOMPARE(db::schemaDifference(db::conn()), QString());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(fixture::fileDigest(backup), backupBefore);
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
        // It works on: two receipts of one customer, an order read as printed.
        env->db->exec(QStringLiteral("insert into receipt (voucherno, cusname, amount) values (1, 'RAVI', 5), (2, 'RAVI', 6)"));
        env->db->exec(QStringLiteral("insert into tblMedicineOrder (fldOrderNo, fldMedName, fldQty) values ('7', 'PARACETAMOL', 5)"));
        QCOMPARE(env->db->scalar(QStringLiteral("select fldqty from v_medicineorder where fldorderno = '7'")).toDouble(), 5.0);
    }

    // A backup of an earlier version whose damage is met while it is
    // brought up to date (the page of an index the upgrade drops) is told
    // as the integrity check tells a damaged Backup.
    void olderBackupDamagedWhereTheUpgradeReads()
    {
        SKIP_ON_SERVER();
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        qint64 root = 0, pageSize = 0;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-older"));
            d.setDatabaseName(backup);
            QVERIFY(d.open());
            olderschemas::create(d, 1);
            QVERIFY(QSqlQuery(d).exec(QStringLiteral("with recursive n(v) as (select 1 union all select v + 1 from n "
                                                     "where v < 2000) insert into salemain (invno, seriesno) select "
                                                     "v, hex(randomblob(40)) from n")));
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("select rootpage, (select page_size from pragma_page_size) from sqlite_master "
                                          "where name = 'ix_salemain_seriesno'"))
                    && q.next());
            root = q.value(0).toLongLong();
            pageSize = q.value(1).toLongLong();
            q.finish();
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-older"));
        {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((root - 1) * pageSize));
            f.write(QByteArray(int(pageSize), char(0x77)));
        }
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (the database "
                                            "is damaged). Please verify"));
    }

    // A backup made by a newer program is refused; nothing changes.
    void newerBackupRefused()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("CURRENT"));
        onFile(DatabaseCopy::backupPath(backupFolder()),
               {QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion + 1)});
        expectRefusedRestore(QStringLiteral("The Backup in the Folder was made by a newer version of the program."));
    }

    // The folder list shows folders and nothing else. It starts from the root of the
    // folder's drive, or from the file system's root when that root is not on
    // the folder's way (inside a chroot the drive's root may be a mount point
    // elsewhere, or unknown).
    void folderListShowsFoldersOnly_data()
    {
        QTest::addColumn<QString>("storageRoot");
        QTest::newRow("drive root above the folder") << "above";
        QTest::newRow("file system root") << "/";
        QTest::newRow("drive root elsewhere") << "/no/such/mount";
        QTest::newRow("drive root beside the folder") << "beside";
        QTest::newRow("drive root unknown") << "";
    }
    void folderListShowsFoldersOnly()
    {
        QFETCH(QString, storageRoot);
        const QTemporaryDir beside;
        const QString root = storageRoot == QLatin1String("above")    ? QFileInfo(backupFolder()).absolutePath()
                             : storageRoot == QLatin1String("beside") ? beside.path()
                                                                      : storageRoot;
        masters::StorageRootOverride roots([root](const QString &) { return root; });
        QDir(backupFolder()).mkpath(QStringLiteral("beta/inner"));
        QDir(backupFolder()).mkpath(QStringLiteral("Alpha"));
        writeFile(QDir(backupFolder()).filePath(QStringLiteral("notes.txt")), "a file");
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        QCOMPARE(b->currentFolder(), QDir(backupFolder()).absolutePath());
        QCOMPARE(b->listedFolders(backupFolder()), (QStringList{"Alpha", "beta"}));
        QCOMPARE(b->dirList()->currentIndex().data().toString(), QFileInfo(backupFolder()).fileName());
    }

    // The system's process folder, thousands of entries, lists at once (it
    // hung the list when every entry of it was read).
    void folderListReadsTheProcessFolder()
    {
        if (QFileInfo(QStringLiteral("/proc/self")).isDir()) {
            masters::StorageRootOverride roots([](const QString &) { return QStringLiteral("/"); });
            auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
            QVERIFY(b);
            b->setCurrentFolder(QStringLiteral("/proc"));
            QVERIFY(b->listedFolders(QStringLiteral("/proc"))
                        .contains(QString::number(QCoreApplication::applicationPid())));
            b->setCurrentFolder(QStringLiteral("/proc/self"));
            QCOMPARE(b->currentFolder(), QStringLiteral("/proc/self"));
        }
    }

    void unavailableDriveReturnsToTheFolderDrive()
    {
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        const QString drive = b->driveList()->currentText();
        b->driveChanged(QStringLiteral("/no/such/drive"));
        QCOMPARE(env->msgs->texts(), QStringList{"Device unavailable"});
        QCOMPARE(env->msgs->shown[0].title, QStringLiteral("Assitance-KELTO"));
        QCOMPARE(b->driveList()->currentText(), drive);
        QCOMPARE(b->currentFolder(), QDir(backupFolder()).absolutePath());
    }

    void questionsStopTheCommand_data()
    {
        QTest::addColumn<int>("onServer");
        QTest::addColumn<int>("clientsInUse");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("not on the server") << int(ui::Answer::No) << int(ui::Answer::No)
                                           << "Please excise this option on the Server";
        QTest::newRow("clients in use") << int(ui::Answer::Yes) << int(ui::Answer::Yes)
                                        << "Please stop all the Clients using Kelto-Tarvela";
    }
    void questionsStopTheCommand()
    {
        QFETCH(int, onServer);
        QFETCH(int, clientsInUse);
        QFETCH(QString, refusal);
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer(onServer), ui::Answer(clientsInUse)});
        b->cmdClick();
        QCOMPARE(env->msgs->lastText(), refusal);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Backup")));
        QVERIFY(!QFileInfo::exists(DatabaseCopy::backupPath(backupFolder())));
        QVERIFY(db::isMainConnectionOpen());
    }
    // ------------------------------------------------------------ the restore's flow

private:
    // Runs statements on a file in write-ahead-log mode and closes it
    // without writing the log into the file: the changes stay in
    // FILE-wal beside it, with its index FILE-shm, as a program that was
    // stopped leaves them.
    static void leaveInLog(const QString &file, const QStringList &statements)
    {
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-log"));
            d.setDatabaseName(file);
            QVERIFY(d.open());
            for (const QString &sql : QStringList{"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0"} + statements) {
                QSqlQuery q(d);
                QVERIFY2(q.exec(sql), qPrintable(sql));
            }
            sqlite3 *handle = db::sqliteHandle(d);
            QVERIFY(handle);
            QCOMPARE(sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-log"));
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 32);
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-shm")));
    }

    // The user version in a database file's header, as the file holds it.
    static int headerVersion(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray header = f.read(100);
        return header.size() == 100 ? qFromBigEndian<qint32>(header.constData() + 60) : -1;
    }

    // True when a message's "(N needed, M free)" reads both in one unit and
    // the space needed above the space free.
    static bool neededAboveFree(const QString &message)
    {
        static const QRegularExpression figures(QStringLiteral("\\((?:more than )?([0-9.,]+) (\\S+) needed, ([0-9.,]+) (\\S+) free\\)"));
        const QRegularExpressionMatch m = figures.match(message);
        const auto number = [&m](int i) { return m.captured(i).remove(QLatin1Char(',')).toDouble(); };
        return m.hasMatch() && m.captured(2) == m.captured(4) && number(1) > number(3);
    }

    // Everything in the folder: files, folders, links, hidden or not.
    static QStringList folderFiles(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The folders a restore makes its copy in, in the database's folder.
    QStringList copyFolders() const
    {
        return QDir(env->db->folder()).entryList({QStringLiteral("pharmadb.db.restore-*")},
                                                 QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
    }
    static uid_t ownerOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    }

private Q_SLOTS:
    // A backup with a write-ahead log beside it is restored as SQLite reads
    // it: with what the log holds. A newer program's version or a table of
    // its own that only the log holds is seen, and refused. The backup, its
    // log and the log's index are never changed.
    void backupWithItsLog_data()
    {
        QTest::addColumn<QStringList>("inLog");
        QTest::addColumn<QString>("refusal"); // empty: restored
        QTest::newRow("rows only in the log") << QStringList{"insert into supplier (supname, opbal) values ('IN LOG', 7)"}
                                             << QString();
        QTest::newRow("newer version only in the log")
            << QStringList{QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion + 1)}
            << "The Backup in the Folder was made by a newer version of the program.";
        QTest::newRow("table of its own only in the log")
            << QStringList{"create table helpers (who text, what text)"}
            << "The Backup in the Folder is not a database of Kelto-Tarvela (it holds what is not the system's: table "
               "helpers).";
    }
    void backupWithItsLog()
    {
        SKIP_ON_SERVER();
        QFETCH(QStringList, inLog);
        QFETCH(QString, refusal);
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        leaveInLog(backup, inLog);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QStringList files = folderFiles(backupFolder());
        QCOMPARE(files, (QStringList{"backpharma.db", "backpharma.db-shm", "backpharma.db-wal"}));
        QList<QByteArray> digests;
        for (const QString &f : files)
            digests << fixture::fileDigest(QDir(backupFolder()).filePath(f));

        if (refusal.isEmpty()) {
            QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
            QVERIFY(db::isMainConnectionOpen());
            QCOMPARE(env->db->scalar(QStringLiteral("select opbal from supplier where supname = 'IN LOG'")).toDouble(),
                     7.0);
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 0);
            QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
            // The restored file is in the rollback journal's mode, whole in itself.
            db::closeMainConnection();
            QVERIFY(headerVersion(env->db->path()) == db::kSchemaVersion);
            QFile f(env->db->path());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.read(20).mid(18, 2), QByteArray("\x01\x01", 2));
            f.close();
            db::openMainConnection(env->db->path());
        } else {
            expectRefusedRestore(refusal);
        }
        QCOMPARE(folderFiles(backupFolder()), files);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(fixture::fileDigest(QDir(backupFolder()).filePath(files[i])), digests[i]);
    }

    // A backup with a journal beside it is refused: a backup that the
    // program wrote has none. SQLite would roll the journal back into the
    // copy and then delete the file that it names as its super-journal (the
    // database itself, or any other file), also of a backup it then refuses.
    // The database, the backup, its journal and the named file stay as they
    // were.
    void backupWithAJournalRefused_data()
    {
        QTest::addColumn<QString>("names"); // what the journal names as its super-journal
        QTest::addColumn<int>("version");   // the backup's schema version
        QTest::newRow("an unfinished write") << "" << db::kSchemaVersion;
        QTest::newRow("naming the database") << "database" << db::kSchemaVersion;
        QTest::newRow("naming another file") << "victim" << db::kSchemaVersion;
        QTest::newRow("naming another file, a newer program's") << "victim" << db::kSchemaVersion + 1;
    }
    void backupWithAJournalRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, names);
        QFETCH(int, version);
        env->db->addSupplier(QStringLiteral("COMMITTED"));
        DatabaseCopy::backup(backupFolder());
        const QString made = QDir(elsewhere->path()).filePath(QStringLiteral("made.db"));
        QVERIFY(QFile::rename(DatabaseCopy::backupPath(backupFolder()), made));
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        const QString journal = backup + QStringLiteral("-journal");
        fixture::leaveHotJournal(made, {QStringLiteral("PRAGMA user_version = %1").arg(version)},
                                 {"delete from supplier where supname = 'COMMITTED'"}, backup);
        QFile::remove(made);
        const QString victim = QDir(elsewhere->path()).filePath(QStringLiteral("precious.txt"));
        writeFile(victim, "kept by another account");
        if (names == QLatin1String("database"))
            fixture::nameSuperJournal(journal, QFile::encodeName(env->db->path()));
        else if (names == QLatin1String("victim"))
            fixture::nameSuperJournal(journal, QFile::encodeName(victim));
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QByteArray journalBefore = fixture::fileDigest(journal);
        const QByteArray victimBefore = fixture::fileDigest(victim);
        const QString refusal = QStringLiteral("The Backup in the Folder comes with the journal %1 of a write that was "
                                               "not finished, which a Backup made by the program never has; it has not "
                                               "been used. Please make the Backup again")
                                    .arg(QDir::toNativeSeparators(QFileInfo(journal).absoluteFilePath()));
        expectRefusedRestore(refusal);
        QCOMPARE(DatabaseCopy::validate(backup), refusal);
        QCOMPARE(fixture::fileDigest(journal), journalBefore);
        QCOMPARE(fixture::fileDigest(victim), victimBefore);
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 2);
    }

    // A journal that names a super-journal, put beside the restore's copy
    // while the restore works on it (after the copy is made, before it is
    // first read), is refused by SQLite's file layer as the copy is read:
    // nothing of it is rolled back into the copy, the file it names (another
    // account's, or the database itself) stays, and the restore is refused
    // with a message that names the journal. The database stays as it was.
    void journalPutBesideTheCopyRefused_data()
    {
        QTest::addColumn<QString>("names");
        QTest::newRow("naming another file") << "victim";
        QTest::newRow("naming the database") << "database";
    }
    void journalPutBesideTheCopyRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, names);
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        env->db->exec(QStringLiteral("delete from supplier"));
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString database = QFileInfo(env->db->path()).canonicalFilePath();
        const QString victim = QDir(elsewhere->path()).filePath(QStringLiteral("precious.txt"));
        writeFile(victim, "kept by another account");
        const QString named = names == QLatin1String("victim") ? victim : database;
        const QByteArray victimBefore = fixture::fileDigest(victim);
        db::closeMainConnection();
        const QByteArray databaseBefore = fixture::fileDigest(database);
        db::openMainConnection(env->db->path());
        // The file the restore copies the backup into: a database file in
        // the database's folder, or below it, beside the database itself.
        QString copy;
        const auto plantBesideTheCopy = [&](DatabaseCopy::RestoreStep step, int) {
            if (step != DatabaseCopy::RestoreStep::CheckingDefinitions || !copy.isEmpty())
                return;
            QDirIterator it(env->db->folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = QFileInfo(it.next()).canonicalFilePath();
                QFile in(f);
                if (f != database && in.open(QIODevice::ReadOnly) && in.read(16) == QByteArray("SQLite format 3\0", 16))
                    copy = f;
            }
            QVERIFY(!copy.isEmpty());
            fixture::plantJournalNaming(copy, QFile::encodeName(named));
        };
        try {
            DatabaseCopy::restore(backupFolder(), plantBesideTheCopy);
            QFAIL("restored");
        } catch (const db::DbError &e) {
            QVERIFY(!copy.isEmpty());
            QVERIFY2(e.description().startsWith(
                         fixture::superJournalRefusalStart(copy + QStringLiteral("-journal"), copy, named)),
                     qPrintable(e.description()));
        }
        QCOMPARE(fixture::fileDigest(victim), victimBefore);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(database), databaseBefore);
        db::openMainConnection(env->db->path());
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
    }

    // Another database's log beside a Backup in the rollback journal's
    // mode: the refusal names the user's own files (the Backup and its
    // -wal), never the copy's, which are gone by then. In a sticky folder
    // (as /tmp), such a log that is another account's is not the Backup's:
    // it is passed over, and the Backup is restored.
    void anotherDatabasesLogBesideTheBackup_data()
    {
        QTest::addColumn<bool>("stickyAndAnotherAccounts");
        QTest::newRow("in the Backup's folder, the account's") << false;
        QTest::newRow("in a sticky folder, another account's") << true;
    }
    void anotherDatabasesLogBesideTheBackup()
    {
        SKIP_ON_SERVER();
        QFETCH(bool, stickyAndAnotherAccounts);
        if (stickyAndAnotherAccounts && ::geteuid() != 0)
            QSKIP("needs root, to give the log to another account");
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        const QString other = QDir(backupFolder()).filePath(QStringLiteral("other.db"));
        QVERIFY(QFile::copy(backup, other));
        leaveInLog(other, {"insert into supplier (supname) values ('OTHER')"});
        QVERIFY(QFile::rename(other + QStringLiteral("-wal"), backup + QStringLiteral("-wal")));
        if (stickyAndAnotherAccounts) {
            QCOMPARE(::chmod(QFile::encodeName(backupFolder()).constData(), 01777), 0);
            QCOMPARE(::chown(QFile::encodeName(backup + QStringLiteral("-wal")).constData(), 65534, 65534), 0);
            const auto restored = DatabaseCopy::restore(backupFolder());
            QCOMPARE(restored, DatabaseCopy::RestoreResult::Restored);
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN BACKUP'")), 1);
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'OTHER'")), 0);
            return;
        }
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("restored");
        } catch (const db::DbError &e) {
            const QString log = QDir::toNativeSeparators(QFileInfo(backup + QStringLiteral("-wal")).absoluteFilePath());
            QVERIFY2(e.description().startsWith(QStringLiteral("The file %1 beside the database %2 is a write-ahead log")
                                                     .arg(log, QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath()))),
                     qPrintable(e.description()));
            QVERIFY2(!e.description().contains(QLatin1String(".restoring")), qPrintable(e.description()));
        }
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
    }

    // A log far larger than its database (2 GB, sparse, beside a genuine
    // backup) is refused before anything of it is copied.
    void backupWithALogFarLargerThanItsDatabaseRefused()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        leaveInLog(backup, {"insert into supplier (supname) values ('IN LOG')"});
        {
            QFile log(backup + QStringLiteral("-wal"));
            QVERIFY(log.resize(qint64(2) << 30));
        }
        env->db->addSupplier(QStringLiteral("CURRENT"));
        QList<DatabaseCopy::RestoreStep> steps;
        const QString logName = QDir::toNativeSeparators(QFileInfo(backup + QStringLiteral("-wal")).absoluteFilePath());
        try {
            DatabaseCopy::restore(backupFolder(), [&steps](DatabaseCopy::RestoreStep step, int) { steps << step; });
            QFAIL("restored");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(QStringLiteral("The Backup in the Folder comes with %1 (2,147,483,648 bytes), which "
                                                               "cannot be the write-ahead log of its database of ")
                                                    .arg(logName)),
                     qPrintable(e.description()));
            QVERIFY(e.description().endsWith(QStringLiteral("Please make the Backup again")));
        }
        QVERIFY(steps.isEmpty());
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
        QCOMPARE(QFileInfo(backup + QStringLiteral("-wal")).size(), qint64(2) << 30);
    }

    // What is put in place holds the database's pages and nothing more: a
    // backup followed by other bytes (alone, or with its log) is restored
    // without them, and those bytes are not even copied.
    void bytesAfterTheDatabaseLeftOut_data()
    {
        QTest::addColumn<bool>("withLog");
        QTest::newRow("the file alone") << false;
        QTest::newRow("with its log") << true;
    }
    void bytesAfterTheDatabaseLeftOut()
    {
        SKIP_ON_SERVER();
        QFETCH(bool, withLog);
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        if (withLog)
            leaveInLog(backup, {"insert into supplier (supname) values ('IN LOG')"});
        const qint64 pages = QFileInfo(backup).size();
        {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write(QByteArray(8 << 20, 'x')) == 8 << 20);
        }
        qint64 copied = 0;
        QCOMPARE(DatabaseCopy::restore(backupFolder(),
                                       [&](DatabaseCopy::RestoreStep step, int) {
                                           if (step == DatabaseCopy::RestoreStep::Copying)
                                               copied = qMax(copied, QFileInfo(env->db->path() + ".restoring").size());
                                       }),
                 DatabaseCopy::RestoreResult::Restored);
        QVERIFY2(copied < pages + (1 << 20), qPrintable(QString::number(copied)));
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN BACKUP'")), 1);
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN LOG'")), withLog ? 1 : 0);
        const qint64 held = env->db->scalar(QStringLiteral("select page_count * page_size from pragma_page_count, "
                                                           "pragma_page_size"))
                                .toLongLong();
        db::closeMainConnection();
        QCOMPARE(QFileInfo(env->db->path()).size(), held);
        db::openMainConnection(env->db->path());
        QCOMPARE(env->db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A database that keeps its text in UTF-16 is refused by its encoding,
    // not as though every table were another's.
    void utf16DatabaseRefusedByItsEncoding()
    {
        SKIP_ON_SERVER();
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-utf16"));
            d.setDatabaseName(backup);
            QVERIFY(d.open());
            QVERIFY(QSqlQuery(d).exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'")));
            db::createSchema(d);
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-utf16"));
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (its text is "
                                            "kept in the encoding UTF-16le, where the program's databases keep UTF-8). "
                                            "Please verify"));
    }

    // A restore takes only values of the kind the program writes into
    // their columns; integrity_check takes them all. A bill number 'X' or
    // 1.5 leaves the bill window offering a number already taken (the bill
    // shows "1.5", the next is 3); an opening balance of Infinity makes
    // every balance absurd; a medicine's name of a hundred megabytes holds
    // up every search of the names.
    void valuesOfAnotherStorageClassRefused_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("named");
        QTest::newRow("text for a bill number") << "insert into purmain (billno, supname) values ('X', 'S')"
                                                << "purmain" << "holds a text in its column billno, where the program keeps a whole number";
        QTest::newRow("fraction for a bill number")
            << "insert into purmain (billno, supname) values (1.5, 'S')" << "purmain"
            << "holds the number 1.5 in its column billno, where the program keeps a whole number";
        QTest::newRow("beyond whole numbers for a date")
            << "insert into salemain (invno, mtd) values (8, 1e20)" << "salemain"
            << "holds the number 1e+20 in its column mtd, where the program keeps a whole number";
        QTest::newRow("text for a quantity")
            << "insert into salegrid (invno, qty) values (1, 'many')" << "salegrid"
            << "holds a text in its column qty, where the program keeps a number";
        QTest::newRow("Infinity for an opening balance")
            << "insert into supplier (supname, opbal) values ('S', 9e999)" << "supplier"
            << "holds the number Infinity in its column opbal, where the program keeps a finite number";
        QTest::newRow("-Infinity for a line's amount")
            << "insert into salegrid (invno, qty, amount) values (1, 1, -9e999)" << "salegrid"
            << "holds the number -Infinity in its column amount, where the program keeps a finite number";
        QTest::newRow("bytes for a name") << "insert into product (medcode, medname) values ('P1', x'41')"
                                          << "product" << "holds bytes in its column medname, where the program keeps a text";
        QTest::newRow("bytes for a row's key") << "insert into product (medcode, medname) values (x'5031', 'A')"
                                               << "product" << "holds bytes in its column medcode, where the program keeps a text";
        QTest::newRow("a medicine's name of a million characters")
            << "insert into product (medcode, medname) values ('P1', replace(hex(zeroblob(500000)), '0', 'M'))"
            << "product"
            << "holds a text of 1000000 characters in its column medname, where the program keeps a text of at "
               "most 765 characters";
        QTest::newRow("one character past a name in capitals")
            << "insert into supplier (supname) values (printf('%.766c', 'S'))" << "supplier"
            << "holds a text of 766 characters in its column supname, where the program keeps a text of at most "
               "765 characters";
        QTest::newRow("a date of eleven characters")
            << "insert into purmain (billno, purdate) values (9, '2026-01-011')" << "purmain"
            << "holds a text of 11 characters in its column purdate, where the program keeps a text of at most 10 "
               "characters";
        // SQLite counts a text's characters up to its first NUL: a long one
        // behind a NUL is measured by its bytes.
        QTest::newRow("a long text behind a NUL")
            << "insert into customer (cusname, address) values ('C 1', cast(zeroblob(100000) as text))" << "customer"
            << "holds a text of 100000 bytes in its column address, where the program keeps a text of at most 255 "
               "characters";
    }
    void valuesOfAnotherStorageClassRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, statement);
        QFETCH(QString, table);
        QFETCH(QString, named);
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        // Values of the right kinds, empty ones where a column allows them,
        // the longest texts the program writes, pass: a name typed in 255
        // characters that become three each in capitals, and three bytes
        // each; the largest numbers.
        onFile(backup, {"insert into purmain (billno, supname, totamt) values (7, 'S', 12)",
                        "insert into salegrid (invno, qty, amount, mtd) values (7, 2.5, null, 9223372036854775807)",
                        "insert into product (medcode, medname, rlvl) values ('P0', 'NAME', 3)",
                        "insert into product (medcode, medname, mftr, reqty) values "
                        "(printf('%.765c', 'C'), replace(printf('%.765c', 'x'), 'x', char(8364)), "
                        "replace(printf('%.765c', 'x'), 'x', char(233)), 1.7976931348623157e308)",
                        "insert into purep (rate, billno) values ('-' || printf('%.309c', '9') || '.000000', "
                        "'-9223372036854775808')",
                        "insert into customer (cusname, address) values (printf('%.765c', 'R') || ' (O) ' || "
                        "'9223372036854775807', printf('%.255c', 'A'))"});
        QCOMPARE(DatabaseCopy::validate(backup), QString());
        onFile(backup, {statement});
        qint64 row = 0;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-row"));
            d.setDatabaseName(backup);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("select max(rowid) from %1").arg(table)) && q.next());
            row = q.value(0).toLongLong();
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-row"));
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (the row %1 of "
                                            "the table %2 %3). Please verify")
                                 .arg(row)
                                 .arg(table, named));
    }

    // SQLite's statistics are not taken from a backup: a forged row steers
    // every later statement (here the invoice lines of a customer read by
    // a scan of every line). The numbering of AUTOINCREMENT holds only the
    // system's tables, each at or above its largest row id.
    void statisticsAndNumberingNotTakenOnTrust()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        onFile(backup, {"insert into purgrid (id, billno) values (5, 1)",
                        "create table numbered (id integer primary key autoincrement, t text)",
                        "insert into numbered (t) values ('a')", "drop table numbered",
                        "insert into sqlite_sequence (name, seq) values ('purgrid', 2)",
                        "insert into sqlite_sequence (name, seq) values ('salegrid', 'many')", "ANALYZE",
                        "delete from sqlite_stat1",
                        "insert into sqlite_stat1 values ('salegrid', 'ix_salegrid_invno', '1000000 1000000')"});
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select name from sqlite_master where name like 'sqlite_stat%'")),
                 QStringList());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select name || '|' || seq from sqlite_sequence order by name")),
                 (QStringList{"purgrid|5", "salegrid|0"}));
        QCOMPARE(env->db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A refusal that names many tables names the first few and how many
    // more, however many and however long their names.
    void refusalNamesAFewOfManyTables()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        QStringList statements{"BEGIN"};
        for (int i = 0; i < 2000; ++i)
            statements << QStringLiteral("create table t%1_%2 (x)").arg(i, 4, 10, QLatin1Char('0')).arg(QString(200, QLatin1Char('n')));
        statements << "COMMIT";
        onFile(backup, statements);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString first = QStringLiteral("table t0000_%1").arg(QString(200, QLatin1Char('n'))).left(80) + "...";
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (it holds what "
                                            "is not the system's: %1, ")
                                 .arg(first));
        const QString reason = DatabaseCopy::validate(backup);
        QVERIFY2(reason.endsWith(QStringLiteral(" and 1995 more")), qPrintable(reason));
        QVERIFY2(reason.size() < 600, qPrintable(reason));
    }

    // A database file with the journal of an unfinished write beside it:
    // a newer program's file is refused, and it and its journal stay byte
    // for byte as they were, as the message says; a file of ours whose
    // newer version only the unfinished write held (a newer program stopped
    // while it brought the file up to its version) is SQLite's to roll back,
    // and opens.
    void fileWithAHotJournal_data()
    {
        QTest::addColumn<int>("committed"); // the version before the unfinished write
        QTest::addColumn<int>("unfinished"); // the version the unfinished write sets, 0 for none
        QTest::addColumn<bool>("opens");
        QTest::newRow("newer file, unfinished write") << db::kSchemaVersion + 1 << 0 << false;
        QTest::newRow("newer file, unfinished write back to ours")
            << db::kSchemaVersion + 1 << db::kSchemaVersion << false;
        QTest::newRow("our file, unfinished write of a newer version") << db::kSchemaVersion << db::kSchemaVersion + 1
                                                                       << true;
    }
    void fileWithAHotJournal()
    {
        SKIP_ON_SERVER();
        QFETCH(int, committed);
        QFETCH(int, unfinished);
        QFETCH(bool, opens);
        const QString source = QDir(elsewhere->path()).filePath(QStringLiteral("source.db"));
        const QString file = QDir(elsewhere->path()).filePath(QStringLiteral("pharmadb.db"));
        const QString journal = file + QStringLiteral("-journal");
        QVERIFY(QFile::copy(env->db->path(), source));
        fixture::leaveHotJournal(source, {QStringLiteral("PRAGMA user_version = %1").arg(committed)},
                        unfinished ? QStringList{QStringLiteral("PRAGMA user_version = %1").arg(unfinished)} : QStringList(),
                        file);
        if (unfinished) {
            // As SQLite leaves the file once it has written the changed first
            // page into it: the file's header holds the unfinished version.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(60));
            char bytes[4];
            qToBigEndian<qint32>(unfinished, bytes);
            QCOMPARE(f.write(bytes, 4), qint64(4));
            f.close();
            QCOMPARE(headerVersion(file), unfinished);
        }
        const QByteArray fileBefore = fixture::fileDigest(file);
        const QByteArray journalBefore = fixture::fileDigest(journal);
        try {
            QSqlDatabase d = db::openConnection(QStringLiteral("tst-hot-open"), file);
            QVERIFY2(opens, "a newer program's file was opened");
            QCOMPARE(db::schemaVersion(d), committed);
            QCOMPARE(db::scalar(QStringLiteral("select count(*) from supplier where supname like 'HOT %'"), {}, d).toInt(),
                     0);
            d.close();
            QVERIFY(!QFileInfo::exists(journal));
        } catch (const db::DbError &e) {
            QVERIFY2(!opens, qPrintable(e.description()));
            QVERIFY2(e.description().startsWith(QStringLiteral("The database file %1 was made by a newer version of the "
                                                               "program (schema version %2;")
                                                    .arg(QDir::toNativeSeparators(file))
                                                    .arg(committed)),
                     qPrintable(e.description()));
            QVERIFY(e.description().endsWith(QStringLiteral("the file has been left as it is.")));
            QCOMPARE(fixture::fileDigest(file), fileBefore);
            QCOMPARE(fixture::fileDigest(journal), journalBefore);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-hot-open"));
    }

    // The definitions are checked before the data: a backup with a table of
    // its own is refused by name without its data being read (here a page
    // of the suppliers is spoiled, which only the integrity check finds).
    // Sound indexes of every kind are taken: texts that differ in case and
    // beyond the letters it folds, figures whole and not, empty values (more
    // than one in a unique index).
    void soundIndexesOfEveryKindRestored()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        onFile(DatabaseCopy::backupPath(backupFolder()),
               {QStringLiteral("insert into customer (cusname, cusid, custype) values ('Ravi', null, 'b'), ('asha', null, 'A'), "
                               "('Bala', 3, 'a'), ('\u00c1lvaro', 4, null), ('zed', -2, 'B')"),
                QStringLiteral("insert into salegrid (sinvno, medcode, medname, batch, qty, amount, mtd) values "
                               "('a1', 'P1', 'Para', 'x', 2, 2.5, 20260105), ('A1', 'p1', 'PARA', 'X', 2.5, 2, 20260105), "
                               "('b2', 'P1', 'para', null, null, 1e300, 20260106)")});
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(env->db->count(QStringLiteral("customer"), QStringLiteral("cusid is null or cusid in (3, 4, -2)")), 5);
        QCOMPARE(env->db->count(QStringLiteral("salegrid"), QStringLiteral("sinvno in ('a1', 'b2')")), 3);
    }

    // Runs change on the backup's rows while the index (made by definition)
    // is left as it was: its entries no longer those of the rows.
    static void changeBehindIndex(const QString &backup, const QString &index, const QString &definition,
                                  const QString &change)
    {
        QString root;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-root"));
            d.setDatabaseName(backup);
            QVERIFY(d.open());
            QSqlQuery q(d);
            q.prepare(QStringLiteral("select rootpage from sqlite_master where name = ?"));
            q.addBindValue(index);
            QVERIFY(q.exec() && q.next());
            root = q.value(0).toString();
            q.finish();
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-root"));
        onFile(backup, {QStringLiteral("PRAGMA writable_schema = ON"),
                        QStringLiteral("delete from sqlite_master where name = '%1'").arg(index)});
        onFile(backup, {change});
        const QString table = definition.section(QLatin1Char(' '), -2, -2);
        onFile(backup, {QStringLiteral("PRAGMA writable_schema = ON"),
                        QStringLiteral("insert into sqlite_master values ('index', '%1', '%2', %3, '%4')")
                            .arg(index, table, root, definition)});
    }

    // A Backup whose pages are all sound but one of whose indexes no longer
    // holds its table's rows (its entries left as they were while the rows
    // changed): only the check of each index entry against its row finds
    // it, and the Backup is refused as damaged. The rows are read from the
    // table itself even where its only index holds every column read.
    void indexThatDisagreesWithItsRowsRefused_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("change");
        QTest::newRow("one of the table's indexes")
            << "ix_bankmast_mtd" << "CREATE INDEX ix_bankmast_mtd ON bankmast (mtd)"
            << "insert into bankmast (sno, edate, totamt, mtd) values (1, '2026-01-05', 100, 20260105)"
            << "update bankmast set mtd = 20260106";
        QTest::newRow("the table's only index")
            << "ux_tblSeriesB_fldSeriesNo" << "CREATE UNIQUE INDEX ux_tblSeriesB_fldSeriesNo ON tblSeriesB (fldSeriesNo)"
            << "insert into tblSeriesB (fldInvno, fldSeriesNo) values (1, 'B1')"
            << "update tblSeriesB set fldSeriesNo = 'B2'";
    }
    void indexThatDisagreesWithItsRowsRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, index);
        QFETCH(QString, definition);
        QFETCH(QString, row);
        QFETCH(QString, change);
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        onFile(backup, {row});
        changeBehindIndex(backup, index, definition, change);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (the database "
                                            "is damaged)."));
    }

    // A table of over half a million rows is read in several parts at once:
    // what one part finds is found as in a table read whole (an index entry
    // that disagrees with its row in the last part, and of two values out
    // of place the first row's).
    void largeTableReadInParts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("behindIndex");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("index entry of a row in the last part")
            << "update tblSeriesB set fldSeriesNo = 'X' where fldid = 599000" << true << "the database is damaged";
        QTest::newRow("values out of place in two parts")
            << "update tblSeriesB set fldInvno = 'X' where fldid in (599000, 2000)" << false
            << "the row 2000 of the table tblSeriesB holds a text in its column fldInvno, where the program keeps a "
               "whole number";
    }
    void largeTableReadInParts()
    {
        SKIP_ON_SERVER();
        QFETCH(QString, change);
        QFETCH(bool, behindIndex);
        QFETCH(QString, refusal);
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        onFile(backup, {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 600000) "
                                       "insert into tblSeriesB (fldid, fldInvno, fldSeriesNo) select i, i, 'B' || i from n")});
        if (behindIndex)
            changeBehindIndex(backup, QStringLiteral("ux_tblSeriesB_fldSeriesNo"),
                              QStringLiteral("CREATE UNIQUE INDEX ux_tblSeriesB_fldSeriesNo ON tblSeriesB (fldSeriesNo)"),
                              change);
        else
            onFile(backup, {change});
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(
            QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1).").arg(refusal));
    }

    void definitionsCheckedBeforeTheData()
    {
        SKIP_ON_SERVER();
        DatabaseCopy::backup(backupFolder());
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        onFile(backup, {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
                                       "insert into supplier (supname, address) select 'S' || i, hex(randomblob(500)) "
                                       "from n")});
        {
            // Spoil the last page, a page of the suppliers.
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() - 4096));
            f.write(QByteArray(64, char(0x77)));
        }
        onFile(backup, {QStringLiteral("create table helpers (who text, what text)")});
        env->db->addSupplier(QStringLiteral("CURRENT"));
        QList<DatabaseCopy::RestoreStep> steps;
        try {
            DatabaseCopy::restore(backupFolder(),
                                  [&steps](DatabaseCopy::RestoreStep step, int) { steps << step; });
            QFAIL("restored");
        } catch (const db::DbError &e) {
            QCOMPARE(e.description(), QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (it "
                                                     "holds what is not the system's: table helpers). Please verify"));
        }
        QVERIFY(steps.contains(DatabaseCopy::RestoreStep::CheckingDefinitions));
        QVERIFY(!steps.contains(DatabaseCopy::RestoreStep::CheckingData));
        // Without the table of its own, the spoiled page is found.
        onFile(backup, {QStringLiteral("drop table helpers")});
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (the database "
                                            "is damaged)."));
    }

    // The restore tells its steps in order, and how far it is, never going
    // back, to the end; the Restore window shows them in its progress dialog,
    // modal over the program, and hides it before its message.
    void restoreShowsItsProgress()
    {
        SKIP_ON_SERVER();
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        QList<QPair<DatabaseCopy::RestoreStep, int>> told;
        QCOMPARE(DatabaseCopy::restore(backupFolder(),
                                       [&told](DatabaseCopy::RestoreStep step, int permille) { told.append({step, permille}); }),
                 DatabaseCopy::RestoreResult::Restored);
        QVERIFY(told.size() >= 4);
        for (int i = 1; i < told.size(); ++i) {
            QVERIFY(told[i].first >= told[i - 1].first);
            QVERIFY(told[i].second >= told[i - 1].second);
        }
        QCOMPARE(told.first().second, 0);
        QCOMPARE(told.last(), qMakePair(DatabaseCopy::RestoreStep::PuttingInPlace, 1000));
        for (auto step : {DatabaseCopy::RestoreStep::Copying, DatabaseCopy::RestoreStep::CheckingDefinitions,
                          DatabaseCopy::RestoreStep::CheckingData})
            QVERIFY(std::any_of(told.cbegin(), told.cend(), [step](const auto &t) { return t.first == step; }));

        env->db->addSupplier(QStringLiteral("AFTER"));
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(w);
        QPointer<QProgressDialog> dialog = w->findChild<QProgressDialog *>(QStringLiteral("progress"));
        QVERIFY(dialog);
        QCOMPARE(w->progressDialog(), dialog);
        QVERIFY(!dialog->isVisible());
        w->setCurrentFolder(backupFolder());
        // What the screen shows while the restore runs, each time it draws.
        struct Seen {
            bool visible;
            bool modal;
            int value;
            QString label;
        };
        QList<Seen> seen;
        QTimer sampler;
        sampler.setInterval(0);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            seen.append({dialog->isVisible(), QApplication::activeModalWidget() == dialog, dialog->value(),
                         dialog->labelText()});
            // It can be neither closed nor escaped while the restore runs.
            if (seen.size() == 1) {
                dialog->close();
                seen.append({dialog->isVisible(), QApplication::activeModalWidget() == dialog, dialog->value(),
                             dialog->labelText()});
                QTest::keyClick(dialog, Qt::Key_Escape);
                seen.append({dialog->isVisible() && !dialog->wasCanceled(),
                             QApplication::activeModalWidget() == dialog, dialog->value(), dialog->labelText()});
            }
        });
        sampler.start();
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        w->cmdClick();
        sampler.stop();
        QCOMPARE(env->msgs->lastText(), QStringLiteral("Restore Process Done."));
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QVERIFY(seen.size() >= 3);
        QSet<int> values;
        QSet<QString> labels;
        for (int i = 0; i < seen.size(); ++i) {
            QVERIFY(seen[i].visible);
            QVERIFY(seen[i].modal);
            if (i > 0)
                QVERIFY(seen[i].value >= seen[i - 1].value);
            values << seen[i].value;
            labels << seen[i].label;
        }
        QVERIFY(values.size() >= 3);
        // (A step that takes a second or more shows its seconds after it.)
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("Checking the Backup's data...")); }));
        QVERIFY(seen.last().value >= 950);
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Restore")));
        QVERIFY(!dialog || !dialog->isVisible());
    }

    // A step that stands (here the restore on a server waits for another
    // workstation's save, which holds the write lock, for three seconds)
    // shows its seconds beside the step.
    void aStandingStepShowsItsSeconds()
    {
        if (!env->db->onServer())
            QSKIP("a restore on a server waits for a workstation's save");
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(w);
        QPointer<QProgressDialog> dialog = w->progressDialog();
        w->setCurrentFolder(backupFolder());
        const QString name = QStringLiteral("other-workstation");
        QSet<QString> labels;
        {
            QSqlDatabase other = db::openConnection(name, env->db->path());
            std::optional<db::Transaction> saving(std::in_place, other);
            db::exec(QStringLiteral("insert into supplier (supname) values ('SAVING')"), {}, other);
            QTimer::singleShot(3000, [&] {
                saving->commit();
                saving.reset();
            });
            QTimer sampler;
            sampler.setInterval(0);
            QObject::connect(&sampler, &QTimer::timeout, [&] { labels << dialog->labelText(); });
            sampler.start();
            env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
            w->cmdClick();
            sampler.stop();
            QVERIFY(!saving);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(env->msgs->lastText(), QStringLiteral("Restore Process Done."));
        QVERIFY2(labels.contains(QStringLiteral("Putting the Backup in place... 1 s")),
                 qPrintable(QStringList(labels.cbegin(), labels.cend()).join('\n')));
    }

    // The copy that a restore works on (pharmadb.db.restoring) is never left
    // behind: a program stopped while the copy is checked removes it as it
    // ends, the copy of one killed outright is removed as the program next
    // starts (and before the next restore); the database stays as it was.
    void noCopyLeftBehind_data()
    {
        QTest::addColumn<int>("stop");
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("interrupted") << int(SIGINT);
        QTest::newRow("hung up") << int(SIGHUP);
        QTest::newRow("killed") << int(SIGKILL);
    }
    void noCopyLeftBehind()
    {
        SKIP_ON_SERVER();
        QFETCH(int, stop);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));

        // The program restoring, stopped while it checks the copy's data.
        QProcess restoring;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PHARMA_TEST_RESTORE_CHILD"), env->db->path());
        environment.insert(QStringLiteral("PHARMA_TEST_RESTORE_FROM"), backupFolder());
        restoring.setProcessEnvironment(environment);
        restoring.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(restoring.waitForStarted());
        QByteArray said;
        while (!said.contains("checking") && restoring.waitForReadyRead(30000))
            said += restoring.readAllStandardOutput();
        QVERIFY2(said.contains("checking"), said.constData());
        // The copy is in a folder of its own that only this account may
        // enter, made by the restore.
        const QStringList folders = copyFolders();
        QCOMPARE(folders.size(), 1);
        const QString folder = QDir(env->db->folder()).filePath(folders.first());
        QVERIFY(S_ISDIR(modeOf(folder)));
        QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
        QCOMPARE(ownerOf(folder), ::geteuid());
        const QString copy = QDir(folder).filePath(QStringLiteral("pharmadb.db.restoring"));
        QVERIFY(QFileInfo::exists(copy));
        // Another workstation's program starting meanwhile, or restoring
        // too, leaves the copy of the restore under way alone.
        DatabaseCopy::removeLeftovers();
        QVERIFY(QFileInfo::exists(copy));
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("a second restore ran beside the first");
        } catch (const db::DbError &e) {
            QCOMPARE(e.description(),
                     QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela"));
        }
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(::kill(pid_t(restoring.processId()), stop), 0);
        QVERIFY(restoring.waitForFinished(30000));
        QCOMPARE(restoring.exitStatus(), QProcess::CrashExit);

        if (stop == SIGKILL) {
            QVERIFY(QFileInfo::exists(copy));
            DatabaseCopy::removeLeftovers();
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(folderFiles(env->db->folder()), QStringList{"pharmadb.db"});
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 2);
    }

    // A journal put beside the name the copy once had
    // (pharmadb.db.restoring-journal, here naming another file as its
    // super-journal), before the restore or while the backup is copied, does
    // nothing: the copy is made in a folder that only the running account
    // may enter, so nothing is rolled back into it and the named file stays;
    // the restore puts the backup in place, and the planted files are left
    // as they were.
    void plantedBesideTheCopyDoesNothing_data()
    {
        QTest::addColumn<bool>("whileCopying");
        QTest::newRow("left before the restore") << false;
        QTest::newRow("put there while the backup is copied") << true;
    }
    void plantedBesideTheCopyDoesNothing()
    {
        SKIP_ON_SERVER();
        QFETCH(bool, whileCopying);
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        env->db->exec(QStringLiteral("delete from supplier"));
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString victim = QDir(elsewhere->path()).filePath(QStringLiteral("precious.txt"));
        writeFile(victim, "kept by another account");
        // A journal of an unfinished write on the backup's own pages.
        const QString source = QDir(elsewhere->path()).filePath(QStringLiteral("source.db"));
        const QString planted = QDir(elsewhere->path()).filePath(QStringLiteral("planted.db"));
        QVERIFY(QFile::copy(DatabaseCopy::backupPath(backupFolder()), source));
        fixture::leaveHotJournal(source, {}, {"delete from supplier"}, planted);
        fixture::nameSuperJournal(planted + QStringLiteral("-journal"), QFile::encodeName(victim));
        const QString oldName = env->db->path() + QStringLiteral(".restoring-journal");
        const auto plant = [&] { QVERIFY(QFile::copy(planted + QStringLiteral("-journal"), oldName)); };
        if (!whileCopying)
            plant();
        bool planting = whileCopying;
        QCOMPARE(DatabaseCopy::restore(backupFolder(),
                                       [&](DatabaseCopy::RestoreStep step, int) {
                                           if (planting && step == DatabaseCopy::RestoreStep::Copying) {
                                               planting = false;
                                               plant();
                                           }
                                       }),
                 DatabaseCopy::RestoreResult::Restored);
        QVERIFY(!planting);
        QCOMPARE(fixture::fileDigest(victim), QCryptographicHash::hash("kept by another account", QCryptographicHash::Sha256));
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 1);
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN BACKUP'")), 1);
        QCOMPARE(env->db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(fixture::fileDigest(oldName), fixture::fileDigest(planted + QStringLiteral("-journal")));
        QCOMPARE(folderFiles(env->db->folder()), (QStringList{"pharmadb.db", "pharmadb.db.restoring-journal"}));
    }

    // The database's folder made one that other accounts may write while
    // the program runs (a folder a group shares): Backup still writes into
    // a folder of the account's, but Restore works in the database's folder
    // and refuses it by name before it makes anything there; the database
    // stays as it was.
    void restoreRefusesADatabaseFolderOthersMayWrite_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("a folder a group shares (2770)") << 02770;
        QTest::newRow("a folder everyone may write (0777)") << 0777;
    }
    void restoreRefusesADatabaseFolderOthersMayWrite()
    {
        SKIP_ON_SERVER();
        QFETCH(int, folderMode);
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString folder = env->db->folder();
        if (!fixture::prepareDatabaseFolder(folder, folderMode))
            QSKIP("needs a group shared with another account");
        const QByteArray before = fixture::fileDigest(env->db->path());
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("restored into a folder others may write");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(fixture::sharedFolderRefusal(folder, env->db->path())),
                     qPrintable(e.description()));
            QVERIFY2(e.description().contains(fixture::serverWayOn()), qPrintable(e.description()));
        }
        QCOMPARE(folderFiles(folder), QStringList{"pharmadb.db"});
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QCOMPARE(fixture::fileDigest(env->db->path()), before);
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
    }

    // The Backup's folder chosen in the window is one that other accounts
    // may write, and another account has put backpharma.db there as a link
    // to the first account's own file: Backup and Restore refuse the folder
    // by name; the file the link leads to, and the database, stay as they
    // were.
    void backupFolderOthersMayWriteRefused_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("a folder a group shares (2770)") << 02770;
        QTest::newRow("a folder everyone may write (0777)") << 0777;
        QTest::newRow("a folder everyone may write, sticky (1777)") << 01777;
    }
    void backupFolderOthersMayWriteRefused()
    {
        SKIP_ON_SERVER();
        QFETCH(int, folderMode);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        // The account's own earlier backup, elsewhere.
        const QString own = QDir(backupFolder()).filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkdir(own));
        DatabaseCopy::backup(own);
        const QString ownBackup = DatabaseCopy::backupPath(own);
        const QByteArray ownBefore = fixture::fileDigest(ownBackup);
        env->db->addSupplier(QStringLiteral("LATER"));
        const QString shared = QDir(backupFolder()).filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        if (!fixture::prepareDatabaseFolder(shared, folderMode))
            QSKIP("needs a group shared with another account");
        QVERIFY(QFile::link(ownBackup, DatabaseCopy::backupPath(shared)));
        // In a sticky folder, the other account's own link.
        if (folderMode & 01000) {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the link to another account");
            QCOMPARE(::lchown(QFile::encodeName(DatabaseCopy::backupPath(shared)).constData(), 65534, 65534), 0);
        }
        const QByteArray databaseBefore = fixture::fileDigest(env->db->path());
        const QString refusal = QStringLiteral("the Backup %1, can be written by users other than its owner (")
                                    .arg(DatabaseCopy::backupPath(shared));
        for (const bool restore : {false, true}) {
            try {
                if (restore)
                    DatabaseCopy::restore(shared);
                else
                    DatabaseCopy::backup(shared);
                QFAIL("the folder was used");
            } catch (const db::DbError &e) {
                QVERIFY2(e.description().startsWith(QStringLiteral("The folder %1, ").arg(shared))
                             && e.description().contains(refusal),
                         qPrintable(e.description()));
            }
        }
        QCOMPARE(fixture::fileDigest(ownBackup), ownBefore);
        QCOMPARE(folderFiles(shared), QStringList{"backpharma.db"});
        QVERIFY(QFileInfo(DatabaseCopy::backupPath(shared)).isSymLink());
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'LATER'")), 1);
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(env->db->path()), databaseBefore);
    }

    // As the program starts it removes what a restore of the running
    // account's, killed while it worked, left in the database's folder (the
    // copy's folder, and a copy an earlier version left beside the
    // database), and nothing else: not what another account left or put
    // there under those names, not what a link under such a name leads to.
    void leftoversOfTheAccountOnlyRemoved()
    {
        SKIP_ON_SERVER();
        const QDir folder(env->db->folder());
        const auto make = [&](const QString &name, bool asFolder, uid_t owner) {
            const QString path = folder.filePath(name);
            if (asFolder) {
                QVERIFY(folder.mkdir(name));
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0700), 0);
                writeFile(QDir(path).filePath(QStringLiteral("pharmadb.db.restoring")), "copy");
                writeFile(QDir(path).filePath(QStringLiteral("pharmadb.db.restoring-journal")), "journal");
            } else {
                writeFile(path, "copy");
            }
            if (owner != ::geteuid()) {
                if (asFolder)
                    for (const QString &inside : QDir(path).entryList(QDir::Files))
                        QCOMPARE(::lchown(QFile::encodeName(QDir(path).filePath(inside)).constData(), owner, owner), 0);
                QCOMPARE(::lchown(QFile::encodeName(path).constData(), owner, owner), 0);
            }
        };
        const uid_t me = ::geteuid();
        make(QStringLiteral("pharmadb.db.restore-Ab12Cd"), true, me);
        make(QStringLiteral("pharmadb.db.restoring"), false, me);
        make(QStringLiteral("pharmadb.db.restoring-journal"), false, me);
        // A link under a copy folder's name, to a folder of the account's.
        const QString linkedTo = QDir(elsewhere->path()).filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkdir(linkedTo));
        writeFile(QDir(linkedTo).filePath(QStringLiteral("pharmadb.db.restoring")), "mine");
        QVERIFY(QFile::link(linkedTo, folder.filePath(QStringLiteral("pharmadb.db.restore-Link01"))));
        // Not a name the restore gives its folder.
        make(QStringLiteral("pharmadb.db.restore-kept"), true, me);
        QStringList kept{"pharmadb.db", "pharmadb.db.restore-Link01", "pharmadb.db.restore-kept"};
        if (me == 0) {
            make(QStringLiteral("pharmadb.db.restore-Xy34Zw"), true, 65534);
            make(QStringLiteral("pharmadb.db.restoring-wal"), false, 65534);
            kept << "pharmadb.db.restore-Xy34Zw" << "pharmadb.db.restoring-wal";
        }
        kept.sort();

        DatabaseCopy::removeLeftovers();
        QCOMPARE(folderFiles(folder.path()), kept);
        QCOMPARE(folderFiles(linkedTo), QStringList{"pharmadb.db.restoring"});
        if (me == 0)
            QCOMPARE(folderFiles(folder.filePath(QStringLiteral("pharmadb.db.restore-Xy34Zw"))),
                     (QStringList{"pharmadb.db.restoring", "pharmadb.db.restoring-journal"}));
    }

    // The Backup itself is held to the database file's rule, on a file and
    // on a server alike: one of another account's, or one that other
    // accounts may write (its mode, a group that other accounts have, an
    // ACL), is refused with the database's message and command, and the
    // books stay as they were (another account could have planted its own
    // administrator there). The account's own that no one else may write
    // is restored; one that others may read is said so, once.
    void backupFileHeldToTheFilesRule_data()
    {
        QTest::addColumn<QString>("placement");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("refusal"); // after "The Backup FILE "; empty: restored
        QTest::addColumn<QString>("note");    // after "The Backup FILE can be read by ... (": empty: none
        QTest::newRow("another account's, 0644")
            << "nobody's" << 0644 << "belongs to the account nobody, not to this account (ACCOUNT): that account "
                                     "could change it while the program uses it, so it has not been restored, and "
                                     "nothing has been changed. Please make it this account's alone (sudo chown "
                                     "ACCOUNT FILE && sudo chmod 600 FILE)."
            << "";
        QTest::newRow("the account's own, 0666")
            << "own" << 0666 << "can be written by accounts other than its owner (everyone may write it): they could "
                                "change it behind the program's back, so it has not been restored, and nothing has "
                                "been changed. Please make it this account's alone (chmod 600 FILE)."
            << "";
        QTest::newRow("the account's own, 0660, its group shared")
            << "shared group" << 0660 << "can be written by accounts other than its owner (its group GROUP may write it, "
                                         "which other accounts have)"
            << "";
        QTest::newRow("the account's own, 0600, an ACL lets another account write it")
            << "acl" << 0600 << "can be written by accounts other than its owner (its ACL lets the account nobody "
                                "write it)"
            << "";
        QTest::newRow("the account's own, 0600") << "own" << 0600 << "" << "";
        QTest::newRow("the account's own, 0640") << "own" << 0640 << "" << "";
        QTest::newRow("the account's own, 0644") << "own" << 0644 << "" << "everyone may read it";
        QTest::newRow("the account's own, 0640, its group shared")
            << "shared group" << 0640 << "" << "its group GROUP may read it, which other accounts have";
    }
    void backupFileHeldToTheFilesRule()
    {
        QFETCH(QString, placement);
        QFETCH(int, mode);
        QFETCH(QString, refusal);
        QFETCH(QString, note);
        if (::geteuid() != 0 && (placement == QLatin1String("nobody's") || placement == QLatin1String("acl")))
            QSKIP("needs root, to give the Backup to another account");
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("LATER"));
        const QString backup = DatabaseCopy::backupPath(backupFolder());
        const QByteArray path = QFile::encodeName(backup);
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        if (placement == QLatin1String("nobody's"))
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        if (placement == QLatin1String("shared group") && !fixture::giveToSharedGroup(backup))
            QSKIP("needs a group shared with another account");
        if (placement == QLatin1String("acl"))
            QVERIFY(fixture::setAccessAcl(backup, {{fixture::AclUserObj, 6, 0},
                                                   {fixture::AclUser, 6, 65534},
                                                   {fixture::AclGroupObj, 0, 0},
                                                   {fixture::AclMask, 6, 0},
                                                   {fixture::AclOther, 0, 0}}));
        struct stat st;
        QCOMPARE(::stat(path.constData(), &st), 0);
        const auto filled = [&](QString text) {
            return text.replace(QStringLiteral("ACCOUNT"), db::accountName(::geteuid()))
                .replace(QStringLiteral("FILE"), QDir::toNativeSeparators(backup))
                .replace(QStringLiteral("GROUP"), db::groupName(st.st_gid));
        };
        const QByteArray before = fixture::fileDigest(backup);
        QString told = QStringLiteral("not told");
        try {
            const auto r = DatabaseCopy::restore(backupFolder(), {}, nullptr, &told);
            QVERIFY2(refusal.isEmpty(), "the Backup was restored");
            QCOMPARE(r, DatabaseCopy::RestoreResult::Restored);
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'LATER'")), 0);
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN BACKUP'")), 1);
            if (note.isEmpty())
                QCOMPARE(told, QString());
            else
                QCOMPARE(told, filled(QStringLiteral("The Backup FILE can be read by accounts other than its owner "
                                                     "(%1): they may read the patients' names, the sales and the "
                                                     "users' password hashes. Please make it this account's alone "
                                                     "(chmod 600 FILE).")
                                          .arg(note)));
        } catch (const db::DbError &e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.description()));
            QVERIFY2(e.description().startsWith(filled(QStringLiteral("The Backup FILE ") + refusal)),
                     qPrintable(e.description()));
            QVERIFY(db::isMainConnectionOpen());
            QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'LATER'")), 1);
        }
        QCOMPARE(fixture::fileDigest(backup), before);
    }

    // A restored database is the account's alone (0600), whatever the mode
    // of the file it replaces: one that the group could read no longer is.
    void restoredDatabaseIsTheAccountsAlone_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
    }
    void restoredDatabaseIsTheAccountsAlone()
    {
        SKIP_ON_SERVER();
        QFETCH(int, mode);
        QVERIFY(::chmod(QFile::encodeName(env->db->folder()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(env->db->path()).constData(), mode_t(mode)) == 0);
        env->db->addSupplier(QStringLiteral("IN BACKUP"));
        DatabaseCopy::backup(backupFolder());
        const mode_t mask = ::umask(022);
        const auto restored = DatabaseCopy::restore(backupFolder());
        ::umask(mask);
        QCOMPARE(restored, DatabaseCopy::RestoreResult::Restored);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(env->db->path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(st.st_gid, ::getegid());
    }

    // What stands in the restore's way is named: a folder under the name
    // the database is set aside as, a disk without room for the copy.
    void folderInTheWayOfTheDatabaseSetAsideNamed()
    {
        SKIP_ON_SERVER();
        const QString previous = env->db->path() + QStringLiteral(".previous");
        QVERIFY(QDir().mkdir(previous));
        writeFile(QDir(previous).filePath(QStringLiteral("kept.txt")), "kept\n");
        env->db->addSupplier(QStringLiteral("CURRENT"));
        DatabaseCopy::backup(backupFolder());
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("restored");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(QStringLiteral("The Restore sets the database %1 aside as %2 while it "
                                                               "puts the Backup in its place, but %2 is a folder that "
                                                               "stands in the way.")
                                                    .arg(env->db->path(), previous)),
                     qPrintable(e.description()));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
        QCOMPARE(folderFiles(env->db->folder()), (QStringList{"pharmadb.db", "pharmadb.db.previous"}));
        QCOMPARE(folderFiles(previous), QStringList{"kept.txt"});
    }
    void fullDiskNamesTheDatabasesFolder()
    {
        SKIP_ON_SERVER();
        // The database in a folder of a file system of 2 MB; its backup
        // larger than that.
        const QString small = QDir(backupFolder()).filePath(QStringLiteral("small"));
        const fixture::SmallDisk disk(small, QStringLiteral("2m"));
        if (!disk.isMounted())
            QSKIP(disk.whyNot());
        const auto unmount = qScopeGuard([] { db::closeMainConnection(); });
        db::closeMainConnection();
        const QString database = QDir(small).filePath(QStringLiteral("pharmadb.db"));
        QVERIFY(QFile::copy(env->db->path(), database));
        db::openMainConnection(env->db->path());
        env->db->exec(QStringLiteral("with recursive n(v) as (select 1 union all select v + 1 from n where v < 15000) "
                                     "insert into supplier (supname, address) select 'FILL ' || v, "
                                     "printf('%.200c', 'x') from n"));
        DatabaseCopy::backup(backupFolder());
        QVERIFY(QFileInfo(DatabaseCopy::backupPath(backupFolder())).size() > (2 << 20));
        db::closeMainConnection();
        db::openMainConnection(database);
        const QByteArray before = fixture::fileDigest(database);
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("restored");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().startsWith(QStringLiteral("There is not enough free space in the folder %1 for "
                                                               "the copy of the Backup (")
                                                    .arg(small)),
                     qPrintable(e.description()));
            QVERIFY2(neededAboveFree(e.description()), qPrintable(e.description()));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::mainConnectionPath(), database);
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(database), before);
        QCOMPARE(folderFiles(small), QStringList{"pharmadb.db"});
    }

    // A Backup into a Folder on a disk without room for it names the
    // Folder, the room it needs and the room there is; nothing of it is left
    // there, and the database is as it was.
    // On a server the dump's size is known only once it is written: what it
    // needed is told as more than it had room for.
    void backupIntoAFullFolderNamesTheRoomNeeded()
    {
        const QString small = QDir(backupFolder()).filePath(QStringLiteral("small"));
        const fixture::SmallDisk disk(small, QStringLiteral("1m"));
        if (!disk.isMounted())
            QSKIP(disk.whyNot());
        // Rows that a dump's compression does not make small.
        env->db->exec(env->db->onServer()
                          ? QStringLiteral("insert into supplier (supname, address) select 'FILL ' || v, (select "
                                           "string_agg(md5(v::text || g::text), '') from generate_series(1, 7) g) "
                                           "from generate_series(1, 12000) v")
                          : QStringLiteral("with recursive n(v) as (select 1 union all select v + 1 from n where "
                                           "v < 8000) insert into supplier (supname, address) select 'FILL ' || v, "
                                           "printf('%.200c', 'x') from n"));
        const QByteArray before = env->db->onServer() ? QByteArray() : fixture::fileDigest(env->db->path());
        try {
            DatabaseCopy::backup(small);
            QFAIL("backed up");
        } catch (const db::DbError &e) {
            // A dump names the database it is of.
            const QString of =
                env->db->onServer() ? QStringLiteral(" of ") + db::serverNamed(env->db->path()) : QString();
            QVERIFY2(e.description().startsWith(
                         QStringLiteral("There is not enough free space in the Folder %1 for the Backup%2 (")
                             .arg(small, of)),
                     qPrintable(e.description()));
            QVERIFY2(e.description().endsWith(QStringLiteral("), so the Backup was not made. Please make room on its "
                                                             "disk, or choose another Folder, then run the Backup "
                                                             "again.")),
                     qPrintable(e.description()));
            QVERIFY2(neededAboveFree(e.description()), qPrintable(e.description()));
        }
        QCOMPARE(folderFiles(small), QStringList());
        if (!env->db->onServer())
            QCOMPARE(fixture::fileDigest(env->db->path()), before);
    }

    // The database file renamed while the program runs (another
    // workstation's Restore put its copy in its place): a save says that
    // the file was replaced and nothing was saved, and what to do.
    void saveIntoADatabaseReplacedMeanwhile()
    {
        SKIP_ON_SERVER();
        env->db->addSupplier(QStringLiteral("BEFORE"));
        const QString aside = QDir(backupFolder()).filePath(QStringLiteral("aside.db"));
        QVERIFY(QFile::copy(env->db->path(), aside));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(env->db->path()).constData()) == 0);
        try {
            env->db->addSupplier(QStringLiteral("AFTER"));
            QFAIL("saved into the file replaced");
        } catch (const db::DbError &e) {
            QCOMPARE(e.description(),
                     QStringLiteral("The database file was replaced while the program was running (for example by a "
                                    "Restore on another workstation), so nothing was saved. Please close the program "
                                    "and start it again."));
        }
    }
};

// The restore of the case noCopyLeftBehind, in a program of its own: it
// says "checking" as the copy's data is checked and waits there to be
// stopped.
int restoreUntilStopped()
{
    // Stopped as a program started from a desktop or a terminal is.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
    db::setApplicationFolder(QFileInfo(qEnvironmentVariable("PHARMA_TEST_RESTORE_CHILD")).absolutePath());
    try {
        db::openMainConnection(qEnvironmentVariable("PHARMA_TEST_RESTORE_CHILD"));
        DatabaseCopy::restore(qEnvironmentVariable("PHARMA_TEST_RESTORE_FROM"),
                              [](DatabaseCopy::RestoreStep step, int) {
                                  if (step != DatabaseCopy::RestoreStep::CheckingData)
                                      return;
                                  std::fputs("checking\n", stdout);
                                  std::fflush(stdout);
                                  for (;;)
                                      ::pause();
                              });
    } catch (const db::DbError &e) {
        std::fprintf(stdout, "%s\n", qPrintable(e.description()));
    }
    return 1;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PHARMA_TEST_RESTORE_CHILD"))
        return restoreUntilStopped();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstBackupRestore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_backuprestore.moc"
