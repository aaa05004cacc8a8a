// pharma-soak: several workstations on one database, and a power cut.
//
//   pharma-soak [--db SETTING | --server SETTING | --server-file FILE] [--processes N] [--seconds T]
//               [--kills K] [--seed S] [--keep]
//
// The soak: N worker processes (default 8), each with its own connection to
// one database (a SQLite file or a PostgreSQL database), save, update and
// delete random documents for T seconds (default
// 60) through the same cores the windows use: purchase bills of the three
// windows, sales in series A, B and C, sales returns and purchase returns,
// receipts (voucher and money receipt), payments, bank deposits and
// numbered petty expenses, all on four medicines and three batch codes, so
// that they collide. "Busy" and the documents' refusals are normal
// outcomes: a busy save is tried again, a refused one dropped, as the
// counter staff would.
//
// The kill test (--kills K, after the soak): N workers run as before, one of
// them is killed with SIGKILL and a new one started, K times. Of every four
// kills one is aimed at a write's first changed row and one at a commit: the
// next worker to reach that point in a write stops there and is killed. A
// commit is aimed at by turns at its start (SQLite's commit hook; on a
// server, the COMMIT about to leave) and at its last step (on a file the
// database written and synced, its journal about to be deleted, so that the
// next connection finds the journal hot and rolls the transaction back; on a
// server, the server's reply that it has committed, which the killed worker
// never reads). The other two kills come at moments spread evenly over half a
// second, at a worker drawn at random, so that they fall over the whole of a
// worker's run. The workers tell when a write begins (its first changed row),
// when its commit begins and when the write ends (on a file SQLite's own
// hooks and the journal's deletion, seen from the file system SQLite opens
// it on; on a server, the connection's exchange with it), so each kill is
// counted by where it found its worker, and their figures as they go, so the
// documents of a killed worker are counted too. After the last kill (and, on
// a server, once the server has ended every killed worker's session) the
// books are checked.
//
// The books are checked at the end (reports::checkBooks) and every
// disagreement printed. The kill phase has two lines of its own, and the
// last line sums up both phases:
//
//   kill phase: kills 1000, aimed 500, inside a write 547, documents saved 4892, refusals 1112,
//               busy retries 13, failures 0
//   kills: 250 at first changed row, 290 in commit (125 held at its start, 125 at its last step),
//          7 elsewhere in a write, 453 outside a write
//   soak: processes 8, seconds 60, documents saved 8318, refusals 1801, busy retries 39,
//         failures 0, kills 1000, inside a write 547, documents in the books 6125, disagreements 0
//
// The exit status is 0 only when there is no disagreement and no failure, in
// either phase, at least a third of the kills landed inside a write and, on
// a server, every killed worker's session was gone within 30 seconds.
// --db takes the program's connection setting: a file's path, or
// "postgresql:host=... dbname=..." for a database on a server. Without --db
// the run works on a new database: a file in a temporary folder, or, with
// --server (the setting of the server's maintenance database, or
// --server-file naming a file that holds it), a database created on that
// server for the run. Either is removed at the end unless --keep is given.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

#include "data/db.h"
#include "data/dialect.h"
#include "data/filelayer.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "accounts/accountscore.h"
#include "purchase/billcore.h"
#include "reports/bookscheck.h"
#include "sales/invoicecore.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"

