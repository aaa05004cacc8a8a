// The database schema, the figtoword words and the program pharmadb-create.

#include "data/db.h"
#include "data/password.h"
#include "data/schema.h"
#include "fixture/fixture.h"
#include "fixture/groups.h"
#include "fixture/outside.h"
#include "olderschemas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// The build passes the path of the program; without it those tests skip.
#ifndef PHARMADB_CREATE_PATH
#define PHARMADB_CREATE_PATH ""
#endif

namespace {

// Reads the names from SQLite's own catalogue, sqlite_master, where kind is 'table', 'view' or
// 'index'. The NOT LIKE drops what SQLite adds by itself, such as sqlite_sequence or the automatic
// indexes of unique keys, so only objects the schema created remain. The result is a set, so
// callers compare without regard to the order of creation.
QSet<QString> namesOfKind(const QSqlDatabase &d, const QString &kind)
{
    QSet<QString> names;
    QSqlQuery q = db::exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite%'"),
                           {kind}, d);
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

} // namespace

// Tests the schema on one database file, opened and seeded once in initTestCase and shared through
// m_db. A test that inserts rows there does so in a transaction and rolls it back, so the tables
// look untouched to the next one and the order of tests does not matter. Tests that need a broken,
// an older or a program-made file open it under a connection name of their own and remove that
// name at the end. Qt Test calls a slot once for each row its _data partner adds.
class tst_schema : public QObject {
    Q_OBJECT

private:
    // Holds schema.db and the files of the two upgrade tests. It is declared before m_db, so it is
    // destroyed after it, and the folder goes only when the handle to the file in it is gone.
    QTemporaryDir m_dir;
    // A handle to the connection named tst_schema, not the connection itself. cleanupTestCase must
    // empty it before that name can be removed.
    QSqlDatabase m_db;

    // Runs one statement on the test database; fails the test on error.
    QSqlQuery run(const QString &sql, const QVariantList &binds = {})
    {
        try {
            return db::exec(sql, binds, m_db);
        } catch (const db::DbError &e) {
            // qFatal ends the whole test program, not just the current test. QVERIFY cannot stand
            // here: on failure it returns without a value, which a function returning a QSqlQuery
            // does not allow. Use run() only for statements that must succeed; the tests of
            // refused rows call QSqlQuery::exec themselves.
            qFatal("statement failed: %s\n%s", qPrintable(e.description()), qPrintable(sql));
        }
    }
    QVariant value(const QString &sql, const QVariantList &binds = {})
    {
        // There is no catch here, unlike in run(), so whatever db::scalar throws leaves the
        // calling test as an exception.
        return db::scalar(sql, binds, m_db);
    }

