#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"

// What the program relies on of its database, which both engines must give
// alike (the suite runs on SQLite and on the server).
class TstEngineParity : public QObject {
    Q_OBJECT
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
};

QTEST_MAIN(TstEngineParity)
#include "tst_engineparity.moc"
