// DELETE of every document deletes only the document the window shows: the
// three purchase bills, the sale invoice, the sales return and the purchase
// return, each shown here (loaded, its fingerprint kept as the window keeps
// it) and then deleted, changed or replaced under its number by another
// workstation (a second connection) before DELETE. Nothing of the database
// may change when DELETE refuses. A number the window shows no document
// under (typed in its box) names the document stored there now: it is
// deleted, or meets its own refusals. UPDATE of the bills and the sale
// replaces only the document shown, by the same rule. A document changed
// elsewhere is "changed elsewhere", which no try again mends; a file held by
// another workstation stays "Busy", which one does.

#include <QtTest>

#include <functional>

#include "data/db.h"
#include "data/textutil.h"
#include "fixture/fixture.h"
#include "fixture/waitprobe.h"
#include "purchase/billcore.h"
#include "purchase/billhelpers.h"
#include "sales/invoicecore.h"
#include "sales/salesreturncore.h"
#include "stock/purchretcore.h"
#include "../sales/returnhelpers.h"
#include "../sales/salehelpers.h"

namespace {

// The outcome of a remove as "Status" or "Status: message".
template <class Result>
QString outcome(const Result &r, const QString &message)
{
    QString status = QStringLiteral("Refused");
    if (r.status == Result::Removed)
        status = QStringLiteral("Removed");
    else if (r.status == Result::NotFound)
        status = QStringLiteral("NotFound");
    else if (r.status == Result::Failed)
        status = QStringLiteral("Failed");
    else if (r.status == Result::Busy)
        status = QStringLiteral("Busy");
    else if (r.status == Result::ChangedElsewhere)
        status = QStringLiteral("ChangedElsewhere");
    return message.isEmpty() ? status : status + QStringLiteral(": ") + message;
}
template <class Result>
QString invoiceOutcome(const Result &r)
{
    switch (r.status) {
    case Result::Removed: return QStringLiteral("Removed");
    case Result::Busy: return QStringLiteral("Busy");
    case Result::ChangedElsewhere: return QStringLiteral("ChangedElsewhere");
    case Result::Failed: return QStringLiteral("Failed: ") + r.error;
    case Result::Refused: break;
    }
    return QStringLiteral("Refused: ") + r.refusal.text;
}
// The outcome of an update as "Status" or "Refused: message".
template <class Result>
QString updateOutcome(const Result &r)
{
    switch (r.status) {
    case Result::Saved: return QStringLiteral("Saved");
    case Result::Busy: return QStringLiteral("Busy");
    case Result::ChangedElsewhere: return QStringLiteral("ChangedElsewhere");
    case Result::Failed: return QStringLiteral("Failed: ") + r.error;
    case Result::Refused: break;
    }
    return QStringLiteral("Refused: ") + r.refusal.text;
}

const QString kOther = QStringLiteral("workstation2");

// One kind of document: how it is stored and shown here, how another
// workstation deletes, replaces or changes it, and this window's DELETE.
struct Kind {
    std::function<void(fixture::TempDatabase &)> masters;
    std::function<doccore::Fingerprint()> storeAndShow; // the document number 1 (the sale: A1), shown
    std::function<void(const QSqlDatabase &)> deleteElsewhere;
    std::function<void(const QSqlDatabase &)> storeElsewhere; // a new document of another party, which takes number 1
    std::function<void(const QSqlDatabase &)> changeElsewhere; // the same document, other lines and totals
    std::function<QString(const doccore::Fingerprint &)> deleteShown;
    // The window's own writes of document number 1, each handing back what
    // it stored (unset where the window has no such write): a save of a new
    // document, and an update of the one shown.
    std::function<doccore::Fingerprint()> saveHere;
    std::function<doccore::Fingerprint(const doccore::Fingerprint &)> updateHere;
    // This window's UPDATE of the document shown (unset where it has none),
    // with other lines and totals: its outcome.
    std::function<QString(const doccore::Fingerprint &)> updateShown;
    // Rows of another document that refer to number 1, and the refusal of
    // its DELETE they give.
    QList<QPair<QString, QString>> referredBy;
};

// ---------------------------------------------------------------- purchase bills

Kind billKind(const purchase::Variant &variant)
{
    Kind k;
    k.masters = [](fixture::TempDatabase &db) {
        db.addSupplier(QStringLiteral("BETA DRUGS"));
        db.addSupplier(QStringLiteral("ALPHA PHARMA"));
        db.addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
        db.addProduct(QStringLiteral("A1"), QStringLiteral("AMOXYCILLIN"));
    };
    k.storeAndShow = [variant] {
        purchase::Bill b = billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1")}, 100);
        const purchase::SaveResult s = purchase::saveNew(b, variant);
        if (s.status != purchase::SaveResult::Saved || s.billno != 1)
            return doccore::Fingerprint();
        const auto shown = purchase::load(1, variant);
        return shown ? shown->fingerprint : doccore::Fingerprint();
    };
    k.deleteElsewhere = [](const QSqlDatabase &d) {
        QCOMPARE(purchase::remove(1, QStringLiteral("elsewhere"), d).status, purchase::RemoveResult::Removed);
    };
    k.storeElsewhere = [variant](const QSqlDatabase &d) {
        purchase::Bill b =
            billtest::bill(QStringLiteral("ALPHA PHARMA"), {billtest::line(QStringLiteral("AMOXYCILLIN"), "a7", 7, 10)}, 70);
        const purchase::SaveResult s = purchase::saveNew(b, variant, d);
        QCOMPARE(s.status, purchase::SaveResult::Saved);
        QCOMPARE(s.billno, qint64(1));
    };
    k.changeElsewhere = [variant](const QSqlDatabase &d) {
        purchase::Bill b =
            billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1", 10, 12)}, 120);
        b.header.billno = 1;
        const purchase::SaveResult s = purchase::update(b, purchase::storedFingerprint(1, variant, d), variant, d);
        QCOMPARE(s.status, purchase::SaveResult::Saved);
    };
    k.deleteShown = [variant](const doccore::Fingerprint &shown) {
        const purchase::RemoveResult r = purchase::remove(1, shown, QStringLiteral("clerk"), variant);
        return outcome(r, r.refusal.text);
    };
    k.saveHere = [variant] {
        purchase::Bill b = billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1")}, 100);
        const purchase::SaveResult s = purchase::saveNew(b, variant);
        return s.status == purchase::SaveResult::Saved && s.billno == 1 ? s.fingerprint : doccore::Fingerprint();
    };
    k.updateHere = [variant](const doccore::Fingerprint &shown) {
        purchase::Bill b =
            billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1", 9, 11)}, 99);
        b.header.billno = 1;
        const purchase::SaveResult s = purchase::update(b, shown, variant);
        return s.status == purchase::SaveResult::Saved ? s.fingerprint : doccore::Fingerprint();
    };
    k.updateShown = [variant](const doccore::Fingerprint &shown) {
        purchase::Bill b =
            billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1", 9, 11)}, 99);
        b.header.billno = 1;
        return updateOutcome(purchase::update(b, shown, variant));
    };
    k.referredBy = {
        {QStringLiteral("insert into salegrid (invno, sinvno, medcode, batch, qty) "
                        "select 9, 'A9', medcode, batch || ',1', 2 from purgrid where billno = 1"),
         QStringLiteral("Refused: Sales Exits, cannot Delete the Purchase Details")},
        {QStringLiteral("insert into purchretmain (retno, supname, billno) values (4, 'BETA DRUGS', 1)"),
         QStringLiteral("Refused: Purchase Return Exits, cannot Delete the Purchase Details")},
        {QStringLiteral("insert into payments (voucherno, PurchaseBill, supname, amount) values (3, 1, 'BETA DRUGS', 5)"),
         QStringLiteral("Refused: Payment Exits, cannot Delete the Purchase Details")},
    };
    return k;
}

// ---------------------------------------------------------------- sale invoice

const QString kCustomer = QStringLiteral("RAVI KUMAR (O) 1");

Kind saleKind()
{
    Kind k;
    k.masters = [](fixture::TempDatabase &db) {
        db.addCustomer(kCustomer, 1, QStringLiteral("Others"));
        db.addProduct(QStringLiteral("P1"), QStringLiteral("PARACETAMOL"));
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 50, "09/2031");
    };
    k.storeAndShow = [] {
        sales::Invoice inv = saletest::invoice("A", kCustomer, {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 5)});
        const sales::SaveResult s = sales::saveNew(inv);
        if (s.status != sales::SaveResult::Saved || s.seriesno != QLatin1String("A1"))
            return doccore::Fingerprint();
        const auto shown = sales::load(QStringLiteral("A1"));
        return shown ? shown->fingerprint : doccore::Fingerprint();
    };
    k.deleteElsewhere = [](const QSqlDatabase &d) {
        QCOMPARE(sales::remove(QStringLiteral("A1"), QStringLiteral("elsewhere"), d).status, sales::RemoveResult::Removed);
    };
    k.changeElsewhere = [](const QSqlDatabase &d) {
        sales::Invoice inv = saletest::invoice("A", kCustomer, {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 8)});
        inv.header.seriesno = QStringLiteral("A1");
        QCOMPARE(sales::update(inv, d).status, sales::SaveResult::Saved);
    };
    k.deleteShown = [](const doccore::Fingerprint &shown) {
        return invoiceOutcome(sales::remove(QStringLiteral("A1"), shown, QStringLiteral("clerk")));
    };
    k.updateHere = [](const doccore::Fingerprint &shown) {
        sales::Invoice inv = saletest::invoice("A", kCustomer, {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 6)});
        inv.header.seriesno = QStringLiteral("A1");
        const sales::SaveResult s = sales::update(inv, shown);
        return s.status == sales::SaveResult::Saved ? s.fingerprint : doccore::Fingerprint();
    };
    k.updateShown = [](const doccore::Fingerprint &shown) {
        sales::Invoice inv = saletest::invoice("A", kCustomer, {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 6)});
        inv.header.seriesno = QStringLiteral("A1");
        return updateOutcome(sales::update(inv, shown));
    };
    k.referredBy = {
        {QStringLiteral("insert into saleretgrid (retno, billno, medcode, rqty) values (5, 'A1', 'P1', 1)"),
         QStringLiteral("Refused: Sales Return Exits for the Selected Slip. Cannot Delete")},
        {QStringLiteral("insert into receipt (voucherno, invno, amount) values (2, 'A1', 5)"),
         QStringLiteral("Refused: Receipt Exits for the Selected Slip. Cannot Delete")},
        {QStringLiteral("update salemain set tran_denied = 'yes' where seriesno = 'A1'"),
         QStringLiteral("Refused: Can not delete the saleslip as medicine bill already made in HMS")},
    };
    return k;
}

