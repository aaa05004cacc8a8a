// Database files made by earlier versions of the program: opened, they are
// brought up to today's schema in one step that keeps every row, and a
// purchase bill then saves, updates, deletes and prints on them. A file of a
// newer program is refused and left as it is.

#include "data/db.h"
#include "data/schema.h"
#include "fixture/fixture.h"
#include "purchase/billcore.h"
#include "report/report.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../purchase/billhelpers.h"
#include "olderschemas.h"

namespace {

const QString kMaker = QStringLiteral("tst_olderfiles-maker");

// What a file holds of each kind of object: "table purmain", "column
// purmain.billform TEXT", "index ix_purgrid_mtd CREATE INDEX ...", "view ...".
QSet<QString> schemaObjects(const QSqlDatabase &d)
{
    QSet<QString> out;
    QSqlQuery q = db::exec(QStringLiteral("select type, name, sql from main.sqlite_master "
                                          "where name not like 'sqlite%' order by name"),
                           {}, d);
    QStringList tables;
    while (q.next()) {
        const QString type = q.value(0).toString();
        out.insert(type + QLatin1Char(' ') + q.value(1).toString()
                   + (type == QLatin1String("table") ? QString() : QLatin1Char(' ') + q.value(2).toString()));
        if (type == QLatin1String("table"))
            tables << q.value(1).toString();
    }
    for (const QString &t : tables) {
        QSqlQuery c = db::exec(QStringLiteral("select name, type, \"notnull\", dflt_value from pragma_table_info(?, 'main')"),
                               {t}, d);
        while (c.next())
            out.insert(QStringLiteral("column %1.%2 %3 %4 %5")
                           .arg(t, c.value(0).toString(), c.value(1).toString(), c.value(2).toString(),
                                c.value(3).toString()));
    }
    return out;
}

} // namespace

