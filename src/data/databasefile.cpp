#include "data/databasefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "data/descriptor.h"
#include "data/filelayer.h"
#include "data/programfile.h"
#include "data/sharedfolder.h"

namespace db {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString accountName() { return db::accountName(::geteuid()); }

bool inGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        for (const gid_t g : groups)
            if (g == gid)
                return true;
    return false;
}

// Whether the running account may write what st describes, by its owner,
// group and mode (ACLs aside).
bool mayWrite(const struct stat &st)
{
    if (::geteuid() == 0)
        return true;
    if (st.st_uid == ::geteuid())
        return st.st_mode & S_IWUSR;
    if (inGroup(st.st_gid))
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

// No account but the folder's owner (the running account, or root) may
// write it: no other account could have put a file there. (ACLs aside.)
bool onlyOwnWrites(const struct stat &folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (folder.st_uid == ::geteuid() || folder.st_uid == 0);
}

// The folders above the database's folder: root's or the account's, and
// written by no one else, but for a folder with the sticky bit (as /tmp)
// where what lies below it on the way is root's or the account's.
QString folderAboveFault(const WalkedFolder &f, const struct stat *below, bool last, const QString &databaseFolder,
                         const QString &file)
{
    if (last)
        return {};
    const QString folder = shown(f.path);
    const QString where = QStringLiteral("The folder %1, above the folder %2 that holds the database %3, ")
                              .arg(folder, shown(databaseFolder), shown(file));
    const QString outcome = QStringLiteral("so the database has not been opened, and nothing has been changed. ");
    const QString keep = QStringLiteral("Every folder above the database's folder is to be root's and written by "
                                        "root alone (the database's own folder alone is the group's, mode 2770).");
    if (!trustedOwner(f.st.st_uid))
        return where
               + QStringLiteral("belongs to the user %1, who is neither you nor root: that user could put a folder "
                                "or a link of their own in the place of the database's folder, ")
                     .arg(db::accountName(f.st.st_uid))
               + outcome
               + QStringLiteral("Please have the folder owned by root (sudo chown root %1 && sudo chmod go-w %1). ")
                     .arg(folder)
               + keep;
    const bool stickyOverOwn = (f.st.st_mode & S_ISVTX) && below && trustedOwner(below->st_uid);
    if (othersMayWrite(f.st) && !stickyOverOwn)
        return where
               + QStringLiteral("can be written by accounts other than its owner (it is group- or world-writable, "
                                "and not a folder with the sticky bit, as /tmp is, holding a folder of yours or "
                                "root's): any of them could put a folder or a link of their own in the place of the "
                                "database's folder, ")
               + outcome + QStringLiteral("Please make the folder writable by its owner only (sudo chmod go-w %1). ").arg(folder)
               + keep;
    return {};
}

FolderWalk walkToDatabaseFolder(const QString &absoluteFile)
{
    const QString folderPath = QFileInfo(absoluteFile).absolutePath();
    return walkFolders(folderPath, [&](const WalkedFolder &f, const struct stat *below, bool last) {
        return folderAboveFault(f, below, last, folderPath, absoluteFile);
    });
}

} // namespace

QString databaseFoldersRefusal(const QString &path)
{
    return walkToDatabaseFolder(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).refusal;
}

