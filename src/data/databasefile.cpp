#include "data/databasefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/descriptor.h"
#include "data/filelayer.h"
#include "data/sharedfolder.h"

namespace db {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString accountName()
{
    char buffer[4096];
    struct passwd pw;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

// An open descriptor of the folder at path (below 0 when it cannot be opened).
Descriptor openFolder(const QString &path)
{
    return Descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// No account but the folder's owner (the running account, or root) may
// write it: no other account could have put a file there. (ACLs aside.)
bool onlyOwnWrites(const struct stat &folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (folder.st_uid == ::geteuid() || folder.st_uid == 0);
}

} // namespace

QString databaseFileRefusal(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folderPath = QFileInfo(absolute).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(absolute).fileName());
    const QString notFound = QStringLiteral("Could not find file '%1'.").arg(shown(path));
    const Descriptor folder = openFolder(folderPath);
    struct stat st, there;
    if (folder.get() < 0 || ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return notFound;
    if (S_ISLNK(st.st_mode)) {
        struct stat folderStat;
        if (::fstat(folder.get(), &folderStat) != 0 || !onlyOwnWrites(folderStat)) {
            const QString target = QFile::symLinkTarget(absolute);
            return QStringLiteral("The database %1 is a symbolic link (to %2), in the folder %3 that other accounts "
                                  "may write: any of them could have put it there, so it has not been followed, and "
                                  "nothing has been opened or changed. Please put the database file itself there, "
                                  "in the place of the link.")
                .arg(shown(absolute), shown(target), shown(folderPath));
        }
        // A link in a folder of the account's own: the file it leads to.
        if (::fstatat(folder.get(), name.constData(), &there, 0) != 0)
            return notFound;
        st = there;
    }
    if (!S_ISREG(st.st_mode))
        return filelayer::notPlainFileRefusal(absolute, st.st_mode);
    return {};
}

QString writeAccessRefusal(const QString &path)
{
    // The file itself (a link to it, followed where it may be): SQLite
    // makes its journal beside that file.
    QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        file = QFileInfo(path).absoluteFilePath();
    const QString folderPath = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
    const Descriptor folder = openFolder(folderPath);
    struct stat folderStat;
    if (folder.get() < 0 || ::fstat(folder.get(), &folderStat) != 0)
        return {};
    const QString account = accountName();
    const QString group = groupName(folderStat.st_gid);
    // The fix the README gives: a folder of the group the program's users
    // share, mode 2770, each of them a member of that group.
    const QString folderFix =
        (folderStat.st_mode & S_IWGRP) && folderStat.st_gid != 0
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
    const QString fileFix = QStringLiteral("give it the group %1 of its folder and mode 0660 (for example: sudo chgrp "
                                           "%1 %2 && sudo chmod 0660 %2); in a folder of that group with mode 2770 "
                                           "the program and SQLite give every file they make there that group and "
                                           "mode.");
    if (::faccessat(folder.get(), name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOSYS)
        return QStringLiteral("The account %1 cannot write the database %2, so nothing could be saved into it. The "
                              "database has not been opened. Please ")
                   .arg(account, shown(file))
               + fileFix.arg(group, shown(file));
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
               + fileFix.arg(group, shown(journal));
    return {};
}

} // namespace db
