#include "masters/toserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QSqlQuery>

#include "data/databasefile.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/rowreader.h"
#include "data/schema.h"
#include "data/scratchfolder.h"
#include "data/sqlitefile.h"
#include "data/textutil.h"
#include "masters/databasecopy.h"
#include "masters/servercopy.h"
#include "masters/serverobjects.h"
#include "masters/serverrows.h"
#include "masters/serversql.h"

namespace masters {

namespace {

using servercopy::RowsCopy;
using servercopy::RowsFeed;

const char *const kServerConnection = "masters-toserver";
const char *const kFileConnection = "masters-toserver-file";

QString quoted(const QString &name) { return db::quotedName(name); }

// A move stopped by the file or the server's database, with the message to
// show as it stands.
struct Refused {
    QString message;
};

// How often a table's rows are told while they go.
constexpr int kTellEveryMs = 200;

Refused fileRefusal(const QString &file, const QString &reason)
{
    return Refused{QStringLiteral("The books of the file %1 cannot be moved: it is not a database of Kelto-Tarvela "
                                  "as a restore takes one (%2). Nothing has been moved. Please verify")
                       .arg(QDir::toNativeSeparators(file), reason)};
}

// The rows of a database that pharmadb-create has just made: the words of
// the figures, the pharmacy's name and address, the user admin, and the
// schema's version. Any other row is the pharmacy's books.
bool madeByPharmadbCreate(const QString &table, qint64 rows)
{
    if (table == QLatin1String("figtoword") || table == db::versionTableName().toLower())
        return true;
    return (table == QLatin1String("tblpharmacy") || table == QLatin1String("tbluseraccess")) && rows <= 1;
}

// A value of the file as COPY's text form takes it into a column of the
// server's: a whole number as its digits, a figure in the fewest digits
// that read back as the same double, a text with COPY's escapes, null as
// \N.
void appendValue(QByteArray &out, const db::RowReader &r, int column, const QString &table, const QString &name)
{
    switch (r.kind(column)) {
    case db::RowReader::Null:
        out += "\\N";
        return;
    case db::RowReader::Integer:
        out += QByteArray::number(r.integer(column));
        return;
    case db::RowReader::Real:
        out += QByteArray::number(r.real(column), 'g', QLocale::FloatingPointShortest);
        return;
    case db::RowReader::Text:
        servercopy::appendCopyText(out, r.utf8(column));
        return;
    case db::RowReader::Other:
        break;
    }
    // The file's check takes no value of another kind; one that got past it
    // is not guessed at.
    throw db::DbError(QStringLiteral("the column %1 of table %2 of the file holds a value that is neither a number "
                                     "nor a text")
                          .arg(name, table));
}

// A table of the file, as its rows are read and sent.
struct FileTable {
    QString name;          // as the file spells it
    QStringList columns;   // the server's columns, as the file spells them, in the server's order
    QStringList leftOut;   // the file's columns that the server keeps no column for
    qint64 rows = 0;
};

// The file's columns of table (as it spells them).
QStringList fileColumns(const QSqlDatabase &file, const QString &table)
{
    QStringList out;
    QSqlQuery q = db::exec(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}, file);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The file's table that the server's table (its name in small letters)
// stands for, with the server's columns found in it. A server's column the
// file lacks cannot be: the file was brought up to today's schema.
FileTable fileTable(const QSqlDatabase &file, const QString &serverTable, const RowsCopy &copy)
{
    FileTable t;
    t.name = db::scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"),
                        {serverTable}, file)
                 .toString();
    if (t.name.isEmpty())
        throw db::DbError(QStringLiteral("the file has no table %1").arg(serverTable));
    // (The file's check found every table and column of today's schema.)
    const QStringList inFile = fileColumns(file, t.name);
    QHash<QString, QString> byName;
    for (const QString &c : inFile)
        byName.insert(c.toLower(), c);
    for (const servercopy::CheckedField &f : copy.fields) {
        // Every column of the system's is a number or a text: one of
        // another kind would go unsent.
        if (f.place != t.columns.size())
            throw db::DbError(QStringLiteral("the server's table %1 has a column of a kind the program does not keep")
                                  .arg(serverTable));
        const QString found = byName.take(f.name.toLower());
        if (found.isEmpty())
            throw db::DbError(QStringLiteral("the table %1 of the file has no column %2").arg(serverTable, f.name));
        t.columns << found;
    }
    for (const QString &c : inFile)
        if (byName.contains(c.toLower()))
            t.leftOut << c;
    t.rows = db::scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(t.name)), {}, file).toLongLong();
    return t;
}

