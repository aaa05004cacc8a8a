// The one rule every file of the programs is reached by (db::reachPath):
// through folders that no other account may write, by their mode bits and
// their ACLs, from / down; a group only when no other account has it; a
// sticky folder only for a name in it that is the account's or root's, and
// never as the folder of a file written; a link only in such a folder, the
// folders it leads through held to the same rule.
//
// Each case builds a small tree in a folder of the test's own and walks to
// base/.../file. Most need root, to give folders to another account (nobody)
// or to its group (nogroup), as CI runs the suites.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "data/programfile.h"
#include "data/scratchfolder.h"
#include "fixture/groups.h"

namespace {

const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

using fixture::AclEntry;
enum : quint16 {
    UserObj = fixture::AclUserObj, User = fixture::AclUser, GroupObj = fixture::AclGroupObj,
    Group = fixture::AclGroup, Mask = fixture::AclMask, Other = fixture::AclOther
};
const auto setAcl = fixture::setAccessAcl;

bool setNode(const QString &path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    const QByteArray p = QFile::encodeName(path);
    return ::lchown(p.constData(), uid, gid) == 0 && (::chmod(p.constData(), mode) == 0);
}

} // namespace

class TstReachPath : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_base;
    QString at(const QString &name) const { return QDir(m_base->path()).filePath(name); }

    // Makes base/NAME as a folder of mode 0755, root's.
    bool folder(const QString &name)
    {
        return QDir().mkpath(at(name)) && setNode(at(name), 0755);
    }
    bool file(const QString &name)
    {
        QFile f(at(name));
        return f.open(QIODevice::WriteOnly) && f.write("x\n") == 2 && setNode(at(name), 0644);
    }

