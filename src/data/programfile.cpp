#include "data/programfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace {

// The group's entry, its strings kept in buffer; nullptr when there is none.
const struct group *groupEntry(gid_t gid, struct group *gr, std::vector<char> &buffer)
{
    buffer.resize(16384);
    struct group *found = nullptr;
    while (::getgrgid_r(gid, gr, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    return found;
}

} // namespace

QString groupName(gid_t gid)
{
    std::vector<char> buffer;
    struct group gr;
    if (const struct group *found = groupEntry(gid, &gr, buffer); found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

QString ReachedPath::path() const
{
    return QDir::cleanPath(folderPath + QLatin1Char('/') + QFile::decodeName(name));
}

QString serverWay()
{
    return QStringLiteral(", or keep the books on a PostgreSQL server (see the administrator's guide, \"Several "
                          "accounts of one machine\", whose first command is: sudo apt-get install -y postgresql)");
}

QString programFilesWay()
{
    return QStringLiteral(", or install the program's files in a folder that only root can write, such as /opt/pharmacy");
}

QString otherFolderWay() { return QStringLiteral(", or choose another folder"); }

QString tempFolderWay() { return QStringLiteral(", or set TMPDIR to a folder of this account's own"); }

namespace {

// Whether no account but the running one and root has the group: none has
// it as its primary group, none is listed as its member. An account made
// with a group of its own (the default of Debian's and Ubuntu's useradd)
// under umask 002 makes its files 0664 and its folders 0775, and no one
// else may write them.
bool groupOfNoOther(gid_t group)
{
    std::vector<char> buffer;
    struct group gr;
    const struct group *listed = groupEntry(group, &gr, buffer);
    if (!listed)
        return false;
    const auto trustedName = [](const char *name) {
        struct passwd pw;
        struct passwd *found = nullptr;
        char names[4096];
        return ::getpwnam_r(name, &pw, names, sizeof names, &found) == 0 && found && trustedOwner(found->pw_uid);
    };
    for (char **member = listed->gr_mem; member && *member; ++member)
        if (!trustedName(*member))
            return false;

    // Every account of the machine, for another one that has the group as its own.
    static std::mutex walking;
    const std::lock_guard<std::mutex> lock(walking);
    bool alone = true;
    ::setpwent();
    while (const struct passwd *other = ::getpwent()) {
        if (other->pw_gid == group && !trustedOwner(other->pw_uid)) {
            alone = false;
            break;
        }
    }
    ::endpwent();
    return alone;
}

// The entries of a POSIX access ACL (system.posix_acl_access): a header
// (version 2), then entries of a tag, the permissions and an id.
enum AclTag : quint16 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
struct AclEntry {
    quint16 tag;
    quint16 perm;
    quint32 id;
};

// The ACL of the file open as fd: true with its entries (none when it has
// no ACL beyond its mode); false with *why when it cannot be read.
bool readAcl(int fd, std::vector<AclEntry> *entries, QString *why)
{
    entries->clear();
    std::vector<char> bytes(4096);
    const char *attribute = "system.posix_acl_access";
    char proc[64] = "";
    const auto get = [&](void *into, size_t size) {
        return *proc ? ::getxattr(proc, attribute, into, size) : ::fgetxattr(fd, attribute, into, size);
    };
    ssize_t n = get(bytes.data(), bytes.size());
    if (n < 0 && errno == EBADF) {
        // A descriptor opened only to walk (O_PATH) is read through /proc.
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        n = get(bytes.data(), bytes.size());
    }
    if (n < 0 && errno == ERANGE) {
        n = get(nullptr, 0);
        if (n > 0) {
            bytes.resize(size_t(n));
            n = get(bytes.data(), bytes.size());
        }
    }
    if (n < 0) {
        if (errno == ENODATA || errno == ENOTSUP)
            return true;
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    quint32 version = 0;
    if (n < 4 || (n - 4) % 8 != 0) {
        *why = QStringLiteral("it is not an ACL");
        return false;
    }
    std::memcpy(&version, bytes.data(), 4);
    if (version != 2) {
        *why = QStringLiteral("an ACL of version %1").arg(version);
        return false;
    }
    for (ssize_t at = 4; at < n; at += 8) {
        AclEntry e;
        std::memcpy(&e.tag, bytes.data() + at, 2);
        std::memcpy(&e.perm, bytes.data() + at + 2, 2);
        std::memcpy(&e.id, bytes.data() + at + 4, 4);
        entries->push_back(e);
    }
    return true;
}

// Why accounts other than the running one and root may use what st
// describes (open as fd) with the right bit (02 write, 04 read) of a mode's
// three; empty when none may.
QString othersReason(const struct stat &st, int fd, mode_t bit)
{
    const bool writing = bit == 02;
    const QString verb = writing ? QStringLiteral("write") : QStringLiteral("read");
    if (st.st_mode & bit)
        return QStringLiteral("everyone may %1 it").arg(verb);
    std::vector<AclEntry> acl;
    QString why;
    if (!readAcl(fd, &acl, &why))
        return QStringLiteral("its ACL cannot be read: %1").arg(why);
    // With an ACL of more than the mode's three entries, the group bits of
    // the mode are its mask, and the group's own right is its entry's.
    quint16 mask = 07;
    for (const AclEntry &e : acl)
        if (e.tag == Mask)
            mask = e.perm;
    bool groupMay = st.st_mode & (bit << 3);
    for (const AclEntry &e : acl) {
        const bool may = (e.perm & mask & bit) != 0;
        if (e.tag == GroupObj)
            groupMay = may;
        else if (e.tag == User && may && !trustedOwner(uid_t(e.id)))
            return QStringLiteral("its ACL lets the account %1 %2 it").arg(accountName(uid_t(e.id)), verb);
        else if (e.tag == Group && may && !groupOfNoOther(gid_t(e.id)))
            return QStringLiteral("its ACL lets the group %1 %2 it, which other accounts have")
                .arg(groupName(gid_t(e.id)), verb);
    }
    if (groupMay && !groupOfNoOther(st.st_gid))
        return QStringLiteral("its group %1 may %2 it, which other accounts have").arg(groupName(st.st_gid), verb);
    return {};
}

} // namespace

QString othersWriteReason(const struct stat &st, int fd) { return othersReason(st, fd, S_IWOTH); }

QString othersReadReason(const struct stat &st, int fd) { return othersReason(st, fd, S_IROTH); }

QString notOwnFileRefusal(const struct stat &st, int fd, const QString &what, const QString &file,
                          const QString &outcome)
{
    const QString account = accountName(::geteuid());
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The %1 %2 belongs to the account %3, not to this account (%4): that account could "
                              "change it while the program uses it, so %5. Please make it this account's alone "
                              "(sudo chown %4 %2 && sudo chmod 600 %2).")
            .arg(what, file, accountName(st.st_uid), account, outcome);
    if (const QString reason = othersWriteReason(st, fd); !reason.isEmpty())
        return QStringLiteral("The %1 %2 can be written by accounts other than its owner (%3): they could change "
                              "it behind the program's back, so %4. Please make it this account's alone "
                              "(chmod 600 %2).")
            .arg(what, file, reason, outcome);
    return {};
}

QString readableByOthersNote(const struct stat &st, int fd, const QString &what, const QString &file)
{
    const QString reason = othersReadReason(st, fd);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("The %1 %2 can be read by accounts other than its owner (%3): they may read the "
                          "patients' names, the sales and the users' password hashes. Please make it this account's "
                          "alone (chmod 600 %2).")
        .arg(what, file, reason);
}

namespace {

// Why the folder (as opened, as fd) is not one to reach the file through,
// or empty. below is the entry on the way in it (the next folder, a link or
// the file; nullptr when nothing is there); holder: the folder is the one
// that holds the file; holding: and the program writes the file; making:
// and the program makes the file as a new name of its own (PathUse::Make).
QString folderFault(const struct stat &st, int fd, const struct stat *below, bool holder, bool holding, bool making,
                    const QString &folder, const QString &what, const QString &file, const QString &otherWay)
{
    const QString place = (holder ? QStringLiteral("The folder %1, which holds the %2 %3, ")
                                  : QStringLiteral("The folder %1, on the way to the %2 %3, "))
                              .arg(folder, what, file);
    const QString outcome = QStringLiteral(": that account could put a file, a folder or a link of its own in the "
                                           "place of what the program uses, so the %1 is not used, and nothing has "
                                           "been changed. Please make the folder ")
                                .arg(what);
    const QString account = accountName(::geteuid());
    // The way on where the folder is not to be changed: another folder,
    // as the file's kind has it (TMPDIR for the temporary folder).
    const auto ownFolder = [&] {
        if (otherWay == tempFolderWay())
            return QStringLiteral("please set TMPDIR to a folder of this account's own.");
        return QStringLiteral("please choose a folder of this account's own for the %1%2.")
            .arg(what, otherWay == otherFolderWay() ? QString() : otherWay);
    };
    const QString stopped = outcome.left(outcome.lastIndexOf(QStringLiteral(". Please")));
    // Another account's folder (its home) is that account's: the way on is
    // a folder of this account's own, never to take it.
    if (!trustedOwner(st.st_uid))
        return place
               + QStringLiteral("belongs to the account %1, which is neither yours nor root's").arg(accountName(st.st_uid))
               + stopped + QStringLiteral(". It is that account's: ") + ownFolder();
    QString reason = othersWriteReason(st, fd);
    if (reason.isEmpty())
        return {};
    const QString written = place + QStringLiteral("can be written by users other than its owner (%1)");
    const QString anyOutcome = QString(outcome).replace(QStringLiteral("that account"), QStringLiteral("any of them"));
    // Others may rename or remove only their own names in a sticky folder.
    if (st.st_mode & S_ISVTX) {
        if (!holding && below && trustedOwner(below->st_uid))
            return {};
        // A name of the account's own made there is the account's for good.
        if (making && holder)
            return {};
        reason += holding ? QStringLiteral(", and the program makes new names in it")
                          : QStringLiteral(", and what lies in it on the way is not yours or root's");
        // Such a folder (as /tmp) is shared by every account by design:
        // the way on is another folder, never a change of its mode.
        return written.arg(reason) + anyOutcome.left(anyOutcome.lastIndexOf(QStringLiteral(". Please")))
               + QStringLiteral(". A folder where every account keeps names of its own (as /tmp) is shared by "
                                "design: ")
               + ownFolder();
    }
    // A folder of root's that the program writes in becomes the account's:
    // without the chown, go-w leaves it writable by root alone.
    QString fix = QStringLiteral("chmod go-w %1 && setfacl -b %1").arg(folder);
    if (st.st_uid != ::geteuid())
        fix = holding ? QStringLiteral("sudo chown %1 %2 && sudo chmod go-w %2 && sudo setfacl -b %2").arg(account, folder)
                      : QStringLiteral("sudo ") + fix.replace(QStringLiteral("&& "), QStringLiteral("&& sudo "));
    return written.arg(reason) + anyOutcome
           + QStringLiteral("this account's alone (writable by no other account, by its mode or its ACL: %1)%2.")
                 .arg(fix, otherWay);
}

} // namespace

ReachedPath reachPath(const QString &path, const QString &what, PathUse use, const QString &otherWay)
{
    ReachedPath r;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString file = QDir::toNativeSeparators(absolute);
    // The folders walked down to the one reached, each open.
    struct Level {
        Descriptor fd;
        QString path;
        struct stat st;
    };
    std::vector<Level> levels;
    const auto fromRoot = [&] {
        levels.clear();
        Level root{Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), QStringLiteral("/"), {}};
        if (root.fd.get() < 0 || ::fstat(root.fd.get(), &root.st) != 0) {
            r.error = errno;
            r.errorPath = QStringLiteral("/");
            return false;
        }
        levels.push_back(std::move(root));
        return true;
    };
    if (!fromRoot())
        return r;
    QStringList names = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
        const bool last = names.isEmpty();
        const Level &top = levels.back();
        const QByteArray name = QFile::encodeName(part);
        const QString walked = QDir::cleanPath(top.path + QLatin1Char('/') + part);
        struct stat entry;
        const bool there = ::fstatat(top.fd.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        const int code = errno;
        const bool making = last && use == PathUse::Make;
        const bool replaced = last && (use == PathUse::Replace || making);
        const bool holding = replaced || (last && use == PathUse::Write && !(there && S_ISLNK(entry.st_mode)));
        const bool holder = last && !(there && S_ISLNK(entry.st_mode) && !replaced);
        if (QString fault = folderFault(top.st, top.fd.get(), there ? &entry : nullptr, holder, holding, making,
                                        QDir::toNativeSeparators(top.path), what, file, otherWay);
            !fault.isEmpty()) {
            r.refusal = fault;
            return r;
        }
        if (!there && !(last && code == ENOENT)) {
            r.error = code;
            r.errorPath = walked;
            return r;
        }
        if (there && S_ISLNK(entry.st_mode) && !replaced) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(top.fd.get(), name.constData(), target, sizeof target - 1);
            if (n <= 0 || ++links > 40) {
                r.error = n < 0 ? errno : ELOOP;
                r.errorPath = walked;
                return r;
            }
            const QString named = QFile::decodeName(QByteArray(target, int(n)));
            names = named.split(QLatin1Char('/'), Qt::SkipEmptyParts) + names;
            if (named.startsWith(QLatin1Char('/')) && !fromRoot())
                return r;
            continue;
        }
        if (last) {
            Level &held = levels.back();
            r.folderPath = held.path;
            r.folderSt = held.st;
            r.name = name;
            r.exists = there;
            if (there)
                r.st = entry;
            r.folder = std::move(held.fd);
            return r;
        }
        Level next{Descriptor(::openat(top.fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                   walked, {}};
        if (next.fd.get() < 0 || ::fstat(next.fd.get(), &next.st) != 0) {
            r.error = errno;
            r.errorPath = walked;
            return r;
        }
        if (next.st.st_dev != entry.st_dev || next.st.st_ino != entry.st_ino) {
            r.error = ELOOP;
            r.errorPath = walked;
            return r;
        }
        levels.push_back(std::move(next));
    }
    // The path ends in a folder (/, or a link's "..").
    r.error = EISDIR;
    r.errorPath = levels.back().path;
    return r;
}

QString unwalkedFolderDescription(const ReachedPath &r, const QString &what, const QString &file,
                                  const QString &outcome)
{
    const QString folder = QDir::toNativeSeparators(r.errorPath);
    if (r.error == ELOOP)
        return QStringLiteral("The folder %1, on the way to the %2 %3, changed while it was checked, %4. Please try "
                              "again.")
            .arg(folder, what, file, outcome);
    return QStringLiteral("The folder %1, on the way to the %2 %3, cannot be read (%4), %5.")
        .arg(folder, what, file, systemError(r.error), outcome);
}

int makeNewFile(int folderFd, const QByteArray &prefix, QByteArray *name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix;
        for (int i = 0; i < 6; ++i)
            *name += letters[::arc4random_uniform(sizeof letters - 1)];
        const int fd = ::openat(folderFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// Why the file (as opened) is not used, or empty.
QString fileFault(const struct stat &st, int fd, const QString &what, const QString &file)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("The %1 %2 is not a plain file, so it is not used.").arg(what, file);
    // Another account (root aside) could put its own orders in it.
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("The %1 %2 belongs to the user %3, who is neither you nor root, so it is not used. "
                              "Please have it owned by root or by the user who runs the program.")
            .arg(what, file, accountName(st.st_uid));
    if (const QString reason = othersWriteReason(st, fd); !reason.isEmpty())
        return QStringLiteral("The %1 %2 can be changed by users other than its owner (%3), so it is not used. "
                              "Please make it writable by its owner only.")
            .arg(what, file, reason);
    return {};
}

} // namespace

void setProgramFileOpenedHook(std::function<void(const QString &path)> hook) { openedHook() = std::move(hook); }

ProgramFile::ProgramFile(const QString &path, const QString &what)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString file = QDir::toNativeSeparators(absolute);
    const ReachedPath reached = reachPath(absolute, what, PathUse::Read, programFilesWay());
    if (!reached.refusal.isEmpty()) {
        m_refusal = reached.refusal;
        return;
    }
    if (!reached.reached()) {
        const int code = reached.error;
        if (code == ENOENT || code == ENOTDIR)
            m_missing = true;
        else if (code == EISDIR)
            m_refusal = QStringLiteral("The %1 %2 is not a plain file, so it is not used.").arg(what, file);
        else
            m_refusal = unwalkedFolderDescription(reached, what, file, QStringLiteral("so the %1 is not used").arg(what));
        return;
    }
    if (!reached.exists) {
        m_missing = true;
        return;
    }
    // The name itself is opened, never what a link put there since the
    // walk: no wait for a pipe, no terminal taken.
    Descriptor opened(::openat(reached.folder.get(), reached.name.constData(),
                               O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (opened.get() < 0) {
        const int code = errno;
        if (code == ENOENT)
            m_missing = true;
        else if (code == ELOOP)
            m_refusal = QStringLiteral("The %1 %2 changed while it was checked, so it is not used. Please try again.")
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
    if (const QString fault = fileFault(st, opened.get(), what, file); !fault.isEmpty()) {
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
