#pragma once
// Backup and restore of the database, without widgets. On a SQLite file the
// backup is a consistent copy written by the database itself on the open
// connection, and a restore puts a checked copy in place (of the backup as
// SQLite reads it, with its log). On a PostgreSQL
// server the backup is pg_dump's custom format of the system's own tables
// and views, and a restore takes only each table's rows of it, into the
// system's own definitions, in one transaction, after the dump was read
// through (see servercopy.h). Either way
// the connection is open again in every outcome.

#include <QString>
#include <QStringList>
#include <functional>

#include "masters/restoreresult.h"

namespace masters {

class DatabaseCopy {
public:
    // The backup file's name in the chosen folder: backpharma.db for a
    // database file, backpharma.pgdump for a database on a server.
    static QString backupFileName();
    // folder + the backup file's name.
    static QString backupPath(const QString &folder);

    // Writes a consistent copy of the open database into the folder,
    // replacing a backup that is already there (the old one stays until the
    // new copy is complete, then a rename in the folder replaces it). The
    // folder is reached by the rule for every file (db::reachPath): one that
    // another account may write is refused by name. Throws db::DbError with
    // the description to show.
    static void backup(const QString &folder);

    using RestoreResult = masters::RestoreResult;
    // What a restore is doing, in its order, for a progress dialog.
    using RestoreStep = masters::RestoreStep;
    // Told the step and how far the whole restore is, in thousandths
    // (never less than the time before); called on the caller's thread,
    // while the restore works at least every few tenths of a second (the
    // same figure again when it has not moved), so that a window showing
    // it can be kept painted.
    using RestoreProgress = std::function<void(RestoreStep step, int permille)>;

    // Puts the folder's backup in place of the database file. NoBackup when
    // the folder holds none (nothing touched). The Backup's folder and the
    // database's are reached by the rule for every file (db::reachPath): a
    // folder that another account may write is refused by name, and
    // nothing is touched. The backup is copied, with the write-ahead log
    // beside it, into a folder made fresh inside the database's folder
    // (pharmadb.db.restore-XXXXXX/pharmadb.db.restoring), so the copy holds
    // what SQLite reads of the backup (its pages: not what follows them in
    // the file); it is put in place with one rename, with the mode of the
    // file it replaces. The copy's definitions are checked
    // and brought up to today's schema first, its data after. A backup that
    // comes with a journal (one of the program's never does), or with a log
    // far larger than itself, is refused before anything is copied, the
    // message saying to make the backup again. A file that is not a
    // database of this system, keeps its text in UTF-16, holds a table,
    // column, index, view or trigger that is not the system's own
    // definition (db::schemaDifference) or lacks one, is damaged, holds a
    // value the program never writes into its column (of another storage
    // class, a number that is not finite, a text longer than the program
    // writes there: db::foreignValueIn), or was made by a newer program is
    // refused with db::DbError naming what differs, and nothing is touched
    // (the backup and its log are never opened). SQLite's statistics are
    // dropped from the copy, and its AUTOINCREMENT numbering kept only for
    // the system's tables at or above their largest row ids (else built
    // again). The database being replaced is kept aside until the
    // new one is open and is put back on any failure; MainConnection is open
    // again afterwards. The copy is removed on every outcome, also when the
    // program is stopped (SIGTERM, SIGINT, SIGHUP) while it is checked.
    //
    // On a server, the rights given on the system's tables that the restore
    // dropped (a dump holds none) are put in rightsDropped, each as the
    // GRANT that gives it again; on a file there are none.
    //
    // The Backup itself is held to the database file's rule: it is the
    // account's own and no other account may write it (by its mode, its ACL
    // or a group with other members), or it is refused as the database is,
    // with the same command, and nothing is touched. One that other
    // accounts may read is restored, and readableNote is told so (the file,
    // why, and the command that makes it the account's alone), to be said
    // once.
    static RestoreResult restore(const QString &folder, const RestoreProgress &progress = {},
                                 QStringList *rightsDropped = nullptr, QString *readableNote = nullptr);

    // Removes the copies that restores of the running account, killed while
    // they worked, left in the database's folder (their folders, and a
    // pharmadb.db.restoring and its journal that an earlier version left
    // beside the database), unless a restore is under way; what another
    // account left there is left alone. Called as the program starts.
    // Never throws.
    static void removeLeftovers();

    // Empty when restore() would take the file (checked on a copy of it
    // with its log: an SQLite file without a journal beside it, in UTF-8,
    // every table of the schema present, not made by a newer program, once
    // brought up to today's schema nothing but the system's own definitions,
    // integrity check ok, every value of the kind the program writes into
    // its column);
    // otherwise the reason to show (a refusal of its own, in full, for a
    // journal or a log that is not the backup's).
    static QString validate(const QString &file);

    // The same check, keeping what it took: the database file source copied
    // to copy (a file in a folder that only this account may enter) and
    // checked there as validate() checks it, the copy brought up to today's
    // schema, without SQLite's statistics. progress is told as a restore
    // tells its copying and checking. Empty when the copy was taken;
    // otherwise the reason to show, and the copy is gone. Throws db::DbError
    // for a refusal of the file layer (naming the file and what to do).
    static QString copyChecked(const QString &source, const QString &copy, const RestoreProgress &progress = {});

    // What copyLiveChecked() found of a database file that a running
    // program may be saving into.
    enum class LiveFile {
        Copied,      // one state of it was copied, then checked: the reason says how that went
        JournalLeft, // a journal lies beside it that no program on this machine is writing
        InUse,       // a program kept it busy past the bound: no one state of it could be read
    };
    // copyChecked() of a file that a program may be saving into meanwhile
    // (a workstation's books moved to a server): the copy is read through
    // SQLite's online backup, on a connection of its own that only reads,
    // so that it holds one state of the file between two saves (a save that
    // comes in while it is read starts the reading again; after a few, the
    // reading keeps the file's read lock to its end when it ends within
    // the time a save waits for a busy file). A journal beside the file is a
    // save under way while a program holds the file's write lock, and a save
    // cut short when none does for a while. A file in write-ahead-log mode
    // (which the program never writes in), or with another account's
    // journal beside it in a sticky folder, is copied as copyChecked()
    // copies it. reason: empty when the copy was taken, otherwise why not.
    static LiveFile copyLiveChecked(const QString &source, const QString &copy, QString *reason,
                                    const RestoreProgress &progress = {});
    // Whether name (source's name and a suffix: its -journal, its -wal)
    // stands beside source as one of its own files: in a sticky folder that
    // others may write (as /tmp), a name of another account's is not
    // source's, and is passed over, never read.
    static bool ownFileBeside(const QString &source, const QString &name);

    // The same for a dump of a database on a server, read with pg_restore
    // without restoring it: its table of contents names only the system's
    // tables, indexes, views, sequences, support functions and the citext
    // extension, all in one schema, and every table of the schema with its
    // rows; each table's rows begin with exactly the COPY line pg_dump writes
    // for the table and nothing follows them; it is written in UTF8; and its
    // version row is one this program restores.
    static QString validateDump(const QString &file);
};

} // namespace masters
