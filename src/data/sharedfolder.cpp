/*
 * Reads the mode and group of a folder from its open descriptor and applies them to an open file,
 * stopping at the first call that fails.
 */
#include "data/sharedfolder.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

QString groupName(gid_t gid)
{
    char buffer[4096];
    struct group gr;
    struct group *found = nullptr;
    // An unknown gid gives 0 with found null, and an entry too big for the buffer gives an error;
    // both end as the number.
    if (::getgrgid_r(gid, &gr, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

bool shareWithFolderGroup(int fd, int folderFd, QString *why)
{
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A folder of mode 0755 ends here as a success with the file untouched; 2770 goes on.
    if (!(folder.st_mode & S_IWGRP))
        return true;
    // The group first: a file that cannot be given it keeps its mode.
    if (::fchown(fd, uid_t(-1), folder.st_gid) != 0) {
        if (why)
            *why = QStringLiteral("it cannot be given the group %1 of its folder (%2)")
                       .arg(groupName(folder.st_gid), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The umask does not apply to fchmod, so the group can write even under 022.
    if (::fchmod(fd, 0660) != 0) {
        if (why)
            *why = QStringLiteral("its mode cannot be set (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace db
