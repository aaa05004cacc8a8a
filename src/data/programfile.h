#pragma once
// The one rule for every file the programs open, make, rename or delete:
// the database and the files beside it, a backup chosen in a window, the
// restore's copy, pharmacy.ini, the report files, the print program and the
// print file. Each is reached only through folders that no account but the
// running one (and root) may write, from / down (reachPath):
//
//  - a folder belongs to root or to the running account, and no other
//    account may write it, by its mode bits or by its ACL (a named user or
//    group entry, or its group's entry, that may write through the mask);
//  - a group counts as no other account when no account but the running
//    one and root has it (as its primary group or as a listed member): an
//    account's own group, as useradd makes it, so that Debian's user
//    private groups under umask 002 keep working;
//  - a folder that others may write but that has its sticky bit (as /tmp)
//    passes only for the name in it that is the running account's or
//    root's, and only on the way: never as the folder that holds a file
//    the program writes, since the program makes new names beside it;
//  - a link is followed only where it lies in such a folder, and the
//    folders it leads through are held to the same rule.
//
// The folders are walked down from / one at a time, each opened without
// following a link and checked as opened, so nothing is resolved twice by
// name: the walk ends with the folder that holds the file open, and the
// caller acts relative to it.

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/stat.h>

#include "data/descriptor.h"

namespace db {

// How the file is used: only read (or run); written in place (made,
// renamed or deleted, or a file beside it made: a journal); replaced by a
// new file renamed over its name, which replaces whatever stands there, a
// link included, and never follows it; or made as a new name of the
// account's own in its folder (a folder of the program's, made with
// mkdirat under a name no other entry has): the walk ends at the folder
// that is to hold it, which then passes also when it is sticky (as /tmp),
// where no other account may rename or remove the name once made.
enum class PathUse { Read, Write, Replace, Make };

// Where a walk to a file ended.
struct ReachedPath {
    Descriptor folder;       // the folder that holds the file, open (O_PATH), when the walk got there
    QString folderPath;      // that folder, as walked (links resolved)
    QByteArray name;         // the file's name in it
    bool exists = false;     // something that is no link stands under the name
    struct stat st = {};     // it, as looked at (not followed)
    struct stat folderSt = {}; // the folder, as opened
    int error = 0;           // errno where a folder on the way is missing or cannot be read
    QString errorPath;       // the name on the way that could not be walked
    QString refusal;         // a folder that fails the rule: names it, why and what to do
    bool reached() const { return folder.get() >= 0; }
    QString path() const;    // the file's real path: folderPath + "/" + name
};

// What else the user may do than make a folder the account's alone, as
// the end of a refusal's sentence (", or ...").
QString serverWay();         // keep the books on a PostgreSQL server
QString programFilesWay();   // install the program's files in a folder only root may write
QString otherFolderWay();    // choose another folder
QString tempFolderWay();     // set TMPDIR to a folder of this account's own

// Walks to path (relative to the current folder when not absolute) by the
// rule above. Its ".." are resolved by the path's letters before the walk
// ("/a/b/../c" is "/a/c", whatever /a/b is); a ".." in a link's target is
// taken from the folders walked to the link. `what` names the file in the messages ("database", "print
// program", "Backup"); `otherWay` ends the refusal. A link as the last name
// is followed (its folder having passed), so the walk ends at the file
// itself, never at a link; but for Replace, where the walk ends at the name
// itself.
ReachedPath reachPath(const QString &path, const QString &what, PathUse use, const QString &otherWay);

// A walk stopped at a folder on the way (r.errorPath) that changed while it
// was walked (ELOOP) or cannot be read (any other error), told as "The
// folder F, on the way to the `what` `file`, ..., `outcome`." with what
// was not done in outcome ("so the database has not been opened").
QString unwalkedFolderDescription(const ReachedPath &r, const QString &what, const QString &file,
                                  const QString &outcome);

// Makes a new file in the folder open as folderFd (one reached by
// reachPath), under prefix and six random letters, without following a
// link, readable and writable by the running account alone: its descriptor
// (close-on-exec, open for writing) with *name, or -1 with errno.
int makeNewFile(int folderFd, const QByteArray &prefix, QByteArray *name);

// The account's name, or its number when it has none.
QString accountName(uid_t uid);
// The group's name, or its number when it has none.
QString groupName(gid_t gid);
// Root or the running account.
bool trustedOwner(uid_t uid);
// Why accounts other than the running one and root may write what st
// describes (open as fd, for its ACL), in words for a message ("its group
// staff has other members"); empty when none may.
QString othersWriteReason(const struct stat &st, int fd);
// The same for reading it ("its group staff may read it, which other
// accounts have").
QString othersReadReason(const struct stat &st, int fd);

// The rule for a file the programs keep the books in (the database, the
// file given to a tool), as opened (st, fd): it is the running account's
// own, and no other account may write it, by its mode or its ACL (a group
// counting as for the folders). Empty when it holds; otherwise the refusal
// naming the `what` `file`, what lets others write it, outcome (what was
// not done: "so it has not been opened, and nothing has been changed") and
// the command that makes it the account's alone.
QString notOwnFileRefusal(const struct stat &st, int fd, const QString &what, const QString &file,
                          const QString &outcome);

// What is said once of a file the programs keep the books in (the `what`
// `file`, as opened: st, fd) that accounts other than its owner may read,
// though not write: what lets them read it, and the command that makes it
// the account's alone. Empty when none may.
QString readableByOthersNote(const struct stat &st, int fd, const QString &what, const QString &file);

class ProgramFile {
public:
    // Opens and checks the file at path; `what` names it in the messages
    // ("print program", "report file", "settings file").
    ProgramFile(const QString &path, const QString &what);
    ~ProgramFile();
    ProgramFile(const ProgramFile &) = delete;
    ProgramFile &operator=(const ProgramFile &) = delete;

    // Opened and safe to use.
    bool isOpen() const { return m_fd >= 0; }
    // Nothing stands under the name (or a folder above it is missing), and
    // the folders that are there are safe.
    bool isMissing() const { return m_missing; }
    // Why the file is not used (empty when it is open or missing): a message
    // that names the file or the folder at fault and what to do.
    QString refusal() const { return m_refusal; }
    // The open descriptor (close-on-exec), -1 when not open.
    int descriptor() const { return m_fd; }
    // The file's whole content, read from the descriptor; false with *error
    // when it cannot be read.
    bool readAll(QByteArray *bytes, QString *error = nullptr) const;

private:
    int m_fd = -1;
    bool m_missing = false;
    QString m_refusal;
};

// Tests: called with the file's path once it has been opened and checked,
// before it is read or run (an empty function removes the hook).
void setProgramFileOpenedHook(std::function<void(const QString &path)> hook);

} // namespace db
