/*
 * Turns a database path into either open descriptors for the file and its folder or a refusal text
 * to show. reachPath walks the folders first; checkDatabaseFile then opens the name the walk
 * arrived at, compares it with what the walk saw, and judges its type and ownership. Refusals
 * travel as strings and an empty one means go on, so callers test refusal before they use the path
 * or descriptors. writeAccessRefusal comes after that check, because it works through the folder
 * descriptor the check left open.
 */
#include "data/databasefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/descriptor.h"
#include "data/filelayer.h"
#include "data/programfile.h"

namespace db {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

const QString kWhat = QStringLiteral("database");

// A folder on the way that cannot be walked: missing is the database's
// "Could not find file"; any other reason is named.
QString unreachable(const ReachedPath &r, const QString &given)
{
    if (r.error == ENOENT || r.error == ENOTDIR || r.error == EISDIR)
        return QStringLiteral("Could not find file '%1'.").arg(shown(given));
    return unwalkedFolderDescription(r, kWhat, shown(given),
                                     QStringLiteral("so the database has not been opened, and nothing has been changed"));
}

} // namespace

// Only the walk decides here: r.exists is not consulted, so a file already standing at path is no
// reason for refusal in this function.
QString newDatabaseRefusal(const QString &path)
{
    const ReachedPath r = reachPath(path, kWhat, PathUse::Write, serverWay());
    if (!r.refusal.isEmpty())
        return r.refusal;
    return r.reached() ? QString() : unreachable(r, path);
}

CheckedDatabaseFile checkDatabaseFile(const QString &path, PathUse use)
{
    CheckedDatabaseFile c;
    ReachedPath r = reachPath(path, kWhat, use, serverWay());
    if (!r.refusal.isEmpty()) {
        c.refusal = r.refusal;
        return c;
    }
    // Two failures meet here: a folder that was reached but lacks the name, and a walk that
    // stopped earlier, whose error unreachable() words.
    if (!r.reached() || !r.exists) {
        c.refusal = r.reached() ? QStringLiteral("Could not find file '%1'.").arg(shown(path)) : unreachable(r, path);
        return c;
    }
    c.path = r.path();
    c.folderSt = r.folderSt;
    // c owns the folder descriptor from here on; the openat below goes through c.folder because
    // r.folder has been emptied.
    c.folder = std::move(r.folder);
    // The name itself, never what a link put there since the walk leads to.
    c.file.reset(::openat(c.folder.get(), r.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // O_PATH with O_NOFOLLOW opens a symbolic link itself instead of failing, so a link swapped in
    // passes this test and is left to the comparisons below.
    if (c.file.get() < 0 || ::fstat(c.file.get(), &c.st) != 0) {
        c.refusal = QStringLiteral("Could not find file '%1'.").arg(shown(path));
        return c;
    }
    // Device and inode together identify a file: if the walk saw inode 41 and the open gave 57,
    // the name was replaced in between.
    if (c.st.st_dev != r.st.st_dev || c.st.st_ino != r.st.st_ino) {
        c.refusal = QStringLiteral("The database %1 changed while it was checked, so it has not been opened, and "
                                   "nothing has been changed. Please try again.")
                        .arg(shown(c.path));
        return c;
    }
    if (!S_ISREG(c.st.st_mode)) {
        c.refusal = filelayer::notPlainFileRefusal(c.path, c.st.st_mode);
        return c;
    }
    // The file itself is the account's alone: another account that may
    // write it could change the books (a password, a user of its own)
    // without the program.
    c.refusal = notOwnFileRefusal(c.st, c.file.get(), kWhat, shown(c.path),
                                  QStringLiteral("it has not been opened, and nothing has been changed"));
    // A refused result can still carry a path and open descriptors, so only an empty refusal marks
    // the file as accepted.
    return c;
}

QString readableByOthersNote(const QString &path, PathUse use)
{
    const CheckedDatabaseFile c = checkDatabaseFile(path, use);
    if (!c.refusal.isEmpty())
        return {};
    return readableByOthersNote(c.st, c.file.get(), kWhat, shown(c.path));
}

QString replacedWhileRunningDescription()
{
    return QStringLiteral("The database file was replaced while the program was running (for example by a Restore "
                          "on another workstation), so nothing was saved. Please close the program and start it "
                          "again.");
}

QString writeAccessRefusal(const CheckedDatabaseFile &checked)
{
    // The file itself: SQLite makes its journal beside it.
    const QString &file = checked.path;
    const QString folderPath = QFileInfo(file).absolutePath();
    const QString account = accountName(::geteuid());
    // Asked through the held descriptor, so the answer concerns the folder that was checked even
    // if its path was renamed since. Making a file needs both write and search rights, and ENOSYS
    // counts as no answer, not as a refusal.
    if (::faccessat(checked.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOSYS)
        return QStringLiteral("The account %1 cannot write the folder %2 that holds the database %3: SQLite makes its "
                              "journal there at every save, so nothing could be saved. The database has not been "
                              "opened. Please make the folder the account's own (for example: sudo chown %1 %2).")
            .arg(account, shown(folderPath), shown(file));
    const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
    if (::faccessat(checked.folder.get(), name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0
        && errno != ENOSYS)
        return QStringLiteral("The account %1 cannot write the database %2, so nothing could be saved into it. The "
                              "database has not been opened. Please make the file the account's own and writable "
                              "by it (for example: sudo chown %1 %2 && chmod u+w %2).")
            .arg(account, shown(file));
    return {};
}

} // namespace db