// The file's columns that the server keeps no column for (an earlier
// version's, which nothing reads any more) are left behind only while they
// hold nothing: the books lose no value in the move.
void requireNothingLeftBehind(const QSqlDatabase &file, const QString &path, const FileTable &t)
{
    if (t.leftOut.isEmpty() || t.rows == 0)
        return;
    QStringList counts;
    for (const QString &c : t.leftOut)
        counts << QStringLiteral("count(%1)").arg(quoted(c));
    QSqlQuery q = db::exec(QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QStringLiteral(", ")), quoted(t.name)),
                           {}, file);
    q.next();
    for (int i = 0; i < t.leftOut.size(); ++i)
        if (const qint64 held = q.value(i).toLongLong(); held > 0)
            throw Refused{QStringLiteral("The books of the file %1 cannot be moved: its column %2 of table %3, "
                                         "which a database on a server does not have, holds values in %4 rows, "
                                         "which the move would leave behind. Nothing has been moved.")
                              .arg(QDir::toNativeSeparators(path), t.leftOut.at(i), t.name)
                              .arg(held)};
}

// Sends every row of the file's table through the server table's COPY
// statement, counted: the server must take as many rows as were sent, and
// as many as the file's table holds.
void sendRows(const QSqlDatabase &file, const QSqlDatabase &server, const QString &serverTable, const FileTable &t,
              const RowsCopy &copy, const MoveProgress &progress)
{
    const auto tell = [&](qint64 done) {
        if (progress.rows)
            progress.rows(serverTable, done, t.rows);
    };
    tell(0);
    QStringList columns;
    for (const QString &c : t.columns)
        columns << quoted(c);
    db::RowReader reader(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), quoted(t.name)),
                         {}, file);
    RowsFeed feed(server, serverTable, copy.statement);
    QByteArray row;
    qint64 sent = 0;
    QElapsedTimer told;
    told.start();
    const int width = reader.columns();
    while (reader.next()) {
        row.clear();
        for (int c = 0; c < width; ++c) {
            if (c > 0)
                row += '\t';
            appendValue(row, reader, c, t.name, t.columns.at(c));
        }
        row += '\n';
        feed.put(row);
        ++sent;
        if (told.elapsed() >= kTellEveryMs) {
            tell(sent);
            told.start();
        }
    }
    if (sent != t.rows)
        throw db::DbError(QStringLiteral("Table %1 of the file gave %2, where it holds %3")
                              .arg(t.name, util::counted(sent, QStringLiteral("row"), QStringLiteral("rows")))
                              .arg(t.rows));
    feed.finish();
    tell(sent);
}

// What the server's database holds of the system: nothing (Empty, as its
// administrator made it), or the system's tables with the rows of a new
// database alone (New).
enum class Target { Empty, New };

// The refusal of a database that holds what a new one does not, and why.
Refused inUse(const QString &where, const QString &why)
{
    return Refused{QStringLiteral("The books cannot be moved into %1: %2. The books of a file go into an empty "
                                  "database, or into one that pharmadb-create has just made. Nothing has been moved.")
                       .arg(where, why)};
}

// The rows of each table (fixed names, in small letters), in one round trip.
QHash<QString, qint64> rowsOf(const QSqlDatabase &d, const QStringList &tables)
{
    QStringList counts;
    for (const QString &t : tables)
        counts << QStringLiteral("SELECT %1, count(*) FROM %2").arg(servercopy::literal(t), quoted(t));
    QSqlQuery q = servercopy::query(d, counts.join(QStringLiteral(" UNION ALL ")));
    QHash<QString, qint64> out;
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toLongLong());
    return out;
}

// Empty, New, or the refusal of the database, named by where.
Target lookAtTarget(const QSqlDatabase &d, const QString &where, const QStringList &tables)
{
    if (servercopy::value(d, QStringLiteral("SELECT current_schema()")).toString().isEmpty())
        throw Refused{QStringLiteral("The books cannot be moved into %1: it has no schema to make the tables in "
                                     "(search_path). Nothing has been moved.")
                          .arg(where)};
    if (!db::holdsSystemTables(d)) {
        const QStringList held = db::objectsInServerSchema(d);
        if (!held.isEmpty())
            throw inUse(where, QStringLiteral("it is not empty (it holds %1)").arg(held.join(QStringLiteral(", "))));
        return Target::Empty;
    }
    const int version =
        servercopy::value(d, QStringLiteral("SELECT max(version) FROM %1").arg(db::versionTableName())).toInt();
    if (version != db::kSchemaVersion)
        throw Refused{QStringLiteral("The books cannot be moved into %1: its tables are of schema version %2, "
                                     "where this program makes version %3. Nothing has been moved.")
                          .arg(where)
                          .arg(version)
                          .arg(db::kSchemaVersion)};
    QStringList held;
    const QHash<QString, qint64> rows = rowsOf(d, tables);
    for (const QString &t : tables)
        if (const qint64 n = rows.value(t); n > 0 && !madeByPharmadbCreate(t, n))
            held << QStringLiteral("%1 in table %2").arg(util::counted(n, QStringLiteral("row"), QStringLiteral("rows")), t);
    const bool onlyAdmin =
        servercopy::value(d, QStringLiteral("SELECT count(*) FROM tbluseraccess WHERE fldusername <> 'admin'")).toInt()
        == 0;
    if (!onlyAdmin)
        held << QStringLiteral("users besides admin in table tbluseraccess");
    if (!held.isEmpty())
        throw inUse(where, QStringLiteral("it holds books already (%1)").arg(held.join(QStringLiteral(", "))));
    return Target::New;
}


