#include <QtTest>

#include <algorithm>

#include "data/db.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "fixture/fixture.h"

// What the program relies on of its database, which both engines must give
// alike (the suite runs on SQLite and on the server).
class TstEngineParity : public QObject {
    Q_OBJECT

    // Names that sort apart in a locale and on the file, in the file's order.
    static QStringList sortedNames()
    {
        return {"1ST AID",   "[CITY] MEDICALS", "_NEW STORE", "A K DRUGS", "A-Z PHARMA", "a.b. traders",
                "AB DRUGS",  "abc",             "Zeta Meds",  "~TILDE",    "\u00c9mile"};
    }
    // The names as suppliers, scratch rows and cash sales, written in another order.
    static void fillNames()
    {
        QStringList names = sortedNames();
        std::rotate(names.begin(), names.begin() + 5, names.end());
        std::swap(names[0], names[7]);
        for (int i = 0; i < names.size(); ++i) {
            db::exec(QStringLiteral("insert into supplier (supname) values (?)"), {names[i]});
            db::exec(QStringLiteral("insert into \"temp\" (c1) values (?)"), {names[i]});
            db::exec(QStringLiteral("insert into salemain (invno, seriesno, cusname, saltype, totamt, discount) "
                                    "values (?, ?, ?, 'Cash', 1, 0)"),
                     {i + 1, QStringLiteral("A%1").arg(i + 1), names[i]});
        }
    }
    // The text columns of the system's tables on the server that sort in the
    // database's locale rather than by the characters' codes.
    static int localeSortedColumns()
    {
        return db::scalar(QStringLiteral("SELECT count(*) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                         "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' "
                                         "AND a.attnum > 0 AND NOT a.attisdropped "
                                         "AND a.atttypid IN ('citext'::regtype, 'text'::regtype) "
                                         "AND a.attcollation <> 'pg_catalog.\"C\"'::regcollation"))
            .toInt();
    }

private Q_SLOTS:
    // A window often reads a list and, for each row, looks something up or
    // writes: the outer reading must give every row.
    void everyRowOfAnOuterReading()
    {
        fixture::TempDatabase t;
        db::Transaction tx;
        for (int i = 1; i <= 3000; ++i)
            db::exec(QStringLiteral("insert into \"temp\" (c1, n1) values (?, ?)"), {QString::number(i), i});
        tx.commit();

        QSqlQuery outer = db::exec(QStringLiteral("select n1 from \"temp\" order by n1"));
        int rows = 0;
        double looked = 0;
        while (outer.next()) {
            ++rows;
            // A reading and a write between two rows of the outer reading.
            looked += db::scalar(QStringLiteral("select n1 from \"temp\" where c1 = ?"), {outer.value(0).toString()}).toDouble();
            if (rows % 500 == 0)
                db::exec(QStringLiteral("update \"temp\" set n2 = ? where n1 = ?"), {rows, outer.value(0)});
        }
        QCOMPARE(rows, 3000);
        QCOMPARE(looked, 3000.0 * 3001 / 2);
        QCOMPARE(t.count(QStringLiteral("\"temp\""), QStringLiteral("n2 > 0")), 6);
    }

    // An empty value sorts before every other (after every other when the
    // order is descending), on the server as in the file.
    void emptyValuesSortAsOnTheFile()
    {
        fixture::TempDatabase t;
        for (const QVariant &v : {QVariant(QStringLiteral("b")), QVariant(QMetaType::fromType<QString>()),
                                  QVariant(QStringLiteral("A"))})
            db::exec(QStringLiteral("insert into \"temp\" (c1, n1) values (?, 1)"), {v});
        auto order = [](const QString &sql) {
            QStringList out;
            QSqlQuery q = db::exec(sql);
            while (q.next())
                out << (q.value(0).isNull() ? QStringLiteral("<empty>") : q.value(0).toString());
            return out;
        };
        QCOMPARE(order(QStringLiteral("select c1 from \"temp\" order by c1")), QStringList({"<empty>", "A", "b"}));
        QCOMPARE(order(QStringLiteral("select c1 from \"temp\" order by n1, c1 desc")), QStringList({"b", "A", "<empty>"}));
    }

