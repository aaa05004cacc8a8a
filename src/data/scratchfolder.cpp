#include "data/scratchfolder.h"
#include "data/programfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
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

int removeScratchLeftovers()
{
    static const QRegularExpression name(QLatin1String(kScratchPrefix) + QStringLiteral("([0-9]{1,18})-[A-Za-z0-9]+$"));
    const QDir temp(QDir::tempPath());
    int removed = 0;
    const QStringList entries =
        temp.entryList({QLatin1String(kScratchPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch() || m.capturedStart() != 0)
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == qint64(::getpid()) || processRuns(pid))
            continue;
        const QString path = temp.filePath(entry);
        const int fd = openFolder(path);
        if (fd < 0)
            continue; // a link, or not a folder
        struct stat st;
        // The running user's own folder, that no program holds.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // What it holds is removed as it is: a link in it is removed, never followed.
            if (QDir(path).removeRecursively())
                ++removed;
        }
        ::close(fd);
    }
    // The lists of a dump's entries that a server restore of the program's
    // earlier versions wrote there for pg_restore (the restore hands it its
    // list on a pipe now): a restore killed meanwhile left its list behind.
    // Only the running user's own plain files go; a link is left alone.
    static const QRegularExpression list(QStringLiteral("^pharma-restore-[A-Za-z0-9]{6}\\.list$"));
    for (const QString &entry : temp.entryList({QStringLiteral("pharma-restore-*.list")}, QDir::Files | QDir::Hidden
                                                                                            | QDir::System)) {
        if (!list.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(temp.filePath(entry));
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace db
