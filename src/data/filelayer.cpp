#include "data/filelayer.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "data/sqlitefile.h"

namespace db::filelayer {

namespace {

constexpr const char kName[] = "pharmacy";
// The magic number that begins a journal's header and ends the record by
// which it names a super-journal.
const unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// The files SQLite keeps beside a database, by the suffix of their names.
enum class Beside { Journal, Log, Index };
const char *suffixOf(Beside b)
{
    switch (b) {
    case Beside::Journal:
        return "-journal";
    case Beside::Log:
        return "-wal";
    case Beside::Index:
        return "-shm";
    }
    return "";
}

bool endsWith(const char *name, const char *suffix)
{
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

// The database a file beside a database belongs to, by the file's name;
// nothing when the name is none of those files' names.
std::optional<std::string> databaseOf(const char *name)
{
    for (Beside b : {Beside::Journal, Beside::Log, Beside::Index})
        if (endsWith(name, suffixOf(b)))
            return std::string(name, std::strlen(name) - std::strlen(suffixOf(b)));
    return std::nullopt;
}

sqlite3_vfs *g_base = nullptr; // SQLite's "unix"
sqlite3_vfs g_layer;           // ours, over it
bool g_installed = false;

// ---- the database files open through the layer, by the name SQLite gave
// them (its full path, links resolved), with how many times each is open.

std::mutex g_openMutex;
std::unordered_map<std::string, int> &openDatabases()
{
    static std::unordered_map<std::string, int> open;
    return open;
}

void opened(const char *database)
{
    const std::lock_guard<std::mutex> lock(g_openMutex);
    ++openDatabases()[database];
}

void closed(const char *database)
{
    const std::lock_guard<std::mutex> lock(g_openMutex);
    auto it = openDatabases().find(database);
    if (it != openDatabases().end() && --it->second <= 0)
        openDatabases().erase(it);
}

// True when name is the file of kind `what` of a database open through the layer.
bool isOwn(const char *name, std::initializer_list<Beside> what)
{
    if (!name)
        return false;
    for (Beside b : what) {
        if (!endsWith(name, suffixOf(b)))
            continue;
        const std::string database(name, std::strlen(name) - std::strlen(suffixOf(b)));
        const std::lock_guard<std::mutex> lock(g_openMutex);
        if (openDatabases().count(database))
            return true;
    }
    return false;
}

// ---- the refusals, one kept per thread

thread_local QString t_refusal;
thread_local unsigned t_refusals = 0; // how many, to tell whether a call met one

QString shown(const char *path) { return QDir::toNativeSeparators(QFile::decodeName(path)); }
QString shown(const std::string &path) { return shown(path.c_str()); }

void refuse(const QString &why)
{
    t_refusal = why;
    ++t_refusals;
}

// What stands at a path that is not a plain file, in words.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a file of another kind");
}

const QString kMoveIt = QStringLiteral("Please make sure that no other program uses the database, then move %1 out of "
                                       "the folder and try again.");

QString notPlainRefusal(const char *path, const QString &kind)
{
    if (const std::optional<std::string> database = databaseOf(path))
        return QStringLiteral("The file %1 beside the database %2 is %3, not a plain file: SQLite takes nothing else "
                              "there, so it has not been used, and nothing has been changed. ")
                   .arg(shown(path), shown(*database), kind)
               + kMoveIt.arg(shown(path));
    return QStringLiteral("The file %1 is %2, not a plain file: SQLite opens nothing else as a database, so it has "
                          "not been opened, and nothing has been changed. Please put the database file itself in "
                          "its place.")
        .arg(shown(path), kind);
}

void refuseNotPlain(const char *path, const QString &kind) { refuse(notPlainRefusal(path, kind)); }

// SQLite was to act on a file that is none of an open database's own.
void refuseForeignName(const char *what, const char *path)
{
    refuse(QStringLiteral("SQLite was to %1 the file %2, which is none of the files it keeps beside a database the "
                          "program has open (the journal -journal, the write-ahead log -wal and its index -shm): it "
                          "has been stopped, and nothing has been changed. A journal that another program put beside "
                          "the database asks for such a file: please make sure that no other program uses the "
                          "database, then move the database's -journal and -wal files out of its folder and try "
                          "again.")
               .arg(QLatin1String(what), shown(path ? path : "")));
}

// ---- the system call under SQLite's "unix" VFS by which it opens files

using OpenCall = int (*)(const char *, int, int);
using OpenDirectoryCall = int (*)(const char *, int *);
OpenCall g_open = nullptr;
OpenDirectoryCall g_openDirectory = nullptr;
// How deep the calling thread is in the layer's xOpen (a file SQLite opens
// for a database), and in SQLite's opening of a folder to sync it.
thread_local int t_inOpen = 0;
thread_local int t_inDirectory = 0;
// The layer's xOpen opens a database file (not a journal or a log, which
// SQLite makes with their database's mode) on the calling thread.
thread_local bool t_openingDatabase = false;
// The plain file the last open call inside the layer's xOpen opened on the
// calling thread (its device and inode), for the file SQLite then keeps.
thread_local struct {
    bool valid;
    dev_t device;
    ino_t inode;
} t_opened = {false, 0, 0};

// The few files SQLite opens that are not plain files: the folder of a
// database, opened to sync it once a journal is made or deleted, and the
// system's sources of randomness and of nothing (/dev/urandom, and
// /dev/null, which takes the place of a closed standard stream). Read
// only, and never under the name of a file beside a database.
bool mayOpenAsItIs(const char *path, int flags, const struct stat &st)
{
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) || databaseOf(path))
        return false;
    if (S_ISDIR(st.st_mode))
        return t_inDirectory > 0 && t_inOpen == 0;
    if (S_ISCHR(st.st_mode))
        return std::strcmp(path, "/dev/urandom") == 0 || std::strcmp(path, "/dev/null") == 0;
    return false;
}

