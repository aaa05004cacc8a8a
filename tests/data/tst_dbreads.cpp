// Reading a query's rows while other statements run on the same connection,
// and statements with values run again and again (on a server, their
// prepared form is kept on the connection): on either engine.

#include "data/db.h"
#include "data/dialect.h"
#include "fixture/fixture.h"

#include <QSqlQuery>
#include <QtTest>

class tst_dbreads : public QObject {
    Q_OBJECT

private slots:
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
