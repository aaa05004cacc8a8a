// The customer's stored name, the user's rights and the delete checks of the
// master tables, without windows.

#include <QSqlQuery>
#include <QtTest>

#include "data/db.h"
#include "fixture/fixture.h"
#include "masters/masterdata.h"
#include "platform/session.h"

using namespace masters;

// Checks the master tables' rules by calling customerStoredName, userHasRight and the customer,
// supplier and product table functions directly. The two table-driven tests take their rows from
// the matching _data slot. Each test that needs stored data builds its own fixture::TempDatabase
// on the stack, so no rows pass from one test to the next. The logged-in user is the one shared
// state: rights() sets it through session::userName(), and cleanup() empties it again.
class TstMasterData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after each data row too, and also after a failed check has returned early,
    // so a user set by one row cannot grant anything in the next.
    void cleanup() { session::userName().clear(); }

    void storedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("cusid");
        QTest::addColumn<QString>("stored");
        QTest::newRow("out-patient") << "ravi kumar" << "Out-Patient" << qint64(17) << "RAVI KUMAR (O) 17";
        QTest::newRow("in-patient") << "Abc Def" << "In-Patient" << qint64(41) << "ABC DEF (I) 41";
        QTest::newRow("vosk") << "cardiology" << "VOSK" << qint64(3) << "CARDIOLOGY (V) 3";
        // Without a tag, a single blank stands between the name and the number.
        QTest::newRow("others, no tag") << "CITY CLINIC" << "Others" << qint64(18) << "CITY CLINIC 18";
        QTest::newRow("unknown type, no tag") << "x" << "" << qint64(1) << "X 1";
        // Nothing is trimmed: the blank typed after the c and the one put before the tag both
        // stay, hence two blanks before (I).
        QTest::newRow("blanks kept") << " ab  c " << "In-Patient" << qint64(2) << " AB  C  (I) 2";
        QTest::newRow("large number") << "z" << "Others" << qint64(40000) << "Z 40000";
        // Lower-case "in-patient" is not the known type, so it falls to the untagged form instead
        // of giving (I).
        QTest::newRow("type compared exactly") << "y" << "in-patient" << qint64(5) << "Y 5";
    }
    void storedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, type);
        QFETCH(qint64, cusid);
        QFETCH(QString, stored);
        QCOMPARE(customerStoredName(typed, type, cusid), stored);
    }

    void rights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << "buyer" << 1 << "Medicines" << true;
        QTest::newRow("not granted") << "buyer" << 0 << "Medicines" << false;
        // The right is compared with 1, not tested for being non-zero.
        QTest::newRow("only 1 grants") << "buyer" << 2 << "Medicines" << false;
        QTest::newRow("unknown user") << "nobody" << 1 << "Medicines" << false;
        QTest::newRow("no user logged in") << "" << 1 << "Medicines" << false;
        QTest::newRow("not a right") << "buyer" << 1 << "fldPassword" << false;
        // Set into a query as a column name, this text would still read Medicines, which is 1
        // here; false shows that the whole text is matched as a right's name.
        QTest::newRow("right as a statement") << "buyer" << 1 << "Medicines from tblUserAccess --" << false;
    }
    void rights()
    {
        QFETCH(QString, user);
        QFETCH(int, value);
        QFETCH(QString, right);
        QFETCH(bool, granted);
        fixture::TempDatabase db;
        db.addUser(QStringLiteral("buyer"), QStringLiteral("pw"));
        db.exec(QStringLiteral("update tblUserAccess set Medicines = ?"), {value});
        session::userName() = user;
        QCOMPARE(userHasRight(right), granted);
    }

    void quickAddWritesFourColumns()
    {
        fixture::TempDatabase db;
        // With 40 as the highest number taken, the new customer must get 41.
        db.addCustomer(QStringLiteral("OLD 40"), 40);
        // The blank before "abc" is dropped while the one after "def" stays, and with the tag's
        // own blank gives two before (I). The address keeps both its blanks.
        const CustomerSaveResult r = CustomerTable::quickAdd(QStringLiteral(" abc def "), QStringLiteral("In-Patient"),
                                                             QStringLiteral(" ward 3 "));
        QCOMPARE(r.kind, CustomerSaveResult::Added);
        QCOMPARE(r.cusid, qint64(41));
        QCOMPARE(r.cusname, QStringLiteral("ABC DEF  (I) 41"));
        QSqlQuery q = db::exec(QStringLiteral("select cusid, address, custype, opbal, recpts, paymts, \"return\", "
                                              "phone, isdoc from customer where cusname = ?"),
                               {r.cusname});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 41);
        QCOMPARE(q.value(1).toString(), QStringLiteral(" ward 3 "));
        QCOMPARE(q.value(2).toString(), QStringLiteral("In-Patient"));
        // Columns 3 to 6 are opbal, recpts, paymts and return, which the caller never passes. A
        // null would read as 0.0 here as well.
        for (int i = 3; i < 7; ++i)
            QCOMPARE(q.value(i).toDouble(), 0.0);
        // phone and isdoc are not given by a quick add and stay null.
        QVERIFY(q.value(7).isNull());
        QVERIFY(q.value(8).isNull());
    }

    void quickAddBusyWhenTheNumberStaysTaken()
    {
        fixture::TempDatabase db;
        // The trigger makes an insert into customer fail with the text of a unique violation on
        // cusid, as if another user had taken the number.
        fixture::plantFailingTrigger(QStringLiteral("collide"), QStringLiteral("insert"), QStringLiteral("customer"), {},
                                     QStringLiteral("UNIQUE constraint failed: customer.cusid"), true);
        const CustomerSaveResult r = CustomerTable::quickAdd(QStringLiteral("x"), QStringLiteral("Others"), QString());
        QCOMPARE(r.kind, CustomerSaveResult::Busy);
        // Busy must leave nothing behind, so the table is still empty.
        QCOMPARE(db.count(QStringLiteral("customer")), 0);
    }

    void supplierDeleteChecksAndTotals()
    {
        fixture::TempDatabase db;
        db.addSupplier(QStringLiteral("ALPHA"), 10);
        db.addSupplier(QStringLiteral("BETA"));
        db.exec(QStringLiteral("insert into payments (voucherno, supname) values (1, 'BETA')"));
        QCOMPARE(SupplierTable::remove(QStringLiteral("BETA")), SupplierTable::DeleteResult::HasPayments);
        // The payment is still there when the bill is added, so HasBills in the next check shows
        // that bills are looked for before payments.
        db.exec(QStringLiteral("insert into purmain (billno, supname) values (1, 'BETA')"));
        QCOMPARE(SupplierTable::remove(QStringLiteral("BETA")), SupplierTable::DeleteResult::HasBills);
        QCOMPARE(db.count(QStringLiteral("supplier")), 2);
        QCOMPARE(SupplierTable::remove(QStringLiteral("GONE")), SupplierTable::DeleteResult::NotFound);
        // The name is found in either case: "alpha" removes ALPHA.
        QCOMPARE(SupplierTable::remove(QStringLiteral("alpha")), SupplierTable::DeleteResult::Deleted);
        QCOMPARE(db.count(QStringLiteral("supplier")), 1);
    }

    // The code box's list: every code once, in the column's own order
    // (letters of either case alike, then the characters' order), the
    // same on both engines; each with its own name.
    void productCodesInTheColumnsOrder()
    {
        fixture::TempDatabase db;
        const QStringList codes = {QStringLiteral("b2"), QStringLiteral("A10"), QStringLiteral("a1"),
                                   QStringLiteral("B1"), QStringLiteral("_9"), QStringLiteral("Z"),
                                   QStringLiteral("10"), QStringLiteral("a-2")};
        for (const QString &c : codes)
            db.addProduct(c, QStringLiteral("NAME OF ") + c.toUpper());
        QStringList read, names;
        for (const auto &r : ProductTable::codesAndNames()) {
            read << r.first;
            names << r.second;
        }
        // The order is that of lower-cased text: '_' comes after the digits but before 'a', so
        // "_9" precedes every letter. "a-2" precedes "a1" because '-' is below '1', and "a1"
        // precedes "A10" as its beginning.
        QCOMPARE(read, (QStringList{"10", "_9", "a-2", "a1", "A10", "B1", "b2", "Z"}));
        for (int i = 0; i < read.size(); ++i)
            QCOMPARE(names[i], QStringLiteral("NAME OF ") + read[i].toUpper());
    }

    void productDeleteChecksPurchaseLines()
    {
        fixture::TempDatabase db;
        db.addProduct(QStringLiteral("A1"), QStringLiteral("ALPHA"));
        // A purchase line alone blocks the delete; no purmain bill is added for it.
        db.exec(QStringLiteral("insert into purgrid (billno, medcode, batch) values (1, 'A1', 'b')"));
        QCOMPARE(ProductTable::remove(QStringLiteral("A1")), ProductTable::DeleteResult::HasPurchases);
        QCOMPARE(db.count(QStringLiteral("product")), 1);
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a .cpp;
// without it the class would lack its meta-object and not link.
QTEST_MAIN(TstMasterData)
#include "tst_masterdata.moc"
