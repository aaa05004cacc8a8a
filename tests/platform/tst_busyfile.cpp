// Saves while another workstation holds the database file: another save
// writing, or a long report reading it (in the rollback journal a reading
// holds off a save's COMMIT). Every kind of save comes back as "Busy" with
// nothing written, and goes through when the user saves again once the file
// is free; the hourglass shows while a save writes and is gone afterwards.

#include <QApplication>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

#include "data/db.h"
#include "fixture/fixture.h"
#include "fixture/savekinds.h"
#include "platform/docoutcome.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "sales/returnhelpers.h"
#include "stock/purchretcore.h"

class tst_busyfile : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<ui::ScriptedMessages> m_msgs;
    QSqlDatabase m_other;

    // The second workstation takes the file: a write transaction, or a
    // reading in progress (a read transaction that has read).
    void hold(bool reading)
    {
        QSqlQuery q(m_other);
        QVERIFY(q.exec(reading ? "BEGIN" : "BEGIN IMMEDIATE"));
        QVERIFY(q.exec("select count(*) from purgrid"));
        QVERIFY(q.next());
    }
    void release() { QSqlQuery(m_other).exec("ROLLBACK"); }

    QString books() { return savekinds::books(*m_db); }
    QString save(const QString &kind) { return savekinds::save(kind, *m_msgs); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_msgs = std::make_unique<ui::ScriptedMessages>();
        rettest::shop(*m_db);
        savekinds::prepare(*m_db);
        // The busy wait, shortened: the program waits 5 seconds.
        db::exec("PRAGMA busy_timeout = 150");
        m_other = db::openConnection("workstation2", m_db->path());
    }
    void cleanup()
    {
        release();
        m_other.close();
        m_other = QSqlDatabase();
        QSqlDatabase::removeDatabase("workstation2");
        m_msgs.reset();
        m_db.reset();
    }

    void heldFileGivesBusy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reading");
        for (const char *kind : {"purchase bill", "sale invoice", "sales return", "purchase return", "receipt voucher",
                                 "money receipt", "payment", "bank deposit", "bank update", "customer master"}) {
            QTest::newRow(qPrintable(QString("%1, another save").arg(kind))) << QString(kind) << false;
            QTest::newRow(qPrintable(QString("%1, a report reading").arg(kind))) << QString(kind) << true;
        }
    }
    void heldFileGivesBusy()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reading);
        const QString before = books();
        hold(reading);
        QCOMPARE(save(kind), QString("Busy"));
        QCOMPARE(books(), before);
        QVERIFY(!QApplication::overrideCursor());
        release();
        QCOMPARE(save(kind), QString("Saved"));
        QVERIFY(books() != before);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A deletion meeting the held file is Busy as a save is, and changes nothing.
    void heldFileStopsADeletion()
    {
        QCOMPARE(save("purchase return"), QString("Saved"));
        const QString before = books();
        hold(true);
        const stock::RemoveResult r = stock::remove(1, "clerk");
        QCOMPARE(int(r.status), int(stock::RemoveResult::Busy));
        QCOMPARE(books(), before);
        release();
        QCOMPARE(int(stock::remove(1, "clerk").status), int(stock::RemoveResult::Removed));
    }

    // A number taken meanwhile stays what it was: Busy; any other failure is
    // Failed with the database's description.
    void outcomeOfADatabaseError()
    {
        struct R : doccore::SaveOutcome<> {};
        const db::DbError busy(QSqlError("", "database is locked", QSqlError::StatementError, "5"), db::Engine::SQLite);
        const db::DbError other(QSqlError("", "no such table: supplier", QSqlError::StatementError, "1"), db::Engine::SQLite);
        const db::DbError duplicate(QSqlError("", "UNIQUE constraint failed", QSqlError::StatementError, "2067"), db::Engine::SQLite);
        QCOMPARE(int(doccore::failed<R>(busy).status), int(R::Busy));
        QCOMPARE(int(doccore::failed<R>(other).status), int(R::Failed));
        QCOMPARE(doccore::failed<R>(other).error, QString("no such table: supplier"));
        QVERIFY(doccore::collided(busy) && doccore::collided(duplicate) && !doccore::collided(other));
        // The guard says the busy file in the windows' words, any other error as it is.
        ui::guarded([&] { throw busy; }, "TITLE", ui::Icon::Critical);
        ui::guarded([&] { throw other; }, "TITLE", ui::Icon::Critical);
        QCOMPARE(m_msgs->texts(), QStringList({"Busy! Try again", "no such table: supplier"}));
        QCOMPARE(m_msgs->shown[0].title, QString());
        QCOMPARE(m_msgs->shown[1].title, QString("TITLE"));
    }

    // The hourglass is up while a write transaction lasts (a save waiting for
    // the file included) and down as soon as it ends, however it ends.
    void hourglassWhileASaveWrites()
    {
        {
            db::Transaction tx;
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            tx.commit();
        }
        QVERIFY(!QApplication::overrideCursor());
        {
            db::Transaction reading(db::conn(), db::Transaction::Kind::Read);
            QVERIFY(!QApplication::overrideCursor());
        }
        hold(false);
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::Transaction());
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(tst_busyfile)
#include "tst_busyfile.moc"
