// The README's layout for several accounts of one machine, run as its users
// run it: the machine's own PostgreSQL server (Debian's, a cluster of this
// run's own made with pg_createcluster, listening on its Unix socket alone),
// the program reaching it through that socket (host= the socket's folder in
// pharmacy.ini), and peer authentication mapped to the program's role
// (a local line with map= in pg_hba.conf, a line per account in
// pg_ident.conf), so that no account has or types a password. The role and
// the database are made as the README makes them, pharmadb-create runs once,
// two accounts save a bill at the same moment, each backs up and restores,
// and the check of the books finds them in agreement. An account that the
// map does not name is refused by the server. The cluster and the accounts
// are removed after the case, whatever its outcome. Needs root and Debian's
// postgresql package (postgresql-common's pg_createcluster).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"
#include "fixture/accounts.h"
#include "fixture/accountsteps.h"

#ifndef PHARMADB_CREATE_PATH
#define PHARMADB_CREATE_PATH ""
#endif
#ifndef PHARMA_CHECKBOOKS_PATH
#define PHARMA_CHECKBOOKS_PATH ""
#endif

namespace {

// ---------------------------------------------------------------- the steps

// This suite's program run with --local-step: the accounts' steps (see
// fixture/accountsteps.h), save waiting for a line on its input so that
// the accounts save at the same moment, and
//   prepare         the program's start, then the supplier and the medicine of the bills
int localStep(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fixture::AccountSteps steps;
    steps.supplier = QStringLiteral("LOCAL SUPPLIER");
    steps.readyFirst = true;
    steps.ownVerbs.insert(QStringLiteral("prepare"),
                          [&steps](const QStringList &) { fixture::addWhatTheBillNames(steps.supplier); });
    return fixture::accountStep(app.arguments().mid(2), steps);
}

// ---------------------------------------------------------------- the server

using fixture::MachineAccounts;
using fixture::said;
using fixture::setNode;
using Run = fixture::ProgramRun;

// Runs a command as root, to its end.
Run runAsRoot(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return fixture::finishRun(p, {}, 120000);
}

// A cluster of Debian's PostgreSQL of this run's own, listening on a Unix
// socket in a folder of its own alone; dropped (stopped first) when the
// object goes.
class OwnCluster {
public:
    OwnCluster(const QString &name, const QString &socketFolder) : m_name(name), m_socket(socketFolder)
    {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &v : versions)
            if (QFileInfo(QStringLiteral("/usr/lib/postgresql/%1/bin/postgres").arg(v)).isExecutable())
                m_version = v;
    }
    ~OwnCluster()
    {
        if (m_made)
            runAsRoot(QStringLiteral("pg_dropcluster"), {QStringLiteral("--stop"), m_version, m_name});
    }
    OwnCluster(const OwnCluster &) = delete;
    OwnCluster &operator=(const OwnCluster &) = delete;

    bool installed() const { return !m_version.isEmpty(); }
    QString configFile(const QString &name) const
    {
        return QStringLiteral("/etc/postgresql/%1/%2/%3").arg(m_version, m_name, name);
    }
    static constexpr int kPort = 5432;

    // Makes the cluster, not started; false with *why when it cannot.
    bool make(QString *why)
    {
        const Run r = runAsRoot(QStringLiteral("pg_createcluster"),
                                {QStringLiteral("--socketdir=") + m_socket, QStringLiteral("--port=%1").arg(kPort),
                                 QStringLiteral("--start-conf=manual"), QStringLiteral("-o"),
                                 QStringLiteral("listen_addresses="), m_version, m_name});
        m_made = r.exitCode == 0 || QFileInfo::exists(configFile(QStringLiteral("postgresql.conf")));
        *why = said(r);
        return r.exitCode == 0;
    }
    bool start(QString *why)
    {
        const Run r = runAsRoot(QStringLiteral("pg_ctlcluster"), {m_version, m_name, QStringLiteral("start")});
        *why = said(r);
        return r.exitCode == 0;
    }
    // Runs a client program as the server's administrator (postgres), on
    // this cluster's socket.
    Run asPostgres(const QStringList &command) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), m_socket);
        env.insert(QStringLiteral("PGPORT"), QString::number(kPort));
        return runAsRoot(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                               QStringLiteral("--")} + command, env);
    }

private:
    QString m_name, m_socket, m_version;
    bool m_made = false;
};

