#pragma once
// The database file in a folder that several accounts share. Where the
// accounts of a group run the program on one machine, the database lives in
// a folder of its own that their group may write (mode 2770); each of them
// must then be able to read and write the file, whoever made it or put a
// restored copy in its place, so such a file gets mode 0660 and the folder's
// group. SQLite gives the files it makes beside the database (its journal)
// the database's mode, and the folder's setgid bit gives them its group.
// A file in a folder that its group may not write keeps the mode the
// user's umask gives.

#include <QString>
#include <sys/types.h>

namespace db {

// Gives the open file fd the group of the folder folderFd (an open
// descriptor of the folder that holds it, or will) and mode 0660 when that
// folder's group may write it; otherwise leaves it as it is. False with
// *why when the file could not be given the folder's group (the running
// account is not of that group) or mode: it then keeps its mode.
bool shareWithFolderGroup(int fd, int folderFd, QString *why = nullptr);

// The name of the group gid, or its number where it has no name.
QString groupName(gid_t gid);

} // namespace db
