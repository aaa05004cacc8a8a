// A database on a PostgreSQL server made by the version before text sorted
// as on the file, and that version's own backups: the database is brought
// up to date as it opens (its scratch tables too) and then backs up and
// restores; a backup of it restores on a database of today and is brought
// up to date after; a view, policy, function body or trigger condition of
// someone else's over the system's tables is named with what to do. Runs
// only on a server.

#include <functional>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "data/db.h"
#include "data/schema.h"
#include "data/dialect.h"
#include "masters/databasecopy.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"

using masters::DatabaseCopy;

namespace {

// The libpq connection string of a test's setting (its values hold no blanks).
QString libpqString(const QString &setting) { return setting.mid(int(qstrlen(db::kPostgresPrefix))); }

// The text columns of the tables in the database's schema that still sort
// in the database's locale, as "table.column", read on d.
QStringList localeSortedColumns(const QSqlDatabase &d = db::conn())
{
    QSqlQuery q = db::exec(QStringLiteral(
        "SELECT c.relname || '.' || a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' AND a.attnum > 0 "
        "AND NOT a.attisdropped AND a.atttypid IN ('citext'::regtype, 'text'::regtype) "
        "AND a.attcollation <> 'pg_catalog.\"C\"'::regcollation ORDER BY 1"),
        {}, d);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Turns the database into one as the version before made it: every text
// column of its tables, the scratch tables "temp" and temp1 among them,
// sorted in the database's own locale; the views made again around it.
void makeAsTheVersionBefore(const QString &setting)
{
    const QString name = QStringLiteral("version-before");
    {
        QSqlDatabase d = db::openConnection(name, setting);
        const auto texts = [&d](const QString &sql) {
            QStringList out;
            QSqlQuery q(d);
            if (!q.exec(sql))
                throw db::DbError(q.lastError(), d);
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        const QStringList views =
            texts(QStringLiteral("SELECT format('CREATE VIEW %I.%I AS %s', schemaname, viewname, definition) "
                                 "FROM pg_views WHERE schemaname = current_schema()"));
        // The triggers watch columns whose type the change below sets: made
        // again after it.
        const QStringList triggers =
            texts(QStringLiteral("SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                 "WHERE c.relnamespace = current_schema()::regnamespace AND NOT t.tgisinternal"));
        QStringList statements =
            texts(QStringLiteral("SELECT format('DROP VIEW %I.%I', schemaname, viewname) FROM pg_views "
                                 "WHERE schemaname = current_schema()"));
        statements += texts(QStringLiteral(
            "SELECT format('DROP TRIGGER %I ON %I.%I', t.tgname, n.nspname, c.relname) FROM pg_trigger t "
            "JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND NOT t.tgisinternal"));
        statements += texts(QStringLiteral(
            "SELECT format('ALTER TABLE %I.%I ALTER COLUMN %I TYPE %s COLLATE \"default\"', n.nspname, c.relname, "
            "a.attname, format_type(a.atttypid, NULL)) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'r' "
            "AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid IN ('citext'::regtype, 'text'::regtype)"));
        statements += views;
        statements += triggers;
        for (const QString &sql : statements) {
            QSqlQuery q(d);
            if (!q.exec(sql))
                throw db::DbError(q.lastError(), d);
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class TstServerUpgrade : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_elsewhere;

    // Opens the database again, as the program does at its start.
    void reopen()
    {
        db::closeMainConnection();
        db::openMainConnection(m_db->path());
    }

    // The database of the version before, with what was planted in it,
    // does not open: the message says so and passes named(); the text
    // columns are left as they were; once drop has run it opens up to date.
    void stopsTheUpgrade(const QStringList &before, const QStringList &drop,
                         const std::function<bool(const QString &)> &named)
    {
        db::closeMainConnection();
        try {
            db::openMainConnection(m_db->path());
            QFAIL("the database opened");
        } catch (const db::DbError &e) {
            const QString text = e.description();
            QVERIFY2(text.contains(QLatin1String("could not be brought up to date")) && named(text), qPrintable(text));
        }
        QVERIFY(!db::isMainConnectionOpen());
        {
            QSqlDatabase peek = db::openConnection(QStringLiteral("peek"), m_db->path());
            QCOMPARE(localeSortedColumns(peek), before);
            peek.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        fixture::runStatements(m_db->path(), drop);
        db::openMainConnection(m_db->path());
        QCOMPARE(localeSortedColumns(), QStringList());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (fixture::serverUnderTest().isEmpty())
            QSKIP("a database on a server only (PHARMA_TEST_ENGINE=postgresql)");
    }
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_elsewhere = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        db::closeMainConnection();
        m_db.reset();
        m_elsewhere.reset();
    }

    // Opened by this program, the database of the version before has every
    // text column in the file's order, the scratch tables' too (a session's
    // own copies of them stand in front of the database's under the same
    // names); it then backs up, and the backup restores.
    void databaseOfTheVersionBeforeIsBroughtUpToDate()
    {
        m_db->addSupplier(QStringLiteral("A K DRUGS"), 12.5);
        makeAsTheVersionBefore(m_db->path());
        QVERIFY(localeSortedColumns().contains(QStringLiteral("temp.c1")));
        QVERIFY(localeSortedColumns().contains(QStringLiteral("supplier.supname")));

        reopen();
        QCOMPARE(localeSortedColumns(), QStringList());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_views WHERE schemaname = current_schema()")).toInt(),
                 3);

        DatabaseCopy::backup(m_elsewhere->path());
        m_db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::restore(m_elsewhere->path()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("SELECT supname || ' ' || opbal FROM supplier")),
                 QStringList{"A K DRUGS 12.5"});
    }

    // A database of version 5, without the medicines' monthly movement, is
    // brought up to date: the months filled from its lines (a name in any
    // case one name), the triggers made, the books agreeing, and a sale saved
    // after it counts in its month.
    void databaseOfVersion5GetsItsMonths()
    {
        m_db->exec(QStringLiteral("insert into purgrid (billno, medcode, medname, qty, \"free\", mtd) "
                                  "values (1, 'P', 'PARA', 10, 2, 20240105)"));
        m_db->exec(QStringLiteral("insert into salegrid (invno, medcode, medname, qty, mtd) values (1, 'P', 'para', 3, 20240210)"));
        QStringList older;
        for (const db::TriggerStatement &t : db::keptSumTriggerStatements(true))
            older << QStringLiteral("DROP TRIGGER %1 ON %2").arg(t.name, t.table);
        for (const QString &table : db::stockSummaryTables())
            older << QStringLiteral("DROP TABLE ") + table;
        older << QStringLiteral("UPDATE pharmacy_schema SET version = 5");
        fixture::runStatements(m_db->path(), older);

        reopen();
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        const auto month = [this](int yearmonth, const char *column) {
            return m_db->scalar(QStringLiteral("SELECT %1 FROM stockmonth WHERE namekey = 'para' AND yearmonth = %2")
                                    .arg(QLatin1String(column))
                                    .arg(yearmonth))
                .toDouble();
        };
        QCOMPARE(month(202401, "bought"), 12.0);
        QCOMPARE(month(202401, "purlines"), 1.0);
        QCOMPARE(month(202402, "sold"), 3.0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'stockmonth%' "
                                             "OR tgname LIKE 'daysums%'"))
                     .toInt(),
                 int(db::keptSumTriggerStatements(true).size()));
        m_db->exec(QStringLiteral("insert into salegrid (invno, medcode, medname, qty, mtd) values (2, 'P', 'Para', 4, 20240211)"));
        QCOMPARE(month(202402, "sold"), 7.0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT sold FROM stockyear WHERE namekey = 'para' AND yyyy = 2024")).toDouble(),
                 7.0);
    }

    // A database of version 13, without each day's sums, is brought up to
    // date: the days filled from its invoices, returns and receipts (a sale
    // type in any case), the triggers made, and a sale saved after it
    // counts in its day.
    void databaseOfVersion13GetsItsDaySums()
    {
        m_db->exec(QStringLiteral("insert into salemain (invno, seriesno, saltype, mtd, totamt, discount) values "
                                  "(1, 'A1', 'cash', 20240105, 100, 10), (2, 'A2', 'Credit', 20240105, 50, null), "
                                  "(3, 'A3', 'Cash', null, 9, 0)"));
        m_db->exec(QStringLiteral("insert into saleretmain (retno, mtd, totamt, taxamt) values (1, 20240106, 20, 1)"));
        m_db->exec(QStringLiteral("insert into receipt (voucherno, mtd, amount, discount) values (1, 20240106, 40, 2)"));
        QStringList older;
        for (const db::TriggerStatement &t : db::keptSumTriggerStatements(true))
            if (t.name.startsWith(QLatin1String("daysums_")))
                older << QStringLiteral("DROP TRIGGER %1 ON %2").arg(t.name, t.table);
        older << QStringLiteral("DROP TABLE daysums") << QStringLiteral("DROP FUNCTION pharma_daysums()")
              << QStringLiteral("UPDATE pharmacy_schema SET version = 13");
        fixture::runStatements(m_db->path(), older);

        reopen();
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        const auto days = [] {
            return fixture::rowTexts(QStringLiteral("SELECT concat_ws(':', mtd, sales, cashsales, othersales, salereturns, "
                                                    "receipts, netreceipts) FROM daysums ORDER BY mtd"));
        };
        QCOMPARE(days(), (QStringList{"20240105:140:90:50", "20240106:21:40:38"}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'daysums%'")).toInt(), 3);
        m_db->exec(QStringLiteral("insert into salemain (invno, seriesno, saltype, mtd, totamt, discount) values "
                                  "(4, 'A4', 'Cash', 20240106, 5, 0)"));
        QCOMPARE(days(), (QStringList{"20240105:140:90:50", "20240106:5:5:21:40:38"}));
    }

    // A database of version 14 loses the sale lines' index by name and day,
    // which the one that carries the quantity holds whole, and its rows stay.
    void databaseOfVersion14LosesTheNarrowerSaleLinesIndex()
    {
        m_db->exec(QStringLiteral("insert into salegrid (invno, medcode, medname, qty, mtd) values (1, 'P', 'Para', 3, 20240210)"));
        fixture::runStatements(m_db->path(),
                               {QStringLiteral("CREATE INDEX ix_salegrid_medname_mtd ON salegrid (medname, mtd)"),
                                QStringLiteral("UPDATE pharmacy_schema SET version = 14")});

        reopen();
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                             "AND indexname LIKE 'ix_salegrid_medname_mtd%'"))
                     .toInt(),
                 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(qty) FROM salegrid WHERE medname = 'PARA'")).toDouble(), 3.0);
    }

    // A database of version 15 has the plain indexes of the invoices by
    // number and of the sale lines by purchase line: they are made again
    // carrying what the stock statement reads, the invoice number still
    // unique, and the rows stay.
    void databaseOfVersion15GetsTheCarryingIndexes()
    {
        m_db->exec(QStringLiteral("insert into salemain (invno, seriesno, saltype, mtd, totamt, discount) values "
                                  "(1, 'A1', 'Cash', 20240210, 10, 0)"));
        m_db->exec(QStringLiteral("insert into salegrid (invno, medcode, medname, batch, qty, mtd) values "
                                  "(1, 'P', 'Para', 'b1,7', 3, 20240210)"));
        fixture::runStatements(m_db->path(),
                               {QStringLiteral("DROP INDEX ux_salemain_invno"), QStringLiteral("DROP INDEX ix_salegrid_medcode_batch"),
                                QStringLiteral("CREATE UNIQUE INDEX ux_salemain_invno ON salemain (invno)"),
                                QStringLiteral("CREATE INDEX ix_salegrid_medcode_batch ON salegrid (medcode, batch)"),
                                QStringLiteral("UPDATE pharmacy_schema SET version = 15")});
        const auto definition = [this](const char *index) {
            return m_db->scalar(QStringLiteral("SELECT pg_get_indexdef(to_regclass(?))"), {QString::fromLatin1(index)}).toString();
        };
        QVERIFY(!definition("ux_salemain_invno").contains(QLatin1String("INCLUDE")));

        reopen();
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        QVERIFY2(definition("ux_salemain_invno").startsWith(QLatin1String("CREATE UNIQUE INDEX"))
                     && definition("ux_salemain_invno").endsWith(QLatin1String("(invno) INCLUDE (saltype)")),
                 qPrintable(definition("ux_salemain_invno")));
        QVERIFY2(definition("ix_salegrid_medcode_batch").endsWith(QLatin1String("(medcode, batch) INCLUDE (mtd, qty, invno)")),
                 qPrintable(definition("ix_salegrid_medcode_batch")));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(g.qty) FROM salegrid g JOIN salemain s ON s.invno = g.invno "
                                             "WHERE g.medcode = 'p' AND g.batch = 'B1,7' AND s.saltype = 'cash'"))
                     .toDouble(),
                 3.0);
        QSqlQuery twice(db::conn());
        QVERIFY(!twice.exec(QStringLiteral("insert into salemain (invno, seriesno) values (1, 'A2')")));
    }