namespace {

struct Options {
    QString db;
    QString server; // a server's maintenance database, to create the run's database on
    int processes = 8;
    int seconds = 60;
    int kills = 0;
    quint32 seed = 1;
    bool keep = false;
    bool worker = false;
    // A kill-phase worker tells its writes and its figures as it goes, and
    // holds a write for an aimed kill when the aim file says so.
    QString aimFile;
};

struct Tally {
    qint64 saved = 0, refused = 0, busy = 0, failed = 0;
    void add(const Tally &o)
    {
        saved += o.saved;
        refused += o.refused;
        busy += o.busy;
        failed += o.failed;
    }
};

const QStringList kMedicines = {QStringLiteral("SK1"), QStringLiteral("SK2"), QStringLiteral("SK3"), QStringLiteral("SK4")};
QString medName(const QString &code) { return QStringLiteral("SOAK MEDICINE ") + code; }
const QStringList kSuppliers = {QStringLiteral("SOAK DRUGS"), QStringLiteral("SOAK PHARMA"), QStringLiteral("SOAK TRADERS")};
struct Customer {
    const char *name, *type;
};
const Customer kCustomers[] = {{"RAVI 1", "Others"},
                               {"ANU (O) 2", "Out-Patient"},
                               {"VOSK STORE (V) 3", "VOSK"},
                               {"MEENA (I) 4", "In-Patient"}};

// ---------------------------------------------------------------- the setting

// The schema and the reference rows, in a new file or in an empty database on a server.
void createDatabase(const QString &setting)
{
    {
        QSqlDatabase d;
        if (db::isServerSetting(setting)) {
            d = db::openConnection(QStringLiteral("soak-create"), setting);
        } else {
            d = db::addFileConnection(QStringLiteral("soak-create"));
            d.setDatabaseName(setting);
            if (!d.open())
                throw db::DbError(d.lastError(), d);
        }
        db::createSchema(d);
        db::seedReferenceData(d);
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak-create"));
}

// True when the database on a server already holds the system's tables.
bool holdsSystemTables(const QString &setting)
{
    bool ours = false;
    {
        const QSqlDatabase d = db::openConnection(QStringLiteral("soak-probe"), setting);
        ours = db::holdsSystemTables(d);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak-probe"));
    return ours;
}

// The run's own database on a server: created empty on the server's
// maintenance database and dropped when the run is over (unless kept). Its
// name is made here from digits and letters, never taken from outside. It
// is made as the administrator's guide makes the pharmacy's, in the locale C.
class ServerDatabase {
public:
    ServerDatabase(const QString &server, bool keep) : m_server(server), m_keep(keep)
    {
        m_name = QStringLiteral("pharma_soak_%1_%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
        db::runOnce(m_server, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'").arg(m_name));
    }
    ~ServerDatabase()
    {
        if (m_keep)
            return;
        try {
            // Every connection of the run is closed or dead by now; WITH
            // (FORCE) ends a killed worker's session the server still keeps.
            db::runOnce(m_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (const db::DbError &e) {
            std::cerr << "pharma-soak: the database " << m_name.toStdString()
                      << " was not dropped: " << e.description().toStdString() << std::endl;
        }
    }
    // The setting of the run's database: the server's, with its name.
    QString setting() const { return db::withDatabaseName(m_server, m_name); }
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

private:
    QString m_server, m_name;
    bool m_keep = false;
};

// The masters the documents draw on, added when missing.
void addMasters(const QSqlDatabase &d)
{
    db::Transaction tx(d);
    for (const QString &code : kMedicines)
        if (!db::exists(QStringLiteral("select 1 from product where medcode = ?"), {code}, d))
            db::exec(QStringLiteral("insert into product (medcode, medname, rlvl, reqty) values (?, ?, 10, 50)"),
                     {code, medName(code)}, d);
    for (const QString &s : kSuppliers)
        if (!db::exists(QStringLiteral("select 1 from supplier where supname = ?"), {s}, d))
            db::exec(QStringLiteral("insert into supplier (supname, opbal, recpts, paymts, \"return\") values (?, 0, 0, 0, 0)"),
                     {s}, d);
    int id = db::scalar(QStringLiteral("select coalesce(max(cusid), 0) from customer"), {}, d).toInt();
    for (const Customer &c : kCustomers)
        if (!db::exists(QStringLiteral("select 1 from customer where cusname = ?"), {QString::fromLatin1(c.name)}, d))
            db::exec(QStringLiteral("insert into customer (cusname, cusid, custype, opbal, recpts, paymts, \"return\") "
                                    "values (?, ?, ?, 0, 0, 0, 0)"),
                     {QString::fromLatin1(c.name), ++id, QString::fromLatin1(c.type)}, d);
    tx.commit();
}

// ---------------------------------------------------------------- a workstation

class Workstation {
public:
    Workstation(quint32 seed, const QSqlDatabase &d) : m_rng(seed), m_d(d) {}

    Tally tally;

    void randomDocument()
    {
        // Weights: sales most often, then bills and returns, changes and deletions less.
        static const int weights[] = {10, 4, 3, 25, 6, 5, 10, 4, 6, 3, 5, 5, 5, 2, 2};
        int total = 0;
        for (int w : weights)
            total += w;
        int pick = between(0, total - 1);
        int which = 0;
        while (pick >= weights[which])
            pick -= weights[which++];
        switch (which) {
        case 0: newBill(); break;
        case 1: updateBill(); break;
        case 2: removeBill(); break;
        case 3: newSale(); break;
        case 4: updateSale(); break;
        case 5: removeSale(); break;
        case 6: newSalesReturn(); break;
        case 7: removeSalesReturn(); break;
        case 8: newPurchaseReturn(); break;
        case 9: removePurchaseReturn(); break;
        case 10: newReceipt(accounts::ReceiptRule::Voucher); break;
        case 11: newReceipt(accounts::ReceiptRule::MoneyReceipt); break;
        case 12: newPayment(); break;
        case 13: newNumbered(accounts::NumberedBook::bank()); break;
        case 14: newNumbered(accounts::NumberedBook::petty()); break;
        }
    }

    // A receipt against an invoice that still owes (now and then more than it owes).
    void newReceipt(accounts::ReceiptRule rule)
    {
        const QVariant seriesno = randomKey(QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno"));
        if (seriesno.isNull())
            return;
        const auto inv = accounts::findInvoice(seriesno.toString(), m_d);
        if (!inv)
            return;
        const double owed = accounts::invoiceBalance(inv->seriesno, rule, m_d);
        if (owed < 1)
            return;
        accounts::ReceiptEntry e;
        e.logger = QStringLiteral("soak");
        e.date = util::dmy(QDate::currentDate());
        e.cusname = inv->cusname;
        e.custype = inv->custype;
        e.invno = inv->seriesno;
        e.mode = QStringLiteral("Cash");
        e.amount = util::roundTo(chance(10) ? owed + 5 : between(1, int(owed)) + between(0, 99) / 100.0, 2);
        if (rule == accounts::ReceiptRule::MoneyReceipt && chance(30) && e.amount > 2)
            e.discount = 1.25;
        run([&] { return voucher(accounts::saveReceipt(e, rule, m_d)); });
    }

    // A payment against a purchase bill that still owes.
    void newPayment()
    {
        const QVariant billno = randomKey(QStringLiteral("purmain"), QStringLiteral("billno"));
        if (billno.isNull())
            return;
        const auto bill = accounts::findBill(billno.toLongLong(), m_d);
        if (!bill)
            return;
        const double owed = accounts::billBalance(*bill, accounts::paymentsOn(bill->billno, m_d));
        if (owed < 1)
            return;
        accounts::PaymentEntry e;
        e.logger = QStringLiteral("soak");
        e.billno = bill->billno;
        e.date = util::dmy(QDate::currentDate());
        e.supname = bill->supname;
        e.mode = QStringLiteral("Cash");
        e.amount = util::roundTo(chance(10) ? owed + 5 : between(1, int(owed)), 2);
        run([&] { return voucher(accounts::savePayment(e, m_d)); });
    }

    // A bank deposit or a numbered petty expense under the next number.
    void newNumbered(const accounts::NumberedBook &book)
    {
        accounts::NumberedEntry e;
        e.date = util::dmy(QDate::currentDate());
        e.id = QStringLiteral("SOAK");
        e.name = QStringLiteral("SOAK ENTRY");
        e.amount = QString::number(between(10, 5000));
        e.remarks = QStringLiteral("soak");
        run([&] { return voucher(accounts::saveNumbered(book, e, m_d)); });
    }

    void newBill()
    {
        static const purchase::Variant variants[] = {purchase::Variant::excise(), purchase::Variant::wholesaleRate(),
                                                     purchase::Variant::withoutExcise()};
        const purchase::Variant &v = variants[between(0, 2)];
        purchase::Bill b;
        b.header.logger = QStringLiteral("soak");
        b.header.date = QDate::currentDate();
        b.header.supname = kSuppliers[between(0, kSuppliers.size() - 1)];
        // A bill without a purchase type keeps its returns out of the supplier's returned total.
        b.header.purchaseType = chance(10) ? QString() : (chance(50) ? QStringLiteral("Cash") : QStringLiteral("Credit"));
        b.header.refno = QStringLiteral("S") + QString::number(between(1, 999));
        const int n = between(1, 3);
        for (int i = 0; i < n; ++i)
            b.lines << billLine(kMedicines[between(0, kMedicines.size() - 1)], QStringLiteral("b%1").arg(between(1, 3)),
                                between(5, 20) + between(0, 99) / 100.0, between(10, 60), chance(20) ? 2 : 0);
        priceBill(b);
        run([&] {
            const auto r = purchase::saveNew(b, v, m_d);
            return outcome(int(r.status), r.error);
        });
    }

    // An update as the window makes it: the bill shown, changed and stored
    // again. Now and then UPDATE in a window that shows another bill, and a
    // paid bill taken below what was paid: both must be refused.
    void updateBill()
    {
        const QVariant billno = randomKey(QStringLiteral("purmain"), QStringLiteral("billno"));
        if (billno.isNull())
            return;
        const qint64 n = billno.toLongLong();
        if (chance(10)) {
            updateNotLoaded(n);
            return;
        }
        const double paid =
            db::scalar(QStringLiteral("select coalesce(sum(amount), 0) from payments where PurchaseBill = ?"), {n}, m_d)
                .toDouble();
        const bool belowPaid = paid >= 1 && chance(30);
        run([&] {
            // A bill changed elsewhere sends the user back to SHOW: each attempt shows it afresh.
            auto e = shownAndChanged(n);
            if (!e)
                return Outcome::Refused; // gone meanwhile: nothing to change
            if (belowPaid)
                e->bill.header.ntotamt = util::roundTo(paid - 1.5 - between(0, int(paid)), 2);
            const auto r = purchase::update(e->bill, e->fingerprint, e->variant, m_d);
            if (belowPaid && r.status == purchase::SaveResult::Saved)
                return failure(QStringLiteral("bill %1 was updated to a net total below its payments").arg(n));
            return outcome(int(r.status), r.error);
        });
    }

    // UPDATE of bill n in a window that loaded bill m: nothing may change.
    void updateNotLoaded(qint64 n)
    {
        const QVariant other = randomKey(QStringLiteral("purmain"), QStringLiteral("billno"), QStringLiteral("billno"), n);
        if (other.isNull())
            return;
        run([&] {
            auto e = shownAndChanged(other.toLongLong());
            if (!e)
                return Outcome::Refused;
            e->bill.header.billno = n;
            const auto r = purchase::update(e->bill, e->fingerprint, e->variant, m_d);
            if (r.status == purchase::SaveResult::Saved)
                return failure(QStringLiteral("bill %1 was replaced by an update of bill %2").arg(n).arg(other.toLongLong()));
            // The change elsewhere is the refusal looked for; the user shows the bill first.
            return r.status == purchase::SaveResult::ChangedElsewhere ? Outcome::Refused
                                                                     : outcome(int(r.status), r.error);
        });
    }

    struct ShownBill {
        purchase::Bill bill;
        purchase::Variant variant;
        purchase::BillFingerprint fingerprint;
    };
    // Bill n as SHOW loads it, with the changes a user makes to it.
    std::optional<ShownBill> shownAndChanged(qint64 n)
    {
        const QString form =
            db::scalar(QStringLiteral("select billform from purmain where billno = ?"), {n}, m_d).toString();
        ShownBill e;
        e.variant = purchase::Variant::ofForm(form);
        const auto stored = purchase::load(n, e.variant, m_d);
        if (!stored || stored->lines.isEmpty())
            return std::nullopt;
        e.fingerprint = stored->fingerprint;
        purchase::Bill &b = e.bill;
        b.header.billno = n;
        b.header.logger = QStringLiteral("soak");
        b.header.date = QDate::fromString(stored->header.value(QStringLiteral("purdate")).toString(), Qt::ISODate);
        b.header.supname = stored->header.value(QStringLiteral("supname")).toString();
        b.header.purchaseType = stored->header.value(QStringLiteral("PurchaseType")).toString();
        if (chance(10)) // the purchase type changed, or cleared
            b.header.purchaseType = b.header.purchaseType.isNull() ? QStringLiteral("Credit") : QString();
        b.header.refno = stored->header.value(QStringLiteral("refno")).toString();
        for (const QVariantList &l : stored->lines)
            b.lines << purchase::gridLineOf(l);
        purchase::BillLine &l = b.lines[between(0, b.lines.size() - 1)];
        if (chance(25)) {
            // A batch code typed wrong at first and corrected.
            l.set(purchase::ColBatch, QStringLiteral("b%1").arg(between(1, 5)));
        } else {
            l.set(purchase::ColQty, util::plainNumber(qMax(1.0, l.num(purchase::ColQty) + between(-8, 12))));
            l.set(purchase::ColAmount, util::amount(l.num(purchase::ColRate) * l.num(purchase::ColQty)));
        }
        if (chance(20))
            b.lines << billLine(kMedicines[between(0, kMedicines.size() - 1)], QStringLiteral("b%1").arg(between(1, 3)), 7.5,
                                between(10, 40), 0);
        priceBill(b);
        return e;
    }

    void removeBill()
    {
        const QVariant billno = randomKey(QStringLiteral("purmain"), QStringLiteral("billno"));
        if (billno.isNull())
            return;
        run([&] {
            const auto r = purchase::remove(billno.toLongLong(), QStringLiteral("soak"), m_d);
            return removal(r);
        });
    }

    void newSale()
    {
        const Customer &c = kCustomers[between(0, 3)];
        const QString custype = QString::fromLatin1(c.type);
        sales::Invoice inv;
        inv.header.series = QString(QChar('A' + between(0, 2)));
        inv.header.cusname = QString::fromLatin1(c.name);
        inv.header.custype = custype;
        inv.header.address = QStringLiteral("Main Road");
        inv.header.docname = QStringLiteral("DR SOAK");
        inv.header.saltype = chance(50) ? QStringLiteral("Cash") : QStringLiteral("Credit");
        inv.header.date = QDate::currentDate();
        if (chance(20)) {
            inv.header.discount = between(1, 30) / 2.0;
            inv.header.discountRemark = QStringLiteral("regular");
        }
        inv.header.logger = QStringLiteral("soak");
        const int n = between(1, 3);
        for (int i = 0; i < n; ++i) {
            const QString code = kMedicines[between(0, kMedicines.size() - 1)];
            const auto batches = sales::batchesInStock(code, custype, m_d);
            if (batches.isEmpty())
                continue;
            const sales::BatchRow &b = batches[between(0, batches.size() - 1)];
            // Now and then more than the grid showed: another counter may have sold it meanwhile.
            const double qty = between(1, int(b.stock) + 3);
            inv.lines << saleLine(code, b, qty, between(0, 2) * 6);
        }
        if (inv.lines.isEmpty())
            return;
        run([&] {
            const auto r = sales::saveNew(inv, m_d);
            return outcome(int(r.status), r.error);
        });
    }

    void updateSale()
    {
        const QVariant seriesno = randomKey(QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno"));
        if (seriesno.isNull())
            return;
        const auto stored = sales::load(seriesno.toString(), m_d);
        if (!stored || stored->lines.isEmpty())
            return;
        sales::Invoice inv;
        const QVariantMap &h = stored->header;
        inv.header.seriesno = seriesno.toString();
        inv.header.series = h.value(QStringLiteral("series")).toString();
        inv.header.cusname = h.value(QStringLiteral("cusname")).toString();
        inv.header.custype = h.value(QStringLiteral("custype")).toString();
        inv.header.address = h.value(QStringLiteral("address")).toString();
        inv.header.docname = h.value(QStringLiteral("docname")).toString();
        inv.header.saltype = h.value(QStringLiteral("saltype")).toString();
        inv.header.date = QDate::fromString(h.value(QStringLiteral("saledate")).toString(), Qt::ISODate);
        inv.header.discount = h.value(QStringLiteral("discount")).toDouble();
        inv.header.discountRemark = h.value(QStringLiteral("discountRemark")).toString();
        inv.header.logger = QStringLiteral("soak");
        inv.lines = stored->lines;
        sales::InvoiceLine &l = inv.lines[between(0, inv.lines.size() - 1)];
        const double stock = sales::batchStock(l.text(sales::ColCode), l.text(sales::ColBatch), m_d).value_or(0);
        const double qty = between(1, qMax(1, int(l.num(sales::ColQty) + stock) + 2));
        l.set(sales::ColQty, util::whole(qty));
        l.set(sales::ColAmount,
              util::amount(sales::lineAmount(l.num(sales::ColRate), qty, l.num(sales::ColVat))));
        run([&] {
            const auto r = sales::update(inv, m_d);
            return outcome(int(r.status), r.error);
        });
    }

    void removeSale()
    {
        const QVariant seriesno = randomKey(QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno"));
        if (seriesno.isNull())
            return;
        run([&] {
            const auto r = sales::remove(seriesno.toString(), QStringLiteral("soak"), m_d);
            return removal(r);
        });
    }

    void newSalesReturn()
    {
        QString seriesno, custype;
        {
            const QVariantList row = randomRow(QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno, custype"));
            if (row.isEmpty())
                return;
            seriesno = row.at(0).toString();
            custype = row.at(1).toString();
        }
        const auto sold = salesret::invoiceLines(seriesno, custype, m_d);
        salesret::ReturnDoc doc;
        doc.date = QDate::currentDate();
        doc.invoiceText = seriesno;
        doc.custype = custype;
        doc.taxText = chance(30) ? QStringLiteral("1.5") : QStringLiteral("0");
        doc.logger = QStringLiteral("soak");
        for (const salesret::InvoiceLine &s : sold) {
            if (s.returnable < 1 || !chance(60))
                continue;
            // Now and then one more than is left: another counter may have taken it back meanwhile.
            const double rqty = between(1, int(s.returnable) + (chance(10) ? 1 : 0));
            salesret::ReturnLine l;
            l.set(salesret::ColNo, QString::number(doc.lines.size() + 1));
            l.set(salesret::ColInvoice, seriesno);
            l.set(salesret::ColCode, s.medcode);
            l.set(salesret::ColName, s.medname);
            l.set(salesret::ColRate, util::plainNumber(s.rate.toDouble()));
            l.set(salesret::ColSoldQty, util::plainNumber(s.returnable));
            l.set(salesret::ColBatch, s.batch);
            l.set(salesret::ColRetQty, util::plainNumber(rqty));
            l.set(salesret::ColJst, util::plainNumber(s.jst.toDouble()));
            l.set(salesret::ColCst, util::plainNumber(s.cst.toDouble()));
            l.set(salesret::ColVat, util::plainNumber(s.others.toDouble()));
            l.set(salesret::ColAmount, util::amount(salesret::lineAmount(s.rate.toDouble(), rqty, s.others.toDouble())));
            l.soldLine = s.line;
            doc.lines << l;
        }
        if (doc.lines.isEmpty())
            return;
        run([&] {
            const auto r = salesret::saveNew(doc, m_d);
            return outcome(int(r.status), r.error);
        });
    }

    void removeSalesReturn()
    {
        const QVariant retno = randomKey(QStringLiteral("saleretmain"), QStringLiteral("retno"));
        if (retno.isNull())
            return;
        run([&] {
            const auto r = salesret::remove(retno.toLongLong(), QStringLiteral("soak"), QDateTime::currentDateTime(), m_d);
            return removal(r);
        });
    }

    void newPurchaseReturn()
    {
        stock::PurchaseReturn ret;
        {
            const QVariantList row = randomRow(QStringLiteral("purmain"), QStringLiteral("billno"), QStringLiteral("billno, supname"));
            if (row.isEmpty())
                return;
            ret.supname = row.at(1).toString();
            ret.billno = row.at(0).toString();
        }
        ret.logger = QStringLiteral("soak");
        ret.date = util::dmy(QDate::currentDate());
        ret.tax = chance(30) ? QStringLiteral("2.25") : QStringLiteral("0");
        for (const stock::BillLineStock &s : stock::billLines(ret.billno.toLongLong(), m_d)) {
            if (s.stock < 1 || !chance(50))
                continue;
            const double rqty = between(1, int(s.stock) + (chance(10) ? 1 : 0));
            ret.lines.append({s.medcode, s.medname, util::amount(s.rate), util::whole(s.stock), s.batch,
                              util::whole(rqty), util::amount(s.rate * rqty), QStringLiteral("E")});
        }
        if (ret.lines.isEmpty())
            return;
        ret.retno = stock::nextReturnNumber(m_d);
        run([&] {
            const auto r = stock::save(ret, m_d);
            // The window shows the next free number and the user saves again.
            if (r.status == stock::SaveResult::Busy)
                ret.retno = r.retno;
            return outcome(int(r.status), r.error);
        });
    }

    void removePurchaseReturn()
    {
        const QVariant retno = randomKey(QStringLiteral("purchretmain"), QStringLiteral("retno"));
        if (retno.isNull())
            return;
        run([&] {
            const auto r = stock::remove(retno.toLongLong(), QStringLiteral("soak"), m_d);
            return removal(r);
        });
    }

private:
    // What became of one attempt.
    enum class Outcome { Saved, Refused, Busy, Failed };

    // Every core's SaveResult orders its statuses Saved, Busy, Refused,
    // Failed, ChangedElsewhere. Busy is the windows' "Busy! Try again": a
    // number taken meanwhile, or the file held by another workstation past
    // the busy wait (nothing written); the user saves again. ChangedElsewhere
    // is an update of a document another worker changed since it was shown
    // (nothing written): the user shows it again and saves again, each
    // attempt showing it afresh.
    Outcome outcome(int status, const QString &error)
    {
        switch (status) {
        case 0: return Outcome::Saved;
        case 1: return Outcome::Busy;
        case 2: return Outcome::Refused;
        case 4: return Outcome::Busy;
        default: return failure(error);
        }
    }
    // The vouchers' saves order their statuses Saved, Refused, Busy, Failed.
    Outcome voucher(const accounts::SaveResult &r)
    {
        switch (r.status) {
        case accounts::SaveResult::Saved: return Outcome::Saved;
        case accounts::SaveResult::Refused: return Outcome::Refused;
        case accounts::SaveResult::Busy: return Outcome::Busy;
        case accounts::SaveResult::Failed: return failure(r.error);
        }
        return Outcome::Refused;
    }
    // A deletion: removed, Busy (the file held), failed, or refused.
    template <class R>
    Outcome removal(const R &r)
    {
        if (r.status == R::Removed)
            return Outcome::Saved;
        if (r.status == R::Busy)
            return Outcome::Busy;
        if (r.status == R::Failed)
            return failure(r.error);
        return Outcome::Refused;
    }
    // Anything else is a failure worth a line.
    Outcome failure(const QString &error)
    {
        m_lastError = error;
        return Outcome::Failed;
    }

    // Tries a save as a user would: again after "Busy" (up to three times).
    template <typename F>
    void run(F attempt)
    {
        for (int i = 0; i < 4; ++i) {
            Outcome o;
            try {
                o = attempt();
            } catch (const db::DbError &e) {
                // A save's check that read while the file was held.
                o = e.isBusy() ? Outcome::Busy : failure(e.description());
            }
            switch (o) {
            case Outcome::Saved: ++tally.saved; return;
            case Outcome::Refused: ++tally.refused; return;
            case Outcome::Failed:
                ++tally.failed;
                std::cerr << "soak worker: " << m_lastError.toStdString() << std::endl;
                return;
            case Outcome::Busy: ++tally.busy; break;
            }
        }
    }

    purchase::BillLine billLine(const QString &code, const QString &batch, double rate, double qty, double free)
    {
        using namespace purchase;
        BillLine l;
        l.set(ColCode, code);
        l.set(ColName, medName(code));
        l.set(ColRate, util::rate4(rate));
        l.set(ColQty, util::qty1(qty));
        l.set(ColFree, free == 0 ? QString() : util::qty1(free));
        l.set(ColCst, QStringLiteral("0.0"));
        l.set(ColJst, QStringLiteral("0.00"));
        l.set(ColVat, QStringLiteral("5.0"));
        l.set(ColAmount, util::amount(rate * qty));
        l.set(ColMrp, util::amount(rate * 1.3));
        l.set(ColExcise, QStringLiteral("0.00"));
        l.set(ColDiscount, QStringLiteral("0.00"));
        l.set(ColVatAmt, util::amount(5 * rate / 100 * qty));
        l.set(ColFreeVatAmt, util::amount(5 * rate / 100 * free));
        l.set(ColBatch, batch);
        l.set(ColExpiry, QStringLiteral("12/2035"));
        return l;
    }

    // The footer as the window works it out, with a net total that has paise
    // (so that the windows that round it to the rupee do).
    void priceBill(purchase::Bill &b)
    {
        const auto t = purchase::footerTotals(b.lines);
        b.header.totamt = t.total;
        b.header.vatamount = t.vat;
        b.header.discount = chance(20) ? 1.5 : 0;
        b.header.ntotamt = util::roundTo(t.total + t.vat - b.header.discount + between(0, 99) / 100.0, 2);
    }

    sales::InvoiceLine saleLine(const QString &code, const sales::BatchRow &b, double qty, double vat)
    {
        using namespace sales;
        InvoiceLine l;
        l.set(ColCode, code);
        l.set(ColName, medName(code));
        l.set(ColBatch, b.batchText);
        l.set(ColRate, util::amount(b.price));
        l.set(ColExpiry, b.expiry);
        l.set(ColCst, util::plainNumber(b.cst));
        l.set(ColVat, util::plainNumber(vat));
        l.set(ColQty, util::whole(qty));
        l.set(ColAmount, util::amount(lineAmount(util::val(util::amount(b.price)), qty, vat)));
        return l;
    }

    // A row of a document table drawn by this workstation's own numbers:
    // a number between the table's smallest and largest key, and the row
    // of the first key from there on (or the first of all, where the rows
    // past it went meanwhile), save the key skipped, when given. Each
    // reading goes by the key's index: drawn with "order by random()",
    // every drawing read the whole table, on the ten-year books 130-210 ms
    // for a save of a few milliseconds. columns' values, or none when the
    // table holds no such row. Its statements are finished before the
    // caller goes on: a statement left open keeps the file's read lock.
    QVariantList randomRow(const QString &table, const QString &key, const QString &columns,
                           std::optional<qint64> skipped = std::nullopt)
    {
        qint64 lo = 0, hi = 0;
        {
            QSqlQuery q = db::exec(QStringLiteral("select (select min(%1) from %2), (select max(%1) from %2)").arg(key, table), {}, m_d);
            if (!q.next() || q.value(0).isNull())
                return {};
            lo = q.value(0).toLongLong();
            hi = q.value(1).toLongLong();
        }
        const qint64 drawn = std::uniform_int_distribution<qint64>(lo, qMax(lo, hi))(m_rng);
        const QString skip = skipped ? QStringLiteral(" and %1 <> %2").arg(key).arg(*skipped) : QString();
        for (const bool fromDrawn : {true, false}) {
            // Nulls last, said outright: a server is otherwise asked for them
            // first, as the file sorts them, which the key's index does not
            // give (it sorted every row from the drawn one on).
            QSqlQuery q = db::exec(QStringLiteral("select %1 from %2 where %3 is not null%4%5 order by %3 nulls last limit 1")
                                       .arg(columns, table, key, skip, fromDrawn ? QStringLiteral(" and %1 >= ?").arg(key) : QString()),
                                   fromDrawn ? QVariantList{drawn} : QVariantList{}, m_d);
            if (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                return row;
            }
        }
        return {};
    }

    // The key (or the column named) of a row drawn as randomRow draws it; null when none.
    QVariant randomKey(const QString &table, const QString &key, const QString &column = QString(),
                       std::optional<qint64> skipped = std::nullopt)
    {
        const QVariantList row = randomRow(table, key, column.isEmpty() ? key : column, skipped);
        return row.isEmpty() ? QVariant() : row.at(0);
    }

    int between(int lo, int hi) { return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(int percent) { return between(1, 100) <= percent; }

    std::mt19937 m_rng;
    QSqlDatabase m_d;
    QString m_lastError;
};

// ---------------------------------------------------------------- the worker process

void printTally(const Tally &t)
{
    std::cout << "tally " << t.saved << ' ' << t.refused << ' ' << t.busy << ' ' << t.failed << std::endl;
}

// A kill-phase worker's marks on its standard output, written at once (no
// buffer a kill could lose): a write transaction has changed its first row of
// the database, it is held there (or in its commit) for an aimed kill, its
// commit has begun, it has ended. On a server the worker names its session
// first, so that the coordinator can wait for the server to end it after the
// kill.
namespace marks {

const char kBegun[] = "write begun";
const char kHeld[] = "write held";
const char kCommit[] = "commit begun";
const char kEnded[] = "write ended";
const char kSession[] = "session ";

// Where the next write of any worker is to be held for the kill: at its
// first changed row, at the start of its commit (SQLite's commit hook; on a
// server, the COMMIT about to leave) or at the commit's last step (the
// database file written and synced, its journal about to go; on a server,
// the server's reply that it has committed).
enum Aim : int { NoAim = 0, AtFirstRow = 1, AtCommitStart = 2, AtCommitEnd = 3 };

// The aim, shared by the coordinator and its workers through a mapped file.
// The first worker to reach the point aimed at takes it (back to NoAim).
int *aim = nullptr;

bool inWrite = false;
bool inCommit = false;

void say(const std::string &mark)
{
    const std::string line = mark + '\n';
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
        return;
}

// Held here when the aim is this point: said, and the kill comes in a
// moment; should it not, the write goes on.
void holdIfAimed(Aim at)
{
    int armed = at;
    if (!aim || !__atomic_compare_exchange_n(aim, &armed, NoAim, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return;
    say(kHeld);
    for (int i = 0; i < 1000; ++i)
        ::usleep(10000);
}

// A write has changed a row: the first time, said and, when aimed, held.
void changed()
{
    if (inWrite)
        return;
    inWrite = true;
    say(kBegun);
    holdIfAimed(AtFirstRow);
}

// A write's commit begins.
void commitBegun()
{
    if (!inWrite || inCommit)
        return;
    inCommit = true;
    say(kCommit);
    holdIfAimed(AtCommitStart);
}

// The commit's last step, about to be taken.
void commitEnding()
{
    if (inCommit)
        holdIfAimed(AtCommitEnd);
}

void ended()
{
    if (!inWrite)
        return;
    inWrite = inCommit = false;
    say(kEnded);
}

// ---- a SQLite file: its update, commit and rollback hooks, the start of
// its statements, and the file system under it

void rowChanged(void *, int, const char *database, const char *, sqlite3_int64)
{
    // The connection's own scratch tables are no write to the file.
    if (std::strcmp(database, "main") == 0)
        changed();
}

int committing(void *)
{
    commitBegun();
    return 0;
}

void rolledBack(void *) { ended(); }

// A ROLLBACK after a COMMIT that could not get the file ends the write
// before its journal is played back and deleted: that deletion is no commit's.
int statementStarts(unsigned, void *, void *, void *sql)
{
    if (::strcasecmp(static_cast<const char *>(sql), "ROLLBACK") == 0)
        ended();
    return 0;
}

// The file system as SQLite sees it, with its deletion watched: in rollback
// mode a commit ends by deleting the journal, once the database file holds
// the transaction; until then the journal is hot and a kill leaves the
// transaction to be rolled back by the next connection that opens the file.
sqlite3_vfs *fileSystem = nullptr;
sqlite3_vfs watchedFileSystem;

int deleteFile(sqlite3_vfs *, const char *name, int syncDir)
{
    static const char kJournal[] = "-journal";
    const size_t length = name ? std::strlen(name) : 0;
    const bool journal = length >= sizeof kJournal - 1 && std::strcmp(name + length - (sizeof kJournal - 1), kJournal) == 0;
    if (journal)
        commitEnding();
    const int rc = fileSystem->xDelete(fileSystem, name, syncDir);
    if (journal && inCommit)
        ended();
    return rc;
}

// Makes the watched file system SQLite's default, for the connection about to open.
bool watchFileSystem()
{
    fileSystem = sqlite3_vfs_find(nullptr);
    if (!fileSystem)
        return false;
    watchedFileSystem = *fileSystem;
    watchedFileSystem.zName = "soak-watched";
    watchedFileSystem.pNext = nullptr;
    watchedFileSystem.xDelete = deleteFile;
    return sqlite3_vfs_register(&watchedFileSystem, 1) == SQLITE_OK;
}

bool watchFile(const QSqlDatabase &d)
{
    const QVariant h = d.driver()->handle();
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!handle)
        return false;
    sqlite3_update_hook(handle, rowChanged, nullptr);
    sqlite3_commit_hook(handle, committing, nullptr);
    sqlite3_rollback_hook(handle, rolledBack, nullptr);
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, statementStarts, nullptr);
    // The connection opened on the watched file system, which sees the journal go.
    sqlite3_vfs *opened = nullptr;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &opened) == SQLITE_OK
           && opened == &watchedFileSystem;
}

// ---- a server: the connection's own exchange with it
//
// libpq's trace of the protocol, read line by line as libpq writes it: the
// server's reply that a statement of a write transaction has changed rows
// (it is uncommitted until the COMMIT), the COMMIT about to leave for the
// server (the commit begins), the server's reply that it has committed (the
// commit's last step: the transaction is the server's, though the program
// does not know it yet) and the server's readiness after it, or a ROLLBACK
// about to leave (the write is over). The trace is read while libpq takes
// the reply apart, before the statement returns to the program, so an aimed
// worker is held with the rows changed and its transaction open, or with its
// commit done and not yet told. Write transactions are told by the
// program's own write watch; the scratch tables are never written inside one.

bool inWriteTransaction = false;
std::string traced;
// The server's state after the last statement (its ReadyForQuery): 'I' no
// transaction, 'T' in one, 'E' in a failed one.
char serverState = 'I';
// The driver's prepared statements that write a table of the database.
QSet<QString> writingStatements;
// A statement that writes outside a transaction has left.
bool standaloneWrite = false;

// True when the statement writes a table of the database (the scratch
// tables are the connection's own).
bool writes(const QString &sql)
{
    static const QRegularExpression write(QStringLiteral("^\\s*(insert|update|delete)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scratch(
        QStringLiteral("^\\s*(insert\\s+into|update|delete\\s+from)\\s+(\"temp\"|temp|temp1)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch() && !scratch.match(sql).hasMatch();
}

void tracedLine(const std::string &text)
{
    // B <length> CommandComplete "UPDATE 2"      the server's reply to a statement
    // B <length> ReadyForQuery I                  the server waits for the next
    // F <length> Query "EXECUTE qpsqlpstmt_4 (..)" the program's statement (the
    //                                              driver prepares with PREPARE ... AS)
    static const QRegularExpression rows(
        QStringLiteral("(?:^|\\t)B\\t\\d+\\tCommandComplete\\t \"(?:INSERT \\d+ |UPDATE |DELETE )(\\d+)\""));
    static const QRegularExpression ready(QStringLiteral("(?:^|\\t)B\\t\\d+\\tReadyForQuery\\t ([ITE])"));
    static const QRegularExpression query(QStringLiteral("(?:^|\\t)F\\t\\d+\\tQuery\\t \"(.*)\"$"));
    static const QRegularExpression committed(QStringLiteral("(?:^|\\t)B\\t\\d+\\tCommandComplete\\t \"COMMIT\""));
    static const QRegularExpression prepare(QStringLiteral("^PREPARE (\\w+) AS (.*)$"));
    static const QRegularExpression execute(QStringLiteral("^EXECUTE (\\w+)"));
    static const QRegularExpression deallocate(QStringLiteral("^DEALLOCATE (\\w+)$"));
    if (text.find("\tCommandComplete\t") == std::string::npos && text.find("\tQuery\t") == std::string::npos
        && text.find("\tReadyForQuery\t") == std::string::npos)
        return;
    const QString line = QString::fromUtf8(text);
    if (const auto m = rows.match(line); m.hasMatch()) {
        if (inWriteTransaction && serverState == 'T' && m.captured(1).toLongLong() > 0)
            changed();
    } else if (committed.match(line).hasMatch()) {
        commitEnding();
    } else if (const auto r = ready.match(line); r.hasMatch()) {
        serverState = r.captured(1).at(0).toLatin1();
        if (standaloneWrite || inCommit) {
            standaloneWrite = false;
            ended();
        }
    } else if (const auto q = query.match(line); q.hasMatch()) {
        const QString sql = q.captured(1);
        if (sql == QLatin1String("COMMIT")) {
            commitBegun();
        } else if (sql == QLatin1String("ROLLBACK")) {
            ended();
        } else if (const auto p = prepare.match(sql); p.hasMatch()) {
            if (writes(p.captured(2)))
                writingStatements.insert(p.captured(1));
        } else if (const auto x = deallocate.match(sql); x.hasMatch()) {
            writingStatements.remove(x.captured(1));
        } else if (serverState == 'I') {
            // A write outside a transaction (a save's write after its COMMIT
            // included) is one of its own on the server, committed before the
            // reply comes: it is marked (and held) just before it leaves.
            // Killed there it never runs, as SQLite rolls back such a
            // statement killed in its hook.
            const auto e = execute.match(sql);
            if (e.hasMatch() ? writingStatements.contains(e.captured(1)) : writes(sql)) {
                standaloneWrite = true;
                changed();
            }
        }
    }
}

ssize_t traceWritten(void *, const char *buffer, size_t size)
{
    traced.append(buffer, size);
    for (size_t nl = traced.find('\n'); nl != std::string::npos; nl = traced.find('\n')) {
        const std::string line = traced.substr(0, nl);
        traced.erase(0, nl + 1);
        tracedLine(line);
    }
    return ssize_t(size);
}

bool watchServer(const QSqlDatabase &d)
{
    const QVariant h = d.driver()->handle();
    // PGconn is libpq's name for struct pg_conn, the type the driver declares.
    if (!h.isValid() || std::strcmp(h.typeName(), "pg_conn*") != 0)
        return false;
    void *connection = *static_cast<void *const *>(h.constData());
    // The libpq the driver has loaded: the soak links nothing of its own.
    void *libpq = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !libpq)
        return false;
    using Trace = void (*)(void *, FILE *);
    using TraceFlags = void (*)(void *, int);
    const auto trace = reinterpret_cast<Trace>(::dlsym(libpq, "PQtrace"));
    const auto traceFlags = reinterpret_cast<TraceFlags>(::dlsym(libpq, "PQsetTraceFlags"));
    if (!trace)
        return false;
    cookie_io_functions_t io{};
    io.write = traceWritten;
    FILE *stream = ::fopencookie(nullptr, "w", io);
    if (!stream)
        return false;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    trace(connection, stream);
    if (traceFlags)
        traceFlags(connection, 1 /* PQTRACE_SUPPRESS_TIMESTAMPS */);
    db::setWriteWatch({[] { inWriteTransaction = true; },
                       [] {
                           inWriteTransaction = false;
                           ended();
                       }});
    return true;
}

// The aim file mapped; nullptr when it cannot be.
int *mapAim(QFile &file)
{
    if (!file.open(QIODevice::ReadWrite))
        return nullptr;
    if (file.size() < qint64(sizeof(int)) && (file.write(QByteArray(sizeof(int), '\0')) != sizeof(int) || !file.flush()))
        return nullptr;
    return reinterpret_cast<int *>(file.map(0, sizeof(int)));
}

// Maps the aim and watches the connection's writes; false when either
// cannot be done.
bool watch(const QSqlDatabase &d, const QString &aimFile)
{
    static QFile file;
    file.setFileName(aimFile);
    aim = mapAim(file);
    return aim && (db::isPostgres(d) ? watchServer(d) : watchFile(d));
}

} // namespace marks

int workerMain(const Options &o)
{
    // A file's commits are watched from the file system SQLite opens it on.
    const bool watchFiles = !o.aimFile.isEmpty() && !db::isServerSetting(o.db);
    if (watchFiles && !marks::watchFileSystem()) {
        std::cerr << "soak worker: the kill test cannot watch the file system under SQLite" << std::endl;
        return 2;
    }
    const QSqlDatabase d = db::openConnection(QStringLiteral("soak"), o.db);
    if (!o.aimFile.isEmpty()) {
        if (!marks::watch(d, o.aimFile)) {
            std::cerr << "soak worker: the kill test cannot watch the connection's writes or map its aim file"
                      << std::endl;
            return 2;
        }
        if (db::isPostgres(d))
            marks::say(marks::kSession + db::scalar(QStringLiteral("select pg_backend_pid()"), {}, d).toString().toStdString());
    }
    Workstation w(o.seed, d);
    QElapsedTimer t;
    t.start();
    const pid_t parent = getppid();
    // Until the time is up, or the run that started this worker is gone.
    while (t.elapsed() < qint64(o.seconds) * 1000 && getppid() == parent) {
        try {
            w.randomDocument();
        } catch (const db::DbError &e) {
            // A look-up outside a save kept waiting by a busy file: the user looks again.
            if (e.isBusy())
                ++w.tally.busy;
            else {
                ++w.tally.failed;
                std::cerr << "soak worker: " << e.description().toStdString() << std::endl;
            }
        }
        if (!o.aimFile.isEmpty())
            printTally(w.tally);
    }
    printTally(w.tally);
    return 0;
}

// ---------------------------------------------------------------- the coordinator

QProcess *startWorker(const Options &o, quint32 seed, int seconds, const QString &aimFile = QString())
{
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {QStringLiteral("--worker"), QStringLiteral("--db"), o.db, QStringLiteral("--seconds"),
                        QString::number(seconds), QStringLiteral("--seed"), QString::number(seed)};
    if (!aimFile.isEmpty())
        args << QStringLiteral("--announce") << aimFile;
    p->start(QCoreApplication::applicationFilePath(), args);
    return p;
}

// A worker's figures line ("tally saved refused busy failed").
bool parseTally(const QString &line, Tally &out)
{
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() != 5 || f[0] != QLatin1String("tally"))
        return false;
    out = {f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong(), f[4].toLongLong()};
    return true;
}

bool readTally(QProcess *p, Tally &into)
{
    const QStringList lines = QString::fromLocal8Bit(p->readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        Tally t;
        if (parseTally(line, t)) {
            into.add(t);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- the kill phase

// A worker of the kill phase, its marks and figures read as they come.
struct KillWorker {
    std::unique_ptr<QProcess> process;
    QByteArray pending;    // output not yet a whole line
    bool inWrite = false;  // between "write begun" and "write ended"
    bool inCommit = false; // between "commit begun" and "write ended"
    bool held = false;     // held inside a write for an aimed kill
    Tally tally;           // its figures so far
    qint64 session = 0;    // its session on the server, 0 on a file

    void read()
    {
        pending += process->readAllStandardOutput();
        for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line == marks::kBegun)
                inWrite = true;
            else if (line == marks::kHeld)
                held = true;
            else if (line == marks::kCommit)
                inCommit = true;
            else if (line == marks::kEnded)
                inWrite = inCommit = held = false;
            else if (line.startsWith(marks::kSession))
                session = line.mid(int(std::strlen(marks::kSession))).toLongLong();
            else
                parseTally(QString::fromLatin1(line), tally);
        }
    }
};

struct KillResult {
    int kills = 0, aimed = 0, lost = 0;
    // Where the kills found their workers, by the last marks each left.
    int atFirstRow = 0, inCommit = 0, elsewhereInWrite = 0, outside = 0;
    int heldAtCommitStart = 0, heldAtCommitEnd = 0; // of those in commit, held there for the kill
    int sessionsLeft = 0; // sessions of killed workers the server had not ended before the check
    Tally tally;

    int inside() const { return atFirstRow + inCommit + elsewhereInWrite; }

    // A kill, aimed at that point, that found the worker as its marks say.
    void count(const KillWorker &w, marks::Aim aimedAt)
    {
        if (w.inCommit) {
            ++inCommit;
            if (w.held)
                ++(aimedAt == marks::AtCommitEnd ? heldAtCommitEnd : heldAtCommitStart);
        } else if (w.held) {
            ++atFirstRow;
        } else if (w.inWrite) {
            ++elsewhereInWrite;
        } else {
            ++outside;
        }
    }
};

// The server ends a killed worker's session, rolling back its open
// transaction, once it notices the closed connection (a session waiting for
// the write lock notices when the wait ends). Waits up to ms for every one
// of them to be gone; returns how many are left.
int waitForSessionsToEnd(const QSqlDatabase &d, const QList<qint64> &sessions, int ms)
{
    if (sessions.isEmpty())
        return 0;
    QStringList pids;
    for (qint64 pid : sessions)
        pids << QString::number(pid);
    const QString sql = QStringLiteral("select count(*) from pg_stat_activity where pid in (%1)").arg(pids.join(QLatin1Char(',')));
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int left = db::scalar(sql, {}, d).toInt();
        if (left == 0 || t.elapsed() >= ms)
            return left;
        QThread::msleep(20);
    }
}

// Reads every worker's output until done() holds or ms have passed.
bool pumpUntil(std::vector<KillWorker> &workers, const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        QCoreApplication::processEvents();
        for (KillWorker &w : workers)
            w.read();
        if (done())
            return true;
        if (t.elapsed() >= ms)
            return false;
        QThread::msleep(1);
    }
}

// Of every four kills one is aimed at a write's first changed row, one at a
// commit (at its start and at its last step by turns), and two come at a
// random moment.
marks::Aim aimOfKill(int k)
{
    switch (k % 4) {
    case 0: return marks::AtFirstRow;
    case 2: return (k / 4) % 2 == 0 ? marks::AtCommitStart : marks::AtCommitEnd;
    default: return marks::NoAim;
    }
}

// An unaimed kill comes at a moment drawn evenly from the next half second,
// at a worker drawn at random. A worker does a document in some 50 ms, so the
// moments fall over the whole of its run (its start, its look-ups, its waits
// for the database, its writes and their commits) as the run spends its
// time, not only just after the previous kill, when a new worker is starting.
constexpr int kUnaimedSpreadMs = 500;

KillResult killPhase(const Options &o, std::mt19937 &rng, const QString &aimFile, const QSqlDatabase &d)
{
    KillResult r;
    QList<qint64> killedSessions;
    QFile aimed(aimFile);
    int *aim = marks::mapAim(aimed);
    if (!aim) {
        std::cerr << "pharma-soak: cannot map " << aimFile.toStdString() << std::endl;
        r.lost = 1;
        return r;
    }
    *aim = 0;
    quint32 next = o.seed * 1000 + 500;
    std::vector<KillWorker> workers(size_t(o.processes));
    for (KillWorker &w : workers)
        w.process.reset(startWorker(o, next++, 3600, aimFile));
    auto heldWorker = [&]() -> KillWorker * {
        for (KillWorker &w : workers)
            if (w.held)
                return &w;
        return nullptr;
    };
    while (r.kills < o.kills) {
        KillWorker *v = nullptr;
        const marks::Aim at = aimOfKill(r.kills);
        if (at != marks::NoAim) {
            // The next write of any worker is held when it reaches the point aimed at.
            __atomic_store_n(aim, int(at), __ATOMIC_SEQ_CST);
            if (!pumpUntil(workers, [&] { return heldWorker() != nullptr; }, 10000)
                && __atomic_exchange_n(aim, 0, __ATOMIC_SEQ_CST) == 0)
                pumpUntil(workers, [&] { return heldWorker() != nullptr; }, 1000); // taken just now
            v = heldWorker();
        } else {
            // A random moment: a worker may be starting, reading, waiting for
            // the database, in the middle of a save or in its commit.
            pumpUntil(workers, [] { return false; }, std::uniform_int_distribution<int>(0, kUnaimedSpreadMs)(rng));
        }
        if (!v)
            v = &workers[size_t(std::uniform_int_distribution<int>(0, o.processes - 1)(rng))];
        const bool running = v->process->state() != QProcess::NotRunning;
        if (!running) {
            ++r.lost; // ended by itself: it should run until it is killed
        } else {
            v->process->kill(); // SIGKILL
            v->process->waitForFinished(-1);
            ++r.kills;
            r.aimed += at != marks::NoAim ? 1 : 0;
        }
        v->read();
        // Its last marks tell where the kill found it.
        if (running)
            r.count(*v, at);
        if (v->session)
            killedSessions << v->session;
        r.tally.add(v->tally);
        *v = KillWorker();
        v->process.reset(startWorker(o, next++, 3600, aimFile));
    }
    for (KillWorker &w : workers) {
        w.process->kill();
        w.process->waitForFinished(-1);
        w.read();
        if (w.session)
            killedSessions << w.session;
        r.tally.add(w.tally);
    }
    aimed.remove();
    r.sessionsLeft = waitForSessionsToEnd(d, killedSessions, 30000);
    return r;
}

// The soak and the kill test on the database o.db names, which exists.
int soakAndKill(const Options &o, const QString &aimFile)
{
    const QSqlDatabase d = db::openConnection(QStringLiteral("coordinator"), o.db);
    addMasters(d);
    {
        // A few bills to sell from before the counters open.
        Workstation w(o.seed, d);
        for (int i = 0; i < 6; ++i)
            w.newBill();
    }

    Tally total;
    int lost = 0;
    std::mt19937 rng(o.seed);
    if (o.seconds > 0) {
        QList<QProcess *> workers;
        for (int i = 0; i < o.processes; ++i)
            workers << startWorker(o, o.seed * 1000 + i, o.seconds);
        for (QProcess *p : workers) {
            p->waitForFinished(-1);
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0 || !readTally(p, total))
                ++lost;
            delete p;
        }
    }

    KillResult killed;
    if (o.kills > 0) {
        killed = killPhase(o, rng, aimFile, d);
        lost += killed.lost;
        total.add(killed.tally);
        std::cout << "kill phase: kills " << killed.kills << ", aimed " << killed.aimed << ", inside a write "
                  << killed.inside() << ", documents saved " << killed.tally.saved << ", refusals " << killed.tally.refused
                  << ", busy retries " << killed.tally.busy << ", failures " << killed.tally.failed << std::endl;
        std::cout << "kills: " << killed.atFirstRow << " at first changed row, " << killed.inCommit << " in commit ("
                  << killed.heldAtCommitStart << " held at its start, " << killed.heldAtCommitEnd
                  << " at its last step), " << killed.elsewhereInWrite << " elsewhere in a write, " << killed.outside
                  << " outside a write" << std::endl;
        if (killed.sessionsLeft > 0)
            std::cout << "sessions of killed workers the server had not ended: " << killed.sessionsLeft << std::endl;
    }
    // A kill test whose kills missed the writes has not tested them.
    const bool enoughInside = killed.inside() * 3 >= killed.kills;
    if (!enoughInside)
        std::cout << "fewer than a third of the kills landed inside a write" << std::endl;

    // The books after the last worker is gone (a killed save's journal is
    // rolled back here; on a server, with the killed sessions ended).
    const reports::BooksCheck check = reports::checkBooks(d);
    for (const QString &line : check.disagreements)
        std::cout << "disagreement: " << line.toStdString() << std::endl;
    if (!check.unreadable.isEmpty())
        std::cout << "the books cannot be read: " << check.unreadable.toStdString() << std::endl;
    if (lost > 0)
        std::cout << "workers that ended without their figures: " << lost << std::endl;
    std::cout << "soak: processes " << o.processes << ", seconds " << o.seconds << ", documents saved " << total.saved
              << ", refusals " << total.refused << ", busy retries " << total.busy << ", failures " << total.failed
              << ", kills " << killed.kills << ", inside a write " << killed.inside() << ", documents in the books "
              << check.documents << ", disagreements " << check.disagreements.size() << std::endl;
    return check.ok() && total.failed == 0 && lost == 0 && enoughInside && killed.sessionsLeft == 0 ? 0 : 1;
}

int coordinatorMain(Options o)
{
    QTemporaryDir tmp;
    // A database made for the run on a server; dropped last, after the run's connections.
    std::unique_ptr<ServerDatabase> made;
    // The temporary folder holds the new file, or on a server the kill test's aim file.
    if (o.db.isEmpty() || db::isServerSetting(o.db)) {
        if (!tmp.isValid()) {
            std::cerr << "pharma-soak: no temporary folder" << std::endl;
            return 2;
        }
        tmp.setAutoRemove(!(o.keep && o.db.isEmpty() && o.server.isEmpty()));
    }
    if (o.db.isEmpty() && !o.server.isEmpty()) {
        made = std::make_unique<ServerDatabase>(o.server, o.keep);
        o.db = made->setting();
        createDatabase(o.db);
        if (o.keep)
            std::cout << "database: " << o.db.toStdString() << std::endl;
    } else if (o.db.isEmpty()) {
        o.db = QDir(tmp.path()).filePath(QStringLiteral("pharmadb.db"));
        if (o.keep)
            std::cout << "database: " << o.db.toStdString() << std::endl;
    }
    if (db::isServerSetting(o.db) ? !holdsSystemTables(o.db) : !QFileInfo::exists(o.db))
        createDatabase(o.db);
    const QString aimFile = db::isServerSetting(o.db) ? QDir(tmp.path()).filePath(QStringLiteral("soak.aim"))
                                                       : o.db + QStringLiteral(".aim");
    const int status = soakAndKill(o, aimFile);
    QSqlDatabase::removeDatabase(QStringLiteral("coordinator"));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Every connection to a database file runs on the program's file layer
    // (the kill test's watch of the file system is laid over it).
    db::filelayer::install();
    QCoreApplication app(argc, argv);
    Options o;
    bool usage = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--db"))
            o.db = value();
        else if (a == QLatin1String("--server"))
            o.server = value();
        else if (a == QLatin1String("--server-file")) {
            // The setting in a file (as the test run's throwaway server leaves it).
            QFile f(value());
            if (!f.open(QIODevice::ReadOnly)) {
                std::cerr << "pharma-soak: cannot read " << f.fileName().toStdString() << std::endl;
                return 2;
            }
            o.server = QString::fromUtf8(f.readAll()).trimmed();
            if (o.server.isEmpty()) {
                std::cerr << "pharma-soak: no server setting in " << f.fileName().toStdString() << std::endl;
                return 2;
            }
        }
        else if (a == QLatin1String("--processes"))
            o.processes = qMax(1, value().toInt());
        else if (a == QLatin1String("--seconds"))
            o.seconds = qMax(0, value().toInt());
        else if (a == QLatin1String("--kills"))
            o.kills = qMax(0, value().toInt());
        else if (a == QLatin1String("--seed"))
            o.seed = value().toUInt();
        else if (a == QLatin1String("--keep"))
            o.keep = true;
        else if (a == QLatin1String("--worker"))
            o.worker = true;
        else if (a == QLatin1String("--announce"))
            o.aimFile = value();
        else {
            usage = true;
            break;
        }
    }
    // A server is named by its setting; a run takes one database or one server.
    if (usage || (!o.server.isEmpty() && (!o.db.isEmpty() || !db::isServerSetting(o.server)))) {
        std::cerr << "usage: pharma-soak [--db SETTING | --server SETTING | --server-file FILE] [--processes N]"
                     " [--seconds T] [--kills K] [--seed S] [--keep]"
                  << std::endl;
        return 2;
    }
    try {
        return o.worker ? workerMain(o) : coordinatorMain(o);
    } catch (const db::DbError &e) {
        std::cerr << "pharma-soak: " << e.description().toStdString() << std::endl;
        return 2;
    }
}
