// pharmadb-create on a PostgreSQL server: the pharmacy's tables and its
// first user go into an empty database that the administrator made; a
// database that holds them already, or anything of another system, is
// refused and left as it is. Runs only on a server
// (PHARMA_TEST_ENGINE=postgresql); the file's own cases are in tst_schema.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "data/db.h"
#include "data/dialect.h"
#include "data/password.h"
#include "data/schema.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"

#ifndef PHARMADB_CREATE_PATH
// Lets the file compile when the build defines no path. initTestCase() looks for a program at the
// path before any case runs it.
#define PHARMADB_CREATE_PATH ""
#endif

// Runs the real program as a separate process and judges it by its exit code, its output and what
// the server's catalogue then holds. Each case, and each data row of a case, gets a database of
// its own: init() creates it, the case works through m_setting, and cleanup() drops it.
class TstServerCreate : public QObject {
    Q_OBJECT

private:
    // Set once by initTestCase(). The databases of the cases are created and dropped through this
    // setting, because PostgreSQL will not drop the database a connection is itself on.
    QString m_server;
    QString m_name;    // the database of the case
    QString m_setting; // and its setting

    using Run = fixture::ProgramRun;
    // The input holds three lines in this order: the pharmacy's name, its address and the first
    // user's password.
    static Run runCreate(const QStringList &args, const QByteArray &input)
    {
        return fixture::runProgram(QStringLiteral(PHARMADB_CREATE_PATH), args, input);
    }
    static void onServer(const QString &setting, const QStringList &statements)
    {
        fixture::runStatements(setting, statements);
    }

    // The rows a query gives on the case's database, each its columns joined by '|'.
    QStringList rows(const QString &sql) { return fixture::queryRows(m_setting, sql); }

    // Everything the current schema holds, kind and name.
    QStringList objects()
    {
        // Gives entries such as "r ledger", "S numbers" or "function other_fn", sorted so that two
        // calls can be compared as lists. It sees names only: a changed column or row does not
        // show, so a case that cares about contents must read the rows as well.
        return rows(QStringLiteral(
            "select c.relkind::text || ' ' || c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where n.nspname = current_schema() union all "
            "select 'function ' || p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
            "where n.nspname = current_schema() order by 1"));
    }

private Q_SLOTS:
    // A skip raised here skips every case of the class, so init() never tries to create a database
    // without a server.
    void initTestCase()
    {
        m_server = fixture::serverUnderTest();
        if (m_server.isEmpty())
            QSKIP("a database on a server only (PHARMA_TEST_ENGINE=postgresql)");
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
    }

    void init()
    {
        // The process number keeps two runs on one server apart, and the counter keeps the cases
        // of one run apart: process 4711 makes pharma_create4711_1, then pharma_create4711_2. The
        // name is all lower case because PostgreSQL folds unquoted names.
        static int made = 0;
        m_name = QStringLiteral("pharma_create%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        onServer(m_server, {QStringLiteral("CREATE DATABASE %1").arg(m_name)});
        m_setting = db::withDatabaseName(m_server, m_name);
    }
    void cleanup()
    {
        // FORCE ends connections still open on the database. Without it, a case that failed before
        // closing its own connection would make the drop fail too and leave the database on the
        // server.
        onServer(m_server, {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name)});
    }

