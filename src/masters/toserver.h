#pragma once
// The books of a pharmacy that began on a database file, moved into a
// database on a PostgreSQL server (pharmadb-toserver): the file is checked
// as a restore checks a backup, on a copy of it brought up to today's
// schema, and its rows go into the server's database through the program's
// own COPY statements, every table's counted, in one transaction. The
// server's database must be empty (as its administrator made it) or hold
// only what pharmadb-create puts in a new one.

#include <QList>
#include <QString>
#include <functional>

namespace masters {

// One table moved, with its rows.
struct MovedTable {
    QString table;
    qint64 rows = 0;
};

// How far a move is, each told on the caller's thread.
struct MoveProgress {
    // The file's copy and check, in thousandths of them.
    std::function<void(int permille)> checking;
    // A table's rows sent so far of all its rows: as the table begins, at
    // least every few tenths of a second while its rows go, and as it ends.
    std::function<void(const QString &table, qint64 done, qint64 total)> rows;
    // A step after the rows, in words ("building the indexes", "committing").
    std::function<void(const QString &step)> step;
    // An index that the server builds once the rows are in: its name, its
    // place among them (from 1) and how many there are, the share of it
    // done (0..1, as the server tells it) and the milliseconds it has
    // taken; as it begins, at least every few tenths of a second while the
    // server builds it, and as it ends (share 1).
    std::function<void(const QString &index, int place, int count, double share, qint64 ms)> index;
    // A table whose statistics the server gathers once the rows are in: its
    // name, its place among them (from 1) and how many there are, and the
    // milliseconds it has taken; as it begins (0), about every tenth of a
    // second while the server works, and as it ends (-1).
    std::function<void(const QString &table, int place, int count, qint64 ms)> statistics;
};

// The database a server setting names, as the messages name it: "the
// database NAME on the server HOST (port PORT)", or the service's.
QString serverDatabaseName(const QString &setting);

// Moves every row of the database file into the database on the server
// that setting names, and sets the server's numbering past its rows. A
// file that a restore would refuse as a backup, a server database that
// holds anything but a new one's rows, a file column that the server keeps
// no column for and that holds values, or any row that the server does not
// take as sent, stops the move with db::DbError (the message to show); the
// server's database is then as it was, and the file is never written. The
// tables moved, in order, with their rows.
QList<MovedTable> moveBooksToServer(const QString &file, const QString &setting, const MoveProgress &progress = {});

} // namespace masters
