// A workstation whose server connection is lost (the server restarted, the
// session ended by the server's administrator) opens it again by itself:
// the clerk's next action works, a save cut off in the middle says that
// nothing was saved and saves at the next SAVE, and a server that does not
// answer is named with what to do. The server's other errors are told in
// the program's words, and a window that cannot read its list tells it once.
//
// The server cases run on a throwaway server of the suite's own, which they
// stop and restart (the run's shared server stays up for the other suites).

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <exception>
#include <functional>
#include <unistd.h>
#include <memory>

#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "fixture/docstatus.h"
#include "fixture/fixture.h"
#include "fixture/outside.h"
#include "fixture/savekinds.h"
#include "fixture/smalldisk.h"
#include "masters/databasecopy.h"
#include "masters/masterdata.h"
#include "masters/register_masters.h"
#include "masters/supplier.h"
#include "masters/customer.h"
#include "accounts/frmbank.h"
#include "accounts/register_accounts.h"
#include "accounts/windowkit.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "purchase/billhelpers.h"
#include "purchase/billwindowkit.h"
#include "purchase/register_purchase.h"
#include "reports/computedreports.h"
#include "reports/reporttree.h"
#include "sales/allsales.h"
#include "sales/frmNewSalesReturn.h"
#include "sales/register_sales.h"
#include "sales/returnhelpers.h"
#include "sales/salehelpers.h"
#include "shell/changepassword.h"
#include "shell/login.h"
#include "shell/setup.h"
#include "shell/register_shell.h"
#include "stock/frmmedicineorder.h"
#include "stock/purchret.h"
#include "stock/register_stock.h"

namespace {

using fixture::docStatus;

// A throwaway server of the suite's own (.ci/pgserver), which the cases
// stop, restart and start again.
class OwnServer {
public:
    bool start()
    {
        QProcess p;
        p.start(QStringLiteral(PHARMA_SOURCE_DIR "/.ci/pgserver"), {QStringLiteral("start")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        setting = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        folder = db::parseServerSetting(setting).value("host");
        return folder.startsWith(QLatin1String("/tmp/pharma-pg."));
    }
    void remove()
    {
        if (folder.isEmpty())
            return;
        QProcess::execute(QStringLiteral(PHARMA_SOURCE_DIR "/.ci/pgserver"), {QStringLiteral("stop"), folder});
        folder.clear();
    }
    // pg_ctl on the server's data, as the account that runs it (restart
    // starts a stopped server with the options it was started with): the
    // program and its arguments.
    QStringList pgctl(const QStringList &args) const
    {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList all = {QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(versions.value(versions.size() - 1)),
                           QStringLiteral("-D"), folder + QStringLiteral("/data"), QStringLiteral("-l"),
                           folder + QStringLiteral("/server.log")};
        all += args;
        if (::geteuid() == 0)
            all = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QFileInfo(folder).owner(),
                              QStringLiteral("--")}
                  + all;
        return all;
    }
    bool control(const QStringList &args) const
    {
        QStringList all = pgctl(args);
        const QString program = all.takeFirst();
        return QProcess::execute(program, all) == 0;
    }
    // Restarts the server a second from now, while the caller goes on.
    void restartSoon(QProcess &p) const
    {
        p.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" \"$@\"")}
                                          + pgctl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                                   QStringLiteral("restart")}));
    }
    bool restart() const
    {
        return control({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("restart")});
    }
    bool stop() const { return control({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}); }
    bool running() const { return QFileInfo::exists(folder + QStringLiteral("/data/postmaster.pid")); }
    // Waits until the server takes sessions (started again if it is
    // stopped): a case that failed half-way leaves it as the next needs it.
    bool answering() const
    {
        if (!running() && !restart())
            return false;
        for (int i = 0; i < 300; ++i) {
            if (fixture::runProgram(QStringLiteral("pg_isready"),
                                    {QStringLiteral("-q"), QStringLiteral("-h"), folder}, {})
                    .exitCode
                == 0)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    QString setting;
    QString folder;
};

// Ends the sessions of the database other than the caller's own, as the
// server's administrator does with pg_terminate_backend.
void terminateSessions(const QString &setting)
{
    fixture::runStatements(setting, {QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                    "datname = current_database() AND pid <> pg_backend_pid()")});
}