// ---------------------------------------------------------------- sales return

salesret::ReturnDoc returnOf(const salesret::ReturnLine &line)
{
    salesret::ReturnDoc d;
    d.date = QDate(2026, 3, 9);
    d.invoiceText = line.text(salesret::ColInvoice);
    d.custype = QStringLiteral("Out-Patient");
    d.taxText = QStringLiteral("0");
    d.lines = {line};
    d.logger = QStringLiteral("clerk");
    return d;
}

Kind salesReturnKind()
{
    Kind k;
    k.masters = [](fixture::TempDatabase &db) { rettest::shop(db); };
    k.storeAndShow = [] {
        const salesret::SaveResult s =
            salesret::saveNew(returnOf(rettest::line("A12", "P1", "PARACETAMOL", 12, 5, "b1,7", 2)));
        if (s.status != salesret::SaveResult::Saved || s.retno != 1)
            return doccore::Fingerprint();
        QString error;
        const auto shown = salesret::load(QStringLiteral("1"), &error);
        return shown ? shown->fingerprint : doccore::Fingerprint();
    };
    k.deleteElsewhere = [](const QSqlDatabase &d) {
        QCOMPARE(salesret::remove(1, QStringLiteral("elsewhere"), QDateTime::currentDateTime(), d).status,
                 salesret::RemoveResult::Removed);
    };
    k.storeElsewhere = [](const QSqlDatabase &d) {
        const salesret::SaveResult s =
            salesret::saveNew(returnOf(rettest::line("A13", "P1", "PARACETAMOL", 12, 3, "b1,7", 1)), d);
        QCOMPARE(s.status, salesret::SaveResult::Saved);
        QCOMPARE(s.retno, qint64(1));
    };
    k.deleteShown = [](const doccore::Fingerprint &shown) {
        const salesret::RemoveResult r = salesret::remove(1, shown, QStringLiteral("clerk"));
        return outcome(r, r.error);
    };
    return k;
}

