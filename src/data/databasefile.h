#pragma once
// The database file as the programs (pharmacy, pharma-checkbooks,
// pharmadb-create) find it before SQLite opens it. Every folder above the
// database's folder, up to /, is one that no other account may write (a
// folder with the sticky bit, as /tmp, counts when what lies below it on the
// way is this account's or root's): no other account can then put a folder
// or a link of its own in the place of the database's folder. The
// database's own folder may be one that the accounts of a group share: there
// the file is opened without following a link, and what is checked is the
// file opened (fstat), never the name looked at before; SQLite's file layer
// then opens that very file or nothing (filelayer::ExpectedDatabase).

#include <QString>
#include <sys/stat.h>

#include "data/descriptor.h"

namespace db {

// The database file as it was opened for its check.
struct CheckedDatabaseFile {
    // Empty when the file may be opened; otherwise what to show: "Could not
    // find file" when nothing is there; a folder above the database's folder
    // that another account may write, or that belongs to another account,
    // naming the folder and the fix; a symbolic link in a folder that an
    // account other than its owner (or root) may write, naming the link and
    // saying to put the database file itself there (in a folder that only
    // the running account and root may write a link is followed); a file of
    // more than one name (hard links) in such a folder; a folder, named
    // pipe, socket or device as not a plain file. Nothing is changed.
    QString refusal;
    QString path;               // the path SQLite is to open
    bool othersMayWrite = false; // an account other than this one and root may write its folder
    Descriptor file;            // the file checked, open (O_PATH) while this lives
    Descriptor folder;          // its folder, open (O_PATH)
    struct stat st = {};        // the file, as opened
    struct stat folderSt = {};  // its folder, as opened
};
CheckedDatabaseFile checkDatabaseFile(const QString &path);

// Empty when every folder above the folder that is to hold the database
// file at path is one that no other account may write; otherwise the
// refusal naming the folder and the fix.
QString databaseFoldersRefusal(const QString &path);

// Empty when the running account may write the database file checked, its
// folder (where SQLite makes its journal) and the journal already beside
// it; otherwise the refusal that names the file or folder, the account and
// the fix (the group the users share, the folder's mode 2770, the file's
// 0660). Nothing is opened for writing or changed.
QString writeAccessRefusal(const CheckedDatabaseFile &checked);

// Empty unless a journal of an unfinished write lies beside the database
// checked that the running account may not write: SQLite must roll it back
// before the database can be read. Otherwise the refusal naming the
// journal and the fix.
QString unwritableJournalRefusal(const CheckedDatabaseFile &checked);

// What a save says when SQLite finds that the database file the program
// opened was renamed or removed (SQLITE_READONLY_DBMOVED): nothing was
// saved; the program is to be started again.
QString replacedWhileRunningDescription();

} // namespace db