private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to give folders to another account and its group");
        m_base = std::make_unique<QTemporaryDir>();
        QVERIFY(m_base->isValid());
        QVERIFY(setNode(m_base->path(), 0755));
    }
    void cleanup() { m_base.reset(); }

    // Each layout: what is walked to, how it is used, and the folder
    // refused (with what its message says why), or none.
    void folders_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("refused"); // the folder named, under base; empty: reached
        QTest::addColumn<QString>("why");
        const int read = int(db::PathUse::Read), write = int(db::PathUse::Write), replace = int(db::PathUse::Replace),
                  make = int(db::PathUse::Make);
        QTest::newRow("folders of root's alone") << "plain" << write << "" << "";
        QTest::newRow("a group that other accounts have may write it") << "group nogroup" << read << "a"
                                                                        << "(its group nogroup may write it, which other accounts have)";
        QTest::newRow("a group that no other account has may write it") << "group root" << write << "" << "";
        QTest::newRow("everyone may write a folder above") << "open above" << read << "open"
                                                           << "on the way to the file";
        QTest::newRow("another account's folder") << "nobody's" << read << "a" << "belongs to the account nobody";
        QTest::newRow("a sticky folder above, the folder in it root's") << "sticky above" << write << "" << "";
        QTest::newRow("a sticky folder above, the folder in it another's")
            << "sticky above, nobody's below" << read << "sticky"
            << "and what lies in it on the way is not yours or root's";
        QTest::newRow("a sticky folder holding the account's file, read") << "sticky holder" << read << "" << "";
        QTest::newRow("a sticky folder holding the account's file, written")
            << "sticky holder" << write << "a" << "and the program makes new names in it";
        QTest::newRow("ACL: another account may write") << "acl user" << read << "a"
                                                        << "(its ACL lets the account nobody write it)";
        QTest::newRow("ACL: another account's entry, its writing masked") << "acl user masked" << write << "" << "";
        QTest::newRow("ACL: a group of others may write") << "acl group" << read << "a"
                                                          << "(its ACL lets the group nogroup write it, which other accounts have)";
        QTest::newRow("ACL: the folder's group may write, through the mask")
            << "acl own group" << read << "a" << "(its group nogroup may write it, which other accounts have)";
        QTest::newRow("ACL: the mode's group bits are the mask, the group may not write")
            << "acl mask only" << write << "" << "";
        QTest::newRow("a link in a folder of root's to a folder of root's") << "link" << write << "" << "";
        QTest::newRow("a link that leads through a folder everyone may write")
            << "link through open" << read << "open" << "(everyone may write it)";
        QTest::newRow("a link in a folder everyone may write") << "link in open" << read << "open"
                                                               << "(everyone may write it)";
        QTest::newRow("a link as the name replaced") << "link as the name" << replace << "" << "";
        // A name of the program's own made in the folder (its scratch
        // folder): a sticky folder keeps it the account's; a folder that
        // others may write or that is another account's does not.
        QTest::newRow("a sticky folder, a name made in it") << "sticky holder" << make << "" << "";
        QTest::newRow("a group that other accounts have, a name made in it")
            << "group nogroup" << make << "a" << "(its group nogroup may write it, which other accounts have)";
        QTest::newRow("another account's folder, a name made in it") << "nobody's" << make << "a"
                                                                      << "belongs to the account nobody";
        QTest::newRow("everyone may write a folder above, a name made below") << "open above" << make << "open"
                                                                              << "on the way to the file";
    }
    void folders()
    {
        QFETCH(QString, layout);
        QFETCH(int, use);
        QFETCH(QString, refused);
        QFETCH(QString, why);
        // The file walked to, and the real one it is.
        QString walked = at(QStringLiteral("a/file"));
        QString real = walked;
        const QString a = at(QStringLiteral("a"));
        if (layout.startsWith(QLatin1String("open above")) || layout.startsWith(QLatin1String("sticky above"))) {
            const QString above = layout.startsWith(QLatin1String("open")) ? QStringLiteral("open") : QStringLiteral("sticky");
            QVERIFY(folder(above + QStringLiteral("/a")));
            QVERIFY(file(above + QStringLiteral("/a/file")));
            QVERIFY(setNode(at(above), above == QLatin1String("open") ? 0777 : 01777));
            if (layout.contains(QLatin1String("nobody's below")))
                QVERIFY(setNode(at(above + QStringLiteral("/a")), 0755, kNobody, kNogroup));
            walked = real = at(above + QStringLiteral("/a/file"));
        } else if (layout.startsWith(QLatin1String("link"))) {
            const bool throughOpen = layout == QLatin1String("link through open");
            const bool inOpen = layout == QLatin1String("link in open");
            const QString target = throughOpen ? QStringLiteral("open/b") : QStringLiteral("b");
            QVERIFY(folder(target));
            QVERIFY(file(target + QStringLiteral("/file")));
            QVERIFY(folder(QStringLiteral("open")));
            QVERIFY(setNode(at(QStringLiteral("open")), 0777));
            if (layout == QLatin1String("link as the name")) {
                QVERIFY(folder(QStringLiteral("a")));
                QVERIFY(QFile::link(at(QStringLiteral("b/file")), walked));
            } else {
                const QString link = inOpen ? at(QStringLiteral("open/a")) : a;
                QVERIFY(QFile::link(at(target), link));
                walked = QDir(link).filePath(QStringLiteral("file"));
                real = at(target + QStringLiteral("/file"));
            }
        } else {
            QVERIFY(folder(QStringLiteral("a")));
            QVERIFY(file(QStringLiteral("a/file")));
            if (layout == QLatin1String("group nogroup"))
                QVERIFY(setNode(a, 0775, 0, kNogroup));
            else if (layout == QLatin1String("group root"))
                QVERIFY(setNode(a, 0775, 0, 0));
            else if (layout == QLatin1String("nobody's"))
                QVERIFY(setNode(a, 0755, kNobody, kNogroup));
            else if (layout == QLatin1String("sticky holder"))
                QVERIFY(setNode(a, 01777));
            else if (layout == QLatin1String("acl user"))
                QVERIFY(setAcl(a, {{UserObj, 7, 0}, {User, 7, kNobody}, {GroupObj, 5, 0}, {Mask, 7, 0}, {Other, 5, 0}}));
            else if (layout == QLatin1String("acl user masked"))
                QVERIFY(setAcl(a, {{UserObj, 7, 0}, {User, 7, kNobody}, {GroupObj, 5, 0}, {Mask, 5, 0}, {Other, 5, 0}}));
            else if (layout == QLatin1String("acl group"))
                QVERIFY(setAcl(a, {{UserObj, 7, 0}, {GroupObj, 5, 0}, {Group, 7, kNogroup}, {Mask, 7, 0}, {Other, 5, 0}}));
            else if (layout == QLatin1String("acl own group")) {
                QVERIFY(setNode(a, 0755, 0, kNogroup));
                QVERIFY(setAcl(a, {{UserObj, 7, 0}, {User, 7, 0}, {GroupObj, 7, 0}, {Mask, 7, 0}, {Other, 5, 0}}));
            } else if (layout == QLatin1String("acl mask only")) {
                QVERIFY(setNode(a, 0755, 0, kNogroup));
                QVERIFY(setAcl(a, {{UserObj, 7, 0}, {User, 7, 0}, {GroupObj, 5, 0}, {Mask, 7, 0}, {Other, 5, 0}}));
                struct stat st;
                QCOMPARE(::stat(QFile::encodeName(a).constData(), &st), 0);
                QVERIFY(st.st_mode & S_IWGRP); // the mode alone would tell another story
            }
        }

        const db::ReachedPath r = db::reachPath(walked, QStringLiteral("file"), db::PathUse(use), db::otherFolderWay());
        if (!refused.isEmpty()) {
            QVERIFY2(r.refusal.startsWith(QStringLiteral("The folder %1, ").arg(at(refused))), qPrintable(r.refusal));
            QVERIFY2(r.refusal.contains(why), qPrintable(r.refusal));
            QVERIFY2(r.refusal.contains(QStringLiteral("the file %1").arg(walked)), qPrintable(r.refusal));
            // A sticky folder (as /tmp) is shared by design, and another
            // account's folder (its home) is that account's: the way on is
            // a folder of this account's own, never a change of its mode or
            // its owner.
            const bool sticky = layout.startsWith(QLatin1String("sticky"));
            const bool anothers = layout == QLatin1String("nobody's");
            QVERIFY2(r.refusal.endsWith(sticky     ? QStringLiteral(" is shared by design: please choose a folder of this account's own for the file.")
                                        : anothers ? QStringLiteral(". It is that account's: please choose a folder of this account's own for the file.")
                                                   : QStringLiteral(", or choose another folder.")),
                     qPrintable(r.refusal));
            QCOMPARE(r.refusal.contains(QLatin1String("chmod")), !sticky && !anothers);
            QVERIFY2(!r.refusal.contains(QLatin1String("chown")), qPrintable(r.refusal));
            QVERIFY(!r.reached());
            return;
        }
        QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
        QVERIFY(r.reached());
        QVERIFY(r.exists);
        QCOMPARE(r.path(), real);
        if (layout == QLatin1String("link as the name"))
            QVERIFY(S_ISLNK(r.st.st_mode));
        else
            QVERIFY(S_ISREG(r.st.st_mode));
    }

    // A name that is not there yet is reached in its folder (the folder
    // checked), for a file to be made; a folder on the way that is not
    // there stops the walk with its name.
    void namesNotThere()
    {
        QVERIFY(folder(QStringLiteral("a")));
        const db::ReachedPath made = db::reachPath(at(QStringLiteral("a/new")), QStringLiteral("file"),
                                                   db::PathUse::Replace, db::otherFolderWay());
        QVERIFY(made.reached());
        QVERIFY(!made.exists);
        QCOMPARE(made.path(), at(QStringLiteral("a/new")));
        const db::ReachedPath missing = db::reachPath(at(QStringLiteral("gone/file")), QStringLiteral("file"),
                                                      db::PathUse::Read, db::otherFolderWay());
        QVERIFY(!missing.reached());
        QCOMPARE(missing.error, ENOENT);
        QCOMPARE(missing.errorPath, at(QStringLiteral("gone")));
    }

    // The scratch folder where a check copies a file is made in the
    // temporary folder (TMPDIR) only once it is reached by the same rule,
    // as a folder the program makes a name of its own in: a TMPDIR that a
    // group shares, another account's, or one below a folder that everyone
    // may write is refused by name and nothing is made there (so nothing is
    // removed there by name either); a sticky one as /tmp takes it. The
    // folder goes with what it holds when the object goes.
    void scratchFolderReachedByTheRule_data()
    {
        QTest::addColumn<int>("aboveMode");
        QTest::addColumn<int>("tempMode");
        QTest::addColumn<uint>("tempOwner");
        QTest::addColumn<uint>("tempGroup");
        QTest::addColumn<QString>("refused"); // the folder named, under base; empty: made
        QTest::addColumn<QString>("ends");    // how the refusal ends
        const QString tmpdir = QStringLiteral(", or set TMPDIR to a folder of this account's own.");
        QTest::newRow("below a folder of root's alone") << 0755 << 0755 << 0u << 0u << "" << "";
        QTest::newRow("sticky, as /tmp") << 0755 << 01777 << 0u << 0u << "" << "";
        QTest::newRow("below a folder everyone may write") << 0777 << 0755 << 0u << 0u << "above" << tmpdir;
        QTest::newRow("a group shares it") << 0755 << 02770 << 0u << uint(kNogroup) << "above/tmp" << tmpdir;
        QTest::newRow("another account's")
            << 0755 << 0755 << uint(kNobody) << uint(kNogroup) << "above/tmp"
            << ". It is that account's: please set TMPDIR to a folder of this account's own.";
    }
    void scratchFolderReachedByTheRule()
    {
        QFETCH(int, aboveMode);
        QFETCH(int, tempMode);
        QFETCH(uint, tempOwner);
        QFETCH(uint, tempGroup);
        QFETCH(QString, refused);
        QFETCH(QString, ends);
        const QString temp = at(QStringLiteral("above/tmp"));
        QVERIFY(folder(QStringLiteral("above/tmp")));
        QVERIFY(setNode(at(QStringLiteral("above")), mode_t(aboveMode)));
        QVERIFY(setNode(temp, mode_t(tempMode), uid_t(tempOwner), gid_t(tempGroup)));
        const QByteArray kept = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", kept); });
        {
            const db::ScratchFolder scratch;
            QCOMPARE(scratch.isValid(), refused.isEmpty());
            QCOMPARE(QDir(temp).isEmpty(), !refused.isEmpty());
            if (refused.isEmpty()) {
                struct stat st;
                QCOMPARE(::lstat(QFile::encodeName(scratch.path()).constData(), &st), 0);
                QVERIFY(S_ISDIR(st.st_mode));
                QCOMPARE(int(st.st_mode & 07777), 0700);
                QVERIFY(QFileInfo(scratch.path()).fileName().startsWith(QStringLiteral("pharmacy-scratch-%1-").arg(::getpid())));
                QFile f(scratch.filePath(QStringLiteral("copy.db")));
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else {
                QVERIFY2(scratch.refusal().startsWith(QStringLiteral("The folder %1, ").arg(at(refused))),
                         qPrintable(scratch.refusal()));
                QVERIFY2(scratch.refusal().endsWith(ends), qPrintable(scratch.refusal()));
                QVERIFY(scratch.path().isEmpty());
            }
        }
        QVERIFY(QDir(temp).isEmpty());
    }

    // The scratch folder is removed by descriptor: a folder or a link put
    // under its name meanwhile (another account renaming it away) is not
    // taken for it, and what the link leads to is left as it was.
    void aScratchFolderRenamedAwayIsNotFollowed()
    {
        QVERIFY(folder(QStringLiteral("tmp")));
        QVERIFY(folder(QStringLiteral("private")));
        QVERIFY(file(QStringLiteral("private/pharmadb.db")));
        const QByteArray kept = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(at(QStringLiteral("tmp"))));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", kept); });
        QString away;
        {
            const db::ScratchFolder scratch;
            QVERIFY(scratch.isValid());
            away = at(QStringLiteral("tmp/away"));
            QVERIFY(QFile::rename(scratch.path(), away));
            QVERIFY(QFile::link(at(QStringLiteral("private")), scratch.path()));
        }
        QVERIFY(QFileInfo::exists(at(QStringLiteral("private/pharmadb.db"))));
        QVERIFY(QFileInfo(away).isDir());
    }
};

QTEST_GUILESS_MAIN(TstReachPath)
#include "tst_reachpath.moc"
