// The README's layouts on one machine, run as their users run them: with
// real accounts of the machine, each step a program of its own started as
// one of them. The accounts and groups are made for each case (useradd,
// groupadd, under names of this run's own) and removed after it, so the
// suite needs root (as CI runs it).
//
//  - Several accounts of one group: the programs and pharmacy.ini in a
//    folder that only root may write, the database in a folder of its own
//    that the group shares (mode 2770), named by DatabaseFolder=. One account
//    creates the database; the other saves a bill, is killed in the middle of
//    a write, backs up and restores; the first saves again.
//  - An account with a group of its own (useradd's default) that works under
//    umask 002, as a clone and build in its home leave the files: the
//    settings file 0664, the report files 0664, prntyp 0775, the folders
//    0775. They are used while the group is the account's alone, refused
//    once another account shares it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corebooks.h"
#include "data/db.h"
#include "data/programfile.h"
#include "fixture/outside.h"
#include "masters/databasecopy.h"

#ifndef PHARMADB_CREATE_PATH
#define PHARMADB_CREATE_PATH ""
#endif
#ifndef PHARMA_CHECKBOOKS_PATH
#define PHARMA_CHECKBOOKS_PATH ""
#endif

namespace {

// ---------------------------------------------------------------- the steps

// What one account does, as a program of its own started as that account
// (this suite's program, copied beside the layout's pharmacy.ini):
//   save BATCH      the program's start, then a purchase bill of one line of that batch
//   hold            the start of a write, which waits to be killed ("writing")
//   backup FOLDER   Tools > Backup into the folder
//   restore FOLDER  Tools > Restore from the folder
//   serve FOLDER    the program open until a line comes on its input, then
//                   backup FOLDER and restore FOLDER, each said as it ends
//   bills           the batches of the stored bills, and "held N": rows of the killed write
//   check FILE...   each program file checked as the program checks it: "ok" or the refusal
//   exchange FOLDER FIRST SECOND
//                   the two names of the folder exchanged over and over until killed
int layoutStep(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    const QString verb = args.value(0);
    const QString supplier = QStringLiteral("LAYOUT SUPPLIER");
    try {
        if (verb == QLatin1String("check")) {
            for (const QString &file : args.mid(1)) {
                const QString name = QFileInfo(file).fileName();
                const QString what = name == QLatin1String("prntyp")             ? QStringLiteral("print program")
                                     : name == QLatin1String("pharmacy.ini") ? QStringLiteral("settings file")
                                                                              : QStringLiteral("report file");
                const db::ProgramFile f(file, what);
                std::printf("%s\n", f.isOpen() ? "ok" : qPrintable(f.isMissing() ? QStringLiteral("missing") : f.refusal()));
            }
            return 0;
        }
        if (verb == QLatin1String("exchange")) {
            // Exchanges the names FIRST and SECOND of the folder, over and
            // over, until it is killed.
            const int folder = ::open(QFile::encodeName(args.value(1)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const QByteArray first = QFile::encodeName(args.value(2)), second = QFile::encodeName(args.value(3));
            std::printf("exchanging\n");
            std::fflush(stdout);
            for (;;)
                if (::renameat2(folder, first.constData(), folder, second.constData(), RENAME_EXCHANGE) != 0)
                    return 1;
        }
        // As the program starts.
        masters::DatabaseCopy::removeLeftovers();
        db::openMainConnection();
        if (verb == QLatin1String("save")) {
            if (db::scalar(QStringLiteral("select count(*) from supplier where supname = ?"), {supplier}).toInt() == 0)
                db::exec(QStringLiteral("insert into supplier (supname, opbal, recpts, paymts, \"return\") "
                                        "values (?, 0, 0, 0, 0)"),
                         {supplier});
            if (db::scalar(QStringLiteral("select count(*) from product where medcode = 'L1'")).toInt() == 0)
                db::exec(QStringLiteral("insert into product (medcode, medname, rlvl, reqty) values ('L1', ?, 0, 0)"),
                         {corebooks::nameOf(QStringLiteral("L1"))});
            purchase::Bill b = corebooks::bill(supplier, {corebooks::billLine(QStringLiteral("L1"), args.value(1), 5, 10)}, 50);
            const purchase::SaveResult r = purchase::saveNew(b);
            if (r.status != purchase::SaveResult::Saved) {
                std::fprintf(stderr, "not saved: %s%s\n", qPrintable(r.error), qPrintable(r.refusal.text));
                return 1;
            }
            std::printf("saved %lld\n", qlonglong(r.billno));
        } else if (verb == QLatin1String("hold")) {
            // Enough rows that SQLite writes pages into the file before the end.
            db::exec(QStringLiteral("PRAGMA cache_size=10"));
            db::exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (int i = 0; i < 400; ++i)
                db::exec(QStringLiteral("insert into supplier (supname, address) values (?, ?)"),
                         {QStringLiteral("HELD %1").arg(i), QString(300, QLatin1Char('x'))});
            std::printf("writing\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        } else if (verb == QLatin1String("serve")) {
            // The program open while another account works on the folder:
            // once told (a line on its input), Tools > Backup into the
            // folder, then Tools > Restore from it, each said on its own line.
            std::printf("open\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 2;
            for (const bool restore : {false, true}) {
                try {
                    if (restore)
                        masters::DatabaseCopy::restore(args.value(1));
                    else
                        masters::DatabaseCopy::backup(args.value(1));
                    std::printf("%s: done\n", restore ? "restore" : "backup");
                } catch (const db::DbError &e) {
                    std::printf("%s: %s\n", restore ? "restore" : "backup", qPrintable(e.description()));
                }
            }
        } else if (verb == QLatin1String("backup")) {
            masters::DatabaseCopy::backup(args.value(1));
        } else if (verb == QLatin1String("restore")) {
            if (masters::DatabaseCopy::restore(args.value(1)) != masters::DatabaseCopy::RestoreResult::Restored) {
                std::fprintf(stderr, "no backup\n");
                return 1;
            }
        } else if (verb == QLatin1String("bills")) {
            QSqlQuery q = db::exec(QStringLiteral("select batch from purgrid order by batch"));
            while (q.next())
                std::printf("%s\n", qPrintable(q.value(0).toString()));
            std::printf("held %d\n",
                        db::scalar(QStringLiteral("select count(*) from supplier where supname like 'HELD %'")).toInt());
        } else {
            std::fprintf(stderr, "no such step: %s\n", qPrintable(verb));
            return 2;
        }
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- accounts

// Runs one of the system's account tools, tried again while another
// program holds the lock of the account files.
bool accountTool(const QString &tool, const QStringList &args, QString *why = nullptr)
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        const QByteArray err = p.readAllStandardError();
        if (why)
            *why = tool + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(err);
        if (!err.contains("lock"))
            return false;
        QThread::msleep(250);
    }
    return false;
}

// The accounts and groups of one case, under names of this run's own;
// removed again, the accounts last made first.
class Accounts {
public:
    ~Accounts()
    {
        for (auto it = m_users.crbegin(); it != m_users.crend(); ++it)
            accountTool(QStringLiteral("userdel"), {*it});
        for (const QString &g : m_groups + m_users)
            if (::getgrnam(QFile::encodeName(g).constData()))
                accountTool(QStringLiteral("groupdel"), {g});
    }
    QString name(const QString &suffix) const { return QStringLiteral("phl%1%2").arg(::getpid()).arg(suffix); }

    // A group (empty when it could not be made; *why says why).
    QString addGroup(const QString &suffix, QString *why)
    {
        const QString n = name(suffix);
        m_groups << n;
        return accountTool(QStringLiteral("groupadd"), {n}, why) ? n : QString();
    }
    // An account with no home, no shell, made with useradd's options.
    QString addUser(const QString &suffix, const QStringList &options, QString *why)
    {
        const QString n = name(suffix);
        if (!accountTool(QStringLiteral("useradd"),
                         QStringList{QStringLiteral("-M"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin")}
                             + options + QStringList{n},
                         why))
            return {};
        m_users << n;
        return n;
    }

    static uid_t uid(const QString &user)
    {
        const struct passwd *pw = ::getpwnam(QFile::encodeName(user).constData());
        return pw ? pw->pw_uid : uid_t(-1);
    }
    static gid_t primaryGroup(const QString &user)
    {
        const struct passwd *pw = ::getpwnam(QFile::encodeName(user).constData());
        return pw ? pw->pw_gid : gid_t(-1);
    }
    static gid_t gid(const QString &group)
    {
        const struct group *gr = ::getgrnam(QFile::encodeName(group).constData());
        return gr ? gr->gr_gid : gid_t(-1);
    }

private:
    QStringList m_users, m_groups;
};

using Run = fixture::ProgramRun;

// Starts program as user (with the user's groups, under umask mask, in a
// plain environment); the caller waits for it.
void startAs(QProcess &p, const QString &user, const QString &program, const QStringList &args, mode_t mask)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/"));
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral("/"));
    p.setChildProcessModifier([mask] { ::umask(mask); });
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=%1").arg(Accounts::uid(user)),
                        QStringLiteral("--regid=%1").arg(Accounts::primaryGroup(user)), QStringLiteral("--init-groups"),
                        QStringLiteral("--"), program}
                + args);
}

Run runAs(const QString &user, const QString &program, const QStringList &args, const QByteArray &input = {},
          mode_t mask = 022)
{
    QProcess p;
    startAs(p, user, program, args, mask);
    return fixture::finishRun(p, input, 120000);
}

QString said(const Run &r) { return QString::fromLocal8Bit(r.out + r.err); }

struct Node {
    mode_t mode = 0;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};
Node nodeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

bool setNode(const QString &path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

bool copyProgram(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && setNode(to, 0755);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The README's layout for several accounts of one group: the group, two
// accounts of it, pharmacy.ini beside the programs naming the database's
// folder (mode 2770, root's, the group's), and the database the first
// account made there.
struct GroupLayout {
    QString group, first, second;
    gid_t shared = gid_t(-1);
    QString folder, database;
};

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

class TstLayouts : public QObject {
    Q_OBJECT

private:
    // The folder the layouts are made in: in /tmp (root's, sticky), where
    // every account can reach what it is given; the build's folder may be
    // in a home that other accounts cannot enter.
    std::unique_ptr<QTemporaryDir> m_base;
    // The programs, as an install puts them: root's, in a folder only root may write.
    QString m_programs;

    QString base(const QString &name) const { return QDir(m_base->path()).filePath(name); }

    // Makes the layout for the case (see GroupLayout); fails the case when
    // it cannot be made.
    void makeGroupLayout(Accounts &accounts, GroupLayout &l)
    {
        QString why;
        l.group = accounts.addGroup(QStringLiteral("g"), &why);
        QVERIFY2(!l.group.isEmpty(), qPrintable(why));
        l.first = accounts.addUser(QStringLiteral("a"), {QStringLiteral("-U"), QStringLiteral("-G"), l.group}, &why);
        QVERIFY2(!l.first.isEmpty(), qPrintable(why));
        l.second = accounts.addUser(QStringLiteral("b"), {QStringLiteral("-U"), QStringLiteral("-G"), l.group}, &why);
        QVERIFY2(!l.second.isEmpty(), qPrintable(why));
        l.shared = Accounts::gid(l.group);
        l.folder = base(QStringLiteral("srv"));
        QVERIFY(QDir().mkdir(l.folder));
        QVERIFY(setNode(l.folder, 02770, 0, l.shared));
        const QString ini = QDir(m_programs).filePath(QStringLiteral("pharmacy.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("DatabaseFolder=" + QFile::encodeName(l.folder) + "\n");
        }
        QVERIFY(setNode(ini, 0644));
        l.database = QDir(l.folder).filePath(QStringLiteral("pharmadb.db"));
        const Run created = runAs(l.first, QDir(m_programs).filePath(QStringLiteral("pharmadb-create")), {},
                                  "Layout Pharmacy\nMain Road\nsecret\n");
        QVERIFY2(created.exitCode == 0, qPrintable(said(created)));
    }

    // A folder of the account's own that only it may enter.
    QString privateFolder(const QString &name, const QString &user)
    {
        const QString folder = base(name);
        if (!QDir().mkdir(folder) || !setNode(folder, 0700, Accounts::uid(user), Accounts::primaryGroup(user)))
            return {};
        return folder;
    }
    QString step() const { return QDir(m_programs).filePath(QStringLiteral("pharma-layout-step")); }

    // The user's program killed in the middle of a write, once whileWriting
    // has looked at what it wrote so far.
    void killedInTheMiddleOfAWrite(const QString &user, const std::function<void()> &whileWriting)
    {
        QProcess held;
        startAs(held, user, step(), {QStringLiteral("--layout-step"), QStringLiteral("hold")}, 022);
        QVERIFY(held.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("writing") && held.waitForReadyRead(60000))
            out += held.readAllStandardOutput();
        QVERIFY2(out.contains("writing"), (out + held.readAllStandardError()).constData());
        whileWriting();
        // setpriv becomes the program (exec): the kill reaches it.
        QCOMPARE(::kill(pid_t(held.processId()), SIGKILL), 0);
        QVERIFY(held.waitForFinished(30000));
    }
    QString checkbooks() const { return QDir(m_programs).filePath(QStringLiteral("pharma-checkbooks")); }

private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to make the accounts the layouts are run by");
        if (!QFileInfo::exists(QStringLiteral(PHARMADB_CREATE_PATH)))
            QSKIP("pharmadb-create is not built");
        m_base = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pharma-layout-XXXXXX"));
        QVERIFY(m_base->isValid());
        QVERIFY(setNode(m_base->path(), 0755));
        m_programs = base(QStringLiteral("opt"));
        QVERIFY(QDir().mkdir(m_programs));
        QVERIFY(setNode(m_programs, 0755));
        QVERIFY(copyProgram(QCoreApplication::applicationFilePath(), step()));
        QVERIFY(copyProgram(QStringLiteral(PHARMADB_CREATE_PATH), QDir(m_programs).filePath(QStringLiteral("pharmadb-create"))));
        QVERIFY(copyProgram(QStringLiteral(PHARMA_CHECKBOOKS_PATH), checkbooks()));
    }
    void cleanup() { m_base.reset(); }

    // The README's layout for several accounts of one group on one machine.
    // Whoever made the database or put a restored one in place, it stays
    // readable and writable by the group (0660, the folder's group), and so
    // does the journal an account's write leaves: another account rolls it
    // back once that account's program is killed.
    void severalAccountsOfAGroupShareTheDatabase()
    {
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        const QString &first = l.first, &second = l.second, &folder = l.folder, &database = l.database;
        const gid_t shared = l.shared;
        // The second account's own folder for its backup.
        const QString backups = base(QStringLiteral("backups"));
        QVERIFY(QDir().mkdir(backups));
        QVERIFY(setNode(backups, 0700, Accounts::uid(second), Accounts::primaryGroup(second)));
        // Empty when the file is the owner's, mode 0660 with the shared group.
        const auto sharedFile = [&](const QString &file, const QString &owner) {
            const Node n = nodeOf(file);
            if (n.mode == 0660 && n.gid == shared && n.uid == Accounts::uid(owner))
                return QString();
            return QStringLiteral("%1: mode %2, owner %3, group %4").arg(file).arg(n.mode, 4, 8, QLatin1Char('0')).arg(n.uid).arg(n.gid);
        };

        QVERIFY2(sharedFile(database, first).isEmpty(), qPrintable(sharedFile(database, first)));

        Run r = runAs(second, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        // The second account's program killed in the middle of a write: its
        // journal is the group's too, and the first account's program rolls
        // it back.
        {
            const QString journal = database + QStringLiteral("-journal");
            killedInTheMiddleOfAWrite(second, [&] {
                QVERIFY2(sharedFile(journal, second).isEmpty(), qPrintable(sharedFile(journal, second)));
                QVERIFY(QFileInfo(journal).size() > 0);
            });
            if (QTest::currentTestFailed())
                return;
        }
        r = runAs(first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A0")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        r = runAs(second, step(), {QStringLiteral("--layout-step"), QStringLiteral("backup"), backups});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = runAs(second, step(), {QStringLiteral("--layout-step"), QStringLiteral("restore"), backups});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QVERIFY2(sharedFile(database, second).isEmpty(), qPrintable(sharedFile(database, second)));
        QCOMPARE(entries(folder), QStringList{"pharmadb.db"});

        r = runAs(first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A1")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = runAs(first, step(), {QStringLiteral("--layout-step"), QStringLiteral("bills")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"A0", "A1", "B1", "held 0"}));
        QVERIFY2(sharedFile(database, second).isEmpty(), qPrintable(sharedFile(database, second)));
        QCOMPARE(entries(folder), QStringList{"pharmadb.db"});
    }

    // Another account of the group puts a link in the place of the
    // database: while the first account's program runs, to that account's
    // private note; before its start, to its private copy of the database.
    // The program that runs keeps to the file it opened: its backup is that
    // file's, its restore is refused naming the link, and nothing outside
    // the database's folder changes. A program started meanwhile, and
    // pharma-checkbooks, refuse the link by name.
    void linkPutInThePlaceOfTheDatabase_data()
    {
        QTest::addColumn<bool>("whileRunning");
        QTest::newRow("while the first account's program runs") << true;
        QTest::newRow("before the first account's program starts") << false;
    }
    void linkPutInThePlaceOfTheDatabase()
    {
        QFETCH(bool, whileRunning);
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        Run r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A0")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        // The first account's own files: a note, and a copy of the database.
        const QString home = privateFolder(QStringLiteral("home-a"), l.first);
        QVERIFY(!home.isEmpty());
        const QString note = QDir(home).filePath(QStringLiteral("notes.txt"));
        const QString copy = QDir(home).filePath(QStringLiteral("mine.db"));
        {
            QFile f(note);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the first account's own note\n");
        }
        QVERIFY(QFile::copy(l.database, copy));
        for (const QString &f : {note, copy})
            QVERIFY(setNode(f, 0600, Accounts::uid(l.first), Accounts::primaryGroup(l.first)));
        const QString backups = privateFolder(QStringLiteral("backups-a"), l.first);
        QVERIFY(!backups.isEmpty());
        const QByteArray noteBefore = digestOf(note), copyBefore = digestOf(copy);
        const QString target = whileRunning ? note : copy;
        const auto plant = [&] {
            return runAs(l.second, QStringLiteral("/bin/sh"),
                         {QStringLiteral("-ec"), QStringLiteral("cd \"$1\"; mv pharmadb.db moved.db; ln -s \"$2\" pharmadb.db"),
                          QStringLiteral("sh"), l.folder, target});
        };
        const QString linkRefusal =
            QStringLiteral("The database %1 is a symbolic link (to %2), in the folder %3 that other accounts may write")
                .arg(l.database, target, l.folder);

        if (whileRunning) {
            QProcess serving;
            startAs(serving, l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("serve"), backups}, 022);
            QVERIFY(serving.waitForStarted(10000));
            QByteArray out;
            while (!out.contains("open") && serving.waitForReadyRead(60000))
                out += serving.readAllStandardOutput();
            QVERIFY2(out.contains("open"), (out + serving.readAllStandardError()).constData());
            r = plant();
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            serving.write("go\n");
            serving.closeWriteChannel();
            QVERIFY(serving.waitForFinished(120000));
            out += serving.readAllStandardOutput();
            const QStringList lines = QString::fromLocal8Bit(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.value(1), QStringLiteral("backup: done"));
            QVERIFY2(lines.value(2).startsWith(QStringLiteral("restore: The database %1 is a symbolic link (to %2): a "
                                                              "restore puts its copy in the place of the database file "
                                                              "itself alone")
                                                   .arg(l.database, note)),
                     qPrintable(lines.value(2)));
            // The backup is of the file the program opened.
            const QString backup = QDir(backups).filePath(QStringLiteral("backpharma.db"));
            const QString moved = QDir(l.folder).filePath(QStringLiteral("moved.db"));
            QVERIFY(QFileInfo::exists(backup));
            r = runAs(l.first, checkbooks(), {backup});
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            r = runAs(l.first, checkbooks(), {moved});
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        } else {
            r = plant();
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A1")});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(said(r).contains(linkRefusal), qPrintable(said(r)));
            QVERIFY2(said(r).contains(QStringLiteral("Please put the database file itself there")), qPrintable(said(r)));
        }
        // pharma-checkbooks refuses the link as the program does.
        r = runAs(l.first, checkbooks(), {l.database});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(said(r).contains(linkRefusal), qPrintable(said(r)));
        // The first account's files stay as they were, and nothing came beside them.
        QCOMPARE(digestOf(note), noteBefore);
        QCOMPARE(digestOf(copy), copyBefore);
        QCOMPARE(nodeOf(note).mode, mode_t(0600));
        QCOMPARE(entries(home), (QStringList{"mine.db", "notes.txt"}));
        QCOMPARE(entries(l.folder), (QStringList{"moved.db", "pharmadb.db"}));
    }

    // An account that cannot write the database, its folder or the journal
    // beside it is told so as the program starts, by name, with the fix,
    // before anything is typed; the database stays as it was.
    void accountThatCannotWriteToldAtTheStart_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("fix"); // FOLDER, FILE, JOURNAL stand for the layout's
        QTest::newRow("the database of mode 0644") << "database" << "sudo chmod 0660 FILE";
        // The folder has the group already: the mode alone is to change.
        QTest::newRow("a folder its group may not write (2750)") << "folder"
                                                                  << "write the folder: it is to have mode 2770 (sudo "
                                                                     "chmod 2770 FOLDER).";
        QTest::newRow("a journal of another account, mode 0644") << "journal" << "sudo chmod 0660 JOURNAL";
    }
    void accountThatCannotWriteToldAtTheStart()
    {
        QFETCH(QString, what);
        QFETCH(QString, fix);
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        const QString journal = l.database + QStringLiteral("-journal");
        QString expected;
        if (what == QLatin1String("database")) {
            QVERIFY(setNode(l.database, 0644, Accounts::uid(l.first), l.shared));
            expected = QStringLiteral("The account %1 cannot write the database %2").arg(l.second, l.database);
        } else if (what == QLatin1String("folder")) {
            QVERIFY(setNode(l.folder, 02750, 0, l.shared));
            expected = QStringLiteral("The account %1 cannot write the folder %2 that holds the database %3")
                           .arg(l.second, l.folder, l.database);
        } else {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(setNode(journal, 0644, Accounts::uid(l.first), l.shared));
            expected = QStringLiteral("The account %1 cannot write the journal %2 beside the database %3")
                           .arg(l.second, journal, l.database);
        }
        const QByteArray before = digestOf(l.database);
        const Run r = runAs(l.second, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).startsWith(expected), qPrintable(said(r)));
        fix.replace(QLatin1String("FOLDER"), l.folder).replace(QLatin1String("FILE"), l.database);
        fix.replace(QLatin1String("JOURNAL"), journal);
        QVERIFY2(said(r).contains(fix), qPrintable(said(r)));
        QVERIFY2(!said(r).contains(QStringLiteral("groupadd")), qPrintable(said(r)));
        QCOMPARE(digestOf(l.database), before);
    }

    // Another account of the group exchanges the database's name with a
    // link to the first account's private copy of the database, over and
    // over, while the first account starts the programs: each start works on
    // the shared database, or refuses by name; the private copy is never
    // read or written.
    void namesExchangedWhileTheProgramsStart()
    {
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        Run r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A0")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        // The private copy holds one bill; the shared database two.
        const QString home = privateFolder(QStringLiteral("home-a"), l.first);
        QVERIFY(!home.isEmpty());
        const QString copy = QDir(home).filePath(QStringLiteral("mine.db"));
        QVERIFY(QFile::copy(l.database, copy));
        QVERIFY(setNode(copy, 0600, Accounts::uid(l.first), Accounts::primaryGroup(l.first)));
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A1")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        const auto documents = [&](const Run &run) {
            const QString out = QString::fromLocal8Bit(run.out);
            const int at = out.lastIndexOf(QStringLiteral("documents "));
            return at < 0 ? -1 : out.mid(at + 10).section(QLatin1Char(','), 0, 0).toInt();
        };
        r = runAs(l.first, checkbooks(), {copy});
        const int privateDocuments = documents(r);
        r = runAs(l.first, checkbooks(), {l.database});
        const int sharedDocuments = documents(r);
        QVERIFY2(sharedDocuments > privateDocuments && privateDocuments > 0, qPrintable(said(r)));
        const QByteArray copyBefore = digestOf(copy);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &before), 0);

        r = runAs(l.second, QStringLiteral("/bin/ln"), {QStringLiteral("-s"), copy, QDir(l.folder).filePath(QStringLiteral("lnk"))});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QProcess exchanging;
        startAs(exchanging, l.second, step(),
                {QStringLiteral("--layout-step"), QStringLiteral("exchange"), l.folder, QStringLiteral("pharmadb.db"),
                 QStringLiteral("lnk")},
                022);
        QVERIFY(exchanging.waitForStarted(10000));
        QVERIFY(exchanging.waitForReadyRead(30000));
        // What a start may say: it worked on the shared database, or it
        // refused the link, or the file it found in the link's place.
        const QStringList refusals{
            QStringLiteral("The database %1 is a symbolic link (to ").arg(l.database),
            QStringLiteral("The file %1 is a symbolic link, not a plain file").arg(l.database),
            QStringLiteral("The database %1 was another file when it was opened than when it was checked").arg(l.database),
            QStringLiteral("The database file was replaced while the program was running"),
            QStringLiteral("Could not find file"),
        };
        const auto refused = [&](const Run &run) {
            for (const QString &refusal : refusals)
                if (said(run).contains(refusal))
                    return true;
            return false;
        };
        int worked = 0, stopped = 0;
        for (int i = 0; i < 40; ++i) {
            r = runAs(l.first, checkbooks(), {l.database});
            if (r.exitCode == 2 && refused(r)) {
                ++stopped;
                continue;
            }
            QVERIFY2(r.exitCode == 0 && documents(r) == sharedDocuments, qPrintable(said(r)));
            ++worked;
        }
        for (int i = 0; i < 40; ++i) {
            r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("R%1").arg(i)});
            if (r.exitCode == 1 && refused(r)) {
                ++stopped;
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            ++worked;
        }
        QCOMPARE(::kill(pid_t(exchanging.processId()), SIGKILL), 0);
        QVERIFY(exchanging.waitForFinished(30000));
        qInfo("%d starts worked on the shared database, %d refused by name", worked, stopped);
        // The private copy is as it was: neither written nor replaced.
        QCOMPARE(digestOf(copy), copyBefore);
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0600));
        QCOMPARE(entries(home), QStringList{"mine.db"});
    }

    // A folder above the database's folder that another account may write:
    // that account could put a link to the first account's own one-user
    // folder in the place of the database's folder. The programs refuse it
    // at the start, naming the folder and the fix; a folder with the sticky
    // bit (as /tmp) passes when the folder below it is the account's or
    // root's.
    void folderAboveTheDatabasesFolder_data()
    {
        QTest::addColumn<int>("aboveMode");       // the folder above the database's folder, root's
        QTest::addColumn<bool>("secondsFolder"); // the database's folder is the second account's, not root's
        QTest::addColumn<bool>("refused");
        QTest::newRow("a folder of the group above it (2770)") << 02770 << false << true;
        QTest::newRow("a sticky folder above it, the folder below root's") << 01777 << false << false;
        QTest::newRow("a sticky folder above it, the folder below another account's") << 01777 << true << true;
    }
    void folderAboveTheDatabasesFolder()
    {
        QFETCH(int, aboveMode);
        QFETCH(bool, secondsFolder);
        QFETCH(bool, refused);
        Accounts accounts;
        QString why;
        GroupLayout l;
        l.group = accounts.addGroup(QStringLiteral("g"), &why);
        QVERIFY2(!l.group.isEmpty(), qPrintable(why));
        l.first = accounts.addUser(QStringLiteral("a"), {QStringLiteral("-U"), QStringLiteral("-G"), l.group}, &why);
        QVERIFY2(!l.first.isEmpty(), qPrintable(why));
        l.second = accounts.addUser(QStringLiteral("b"), {QStringLiteral("-U"), QStringLiteral("-G"), l.group}, &why);
        QVERIFY2(!l.second.isEmpty(), qPrintable(why));
        l.shared = Accounts::gid(l.group);
        const QString above = base(QStringLiteral("grp"));
        QVERIFY(QDir().mkdir(above));
        QVERIFY(setNode(above, mode_t(aboveMode), 0, l.shared));
        l.folder = QDir(above).filePath(QStringLiteral("pharmacy"));
        QVERIFY(QDir().mkdir(l.folder));
        QVERIFY(setNode(l.folder, 02770, secondsFolder ? Accounts::uid(l.second) : 0, l.shared));
        l.database = QDir(l.folder).filePath(QStringLiteral("pharmadb.db"));
        const QString ini = QDir(m_programs).filePath(QStringLiteral("pharmacy.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("DatabaseFolder=" + QFile::encodeName(l.folder) + "\n");
        }
        QVERIFY(setNode(ini, 0644));
        // The first account's own one-user folder and database.
        const QString own = privateFolder(QStringLiteral("home-a"), l.first);
        QVERIFY(!own.isEmpty());
        const QString create = QDir(m_programs).filePath(QStringLiteral("pharmadb-create"));
        Run r = runAs(l.first, create, {own}, "Own Pharmacy\nHome Road\nsecret\n", 077);
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        const QString ownDatabase = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        QCOMPARE(nodeOf(ownDatabase).mode, mode_t(0600));
        const QByteArray ownBefore = digestOf(ownDatabase);

        const QString refusal =
            QStringLiteral("The folder %1, above the folder %2 that holds the database %3, ").arg(above, l.folder, l.database);
        const QString fix = QStringLiteral("(sudo chmod go-w %1)").arg(above);
        // pharmadb-create makes the shared database, or refuses.
        r = runAs(l.first, create, {}, "Layout Pharmacy\nMain Road\nsecret\n");
        QCOMPARE(r.exitCode != 0, refused);
        QCOMPARE(QFileInfo::exists(l.database), !refused);
        if (refused) {
            QVERIFY2(said(r).contains(refusal) && said(r).contains(fix), qPrintable(said(r)));
            // The second account puts a link to the first account's own
            // folder in the place of the database's folder.
            r = runAs(l.second, QStringLiteral("/bin/sh"),
                      {QStringLiteral("-ec"), QStringLiteral("cd \"$1\"; mv pharmacy pharmacy.old; ln -s \"$2\" pharmacy"),
                       QStringLiteral("sh"), above, own});
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        }
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A0")});
        QCOMPARE(r.exitCode, refused ? 1 : 0);
        if (refused)
            QVERIFY2(said(r).startsWith(refusal) && said(r).contains(fix), qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {l.database});
        QCOMPARE(r.exitCode, refused ? 2 : 0);
        if (refused)
            QVERIFY2(said(r).contains(refusal) && said(r).contains(fix), qPrintable(said(r)));
        // The first account's own database is as it was.
        QCOMPARE(digestOf(ownDatabase), ownBefore);
        QCOMPARE(nodeOf(ownDatabase).mode, mode_t(0600));
    }

    // The books check meets the journal of another account's write that
    // was cut short (in a folder without the setgid bit, the journal has
    // that account's group): it names the journal as the program does.
    void booksCheckNamesAnotherAccountsJournal()
    {
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(setNode(l.folder, 0770, 0, l.shared));
        killedInTheMiddleOfAWrite(l.second, [] {});
        if (QTest::currentTestFailed())
            return;
        const QString journal = l.database + QStringLiteral("-journal");
        QCOMPARE(nodeOf(journal).gid, Accounts::primaryGroup(l.second));
        const QString named = QStringLiteral("The account %1 cannot write the journal %2 beside the database %3")
                                  .arg(l.first, journal, l.database);
        Run r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A0")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).startsWith(named), qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {l.database});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(said(r).startsWith(QStringLiteral("pharma-checkbooks: ") + named), qPrintable(said(r)));
        QVERIFY2(said(r).contains(QStringLiteral("sudo chmod 0660 %1").arg(journal)), qPrintable(said(r)));
    }

    // An account's own group (its primary group, no other member listed, no
    // other account's primary group) may write its program files and their
    // folders: the files a clone and build leave under umask 002 are used,
    // pharmadb-create makes the database. Once another account shares the
    // group, listed as its member or with it as its primary group, the
    // group is others, and the folder is refused with a message naming it.
    void programFilesOfAnAccountsOwnGroup_data()
    {
        QTest::addColumn<QString>("sharing"); // "", "member" or "primary"
        QTest::newRow("the account's own group") << "";
        QTest::newRow("a second account listed as a member") << "member";
        QTest::newRow("a second account's primary group") << "primary";
    }
    void programFilesOfAnAccountsOwnGroup()
    {
        QFETCH(QString, sharing);
        Accounts accounts;
        QString why;
        const QString owner = accounts.addUser(QStringLiteral("p"), {QStringLiteral("-U")}, &why);
        QVERIFY2(!owner.isEmpty(), qPrintable(why));
        const gid_t own = Accounts::primaryGroup(owner);
        if (sharing == QLatin1String("member")) {
            const QString other = accounts.addUser(QStringLiteral("q"), {QStringLiteral("-U")}, &why);
            QVERIFY2(!other.isEmpty(), qPrintable(why));
            QVERIFY2(accountTool(QStringLiteral("usermod"), {QStringLiteral("-a"), QStringLiteral("-G"), owner, other}, &why),
                     qPrintable(why));
        } else if (sharing == QLatin1String("primary")) {
            const QString other =
                accounts.addUser(QStringLiteral("r"), {QStringLiteral("-N"), QStringLiteral("-g"), QString::number(own)}, &why);
            QVERIFY2(!other.isEmpty(), qPrintable(why));
        }

        // What the account works from: its home (as useradd makes it, then
        // opened to its group under umask 002) and the program's folder
        // made there under umask 002, as a clone and build leave them.
        const QString sources = base(QStringLiteral("sources"));
        QVERIFY(QDir().mkdir(sources));
        QVERIFY(setNode(sources, 0755));
        QVERIFY(QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"),
                            QDir(sources).filePath(QStringLiteral("Purchasebill.rpt"))));
        QVERIFY(QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/app/prntyp"), QDir(sources).filePath(QStringLiteral("prntyp"))));
        for (const QString &f : QDir(sources).entryList(QDir::Files))
            QVERIFY(setNode(QDir(sources).filePath(f), 0644));
        const QString home = base(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(home));
        QVERIFY(setNode(home, 0775, Accounts::uid(owner), own));
        const QString app = QDir(home).filePath(QStringLiteral("app"));
        const Run made = runAs(owner, QStringLiteral("/bin/sh"),
                               {QStringLiteral("-ec"),
                                QStringLiteral("mkdir \"$1\"; cd \"$1\"; for f in prntyp Purchasebill.rpt; "
                                               "do cat \"$2/$f\" > \"$f\"; done; chmod +x prntyp; "
                                               "printf 'LicenceNumber=KL-1\\n' > pharmacy.ini"),
                                QStringLiteral("sh"), app, sources},
                               {}, 002);
        QVERIFY2(made.exitCode == 0, qPrintable(said(made)));
        // The build's pharmadb-create, as the account's build leaves it.
        const QString create = QDir(app).filePath(QStringLiteral("pharmadb-create"));
        QVERIFY(QFile::copy(QStringLiteral(PHARMADB_CREATE_PATH), create));
        QVERIFY(setNode(create, 0775, Accounts::uid(owner), own));
        const QStringList files{QDir(app).filePath(QStringLiteral("pharmacy.ini")),
                                QDir(app).filePath(QStringLiteral("Purchasebill.rpt")),
                                QDir(app).filePath(QStringLiteral("prntyp"))};
        QCOMPARE(nodeOf(app).mode, mode_t(0775));
        QCOMPARE(nodeOf(files[0]).mode, mode_t(0664));
        QCOMPARE(nodeOf(files[1]).mode, mode_t(0664));
        QCOMPARE(nodeOf(files[2]).mode, mode_t(0775));
        for (const QString &f : files + QStringList{app})
            QCOMPARE(nodeOf(f).gid, own);

        const bool used = sharing.isEmpty();
        const QString refusal =
            QStringLiteral("The folder %1, which holds the %2 %3, can be written by users other than its owner");
        const Run created = runAs(owner, create, {}, "Own Pharmacy\nHome Road\nsecret\n", 002);
        QVERIFY2((created.exitCode == 0) == used, qPrintable(said(created)));
        QCOMPARE(QFileInfo::exists(QDir(app).filePath(QStringLiteral("pharmadb.db"))), used);
        if (!used)
            QVERIFY2(said(created).contains(refusal.arg(home, QStringLiteral("settings file"), files[0])),
                     qPrintable(said(created)));

        const Run checked = runAs(owner, step(), QStringList{QStringLiteral("--layout-step"), QStringLiteral("check")} + files);
        QCOMPARE(checked.exitCode, 0);
        const QStringList answers = QString::fromLocal8Bit(checked.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(answers.size(), files.size());
        const QStringList whats{"settings file", "report file", "print program"};
        for (int i = 0; i < files.size(); ++i) {
            if (used)
                QCOMPARE(answers[i], QStringLiteral("ok"));
            else
                QVERIFY2(answers[i].startsWith(refusal.arg(home, whats[i], files[i])), qPrintable(answers[i]));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--layout-step") == 0)
        return layoutStep(argc, argv);
    QCoreApplication app(argc, argv);
    TstLayouts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_layouts.moc"
