#include "data/programfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "data/descriptor.h"

namespace db {

namespace {

std::function<void(const QString &)> &openedHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

QString accountName(uid_t uid)
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

namespace {

// Whether a group that may write a file or folder is its owner's alone, as
// Debian's OpenSSH allows ("harmless group-writability"): the owner's
// primary group, listing no member but the owner, and no other account's
// primary group. An account made with a group of its own (the default of
// Debian's and Ubuntu's useradd) under umask 002 makes its files 0664 and
// its folders 0775, and no one else may write them.
bool ownersOwnGroup(uid_t owner, gid_t group)
{
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd *found = nullptr;
    while (::getpwuid_r(owner, &pw, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    if (!found || found->pw_gid != group || !found->pw_name)
        return false;
    const QByteArray ownerName(found->pw_name);

    struct group gr;
    struct group *listed = nullptr;
    while (::getgrgid_r(group, &gr, buffer.data(), buffer.size(), &listed) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    if (!listed)
        return false;
    for (char **member = listed->gr_mem; member && *member; ++member)
        if (ownerName != *member)
            return false;

    // Every account of the machine, for one that has the group as its own.
    static std::mutex walking;
    const std::lock_guard<std::mutex> lock(walking);
    bool alone = true;
    ::setpwent();
    while (const struct passwd *other = ::getpwent()) {
        if (other->pw_gid == group && other->pw_uid != owner) {
            alone = false;
            break;
        }
    }
    ::endpwent();
    return alone;
}

} // namespace

bool othersMayWrite(const struct stat &st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && !ownersOwnGroup(st.st_uid, st.st_gid);
}

namespace {

// Why the folder (as opened) is not safe to take a program's file from, or
// empty. A folder others may write is safe only when it is root's and has
// its sticky bit: no one else can then rename or remove what is in it.
QString folderFault(const struct stat &st, const QString &folder, const QString &what, const QString &file)
{
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("The folder %1, which holds the %2 %3, belongs to the user %4, who is neither you nor "
                              "root, so the %2 is not used: that user could put a file of their own in its place. "
                              "Please have the folder owned by root (or by the user who runs the program), or install "
                              "the program's files in a folder that only root can write, such as /opt/pharmacy.")
            .arg(folder, what, file, accountName(st.st_uid));
    if (othersMayWrite(st) && !(st.st_uid == 0 && (st.st_mode & S_ISVTX)))
        return QStringLiteral("The folder %1, which holds the %2 %3, can be written by users other than its owner "
                              "(it is group- or world-writable, and not a folder of root's with the sticky bit, as "
                              "/tmp is), so the %2 is not used: any of them could put a file of their own in its "
                              "place. Please make the folder writable by its owner only (chmod go-w %1), or install "
                              "the program's files in a folder that only root can write, such as /opt/pharmacy.")
            .arg(folder, what, file);
    return {};
}

// Why the file (as opened) is not used, or empty.
QString fileFault(const struct stat &st, const QString &what, const QString &file)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("The %1 %2 is not a plain file, so it is not used.").arg(what, file);
    // Another account (root aside) could put its own orders in it.
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("The %1 %2 belongs to the user %3, who is neither you nor root, so it is not used. "
                              "Please have it owned by root or by the user who runs the program.")
            .arg(what, file, accountName(st.st_uid));
    if (othersMayWrite(st))
        return QStringLiteral("The %1 %2 can be changed by users other than its owner (it is group- or world-writable), "
                              "so it is not used. Please make it writable by its owner only.")
            .arg(what, file);
    return {};
}

} // namespace

FolderWalk walkFolders(const QString &folder, const FolderCheck &check)
{
    FolderWalk w;
    // The folders walked down to the one reached, each open.
    struct Level {
        Descriptor fd;
        WalkedFolder folder;
    };
    std::vector<Level> levels;
    const auto fromRoot = [&] {
        levels.clear();
        Level root{Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {QStringLiteral("/"), {}}};
        if (root.fd.get() < 0 || ::fstat(root.fd.get(), &root.folder.st) != 0) {
            w.error = errno;
            w.path = QStringLiteral("/");
            return false;
        }
        levels.push_back(std::move(root));
        return true;
    };
    if (!fromRoot())
        return w;
    QStringList names = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!names.isEmpty()) {
        const QString part = names.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (levels.size() > 1)
                levels.pop_back();
            continue;
        }
        const Level &top = levels.back();
        const QByteArray name = QFile::encodeName(part);
        const QString path = QDir::cleanPath(top.folder.path + QLatin1Char('/') + part);
        struct stat entry;
        const bool there = ::fstatat(top.fd.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        const int code = errno;
        if (QString refusal = check(top.folder, there ? &entry : nullptr, false); !refusal.isEmpty()) {
            w.refusal = refusal;
            w.path = top.folder.path;
            return w;
        }
        if (!there) {
            w.error = code;
            w.path = path;
            return w;
        }
        if (S_ISLNK(entry.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(top.fd.get(), name.constData(), target, sizeof target - 1);
            if (n <= 0 || ++links > 40) {
                w.error = n < 0 ? errno : ELOOP;
                w.path = path;
                return w;
            }
            const QString named = QFile::decodeName(QByteArray(target, int(n)));
            names = named.split(QLatin1Char('/'), Qt::SkipEmptyParts) + names;
            if (named.startsWith(QLatin1Char('/')) && !fromRoot())
                return w;
            continue;
        }
        Level next{Descriptor(::openat(top.fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                   {path, {}}};
        if (next.fd.get() < 0 || ::fstat(next.fd.get(), &next.folder.st) != 0) {
            w.error = errno;
            w.path = path;
            return w;
        }
        if (next.folder.st.st_dev != entry.st_dev || next.folder.st.st_ino != entry.st_ino) {
            w.error = ELOOP;
            w.path = path;
            return w;
        }
        levels.push_back(std::move(next));
    }
    Level &last = levels.back();
    w.path = last.folder.path;
    if (QString refusal = check(last.folder, nullptr, true); !refusal.isEmpty()) {
        w.refusal = refusal;
        return w;
    }
    w.st = last.folder.st;
    w.folder = std::move(last.fd);
    return w;
}

void setProgramFileOpenedHook(std::function<void(const QString &path)> hook) { openedHook() = std::move(hook); }

ProgramFile::ProgramFile(const QString &path, const QString &what)
{
    const QFileInfo fi(path);
    const QString absolute = QDir::cleanPath(fi.absoluteFilePath());
    const QString file = QDir::toNativeSeparators(absolute);
    const QByteArray name = QFile::encodeName(QFileInfo(absolute).fileName());

    // The real folder, links resolved: the folders checked are the ones the
    // walk below goes through.
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(QFileInfo(absolute).path()).constData(), real)) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            m_missing = true;
        else
            m_refusal = QStringLiteral("The %1 %2 cannot be read (%3), so it is not used.").arg(what, file, systemError(code));
        return;
    }
    const QString realFolder = QFile::decodeName(real);

    const FolderWalk walk = walkFolders(realFolder, [&](const WalkedFolder &f, const struct stat *, bool) {
        return folderFault(f.st, QDir::toNativeSeparators(f.path), what, file);
    });
    if (!walk.refusal.isEmpty()) {
        m_refusal = walk.refusal;
        return;
    }
    if (!walk.done()) {
        const int code = walk.error;
        const QString shown = QDir::toNativeSeparators(walk.path);
        if (code == ENOENT)
            m_missing = true;
        else if (code == ELOOP || code == ENOTDIR)
            m_refusal = QStringLiteral("The folder %1, which holds the %2 %3, changed while it was checked, so "
                                       "the %2 is not used. Please try again.")
                            .arg(shown, what, file);
        else
            m_refusal = QStringLiteral("The folder %1, which holds the %2 %3, cannot be read (%4), so the %2 is "
                                       "not used.")
                            .arg(shown, what, file, systemError(code));
        return;
    }
    const Descriptor &folder = walk.folder;
    int code = 0;

    // The name itself is opened, never what a link under it points to: a
    // link to a file of root's would otherwise pass for that file. No wait
    // for a pipe, no terminal taken.
    Descriptor opened(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (opened.get() < 0) {
        code = errno;
        struct stat st;
        if (code == ENOENT)
            m_missing = true;
        else if (code == ELOOP
                 || (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
            m_refusal = QStringLiteral("The %1 %2 is a link to another file, so it is not used. "
                                       "Please put the file itself in its place.")
                            .arg(what, file);
        else if (code == ENXIO)
            m_refusal = QStringLiteral("The %1 %2 is not a plain file, so it is not used.").arg(what, file);
        else
            m_refusal = QStringLiteral("The %1 %2 cannot be read (%3), so it is not used.").arg(what, file, systemError(code));
        return;
    }
    struct stat st;
    if (::fstat(opened.get(), &st) != 0) {
        m_refusal = QStringLiteral("The %1 %2 cannot be read (%3), so it is not used.").arg(what, file, systemError(errno));
        return;
    }
    if (const QString fault = fileFault(st, what, file); !fault.isEmpty()) {
        m_refusal = fault;
        return;
    }
    // A plain file: reads from it need no wait flag.
    ::fcntl(opened.get(), F_SETFL, ::fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
    m_fd = opened.release();
    if (openedHook())
        openedHook()(absolute);
}

ProgramFile::~ProgramFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProgramFile::readAll(QByteArray *bytes, QString *error) const
{
    bytes->clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = systemError(errno);
            return false;
        }
        if (n == 0)
            return true;
        bytes->append(buffer, n);
        at += n;
    }
}

} // namespace db