// The refusals that are told: those of files SQLite opens for a database
// (and of the log's index, which SQLite opens when it first maps it).
bool toldOf(const char *path) { return t_inOpen > 0 || endsWith(path, suffixOf(Beside::Index)); }

// Every file SQLite opens: without following a link (a link in the file's
// place is refused: SQLite would read or write the file it points to), and
// without blocking (a named pipe would hold the opener for good); then what
// was opened is looked at, and anything but a plain file is closed again.
// SQLite then works on the very file that was looked at.
int openWithoutLinkOrWait(const char *path, int flags, int mode)
{
    // A database file SQLite makes is the account's alone, whatever the
    // umask: it holds the patients' names and the users' password hashes.
    if ((flags & O_CREAT) && t_openingDatabase && t_inOpen > 0)
        mode = 0600;
    const int fd = g_open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        if ((error == ELOOP || error == EISDIR || error == ENXIO) && toldOf(path))
            refuseNotPlain(path, error == ELOOP                  ? kindOf(S_IFLNK)
                                 : ::lstat(path, &st) == 0 ? kindOf(st.st_mode)
                                                           : QStringLiteral("a file of another kind"));
        errno = error;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !mayOpenAsItIs(path, flags, st)) {
        ::close(fd);
        if (toldOf(path))
            refuseNotPlain(path, kindOf(st.st_mode));
        // A folder says so (SQLite then tries no other way of opening it).
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    if (t_inOpen > 0 && S_ISREG(st.st_mode))
        t_opened = {true, st.st_dev, st.st_ino};
    if (!(flags & O_NONBLOCK)) {
        const int now = ::fcntl(fd, F_GETFL);
        if (now != -1)
            ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }
    return fd;
}

int openDirectoryToSync(const char *path, int *fd)
{
    ++t_inDirectory;
    const int rc = g_openDirectory(path, fd);
    --t_inDirectory;
    return rc;
}

// The database file the next opening of a database on the calling thread
// is to find (ExpectedDatabase).
thread_local struct {
    bool valid;
    dev_t device;
    ino_t inode;
    QString *path;
} t_expected = {false, 0, 0, nullptr};