    // Whether a row exists is asked of a whole statement, a sorted distinct
    // list or a row by its key, with its values bound in order.
    void existsAnswersForAnyStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<bool>("found");
        QTest::newRow("a sorted distinct list") << "select distinct(cusname) from salemain order by cusname" << QVariantList{} << true;
        QTest::newRow("a name in other letters") << "select 1 from supplier where supname = ? and supname <> ?"
                                                 << QVariantList{"ZETA MEDS", "x"} << true;
        QTest::newRow("no such name") << "select supname from supplier where supname = ?" << QVariantList{"Zeta"} << false;
        QTest::newRow("an empty table") << "select 1 from purmain order by supname" << QVariantList{} << false;
    }
    void existsAnswersForAnyStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(bool, found);
        fixture::TempDatabase t;
        fillNames();
        QCOMPARE(db::exists(sql, binds), found);
    }

    // Lists keep the file's order on a server of any locale: texts sort by
    // their characters' codes after the letters are folded, so blanks and
    // punctuation count ("A K DRUGS" before "AB DRUGS"), as they do in
    // SQLite; a locale such as en_US.UTF-8 skips them. The tables, the
    // scratch rows and a view over the tables alike.
    void textSortsAsOnTheFile_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::newRow("a table") << "select supname from supplier order by supname";
        QTest::newRow("the scratch rows") << "select c1 from \"temp\" order by c1";
        QTest::newRow("a view") << "select cusname from V_CashSalesAll order by cusname";
        QTest::newRow("descending") << "select supname from supplier order by supname desc";
    }
    void textSortsAsOnTheFile()
    {
        QFETCH(QString, reading);
        fixture::TempDatabase t;
        fillNames();
        const QStringList got = fixture::rowTexts(reading);
        QStringList expected = sortedNames();
        if (reading.endsWith(QLatin1String("desc")))
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }

    // A server database made before the text columns sorted as on the file
    // (they sorted in the database's locale) is given the file's order when
    // it is opened, its views made again around the change.
    void olderServerDatabaseGetsTheFilesOrder()
    {
        fixture::TempDatabase t;
        if (!t.onServer())
            QSKIP("a server database's columns");
        QSqlDatabase d = db::conn();
        QCOMPARE(localeSortedColumns(), 0);
        // As earlier versions made it: the text columns in the database's locale.
        QList<QPair<QString, QString>> views;
        QSqlQuery q(d);
        QVERIFY(q.exec(QStringLiteral("SELECT viewname, definition FROM pg_views WHERE schemaname = current_schema()")));
        while (q.next())
            views.append({q.value(0).toString(), q.value(1).toString()});
        QCOMPARE(views.size(), 3);
        for (const auto &v : views)
            QVERIFY2(q.exec(QStringLiteral("DROP VIEW %1").arg(v.first)), qPrintable(q.lastError().text()));
        // Its triggers (which watch text columns) are made again by the open.
        const QList<db::TriggerStatement> triggers = db::keptSumTriggerStatements(true);
        for (const db::TriggerStatement &tr : triggers)
            QVERIFY2(q.exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(tr.name, tr.table)), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral(
            "SELECT format('ALTER TABLE %I ALTER COLUMN %I TYPE citext COLLATE \"default\"', c.relname, a.attname) "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = current_schema()::regnamespace "
            "AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid = 'citext'::regtype")));
        QStringList alters;
        while (q.next())
            alters << q.value(0).toString();
        for (const QString &sql : alters)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        for (const auto &v : views)
            QVERIFY2(q.exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(v.first, v.second)), qPrintable(q.lastError().text()));
        q.finish();
        QVERIFY(localeSortedColumns() > 100);

        db::closeMainConnection();
        db::openMainConnection(t.path());
        QCOMPARE(localeSortedColumns(), 0);
        QCOMPARE(t.scalar(QStringLiteral("SELECT count(*) FROM pg_views WHERE schemaname = current_schema()")).toInt(), 3);
        QCOMPARE(t.scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'stockmonth%' "
                                         "OR tgname LIKE 'daysums%'"))
                     .toInt(),
                 int(triggers.size()));
        fillNames();
        QCOMPARE(fixture::rowTexts(QStringLiteral("select cusname from V_CashSalesAll order by cusname")), sortedNames());
    }

    // A report empties its scratch rows whole before it fills them: on the
    // server their space goes with them, for a large report as for many
    // small ones. A session's temporary table is never vacuumed, so rows
    // deleted and left behind without end would be read through by every
    // later report of the session: a table of small reports' rows never
    // takes more room than the last report's rows and the 2,000 rows at most
    // that the reports before it left.
    void scratchSpaceGoesWithItsRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("temp") << "\"temp\"";
        QTest::newRow("temp1") << "temp1";
    }
    void scratchSpaceGoesWithItsRows()
    {
        QFETCH(QString, table);
        fixture::TempDatabase t;
        if (!t.onServer())
            QSKIP("the space of a server's temporary table");
        const auto size = [&] {
            return t.scalar(QStringLiteral("SELECT pg_relation_size('pg_temp.%1')").arg(table)).toLongLong();
        };
        for (int run = 1; run <= 2; ++run) {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("DELETE FROM %1").arg(table));
            QCOMPARE(size(), 0);
            db::exec(QStringLiteral("INSERT INTO %1 (c1, c2, n1) SELECT md5(g::text), 'DRUGS', g "
                                    "FROM generate_series(1, 20000) g").arg(table));
            QCOMPARE(t.count(table), 20000);
            QVERIFY(size() > 0);
            report.commit();
        }
        // Many small reports: the table never takes more room than 2,100
        // rows, however many reports wrote it.
        long long most = 0;
        {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("DELETE FROM %1").arg(table));
            QCOMPARE(size(), 0);
            db::exec(QStringLiteral("INSERT INTO %1 (c1, c2, n1) SELECT md5(g::text), 'DRUGS', g "
                                    "FROM generate_series(1, 2100) g").arg(table));
            most = size();
            report.commit();
        }
        for (int run = 1; run <= 150; ++run) {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("DELETE FROM %1").arg(table));
            QCOMPARE(t.count(table), 0);
            db::exec(QStringLiteral("INSERT INTO %1 (c1, c2, n1) SELECT md5(g::text), 'DRUGS', g "
                                    "FROM generate_series(1, 100) g").arg(table));
            report.commit();
            QVERIFY2(size() <= most, qPrintable(QStringLiteral("%1 of %2").arg(size()).arg(most)));
        }
    }

    // A report that holds its rows gives them back in its own transaction:
    // the report after a big one finds the table empty and does not wait
    // for the rows (on a server their space goes with them). A server
    // leaves a table of a few rows to the next report's own emptying.
    void aReportGivesItsRowsBack()
    {
        fixture::TempDatabase t;
        {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("DELETE FROM \"temp\""));
            db::exec(QStringLiteral("WITH RECURSIVE g (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 20000) "
                                    "INSERT INTO \"temp\" (c1, n1) SELECT 'DRUGS', n FROM g"));
            db::exec(QStringLiteral("DELETE FROM temp1"));
            db::exec(QStringLiteral("INSERT INTO temp1 (c1) VALUES ('a'), ('b'), ('c')"));
            QCOMPARE(t.count(QStringLiteral("\"temp\"")), 20000);
            db::releaseScratchRows();
            QCOMPARE(t.count(QStringLiteral("\"temp\"")), 0);
            report.commit();
        }
        QCOMPARE(t.count(QStringLiteral("\"temp\"")), 0);
        if (t.onServer())
            QCOMPARE(t.scalar(QStringLiteral("SELECT pg_relation_size('pg_temp.temp')")).toLongLong(), 0);
        QCOMPARE(t.count(QStringLiteral("temp1")), t.onServer() ? 3 : 0);
        // A transaction taken back: what the tables hold is no longer known,
        // and every one of them is given back.
        {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("INSERT INTO \"temp\" (c1) VALUES ('x')"));
        }
        {
            db::Transaction report(db::conn(), db::Transaction::Kind::Read);
            db::exec(QStringLiteral("INSERT INTO expiry_days (expiry, days) VALUES ('01/2030', 1)"));
            db::releaseScratchRows();
            report.commit();
        }
        for (const char *table : {"\"temp\"", "temp1", "expiry_days"})
            QCOMPARE(t.count(QString::fromLatin1(table)), 0);
    }

    // A change made outside a transaction never lands in the middle of
    // another workstation's save: it waits for the save and, while the save
    // goes on past the wait, is Busy with nothing written. A scratch table
    // of the connection's own is written meanwhile.
    void changeOutsideATransactionWaitsForASave()
    {
        fixture::TempDatabase t;
        t.addSupplier(QStringLiteral("ALPHA"));
        QSqlDatabase other = db::openConnection(QStringLiteral("other-workstation"), t.path());
        {
            db::Transaction save(other);
            db::exec(QStringLiteral("update supplier set recpts = 10 where supname = 'ALPHA'"), {}, other);
            try {
                db::exec(QStringLiteral("update supplier set paymts = 5 where supname = ?"), {QStringLiteral("ALPHA")});
                QFAIL("the change went through while another save held the database");
            } catch (const db::DbError &e) {
                QVERIFY2(e.isBusy(), qPrintable(e.description()));
            }
            db::exec(QStringLiteral("insert into \"temp\" (c1) values ('mine')"));
            save.commit();
        }
        QCOMPARE(t.scalar(QStringLiteral("select paymts from supplier")).toDouble(), 0.0);
        QCOMPARE(t.scalar(QStringLiteral("select recpts from supplier")).toDouble(), 10.0);
        db::exec(QStringLiteral("update supplier set paymts = 5 where supname = ?"), {QStringLiteral("ALPHA")});
        QCOMPARE(t.scalar(QStringLiteral("select paymts from supplier")).toDouble(), 5.0);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
    }

    // Each day's sums follow the invoices, sales returns and receipts as
    // they are written, changed and taken away, and are always what the
    // rows sum to: a sale type in any case is cash, an empty one is not; a
    // day left without a figure has none (Null), a day without any figure
    // no row; rows without a date count nowhere until they get one.
    void daySumsFollowTheRows_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("sales of two days, one without a date")
            << QStringList{"insert into salemain (invno, seriesno, saltype, mtd, totamt, discount) values "
                           "(1, 'A1', 'Cash', 20240105, 100, 10), (2, 'A2', 'CASH', 20240105, 50, null), "
                           "(3, 'A3', 'Credit', 20240105, 200, 0), (4, 'A4', null, 20240106, 30, 0), "
                           "(5, 'A5', 'cash', null, 7, 0)"}
            << QStringList{"20240105:340:140:200:-:-:-", "20240106:30:-:30:-:-:-"};
        QTest::newRow("receipts and a return")
            << QStringList{"insert into receipt (voucherno, mtd, amount, discount) values (1, 20240106, 100, 5), "
                           "(2, 20240107, 40, 0)",
                           "insert into saleretmain (retno, mtd, totamt, taxamt) values (1, 20240107, 20, 2)"}
            << QStringList{"20240105:340:140:200:-:-:-", "20240106:30:-:30:-:100:95", "20240107:-:-:-:22:40:40"};
        QTest::newRow("a cash sale made credit")
            << QStringList{"update salemain set saltype = 'Credit' where invno = 1"}
            << QStringList{"20240105:340:50:290:-:-:-", "20240106:30:-:30:-:100:95", "20240107:-:-:-:22:40:40"};
        QTest::newRow("a sale moved to another day")
            << QStringList{"update salemain set mtd = 20240107 where invno = 4"}
            << QStringList{"20240105:340:50:290:-:-:-", "20240106:-:-:-:-:100:95", "20240107:30:-:30:22:40:40"};
        QTest::newRow("a day's last figure taken away")
            << QStringList{"delete from receipt where voucherno = 1"}
            << QStringList{"20240105:340:50:290:-:-:-", "20240107:30:-:30:22:40:40"};
        QTest::newRow("a sale without an amount")
            << QStringList{"update salemain set totamt = null where invno = 4"}
            << QStringList{"20240105:340:50:290:-:-:-", "20240107:-:-:-:22:40:40"};
        QTest::newRow("a day left with a sale without an amount")
            << QStringList{"delete from saleretmain", "delete from receipt"} << QStringList{"20240105:340:50:290:-:-:-"};
        QTest::newRow("a sale given a date, another's discount changed")
            << QStringList{"update salemain set mtd = 20240108 where invno = 5",
                           "update salemain set discount = 0.25 where invno = 3"}
            << QStringList{"20240105:339.75:50:289.75:-:-:-", "20240108:7:7:-:-:-:-"};
        QTest::newRow("every sale taken away")
            << QStringList{"delete from salemain"} << QStringList{};
    }
    void daySumsFollowTheRows()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, days);
        if (!m_days)
            m_days = std::make_unique<fixture::TempDatabase>();
        for (const QString &sql : statements)
            db::exec(sql);
        const auto texts = [](const QString &sql) {
            QStringList out;
            QSqlQuery q = db::exec(sql);
            while (q.next()) {
                QStringList row{q.value(0).toString()};
                for (int i = 1; i <= 6; ++i)
                    row << (q.value(i).isNull() ? QStringLiteral("-") : util::plainNumber(q.value(i).toDouble()));
                out << row.join(QLatin1Char(':'));
            }
            return out;
        };
        const QString columns = QStringLiteral("mtd, ") + db::daySumsColumns().join(QStringLiteral(", "));
        QCOMPARE(texts(QStringLiteral("select %1 from daysums order by mtd").arg(columns)), days);
        QCOMPARE(texts(QStringLiteral("select %1 from (%2) as x order by mtd").arg(columns, db::daySumsOfRows(db::conn()))),
                 days);
    }
    void cleanupTestCase() { m_days.reset(); }

private:
    // The database the rows of daySumsFollowTheRows are written to, one
    // step after the other.
    std::unique_ptr<fixture::TempDatabase> m_days;
};

QTEST_MAIN(TstEngineParity)
#include "tst_engineparity.moc"
