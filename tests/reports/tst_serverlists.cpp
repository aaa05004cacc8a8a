// The sorted lists on a server read their rows in order from indexes of
// the server's own (empty values first, names letter-folded, as the file
// sorts them) rather than sorting every row: the stock statement and the
// customers' balances of the query window, the main window's expiry grid,
// and the names of the purchase lines (from their kept yearly sums). Their
// rows come in the file's order through those indexes, and a database of an
// earlier version gets the indexes (and the purchase lines' storage
// options) as it opens. Runs only on a server.

#include <QDate>
#include <QSqlQuery>
#include <QtTest>

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"
#include "reports/querystatement.h"
#include "shell/alertgrids.h"

namespace {

enum class List { Stock, Customers, Expiry, PurchasedNames };

QString statementOf(List list)
{
    switch (list) {
    case List::Stock:
        return reports::queryStatementSql(reports::QueryKind::Stock);
    case List::Customers:
        return reports::queryStatementSql(reports::QueryKind::Customer);
    case List::Expiry:
        return shell::expiryGridQuery();
    case List::PurchasedNames:
        return db::purchasedNamesSql(db::conn());
    }
    return QString();
}

// The first column of the list's rows, each with its second (batch) where
// it has one, as the program reads them.
QStringList firstColumns(List list)
{
    QStringList out;
    if (list == List::Expiry) {
        const shell::AlertRows rows = shell::readExpiryRows(shell::expiryGridQuery(), QDate(2026, 1, 1), false);
        for (int i = 0; i < rows.count(); ++i)
            out << rows.columns.at(shell::expirycol::Name).at(i) + QLatin1Char('/')
                       + rows.columns.at(shell::expirycol::Batch).at(i);
        return out;
    }
    if (list == List::PurchasedNames) {
        QSqlQuery q = db::exec(statementOf(list));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    const reports::QueryStatement rows = reports::readQueryStatement(
        list == List::Stock ? reports::QueryKind::Stock : reports::QueryKind::Customer);
    for (int i = 0; i < rows.size(); ++i)
        out << (list == List::Stock ? rows.text(i, 0) + QLatin1Char('/') + rows.text(i, 1) : rows.text(i, 0));
    return out;
}

bool onServer() { return !fixture::serverUnderTest().isEmpty(); }

// The plan of a statement as the program sends it, one line a node.
QString planOf(const QString &sql)
{
    QSqlQuery q = db::exec(onServer() ? QStringLiteral("EXPLAIN ") + db::toPostgres(sql)
                                      : QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (q.next())
        lines << q.value(onServer() ? 0 : 3).toString();
    return lines.join(QLatin1Char('\n'));
}

const QStringList kServerIndexes = {QStringLiteral("ix_purgrid_stocklist"), QStringLiteral("ix_customer_balancelist"),
                                    QStringLiteral("ix_purgrid_instock_sorted"), QStringLiteral("ix_receipt_listing"),
                                    QStringLiteral("ix_purmain_listing"), QStringLiteral("ix_salemain_listing"),
                                    QStringLiteral("ix_salemain_series_listing"), QStringLiteral("ix_salemain_custype_listing"),
                                    QStringLiteral("ix_purgrid_medcode_stock"), QStringLiteral("ix_purchretmain_supname"),
                                    QStringLiteral("ix_purchretmain_listing"), QStringLiteral("ix_customer_listing"),
                                    QStringLiteral("ix_payments_listing"), QStringLiteral("ix_purgrid_batchorder")};

} // namespace

Q_DECLARE_METATYPE(List)

class TstServerLists : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TempDatabase> m_db;

    // Purchase lines whose names differ in case and blanks, one without an
    // expiry month and one without a name, and customers likewise.
    void plantRows()
    {
        const QString line = QStringLiteral(
            "INSERT INTO purgrid (billno, medcode, medname, batch, expiry, etd, mtd, qty, \"free\", issues, \"return\") "
            "VALUES (?, ?, ?, ?, ?, ?, 20250101, ?, 0, 0, 0)");
        const QList<QVariantList> lines = {
            {1, "M1", "crocin", "B2", "03/2027", 20270301, 5},
            {1, "M1", "CROCIN", "B1", "01/2027", 20270101, 5},
            {2, "M2", "A K TAB", "K1", "02/2027", 20270201, 5},
            {2, "M3", "AB TAB", "X1", "", QVariant(), 5},
            {3, "M4", QVariant(), "N1", "02/2027", 20270201, 5},
            {3, "M5", "Zinc", "Z1", "01/2027", 20270101, 0},
        };
        for (const QVariantList &l : lines)
            m_db->exec(line, l);
        m_db->addCustomer(QStringLiteral("ravi"), 1);
        m_db->addCustomer(QStringLiteral("A K STORES"), 2);
        m_db->addCustomer(QStringLiteral("AB STORES"), 3);
        m_db->addCustomer(QStringLiteral("Arun"), 4);
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<fixture::TempDatabase>();
        plantRows();
    }
    void cleanup()
    {
        // The session, and its setting that keeps the server from sorting, end here.
        db::closeMainConnection();
        m_db.reset();
    }

    // With the server kept from sorting, each list is still read without a
    // sort (its index gives the dialect's order, empty values first) and its
    // rows come in the file's order: empty first, letters of either case
    // alike, blanks before letters, then expiry and batch. The file reads
    // the stock statement from an index of its own in that order.
    void listsReadInOrderFromTheirIndex_data()
    {
        QTest::addColumn<List>("list");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("stock statement")
            << List::Stock
            << QStringList{"/N1 , 02/2027", "A K TAB/K1 , 02/2027", "AB TAB/X1 , ", "CROCIN/B1 , 01/2027",
                           "crocin/B2 , 03/2027", "Zinc/Z1 , 01/2027"};
        QTest::newRow("customers' balances") << List::Customers << QStringList{"A K STORES", "AB STORES", "Arun", "ravi"};
        // Lines with stock only: by expiry month (none first), then name.
        QTest::newRow("expiry grid") << List::Expiry
                                     << QStringList{"AB TAB/X1", "CROCIN/B1", "/N1", "A K TAB/K1", "crocin/B2"};
        // Each name of the purchase lines once, read from the kept yearly
        // sums (spelled as the year's latest line spells it), a line without one aside.
        QTest::newRow("purchased names") << List::PurchasedNames << QStringList{"A K TAB", "AB TAB", "CROCIN", "Zinc"};
    }
    void listsReadInOrderFromTheirIndex()
    {
        QFETCH(List, list);
        QFETCH(QStringList, order);
        if (onServer()) {
            db::exec(QStringLiteral("SET enable_sort = off"));
            const QString plan = planOf(statementOf(list));
            QVERIFY2(!plan.contains(QLatin1String("Sort")), qPrintable(plan));
        } else {
            if (list != List::Stock)
                QSKIP("the server's indexes alone");
            const QString plan = planOf(statementOf(list));
            QVERIFY2(plan.contains(QLatin1String("COVERING INDEX ix_purgrid_stocklist"))
                         && !plan.contains(QLatin1String("TEMP B-TREE")),
                     qPrintable(plan));
        }
        QCOMPARE(firstColumns(list), order);
    }

    // The listings sorted by a letter-folded name read the names folded in
    // their index, in the order a report asks for them (a citext column's
    // term as the report engine makes it), without a sort; so does a
    // database of the version before, whose indexes held the names as
    // citext folds them. The stock statement's first purchase lines, in the
    // order of their batches as citext folds them, likewise.
    void foldedOrdersReadFromTheirIndex_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asReports"); // the report engine's term, or citext's folding
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("upgraded");
        for (const bool upgraded : {false, true}) {
            const char *const from = upgraded ? ", brought up to date" : "";
            QTest::addRow("customers' listing%s", from) << "ix_customer_listing" << "cusname" << true << "" << upgraded;
            QTest::addRow("payments by supplier%s", from)
                << "ix_payments_listing" << "supname" << true << ", mtd NULLS FIRST, voucherno NULLS FIRST" << upgraded;
        }
        QTest::newRow("purchase lines by batch") << "ix_purgrid_batchorder" << "batch" << false << ", id NULLS FIRST LIMIT 100"
                                                 << false;
    }
    void foldedOrdersReadFromTheirIndex()
    {
        QFETCH(QString, index);
        QFETCH(QString, name);
        QFETCH(bool, asReports);
        QFETCH(QString, after);
        QFETCH(bool, upgraded);
        if (!onServer())
            QSKIP("the server's indexes alone");
        const QString table = m_db->scalar(QStringLiteral("SELECT indrelid::regclass::text FROM pg_index WHERE indexrelid = to_regclass(?)"),
                                           {index})
                                  .toString();
        QVERIFY(!table.isEmpty());
        if (upgraded) {
            const QString definition =
                m_db->scalar(QStringLiteral("SELECT pg_get_indexdef(to_regclass(?))"), {index}).toString();
            QString before = definition;
            before.replace(QStringLiteral("COLLATE \"C\")"), QStringLiteral("COLLATE \"default\")"));
            QVERIFY2(before != definition, qPrintable(definition));
            db::closeMainConnection();
            fixture::runStatements(m_db->path(), {QStringLiteral("DROP INDEX %1").arg(index), before,
                                                  QStringLiteral("UPDATE %1 SET version = 13").arg(db::versionTableName())});
            db::openMainConnection(m_db->path());
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT pg_get_indexdef(to_regclass(?))"), {index}).toString(),
                     definition);
        }
        const int citext = m_db->scalar(QStringLiteral("SELECT to_regtype('citext')::oid")).toInt();
        const QString term = asReports ? db::sortTerms(db::conn(), {name}, {citext}).value(0) : db::foldedSortTerm(db::conn(), name);
        QVERIFY2(term != name, qPrintable(term));
        db::exec(QStringLiteral("SET enable_sort = off"));
        const QString plan = planOf(QStringLiteral("SELECT * FROM %1 ORDER BY %2 NULLS FIRST%3").arg(table, term, after));
        QVERIFY2(!plan.contains(QLatin1String("Sort")) && plan.contains(index), qPrintable(plan));
    }

    // A database of the version before has none of the server's own indexes
    // nor the purchase lines' storage options; opened, it gets them and
    // today's version.
    void databaseOfTheVersionBeforeGetsThem()
    {
        if (!onServer()) {
            // A file's own index likewise.
            db::closeMainConnection();
            fixture::runStatements(m_db->path(), {QStringLiteral("DROP INDEX ix_purgrid_stocklist"),
                                                  QStringLiteral("PRAGMA user_version = 11")});
            db::openMainConnection(m_db->path());
            QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
            QVERIFY(planOf(statementOf(List::Stock)).contains(QLatin1String("ix_purgrid_stocklist")));
            return;
        }
        QStringList drop;
        for (const QString &name : kServerIndexes)
            drop << QStringLiteral("DROP INDEX %1").arg(name);
        drop << QStringLiteral("ALTER TABLE purgrid RESET (autovacuum_vacuum_scale_factor)")
             << QStringLiteral("UPDATE %1 SET version = 5").arg(db::versionTableName());
        db::closeMainConnection();
        fixture::runStatements(m_db->path(), drop);
        db::openMainConnection(m_db->path());
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        for (const QString &name : kServerIndexes)
            QVERIFY2(m_db->scalar(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {name}).toBool(), qPrintable(name));
        QVERIFY(db::indexNames().contains(QStringLiteral("ix_purgrid_stocklist")));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class "
                                             "WHERE oid = 'purgrid'::regclass")).toString(),
                 QStringLiteral("autovacuum_vacuum_scale_factor=0.01"));
    }
};

QTEST_MAIN(TstServerLists)
#include "tst_serverlists.moc"
