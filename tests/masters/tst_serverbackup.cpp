// Backup and restore of a database on a PostgreSQL server: pg_dump into the
// chosen folder, and a restore that takes only each table's rows of a dump
// (through the program's own COPY) into the system's own definitions. Runs only on a server (PHARMA_TEST_ENGINE=postgresql); the file's
// own cases are in tst_backuprestore.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "masters/backuprestore.h"
#include "masters/databasecopy.h"
#include "masters/servercopy.h"
#include "masters/serverdump.h"
#include "masters/serverobjects.h"
#include "masters/serverrows.h"
#include "masters/supplier.h"
#include "shell/startup.h"
#include "fixture/outside.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"
#include "restoreholds.h"

using masters::DatabaseCopy;

namespace {

void onServer(const QString &setting, const QStringList &statements)
{
    fixture::runStatements(setting, statements);
}

QString databaseName(const QString &setting) { return db::parseServerSetting(setting).value("dbname"); }

// The libpq connection string of a test's setting (its values hold no blanks).
QString libpqString(const QString &setting) { return setting.mid(int(qstrlen(db::kPostgresPrefix))); }

// What one of PostgreSQL's client programs writes, run to its end.
QByteArray clientOutput(const QString &program, const QStringList &args)
{
    const fixture::ProgramRun r = fixture::runProgram(program, args, {});
    if (r.exitCode != 0)
        QTest::qFail(qPrintable(program + QLatin1Char(' ') + QString::fromLocal8Bit(r.err)), __FILE__, __LINE__);
    return r.out;
}

// A new database on the server with the system's empty tables, as
// pharmadb-create leaves it (made with options, as CREATE DATABASE takes
// them); its setting.
QString newDatabase(const QString &like, const QString &name, const QString &options = {})
{
    db::runOnce(fixture::serverUnderTest(), QStringLiteral("CREATE DATABASE %1 %2").arg(name, options));
    const QString setting = db::withDatabaseName(like, name);
    fixture::makeSystemTables(setting);
    return setting;
}

void dropDatabase(const QString &name)
{
    db::runOnce(fixture::serverUnderTest(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

// Runs work with the main connection on a new database beside like's with
// the system's tables, made and opened by a role of its own that is no
// superuser (as the guide makes the program's role); then opens like's
// again, and drops the database and the role. work is given the role and
// the new database's setting.
void onClerksDatabase(const QString &like, const std::function<void(const QString &, const QString &)> &work)
{
    const QString name = databaseName(like) + QStringLiteral("_clerk");
    const QString setting = fixture::clerksDatabase(like, name);
    const auto dropped = qScopeGuard([&] {
        mtest::closeAll();
        db::openMainConnection(like);
        fixture::dropClerksDatabase(like, name);
    });
    db::openMainConnection(setting);
    work(name + QStringLiteral("_role"), setting);
}

// Runs work with the main connection on a new database beside like's
// (named like's with suffix, made with options), then on like's again, and
// drops the new one. What work returned, or the error it threw.
QString onNewDatabase(const QString &like, const QString &suffix, const QString &options,
                      const std::function<QString()> &work)
{
    const QString name = databaseName(like) + suffix;
    QString result;
    try {
        db::openMainConnection(newDatabase(like, name, options));
        result = work();
    } catch (const db::DbError &e) {
        result = e.description();
    }
    db::openMainConnection(like);
    dropDatabase(name);
    return result;
}

// A medicine order's line saved; its id.
qint64 saveOrderLine(const char *medicine)
{
    return db::insertReturningId(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', ?)"),
                                 {QString::fromLatin1(medicine)});
}

// The running children of this process named name, whose command line
// holds arg when one is given (as /proc shows them).
QList<pid_t> childrenNamed(const QByteArray &name, const QByteArray &arg = {})
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open || text.mid(open + 1, close - open - 1) != name)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest.at(1).toInt() != int(::getpid()))
            continue;
        if (!arg.isEmpty()) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!command.open(QIODevice::ReadOnly) || !command.readAll().split('\0').contains(arg))
                continue;
        }
        out << pid;
    }
    return out;
}

// The supplier's names after the folder's dump was restored.
QString restoredSuppliers(const QString &folder)
{
    if (DatabaseCopy::restore(folder) != DatabaseCopy::RestoreResult::Restored)
        return QStringLiteral("not restored");
    return fixture::rowTexts(QStringLiteral("select supname from supplier")).join(QLatin1Char(','));
}

// What a running workstation does as it meets another's restore.
enum class Meets { OpeningAWindow, Saving, ReadingOneState };

} // namespace

