// pharmadb-toserver: a pharmacy's books move from its database file into a
// database on a server, run as an administrator runs it. The file is a
// generated pharmacy of two years with a row of its own in every table the
// generator leaves empty (texts with COPY's special characters, figures
// that print with many digits), so every table has rows. Runs only on a
// server (PHARMA_TEST_ENGINE=postgresql).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"
#include "fixture/groups.h"
#include "generator.h"

#ifndef PHARMADB_CREATE_PATH
#define PHARMADB_CREATE_PATH ""
#endif
#ifndef PHARMADB_TOSERVER_PATH
#define PHARMADB_TOSERVER_PATH ""
#endif
#ifndef PHARMA_CHECKBOOKS_PATH
#define PHARMA_CHECKBOOKS_PATH ""
#endif

namespace {

using Run = fixture::ProgramRun;

Run move(const QStringList &args) { return fixture::runProgram(QStringLiteral(PHARMADB_TOSERVER_PATH), args, {}); }

// What pharma-checkbooks says of a database, without the line's name of it.
QStringList booksOf(const QString &path, int *exitCode)
{
    const Run r = fixture::runProgram(QStringLiteral(PHARMA_CHECKBOOKS_PATH), {path}, {});
    *exitCode = r.exitCode;
    QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l.replace(path, QStringLiteral("DATABASE"));
    return lines + QString::fromUtf8(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every value of a table's rows as text (a figure in the digits that give
// it back exactly), a row a line, sorted: the same on the file and the
// server when every value moved as it was.
QStringList valuesOf(const QSqlDatabase &d, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QLatin1Char('"') + c.toLower() + QLatin1Char('"');
    QSqlQuery q(d);
    q.setForwardOnly(true);
    // On the file, its own table, not the connection's scratch copy of it.
    const QString schema = db::isPostgres(d) ? QString() : QStringLiteral("main.");
    if (!q.exec(QStringLiteral("select %1 from %2\"%3\"")
                    .arg(quoted.join(QStringLiteral(", ")), schema, table.toLower()))) {
        QTest::qFail(qPrintable(q.lastError().text()), __FILE__, __LINE__);
        return {};
    }
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                row << QStringLiteral("<null>");
            else if (v.typeId() == QMetaType::Double)
                row << QString::number(v.toDouble(), 'g', 17);
            else
                row << v.toString();
        }
        rows << row.join(QLatin1Char('|'));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The columns of a table of the file, as the file names them.
QStringList columnsOf(const QSqlDatabase &file, const QString &table)
{
    QStringList out;
    QSqlQuery q = db::exec(QStringLiteral("select name from pragma_table_info(?) order by cid"), {table}, file);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class TstToServer : public QObject {
    Q_OBJECT

private:
    QString m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;    // the pharmacy's file
    QString m_name;    // the case's database on the server
    QString m_setting; // and its setting

    QString filePath(const QString &name) const { return m_dir->filePath(name); }

    // The rows a query gives on the case's database, each its columns joined by '|'.
    QStringList rows(const QString &sql) { return fixture::queryRows(m_setting, sql); }

    // Everything the database's current schema holds.
    QStringList objects()
    {
        return rows(QStringLiteral("select c.relkind::text || ' ' || c.relname from pg_class c join pg_namespace n "
                                   "on n.oid = c.relnamespace where n.nspname = current_schema() order by 1"));
    }

    // Every index of the case's database, with its definition.
    QStringList indexes()
    {
        return rows(QStringLiteral("select indexname || ': ' || indexdef from pg_indexes where schemaname = "
                                   "current_schema() order by 1"));
    }

    // The indexes the schema declares, in its order, as the server names them.
    static QStringList schemaIndexes()
    {
        static const QRegularExpression made(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) ON "));
        QStringList out;
        for (const QString &sql : db::serverSchemaStatements())
            if (const QRegularExpressionMatch m = made.match(sql); m.hasMatch())
                out << m.captured(1).toLower();
        return out;
    }

    // Works on a connection of its own to a file, closed again.
    template <class Work> void onFile(const QString &path, Work work)
    {
        const QString name = QStringLiteral("tst-file");
        {
            QSqlDatabase d = db::openConnection(name, path);
            work(d);
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // A copy of the pharmacy's file for a case to spoil.
    QString copyOfTheFile(const QString &name)
    {
        const QString path = filePath(name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        return QFile::copy(m_file, path) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = fixture::serverUnderTest();
        if (m_server.isEmpty())
            QSKIP("a database on a server only (PHARMA_TEST_ENGINE=postgresql)");
        for (const char *program : {PHARMADB_TOSERVER_PATH, PHARMA_CHECKBOOKS_PATH, PHARMADB_CREATE_PATH})
            if (!QFileInfo::exists(QString::fromUtf8(program)))
                QSKIP("the programs are not built");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_file = filePath(QStringLiteral("pharmadb.db"));
        benchgen::ensureDatabase(m_file, benchgen::smallPharmacy());
        // A row of its own in every table the generator leaves empty: texts
        // with a tab, a line end, a backslash, a quote and letters beyond
        // ASCII (as long as the program writes there), figures that only
        // print whole in seventeen digits, and ids far past the others.
        onFile(m_file, [](QSqlDatabase &d) {
            db::exec(QStringLiteral("drop table bench_marker"), {}, d);
            const QString text = QStringLiteral("Tab\there\\ \"q\" 'a'\nline ünï\r");
            for (const QString &table : db::tableNames()) {
                // The file's own tables, not the connection's scratch copies.
                if (db::scalar(QStringLiteral("select count(*) from main.\"%1\"").arg(table), {}, d).toLongLong() > 0)
                    continue;
                QStringList names, marks;
                QVariantList values;
                QSqlQuery q = db::exec(QStringLiteral("select name, upper(type) from pragma_table_info(?)"), {table}, d);
                while (q.next()) {
                    const QString column = q.value(0).toString(), type = q.value(1).toString();
                    names << QLatin1Char('"') + column + QLatin1Char('"');
                    marks << QStringLiteral("?");
                    if (type.startsWith(QLatin1String("INTEGER")))
                        values << QVariant(column == QLatin1String("id") ? qint64(1000000007) : qint64(20260615));
                    else if (type.startsWith(QLatin1String("REAL")))
                        values << QVariant(0.1 + 0.2);
                    else
                        values << QVariant(text.left(std::max(1, db::longestText(table, column))));
                }
                db::exec(QStringLiteral("insert into main.\"%1\" (%2) values (%3)")
                             .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         values, d);
            }
        });
    }
    void cleanupTestCase() { m_dir.reset(); }

    void init()
    {
        static int made = 0;
        m_name = QStringLiteral("pharma_toserver%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        fixture::runStatements(m_server, {QStringLiteral("CREATE DATABASE %1").arg(m_name)});
        m_setting = db::withDatabaseName(m_server, m_name);
    }
    void cleanup()
    {
        fixture::runStatements(m_server, {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name)});
    }

    // The whole file moves, into an empty database or one that
    // pharmadb-create has just made: every table's rows, every value as it
    // was, the books check saying the same of both, and the numbering going
    // on past the file's numbers.
    void theBooksMoveWhole_data()
    {
        QTest::addColumn<bool>("createdFirst");
        QTest::newRow("an empty database") << false;
        QTest::newRow("a database pharmadb-create made") << true;
    }
    void theBooksMoveWhole()
    {
        QFETCH(bool, createdFirst);
        QStringList madeIndexes;
        if (createdFirst) {
            const Run created = fixture::runProgram(QStringLiteral(PHARMADB_CREATE_PATH), {m_setting},
                                                    "Server Pharmacy\nElsewhere\nsecret\n");
            QVERIFY2(created.exitCode == 0, created.err.constData());
            madeIndexes = indexes();
            QVERIFY(!madeIndexes.isEmpty());
        }
        const Run r = move({m_file, m_setting});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        // Where it stands, as it works: the check with its seconds, then
        // each table, then each index by name as the server builds it, then
        // each table's statistics as the server gathers them.
        QVERIFY2(r.out.contains("\nchecking the file: 100 %, "), r.out.constData());
        const QStringList named = schemaIndexes();
        QVERIFY(named.size() > 10);
        for (int i = 0; i < named.size(); ++i)
            QVERIFY2(r.out.contains(QStringLiteral("\nindex %1 (%2 of %3)\n").arg(named.at(i)).arg(i + 1).arg(named.size()).toUtf8()),
                     qPrintable(named.at(i) + QLatin1Char('\n') + QString::fromUtf8(r.out)));
        const QStringList tables = db::tableNames();
        for (int i = 0; i < tables.size(); ++i)
            QVERIFY2(r.out.contains(QStringLiteral("\nstatistics of %1 (%2 of ").arg(tables.at(i).toLower()).arg(i + 1).toUtf8()),
                     qPrintable(tables.at(i) + QLatin1Char('\n') + QString::fromUtf8(r.out)));
        // A new database's indexes, built again after the rows, are the
        // ones it had.
        if (createdFirst)
            QCOMPARE(indexes(), madeIndexes);
        qint64 lines = 0;
        onFile(m_file, [&](QSqlDatabase &d) { lines = db::scalar(QStringLiteral("select count(*) from salegrid"), {}, d).toLongLong(); });
        QVERIFY2(r.out.contains(QStringLiteral("\nsalegrid: %1 of %1 rows\n").arg(lines).toUtf8()), r.out.constData());
        QVERIFY2(r.out.contains(m_name.toUtf8()), r.out.constData());

        int fileExit = -1, serverExit = -1;
        const QStringList fileBooks = booksOf(m_file, &fileExit);
        const QStringList serverBooks = booksOf(m_setting, &serverExit);
        QCOMPARE(serverBooks, fileBooks);
        QCOMPARE(serverExit, fileExit);
        QVERIFY2(fileBooks.last().contains(QLatin1String("documents ")), qPrintable(fileBooks.join('\n')));

        // Every table's rows, value for value.
        const QString name = QStringLiteral("tst-server");
        {
            QSqlDatabase server = db::openServerTaskConnection(name, m_setting);
            onFile(m_file, [&](QSqlDatabase &file) {
                for (const QString &table : db::tableNames()) {
                    const QStringList columns = columnsOf(file, table);
                    const QStringList inFile = valuesOf(file, table, columns);
                    QVERIFY2(!inFile.isEmpty(), qPrintable(table));
                    const QStringList onServer = valuesOf(server, table, columns);
                    QVERIFY2(onServer == inFile,
                             qPrintable(QStringLiteral("%1: %2 rows on the server, %3 in the file; first: %4 / %5")
                                            .arg(table)
                                            .arg(onServer.size())
                                            .arg(inFile.size())
                                            .arg(onServer.value(0), inFile.value(0))));
                }
                // The document numbers go on from the file's.
                for (const auto &[table, column] : {std::pair{"salemain", "invno"}, std::pair{"purmain", "billno"}})
                    QCOMPARE(db::nextDocumentNumber(QLatin1String(table), QLatin1String(column), server),
                             db::nextDocumentNumber(QLatin1String(table), QLatin1String(column), file));
            });
            // The numbering of each line table past its largest id.
            QSqlQuery q(server);
            QVERIFY(q.exec(QStringLiteral(
                "select c.relname, (select last_value from pg_sequences s where s.schemaname = current_schema() "
                "and s.sequencename = pg_get_serial_sequence(c.relname, 'id')::regclass::text) "
                "from pg_class c join pg_attribute a on a.attrelid = c.oid and a.attname = 'id' "
                "where c.relnamespace = current_schema()::regnamespace and c.relkind = 'r'")));
            int numbered = 0;
            while (q.next()) {
                ++numbered;
                const QString table = q.value(0).toString();
                const qint64 largest =
                    db::scalar(QStringLiteral("select coalesce(max(id), 0) from \"%1\"").arg(table), {}, server)
                        .toLongLong();
                const qint64 next = db::insertReturningId(
                    QStringLiteral("insert into \"%1\" default values").arg(table), {}, server);
                QVERIFY2(next == largest + 1, qPrintable(QStringLiteral("%1: %2 after %3").arg(table).arg(next).arg(largest)));
            }
            QVERIFY(numbered >= 5);
            // The server was given its statistics of the tables loaded.
            for (const char *table : {"salegrid", "purgrid", "salemain"})
                QVERIFY2(db::scalar(QStringLiteral("select count(*) from pg_stats where schemaname = current_schema() "
                                                   "and tablename = ?"),
                                    {QLatin1String(table)}, server)
                                 .toLongLong()
                             > 0,
                         table);
            server.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The file's pharmacy and users came along; the new database's gave way.
        QCOMPARE(rows(QStringLiteral("select count(*) from tbluseraccess where fldpassword is not null")).value(0),
                 QStringLiteral("1"));
        QCOMPARE(rows(QStringLiteral("select version from pharmacy_schema")),
                 QStringList{QString::number(db::kSchemaVersion)});
        // The program opens it as its database.
        db::openMainConnection(m_setting);
        QVERIFY(db::isMainConnectionOpen());
        db::closeMainConnection();
    }

    // A database that holds books, or anything else, is left as it is, and
    // the message names it and its server.
    void aDatabaseInUseIsRefused_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("the books moved once already") << QStringList() << QByteArray("it holds books already");
        QTest::newRow("a table of another system")
            << QStringList{QStringLiteral("CREATE TABLE ledger (n int)")} << QByteArray("it is not empty (it holds table ledger)");
    }
    void aDatabaseInUseIsRefused()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, said);
        if (before.isEmpty()) {
            const Run first = move({m_file, m_setting});
            QVERIFY2(first.exitCode == 0, (first.out + first.err).constData());
        } else {
            fixture::runStatements(m_setting, before);
        }
        const QStringList held = objects();
        const Run again = move({m_file, m_setting});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(said), again.err.constData());
        QVERIFY2(again.err.contains("the database " + m_name.toUtf8() + " on the server "), again.err.constData());
        QVERIFY2(again.err.contains("Nothing has been moved."), again.err.constData());
        QCOMPARE(objects(), held);
        if (before.isEmpty())
            QCOMPARE(rows(QStringLiteral("select count(*) from tbluseraccess")), QStringList{"1"});
    }

    // A role that may open no more connections is told what the move
    // needs and which limit to raise, not what a restore needs.
    void aRoleAtItsConnectionLimitIsTold()
    {
        const QString name = m_name + QStringLiteral("_limited");
        const QString setting = fixture::clerksDatabase(m_server, name);
        const auto dropped = qScopeGuard([&] { fixture::dropClerksDatabase(m_server, name); });
        fixture::runStatements(m_server, {QStringLiteral("ALTER ROLE %1_role CONNECTION LIMIT 0").arg(name)});
        const Run r = move({m_file, setting});
        QCOMPARE(r.exitCode, 1);
        for (const QByteArray &said :
             {QByteArray("The move of the books needs connections of the program's role of its own"),
              "ALTER ROLE " + name.toUtf8() + "_role CONNECTION LIMIT n;", QByteArray("Nothing has been moved.")})
            QVERIFY2(r.err.contains(said), r.err.constData());
        QVERIFY2(!r.err.contains("Restore"), r.err.constData());
    }

    // A file that a restore would refuse is not moved, and neither is one
    // whose rows the server does not take, or one whose column of an
    // earlier version (which a server's table does not have) holds values:
    // the database stays empty, and the file as it was. The same column
    // holding nothing is no hindrance.
    void filesTheMoveTakesOrRefuses_data()
    {
        QTest::addColumn<QStringList>("spoil");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("a table of its own") << QStringList{QStringLiteral("create table extra (n integer)")}
                                            << QByteArray("it holds what is not the system's: table extra");
        QTest::newRow("a trigger")
            << QStringList{QStringLiteral("create trigger t after insert on supplier begin select 1; end")}
            << QByteArray("trigger t");
        QTest::newRow("a fraction in a bill number")
            << QStringList{QStringLiteral("update salemain set invno = 1.5 where rowid = 1")}
            << QByteArray("the number 1.5");
        QTest::newRow("a text the server cannot hold (NUL)")
            << QStringList{QStringLiteral("update supplier set address = 'a' || char(0) || 'b' where rowid = 1")}
            << QByteArray("could not be moved into the database ");
        QTest::newRow("not a database") << QStringList() << QByteArray("the file is not a database");
        QTest::newRow("a journal beside it") << QStringList{QStringLiteral("<journal>")}
                                             << QByteArray("-journal beside it: a program is saving into it");
        const QString earlier = QStringLiteral("alter table customer add column clbal REAL");
        QTest::newRow("an earlier version's column holding values")
            << QStringList{earlier, QStringLiteral("update customer set clbal = 12.5 where rowid in (1, 2)")}
            << QByteArray("its column clbal of table customer, which a database on a server does not have, holds "
                          "values in 2 rows");
        QTest::newRow("an earlier version's column holding nothing") << QStringList{earlier} << QByteArray();
    }
    void filesTheMoveTakesOrRefuses()
    {
        QFETCH(QStringList, spoil);
        QFETCH(QByteArray, said);
        const QString file = copyOfTheFile(QStringLiteral("spoilt.db"));
        QVERIFY(!file.isEmpty());
        if (spoil == QStringList{QStringLiteral("<journal>")}) {
            QFile f(file + QStringLiteral("-journal"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(512, '\0'));
        } else if (spoil.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("name,address\nCity Pharmacy,Main Road\n");
        } else {
            onFile(file, [&](QSqlDatabase &d) {
                for (const QString &sql : spoil)
                    db::exec(sql, {}, d);
            });
        }
        const QByteArray digest = fixture::fileDigest(file);
        const Run r = move({file, m_setting});
        QCOMPARE(fixture::fileDigest(file), digest);
        if (said.isEmpty()) {
            QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
            qint64 customers = 0;
            onFile(file, [&](QSqlDatabase &d) {
                customers = db::scalar(QStringLiteral("select count(*) from customer"), {}, d).toLongLong();
            });
            QCOMPARE(rows(QStringLiteral("select count(*) from customer")), QStringList{QString::number(customers)});
            return;
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said), r.err.constData());
        QVERIFY2(r.err.contains("Nothing has been moved."), r.err.constData());
        QCOMPARE(objects(), QStringList());
    }

    // A move that fails once its transaction has taken the indexes of a
    // database pharmadb-create made leaves the database as it was, its
    // indexes with it.
    void aFailedMoveLeavesANewDatabaseAsItWas()
    {
        const Run created = fixture::runProgram(QStringLiteral(PHARMADB_CREATE_PATH), {m_setting},
                                                "Server Pharmacy\nElsewhere\nsecret\n");
        QVERIFY2(created.exitCode == 0, created.err.constData());
        const QStringList held = objects(), made = indexes();
        const QString file = copyOfTheFile(QStringLiteral("nul.db"));
        QVERIFY(!file.isEmpty());
        onFile(file, [](QSqlDatabase &d) {
            db::exec(QStringLiteral("update salegrid set medname = 'a' || char(0) || 'b' where rowid = 1"), {}, d);
        });
        const Run r = move({file, m_setting});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Nothing has been moved."), r.err.constData());
        QCOMPARE(objects(), held);
        QCOMPARE(indexes(), made);
        QCOMPARE(rows(QStringLiteral("select count(*) from tblpharmacy")), QStringList{"1"});
    }

    // A workstation goes on saving into the file while the move reads it:
    // the move reads one state of the file between two saves, and the
    // server's books are that state's (every invoice saved before it
    // whole, none after it); no save of the workstation's fails meanwhile.
    // A workstation that keeps the file's write lock past the move's bound
    // leaves no state to read: the file is said to be in use, not damaged.
    void aFileInUse_data()
    {
        QTest::addColumn<bool>("holdsTheLock");
        QTest::newRow("a workstation saving invoice after invoice") << false;
        QTest::newRow("a workstation holding the write lock") << true;
    }
    void aFileInUse()
    {
        QFETCH(bool, holdsTheLock);
        const QString file = copyOfTheFile(QStringLiteral("inuse.db"));
        QVERIFY(!file.isEmpty());
        // Each save copies this invoice, with its lines, under a number past every other.
        qint64 model = 0, lines = 0;
        onFile(file, [&](QSqlDatabase &d) {
            model = db::scalar(QStringLiteral("select min(invno) from salemain"), {}, d).toLongLong();
            lines = db::scalar(QStringLiteral("select count(*) from salegrid where invno = ?"), {model}, d).toLongLong();
        });
        QVERIFY(lines > 0);
        const qint64 base = 900000000;
        std::atomic<bool> stop{false}, locked{false};
        std::atomic<int> saved{0};
        QString failure;
        std::thread workstation([&] {
            const QString name = QStringLiteral("tst-workstation");
            {
                QSqlDatabase d = db::openConnection(name, file);
                try {
                    if (holdsTheLock) {
                        db::exec(QStringLiteral("begin exclusive"), {}, d);
                        locked = true;
                        while (!stop)
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        db::exec(QStringLiteral("rollback"), {}, d);
                    }
                    for (int n = 1; !stop; ++n) {
                        benchgen::saveCopyOfInvoice(d, model, base + n, QStringLiteral("W%1").arg(n));
                        saved = n;
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                } catch (const db::DbError &e) {
                    failure = e.description();
                }
                d.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        const auto joined = qScopeGuard([&] {
            stop = true;
            if (workstation.joinable())
                workstation.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(holdsTheLock ? locked.load() : saved >= 3, 10000);
        const Run r = move({file, m_setting});
        const int savedByThen = saved;
        stop = true;
        workstation.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(!r.err.contains("damaged"), r.err.constData());
        if (holdsTheLock) {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("The database file %1 is in use: a program kept saving into it")
                                        .arg(file)
                                        .toUtf8()),
                     r.err.constData());
            QVERIFY2(r.err.contains("Nothing has been moved."), r.err.constData());
            QCOMPARE(objects(), QStringList());
            return;
        }
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        // The state read: the first k saves, each whole, with saves before
        // and after it.
        const qint64 k = rows(QStringLiteral("select count(*) from salemain where invno > %1").arg(base)).value(0).toLongLong();
        QVERIFY2(k >= 3 && k < savedByThen, qPrintable(QStringLiteral("%1 of %2 saves").arg(k).arg(savedByThen)));
        QCOMPARE(rows(QStringLiteral("select max(invno) - %1, count(*) from salegrid where invno > %1").arg(base)),
                 QStringList{QStringLiteral("%1|%2").arg(k).arg(k * lines)});
        // The books check says the same of the server as of the file as it
        // stood after those saves.
        const QString state = filePath(QStringLiteral("state.db"));
        QFile::remove(state);
        QVERIFY(QFile::copy(file, state));
        onFile(state, [&](QSqlDatabase &d) {
            for (const char *table : {"salemain", "salegrid"})
                db::exec(QStringLiteral("delete from %1 where invno > ?").arg(QLatin1String(table)), {base + k}, d);
        });
        int stateExit = -1, serverExit = -1;
        const QStringList stateBooks = booksOf(state, &stateExit);
        QCOMPARE(booksOf(m_setting, &serverExit), stateBooks);
        QCOMPARE(serverExit, stateExit);
    }

    // FILE is reached by the rule for every file, and is the account's own
    // that no other account may write: a link in a folder everyone may
    // write (to a private file), or a file everyone may write, is refused by
    // name, and nothing is moved. In a sticky folder (as /tmp) the account's
    // own file is read, and a journal beside it that is another account's is
    // not the file's: it is passed over.
    void theFileReachedByTheRule_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("said"); // empty: moved
        QTest::newRow("a link in a folder everyone may write")
            << "link in open" << "The folder OPEN, on the way to the database FILE, can be written by users other than "
                                 "its owner (everyone may write it)";
        QTest::newRow("a file everyone may write")
            << "file 0666" << "The database REAL can be written by accounts other than its owner (everyone may write it)";
        QTest::newRow("another account's journal beside it in a sticky folder") << "sticky, nobody's journal" << "";
        QTest::newRow("another account's file, 0644")
            << "nobody's 0644" << "The database REAL belongs to the account nobody, not to this account";
        QTest::newRow("the account's own, 0660, its group shared")
            << "file 0660 shared" << "The database REAL can be written by accounts other than its owner (its group ";
        // Moved, and said so once.
        QTest::newRow("the account's own, 0644") << "file 0644" << "";
        // Nothing under the name is no database file; what is there but is
        // no plain file is named by its kind, as the other programs name it.
        QTest::newRow("a named pipe") << "fifo" << "The file FILE is a named pipe, not a plain file";
        QTest::newRow("a folder") << "folder" << "The file FILE is a folder, not a plain file";
        QTest::newRow("a device") << "device" << "The file FILE is a device, not a plain file";
        QTest::newRow("nothing") << "nothing" << "there is no database file FILE; nothing has been moved.";
    }
    void theFileReachedByTheRule()
    {
        QFETCH(QString, layout);
        QFETCH(QString, said);
        const QString open = filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(open));
        const auto tidy = qScopeGuard([&] { QDir(open).removeRecursively(); });
        QString file = copyOfTheFile(QStringLiteral("private.db"));
        QVERIFY(!file.isEmpty());
        const QString real = file;
        if (layout == QLatin1String("link in open")) {
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
            file = QDir(open).filePath(QStringLiteral("receipts.db"));
            QVERIFY(QFile::link(real, file));
        } else if (layout == QLatin1String("file 0666")) {
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        } else if (layout == QLatin1String("file 0644")) {
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        } else if (layout == QLatin1String("file 0660 shared")) {
            if (!fixture::giveToSharedGroup(file))
                QSKIP("needs a group shared with another account");
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0660), 0);
        } else if (layout == QLatin1String("nobody's 0644")) {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the file to another account");
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        } else if (layout == QLatin1String("fifo") || layout == QLatin1String("folder")
                   || layout == QLatin1String("device") || layout == QLatin1String("nothing")) {
            file = QDir(open).filePath(QStringLiteral("pharmadb.db"));
            const QByteArray at = QFile::encodeName(file);
            if (layout == QLatin1String("fifo"))
                QCOMPARE(::mkfifo(at.constData(), 0600), 0);
            else if (layout == QLatin1String("folder"))
                QCOMPARE(::mkdir(at.constData(), 0700), 0);
            else if (layout == QLatin1String("device") && ::mknod(at.constData(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
                QSKIP("needs root, to make a device");
        } else {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the journal to another account");
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 01777), 0);
            file = QDir(open).filePath(QStringLiteral("pharmadb.db"));
            QVERIFY(QFile::copy(real, file));
            QFile journal(file + QStringLiteral("-journal"));
            QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write(QByteArray(512, 'j')) == 512);
            journal.close();
            QCOMPARE(::chown(QFile::encodeName(journal.fileName()).constData(), 65534, 65534), 0);
        }
        const QByteArray digest = fixture::fileDigest(real);
        const Run r = move({file, m_setting});
        QCOMPARE(fixture::fileDigest(real), digest);
        const QByteArray readable = QStringLiteral("The database %1 can be read by accounts other than its owner "
                                                   "(everyone may read it): they may read the patients' names, the "
                                                   "sales and the users' password hashes. Please make it this "
                                                   "account's alone (chmod 600 %1).")
                                        .arg(real)
                                        .toUtf8();
        if (said.isEmpty()) {
            QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
            QCOMPARE(r.err.count(readable), layout == QLatin1String("file 0644") ? 1 : 0);
            return;
        }
        said.replace(QStringLiteral("OPEN"), open).replace(QStringLiteral("FILE"), file).replace(QStringLiteral("REAL"), real);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
        QVERIFY2(r.err.contains("othing has been moved."), r.err.constData());
        QCOMPARE(r.err.contains("there is no database file"), layout == QLatin1String("nothing"));
        QCOMPARE(objects(), QStringList());
    }

    // A move killed while it worked leaves its copy of the books
    // (moving.db) in its scratch folder: the move's next start removes it,
    // before anything else, also when it is then given nothing to do.
    void theCopyOfAKilledMoveRemovedAtTheNextStart()
    {
        const QString temp = filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 0700), 0);
        const auto tidy = qScopeGuard([&] { QDir(temp).removeRecursively(); });
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForFinished());
        const QString left = QDir(temp).filePath(QStringLiteral("pharmacy-scratch-%1-Ab12Cd").arg(gone.processId()));
        QVERIFY(QDir().mkdir(left));
        QFile copy(QDir(left).filePath(QStringLiteral("moving.db")));
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(QByteArray(4096, 'm')) == 4096);
        copy.close();
        const QByteArray kept = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const Run r = move({});
        if (kept.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", kept);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The file's copy is checked in a scratch folder of the temporary
    // folder: one reached through a folder that everyone may write is
    // named with what to do, and nothing is moved.
    void aScratchFolderOthersMayWriteIsNamed()
    {
        const QString above = filePath(QStringLiteral("open"));
        const QString temp = QDir(above).filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QFile::setPermissions(above, QFileDevice::Permissions(0x7777)));
        const auto tidy = qScopeGuard([&] { QDir(above).removeRecursively(); });
        const QByteArray kept = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const Run r = move({m_file, m_setting});
        if (kept.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", kept);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The folder %1, on the way to the scratch folder ")
                                    .arg(QDir::toNativeSeparators(above))
                                    .toUtf8()),
                 r.err.constData());
        QVERIFY2(r.err.contains("Nothing has been moved."), r.err.constData());
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(objects(), QStringList());
    }

    // A copy of the program in a folder of its own, beside a pharmacy.ini
    // that holds text.
    QString programBesideIni(const QByteArray &text)
    {
        const QString folder = filePath(QStringLiteral("opt"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString program = QDir(folder).filePath(QStringLiteral("pharmadb-toserver"));
        if (!QFileInfo::exists(program))
            QFile::copy(QStringLiteral(PHARMADB_TOSERVER_PATH), program);
        QFile f(QDir(folder).filePath(QStringLiteral("pharmacy.ini")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return program;
    }

    // The lines of pharmacy.ini that name the server of the test, and the
    // database named.
    QByteArray iniNaming(const QString &database) const
    {
        const db::ServerSetting s = db::parseServerSetting(m_setting);
        QByteArray lines = "engine=postgresql\ndatabase=" + database.toUtf8() + "\n";
        for (const auto &[word, key] : {std::pair{"host", "host"}, std::pair{"port", "port"}, std::pair{"user", "user"}})
            if (!s.value(word).isEmpty())
                lines += QByteArray(key) + '=' + s.value(word).toUtf8() + '\n';
        return lines;
    }

    // The server named by pharmacy.ini beside the program, as an
    // administrator runs it without naming the server; a settings file that
    // names no server says what to put in it.
    void theServerOfTheSettingsFile()
    {
        Run r = fixture::runProgram(programBesideIni("DatabaseFolder=" + QFile::encodeName(m_dir->path()) + "\n"),
                                    {m_file}, {});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("names no server (engine=postgresql"), r.err.constData());

        r = fixture::runProgram(programBesideIni(iniNaming(m_name)), {m_file}, {});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        qint64 invoices = 0;
        onFile(m_file, [&](QSqlDatabase &d) { invoices = db::scalar(QStringLiteral("select count(*) from salemain"), {}, d).toLongLong(); });
        QCOMPARE(rows(QStringLiteral("select count(*) from salemain")).value(0), QString::number(invoices));
    }

    // What is to be corrected names where the setting came from, the
    // command line or pharmacy.ini, and the server as the setting names it.
    void whereTheSettingCameFromIsNamed_data()
    {
        QTest::addColumn<bool>("fromIni");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QStringList>("said");
        const QString missing = QStringLiteral("The database nosuchdb on %server is not there (database \"nosuchdb\" "
                                               "does not exist). Please correct ");
        QTest::newRow("no such database, on the command line")
            << false << "nosuchdb"
            << QStringList{missing + "dbname= in the setting given on pharmadb-toserver's command line"};
        QTest::newRow("no such database, in pharmacy.ini")
            << true << "nosuchdb" << QStringList{missing + "database= in pharmacy.ini"};
        const QString readOnly = QStringLiteral("The database %db on %server accepts no changes: it is read-only");
        QTest::newRow("a read-only database, on the command line")
            << false << "read-only"
            << QStringList{readOnly, "or name the primary server in the setting given on pharmadb-toserver's command "
                                     "line, and then try again."};
        QTest::newRow("a read-only database, in pharmacy.ini")
            << true << "read-only" << QStringList{readOnly, "or name the primary server in pharmacy.ini, and then try again."};
    }
    void whereTheSettingCameFromIsNamed()
    {
        QFETCH(bool, fromIni);
        QFETCH(QString, database);
        QFETCH(QStringList, said);
        QString name = database;
        if (database == QLatin1String("read-only")) {
            name = m_name;
            fixture::runStatements(m_server, {QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(name)});
        }
        const Run r = fromIni ? fixture::runProgram(programBesideIni(iniNaming(name)), {m_file}, {})
                              : move({m_file, db::withDatabaseName(m_server, name)});
        QCOMPARE(r.exitCode, 1);
        const db::ServerSetting s = db::parseServerSetting(m_server);
        for (QString part : said) {
            part.replace(QLatin1String("%db"), name)
                .replace(QLatin1String("%server"),
                         QStringLiteral("this machine's database server (socket folder %1, port %2)")
                             .arg(s.value("host"), s.value("port")));
            QVERIFY2(r.err.contains(part.toUtf8()), r.err.constData());
        }
        QVERIFY2(!r.err.contains(fromIni ? "command line" : "pharmacy.ini"), r.err.constData());
        QVERIFY2(!r.err.contains("the default one"), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TstToServer)
#include "tst_toserver.moc"
