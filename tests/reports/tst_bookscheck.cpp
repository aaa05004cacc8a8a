// The check of the books: documents saved, changed and deleted through the
// cores leave books that agree; each kind of damage planted by hand is named.
// Also the two ways the cores could leave the books wrong that the check
// found: an update that corrects a batch code, and the deletion of a sales
// return whose goods have been sold again.

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accounts/accountscore.h"
#include "corebooks.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/journal.h"
#include "fixture/outside.h"
#include "generator.h"
#include "masters/databasecopy.h"
#include "masters/masterdata.h"
#include "purchase/billcore.h"
#include "reports/bookscheck.h"
#include "sales/invoicecore.h"
#include "sales/salehelpers.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

namespace {

using namespace corebooks;

// A stored bill of ACME as the window shows it again, ready for an update.
purchase::Bill reloaded(qint64 billno, double ntotamt)
{
    const auto stored = purchase::load(billno);
    QList<purchase::BillLine> lines;
    if (stored)
        for (const QVariantList &l : stored->lines)
            lines << purchase::gridLineOf(l);
    purchase::Bill b = bill(QStringLiteral("ACME"), lines, ntotamt);
    b.header.billno = billno;
    return b;
}

QString joined(const reports::BooksCheck &c) { return c.disagreements.join(QLatin1Char('\n')); }

// A second invoice, A2 of RAVI 1, selling 4 of batch a1 of bill 1 at 12.5,
// written as its save writes it: header, series row, line, the batch's
// issues and the customer's billed total.
QStringList secondSaleOfA1()
{
    return {"insert into salemain (invno, seriesno, series, cusname, custype, saltype, saledate, mtd, totamt, discount) "
            "values (2, 'A2', 'A', 'RAVI 1', 'Others', 'Credit', '2026-03-10', 20260310, 50, 0)",
            "insert into tblSeriesA (fldid, fldInvno, fldSeriesNo) values (2, 2, 'A2')",
            "insert into salegrid (invno, sinvno, medcode, medname, batch, sbatch, rate, expiry, cst, \"others\", qty, amount, mtd) "
            "values (2, 'A2', 'P1', 'MED P1', 'a1,1', 'a1', 12.5, '12/2035', 2, 0, 4, 50, 20260310)",
            "update purgrid set issues = issues + 4 where batch = 'a1'",
            "update customer set recpts = recpts + 50 where cusname = 'RAVI 1'"};
}

// Another workstation's save, tried once while the check reads: a change
// that takes the file's write lock and commits, without waiting for a busy
// file. Its result code: SQLITE_OK when it was saved.
struct SaveWhileReading {
    sqlite3 *other = nullptr;
    int rc = -1;
};
SaveWhileReading *g_saveWhileReading = nullptr;

int trySaveOnce(void *)
{
    SaveWhileReading *s = g_saveWhileReading;
    if (s && s->rc == -1) {
        s->rc = sqlite3_exec(s->other, "BEGIN IMMEDIATE; UPDATE customer SET opbal = opbal; COMMIT", nullptr, nullptr, nullptr);
        if (s->rc != SQLITE_OK)
            sqlite3_exec(s->other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return 0;
}

// Every connection opened from now on (the check's own too) tries the save
// as soon as it runs a statement.
int trySaveOnEveryConnection(sqlite3 *d, char **, const sqlite3_api_routines *)
{
    sqlite3_progress_handler(d, 50, trySaveOnce, nullptr);
    return SQLITE_OK;
}

// What pharma-checkbooks printed on the database at path: its report on
// standard output, its error output (a terminal's, or a pipe's).
struct CheckRun {
    QString out, err;
    int status = -1;
};

CheckRun runCheckbooks(const QString &path, bool errorOnTerminal, const QString &tempFolder = QString())
{
    CheckRun r;
    int master = -1, slave = -1;
    if (errorOnTerminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return r;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    auto drain = [&] {
        char buf[4096];
        ssize_t n;
        while (master >= 0 && (n = ::read(master, buf, sizeof buf)) > 0)
            r.err += QString::fromLocal8Bit(buf, int(n));
    };
    QProcess p;
    if (!tempFolder.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tempFolder);
        p.setProcessEnvironment(env);
    }
    if (errorOnTerminal)
        p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {path});
    if (slave >= 0)
        ::close(slave);
    QElapsedTimer t;
    t.start();
    while (!p.waitForFinished(50) && t.elapsed() < 120000)
        drain();
    drain();
    if (master >= 0)
        ::close(master);
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err += QString::fromLocal8Bit(p.readAllStandardError());
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Why a restore would refuse the database file at path as a backup: a copy
// of it, without the tables named (the generator's own), in a folder of its
// own, is checked as Restore checks a backup; empty when it would be taken.
QString restoreRefusal(const QString &path, const QStringList &dropped = {})
{
    QTemporaryDir folder;
    const QString backup = masters::DatabaseCopy::backupPath(folder.path());
    if (!QFile::copy(path, backup))
        return QStringLiteral("no copy");
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-backup"));
        d.setDatabaseName(backup);
        if (d.open())
            for (const QString &table : dropped)
                QSqlQuery(d).exec(QStringLiteral("drop table %1").arg(table));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst-backup"));
    return masters::DatabaseCopy::validate(backup);
}

// The id of a process that has ended (and been waited for).
qint64 goneProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The scratch folders in the temporary folder whose names carry the process id.
QStringList scratchFoldersOf(qint64 pid)
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("pharmacy-scratch-%1-*").arg(pid)}, QDir::Dirs | QDir::Hidden);
}

} // namespace

class tst_bookscheck : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;
    qint64 m_bill1 = 0, m_bill2 = 0;
    QString m_sale;

