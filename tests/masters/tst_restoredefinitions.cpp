// The definitions of a backup compared as SQLite itself reads them: a
// backup whose text reads one way to SQLite and another to a reader of
// Unicode (a name spelt otherwise, blanks that are letters to SQLite, a
// NUL where SQLite's reading ends) is refused by the name of what differs,
// and nothing is touched; the check reads the definitions, never the rows.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "data/db.h"
#include "data/schema.h"
#include "masters/databasecopy.h"
#include "masters_testutil.h"
#include "../data/olderschemas.h"

using masters::DatabaseCopy;

namespace {

// Runs work on a connection of the test's own to the file, and closes it
// again, also when work throws.
template <class Work> void onConnection(const QString &file, Work work)
{
    const QString name = QStringLiteral("tst-restoredefinitions");
    std::exception_ptr failed;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        try {
            if (!d.open())
                throw db::DbError(QStringLiteral("cannot open ") + file);
            work(d);
        } catch (...) {
            failed = std::current_exception();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (failed)
        std::rethrow_exception(failed);
}

// Runs statements on the file; the value of the last one's first row, if any.
QVariant onFile(const QString &file, const QStringList &statements, const QVariantList &binds = {})
{
    QVariant last;
    onConnection(file, [&](QSqlDatabase &d) {
        for (const QString &sql : statements) {
            QSqlQuery q = db::exec(sql, sql.contains(QLatin1Char('?')) ? binds : QVariantList(), d);
            last = q.next() ? q.value(0) : QVariant();
        }
    });
    return last;
}

// Changes the text of a definition in the file behind SQLite's back, as
// PRAGMA writable_schema lets anyone do, then has SQLite write the file
// anew from the definitions as it reads them (VACUUM), so that the file is
// sound to the integrity check. The index SQLite made for a key that the
// new text no longer has is taken away with it (orphan, else).
void forge(const QString &file, const QString &type, const QString &name, const QString &from, const QString &to,
           const QString &orphan)
{
    const QString sql = QString::fromUtf8(
        onFile(file, {QStringLiteral("select cast(sql as blob) from sqlite_master where type = ? and name = ?")},
               {type, name})
            .toByteArray());
    QVERIFY2(sql.contains(from), qPrintable(sql));
    onFile(file, {QStringLiteral("PRAGMA writable_schema = ON"),
                  QStringLiteral("update sqlite_master set sql = ? where type = ? and name = ?")},
           {QString(sql).replace(from, to), type, name});
    if (!orphan.isEmpty())
        onFile(file, {QStringLiteral("PRAGMA writable_schema = ON"), QStringLiteral("delete from sqlite_master where name = ?")},
               {orphan});
    onFile(file, {QStringLiteral("VACUUM")});
    QCOMPARE(onFile(file, {QStringLiteral("PRAGMA integrity_check")}).toString(), QStringLiteral("ok"));
}

// db::schemaDifference() of the file.
QString differenceOf(const QString &file)
{
    QString difference;
    try {
        onConnection(file, [&difference](QSqlDatabase &d) { difference = db::schemaDifference(d); });
    } catch (const db::DbError &e) {
        difference = e.description();
    }
    return difference;
}

} // namespace

class TstRestoreDefinitions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<mtest::Env> env;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString backup() const { return DatabaseCopy::backupPath(elsewhere->path()); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<mtest::Env>();
        elsewhere = std::make_unique<QTemporaryDir>();
        if (env->db->onServer())
            QSKIP("a database file only");
    }
    void cleanup()
    {
        mtest::closeAll();
        env.reset();
        elsewhere.reset();
    }

