#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"

// A window often reads a list and, for each row, looks something up or
// writes: the outer reading must give every row on either engine.
class TstNestedReads : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
};

QTEST_MAIN(TstNestedReads)
#include "tst_nestedreads.moc"
