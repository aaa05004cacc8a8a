#pragma once
// The database file as the program and pharma-checkbooks find it in its
// folder before SQLite opens it: a plain file, or a link only where no other
// account could have put it there; and, for the program, a file and folder
// that the running account can write, so that a save can make its journal.

#include <QString>

namespace db {

// Empty when the database file at path may be opened; otherwise what to
// show: "Could not find file" when nothing is there; the refusal of a
// symbolic link in a folder that an account other than its owner (or root)
// may write, naming the link and saying to put the database file itself
// there (in a folder that only the running account and root may write a
// link is followed); the refusal of a folder, named pipe, socket or device
// as not a plain file. Nothing is opened or changed.
QString databaseFileRefusal(const QString &path);

// Empty when the running account may write the database file at path, its
// folder (where SQLite makes its journal) and the journal already beside
// it; otherwise the refusal that names the file or folder, the account and
// the fix (the group the users share, the folder's mode 2770, the file's
// 0660). Nothing is opened for writing or changed.
QString writeAccessRefusal(const QString &path);

} // namespace db