    // Each forgery changes what SQLite reads (shown: a query on the forged
    // file that gives 1) while a reader that folds case, takes Unicode
    // blanks for blanks or reads past a NUL sees the system's definition.
    void forgedDefinitionRefusedByName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("orphan");
        const QChar nbsp(0x00a0), ideographic(0x3000), kelvin(0x212a), nul(0);
        const auto spaced = [](const char *words, QChar blank) {
            return QString::fromLatin1(words).replace(QLatin1Char(' '), blank);
        };
        // The masters read a row's values by the column's spelling: the
        // customer window would show no opening balance, and save 0 over it.
        QTest::newRow("column spelt in capitals")
            << "table" << "customer" << "opbal REAL DEFAULT 0"
            << "OPBAL REAL DEFAULT 0"
            << "select count(*) from pragma_table_info('customer') where name = 'OPBAL'"
            << "the column customer.opbal is not the system's own" << QString();
        // To SQLite the words are one type name: no NOT NULL, no DEFAULT.
        QTest::newRow("no-break spaces in a running total")
            << "table" << "customer" << "recpts REAL NOT NULL DEFAULT 0"
            << QStringLiteral("recpts ") + spaced("REAL NOT NULL DEFAULT 0", nbsp)
            << "select \"notnull\" = 0 and dflt_value is null from pragma_table_info('customer') where name = 'recpts'"
            << "the column customer.recpts is not the system's own" << QString();
        // No longer the row id: a saved line's id is NULL.
        QTest::newRow("ideographic spaces in the line's id")
            << "table" << "purgrid" << "id INTEGER PRIMARY KEY"
            << QStringLiteral("id ") + spaced("INTEGER PRIMARY KEY", ideographic)
            << "select pk = 0 from pragma_table_info('purgrid') where name = 'id'"
            << "the column purgrid.id is not the system's own" << QString();
        QTest::newRow("no-break spaces on the customer's key")
            << "table" << "customer" << "cusname TEXT COLLATE NOCASE NOT NULL PRIMARY KEY"
            << QStringLiteral("cusname ") + spaced("TEXT COLLATE NOCASE NOT NULL PRIMARY KEY", nbsp)
            << "select pk = 0 from pragma_table_info('customer') where name = 'cusname'"
            << "the column customer.cusname is not the system's own"
            << "sqlite_autoindex_customer_1";
        // SQLite folds no letter but ASCII's: there is no column bankname.
        QTest::newRow("Kelvin sign in a bank's column")
            << "table" << "bankmast" << "bankname TEXT"
            << QStringLiteral("ban") + kelvin + QStringLiteral("name TEXT")
            << "select count(*) = 0 from pragma_table_info('bankmast') where name = 'bankname'"
            << QStringLiteral("it holds what is not the system's: column bankmast.ban") + kelvin + QStringLiteral("name") << QString();
        // SQLite's reading ends in a comment left open: the lines of every
        // invoice are joined to every invoice.
        QTest::newRow("NUL inside a view")
            << "view" << "V_CustomerInvoiceDetailsAll" << "INNER JOIN salegrid g ON"
            << QStringLiteral("INNER JOIN salegrid g /* ") + nul + QStringLiteral(" */ ON")
            << "select count(*) = 4 from V_CustomerInvoiceDetailsAll"
            << "the view V_CustomerInvoiceDetailsAll is not the system's own" << QString();
    }
    void forgedDefinitionRefusedByName()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shows);
        QFETCH(QString, reason);
        QFETCH(QString, orphan);
        env->db->exec(QStringLiteral("insert into salemain (invno, seriesno) values (1, 'A1'), (2, 'A2')"));
        env->db->exec(QStringLiteral("insert into salegrid (invno, medname) values (1, 'X'), (2, 'Y')"));
        DatabaseCopy::backup(elsewhere->path());
        env->db->addSupplier(QStringLiteral("CURRENT"));
        forge(backup(), type, name, from, to, orphan);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(onFile(backup(), {shows}).toInt(), 1);

        QCOMPARE(DatabaseCopy::validate(backup()), reason);
        const QByteArray backupBefore = fixture::fileDigest(backup());
        db::closeMainConnection();
        const QByteArray databaseBefore = fixture::fileDigest(env->db->path());
        db::openMainConnection(env->db->path());
        try {
            DatabaseCopy::restore(elsewhere->path());
            QFAIL("the forged backup was restored");
        } catch (const db::DbError &e) {
            QCOMPARE(e.description(), QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1). "
                                                     "Please verify")
                                          .arg(reason));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")), 1);
        QCOMPARE(fixture::fileDigest(backup()), backupBefore);
        db::closeMainConnection();
        QCOMPARE(fixture::fileDigest(env->db->path()), databaseBefore);
        db::openMainConnection(env->db->path());
        QCOMPARE(QDir(env->db->folder()).entryList(QDir::Files), QStringList{"pharmadb.db"});
    }

    // A name is written as the system writes its names too: SQLite reads
    // the name of the customer's key index up to the NUL, and finds its own.
    void nameWithANulRefused()
    {
        DatabaseCopy::backup(elsewhere->path());
        onFile(backup(), {QStringLiteral("PRAGMA writable_schema = ON"),
                          QStringLiteral("update sqlite_master set name = name || char(0) || 'x' "
                                         "where name = 'sqlite_autoindex_customer_1'")});
        QCOMPARE(onFile(backup(), {QStringLiteral("PRAGMA integrity_check")}).toString(), QStringLiteral("ok"));
        QCOMPARE(DatabaseCopy::validate(backup()),
                 QStringLiteral("it holds what is not the system's: index sqlite_autoindex_customer_1?x"));
    }

    // The check reads the definitions alone, so that it can come before
    // the integrity check of a large file: with the pages of the purchase
    // lines spoilt, it still finds the file's definitions the system's own.
    void checkReadsNoRows()
    {
        DatabaseCopy::backup(elsewhere->path());
        onFile(backup(), {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                         "insert into purgrid (billno, medcode, medname, batch, qty) "
                                         "select i, 'M' || i, 'MEDICINE ' || i, 'B' || i, i from n")});
        const int pageSize = onFile(backup(), {QStringLiteral("PRAGMA page_size")}).toInt();
        const QList<int> roots = [&] {
            QList<int> out;
            for (const char *name :
                 {"purgrid", "ix_purgrid_medcode_batch", "ix_purgrid_medname_mtd", "ix_purgrid_stocklist"})
                out << onFile(backup(), {QStringLiteral("select rootpage from sqlite_master where name = ?")},
                              {QString::fromLatin1(name)})
                           .toInt();
            return out;
        }();
        {
            QFile f(backup());
            QVERIFY(f.open(QIODevice::ReadWrite));
            for (const int root : roots) {
                QVERIFY(root > 1);
                QVERIFY(f.seek(qint64(root - 1) * pageSize));
                f.write(QByteArray(pageSize, char(0x5a)));
            }
        }
        QVERIFY_THROWS_EXCEPTION(db::DbError, onFile(backup(), {QStringLiteral("select sum(qty) from purgrid")}));
        QCOMPARE(differenceOf(backup()), QString());
    }

    // A file of an earlier version may be checked before it is brought up
    // to date (before its indexes are made on a large file): it may lack
    // what the upgrade makes and adds, and hold the index the upgrade takes
    // away; everything it holds is compared all the same. A file that says
    // it is up to date holds none of that.
    void olderFileCheckedBeforeItsUpgrade_data()
    {
        QTest::addColumn<int>("version");
        // Statements run on the file, or "opbal": its customer table's
        // opbal column spelt in capitals.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("reason");
        for (int v = 1; v <= 4; ++v)
            QTest::newRow(qPrintable(QStringLiteral("version %1").arg(v))) << v << QStringList() << QString();
        QStringList dropped;
        for (const char *table : {"cshsalemain", "cshsalegrid", "cshsalret", "salret", "purret"})
            dropped << QStringLiteral("drop table %1").arg(QLatin1String(table));
        QTest::newRow("version 2 without the report tree's tables") << 2 << dropped << QString();
        QTest::newRow("version 1, a column spelt in capitals")
            << 1 << QStringList{"opbal"} << "the column customer.opbal is not the system's own";
        QTest::newRow("version 1 that says it is up to date")
            << 1 << QStringList{QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion)}
            << "it holds what is not the system's: index ix_receipt_invno, index ix_receipt_mtd, index ix_salegrid_sinvno, "
               "index ix_salemain_cusname, index ix_salemain_mtd and 2 more";
        QTest::newRow("version 4 that says it is up to date")
            << 4 << QStringList{QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion)}
            << "it holds what is not the system's: index ix_receipt_invno, index ix_receipt_mtd, index ix_salegrid_medname_mtd, "
               "index ix_salegrid_sinvno, index ix_salemain_cusname and 2 more";
    }
    void olderFileCheckedBeforeItsUpgrade()
    {
        QFETCH(int, version);
        QFETCH(QStringList, statements);
        QFETCH(QString, reason);
        onConnection(backup(), [version](QSqlDatabase &d) { olderschemas::create(d, version); });
        if (statements == QStringList{"opbal"})
            forge(backup(), QStringLiteral("table"), QStringLiteral("customer"), QStringLiteral("opbal REAL DEFAULT 0"),
                  QStringLiteral("OPBAL REAL DEFAULT 0"), QString());
        else if (!statements.isEmpty())
            onFile(backup(), statements);
        QCOMPARE(differenceOf(backup()), reason);
        if (!reason.isEmpty())
            return;
        // Brought up to date, it is the system's all the same.
        onConnection(backup(), [](QSqlDatabase &d) { db::upgradeSchema(d); });
        QCOMPARE(differenceOf(backup()), QString());
    }
};

QTEST_MAIN(TstRestoreDefinitions)
#include "tst_restoredefinitions.moc"