// A trigger that, the first time a row is written into table, runs action
// in the save's transaction (its later saves go through).
void cutOnce(const QString &table, const QString &action)
{
    QSqlQuery q(db::conn());
    for (const QString &sql :
         {QStringLiteral("CREATE SEQUENCE cut_once"),
          QStringLiteral("CREATE FUNCTION cut_fn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF nextval('cut_once') "
                         "= 1 THEN PERFORM %1; END IF; RETURN NEW; END $$")
              .arg(action),
          QStringLiteral("CREATE TRIGGER cut BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION cut_fn()").arg(table)})
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

// A trigger that, the first time a row of table is written or deleted,
// sleeps at the save's COMMIT (a constraint trigger deferred to it): the
// COMMIT has reached the server, and the transaction is not yet committed.
void sleepAtCommitOnce(const QString &table)
{
    QSqlQuery q(db::conn());
    for (const QString &sql :
         {QStringLiteral("CREATE SEQUENCE late_once"),
          QStringLiteral("CREATE FUNCTION late_fn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                         "nextval('late_once') = 1 THEN PERFORM pg_sleep(60); END IF; RETURN NULL; END $$"),
          QStringLiteral("CREATE CONSTRAINT TRIGGER late AFTER INSERT OR UPDATE OR DELETE ON %1 DEFERRABLE INITIALLY DEFERRED "
                         "FOR EACH ROW EXECUTE FUNCTION late_fn()")
              .arg(table)})
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

// The main connection closed, the database of fixture::clerksDatabase()
// dropped.
void closeAndDrop(const QString &name)
{
    db::closeMainConnection();
    fixture::dropClerksDatabase(fixture::serverUnderTest(), name);
}

QString describedError(const std::function<void()> &work)
{
    try {
        work();
    } catch (const db::DbError &e) {
        return e.description();
    }
    return QStringLiteral("no error");
}

// The first value a statement reads on the shared connection, as text, or
// the description of the error it raised.
QString valueRead(const QString &sql)
{
    QString value;
    const QString error = describedError([&] { value = db::scalar(sql).toString(); });
    return error == QLatin1String("no error") ? value : error;
}

} // namespace

class TstLostConnection : public QObject {
    Q_OBJECT

    OwnServer m_server;
    std::unique_ptr<fixture::TempDatabase> m_db;
    std::unique_ptr<ui::ScriptedMessages> m_msgs;

    bool onServer() const { return !m_server.setting.isEmpty(); }

    // From a process of its own started before the work: waits until the
    // count that sql reads of the server's sessions (pg_stat_activity) is
    // above 0, then runs then (a program and its arguments), if given. The
    // server looks every few milliseconds, for up to a minute: a statement
    // that lasts a tenth of a second is seen.
    void onceTheServerShows(QProcess &p, const QString &sql, const QStringList &then = {}) const
    {
        const db::ServerSetting s = db::parseServerSetting(m_server.setting);
        const QString looking =
            QStringLiteral("DO $do$ DECLARE n bigint; BEGIN FOR i IN 1..10000 LOOP PERFORM pg_stat_clear_snapshot(); "
                           "EXECUTE $q$%1$q$ INTO n; IF n > 0 THEN RETURN; END IF; PERFORM pg_sleep(0.005); END LOOP; "
                           "RAISE EXCEPTION 'not seen'; END $do$")
                .arg(sql);
        p.start(QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("psql -h \"$0\" -U \"$1\" -d postgres -XAtqc \"$2\" || exit 1; shift 2; "
                                           "[ $# -eq 0 ] || exec \"$@\""),
                            s.value("host"), s.value("user"), looking}
                    + then);
        QVERIFY(p.waitForStarted());
    }
    // Ends, from a process of its own started before the save, the session
    // that waits for event as the server's administrator does
    // (pg_terminate_backend): SyncRep, a COMMIT waiting for a synchronous
    // standby; PgSleep, a COMMIT whose deferred trigger sleeps. Then runs
    // the statements after, each on its own (the ended session's end waits
    // for the standby too, until it is no longer asked for).
    void endSessionWaitingFor(QProcess &p, const QString &event, const QStringList &after = {}) const
    {
        const QString host = db::parseServerSetting(m_server.setting).value("host");
        const QString user = db::parseServerSetting(m_server.setting).value("user");
        onceTheServerShows(p,
                           QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                          "wait_event = '%1'")
                               .arg(event),
                           after.isEmpty() ? QStringList{}
                                           : QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                         QStringLiteral("h=$0 u=$1; shift; for s; do psql -h \"$h\" "
                                                                        "-U \"$u\" -d postgres -XAtqc \"$s\" || exit "
                                                                        "1; done"),
                                                         host, user}
                                                 + after);
    }
    // A Backup of the main connection's database into folder that fails
    // as how says (a full disk: folder is on one); *said is what it said.
    void failBackup(const QString &how, const QString &superuser, const QString &role, const QString &folder,
                    QString *said)
    {
        const auto backup = [&] { *said = describedError([&] { masters::DatabaseCopy::backup(folder); }); };
        if (how.startsWith(QLatin1String("limit "))) {
            // "limit ROLE|DATABASE n": the role's or the database's
            // connections limited to n (2: the workstation's own and the
            // one that checks the dump, none left for pg_dump; 1: none
            // for the check).
            const QStringList limit = how.split(QLatin1Char(' '));
            const QString limited = limit.at(1) == QLatin1String("ROLE")
                                        ? role
                                        : db::parseServerSetting(superuser).value("dbname");
            fixture::runStatements(superuser, {QStringLiteral("ALTER %1 %2 CONNECTION LIMIT %3")
                                                   .arg(limit.at(1), limited, limit.at(2))});
            return backup();
        }
        if (how == QLatin1String("disk full")) {
            // Rows that a dump's compression does not make small.
            db::exec(QStringLiteral("insert into supplier (supname, address) select 'FILL ' || v, (select "
                                    "string_agg(md5(v::text || g::text), '') from generate_series(1, 7) g) from "
                                    "generate_series(1, 12000) v"));
            return backup();
        }
        // Another session holds a table that pg_dump reads: pg_dump waits
        // for it, its session open, while it is acted on.
        QSqlDatabase other = db::openConnection(QStringLiteral("holder"), superuser);
        const auto closed = qScopeGuard([&] {
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        QSqlQuery hold(other);
        QVERIFY(hold.exec(QStringLiteral("BEGIN")));
        QVERIFY(hold.exec(QStringLiteral("LOCK TABLE supplier IN ACCESS EXCLUSIVE MODE")));
        const QString dumpWaits =
            QStringLiteral(" FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query ILIKE 'LOCK TABLE%'");
        QProcess acting;
        if (how == QLatin1String("session ended"))
            onceTheServerShows(acting, QStringLiteral("SELECT count(pg_terminate_backend(pid))") + dumpWaits);
        else if (how == QLatin1String("server stopped"))
            onceTheServerShows(acting, QStringLiteral("SELECT count(*)") + dumpWaits,
                               m_server.pgctl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                               QStringLiteral("stop")}));
        else
            onceTheServerShows(acting, QStringLiteral("SELECT count(*)") + dumpWaits,
                               {QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("kill -9 $(pgrep -P \"$0\" -x pg_dump)"), QString::number(::getpid())});
        backup();
        QVERIFY2(acting.waitForFinished(60000) && acting.exitCode() == 0, qPrintable(*said));
        hold.exec(QStringLiteral("ROLLBACK"));
        if (how == QLatin1String("server stopped"))
            QVERIFY(m_server.answering());
    }

    // A restore of a Backup made into folder, whose session the server's
    // administrator ends once it shows in the server's sessions as where
    // says; *said is what it said. The database is left as it was.
    void endRestore(const QString &where, const QString &folder, QString *said)
    {
        // Rows enough that loading them and building their indexes take a
        // while.
        db::exec(QStringLiteral("INSERT INTO tblMedicineOrder (fldOrderNo, fldMedName) SELECT '1', repeat('x', 90) "
                                "|| g FROM generate_series(1, 200000) g"));
        QCOMPARE(describedError([&] { masters::DatabaseCopy::backup(folder); }), QStringLiteral("no error"));
        db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('AFTER')"));
        const QString state = QStringLiteral("select (select count(*) from tblmedicineorder) || ' ' || (select "
                                             "string_agg(supname, ',' order by supname) from supplier)");
        const QString before = valueRead(state);
        // The restore's session is the one that holds its lock.
        QProcess ending;
        onceTheServerShows(ending, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                                  "state = 'active' AND pid IN (SELECT pid FROM pg_locks WHERE "
                                                  "locktype = 'advisory') AND %1")
                                       .arg(where));
        *said = describedError([&] { masters::DatabaseCopy::restore(folder); });
        QVERIFY2(ending.waitForFinished(60000) && ending.exitCode() == 0, qPrintable(*said));
        QCOMPARE(valueRead(state), before);
    }

    // Stops the server in mode ("fast": its sessions ended as at its
    // shutdown; "immediate": its processes gone at once), from a process of
    // its own started before the save, once a session waits for event: the
    // COMMIT's answer is lost, and the server does not answer while the
    // program asks what became of the save.
    void stopServerWhenWaitingFor(QProcess &p, const QString &event, const QString &mode) const
    {
        const db::ServerSetting s = db::parseServerSetting(m_server.setting);
        const QString sql = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = '%1'").arg(event);
        p.start(QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("h=$0 u=$1 q=$2; shift 2; for i in $(seq 600); do "
                                           "n=$(psql -h \"$h\" -U \"$u\" -d postgres -XAtc \"$q\") || exit 1; "
                                           "if [ \"$n\" -gt 0 ]; then exec \"$@\"; fi; sleep 0.05; done; exit 1"),
                            s.value("host"), s.value("user"), sql}
                    + m_server.pgctl({QStringLiteral("-m"), mode, QStringLiteral("-w"), QStringLiteral("stop")}));
        QVERIFY(p.waitForStarted());
    }

    // Runs save (a save of a row into table) with its COMMIT's answer lost
    // and the server stopped at once, so that the program is not told
    // within its wait (shortened to a second) what became of it; then starts
    // the server again. committed: the COMMIT waits for a synchronous
    // standby that never answers (the server has it; stopped at once, as a
    // session ended waits for the standby again as it ends); otherwise a
    // deferred trigger sleeps at the COMMIT (the stop undoes it).
    // whileStopped, when given, runs before the server is started again.
    // What save returned.
    template <class Save>
    auto untoldSave(const QString &table, bool committed, Save save, const std::function<void()> &whileStopped = {})
        -> decltype(save())
    {
        db::setOutcomeWaitMsForTests(1000);
        const auto waitBack = qScopeGuard([] { db::setOutcomeWaitMsForTests(0); });
        QProcess stopping;
        if (committed)
            standbyThatNeverAnswers().dismiss();
        else
            sleepAtCommitOnce(table);
        stopServerWhenWaitingFor(stopping, committed ? QStringLiteral("SyncRep") : QStringLiteral("PgSleep"),
                                 committed ? QStringLiteral("immediate") : QStringLiteral("fast"));
        const auto result = save();
        const bool stopped = stopping.waitForFinished(60000) && stopping.exitCode() == 0;
        if (whileStopped)
            whileStopped();
        const bool started = m_server.answering();
        if (committed && started)
            fixture::runStatements(m_db->path(), standbyNoLongerAskedFor());
        if (!stopped || !started)
            qWarning("the server was not stopped and started again");
        return result;
    }
    static bool toldUntold(const QString &told)
    {
        return told.contains(QLatin1String("was lost as the save was being stored, and the server did not tell within "
                                           "1 seconds whether it was stored (it does not answer). What was typed is kept"));
    }

    static QStringList standbyNoLongerAskedFor()
    {
        return {QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"), QStringLiteral("SELECT pg_reload_conf()")};
    }

    // From now on a COMMIT of the shared session waits for a synchronous
    // standby that never answers: it is committed on the server, and waits.
    // The setting goes with the returned guard.
    auto standbyThatNeverAnswers()
    {
        const QString superuser = m_db->path();
        fixture::runStatements(superuser, {QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nobody_standby'"),
                                           QStringLiteral("SELECT pg_reload_conf()")});
        db::exec(QStringLiteral("SET synchronous_commit = on"));
        // The session takes the server's new setting before its next statement.
        for (int i = 0; i < 100 && valueRead(QStringLiteral("SHOW synchronous_standby_names")) != "nobody_standby"; ++i)
            QTest::qWait(50);
        // The server's own processes take the setting a moment later.
        QTest::qWait(1000);
        return qScopeGuard([superuser] { fixture::runStatements(superuser, standbyNoLongerAskedFor()); });
    }

    // One action of each kind of window, through its core as the window
    // runs it: its outcome ("Saved", "Failed ...", "Read N"), or the
    // description of the error it raised.
    QString act(const QString &kind)
    {
        try {
            return acted(kind);
        } catch (const db::DbError &e) {
            return e.description();
        }
    }
    QString acted(const QString &kind)
    {
        if (kind == QLatin1String("sale")) {
            sales::Invoice inv = saletest::invoice("A", "ABC DEF (I) 41",
                                                   {saletest::line("P1", "PARACETAMOL", "b1,7", 12, 1)}, "Credit", 0,
                                                   "Out-Patient");
            return docStatus(sales::saveNew(inv));
        }
        if (kind == QLatin1String("purchase bill")) {
            purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "n1")}, 105);
            return docStatus(purchase::saveNew(b));
        }
        if (kind == QLatin1String("report")) {
            reports::ScratchRun run;
            const int rows = reports::fillSupplierDueAsOn(QStringLiteral("XYZ DRUGS"), QDate(2026, 3, 10));
            const int read = db::scalar(QStringLiteral("select count(*) from \"temp\"")).toInt();
            run.commit();
            return QStringLiteral("Read %1 of %2").arg(read).arg(rows);
        }
        if (kind == QLatin1String("log-in")) {
            auto *f = ui::forms().formAs<shell::login>(QStringLiteral("login"));
            if (!f)
                return QStringLiteral("no log-in window");
            f->txt_username->setText(QStringLiteral("anna"));
            f->txt_pwd->setText(QStringLiteral("secret"));
            m_msgs->clear();
            f->cmdLogin();
            const QString user = session::userName();
            ui::forms().unloadAll();
            return m_msgs->shown.isEmpty() && user == QLatin1String("anna") ? QStringLiteral("Logged in")
                                                                             : m_msgs->texts().join('|');
        }
        if (kind == QLatin1String("reading"))
            return QStringLiteral("Read %1").arg(db::scalar(QStringLiteral("select count(*) from supplier")).toInt());
        if (kind == QLatin1String("rows")) {
            // Read in steps, as a report's preview reads its rows.
            db::RowReader r(QStringLiteral("select fig from figtoword"));
            int rows = 0;
            while (r.next())
                ++rows;
            return QStringLiteral("Read %1").arg(rows);
        }
        if (kind == QLatin1String("rows read whole")) {
            // Read in one answer, as a list or a report's first page.
            db::RowReader r(QStringLiteral("select fig from figtoword"), {}, db::conn(), db::RowReader::Reading::Whole);
            int rows = 0;
            while (r.next())
                ++rows;
            return QStringLiteral("Read %1").arg(rows);
        }
        return QStringLiteral("no such kind");
    }

    static QString expected(const QString &kind)
    {
        if (kind == QLatin1String("log-in"))
            return QStringLiteral("Logged in");
        if (kind == QLatin1String("reading"))
            return QStringLiteral("Read 1");
        return QStringLiteral("Saved");
    }

