#pragma once
// The database file as the programs (pharmacy, pharma-checkbooks,
// pharmadb-create) find it before SQLite opens it: reached by the one rule
// for every file (db::reachPath), through folders that no other account may
// write, from / down. A folder that the accounts of a group share is
// refused at the start: several accounts share the books through a
// PostgreSQL server. What is checked is the file opened (fstat), never the
// name looked at before; SQLite's file layer then opens that very file or
// nothing (filelayer::ExpectedDatabase).

#include <QString>
#include <sys/stat.h>

#include "data/descriptor.h"
#include "data/programfile.h"

namespace db {

// The database file as it was opened for its check.
struct CheckedDatabaseFile {
    // Empty when the file may be opened; otherwise what to show: "Could not
    // find file" when nothing is there; a folder on the way that another
    // account may write, or that belongs to another account, naming the
    // folder and the ways on; a folder, named pipe, socket or device as not
    // a plain file; a file that is not the account's own, or that another
    // account may write (notOwnFileRefusal). Nothing is changed.
    QString refusal;
    QString path;               // the path SQLite is to open: the file itself, links resolved
    Descriptor file;            // the file checked, open (O_PATH) while this lives
    Descriptor folder;          // its folder, open (O_PATH)
    struct stat st = {};        // the file, as opened
    struct stat folderSt = {};  // its folder, as opened
};
// use: Write for a database the program saves into (its folder holds its
// journal, so never a sticky one); Read for a file that is only read (the
// file given to pharmadb-toserver, which may lie in a sticky folder such as
// /tmp as the account's own).
CheckedDatabaseFile checkDatabaseFile(const QString &path, PathUse use = PathUse::Write);

// What the books check says once of a database file (at path) that
// accounts other than its owner may read, though not write: the file,
// what lets them read it and the command that makes it the account's
// alone. Empty when none may, or the file is refused. use as for
// checkDatabaseFile.
QString readableByOthersNote(const QString &path, PathUse use = PathUse::Write);

// Empty when the folder that is to hold the database file at path (not
// there yet) is reached by the rule; otherwise the refusal naming the
// folder and the ways on.
QString newDatabaseRefusal(const QString &path);

// Empty when the running account may write the database file checked and
// its folder (where SQLite makes its journal); otherwise the refusal that
// names the file or folder, the account and the fix. Nothing is opened for
// writing or changed.
QString writeAccessRefusal(const CheckedDatabaseFile &checked);

// What a save says when SQLite finds that the database file the program
// opened was renamed or removed (SQLITE_READONLY_DBMOVED): nothing was
// saved; the program is to be started again.
QString replacedWhileRunningDescription();

} // namespace db