CheckedDatabaseFile checkDatabaseFile(const QString &path)
{
    CheckedDatabaseFile c;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString folderPath = QFileInfo(absolute).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(absolute).fileName());
    const QString notFound = QStringLiteral("Could not find file '%1'.").arg(shown(path));
    c.path = absolute;
    FolderWalk walk = walkToDatabaseFolder(absolute);
    if (!walk.refusal.isEmpty()) {
        c.refusal = walk.refusal;
        return c;
    }
    if (!walk.done()) {
        c.refusal = notFound;
        return c;
    }
    c.folder = std::move(walk.folder);
    c.folderSt = walk.st;
    c.othersMayWrite = !onlyOwnWrites(c.folderSt);
    // The name itself, never what a link there leads to.
    c.file.reset(::openat(c.folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (c.file.get() < 0 || ::fstat(c.file.get(), &c.st) != 0) {
        c.refusal = notFound;
        return c;
    }
    if (S_ISLNK(c.st.st_mode)) {
        if (c.othersMayWrite) {
            const QString target = QFile::symLinkTarget(absolute);
            c.refusal = QStringLiteral("The database %1 is a symbolic link (to %2), in the folder %3 that other "
                                       "accounts may write: any of them could have put it there, so it has not been "
                                       "followed, and nothing has been opened or changed. Please put the database "
                                       "file itself there, in the place of the link.")
                            .arg(shown(absolute), shown(target), shown(folderPath));
            return c;
        }
        // A link in a folder of the account's own: the file it leads to,
        // in its own folder (SQLite keeps its journal beside that file).
        const QString real = QFileInfo(absolute).canonicalFilePath();
        if (real.isEmpty()) {
            c.refusal = notFound;
            return c;
        }
        c.path = real;
        c.folder.reset(::open(QFile::encodeName(QFileInfo(real).absolutePath()).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC));
        c.file.reset(::open(QFile::encodeName(real).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (c.folder.get() < 0 || ::fstat(c.folder.get(), &c.folderSt) != 0 || c.file.get() < 0
            || ::fstat(c.file.get(), &c.st) != 0) {
            c.refusal = notFound;
            return c;
        }
    }
    if (!S_ISREG(c.st.st_mode)) {
        c.refusal = filelayer::notPlainFileRefusal(c.path, c.st.st_mode);
        return c;
    }
    // Another name of the same file may lie in a folder of another
    // account's: a save would write into that account's file.
    if (c.othersMayWrite && c.st.st_nlink > 1)
        c.refusal = QStringLiteral("The database %1 has %2 names (hard links), in the folder %3 that other accounts "
                                   "may write: another name of it may be a file of someone's elsewhere, put there "
                                   "under the database's name, so it has not been opened, and nothing has been "
                                   "changed. Please put a copy of the database there in its place (for example: cp "
                                   "%1 %1.copy && mv %1.copy %1).")
                        .arg(shown(c.path))
                        .arg(c.st.st_nlink)
                        .arg(shown(folderPath));
    return c;
}

namespace {

// The fix for a file beside the database (or the database itself) that
// the account cannot write.
QString fileFix(const QString &group, const QString &file)
{
    return QStringLiteral("give it the group %1 of its folder and mode 0660 (for example: sudo chgrp %1 %2 && sudo "
                          "chmod 0660 %2); in a folder of that group with mode 2770 the program and SQLite give every "
                          "file they make there that group and mode.")
        .arg(group, shown(file));
}

} // namespace

QString unwritableJournalRefusal(const CheckedDatabaseFile &checked)
{
    const QByteArray journalName = QFile::encodeName(QFileInfo(checked.path).fileName()) + "-journal";
    struct stat st;
    if (::fstatat(checked.folder.get(), journalName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || st.st_size == 0 || mayWrite(st))
        return {};
    // A journal whose header is zero holds no write to roll back.
    const Descriptor journal(::openat(checked.folder.get(), journalName.constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    char first = 1;
    if (journal.get() >= 0 && (::pread(journal.get(), &first, 1, 0) != 1 || first == 0))
        return {};
    const QString journalPath = checked.path + QStringLiteral("-journal");
    return QStringLiteral("The account %1 cannot write the journal %2 beside the database %3 (a file of another "
                          "account's), which SQLite must roll back before it reads the database, so the database "
                          "has not been opened. Please make sure that no program uses the database, then ")
               .arg(accountName(), shown(journalPath), shown(checked.path))
           + fileFix(groupName(checked.folderSt.st_gid), journalPath);
}

QString replacedWhileRunningDescription()
{
    return QStringLiteral("The database file was replaced while the program was running (for example by a Restore "
                          "on another workstation), so nothing was saved. Please close the program and start it "
                          "again.");
}

QString writeAccessRefusal(const CheckedDatabaseFile &checked)
{
    // The file itself (a link to it, followed where it may be): SQLite
    // makes its journal beside that file.
    const QString &file = checked.path;
    const QString folderPath = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
    const Descriptor &folder = checked.folder;
    const struct stat &folderStat = checked.folderSt;
    const QString account = accountName();
    const QString group = groupName(folderStat.st_gid);
    // The fix the README gives: a folder of the group the program's users
    // share, mode 2770, each of them a member of that group. A folder of a
    // group the account is a member of already lacks only the group's right
    // to write it.
    const QString folderFix =
        folderStat.st_gid != 0 && inGroup(folderStat.st_gid) && !(folderStat.st_mode & S_IWGRP)
            ? QStringLiteral("Please let the folder's group %1, of which %2 is a member, write the folder: it is to "
                             "have mode 2770 (sudo chmod 2770 %3).")
                  .arg(group, account, shown(folderPath))
        : (folderStat.st_mode & S_IWGRP) && folderStat.st_gid != 0
            ? QStringLiteral("Please make %1 a member of the group %2 that may write the folder (for example: sudo "
                             "usermod -a -G %2 %1, then log in again); the folder is to have mode 2770 (sudo chmod "
                             "2770 %3).")
                  .arg(account, group, shown(folderPath))
            : QStringLiteral("Please give the folder to the group that the program's users share, with mode 2770, and "
                             "make %1 a member of that group (for example: sudo groupadd pharmacy; sudo usermod -a -G "
                             "pharmacy %1, then log in again; sudo chgrp pharmacy %2 && sudo chmod 2770 %2).")
                  .arg(account, shown(folderPath));
    if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOSYS)
        return QStringLiteral("The account %1 cannot write the folder %2 that holds the database %3: SQLite makes its "
                              "journal there at every save, so nothing could be saved. The database has not been "
                              "opened. ")
                   .arg(account, shown(folderPath), shown(file))
               + folderFix;
    if (!mayWrite(checked.st))
        return QStringLiteral("The account %1 cannot write the database %2, so nothing could be saved into it. The "
                              "database has not been opened. Please ")
                   .arg(account, shown(file))
               + fileFix(group, file);
    const QString journal = file + QStringLiteral("-journal");
    const QByteArray journalName = name + "-journal";
    struct stat st;
    if (::fstatat(folder.get(), journalName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && ::faccessat(folder.get(), journalName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0
        && errno != ENOSYS)
        return QStringLiteral("The account %1 cannot write the journal %2 beside the database %3 (a file of another "
                              "account's), which SQLite writes at the next save, so nothing could be saved. The "
                              "database has not been opened. Please make sure that no program uses the database, "
                              "then ")
                   .arg(account, shown(journal), shown(file))
               + fileFix(group, journal);
    return {};
}

} // namespace db
