// Reading a query's rows while other statements run on the same connection,
// statements with values run again and again (on a server, their prepared
// form is kept on the connection), and the reports' reading of many rows
// value by value: on either engine.

#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "fixture/fixture.h"
#include "report/report.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

bool onServer() { return !fixture::serverUnderTest().isEmpty(); }

// A statement's rows as exec()'s query gives them.
QList<QVariantList> execRows(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = db::exec(sql, binds);
    const int columns = q.record().count();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows << row;
    }
    return rows;
}

// The same values, each of the same type and nullness.
bool sameExactly(const QList<QVariantList> &a, const QList<QVariantList> &b, QString *why)
{
    if (a.size() != b.size()) {
        *why = QStringLiteral("%1 rows against %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int r = 0; r < a.size(); ++r) {
        if (a.at(r).size() != b.at(r).size()) {
            *why = QStringLiteral("row %1: %2 values against %3").arg(r).arg(a.at(r).size()).arg(b.at(r).size());
            return false;
        }
        for (int c = 0; c < a.at(r).size(); ++c) {
            const QVariant &x = a.at(r).at(c);
            const QVariant &y = b.at(r).at(c);
            if (x.typeId() != y.typeId() || x.isNull() != y.isNull() || x != y) {
                *why = QStringLiteral("row %1 column %2: %3 %4 against %5 %6")
                           .arg(r).arg(c).arg(QString::fromLatin1(x.typeName()), x.toString(),
                                              QString::fromLatin1(y.typeName()), y.toString());
                return false;
            }
        }
    }
    return true;
}

} // namespace