// ---- the files SQLite opens through the layer

enum class Kind { Database, Journal, Other };

struct File {
    sqlite3_file base;
    sqlite3_file *real; // the "unix" VFS's file, right behind this one
    const char *name;   // SQLite keeps it unchanged until the file is closed
    Kind kind;
    bool known;         // device and inode of the file opened are known
    dev_t device;
    ino_t inode;
};
constexpr int kFileSize = int((sizeof(File) + 7) & ~size_t(7));

File *file(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
const sqlite3_io_methods *real(sqlite3_file *f) { return file(f)->real->pMethods; }

// The journal's record that names a super-journal, read from the open
// journal: the name (at most a few kilobytes of it).
QByteArray superJournalName(sqlite3_file *journal, sqlite3_int64 size)
{
    unsigned char length[4];
    if (size < 16 || journal->pMethods->xRead(journal, length, 4, size - 16) != SQLITE_OK)
        return {};
    const quint32 n = qFromBigEndian<quint32>(length);
    if (n == 0 || n > quint64(size - 16))
        return {};
    QByteArray name(int(qMin<quint32>(n, 4096)), Qt::Uninitialized);
    if (journal->pMethods->xRead(journal, name.data(), int(name.size()), size - 16 - n) != SQLITE_OK)
        return {};
    return name;
}

int fileClose(sqlite3_file *f)
{
    File *p = file(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    if (p->kind == Kind::Database)
        closed(p->name);
    return rc;
}

int fileRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    const int rc = real(f)->xRead(file(f)->real, buffer, amount, offset);
    // A journal ends with its magic number only when it names a
    // super-journal: SQLite reads those 8 bytes (and then the name) before
    // it plays a hot journal back, and deletes the file named once it has
    // played it back. The program never writes such a journal, so none of
    // it is played back: the reading fails, and SQLite leaves the journal
    // and the database as they are. (A journal's headers, which begin with
    // the same number, never lie at its last 8 bytes.)
    if (rc == SQLITE_OK && amount == 8 && file(f)->kind == Kind::Journal
        && std::memcmp(buffer, kJournalMagic, 8) == 0) {
        sqlite3_int64 size = 0;
        if (real(f)->xFileSize(file(f)->real, &size) == SQLITE_OK && offset == size - 8) {
            const char *journal = file(f)->name;
            const std::string database(journal, std::strlen(journal) - std::strlen(suffixOf(Beside::Journal)));
            refuse(superJournalRefusal(QFile::decodeName(journal), QFile::decodeName(database.c_str()),
                                       superJournalName(file(f)->real, size),
                                       QStringLiteral("it has not been rolled back, and nothing has been changed")));
            std::memset(buffer, 0, 8);
            return SQLITE_IOERR_READ;
        }
    }
    return rc;
}

int fileWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->xWrite(file(f)->real, buffer, amount, offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->xTruncate(file(f)->real, size); }
int fileSync(sqlite3_file *f, int flags) { return real(f)->xSync(file(f)->real, flags); }
int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->xFileSize(file(f)->real, size); }
int fileLock(sqlite3_file *f, int lock) { return real(f)->xLock(file(f)->real, lock); }
int fileUnlock(sqlite3_file *f, int lock) { return real(f)->xUnlock(file(f)->real, lock); }
int fileCheckReservedLock(sqlite3_file *f, int *out) { return real(f)->xCheckReservedLock(file(f)->real, out); }
int fileControl(sqlite3_file *f, int op, void *arg)
{
    const int rc = real(f)->xFileControl(file(f)->real, op, arg);
    // The layers a connection runs on, top first ("pharmacy/unix").
    if (op == SQLITE_FCNTL_VFSNAME && rc == SQLITE_OK)
        *static_cast<char **>(arg) = sqlite3_mprintf("%s/%z", kName, *static_cast<char **>(arg));
    return rc;
}
int fileSectorSize(sqlite3_file *f) { return real(f)->xSectorSize(file(f)->real); }
int fileDeviceCharacteristics(sqlite3_file *f) { return real(f)->xDeviceCharacteristics(file(f)->real); }
int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->xShmMap(file(f)->real, region, size, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags) { return real(f)->xShmLock(file(f)->real, offset, n, flags); }
void fileShmBarrier(sqlite3_file *f) { real(f)->xShmBarrier(file(f)->real); }
int fileShmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->xShmUnmap(file(f)->real, deleteFlag); }
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->xFetch(file(f)->real, offset, amount, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page) { return real(f)->xUnfetch(file(f)->real, offset, page); }