    // That version's own backup (pg_dump of the whole database) restores on
    // a database of today and is brought up to date after, as a file of an
    // earlier version is.
    void backupOfTheVersionBeforeRestores()
    {
        m_db->addSupplier(QStringLiteral("BEFORE"), 7);
        m_db->exec(QStringLiteral("insert into customer (cusname, opbal) values ('RAVI KUMAR (O) 17', 1234.56)"));
        makeAsTheVersionBefore(m_db->path());
        const QString file = DatabaseCopy::backupPath(m_elsewhere->path());
        const fixture::ProgramRun dump = fixture::runProgram(
            QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=") + file,
             QStringLiteral("--dbname=") + libpqString(m_db->path())},
            {});
        QVERIFY2(dump.exitCode == 0, dump.err.constData());

        reopen(); // today's database
        m_db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::validateDump(file), QString());
        QCOMPARE(DatabaseCopy::restore(m_elsewhere->path()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("SELECT supname || ' ' || opbal FROM supplier")),
                 QStringList{"BEFORE 7.0"});
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT opbal FROM customer")).toDouble(), 1234.56);
        QCOMPARE(localeSortedColumns(), QStringList());
        // and it backs up as a database of today
        DatabaseCopy::backup(m_elsewhere->path());
        QCOMPARE(DatabaseCopy::validateDump(file), QString());
    }

    // A view of the server's administrator, in a schema of theirs, over a
    // system table or view: the server changes no column a view reads, so
    // the database cannot be brought up to date around it. The message
    // names each view and what to do, and the database stays as it was;
    // without the views it opens up to date.
    void viewOfSomeoneElseIsNamed()
    {
        makeAsTheVersionBefore(m_db->path());
        const QStringList before = localeSortedColumns();
        QVERIFY(!before.isEmpty());
        fixture::runStatements(m_db->path(),
                               {QStringLiteral("CREATE SCHEMA office"),
                                QStringLiteral("CREATE VIEW office.suppliers AS SELECT supname FROM supplier"),
                                QStringLiteral("CREATE VIEW office.orders AS SELECT * FROM v_medicineorder"),
                                QStringLiteral("CREATE VIEW office.amounts AS SELECT opbal FROM supplier")});
        stopsTheUpgrade(before, {QStringLiteral("DROP VIEW office.suppliers, office.orders")}, [](const QString &text) {
            return text.contains(QLatin1String("office.orders, office.suppliers"))
                   && !text.contains(QLatin1String("office.amounts"))
                   && text.contains(QLatin1String("DROP VIEW office.orders, office.suppliers;"));
        });
    }

    // A policy, a function whose body is standard SQL (BEGIN ATOMIC) or a
    // trigger's WHEN clause of the administrator's over a text column: the
    // server changes no column one of them reads. The message names it and
    // what to do, and the database stays as it was; without it the
    // database opens up to date.
    void otherObjectOfSomeoneElseIsNamed_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("drop");
        QTest::newRow("policy") << QStringList{"CREATE POLICY office_only ON supplier USING (supname <> 'X')"}
                                << QStringLiteral("the policy office_only on table supplier, which the system did not "
                                                  "make, reads text columns")
                                << QStringLiteral("DROP POLICY office_only ON supplier");
        QTest::newRow("function of standard SQL")
            << QStringList{"CREATE SCHEMA office",
                           "CREATE FUNCTION office.named(n text) RETURNS bigint LANGUAGE sql BEGIN ATOMIC "
                           "SELECT count(*) FROM supplier WHERE supname::text = n; END"}
            << QStringLiteral("the function office.named(text), which the system did not make")
            << QStringLiteral("DROP FUNCTION office.named(text)");
        QTest::newRow("trigger's WHEN clause")
            << QStringList{"CREATE SCHEMA office",
                           "CREATE FUNCTION office.noted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; "
                           "END$$",
                           "CREATE TRIGGER renamed BEFORE UPDATE ON supplier FOR EACH ROW WHEN (OLD.supname IS "
                           "DISTINCT FROM NEW.supname) EXECUTE FUNCTION office.noted()"}
            << QStringLiteral("the trigger renamed on table supplier, which the system did not make")
            << QStringLiteral("DROP TRIGGER renamed ON supplier");
        // The server would make these again with the column in the new
        // order, or refuse to change the column under them.
        QTest::newRow("index over a text column of the system's")
            << QStringList{"CREATE INDEX office_by_address ON supplier (address, opbal)"}
            << QStringLiteral("the index office_by_address, which the system did not make")
            << QStringLiteral("DROP INDEX office_by_address");
        QTest::newRow("constraint")
            << QStringList{"ALTER TABLE supplier ADD CONSTRAINT office_named CHECK (supname::text > 'A')"}
            << QStringLiteral("the constraint office_named on table supplier, which the system did not make")
            << QStringLiteral("ALTER TABLE supplier DROP CONSTRAINT office_named");
        QTest::newRow("generated column")
            << QStringList{"ALTER TABLE customer ADD COLUMN office_key bigint GENERATED ALWAYS AS "
                           "(length(cusname::text)) STORED"}
            << QStringLiteral("the default value for column office_key of table customer, which the system did not "
                              "make")
            << QStringLiteral("ALTER TABLE customer DROP COLUMN office_key");
    }
    void otherObjectOfSomeoneElseIsNamed()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, named);
        QFETCH(QString, drop);
        makeAsTheVersionBefore(m_db->path());
        const QStringList before = localeSortedColumns();
        QVERIFY(!before.isEmpty());
        fixture::runStatements(m_db->path(), plant);
        stopsTheUpgrade(before, {drop}, [&named](const QString &text) {
            return text.contains(named)
                   && text.contains(QLatin1String("Please have the server's administrator save its definition "
                                                  "and drop it, start the program once, and then make it again."));
        });
    }

    // A text column the server's administrator added to a system table,
    // with an index of theirs over it, is theirs: bringing the database up
    // to date gives the file's order to the system's own columns and
    // indexes alone, and leaves the administrator's as they were.
    void columnsOfTheAdministratorLeftAsTheyAre()
    {
        makeAsTheVersionBefore(m_db->path());
        fixture::runStatements(m_db->path(), {QStringLiteral("ALTER TABLE supplier ADD COLUMN office_email text"),
                                              QStringLiteral("CREATE INDEX office_by_email ON supplier (office_email)"),
                                              QStringLiteral("ALTER TABLE customer ADD COLUMN office_note text")});
        const QString theirs = QStringLiteral(
            "SELECT c.relname || ' ' || c.oid || ' ' || pg_get_indexdef(c.oid) || ' ' || i.indcollation::text "
            "FROM pg_class c JOIN pg_index i ON i.indexrelid = c.oid WHERE c.relname = 'office_by_email' "
            "UNION ALL SELECT c.relname || '.' || a.attname || ' ' || a.attcollation::regcollation::text "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE a.attname LIKE 'office%' "
            "AND c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' ORDER BY 1");
        const QStringList before = fixture::rowTexts(theirs);
        QCOMPARE(before.size(), 3);

        reopen();
        QCOMPARE(localeSortedColumns(), (QStringList{"customer.office_note", "supplier.office_email"}));
        QCOMPARE(fixture::rowTexts(theirs), before);
    }
};

QTEST_MAIN(TstServerUpgrade)
#include "tst_serverupgrade.moc"