// ---------------------------------------------------------------- purchase return

stock::PurchaseReturn purchaseReturn(const QString &supname, qint64 billno, const QString &code, const QString &batch,
                                     const QString &rqty, const QSqlDatabase &d)
{
    stock::ReturnLine l;
    l.medcode = code;
    l.medname = code + QStringLiteral("NAME");
    l.prate = QStringLiteral("10.00");
    l.pqty = QStringLiteral("20");
    l.batch = batch;
    l.rqty = rqty;
    l.amount = util::amount(10 * util::val(rqty));
    l.reason = QStringLiteral("S");
    stock::PurchaseReturn r;
    r.retno = stock::nextReturnNumber(d);
    r.logger = QStringLiteral("clerk");
    r.date = QStringLiteral("14/03/2025");
    r.supname = supname;
    r.billno = QString::number(billno);
    r.total = l.amount;
    r.lines = {l};
    return r;
}

void purchaseBill(qint64 billno, const QString &supname, const QString &code, const QString &batch)
{
    db::exec(QStringLiteral("insert into purmain (billno, supname, PurchaseType, purdate, mtd) "
                            "values (?, ?, 'Cash', '2024-04-05', 20240405)"),
             {billno, supname});
    db::exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch, rate, qty, \"free\", issues, "
                            "\"return\", expiry, etd, mtd) values (?, ?, ?, ?, 10, 20, 0, 0, 0, '03/2030', 20300301, 20240405)"),
             {billno, code, code + QStringLiteral("NAME"), batch});
}

