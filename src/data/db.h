#pragma once
// The database connection every window shares, and the few primitives the
// windows use on it: run a statement with bound values, a write transaction,
// the duplicate-key and busy-file tests and the next document number.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

#include "data/dialect.h"
#include "data/settingsfile.h"

namespace db {

// The name of the shared connection.
inline constexpr const char *kMainConnection = "MainConnection";
// The database file, in the database's folder.
inline constexpr const char *kDatabaseFile = "pharmadb.db";

// An error raised by the database: the description the user is shown and the
// native code of the database engine.
class DbError : public std::runtime_error {
public:
    DbError(const QString &description, const QString &nativeCode = {}, bool duplicateKey = false,
            bool busy = false, bool connectionLost = false);
    // An error of d's engine, read in that engine's own terms: a server's
    // by its SQLSTATE, a file's by SQLite's result code. A right the server
    // does not give the program's role (SQLSTATE 42501) is told by the
    // object and the right (looked up on a session of its own), with what
    // the administrator is to give.
    DbError(const QSqlError &error, const QSqlDatabase &d);
    DbError(const QSqlError &error, Engine engine);
    // An error SQLite met on the database file at file (its own handle's
    // error): systemError is the system's error number SQLite kept of its
    // last I/O error or failed opening (sqlite3_system_errno), 0 when
    // unknown. Told as fileErrorDescription() tells it, naming the file.
    DbError(const QSqlError &error, const QString &file, int systemError);
    QString description() const { return m_description; }
    QString nativeCode() const { return m_nativeCode; }
    // A server's error is told by its kind (serverError() in db.cpp, one
    // place for the server's kinds): naming the database and server, or the
    // object, and what to do.
    // True when the statement broke a unique index (another workstation took the number).
    bool isDuplicateKey() const { return m_duplicate; }
    // True when the file stayed held by another connection for the whole
    // busy wait (a save, or a reading in progress): nothing of the statement
    // was done, and the same request can succeed a moment later. Its
    // description is then busyDescription(), whatever the engine said.
    bool isBusy() const { return m_busy; }
    // True when the description is a refusal of the program's file layer
    // (db::filelayer): SQLite was stopped from using a file beside the
    // database, which the description names with what to do.
    bool isRefusal() const { return m_refused; }
    // True when the server ended the session (restarted, the session ended
    // by its administrator, the network gone) or could not be reached: the
    // description names the server and says what was done and what to do.
    bool isConnectionLost() const { return m_lost; }
    // A write transaction whose connection was lost during its COMMIT, and
    // whose outcome the server did not tell within the wait (it did not
    // answer, or it was still writing it out): the description says so.
    // Nothing may be said to be saved, nor to be left as it was.
    static DbError outcomeUnknown(const QString &description, const QString &nativeCode,
                                  const QString &untoldId = {});
    bool isOutcomeUnknown() const { return m_unknown; }
    // The id of that save (on the server, its transaction's), which the
    // window that lost it keeps and asks of at its next SAVE (outcomeOf());
    // empty for any other error.
    QString untoldId() const { return m_untoldId; }

private:
    QString m_description;
    QString m_nativeCode;
    bool m_duplicate = false;
    bool m_busy = false;
    bool m_refused = false;
    bool m_lost = false;
    bool m_unknown = false;
    QString m_untoldId;
};

// The folder that holds the program, its report files, its print program and
// pharmacy.ini.
QString applicationFolder();
// Overrides the application folder (tests, tools).
void setApplicationFolder(const QString &folder);
// The settings file pharmacy.ini in the application folder. It names the
// database and the server, so it is used only as the program's own files are
// (db::ProgramFile: it and its folders safe, read once from the file opened
// when it was checked); it is refused (DbError, naming the file or folder)
// otherwise, and when a line of it sets a password: the password belongs in
// the user's own ~/.pgpass.
QString settingsFilePath();
// What pharmacy.ini sets (nothing when there is no such file). Throws DbError
// when it is refused.
Settings readSettings();

// The folder of the database file: DatabaseFolder in pharmacy.ini, or the
// application folder when the setting is absent or empty. Throws DbError
// when pharmacy.ini is refused.
QString databaseFolder();
// Full path of the database file in the database's folder, or the server
// setting that pharmacy.ini makes. Throws DbError when pharmacy.ini is
// refused.
QString databasePath();
// Where this program's server setting came from when it was not pharmacy.ini
// (a tool's command line: "pharmadb-toserver's command line"): what the
// user is told to correct names it. Empty (the default): pharmacy.ini, or
// the program's command line when the main connection was given a path.
void setSettingGivenOn(const QString &where);
// A Backup of the database the setting names, made into file by this run
// of the program: a database that is found missing later names it as the
// one to restore.
void noteBackupMade(const QString &setting, const QString &file);

// Opens MainConnection on the given file (default: databasePath()). The
// connection object is created on the first call and reused afterwards.
// A missing file (or a missing folder that DatabaseFolder names), or one
// that is not a database, is an error: the connection stays closed and
// DbError carries the description to show. A file made by
// an earlier version is brought up to today's schema; one made by a newer
// program is refused and left as it is.
void openMainConnection(const QString &path = QString());
// While one is in scope, an opening of a database on a server calls waiting
// about every tenth of a second until it is done: while one of its statements
// waits for a table that another session holds, and between its statements
// (bringing the database up to today's schema takes a while), so that the
// window that opens it (a restore's, as it ends) stays painted and told. The
// one before is back when it goes.
class TellingWhileOpening {
public:
    explicit TellingWhileOpening(std::function<void()> waiting);
    ~TellingWhileOpening();
    TellingWhileOpening(const TellingWhileOpening &) = delete;
    TellingWhileOpening &operator=(const TellingWhileOpening &) = delete;

private:
    std::function<void()> m_before;
};
// A session of MainConnection on a server that the server ended (it was
// restarted, its administrator ended the session, the network went down and
// came back) is opened again before the next statement, as the opening
// opens it (its settings, its scratch tables, the restore's lock while it
// opens). A reading outside a transaction that meets the end of its session
// is run once more on the new one; a write transaction is never run again:
// its save fails, telling that nothing was saved (the server undid it), and
// the next one opens the connection again. While the server does not
// answer, the error names the server and what to do.
//
// Closes MainConnection, leaving the object in place for the next open.
void closeMainConnection();
// On a server, prepares MainConnection's session for its first saves (the
// log-in asks for it), and every session of it opened from now until it
// is closed (opened again after the server ended one, or by a new
// opening): the server's one-time work of a session's first save of each
// kind (the tables a save writes, the kept sums' statements, the largest
// number of each kind of document) is done at once, by readings alone, in
// a read-only transaction. Writes nothing and holds no lock after it; one
// that fails is left undone and never fails the opening. Nothing on a
// file.
void prepareSession();
// True when MainConnection's present session on a server has been prepared
// (prepareSession()) in whole.
bool sessionPrepared();
// True when MainConnection is open, or its session on a server ended and
// the next statement opens it again.
bool isMainConnectionOpen();
// The shared connection (valid, possibly closed).
QSqlDatabase conn();
// The path MainConnection was last opened on.
QString mainConnectionPath();

// A connection of its own beside MainConnection on a server, for a long
// reading of the books (a report's rows read while its preview opens) that
// the windows go on using MainConnection meanwhile: it reads what is
// committed alone, so it is invalid (the reading stays on MainConnection)
// on a file, while MainConnection is inside a transaction (the reading is
// to see what it wrote), or when sql reads a scratch table of that session's.
// Opened at its first use and kept, opened again once its session ended,
// closed with MainConnection. Throws DbError as an opening does.
QSqlDatabase readingConnectionFor(const QString &sql);
// Whether a reading of sql on d that met the end of its session (the
// server ended it, or restarted) is run again on the session opened again,
// as exec() runs it: on MainConnection on a server, outside a transaction,
// and sql reads nothing of the lost session's own (its scratch tables).
bool readsAgainOnNewSession(const QSqlDatabase &d, const QString &sql);

// Opens an extra connection under its own name on a file (used by tools,
// tests and concurrency checks). Same settings as MainConnection; a file
// made by a newer program is refused and left as it is.
QSqlDatabase openConnection(const QString &connectionName, const QString &path);
// Opens a connection under its own name to the server the setting names,
// for reading the server's own views of its activity alone (how far a
// statement of another session is): it reads none of the system's tables,
// so it opens while a restore holds them.
// The work of its own a connection is opened for, as a refusal by a limit of
// connections tells what that work needs.
enum class ServerTask { Workstation, Restore, Move };
QSqlDatabase openServerActivityConnection(const QString &connectionName, const QString &setting,
                                          ServerTask task = ServerTask::Restore);
// Opens a connection under its own name to the server's database for work
// of its own on the system's tables (a restore's check, its comparison),
// without the scratch tables a workstation's connection has: a restore
// running elsewhere is told as the opening of a workstation tells it, and a
// wait for a table is as long as a workstation's.
QSqlDatabase openServerTaskConnection(const QString &connectionName, const QString &setting,
                                      ServerTask task = ServerTask::Restore);
// The limit of connections the server's words (said) name, as the
// administrator raises it: the database's, the role's, or the server's own.
QString connectionLimitNamed(const QString &said, const QString &database, const QString &role);

// A connection object of Qt's SQLite driver under its own name, for a file
// that the caller opens itself (a copy, a scratch file): its connections
// run on the program's file layer (db::filelayer), as every connection of
// the program does. Throws DbError when the layer cannot be laid.
QSqlDatabase addFileConnection(const QString &connectionName);

// Prepares a statement on q for d's engine (see dialect.h). Throws DbError.
void prepare(QSqlQuery &q, const QString &sql, const QSqlDatabase &d = conn());

// Prepares and runs a statement with positional ('?') bound values.
// Throws DbError on failure. The query is positioned before the first row.
// On PostgreSQL its rows are read whole (other statements may run while they
// are read): its forward-only setting is not to be changed afterwards.
QSqlQuery exec(const QString &sql, const QVariantList &binds = {}, const QSqlDatabase &d = conn());
// First column of the first row, or a null QVariant when there is no row.
QVariant scalar(const QString &sql, const QVariantList &binds = {}, const QSqlDatabase &d = conn());
// Runs an INSERT into a table whose INTEGER PRIMARY KEY is "id" and
// returns the id the new row was given.
qint64 insertReturningId(const QString &sql, const QVariantList &binds = {}, const QSqlDatabase &d = conn());
// True when the database holds the system's tables.
bool holdsSystemTables(const QSqlDatabase &d);
// True when the table (a fixed name from the code) has the column.
bool hasColumn(const QString &table, const QString &column, const QSqlDatabase &d = conn());
// The key of the advisory lock that stands for the write lock on PostgreSQL.
inline constexpr qint64 kWriteLockKey = 0x50484152; // "PHAR"
// The key of the advisory lock a restore on PostgreSQL holds (alone) from
// before it replaces the system's tables until it ends; a workstation holds
// it shared while it opens the database, so that one opening during a
// restore is told so rather than left waiting for the restore's end.
inline constexpr qint64 kRestoreLockKey = 0x50484153; // "PHAS"
// What a workstation that opens a database on a server while a restore
// runs on it is told (the DbError's description), and whether an error is
// that one. A workstation already running is told the same within a
// second when a statement of its (a reading, or a save waiting for the
// write lock) meets the tables or the write lock that a restore holds:
// its wait for a lock is cut short after half a second to look for a
// restore. Nothing of the statement, or of the transaction it was in, is
// done; a wait for a lock of someone else's goes on as before (outside a
// transaction it waits again, inside one it ends as busy).
// A move of the books into the database (pharmadb-toserver) holds the
// restore's lock as a restore does, and the move's lock besides: a
// workstation is then told that the books are being moved
// (movingDescription()), which isRestoreRunning() takes as a restore.
inline constexpr qint64 kMoveLockKey = 0x50484154; // "PHAT"
QString restoreRunningDescription();
QString movingDescription();
bool isRestoreRunning(const DbError &e);

// Rows written into the scratch table of d's session other than through
// exec() (a ScratchRows copy), rows < 0 when not known (a copy that failed on
// the way): exec() empties a scratch table known to hold at most a few
// thousand rows by a DELETE, any other by a TRUNCATE (on a server).
void noteScratchRowsWritten(const QSqlDatabase &d, const QString &table, qint64 rows);
// A scratch table just made in d's session (on a server): it holds no rows.
void noteScratchTableMade(const QSqlDatabase &d, const QString &table);
// Called by a report that holds its rows, inside the transaction that wrote
// them: its scratch tables are emptied now, so that each report pays for
// the rows it wrote and the next one does not wait for them. On the file
// every scratch table is emptied. On a server a table known to hold at
// most a few thousand rows, dead ones included, is left to the next
// report's own emptying (a DELETE, as cheap then as now); any other is
// truncated, and its old files go with this transaction's commit.
void releaseScratchRows(const QSqlDatabase &d = conn());

// True when the statement returns at least one row; only its first row is
// sought (a SELECT, run inside EXISTS).
bool exists(const QString &sql, const QVariantList &binds = {}, const QSqlDatabase &d = conn());

// What an error of the engine is, read in the engine's own terms: on a
// server its SQLSTATE (five characters), on a file SQLite's result code
// (a number, extended codes included); a code is never read as the other
// engine's.
// True when the error is a unique-index (or primary-key) violation.
bool isDuplicateKey(const QSqlError &error, Engine engine);
// True when the error is the database held by another connection: on a file
// SQLite's SQLITE_BUSY or SQLITE_LOCKED, extended codes included; on a
// server the lock not had within the wait, a statement the server's
// statement_timeout stopped (the program's statements wait for rows and
// locks, not for work), a serialization failure or a deadlock.
bool isBusy(const QSqlError &error, Engine engine);
// True when the server refused the program's role a right (42501); a file
// has no such error.
bool isMissingRight(const QSqlError &error, Engine engine);
// True when the error is the server's session ended or not reached (SQLSTATE
// class 08, the server shut down or not yet accepting sessions, or the
// connection closed under the statement); a file has no such error.
bool isConnectionLoss(const QSqlError &error, Engine engine);
// What the user is told of a busy file, wherever it is shown: the windows'
// "Busy! Try again" (nothing was done; the user tries again).
QString busyDescription();

// What the user is told of an error SQLite met on the database file at
// path, in the program's words, by SQLite's result code (extended codes
// included) and the system's error number SQLite kept of its last I/O
// error (systemError: errno, 0 when unknown; read for an I/O error or a
// failed opening alone): the one table of the file's error
// kinds. Each names the file or its folder (the database file at large
// when path is empty) and what to do:
//  - a full disk (SQLITE_FULL, or an I/O error of no room): the folder and
//    the space free on its disk; nothing was saved; free space, save again;
//  - a file that cannot be written (SQLITE_READONLY, SQLITE_PERM, or an I/O
//    error of a file or folder the system does not let the account write:
//    its permissions, an immutable attribute, a disk mounted read-only):
//    nothing was saved; what the administrator is to do;
//  - a file or folder that cannot be opened (SQLITE_CANTOPEN): check that
//    they are there and that the account may read and write them;
//  - a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB): restore the last
//    Backup and run the books check;
//  - any other I/O error: the disk failed; check it, then try again;
//  - the file renamed or removed while the program runs
//    (SQLITE_READONLY_DBMOVED): replacedWhileRunningDescription().
// Empty for a code told otherwise: a busy file (busyDescription()), a
// duplicate key, a statement's own error (told as SQLite says it).
QString fileErrorDescription(int code, int systemError, const QString &path);
// The space free for the account on the disk that holds folder, in bytes
// (-1 when it cannot be told).
qint64 freeSpace(const QString &folder);

// Watches the write transactions: begin runs as one starts (it may then wait
// for the file while another workstation holds it), end when it is over,
// committed, rolled back or failed to start. The windows show the hourglass
// meanwhile; without a watch nothing runs.
struct WriteWatch {
    std::function<void()> begin;
    std::function<void()> end;
};
void setWriteWatch(WriteWatch watch);

// A write transaction: BEGIN IMMEDIATE on construction, ROLLBACK on
// destruction unless commit() was called. Throws DbError when the
// transaction cannot be started (for example the file stays busy).
//
// On a server a write transaction knows its transaction id from its start.
// When the connection is lost during its COMMIT (the network gone, the
// server failed just after it, a synchronous standby that never answered
// and the waiting session ended), the server may have committed it:
// commit() asks the server (on a connection of its own, opened again as
// long as kOutcomeWaitMs) what became of it. Committed, commit() returns as
// after any commit; aborted, it throws the connection's loss (nothing was
// saved, the server says so); not told within the wait, it throws
// DbError::outcomeUnknown(), which carries the save's id (untoldId()). Until
// the server has told that outcome, the next write transaction on the same
// connection asks again before it writes anything: one that finds it still
// being written, or cannot ask, is refused. Once the server tells it
// committed or aborted, write transactions go through again (they are other
// saves), and the outcome is kept for the window that lost the save: at its
// next SAVE it asks outcomeOf() before it saves, so that a document is
// never stored twice.
//
// The file is shared through its locks (rollback journal): a write
// transaction waits while another connection writes, and its COMMIT waits
// while any other connection is reading the file (a report's reading
// included); after the busy wait both give up with a busy DbError
// (isBusy()) and nothing is written.
class Transaction {
public:
    // Write takes the file's write lock at once (BEGIN IMMEDIATE); Read
    // (BEGIN) reads one consistent state of the file and writes only this
    // connection's own scratch tables. A Read takes no write lock, but it
    // holds the file's shared lock until it ends: a save that comes to its
    // COMMIT meanwhile waits for it, and after the busy wait is Busy.
    enum class Kind { Write, Read };
    explicit Transaction(const QSqlDatabase &d = conn(), Kind kind = Kind::Write);
    ~Transaction();
    // Commits; send, when given, is how the caller runs the COMMIT (a
    // restore's, telling its window while the server writes it out), and
    // throws DbError as exec() does.
    void commit(const std::function<void(const QString &)> &send = {});
    // The connection the transaction runs on.
    const QSqlDatabase &connection() const { return m_db; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    QSqlDatabase m_db;
    QString m_xid; // on a server, a write transaction's id
    bool m_done = false;
    bool m_watched = false;
};
// How long a commit whose answer was lost waits for the server to tell what
// became of it (asking again every half second).
inline constexpr int kOutcomeWaitMs = 15000;
// Shortens the wait (tests alone; 0 or less puts kOutcomeWaitMs back).
void setOutcomeWaitMsForTests(int ms);

// What became of a save whose outcome the server did not tell
// (DbError::untoldId()): Committed, it is stored; Aborted, nothing of it
// was; InProgress, the server is still storing it (it may be waiting for its
// standby server); NotTold, the server was not reached or could not tell.
enum class CommitOutcome { Committed, Aborted, InProgress, NotTold };
// The outcome of the save id on d's server: what the program has already
// learnt of it, else asked of the server once (on a connection of its own,
// so that it is asked whatever state d is in). Never throws.
CommitOutcome outcomeOf(const QString &id, const QSqlDatabase &d = conn());
// What a window tells when the save it lost was stored after all: document
// names it as the window knows it ("Purchase Bill No. 12"; empty: "the
// save").
QString storedAfterAllText(const QString &document, const QSqlDatabase &d = conn());
// What a window tells when the server has still not told what became of the
// save it lost (outcome InProgress or NotTold): nothing more was saved, and
// what was typed is kept.
QString outcomeStillUntoldText(CommitOutcome outcome, const QSqlDatabase &d = conn());
// The database and server of d as the user is told them ("the database
// pharmacy on this machine's database server (...)").
QString serverOf(const QSqlDatabase &d = conn());

// The database and server a server setting names, as the user is told them
// ("the database pharmacy on the database server db1 (port 5432)"). Throws
// DbError when the setting is refused.
QString serverNamed(const QString &setting);

// The largest number in table.column plus one, or 1 for an empty table.
// table and column are fixed names from the code, never user input.
qint64 nextDocumentNumber(const QString &table, const QString &column, const QSqlDatabase &d = conn());

// Escapes '%', '_' and the escape character itself for a LIKE pattern used
// with "ESCAPE '\\'"; the caller appends the trailing '%'.
QString escapeLike(const QString &text);

// Logs the deletion of a document in deldet: its type ("PUR", "SALR", ...),
// its number, the user, and the date ("dd/mm/yyyy" and yyyymmdd) and time
// ("hh:mm:ss AM") of now. Runs inside the caller's transaction.
void logDeletion(const QString &transtype, const QString &transid, const QString &logger, const QDateTime &now,
                 const QSqlDatabase &d = conn());

} // namespace db