private Q_SLOTS:
    void initTestCase()
    {
        masters::registerWindows();
        shell::registerWindows();
        purchase::registerWindows();
        sales::registerWindows();
        accounts::registerWindows();
        stock::registerWindows();
        if (fixture::serverUnderTest().isEmpty())
            return;
        QVERIFY(m_server.start());
        qputenv("PHARMA_TEST_PG", m_server.setting.toUtf8());
        // A case that ends the run (an exception no case caught) still
        // takes the suite's server away.
        static OwnServer *server = &m_server;
        std::set_terminate([] {
            server->remove();
            std::abort();
        });
    }
    void cleanupTestCase() { m_server.remove(); }

    void init()
    {
        if (onServer())
            QVERIFY(m_server.answering());
        m_db = std::make_unique<fixture::TempDatabase>();
        m_msgs = std::make_unique<ui::ScriptedMessages>();
        rettest::shop(*m_db);
        m_db->addUserAllRights(QStringLiteral("anna"), QStringLiteral("secret"));
        session::reset();
    }
    void cleanup()
    {
        ui::forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (onServer())
            m_server.answering();
        m_msgs.reset();
        m_db.reset();
    }

    // The session ended while the program sat idle: the next action of
    // each kind works as if nothing had happened, with no message.
    void idleSessionLostIsOpenedAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("kind");
        for (const char *how : {"terminated", "server restarted"})
            for (const char *kind : {"reading", "rows", "rows read whole", "sale", "purchase bill", "report", "log-in"})
                QTest::addRow("%s, %s", how, kind) << QString::fromLatin1(how) << QString::fromLatin1(kind);
    }
    void idleSessionLostIsOpenedAgain()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, how);
        QFETCH(QString, kind);
        // The clerk has logged in: the session is prepared for its saves.
        db::prepareSession();
        QVERIFY(db::sessionPrepared());
        QCOMPARE(act(QStringLiteral("reading")), QStringLiteral("Read 1"));
        // A report reads what it read before.
        const QString wanted = kind == QLatin1String("report") || kind.startsWith(QLatin1String("rows")) ? act(kind) : expected(kind);
        QVERIFY(!wanted.startsWith(QLatin1String("Read 0")));
        if (how == QLatin1String("terminated"))
            terminateSessions(m_db->path());
        else
            QVERIFY(m_server.restart());
        QCOMPARE(act(kind), wanted);
        // Rows read in steps come on a connection of their own: the shared
        // one is opened again by its own next statement.
        if (kind == QLatin1String("rows"))
            QCOMPARE(act(QStringLiteral("reading")), QStringLiteral("Read 1"));
        QCOMPARE(m_msgs->texts(), QStringList());
        // The session opened again is the opening's: its scratch tables
        // and settings, and the restore's lock let go.
        QCOMPARE(valueRead(QStringLiteral("select count(*) from temp1")), QStringLiteral("0"));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from expiry_days")), QStringLiteral("0"));
        QVERIFY(db::sessionPrepared());
        QCOMPARE(valueRead(QStringLiteral("select current_setting('lock_timeout')")), QStringLiteral("500ms"));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and pid = "
                                          "pg_backend_pid()")),
                 QStringLiteral("0"));
    }

    // The log-in's preparation of a server's session for its first saves
    // writes nothing to the books (every row and every sequence as it was)
    // and leaves the session idle, outside a transaction, holding no lock;
    // the saves and the expiry statement after it work. Where a table it
    // reads is held by another session it is left undone at once, and the
    // log-in and the session go on.
    void sessionPreparationWritesNothing_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addRow("prepared") << false;
        QTest::addRow("a table held by another session") << true;
    }
    void sessionPreparationWritesNothing()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(bool, held);
        const auto books = [] {
            return fixture::tableRows()
                   + fixture::rowTexts(QStringLiteral("select sequencename, last_value from pg_sequences where "
                                                      "schemaname = current_schema() order by 1"));
        };
        const QStringList before = books();
        // The program's start: a session of its own, not yet prepared.
        db::closeMainConnection();
        db::openMainConnection(m_db->path());
        QVERIFY(!db::sessionPrepared());
        const QString pid = valueRead(QStringLiteral("select pg_backend_pid()"));
        QSqlDatabase other = db::openConnection(QStringLiteral("other"), m_db->path());
        const auto closed = qScopeGuard([&] {
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        });
        QSqlQuery look(other);
        if (held) {
            QVERIFY(look.exec(QStringLiteral("BEGIN")));
            QVERIFY(look.exec(QStringLiteral("LOCK TABLE stockmonth IN ACCESS EXCLUSIVE MODE")));
        }
        QElapsedTimer t;
        t.start();
        db::prepareSession();
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(db::sessionPrepared(), !held);
        if (held)
            QVERIFY(look.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(look.exec(QStringLiteral("SELECT state, backend_xid IS NULL, backend_xmin IS NULL, (SELECT count(*) "
                                         "FROM pg_locks l WHERE l.pid = a.pid AND l.locktype = 'relation') FROM "
                                         "pg_stat_activity a WHERE pid = %1")
                              .arg(pid)));
        QVERIFY(look.next());
        QCOMPARE(look.value(0).toString(), QStringLiteral("idle"));
        QVERIFY(look.value(1).toBool());
        QVERIFY(look.value(2).toBool());
        QCOMPARE(look.value(3).toInt(), 0);
        look.finish();
        QCOMPARE(books(), before);
        QCOMPARE(valueRead(QStringLiteral("select pg_backend_pid()")), pid);
        // The saves and a report after it.
        QCOMPARE(act(QStringLiteral("sale")), QStringLiteral("Saved"));
        QCOMPARE(act(QStringLiteral("purchase bill")), QStringLiteral("Saved"));
        reports::TreeInputs in;
        in.key = QStringLiteral("r3");
        in.caption = QStringLiteral("Medicinewise Expiry Statement");
        in.pick = QStringLiteral("PARACETAMOL");
        in.days = QStringLiteral("365");
        in.personType = QStringLiteral("C");
        in.today = QDate(2026, 3, 10);
        reports::ScratchRun run;
        QCOMPARE(describedError([&] { reports::fillTreeReport(in); }), QStringLiteral("no error"));
        QVERIFY(db::scalar(QStringLiteral("select count(*) from \"temp\"")).toInt() > 0);
        run.commit();
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    // A scratch table read whole outside a transaction after the session
    // ended: its rows went with the session, and the reading tells the lost
    // connection rather than read the new session's empty table; the next
    // reading goes on, on the session opened again.
    void scratchRowsOfALostSessionAreNotReadAsNone()
    {
        if (!onServer())
            QSKIP("a server's session");
        db::exec(QStringLiteral("INSERT INTO temp1 (c1) VALUES ('kept')"));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from temp1")), QStringLiteral("1"));
        terminateSessions(m_db->path());
        bool lost = false;
        try {
            db::RowReader r(QStringLiteral("select c1 from temp1"), {}, db::conn(), db::RowReader::Reading::Whole);
            QFAIL(qPrintable(QStringLiteral("read %1 row(s) of a lost session's scratch table").arg(r.next() ? 1 : 0)));
        } catch (const db::DbError &e) {
            lost = e.isConnectionLost();
        }
        QVERIFY(lost);
        QCOMPARE(act(QStringLiteral("rows read whole")), QStringLiteral("Read 108"));
        QCOMPARE(act(QStringLiteral("sale")), QStringLiteral("Saved"));
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    // A report's fill whose session the server ends in the middle of its
    // writing (the rows' INSERT, sent with its values) fails as the lost
    // connection; the next report runs on the session opened again, with
    // its own rows.
    void fillCutOffIsToldAndTheNextReportRuns()
    {
        if (!onServer())
            QSKIP("a server's session");
        const QString wanted = act(QStringLiteral("report"));
        QVERIFY(!wanted.startsWith(QLatin1String("Read 0")));
        cutOnce(QStringLiteral("\"temp\""), QStringLiteral("pg_terminate_backend(pg_backend_pid())"));
        QString told;
        try {
            reports::ScratchRun run;
            reports::fillSupplierDueAsOn(QStringLiteral("XYZ DRUGS"), QDate(2026, 3, 10));
            run.commit();
        } catch (const db::DbError &e) {
            told = e.isConnectionLost() ? QStringLiteral("lost") : e.description();
        }
        QCOMPARE(told, QStringLiteral("lost"));
        QCOMPARE(act(QStringLiteral("report")), wanted);
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    // A long reading whose session the server ends half-way fails as the
    // lost connection, told in the program's words, never taken for the end
    // of its rows; the readings and saves after it go on with no message.
    void readingCutOffIsTold()
    {
        if (!onServer())
            QSKIP("a server's session");
        const int all = 200000;
        int rows = 0;
        QString said;
        try {
            db::RowReader r(QStringLiteral("select n from generate_series(1, %1) n").arg(all));
            while (r.next())
                if (++rows == 1)
                    terminateSessions(m_db->path());
        } catch (const db::DbError &e) {
            QVERIFY(e.isConnectionLost());
            said = e.description();
        }
        QVERIFY2(rows < all, qPrintable(QString::number(rows)));
        QVERIFY2(said.startsWith(QLatin1String("The connection to the database ")) && said.contains(m_server.folder),
                 qPrintable(said));
        QCOMPARE(act(QStringLiteral("rows")), QStringLiteral("Read 108"));
        QCOMPARE(act(QStringLiteral("sale")), QStringLiteral("Saved"));
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    // A save cut off in the middle (its session ended by the server's
    // administrator, or the server restarted while it wrote): nothing of
    // it is saved, the message says so, what was typed is kept, and the
    // next SAVE of the same document saves it.
    void saveCutOffSavesNothingAndSavesNextTime_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("kind");
        for (const char *how : {"terminated", "server restarted"})
            for (const char *kind : {"sale", "purchase bill"})
                QTest::addRow("%s, %s", how, kind) << QString::fromLatin1(how) << QString::fromLatin1(kind);
    }
    void saveCutOffSavesNothingAndSavesNextTime()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, how);
        QFETCH(QString, kind);
        const QString table = kind == QLatin1String("sale") ? QStringLiteral("salemain") : QStringLiteral("purmain");
        const bool restart = how == QLatin1String("server restarted");
        cutOnce(table, restart ? QStringLiteral("pg_sleep(5)") : QStringLiteral("pg_terminate_backend(pg_backend_pid())"));
        const QStringList before = fixture::tableRows({table, QStringLiteral("purgrid")});
        // Restarted while the save waits in the middle of its writing.
        QProcess restarting;
        const auto restarted = qScopeGuard([&] { restarting.waitForFinished(60000); });
        if (restart)
            m_server.restartSoon(restarting);
        sales::Invoice inv = saletest::invoice("A", "ABC DEF (I) 41", {saletest::line("P1", "PARACETAMOL", "b1,7", 12, 1)},
                                               "Credit", 0, "Out-Patient");
        purchase::Bill bill = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "n1")}, 105);
        const auto save = [&] {
            return kind == QLatin1String("sale") ? docStatus(sales::saveNew(inv)) : docStatus(purchase::saveNew(bill));
        };
        const QString first = save();
        QVERIFY2(first.startsWith(QLatin1String("Failed The connection to the database ")) && first.contains(m_server.folder)
                     && first.contains(QLatin1String("nothing was saved (the server undid the whole save)"))
                     && first.contains(QLatin1String("What was typed is kept: please SAVE again")),
                 qPrintable(first));
        if (restart)
            QVERIFY(restarting.waitForFinished(60000) && restarting.exitCode() == 0);
        // The session is gone, not closed: the windows' right checks still
        // find the clerk's rights (the check's reading opens it again).
        session::userName() = QStringLiteral("anna");
        QVERIFY(db::isMainConnectionOpen());
        QVERIFY(masters::userHasRight(QStringLiteral("Suppliers")));
        QStringList after;
        QCOMPARE(describedError([&] { after = fixture::tableRows({table, QStringLiteral("purgrid")}); }),
                 QStringLiteral("no error"));
        QCOMPARE(after, before);
        QCOMPARE(save(), QStringLiteral("Saved"));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from %1").arg(table)),
                 QString::number(before.filter(QRegularExpression(QStringLiteral("^%1:").arg(table))).size() + 1));
    }

    // The purchase bill window whose save is cut off keeps the bill as it
    // was typed, tells once that nothing was saved, and its next SAVE saves.
    void billWindowKeepsTheBillWhenItsSaveIsCutOff()
    {
        if (!onServer())
            QSKIP("a server's session");
        ui::forms().registerForm(QStringLiteral("payments"), [] { return nullptr; });
        session::userName() = QStringLiteral("anna");
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), m_db->folder() + "/Purchasebill.rpt");
        purchase::purchbill *w = billtest::openBillWindow(QStringLiteral("purchbill"));
        QVERIFY(w);
        w->Text2()->setText(QStringLiteral("INV-9"));
        w->text2LostFocus();
        billtest::putLine(w, 1, billtest::line(QStringLiteral("PARACETAMOL"), QStringLiteral("n1")));
        const auto typed = [w] {
            QStringList cells{w->Text2()->text()};
            for (int c = 0; c < purchase::ColCount; ++c)
                cells << w->msfl()->textMatrix(1, c);
            return cells;
        };
        const QStringList before = typed();
        const QString bills = valueRead(QStringLiteral("select count(*) from purmain"));
        cutOnce(QStringLiteral("purmain"), QStringLiteral("pg_terminate_backend(pg_backend_pid())"));
        m_msgs->clear();
        w->cmdClick(1);
        QCOMPARE(m_msgs->shown.size(), 1);
        QVERIFY2(m_msgs->lastText().contains(QLatin1String("nothing was saved (the server undid the whole save)")),
                 qPrintable(m_msgs->lastText()));
        QCOMPARE(typed(), before);
        QCOMPARE(valueRead(QStringLiteral("select count(*) from purmain")), bills);
        m_msgs->clear();
        m_msgs->answer({ui::Answer::No}); // no printing
        w->cmdClick(1);
        QCOMPARE(m_msgs->texts().join(QLatin1Char('|')), QStringLiteral("Do you want to send the Invoice to the Printer?"));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from purmain where refno = 'INV-9'")), QStringLiteral("1"));
    }

    // The connection lost during a save's COMMIT: the program asks the
    // server what became of the save. Committed (a synchronous standby that
    // never answers, the waiting session ended): told as saved, stored
    // once. Not committed (the session ended while its COMMIT was still
    // being done): told that nothing was saved, nothing stored, and the next
    // SAVE stores it once.
    void commitsAnswerLostIsAskedOfTheServer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("committed");
        for (const QString &kind : savekinds::newDocumentKinds()) {
            QTest::addRow("%s, committed", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, not committed", qPrintable(kind)) << kind << false;
        }
        QTest::addRow("bank update, committed") << QStringLiteral("bank update") << true;
    }
    void commitsAnswerLostIsAskedOfTheServer()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, kind);
        QFETCH(bool, committed);
        savekinds::prepare(*m_db);
        const QString table = savekinds::tableOf(kind);
        const QString countSql = QStringLiteral("select count(*) from %1").arg(table);
        const int before = valueRead(countSql).toInt();
        const QString booksBefore = savekinds::books(*m_db);
        QProcess ending;
        const auto ended = qScopeGuard([&] { ending.waitForFinished(60000); });
        QString first;
        if (committed) {
            const auto reset = standbyThatNeverAnswers();
            endSessionWaitingFor(ending, QStringLiteral("SyncRep"), standbyNoLongerAskedFor());
            first = savekinds::save(kind, *m_msgs);
        } else {
            sleepAtCommitOnce(table);
            endSessionWaitingFor(ending, QStringLiteral("PgSleep"));
            first = savekinds::save(kind, *m_msgs);
        }
        QVERIFY(ending.waitForFinished(60000));
        QCOMPARE(ending.exitCode(), 0);
        const int added = kind == QLatin1String("bank update") ? 0 : 1;
        if (committed) {
            QCOMPARE(first, QStringLiteral("Saved"));
            QCOMPARE(valueRead(countSql), QString::number(before + added));
            if (added == 0)
                QCOMPARE(valueRead(QStringLiteral("select bankname from bankmast where sno = 1")), QStringLiteral("CHANGED"));
            return;
        }
        QVERIFY2(first.startsWith(QLatin1String("Failed The connection to the database ")) && first.contains(m_server.folder)
                     && first.contains(QLatin1String("nothing was saved (the server undid the whole save)")),
                 qPrintable(first));
        QCOMPARE(savekinds::books(*m_db), booksBefore);
        QCOMPARE(savekinds::save(kind, *m_msgs), QStringLiteral("Saved"));
        QCOMPARE(valueRead(countSql), QString::number(before + 1));
    }

    // The purchase bill window whose COMMIT's answer is lost, and which the
    // server committed, goes on as after any save: the print question, the
    // window closed, as when the bill is not printed; the bill is stored
    // once.
    void billWindowGoesOnWhenTheServerCommittedTheSave()
    {
        if (!onServer())
            QSKIP("a server's session");
        ui::forms().registerForm(QStringLiteral("payments"), [] { return nullptr; });
        session::userName() = QStringLiteral("anna");
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), m_db->folder() + "/Purchasebill.rpt");
        purchase::purchbill *w = billtest::openBillWindow(QStringLiteral("purchbill"));
        QVERIFY(w);
        w->Text2()->setText(QStringLiteral("INV-9"));
        w->text2LostFocus();
        billtest::putLine(w, 1, billtest::line(QStringLiteral("PARACETAMOL"), QStringLiteral("n1")));
        QProcess ending;
        const auto ended = qScopeGuard([&] { ending.waitForFinished(60000); });
        {
            const auto reset = standbyThatNeverAnswers();
            endSessionWaitingFor(ending, QStringLiteral("SyncRep"), standbyNoLongerAskedFor());
            m_msgs->clear();
            m_msgs->answer({ui::Answer::No}); // no printing
            w->cmdClick(1);
        }
        QVERIFY(ending.waitForFinished(60000) && ending.exitCode() == 0);
        QCOMPARE(m_msgs->texts().join(QLatin1Char('|')), QStringLiteral("Do you want to send the Invoice to the Printer?"));
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("purchbill")));
        QCOMPARE(valueRead(QStringLiteral("select count(*) from purmain where refno = 'INV-9'")), QStringLiteral("1"));
    }

    // A write whose COMMIT's answer is lost, and whose outcome the server
    // does not tell within the wait (stopped at once, started again after
    // it): told so, nothing said to be saved. Once the server answers,
    // another document's save goes through, and what became of the lost
    // write is told to the window that asks for it by its id: done once, or
    // undone and done once by the window's next write. Every save of a new
    // document, every write that changes or deletes a stored one, the
    // medicine order, the password change and the set-up.
    void untoldSaveIsStoredOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("committed");
        for (const QString &kind : savekinds::newDocumentKinds() + savekinds::changeKinds()) {
            QTest::addRow("%s, stored", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, undone", qPrintable(kind)) << kind << false;
        }
    }
    void untoldSaveIsStoredOnce()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, kind);
        QFETCH(bool, committed);
        savekinds::prepare(*m_db);
        savekinds::setUp(kind);
        // A change is done when its own query says so; a save, by the row it adds.
        const bool changes = savekinds::changeKinds().contains(kind);
        const QString table = changes ? savekinds::writtenTable(kind) : savekinds::tableOf(kind);
        const auto count = [](const QString &t) { return valueRead(QStringLiteral("select count(*) from %1").arg(t)).toInt(); };
        const int before = changes ? 0 : count(table);
        const auto done = [&] { return changes ? valueRead(savekinds::doneSql(kind)).toInt() : count(table) - before; };
        const auto write = [&](QString *untold) {
            return changes ? savekinds::change(kind, untold) : savekinds::save(kind, *m_msgs, untold);
        };
        QCOMPARE(done(), 0);
        const QString other = kind.startsWith(QLatin1String("sale invoice")) ? QStringLiteral("purchase bill")
                                                                             : QStringLiteral("sale invoice");
        QString untold;
        const QString first = untoldSave(table, committed, [&] { return write(&untold); });
        QVERIFY2(first.startsWith(QLatin1String("Failed The connection to the database ")) && toldUntold(first),
                 qPrintable(first));
        QVERIFY(!untold.isEmpty());
        QCOMPARE(done(), committed ? 1 : 0);
        // Another document: the server tells what became of the lost write,
        // and this one is saved.
        const int otherBefore = count(savekinds::tableOf(other));
        QCOMPARE(savekinds::save(other, *m_msgs), QStringLiteral("Saved"));
        QCOMPARE(count(savekinds::tableOf(other)), otherBefore + 1);
        // The window that lost the write asks before it writes again.
        QCOMPARE(db::outcomeOf(untold), committed ? db::CommitOutcome::Committed : db::CommitOutcome::Aborted);
        if (!committed)
            QCOMPARE(write(nullptr), changes ? QStringLiteral("Done") : QStringLiteral("Saved"));
        QCOMPARE(done(), 1);
    }

