#include "data/scratchfolder.h"
#include "data/descriptor.h"
#include "data/programfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

QString scratchTemplate()
{
    return QDir(QDir::tempPath())
        .filePath(QLatin1String(kScratchPrefix) + QString::number(qint64(::getpid())) + QStringLiteral("-XXXXXX"));
}

// The folder opened as itself (never through a link), or -1.
int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether a process of that id runs (one of another user's counts too).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

ScratchFolder::ScratchFolder() : m_dir(scratchTemplate())
{
    // The lock tells a program that looks for leftovers that this folder's
    // program still works, also where the process id says nothing (the same
    // number reused, or a process of another namespace sharing the folder).
    if (m_dir.isValid()) {
        // The copies a check makes are written there: the way to it is held
        // to the rule for every file.
        m_refusal = reachPath(m_dir.path(), QStringLiteral("scratch folder"), PathUse::Read,
                              QStringLiteral(", or set TMPDIR to a folder of this account's own"))
                        .refusal;
        if (!m_refusal.isEmpty()) {
            m_dir.remove();
            return;
        }
        m_lock = openFolder(m_dir.path());
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX | LOCK_NB);
    }
}

ScratchFolder::~ScratchFolder()
{
    // The folder goes first (QTemporaryDir), under the lock, which closing
    // the descriptor then drops.
    m_dir.remove();
    if (m_lock >= 0)
        ::close(m_lock);
}

namespace {

// The names in the folder open as fd (the descriptor stays the caller's).
QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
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

// Removes what the folder open as fd holds, each name relative to its
// folder's descriptor: a link is removed, never followed; a folder is
// entered only as itself (O_NOFOLLOW) and only while it is the one looked
// at. True when it is empty now.
bool removeContent(int fd, int depth = 0)
{
    bool emptied = true;
    for (const QByteArray &name : namesIn(fd)) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            emptied = ::unlinkat(fd, name.constData(), 0) == 0 && emptied;
            continue;
        }
        const Descriptor inner(::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (depth > 64 || inner.get() < 0 || ::fstat(inner.get(), &opened) != 0 || opened.st_dev != st.st_dev
            || opened.st_ino != st.st_ino || !removeContent(inner.get(), depth + 1)
            || ::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0)
            emptied = false;
    }
    return emptied;
}

// The temporary folder, open, when the leftovers in it may be removed: it
// passes the rule for every file (reached through folders no other account
// may write, and root's or the account's), and no other account may write
// it, or it is sticky (as /tmp), where only the account's own names are
// taken. -1 otherwise: in a folder that a group shares, another account
// could rename a folder of this account's to a leftover's name.
Descriptor passingTemporaryFolder()
{
    const ReachedPath r = reachPath(QDir::tempPath(), QStringLiteral("temporary folder"), PathUse::Read,
                                    otherFolderWay());
    if (!r.refusal.isEmpty() || !r.reached() || !r.exists || !S_ISDIR(r.st.st_mode))
        return Descriptor();
    Descriptor temp(::openat(r.folder.get(), r.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (temp.get() < 0 || ::fstat(temp.get(), &st) != 0 || st.st_dev != r.st.st_dev || st.st_ino != r.st.st_ino
        || !trustedOwner(st.st_uid))
        return Descriptor();
    if (!(st.st_mode & S_ISVTX) && !othersWriteReason(st, temp.get()).isEmpty())
        return Descriptor();
    return temp;
}

} // namespace

int removeScratchLeftovers()
{
    static const QRegularExpression name(QLatin1String(kScratchPrefix) + QStringLiteral("([0-9]{1,18})-[A-Za-z0-9]+$"));
    const Descriptor temp = passingTemporaryFolder();
    if (temp.get() < 0)
        return 0;
    int removed = 0;
    static const QRegularExpression list(QStringLiteral("^pharma-restore-[A-Za-z0-9]{6}\\.list$"));
    for (const QByteArray &entry : namesIn(temp.get())) {
        const QString text = QFile::decodeName(entry);
        struct stat st;
        if (::fstatat(temp.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        // The lists of a dump's entries that a server restore of the
        // program's earlier versions wrote there for pg_restore (the restore
        // hands it its list on a pipe now): a restore killed meanwhile left
        // its list behind. Only the running user's own plain files go; a
        // link is left alone.
        if (list.match(text).hasMatch()) {
            if (S_ISREG(st.st_mode) && ::unlinkat(temp.get(), entry.constData(), 0) == 0)
                ++removed;
            continue;
        }
        const QRegularExpressionMatch m = name.match(text);
        if (!m.hasMatch() || m.capturedStart() != 0 || !S_ISDIR(st.st_mode))
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == qint64(::getpid()) || processRuns(pid))
            continue;
        // The running user's own folder, opened as itself (a link, or
        // anything but a folder, is left alone), that no program holds.
        const Descriptor folder(::openat(temp.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (folder.get() < 0 || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != st.st_dev
            || opened.st_ino != st.st_ino || opened.st_uid != ::geteuid() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // What it holds is removed relative to it; the name itself (the
        // account's own, which no other account may rename there) last.
        if (removeContent(folder.get()) && ::unlinkat(temp.get(), entry.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace db
