#pragma once
// The program's own file layer under SQLite: a VFS laid over SQLite's
// default one ("unix") and made SQLite's default, so that every connection
// the program opens to a database file runs on it, Qt's SQLite driver's
// included (it opens its connections on the default VFS of the system's
// SQLite library, the one the program links).
//
// SQLite looks beside a database file for the files of its writes at every
// reading, not only when the file is opened: a journal found there (one
// that came along with a copied database, or a Backup chosen to restore) is
// rolled back at the next reading, and SQLite then deletes whatever file the
// journal names as its super-journal. Whatever is checked before SQLite acts
// can change before it acts; so the limits are kept where SQLite acts, in
// its file layer. SQLite may, through the program:
//
//  - delete nothing but the rollback journal (-journal), write-ahead log
//    (-wal) and its index (-shm) of a database file open through the layer;
//  - ask after no file but the journal and the log of such a database;
//  - open no super-journal (a write over several database files, which the
//    program never makes), and read nothing of a journal that names one:
//    such a journal is not the program's, and is not rolled back at all;
//  - open a write-ahead log only beside a database whose header says it is
//    in write-ahead-log mode: the log beside a file in the rollback
//    journal's mode is another database's;
//  - open every file without following a link and without blocking, and
//    only a plain file (the folder that SQLite syncs after a journal is
//    made or deleted, and the system's /dev/urandom and /dev/null, are read
//    as they are);
//  - make a database file readable and writable by the account alone
//    (0600), whatever the umask.
//
// Each refusal fails SQLite's operation with an I/O error, and is kept for
// the thread that met it: the data layer shows it (it names the file and
// what to do) in place of SQLite's "disk I/O error" or "unable to open
// database file".

#include <QString>
#include <sys/types.h>

struct sqlite3;

namespace db::filelayer {

// Lays the layer over SQLite's "unix" VFS and registers it as SQLite's
// default; the first call does it, later ones (from any thread) return
// what it did. False when SQLite has no "unix" VFS to lay it over.
bool install();

// The name the layer is registered under ("pharmacy"); installs it first.
// For sqlite3_open_v2's VFS argument.
const char *name();

// The last refusal met on the calling thread since it was taken or
// forgotten, and forgets it; empty when there is none.
QString takeRefusal();
// Forgets the calling thread's last refusal (before an opening, so that
// only what the opening meets is told).
void forgetRefusal();

// The refusal of the file at path, of the kind that mode gives, as one
// that is not a plain file: a file beside a database names its database
// and says to move it out of the folder; any other says to put the
// database file itself in its place.
QString notPlainFileRefusal(const QString &path, mode_t mode);

// The file a connection's main database is open on, as SQLite opened it
// through the layer: its device and inode. False when the connection has
// no database file open through the layer.
struct OpenedFile {
    dev_t device = 0;
    ino_t inode = 0;
};
bool openedFile(sqlite3 *connection, OpenedFile *out);

// While it lives, the next database file that SQLite opens through the
// layer on the calling thread must be the file checked (its device and
// inode, as the program opened it for its check; path names it in the
// refusal): any other file found under the name by then (a link put
// there and resolved, another file renamed into its place) is closed again
// at once and refused by name, before SQLite reads or writes it.
class ExpectedDatabase {
public:
    ExpectedDatabase(dev_t device, ino_t inode, const QString &path);
    ~ExpectedDatabase();
    ExpectedDatabase(const ExpectedDatabase &) = delete;
    ExpectedDatabase &operator=(const ExpectedDatabase &) = delete;
};

} // namespace db::filelayer