    // The program's input and result.
    using Run = fixture::ProgramRun;
    // The input is three lines: the name of the pharmacy, its address and the password of the
    // first user. The path may be the empty text, so a test must check that the program exists,
    // and skip if not, before it calls this.
    Run runCreate(const QStringList &args, const QByteArray &input)
    {
        return fixture::runProgram(QStringLiteral(PHARMADB_CREATE_PATH), args, input);
    }

private slots:
    // Qt Test runs this once before the other tests, and runs none of them if a check here fails.
    // The others can therefore take an open, seeded m_db for granted.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("schema.db")));
        QVERIFY(m_db.open());
        // The tables must exist before the seeding, which fills figtoword.
        db::createSchema(m_db);
        db::seedReferenceData(m_db);
        // A new file keeps the version of the schema it was made with.
        QCOMPARE(db::schemaVersion(m_db), db::kSchemaVersion);
    }

    void cleanupTestCase()
    {
        m_db.close();
        // The order matters: Qt warns that a connection is still in use if removeDatabase is
        // called while a QSqlDatabase handle to it lives. So the file is closed, the member is
        // replaced by an empty handle, and only then the name is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema"));
    }

    // Every name tableNames() and viewNames() give is created, and nothing else.
    void namesMatchWhatIsCreated()
    {
        const QStringList tables = db::tableNames();
        const QSet<QString> expectedTables(tables.cbegin(), tables.cend());
        // A set swallows repeated names, so a table listed twice would pass the comparison below.
        // Equal sizes show that the list has no duplicates.
        QCOMPARE(expectedTables.size(), tables.size());
        // Comparing whole sets works both ways: a table that is listed but not created fails, and
        // so does one that is created but not listed.
        QCOMPARE(namesOfKind(m_db, QStringLiteral("table")), expectedTables);

        const QStringList views = db::viewNames();
        QCOMPARE(namesOfKind(m_db, QStringLiteral("view")), QSet<QString>(views.cbegin(), views.cend()));

        // Tables that other windows or the report tree name must be among them.
        for (const char *name : {"tblUserAccess", "tblPharmacy", "figtoword", "product", "customer", "supplier",
                                 "accountheads", "purmain", "purgrid", "purep", "salemain", "salegrid", "tblSeriesA",
                                 "tblSeriesB", "tblSeriesC", "saleretmain", "saleretgrid", "purchretmain",
                                 "purchretgrid", "tblMedicineOrder", "receipt", "payments", "bankmast", "pettyexp",
                                 "petty_expenses", "paid_to_table", "deldet", "temp", "temp1", "partbrand"})
            QVERIFY2(tables.contains(QString::fromLatin1(name)), name);
    }

    // A failing schema leaves nothing behind: the statements run in one transaction.
    void createSchemaIsAllOrNothing()
    {
        // Needs an empty file, and m_db has the schema already, so this test works in a folder and
        // on a connection of its own.
        QTemporaryDir dir;
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema_partial"));
        d.setDatabaseName(dir.filePath(QStringLiteral("partial.db")));
        QVERIFY(d.open());
        // A table of the schema that exists already makes its CREATE fail half-way.
        db::exec(QStringLiteral("CREATE TABLE temp1 (x INTEGER)"), {}, d);
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::createSchema(d));
        // Only the table this test made may remain. Tables created before the failing statement,
        // the indexes and the version number must all be gone; a version other than 0 would make
        // the half-made file look like one with a schema.
        QCOMPARE(namesOfKind(d, QStringLiteral("table")), QSet<QString>{QStringLiteral("temp1")});
        QVERIFY(namesOfKind(d, QStringLiteral("index")).isEmpty());
        QCOMPARE(db::schemaVersion(d), 0);
        d.close();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema_partial"));
    }

    void columnsOfTheMainTables_data()
    {
        // Each row gives a table and all its columns in their exact order. Adding, renaming or
        // moving a column in the schema means changing the row here too.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // Three columns for the name and passwords, then the twelve rights.
        // createProgramMakesADatabase reads the same twelve names and expects each to be 1 for the
        // first user.
        QTest::newRow("tblUserAccess") << "tblUserAccess"
                                       << QStringList{"fldUserName", "fldPassword", "fldOldPassword", "Medicines",
                                                      "Suppliers", "Customers", "Setup", "PurchaseBills",
                                                      "PurchaseReturns", "PurchaseOrder", "SalesCash",
                                                      "SalesReturnCustomer", "ReceiptsCustomer", "Payments",
                                                      "Outputs"};
        // The medicine window's column order.
        QTest::newRow("product") << "product"
                                 << QStringList{"medcode", "medname", "mftr", "genname", "uom", "rlvl", "reqty",
                                                "store"};
        QTest::newRow("petty_expenses")
            << "petty_expenses" << QStringList{"p_paid_to", "p_description", "p_amount", "p_date", "p_time", "id"};
        QTest::newRow("tblPharmacy") << "tblPharmacy" << QStringList{"fldName", "fldAddress"};
        QTest::newRow("figtoword") << "figtoword" << QStringList{"fig", "wrd"};
    }
    void columnsOfTheMainTables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        // The count comes first because the loop below runs over the expected names only: a table
        // with one more column at its end would pass it. A table that does not exist gives an
        // empty record, so it fails here with 0.
        QCOMPARE(m_db.record(table).count(), columns.size());
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(m_db.record(table).fieldName(i), columns.at(i));
    }

    // Each key or unique index refuses a second row with the same value, and
    // the refusal is recognised as the duplicate-key case.
    void uniqueKeysRefuseDuplicates_data()
    {
        // Where the two statements fill a second column, its values differ, so only the key named
        // by the row can cause the refusal. For purmain.billno both rows have 7, but the supplier
        // is 'A' in one and 'B' in the other.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("duplicate");
        QTest::newRow("purmain.billno") << "INSERT INTO purmain (billno, supname) VALUES (7, 'A')"
                                        << "INSERT INTO purmain (billno, supname) VALUES (7, 'B')";
        QTest::newRow("salemain.invno") << "INSERT INTO salemain (invno, seriesno) VALUES (40000, 'A1')"
                                        << "INSERT INTO salemain (invno, seriesno) VALUES (40000, 'B1')";
        QTest::newRow("saleretmain.retno") << "INSERT INTO saleretmain (retno) VALUES (3)"
                                           << "INSERT INTO saleretmain (retno) VALUES (3)";
        QTest::newRow("purchretmain.retno") << "INSERT INTO purchretmain (retno) VALUES (3)"
                                            << "INSERT INTO purchretmain (retno) VALUES (3)";
        QTest::newRow("receipt.voucherno") << "INSERT INTO receipt (voucherno, amount) VALUES (5, 10)"
                                           << "INSERT INTO receipt (voucherno, amount) VALUES (5, 20)";
        QTest::newRow("payments.voucherno") << "INSERT INTO payments (voucherno, amount) VALUES (5, 10)"
                                            << "INSERT INTO payments (voucherno, amount) VALUES (5, 20)";
        QTest::newRow("bankmast.sno") << "INSERT INTO bankmast (sno) VALUES (1)"
                                      << "INSERT INTO bankmast (sno) VALUES (1)";
        QTest::newRow("pettyexp.sno") << "INSERT INTO pettyexp (sno) VALUES (1)"
                                      << "INSERT INTO pettyexp (sno) VALUES (1)";
        // Text keys compare without regard to case, as the windows look them up.
        QTest::newRow("product.medcode") << "INSERT INTO product (medcode, medname) VALUES ('P1', 'PARA')"
                                         << "INSERT INTO product (medcode, medname) VALUES ('p1', 'CROCIN')";
        // product has two unique columns, so the code changes from P1 to P2 here and only the name
        // can clash. The two customer rows below do the same: one repeats the name with ids 1 and
        // 2, the other repeats id 1 with two names.
        QTest::newRow("product.medname") << "INSERT INTO product (medcode, medname) VALUES ('P1', 'PARA')"
                                         << "INSERT INTO product (medcode, medname) VALUES ('P2', 'para')";
        QTest::newRow("customer.cusname") << "INSERT INTO customer (cusname, cusid) VALUES ('RAVI (O) 1', 1)"
                                          << "INSERT INTO customer (cusname, cusid) VALUES ('ravi (o) 1', 2)";
        QTest::newRow("customer.cusid") << "INSERT INTO customer (cusname, cusid) VALUES ('RAVI (O) 1', 1)"
                                        << "INSERT INTO customer (cusname, cusid) VALUES ('ANU (I) 1', 1)";
        QTest::newRow("supplier.supname") << "INSERT INTO supplier (supname) VALUES ('ABC DRUGS')"
                                          << "INSERT INTO supplier (supname) VALUES ('Abc Drugs')";
        QTest::newRow("accountheads.accountname") << "INSERT INTO accountheads (accountname) VALUES ('Canara Bank')"
                                                  << "INSERT INTO accountheads (accountname) VALUES ('canara bank')";
        QTest::newRow("tblUserAccess.fldUserName") << "INSERT INTO tblUserAccess (fldUserName) VALUES ('anu')"
                                                   << "INSERT INTO tblUserAccess (fldUserName) VALUES ('anu')";
        QTest::newRow("tblSeriesA.fldid") << "INSERT INTO tblSeriesA (fldid, fldInvno) VALUES (1, 1)"
                                          << "INSERT INTO tblSeriesA (fldid, fldInvno) VALUES (1, 2)";
        QTest::newRow("tblSeriesB.fldid") << "INSERT INTO tblSeriesB (fldid, fldInvno) VALUES (1, 1)"
                                          << "INSERT INTO tblSeriesB (fldid, fldInvno) VALUES (1, 2)";
        // Here the series number is the key under test, not fldid as in the two tables above, so
        // fldid differs.
        QTest::newRow("tblSeriesC.fldSeriesNo")
            << "INSERT INTO tblSeriesC (fldid, fldSeriesNo) VALUES (1, 'C1')"
            << "INSERT INTO tblSeriesC (fldid, fldSeriesNo) VALUES (2, 'C1')";
        QTest::newRow("paid_to_table.paid_to") << "INSERT INTO paid_to_table (paid_to) VALUES ('Ramu')"
                                               << "INSERT INTO paid_to_table (paid_to) VALUES ('RAMU')";
        // Seeded: the key "1" is there already.
        QTest::newRow("figtoword.fig") << QString() << "INSERT INTO figtoword (fig, wrd) VALUES ('1', 'Uno')";
    }
    void uniqueKeysRefuseDuplicates()
    {
        QFETCH(QString, first);
        QFETCH(QString, duplicate);
        QVERIFY(m_db.transaction());
        // The row for figtoword has no first statement, because initTestCase has already seeded
        // the word it clashes with.
        if (!first.isEmpty())
            run(first);
        // The statement runs directly on a QSqlQuery, since it is expected to fail and run() would
        // end the program. The test also needs the QSqlError itself, to pass it to isDuplicateKey.
        QSqlQuery q(m_db);
        const bool ok = q.exec(duplicate);
        // The error is copied while the query still holds it. finish() then releases the statement
        // so that it does not stand in the way of the rollback.
        const QSqlError error = q.lastError();
        q.finish();
        // The rollback comes before the two checks on the outcome. A failed check returns at once,
        // and an open transaction would then make the next row fail at transaction().
        QVERIFY(m_db.rollback());
        QVERIFY2(!ok, "the duplicate row was accepted");
        QVERIFY2(db::isDuplicateKey(error, db::engineOf(m_db)), qPrintable(error.text()));
    }

    // A key column cannot be left empty, and that is not a duplicate.
    void emptyKeysAreRefused_data()
    {
        QTest::addColumn<QString>("insert");
        // In SQLite a text column that is only a PRIMARY KEY or UNIQUE accepts NULL, so the key
        // alone would let these rows in. They are refused only if the column is also declared to
        // need a value.
        QTest::newRow("product.medcode") << "INSERT INTO product (medname) VALUES ('PARA')";
        QTest::newRow("customer.cusname") << "INSERT INTO customer (cusid) VALUES (1)";
        QTest::newRow("supplier.supname") << "INSERT INTO supplier (address) VALUES ('x')";
        QTest::newRow("tblUserAccess.fldUserName") << "INSERT INTO tblUserAccess (fldPassword) VALUES ('x')";
        // SQLite fills in a number by itself when an INTEGER PRIMARY KEY column is left out. This
        // row and the next therefore also hold the schema to document numbers that the program
        // must supply.
        QTest::newRow("purmain.billno") << "INSERT INTO purmain (supname) VALUES ('A')";
        QTest::newRow("salemain.invno") << "INSERT INTO salemain (seriesno) VALUES ('A1')";
    }
    void emptyKeysAreRefused()
    {
        QFETCH(QString, insert);
        QVERIFY(m_db.transaction());
        QSqlQuery q(m_db);
        const bool ok = q.exec(insert);
        const QSqlError error = q.lastError();
        q.finish();
        QVERIFY(m_db.rollback());
        QVERIFY(!ok);
        // A missing key and a key already taken are both constraint failures in SQLite. The
        // program must be able to tell them apart, so a missing one may not be reported as a
        // duplicate.
        QVERIFY(!db::isDuplicateKey(error, db::engineOf(m_db)));
    }

    // Document numbers are 64-bit: well past the old 32767 limit.
    void documentNumbersAreNotCapped()
    {
        QVERIFY(m_db.transaction());
        // The numbers are bound as qint64 so that nothing narrows them on the way in. The expected
        // results below count on these tables holding no higher number, which the rollbacks of the
        // other tests ensure.
        run(QStringLiteral("INSERT INTO salemain (invno, seriesno) VALUES (?, 'A32768')"), {qint64(32768)});
        run(QStringLiteral("INSERT INTO tblSeriesA (fldid, fldInvno, fldSeriesNo) VALUES (?, ?, 'A32768')"),
            {qint64(32768), qint64(32768)});
        // 5000000000 is beyond what 32 bits can hold (4294967295 at most), so this fails if the
        // column, the binding or nextDocumentNumber works with a plain int.
        run(QStringLiteral("INSERT INTO saleretmain (retno) VALUES (?)"), {qint64(5000000000)});
        // The next number is one above the largest in the column: 32768 gives 32769, and
        // 5000000000 gives 5000000001 below.
        QCOMPARE(db::nextDocumentNumber(QStringLiteral("salemain"), QStringLiteral("invno"), m_db), qint64(32769));
        QCOMPARE(db::nextDocumentNumber(QStringLiteral("tblSeriesA"), QStringLiteral("fldid"), m_db), qint64(32769));
        QCOMPARE(db::nextDocumentNumber(QStringLiteral("saleretmain"), QStringLiteral("retno"), m_db),
                 qint64(5000000001));
        QVERIFY(m_db.rollback());
    }

    // Columns that a window leaves unset in a new row read as the rest of the
    // system expects them.
    void defaultsOfNewRows_data()
    {
        // Each row inserts with some columns left out and then reads one value back. Most of the
        // selects have no WHERE, so they rely on the table holding just the row inserted in the
        // same transaction.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QVariant>("expected");
        const QString quickCustomer =
            QStringLiteral("INSERT INTO customer (cusname, cusid, address, custype) VALUES ('RAVI (O) 1', 1, 'x', 'Out-Patient')");
        QTest::newRow("customer opbal") << quickCustomer << "SELECT opbal FROM customer" << QVariant(0.0);
        QTest::newRow("customer recpts") << quickCustomer << "SELECT recpts FROM customer" << QVariant(0.0);
        QTest::newRow("customer paymts") << quickCustomer << "SELECT paymts FROM customer" << QVariant(0.0);
        QTest::newRow("customer return") << quickCustomer << "SELECT \"return\" FROM customer" << QVariant(0.0);
        const QString supplier = QStringLiteral("INSERT INTO supplier (supname) VALUES ('ABC')");
        QTest::newRow("supplier recpts") << supplier << "SELECT recpts FROM supplier" << QVariant(0.0);
        QTest::newRow("supplier paymts") << supplier << "SELECT paymts FROM supplier" << QVariant(0.0);
        QTest::newRow("supplier return") << supplier << "SELECT \"return\" FROM supplier" << QVariant(0.0);
        const QString line = QStringLiteral(
            "INSERT INTO purgrid (billno, medcode, batch, qty, \"free\") VALUES (1, 'P1', 'b1', 10, 2)");
        QTest::newRow("purgrid issues") << line << "SELECT issues FROM purgrid" << QVariant(0.0);
        QTest::newRow("purgrid return") << line << "SELECT \"return\" FROM purgrid" << QVariant(0.0);
        // The question is put as IS NULL, which gives 1 and not NULL, because defaultsOfNewRows
        // refuses a null result.
        QTest::newRow("purgrid pflag has no value") << line << "SELECT pflag IS NULL FROM purgrid" << QVariant(1);
        // The stock formula: 10 bought + 2 free - 0 issued - 0 returned = 12. In SQL a single NULL
        // makes the whole sum NULL, so without the defaults of 0 a new purchase line would show no
        // stock at all.
        QTest::newRow("purgrid stock") << line << "SELECT qty + \"free\" - issues - \"return\" FROM purgrid"
                                       << QVariant(12.0);
        // 100 - 0 = 100. A discount without a default would turn the net amount into NULL; the
        // salemain row below checks the same for a sale.
        QTest::newRow("receipt discount") << "INSERT INTO receipt (voucherno, amount) VALUES (1, 100)"
                                          << "SELECT amount - discount FROM receipt" << QVariant(100.0);
        QTest::newRow("salemain discount") << "INSERT INTO salemain (invno, totamt) VALUES (1, 50)"
                                           << "SELECT totamt - discount FROM salemain" << QVariant(50.0);
        QTest::newRow("temp1 n4") << "INSERT INTO temp1 (c1, n1) VALUES ('x', 1)" << "SELECT n4 FROM temp1"
                                  << QVariant(0.0);
        QTest::newRow("temp n1 stays empty") << "INSERT INTO \"temp\" (c1) VALUES ('x')"
                                             << "SELECT n1 IS NULL FROM \"temp\"" << QVariant(1);
        // A new user gets no rights: 0 + 0 = 0. If either right had no default, the sum would be
        // NULL and fail the null check.
        QTest::newRow("rights withheld") << "INSERT INTO tblUserAccess (fldUserName) VALUES ('anu')"
                                         << "SELECT Medicines + Outputs FROM tblUserAccess WHERE fldUserName = 'anu'"
                                         << QVariant(0);
    }
    void defaultsOfNewRows()
    {
        QFETCH(QString, insert);
        QFETCH(QString, select);
        QFETCH(QVariant, expected);
        QVERIFY(m_db.transaction());
        run(insert);
        // The value is read before the rollback, which takes the inserted row away again, and
        // compared after it, so that a failed check leaves no open transaction.
        const QVariant got = value(select);
        QVERIFY(m_db.rollback());
        // Compared as doubles, because SQLite may hand back an integer where the row expects 0.0.
        QCOMPARE(got.toDouble(), expected.toDouble());
        // A null QVariant also converts to 0.0, so the comparison above cannot tell a missing
        // default from a default of 0. This line does.
        QVERIFY(!got.isNull());
    }

    // The columns named by SQL words work when quoted, in every statement kind.
    void quotedWordColumnsAreUsable()
    {
        QVERIFY(m_db.transaction());
        run(QStringLiteral("INSERT INTO purgrid (billno, medcode, batch, qty, \"free\", \"others\") "
                           "VALUES (3, 'P1', 'b7', 10, 1, 12.5)"));
        // Adding to the old value works on the new row only because both columns start at 0; NULL
        // + 2 would stay NULL.
        run(QStringLiteral("UPDATE purgrid SET \"return\" = \"return\" + ?, issues = issues + ? WHERE billno = 3"),
            {2.0, 4.0});
        // 10 + 1 - 4 issued - 2 returned = 5.
        QCOMPARE(value(QStringLiteral("SELECT sum(qty + \"free\" - issues - \"return\") FROM purgrid")).toDouble(), 5.0);
        QCOMPARE(value(QStringLiteral("SELECT \"others\" FROM purgrid")).toDouble(), 12.5);
        run(QStringLiteral("INSERT INTO customer (cusname, cusid, custype) VALUES ('A 1', 1, 'Others')"));
        run(QStringLiteral("UPDATE customer SET \"return\" = \"return\" + 7.5"));
        // The row was stored as 'Others' and is looked for as 'others', so this also needs custype
        // to ignore case. The value is 0 + 7.5.
        QCOMPARE(value(QStringLiteral("SELECT \"return\" FROM customer WHERE custype = 'others'")).toDouble(), 7.5);
        run(QStringLiteral("INSERT INTO \"temp\" (c1, c17, n10) VALUES ('r1', 'x', 2)"));
        // SQLite also calls its database of temporary tables temp. The prefix main. names the
        // table in the file itself, and the statement copies the table into itself, so one row
        // becomes two.
        run(QStringLiteral("INSERT INTO main.\"temp\" (c1) SELECT c1 FROM \"temp\""));
        // Both rows hold 'r1', and 'R1' finds them because c1 ignores case.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM \"temp\" WHERE c1 = 'R1'")).toInt(), 2);
        run(QStringLiteral("DELETE FROM \"temp\""));
        QVERIFY(m_db.rollback());
    }

    // Look-ups by name ignore case, as they did for the counter staff.
    void textComparesWithoutCase()
    {
        QVERIFY(m_db.transaction());
        run(QStringLiteral("INSERT INTO product (medcode, medname) VALUES ('A12', 'PARACETAMOL')"));
        run(QStringLiteral("INSERT INTO salemain (invno, seriesno, saltype) VALUES (1, 'A12', 'Cash')"));
        QCOMPARE(value(QStringLiteral("SELECT medcode FROM product WHERE medname = ?"), {QStringLiteral("paracetamol")})
                     .toString(),
                 QStringLiteral("A12"));
        // A bound value brings no collation of its own in SQLite; the column's decides. 'a12'
        // therefore finds 'A12' only if seriesno is declared to ignore case.
        QCOMPARE(value(QStringLiteral("SELECT invno FROM salemain WHERE seriesno = ?"), {QStringLiteral("a12")}).toInt(),
                 1);
        QVERIFY(m_db.rollback());
    }

    // The saved queries run, and select what their names say.
    void viewsSelect()
    {
        // SQLite does not check the columns a view names when the view is created, only when it is
        // used. Selecting from each view, even an empty one, is what brings such a mistake to
        // light.
        for (const QString &view : db::viewNames()) {
            QSqlQuery q(m_db);
            QVERIFY2(q.exec(QStringLiteral("SELECT * FROM %1").arg(view)), qPrintable(q.lastError().text()));
        }

        QVERIFY(m_db.transaction());
        // Two of the three lines belong to Ord-1. They are looked up below as 'ord-1', so the view
        // must pass on the case-blind comparison of the column beneath it.
        run(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldSupplier, fldMedName, fldUOM, fldQty) "
                           "VALUES ('Ord-1', 'ABC', 'PARA', 'Strip', 10), ('Ord-1', 'ABC', 'CROCIN', 'Strip', 5), "
                           "('Ord-2', 'XYZ', 'PARA', 'Strip', 1)"));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM v_medicineorder WHERE fldorderno = ?"),
                       {QStringLiteral("ord-1")})
                     .toInt(),
                 2);

        // Two cash sales, one written 'Cash' and one 'cash', and a credit sale between them.
        // V_CashSalesAll must give the two and leave out the credit one; the net amount of A1 is
        // 110 - 10 = 100.
        run(QStringLiteral("INSERT INTO salemain (invno, seriesno, saltype, totamt, discount) VALUES "
                           "(1, 'A1', 'Cash', 110, 10), (2, 'B1', 'Credit', 50, 0), (3, 'A2', 'cash', 20, 0)"));
        // A1 has two lines and B1 has one, while A2 has none. The sum over the details view is 60
        // + 50 + 50 = 160, so lines of credit sales count as well, and a join that repeated a line
        // would give more.
        run(QStringLiteral("INSERT INTO salegrid (invno, sinvno, medcode, qty, amount) VALUES "
                           "(1, 'A1', 'P1', 1, 60), (1, 'A1', 'P2', 1, 50), (2, 'B1', 'P1', 1, 50)"));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM V_CashSalesAll")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("SELECT netamount FROM V_CashSalesAll WHERE seriesno = 'A1'")).toDouble(), 100.0);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM V_CustomerInvoiceDetailsAll WHERE seriesno = 'A1'")).toInt(),
                 2);
        QCOMPARE(value(QStringLiteral("SELECT sum(amount) FROM V_CustomerInvoiceDetailsAll")).toDouble(), 160.0);
        QVERIFY(m_db.rollback());
    }

    // The words the amount in words reads.
    void figtowordWords_data()
    {
        QTest::addColumn<QString>("fig");
        QTest::addColumn<QString>("wrd");
        QTest::newRow("1") << "1" << "One";
        QTest::newRow("10") << "10" << "Ten";
        QTest::newRow("15") << "15" << "Fifteen";
        QTest::newRow("20") << "20" << "Twenty";
        QTest::newRow("34") << "34" << "Thirty Four";
        QTest::newRow("40") << "40" << "Forty";
        QTest::newRow("99") << "99" << "Ninety Nine";
        // Paise below ten are looked up with their leading zero, so "05" is a key of its own
        // beside "5" with the same word. From ten upwards both uses share one key, as with "50".
        QTest::newRow("paise 05") << "05" << "Five";
        QTest::newRow("paise 01") << "01" << "One";
        QTest::newRow("paise 50") << "50" << "Fifty";
    }
    void figtowordWords()
    {
        QFETCH(QString, fig);
        QFETCH(QString, wrd);
        // A key that is not in the table gives an empty text, which differs from the expected word
        // and so fails.
        QCOMPARE(value(QStringLiteral("SELECT wrd FROM figtoword WHERE fig = ?"), {fig}).toString(), wrd);
    }

    void figtowordHasOnlyLookedUpKeys()
    {
        // "1".."99" and "01".."09"; never "0", "00" or "100".
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM figtoword")).toInt(), 99 + 9);
        // fig is text, so '0', '00' and '010' are keys in their own right and not other spellings
        // of a number. Each would have to be left out by the seeding itself.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM figtoword WHERE fig IN ('0', '00', '100', '010')")).toInt(),
                 0);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM figtoword WHERE wrd IS NULL OR wrd = ''")).toInt(), 0);
        // Seeding again leaves the same words.
        db::seedReferenceData(m_db);
        // The second seeding is not rolled back; it works on the shared database for good. It must
        // therefore neither add rows nor stop at the keys already there: the count stays 99 + 9 =
        // 108.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM figtoword")).toInt(), 99 + 9);
        QCOMPARE(value(QStringLiteral("SELECT wrd FROM figtoword WHERE fig = '77'")).toString(),
                 QStringLiteral("Seventy Seven"));
    }

    // Every text column, of today's schema and of the tables and columns
    // that files of earlier versions keep, has the longest text the program
    // writes into it (a restore refuses a longer one), found by its name as
    // SQLite finds it; the words of figtoword are exactly as long as the
    // longest its column takes.
    void everyTextColumnHasItsLongest()
    {
        // This second database is created with older tables and then upgraded, so it also has the
        // tables and columns that an upgrade leaves in place and a new file lacks.
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema_older"));
        older.setDatabaseName(m_dir.filePath(QStringLiteral("older.db")));
        QVERIFY(older.open());
        olderschemas::create(older, 4);
        db::upgradeSchema(older);
        for (QSqlDatabase *d : {&m_db, &older}) {
            QSqlQuery q = db::exec(QStringLiteral("select m.name, c.name from sqlite_master m, pragma_table_info(m.name) c "
                                                  "where m.type = 'table' and upper(c.type) = 'TEXT'"),
                                   {}, *d);
            int columns = 0;
            while (q.next()) {
                ++columns;
                const QString table = q.value(0).toString(), column = q.value(1).toString();
                QVERIFY2(db::longestText(table, column) > 0, qPrintable(table + QLatin1Char('.') + column));
                // SQLite finds tables and columns in either case, so longestText must give the
                // same answer for PRODUCT.MEDNAME as for product.medname.
                QCOMPARE(db::longestText(table.toUpper(), column.toUpper()), db::longestText(table, column));
            }
            // Guards against an empty pass: if the query found no columns, the loop would check
            // nothing and the test would succeed.
            QVERIFY(columns > 100);
        }
        older.close();
        older = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema_older"));
        // rlvl is not a text column, and longestText answers 0 for it. The loop above can
        // therefore use "greater than 0" to mean that a limit is known.
        QCOMPARE(db::longestText(QStringLiteral("product"), QStringLiteral("rlvl")), 0);
        // Equality is asked for, not just "at most": a limit that is too small would refuse the
        // program's own words, and one that is too large would let in text the program never
        // writes. "Seventy Seven" alone has 13 characters.
        QCOMPARE(value(QStringLiteral("SELECT max(length(wrd)) FROM figtoword")).toInt(),
                 db::longestText(QStringLiteral("figtoword"), QStringLiteral("wrd")));
    }

    // A file of an earlier version brought up to date gives each sales
    // return line the invoice line it returns, once, as the returns drew on
    // the lines: in the order of the returns, the first line of its
    // medicine and batch with units left of its VAT and rate, then of its
    // VAT, then any. Batch b1 of P1 sold on four lines: 7 at 2.50, 4 and 6
    // at 28.93 (VAT 0), 3 at 28.93 with VAT 5.
    void upgradeGivesEachReturnLineItsSoldLine()
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema_lines"));
        older.setDatabaseName(m_dir.filePath(QStringLiteral("lines.db")));
        QVERIFY(older.open());
        olderschemas::create(older, 4);
        db::exec(QStringLiteral("INSERT INTO salemain (invno, seriesno) VALUES (1, 'A1'), (2, 'A2')"), {}, older);
        // Rate, quantity and VAT of the lines of invoice 1. Their place here is their place on the
        // invoice, as they are inserted in this order and get rising ids; the expected "1.2" below
        // means the second of them.
        const struct {
            double rate, qty, vat;
        } sold[] = {{2.5, 7, 0}, {28.93, 4, 0}, {28.93, 6, 0}, {28.93, 3, 5}};
        // The batch is 'b1,7', with a comma inside, so the matching must treat the comma as part
        // of the batch.
        for (const auto &l : sold)
            db::exec(QStringLiteral("INSERT INTO salegrid (invno, sinvno, medcode, batch, rate, qty, \"others\") "
                                    "VALUES (1, 'A1', 'P1', 'b1,7', ?, ?, ?)"),
                     {l.rate, l.qty, l.vat}, older);
        // Invoice 2 sells the same medicine and batch at the same rate and VAT. Only the invoice
        // keeps its line apart from those of invoice 1.
        db::exec(QStringLiteral("INSERT INTO salegrid (invno, sinvno, medcode, batch, rate, qty, \"others\") "
                                "VALUES (2, 'A2', 'P1', 'b1,7', 28.93, 5, 0)"),
                 {}, older);
        // Returns of A1 in their order (the quantity, rate and VAT each
        // carries), one of them naming the invoice in small letters, and a
        // line of A2 between them.
        const struct {
            // The return names its invoice by the series number, such as 'A1', and not by invno.
            // The upgrade has to find the sale through that text, whatever its case.
            int retno;
            const char *invoice;
            double qty, rate, vat;
        } returned[] = {{1, "A1", 3, 28.93, 0}, {1, "A2", 5, 28.93, 0}, {2, "a1", 2, 28.93, 0}, {3, "A1", 1, 28.93, 0},
                        {3, "A1", 1, 28.93, 5}, {4, "A1", 1, 99, 5}, {5, "A1", 1, 28.93, 12}};
        for (const auto &r : returned)
            db::exec(QStringLiteral("INSERT INTO saleretgrid (retno, billno, medcode, batch, rqty, srate, \"others\") "
                                    "VALUES (?, ?, 'P1', 'b1,7', ?, ?, ?)"),
                     {r.retno, QString::fromLatin1(r.invoice), r.qty, r.rate, r.vat}, older);
        db::upgradeSchema(older);
        QCOMPARE(db::schemaVersion(older), db::kSchemaVersion);
        QStringList lines;
        // Turns each linked line into "invoice.position": the inner count is the number of lines
        // of that invoice with an id up to its own. The LEFT JOIN keeps a return line that got no
        // sold line; it would show as ".0" and fail, where an inner join would drop it.
        QSqlQuery q = db::exec(QStringLiteral("SELECT s.invno, (SELECT count(*) FROM salegrid o WHERE o.invno = s.invno "
                                              "AND o.id <= s.id) FROM saleretgrid g LEFT JOIN salegrid s ON s.id = g.saleline "
                                              "ORDER BY g.id"),
                               {}, older);
        while (q.next())
            lines << q.value(0).toString() + QLatin1Char('.') + q.value(1).toString();
        // 4 at 28.93 holds the first 3 and the next 2 (one more than it has
        // left: it had units left); then 6 at 28.93; VAT 5 at its line, at
        // another rate the line of its VAT, at VAT 12 the first with units left.
        QCOMPARE(lines, (QStringList{"1.2", "2.1", "1.2", "1.3", "1.4", "1.4", "1.1"}));
        older.close();
        older = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema_lines"));
    }

    // ----- the program pharmadb-create -------------------------------------

    void createProgramMakesADatabase()
    {
        // The path is empty when the build gives none. No file has an empty name, so this check
        // covers both that case and a program that was not built.
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral("pharmadb.db"));

        // The password has spaces around it on purpose of the check below: it must be stored
        // without them, as "s3cret" is what verifies.
        const Run first = runCreate({dir.path()}, "City Pharmacy\nMain Road, Kochi\n  s3cret  \n");
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QVERIFY(QFileInfo::exists(dbPath));
        // Nothing but the database is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("pharmadb.db")});

        {
            // The block around this ends the life of the handle and of the queries before
            // removeDatabase is called, which does the work that assigning an empty handle does in
            // the other tests.
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_created"));
            d.setDatabaseName(dbPath);
            QVERIFY(d.open());
            const QStringList tables = db::tableNames();
            QCOMPARE(namesOfKind(d, QStringLiteral("table")), QSet<QString>(tables.cbegin(), tables.cend()));
            QCOMPARE(db::schemaVersion(d), db::kSchemaVersion);
            QSqlQuery ph = db::exec(QStringLiteral("SELECT fldName, fldAddress FROM tblPharmacy"), {}, d);
            QVERIFY(ph.next());
            QCOMPARE(ph.value(0).toString(), QStringLiteral("City Pharmacy"));
            QCOMPARE(ph.value(1).toString(), QStringLiteral("Main Road, Kochi"));
            // The pharmacy table must hold exactly one row, so a second next() has to fail; the
            // users are checked the same way.
            QVERIFY(!ph.next());

            QSqlQuery u = db::exec(QStringLiteral("SELECT * FROM tblUserAccess"), {}, d);
            QVERIFY(u.next());
            QCOMPARE(u.value(QStringLiteral("fldUserName")).toString(), QStringLiteral("admin"));
            const QVariant stored = u.value(QStringLiteral("fldPassword"));
            // The stored value is an Argon2id hash in its text form, not the password.
            // verifyPassword is the way to compare it, and it tells "s3cret" from "S3cret".
            QVERIFY(stored.toString().startsWith(QStringLiteral("$argon2id$")));
            QVERIFY(db::verifyPassword(QStringLiteral("s3cret"), stored));
            QVERIFY(!db::verifyPassword(QStringLiteral("S3cret"), stored));
            for (const char *right : {"Medicines", "Suppliers", "Customers", "Setup", "PurchaseBills",
                                      "PurchaseReturns", "PurchaseOrder", "SalesCash", "SalesReturnCustomer",
                                      "ReceiptsCustomer", "Payments", "Outputs"})
                QVERIFY2(u.value(QString::fromLatin1(right)).toInt() == 1, right);
            QVERIFY(!u.next());
            QCOMPARE(db::scalar(QStringLiteral("SELECT wrd FROM figtoword WHERE fig = '21'"), {}, d).toString(),
                     QStringLiteral("Twenty One"));
            // The queries are finished before the file is closed, so that no open statement holds
            // on to it while the second run and the digest use it.
            u.finish();
            ph.finish();
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_created"));

        // A second run refuses and leaves the file as it was, to the byte.
        const QByteArray before = fixture::fileDigest(dbPath);
        // The time is kept besides the digest, because writing the same bytes again would leave
        // the digest equal and still count as touching the file.
        const QDateTime modified = QFileInfo(dbPath).lastModified();
        const Run second = runCreate({dir.path()}, "Other Pharmacy\nElsewhere\nother\n");
        QCOMPARE(second.exitCode, 1);
        QVERIFY(second.err.contains("already exists"));
        QCOMPARE(fixture::fileDigest(dbPath), before);
        QCOMPARE(QFileInfo(dbPath).lastModified(), modified);
        // Still one entry, hidden files included, so the refused run left no journal or temporary
        // file either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    void createProgramRefusesBadInput_data()
    {
        // Each row breaks one of the three input lines and gives a part of the message expected. A
        // line that is missing counts as an empty one, and with no input at all the name is
        // reported, as it is the first.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty name") << QByteArray("\nMain Road\nsecret\n") << QByteArray("name is empty");
        QTest::newRow("blank name") << QByteArray("   \nMain Road\nsecret\n") << QByteArray("name is empty");
        QTest::newRow("blank password") << QByteArray("City\nMain Road\n   \n") << QByteArray("password is empty");
        QTest::newRow("no password line") << QByteArray("City\nMain Road\n") << QByteArray("password is empty");
        QTest::newRow("no input") << QByteArray() << QByteArray("name is empty");
        // 256 characters is one more than the limit of 255, so this row and the next test the
        // limit right at its edge.
        QTest::newRow("name longer than a box takes")
            << QByteArray(256, 'N') + "\nMain Road\nsecret\n" << QByteArray("name is longer than 255 characters");
        QTest::newRow("address longer than a box takes")
            << "City\n" + QByteArray(256, 'R') + "\nsecret\n" << QByteArray("address is longer than 255 characters");
        // Apostrophes are dropped from a password, so three of them leave nothing. The line is not
        // empty, which is why the program gives a message of its own.
        QTest::newRow("apostrophes only") << QByteArray("City\nMain Road\n'''\n")
                                          << QByteArray("nothing that the log-in box can type");
    }
    void createProgramRefusesBadInput()
    {
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const Run r = runCreate({dir.path()}, input);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), r.err.constData());
        // The folder was new and empty, so anything found here was left by the program. Bad input
        // may not leave even an unfinished database.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    // A password the log-in box could not type (capitals, apostrophes) is
    // stored as the box types it, and the program says so.
    void createProgramStoresThePasswordAsTheLogInTypesIt_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QString>("logIn");
        QTest::addColumn<bool>("told");
        // "Secret'1" becomes "secret1": the capital is made small and the apostrophe dropped, and
        // the user has to be told. In the next row only the outer spaces go, which needs no
        // message.
        QTest::newRow("capitals and an apostrophe") << QByteArray("Secret'1") << QStringLiteral("secret1") << true;
        QTest::newRow("as the box types it") << QByteArray(" s3cret ") << QStringLiteral("s3cret") << false;
    }
    void createProgramStoresThePasswordAsTheLogInTypesIt()
    {
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        QFETCH(QByteArray, typed);
        QFETCH(QString, logIn);
        QFETCH(bool, told);
        QTemporaryDir dir;
        const Run r = runCreate({dir.path()}, "City\nRoad\n" + typed + "\n");
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(r.err.contains("small letters"), told);
        // Trimmed first, because the spaces around " s3cret " would hide an echo of the bare
        // password from this search.
        QVERIFY(!r.err.contains(typed.trimmed())); // the password itself is never echoed
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_typeable"));
            d.setDatabaseName(dir.filePath(QStringLiteral("pharmadb.db")));
            QVERIFY(d.open());
            const QVariant stored = db::scalar(QStringLiteral("SELECT fldPassword FROM tblUserAccess"), {}, d);
            QVERIFY(db::verifyPassword(logIn, stored));
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_typeable"));
    }

    void createProgramRefusesAMissingFolder()
    {
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        const Run r = runCreate({missing}, "City\nRoad\nsecret\n");
        QCOMPARE(r.exitCode, 1);
        // The program must not create the missing folder on its own: a mistyped path should give
        // an error, not a database in an unexpected place.
        QVERIFY(!QFileInfo::exists(missing));
    }

    // A database belongs to one account: pharmadb-create makes none in a
    // folder that other accounts may write (the folder a group shares
    // included), and says so naming the folder and the ways on; elsewhere
    // the new database gets the mode the umask gives.
    void createProgramRefusesAFolderOthersMayWrite_data() { fixture::databaseFolderRows(); }
    void createProgramRefusesAFolderOthersMayWrite()
    {
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        QFETCH(int, folderMode);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // Some rows need a group that another account belongs to, and not every machine has one.
        // Those rows are skipped, not failed.
        if (!fixture::prepareDatabaseFolder(dir.path(), folderMode))
            QSKIP("needs a group shared with another account");
        // The program inherits the umask of the test. With 022 a plainly created file would get
        // mode 0644, so the 0600 checked at the end must be the program's own doing. The old mask
        // is put back right after the run, before a failing check can return and leave it changed.
        const mode_t mask = ::umask(022);
        const Run r = runCreate({dir.path()}, "City\nRoad\nsecret\n");
        ::umask(mask);
        const QString database = dir.filePath(QStringLiteral("pharmadb.db"));
        QCOMPARE(r.exitCode, refused ? 1 : 0);
        // The list includes folders as well as hidden files. A refusal leaves the folder empty,
        // and a success leaves the database and nothing beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 refused ? QStringList() : QStringList{"pharmadb.db"});
        const QString said = QString::fromLocal8Bit(r.err);
        if (refused) {
            QVERIFY2(said.contains(fixture::sharedFolderRefusal(dir.path(), database)), qPrintable(said));
            QVERIFY2(said.contains(fixture::sharedFolderWaysOn()) && said.contains(fixture::serverWayOn()), qPrintable(said));
            return;
        }
        // In a folder that is accepted, the program has nothing to warn about, so its error output
        // must be empty.
        QVERIFY2(said.isEmpty(), qPrintable(said));
        // Qt has its own view of permissions, but stat gives the exact mode bits. The mask 07777
        // cuts off the file type and keeps the permissions together with the set-id and sticky
        // bits, so one of those would fail too.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(database).constData(), &st), 0);
        // The books are the account's alone, whatever the umask.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_schema)
#include "tst_schema.moc"