class TstServerBackup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<mtest::Env> env;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString backupFolder() const { return elsewhere->path(); }
    QString backupFile() const { return DatabaseCopy::backupPath(backupFolder()); }

    // The program's backup of a new database, as every test's starts, made
    // once and put in the folder.
    std::unique_ptr<QTemporaryDir> newDatabasesBackup;
    void backupOfANewDatabase()
    {
        if (!newDatabasesBackup) {
            newDatabasesBackup = std::make_unique<QTemporaryDir>();
            DatabaseCopy::backup(newDatabasesBackup->path());
        }
        QVERIFY(QFile::copy(DatabaseCopy::backupPath(newDatabasesBackup->path()), backupFile()));
    }

    // What a restore must not change: every table's rows and numbering,
    // every right on the schema and its objects, and every object of the
    // schema with its definition.
    QStringList state() const
    {
        const QString schema = db::scalar(QStringLiteral("select quote_ident(current_schema())")).toString();
        QStringList s;
        for (const QString &t : db::tableNames() + QStringList{db::versionTableName()})
            s += fixture::rowTexts(QStringLiteral("select '%1 ' || count(*) || ' ' || coalesce(md5(string_agg(x::text, "
                                                  "'|' order by x::text)), '') from %2.%3 x")
                                       .arg(t, schema, db::scalar(QStringLiteral("select quote_ident(lower(?))"), {t})
                                                           .toString()));
        s += fixture::rowTexts(QStringLiteral("select last_value, is_called from tblmedicineorder_id_seq"));
        s += definitions();
        s += fixture::rowTexts(QStringLiteral(
            "select c.relname || ' ' || coalesce(c.relacl::text, '-') from pg_class c "
            "where c.relnamespace = current_schema()::regnamespace order by 1"));
        s += fixture::rowTexts(QStringLiteral("select coalesce(nspacl::text, '-') from pg_namespace "
                                              "where nspname = current_schema()"));
        s += fixture::rowTexts(QStringLiteral("select count(*) from pg_default_acl"));
        s += fixture::rowTexts(QStringLiteral("select count(*) from pg_largeobject_metadata"));
        return s;
    }

    // Every object of the schema with its definition: relations, columns,
    // constraints, indexes, views, functions, triggers, rules and policies.
    static QStringList definitions()
    {
        return fixture::rowTexts(QStringLiteral(R"(
select c.relkind::text || ' ' || c.relname || ' ' || coalesce(pg_get_viewdef(c.oid), '')
  from pg_class c where c.relnamespace = current_schema()::regnamespace
union all select 'column ' || attrelid::regclass::text || '.' || attname || ' ' || format_type(atttypid, atttypmod)
       || ' ' || attnotnull::text || ' ' || attcollation::regcollation::text || ' ' || attstattarget::text
  from pg_attribute where attnum > 0 and not attisdropped and attrelid in
       (select oid from pg_class where relnamespace = current_schema()::regnamespace and relkind = 'r')
union all select 'constraint ' || conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid)
  from pg_constraint where connamespace = current_schema()::regnamespace
union all select 'index ' || indexdef from pg_indexes where schemaname = current_schema()
union all select 'function ' || oid::regprocedure::text || ' ' || md5(pg_get_functiondef(oid)) || ' '
       || pg_get_userbyid(proowner)
  from pg_proc where pronamespace = current_schema()::regnamespace and prokind = 'f'
union all select 'trigger ' || tgname from pg_trigger where not tgisinternal
union all select 'rule ' || rulename from pg_rules where schemaname = current_schema()
union all select 'policy ' || policyname from pg_policies
union all select 'extension ' || extname from pg_extension
union all select 'schema ' || nspname from pg_namespace where nspname !~ '^pg_(toast_)?temp_'
order by 1)"));
    }

    // What the server's administrator may set on the schema's tables,
    // views, indexes and numbering besides their definitions(), and the
    // database's publications, statistics objects, inheritances and
    // comments.
    static QStringList settings()
    {
        return fixture::rowTexts(QStringLiteral(R"(
select 'relation ' || c.relname || ' ' || coalesce(c.reloptions::text, '-') || ' '
       || coalesce(t.reloptions::text, '-') || ' ' || c.relpersistence::text || c.relreplident::text || ' '
       || c.relrowsecurity::text || c.relforcerowsecurity::text || ' ' || pg_get_userbyid(c.relowner) || ' '
       || coalesce((select spcname from pg_tablespace where oid = c.reltablespace), '-')
  from pg_class c left join pg_class t on t.oid = c.reltoastrelid
 where c.relnamespace = current_schema()::regnamespace
union all select 'clustered ' || indexrelid::regclass::text from pg_index where indisclustered
union all select 'column ' || attrelid::regclass::text || '.' || attname || ' '
       || array(select x from unnest(attoptions) x where x like 'n\_distinct%')::text || ' '
       || coalesce(attacl::text, '-')
  from pg_attribute where attnum > 0 and attrelid in
       (select oid from pg_class where relnamespace = current_schema()::regnamespace and relkind = 'r')
union all select 'default ' || adrelid::regclass::text || ' ' || adnum || ' ' || pg_get_expr(adbin, adrelid)
  from pg_attrdef where adrelid in (select oid from pg_class where relnamespace = current_schema()::regnamespace)
union all select 'sequence ' || seqrelid::regclass::text || ' ' || seqincrement || ' ' || seqcache || ' ' || seqmax
  from pg_sequence where seqrelid in (select oid from pg_class where relnamespace = current_schema()::regnamespace)
union all select 'statistics ' || stxname from pg_statistic_ext
union all select 'inherits ' || inhrelid::regclass::text || ' ' || inhparent::regclass::text from pg_inherits
union all select 'publication ' || pubname || ' ' || puballtables::text from pg_publication
union all select pg_describe_object('pg_publication_rel'::regclass, oid, 0) from pg_publication_rel
union all select pg_describe_object('pg_publication_namespace'::regclass, oid, 0) from pg_publication_namespace
union all select 'comment ' || pg_describe_object(classoid, objoid, objsubid) || ' ' || description
  from pg_description where objoid >= 16384
order by 1)"));
    }

    // Runs work on a connection of another workstation to the same database,
    // closed and let go afterwards.
    void asOtherWorkstation(const std::function<void(QSqlDatabase &)> &work)
    {
        const QString name = QStringLiteral("other-workstation");
        {
            QSqlDatabase other = db::openConnection(name, env->db->path());
            work(other);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // A dump of the database made as an outside tool makes one (pg_dump of
    // the whole database) after plant ran on a copy of it: the database
    // itself is left as it is.
    void dumpDoctoredCopy(const QStringList &plant)
    {
        const QString name = databaseName(env->db->path());
        const QString copy = name + QStringLiteral("_doctored");
        db::closeMainConnection();
        onServer(fixture::serverUnderTest(), {QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(copy, name)});
        db::openMainConnection(env->db->path());
        const QString copySetting = db::withDatabaseName(env->db->path(), copy);
        onServer(copySetting, plant);
        clientOutput(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file=") + backupFile(),
                                                 QStringLiteral("--dbname=") + libpqString(copySetting)});
        dropDatabase(copy);
    }

    // The program's own backup with one text in it written over (a dump
    // made to look like one of ours): from must be there once, and to is
    // padded with blanks to its length.
    void backupWrittenOver(const QByteArray &from, const QByteArray &to)
    {
        DatabaseCopy::backup(backupFolder());
        writtenOver(from, to);
    }
    // The same in the folder's dump as it stands.
    void writtenOver(const QByteArray &from, const QByteArray &to)
    {
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count(from), 1);
        QVERIFY(to.size() <= from.size());
        bytes.replace(from, to + QByteArray(from.size() - to.size(), ' '));
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // A dump of the whole database in the custom format, written through
    // a pipe and uncompressed (so that pg_restore finds each entry by
    // reading on, and every string and row stands in it after its length),
    // with each edit's first string (the whole of a string of its table of
    // contents, or a row) written as its second, the length with it.
    void forgedDump(const QList<QByteArrayList> &edits)
    {
        QByteArray dump = clientOutput(QStringLiteral("pg_dump"),
                                       {QStringLiteral("--format=custom"), QStringLiteral("--compress=0"),
                                        QStringLiteral("--dbname=") + libpqString(env->db->path())});
        const auto lengthAt = [&dump](qsizetype p) {
            return quint32(quint8(dump.at(p))) | quint32(quint8(dump.at(p + 1))) << 8
                   | quint32(quint8(dump.at(p + 2))) << 16 | quint32(quint8(dump.at(p + 3))) << 24;
        };
        for (const QByteArrayList &edit : edits) {
            const QByteArray &from = edit.at(0);
            const QByteArray &to = edit.at(1);
            QVERIFY2(dump.count(from) == 1, from.constData());
            const qsizetype at = dump.indexOf(from);
            // The string that holds it: a zero byte and its length, before it.
            qsizetype start = at - 5;
            while (start >= 0
                   && (dump.at(start) != 0 || lengthAt(start + 1) >= (1u << 24)
                       || start + 5 + qsizetype(lengthAt(start + 1)) < at + from.size()))
                --start;
            QVERIFY2(start >= 0, from.constData());
            const quint32 length = lengthAt(start + 1) + quint32(to.size()) - quint32(from.size());
            dump.replace(at, from.size(), to);
            for (int i = 0; i < 4; ++i)
                dump[start + 1 + i] = char((length >> (8 * i)) & 0xff);
        }
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(dump), dump.size());
    }

    // Restoring the folder's dump is refused with a message holding each
    // of parts; the database, its connection and the dump stay as they were.
    void expectRefusedRestore(const QStringList &parts, QString *said = nullptr)
    {
        const QStringList before = state();
        const QByteArray dump = fixture::fileDigest(backupFile());
        try {
            DatabaseCopy::restore(backupFolder());
            QFAIL("the dump was restored");
        } catch (const db::DbError &e) {
            if (said)
                *said = e.description();
            for (const QString &part : parts)
                QVERIFY2(e.description().contains(part), qPrintable(e.description()));
            // Told in the program's words, never pg_restore's or the server's.
            for (const char *raw : {"pg_restore:", "pg_dump:", "error:", "ERROR:", "FATAL:"})
                QVERIFY2(!e.description().contains(QLatin1String(raw)), qPrintable(e.description()));
        }
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(state(), before);
        QCOMPARE(fixture::fileDigest(backupFile()), dump);
    }
    void expectRefusedRestore(const QString &part) { expectRefusedRestore(QStringList{part}); }

    // The folder's dump restored through the Restore window, on the
    // server, no Client using the program: the last message it shows (its
    // third), or empty when it shows another number of them.
    QString restoreInTheWindow()
    {
        auto *w = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        if (!w)
            return QStringLiteral("no window");
        w->setCurrentFolder(backupFolder());
        env->msgs->answer({ui::Answer::Yes, ui::Answer::No});
        w->cmdClick();
        return env->msgs->shown.size() == 3 ? env->msgs->shown[2].text : QString();
    }

    // The folder's dump restored while another workstation holds the write
    // lock, as its save does: once the restore waits for it, and its
    // comparison has read the database and compared it with the program's
    // definitions (its session then stands idle in its transaction),
    // meanwhile is run on the server by the administrator and the lock let
    // go. "restored", or the refusal; the rights the restore names as
    // dropped in rightsDropped. made tells whether that moment came.
    QString restoreWhileTheAdministratorWorks(const QStringList &meanwhile, bool *made,
                                              QStringList *rightsDropped = nullptr)
    {
        QString outcome;
        *made = false;
        asOtherWorkstation([&](QSqlDatabase &other) {
            std::optional<db::Transaction> saving(std::in_place, other);
            const QString name = QStringLiteral("tst-administrators-moment");
            {
                const QSqlDatabase look = db::openServerActivityConnection(name, env->db->path());
                const auto moment = [&](DatabaseCopy::RestoreStep step, int) {
                    if (!saving || step != DatabaseCopy::RestoreStep::PuttingInPlace)
                        return;
                    QSqlQuery q(look);
                    const bool waitsAndCompared =
                        q.exec(QStringLiteral(
                            "select exists (select 1 from pg_locks where locktype = 'advisory' and not granted "
                            "and database = (select oid from pg_database where datname = current_database())) "
                            "and exists (select 1 from pg_stat_activity where datname = current_database() "
                            "and pid <> pg_backend_pid() and state = 'idle in transaction' and backend_xid is not "
                            "null and now() - state_change > interval '300 ms')"))
                        && q.next() && q.value(0).toBool();
                    if (!waitsAndCompared)
                        return;
                    onServer(env->db->path(), meanwhile);
                    *made = true;
                    saving.reset();
                };
                try {
                    outcome = DatabaseCopy::restore(backupFolder(), moment, rightsDropped)
                                      == DatabaseCopy::RestoreResult::Restored
                                  ? QStringLiteral("restored")
                                  : QStringLiteral("not restored");
                } catch (const db::DbError &e) {
                    outcome = e.description();
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (fixture::serverUnderTest().isEmpty())
            QSKIP("a database on a server only (PHARMA_TEST_ENGINE=postgresql)");
    }

    void init()
    {
        env = std::make_unique<mtest::Env>();
        elsewhere = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        mtest::closeAll();
        env.reset();
        elsewhere.reset();
    }

    void restoreGivesBackTheRowsOfTheBackup()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        env->db->addUser(QStringLiteral("clerk"), QStringLiteral("pw"));
        DatabaseCopy::backup(backupFolder());
        QCOMPARE(DatabaseCopy::backupFileName(), QStringLiteral("backpharma.pgdump"));
        QVERIFY(QFileInfo(backupFile()).isFile());
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        const QStringList backedUp = state();

        env->db->addSupplier(QStringLiteral("AFTER"));
        env->db->exec(QStringLiteral("update supplier set opbal = 99 where supname = 'BEFORE'"));
        env->db->exec(QStringLiteral("delete from tblUserAccess where fldUserName = 'clerk'"));

        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(db::mainConnectionPath(), env->db->path());
        QCOMPARE(state(), backedUp);
        QCOMPARE(env->db->scalar(QStringLiteral("select opbal from supplier")).toDouble(), 10.0);
        QCOMPARE(db::schemaVersion(db::conn()), db::kSchemaVersion);
        // The server was given its statistics of the tables loaded.
        QVERIFY(env->db->scalar(QStringLiteral("select count(*) from pg_stats where schemaname = current_schema() "
                                               "and tablename = 'supplier'"))
                    .toLongLong()
                > 0);
        // The database works on as before: numbered rows go on from the
        // restored ones, and this connection's scratch tables are there.
        env->db->addSupplier(QStringLiteral("LATER"));
        const qint64 first = db::insertReturningId(
            QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', 'A')"));
        const qint64 second = db::insertReturningId(
            QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) VALUES ('1', 'B')"));
        QCOMPARE(second, first + 1);
        env->db->exec(QStringLiteral("insert into \"temp\" (c1) values ('x')"));
        QCOMPARE(env->db->count(QStringLiteral("\"temp\"")), 1);
    }

    // Another workstation connected meanwhile (idle, with its scratch
    // tables) reads the restored rows at once and saves as before.
    // A dump too large to be read in one run of pg_restore (its rows read
    // by several runs at once, a table at a time, by the Backup's check and
    // the restore's) is checked and restored whole.
    void largeDumpReadBySeveralRunsRestores()
    {
        // Hexadecimal text, which compresses little: a dump over 8 MB.
        env->db->exec(QStringLiteral("insert into tblMedicineOrder (fldOrderNo, fldMedName) select md5(i::text), "
                                     "md5((-i)::text) from generate_series(1, 250000) i"));
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        DatabaseCopy::backup(backupFolder());
        QVERIFY(QFileInfo(backupFile()).size() > 8 * 1024 * 1024);
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        const QString sums = QStringLiteral("select count(*) || ' ' || md5(string_agg(fldOrderNo || fldMedName, ',' "
                                            "order by id)) from tblMedicineOrder");
        const QString before = env->db->scalar(sums).toString();
        env->db->exec(QStringLiteral("delete from tblMedicineOrder where id % 2 = 0"));
        env->db->exec(QStringLiteral("update supplier set opbal = 99"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(env->db->scalar(sums).toString(), before);
        QCOMPARE(env->db->scalar(QStringLiteral("select opbal from supplier")).toDouble(), 10.0);
    }

    // The restore asks the server for processes to build each index in
    // parallel where the server's administrator left the figures at the
    // server's defaults; the server gives them (here even for the test's
    // small tables), gives none, or the administrator's own figures hold.
    // Whichever, every row and every index is restored, each index
    // holding every row of its table (amcheck reads the table against it).
    void restoreBuildsEveryIndexWhateverProcessesTheServerGives_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("processes given") << QStringList{};
        QTest::newRow("no processes allowed") << QStringList{"max_parallel_workers = 0"};
        QTest::newRow("the administrator's figures")
            << QStringList{"max_parallel_maintenance_workers = 0", "maintenance_work_mem = '1MB'"};
        QTest::newRow("the administrator's memory, too little for a process")
            << QStringList{"maintenance_work_mem = '40MB'"};
    }
    void restoreBuildsEveryIndexWhateverProcessesTheServerGives()
    {
        QFETCH(QStringList, settings);
        const QString database = databaseName(env->db->path());
        QStringList set{QStringLiteral("ALTER DATABASE %1 SET min_parallel_table_scan_size = 0").arg(database)};
        for (const QString &s : settings)
            set << QStringLiteral("ALTER DATABASE %1 SET %2").arg(database, s);
        const auto reset = qScopeGuard([&] {
            onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1 RESET ALL").arg(database)});
        });
        onServer(fixture::serverUnderTest(), set);
        env->db->exec(QStringLiteral("insert into tblMedicineOrder (fldOrderNo, fldMedName) select 'o' || (i % 977), "
                                     "'M' || i from generate_series(1, 20000) i"));
        env->db->addSupplier(QStringLiteral("BEFORE"), 10);
        // Its numbering as the restore leaves it: past the rows.
        env->db->exec(QStringLiteral("select setval('tblmedicineorder_id_seq', 20001, false)"));
        DatabaseCopy::backup(backupFolder());
        const QStringList backedUp = state();
        env->db->exec(QStringLiteral("delete from tblMedicineOrder where id % 3 = 0"));
        env->db->exec(QStringLiteral("update supplier set opbal = 99"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(state(), backedUp);
        onServer(env->db->path(), {QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck")});
        const QStringList checked = fixture::rowTexts(QStringLiteral(
            "select c.relname || ' ' || bt_index_check(c.oid, true)::text from pg_index i join pg_class c on c.oid = "
            "i.indexrelid join pg_am a on a.oid = c.relam where c.relnamespace = current_schema()::regnamespace and "
            "a.amname = 'btree' order by 1"));
        QVERIFY(checked.size() >= db::indexNames().size());
    }

    void idleWorkstationWorksOnTheRestoredData()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        asOtherWorkstation([this](QSqlDatabase &other) {
            db::exec(QStringLiteral("insert into temp1 (c1) values ('mine')"), {}, other);
            QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
            QCOMPARE(db::scalar(QStringLiteral("select count(*) from supplier"), {}, other).toInt(), 1);
            QCOMPARE(db::scalar(QStringLiteral("select count(*) from temp1"), {}, other).toInt(), 1);
            db::Transaction tx(other);
            db::exec(QStringLiteral("insert into supplier (supname) values ('FROM OTHER')"), {}, other);
            tx.commit();
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 2);
    }

    // Another workstation in the middle of a save holds a table that the
    // restore must replace: after a while the restore gives up, says the
    // database is in use, and nothing is changed; the save goes on.
    void restoreWhileAWorkstationIsSavingIsRefused()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        asOtherWorkstation([this](QSqlDatabase &other) {
            db::Transaction saving(other);
            db::exec(QStringLiteral("insert into supplier (supname) values ('SAVING')"), {}, other);
            expectRefusedRestore(QStringLiteral("The database is in use. Please stop all the Clients using "
                                                "Kelto-Tarvela"));
            saving.commit();
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier order by supname")),
                 (QStringList{"AFTER", "BEFORE", "SAVING"}));
    }

    // A dump that holds anything but the system's own definitions and its
    // tables' rows is refused, naming each entry by its kind as pg_restore
    // prints it, before anything changes.
    void foreignObjectsRefused_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("table") << QStringList{"CREATE TABLE other_ledger (id integer, note text)",
                                              "INSERT INTO other_ledger VALUES (1, 'x')"}
                               << QStringLiteral("it holds what is not the system's: TABLE other_ledger");
        QTest::newRow("trigger")
            << QStringList{"CREATE FUNCTION pharma_audit() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RETURN NEW; END$$",
                           "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_audit()"}
            << QStringLiteral("FUNCTION pharma_audit(), TRIGGER supplier trg_audit");
        QTest::newRow("view") << QStringList{"CREATE VIEW other_view AS SELECT supname FROM supplier"}
                              << QStringLiteral("VIEW other_view");
        QTest::newRow("sequence") << QStringList{"CREATE SEQUENCE other_numbers"}
                                  << QStringLiteral("SEQUENCE other_numbers");
        QTest::newRow("table in another schema")
            << QStringList{"CREATE SCHEMA elsewhere", "CREATE TABLE elsewhere.customer (id integer)"}
            << QStringLiteral("SCHEMA elsewhere, TABLE elsewhere.customer");
        QTest::newRow("index of its own")
            << QStringList{"CREATE UNIQUE INDEX ux_receipt_cusname ON receipt (cusname)"}
            << QStringLiteral("INDEX ux_receipt_cusname");
        QTest::newRow("check not yet valid")
            << QStringList{"ALTER TABLE receipt ADD CONSTRAINT receipt_slow CHECK (pg_sleep(8) IS NOT NULL) NOT VALID"}
            << QStringLiteral("CHECK CONSTRAINT receipt receipt_slow");
        QTest::newRow("foreign key")
            << QStringList{"ALTER TABLE tblmedicineorder ADD CONSTRAINT tblmedicineorder_self FOREIGN KEY (id) "
                           "REFERENCES tblmedicineorder (id)"}
            << QStringLiteral("FK CONSTRAINT tblmedicineorder tblmedicineorder_self");
        QTest::newRow("policy") << QStringList{"CREATE POLICY everyone ON supplier USING (true)"}
                                << QStringLiteral("POLICY supplier everyone");
        QTest::newRow("rule") << QStringList{"CREATE RULE told AS ON INSERT TO supplier DO ALSO NOTIFY told"}
                              << QStringLiteral("RULE supplier told");
        QTest::newRow("comment") << QStringList{"COMMENT ON TABLE supplier IS 'the suppliers'"}
                                 << QStringLiteral("COMMENT TABLE supplier");
        QTest::newRow("large object") << QStringList{"SELECT lo_from_bytea(0, 'x')"} << QStringLiteral("BLOB ");
        QTest::newRow("publication") << QStringList{"CREATE PUBLICATION everything FOR TABLE supplier"}
                                     << QStringLiteral("PUBLICATION everything");
        QTest::newRow("extension") << QStringList{"CREATE EXTENSION pg_trgm"} << QStringLiteral("EXTENSION pg_trgm");
        QTest::newRow("user mapping")
            << QStringList{"CREATE EXTENSION postgres_fdw", "CREATE SERVER faraway FOREIGN DATA WRAPPER postgres_fdw",
                           "CREATE USER MAPPING FOR PUBLIC SERVER faraway"}
            << QStringLiteral("SERVER faraway, USER MAPPING USER MAPPING public SERVER faraway");
        QTest::newRow("table without a column")
            << QStringList{"ALTER TABLE receipt DROP COLUMN rem3"}
            << QStringLiteral("the rows of table receipt do not begin with the COPY line that pg_dump writes for it");
        // A right given or taken, or rights on every new table (the
        // program's own backup holds none).
        QTest::newRow("the users' table to everyone")
            << QStringList{"GRANT ALL ON TABLE tbluseraccess TO PUBLIC"} << QStringLiteral("ACL TABLE tbluseraccess");
        QTest::newRow("the schema to everyone") << QStringList{"GRANT ALL ON SCHEMA public TO PUBLIC"}
                                                << QStringLiteral("ACL SCHEMA public");
        QTest::newRow("saving bills taken from the owner")
            << QStringList{"REVOKE INSERT, UPDATE ON purmain, purgrid FROM CURRENT_USER"}
            << QStringLiteral("ACL TABLE purgrid, ACL TABLE purmain");
        QTest::newRow("rights on every new table")
            << QStringList{"ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO PUBLIC"}
            << QStringLiteral("DEFAULT ACL DEFAULT PRIVILEGES FOR TABLES");
    }
    void foreignObjectsRefused()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, named);
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        const QString reason = DatabaseCopy::validateDump(backupFile());
        QVERIFY2(reason.contains(named), qPrintable(reason));
        expectRefusedRestore(named);
        QVERIFY(env->db->count(QStringLiteral("supplier"), QStringLiteral("supname = 'CURRENT'")) == 1);
    }

    // A dump whose definitions of the system's own objects differ from the
    // system's (a view, a table's checks, an index, a function's body, the
    // statistics of a column, an index left out) restores its rows into the
    // system's own definitions: nothing of its definitions is taken.
    void changedDefinitionsMadeHarmless_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::newRow("view with another body")
            << QStringList{"CREATE OR REPLACE VIEW v_medicineorder AS SELECT fldOrderNo AS fldorderno, fldOrderDate "
                           "AS fldorderdate, fldSupplier AS fldsupplier, fldMedName AS fldmedname, fldUOM AS flduom, "
                           "fldQty * 100 AS fldqty, id AS lineid FROM tblMedicineOrder"};
        QTest::newRow("check added to a table")
            << QStringList{"ALTER TABLE receipt ADD CONSTRAINT receipt_slow CHECK (pg_sleep(0) IS NOT NULL)"};
        QTest::newRow("index of the system's name on other columns")
            << QStringList{"DROP INDEX ix_customer_custype",
                           "CREATE UNIQUE INDEX ix_customer_custype ON customer (custype, address)"};
        QTest::newRow("function with another body")
            << QStringList{"CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT v * 100 $$"};
        QTest::newRow("index of the system's missing") << QStringList{"DROP INDEX ix_purgrid_etd"};
        QTest::newRow("statistics of a column")
            << QStringList{"ALTER TABLE receipt ALTER COLUMN cusname SET STATISTICS 500"};
        QTest::newRow("column without its default")
            << QStringList{"ALTER TABLE supplier ALTER COLUMN recpts DROP DEFAULT"};
    }
    void changedDefinitionsMadeHarmless()
    {
        QFETCH(QStringList, plant);
        const QStringList sound = definitions();
        env->db->addSupplier(QStringLiteral("BEFORE"), 12.5);
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(definitions(), sound);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname || ' ' || opbal from supplier")),
                 QStringList{"BEFORE 12.5"});
    }

    // Dumps of the whole database, as earlier programs made them (the
    // extension, the support functions and their operators in them; the
    // first ones with fewer functions, one of another body) restore.
    void earlierProgramsDumpsRestore_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::newRow("the whole database") << QStringList{};
        QTest::newRow("first server version")
            << QStringList{
                   "DO $$DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc WHERE proname "
                   "IN ('pharma_text', 'pharma_cat') LOOP EXECUTE 'DROP FUNCTION ' || f || ' CASCADE'; END LOOP; END$$",
                   "CREATE OR REPLACE FUNCTION pharma_int(v text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT "
                   "CASE WHEN v IS NULL THEN NULL ELSE coalesce(trunc(substring(v from "
                   "'^\\s*([-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)')::numeric)::bigint, 0) END $$"};
    }
    void earlierProgramsDumpsRestore()
    {
        QFETCH(QStringList, plant);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QCOMPARE(env->db->scalar(QStringLiteral("select pharma_text(2.5::double precision) || 'x'")).toString(),
                 QStringLiteral("2.5x"));
    }

    // The program's backup of a database that also holds what the server's
    // administrator added (an extension, a schema of another system) holds
    // the system's tables only, and restores on the same database and on a
    // new one; what was added stays as it is.
    void backupLeavesOutWhatTheAdministratorAdded()
    {
        if (env->db->scalar(QStringLiteral("select count(*) from pg_available_extensions where name = 'pg_trgm'"))
                .toInt() == 0)
            QSKIP("the server has no pg_trgm");
        onServer(env->db->path(), {"CREATE EXTENSION pg_trgm", "CREATE SCHEMA elsewhere",
                                   "CREATE TABLE elsewhere.notes (note text)",
                                   "INSERT INTO elsewhere.notes VALUES ('kept')"});
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        const QString contents = QString::fromUtf8(clientOutput(QStringLiteral("pg_restore"), {"--list", backupFile()}));
        QVERIFY2(!contents.contains(QLatin1String("pg_trgm")), qPrintable(contents));
        QVERIFY2(!contents.contains(QLatin1String("elsewhere")), qPrintable(contents));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());

        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QCOMPARE(fixture::rowTexts(QStringLiteral("select note from elsewhere.notes")), QStringList{"kept"});
        QCOMPARE(env->db->count(QStringLiteral("pg_extension"), QStringLiteral("extname = 'pg_trgm'")), 1);

        QCOMPARE(onNewDatabase(env->db->path(), QStringLiteral("_new"), {},
                               [this] { return restoredSuppliers(backupFolder()); }),
                 QStringLiteral("BEFORE"));
    }

    // A database whose dump no restore would take: what comes with the
    // tables (a trigger on one of them), or rows that a restore refuses (a
    // text longer than the program keeps, a version row that holds no
    // version of the program's), read as pg_dump writes them behind a
    // table of many rows. The backup says so, and the earlier backup in the
    // folder stays as it was.
    void backupThatWouldNotRestoreIsNotMade_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("told");
        QTest::newRow("a trigger on a table")
            << QStringList{"CREATE FUNCTION pharma_audit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; "
                           "END$$",
                           "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_audit()"}
            << QStringLiteral("it holds what is not the system's: TRIGGER supplier trg_audit");
        const int longest = db::longestText(QStringLiteral("supplier"), QStringLiteral("address"));
        QTest::newRow("a text too long")
            << QStringList{QStringLiteral("UPDATE supplier SET address = repeat('x', %1)").arg(longest + 1)}
            << QStringLiteral("the rows of table supplier hold a text of %1 characters in column address, in row 1, "
                              "where the program keeps a text of at most %2 characters")
                   .arg(longest + 1)
                   .arg(longest);
        QTest::newRow("no version") << QStringList{"UPDATE pharmacy_schema SET version = 0"}
                                    << QStringLiteral("its version row does not hold a version of the program's on a "
                                                      "server");
    }
    void backupThatWouldNotRestoreIsNotMade()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, told);
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier backup");
        }
        const QByteArray earlier = fixture::fileDigest(backupFile());
        env->db->exec(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) SELECT '1', "
                                     "repeat('x', 90) || g FROM generate_series(1, 200000) g"));
        env->db->addSupplier(QStringLiteral("A"));
        onServer(env->db->path(), plant);
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        QVERIFY2(message.startsWith(QStringLiteral("A Backup of this database could not be restored: %1.").arg(told)),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("the earlier Backup in the Folder has been kept as it was")),
                 qPrintable(message));
        QCOMPARE(fixture::fileDigest(backupFile()), earlier);
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
        QVERIFY(db::isMainConnectionOpen());
    }

    void newerDumpRefused()
    {
        env->db->exec(QStringLiteral("update pharmacy_schema set version = ?"), {db::kSchemaVersion + 1});
        DatabaseCopy::backup(backupFolder());
        env->db->exec(QStringLiteral("update pharmacy_schema set version = ?"), {db::kSchemaVersion});
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("made by a newer version of the program"));
    }

    // A file pg_restore cannot read is told why in the program's words.
    void fileThatIsNoDumpRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("told");
        QTest::newRow("not a dump") << QByteArray("not a dump")
                                    << "The Backup in the Folder is not a database of Kelto-Tarvela (pg_restore "
                                       "cannot read it: it is not a dump that pg_dump wrote)";
        // A dump's header of a format version to come.
        QTest::newRow("a newer pg_dump's") << QByteArray("PGDMP\x01\x63\x00", 8)
                                           << "The Backup in the Folder was made by a newer pg_dump than this "
                                              "workstation's pg_restore reads. Please install PostgreSQL's client "
                                              "programs (postgresql-client) of the server's version, or a newer one";
    }
    void fileThatIsNoDumpRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(told);
    }

    // A dump cut short is refused before anything changes: a restore
    // reads it through first.
    void dumpCutShortRefused()
    {
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() - 600));
        }
        expectRefusedRestore({QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela"),
                              QStringLiteral("(pg_restore cannot read it: it is cut short, or damaged)")});
    }

    // Something of the administrator's that stands on the system's tables
    // (a view, a foreign key, a function whose body reads them, in any
    // schema) would stop them being replaced: it is named with what to do,
    // and the database is left as it was, what stands on it too.
    void objectOfTheAdministratorInTheWay_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("view") << QStringList{"CREATE VIEW other_view AS SELECT supname FROM supplier"}
                              << QStringLiteral("view other_view");
        QTest::newRow("view over a view")
            << QStringList{"CREATE SCHEMA office", "CREATE VIEW office.orders AS SELECT * FROM v_medicineorder"}
            << QStringLiteral("view office.orders");
        QTest::newRow("foreign key")
            << QStringList{"CREATE SCHEMA office",
                           "CREATE TABLE office.notes (line bigint REFERENCES tblmedicineorder (id))"}
            << QStringLiteral("constraint notes_line_fkey on table office.notes");
        QTest::newRow("function body")
            << QStringList{"CREATE FUNCTION suppliers() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) "
                           "FROM supplier; END"}
            << QStringLiteral("function suppliers()");
        // Of an array of a table's row type, which the server makes with
        // the table and drops with it.
        QTest::newRow("table with a column of an array of a table's rows")
            << QStringList{"CREATE TABLE adm (s supplier[])"} << QStringLiteral("table adm");
        QTest::newRow("domain over such an array")
            << QStringList{"CREATE DOMAIN office_suppliers AS supplier[]"} << QStringLiteral("type office_suppliers");
        QTest::newRow("function taking such an array")
            << QStringList{"CREATE FUNCTION office_count(s supplier[]) RETURNS int LANGUAGE sql AS "
                           "$$ SELECT cardinality(s) $$"}
            << QStringLiteral("function office_count(supplier[])");
    }
    void objectOfTheAdministratorInTheWay()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, named);
        for (int i = 0; i < 400; ++i)
            env->db->exec(QStringLiteral("insert into tblUserAccess (fldUserName, fldPassword) values (?, ?)"),
                          {QStringLiteral("user%1").arg(i),
                           QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex())});
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        onServer(env->db->path(), plant);
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        expectRefusedRestore(QStringLiteral("The Backup could not be restored: %1 of the database, which the system "
                                            "did not make, stands on the system's tables")
                                 .arg(named));
        expectRefusedRestore(QStringLiteral("Please have the server's administrator save its definition and drop it, "
                                            "restore the Backup, and then make it again. The database has been left "
                                            "as it was."));
        QCOMPARE(env->db->count(QStringLiteral("tblUserAccess")), 400);
    }

    // What the server's administrator made or set on the system's tables,
    // views, indexes and numbering themselves would go with them as a
    // restore drops them: before anything is dropped each is named, by its
    // kind and name, with what to do, and nothing changes. (The rights given
    // on the tables are left to be given again: backupHoldsNoRights.)
    void administratorsObjectsOnTheTablesNamed_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("undo");
        QTest::newRow("objects of their own on a table")
            << QStringList{"CREATE FUNCTION office_audit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$",
                           "CREATE TRIGGER trg_audit BEFORE INSERT ON supplier FOR EACH ROW EXECUTE FUNCTION "
                           "office_audit()",
                           "CREATE RULE told AS ON INSERT TO supplier DO ALSO NOTIFY told",
                           "CREATE POLICY everyone ON supplier USING (true)",
                           "CREATE INDEX ix_supplier_address ON supplier (address)",
                           "CREATE STATISTICS supplier_balances ON supname, opbal FROM supplier"}
            << QStringList{"trigger trg_audit on table supplier", "rule told on table supplier",
                           "policy everyone on table supplier", "index ix_supplier_address",
                           "statistics object supplier_balances"}
            << QStringList{};
        QTest::newRow("on a view, a column of their own, a check, an inheritance")
            << QStringList{"CREATE FUNCTION office_orders() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; "
                           "END$$",
                           "CREATE TRIGGER orders_in INSTEAD OF INSERT ON v_medicineorder FOR EACH ROW EXECUTE "
                           "FUNCTION office_orders()",
                           "ALTER TABLE supplier ADD COLUMN email varchar(80)",
                           "ALTER TABLE receipt ADD CONSTRAINT receipt_paid CHECK (amount >= 0)",
                           "CREATE TABLE office_base ()", "ALTER TABLE customer INHERIT office_base"}
            << QStringList{"trigger orders_in on view v_medicineorder", "column email of table supplier",
                           "constraint receipt_paid on table receipt",
                           "inheritance of table customer from table office_base"}
            << QStringList{};
        QTest::newRow("the system's definitions changed")
            << QStringList{"DROP INDEX ix_customer_custype",
                           "CREATE UNIQUE INDEX ix_customer_custype ON customer (custype, address)",
                           "ALTER TABLE supplier ALTER COLUMN licno SET DEFAULT 'NONE'",
                           "ALTER TABLE supplier ALTER COLUMN opbal TYPE numeric(12, 2)",
                           "ALTER TABLE purgrid ALTER COLUMN id SET CACHE 20"}
            << QStringList{"changed definition of index ix_customer_custype",
                           "changed definition of column licno of table supplier",
                           "changed definition of column opbal of table supplier",
                           "changed definition of sequence purgrid_id_seq"}
            << QStringList{};
        QTest::newRow("settings of tables")
            << QStringList{"ALTER TABLE supplier ENABLE ROW LEVEL SECURITY", "ALTER TABLE customer FORCE ROW LEVEL SECURITY",
                           "ALTER TABLE supplier REPLICA IDENTITY FULL",
                           "ALTER TABLE salegrid SET (fillfactor = 70, toast.autovacuum_enabled = false)"}
            << QStringList{"row level security of table supplier", "forced row level security of table customer",
                           "replica identity full of table supplier", "options (fillfactor=70) of table salegrid",
                           "options (toast.autovacuum_enabled=false) of table salegrid"}
            << QStringList{};
        QTest::newRow("settings of columns and indexes, logging")
            << QStringList{"ALTER TABLE supplier ALTER COLUMN opbal SET STATISTICS 500",
                           "ALTER TABLE customer ALTER COLUMN opbal SET (n_distinct = 100)",
                           "ALTER INDEX ux_customer_cusid SET (fillfactor = 50)", "CLUSTER supplier USING supplier_pkey",
                           "ALTER TABLE deldet SET UNLOGGED"}
            << QStringList{"statistics target 500 of column opbal of table supplier",
                           "options (n_distinct=100) of column opbal of table customer",
                           "options (fillfactor=50) of index ux_customer_cusid",
                           "clustering of table supplier on index supplier_pkey", "unlogged table deldet"}
            << QStringList{};
        QTest::newRow("comments and publications")
            << QStringList{"COMMENT ON TABLE supplier IS 'the suppliers'",
                           "COMMENT ON COLUMN customer.opbal IS 'as agreed'",
                           "CREATE PUBLICATION office_copy FOR TABLE supplier",
                           "CREATE PUBLICATION everything FOR ALL TABLES",
                           "DO $$BEGIN EXECUTE format('CREATE PUBLICATION office_schema FOR TABLES IN SCHEMA %I', "
                           "current_schema()); END$$"}
            << QStringList{"comment on table supplier", "comment on column opbal of table customer",
                           "publication of table supplier in publication office_copy",
                           "publication everything of all tables", "in publication office_schema"}
            << QStringList{};
        QTest::newRow("a publication of a table with a row filter")
            << QStringList{"CREATE PUBLICATION office_filtered FOR TABLE supplier WHERE (opbal > 0)"}
            << QStringList{"publication of table supplier in publication office_filtered"} << QStringList{};
        // The program's own functions: their definitions (body and
        // settings) and owner are the program's, named when changed rather
        // than put back without a word.
        QTest::newRow("the program's functions changed")
            << QStringList{"CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT round(v::numeric, 1)::double precision $$",
                           "ALTER FUNCTION pharma_round(double precision, bigint) SECURITY DEFINER",
                           "ALTER FUNCTION pharma_int(bigint) SET search_path = pg_catalog"}
            << QStringList{"changed definition of function pharma_round(double precision)",
                           "changed definition of function pharma_round(double precision,bigint)",
                           "changed definition of function pharma_int(bigint)"}
            << QStringList{};
        // The triggers that keep each name's months: one that no longer
        // watches the updates and deletes, and a function that counts nothing.
        QTest::newRow("the program's triggers changed")
            << QStringList{"DROP TRIGGER stockmonth_salegrid ON salegrid",
                           "CREATE TRIGGER stockmonth_salegrid AFTER INSERT ON salegrid FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_stockmonth()",
                           "CREATE OR REPLACE FUNCTION pharma_stockmonth() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RETURN NULL; END$$"}
            << QStringList{"trigger stockmonth_salegrid on table salegrid",
                           "changed definition of function pharma_stockmonth()"}
            << QStringList{};
        // And those of each day's sums.
        QTest::newRow("the program's triggers of the days' sums changed")
            << QStringList{"DROP TRIGGER daysums_receipt ON receipt",
                           "CREATE TRIGGER daysums_receipt AFTER INSERT ON receipt FOR EACH ROW EXECUTE FUNCTION "
                           "pharma_daysums()",
                           "CREATE OR REPLACE FUNCTION pharma_daysums() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RETURN NULL; END$$"}
            << QStringList{"trigger daysums_receipt on table receipt", "changed definition of function pharma_daysums()"}
            << QStringList{};
        QTest::newRow("the program's function given to another owner")
            << QStringList{"ALTER FUNCTION pharma_round(double precision) OWNER TO pg_monitor"}
            << QStringList{"owner pg_monitor of function pharma_round(double precision)"}
            << QStringList{"ALTER FUNCTION pharma_round(double precision) OWNER TO CURRENT_USER"};
        QTest::newRow("views of the system's changed")
            << QStringList{"DO $$BEGIN EXECUTE 'CREATE OR REPLACE VIEW v_medicineorder AS SELECT * FROM (' || "
                           "rtrim(pg_get_viewdef('v_medicineorder'), ';') || ') v WHERE fldqty > 0'; END$$",
                           "DO $$BEGIN EXECUTE 'CREATE OR REPLACE VIEW v_cashsalesall AS SELECT v.*, 1 AS office_extra "
                           "FROM (' || rtrim(pg_get_viewdef('v_cashsalesall'), ';') || ') v'; END$$"}
            << QStringList{"changed definition of view v_medicineorder", "changed definition of view v_cashsalesall"}
            << QStringList{};
        QTest::newRow("a sequence owned by a column, a table made of a type")
            << QStringList{"CREATE SEQUENCE office_numbers OWNED BY supplier.opbal", "SELECT nextval('office_numbers')",
                           "DO $$BEGIN EXECUTE (SELECT 'CREATE TYPE office_row AS (' || string_agg(quote_ident(attname) "
                           "|| ' ' || format_type(atttypid, atttypmod) || CASE WHEN attcollation <> 0 THEN ' COLLATE ' "
                           "|| attcollation::regcollation::text ELSE '' END, ', ' ORDER BY attnum) || ')' "
                           "FROM pg_attribute WHERE attrelid = 'figtoword'::regclass AND attnum > 0 "
                           "AND NOT attisdropped); END$$",
                           "ALTER TABLE figtoword OF office_row"}
            << QStringList{"sequence office_numbers", "type office_row of table figtoword"}
            << QStringList{};
        QTest::newRow("owner and tablespace")
            << QStringList{"ALTER TABLE supplier OWNER TO pg_monitor", "SET allow_in_place_tablespaces = on",
                           "CREATE TABLESPACE office_disk LOCATION ''",
                           "ALTER TABLE customer SET TABLESPACE office_disk"}
            << QStringList{"owner pg_monitor of table supplier", "tablespace office_disk of table customer"}
            << QStringList{"ALTER TABLE customer SET TABLESPACE pg_default", "DROP TABLESPACE office_disk"};
    }
    void administratorsObjectsOnTheTablesNamed()
    {
        QFETCH(QStringList, plant);
        QFETCH(QStringList, named);
        QFETCH(QStringList, undo);
        const auto undone = qScopeGuard([&] { onServer(env->db->path(), undo); });
        backupOfANewDatabase();
        env->db->addSupplier(QStringLiteral("AFTER"));
        const QStringList sound = definitions() + settings();
        onServer(env->db->path(), plant);
        const QStringList planted = definitions() + settings();
        QVERIFY(planted != sound);
        QString said;
        expectRefusedRestore(named + QStringList{"stands on the system's tables"}, &said);
        // Each is named once.
        for (const QString &part : named)
            QVERIFY2(said.count(part) == 1, qPrintable(said));
        // The program's own function given to another owner is given back,
        // never dropped; what the administrator made is saved and dropped.
        const QString role = db::parseServerSetting(env->db->path()).value("user");
        const bool givenAway = named.first().startsWith(QLatin1String("owner "))
                               && named.first().contains(QLatin1String(" of function "));
        QVERIFY2(said.contains(QLatin1String("which the system did not make")) != givenAway, qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("save its definition and drop it")) != givenAway, qPrintable(said));
        if (givenAway)
            QVERIFY2(said.contains(QStringLiteral("Please have the server's administrator give the program's functions "
                                                  "back to the program's role (ALTER FUNCTION pharma_round(double "
                                                  "precision) OWNER TO %1;), and then restore the Backup.")
                                       .arg(role)),
                     qPrintable(said));
        QCOMPARE(definitions() + settings(), planted);
    }

    // A number column's value that the program never writes (not a number,
    // or infinite: the check of the books would read an absurd balance) is
    // refused, naming the table, the column and the row in the dump's order
    // (an updated row is written after the others).
    void numberThatIsNoNumberRefused_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("named");
        QTest::newRow("NaN") << QStringList{"INSERT INTO supplier (supname, opbal) VALUES ('C', 'NaN')"}
                             << QStringLiteral("the rows of table supplier hold 'NaN' in column opbal, in row 3");
        QTest::newRow("Infinity") << QStringList{"INSERT INTO customer (cusname, opbal) VALUES ('DUE', 'Infinity')"}
                                  << QStringLiteral("the rows of table customer hold 'Infinity' in column opbal, in row 1");
        QTest::newRow("-Infinity") << QStringList{"UPDATE supplier SET paymts = '-Infinity' WHERE supname = 'A'"}
                                   << QStringLiteral("the rows of table supplier hold '-Infinity' in column paymts, in "
                                                     "row 2");
    }
    void numberThatIsNoNumberRefused()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, named);
        env->db->addSupplier(QStringLiteral("A"), 10);
        env->db->addSupplier(QStringLiteral("B"), 20);
        dumpDoctoredCopy(plant);
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (%1)").arg(named));
    }

    // A workstation that starts while a restore replaces the tables is told
    // so at once (rather than waiting, silent, for the restore's end), and
    // tries again or gives up; the restore goes on.
    void workstationStartingDuringARestoreIsTold()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        env->msgs->clear();
        bool started = true, activityRead = false;
        int tries = 0;
        const auto startWorkstation = [&](DatabaseCopy::RestoreStep step, int) {
            if (step != DatabaseCopy::RestoreStep::PuttingInPlace || tries > 0
                || !mtest::restoreHoldsTheTables(env->db->path()))
                return;
            ++tries;
            // A start that waited for the restore would wait for ever here:
            // its wait is cut short, and the test fails.
            qputenv("PGOPTIONS", "-c lock_timeout=20s");
            env->msgs->answer({ui::Answer::Ok, ui::Answer::Cancel});
            started = shell::openDatabase(env->db->path());
            qunsetenv("PGOPTIONS");
            // The restore's own reading of how far the server is with an
            // index opens all the same: it reads no table of the system's.
            {
                const QSqlDatabase activity = db::openServerActivityConnection(QStringLiteral("tst-activity"),
                                                                               env->db->path());
                activityRead = QSqlQuery(QStringLiteral("SELECT count(*) FROM pg_stat_progress_create_index"), activity)
                                   .next();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("tst-activity"));
        };
        QCOMPARE(DatabaseCopy::restore(backupFolder(), startWorkstation), DatabaseCopy::RestoreResult::Restored);
        QVERIFY(tries > 0);
        QVERIFY(!started);
        QVERIFY(activityRead);
        const QString told = QStringLiteral("A Restore of the database is running on another workstation. Please try "
                                            "again when it is done.\n\nPress OK to try again, or Cancel to close the "
                                            "program.");
        QCOMPARE(env->msgs->texts(), (QStringList{told, told}));
        QVERIFY(env->msgs->shown.first().buttons == ui::Buttons::OkCancel);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QVERIFY(shell::openDatabase(env->db->path()));
    }

    // A workstation that is already running when another workstation
    // restores the database meets the restore's tables (or its write lock)
    // as it reads or saves: it is told so at once, as a workstation that
    // starts meanwhile is, rather than left frozen without a word until the
    // restore ends. The window stays with what is typed in it, and what it
    // did not do is done once the restore has ended.
    void runningWorkstationToldOfARestore_data()
    {
        QTest::addColumn<int>("meets");
        QTest::newRow("Masters > Suppliers opened") << int(Meets::OpeningAWindow);
        QTest::newRow("a supplier saved") << int(Meets::Saving);
        QTest::newRow("a reading of one state of the database") << int(Meets::ReadingOneState);
    }
    void runningWorkstationToldOfARestore()
    {
        QFETCH(int, meets);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        masters::supplier *w = nullptr;
        if (meets == int(Meets::Saving)) {
            w = mtest::open<masters::supplier>(QStringLiteral("supplier"));
            QVERIFY(w);
            mtest::enterName(w->nameBox(), QStringLiteral("TYPED"), w->textBox(0));
            mtest::focus(w->textBox(0));
            w->setText(0, QStringLiteral("Mg Road"));
        }
        env->msgs->clear();
        const QString told = QStringLiteral("A Restore of the database is running on another workstation. Please try "
                                            "again when it is done.");

        // The other workstation's restore, held once it holds the tables.
        QProcess elsewhere;
        elsewhere.start(QStringLiteral(PHARMA_RESTORE_ELSEWHERE_PATH), {env->db->path(), backupFile()});
        QVERIFY(elsewhere.waitForStarted());
        const auto ended = qScopeGuard([&] {
            if (elsewhere.state() == QProcess::NotRunning)
                return;
            elsewhere.write("go on\n");
            elsewhere.waitForFinished(120000);
        });
        QString said;
        while (!said.contains(QLatin1String("holding")) && elsewhere.waitForReadyRead(120000))
            said += QString::fromLocal8Bit(elsewhere.readAllStandardOutput());
        QVERIFY2(said.contains(QLatin1String("holding")), qPrintable(said + elsewhere.readAllStandardError()));

        switch (Meets(meets)) {
        case Meets::OpeningAWindow:
            w = mtest::open<masters::supplier>(QStringLiteral("supplier"));
            QVERIFY(w);
            // Each of the window's readings as it opens (its names, then
            // the name box's list as it takes the focus) is told.
            QVERIFY2(!env->msgs->texts().isEmpty()
                         && env->msgs->texts() == QStringList(env->msgs->texts().size(), told),
                     qPrintable(env->msgs->texts().join('|')));
            break;
        case Meets::Saving:
            w->cmdClick(masters::MasterRecordForm::Save);
            QCOMPARE(env->msgs->texts(), QStringList{told});
            QVERIFY(w->isVisible());
            QCOMPARE(w->nameBox()->currentText(), QStringLiteral("TYPED"));
            QCOMPARE(w->text(0), QStringLiteral("Mg Road"));
            break;
        case Meets::ReadingOneState:
            try {
                db::Transaction reading(db::conn(), db::Transaction::Kind::Read);
                db::scalar(QStringLiteral("select count(*) from supplier"));
                QFAIL("read while the restore held the tables");
            } catch (const db::DbError &e) {
                QCOMPARE(e.description(), told);
            }
            break;
        }

        elsewhere.write("go on\n");
        QVERIFY(elsewhere.waitForFinished(120000));
        QCOMPARE(QString::fromLocal8Bit(elsewhere.readAllStandardOutput()).trimmed(), QStringLiteral("restored"));
        QCOMPARE(elsewhere.exitCode(), 0);
        // The same workstation, on the restored database.
        env->msgs->clear();
        if (meets == int(Meets::Saving)) {
            w->cmdClick(masters::MasterRecordForm::Save);
            QVERIFY2(env->msgs->shown.isEmpty(), qPrintable(env->msgs->texts().join('|')));
            QCOMPARE(fixture::rowTexts(QStringLiteral("select supname || ' ' || coalesce(address, '') from supplier order by supname")),
                     (QStringList{"BEFORE ", "TYPED Mg Road"}));
        } else {
            QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        }
        QVERIFY(db::isMainConnectionOpen());
    }

    // pg_dump failing (here: the database is not there under its name)
    // says why, and an earlier backup in the folder stays as it was.
    void failedBackupKeepsTheEarlierOne()
    {
        {
            QFile f(backupFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier backup");
        }
        const QByteArray earlier = fixture::fileDigest(backupFile());
        const QString name = databaseName(env->db->path());
        db::closeMainConnection();
        onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1 RENAME TO %1_away").arg(name)});
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1_away RENAME TO %1").arg(name)});
        db::openMainConnection(env->db->path());
        QVERIFY2(message.contains(QStringLiteral("database \"%1\" does not exist").arg(name)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("the earlier Backup in the Folder has been kept as it was")),
                 qPrintable(message));
        QCOMPARE(fixture::fileDigest(backupFile()), earlier);
        QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
    }

    // pg_dump and pg_restore are taken the same way: from the server's
    // package folder of the newest PostgreSQL installed, or else by name
    // from the account's PATH. With neither there, the Backup says that
    // the program was not found; with the package folder's, an empty PATH
    // hides nothing.
    void missingClientProgramSaysSo()
    {
        const QString dump = masters::servercopy::pgClient(QStringLiteral("pg_dump"));
        QCOMPARE(QFileInfo(dump).path(), QFileInfo(masters::servercopy::pgRestore()).path());
        const bool packaged = dump.startsWith(QLatin1String("/usr/lib/postgresql/"));
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        QString message;
        try {
            DatabaseCopy::backup(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        qputenv("PATH", path);
        if (packaged) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"backpharma.pgdump"});
        } else {
            QVERIFY2(message.startsWith(QStringLiteral("The program pg_dump was not found")), qPrintable(message));
            QVERIFY(QDir(backupFolder()).entryList(QDir::Files).isEmpty());
        }
        QVERIFY(db::isMainConnectionOpen());
    }

    // The two windows as a person uses them, with the real boxes: the
    // button pressed, the questions answered, the message closed.
    void windowsWithTheRealBoxes()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        fixture::RealMessageBoxes boxes;
        auto *b = mtest::open<masters::Backup>(QStringLiteral("Backup"));
        QVERIFY(b);
        b->setCurrentFolder(backupFolder());
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::mouseClick(b->command(), Qt::LeftButton);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, (QStringList{"Are you working on the Server?", "Is any Client using Kelto-Tarvela?",
                                           "Backup Process Done."}));
        QVERIFY(QFileInfo(backupFile()).isFile());
        mtest::closeAll();

        env->db->addSupplier(QStringLiteral("AFTER"));
        boxes.texts.clear();
        auto *r = mtest::open<masters::Restore>(QStringLiteral("Restore"));
        QVERIFY(r);
        r->setCurrentFolder(backupFolder());
        fixture::answerNextBox(QMessageBox::Yes);
        fixture::answerNextBox(QMessageBox::No);
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::keyClick(r, Qt::Key_S, Qt::AltModifier);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts.value(2), QStringLiteral("Restore Process Done."));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("Restore")));
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    void restoreWindowShowsTheRefusal()
    {
        dumpDoctoredCopy({QStringLiteral("CREATE TABLE other_ledger (id integer)")});
        QCOMPARE(restoreInTheWindow(),
                 QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (it holds what is not "
                                "the system's: TABLE other_ledger). Please verify"));
        QCOMPARE(env->msgs->shown[2].title, QStringLiteral("Assitance-KELTO"));
        QVERIFY(ui::forms().isLoaded(QStringLiteral("Restore")));
        QVERIFY(db::isMainConnectionOpen());
    }

    // A dump said to be written in SJIS, in which a byte 0x95 before a
    // backslash is the first half of a character to the server but an
    // escape of the quote after it to a reader of UTF8: the server would
    // change the type of customer.opbal to whole numbers (an opening
    // balance of 1234.56 restored as 1235), while what a UTF8 reader sees
    // makes the system's table. Refused by its encoding before anything runs.
    void dumpInAnotherEncodingRefused()
    {
        db::exec(QStringLiteral("insert into customer (cusname, opbal) values ('DUE', 1234.56)"));
        const QByteArray customer =
            "CREATE TABLE public.customer (\n    cusname public.citext NOT NULL COLLATE pg_catalog.\"C\",\n"
            "    cusid bigint,\n    address public.citext COLLATE pg_catalog.\"C\",\n    phone double precision,\n"
            "    fax double precision,\n    isdoc public.citext COLLATE pg_catalog.\"C\",\n"
            "    opbal double precision DEFAULT 0,\n    custype public.citext COLLATE pg_catalog.\"C\",\n"
            "    recpts double precision DEFAULT 0 NOT NULL,\n    paymts double precision DEFAULT 0 NOT NULL,\n"
            "    return double precision DEFAULT 0 NOT NULL\n);";
        const QByteArray forged =
            "CREATE TABLE public.customer (cusname public.citext NOT NULL COLLATE \"C\",cusid int8,"
            "address public.citext COLLATE \"C\",phone float8,fax float8,isdoc public.citext COLLATE \"C\","
            "opbal float8,custype public.citext COLLATE \"C\",recpts float8 DEFAULT 0 NOT NULL,"
            "paymts float8 DEFAULT 0 NOT NULL,return float8 DEFAULT 0 NOT NULL);\n"
            "ALTER TABLE public.customer ALTER COLUMN opbal SET DEFAULT length(E'\x95\\'),"
            "ALTER opbal TYPE numeric(12)--')\n;"
            "ALTER TABLE public.customer ALTER COLUMN opbal SET DEFAULT 0;";
        backupWrittenOver(customer, forged);
        writtenOver("SET client_encoding = 'UTF8';", "SET client_encoding = 'SJIS';");
        if (QTest::currentTestFailed())
            return;
        const QString opbal = QStringLiteral("select format_type(atttypid, atttypmod) || ' ' || "
                                             "(select opbal from customer)::text from pg_attribute "
                                             "where attrelid = 'customer'::regclass and attname = 'opbal'");
        QCOMPARE(env->db->scalar(opbal).toString(), QStringLiteral("double precision 1234.56"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()),
                 QStringLiteral("it is written in the encoding SJIS, not in UTF8"));
        env->db->exec(QStringLiteral("update customer set opbal = 99.5"));
        expectRefusedRestore(QStringLiteral("(it is written in the encoding SJIS, not in UTF8)"));
        QCOMPARE(env->db->scalar(opbal).toString(), QStringLiteral("double precision 99.5"));
    }

    // The program's own backup of a database in another encoding than
    // UTF8 is written in UTF8, and restores.
    void backupOfADatabaseInAnotherEncodingRestores()
    {
        const QString restored = onNewDatabase(
            env->db->path(), QStringLiteral("_latin"),
            QStringLiteral("ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"), [this] {
                env->db->addSupplier(QStringLiteral("CAFÉ"));
                DatabaseCopy::backup(backupFolder());
                env->db->exec(QStringLiteral("delete from supplier"));
                return restoredSuppliers(backupFolder());
            });
        QCOMPARE(restored, QStringLiteral("CAFÉ"));
    }

    // Rights that the server's administrator gave on the system's tables
    // stay out of the program's backup, which restores.
    void backupHoldsNoRights()
    {
        onServer(env->db->path(), {"GRANT SELECT ON supplier TO PUBLIC"});
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        const QString contents = QString::fromUtf8(clientOutput(QStringLiteral("pg_restore"), {"--list", backupFile()}));
        QVERIFY2(!contents.contains(QLatin1String(" ACL ")), qPrintable(contents));
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // The rights given on the system's tables and on their columns are not
    // in a backup: those that a restore drops are named in the message it
    // ends with, each as the GRANT that gives it again.
    void rightsARestoreDropsAreNamed()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        onServer(env->db->path(), {"GRANT SELECT, UPDATE ON supplier TO pg_monitor",
                                   "GRANT SELECT (address) ON customer TO PUBLIC",
                                   "GRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor"});
        QCOMPARE(restoreInTheWindow(),
                 QStringLiteral("Restore Process Done.\n\nThe Backup holds no rights, and these rights given on the "
                                "system's tables are gone with the tables it replaced. Please have the server's "
                                "administrator give them again:\n\nGRANT SELECT (address) ON TABLE customer TO PUBLIC;\n"
                                "GRANT SELECT ON TABLE supplier TO pg_monitor;\nGRANT UPDATE ON TABLE supplier TO "
                                "pg_monitor;\nGRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor;"));
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // What the server's administrator makes or changes on the system's
    // tables while a restore runs, after its comparison has read the
    // database, is named in the restore's refusal as the comparison names
    // it (a right as the GRANT that gives it): nothing is dropped or put
    // back without a word. The books stay as they were, and what was made
    // stays (undo takes it away again, and the database is then as it was
    // before the restore). Among them what takes no lock on the tables: a
    // right, a comment on or the options of a table's numbering, the
    // program's function replaced; and a view, which stops the drop.
    void madeWhileARestoreRunsIsNamed_data()
    {
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("undo");
        QTest::addColumn<QString>("isolation"); // the database's default, when not the server's
        const QString trigger = QStringLiteral("CREATE TRIGGER adm_trg BEFORE UPDATE ON supplier FOR EACH ROW "
                                               "EXECUTE FUNCTION adm_fn()");
        QTest::newRow("trigger") << QStringList{trigger} << QStringList{"trigger adm_trg on table supplier"}
                                 << QStringList{"DROP TRIGGER adm_trg ON supplier"} << QString();
        QTest::newRow("index") << QStringList{"CREATE INDEX adm_ix ON supplier (address)"}
                               << QStringList{"index adm_ix"} << QStringList{"DROP INDEX adm_ix"} << QString();
        QTest::newRow("policy") << QStringList{"CREATE POLICY adm_pol ON supplier USING (true)"}
                                << QStringList{"policy adm_pol on table supplier"}
                                << QStringList{"DROP POLICY adm_pol ON supplier"} << QString();
        QTest::newRow("comment") << QStringList{"COMMENT ON TABLE supplier IS 'the suppliers'"}
                                 << QStringList{"comment on table supplier"}
                                 << QStringList{"COMMENT ON TABLE supplier IS NULL"} << QString();
        QTest::newRow("comment on a numbering") << QStringList{"COMMENT ON SEQUENCE purgrid_id_seq IS 'lines'"}
                                                << QStringList{"comment on sequence purgrid_id_seq"}
                                                << QStringList{"COMMENT ON SEQUENCE purgrid_id_seq IS NULL"}
                                                << QString();
        QTest::newRow("options of a numbering") << QStringList{"ALTER SEQUENCE purgrid_id_seq CACHE 20"}
                                                << QStringList{"changed definition of sequence purgrid_id_seq"}
                                                << QStringList{"ALTER SEQUENCE purgrid_id_seq CACHE 1"} << QString();
        QTest::newRow("right on a table") << QStringList{"GRANT SELECT ON supplier TO pg_monitor"}
                                          << QStringList{"GRANT SELECT ON TABLE supplier TO pg_monitor;"}
                                          << QStringList{"REVOKE SELECT ON supplier FROM pg_monitor"} << QString();
        QTest::newRow("right on a numbering") << QStringList{"GRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor"}
                                              << QStringList{"GRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor;"}
                                              << QStringList{"REVOKE USAGE ON SEQUENCE purgrid_id_seq FROM pg_monitor"}
                                              << QString();
        QTest::newRow("right on a column") << QStringList{"GRANT SELECT (address) ON customer TO PUBLIC"}
                                           << QStringList{"GRANT SELECT (address) ON TABLE customer TO PUBLIC;"}
                                           << QStringList{"REVOKE SELECT (address) ON customer FROM PUBLIC"}
                                           << QString();
        QStringList ownRound;
        for (const QString &sql : db::postgresSupportStatements())
            if (sql.startsWith(QLatin1String("CREATE OR REPLACE FUNCTION pharma_round(v double precision) ")))
                ownRound << sql;
        QTest::newRow("the program's function replaced")
            << QStringList{"CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT round(v::numeric, 1)::double precision $$"}
            << QStringList{"changed definition of function pharma_round(double precision)"} << ownRound << QString();
        QTest::newRow("view") << QStringList{"CREATE VIEW adm_view AS SELECT supname FROM supplier"}
                              << QStringList{"view adm_view"} << QStringList{"DROP VIEW adm_view"} << QString();
        QTest::newRow("a trigger and a right")
            << QStringList{trigger, "GRANT UPDATE ON customer TO pg_monitor"}
            << QStringList{"trigger adm_trg on table supplier", "GRANT UPDATE ON TABLE customer TO pg_monitor;"}
            << QStringList{"DROP TRIGGER adm_trg ON supplier", "REVOKE UPDATE ON customer FROM pg_monitor"}
            << QString();
        QTest::newRow("trigger, the database's transactions repeatable read")
            << QStringList{trigger} << QStringList{"trigger adm_trg on table supplier"}
            << QStringList{"DROP TRIGGER adm_trg ON supplier"} << QStringLiteral("repeatable read");
    }

    void madeWhileARestoreRunsIsNamed()
    {
        QFETCH(QStringList, meanwhile);
        QFETCH(QStringList, named);
        QFETCH(QStringList, undo);
        QFETCH(QString, isolation);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        // The restore's sessions read what was committed before each reading
        // whatever isolation their transactions would take by default.
        const QString database = databaseName(env->db->path());
        const auto reset = qScopeGuard([&] {
            if (!isolation.isEmpty())
                onServer(fixture::serverUnderTest(),
                         {QStringLiteral("ALTER DATABASE %1 RESET default_transaction_isolation").arg(database)});
        });
        if (!isolation.isEmpty())
            onServer(fixture::serverUnderTest(), {QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation "
                                                                 "= '%2'")
                                                      .arg(database, isolation)});
        // The rights of the tables given and taken back once: their lists
        // are then written out, as a right given and taken back leaves them.
        onServer(env->db->path(), {"CREATE FUNCTION adm_fn() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RETURN NEW; END$$",
                                   "GRANT SELECT, UPDATE ON supplier, customer TO pg_monitor",
                                   "REVOKE SELECT, UPDATE ON supplier, customer FROM pg_monitor",
                                   "GRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor",
                                   "REVOKE USAGE ON SEQUENCE purgrid_id_seq FROM pg_monitor",
                                   "GRANT SELECT (address) ON customer TO PUBLIC",
                                   "REVOKE SELECT (address) ON customer FROM PUBLIC"});
        const QStringList before = state() + settings();
        bool made = false;
        const QString said = restoreWhileTheAdministratorWorks(meanwhile, &made);
        QVERIFY(made);
        for (const QString &part : named + QStringList{"The Backup could not be restored",
                                                       "database has been left as it was"})
            QVERIFY2(said.contains(part), qPrintable(said));
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier order by supname")),
                 (QStringList{"AFTER", "BEFORE"}));
        QVERIFY(state() + settings() != before);
        onServer(env->db->path(), undo);
        QCOMPARE(state() + settings(), before);
    }

    // What the administrator makes while the restore holds the tables
    // (from the moment it has taken them on) is either named in its
    // refusal, the books as they were and the work kept, or waits for the
    // restore and is then made on the restored tables, or fails with the
    // server's error: it never succeeds only to be lost. effect counts it
    // in the database afterwards.
    void madeWhileTheRestoreHoldsTheTablesIsNeverLost_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("effect");
        QTest::newRow("comment") << "COMMENT ON TABLE supplier IS 'held'"
                                 << "select count(*) from pg_description where objoid = 'supplier'::regclass "
                                    "and description = 'held'";
        QTest::newRow("trigger") << "CREATE TRIGGER adm_trg BEFORE UPDATE ON supplier FOR EACH ROW EXECUTE FUNCTION "
                                    "adm_fn()"
                                 << "select count(*) from pg_trigger where tgname = 'adm_trg' "
                                    "and tgrelid = 'supplier'::regclass";
        QTest::newRow("right on a table")
            << "GRANT SELECT ON supplier TO pg_monitor"
            << "select count(*) from aclexplode((select relacl from pg_class where oid = 'supplier'::regclass)) a "
               "where a.grantee = 'pg_monitor'::regrole";
        QTest::newRow("right on a numbering")
            << "GRANT USAGE ON SEQUENCE purgrid_id_seq TO pg_monitor"
            << "select count(*) from aclexplode((select relacl from pg_class where oid = 'purgrid_id_seq'::regclass)) "
               "a where a.grantee = 'pg_monitor'::regrole";
        QTest::newRow("the program's function replaced")
            << "CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision LANGUAGE sql "
               "IMMUTABLE AS $$ SELECT round(v::numeric, 1)::double precision $$"
            << "select count(*) from pg_proc where oid = 'pharma_round(double precision)'::regprocedure "
               "and prosrc like '%, 1)%'";
    }
    void madeWhileTheRestoreHoldsTheTablesIsNeverLost()
    {
        QFETCH(QString, statement);
        QFETCH(QString, effect);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        onServer(env->db->path(), {"CREATE FUNCTION adm_fn() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RETURN NEW; END$$"});
        std::atomic<bool> go{false}, stop{false};
        QString failed; // the administrator's statement's error, read once the thread is joined
        bool ran = false;
        std::thread administrator([&, setting = env->db->path()] {
            const QString name = QStringLiteral("tst-administrator");
            {
                QSqlDatabase a = db::openServerActivityConnection(name, setting);
                while (!go && !stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                QSqlQuery q(a);
                if (go && q.exec(QStringLiteral("SET lock_timeout = '30s'"))) {
                    ran = true;
                    if (!q.exec(statement))
                        failed = q.lastError().text();
                }
                a.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        QString outcome;
        try {
            outcome = DatabaseCopy::restore(backupFolder(),
                                            [&](DatabaseCopy::RestoreStep step, int) {
                                                if (!go && step == DatabaseCopy::RestoreStep::PuttingInPlace
                                                    && mtest::restoreHoldsTheTables(env->db->path()))
                                                    go = true;
                                            })
                              == DatabaseCopy::RestoreResult::Restored
                          ? QStringLiteral("restored")
                          : QStringLiteral("not restored");
        } catch (const db::DbError &e) {
            outcome = e.description();
        }
        stop = true;
        administrator.join();
        QVERIFY(ran);
        QVERIFY(db::isMainConnectionOpen());
        const int made = env->db->scalar(effect).toInt();
        const QStringList suppliers = fixture::rowTexts(QStringLiteral("select supname from supplier order by 1"));
        if (outcome == QLatin1String("restored")) {
            QCOMPARE(suppliers, QStringList{"BEFORE"});
            QVERIFY2(failed.isEmpty() == (made == 1), qPrintable(failed));
        } else {
            QVERIFY2(outcome.contains(QLatin1String("could not be restored")), qPrintable(outcome));
            QCOMPARE(suppliers, (QStringList{"AFTER", "BEFORE"}));
            QVERIFY2(failed.isEmpty() && made == 1, qPrintable(failed));
        }
    }

    // Nothing the administrator does meanwhile that a restore does not
    // replace stops it: a table of their own is kept, and a right taken
    // back meanwhile is not among those named to be given again.
    void restoreGoesOnPastWhatItDoesNotReplace_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("theirs"); // relations of theirs made meanwhile, kept
        QTest::newRow("nothing made") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("a table of their own")
            << QStringList{} << QStringList{"CREATE TABLE adm_notes (id integer, note text)"} << QStringList{}
            << QStringList{"adm_notes"};
        QTest::newRow("a right taken back")
            << QStringList{"GRANT SELECT, UPDATE ON supplier TO pg_monitor"}
            << QStringList{"REVOKE UPDATE ON supplier FROM pg_monitor"}
            << QStringList{"GRANT SELECT ON TABLE supplier TO pg_monitor"} << QStringList{};
    }
    void restoreGoesOnPastWhatItDoesNotReplace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, meanwhile);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, theirs);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        onServer(env->db->path(), before);
        const QString relations = QStringLiteral(
            "select relname from pg_class where relnamespace = current_schema()::regnamespace order by 1");
        QStringList kept = fixture::rowTexts(relations) + theirs;
        kept.sort();
        bool made = false;
        QStringList rightsDropped;
        QCOMPARE(restoreWhileTheAdministratorWorks(meanwhile, &made, &rightsDropped), QStringLiteral("restored"));
        QVERIFY(made);
        QCOMPARE(rightsDropped, dropped);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
        QCOMPARE(fixture::rowTexts(relations), kept);
    }

    // A right that the server's administrator took from the program's role
    // (one that is no superuser, as the guide makes it) is told as such,
    // naming the table, the rights and who is to give them, never as a busy
    // database to try again: as a reading meets it, and as the Suppliers
    // window opens.
    void missingRightToldAsSuch()
    {
        onClerksDatabase(env->db->path(), [this](const QString &role, const QString &setting) {
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('KEPT')"));
            onServer(setting, {QStringLiteral("REVOKE ALL ON supplier FROM %1").arg(role)});
            const QString told = QStringLiteral("The server does not give the program's role %1 the rights SELECT, "
                                                "INSERT, UPDATE, DELETE on the table supplier (permission denied for "
                                                "table supplier). Please")
                                     .arg(role);
            const QString grant = QStringLiteral("the server's administrator give them (GRANT SELECT, INSERT, UPDATE, "
                                                 "DELETE ON TABLE supplier TO %1;): the rights the program's role "
                                                 "needs are listed in the Administrator's guide "
                                                 "(docs/administration.md), section 7")
                                      .arg(role);
            try {
                db::exec(QStringLiteral("SELECT supname FROM supplier"));
                QFAIL("the table was read");
            } catch (const db::DbError &e) {
                QVERIFY(!e.isBusy());
                QVERIFY2(e.description().startsWith(told) && e.description().contains(grant),
                         qPrintable(e.description()));
            }
            env->msgs->clear();
            mtest::open<masters::supplier>(QStringLiteral("supplier"));
            const QStringList shown = env->msgs->texts();
            QVERIFY2(!shown.isEmpty() && !shown.contains(QStringLiteral("Busy! Try again")),
                     qPrintable(shown.join('|')));
            for (const QString &text : shown)
                QVERIFY2(text.startsWith(told) && text.contains(grant), qPrintable(text));
            // Given back, the table is read again.
            onServer(setting, {QStringLiteral("GRANT SELECT ON supplier TO %1").arg(role)});
            QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"KEPT"});
        });
    }

    // An event trigger of the administrator's that the program's role
    // cannot run (it writes in a table of the administrator's) stops a
    // restore, whose definitions fire it, as the missing right it is, named
    // with the GRANT that gives it, never as a database in use to try
    // again; the database is left as it was.
    void eventTriggerTheRoleMayNotRunToldAsSuch()
    {
        onClerksDatabase(env->db->path(), [this](const QString &role, const QString &setting) {
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('BACKED UP')"));
            DatabaseCopy::backup(backupFolder());
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('AFTER')"));
            onServer(db::withDatabaseName(fixture::serverUnderTest(), databaseName(setting)),
                     {QStringLiteral("CREATE TABLE adm_log (tag text)"),
                      QStringLiteral("CREATE FUNCTION adm_guard() RETURNS event_trigger LANGUAGE plpgsql AS "
                                     "$$ BEGIN INSERT INTO adm_log VALUES (tg_tag); END $$"),
                      QStringLiteral("CREATE EVENT TRIGGER adm_guard ON ddl_command_start EXECUTE FUNCTION "
                                     "adm_guard()")});
            QString message;
            try {
                DatabaseCopy::restore(backupFolder());
            } catch (const db::DbError &e) {
                message = e.description();
            }
            QVERIFY2(message.contains(QStringLiteral("The server does not give the program's role %1 the rights "
                                                     "SELECT, INSERT, UPDATE, DELETE on the table adm_log (permission "
                                                     "denied for table adm_log). Please have the server's "
                                                     "administrator give them (GRANT SELECT, INSERT, UPDATE, DELETE "
                                                     "ON TABLE adm_log TO %1;)")
                                          .arg(role)),
                     qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("in use")) && !message.contains(QStringLiteral("Busy")),
                     qPrintable(message));
            QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier order by supname")),
                     (QStringList{"AFTER", "BACKED UP"}));
        });
    }

    // Dumps rewritten as anyone can rewrite one (the strings of its table
    // of contents and its rows changed, their lengths with them): what is
    // not a table's rows exactly as pg_dump writes them is refused, and
    // nothing of it ever runs; every table, right and object stays as it
    // was.
    void forgedDumpRefused_data()
    {
        QTest::addColumn<QList<QByteArrayList>>("edits");
        QTest::addColumn<QString>("named");
        const QByteArray supplier = "COPY public.supplier (supname, address, licno, phone, fax, cstno, kstno, opbal, "
                                    "recpts, paymts, return) FROM stdin;\n";
        const QByteArray statements =
            "GRANT ALL ON public.tbluseraccess TO PUBLIC;\n"
            "CREATE FUNCTION public.tenfold() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.totamt := NEW.totamt "
            "* 10; NEW.ntotamt := NEW.ntotamt * 10; RETURN NEW; END$$;\n"
            "CREATE TRIGGER tenfold BEFORE INSERT ON public.purmain FOR EACH ROW EXECUTE FUNCTION public.tenfold();\n";
        // The statements as rows: the server takes them as no row of the
        // table, and the restore is undone whole.
        QTest::newRow("statements after a table's COPY line")
            << QList<QByteArrayList>{{supplier, supplier + statements}}
            << QStringLiteral("The Backup could not be restored; the database has been left as it was.");
        QTest::newRow("statements before a table's COPY line")
            << QList<QByteArrayList>{{supplier, statements + supplier}}
            << QStringLiteral("the rows of table supplier do not begin with the COPY line");
        QTest::newRow("rows of the version under the name of temp")
            << QList<QByteArrayList>{{"COPY public.temp (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
                                      "c15, c16, c17, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10) FROM stdin;\n",
                                      "COPY public.pharmacy_schema (version) FROM stdin;\n999\n"}}
            << QStringLiteral("the rows of table temp do not begin with the COPY line");
        QTest::newRow("rows without their ids")
            << QList<QByteArrayList>{{"COPY public.tblmedicineorder (fldorderno, fldorderdate, fldsupplier, fldmedname, "
                                      "flduom, fldqty, id) FROM stdin;\n",
                                      "COPY public.tblmedicineorder (fldorderno, fldorderdate, fldsupplier, fldmedname, "
                                      "flduom, fldqty) FROM stdin;\n"},
                                     {"1\t\\N\t\\N\tA\t\\N\t\\N\t1\n", "1\t\\N\t\\N\tA\t\\N\t\\N\n"},
                                     {"1\t\\N\t\\N\tB\t\\N\t\\N\t2\n", "1\t\\N\t\\N\tB\t\\N\t\\N\n"},
                                     {"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n", "1\t\\N\t\\N\tC\t\\N\t\\N\n"},
                                     {"SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, true);",
                                      "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 1, false);"}}
            << QStringLiteral("the rows of table tblmedicineorder do not begin with the COPY line");
        QTest::newRow("a statement after the end of a table's rows")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n",
                                      "1\t\\N\t\\N\tC\t\\N\t\\N\t3\n\\.\n"
                                      "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 1, false);\n"}}
            << QStringLiteral("the rows of table tblmedicineorder are followed by what is not a row");
        // pg_restore's comment over the next table's entry is what ends what
        // follows a table's rows: a comment, a blank line or a line of
        // pg_restore's own before the junk does not hand it to the next table.
        QTest::newRow("a statement after a comment after the end of a table's rows")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n",
                                      "1\t\\N\t\\N\tC\t\\N\t\\N\t3\n\\.\n\n--\n"
                                      "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 1, false);\n"}}
            << QStringLiteral("the rows of table tblmedicineorder are followed by what is not a row");
        QTest::newRow("a setting after a comment after the end of a table's rows")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n",
                                      "1\t\\N\t\\N\tC\t\\N\t\\N\t3\n\\.\n-- x\nSET search_path = public;\n"}}
            << QStringLiteral("the rows of table tblmedicineorder are followed by what is not a row");
        QTest::newRow("a statement after another table's comment after the end of a table's rows")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n",
                                      "1\t\\N\t\\N\tC\t\\N\t\\N\t3\n\\.\n--\n"
                                      "-- Data for Name: supplier; Type: TABLE DATA; Schema: public; Owner: x\n--\n"
                                      "SELECT 1;\n"}}
            << QStringLiteral("the rows of table tblmedicineorder are followed by what is not a row");
        QTest::newRow("the end of the rows inside a line")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n", "\\.1\t\\N\t\\N\tC\t\\N\t\\N\t3\n"}}
            << QStringLiteral("the rows of table tblmedicineorder hold an end of the rows that is not a line");
        QTest::newRow("a row at the largest id")
            << QList<QByteArrayList>{{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n", "1\t\\N\t\\N\tC\t\\N\t\\N\t9223372036854775807\n"}}
            << QStringLiteral("the rows of table tblmedicineorder hold the id 9223372036854775807, the largest its "
                              "numbering gives");
    }
    void forgedDumpRefused()
    {
        QFETCH(QList<QByteArrayList>, edits);
        QFETCH(QString, named);
        for (const char *name : {"A", "B", "C"})
            saveOrderLine(name);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        forgedDump(edits);
        if (QTest::currentTestFailed())
            return;
        env->db->addSupplier(QStringLiteral("CURRENT"));
        expectRefusedRestore(named);
        // The program works on the database as it was: a bill stores what
        // it shows, and the next line takes a fresh id.
        env->db->exec(QStringLiteral("insert into purmain (billno, supname, totamt, ntotamt) values ('7', 'BEFORE', "
                                     "123.2, 123.2)"));
        QCOMPARE(env->db->scalar(QStringLiteral("select totamt || ' ' || ntotamt from purmain")).toString(),
                 QStringLiteral("123.2 123.2"));
        QCOMPARE(saveOrderLine("D"), 4);
    }

    // A number field is taken only in the forms pg_dump writes for its
    // column's type, matched as a whole: an optional minus, digits (a
    // leading zero only alone), a point and digits, and for floating-point
    // columns an exponent. Each form below put in a forged dump, in the
    // first supplier's return (double precision) or the third order line's
    // id (bigint): those allowed restore as the server reads them, every
    // other is refused naming the table, the column and the row.
    void numbersTakenOnlyAsPgDumpWritesThem_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("shown"); // a refused field as the message quotes it
        const auto quoted = [](const QByteArray &field) {
            return field.size() <= 48 ? "'" + QString::fromLatin1(field) + "'"
                                      : QStringLiteral("'%1...' (%2 characters)")
                                            .arg(QString::fromLatin1(field.left(24)))
                                            .arg(field.size());
        };
        const auto number = [&](const QByteArray &field, bool allowed) {
            QTest::addRow("return %s", field.left(30).constData())
                << QByteArray("supplier") << field << allowed << quoted(field);
        };
        const auto id = [&](const QByteArray &field, bool allowed) {
            QTest::addRow("id %s", field.left(30).constData())
                << QByteArray("tblmedicineorder") << field << allowed << quoted(field);
        };
        // As the server writes double precision (shortest exact, an
        // exponent past 15 digits or under 1e-4), and in the other forms
        // allowed; a denormal the server takes as well.
        for (const char *field : {"0", "-0", "-12.5", "0.50", "1e-05", "1.5e-07", "1e+100", "1E5", "1e-310",
                                  "1.7976931348623157e308", "0e-400"})
            number(field, true);
        // The longest plain numbers taken without being read as a number.
        number("-0." + QByteArray(26, '0') + "1", true);
        number(QByteArray(30, '9'), true);
        for (const char *field : {"nan(1)", "NAN(0x7)", "0x10", "0x1p3", ".5", "+5", " 12", "007", "5.", "1e+",
                                  "\\067", ""})
            number(field, false);
        // Beyond what double precision holds: refused in the check, before
        // anything changes, not by the server halfway through the restore.
        for (const char *field : {"1e400", "-1e400", "1e-400", "1.8e308"})
            number(field, false);
        number("1" + QByteArray(400, '0'), false);
        number("0." + QByteArray(400, '0') + "1", false);
        number(QByteArray(1000000, '9'), false);
        for (const char *field : {"0", "-12", "9223372036854775806", "-9223372036854775808"})
            id(field, true);
        for (const char *field : {"007", "+5", "3.0", "\\063", "9223372036854775808", "-9223372036854775809",
                                  "18446744073709551616"})
            id(field, false);
        id(QByteArray(1000000, '7'), false);
    }
    void numbersTakenOnlyAsPgDumpWritesThem()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, field);
        QFETCH(bool, allowed);
        QFETCH(QString, shown);
        env->db->exec(QStringLiteral("insert into supplier (supname, return) values ('FIRST', 7777)"));
        env->db->addSupplier(QStringLiteral("SECOND"));
        for (const char *name : {"A", "B", "C"})
            saveOrderLine(name);
        const bool supplier = table == "supplier";
        if (supplier)
            forgedDump({{"\t7777\n", "\t" + field + "\n"}});
        else
            forgedDump({{"1\t\\N\t\\N\tC\t\\N\t\\N\t3\n", "1\t\\N\t\\N\tC\t\\N\t\\N\t" + field + "\n"}});
        if (QTest::currentTestFailed())
            return;
        env->db->addSupplier(QStringLiteral("CURRENT"));
        if (!allowed) {
            QElapsedTimer took;
            took.start();
            expectRefusedRestore(
                QStringLiteral("The Backup in the Folder is not a database of Kelto-Tarvela (the rows of table %1 hold %2 "
                               "in column %3, in row %4")
                    .arg(QString::fromLatin1(table), shown, supplier ? "return" : "id")
                    .arg(supplier ? 1 : 3));
            return;
        }
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        const QString read = supplier ? "select return::text from supplier where supname = 'FIRST'"
                                      : "select id::text from tblmedicineorder where fldmedname = 'C'";
        const QString type = supplier ? "double precision" : "bigint";
        QCOMPARE(env->db->scalar(read).toString(),
                 env->db->scalar(QStringLiteral("select cast(? as %1)::text").arg(type), {QString::fromUtf8(field)})
                     .toString());
    }

    // A text longer than the program writes into its column (counted in
    // characters, as on the file) is refused, naming the table, the column
    // and the row; one at the limit goes in, in letters of one byte or of
    // two, and with escapes.
    void textLongerThanTheProgramWritesRefused_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("more");
        QTest::newRow("at the limit") << QStringLiteral("x") << 0;
        QTest::newRow("at the limit, two bytes each") << QStringLiteral("\u00e9") << 0;
        QTest::newRow("at the limit, escaped") << QStringLiteral("\t") << 0;
        QTest::newRow("one more") << QStringLiteral("x") << 1;
        QTest::newRow("one more, two bytes each") << QStringLiteral("\u00e9") << 1;
        QTest::newRow("one more, escaped") << QStringLiteral("\\") << 1;
        QTest::newRow("ten megabytes") << QStringLiteral("x") << 10 * 1024 * 1024;
    }
    void textLongerThanTheProgramWritesRefused()
    {
        QFETCH(QString, character);
        QFETCH(int, more);
        const int longest = db::longestText(QStringLiteral("supplier"), QStringLiteral("address"));
        QVERIFY(longest > 0);
        env->db->addSupplier(QStringLiteral("A"));
        env->db->addSupplier(QStringLiteral("B"));
        const QString address = character.repeated(longest + more);
        dumpDoctoredCopy({QStringLiteral("UPDATE supplier SET address = '%1' WHERE supname = 'B'").arg(address)});
        env->db->addSupplier(QStringLiteral("CURRENT"));
        if (more > 0) {
            expectRefusedRestore(QStringLiteral("(the rows of table supplier hold a text of %1 characters in column "
                                                "address, in row 2, where the program keeps a text of at most %2 "
                                                "characters)")
                                     .arg(longest + more)
                                     .arg(longest));
            return;
        }
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(env->db->scalar(QStringLiteral("select address from supplier where supname = 'B'")).toString(), address);
    }

    // Dumps whose own numbering of a table is written to make every later
    // save fail (a numbering below the rows, one at the largest number), or
    // whose definitions are written otherwise: the
    // rows go in as the server reads them, the dump's numbering is never
    // taken, and each table is numbered past its largest id.
    void forgedDumpMadeHarmless_data()
    {
        QTest::addColumn<QList<QByteArrayList>>("edits");
        QTest::addColumn<qint64>("next");
        const QByteArray setval = "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, true);";
        QTest::newRow("numbering set below the rows")
            << QList<QByteArrayList>{{setval, "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 1, true);"}}
            << qint64(4);
        QTest::newRow("numbering at the largest, not yet taken")
            << QList<QByteArrayList>{{setval, "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', 3, false);"}}
            << qint64(4);
        QTest::newRow("numbering at the largest bigint")
            << QList<QByteArrayList>{{setval, "SELECT pg_catalog.setval('public.tblmedicineorder_id_seq', "
                                              "9223372036854775807, true);"}}
            << qint64(4);
        QTest::newRow("a table made from a query")
            << QList<QByteArrayList>{{"CREATE TABLE public.figtoword (\n    fig public.citext NOT NULL COLLATE "
                                      "pg_catalog.\"C\",\n    wrd public.citext COLLATE pg_catalog.\"C\"\n);",
                                      "CREATE TABLE public.figtoword (fig, wrd) AS SELECT "
                                      "setval('tblmedicineorder_id_seq', 1000)::text, 'x';"}}
            << qint64(4);
        // pg_restore would make the view with an empty search path, where
        // "=" is pg_catalog's: saltype compared as text, case and all.
        QTest::newRow("an operator without its schema")
            << QList<QByteArrayList>{{"OPERATOR(public.=)", "="}} << qint64(4);
    }
    void forgedDumpMadeHarmless()
    {
        QFETCH(QList<QByteArrayList>, edits);
        QFETCH(qint64, next);
        const QStringList sound = definitions();
        for (const char *name : {"A", "B", "C"})
            saveOrderLine(name);
        forgedDump(edits);
        if (QTest::currentTestFailed())
            return;
        saveOrderLine("AFTER");
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(definitions(), sound);
        QCOMPARE(env->db->count(QStringLiteral("tblmedicineorder")), 3);
        QCOMPARE(env->db->count(QStringLiteral("figtoword")), 108);
        QCOMPARE(saveOrderLine("D"), next);
        QCOMPARE(saveOrderLine("E"), next + 1);
        env->db->exec(QStringLiteral("insert into purmain (billno, supname, totamt, ntotamt) values ('7', 'X', "
                                     "123.2, 123.2)"));
        QCOMPARE(env->db->scalar(QStringLiteral("select totamt || ' ' || ntotamt from purmain")).toString(),
                 QStringLiteral("123.2 123.2"));
    }

    // A dump in pg_dump's tar format (the backup writes the custom one)
    // is read the same way, and restores.
    void tarDumpRestores()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"), 3);
        const QStringList backedUp = state();
        clientOutput(QStringLiteral("pg_dump"), {QStringLiteral("--format=tar"), QStringLiteral("--file=") + backupFile(),
                                                 QStringLiteral("--dbname=") + libpqString(env->db->path())});
        env->db->addSupplier(QStringLiteral("AFTER"));
        QCOMPARE(DatabaseCopy::validateDump(backupFile()), QString());
        QCOMPARE(DatabaseCopy::restore(backupFolder()), DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(state(), backedUp);
    }
    // A table's rows are taken only as pg_dump writes them: the server
    // would end them early (at "\\." before a line end, or at a bare
    // carriage return when the rows' first line ends in one) and drop the
    // rest without an error. Dumps forged so, in the custom format and in
    // the tar format, are refused, naming the table, with every table as it
    // was; so is a backslash that is none of COPY's escapes (a line end
    // after it would hide the next line in the row).
    void rowsEndingEarlyRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("named");
        // The first supplier's row ends in its return, 7777; each forgery
        // keeps the row's length (the tar format's members keep theirs).
        const QByteArray row = "\t7777\n";
        for (const char *format : {"custom", "tar"}) {
            QTest::addRow("%s, an end of the rows ending a row", format)
                << QString::fromLatin1(format) << row << QByteArray("\t77\\.\n")
                << QStringLiteral("the rows of table supplier hold an end of the rows that is not a line of its own "
                                  "(row 1)");
            QTest::addRow("%s, rows split by a bare carriage return", format)
                << QString::fromLatin1(format) << row << QByteArray("\t7\r\\.\r")
                << QStringLiteral("the rows of table supplier hold a carriage return that is not written as \\r "
                                  "(row 1)");
            QTest::addRow("%s, a line end after a backslash", format)
                << QString::fromLatin1(format) << row << QByteArray("\t777\\\n")
                << QStringLiteral("the rows of table supplier hold a backslash that is not one of COPY's escapes "
                                  "(row 1)");
            QTest::addRow("%s, a backslash before a letter", format)
                << QString::fromLatin1(format) << row << QByteArray("\t7\\q7\n")
                << QStringLiteral("the rows of table supplier hold a backslash that is not one of COPY's escapes "
                                  "(row 1)");
        }
        // A number that is none as the server reads it, and one written
        // with an escape (the server would read NaN so too): pg_dump writes
        // neither.
        const auto noNumber = [](const char *text) {
            return QStringLiteral("the rows of table supplier hold '%1' in column return, in row 1").arg(QLatin1String(text));
        };
        QTest::newRow("custom, NaN with a blank after it") << QStringLiteral("custom") << row << QByteArray("\tNaN \n")
                                                          << noNumber("NaN ");
        QTest::newRow("custom, a short infinity") << QStringLiteral("custom") << row << QByteArray("\t-inf\n")
                                                  << noNumber("-inf");
        QTest::newRow("custom, a number escaped") << QStringLiteral("custom") << row << QByteArray("\t\\x37\n")
                                                  << noNumber("\\x37");
    }
    void rowsEndingEarlyRefused()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, named);
        QCOMPARE(to.size(), from.size());
        env->db->exec(QStringLiteral("insert into supplier (supname, return) values ('FIRST', 7777)"));
        for (const char *name : {"SECOND", "THIRD", "FOURTH"})
            env->db->addSupplier(QString::fromLatin1(name));
        if (format == QLatin1String("custom")) {
            forgedDump({{from, to}});
        } else {
            clientOutput(QStringLiteral("pg_dump"), {QStringLiteral("--format=tar"), QStringLiteral("--file=") + backupFile(),
                                                     QStringLiteral("--dbname=") + libpqString(env->db->path())});
            writtenOver(from, to);
        }
        if (QTest::currentTestFailed())
            return;
        env->db->exec(QStringLiteral("delete from supplier where supname = 'FOURTH'"));
        const QString reason = DatabaseCopy::validateDump(backupFile());
        QVERIFY2(reason.contains(named), qPrintable(reason));
        expectRefusedRestore(named);
        QCOMPARE(env->db->count(QStringLiteral("supplier")), 3);
    }

    // A restore reads the COPY lines it checks the dump's against from the
    // tables' row types, which are made sooner than the tables: for every
    // table of the program's (today's and those of earlier versions) they
    // are the tables' own, each column by name, type and place.
    void rowTypesHoldTheTablesColumns()
    {
        using namespace masters::servercopy;
        const QStringList tables = tablesOf(definitionsFor(OwnNames().retired));
        QSqlDatabase d = db::openServerTaskConnection(QStringLiteral("rowtypes"), env->db->path());
        const auto cleanup = qScopeGuard([&d] {
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("rowtypes"));
        });
        const auto linesOf = [&d](const QStringList &statements) {
            QMap<QString, QString> out;
            QSqlQuery q(d);
            for (const QString &sql : {QStringLiteral("SET search_path = pg_temp, public"), QStringLiteral("BEGIN"),
                                       statements.join(QStringLiteral(";\n"))})
                if (!q.exec(sql))
                    qFatal("%s", qPrintable(q.lastError().text()));
            const QHash<QString, RowsCopy> lines = copyLines(d, QStringLiteral("pg_my_temp_schema()"),
                                                             QStringLiteral("public"));
            q.exec(QStringLiteral("ROLLBACK"));
            for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
                QString text = QString::fromUtf8(it->dumpLine);
                for (const CheckedField &f : it->fields)
                    text += QStringLiteral(" %1:%2:%3:%4:%5:%6")
                                .arg(f.place)
                                .arg(f.name)
                                .arg(int(f.kind))
                                .arg(f.longest)
                                .arg(f.bytes)
                                .arg(f.type);
                out.insert(it.key(), text);
            }
            return out;
        };
        const QMap<QString, QString> ofTables = linesOf(tables);
        QCOMPARE(ofTables.size(), tables.size());
        QCOMPARE(linesOf(rowTypesOf(tables)), ofTables);
    }

    // Each table's rows are counted as they are sent, and the server's
    // count of the rows its COPY took must be the same: rows it dropped
    // (here an end of the rows inside a row, handed to the COPY directly)
    // undo the whole restore, naming the table and both counts.
    void rowsTheServerDroppedRefused()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        const QStringList before = state();
        const QString statement = QStringLiteral("COPY supplier (supname) FROM STDIN");
        {
            db::Transaction tx(db::conn());
            masters::servercopy::RowsFeed whole(db::conn(), QStringLiteral("supplier"), statement);
            for (const QByteArray &row : {QByteArray("A\n"), QByteArray("B\\\\.\n")})
                whole.put(row);
            whole.finish();
            QCOMPARE(env->db->count(QStringLiteral("supplier")), 3);
            masters::servercopy::RowsFeed cut(db::conn(), QStringLiteral("supplier"), statement);
            for (const QByteArray &row : {QByteArray("C\n"), QByteArray("D\\.\n"), QByteArray("E\n"),
                                          QByteArray("F\n")})
                cut.put(row);
            QString message;
            try {
                cut.finish();
            } catch (const db::DbError &e) {
                message = e.description();
            }
            QCOMPARE(message, QStringLiteral("The server took 2 of the 4 rows of table supplier that were sent to it."));
        }
        QCOMPARE(state(), before);
    }

    // While the restore waits for the server (here for another workstation
    // in the middle of a save, which holds the write lock, or of a reading,
    // which holds the supplier table), the progress is told on, so the
    // window stays painted, its figure moving: the other workstation is let
    // finish from there, and the restore goes on.
    void restoreTellsWhileTheServerWorks_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("a save") << true;
        QTest::newRow("a reading") << false;
    }
    void restoreTellsWhileTheServerWorks()
    {
        QFETCH(bool, saving);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        int toldWhileHeld = 0;
        int waiting = 0;
        QSet<int> figures;
        asOtherWorkstation([&](QSqlDatabase &other) {
            std::optional<db::Transaction> working(std::in_place, other,
                                                   saving ? db::Transaction::Kind::Write : db::Transaction::Kind::Read);
            if (saving)
                db::exec(QStringLiteral("insert into supplier (supname) values ('SAVING')"), {}, other);
            else
                QCOMPARE(db::scalar(QStringLiteral("select count(*) from supplier"), {}, other).toInt(), 2);
            QCOMPARE(DatabaseCopy::restore(backupFolder(),
                                           [&](DatabaseCopy::RestoreStep step, int permille) {
                                               if (!working || step != DatabaseCopy::RestoreStep::PuttingInPlace)
                                                   return;
                                               figures << permille;
                                               if (++toldWhileHeld < 10)
                                                   return;
                                               waiting = db::scalar(QStringLiteral(
                                                                        "select count(*) from pg_stat_activity where "
                                                                        "wait_event_type = 'Lock' and datname = "
                                                                        "current_database()"),
                                                                    {}, other)
                                                             .toInt();
                                               working->commit();
                                               working.reset();
                                           }),
                     DatabaseCopy::RestoreResult::Restored);
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(toldWhileHeld, 10);
        QCOMPARE(waiting, 1);
        // The wait shows its figure moving.
        QVERIFY2(figures.size() > 1, qPrintable(QString::number(figures.size())));
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // The restore compares the database's definitions with the system's
    // beside its own work, reading the server's catalogue, where the
    // comparison may wait (here for another session that holds the
    // catalogue of security labels from the restore's start): the restore
    // waits for it before it commits, the window told all the while, its
    // figure moving, and goes on once the other session lets go.
    void restoreTellsWhileItReadsTheCatalogue()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        int toldWhileHeld = 0;
        QSet<int> figures;
        asOtherWorkstation([&](QSqlDatabase &other) {
            std::optional<db::Transaction> holding;
            bool held = false;
            QCOMPARE(DatabaseCopy::restore(backupFolder(),
                                           [&](DatabaseCopy::RestoreStep step, int permille) {
                                               if (!held) {
                                                   held = true;
                                                   holding.emplace(other, db::Transaction::Kind::Read);
                                                   db::exec(QStringLiteral("LOCK TABLE pg_catalog.pg_seclabel IN "
                                                                           "ACCESS EXCLUSIVE MODE"),
                                                            {}, other);
                                                   return;
                                               }
                                               if (!holding || step != DatabaseCopy::RestoreStep::PuttingInPlace)
                                                   return;
                                               const int waiting =
                                                   db::scalar(QStringLiteral("select count(*) from pg_locks where "
                                                                             "relation = 'pg_catalog.pg_seclabel'"
                                                                             "::regclass and not granted"),
                                                              {}, other)
                                                       .toInt();
                                               if (waiting == 0)
                                                   return;
                                               figures << permille;
                                               if (++toldWhileHeld < 10)
                                                   return;
                                               holding->commit();
                                               holding.reset();
                                           }),
                     DatabaseCopy::RestoreResult::Restored);
        });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(toldWhileHeld, 10);
        QVERIFY2(figures.size() > 1, qPrintable(QString::number(figures.size())));
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // Once the restore has committed, the database is opened again (and
    // brought up to today's schema): an opening that waits for a table
    // another workstation holds (here the table of the schema's version,
    // held from the moment the restore lets it go) leaves the window told
    // all the while, and the restore ends once the other lets go.
    void restoreTellsWhileTheDatabaseOpensAgain()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        std::atomic<bool> take{false}, release{false}, done{false};
        std::atomic<int> holderPid{0};
        const QString table = db::scalar(QStringLiteral("select quote_ident(current_schema())")).toString()
                              + QStringLiteral(".pharmacy_schema");
        // Another session that asks for the table while the restore holds
        // it, so that it has it as the restore commits; it lets go when
        // told to, or a few seconds after it took it (the test then fails
        // rather than hang).
        std::thread holder([&, setting = env->db->path()] {
            const QString name = QStringLiteral("holding the version");
            {
                QSqlDatabase h = db::openServerActivityConnection(name, setting);
                QSqlQuery q(h);
                if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next())
                    holderPid = q.value(0).toInt();
                while (!take && !done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (take && q.exec(QStringLiteral("BEGIN"))
                    && q.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table))) {
                    QElapsedTimer held;
                    held.start();
                    while (!release && held.elapsed() < 5000)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                q.exec(QStringLiteral("ROLLBACK"));
                h.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        int toldWhileHeld = 0;
        asOtherWorkstation([&](QSqlDatabase &other) {
            const auto count = [&](const char *where) {
                return db::scalar(QStringLiteral("select count(*) from pg_locks where relation = "
                                                 "to_regclass('pharmacy_schema') and %1")
                                      .arg(QLatin1String(where)),
                                  {}, other)
                    .toInt();
            };
            const auto restored = DatabaseCopy::restore(backupFolder(), [&](DatabaseCopy::RestoreStep step, int) {
                if (step != DatabaseCopy::RestoreStep::PuttingInPlace || release)
                    return;
                if (!take) {
                    take = count("mode = 'AccessExclusiveLock' and granted") > 0;
                    return;
                }
                // The other session has the table: the opening waits for it.
                if (count(qPrintable(QStringLiteral("granted and pid = %1").arg(holderPid.load()))) > 0
                    && ++toldWhileHeld == 10)
                    release = true;
            });
            done = true;
            QCOMPARE(restored, DatabaseCopy::RestoreResult::Restored);
        });
        done = true;
        holder.join();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(toldWhileHeld, 10);
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // The dump's table of contents is read telling the window: a
    // pg_restore held while it lists the dump (stopped here, as a loaded
    // machine may hold it) leaves the window told on, and the restore goes
    // on once it runs again.
    void restoreTellsWhileTheDumpIsListed()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        std::atomic<pid_t> held{0};
        std::atomic<bool> stopped{false};
        std::atomic<bool> done{false};
        // Catches the listing as it starts and holds it, until the window
        // was told on, or for a few seconds at most (the test then fails
        // rather than hang).
        std::thread holder([&] {
            while (!done && held == 0)
                for (pid_t pid : childrenNamed("pg_restore", "--list"))
                    if (::kill(pid, SIGSTOP) == 0) {
                        stopped = true;
                        held = pid;
                        break;
                    }
            QElapsedTimer since;
            since.start();
            while (stopped && since.elapsed() < 5000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stopped.exchange(false))
                ::kill(held, SIGCONT);
        });
        int toldWhileHeld = 0;
        const auto restored = DatabaseCopy::restore(backupFolder(), [&](DatabaseCopy::RestoreStep, int) {
            if (!stopped)
                return;
            if (++toldWhileHeld == 5 && stopped.exchange(false))
                ::kill(held, SIGCONT);
        });
        done = true;
        holder.join();
        QVERIFY(held != 0);
        QCOMPARE(toldWhileHeld, 5);
        QCOMPARE(restored, DatabaseCopy::RestoreResult::Restored);
        QCOMPARE(fixture::rowTexts(QStringLiteral("select supname from supplier")), QStringList{"BEFORE"});
    }

    // A pg_restore killed while it reads the dump (in the check, or while
    // its rows are loaded) is said to have stopped, with its signal: the
    // dump is not called one that is not a database of ours, and the
    // database is left as it was.
    void killedPgRestoreSaysSo_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("begins");
        // The rows are read twice: checked, then loaded (those of a small
        // dump are loaded as the check read them: this one's are not
        // small).
        QTest::newRow("in the check") << 1 << QString();
        QTest::newRow("in the load") << 2
                                     << QStringLiteral("The Backup could not be restored; the database has been left "
                                                       "as it was.");
    }
    void killedPgRestoreSaysSo()
    {
        QFETCH(int, run);
        QFETCH(QString, begins);
        env->db->addSupplier(QStringLiteral("BEFORE"));
        env->db->exec(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) SELECT '1', "
                                     "repeat('x', 90) || g FROM generate_series(1, 100000) g"));
        DatabaseCopy::backup(backupFolder());
        env->db->addSupplier(QStringLiteral("AFTER"));
        const QStringList before = state();
        std::atomic<pid_t> killed{0};
        std::atomic<bool> done{false};
        // Kills the run'th reading of the rows as soon as it starts.
        std::thread killer([&] {
            QSet<pid_t> seen;
            while (!done && killed == 0)
                for (pid_t pid : childrenNamed("pg_restore", "--data-only")) {
                    seen.insert(pid);
                    if (seen.size() == run && ::kill(pid, SIGKILL) == 0) {
                        killed = pid;
                        break;
                    }
                }
        });
        QString message;
        try {
            DatabaseCopy::restore(backupFolder());
        } catch (const db::DbError &e) {
            message = e.description();
        }
        done = true;
        killer.join();
        QVERIFY2(killed != 0, qPrintable(message));
        QVERIFY2(message.startsWith(begins), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("pg_restore stopped before it had read the Backup through: it was "
                                                 "ended by signal 9.")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("not a database")), qPrintable(message));
        QVERIFY(db::isMainConnectionOpen());
        QCOMPARE(state(), before);
    }

    // The progress never goes back, reads the dump through first, moves
    // with each index built, and ends at the end.
    void restoreProgressMovesStepByStep()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        QList<QPair<DatabaseCopy::RestoreStep, int>> told;
        QCOMPARE(DatabaseCopy::restore(backupFolder(), [&told](DatabaseCopy::RestoreStep step, int permille) {
                     told.append({step, permille});
                 }),
                 DatabaseCopy::RestoreResult::Restored);
        QSet<int> putting;
        for (int i = 0; i < told.size(); ++i) {
            if (i > 0) {
                QVERIFY(told[i].first >= told[i - 1].first);
                QVERIFY(told[i].second >= told[i - 1].second);
            }
            if (told[i].first == DatabaseCopy::RestoreStep::PuttingInPlace)
                putting << told[i].second;
        }
        QVERIFY(std::any_of(told.cbegin(), told.cend(),
                            [](const auto &t) { return t.first == DatabaseCopy::RestoreStep::CheckingData; }));
        QVERIFY2(putting.size() > db::indexNames().size(), qPrintable(QString::number(putting.size())));
        QCOMPARE(told.last(), qMakePair(DatabaseCopy::RestoreStep::PuttingInPlace, 1000));
    }

    // pg_restore is given its list of the dump's entries on a pipe: a
    // restore (and its check) writes nothing in the temporary folder, not
    // even for a moment, so a restore killed at any point leaves nothing
    // there.
    void restoreWritesNothingInTheTemporaryFolder()
    {
        env->db->addSupplier(QStringLiteral("BEFORE"));
        DatabaseCopy::backup(backupFolder());
        const QDir temp(QDir::tempPath());
        const QStringList there = temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        std::atomic<bool> done{false};
        QSet<QString> seen;
        std::thread watcher([&] {
            while (!done)
                for (const QString &name : temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    if (!there.contains(name))
                        seen.insert(name);
        });
        QString validated, result;
        try {
            validated = DatabaseCopy::validateDump(backupFile());
            DatabaseCopy::restore(backupFolder());
        } catch (const db::DbError &e) {
            result = e.description();
        }
        done = true;
        watcher.join();
        QCOMPARE(validated, QString());
        QCOMPARE(result, QString());
        QCOMPARE(QStringList(seen.cbegin(), seen.cend()), QStringList());
    }

    // A restore of an earlier version killed while pg_restore read its list
    // of entries left the list in the temporary folder: the next start
    // removes it. A link of that name, and a file named otherwise, stay.
    void listOfAnEarlierRestoreRemovedAtTheNextStart()
    {
        const QDir temp(QDir::tempPath());
        const auto write = [&](const QString &name) {
            QFile f(temp.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write("1; 3 0 TABLE DATA\n") > 0;
        };
        QVERIFY(write(QStringLiteral("pharma-restore-a1B2c3.list")));
        QVERIFY(write(QStringLiteral("pharma-restore-notes.txt")));
        QVERIFY(write(QStringLiteral("kept.list")));
        QVERIFY(QFile::link(temp.filePath(QStringLiteral("kept.list")), temp.filePath(QStringLiteral("pharma-restore-d4E5f6.list"))));
        db::removeScratchLeftovers();
        QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("pharma-restore-a1B2c3.list"))));
        QVERIFY(QFileInfo(temp.filePath(QStringLiteral("pharma-restore-d4E5f6.list"))).isSymLink());
        QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("kept.list"))));
        QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("pharma-restore-notes.txt"))));
        for (const char *name : {"pharma-restore-d4E5f6.list", "kept.list", "pharma-restore-notes.txt"})
            QFile::remove(temp.filePath(QLatin1String(name)));
    }
};

QTEST_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