private:
    // A saving window as the cases below drive it: what was typed, its
    // write (a SAVE, an UPDATE or a DELETE: what) and the questions it asks
    // before it writes, the table its write writes a row of, what counts its
    // own write done, what its stored-after-all message calls the document
    // (with the number read once it is stored), what it says after its own
    // write, and whether it went on as after it.
    struct SavingWindow {
        std::function<QStringList()> typed;
        std::function<void()> save;
        QString form;
        QString what = QStringLiteral("save");
        bool readsFirst = false;
        QStringList asked;
        QString table;
        QString mine;
        std::function<QString()> document;
        std::function<QStringList()> after;
        std::function<bool()> wentOn;
    };
    // The customer window, active, with name typed into its name box and the
    // box left (the name looked up).
    masters::customer *customerNamed(const QString &name)
    {
        auto *w = ui::forms().formAs<masters::customer>(QStringLiteral("customer"));
        if (!w)
            return nullptr;
        ui::forms().show(w, ui::ShowMode::Free);
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        w->nameBox()->setFocus(Qt::TabFocusReason);
        w->nameBox()->setEditText(name);
        w->textBox(0)->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        return w;
    }
    // The purchase bill window showing bill n, stored beforehand.
    purchase::purchbill *billShown(qint64 *n)
    {
        QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), m_db->folder() + "/Purchasebill.rpt");
        purchase::Bill b = billtest::bill("XYZ DRUGS", {billtest::line("PARACETAMOL", "n1")}, 105);
        *n = purchase::saveNew(b).billno;
        purchase::purchbill *w = billtest::openBillWindow(QStringLiteral("purchbill"));
        if (!w || *n <= 0)
            return nullptr;
        w->cmdClick(4); // SHOW
        w->Text3()->setText(QString::number(*n));
        w->text3LostFocus();
        return w;
    }
    // The sale window showing invoice *seriesno, stored beforehand.
    sales::allsales *invoiceShown(QString *seriesno)
    {
        sales::Invoice inv = saletest::invoice("A", "ABC DEF (I) 41", {saletest::line("P1", "PARACETAMOL", "b1,7", 12, 1)},
                                               "Credit", 0, "Out-Patient");
        *seriesno = sales::saveNew(inv).seriesno;
        auto *w = ui::forms().formAs<sales::allsales>(QStringLiteral("allsales"));
        if (!w || seriesno->isEmpty())
            return nullptr;
        w->show();
        w->cmdClick(0); // REFRESH
        w->Combo5()->setEditText(*seriesno);
        w->combo5LostFocus();
        return w;
    }
    // A command whose question (DELETE's, the quick add's) is answered Yes,
    // and the questions after it No.
    std::function<void()> answeredYes(const std::function<void()> &click)
    {
        return [this, click] {
            m_msgs->setDefaultYesNo(ui::Answer::Yes);
            click();
            m_msgs->setDefaultYesNo(ui::Answer::No);
        };
    }
    // Whether a DELETE of what the window shows now finds it gone (as after
    // its own delete), not changed on another workstation.
    bool deletedHere(const std::function<void()> &click)
    {
        m_msgs->clear();
        answeredYes(click)();
        return !m_msgs->texts().contains(doccore::changedElsewhereText());
    }
    // Opens the window and types one document into it.
    SavingWindow typedInto(const QString &window)
    {
        SavingWindow s;
        if (window == QLatin1String("purchase bill")) {
            QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), m_db->folder() + "/Purchasebill.rpt");
            purchase::purchbill *w = billtest::openBillWindow(QStringLiteral("purchbill"));
            if (!w)
                return s;
            w->Text2()->setText(QStringLiteral("INV-9"));
            w->text2LostFocus();
            billtest::putLine(w, 1, billtest::line(QStringLiteral("PARACETAMOL"), QStringLiteral("n1")));
            s.typed = [w] {
                QStringList cells{w->Text2()->text()};
                for (int c = 0; c < purchase::ColCount; ++c)
                    cells << w->msfl()->textMatrix(1, c);
                return cells;
            };
            s.save = [w] { w->cmdClick(1); };
            s.form = QStringLiteral("purchbill");
            s.table = QStringLiteral("purmain");
            s.mine = QStringLiteral("select count(*) from purmain where refno = 'INV-9'");
            s.document = [] { return QStringLiteral("Purchase Bill No. ") + valueRead(QStringLiteral("select max(billno) from purmain")); };
            s.after = [] { return QStringList{QStringLiteral("Do you want to send the Invoice to the Printer?")}; };
            s.wentOn = [] { return !ui::forms().isLoaded(QStringLiteral("purchbill")); };
        } else if (window == QLatin1String("sale invoice")) {
            auto *w = ui::forms().formAs<sales::allsales>(QStringLiteral("allsales"));
            if (!w)
                return s;
            w->show();
            w->Combo3()->setCurrentText(QStringLiteral("A"));
            w->Combo4()->setCurrentText(QStringLiteral("Out-Patient"));
            w->Combo1(1)->setEditText(QStringLiteral("ABC DEF (I) 41"));
            w->Combo1(2)->setEditText(QStringLiteral("DR LOST"));
            w->Combo2()->setCurrentText(QStringLiteral("Credit"));
            const sales::InvoiceLine l = saletest::line("P1", "PARACETAMOL", "b1,7", 12, 1);
            for (int c = 0; c < sales::ColCount; ++c)
                w->msfl()->setTextMatrix(1, c, l.text(c));
            s.typed = [w] {
                QStringList cells{w->Combo3()->currentText(), w->Combo1(1)->currentText(), w->Combo1(2)->currentText()};
                for (int c = 0; c < sales::ColCount; ++c)
                    cells << w->msfl()->textMatrix(1, c);
                return cells;
            };
            s.save = [w] { w->cmdClick(1); };
            s.table = QStringLiteral("salemain");
            s.mine = QStringLiteral("select count(*) from salemain where docname = 'DR LOST'");
            const auto number = [] { return valueRead(QStringLiteral("select seriesno from salemain where docname = 'DR LOST'")); };
            s.document = [number] { return QStringLiteral("Sale Invoice No. ") + number(); };
            s.after = [number] {
                return QStringList{QStringLiteral("The Sale Invoice No. is ") + number(),
                                   QStringLiteral("Do you want to send the Invoice to the Printer?"),
                                   QStringLiteral("Do you want to recepit ?")};
            };
            s.wentOn = [w] { return w->msfl()->textMatrix(1, sales::ColCode).isEmpty(); };
        } else if (window == QLatin1String("bank deposit")) {
            auto *w = accountstest::open<accounts::Frmbank>(QStringLiteral("Frmbank"));
            if (!w)
                return s;
            w->Cmdadd()->click();
            accountstest::enterText(w->medt(), QStringLiteral("05/03/2026"));
            accountstest::enterText(w->Combo1(), QStringLiteral("Lost01"));
            w->Text(2)->setFocus();
            accountstest::enterText(w->Text(2), QStringLiteral("lost bank"));
            accountstest::enterText(w->Text(3), QStringLiteral("1500"));
            accountstest::enterText(w->Text(4), QStringLiteral("by cash"));
            s.typed = [w] {
                QStringList boxes{w->medt()->displayText(), w->Combo1()->currentText()};
                for (int i = 1; i <= 4; ++i)
                    boxes << w->Text(i)->text();
                return boxes;
            };
            s.save = [w] { w->cmdsave()->click(); };
            s.form = QStringLiteral("Frmbank");
            s.table = QStringLiteral("bankmast");
            s.mine = QStringLiteral("select count(*) from bankmast where bankid = 'Lost01'");
            s.document = [] { return QStringLiteral("Bank Entry No. ") + valueRead(QStringLiteral("select sno from bankmast where bankid = 'Lost01'")); };
            s.after = [] { return QStringList{QStringLiteral("RECORD SAVED")}; };
            s.wentOn = [w] { return w->Text(1)->text().isEmpty() && !w->cmdsave()->isEnabled(); };
        } else if (window == QLatin1String("customer master")) {
            masters::customer *w = customerNamed(QStringLiteral("lost person"));
            if (!w)
                return s;
            w->setText(0, QStringLiteral("Main Road"));
            w->typeBox()->setCurrentText(QStringLiteral("Out-Patient"));
            s.typed = [w] { return QStringList{w->nameBox()->currentText(), w->text(0), w->typeBox()->currentText()}; };
            s.save = [w] { w->cmdClick(masters::MasterRecordForm::Save); };
            s.form = QStringLiteral("customer");
            s.table = QStringLiteral("customer");
            s.mine = QStringLiteral("select count(*) from customer where cusname like 'LOST PERSON%'");
            s.document = [] { return QStringLiteral("the customer LOST PERSON"); };
            s.after = [] { return QStringList(); };
            s.wentOn = [w] { return !w->saveEnabled(); };
        } else if (window == QLatin1String("sales return delete") || window == QLatin1String("purchase return delete")) {
            // A stored return, shown in its window (not made active: the
            // focus in its number box would start a new one).
            const bool sales = window.startsWith(QLatin1String("sales"));
            const qint64 n = sales ? salesret::saveNew(savekinds::aSalesReturn()).retno
                                   : stock::save(savekinds::aPurchaseReturn()).retno;
            ui::Form *f = ui::forms().form(sales ? QStringLiteral("frmNewSalesReturn") : QStringLiteral("purchret"));
            auto *salesWindow = qobject_cast<sales::frmNewSalesReturn *>(f);
            auto *purchaseWindow = qobject_cast<stock::purchret *>(f);
            if (n <= 0 || !(salesWindow || purchaseWindow))
                return s;
            if (salesWindow) {
                salesWindow->fillReturnNumbers();
                salesWindow->cboReturnNo()->setCurrentText(QString::number(n));
                salesWindow->returnNoValidate();
                s.save = answeredYes([salesWindow] { salesWindow->deleteClick(); });
            } else {
                purchaseWindow->showStoredReturn(n);
                s.save = answeredYes([purchaseWindow] { purchaseWindow->cmdClick(2); });
            }
            ui::FlexGrid *grid = salesWindow ? salesWindow->msfl() : purchaseWindow->msfl();
            s.typed = [grid] {
                QStringList cells;
                for (int c = 0; c < grid->cols(); ++c)
                    cells << grid->textMatrix(1, c);
                return cells;
            };
            const QString document = QStringLiteral("%1 Return No. %2").arg(sales ? "Sale" : "Purchase").arg(n);
            s.form = f->formName();
            s.what = QStringLiteral("delete");
            s.asked = QStringList{
                QStringLiteral("Do you want to Delete the %1 Return No. %2").arg(sales ? "Sales" : "Purchase").arg(n)};
            s.table = QStringLiteral("deldet");
            s.mine = QStringLiteral("select count(*) from deldet where transtype = '%1' and transid = '%2'")
                         .arg(sales ? "SALR" : "PURR")
                         .arg(n);
            s.document = [document] { return document; };
            s.after = [] { return QStringList(); };
            s.wentOn = [] { return true; };
        } else if (window == QLatin1String("user set-up")) {
            auto *w = ui::forms().formAs<shell::setup>(QStringLiteral("setup"));
            if (!w)
                return s;
            w->Combo1->setEditText(QStringLiteral("newuser"));
            w->combo1LostFocus();
            w->Text1->setText(QStringLiteral("pw"));
            s.typed = [w] { return QStringList{w->Combo1->currentText(), w->Text1->text()}; };
            s.save = [w] { w->save(); };
            s.form = QStringLiteral("setup");
            s.table = QStringLiteral("tblUserAccess");
            s.mine = QStringLiteral("select count(*) from tblUserAccess where fldUserName = 'newuser'");
            s.document = [] { return QStringLiteral("the user newuser in Setup"); };
            s.after = [] { return QStringList(); };
            s.wentOn = [w] { return w->Combo1->findText(QStringLiteral("newuser")) >= 0; };
        } else if (window == QLatin1String("sale quick add")) {
            // A new customer added from the sale window's customer box.
            auto *w = ui::forms().formAs<sales::allsales>(QStringLiteral("allsales"));
            if (!w)
                return s;
            w->Combo4()->setCurrentText(QStringLiteral("Out-Patient"));
            w->Combo1(1)->setEditText(QStringLiteral("QUICK ONE"));
            s.typed = [w] { return QStringList{w->Combo1(1)->currentText()}; };
            // Leaving the box, under the window's guard as the focus event runs it.
            s.save = answeredYes([w] { ui::guarded([w] { w->combo1LostFocus(1); }, QString(), ui::Icon::Critical); });
            s.form = QStringLiteral("allsales");
            s.readsFirst = true;
            s.asked = QStringList{QStringLiteral("A new customer ? Want to add ?")};
            s.table = QStringLiteral("customer");
            s.mine = QStringLiteral("select count(*) from customer where cusname like 'QUICK ONE%'");
            s.document = [] { return QStringLiteral("the customer QUICK ONE"); };
            s.after = [] { return QStringList{QStringLiteral("A new Customer added")}; };
            s.wentOn = [w] {
                return w->Combo1(1)->currentText() == valueRead(QStringLiteral("select cusname from customer where "
                                                                               "cusname like 'QUICK ONE%'"));
            };
        } else if (window == QLatin1String("customer delete")) {
            masters::CustomerInput in;
            in.name = QStringLiteral("GONE PERSON");
            in.custype = QStringLiteral("Others");
            in.isdoc = QStringLiteral("No");
            const QString name = masters::CustomerTable::save(in).cusname;
            masters::customer *w = customerNamed(name);
            if (!w || name.isEmpty())
                return s;
            s.typed = [w] { return QStringList{w->nameBox()->currentText(), w->text(0)}; };
            s.save = answeredYes([w] { w->cmdClick(masters::MasterRecordForm::Delete); });
            s.form = QStringLiteral("customer");
            s.what = QStringLiteral("delete");
            s.asked = QStringList{QStringLiteral("Do you want to Delete the customer %1 ").arg(name)};
            s.table = QStringLiteral("customer");
            s.mine = QStringLiteral("select 1 - count(*) from customer where cusname = '%1'").arg(name);
            s.document = [name] { return QStringLiteral("customer ") + name; };
            s.after = [] { return QStringList(); };
            s.wentOn = [] { return true; };
        } else if (window == QLatin1String("purchase bill update") || window == QLatin1String("purchase bill delete")) {
            qint64 n = 0;
            purchase::purchbill *w = billShown(&n);
            if (!w)
                return s;
            const QString number = QString::number(n);
            s.typed = [w] {
                QStringList cells{w->Text3()->text()};
                for (int c = 0; c < purchase::ColCount; ++c)
                    cells << w->msfl()->textMatrix(1, c);
                return cells;
            };
            s.document = [number] { return QStringLiteral("Purchase Bill No. ") + number; };
            s.form = QStringLiteral("purchbill");
            if (window.endsWith(QLatin1String("update"))) {
                w->msfl()->setTextMatrix(1, purchase::ColRate, QStringLiteral("11.0000"));
                s.save = [w] { w->cmdClick(5); };
                s.what = QStringLiteral("update");
                s.table = QStringLiteral("purmain");
                s.mine = QStringLiteral("select count(*) from purgrid where billno = %1 and rate = 11").arg(n);
                s.after = [] {
                    return QStringList{QStringLiteral("Do you want to send the Invoice to the Printer?"),
                                       QStringLiteral("RECORD HAS BEEN UPDATED")};
                };
                s.wentOn = [] { return !ui::forms().isLoaded(QStringLiteral("purchbill")); };
            } else {
                s.save = answeredYes([w] { w->cmdClick(2); });
                s.what = QStringLiteral("delete");
                s.asked = QStringList{QStringLiteral("Do you want to Delete the Purchase Invoice %1 ").arg(n)};
                s.table = QStringLiteral("deldet");
                s.mine = QStringLiteral("select count(*) from deldet where transtype = 'PUR' and transid = '%1'").arg(n);
                s.after = [] { return QStringList(); };
                s.wentOn = [this, w] { return deletedHere([w] { w->cmdClick(2); }); };
            }
        } else if (window == QLatin1String("sale invoice update") || window == QLatin1String("sale invoice delete")) {
            QString key;
            sales::allsales *w = invoiceShown(&key);
            if (!w)
                return s;
            s.typed = [w] {
                QStringList cells{w->Combo1(0)->currentText(), w->Combo1(1)->currentText()};
                for (int c = 0; c < sales::ColCount; ++c)
                    cells << w->msfl()->textMatrix(1, c);
                return cells;
            };
            s.document = [key] { return QStringLiteral("Sale Invoice No. ") + key; };
            s.form = QStringLiteral("allsales");
            if (window.endsWith(QLatin1String("update"))) {
                const sales::InvoiceLine l = saletest::line("P1", "PARACETAMOL", "b1,7", 12, 2);
                for (int c = 1; c < sales::ColCount; ++c)
                    w->msfl()->setTextMatrix(1, c, l.text(c));
                s.save = [w] { w->cmdClick(4); };
                s.what = QStringLiteral("update");
                s.table = QStringLiteral("salemain");
                s.mine = QStringLiteral("select count(*) from salegrid where sinvno = '%1' and qty = 2").arg(key);
                s.after = [] {
                    return QStringList{QStringLiteral("RECORD HAS BEEN UPDATED"),
                                       QStringLiteral("Do you want to send the Invoice to the Printer?")};
                };
                s.wentOn = [] { return !ui::forms().isLoaded(QStringLiteral("allsales")); };
            } else {
                s.save = answeredYes([w] { w->cmdClick(2); });
                s.what = QStringLiteral("delete");
                s.asked = QStringList{QStringLiteral("Do you want to Delete the Sales Invoice %1 ").arg(key)};
                s.table = QStringLiteral("deldet");
                s.mine = QStringLiteral("select count(*) from deldet where transtype = 'SAL' and transid = '%1'").arg(key);
                s.after = [] { return QStringList(); };
                s.wentOn = [this, w] { return deletedHere([w] { w->cmdClick(2); }); };
            }
        } else if (window == QLatin1String("medicine order")) {
            auto *w = ui::forms().formAs<stock::frmMedicineOrder>(QStringLiteral("frmMedicineOrder"));
            if (!w)
                return s;
            // Not shown: the focus in the number box would start a new order.
            w->cmbOrderNo()->setEditText(QStringLiteral("LOST-1"));
            w->medt()->setText(QStringLiteral("14/03/2026"));
            w->cmbSuppliers()->setEditText(QStringLiteral("XYZ DRUGS"));
            w->msfl()->setTextMatrix(1, 1, QStringLiteral("PARACETAMOL"));
            w->msfl()->setTextMatrix(1, 2, QStringLiteral("STRIP"));
            w->msfl()->setTextMatrix(1, 3, QStringLiteral("10"));
            s.typed = [w] {
                return QStringList{w->cmbOrderNo()->currentText(), w->medt()->displayText(),
                                   w->msfl()->textMatrix(1, 1), w->msfl()->textMatrix(1, 3)};
            };
            s.save = [w] { w->cmdClick(0); };
            s.table = QStringLiteral("tblMedicineOrder");
            s.mine = QStringLiteral("select count(*) from tblMedicineOrder where fldOrderNo = 'LOST-1'");
            s.document = [] { return QStringLiteral("Medicine Order No. LOST-1"); };
            s.after = [] { return QStringList{QStringLiteral("Do you want to Print the Order?")}; };
            s.wentOn = [] { return true; };
        } else if (window == QLatin1String("password change")) {
            auto *w = ui::forms().formAs<shell::frmChangePassword>(QStringLiteral("frmChangePassword"));
            if (!w)
                return s;
            w->show();
            w->txtOldPassword->setText(QStringLiteral("secret"));
            w->txtNewPassword->setText(QStringLiteral("fresh"));
            w->txtConfirmNewPassword->setText(QStringLiteral("fresh"));
            s.typed = [w] {
                return QStringList{w->txtOldPassword->text(), w->txtNewPassword->text(), w->txtConfirmNewPassword->text()};
            };
            s.save = [w] { w->cmdClick(0); };
            s.form = QStringLiteral("frmChangePassword");
            s.table = QStringLiteral("tblUserAccess");
            s.mine = QStringLiteral("select count(*) from tblUserAccess where fldUserName = 'anna' and fldOldPassword "
                                    "is not null");
            s.document = [] { return QStringLiteral("the password change for anna"); };
            s.after = [] { return QStringList{QStringLiteral("Password changed for anna")}; };
            s.wentOn = [w] {
                return w->txtOldPassword->text().isEmpty() && shell::PasswordChange::isOldPasswordValid("anna", "fresh");
            };
        }
        return s;
    }

