// Saves while another workstation holds the database file: another save
// writing, or a long report reading it (in the rollback journal a reading
// holds off a save's COMMIT). Every kind of save comes back as "Busy" with
// nothing written, and goes through when the user saves again once the file
// is free; the hourglass shows while a save writes and is gone afterwards.

#include <QApplication>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

#include "accounts/accountscore.h"
#include "data/db.h"
#include "data/textutil.h"
#include "fixture/docstatus.h"
#include "fixture/fixture.h"
#include "masters/masterdata.h"
#include "platform/docoutcome.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "purchase/billhelpers.h"
#include "sales/returnhelpers.h"
#include "sales/salehelpers.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

namespace {

using fixture::docStatus;

QString voucherStatus(const accounts::SaveResult &r)
{
    switch (r.status) {
    case accounts::SaveResult::Saved: return QStringLiteral("Saved");
    case accounts::SaveResult::Busy: return QStringLiteral("Busy");
    case accounts::SaveResult::Refused: return QStringLiteral("Refused ") + r.text;
    }
    return {};
}

} // namespace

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

    // Everything a save may write, as one text.
    QString books()
    {
        QStringList out;
        for (const char *t : {"purmain", "purgrid", "salemain", "salegrid", "saleretmain", "saleretgrid",
                              "purchretmain", "purchretgrid", "receipt", "payments", "bankmast", "customer",
                              "supplier"})
            out << QString("%1:%2").arg(t).arg(m_db->count(t));
        out << m_db->scalar("select sum(issues) || '/' || sum(\"return\") from purgrid").toString();
        out << m_db->scalar("select sum(recpts) || '/' || sum(paymts) || '/' || sum(\"return\") from customer")
                   .toString();
        out << m_db->scalar("select sum(recpts) || '/' || sum(paymts) || '/' || sum(\"return\") from supplier")
                   .toString();
        out << m_db->scalar("select group_concat(bankname) from bankmast").toString();
        return out.join(' ');
    }

    // One save of each kind of window, through its core as the window calls it.
    QString save(const QString &kind)
    {
        if (kind == "purchase bill") {
            purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "n1")}, 105);
            return docStatus(purchase::saveNew(b));
        }
        if (kind == "sale invoice") {
            sales::Invoice inv = saletest::invoice("A", "ABC DEF (I) 41",
                                                   {saletest::line("P1", "PARACETAMOL", "b1,7", 12, 1)}, "Credit", 0,
                                                   "Out-Patient");
            return docStatus(sales::saveNew(inv));
        }
        if (kind == "sales return") {
            salesret::ReturnDoc d;
            d.date = QDate(2026, 3, 9);
            d.invoiceText = "A12";
            d.custype = "Out-Patient";
            d.taxText = "0";
            d.lines = {rettest::line("A12", "P1", "PARACETAMOL", 12, 5, "b1,7", 1)};
            d.logger = "clerk";
            return docStatus(salesret::saveNew(d));
        }
        if (kind == "purchase return") {
            stock::PurchaseReturn r;
            r.retno = stock::nextReturnNumber();
            r.logger = "clerk";
            r.date = "14/03/2026";
            r.supname = "XYZ DRUGS";
            r.billno = "8";
            stock::ReturnLine l;
            l.medcode = "P2";
            l.medname = "PARAXIN";
            l.prate = "8.00";
            l.pqty = "60";
            l.batch = "c1";
            l.rqty = "1";
            l.amount = "8.00";
            l.reason = "E";
            r.lines = {l};
            r.total = "8.00";
            return docStatus(stock::save(r));
        }
        if (kind == "receipt voucher" || kind == "money receipt") {
            accounts::ReceiptEntry e;
            e.logger = "clerk";
            e.date = "10/03/2026";
            e.cusname = "ABC DEF (I) 41";
            e.custype = "Out-Patient";
            e.invno = "A13";
            e.mode = "Cash";
            e.amount = 10;
            return voucherStatus(accounts::saveReceipt(
                e, kind == "money receipt" ? accounts::ReceiptRule::MoneyReceipt : accounts::ReceiptRule::Voucher));
        }
        if (kind == "payment") {
            accounts::PaymentEntry e;
            e.logger = "clerk";
            e.billno = 7;
            e.date = "10/03/2026";
            e.supname = "XYZ DRUGS";
            e.mode = "Cash";
            e.amount = 10;
            return voucherStatus(accounts::savePayment(e));
        }
        if (kind == "bank deposit")
            return voucherStatus(accounts::saveNumbered(accounts::NumberedBook::bank(),
                                                        {"", "10/03/2026", "Sbi", "STATE BANK", "100", ""}));
        if (kind == "bank update")
            return voucherStatus(accounts::updateNumbered(accounts::NumberedBook::bank(),
                                                          {"1", "10/03/2026", "Sbi", "CHANGED", "100", ""}));
        if (kind == "customer master") {
            // The masters' saves raise the error; the window's guard answers it.
            m_msgs->clear();
            masters::CustomerInput in;
            in.name = "NEW PERSON";
            in.custype = "Others";
            in.isdoc = "No";
            if (ui::guarded([&] { masters::CustomerTable::save(in); }))
                return QStringLiteral("Saved");
            return m_msgs->lastText() == ui::busyText() && m_msgs->shown.last().title.isEmpty()
                           && m_msgs->shown.last().icon == ui::Icon::None
                       ? QStringLiteral("Busy")
                       : QStringLiteral("Failed ") + m_msgs->lastText();
        }
        return QStringLiteral("no such kind");
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_msgs = std::make_unique<ui::ScriptedMessages>();
        rettest::shop(*m_db);
        m_db->exec("update salemain set totamt = 500 where seriesno = 'A13'");
        m_db->exec("update purmain set totamt = 1000 where billno = 7");
        m_db->exec("insert into bankmast (sno, edate, bankid, bankname, totamt, mtd) "
                   "values (1, '2026-03-01', 'Sbi', 'STATE BANK', 10, 20260301)");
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
