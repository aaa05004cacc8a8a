#pragma once
// Backup and restore of a database on a PostgreSQL server, behind
// DatabaseCopy. The backup is pg_dump's custom format of the system's own
// tables and views. A restore takes nothing of a dump but its tables' rows:
// pg_restore only reads the dump (on its standard input: the one opening of
// the file the restore made), its table of contents once and every table's
// rows in one run (a large dump's checked by several runs at once, each on
// an opening of its own of that file), and never connects to the database;
// the rows are read through and checked before anything changes, then in
// one transaction the program drops the system's tables and views, makes
// its own definitions, loads each table's rows (read again, in one run)
// through its own COPY statement (the rows go to the server through the
// COPY protocol, never as SQL, and are counted), builds the indexes and
// numbers each table on past its rows. A dump that holds anything else is
// refused.
//
// The work is kept by its kind: serverdump.h runs PostgreSQL's client
// programs and reads the dump's table of contents, serverrows.h checks and
// loads the rows, serverobjects.h tells the system's own definitions from
// what the administrator made, and this file's source holds the restore's
// steps and their progress.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "masters/restoreresult.h"

namespace masters {

namespace servercopy {

// pg_dump of the system's tables and views of the database setting names
// into partial. A dump that a restore would refuse (the database holds a
// trigger or a definition that is not the system's) is an error that says
// why. Throws db::DbError.
void backup(const QString &setting, const QString &partial);

// Told the restore's step and the share of it done (0..1).
using Progress = std::function<void(RestoreStep step, double share)>;

// Restores source in place of the system's tables and views of the
// database setting names; see DatabaseCopy::restore. The dump is read
// through and checked (CheckingData, by the share of the file read, or of
// the tables read by several runs) before
// anything changes, then its rows are loaded and the indexes built one by
// one (PuttingInPlace, by the bytes of rows loaded and of the tables
// indexed); progress is told at least every few tenths of a second, the
// same share again while a step has not moved, so that a window can be
// kept painted.
// The rights given on the system's tables that the restore dropped (a dump
// holds none) are put in rightsDropped, each as the GRANT that gives it
// again.
RestoreResult restore(const QString &setting, const QString &source, const Progress &progress = {},
                      QStringList *rightsDropped = nullptr);

// Empty when the dump is one of ours that a restore takes (read through as
// the restore reads it; the system's tables are made for the comparison of
// each table's COPY line in the session's own temporary schema on the
// server setting names); otherwise the reason to show.
QString validate(const QString &setting, const QString &file);

// Sets the numbering of every numbered table of the database d is open on
// past the largest id its rows hold, as a restore leaves it (in the
// caller's transaction). A table whose rows hold the largest id its
// numbering gives is refused with db::DbError naming it.
void numberPastTheRows(const QSqlDatabase &d);

// Gives the server its statistics of the tables named, whose rows were just
// loaded (in the caller's transaction, which the statistics are committed
// with), so that the first readings after a restore or a move are planned
// on them rather than on none. One table at a time: told, when given, is
// told the table's place among them (from 0) and the milliseconds it has
// taken, as it begins (0), about every tenth of a second while the server
// gathers them, and as it ends (-1).
void analyzeTables(const QSqlDatabase &d, const QStringList &tables,
                   const std::function<void(int place, qint64 ms)> &told = {});

// How far the server is with the index that a session builds (a restore's
// or a move's), as the server reports it (pg_stat_progress_create_index),
// read on a connection of its own to the database setting names, made when
// an index first takes a while: the scan of the table is the first 40 % of
// the work, the loading of its sorted entries the last 40 %. The server's
// figures stand still while it sorts (each batch of entries it has read, as
// large as the memory it may use, during the scan; all of them after it):
// the share then goes on by the time, during the scan towards 90 % of a
// batch further (as far as the first one took it: its next step, as a
// rule, goes further), after it (or once the scan is read through, while
// the workers of a build in parallel sort) from 40 % towards 60 %, half
// of that once the sort has taken as long as the index before it, and on
// ever slower. 0 when the server says nothing (or the connection cannot be made:
// the progress then moves from index to index only).
class IndexBuild {
public:
    // building: the session that builds the indexes.
    IndexBuild(const QString &setting, const QSqlDatabase &building);
    ~IndexBuild();
    IndexBuild(const IndexBuild &) = delete;
    IndexBuild &operator=(const IndexBuild &) = delete;

    // The share of the index under way done (0..1), never less than before;
    // asked while the server builds it.
    double share();
    // The next index.
    void next();

private:
    enum class Phase { Other, Scanning, Sorting, Loading };

    // The server's own figures, read at now (ms since the index began).
    void readServer(double now);
    void close();

    const QString m_name = QStringLiteral("masters-restore-progress");
    QString m_setting;
    QSqlDatabase m_db;
    qint64 m_pid = 0;
    bool m_failed = false;
    Phase m_phase = Phase::Other;
    double m_base = 0;     // the share the server's figures give
    double m_baseAt = 0;   // when they last moved (ms since the index began)
    double m_batch = 0;    // the share of the scan's first batch
    double m_share = 0;    // the share told
    QElapsedTimer m_started, m_read;
};

} // namespace servercopy

} // namespace masters