// The index a statement of the schema's makes (as the server names it:
// a name without quotes in small letters), or empty for another.
QString indexNamed(const QString &sql)
{
    static const QRegularExpression made(
        QStringLiteral("^CREATE (?:UNIQUE )?INDEX (?:IF NOT EXISTS )?(?:\"([^\"]+)\"|(\\w+)) ON "));
    const QRegularExpressionMatch m = made.match(sql);
    return m.hasCaptured(1) ? m.captured(1) : m.captured(2).toLower();
}

// The server's work of the move, on d, in the caller's transaction.
QList<MovedTable> moveRows(const QSqlDatabase &file, const QString &path, const QSqlDatabase &d,
                           const QString &setting, const QString &where, const MoveProgress &progress)
{
    const auto step = [&](const QString &s) {
        if (progress.step)
            progress.step(s);
    };
    const servercopy::OwnNames own;
    // The tables of an earlier version that the file still holds go along.
    QSet<QString> retired;
    {
        QSqlQuery q = db::exec(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"), {}, file);
        while (q.next())
            if (own.retired.contains(q.value(0).toString()))
                retired.insert(q.value(0).toString());
    }
    QStringList tables; // the server's own, in order
    for (const QString &t : db::tableNames())
        tables << t.toLower();
    const servercopy::Definitions defs = servercopy::definitionsFor(retired);
    const Target target = lookAtTarget(d, where, tables + QStringList{db::versionTableName()});
    QStringList after; // the statements made once the rows are in
    if (target == Target::Empty) {
        step(QStringLiteral("making the tables"));
        servercopy::run(d, defs.before.join(QStringLiteral(";\n")));
        servercopy::run(d, QStringLiteral("INSERT INTO %1 (version) VALUES (%2)")
                               .arg(db::versionTableName())
                               .arg(db::kSchemaVersion));
        after = defs.indexes + defs.views;
    } else {
        // A new database's own rows give way to the file's. Its triggers
        // wait for the rows: the file's stockmonth and daysums come with them.
        servercopy::run(d, QStringLiteral("DELETE FROM figtoword; DELETE FROM tblpharmacy; DELETE FROM tbluseraccess"));
        for (const db::TriggerStatement &t : db::keptSumTriggerStatements(true))
            servercopy::run(d, QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(t.name, t.table));
        // Its indexes are built again once the rows are in, as in an empty
        // database: rows loaded into a table that has them go into each of
        // them one by one, far slower than one build of each. The keys stay.
        // (Dropped in the move's transaction: a move that fails leaves them.)
        QStringList drops;
        for (const QString &sql : defs.indexes)
            if (const QString name = indexNamed(sql); !name.isEmpty())
                drops << QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(name));
        if (!drops.isEmpty())
            servercopy::run(d, drops.join(QStringLiteral(";\n")));
        after = defs.indexes;
        for (const auto &[table, sql] : db::serverRetiredStatements()) {
            if (!retired.contains(table))
                continue;
            if (sql.startsWith(QLatin1String("CREATE TABLE")))
                servercopy::run(d, sql);
            else if (!after.contains(sql))
                after << sql;
        }
    }
    after += defs.triggers;
    for (const QString &t : db::retiredTableNames())
        if (retired.contains(t.toLower()))
            tables << t.toLower();

    const QString schema = servercopy::value(d, QStringLiteral("SELECT current_schema()")).toString();
    const QHash<QString, RowsCopy> lines = servercopy::copyLines(
        d, QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = current_schema())"), schema);
    // Every table looked at before any row goes.
    QList<FileTable> fileTables;
    for (const QString &t : tables) {
        if (!lines.contains(t))
            throw Refused{QStringLiteral("The books cannot be moved into %1: it has no table %2. Nothing has "
                                         "been moved.")
                              .arg(where, t)};
        fileTables << fileTable(file, t, lines.value(t));
        requireNothingLeftBehind(file, path, fileTables.last());
    }
    QList<MovedTable> moved;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        sendRows(file, d, tables.at(i), fileTables.at(i), lines.value(tables.at(i)), progress);
        moved.append({tables.at(i), fileTables.at(i).rows});
    }
    if (!after.isEmpty()) {
        step(QStringLiteral("building the indexes"));
        servercopy::run(d, QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
        // Each index told as the server builds it (the views take no time).
        int count = 0;
        for (const QString &sql : after)
            count += indexNamed(sql).isEmpty() ? 0 : 1;
        servercopy::IndexBuild building(setting, d);
        int place = 0;
        for (const QString &sql : after) {
            const QString index = indexNamed(sql);
            if (index.isEmpty() || !progress.index) {
                servercopy::run(d, sql);
                continue;
            }
            ++place;
            QElapsedTimer took;
            took.start();
            progress.index(index, place, count, 0, 0);
            {
                const servercopy::Telling within(
                    [&] { progress.index(index, place, count, building.share(), took.elapsed()); });
                servercopy::run(d, sql);
            }
            building.next();
            progress.index(index, place, count, 1, took.elapsed());
        }
    }
    step(QStringLiteral("numbering"));
    servercopy::numberPastTheRows(d);
    step(QStringLiteral("giving the server its statistics"));
    servercopy::analyzeTables(d, tables, [&](int place, qint64 ms) {
        if (progress.statistics)
            progress.statistics(tables.at(place), place + 1, int(tables.size()), ms);
    });
    // Every table's rows counted once more as the server holds them.
    const QHash<QString, qint64> held = rowsOf(d, tables);
    for (const MovedTable &m : moved)
        if (held.value(m.table, -1) != m.rows)
            throw db::DbError(QStringLiteral("The server holds %1 of table %2, where the file holds %3.")
                                  .arg(util::counted(held.value(m.table, -1), QStringLiteral("row"), QStringLiteral("rows")))
                                  .arg(m.table)
                                  .arg(m.rows));
    return moved;
}