private Q_SLOTS:
    // A saving window whose save's outcome the server did not tell keeps
    // what was typed; its next SAVE asks the server first: stored after
    // all, the window says so and goes on as after its own save, storing
    // nothing more; undone, it saves once. Another document's save goes
    // through meanwhile.
    void windowAsksWhatBecameOfItsLostSave_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("committed");
        for (const char *window : {"purchase bill", "sale invoice", "bank deposit", "customer master",
                                   "purchase bill update", "purchase bill delete", "sale invoice update",
                                   "sale invoice delete", "medicine order", "password change", "customer delete",
                                   "sales return delete", "purchase return delete", "user set-up",
                                   "sale quick add"}) {
            QTest::addRow("%s, stored", window) << QString::fromLatin1(window) << true;
            QTest::addRow("%s, undone", window) << QString::fromLatin1(window) << false;
        }
    }
    void windowAsksWhatBecameOfItsLostSave()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, window);
        QFETCH(bool, committed);
        ui::forms().registerForm(QStringLiteral("payments"), [] { return nullptr; });
        session::userName() = QStringLiteral("anna");
        const SavingWindow w = typedInto(window);
        QVERIFY(w.save);
        const QStringList before = w.typed();
        QString stillUntold;
        const QStringList told = untoldSave(
            w.table, committed,
            [&] {
                m_msgs->clear();
                w.save();
                return m_msgs->texts();
            },
            [&] {
                // SAVE while the server is still down: told so, nothing saved.
                m_msgs->clear();
                w.save();
                stillUntold = m_msgs->lastText();
            });
        QCOMPARE(told.size(), w.asked.size() + 1);
        QCOMPARE(told.mid(0, w.asked.size()), w.asked);
        QVERIFY2(toldUntold(told.last()), qPrintable(told.last()));
        // A window that reads before it asks (the quick add looks the name
        // up first) finds the server not answering.
        QVERIFY2(stillUntold.contains(
                     w.readsFirst ? QStringLiteral("this machine's database server (socket folder %1, port 5432) does "
                                                   "not answer. Please check that the server is running")
                                                .arg(m_server.folder)
                                  : QStringLiteral("this machine's database server (socket folder %1, port 5432) has "
                                                   "not told yet whether the save whose answer was lost with the "
                                                   "connection was stored: it does not answer. Nothing more was "
                                                   "saved, and what was typed is kept.")
                                        .arg(m_server.folder)),
                 qPrintable(stillUntold));
        QCOMPARE(w.typed(), before);
        QCOMPARE(valueRead(w.mine), committed ? QStringLiteral("1") : QStringLiteral("0"));
        // SAVE again: asked first.
        m_msgs->clear();
        m_msgs->setDefaultYesNo(ui::Answer::No); // no printing, no receipt
        w.save();
        QCOMPARE(valueRead(w.mine), QStringLiteral("1"));
        const QString server = QStringLiteral("the database %1 on this machine's database server (socket folder %2, "
                                              "port 5432)")
                                   .arg(db::conn().databaseName(), m_server.folder);
        const QString afterAll =
            w.what == QLatin1String("update")
                ? QStringLiteral("The %1 was updated after all: the answer of its update was lost with the connection "
                                 "to %2, and the server has the update. Nothing more was changed.")
                : w.what == QLatin1String("delete")
                      ? QStringLiteral("The %1 was deleted after all: the answer of its delete was lost with the "
                                       "connection to %2, and the server has deleted it. Nothing more was deleted.")
                      : QStringLiteral("The save of %1, whose answer was lost with the connection to %2, was stored "
                                       "after all: the server has it. Nothing more was saved.");
        const QStringList expected =
            committed ? QStringList{afterAll.arg(w.document(), server)} + w.after() : w.asked + w.after();
        QCOMPARE(m_msgs->texts(), expected);
        for (const QString &never : {doccore::changedElsewhereText(), QStringLiteral("Sale invoice does not exist"),
                                     QStringLiteral("Order No. already exists. Please verify"),
                                     QStringLiteral("Invalid Old Password. Please verify")})
            QVERIFY2(!(told + m_msgs->texts()).contains(never) && stillUntold != never, qPrintable(never));
        QVERIFY(w.wentOn());
        QCOMPARE(act(window == QLatin1String("sale invoice") ? QStringLiteral("purchase bill") : QStringLiteral("sale")),
                 QStringLiteral("Saved"));
    }

    // A window closed while the outcome of its write is not told says so,
    // naming the document and what to look at before typing it again; the
    // next window of its kind, opened once the server answers, tells what
    // became of it, once.
    void windowClosedWhileUntoldTellsTheNextOfItsKind_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("committed");
        for (const char *window : {"purchase bill update", "sale invoice delete", "customer master", "password change"}) {
            QTest::addRow("%s, stored", window) << QString::fromLatin1(window) << true;
            QTest::addRow("%s, undone", window) << QString::fromLatin1(window) << false;
        }
        QTest::addRow("bank deposit, stored") << QStringLiteral("bank deposit") << true;
    }
    void windowClosedWhileUntoldTellsTheNextOfItsKind()
    {
        if (!onServer())
            QSKIP("a server's session");
        QFETCH(QString, window);
        QFETCH(bool, committed);
        ui::forms().registerForm(QStringLiteral("payments"), [] { return nullptr; });
        session::userName() = QStringLiteral("anna");
        const SavingWindow w = typedInto(window);
        QVERIFY(w.save);
        const QString caption = ui::forms().loaded(w.form)->windowTitle();
        QStringList atClose;
        const QStringList told = untoldSave(
            w.table, committed,
            [&] {
                m_msgs->clear();
                w.save();
                return m_msgs->texts();
            },
            [&] {
                m_msgs->clear();
                ui::forms().unload(w.form);
                atClose = m_msgs->texts();
            });
        QVERIFY2(toldUntold(told.last()), qPrintable(told.last()));
        QVERIFY(!ui::forms().isLoaded(w.form));
        const QString document = w.document();
        const QString act = w.what == QLatin1String("save") ? QStringLiteral("save") : w.what;
        const QString again = w.what == QLatin1String("update")   ? QStringLiteral("change it again")
                              : w.what == QLatin1String("delete") ? QStringLiteral("delete it again")
                                                                  : QStringLiteral("type it again");
        const QString lookAt = window == QLatin1String("password change")
                                   ? QStringLiteral("whether the log-in takes the new password")
                                   : document;
        const QString server = QStringLiteral("the database %1 on this machine's database server (socket folder %2, "
                                              "port 5432)")
                                   .arg(db::conn().databaseName(), m_server.folder);
        QCOMPARE(atClose, QStringList{QStringLiteral("T%1 has not told yet whether the %2 of %3, whose answer was lost "
                                                     "with the connection, was stored. Please look at %4 before you %5. "
                                                     "The next %6 window tells what became of it once the server tells "
                                                     "it.")
                                          .arg(server.mid(1), act, document, lookAt, again, caption)});
        QCOMPARE(valueRead(w.mine), committed ? QStringLiteral("1") : QStringLiteral("0"));
        // The next window of the kind, the server answering again.
        m_msgs->clear();
        QVERIFY(ui::forms().form(w.form));
        QString outcome;
        if (committed)
            outcome = w.what == QLatin1String("update")
                          ? QStringLiteral("The %1 was updated after all: the answer of its update was lost with the "
                                           "connection to %2, and the server has the update. Nothing more was changed.")
                          : w.what == QLatin1String("delete")
                                ? QStringLiteral("The %1 was deleted after all: the answer of its delete was lost with "
                                                 "the connection to %2, and the server has deleted it. Nothing more "
                                                 "was deleted.")
                                : QStringLiteral("The save of %1, whose answer was lost with the connection to %2, was "
                                                 "stored after all: the server has it. Nothing more was saved.");
        else
            outcome = w.what == QLatin1String("update")
                          ? QStringLiteral("The update of %1, whose answer was lost with the connection to %2, was not "
                                           "stored: the server undid it, and the %1 is stored as it was before. "
                                           "Please change it again.")
                          : w.what == QLatin1String("delete")
                                ? QStringLiteral("The delete of %1, whose answer was lost with the connection to %2, "
                                                 "was not done: the server undid it, and the %1 is still stored.")
                                : QStringLiteral("The save of %1, whose answer was lost with the connection to %2, was "
                                                 "not stored: the server undid it. Please type it again.");
        QCOMPARE(m_msgs->texts(), QStringList{outcome.arg(document, server)});
        // Told once.
        m_msgs->clear();
        ui::forms().unload(w.form);
        QVERIFY(ui::forms().form(w.form));
        QCOMPARE(m_msgs->texts(), QStringList());
        QCOMPARE(valueRead(w.mine), committed ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // While the server does not answer, every action says so, naming the
    // server and what to do, never libpq's words; once it answers again
    // the next action works, without starting the program again.
    void serverNotAnsweringIsNamedUntilItAnswers()
    {
        if (!onServer())
            QSKIP("a server");
        QVERIFY(m_server.stop());
        for (const QString &kind : {QStringLiteral("reading"), QStringLiteral("sale"), QStringLiteral("reading")}) {
            const QString told = act(kind);
            QVERIFY2(told.contains(QStringLiteral("this machine's database server (socket folder %1, port 5432) does not "
                                                  "answer. Please check that the server is running")
                                       .arg(m_server.folder)),
                     qPrintable(told));
            for (const char *raw : {"FATAL", "could not connect", "closed the connection", "connection is closed",
                                    "No such file"})
                QVERIFY2(!told.contains(QLatin1String(raw)), qPrintable(told));
        }
        QVERIFY(m_server.restart());
        QCOMPARE(act(QStringLiteral("sale")), QStringLiteral("Saved"));
        QCOMPARE(act(QStringLiteral("reading")), QStringLiteral("Read 1"));
    }

    // Each kind of error of each engine, told in the program's words: what
    // happened, the server, database or object, and what to do; never the
    // engine's bare message.
    void errorsToldInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("file held by another workstation") << "file held" << QStringList{"Busy! Try again"};
        QTest::newRow("read-only database at the start")
            << "read-only at the start"
            << QStringList{"accepts no changes: it is read-only (cannot execute",
                           "ALTER DATABASE %db SET default_transaction_read_only = off;", "%server"};
        QTest::newRow("read-only transaction at a save")
            << "read-only at a save"
            << QStringList{"accepts no changes: it is read-only (cannot execute UPDATE in a read-only transaction)",
                           "Nothing was changed", "%server"};
        QTest::newRow("statement timeout waiting for a row") << "statement timeout" << QStringList{"Busy! Try again"};
        // A time limit on the role's statements, set before the program
        // starts: told at the opening or at the first statement that runs
        // longer, with where it is set and what takes it off.
        const QString limited = QStringLiteral("%server stopped the program's statement at its time limit on "
                                               "statements (canceling statement due to statement timeout): nothing "
                                               "of it was done. The server stops every statement of the program's "
                                               "role %role after 300ms (statement_timeout = '300ms', set by ");
        QTest::newRow("the role's time limit in the database")
            << "time limit: ALTER ROLE %role IN DATABASE %db"
            << QStringList{limited, "take the limit off (ALTER ROLE %role IN DATABASE %db RESET statement_timeout;), or "
                                    "make it longer"};
        QTest::newRow("the role's time limit")
            << "time limit: ALTER ROLE %role"
            << QStringList{limited, "take the limit off (ALTER ROLE %role RESET statement_timeout;), or make it longer"};
        QTest::newRow("the database's time limit")
            << "time limit: ALTER DATABASE %db"
            << QStringList{limited, "take the limit off (ALTER DATABASE %db RESET statement_timeout;), or make it longer"};
        // A database dropped while the program has it open: its books come
        // back from the last Backup, named where this run made it.
        const QString dropped = QStringLiteral("%server is no longer there (database \"%db\" does not exist): it was "
                                               "dropped or renamed on the server while the program had it open. If it "
                                               "was dropped, the books went with it: please have the server's "
                                               "administrator make it for the program's role (createdb --owner=ROLE "
                                               "NAME) and make its tables with pharmadb-create, then put the books back "
                                               "into it from the last Backup with Tools > Restore: ");
        QTest::newRow("the database dropped after a Backup")
            << "dropped after a Backup"
            << QStringList{dropped + "the last Backup this workstation made of it is %file, made on "};
        QTest::newRow("the database dropped, no Backup made in this run")
            << "dropped"
            << QStringList{dropped + "the program keeps no record of Backups made before it was started, so it cannot "
                                     "name the last one: it is the file backpharma.pgdump in the Folder chosen at "
                                     "Tools > Backup."};
        QTest::newRow("too few connections for a restore")
            << "connection limit"
            << QStringList{"A Restore needs up to three connections of the program's role at once",
                           "lets the program's role %role open no more (too many connections for role \"%role\")",
                           "ALTER ROLE %role CONNECTION LIMIT n;", "Nothing was changed."};
        QTest::newRow("a Backup whose pg_dump may not read a table")
            << "backup right"
            << QStringList{"does not let the program's role read the table supplier, which the Backup copies",
                           "section 7", "The Backup was not made (%file)."};
        // A Backup whose pg_dump fails, by each kind: what happened, the
        // server and the Backup file, and what to do. pg_dump waits for
        // a table that another session holds when its session is ended,
        // the server stopped or pg_dump killed.
        const QStringList connectionLost{"The connection to the %server was lost while the Backup was made",
                                         "Please check that the server is running and answers, then run the Backup "
                                         "again.",
                                         "The Backup was not made (%file)."};
        const QStringList roleLimit{"%server lets the program's role open no more connections, and the Backup needs "
                                    "one more besides the workstations'",
                                    "raise the role's connection limit (ALTER ROLE %role CONNECTION LIMIT n;), then "
                                    "run the Backup again.",
                                    "The Backup was not made (%file)."};
        QTest::newRow("a Backup whose pg_dump may open no connection") << "backup: limit ROLE 2" << roleLimit;
        QTest::newRow("a Backup whose check may open no connection") << "backup: limit ROLE 1" << roleLimit;
        QTest::newRow("a Backup whose pg_dump may open no connection to the database")
            << "backup: limit DATABASE 2"
            << QStringList{"%server lets the program's role open no more connections, and the Backup needs one more "
                           "besides the workstations'",
                           "raise the database's connection limit (ALTER DATABASE %db CONNECTION LIMIT n;), then run "
                           "the Backup again.",
                           "The Backup was not made (%file)."};
        QTest::newRow("a Backup into a full Folder")
            << "backup: disk full"
            << QStringList{"There is not enough free space in the Folder %folder for the Backup of the %server "
                           "(more than ",
                           "Please make room on its disk, or choose another Folder, then run the Backup again."};
        QTest::newRow("a Backup whose pg_dump's session is ended") << "backup: session ended" << connectionLost;
        QTest::newRow("a Backup whose server stops") << "backup: server stopped" << connectionLost;
        QTest::newRow("a Backup whose pg_dump is killed")
            << "backup: pg_dump killed"
            << QStringList{"pg_dump, which makes the Backup of the %server, was stopped on this machine before it "
                           "ended (signal 9). Please run the Backup again.",
                           "The Backup was not made (%file)."};
        // A restore whose session is ended while it loads the rows, or
        // builds the indexes: the server undid it.
        const QStringList restoreUndone{"The connection to the %server was lost during the restore: the server undid "
                                        "it, and the database has been left as it was. Please check that the server "
                                        "answers, and then restore the Backup again."};
        QTest::newRow("a restore ended in its rows") << "restore: query ILIKE 'COPY %'" << restoreUndone;
        QTest::newRow("a restore ended in its indexes") << "restore: query ILIKE 'CREATE %INDEX %'" << restoreUndone;
        QTest::newRow("TEMPORARY taken away")
            << "no temporary"
            << QStringList{"does not give the program's role %role the right TEMPORARY on the database %db",
                           "(GRANT TEMPORARY ON DATABASE %db TO %role;)", "section 7"};
        QTest::newRow("pharma_round given to another owner")
            << "function owner"
            << QStringList{"The server lets only the owner of the function pharma_round change it, and the "
                           "program's role %role does not own it",
                           "give it back to the program's role (ALTER FUNCTION pharma_round(double precision) OWNER "
                           "TO %role;)"};
    }
    void errorsToldInTheProgramsWords()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, told);
        if (kind.startsWith(QLatin1String("file")) == onServer())
            QSKIP("a kind of the other engine");
        if (kind == QLatin1String("file held")) {
            // The busy wait, shortened: the program waits 5 seconds.
            db::exec(QStringLiteral("PRAGMA busy_timeout = 150"));
            QSqlDatabase other = db::openConnection(QStringLiteral("other-workstation"), m_db->path());
            const auto closed = qScopeGuard([&] {
                other.close();
                other = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
            });
            QSqlQuery hold(other);
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            const QString said =
                describedError([] { db::exec(QStringLiteral("UPDATE supplier SET opbal = 2 WHERE supname = 'XYZ DRUGS'")); });
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            QCOMPARE(said, told.join(QString()));
            return;
        }
        const QString name = QStringLiteral("clerk_%1").arg(QTest::currentDataTag() ? qHash(QString::fromLatin1(QTest::currentDataTag())) % 100000 : 0);
        const QString setting = fixture::clerksDatabase(m_db->path(), name);
        const auto dropped = qScopeGuard([&] { closeAndDrop(name); });
        const QString superuser = db::withDatabaseName(m_server.setting, name);
        const QString role = name + QStringLiteral("_role");
        QTemporaryDir backups;
        QString folder = backups.path(); // the Backup's
        std::unique_ptr<fixture::SmallDisk> disk; // the Backup's, when it is a full one
        QString said;
        if (kind == QLatin1String("read-only at the start")) {
            fixture::runStatements(superuser, {QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(name)});
            said = describedError([&] { db::openMainConnection(setting); });
        } else if (kind == QLatin1String("no temporary")) {
            fixture::runStatements(superuser, {QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC, %2").arg(name, role)});
            said = describedError([&] { db::openMainConnection(setting); });
        } else if (kind == QLatin1String("connection limit")) {
            // A backup is made; then the role may have the workstation's
            // own connection and one more, and a restore cannot open what
            // it needs.
            db::openMainConnection(setting);
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('KEPT')"));
            QCOMPARE(describedError([&] { masters::DatabaseCopy::backup(backups.path()); }), QStringLiteral("no error"));
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('AFTER')"));
            fixture::runStatements(superuser, {QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT 2").arg(role)});
            said = describedError([&] { masters::DatabaseCopy::restore(backups.path()); });
            QCOMPARE(valueRead(QStringLiteral("select string_agg(supname, ',' order by supname) from supplier")),
                     QStringLiteral("AFTER,KEPT"));
        } else if (kind == QLatin1String("backup right")) {
            db::openMainConnection(setting);
            fixture::runStatements(superuser, {QStringLiteral("REVOKE ALL ON supplier FROM PUBLIC, %1").arg(role)});
            said = describedError([&] { masters::DatabaseCopy::backup(backups.path()); });
        } else if (kind.startsWith(QLatin1String("backup: "))) {
            if (kind.endsWith(QLatin1String("disk full"))) {
                folder += QStringLiteral("/small");
                disk = std::make_unique<fixture::SmallDisk>(folder, QStringLiteral("1m"));
                if (!disk->isMounted())
                    QSKIP(disk->whyNot());
            }
            db::openMainConnection(setting);
            failBackup(kind.mid(8), superuser, role, folder, &said);
            if (QTest::currentTestFailed())
                return;
        } else if (kind.startsWith(QLatin1String("restore: "))) {
            db::openMainConnection(setting);
            endRestore(kind.mid(9), backups.path(), &said);
            if (QTest::currentTestFailed())
                return;
        } else if (kind.startsWith(QLatin1String("time limit: "))) {
            const QString setBy = kind.mid(12).replace(QLatin1String("%role"), role).replace(QLatin1String("%db"), name);
            // A limit the opening's statements stay well within: at 1 ms,
            // on a loaded machine, the server once told the limit as a
            // cancel at a user's request ("canceling statement due to user
            // request"), the limit having come at the edge of a statement.
            fixture::runStatements(superuser, {setBy + QStringLiteral(" SET statement_timeout = '300ms'")});
            said = describedError([&] {
                db::openMainConnection(setting);
                db::exec(QStringLiteral("SELECT pg_sleep(5)"));
            });
        } else if (kind.startsWith(QLatin1String("dropped"))) {
            db::openMainConnection(setting);
            if (kind.endsWith(QLatin1String("Backup")))
                QCOMPARE(describedError([&] { masters::DatabaseCopy::backup(backups.path()); }), QStringLiteral("no error"));
            fixture::runStatements(db::withDatabaseName(superuser, QStringLiteral("postgres")),
                                   {QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name)});
            // The session ended under the first statement; the next opens
            // it again.
            describedError([] { db::exec(QStringLiteral("SELECT count(*) FROM supplier")); });
            said = describedError([] { db::exec(QStringLiteral("SELECT count(*) FROM supplier")); });
        } else if (kind == QLatin1String("function owner")) {
            db::openMainConnection(setting);
            fixture::runStatements(superuser, {QStringLiteral("ALTER FUNCTION pharma_round(double precision) OWNER TO CURRENT_USER")});
            said = describedError([] {
                QSqlQuery q(db::conn());
                if (!q.exec(db::postgresSupportStatements().at(1)))
                    throw db::DbError(q.lastError(), db::conn());
            });
        } else {
            db::openMainConnection(setting);
            db::exec(QStringLiteral("INSERT INTO supplier (supname) VALUES ('HELD')"));
            QSqlDatabase other = db::openConnection(QStringLiteral("other-workstation"), setting);
            const auto closed = qScopeGuard([&] {
                other.close();
                other = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
            });
            QSqlQuery hold(other);
            if (kind == QLatin1String("statement timeout")) {
                // Another workstation holds the row the save changes.
                QVERIFY(hold.exec(QStringLiteral("BEGIN")));
                QVERIFY(hold.exec(QStringLiteral("UPDATE supplier SET opbal = 1 WHERE supname = 'HELD'")));
                db::exec(QStringLiteral("SET statement_timeout = '300ms'"));
            } else {
                db::exec(QStringLiteral("SET default_transaction_read_only = on"));
            }
            said = describedError([] { db::exec(QStringLiteral("UPDATE supplier SET opbal = 2 WHERE supname = 'HELD'")); });
            if (kind == QLatin1String("statement timeout"))
                QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            // Tried again once the server accepts changes (this session's
            // setting gone with it), the change goes through.
            QCOMPARE(describedError([] { db::exec(QStringLiteral("UPDATE supplier SET opbal = 2 WHERE supname = 'HELD'")); }),
                     QStringLiteral("no error"));
        }
        for (QString part : told) {
            part.replace(QLatin1String("%db"), name).replace(QLatin1String("%role"), role);
            part.replace(QLatin1String("%folder"), folder)
                .replace(QLatin1String("%file"), folder + QStringLiteral("/backpharma.pgdump"));
            part.replace(QLatin1String("%server"),
                         QStringLiteral("database %1 on this machine's database server (socket folder %2, port 5432)")
                             .arg(name, m_server.folder));
            QVERIFY2(said.contains(part), qPrintable(said + QLatin1String("\n-- lacks: ") + part));
        }
        for (const char *raw : {"ERROR:", "FATAL:", "CONTEXT:", "pg_dump:", "pg_restore:", "server closed the",
                                "This probably means", "could not connect", "connection to server",
                                "terminating connection", "No space left"})
            QVERIFY2(!said.contains(QLatin1String(raw)), qPrintable(said));
        // A failed Backup leaves nothing in its Folder.
        if (kind.startsWith(QLatin1String("backup")))
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A window whose list cannot be read as it opens (a right the server
    // does not give, a file another workstation holds) tells it once.
    void suppliersWindowTellsAFailedReadingOnce()
    {
        std::unique_ptr<fixture::TempDatabase> keep;
        QString name;
        QSqlDatabase other;
        const auto released = qScopeGuard([&] {
            if (other.isValid()) {
                QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
                other.close();
                other = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
            }
            if (!name.isEmpty())
                closeAndDrop(name);
        });
        QString expectedStart;
        if (onServer()) {
            name = QStringLiteral("clerk_once");
            const QString setting = fixture::clerksDatabase(m_db->path(), name);
            db::openMainConnection(setting);
            fixture::runStatements(db::withDatabaseName(m_server.setting, name),
                                   {QStringLiteral("REVOKE ALL ON supplier FROM %1_role").arg(name)});
            expectedStart = QStringLiteral("The server does not give the program's role %1_role the rights SELECT").arg(name);
        } else {
            // The busy wait, shortened: the program waits 5 seconds.
            db::exec(QStringLiteral("PRAGMA busy_timeout = 150"));
            other = db::openConnection(QStringLiteral("other-workstation"), m_db->path());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            expectedStart = QStringLiteral("Busy! Try again");
        }
        m_msgs->clear();
        auto *w = ui::forms().formAs<masters::supplier>(QStringLiteral("supplier"));
        QVERIFY(w);
        ui::forms().show(w, ui::ShowMode::Free);
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCoreApplication::processEvents();
        QCOMPARE(m_msgs->shown.size(), 1);
        QVERIFY2(m_msgs->lastText().startsWith(expectedStart), qPrintable(m_msgs->lastText()));
        // REFRESH reads the names again, and tells again.
        w->cmdClick(masters::MasterRecordForm::Refresh);
        QCOMPARE(m_msgs->shown.size(), 2);
    }
};

QTEST_MAIN(TstLostConnection)
#include "tst_lostconnection.moc"