private slots:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        m_db->addSupplier(QStringLiteral("ACME"));
        m_db->addSupplier(QStringLiteral("ZED"));
        m_db->addCustomer(QStringLiteral("RAVI 1"), 1);
        m_db->addCustomer(QStringLiteral("ASHA 2"), 2);
        m_db->addProduct(QStringLiteral("P1"), QStringLiteral("MED P1"));
        m_db->addProduct(QStringLiteral("P2"), QStringLiteral("MED P2"));
        // A bill of each rounding rule, a sale from both, a return each way.
        auto b1 = bill(QStringLiteral("ACME"), {billLine("P1", "a1", 10, 50), billLine("P2", "a2", 4, 30)}, 640.49);
        QCOMPARE(purchase::saveNew(b1).status, purchase::SaveResult::Saved);
        m_bill1 = b1.header.billno;
        auto b2 = bill(QStringLiteral("ZED"), {billLine("P1", "z1", 9, 20)}, 180.5);
        QCOMPARE(purchase::saveNew(b2, purchase::Variant::wholesaleRate()).status, purchase::SaveResult::Saved);
        m_bill2 = b2.header.billno;
        auto inv = invoice(QStringLiteral("RAVI 1"),
                           {saleLine("P1", m_bill1, "a1", 12.5, 8), saleLine("P1", m_bill2, "z1", 11.25, 3)}, 4.5);
        const auto s = sales::saveNew(inv);
        QCOMPARE(s.status, sales::SaveResult::Saved);
        m_sale = s.seriesno;
        QCOMPARE(salesret::saveNew(salesReturn(m_sale, "P1", m_bill1, "a1", 12.5, 8, 2, "0")).status,
                 salesret::SaveResult::Saved);
        QCOMPARE(stock::save(purchaseReturn(m_bill1, "ACME", "P2", "a2", 4, 5)).status, stock::SaveResult::Saved);
        // A money receipt with a discount on the sale, a payment on the first bill.
        accounts::ReceiptEntry r;
        r.date = QStringLiteral("09/05/2026");
        r.invno = m_sale;
        r.mode = QStringLiteral("Cash");
        r.amount = 50;
        r.discount = 2.5;
        QCOMPARE(accounts::saveReceipt(r, accounts::ReceiptRule::MoneyReceipt).status, accounts::SaveResult::Saved);
        accounts::PaymentEntry p;
        p.billno = m_bill1;
        p.date = QStringLiteral("09/05/2026");
        p.supname = QStringLiteral("ACME");
        p.mode = QStringLiteral("Cash");
        p.amount = 300;
        QCOMPARE(accounts::savePayment(p).status, accounts::SaveResult::Saved);
    }
    void cleanup() { m_db.reset(); }

    void documentsThroughTheCoresAgree()
    {
        reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        QCOMPARE(c.documents, qint64(7));
        // The first payment on a bill may be its amount unrounded, though its
        // window added it to the supplier's total to the rupee (180.5 as 180).
        accounts::PaymentEntry p;
        p.billno = m_bill2;
        p.date = QStringLiteral("10/05/2026");
        p.supname = QStringLiteral("ZED");
        p.mode = QStringLiteral("Cheque");
        p.chdt = QStringLiteral("12/05/2026");
        p.chno = QStringLiteral("778899");
        p.amount = 180.5;
        QCOMPARE(accounts::savePayment(p).status, accounts::SaveResult::Saved);
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        // A bill of an older file that stores no total says nothing of its lines.
        m_db->exec("update purmain set totamt = null where billno = 2");
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        // Changed and deleted documents too.
        auto inv = invoice(QStringLiteral("RAVI 1"), {saleLine("P2", m_bill1, "a2", 5, 4)});
        const auto s = sales::saveNew(inv);
        QCOMPARE(s.status, sales::SaveResult::Saved);
        inv.header.seriesno = s.seriesno;
        inv.lines = {saleLine("P2", m_bill1, "a2", 5, 6)};
        QCOMPARE(sales::update(inv).status, sales::SaveResult::Saved);
        QCOMPARE(sales::remove(s.seriesno, QStringLiteral("clerk")).status, sales::RemoveResult::Removed);
        QCOMPARE(stock::remove(1, QStringLiteral("clerk")).status, stock::RemoveResult::Removed);
        QCOMPARE(salesret::remove(1, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        // Lines with VAT, each amount to the paisa as the window rounds it
        // (10.10 with 5% VAT is 10.605, stored 10.61), and a quantity the
        // save cuts to the stock left (29 of batch a2), its amount worked out again.
        auto taxed = invoice(QStringLiteral("RAVI 1"),
                             {saletest::line("P2", nameOf("P2"), sales::batchText("a2", m_bill1), 10.10, 1, 5),
                              saletest::line("P1", nameOf("P1"), sales::batchText("z1", m_bill2), 12.35, 3, 5),
                              saletest::line("P2", nameOf("P2"), sales::batchText("a2", m_bill1), 7.4, 40, 12)});
        const auto t = sales::saveNew(taxed);
        QCOMPARE(t.status, sales::SaveResult::Saved);
        QCOMPARE(t.cuts.size(), 1);
        QCOMPARE(m_db->scalar("select amount from salegrid where sinvno = ? and qty = 1", {t.seriesno}).toDouble(), 10.61);
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
    }

    // Faults planted by hand with every counter and running total kept in
    // step: only the check of what the document says against the document
    // it names finds each, and names it alone.
    void plantedInStepIsNamedAlone_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("named");
        QTest::newRow("receipt credited to another customer")
            << QStringList{"update receipt set cusname = 'ASHA 2'",
                           "update customer set paymts = paymts - 52.5 where cusname = 'RAVI 1'",
                           "update customer set paymts = paymts + 52.5 where cusname = 'ASHA 2'"}
            << "receipt 1 of invoice A1 is credited to customer ASHA 2, its invoice's customer RAVI 1";
        QTest::newRow("line amount not its rate times its quantity")
            << QStringList{"update salegrid set amount = amount + 1 where batch = 'z1,2'",
                           "update salemain set totamt = totamt + 1",
                           "update customer set recpts = recpts + 1 where cusname = 'RAVI 1'"}
            << "invoice A1, line of P1 batch z1,2: amount 34.75, its rate 11.25 times quantity 3 with VAT 0% comes to 33.75";
        QTest::newRow("line quantity changed, its amount not")
            << QStringList{"update salegrid set qty = 4 where batch = 'z1,2'",
                           "update purgrid set issues = issues + 1 where batch = 'z1'"}
            << "invoice A1, line of P1 batch z1,2: amount 33.75, its rate 11.25 times quantity 4 with VAT 0% comes to 45.00";
        QTest::newRow("sales return naming no invoice")
            << QStringList{"update saleretmain set invno = 'A99'", "update saleretgrid set billno = 'A99'"}
            << "sales return 1 names invoice A99, which does not exist";
        // Batch a1 of bill 1: A1 sold 8 and A2 4; return 1 of A1 takes back 9
        // of it, credited all A1 was paid for its 8.
        QTest::newRow("sales return taking back more than its invoice sold")
            << secondSaleOfA1()
                   + QStringList{"update saleretgrid set rqty = 9, amount = 96.64", "update saleretmain set totamt = 96.64",
                                 "update customer set \"return\" = \"return\" + 72.48 where cusname = 'RAVI 1'",
                                 "update purgrid set issues = issues - 7 where batch = 'a1'"}
            << "sales return 1 takes back 9 of P1 batch a1,1 of invoice A1, which sold 8 of it";
        // Return 1 of A1 takes back 2 of the 8 of batch a1 it sold for 100.00,
        // less its share of the invoice's discount of 4.50 (96.64 paid): a
        // share of 24.16.
        QTest::newRow("sales return crediting more than its invoice charged")
            << QStringList{"update saleretgrid set \"others\" = 125, amount = 56.25", "update saleretmain set totamt = 56.25",
                           "update customer set \"return\" = \"return\" + 32.09 where cusname = 'RAVI 1'"}
            << "sales return 1 credits 56.25 for 2 of P1 batch a1,1 of invoice A1, which charged 24.16 for them";
        // Return 2 takes back the other 6 for 72.49: a paisa more than the
        // 72.48 return 1 left of what the invoice was paid; return 1 is sound.
        QTest::newRow("sales returns crediting more than their invoice charged in all")
            << QStringList{"insert into saleretmain (retno, retdt, mtd, invno, cusname, custype, saltype, totamt, taxamt, "
                           "tran_denied, logger) select 2, retdt, mtd, invno, cusname, custype, saltype, 72.49, 0, "
                           "tran_denied, logger from saleretmain where retno = 1",
                           "insert into saleretgrid (retno, billno, medcode, medname, srate, sqty, batch, rqty, jst, cst, "
                           "\"others\", amount, taxamt, mtd) select 2, billno, medcode, medname, srate, 6, batch, 6, jst, "
                           "cst, \"others\", 72.49, 0, mtd from saleretgrid where retno = 1",
                           "update purgrid set issues = issues - 6 where batch = 'a1'",
                           "update customer set \"return\" = \"return\" + 72.49 where cusname = 'RAVI 1'"}
            << "sales return 2 credits 72.49 for 6 of P1 batch a1,1 of invoice A1, which charged 72.48 for them";
        // Return 1 of A1 is credited 24.16 for its 2 of batch a1, what the
        // invoice was paid for them: a tax on top passes it.
        QTest::newRow("sales return whose tax passes what its invoice charged")
            << QStringList{"update saleretmain set taxamt = 500", "update saleretgrid set taxamt = 500",
                           "update customer set \"return\" = \"return\" + 500 where cusname = 'RAVI 1'"}
            << "sales return 1 with its tax of 500.00 credits 524.16, more than the 24.16 left of what invoice A1 charged "
               "for what it takes back";
        // Purchase return 1 sends back 5 of batch a2 of bill 1, charged 4.20
        // each with its VAT: 20.00 and a tax of 1.00 is the charge.
        QTest::newRow("purchase return whose tax passes what its bill charged")
            << QStringList{"update purchretmain set taxamt = 500",
                           "update supplier set \"return\" = \"return\" + 499 where supname = 'ACME'"}
            << "purchase return 1 with its tax of 500.00 debits 520.00, more than the 21.00 left of what bill 1 charged "
               "for what it sends back";
        QTest::newRow("purchase return under another supplier")
            << QStringList{"update purchretmain set supname = 'ZED'",
                           "update supplier set \"return\" = \"return\" - 21 where supname = 'ACME'",
                           "update supplier set \"return\" = \"return\" + 21 where supname = 'ZED'"}
            << "purchase return 1 of bill 1 is filed under supplier ZED, its bill's supplier ACME";
        QTest::newRow("payment under another supplier than its bill's")
            << QStringList{"update payments set supname = 'ZED'",
                           "update supplier set paymts = paymts - 300 where supname = 'ACME'",
                           "update supplier set paymts = paymts + 300 where supname = 'ZED'"}
            << "payment 1 of purchase bill 1 is filed under supplier ZED, its bill's supplier ACME";
        QTest::newRow("sales return credited to another customer than its invoice's")
            << QStringList{"update customer set \"return\" = \"return\" - (select totamt + taxamt from saleretmain) "
                           "where cusname = 'RAVI 1'",
                           "update customer set \"return\" = \"return\" + (select totamt + taxamt from saleretmain) "
                           "where cusname = 'ASHA 2'",
                           "update saleretmain set cusname = 'ASHA 2'"}
            << "sales return 1 of invoice A1 is credited to customer ASHA 2, its invoice's customer RAVI 1";
        // A2 sold 4 of batch a1 too: the line's 2 are within what either invoice sold.
        QTest::newRow("sales return line naming another invoice than its header")
            << secondSaleOfA1() + QStringList{"update saleretgrid set billno = 'A2'"}
            << "sales return 1 names invoice A1 on its header and invoice A2 on a line";
        // The 5 of batch a2 of bill 1 moved to batch z1 of ZED's bill 2, counters and all.
        QTest::newRow("purchase return line of another supplier's bill")
            << QStringList{"update purchretgrid set billno = 2, medcode = 'P1', batch = 'z1'",
                           "update purgrid set \"return\" = 0 where batch = 'a2'",
                           "update purgrid set \"return\" = 5 where batch = 'z1'"}
            << "purchase return 1 is filed under supplier ACME but has lines of bill 2, a bill of supplier ZED";
        QTest::newRow("invoice line without an amount")
            << QStringList{"update salegrid set amount = null where batch = 'z1,2'",
                           "update salemain set totamt = totamt - 33.75",
                           "update customer set recpts = recpts - 33.75 where cusname = 'RAVI 1'"}
            << "invoice A1, line of P1 batch z1,2 has no amount (counted as 0)\n"
               // Counted as 0, the line takes none of the discount: the
               // invoice was paid 95.50 for batch a1, 23.88 for 2 of it.
               "sales return 1 credits 24.16 for 2 of P1 batch a1,1 of invoice A1, which charged 23.88 for them";
        QTest::newRow("invoice line's day not its header's")
            << QStringList{"update salegrid set mtd = 20260311 where batch = 'z1,2'"}
            << "line of invoice A1 is dated 10/03/2026 by its header but its mtd is 20260311 (salegrid)";
        QTest::newRow("purchase-return line's day not its header's")
            << QStringList{"update purchretgrid set mtd = 20260509"}
            << "line of purchase return 1 is dated 08/05/2026 by its header but its mtd is 20260509 (purchretgrid)";
        // Bill 2 (ZED, wholesale rate): net 180.5, 180 to the supplier's
        // total; the payments window lets the first payment be 180.5.
        QTest::newRow("payments above the net of a bill whose grand total is rounded")
            << QStringList{"insert into payments (voucherno, PurchaseBill, paydate, supname, mode, amount, mtd) "
                           "values (2, 2, '2026-05-10', 'ZED', 'Cash', 190, 20260510)",
                           "update supplier set paymts = paymts + 190 where supname = 'ZED'"}
            << "purchase bill 2 has payments of 190, above its net 180.5";
    }
    void plantedInStepIsNamedAlone()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, named);
        for (const QString &s : statements)
            m_db->exec(s);
        const reports::BooksCheck c = reports::checkBooks();
        QCOMPARE(joined(c), named);
    }

    void plantedDamageIsNamed_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("named");
        QTest::newRow("customer total changed outside a document")
            << QStringList{"update customer set recpts = recpts + 5"} << "customer RAVI 1: billed (recpts)";
        QTest::newRow("customer received total") << QStringList{"update customer set paymts = 50"}
                                                 << "customer RAVI 1: received (paymts) 50, its documents 52.5";
        QTest::newRow("supplier paid total") << QStringList{"update supplier set paymts = 0"}
                                             << "supplier ACME: paid (paymts) 0, its documents 300";
        QTest::newRow("receipt number used twice")
            << QStringList{"drop index ux_receipt_voucherno",
                           "insert into receipt (voucherno, cusname, amount, discount) values (1, 'RAVI 1', 0, 0)"}
            << "receipt number 1 is used 2 times";
        QTest::newRow("customer returned total") << QStringList{"update customer set \"return\" = 0"}
                                                 << "customer RAVI 1: returned (return)";
        QTest::newRow("supplier total") << QStringList{"update supplier set recpts = recpts - 0.5 where supname = 'ZED'"}
                                        << "supplier ZED: billed (recpts)";
        QTest::newRow("supplier returned total") << QStringList{"update supplier set \"return\" = 0"}
                                                 << "supplier ACME: returned (return)";
        QTest::newRow("sold quantity counted twice") << QStringList{"update purgrid set issues = issues + 8 where batch = 'a1'"}
                                                     << "issues 14, its sales less their returns 6";
        // Return 1 sends back 5 of batch a2 of bill 1, which charged 21.00
        // for them with their VAT: without a tax its line is held to it too.
        QTest::newRow("purchase return without a tax debiting more than its bill charged")
            << QStringList{"update purchretmain set totamt = 25, taxamt = 0", "update purchretgrid set amount = 25",
                           "update supplier set \"return\" = \"return\" + 4 where supname = 'ACME'"}
            << "purchase return 1 debits 25.00 for 5 of P2 batch a2 of bill 1, which charged 21.00 for them";
        // A line of bill 2 in return 1 of bill 1: 17 of the 20 of batch z1,
        // which bill 2 charged 189.00 with their VAT, 160.65 for the 17.
        QTest::newRow("purchase return debiting more than another bill it holds a line of charged")
            << QStringList{"insert into purchretgrid (retno, medcode, medname, prate, pqty, batch, rqty, amount, reson, mtd, "
                           "billno) values (1, 'P1', 'MED P1', 10, 20, 'z1', 17, 170, 'E', 20260508, 2)",
                           "update purgrid set \"return\" = \"return\" + 17 where batch = 'z1'",
                           "update purchretmain set totamt = totamt + 170",
                           "update supplier set \"return\" = \"return\" + 170 where supname = 'ACME'"}
            << "purchase return 1 debits 170.00 for 17 of P1 batch z1 of bill 2, which charged 160.65 for them";
        QTest::newRow("purchase return lost") << QStringList{"update purgrid set \"return\" = 0 where batch = 'a2'"}
                                              << "return 0, its purchase returns 5";
        QTest::newRow("stock below zero") << QStringList{"update purgrid set qty = 1 where batch = 'z1'"}
                                          << "stock -2 below zero";
        QTest::newRow("invoice without its lines") << QStringList{"delete from salegrid"} << "has no lines";
        QTest::newRow("lines without their bill") << QStringList{"delete from purmain where billno = 2"} << "have no header";
        QTest::newRow("sale line to no batch") << QStringList{"update salegrid set batch = 'zz,2' where batch = 'z1,2'"}
                                               << "point to no purchase line";
        QTest::newRow("number used twice")
            << QStringList{"drop index ux_saleretmain_retno",
                           "insert into saleretmain (retno, cusname, totamt, taxamt) values (1, 'RAVI 1', 0, 0)",
                           "insert into saleretgrid (retno, medcode, batch, rqty, amount) values (1, 'P1', 'a1,1', 0, 0)"}
            << "sales return number 1 is used 2 times";
        QTest::newRow("series row of another invoice") << QStringList{"update tblSeriesA set fldInvno = 99"}
                                                       << "its series row 99";
        QTest::newRow("invoice total not its lines") << QStringList{"update salemain set totamt = totamt + 1",
                                                                    "update customer set recpts = recpts + 1"}
                                                     << "has the total";
        QTest::newRow("infinite amount") << QStringList{"update salegrid set amount = 9e999 where batch = 'z1,2'"}
                                         << "infinite or absurd amount";
        QTest::newRow("negative sale quantity") << QStringList{"update salegrid set qty = -qty where batch = 'z1,2'",
                                                               "update purgrid set issues = -3 where batch = 'z1'"}
                                                << "salegrid have a negative qty";
        QTest::newRow("empty key") << QStringList{"update purgrid set medcode = '' where batch = 'z1'"}
                                   << "have an empty medcode";
        // Bill 1 (ACME): lines 500 + 120, net 640.49, paid 300. The invoice:
        // 100 + 33.75 less 4.5, received 50 with 2.5 discount.
        QTest::newRow("purchase bill total not its lines") << QStringList{"update purmain set totamt = 600 where billno = 1"}
                                                           << "purchase bill 1 has the total 600, its lines 620";
        QTest::newRow("receipts and discounts above the invoice's net")
            << QStringList{"update receipt set discount = 80", "update customer set paymts = paymts + 77.5"}
            << "has receipts and discounts of 130, above its net 129.25";
        QTest::newRow("payments above the bill's grand total")
            << QStringList{"insert into payments (voucherno, PurchaseBill, paydate, supname, mode, amount, mtd) "
                           "values (2, 1, '2026-05-10', 'ACME', 'Cash', 340.6, 20260510)",
                           "update supplier set paymts = paymts + 340.6 where supname = 'ACME'"}
            << "purchase bill 1 has payments of 640.6, above its grand total 640.49";
        QTest::newRow("receipt naming no invoice") << QStringList{"update receipt set invno = 'A99'"}
                                                   << "receipt 1 names invoice A99, which does not exist";
        QTest::newRow("payment naming no bill") << QStringList{"update payments set PurchaseBill = 99"}
                                                << "payment 1 names purchase bill 99, which does not exist";
        QTest::newRow("impossible bill date") << QStringList{"update purmain set purdate = '2026-02-31' where billno = 1"}
                                              << "purchase bill 1 has the impossible date 2026-02-31 (purmain.purdate)";
        QTest::newRow("impossible receipt date") << QStringList{"update receipt set recdate = '31/02/2026'"}
                                                 << "receipt 1 has the impossible date 31/02/2026";
        QTest::newRow("impossible cheque date")
            << QStringList{"update payments set mode = 'Cheque', chno = '1', chdt = '2026-13-01'"}
            << "payment 1 has the impossible date 2026-13-01 (payments.chdt)";
        QTest::newRow("impossible day number") << QStringList{"update saleretmain set mtd = 20260231"}
                                               << "sales return 1 has the impossible mtd 20260231";
        QTest::newRow("impossible line day number") << QStringList{"update salegrid set mtd = 20261301 where batch = 'z1,2'"}
                                                    << "has the impossible mtd 20261301 (salegrid.mtd)";
        QTest::newRow("date and day number apart") << QStringList{"update payments set mtd = 20260510"}
                                                   << "payment 1 is dated 09/05/2026 but its mtd is 20260510";
        QTest::newRow("monthly stock changed outside the lines")
            << QStringList{"update stockmonth set sold = sold + 3 where namekey = 'med p1'"}
            << "sold 14 where the lines hold 11";
        QTest::newRow("monthly stock of a name lost")
            << QStringList{"delete from stockmonth where namekey = 'med p2'"}
            << "purchase lines 0 where the lines hold 1";
        QTest::newRow("a day's receipts changed outside the receipts")
            << QStringList{"update daysums set receipts = receipts + 5 where receipts is not null"}
            << "receipts 55 where the rows hold 50";
        QTest::newRow("a day's sums lost")
            << QStringList{"delete from daysums where receipts is not null"}
            << "receipts none where the rows hold 50, receipts less discount none where the rows hold 47.5";
        QTest::newRow("a day's sums kept where the rows hold none")
            << QStringList{"insert into daysums (mtd, salereturns) values (20260101, 12)"}
            << "day's sums of 01/01/2026: sales returns 12 where the rows hold none";
        QTest::newRow("more taken back than sold")
            << QStringList{"insert into saleretgrid (retno, medcode, batch, rqty, amount) values (1, 'P1', 'a1,1', 10, 0)",
                           "update purgrid set issues = issues - 10 where batch = 'a1'"}
            << "issues -4 below zero, stock 54 above the 50 bought";
    }
    void plantedDamageIsNamed()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, named);
        for (QString s : statements) {
            // A server reads no number beyond the largest double: it takes infinity by name.
            if (db::isPostgres(db::conn()))
                s.replace("9e999", "'Infinity'");
            m_db->exec(s);
        }
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY(!c.ok());
        QVERIFY2(joined(c).contains(named), qPrintable(joined(c)));
    }

    // Vouchers and returns that name the invoice in small letters with
    // blanks around it name that invoice, on a server as on the file: the
    // books agree, and what is wrong with them is named as such.
    void invoiceNamedInSmallLettersWithBlanks()
    {
        m_db->exec("update receipt set invno = ' a1 '");
        m_db->exec("update saleretmain set invno = ' a1 '");
        m_db->exec("update saleretgrid set billno = 'a1 '");
        reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        m_db->exec("update receipt set cusname = 'ASHA 2', discount = 80");
        m_db->exec("update customer set paymts = 0 where cusname = 'RAVI 1'");
        m_db->exec("update customer set paymts = 130 where cusname = 'ASHA 2'");
        for (const QString &s : secondSaleOfA1())
            m_db->exec(s);
        m_db->exec("update saleretgrid set rqty = 9, amount = 96.64");
        m_db->exec("update saleretmain set totamt = 96.64");
        m_db->exec("update customer set \"return\" = \"return\" + 72.48 where cusname = 'RAVI 1'");
        m_db->exec("update purgrid set issues = issues - 7 where batch = 'a1'");
        c = reports::checkBooks();
        QCOMPARE(c.disagreements,
                 QStringList({"invoice A1 has receipts and discounts of 130, above its net 129.25",
                              "receipt 1 of invoice A1 is credited to customer ASHA 2, its invoice's customer RAVI 1",
                              "sales return 1 takes back 9 of P1 batch a1,1 of invoice A1, which sold 8 of it"}));
    }

    // A part of the check that cannot read (a table gone) is named, and the
    // parts after it still read and name what they find.
    void aPartThatCannotReadLeavesTheOthers()
    {
        m_db->exec("drop table pettyexp");
        m_db->exec("update customer set paymts = 50");
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(joined(c).contains("the check could not read the database"), qPrintable(joined(c)));
        QVERIFY2(joined(c).contains("customer RAVI 1: received (paymts) 50, its documents 52.5"), qPrintable(joined(c)));
    }

    // A journal that another program puts beside the database while the
    // check reads (one naming another file as its super-journal) is refused
    // by the file layer: the check says once why the database cannot be
    // read, and names no disagreement (pharma-checkbooks then exits 2, not
    // 1 as for books that disagree). The file named stays.
    void aRefusedJournalMakesTheDatabaseUnreadable()
    {
        if (m_db->onServer())
            QSKIP("a journal beside a database file");
        const QString file = QFileInfo(m_db->path()).canonicalFilePath();
        const QString journal = file + QStringLiteral("-journal");
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        fixture::plantJournalNaming(file, QFile::encodeName(victim));
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY(!c.ok());
        QVERIFY2(c.disagreements.isEmpty(), qPrintable(joined(c)));
        QVERIFY2(c.unreadable.startsWith(fixture::superJournalRefusalStart(journal, file, victim)), qPrintable(c.unreadable));
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(QFile::remove(journal));
        QVERIFY(reports::checkBooks().ok());
    }

    // Correcting a sold batch's code carries its counters and takes the
    // documents that point to it along: they are still found afterwards.
    void correctedBatchCodeKeepsItsDocuments()
    {
        purchase::Bill b = reloaded(m_bill1, 640.49);
        QCOMPARE(b.lines.size(), 2);
        b.lines[0].set(purchase::ColBatch, QStringLiteral("a1x"));
        b.lines[1].set(purchase::ColBatch, QStringLiteral("a2x"));
        QCOMPARE(purchase::update(b, purchase::storedFingerprint(m_bill1)).status, purchase::SaveResult::Saved);
        reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        QCOMPARE(m_db->scalar("select sbatch from salegrid where batch like 'a1x,%'").toString(), QStringLiteral("a1x"));
        // The return and the purchase return can still be deleted.
        QCOMPARE(salesret::remove(1, QStringLiteral("clerk")).status, salesret::RemoveResult::Removed);
        QCOMPARE(stock::remove(1, QStringLiteral("clerk")).status, stock::RemoveResult::Removed);
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        QCOMPARE(m_db->scalar("select issues from purgrid where batch = 'a1x'").toDouble(), 8.0);
        QCOMPARE(m_db->scalar("select \"return\" from purgrid where batch = 'a2x'").toDouble(), 0.0);
    }

    // A purchase type taken from a bill and given again moves its returns
    // out of the supplier's returned total and back: a later deletion of
    // the return takes off no more than is there.
    void purchaseTypeOfABillWithReturns()
    {
        purchase::Bill b = reloaded(m_bill1, 640.49);
        QCOMPARE(b.lines.size(), 2);
        b.header.purchaseType = QString();
        const purchase::SaveResult untyped = purchase::update(b, purchase::storedFingerprint(m_bill1));
        QCOMPARE(untyped.status, purchase::SaveResult::Saved);
        QCOMPARE(m_db->scalar("select \"return\" from supplier where supname = 'ACME'").toDouble(), 0.0);
        reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        b.header.purchaseType = QStringLiteral("Cash");
        QCOMPARE(purchase::update(b, untyped.fingerprint).status, purchase::SaveResult::Saved);
        QCOMPARE(m_db->scalar("select \"return\" from supplier where supname = 'ACME'").toDouble(), 21.0);
        QCOMPARE(stock::remove(1, QStringLiteral("clerk")).status, stock::RemoveResult::Removed);
        c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
    }

    // Returned goods sold again: deleting the return would take them out a
    // second time, leaving the batch below zero.
    void deletingAReturnWhoseGoodsAreSoldAgainIsRefused()
    {
        // Batch z1: 20 bought, 3 sold; a1: 50 bought, 8 sold, 2 back. Sell a1 down to 0.
        auto inv = invoice(QStringLiteral("RAVI 1"), {saleLine("P1", m_bill1, "a1", 12.5, 44)});
        QCOMPARE(sales::saveNew(inv).status, sales::SaveResult::Saved);
        const auto r = salesret::remove(1, QStringLiteral("clerk"));
        QCOMPARE(r.status, salesret::RemoveResult::Refused);
        QVERIFY2(r.error.contains(QLatin1String("less than the Returned Qty")), qPrintable(r.error));
        QCOMPARE(m_db->count("saleretmain"), 1);
        QCOMPARE(m_db->count("deldet"), 0);
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.ok(), qPrintable(joined(c)));
    }

    // On a file the check reads a copy taken in one short read: the copy
    // carries the file's pages as they are, so a damaged file is named as
    // damaged; with no room for a copy it reads the file itself and names
    // what it finds all the same.
    void theFileReadThroughItsCopyOrItself()
    {
        m_db->exec("update customer set paymts = 50 where cusname = 'RAVI 1'");
        const QString found = "customer RAVI 1: received (paymts) 50, its documents 52.5";
        QCOMPARE(joined(reports::checkBooks()), found);
        const QByteArray tmp = qgetenv("TMPDIR");
        // A temporary "folder" that is a file: no folder, so no copy, can be made in it.
        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
        const reports::BooksCheck itself = reports::checkBooks();
        if (tmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QCOMPARE(joined(itself), found);
        if (db::isPostgres(db::conn()))
            return;
        // An index whose definition is not what it holds.
        m_db->exec("create table damaged (a, b)");
        m_db->exec("insert into damaged values (1, 'x')");
        m_db->exec("create index ix_damaged on damaged (a)");
        m_db->exec("PRAGMA writable_schema = ON");
        m_db->exec("update sqlite_master set sql = 'CREATE INDEX ix_damaged ON damaged (b)' where name = 'ix_damaged'");
        m_db->exec("PRAGMA writable_schema = OFF");
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(joined(c).contains("integrity check: row 1 missing from index ix_damaged"), qPrintable(joined(c)));
    }

    // A damaged page met in the copy is the file's own (the copy carries
    // its pages as they are): it is told naming the database file, never
    // the scratch copy.
    void aDamagedPageIsToldAsTheFiles()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("a server's books are read without a copy");
        const qint64 root = m_db->scalar("select rootpage from sqlite_master where name = 'customer'").toLongLong();
        const qint64 size = m_db->scalar("pragma page_size").toLongLong();
        db::closeMainConnection();
        {
            QFile f(m_db->path());
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((root - 1) * size));
            QCOMPARE(f.write(QByteArray(int(size), '\x5a')), size);
        }
        db::openMainConnection(m_db->path());
        const QString file = QDir::toNativeSeparators(QFileInfo(m_db->path()).absoluteFilePath());
        const reports::BooksCheck c = reports::checkBooks();
        QVERIFY2(c.disagreements.contains(QStringLiteral("the check could not read the database: ")
                                          + db::fileErrorDescription(11, 0, m_db->path())),
                 qPrintable(joined(c)));
        QVERIFY2(joined(c).contains(QStringLiteral("The database file %1 is damaged: ").arg(file))
                     && !joined(c).contains(QStringLiteral("books.db")),
                 qPrintable(joined(c)));
    }

    // The check's copy is made in a scratch folder that carries the
    // program's process id, and goes with it.
    void theCopyIsMadeInAScratchFolderOfTheProgram()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("a server's books are read without a copy");
        const qint64 pid = QCoreApplication::applicationPid();
        const QStringList before = scratchFoldersOf(pid);
        QStringList during;
        reports::BooksProgress progress;
        progress.copied = [&](int) {
            for (const QString &f : scratchFoldersOf(pid))
                if (!before.contains(f) && QFileInfo::exists(QDir(QDir::tempPath()).filePath(f + "/books.db")))
                    during << f;
        };
        QVERIFY(reports::checkBooks(db::conn(), progress).ok());
        during.removeDuplicates();
        QCOMPARE(during.size(), 1);
        QCOMPARE(scratchFoldersOf(pid), before);
    }

    // A check killed while it copied or read the file left its scratch
    // folder (the copy and its journal): the next start of pharma-checkbooks
    // removes it, a link in it removed and never followed. What a running
    // program holds, another user's folder and a link of that name stay as
    // they are. In a temporary folder that others may write (a TMPDIR set
    // to a folder a group shares), where another account could rename a
    // folder of this account's to a leftover's name, nothing is removed.
    void leftoversOfAKilledCheckRemovedAtTheNextStart_data()
    {
        QTest::addColumn<int>("tempMode");
        QTest::newRow("a temporary folder of the account's alone") << 0700;
        QTest::newRow("a sticky temporary folder (as /tmp)") << 01777;
        QTest::newRow("a temporary folder everyone may write") << 0777;
    }
    void leftoversOfAKilledCheckRemovedAtTheNextStart()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("the server's check makes no copy");
        QFETCH(int, tempMode);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QDir t(temp.path());
        const qint64 gone = goneProcessId();
        const auto leftover = [&](const QString &name) {
            const QString folder = t.filePath(name);
            if (!QDir().mkpath(folder))
                return QString();
            for (const char *file : {"check.db", "check.db-journal"}) {
                QFile f(QDir(folder).filePath(QLatin1String(file)));
                if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
                    return QString();
            }
            return folder;
        };
        const QString ofGone = leftover(QStringLiteral("pharmacy-scratch-%1-a1B2c3").arg(gone));
        const QString ofRunning = leftover(QStringLiteral("pharmacy-scratch-%1-d4E5f6").arg(QCoreApplication::applicationPid()));
        const QString held = leftover(QStringLiteral("pharmacy-scratch-%1-h7I8j9").arg(gone));
        const QString otherUsers = leftover(QStringLiteral("pharmacy-scratch-%1-k0L1m2").arg(gone));
        const QString target = leftover(QStringLiteral("kept"));
        for (const QString &f : {ofGone, ofRunning, held, otherUsers, target})
            QVERIFY(!f.isEmpty());
        QVERIFY(QFile::link(target, t.filePath(QStringLiteral("pharmacy-scratch-%1-n3O4p5").arg(gone))));
        QVERIFY(QFile::link(target, QDir(ofGone).filePath(QStringLiteral("inner"))));
        // A program that still works in it holds it, whatever its process id says.
        const int lock = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(otherUsers).constData(), 65534, 65534), 0);

        QCOMPARE(::chmod(QFile::encodeName(temp.path()).constData(), mode_t(tempMode)), 0);
        const CheckRun run = runCheckbooks(m_db->path(), false, temp.path());
        ::close(lock);
        QVERIFY(QFileInfo::exists(target + "/check.db"));
        // (The check itself then reads the file, without a copy there, and
        // says so once, naming the temporary folder refused.)
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err.count(QStringLiteral("So the check reads the file itself")), tempMode == 0777 ? 1 : 0);
        if (tempMode == 0777) {
            QVERIFY2(run.err.contains(QStringLiteral("pharma-checkbooks: The folder %1, which holds the scratch folder ")
                                          .arg(temp.path())),
                     qPrintable(run.err));
            for (const QString &f : {ofGone, ofRunning, held, otherUsers})
                QVERIFY(QFileInfo::exists(f + "/check.db-journal"));
            return;
        }
        QVERIFY(!QFileInfo::exists(ofGone));
        QVERIFY(QFileInfo::exists(ofRunning + "/check.db-journal"));
        QVERIFY(QFileInfo::exists(held + "/check.db-journal"));
        QCOMPARE(QFileInfo::exists(otherUsers + "/check.db-journal"), root);
        QVERIFY(QFileInfo(t.filePath(QStringLiteral("pharmacy-scratch-%1-n3O4p5").arg(gone))).isSymLink());
        QVERIFY(QFileInfo::exists(target + "/check.db"));
        // Nothing of its own is left behind either.
        QCOMPARE(t.entryList({QStringLiteral("pharmacy-scratch-*")}, QDir::Dirs | QDir::System).size(), root ? 4 : 3);
    }

    // Another workstation saves while the check reads the books: its save
    // is not held off by the check (a reader of the file holds off every
    // save's COMMIT while it reads).
    void aSaveWhileTheCheckReads()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("a reader on a server never holds a save back");
        SaveWhileReading save;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_db->path()).constData(), &save.other, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        g_saveWhileReading = &save;
        const auto hook = reinterpret_cast<void (*)()>(&trySaveOnEveryConnection);
        sqlite3_auto_extension(hook);
        sqlite3_progress_handler(db::sqliteHandle(db::conn()), 50, trySaveOnce, nullptr);
        const reports::BooksCheck c = reports::checkBooks();
        sqlite3_progress_handler(db::sqliteHandle(db::conn()), 0, nullptr, nullptr);
        sqlite3_cancel_auto_extension(hook);
        g_saveWhileReading = nullptr;
        sqlite3_close(save.other);
        QVERIFY2(c.ok(), qPrintable(joined(c)));
        QCOMPARE(save.rc, SQLITE_OK);
    }

    // Where the check stands, told as it goes: on a file the share of its
    // copy, rising to 100, then each rule once as it starts, in its place;
    // on a server, which needs no copy, the rules alone. The findings are
    // those of a check told nothing.
    void progressTellsTheCopyThenEachRule()
    {
        const bool server = db::isPostgres(db::conn());
        if (!server) {
            // Some 24 MB more in the file: its copy takes several steps.
            m_db->exec("create table ballast (b)");
            m_db->exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 24) "
                       "insert into ballast select randomblob(1048576) from n");
        }
        m_db->exec("update customer set paymts = 50 where cusname = 'RAVI 1'");
        QList<int> shares;
        QStringList rules;
        int rulesSaid = -1;
        bool copiedAfterARule = false;
        reports::BooksProgress progress;
        progress.copied = [&](int percent) {
            shares << percent;
            copiedAfterARule = copiedAfterARule || !rules.isEmpty();
        };
        progress.rule = [&](const QString &rule, int place, int count) {
            QCOMPARE(place, int(rules.size()) + 1);
            QVERIFY(rulesSaid == -1 || rulesSaid == count);
            rulesSaid = count;
            QVERIFY(!rule.isEmpty() && !rules.contains(rule));
            rules << rule;
        };
        const reports::BooksCheck told = reports::checkBooks(db::conn(), progress);
        QCOMPARE(joined(told), joined(reports::checkBooks()));
        QCOMPARE(joined(told), QStringLiteral("customer RAVI 1: received (paymts) 50, its documents 52.5"));

        QVERIFY(!copiedAfterARule);
        if (server) {
            QVERIFY(shares.isEmpty());
        } else {
            QVERIFY2(shares.size() >= 4, qPrintable(QString::number(shares.size())));
            QCOMPARE(shares.first(), 0);
            QCOMPARE(shares.last(), 100);
            QVERIFY(std::is_sorted(shares.cbegin(), shares.cend()));
            QVERIFY(std::any_of(shares.cbegin(), shares.cend(), [](int p) { return p > 0 && p < 100; }));
        }
        QVERIFY(rules.size() > 1);
        QCOMPARE(rules.size(), rulesSaid);
        QVERIFY(rules.contains(QStringLiteral("running totals of customers and suppliers")));
    }

    // pharma-checkbooks shows where it stands on its error output when that
    // is a terminal, on one line written over and cleared at the end; to a
    // pipe or a file it says nothing of it. Its report is the same both ways.
    void checkbooksShowsWhereItStandsOnATerminalOnly()
    {
        const CheckRun piped = runCheckbooks(m_db->path(), false);
        QCOMPARE(piped.status, 0);
        QCOMPARE(piped.err, QString());
        QVERIFY2(piped.out.endsWith(QStringLiteral(", disagreements 0\n")), qPrintable(piped.out));
        QCOMPARE(piped.out.count(QLatin1Char('\n')), 1);

        const CheckRun shown = runCheckbooks(m_db->path(), true);
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.out, piped.out);
        const QString erase = QStringLiteral("\r\033[K");
        QVERIFY2(shown.err.contains(erase + QStringLiteral("checking (1 of ")), qPrintable(shown.err));
        QVERIFY2(shown.err.contains(QStringLiteral("): dates") + erase), qPrintable(shown.err));
        QVERIFY2(shown.err.endsWith(erase), qPrintable(shown.err));
        if (!db::isPostgres(db::conn())) {
            const qsizetype copied = shown.err.indexOf(erase + QStringLiteral("copying the file: 100 %"));
            QVERIFY2(copied >= 0 && copied < shown.err.indexOf(QStringLiteral("checking")), qPrintable(shown.err));
        } else {
            QVERIFY2(!shown.err.contains(QStringLiteral("copying")), qPrintable(shown.err));
        }
    }

    // Books at another schema version than the check's are refused by
    // what they are (newer ones on a file already by the opening), with
    // the way to bring earlier ones up to date, and are not judged by the
    // tables and columns they lack.
    void booksAtAnotherSchemaVersionAreRefusedByName_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("said");
        QTest::newRow("earlier") << db::kSchemaVersion - 3
                                 << QStringLiteral("are at schema version %1 of an earlier program (this check reads version "
                                                   "%2). Open them once in the program, which brings them up to date, "
                                                   "then check them again.\n");
        QTest::newRow("newer") << db::kSchemaVersion + 1
                               << QStringLiteral("made by a newer version of the program (schema version %1; this ");
    }
    void booksAtAnotherSchemaVersionAreRefusedByName()
    {
        QFETCH(int, version);
        QFETCH(QString, said);
        if (db::isPostgres(db::conn()))
            db::exec(QStringLiteral("UPDATE %1 SET version = %2").arg(db::versionTableName()).arg(version));
        else
            db::exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        const CheckRun r = runCheckbooks(m_db->path(), false);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(QStringLiteral("pharma-checkbooks: ")) && r.err.contains(m_db->path())
                     && r.err.contains(said.replace(QLatin1String("%1"), QString::number(version))
                                           .replace(QLatin1String("%2"), QString::number(db::kSchemaVersion)))
                     && r.err.count(QLatin1Char('\n')) == 1,
                 qPrintable(r.err));
    }

    // A server's database set so that the check cannot change it is
    // checked all the same (the check writes nothing, not even scratch
    // rows); one whose time limit stops the check's statements is said
    // once to be unreadable, with the limit and what takes it off.
    void aServerDatabaseSetAgainstTheCheck_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("said");
        QTest::newRow("read-only") << "ALTER DATABASE %db SET default_transaction_read_only = on" << QString();
        QTest::newRow("the role's time limit")
            << "ALTER ROLE %role IN DATABASE %db SET statement_timeout = '1ms'"
            << "pharma-checkbooks: The database %db on %server stopped the program's statement at its time limit on "
               "statements (canceling statement due to statement timeout): nothing of it was done. The server stops "
               "every statement of the program's role %role after 1ms (statement_timeout = '1ms', set by ALTER ROLE "
               "%role IN DATABASE %db SET statement_timeout). Please have the server's administrator take the limit "
               "off (ALTER ROLE %role IN DATABASE %db RESET statement_timeout;), or make it longer than the "
               "program's longest work (a long report), and then try again.\n";
    }
    void aServerDatabaseSetAgainstTheCheck()
    {
        QFETCH(QString, set);
        QFETCH(QString, said);
        if (!m_db->onServer())
            QSKIP("a server's database");
        const db::ServerSetting s = db::parseServerSetting(m_db->path());
        const auto named = [&](QString text) {
            return text.replace(QLatin1String("%db"), s.value("dbname"))
                .replace(QLatin1String("%role"), s.value("user"))
                .replace(QLatin1String("%server"),
                         QStringLiteral("this machine's database server (socket folder %1, port %2)")
                             .arg(s.value("host"), s.value("port")));
        };
        fixture::runStatements(db::withDatabaseName(m_db->path(), QStringLiteral("postgres")), {named(set)});
        CheckRun r = runCheckbooks(m_db->path(), false);
        // A 1 ms limit that comes as its statement ends is told by the
        // server at the session's next statement as a cancel at a user's
        // request: the server's race, not the check's (the lost-connection
        // tests met it once on a loaded machine). The check is run again
        // then.
        for (int tries = 1; tries < 4 && r.err.contains(QLatin1String("canceling statement due to user request")); ++tries)
            r = runCheckbooks(m_db->path(), false);
        if (said.isEmpty()) {
            QCOMPARE(r.err, QString());
            QVERIFY2(r.out.endsWith(QStringLiteral(", disagreements 0\n")), qPrintable(r.out));
            QCOMPARE(r.status, 0);
        } else {
            // Under a 1 ms limit the database driver's own statements as it
            // opens (the server's version, the date style, the bytea
            // output) may be stopped too, whichever the race gives, and the
            // driver writes its own lines for them, at each connection the
            // check opens: the version it does not know, or the server's
            // error and an empty line. Those are its lines, not ours; ours
            // comes once.
            QString err = r.err;
            for (const QString &driversLine :
                 {QStringLiteral("The server version of this PostgreSQL is unknown, falling back to the client version.\n"),
                  QStringLiteral("This version of PostgreSQL is not supported and may not work.\n"),
                  QStringLiteral("ERROR:  canceling statement due to statement timeout\n\n")})
                err.remove(driversLine);
            QCOMPARE(err, named(said));
            QCOMPARE(r.out, QString());
            QCOMPARE(r.status, 2);
        }
    }

    // The books the program's saves leave are taken by a restore: the
    // fixture's, and documents with the longest texts the windows hand to
    // the cores (255 typed characters, which capitals make three each and
    // small letters two: the medicine's and supplier's names, the
    // customer's stored name, the batch and the sale's pointer to it).
    void theProgramsBooksAreTakenByARestore()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("a server's restore reads a dump");
        QCOMPARE(restoreRefusal(m_db->path()), QString());

        const QString typed(db::kTextBoxLength, QChar(0xFB03)); // the ligature "ffi"
        const QString capitals = typed.toUpper();
        const QString batch = QString(db::kTextBoxLength, QChar(0x130)).toLower(); // capital I with a dot
        QCOMPARE(capitals.size(), 3 * db::kTextBoxLength);
        QCOMPARE(batch.size(), 2 * db::kTextBoxLength);
        const QString box(db::kTextBoxLength, QLatin1Char('b'));
        masters::SupplierInput supplier;
        supplier.supname = capitals;
        supplier.address = supplier.licno = supplier.phone = supplier.fax = supplier.cstno = supplier.kstno = box;
        QVERIFY(masters::SupplierTable::save(supplier));
        masters::CustomerInput customer;
        customer.name = capitals;
        customer.address = customer.isdoc = box;
        customer.custype = QStringLiteral("Out-Patient");
        const masters::CustomerSaveResult added = masters::CustomerTable::save(customer);
        QCOMPARE(added.kind, masters::CustomerSaveResult::Added);
        masters::ProductInput medicine;
        medicine.medcode = capitals.left(capitals.size() - 1) + QLatin1Char('C');
        medicine.medname = medicine.mftr = medicine.genname = capitals;
        medicine.uom = medicine.store = box;
        QCOMPARE(masters::ProductTable::save(medicine, true).kind, masters::ProductTable::SaveResult::Added);
        auto b = bill(capitals, {billLine(medicine.medcode, batch, 10, 50, 0, QStringLiteral("12/2035"), capitals)}, 525);
        b.header.refno = box;
        QCOMPARE(purchase::saveNew(b).status, purchase::SaveResult::Saved);
        auto inv = invoice(added.cusname, {saleLine(medicine.medcode, b.header.billno, batch, 12.5, 4, capitals)}, 0,
                           QStringLiteral("Credit"), QStringLiteral("Out-Patient"));
        inv.header.address = inv.header.docname = box;
        const auto sold = sales::saveNew(inv);
        QCOMPARE(sold.status, sales::SaveResult::Saved);
        QCOMPARE(db::scalar(QStringLiteral("select max(length(batch)) from salegrid")).toInt(),
                 2 * db::kTextBoxLength + 1 + int(QString::number(b.header.billno).size()));
        // Returns each way, their lines as the windows take them from the documents.
        auto back = salesReturn(sold.seriesno, medicine.medcode, b.header.billno, batch, 12.5, 4, 1, QStringLiteral("0"),
                                QDate(2026, 5, 7), QStringLiteral("Out-Patient"));
        back.lines[0].set(salesret::ColName, capitals);
        QCOMPARE(salesret::saveNew(back).status, salesret::SaveResult::Saved);
        auto out = purchaseReturn(b.header.billno, capitals, medicine.medcode, batch, 10, 5);
        out.lines[0].medname = capitals;
        QCOMPARE(stock::save(out).status, stock::SaveResult::Saved);
        QCOMPARE(restoreRefusal(m_db->path()), QString());
    }

    // The benchmarks' generated pharmacy, at a small size: its running
    // totals are what the saves of its documents leave (a bill adds its
    // stored net total, receipts and payments stand behind what was
    // received and paid), so the check finds nothing in it.
    void generatedPharmacyAgrees()
    {
        if (db::isPostgres(db::conn()))
            QSKIP("the generator writes a file; the server's copy of it holds the same rows");
        // The benchmarks' short-run pharmacy, a little larger.
        benchgen::Options o = benchgen::smallPharmacy();
        o.medicines = 80;
        o.suppliers = 8;
        o.customers = 300;
        o.purchaseLines = 800;
        o.invoices = 3000;
        o.invoiceLines = 9000;
        const QString path = QDir(m_db->folder()).filePath(QStringLiteral("generated.db"));
        const benchgen::Summary made = benchgen::ensureDatabase(path, o);
        QVERIFY(made.invoices > 1000);
        reports::BooksCheck c;
        qint64 receipts = 0, payments = 0;
        {
            QSqlDatabase d = db::openConnection(QStringLiteral("generated"), path);
            receipts = db::scalar(QStringLiteral("select count(*) from receipt"), {}, d).toLongLong();
            payments = db::scalar(QStringLiteral("select count(*) from payments"), {}, d).toLongLong();
            c = reports::checkBooks(d);
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("generated"));
        QVERIFY2(c.ok(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                        .arg(c.disagreements.size())
                                        .arg(QStringList(c.disagreements.mid(0, 5)).join(QLatin1Char('\n')))));
        QVERIFY(receipts > 1000 && payments > 10);
        QVERIFY(c.documents >= made.purchaseBills + made.invoices + receipts + payments);
        // A restore takes it, as the benchmark restores the ten-year one.
        QCOMPARE(restoreRefusal(path, {QStringLiteral("bench_marker")}), QString());
    }
};

QTEST_GUILESS_MAIN(tst_bookscheck)
#include "tst_bookscheck.moc"