Kind purchaseReturnKind()
{
    Kind k;
    k.masters = [](fixture::TempDatabase &db) {
        db.addSupplier(QStringLiteral("BETA DRUGS"));
        db.addSupplier(QStringLiteral("ALPHA PHARMA"));
        purchaseBill(17, QStringLiteral("BETA DRUGS"), QStringLiteral("P1"), QStringLiteral("b1"));
        purchaseBill(18, QStringLiteral("ALPHA PHARMA"), QStringLiteral("A1"), QStringLiteral("a7"));
    };
    k.storeAndShow = [] {
        const stock::SaveResult s = stock::save(purchaseReturn("BETA DRUGS", 17, "P1", "b1", "5", db::conn()));
        if (s.status != stock::SaveResult::Saved || s.retno != 1)
            return doccore::Fingerprint();
        const auto shown = stock::load(1);
        return shown ? shown->fingerprint : doccore::Fingerprint();
    };
    k.deleteElsewhere = [](const QSqlDatabase &d) {
        QCOMPARE(stock::remove(1, QStringLiteral("elsewhere"), d).status, stock::RemoveResult::Removed);
    };
    k.storeElsewhere = [](const QSqlDatabase &d) {
        const stock::SaveResult s = stock::save(purchaseReturn("ALPHA PHARMA", 18, "A1", "a7", "7", d), d);
        QCOMPARE(s.status, stock::SaveResult::Saved);
        QCOMPARE(s.retno, qint64(1));
    };
    k.deleteShown = [](const doccore::Fingerprint &shown) {
        const stock::RemoveResult r = stock::remove(1, shown, QStringLiteral("clerk"));
        return outcome(r, r.error);
    };
    return k;
}