class tst_dbreads : public QObject {
    Q_OBJECT

private slots:
    void readerGivesWhatExecGives_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::newRow("every kind") << QStringLiteral(
            "select 1, 2.5, 'abc', '', null, 'Caf\u00e9', '\u20b9 12 \u0905', 9007199254740993, -0.0, 1e300") << QVariantList{};
        QTest::newRow("a table, texts repeating down a column")
            << QStringLiteral("select fig, wrd, 'same', length(wrd) from figtoword where fig <> ? order by fig")
            << QVariantList{QStringLiteral("3")};
        QTest::newRow("no rows") << QStringLiteral("select fig from figtoword where fig = ?") << QVariantList{QStringLiteral("none")};
        // More rows than a server's cursor hands over at a time.
        QTest::newRow("many rows") << QStringLiteral(
            "with recursive g(n) as (select 1 union all select n + 1 from g where n < 12345) "
            "select n, n * 0.5, 'r' || n, case when n % 1000 = 0 then null else 'x' end from g") << QVariantList{};
        if (onServer()) {
            // The server's own kinds of values, nulls of each, and a day (which
            // Qt's driver makes a QDate) among them.
            QTest::newRow("the server's kinds") << QStringLiteral(
                "select -7::bigint, 7::bigint, null::bigint, 3::smallint, null::integer, null::double precision, "
                "true, false, null::boolean, 'Infinity'::numeric, '-Infinity'::double precision, "
                "123.456789012345678901::numeric, 0.1::real, 1e-320::double precision, 'abc'::citext, "
                "null::citext, ?::bigint") << QVariantList{qlonglong(1) << 40};
            QTest::newRow("a day among them") << QStringLiteral("select 1::bigint, date '2026-12-14', 'x'") << QVariantList{};
            return;
        }
        // Values bound as Qt's driver binds them, read back as they were stored.
        QTest::newRow("values bound") << QStringLiteral("select ?, ?, ?, ?, ?, ?, ?, ?, ?, ?")
                                      << QVariantList{7, qlonglong(1) << 40, 0.1, QStringLiteral("Caf\u00e9 \u20b9"),
                                                      QString(), QStringLiteral(""), QVariant(), true, uint(4000000000u),
                                                      QVariant(QMetaType::fromType<int>())};
        QTest::newRow("a day, bound by the driver") << QStringLiteral("select ?, typeof(?)")
                                                    << QVariantList{QDate(2026, 12, 14), QDate(2026, 12, 14)};
        QTest::newRow("a blob") << QStringLiteral("select x'00ff41', zeroblob(0)") << QVariantList{};
    }

    // The reports read their rows value by value; each comes back as exec()'s
    // query gives it, and a report's rows keep them as they would have kept
    // exec()'s values.
    void readerGivesWhatExecGives()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        fixture::TempDatabase t;
        const QList<QVariantList> expected = execRows(sql, binds);
        report::Rows kept;
        for (const QVariantList &row : expected)
            kept.append(row);

        // Read in steps (a server's cursor) and whole (one result).
        for (const db::RowReader::Reading reading : {db::RowReader::Reading::InSteps, db::RowReader::Reading::Whole}) {
            db::RowReader r(sql, binds, db::conn(), reading);
            QList<QVariantList> got;
            report::Rows appended;
            while (r.next()) {
                QVariantList row;
                for (int c = 0; c < r.columns(); ++c)
                    row << r.value(c);
                got << row;
                appended.appendRow(r);
            }
            QVERIFY(!r.next());
            QString why;
            QVERIFY2(sameExactly(got, expected, &why), qPrintable(why));
            QVERIFY2(sameExactly(appended.toList(), kept.toList(), &why), qPrintable(why));
            QVERIFY(appended == kept);
        }
    }

    // A statement with values that writes, gives no rows and reads a table
    // (which exec() sends itself on a server, in one round trip) stores what
    // Qt's driver stores for the same values, each kind of value in a text's
    // column and each figure in a figure's too, and tells the rows it
    // changed.
    void writeWithValuesStoresWhatTheDriverStores()
    {
        fixture::TempDatabase t;
        const QVariantList values{7, qlonglong(1) << 40, -3, 0.1, 17410072.140000284, 146687.85000000003, -0.0, 1e-300,
                                  2.5e15, QStringLiteral("Caf\u00e9 \u20b9 'x' \\ ? $1"), QStringLiteral("12.50"),
                                  QString(), QStringLiteral(""), QVariant()};
        const bool figure[] = {true, true, true, true, true, true, true, true, true, false, false, false, false, false};
        for (int i = 0; i < 2 * values.size(); ++i) {
            const int k = i % int(values.size());
            const bool intoFigures = i < values.size();
            if (intoFigures && !figure[k])
                continue;
            const QString sql = QStringLiteral("UPDATE \"temp\" SET %1 = ? WHERE c1 = ? AND n1 IN (SELECT n1 FROM \"temp\" WHERE n1 = ?)")
                                    .arg(intoFigures ? QStringLiteral("n2") : QStringLiteral("c3"));
            for (const QString &way : {QStringLiteral("exec"), QStringLiteral("driver")})
                db::exec(QStringLiteral("INSERT INTO \"temp\" (c1, n1) VALUES (?, ?)"), {way, i});
            QCOMPARE(db::exec(sql, {values.at(k), QStringLiteral("exec"), i}).numRowsAffected(), 1);
            QSqlQuery driver(db::conn());
            QVERIFY(driver.prepare(db::dialectSql(db::conn(), sql)));
            for (const QVariant &v : QVariantList{values.at(k), QStringLiteral("driver"), i})
                driver.addBindValue(v);
            QVERIFY2(driver.exec(), qPrintable(driver.lastError().text()));
        }
        const auto rows = [](const QString &way) {
            QList<QVariantList> out;
            QSqlQuery q = db::exec(QStringLiteral("SELECT n1, n2, c3, c3 IS NULL FROM \"temp\" WHERE c1 = ? ORDER BY n1"), {way});
            while (q.next())
                out << QVariantList{q.value(0), q.value(1), q.value(2), q.value(3)};
            return out;
        };
        const QList<QVariantList> got = rows(QStringLiteral("exec"));
        QCOMPARE(got.size(), values.size() + 9);
        QString why;
        QVERIFY2(sameExactly(got, rows(QStringLiteral("driver")), &why), qPrintable(why));
        QCOMPARE(got.at(3).at(1).toDouble(), 0.1);
        QCOMPARE(got.at(4).at(1).toDouble(), 17410072.140000284);
        QCOMPARE(got.at(9 + 3).at(2).toString(), QStringLiteral("0.1"));
        QVERIFY(got.at(9 + 11).at(3).toBool());  // a null text: no value
        QVERIFY(!got.at(9 + 12).at(3).toBool()); // an empty one: a value
        QCOMPARE(db::exec(QStringLiteral("UPDATE \"temp\" SET n3 = ? WHERE c1 = ?"), {1.5, QStringLiteral("exec")}).numRowsAffected(),
                 int(got.size()));
        QCOMPARE(db::exec(QStringLiteral("DELETE FROM \"temp\" WHERE c1 = ? AND n1 < ?"), {QStringLiteral("driver"), 3})
                     .numRowsAffected(),
                 3);
        // A write the engine refuses is told as an error.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 db::exec(QStringLiteral("INSERT INTO \"temp\" (no_such_column) VALUES (?)"), {1}));
    }

    void textsInOrder_data()
    {
        // Each statement gives a whole number k and a text s.
        QTest::addColumn<QString>("sql");
        auto values = [](const char *rows) {
            return QStringLiteral("select column1 as k, column2 as s from (values %1) as v").arg(QLatin1String(rows));
        };
        QTest::newRow("stored in order") << values("(1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
        QTest::newRow("stored the other way round") << values("(4, 'd'), (3, 'c'), (2, 'b'), (1, 'a')");
        QTest::newRow("close together, shuffled, a gap") << values("(12, 'l'), (10, 'j'), (15, 'o'), (11, 'k'), (13, 'm')");
        QTest::newRow("far apart and below zero") << values("(1000000, 'm'), (-7, 'n'), (50, 'f'), (1, 'o')");
        QTest::newRow("a number twice") << values("(2, 'b'), (1, 'a'), (2, 'b'), (3, 'c')");
        QTest::newRow("null and empty texts") << values("(3, 'c'), (1, null), (2, ''), (4, null)");
        QTest::newRow("one row") << values("(5, 'e')");
        QTest::newRow("no rows") << QStringLiteral("select 1 as k, 'a' as s where 1 = 0");
        // More rows than a server's cursor hands over at a time, in an order of their own.
        QTest::newRow("many rows") << QStringLiteral(
            "with recursive g(n) as (select 0 union all select n + 1 from g where n < 10006) "
            "select (n * 7919) % 10007 as k, 'r' || n as s from g");
    }

    // The texts come in their numbers' order, as the database's own ORDER BY
    // gives them, each way.
    void textsInOrder()
    {
        QFETCH(QString, sql);
        fixture::TempDatabase t;
        for (const bool descending : {false, true}) {
            QStringList expected;
            QSqlQuery q = db::exec(QStringLiteral("select s from (%1) as x order by k%2").arg(sql, descending ? " desc" : ""));
            while (q.next())
                expected << (q.isNull(0) ? QStringLiteral("<null>") : q.value(0).toString());
            QStringList got;
            db::readTextsInOrder(QStringLiteral("select k, s from (%1) as x").arg(sql), {}, descending,
                                 [&got](QByteArrayView text, bool null) {
                                     got << (null ? QStringLiteral("<null>") : QString::fromUtf8(text));
                                 });
            QCOMPARE(got, expected);
        }
    }

    // A statement the engine refuses, or values that do not fit it, are the
    // same errors as from exec(); a reading that fails on the way is an
    // error, never the end of the rows.
    void readerErrors()
    {
        fixture::TempDatabase t;
        // The description and the engine's code; a server's description names
        // the statement it prepared, so there the codes are compared alone.
        auto said = [](const db::DbError &e) {
            return onServer() ? e.nativeCode() : e.description() + QLatin1Char(' ') + e.nativeCode();
        };
        auto execError = [&](const QString &sql, const QVariantList &binds) {
            try {
                db::exec(sql, binds);
            } catch (const db::DbError &e) {
                return said(e);
            }
            return QString();
        };
        auto readerError = [&](const QString &sql, const QVariantList &binds, int *rowsRead = nullptr) {
            try {
                db::RowReader r(sql, binds);
                while (r.next())
                    if (rowsRead)
                        ++*rowsRead;
            } catch (const db::DbError &e) {
                return said(e);
            }
            return QString();
        };
        const QString missing = QStringLiteral("select * from nothere where a = ?");
        QVERIFY(!execError(missing, {1}).isEmpty());
        QCOMPARE(readerError(missing, {1}), execError(missing, {1}));
        const QString twoValues = QStringLiteral("select fig from figtoword where fig = ? or wrd = ?");
        QVERIFY(!execError(twoValues, {QStringLiteral("5")}).isEmpty());
        QCOMPARE(readerError(twoValues, {QStringLiteral("5")}), execError(twoValues, {QStringLiteral("5")}));

        // The third row overflows.
        const QString overflow = QStringLiteral(
            "select abs(case when fig = '3' then -9223372036854775807 - 1 else 1 end) from figtoword"
            " where fig in ('1', '2', '3') order by fig");
        int rowsRead = 0;
        QVERIFY(!readerError(overflow, {}, &rowsRead).isEmpty());
        QVERIFY(rowsRead < 3);
    }

    // A long reading in steps reads what was committed when it began, while
    // saves run and commit on the program's connection; inside a
    // transaction it reads what the transaction wrote. A reading dropped
    // half-way, and one made while another is being read, leave the rows of
    // every reading whole. (A server reads outside a transaction on a
    // connection of its own; a file's reading would hold the save's commit.)
    void longReadingBesideSaves()
    {
        if (!onServer())
            QSKIP("a server's reading");
        fixture::TempDatabase t;
        // More rows than the server hands over at a time.
        const QString sql = QStringLiteral("select g.n, f.wrd from figtoword f cross join generate_series(1, 12000) g(n)"
                                           " where f.fig = ? order by g.n");
        const QString five = QStringLiteral("5");
        auto wordsRead = [](db::RowReader &r, int most = -1) {
            QStringList words;
            while ((most < 0 || words.size() < most) && r.next())
                words << QString::fromUtf8(r.utf8(1).toByteArray());
            return words;
        };
        const QString rename = QStringLiteral("update figtoword set wrd = ? where fig = ?");
        {
            db::RowReader r(sql, {five});
            QCOMPARE(wordsRead(r, 1), QStringList{QStringLiteral("Five")});
            {
                db::Transaction tx;
                db::exec(rename, {QStringLiteral("FIVE"), five});
                tx.commit();
            }
            // Another reading meanwhile, dropped after its first row.
            {
                db::RowReader other(sql, {five});
                QCOMPARE(wordsRead(other, 1), QStringList{QStringLiteral("FIVE")});
            }
            QCOMPARE(wordsRead(r), QStringList(11999, QStringLiteral("Five")));
        }
        {
            db::Transaction tx;
            db::exec(rename, {QStringLiteral("five"), five});
            db::RowReader r(sql, {five});
            QCOMPARE(wordsRead(r), QStringList(12000, QStringLiteral("five")));
        }
        // Dropped after its first row, then read whole.
        for (const int most : {1, -1}) {
            db::RowReader r(sql, {five});
            QCOMPARE(wordsRead(r, most), QStringList(most < 0 ? 12000 : most, QStringLiteral("FIVE")));
        }
    }

    // A loop over a query's rows that reads and writes the database for each
    // row sees every row (the words of figtoword: 108 rows).
    void everyRowWhileOtherStatementsRun()
    {
        fixture::TempDatabase t;
        db::Transaction tx;
        QSqlQuery q = db::exec(QStringLiteral("select fig, wrd from figtoword where fig <> ? order by fig"),
                               {QStringLiteral("none")});
        int rows = 0;
        int found = 0;
        while (q.next()) {
            const QString fig = q.value(0).toString();
            ++rows;
            if (db::exists(QStringLiteral("select 1 from figtoword where fig = ?"), {fig}))
                ++found;
            QCOMPARE(db::scalar(QStringLiteral("select wrd from figtoword where fig = ?"), {fig}).toString(),
                     q.value(1).toString());
            QCOMPARE(db::exec(QStringLiteral("update figtoword set wrd = wrd where fig = ?"), {fig}).numRowsAffected(), 1);
            // A statement without values in between, too.
            QVERIFY(db::scalar(QStringLiteral("select count(*) from figtoword")).toInt() > 0);
        }
        tx.commit();
        QCOMPARE(rows, 108);
        QCOMPARE(found, 108);
    }

    // On a server a write by its key keeps its prepared form on the session
    // (one round trip a run), but a write whose rows a query reads by its
    // values is prepared for each run, so that the server plans it for those
    // values and never falls back to a plan made for none.
    void writesThatReadArePlannedForTheirValues()
    {
        if (!onServer())
            QSKIP("the server's prepared statements");
        fixture::TempDatabase t;
        const auto prepared = [](const QString &like) {
            return db::scalar(QStringLiteral("select count(*) from pg_prepared_statements where statement ilike ?"), {like}).toInt();
        };
        for (int i = 0; i < 7; ++i) {
            db::exec(QStringLiteral("insert into product (medcode, medname) values (?, ?)"),
                     {QStringLiteral("K%1").arg(i), QStringLiteral("KEPT %1").arg(i)});
            db::exec(QStringLiteral("insert into \"temp\" (c1, n1) select medname, ? from product where medcode = ?"),
                     {i, QStringLiteral("K%1").arg(i)});
        }
        QCOMPARE(prepared(QStringLiteral("%insert into product (medcode, medname)%")), 1);
        QCOMPARE(prepared(QStringLiteral("%insert into \"temp\"%")), 0);
        QCOMPARE(db::scalar(QStringLiteral("select count(*) from \"temp\" where c1 like 'KEPT %'")).toInt(), 7);
        QCOMPARE(db::scalar(QStringLiteral("select sum(n1) from \"temp\"")).toInt(), 21);
    }

    // The same statements run with other values give each run's own result;
    // a write that broke a unique index inside a transaction leaves the
    // statement usable after the rollback; after the connection is opened
    // again they run as before, inside a write transaction too.
    void statementsRunAgain()
    {
        fixture::TempDatabase t;
        const QString word = QStringLiteral("select wrd from figtoword where fig = ?");
        const QString rename = QStringLiteral("update figtoword set wrd = ? where fig = ?");
        const QString add = QStringLiteral("insert into product (medcode, medname) values (?, ?)");
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(db::scalar(word, {QStringLiteral("5")}).toString(), QStringLiteral("Five"));
            QCOMPARE(db::scalar(word, {QStringLiteral("07")}).toString(), QStringLiteral("Seven"));
            QVERIFY(db::scalar(word, {QStringLiteral("100")}).isNull());
            {
                db::Transaction tx;
                QCOMPARE(db::exec(rename, {QStringLiteral("FIVE"), QStringLiteral("5")}).numRowsAffected(), 1);
                QCOMPARE(db::exec(rename, {QStringLiteral("X"), QStringLiteral("100")}).numRowsAffected(), 0);
                QCOMPARE(db::scalar(word, {QStringLiteral("5")}).toString(), QStringLiteral("FIVE"));
                db::exec(rename, {QStringLiteral("Five"), QStringLiteral("5")});
                tx.commit();
            }
            {
                db::Transaction tx;
                db::exec(add, {QStringLiteral("M%1").arg(round), QStringLiteral("TWICE %1").arg(round)});
                try {
                    db::exec(add, {QStringLiteral("N%1").arg(round), QStringLiteral("TWICE %1").arg(round)});
                    QFAIL("a second medicine of the same name was saved");
                } catch (const db::DbError &e) {
                    QVERIFY(e.isDuplicateKey());
                }
            }
            {
                db::Transaction tx;
                db::exec(add, {QStringLiteral("M%1").arg(round), QStringLiteral("ONCE %1").arg(round)});
                QCOMPARE(db::scalar(QStringLiteral("select medname from product where medcode = ?"),
                                    {QStringLiteral("M%1").arg(round)})
                             .toString(),
                         QStringLiteral("ONCE %1").arg(round));
                tx.commit();
            }
            db::closeMainConnection();
            db::openMainConnection(t.path());
        }
        QCOMPARE(db::scalar(QStringLiteral("select count(*) from product")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_dbreads)
#include "tst_dbreads.moc"