bool writeFile(const QString &path, const QByteArray &text, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TstLocalServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_programs;

    QString base(const QString &name) const { return QDir(m_base->path()).filePath(name); }
    QString program(const QString &name) const { return QDir(m_programs).filePath(name); }
    QString step() const { return program(QStringLiteral("pharma-local-step")); }
    Run stepAs(const QString &user, const QStringList &args)
    {
        return fixture::runAs(user, step(), QStringList{QStringLiteral("--local-step")} + args);
    }

private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to make the accounts and the server's cluster the layout is run by");
        if (QStandardPaths::findExecutable(QStringLiteral("pg_createcluster")).isEmpty())
            QSKIP("Debian's PostgreSQL (postgresql-common's pg_createcluster) is not installed");
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        m_base = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pharma-localserver-XXXXXX"));
        QVERIFY(m_base->isValid());
        QVERIFY(setNode(m_base->path(), 0755));
        m_programs = base(QStringLiteral("opt"));
        QVERIFY(fixture::installPrograms(m_programs, QStringLiteral("pharma-local-step"), QStringLiteral(PHARMADB_CREATE_PATH),
                                         QStringLiteral(PHARMA_CHECKBOOKS_PATH)));
    }
    void cleanup() { m_base.reset(); }

    void severalAccountsShareTheLocalServerWithoutAPassword()
    {
        MachineAccounts accounts(QStringLiteral("phs"));
        QString why;
        const QString first = accounts.addUser(QStringLiteral("a"), &why);
        QVERIFY2(!first.isEmpty(), qPrintable(why));
        const QString second = accounts.addUser(QStringLiteral("b"), &why);
        QVERIFY2(!second.isEmpty(), qPrintable(why));
        const QString stranger = accounts.addUser(QStringLiteral("c"), &why);
        QVERIFY2(!stranger.isEmpty(), qPrintable(why));

        // The server's socket folder, the postgres account's (as Debian's
        // /var/run/postgresql), which every account may pass through.
        const QString socket = base(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(socket));
        const struct passwd *pg = ::getpwnam("postgres");
        QVERIFY2(pg, "the account postgres is missing");
        QVERIFY(setNode(socket, 02775, pg->pw_uid, pg->pw_gid));
        OwnCluster cluster(accounts.name(QStringLiteral("pg")), socket);
        if (!cluster.installed())
            QSKIP("PostgreSQL's server programs are not installed");
        QVERIFY2(cluster.make(&why), qPrintable(why));

        // Peer authentication mapped to the program's role: the accounts
        // that the map names log in as the role pharmacy, with no password.
        QVERIFY(writeFile(cluster.configFile(QStringLiteral("pg_hba.conf")),
                          "local   all             postgres                                peer\n"
                          "local   pharmacy        pharmacy                                peer map=pharmacy\n",
                          0640));
        QVERIFY(writeFile(cluster.configFile(QStringLiteral("pg_ident.conf")),
                          "pharmacy        " + first.toUtf8() + "        pharmacy\n"
                          "pharmacy        " + second.toUtf8() + "        pharmacy\n",
                          0640));
        QVERIFY2(cluster.start(&why), qPrintable(why));
        Run r = cluster.asPostgres({QStringLiteral("createuser"), QStringLiteral("pharmacy")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = cluster.asPostgres({QStringLiteral("createdb"), QStringLiteral("--owner=pharmacy"), QStringLiteral("pharmacy")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        // pharmacy.ini beside the programs: the socket's folder as host.
        QVERIFY(writeFile(program(QStringLiteral("pharmacy.ini")),
                          "engine=postgresql\nhost=" + QFile::encodeName(socket) + "\nport="
                              + QByteArray::number(OwnCluster::kPort) + "\ndatabase=pharmacy\nuser=pharmacy\n",
                          0644));
        r = fixture::runAs(first, program(QStringLiteral("pharmadb-create")), {}, "Local Pharmacy\nMain Road\nsecret\n");
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = stepAs(first, {QStringLiteral("prepare")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        // The two accounts save a bill each at the same moment.
        {
            QProcess saving[2];
            const QString users[2] = {first, second};
            const QString batches[2] = {QStringLiteral("A1"), QStringLiteral("B1")};
            for (int i = 0; i < 2; ++i) {
                fixture::startAs(saving[i], users[i], step(),
                                 {QStringLiteral("--local-step"), QStringLiteral("save"), batches[i]});
                QVERIFY(saving[i].waitForStarted(10000));
            }
            for (QProcess &p : saving) {
                QByteArray out;
                while (!out.contains("ready") && p.waitForReadyRead(60000))
                    out += p.readAllStandardOutput();
                QVERIFY2(out.contains("ready"), (out + p.readAllStandardError()).constData());
            }
            for (QProcess &p : saving)
                p.write("go\n");
            for (QProcess &p : saving) {
                QVERIFY(p.waitForFinished(60000));
                QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
            }
        }

        // Each backs up into a folder of its own and restores from it.
        for (const QString &user : {first, second}) {
            const QString folder = base(QStringLiteral("backups-") + user);
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(setNode(folder, 0700, MachineAccounts::uid(user), MachineAccounts::primaryGroup(user)));
            r = stepAs(user, {QStringLiteral("backup"), folder});
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("backpharma.pgdump"))).size() > 0);
            r = stepAs(user, {QStringLiteral("restore"), folder});
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        }
        r = stepAs(second, {QStringLiteral("bills")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), (QStringList{"A1", "B1"}));

        // The books agree, checked as one of the accounts.
        const QString setting = QStringLiteral("postgresql:host=%1 port=%2 dbname=pharmacy user=pharmacy")
                                    .arg(socket)
                                    .arg(OwnCluster::kPort);
        r = fixture::runAs(first, program(QStringLiteral("pharma-checkbooks")), {setting});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QVERIFY2(r.out.contains("disagreements 0"), r.out.constData());

        // An account that the map does not name is not let in.
        r = stepAs(stranger, {QStringLiteral("bills")});
        QCOMPARE(r.exitCode, 1);
        // It is told about the map, the fix, and not about a password.
        QVERIFY2(r.err.contains("Peer authentication failed for user \"pharmacy\"")
                     && r.err.contains("the account is not in the map") && r.err.contains("pg_ident.conf")
                     && !r.err.contains("password in") && !r.err.contains("pgpass"),
                 r.err.constData());
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--local-step") == 0)
        return localStep(argc, argv);
    QCoreApplication app(argc, argv);
    TstLocalServer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_localserver.moc"