Kind kindNamed(const QString &name)
{
    if (name == QLatin1String("sale"))
        return saleKind();
    if (name == QLatin1String("sales return"))
        return salesReturnKind();
    if (name == QLatin1String("purchase return"))
        return purchaseReturnKind();
    return billKind(purchase::Variant::ofForm(name));
}

} // namespace

class tst_deleteshown : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempDatabase> m_db;

    // Document number 1 of kind k stored, and what the window names it by:
    // the fingerprint it shows, or none when the number was typed.
    doccore::Fingerprint storeNumberOne(const Kind &k, bool typed)
    {
        k.masters(*m_db);
        const doccore::Fingerprint shown = k.storeAndShow();
        [&] { QVERIFY(!shown.isEmpty()); }();
        return typed ? doccore::Fingerprint() : shown;
    }
    // What another workstation (a second connection) does to number 1 of
    // kind k meanwhile: "gone" deletes it, "reused" deletes it and stores
    // another party's document under its number, "changed" changes it.
    void doElsewhere(const Kind &k, const QString &meanwhile)
    {
        QSqlDatabase other = db::openConnection(kOther, m_db->path());
        if (meanwhile == QLatin1String("gone") || meanwhile == QLatin1String("reused"))
            k.deleteElsewhere(other);
        if (meanwhile == QLatin1String("reused"))
            k.storeElsewhere(other);
        if (meanwhile == QLatin1String("changed"))
            k.changeElsewhere(other);
        other.close();
    }

