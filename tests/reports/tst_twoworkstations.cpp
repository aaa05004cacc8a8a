// Two workstations on one database, each on its own connection and thread,
// save purchase bills, sales, sales returns and receipts through the cores
// at the same time. Every number is taken once, and the stock counters and
// running totals stay the sums of their documents.

#include <QtTest>

#include <atomic>
#include <thread>

#include "accounts/accountscore.h"
#include "corebooks.h"
#include "data/db.h"
#include "fixture/fixture.h"
#include "reports/bookscheck.h"

namespace {

using namespace corebooks;

constexpr int kRounds = 12;

// What one workstation did: its saves, the Busy answers it tried again
// after, and the first thing that went wrong (empty when none).
struct Station {
    int saved = 0;
    int busy = 0;
    QString failure;
};

// What a save that neither went through nor was Busy said.
template <typename Result>
QString problemOf(const Result &r)
{
    return r.error.isEmpty() ? r.refusal.text : r.error;
}
QString problemOf(const accounts::SaveResult &r) { return r.text; }

// Runs save until it is not Busy; a refusal or failure is the station's failure.
template <typename Save, typename Status>
bool saveUntilDone(Station &st, const QString &what, Save save, Status savedStatus, Status busyStatus)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto r = save();
        if (r.status == savedStatus) {
            ++st.saved;
            return true;
        }
        if (r.status != busyStatus) {
            st.failure = what + QStringLiteral(": ") + problemOf(r);
            return false;
        }
        ++st.busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt));
    }
    st.failure = what + QStringLiteral(": busy every time");
    return false;
}

// One workstation's day: for each round a bill of its own batch, a sale
// from that batch, a part of the sale returned, and a receipt on the sale.
void work(const QString &setting, int station, std::atomic<int> &ready, Station &st)
{
    const QString name = QStringLiteral("station%1").arg(station);
    {
        const QSqlDatabase d = db::openConnection(name, setting);
        // Both start together, so their saves interleave from the first.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        const QString supplier = station == 1 ? QStringLiteral("ACME") : QStringLiteral("ZED");
        for (int i = 0; i < kRounds && st.failure.isEmpty(); ++i) {
            const QString batch = QStringLiteral("w%1b%2").arg(station).arg(i);
            const double rate = 4 + station + i * 0.25;
            purchase::Bill b = bill(supplier, {billLine("P1", batch, rate, 40)}, rate * 40);
            if (!saveUntilDone(st, QStringLiteral("bill"), [&] { return purchase::saveNew(b, purchase::Variant(), d); },
                               purchase::SaveResult::Saved, purchase::SaveResult::Busy))
                break;
            sales::Invoice inv = invoice(QStringLiteral("RAVI 1"), {saleLine("P1", b.header.billno, batch, rate * 1.2, 10)},
                                         1.5);
            sales::SaveResult sold;
            if (!saveUntilDone(st, QStringLiteral("sale"),
                               [&] {
                                   sold = sales::saveNew(inv, d);
                                   return sold;
                               },
                               sales::SaveResult::Saved, sales::SaveResult::Busy))
                break;
            const salesret::ReturnDoc ret = salesReturn(sold.seriesno, "P1", b.header.billno, batch, rate * 1.2, 10, 3, "0");
            if (!saveUntilDone(st, QStringLiteral("sales return"), [&] { return salesret::saveNew(ret, d); },
                               salesret::SaveResult::Saved, salesret::SaveResult::Busy))
                break;
            accounts::ReceiptEntry r;
            r.logger = name;
            r.date = QStringLiteral("09/05/2026");
            r.invno = sold.seriesno;
            r.mode = QStringLiteral("Cash");
            r.amount = 20;
            r.discount = 1;
            if (!saveUntilDone(st, QStringLiteral("receipt"),
                               [&] { return accounts::saveReceipt(r, accounts::ReceiptRule::MoneyReceipt, d); },
                               accounts::SaveResult::Saved, accounts::SaveResult::Busy))
                break;
        }
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class tst_twoworkstations : public QObject {
    Q_OBJECT

private slots:
    void savingAtOnceKeepsNumbersAndBooks()
    {
        fixture::TempDatabase db;
        db.addSupplier(QStringLiteral("ACME"));
        db.addSupplier(QStringLiteral("ZED"));
        db.addCustomer(QStringLiteral("RAVI 1"), 1);
        db.addProduct(QStringLiteral("P1"), QStringLiteral("MED P1"));
        if (!db.onServer())
            db::exec(QStringLiteral("PRAGMA busy_timeout = 5000"));

        std::atomic<int> ready{0};
        Station one, two;
        std::thread a(work, db.path(), 1, std::ref(ready), std::ref(one));
        std::thread b(work, db.path(), 2, std::ref(ready), std::ref(two));
        a.join();
        b.join();
        QVERIFY2(one.failure.isEmpty(), qPrintable(one.failure));
        QVERIFY2(two.failure.isEmpty(), qPrintable(two.failure));
        QCOMPARE(one.saved + two.saved, 2 * kRounds * 4);
        qInfo("saves %d + %d, Busy answers tried again %d + %d", one.saved, two.saved, one.busy, two.busy);

        // Every number once, and as many as the documents saved.
        struct Numbered {
            const char *table, *column;
        };
        for (const Numbered &n : {Numbered{"purmain", "billno"}, Numbered{"salemain", "invno"},
                                  Numbered{"salemain", "seriesno"}, Numbered{"tblSeriesA", "fldSeriesNo"},
                                  Numbered{"saleretmain", "retno"}, Numbered{"receipt", "voucherno"}}) {
            const QString table = QString::fromLatin1(n.table);
            QCOMPARE(db.scalar(QStringLiteral("select count(distinct %1) from %2").arg(QLatin1String(n.column), table))
                         .toInt(),
                     2 * kRounds);
            QCOMPARE(db.count(table), 2 * kRounds);
        }
        // Running totals and stock counters against their documents.
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(c.disagreements.join(QLatin1Char('\n'))));
        QCOMPARE(c.documents, qint64(2 * kRounds * 4));
        QCOMPARE(db.scalar(QStringLiteral("select sum(issues) from purgrid")).toDouble(), 2.0 * kRounds * (10 - 3));
        QCOMPARE(db.scalar(QStringLiteral("select paymts from customer")).toDouble(), 2.0 * kRounds * 21);
    }
};

QTEST_GUILESS_MAIN(tst_twoworkstations)
#include "tst_twoworkstations.moc"