// Version 3: the "unix" VFS's files have every method, shared memory and
// memory mapping included.
const sqlite3_io_methods kMethods = {3,
                                     fileClose,
                                     fileRead,
                                     fileWrite,
                                     fileTruncate,
                                     fileSync,
                                     fileSize,
                                     fileLock,
                                     fileUnlock,
                                     fileCheckReservedLock,
                                     fileControl,
                                     fileSectorSize,
                                     fileDeviceCharacteristics,
                                     fileShmMap,
                                     fileShmLock,
                                     fileShmBarrier,
                                     fileShmUnmap,
                                     fileFetch,
                                     fileUnfetch};

// True when the open database's header says it is in write-ahead-log mode
// (its write and read versions, bytes 18 and 19, are 2), read from the file
// SQLite has open, not by its name.
bool inWriteAheadLogMode(sqlite3_file *database)
{
    if (!database || database->pMethods != &kMethods)
        return false;
    unsigned char versions[2] = {0, 0};
    sqlite3_file *r = file(database)->real;
    return r->pMethods->xRead(r, versions, 2, 18) == SQLITE_OK && versions[0] == 2 && versions[1] == 2;
}

int layerOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    File *p = file(f);
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + kFileSize);
    p->name = name;
    p->known = false;
    p->kind = (flags & SQLITE_OPEN_MAIN_DB) && name ? Kind::Database
              : (flags & SQLITE_OPEN_MAIN_JOURNAL) && name ? Kind::Journal
                                                            : Kind::Other;
    // A write over several database files: the program never makes one.
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
        refuseForeignName("open as the journal of a write over several database files", name);
        return SQLITE_CANTOPEN;
    }
    // A database's journal and log are the ones beside a database open
    // through the layer.
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && !isOwn(name, {Beside::Journal})) {
        refuseForeignName("open as a journal", name);
        return SQLITE_CANTOPEN;
    }
    if (flags & SQLITE_OPEN_WAL) {
        if (!isOwn(name, {Beside::Log})) {
            refuseForeignName("open as a write-ahead log", name);
            return SQLITE_CANTOPEN;
        }
        // SQLite opens any log it finds beside a database and reads the
        // pages in it in place of the file's. A database in the rollback
        // journal's mode has no log: one beside it was put there from
        // another database (SQLite would merge that database's pages into
        // this one).
        if (!inWriteAheadLogMode(sqlite3_database_file_object(name))) {
            struct stat st;
            if (::lstat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
                refuseNotPlain(name, kindOf(st.st_mode));
            } else {
                const std::string database(name, std::strlen(name) - std::strlen(suffixOf(Beside::Log)));
                refuse(QStringLiteral("The file %1 beside the database %2 is a write-ahead log, but the database is "
                                      "not in write-ahead-log mode, so the log is another database's: it has not been "
                                      "read, and nothing has been changed. ")
                           .arg(shown(name), shown(database))
                       + kMoveIt.arg(shown(name)));
            }
            return SQLITE_CANTOPEN;
        }
    }
    const unsigned refusedBefore = t_refusals;
    t_opened.valid = false;
    ++t_inOpen;
    t_openingDatabase = p->kind == Kind::Database;
    int rc = g_base->xOpen(g_base, name, p->real, flags, outFlags);
    t_openingDatabase = false;
    --t_inOpen;
    // SQLite opens a file read-only when its opening for writing fails: one
    // refused then (a link under the name at that instant) is not opened
    // at all, whatever stands under the name at the next try.
    if (rc == SQLITE_OK && t_refusals != refusedBefore && p->real->pMethods) {
        p->real->pMethods->xClose(p->real);
        p->real->pMethods = nullptr;
        return SQLITE_IOERR;
    }
    if (p->real->pMethods) {
        p->base.pMethods = &kMethods;
        if (p->kind == Kind::Database) {
            opened(name);
            // SQLite may take a descriptor of the same file that another of
            // its connections left open, without an open call: the file then
            // is the one under the name, as SQLite found it.
            struct stat st;
            if (t_opened.valid) {
                p->known = true;
                p->device = t_opened.device;
                p->inode = t_opened.inode;
            } else if (rc == SQLITE_OK && ::stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
                p->known = true;
                p->device = st.st_dev;
                p->inode = st.st_ino;
            }
            // The file checked, or nothing: another file under the name
            // is closed before anything of it is read.
            if (t_expected.valid) {
                t_expected.valid = false;
                if (!p->known || p->device != t_expected.device || p->inode != t_expected.inode) {
                    p->real->pMethods->xClose(p->real);
                    p->real->pMethods = nullptr;
                    p->base.pMethods = nullptr;
                    closed(name);
                    const QString shownPath = t_expected.path ? QDir::toNativeSeparators(*t_expected.path) : shown(name);
                    refuse(QStringLiteral("The database %1 was another file when it was opened than when it was "
                                          "checked an instant before: another account may have put a link or a file "
                                          "of its own in its place. It has not been followed or used, and nothing "
                                          "has been opened or changed. Please make sure that the database file "
                                          "itself is there, then try again.")
                               .arg(shownPath));
                    return SQLITE_IOERR;
                }
            }
        }
    }
    // A file refused as not a plain file is an I/O error, not a file that
    // could not be opened: SQLite takes a journal it cannot open for one to
    // roll back, and would go on to lock the database for that.
    if (rc != SQLITE_OK && t_refusals != refusedBefore)
        rc = SQLITE_IOERR;
    return rc;
}

int layerDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    // SQLite deletes a journal once its write is over or rolled back, and
    // the log once it is written into its database; the name of anything
    // else (the super-journal a journal names) is refused.
    if (!isOwn(name, {Beside::Journal, Beside::Log, Beside::Index})) {
        refuseForeignName("delete", name);
        return SQLITE_IOERR_DELETE;
    }
    return g_base->xDelete(g_base, name, syncDir);
}

int layerAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    // SQLite asks whether a database's journal or log is there as it
    // starts to read; the name a journal gives as its super-journal, the
    // only other it asks after, is refused before anything of the journal
    // is played back.
    if (!isOwn(name, {Beside::Journal, Beside::Log})) {
        refuseForeignName("look for", name);
        *out = 0;
        return SQLITE_IOERR_ACCESS;
    }
    return g_base->xAccess(g_base, name, flags, out);
}

int layerFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    // The database checked is named by its path in its folder, and opened
    // under that name alone: a link put there meanwhile is not resolved
    // (the opening refuses it).
    if (t_expected.valid && name && name[0] == '/') {
        const size_t n = std::strlen(name);
        if (n >= size_t(size))
            return SQLITE_CANTOPEN;
        std::memcpy(out, name, n + 1);
        return SQLITE_OK;
    }
    return g_base->xFullPathname(g_base, name, size, out);
}
void *layerDlOpen(sqlite3_vfs *, const char *name) { return g_base->xDlOpen(g_base, name); }
void layerDlError(sqlite3_vfs *, int size, char *out) { g_base->xDlError(g_base, size, out); }
void (*layerDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void layerDlClose(sqlite3_vfs *, void *handle) { g_base->xDlClose(g_base, handle); }
int layerRandomness(sqlite3_vfs *, int size, char *out) { return g_base->xRandomness(g_base, size, out); }
int layerSleep(sqlite3_vfs *, int microseconds) { return g_base->xSleep(g_base, microseconds); }
int layerCurrentTime(sqlite3_vfs *, double *now) { return g_base->xCurrentTime(g_base, now); }
int layerGetLastError(sqlite3_vfs *, int size, char *out) { return g_base->xGetLastError(g_base, size, out); }
int layerCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now) { return g_base->xCurrentTimeInt64(g_base, now); }
int layerSetSystemCall(sqlite3_vfs *, const char *call, sqlite3_syscall_ptr to)
{
    return g_base->xSetSystemCall(g_base, call, to);
}
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs *, const char *call) { return g_base->xGetSystemCall(g_base, call); }
const char *layerNextSystemCall(sqlite3_vfs *, const char *call) { return g_base->xNextSystemCall(g_base, call); }

