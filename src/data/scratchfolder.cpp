#include "data/scratchfolder.h"
#include "data/descriptor.h"
#include "data/madefolder.h"
#include "data/programfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

QByteArray scratchPrefix() { return QByteArray(kScratchPrefix) + QByteArray::number(qint64(::getpid())) + '-'; }

// Whether a process of that id runs (one of another user's counts too).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

ScratchFolder::ScratchFolder()
{
    // The temporary folder is walked first, as the folder that is to hold a
    // name the program makes: nothing is made in one that another account
    // may write, so nothing is left there to remove by name.
    const QByteArray prefix = scratchPrefix();
    const ReachedPath r = reachPath(QDir(QDir::tempPath()).filePath(QFile::decodeName(prefix) + QStringLiteral("XXXXXX")),
                                    QStringLiteral("scratch folder"), PathUse::Make, tempFolderWay());
    if (!r.refusal.isEmpty()) {
        m_refusal = r.refusal;
        return;
    }
    if (!r.reached())
        return;
    m_dir = std::make_unique<MadeFolder>(r.folder.get(), r.folderPath, prefix);
    // The lock tells a program that looks for leftovers that this folder's
    // program still works, also where the process id says nothing (the same
    // number reused, or a process of another namespace sharing the folder).
    if (m_dir->isValid())
        ::flock(m_dir->descriptor(), LOCK_EX | LOCK_NB);
}

// The folder goes (MadeFolder) under the lock, which closing its
// descriptor then drops.
ScratchFolder::~ScratchFolder() = default;

namespace {

// The temporary folder, open, when the leftovers in it may be removed: it
// passes the rule as the scratch folders' folder (reached through folders
// no other account may write, root's or the account's, and writable by no
// other account, or sticky as /tmp, where only the account's own names are
// taken). -1 otherwise: in a folder that a group shares, another account
// could rename a folder of this account's to a leftover's name.
Descriptor passingTemporaryFolder()
{
    const ReachedPath r = reachPath(QDir(QDir::tempPath()).filePath(QFile::decodeName(scratchPrefix()) + QStringLiteral("XXXXXX")),
                                    QStringLiteral("scratch folder"), PathUse::Make, tempFolderWay());
    if (!r.refusal.isEmpty() || !r.reached())
        return Descriptor();
    return Descriptor(::openat(r.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
        if (removeContentAt(folder.get()) && ::unlinkat(temp.get(), entry.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace db