private Q_SLOTS:
    void init() { m_db = std::make_unique<fixture::TempDatabase>(); }
    void cleanup()
    {
        m_db.reset();
        if (QSqlDatabase::contains(kOther))
            QSqlDatabase::removeDatabase(kOther);
    }

    void deleteAfterAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("typed");        // the number typed: the window shows no document under it
        QTest::addColumn<QString>("meanwhile"); // what the other workstation did since the window saw number 1
        QTest::addColumn<QString>("expected");  // this window's DELETE
        const QString bills[] = {"purchbill", "purchbill2", "purbill3"};
        const QString billGone = QStringLiteral("NotFound: Purchase bill does not exist");
        const QString elsewhere = QStringLiteral("ChangedElsewhere");
        for (const QString &bill : bills) {
            QTest::addRow("%s: reused", qPrintable(bill)) << bill << false << "reused" << elsewhere;
            QTest::addRow("%s: changed", qPrintable(bill)) << bill << false << "changed" << elsewhere;
            QTest::addRow("%s: gone", qPrintable(bill)) << bill << false << "gone" << elsewhere;
            QTest::addRow("%s: nothing", qPrintable(bill)) << bill << false << "nothing" << "Removed";
            QTest::addRow("%s typed: reused", qPrintable(bill)) << bill << true << "reused" << "Removed";
            QTest::addRow("%s typed: changed", qPrintable(bill)) << bill << true << "changed" << "Removed";
            QTest::addRow("%s typed: gone", qPrintable(bill)) << bill << true << "gone" << billGone;
        }
        // A sale's public number is never given again: its series row stays.
        const QString saleGone = QStringLiteral("Refused: Sale invoice does not exist");
        QTest::newRow("sale: changed") << "sale" << false << "changed" << elsewhere;
        QTest::newRow("sale: gone") << "sale" << false << "gone" << elsewhere;
        QTest::newRow("sale: nothing") << "sale" << false << "nothing" << "Removed";
        QTest::newRow("sale typed: changed") << "sale" << true << "changed" << "Removed";
        QTest::newRow("sale typed: gone") << "sale" << true << "gone" << saleGone;
        QTest::newRow("sales return: reused") << "sales return" << false << "reused" << elsewhere;
        QTest::newRow("sales return: gone") << "sales return" << false << "gone" << elsewhere;
        QTest::newRow("sales return: nothing") << "sales return" << false << "nothing" << "Removed";
        QTest::newRow("sales return typed: reused") << "sales return" << true << "reused" << "Removed";
        QTest::newRow("sales return typed: gone") << "sales return" << true << "gone" << "NotFound";
        QTest::newRow("purchase return: reused") << "purchase return" << false << "reused" << elsewhere;
        QTest::newRow("purchase return: gone") << "purchase return" << false << "gone" << elsewhere;
        QTest::newRow("purchase return: nothing") << "purchase return" << false << "nothing" << "Removed";
        QTest::newRow("purchase return typed: reused") << "purchase return" << true << "reused" << "Removed";
        QTest::newRow("purchase return typed: gone") << "purchase return" << true << "gone" << "NotFound";
    }
    // The number shown was deleted elsewhere (and, reused, taken again by
    // another party's new document), or the document changed: DELETE here
    // refuses as changed elsewhere, as UPDATE does, and no table changes at
    // all (no stock, no running total, no deletion log). A number typed names
    // whatever is stored under it now: that document is deleted.
    void deleteAfterAnotherWorkstation()
    {
        QFETCH(QString, kind);
        QFETCH(bool, typed);
        QFETCH(QString, meanwhile);
        QFETCH(QString, expected);
        const Kind k = kindNamed(kind);
        const doccore::Fingerprint shown = storeNumberOne(k, typed);
        if (QTest::currentTestFailed())
            return;
        doElsewhere(k, meanwhile);
        if (QTest::currentTestFailed())
            return;
        const QStringList before = fixture::tableRows();
        QCOMPARE(k.deleteShown(shown), expected);
        if (expected != QLatin1String("Removed"))
            QCOMPARE(fixture::tableRows(), before);
        else
            QCOMPARE(m_db->count("deldet", "logger = 'clerk'"), 1);
    }

    void deleteOfWhatTheWindowHolds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("holds"); // what the window holds of number 1
        QTest::addColumn<QString>("again"); // a second DELETE of the number
        const QString bills[] = {"purchbill", "purchbill2", "purbill3"};
        for (const QString &bill : bills)
            for (const char *holds : {"typed", "shown", "saved", "updated"})
                QTest::addRow("%s: %s", qPrintable(bill), holds)
                    << bill << holds << "NotFound: Purchase bill does not exist";
        for (const char *holds : {"typed", "shown", "updated"})
            QTest::addRow("sale: %s", holds) << "sale" << holds << "Refused: Sale invoice does not exist";
        for (const char *holds : {"typed", "shown"}) {
            QTest::addRow("sales return: %s", holds) << "sales return" << holds << "NotFound";
            QTest::addRow("purchase return: %s", holds) << "purchase return" << holds << "NotFound";
        }
    }
    // DELETE of number 1 deletes it whatever the window holds of it: the
    // number typed (no document shown, an empty fingerprint), the document
    // shown, the one its own save stored, or the one its own update of the
    // shown document stored. A second DELETE, naming the document as the
    // window does after its own delete, finds nothing and writes nothing.
    void deleteOfWhatTheWindowHolds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, holds);
        QFETCH(QString, again);
        const Kind k = kindNamed(kind);
        k.masters(*m_db);
        doccore::Fingerprint named;
        if (holds == QLatin1String("typed"))
            QVERIFY(!k.storeAndShow().isEmpty());
        else if (holds == QLatin1String("shown"))
            named = k.storeAndShow();
        else if (holds == QLatin1String("saved"))
            named = k.saveHere();
        else
            named = k.updateHere(k.storeAndShow());
        QCOMPARE(named.isEmpty(), holds == QLatin1String("typed"));
        QCOMPARE(k.deleteShown(named), QStringLiteral("Removed"));
        QCOMPARE(m_db->count("deldet", "logger = 'clerk'"), 1);
        const QStringList after = fixture::tableRows();
        QCOMPARE(k.deleteShown(named.isEmpty() ? named : doccore::deletedHere()), again);
        QCOMPARE(fixture::tableRows(), after);
    }

    void updateAfterAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("expected");
        for (const char *kind : {"purchbill", "purchbill2", "purbill3", "sale"}) {
            const bool bill = QLatin1String(kind) != QLatin1String("sale");
            for (const char *meanwhile : {"changed", "gone", "reused"}) {
                if (bill || QLatin1String(meanwhile) != QLatin1String("reused"))
                    QTest::addRow("%s: %s", kind, meanwhile) << kind << meanwhile << "ChangedElsewhere";
            }
            QTest::addRow("%s: nothing", kind) << kind << "nothing" << "Saved";
            QTest::addRow("%s: deleted here", kind)
                << kind << "deleted here"
                << (bill ? "Refused: Purchase bill does not exist" : "Refused: Sale invoice does not exist");
        }
    }
    // UPDATE of the document shown, after another workstation changed or
    // deleted it, or stored another under its number: changed elsewhere,
    // and no table changes at all. After the window's own delete it is gone
    // as the document's own message says; untouched, it is replaced.
    void updateAfterAnotherWorkstation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, meanwhile);
        QFETCH(QString, expected);
        const Kind k = kindNamed(kind);
        doccore::Fingerprint shown = storeNumberOne(k, false);
        if (QTest::currentTestFailed())
            return;
        if (meanwhile == QLatin1String("deleted here")) {
            QCOMPARE(k.deleteShown(shown), QStringLiteral("Removed"));
            shown = doccore::deletedHere();
        } else {
            doElsewhere(k, meanwhile);
        }
        if (QTest::currentTestFailed())
            return;
        const QStringList before = fixture::tableRows();
        QCOMPARE(k.updateShown(shown), expected);
        if (expected != QLatin1String("Saved"))
            QCOMPARE(fixture::tableRows(), before);
    }

    void heldFileIsBusy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("update");
        for (const char *kind : {"purchbill", "purchbill2", "purbill3", "sale", "sales return", "purchase return"}) {
            QTest::addRow("%s: DELETE", kind) << kind << false;
            if (kindNamed(QString::fromLatin1(kind)).updateShown)
                QTest::addRow("%s: UPDATE", kind) << kind << true;
        }
    }
    // The document shown and untouched, the file held by another
    // workstation: DELETE and UPDATE are Busy, with nothing written (a try
    // again can succeed), and go through once the file is free.
    void heldFileIsBusy()
    {
        QFETCH(QString, kind);
        QFETCH(bool, update);
        if (m_db->onServer())
            QSKIP("the file held is a database file's");
        const Kind k = kindNamed(kind);
        const doccore::Fingerprint shown = storeNumberOne(k, false);
        if (QTest::currentTestFailed())
            return;
        const QStringList before = fixture::tableRows();
        QString outcome;
        QVERIFY(fixture::runHeldOrNot(true, m_db->path(),
                                      [&] { outcome = update ? k.updateShown(shown) : k.deleteShown(shown); }));
        QCOMPARE(outcome, QStringLiteral("Busy"));
        QCOMPARE(fixture::tableRows(), before);
        QCOMPARE(update ? k.updateShown(shown) : k.deleteShown(shown),
                 update ? QStringLiteral("Saved") : QStringLiteral("Removed"));
    }

    void ownRefusalsOfANumberTypedOrShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("referral");
        for (const char *kind : {"purchbill", "purchbill2", "purbill3", "sale"})
            for (int i = 0; i < kindNamed(QString::fromLatin1(kind)).referredBy.size(); ++i) {
                QTest::addRow("%s typed: %d", kind, i) << QString::fromLatin1(kind) << true << i;
                QTest::addRow("%s shown: %d", kind, i) << QString::fromLatin1(kind) << false << i;
            }
    }
    // A document that another refers to (a sale of the bill's batch, its
    // purchase return or payment; the invoice's return or receipt, its
    // billing by the hospital system) gives its own refusal whether the
    // number was typed or the document shown, and nothing changes.
    void ownRefusalsOfANumberTypedOrShown()
    {
        QFETCH(QString, kind);
        QFETCH(bool, typed);
        QFETCH(int, referral);
        const Kind k = kindNamed(kind);
        const doccore::Fingerprint shown = storeNumberOne(k, typed);
        if (QTest::currentTestFailed())
            return;
        m_db->exec(k.referredBy[referral].first);
        const QStringList before = fixture::tableRows();
        QCOMPARE(k.deleteShown(shown), k.referredBy[referral].second);
        QCOMPARE(fixture::tableRows(), before);
    }

    // What a bill's save and update and a sale's update hand back is the
    // stored document as a later load reads it: DELETE right after them
    // deletes the document.
    void stampsOfTheWindowsOwnWrites()
    {
        billKind(purchase::Variant::excise()).masters(*m_db);
        purchase::Bill b = billtest::bill(QStringLiteral("BETA DRUGS"), {billtest::line(QStringLiteral("PARACETAMOL"), "b1")}, 100);
        const purchase::SaveResult s = purchase::saveNew(b);
        QCOMPARE(s.status, purchase::SaveResult::Saved);
        QCOMPARE(s.fingerprint, purchase::storedFingerprint(1));

        m_db->addCustomer(kCustomer, 1, QStringLiteral("Others"));
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 50, "09/2031");
        sales::Invoice inv = saletest::invoice("A", kCustomer, {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 5)});
        QCOMPARE(sales::saveNew(inv).status, sales::SaveResult::Saved);
        inv.lines = {saletest::line("P1", "PARACETAMOL", "p1,7", 10, 6)};
        inv.header.seriesno = QStringLiteral("A1");
        const sales::SaveResult u = sales::update(inv);
        QCOMPARE(u.status, sales::SaveResult::Saved);
        QVERIFY(!u.fingerprint.isEmpty());
        QCOMPARE(u.fingerprint, sales::storedFingerprint(QStringLiteral("A1")));
        QCOMPARE(invoiceOutcome(sales::remove(QStringLiteral("A1"), u.fingerprint, QStringLiteral("clerk"))),
                 QStringLiteral("Removed"));
    }

    // What other documents move on a shown document (a sale's quantities on
    // the bill's lines, the hospital system's mark on an invoice) is no
    // change of it: DELETE gives the document's own refusal.
    void ownRefusalsStay()
    {
        Kind k = billKind(purchase::Variant::excise());
        k.masters(*m_db);
        const doccore::Fingerprint bill = k.storeAndShow();
        m_db->exec("update purgrid set issues = 2, pflag = 'true' where billno = 1");
        m_db->exec("insert into salegrid (invno, sinvno, medcode, batch, qty) "
                   "select 9, 'A9', medcode, batch || ',1', 2 from purgrid where billno = 1");
        QCOMPARE(k.deleteShown(bill), QStringLiteral("Refused: Sales Exits, cannot Delete the Purchase Details"));

        k = saleKind();
        m_db->addCustomer(kCustomer, 1, QStringLiteral("Others"));
        saletest::addBatch(7, "P1", "PARACETAMOL", "p1", 50, "09/2031");
        const doccore::Fingerprint sale = k.storeAndShow();
        QVERIFY(!sale.isEmpty());
        m_db->exec("update salemain set tran_denied = 'yes' where seriesno = 'A1'");
        QCOMPARE(k.deleteShown(sale),
                 QStringLiteral("Refused: Can not delete the saleslip as medicine bill already made in HMS"));
    }
};

QTEST_MAIN(tst_deleteshown)
#include "tst_deleteshown.moc"