void lay()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return;
    sqlite3_vfs *base = sqlite3_vfs_find("unix");
    if (!base || base->iVersion < 3 || !base->xGetSystemCall || !base->xSetSystemCall)
        return;
    const auto open = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    const auto openDirectory = reinterpret_cast<OpenDirectoryCall>(base->xGetSystemCall(base, "openDirectory"));
    if (!open || !openDirectory)
        return;
    g_base = base;
    g_open = open;
    g_openDirectory = openDirectory;
    // The system calls are the "unix" VFS's own, shared by every
    // connection on it (another program's way of reaching the file, a
    // "vfs=unix" one, is bound by them too).
    if (base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openWithoutLinkOrWait)) != SQLITE_OK
        || base->xSetSystemCall(base, "openDirectory", reinterpret_cast<sqlite3_syscall_ptr>(&openDirectoryToSync))
               != SQLITE_OK)
        return;
    g_layer = sqlite3_vfs{};
    g_layer.iVersion = 3;
    g_layer.szOsFile = kFileSize + base->szOsFile;
    g_layer.mxPathname = base->mxPathname;
    g_layer.zName = kName;
    g_layer.xOpen = layerOpen;
    g_layer.xDelete = layerDelete;
    g_layer.xAccess = layerAccess;
    g_layer.xFullPathname = layerFullPathname;
    g_layer.xDlOpen = layerDlOpen;
    g_layer.xDlError = layerDlError;
    g_layer.xDlSym = layerDlSym;
    g_layer.xDlClose = layerDlClose;
    g_layer.xRandomness = layerRandomness;
    g_layer.xSleep = layerSleep;
    g_layer.xCurrentTime = layerCurrentTime;
    g_layer.xGetLastError = layerGetLastError;
    g_layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
    g_layer.xSetSystemCall = layerSetSystemCall;
    g_layer.xGetSystemCall = layerGetSystemCall;
    g_layer.xNextSystemCall = layerNextSystemCall;
    g_installed = sqlite3_vfs_register(&g_layer, 1) == SQLITE_OK;
}

} // namespace

bool install()
{
    static std::once_flag once;
    std::call_once(once, lay);
    return g_installed;
}

const char *name()
{
    install();
    return kName;
}

QString takeRefusal()
{
    QString r;
    r.swap(t_refusal);
    return r;
}

void forgetRefusal() { t_refusal.clear(); }

QString notPlainFileRefusal(const QString &path, mode_t mode)
{
    return notPlainRefusal(QFile::encodeName(path).constData(), kindOf(mode));
}

ExpectedDatabase::ExpectedDatabase(dev_t device, ino_t inode, const QString &path)
{
    t_expected = {true, device, inode, new QString(path)};
}

ExpectedDatabase::~ExpectedDatabase()
{
    delete t_expected.path;
    t_expected = {false, 0, 0, nullptr};
}

bool openedFile(sqlite3 *connection, OpenedFile *out)
{
    sqlite3_file *f = nullptr;
    if (!connection || sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f
        || f->pMethods != &kMethods || !file(f)->known)
        return false;
    *out = {file(f)->device, file(f)->inode};
    return true;
}

} // namespace db::filelayer
