/*
 * Makes folders under random names, and empties and removes folders, each step relative to an open
 * descriptor. MadeFolder's constructor keeps the device and inode of the folder it opened;
 * remove() passes them to removeFolderAt, which opens the name again, compares, empties the folder
 * through removeContentAt and compares once more before the name goes. A failed removal does not
 * stop the work on the other names, but makes the result false.
 */
#include "data/madefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace db {

QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    // Opening "." anew gives a read position of its own, so a second listing through the same fd
    // starts at the top again.
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const struct dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    ::closedir(dir);
    return names;
}

namespace {

bool removeContent(int fd, int depth)
{
    bool emptied = true;
    for (const QByteArray &name : namesIn(fd)) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            // unlinkat stands left of && so that it runs even after an earlier name has failed.
            emptied = ::unlinkat(fd, name.constData(), 0) == 0 && emptied;
            continue;
        }
        const Descriptor inner(::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        // The folder is proved to be the one looked at before anything in it goes. Each level
        // holds a descriptor open, so the depth is bounded: the top's content is depth 0, and a
        // folder met at depth 65 is left where it is.
        if (depth > 64 || inner.get() < 0 || ::fstat(inner.get(), &opened) != 0 || opened.st_dev != st.st_dev
            || opened.st_ino != st.st_ino || !removeContent(inner.get(), depth + 1)
            || ::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0)
            emptied = false;
    }
    return emptied;
}

} // namespace

bool removeContentAt(int fd) { return removeContent(fd, 0); }

bool removeFolderAt(int parentFd, const QByteArray &name, const struct stat &known)
{
    const Descriptor folder(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (folder.get() < 0 || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != known.st_dev
        || opened.st_ino != known.st_ino)
        return false;
    if (!removeContentAt(folder.get()))
        return false;
    // The name once more, just before it goes: still the folder emptied.
    struct stat there;
    if (::fstatat(parentFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != known.st_dev
        || there.st_ino != known.st_ino)
        return false;
    return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
}

MadeFolder::MadeFolder(int parentFd, const QString &parentPath, const QByteArray &prefix)
    : m_parent(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0))
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (m_parent.get() < 0) {
        m_error = errno;
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = prefix;
        // sizeof counts the closing zero: 63 - 1 = 62 characters, so six draws give 62^6, about 57
        // billion names.
        for (int i = 0; i < 6; ++i)
            name += letters[::arc4random_uniform(sizeof letters - 1)];
        if (::mkdirat(m_parent.get(), name.constData(), 0700) != 0) {
            m_error = errno;
            // Only a taken name is worth another draw; after 100 of them m_error stays EEXIST.
            if (m_error == EEXIST)
                continue;
            return;
        }
        // The folder made, opened as itself: a link or another folder put
        // under its name since is not taken for it.
        Descriptor made(::openat(m_parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (made.get() < 0 || ::fstat(made.get(), &st) != 0 || st.st_uid != ::geteuid()) {
            m_error = made.get() < 0 ? errno : EEXIST;
            return;
        }
        // 0700 whatever the umask.
        ::fchmod(made.get(), 0700);
        // Read before fchmod, so its mode may be out of date; removal compares only device and
        // inode.
        m_st = st;
        m_name = name;
        m_path = QDir::cleanPath(parentPath + QLatin1Char('/') + QFile::decodeName(name));
        m_fd = std::move(made);
        m_error = 0;
        return;
    }
}

QString MadeFolder::filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

bool MadeFolder::remove()
{
    if (m_fd.get() < 0)
        return true;
    const bool gone = removeFolderAt(m_parent.get(), m_name, m_st);
    m_fd.reset();
    return gone;
}

} // namespace db