    void emptyDatabaseIsFilledOnce()
    {
        // The blanks around the password are deliberate: the check further down verifies it
        // without them, so the program has to trim the line.
        const Run first = runCreate({m_setting}, "City Pharmacy\nMain Road, Kochi\n  s3cret  \n");
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QVERIFY(first.out.contains(m_name.toUtf8()));

        // The expected list comes from the program's own table names, so a table added there is
        // expected here without an edit. Names are lowered because PostgreSQL stores unquoted
        // names that way, and given the "r " prefix the query puts before each row. An extra table
        // fails the comparison just as a missing one does.
        QStringList tables = db::tableNames();
        tables << db::versionTableName();
        for (QString &t : tables)
            t = QStringLiteral("r ") + t.toLower();
        tables.sort();
        QCOMPARE(rows(QStringLiteral("select 'r ' || c.relname from pg_class c join pg_namespace n on "
                                     "n.oid = c.relnamespace where n.nspname = current_schema() and c.relkind = 'r' "
                                     "order by 1")),
                 tables);
        QCOMPARE(rows(QStringLiteral("select version from pharmacy_schema")),
                 QStringList{QString::number(db::kSchemaVersion)});
        QCOMPARE(rows(QStringLiteral("select fldName, fldAddress from tblPharmacy")),
                 QStringList{"City Pharmacy|Main Road, Kochi"});
        // One sample row shows that the table was filled as well as created.
        QCOMPARE(rows(QStringLiteral("select wrd from figtoword where fig = '21'")), QStringList{"Twenty One"});
        // Adds up the twelve rights columns, so a total of 12 stands for a user with every right
        // set to 1. A null in one of them would make the whole sum null and fail the check.
        const QStringList users = rows(QStringLiteral(
            "select fldUserName, fldPassword, Medicines + Suppliers + Customers + Setup + PurchaseBills + "
            "PurchaseReturns + PurchaseOrder + SalesCash + SalesReturnCustomer + ReceiptsCustomer + Payments + "
            "Outputs from tblUserAccess"));
        QCOMPARE(users.size(), 1);
        const QStringList admin = users.first().split(QLatin1Char('|'));
        QCOMPARE(admin.value(0), QStringLiteral("admin"));
        // The stored value is checked through verifyPassword() and not compared as text, since it
        // need not be the password as typed.
        QVERIFY(db::verifyPassword(QStringLiteral("s3cret"), admin.value(1)));
        QCOMPARE(admin.value(2), QStringLiteral("12"));
        // The program opens it as its database.
        db::openMainConnection(m_setting);
        QVERIFY(db::isMainConnectionOpen());
        db::closeMainConnection();

        // A second run refuses and changes nothing.
        const QStringList before = objects() + rows(QStringLiteral("select * from tblUserAccess"))
                                   + rows(QStringLiteral("select * from tblPharmacy"));
        const Run second = runCreate({m_setting}, "Other Pharmacy\nElsewhere\nother\n");
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains("already holds the pharmacy's tables; it has been left as it is"),
                 second.err.constData());
        QCOMPARE(objects() + rows(QStringLiteral("select * from tblUserAccess"))
                     + rows(QStringLiteral("select * from tblPharmacy")),
                 before);
    }

    // Whatever another system keeps in the schema is named and nothing is
    // made; what an extension brought is no one's table.
    void databaseNotEmpty_data()
    {
        // The columns are the statements that fill the database first, the exit code expected, and
        // the text the refusal must contain. The last is not read where the exit code is 0.
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("named");
        QTest::newRow("table") << QStringList{"CREATE TABLE ledger (id integer)"} << 1
                               << QStringLiteral("it holds table ledger.");
        QTest::newRow("view") << QStringList{"CREATE VIEW v_other AS SELECT 1 AS one"} << 1
                              << QStringLiteral("it holds view v_other.");
        QTest::newRow("sequence") << QStringList{"CREATE SEQUENCE numbers"} << 1
                                  << QStringLiteral("it holds sequence numbers.");
        QTest::newRow("function") << QStringList{"CREATE FUNCTION other_fn() RETURNS int LANGUAGE sql AS 'SELECT 1'"}
                                  << 1 << QStringLiteral("it holds function other_fn.");
        // A serial column brings a sequence of its own, so one statement leaves two objects. The
        // message must list both, the sequence before the table.
        QTest::newRow("several") << QStringList{"CREATE TABLE ledger (id serial)"} << 1
                                 << QStringLiteral("it holds sequence ledger_id_seq, table ledger.");
        // The extension puts its functions into the schema, yet the run must succeed: objects that
        // belong to an extension do not count as another system's.
        QTest::newRow("citext made by the administrator") << QStringList{"CREATE EXTENSION citext"} << 0
                                                           << QString();
    }
    void databaseNotEmpty()
    {
        QFETCH(QStringList, plant);
        QFETCH(int, exitCode);
        QFETCH(QString, named);
        onServer(m_setting, plant);
        // Taken after the planting, so the comparison at the end also proves that the planted
        // objects are still there.
        const QStringList before = objects();
        const Run r = runCreate({m_setting}, "City\nRoad\nsecret\n");
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        // A successful run has added tables, so the checks of a refusal below do not apply to it.
        if (exitCode == 0)
            return;
        QVERIFY2(r.err.contains(named.toUtf8()), r.err.constData());
        QVERIFY(r.err.contains("it has been left as it is"));
        QCOMPARE(objects(), before);
    }

    void missingDatabaseSaysSo()
    {
        // Nothing creates the "_none" name. The "does not exist" looked for below is the server's
        // own wording, so this case needs a server that answers in English.
        const Run r = runCreate({db::withDatabaseName(m_server, m_name + QStringLiteral("_none"))}, "City\nRoad\nsecret\n");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("the database could not be opened"), r.err.constData());
        QVERIFY(r.err.contains("does not exist"));
    }

    // The setting carries no password, and one written into it is refused.
    void passwordInTheSettingRefused()
    {
        const Run r = runCreate({m_setting + QStringLiteral(" password=secret")}, "City\nRoad\nsecret\n");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("A password is never written in the connection setting"), r.err.constData());
        // The refusal must not repeat the password, as error output may end up on a screen or in a
        // log.
        QVERIFY(!r.err.contains("password=secret"));
        QCOMPARE(objects(), QStringList());
    }
};

// Needs no display: the cases use only SQL connections and child processes.
QTEST_GUILESS_MAIN(TstServerCreate)
#include "tst_servercreate.moc"