// A description as a sentence of its own.
QString sentence(const QString &text)
{
    QString s = text.trimmed();
    if (!s.isEmpty())
        s[0] = s.at(0).toUpper();
    if (!s.endsWith(QLatin1Char('.')))
        s += QLatin1Char('.');
    return s;
}

} // namespace

QString serverDatabaseName(const QString &setting)
{
    const db::ServerSetting s = db::parseServerSetting(setting);
    if (s.value("dbname").isEmpty())
        return QStringLiteral("the database of the service %1").arg(s.value("service"));
    QString server = s.value("host").isEmpty() ? QStringLiteral("the local server") : QStringLiteral("the server %1").arg(s.value("host"));
    if (!s.value("port").isEmpty())
        server += QStringLiteral(" (port %1)").arg(s.value("port"));
    return QStringLiteral("the database %1 on %2").arg(s.value("dbname"), server);
}

QList<MovedTable> moveBooksToServer(const QString &file, const QString &setting, const MoveProgress &progress)
{
    if (!db::isServerSetting(setting))
        throw db::DbError(QStringLiteral("The books of a file are moved into a database on a server: %1 names none.")
                              .arg(setting));
    const QString where = serverDatabaseName(setting);
    // The server is asked first: a server that does not answer, or that
    // refuses the account, is told at once rather than after the file's
    // check (which takes a while on a large file).
    {
        const QString probe = QStringLiteral("toserver-asked-first");
        const auto removed = qScopeGuard([&] { QSqlDatabase::removeDatabase(probe); });
        db::openServerActivityConnection(probe, setting, db::ServerTask::Move).close();
    }
    // The file is reached by the rule for every file, and is the account's
    // own, which no other account may write; it is then read under its
    // real name (links resolved), in folders no other account may change.
    const db::CheckedDatabaseFile checked = db::checkDatabaseFile(file, db::PathUse::Read);
    if (!checked.refusal.isEmpty())
        throw db::DbError(QStringLiteral("%1 Nothing has been moved.").arg(checked.refusal));
    const QString source = checked.path;
    // The file is read only through a checked copy of it, brought up to
    // today's schema; the file itself is never written.
    const db::ScratchFolder scratch;
    // A temporary folder reached through one that another account may
    // write is named, with what to do.
    if (!scratch.refusal().isEmpty())
        throw db::DbError(QStringLiteral("%1 The file %2 cannot be checked there. Nothing has been moved.")
                              .arg(scratch.refusal(), QDir::toNativeSeparators(file)));
    if (!scratch.isValid())
        throw db::DbError(QStringLiteral("The file %1 cannot be checked: no folder for its copy can be made in the "
                                         "temporary folder %2. Nothing has been moved.")
                              .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(QDir::tempPath())));
    // The file may be in use: a workstation saving into it meanwhile. Its
    // copy is one state of it, read between two saves.
    const QString copy = scratch.filePath(QStringLiteral("moving.db"));
    QString reason;
    const DatabaseCopy::LiveFile read =
        DatabaseCopy::copyLiveChecked(source, copy, &reason, [&](DatabaseCopy::RestoreStep, int permille) {
            // The restore's copying and checking end at 950 of its thousand.
            if (progress.checking)
                progress.checking(std::min(1000, permille * 1000 / 950));
        });
    // A journal beside the file that no program is writing: a write cut
    // short, or one of a program on another machine (whose lock this one
    // may not see). The books are the file's once that write is rolled back.
    if (read == DatabaseCopy::LiveFile::JournalLeft)
        throw db::DbError(QStringLiteral("The database file %1 has the journal %2 beside it: a program is saving into "
                                         "it right now, or a write was cut short. Nothing has been moved. Please stop "
                                         "every program that uses the file, start the program on it once (it rolls "
                                         "a write that was cut short back) and close it, then run the move again.")
                              .arg(QDir::toNativeSeparators(file),
                                   QDir::toNativeSeparators(source + QStringLiteral("-journal"))));
    if (read == DatabaseCopy::LiveFile::InUse)
        throw db::DbError(QStringLiteral("The database file %1 is in use: a program kept saving into it while the "
                                         "move read it, so that no one state of its books could be read. Nothing has "
                                         "been moved. Please close the program on every workstation that uses the "
                                         "file, or run the move again when the workstations are quieter.")
                              .arg(QDir::toNativeSeparators(file)));
    if (!reason.isEmpty())
        throw db::DbError(fileRefusal(file, reason).message);

    QList<MovedTable> moved;
    const QString fileName = QString::fromLatin1(kFileConnection);
    const QString serverName = QString::fromLatin1(kServerConnection);
    try {
        QSqlDatabase f = db::addFileConnection(fileName);
        f.setDatabaseName(copy);
        f.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!f.open())
            throw fileRefusal(file, QStringLiteral("the file cannot be opened as a database"));
        QSqlDatabase d = db::openServerTaskConnection(serverName, setting, db::ServerTask::Move);
        const struct Closer {
            QSqlDatabase &f, &d;
            ~Closer()
            {
                d.close();
                f.close();
            }
        } closer{f, d};
        // One transaction under the write lock, which a restore's lock
        // joins: a workstation that opens the database meanwhile is told to
        // wait, and a failure at any point leaves the database as it was.
        db::Transaction tx(d);
        servercopy::run(d, QStringLiteral("SELECT pg_advisory_xact_lock(%1), pg_advisory_xact_lock(%2)")
                               .arg(db::kMoveLockKey)
                               .arg(db::kRestoreLockKey));
        servercopy::run(d, QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        moved = moveRows(f, file, d, setting, where, progress);
        if (progress.step)
            progress.step(QStringLiteral("committing"));
        tx.commit();
    } catch (const Refused &r) {
        QSqlDatabase::removeDatabase(fileName);
        QSqlDatabase::removeDatabase(serverName);
        throw db::DbError(r.message);
    } catch (const db::DbError &e) {
        QSqlDatabase::removeDatabase(fileName);
        QSqlDatabase::removeDatabase(serverName);
        if (e.isOutcomeUnknown())
            throw db::DbError(QStringLiteral("The connection to the server was lost as the move into %1 was being "
                                             "committed, and the server did not tell within %2 seconds whether it "
                                             "was. Once the server answers, please run the books check on %1 to see "
                                             "whether the books are there before you run the move again.")
                                  .arg(where)
                                  .arg(db::kOutcomeWaitMs / 1000),
                              e.nativeCode());
        // A session ended under the move (the server restarted, its
        // administrator ended it, the network went): the server undid it.
        const QString why = e.isConnectionLost()
                                ? QStringLiteral("the connection to the server was lost, and the server undid the move.")
                                : sentence(e.description());
        throw db::DbError(QStringLiteral("The books could not be moved into %1: %2 Nothing has been moved.").arg(where, why),
                          e.nativeCode());
    }
    QSqlDatabase::removeDatabase(fileName);
    QSqlDatabase::removeDatabase(serverName);
    return moved;
}

} // namespace masters
