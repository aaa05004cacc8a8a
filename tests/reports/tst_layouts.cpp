// The README's layouts on one machine, run as their users run them: with
// real accounts of the machine, each step a program of its own started as
// one of them. The accounts and groups are made for each case (useradd,
// groupadd, under names of this run's own) and removed after it, so the
// suite needs root (as CI runs it).
//
//  - One user: the programs and the database in a folder of the user's;
//    the programs in an application folder only root may write, the
//    database in the user's own folder that pharmacy.ini names; an account
//    with a group of its own (useradd's default) under umask 002, as a
//    clone and build in its home leave the files; a folder with blanks in
//    its name; a home reached through a link that root made. Each creates
//    the database, saves, backs up, restores and checks the books.
//  - A folder that the accounts of a group share is refused by all three
//    programs, naming the folder and the server; and what another account
//    of the group does there, or in a folder it may write by an ACL, or in
//    a backup folder it may write, leaves the first account's files as
//    they were.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/db.h"
#include "data/programfile.h"
#include "fixture/accounts.h"
#include "fixture/accountsteps.h"
#include "fixture/groups.h"

#ifndef PHARMADB_CREATE_PATH
#define PHARMADB_CREATE_PATH ""
#endif
#ifndef PHARMA_CHECKBOOKS_PATH
#define PHARMA_CHECKBOOKS_PATH ""
#endif

namespace {

// ---------------------------------------------------------------- the steps

// This suite's program run with --layout-step: the accounts' steps (see
// fixture/accountsteps.h), the program's start removing what an earlier
// restore left, as the program's does; and, with no database opened,
//   check FILE...   each program file checked as the program checks it: "ok" or the refusal
int layoutStep(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    if (args.value(0) == QLatin1String("check")) {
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
    fixture::AccountSteps steps;
    steps.supplier = QStringLiteral("LAYOUT SUPPLIER");
    steps.makeWhatTheBillNames = true;
    steps.beforeOpening = [] { masters::DatabaseCopy::removeLeftovers(); };
    return fixture::accountStep(args, steps);
}

// ---------------------------------------------------------------- accounts

using fixture::accountTool;
using fixture::runAs;
using fixture::said;
using fixture::setNode;
using Run = fixture::ProgramRun;

// The accounts and groups of one case, under names of this suite's own.
struct Accounts : fixture::MachineAccounts {
    Accounts() : MachineAccounts(QStringLiteral("phl")) {}
};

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

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Two accounts of one group, and a folder of root's that the group shares
// (mode 2770), as the several-accounts layout of earlier versions had it.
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

// The folder's entries with their contents, to see that nothing changed.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &e : entries(folder))
        out.insert(e, digestOf(QDir(folder).filePath(e)));
    return out;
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

    // Two accounts of a group, and the group's folder (see GroupLayout).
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
        l.database = QDir(l.folder).filePath(QStringLiteral("pharmadb.db"));
    }