class tst_olderfiles : public QObject {
    Q_OBJECT

private:
    // The fixture's folder (the application folder, with the bill's report
    // file), whose database is replaced by the older file of each case.
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Makes the database file at path as the version named made it (see
    // the _data rows), with a supplier, medicines, a user and a bill stored
    // by that version.
    void makeOlderFile(const QString &path, const QString &version)
    {
        QFile::remove(path);
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMaker);
            d.setDatabaseName(path);
            QVERIFY(d.open());
            if (version.startsWith(QLatin1String("schema-"))) {
                olderschemas::create(d, version.mid(7).toInt());
            } else {
                db::createSchema(d);
                db::exec(QStringLiteral("PRAGMA user_version = 0"), {}, d);
                if (version == QLatin1String("today without billform"))
                    db::exec(QStringLiteral("ALTER TABLE purmain DROP COLUMN billform"), {}, d);
                if (version == QLatin1String("version 5")) {
                    // Without the medicines' monthly movement and its triggers.
                    for (const db::TriggerStatement &t : db::keptSumTriggerStatements(false))
                        db::exec(QStringLiteral("DROP TRIGGER ") + t.name, {}, d);
                    for (const QString &table : db::stockSummaryTables())
                        db::exec(QStringLiteral("DROP TABLE ") + table, {}, d);
                    db::exec(QStringLiteral("PRAGMA user_version = 5"), {}, d);
                }
                if (version == QLatin1String("version 13")) {
                    // Without each day's sums and their triggers.
                    for (const db::TriggerStatement &t : db::keptSumTriggerStatements(false))
                        if (t.name.startsWith(QLatin1String("daysums_")))
                            db::exec(QStringLiteral("DROP TRIGGER ") + t.name, {}, d);
                    db::exec(QStringLiteral("DROP TABLE daysums"), {}, d);
                    db::exec(QStringLiteral("PRAGMA user_version = 13"), {}, d);
                }
                if (version == QLatin1String("version 14")) {
                    // With the sale lines' index by name and day.
                    db::exec(QStringLiteral("CREATE INDEX ix_salegrid_medname_mtd ON salegrid (medname, mtd)"), {}, d);
                    db::exec(QStringLiteral("PRAGMA user_version = 14"), {}, d);
                }
                if (version == QLatin1String("version 15")) {
                    // Today's file: the server's step to its carrying indexes
                    // leaves a file's as they are.
                    db::exec(QStringLiteral("PRAGMA user_version = 15"), {}, d);
                }
            }
            db::seedReferenceData(d);
            for (const char *sql :
                 {"insert into tblUserAccess (fldUserName, fldPassword) values ('clerk', 'x')",
                  "insert into supplier (supname, opbal, recpts) values ('ABC PHARMA', 0, 1050)",
                  "insert into product (medcode, medname) values ('PARACETAMOL', 'PARACETAMOL')",
                  "insert into product (medcode, medname) values ('AMOXYCILLIN', 'AMOXYCILLIN')",
                  // A bill of 1050 with one line, stored before bills kept their window.
                  "insert into purmain (billno, logger, purdate, supname, PurchaseType, totamt, discount, tax, "
                  "vatamount, exeduty, refno, lotheramt, aotheramt, ntotamt, mtd) values (1, 'clerk', '2024-04-01', "
                  "'ABC PHARMA', 'Cash', 1000, 0, 5, 60, 0, 'OLD-1', 0, 0, 1050, 20240401)",
                  "insert into purgrid (billno, medcode, medname, rate, qty, \"free\", cst, kst, \"others\", amount, "
                  "mrp, excise, discountper, mftr, freevatamt, batch, expiry, mtd, etd) values (1, 'PARACETAMOL', "
                  "'PARACETAMOL', 10, 100, 0, 0, 0, 5, 1000, 12, 0, 0, 60, 0, 'old1', '03/2030', 20240401, 20300301)",
                  // The day's invoices (a cash one spelled in small letters,
                  // a credit one with a discount, one without a date), a
                  // return and receipts, whose sums the upgrade keeps by day.
                  "insert into salemain (invno, seriesno, saltype, mtd, totamt, discount) values "
                  "(101, 'S101', 'cash', 20240401, 100.5, null), (102, 'S102', 'Credit', 20240401, 200, 20), "
                  "(103, 'S103', 'Cash', null, 7, 0)",
                  "insert into saleretmain (retno, mtd, totamt, taxamt) values (101, 20240402, 30, null)",
                  "insert into receipt (voucherno, amount, discount, mtd) values (101, 150, 5, 20240401), "
                  "(102, 50, 0, 20240402)"})
                db::exec(QString::fromLatin1(sql), {}, d);
            d.close();
        }
        QSqlDatabase::removeDatabase(kMaker);
    }

    // Today's schema as a new file holds it.
    QSet<QString> todaysObjects()
    {
        QTemporaryDir dir;
        QSet<QString> out;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMaker);
            d.setDatabaseName(dir.filePath(QStringLiteral("new.db")));
            if (d.open()) {
                db::createSchema(d);
                out = schemaObjects(d);
                d.close();
            }
        }
        QSqlDatabase::removeDatabase(kMaker);
        return out;
    }

    // Runs the statements on the fixture's database file in the journal
    // mode named: "delete" (the rollback journal), "wal" (write-ahead log),
    // or "wal with log", whose changes stay in the log beside the file, as
    // while the program that wrote them still runs (closing writes the log
    // into the file).
    void runOnFile(const QStringList &statements, const QString &journal)
    {
        const QString path = m_db->path();
        const QString keep = path + QStringLiteral(".keep");
        const bool keepLog = journal == QLatin1String("wal with log");
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMaker);
            d.setDatabaseName(path);
            QVERIFY(d.open());
            if (journal != QLatin1String("delete"))
                db::exec(QStringLiteral("PRAGMA journal_mode=WAL"), {}, d);
            for (const QString &sql : statements)
                db::exec(sql, {}, d);
            if (keepLog) {
                QVERIFY(QFile::copy(path, keep));
                QVERIFY(QFile::copy(path + QStringLiteral("-wal"), keep + QStringLiteral("-wal")));
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(kMaker);
        if (keepLog) {
            for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
                QFile::remove(path + suffix);
                QVERIFY(QFile::rename(keep + suffix, path + suffix));
            }
        }
    }

    // Every file in the fixture's folder with the digest of its bytes.
    QMap<QString, QByteArray> folderDigests()
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(m_db->folder()).entryList(QDir::Files))
            out.insert(name, fixture::fileDigest(QDir(m_db->folder()).filePath(name)));
        return out;
    }

    double recpts()
    {
        return db::scalar(QStringLiteral("select recpts from supplier where supname = 'ABC PHARMA'")).toDouble();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), m_db->folder() + "/Purchasebill.rpt");
        db::closeMainConnection();
    }
    void cleanup() { m_db.reset(); }

    void olderFileIsBroughtUpToDate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("version 1") << "schema-1";
        QTest::newRow("version 2") << "schema-2";
        QTest::newRow("version 3") << "schema-3";
        QTest::newRow("version 4") << "schema-4";
        QTest::newRow("today's schema less billform") << "today without billform";
        QTest::newRow("today's schema, no version kept") << "today unversioned";
        QTest::newRow("version 5") << "version 5";
        QTest::newRow("version 13") << "version 13";
        QTest::newRow("version 14") << "version 14";
        QTest::newRow("version 15") << "version 15";
    }
    void olderFileIsBroughtUpToDate()
    {
        QFETCH(QString, version);
        makeOlderFile(m_db->path(), version);

        db::openMainConnection(m_db->path());
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        // Everything a new file holds is there, column by column and index
        // by index; what the older file held besides stays.
        const QSet<QString> upgraded = schemaObjects(db::conn());
        QSet<QString> lacking = todaysObjects();
        lacking.subtract(upgraded);
        QVERIFY2(lacking.isEmpty(), qPrintable(QStringList(lacking.cbegin(), lacking.cend()).join('\n')));
        // and every definition in it is the system's own, as a restore takes it.
        QCOMPARE(db::schemaDifference(db::conn()), QString());
        // The superseded index on the public invoice number is gone: the
        // unique one replaces it.
        QVERIFY(!db::exists(QStringLiteral("select 1 from sqlite_master where name = 'ix_salemain_seriesno'")));
        // So is the sale lines' index by name and day, which the one that
        // carries the quantity holds whole.
        QVERIFY(!db::exists(QStringLiteral("select 1 from sqlite_master where name = 'ix_salegrid_medname_mtd'")));
        // The rows are kept, and the older bill's line is in its month.
        QCOMPARE(m_db->count(QStringLiteral("purgrid")), 1);
        QCOMPARE(db::scalar(QStringLiteral("select bought from stockmonth where namekey = 'paracetamol' "
                                           "and yearmonth = 202404 and purlines = 1"))
                     .toDouble(),
                 100.0);
        QCOMPARE(db::scalar(QStringLiteral("select bought from stockyear where namekey = 'paracetamol' "
                                           "and yyyy = 2024 and purlines = 1"))
                     .toDouble(),
                 100.0);
        QCOMPARE(m_db->count(QStringLiteral("figtoword")), 108);
        // Each day's sums, from the rows the older program stored (a day
        // without a receipt or return keeps none of its own).
        QCOMPARE(fixture::rowTexts(QStringLiteral("select mtd || ':' || coalesce(sales, '-') || ':' || coalesce(cashsales, '-') "
                                                  "|| ':' || coalesce(othersales, '-') || ':' || coalesce(salereturns, '-') "
                                                  "|| ':' || coalesce(receipts, '-') || ':' || coalesce(netreceipts, '-') "
                                                  "from daysums order by mtd")),
                 (QStringList{"20240401:280.5:100.5:180.0:-:150.0:145.0", "20240402:-:-:-:30.0:50.0:50.0"}));

        // Opening it again changes nothing.
        db::closeMainConnection();
        const QByteArray once = fixture::fileDigest(m_db->path());
        db::openMainConnection(m_db->path());
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(m_db->path()), once);
        db::openMainConnection(m_db->path());

        // The bill stored by the older program updates and deletes, taking
        // off what its save added.
        using namespace purchase;
        Bill old = billtest::bill(QStringLiteral("ABC PHARMA"), {billtest::line("PARACETAMOL", "old1", 10, 120)}, 1260);
        old.header.billno = 1;
        QCOMPARE(update(old, storedFingerprint(1)).status, SaveResult::Saved);
        QCOMPARE(recpts(), 1260.0);

        // A new bill saves, updates, prints and deletes.
        Bill b = billtest::bill(QStringLiteral("ABC PHARMA"), {billtest::line("AMOXYCILLIN", "n1", 4, 50)}, 210);
        const SaveResult saved = saveNew(b);
        QVERIFY2(saved.status == SaveResult::Saved, qPrintable(saved.error));
        QCOMPARE(saved.billno, qint64(2));
        QCOMPARE(db::scalar(QStringLiteral("select billform from purmain where billno = 2")).toString(),
                 QStringLiteral("purchbill"));
        QCOMPARE(recpts(), 1470.0);
        b.header.billno = 2;
        b.header.ntotamt = 315;
        b.lines = {billtest::line("AMOXYCILLIN", "n1", 4, 75)};
        QCOMPARE(update(b, saved.fingerprint).status, SaveResult::Saved);
        QCOMPARE(recpts(), 1575.0);

        report::ReportControl cr;
        QTemporaryDir out;
        cr.setPrintFileName(out.filePath(QStringLiteral("bill.txt")));
        cr.setReportFileName(report::reportPath(QStringLiteral("Purchasebill.rpt")));
        cr.setSelectionFormula(QStringLiteral("{purmain.billno}=2"));
        QVERIFY2(cr.run(), qPrintable(cr.lastError()));
        QFile printed(cr.printFileName());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.readAll().contains("AMOXYCILLIN"));

        QCOMPARE(db::scalar(QStringLiteral("select sum(bought) from stockmonth where namekey = 'paracetamol'")).toDouble(),
                 120.0);
        QCOMPARE(remove(2, QStringLiteral("clerk")).status, RemoveResult::Removed);
        QCOMPARE(remove(1, QStringLiteral("clerk")).status, RemoveResult::Removed);
        QCOMPARE(recpts(), 0.0);
        QCOMPARE(db::scalar(QStringLiteral("select sum(purlines) + sum(abs(bought)) from stockmonth")).toDouble(), 0.0);
        QCOMPARE(db::scalar(QStringLiteral("select sum(purlines) + sum(abs(bought)) from stockyear")).toDouble(), 0.0);
        QCOMPARE(m_db->count(QStringLiteral("purmain")), 0);
    }

    // A file the open cannot bring up to date is refused with a message
    // that says why, and stays exactly as it was: the steps run in one
    // transaction, so one that cannot be made (two invoices under one public
    // number, which the unique index refuses) leaves nothing half-done; a
    // file of a newer program is not touched at all, in either journal mode
    // (in write-ahead-log mode, neither the file nor its log, whose changes
    // the newer program has not yet written into the file).
    void refusedFileIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");
        const QString newer = QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion + 1);
        const QString leftAsItIs = QStringLiteral("was made by a newer version of the program (schema version %1; this "
                                                  "program knows up to %2). Please use the newer program; the file "
                                                  "has been left as it is.")
                                       .arg(db::kSchemaVersion + 1)
                                       .arg(db::kSchemaVersion);
        QTest::newRow("a step fails") << "schema-1"
                                      << "delete"
                                      << "insert into salemain (invno, seriesno) values (1, 'A1'), (2, 'A1')"
                                      << "could not be brought up to date";
        QTest::newRow("newer program") << "today"
                                       << "delete" << newer << leftAsItIs;
        QTest::newRow("newer program, write-ahead log") << "today"
                                                        << "wal" << newer << leftAsItIs;
        QTest::newRow("newer program, write-ahead log with changes") << "today"
                                                                     << "wal with log" << newer << leftAsItIs;
    }
    void refusedFileIsLeftAsItWas()
    {
        QFETCH(QString, version);
        QFETCH(QString, journal);
        QFETCH(QString, statement);
        QFETCH(QString, message);
        if (version != QLatin1String("today"))
            makeOlderFile(m_db->path(), version);
        runOnFile({statement, QStringLiteral("insert into supplier (supname) values ('IN THE LOG')")}, journal);
        const QMap<QString, QByteArray> before = folderDigests();
        try {
            db::openMainConnection(m_db->path());
            QFAIL("the file was opened");
        } catch (const db::DbError &e) {
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
            QVERIFY(e.description().contains(QDir::toNativeSeparators(m_db->path())));
        }
        QVERIFY(!db::isMainConnectionOpen());
        QCOMPARE(folderDigests(), before);
    }

    // A file of this program that another program put in write-ahead-log
    // mode opens with the changes its log holds, goes back to the rollback
    // journal, and is shared with the other workstations as before.
    void fileWithWriteAheadLogOpensWithTheLogsChanges()
    {
        runOnFile({QStringLiteral("insert into supplier (supname) values ('IN THE LOG')")}, QStringLiteral("wal with log"));
        db::openMainConnection(m_db->path());
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'IN THE LOG'")), 1);
        QCOMPARE(db::scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        for (const char *beside : {"-wal", "-shm"})
            QVERIFY(!QFileInfo::exists(m_db->path() + QLatin1String(beside)));
        QSqlDatabase other = db::openConnection(QStringLiteral("tst_olderfiles-other"), m_db->path());
        db::exec(QStringLiteral("insert into supplier (supname) values ('OTHER')"), {}, other);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_olderfiles-other"));
        QCOMPARE(m_db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'OTHER'")), 1);
    }

    // Two workstations opening the same older file at once: one upgrades,
    // the other finds it done.
    void secondWorkstationFindsTheFileUpToDate()
    {
        makeOlderFile(m_db->path(), QStringLiteral("schema-2"));
        QSqlDatabase other = db::openConnection(QStringLiteral("tst_olderfiles-other"), m_db->path());
        db::upgradeSchema(other);
        db::openMainConnection(m_db->path());
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        QCOMPARE(db::schemaVersion(other), db::kSchemaVersion);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_olderfiles-other"));
    }
};

QTEST_MAIN(tst_olderfiles)
#include "tst_olderfiles.moc"