    // pharmacy.ini beside the installed programs, naming the database's folder.
    void nameDatabaseFolder(const QString &folder)
    {
        const QString ini = QDir(m_programs).filePath(QStringLiteral("pharmacy.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("DatabaseFolder=" + QFile::encodeName(folder) + "\n");
        f.close();
        QVERIFY(setNode(ini, 0644));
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
    QString create() const { return QDir(m_programs).filePath(QStringLiteral("pharmadb-create")); }
    QString checkbooks() const { return QDir(m_programs).filePath(QStringLiteral("pharma-checkbooks")); }

    // The user's database, made by pharmadb-create in folder, with one bill.
    void ownDatabase(const QString &user, const QString &folder)
    {
        Run r = runAs(user, create(), {folder}, "Own Pharmacy\nHome Road\nsecret\n", 077);
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        nameDatabaseFolder(folder);
        r = runAs(user, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("OWN")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
    }

    // The group's layout, and the first account's own database (with one
    // bill) in a folder of its own (home-a) that only it may enter.
    void groupWithOwnDatabase(Accounts &accounts, GroupLayout &l, QString &own)
    {
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        own = privateFolder(QStringLiteral("home-a"), l.first);
        QVERIFY(!own.isEmpty());
        ownDatabase(l.first, own);
    }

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
        QVERIFY(fixture::installPrograms(m_programs, QStringLiteral("pharma-layout-step"), QStringLiteral(PHARMADB_CREATE_PATH),
                                         QStringLiteral(PHARMA_CHECKBOOKS_PATH)));
    }
    void cleanup() { m_base.reset(); }

    // The README's layouts for one user, each run as its user runs it:
    // pharmadb-create, a bill, a backup into a folder of the user's, a
    // second bill, the restore, and the check of the books, all from the
    // programs as the layout puts them, naming the folders as the layout
    // names them. Nothing is left beside the database.
    void oneUserLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("umask");
        QTest::newRow("the programs and the database in the user's folder") << "own" << 022;
        QTest::newRow("the application folder, the database in the user's folder") << "application" << 022;
        QTest::newRow("a group of the user's own, umask 002") << "own" << 002;
        QTest::newRow("a folder with blanks in its name") << "blanks" << 022;
        QTest::newRow("a home reached through root's link") << "linked home" << 022;
    }
    void oneUserLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(int, umask);
        Accounts accounts;
        QString why;
        const QString user = accounts.addUser(QStringLiteral("u"), &why);
        QVERIFY2(!user.isEmpty(), qPrintable(why));
        const uid_t uid = Accounts::uid(user);
        const gid_t own = Accounts::primaryGroup(user);
        // The user's home, as useradd makes it (opened to its own group under umask 002).
        QString homes = base(QStringLiteral("home"));
        if (layout == QLatin1String("linked home")) {
            // /home is a link root made to where the homes really are.
            const QString real = base(QStringLiteral("data"));
            QVERIFY(QDir().mkpath(QDir(real).filePath(QStringLiteral("home"))));
            QVERIFY(setNode(real, 0755));
            QVERIFY(setNode(QDir(real).filePath(QStringLiteral("home")), 0755));
            QVERIFY(QFile::link(QDir(real).filePath(QStringLiteral("home")), homes));
        } else {
            QVERIFY(QDir().mkdir(homes));
            QVERIFY(setNode(homes, 0755));
        }
        const QString home = QDir(homes).filePath(layout == QLatin1String("blanks") ? QStringLiteral("the user") : user);
        QVERIFY(QDir().mkdir(home));
        QVERIFY(setNode(home, umask == 002 ? 0775 : 0755, uid, own));
        // Where the database lives, and the programs the user runs.
        QString books, programs = m_programs;
        const QString inHome = layout == QLatin1String("blanks") ? QStringLiteral("pharmacy books") : QStringLiteral("app");
        books = QDir(home).filePath(inHome);
        Run r = runAs(user, QStringLiteral("/bin/mkdir"), {books}, {}, mode_t(umask));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        if (layout == QLatin1String("application")) {
            nameDatabaseFolder(books);
        } else {
            // The user's own copies of the programs, beside the database.
            programs = books;
            for (const QString &program : {step(), create(), checkbooks()}) {
                const QString copy = QDir(books).filePath(QFileInfo(program).fileName());
                QVERIFY(QFile::copy(program, copy));
                QVERIFY(setNode(copy, umask == 002 ? 0775 : 0755, uid, own));
            }
        }
        const QString database = QDir(books).filePath(QStringLiteral("pharmadb.db"));
        const QString backups = QDir(home).filePath(QStringLiteral("backups"));
        r = runAs(user, QStringLiteral("/bin/mkdir"), {backups}, {}, mode_t(umask));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        const auto run = [&](const QString &program, const QStringList &args, const QByteArray &input = {}) {
            return runAs(user, QDir(programs).filePath(program), args, input, mode_t(umask));
        };
        const auto stepArgs = [](const QString &verb, const QString &arg) {
            return QStringList{QStringLiteral("--layout-step"), verb, arg};
        };

        r = run(QStringLiteral("pharmadb-create"), {}, "Own Pharmacy\nHome Road\nsecret\n");
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        // The books are the account's alone, whatever the umask.
        QCOMPARE(nodeOf(database).mode, mode_t(0600));
        QCOMPARE(nodeOf(database).uid, uid);
        r = run(QStringLiteral("pharma-layout-step"), stepArgs(QStringLiteral("save"), QStringLiteral("A0")));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = run(QStringLiteral("pharma-layout-step"), stepArgs(QStringLiteral("backup"), backups));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = run(QStringLiteral("pharma-layout-step"), stepArgs(QStringLiteral("save"), QStringLiteral("A1")));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = run(QStringLiteral("pharma-layout-step"), stepArgs(QStringLiteral("restore"), backups));
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = run(QStringLiteral("pharma-layout-step"), {QStringLiteral("--layout-step"), QStringLiteral("bills")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{"A0"});
        r = run(QStringLiteral("pharma-checkbooks"), {database});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QCOMPARE(entries(backups), QStringList{"backpharma.db"});
        QStringList expected{"pharmadb.db"};
        if (programs == books)
            expected << "pharma-checkbooks" << "pharma-layout-step" << "pharmadb-create";
        expected.sort();
        QCOMPARE(entries(books), expected);
    }

    // A database in a folder that the accounts of a group share (the
    // several-accounts layout of earlier versions): pharmadb-create makes
    // none there, and the program (its start, a backup or a restore) and
    // pharma-checkbooks refuse it at the start, before anything is made or
    // changed, naming the folder and the two ways on: the folder the
    // account's alone, or the books on a server.
    void folderTheGroupSharesRefusedByAllThreePrograms()
    {
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        nameDatabaseFolder(l.folder);
        const QString refusal =
            QStringLiteral("The folder %1, which holds the database %2, can be written by users other than its owner "
                           "(its group %3 may write it, which other accounts have)")
                .arg(l.folder, l.database, l.group);
        const QString ways = QStringLiteral("Please make the folder this account's alone");
        const QString server = QStringLiteral("or keep the books on a PostgreSQL server (see the administrator's "
                                              "guide, \"Several accounts of one machine\", whose first command is: "
                                              "sudo apt-get install -y postgresql)");
        // A folder of root's that holds the database: chmod go-w alone would
        // leave it writable by root alone, so the way is chown and chmod.
        const QString fix = QStringLiteral("sudo chown %1 %2 && sudo chmod go-w %2 && sudo setfacl -b %2)")
                                .arg(l.first, l.folder);
        const auto refused = [&](const Run &r) {
            return said(r).contains(refusal) && said(r).contains(ways) && said(r).contains(server)
                && said(r).contains(fix);
        };
        Run r = runAs(l.first, create(), {}, "Layout Pharmacy\nMain Road\nsecret\n");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(refused(r), qPrintable(said(r)));
        QCOMPARE(entries(l.folder), QStringList());

        // A database root put there (made in a folder of root's, moved in).
        const QString made = base(QStringLiteral("made"));
        QVERIFY(QDir().mkdir(made));
        QVERIFY(setNode(made, 0700));
        r = runAs(QStringLiteral("root"), create(), {made}, "Layout Pharmacy\nMain Road\nsecret\n");
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QVERIFY(QFile::rename(QDir(made).filePath(QStringLiteral("pharmadb.db")), l.database));
        QVERIFY(setNode(l.database, 0660, Accounts::uid(l.first), l.shared));
        const QMap<QString, QByteArray> before = contentsOf(l.folder);
        const QString backups = privateFolder(QStringLiteral("backups-a"), l.first);
        QVERIFY(!backups.isEmpty());
        for (const QStringList &args : {QStringList{QStringLiteral("save"), QStringLiteral("A0")},
                                        QStringList{QStringLiteral("backup"), backups},
                                        QStringList{QStringLiteral("restore"), backups}}) {
            r = runAs(l.first, step(), QStringList{QStringLiteral("--layout-step")} + args);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(refused(r), qPrintable(args.first() + QStringLiteral(": ") + said(r)));
        }
        r = runAs(l.first, checkbooks(), {l.database});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(refused(r), qPrintable(said(r)));
        QCOMPARE(contentsOf(l.folder), before);
        QCOMPARE(entries(backups), QStringList());
    }

    // The first account's one-user folder names, through a link, the
    // database in the folder the group shares; the other account puts a
    // link to the first account's private database in its place. The
    // program and pharma-checkbooks refuse the shared folder the link leads
    // through, by name; the private database is as it was.
    void linkInTheAccountsOwnFolderToTheSharedFolder()
    {
        Accounts accounts;
        GroupLayout l;
        QString own;
        groupWithOwnDatabase(accounts, l, own);
        if (QTest::currentTestFailed())
            return;
        const QString mine = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        const QByteArray mineBefore = digestOf(mine);
        // The one-user folder of the layout: pharmadb.db a link to the shared one.
        const QString app = privateFolder(QStringLiteral("app-a"), l.first);
        QVERIFY(!app.isEmpty());
        const QString link = QDir(app).filePath(QStringLiteral("pharmadb.db"));
        QVERIFY(QFile::link(l.database, link));
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), Accounts::uid(l.first), Accounts::primaryGroup(l.first)), 0);
        nameDatabaseFolder(app);
        // The other account's link in the shared folder, to the private database.
        Run r = runAs(l.second, QStringLiteral("/bin/ln"), {QStringLiteral("-s"), mine, l.database});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        const QString refusal = QStringLiteral("The folder %1, on the way to the database %2, can be written by users "
                                               "other than its owner")
                                    .arg(l.folder, link);
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).contains(refusal), qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {link});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(said(r).contains(refusal), qPrintable(said(r)));
        QCOMPARE(digestOf(mine), mineBefore);
        QCOMPARE(entries(own), QStringList{"pharmadb.db"});
    }

    // A folder of root's above the database's folder shows the mode 0755,
    // but its ACL lets the other account write it: that account swaps the
    // database's folder for a link to the first account's private folder.
    // The program and pharma-checkbooks refuse the folder, naming the ACL;
    // the private database is as it was.
    void folderAboveWritableByAnAcl()
    {
        Accounts accounts;
        GroupLayout l;
        QString own;
        groupWithOwnDatabase(accounts, l, own);
        if (QTest::currentTestFailed())
            return;
        const QString mine = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        const QByteArray mineBefore = digestOf(mine);
        const QString above = base(QStringLiteral("grp"));
        QVERIFY(QDir().mkdir(above));
        QVERIFY(setNode(above, 0755));
        const quint32 second = Accounts::uid(l.second);
        QVERIFY(fixture::setAccessAcl(above, {{fixture::AclUserObj, 7, 0}, {fixture::AclUser, 7, second},
                                              {fixture::AclGroupObj, 5, 0}, {fixture::AclMask, 7, 0},
                                              {fixture::AclOther, 5, 0}}));
        const QString folder = QDir(above).filePath(QStringLiteral("pharmacy"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(setNode(folder, 0700, Accounts::uid(l.first), Accounts::primaryGroup(l.first)));
        nameDatabaseFolder(folder);
        Run r = runAs(l.second, QStringLiteral("/bin/sh"),
                      {QStringLiteral("-ec"), QStringLiteral("cd \"$1\"; mv pharmacy pharmacy.old; ln -s \"$2\" pharmacy"),
                       QStringLiteral("sh"), above, own});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        const QString database = QDir(folder).filePath(QStringLiteral("pharmadb.db"));
        const QString refusal = QStringLiteral("The folder %1, on the way to the database %2, can be written by users "
                                               "other than its owner (its ACL lets the account %3 write it)")
                                    .arg(above, database, l.second);
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).contains(refusal), qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {database});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(said(r).contains(refusal), qPrintable(said(r)));
        r = runAs(l.first, create(), {folder}, "Layout Pharmacy\nMain Road\nsecret\n");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).contains(refusal), qPrintable(said(r)));
        QCOMPARE(digestOf(mine), mineBefore);
        QCOMPARE(entries(own), QStringList{"pharmadb.db"});
    }

    // The database file itself that the group may write, in a folder of the
    // first account's alone (where making the shared folder the account's
    // leads, the file left 0660): the program and pharma-checkbooks refuse
    // it at the start, naming the file, the group and the command; the file
    // is as it was. One that the group may only read is used, and the books
    // check says so once; chmod 600 makes it the account's alone.
    void databaseFileTheGroupMayWriteRefused()
    {
        Accounts accounts;
        GroupLayout l;
        makeGroupLayout(accounts, l);
        if (QTest::currentTestFailed())
            return;
        const QString own = privateFolder(QStringLiteral("home-a"), l.first);
        QVERIFY(!own.isEmpty());
        QVERIFY(setNode(own, 0750, Accounts::uid(l.first), l.shared));
        ownDatabase(l.first, own);
        if (QTest::currentTestFailed())
            return;
        const QString database = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        QCOMPARE(nodeOf(database).mode, mode_t(0600));
        QVERIFY(setNode(database, 0660, Accounts::uid(l.first), l.shared));
        const QByteArray before = digestOf(database);
        const QString refusal = QStringLiteral("The database %1 can be written by accounts other than its owner (its "
                                               "group %2 may write it, which other accounts have)")
                                    .arg(database, l.group);
        const QString fix = QStringLiteral("(chmod 600 %1)").arg(database);
        Run r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(said(r).contains(refusal) && said(r).contains(fix), qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {database});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(said(r).contains(refusal) && said(r).contains(fix), qPrintable(said(r)));
        QCOMPARE(digestOf(database), before);

        // Read by the group, written by the account alone: used, and told once.
        QVERIFY(setNode(database, 0640, Accounts::uid(l.first), l.shared));
        r = runAs(l.first, checkbooks(), {database});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        const QString note = QStringLiteral("The database %1 can be read by accounts other than its owner (its group "
                                            "%2 may read it, which other accounts have)")
                                 .arg(database, l.group);
        QCOMPARE(QString::fromLocal8Bit(r.err).count(note), 1);
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(fix), qPrintable(said(r)));
        r = runAs(l.first, QStringLiteral("/bin/chmod"), {QStringLiteral("600"), database});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = runAs(l.first, checkbooks(), {database});
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(said(r)));
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("B1")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
    }

    // A backup folder the group may write, where the other account puts
    // backpharma.db as a link to the first account's private backup: Backup
    // and Restore from that folder are refused naming it; the database and
    // the private backup are as they were.
    void backupFolderTheGroupMayWrite()
    {
        Accounts accounts;
        GroupLayout l;
        QString own;
        groupWithOwnDatabase(accounts, l, own);
        if (QTest::currentTestFailed())
            return;
        const QString database = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        const QString backups = privateFolder(QStringLiteral("backups-a"), l.first);
        QVERIFY(!backups.isEmpty());
        Run r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("backup"), backups});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("save"), QStringLiteral("A1")});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        const QString privateBackup = QDir(backups).filePath(QStringLiteral("backpharma.db"));
        const QByteArray backupBefore = digestOf(privateBackup), databaseBefore = digestOf(database);
        const QString drop = base(QStringLiteral("drop"));
        QVERIFY(QDir().mkdir(drop));
        QVERIFY(setNode(drop, 02770, 0, l.shared));
        r = runAs(l.second, QStringLiteral("/bin/ln"),
                  {QStringLiteral("-s"), privateBackup, QDir(drop).filePath(QStringLiteral("backpharma.db"))});
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));

        const QString refusal = QStringLiteral("can be written by users other than its owner (its group %1 may write "
                                               "it, which other accounts have)")
                                    .arg(l.group);
        for (const QString &verb : {QStringLiteral("restore"), QStringLiteral("backup")}) {
            r = runAs(l.first, step(), {QStringLiteral("--layout-step"), verb, drop});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(said(r).startsWith(QStringLiteral("The folder %1, ").arg(drop)) && said(r).contains(refusal),
                     qPrintable(verb + QStringLiteral(": ") + said(r)));
        }
        QCOMPARE(digestOf(privateBackup), backupBefore);
        QCOMPARE(digestOf(database), databaseBefore);
        QCOMPARE(entries(drop), QStringList{"backpharma.db"});
        r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("bills")});
        QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"A1", "OWN"}));
    }

    // The temporary folder (TMPDIR) is where the checks make their scratch
    // folder: one of root's that the group shares (2770), while the other
    // account renames whatever appears there and puts a link to the first
    // account's private folder in its place, over and over. The books
    // check refuses the folder before anything is made there, naming the
    // chown with the chmod (a folder of root's the account is to make
    // names in) or a TMPDIR of the account's own, says that it reads the
    // file itself instead, and agrees with the books; the program's start
    // beside a journal (which it reads on a scratch copy) opens the books.
    // The first account's files are as they were. Another account's home
    // as TMPDIR is told to choose one of this account's own, never to take
    // it.
    void temporaryFolderTheGroupSharesWhileTheOtherAccountSwapsIt()
    {
        Accounts accounts;
        GroupLayout l;
        QString own;
        groupWithOwnDatabase(accounts, l, own);
        if (QTest::currentTestFailed())
            return;
        const QString database = QDir(own).filePath(QStringLiteral("pharmadb.db"));
        const QMap<QString, QByteArray> before = contentsOf(own);
        const QString temp = base(QStringLiteral("tmp-shared"));
        QVERIFY(QDir().mkdir(temp));
        QVERIFY(setNode(temp, 02770, 0, l.shared));
        QProcessEnvironment tmpdir;
        tmpdir.insert(QStringLiteral("TMPDIR"), temp);

        // The other account: every scratch folder renamed away, a link to
        // the first account's folder under its name.
        QProcess swapper;
        fixture::startAs(swapper, l.second, QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("n=0; while [ $n -lt 2000000 ]; do n=$((n+1)); for d in \"$1\"/pharmacy-scratch-*; do "
                                         "[ -d \"$d\" ] && [ ! -L \"$d\" ] && mv \"$d\" \"$1/away-$n\" 2>/dev/null "
                                         "&& ln -s \"$2\" \"$d\"; done; done"),
                          QStringLiteral("swap"), temp, own});
        QVERIFY(swapper.waitForStarted());
        const auto stop = qScopeGuard([&] {
            swapper.kill();
            swapper.waitForFinished();
        });
        const QString refusal =
            QStringLiteral("The folder %1, which holds the scratch folder %1/pharmacy-scratch-").arg(temp);
        const QString ways = QStringLiteral("can be written by users other than its owner (its group %1 may write it, "
                                            "which other accounts have): any of them could put a file, a folder or a "
                                            "link of its own in the place of what the program uses, so the scratch "
                                            "folder is not used, and nothing has been changed. Please make the folder "
                                            "this account's alone (writable by no other account, by its mode or its "
                                            "ACL: sudo chown %2 %3 && sudo chmod go-w %3 && sudo setfacl -b %3), or "
                                            "set TMPDIR to a folder of this account's own. So the check reads the "
                                            "file itself")
                                 .arg(l.group, l.first, temp);
        for (int run = 0; run < 5; ++run) {
            Run r = runAs(l.first, checkbooks(), {database}, {}, 022, tmpdir);
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            QVERIFY2(said(r).contains(refusal) && said(r).contains(ways), qPrintable(said(r)));
            QCOMPARE(QString::fromUtf8(r.err).count(QStringLiteral("So the check reads the file itself")), 1);
            // The program's start beside a journal of its own.
            QFile journal(database + QStringLiteral("-journal"));
            QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write(QByteArray(1024, '\0')) == 1024);
            journal.close();
            QVERIFY(setNode(journal.fileName(), 0600, Accounts::uid(l.first), Accounts::primaryGroup(l.first)));
            r = runAs(l.first, step(), {QStringLiteral("--layout-step"), QStringLiteral("bills")}, {}, 022, tmpdir);
            QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
            QFile::remove(journal.fileName());
        }
        QCOMPARE(entries(temp), QStringList());
        QCOMPARE(contentsOf(own), before);

        // Another account's home as the temporary folder.
        const QString othersHome = privateFolder(QStringLiteral("home-b"), l.second);
        QVERIFY(!othersHome.isEmpty());
        QVERIFY(setNode(othersHome, 0755, Accounts::uid(l.second), Accounts::primaryGroup(l.second)));
        tmpdir.insert(QStringLiteral("TMPDIR"), othersHome);
        const Run r = runAs(l.first, checkbooks(), {database}, {}, 022, tmpdir);
        QVERIFY2(r.exitCode == 0, qPrintable(said(r)));
        QVERIFY2(said(r).contains(QStringLiteral("belongs to the account %1, which is neither yours nor root's").arg(l.second))
                     && said(r).contains(QStringLiteral("It is that account's: please set TMPDIR to a folder of this "
                                                        "account's own.")),
                 qPrintable(said(r)));
        QVERIFY2(!said(r).contains(QStringLiteral("chown")), qPrintable(said(r)));
        QCOMPARE(entries(othersHome), QStringList());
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
        const QString owner = accounts.addUser(QStringLiteral("p"), &why);
        QVERIFY2(!owner.isEmpty(), qPrintable(why));
        const gid_t own = Accounts::primaryGroup(owner);
        if (sharing == QLatin1String("member")) {
            const QString other = accounts.addUser(QStringLiteral("q"), &why);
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
            QStringLiteral("The folder %1, on the way to the %2 %3, can be written by users other than its owner");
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
