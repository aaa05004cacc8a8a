#include "masters/servercopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "data/copyin.h"
#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/sqlitefile.h"
#include "data/textutil.h"

// PostgreSQL's own client programs write the dump (pg_dump) and read it
// (pg_restore, which never connects to a database), each started with an
// argument list (never through a shell). No password is ever handed to
// them: libpq reads the user's password or service file, and PGPASSFILE /
// PGSERVICEFILE reach them with the rest of the environment.

namespace masters::servercopy {

namespace {

// The libpq connection string of a setting, each value quoted as libpq reads it.
QString connectionString(const QString &setting)
{
    const db::ServerSetting s = db::parseServerSetting(setting);
    QStringList words;
    for (const char *key : {"host", "port", "dbname", "user", "service", "sslmode", "connect_timeout"}) {
        QString v = s.value(key);
        if (v.isEmpty())
            continue;
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('\''), QLatin1String("\\'"));
        words << QString::fromLatin1(key) + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}


struct ClientRun {
    bool finished = false; // ran and exited with 0
    QByteArray out;        // its output, unless it went to a line reader
    QString err;           // what it wrote on its error output, trimmed
};

// Takes the program's output line by line (without the line end); false
// ends the program.
using LineReader = std::function<bool(const QByteArray &line)>;

// Runs one of PostgreSQL's client programs to its end; while it runs,
// watch is called now and then. Its output is kept, or handed to lines as
// it comes. A program that cannot be started is an error that says which.
ClientRun runClient(const QString &program, const QStringList &args, const QString &appName = QString(),
                    const std::function<void()> &watch = {}, const LineReader &lines = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(-1))
        throw db::DbError(QStringLiteral("The program %1 was not found (%2). PostgreSQL's client programs "
                                         "(postgresql-client) must be installed on this workstation.")
                              .arg(program, p.errorString()));
    ClientRun r;
    bool stopped = false;
    const auto take = [&](bool last) {
        r.out += p.readAllStandardOutput();
        if (!lines)
            return;
        qsizetype start = 0;
        for (qsizetype nl; !stopped && (nl = r.out.indexOf('\n', start)) >= 0; start = nl + 1)
            stopped = !lines(r.out.mid(start, nl - start));
        if (!stopped && last && start < r.out.size())
            stopped = !lines(r.out.mid(start));
        r.out.remove(0, stopped || last ? r.out.size() : start);
        if (stopped)
            p.kill();
    };
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(200))
            break;
        take(false);
        if (watch)
            watch();
    }
    take(true);
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.finished = !stopped && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.finished && r.err.isEmpty())
        r.err = QStringLiteral("%1 ended without finishing its work (%2).").arg(program, p.errorString());
    return r;
}

// A list of a dump's entries for pg_restore --use-list, in a temporary file.
class EntryList {
public:
    explicit EntryList(const QStringList &entries)
        : m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("pharma-restore-XXXXXX.list")))
    {
        if (!m_file.open())
            throw db::DbError(
                QStringLiteral("Could not write in '%1'").arg(QDir::toNativeSeparators(QDir::tempPath())));
        m_file.write((entries.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        m_file.close();
    }
    QString option() const { return QStringLiteral("--use-list=") + m_file.fileName(); }

private:
    QTemporaryFile m_file;
};

// A statement of the restore's own, run on d as it stands (never turned
// into the server's form of the program's SQL, as db::exec turns it: the
// statements here are PostgreSQL's already), its rows read whole.
QSqlQuery query(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw db::DbError(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        throw db::DbError(q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw db::DbError(q.lastError());
    return q;
}

QVariant value(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = query(d, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// One entry of a dump's table of contents, as "pg_restore --list" prints it:
// "<id>; <catalog> <oid> <TYPE> <schema> <name> <owner>".
struct TocEntry {
    QString line;
    QString type;   // TABLE, TABLE DATA, FK CONSTRAINT, ...
    QString schema; // "-" for what lives in no schema
    QString name;   // as printed (a constraint: "table constraint"; a function with its arguments)
};

// The kinds of entry pg_dump writes whose names hold a blank, longest first,
// so that a refusal names an entry's kind as pg_restore prints it.
const QStringList &tocTypes()
{
    static const QStringList types = [] {
        QStringList t = {
            QStringLiteral("PUBLICATION TABLES IN SCHEMA"), QStringLiteral("TEXT SEARCH CONFIGURATION"),
            QStringLiteral("MATERIALIZED VIEW DATA"),       QStringLiteral("TEXT SEARCH DICTIONARY"),
            QStringLiteral("FOREIGN DATA WRAPPER"),         QStringLiteral("PROCEDURAL LANGUAGE"),
            QStringLiteral("DATABASE PROPERTIES"),          QStringLiteral("TEXT SEARCH PARSER"),
            QStringLiteral("TEXT SEARCH TEMPLATE"),         QStringLiteral("SEQUENCE OWNED BY"),
            QStringLiteral("MATERIALIZED VIEW"),            QStringLiteral("PUBLICATION TABLE"),
            QStringLiteral("CHECK CONSTRAINT"),             QStringLiteral("DOMAIN CONSTRAINT"),
            QStringLiteral("OPERATOR FAMILY"),              QStringLiteral("STATISTICS DATA"),
            QStringLiteral("OPERATOR CLASS"),               QStringLiteral("ACCESS METHOD"),
            QStringLiteral("BLOB METADATA"),                QStringLiteral("EVENT TRIGGER"),
            QStringLiteral("FK CONSTRAINT"),                QStringLiteral("FOREIGN TABLE"),
            QStringLiteral("FOREIGN SERVER"),               QStringLiteral("INDEX ATTACH"),
            QStringLiteral("LARGE OBJECT"),                 QStringLiteral("ROW SECURITY"),
            QStringLiteral("SEQUENCE SET"),                 QStringLiteral("TABLE ATTACH"),
            QStringLiteral("USER MAPPING"),                 QStringLiteral("DEFAULT ACL"),
            QStringLiteral("SHELL TYPE"),                   QStringLiteral("TABLE DATA"),
        };
        std::stable_sort(t.begin(), t.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return t;
    }();
    return types;
}

std::optional<TocEntry> parseTocLine(const QString &line)
{
    static const QRegularExpression head(QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    TocEntry e;
    e.line = line;
    QString rest = line.mid(m.capturedEnd());
    for (const QString &t : tocTypes())
        if (rest.startsWith(t + QLatin1Char(' '))) {
            e.type = t;
            break;
        }
    if (e.type.isEmpty())
        e.type = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.mid(e.type.size() + 1);
    e.schema = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.mid(e.schema.size() + 1);
    // The owner is the last word; an object without one ends in a blank.
    e.name = rest.endsWith(QLatin1Char(' ')) ? rest.trimmed() : rest.left(rest.lastIndexOf(QLatin1Char(' ')));
    return e;
}


// ---------------------------------------------------------------------------
// What a dump holds
// ---------------------------------------------------------------------------

QSet<QString> loweredNames(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        out.insert(n.toLower());
    return out;
}

// The system's own objects on a server, by the names the server gives them.
struct OwnNames {
    QSet<QString> tables = loweredNames(db::tableNames() + QStringList{db::versionTableName()});
    QSet<QString> retired = loweredNames(db::retiredTableNames());
    QSet<QString> views = loweredNames(db::viewNames());
    QSet<QString> indexes = [] {
        QSet<QString> names = loweredNames(db::indexNames());
        static const QRegularExpression index(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) "));
        for (const auto &[table, sql] : db::serverRetiredStatements())
            if (const QRegularExpressionMatch m = index.match(sql); m.hasMatch())
                names.insert(m.captured(1).toLower());
        return names;
    }();
    QSet<QString> functions = loweredNames(db::supportFunctionNames());

    bool isTable(const QString &name) const { return tables.contains(name) || retired.contains(name); }
};

// What a dump of a database of ours holds: its tables' rows, and the
// system's own definitions, which a restore never takes from it.
struct DumpContents {
    QString reason;           // empty when the dump holds nothing but these
    QString schema;           // the schema that holds its tables
    QList<TocEntry> rows;     // each table's rows, in the dump's order
    QSet<QString> retired;    // the retired tables it holds
};

// Empty when the entry of the dump's table of contents is one of the
// system's own definitions or a table's rows; otherwise how a refusal
// names it: its kind as pg_restore prints it, and its name.
QString foreignEntry(const TocEntry &e, const QString &schema, const OwnNames &own)
{
    const QString &n = e.name;
    const QString table = n.section(QLatin1Char(' '), 0, 0);
    const QString rest = n.section(QLatin1Char(' '), 1);
    bool ours = false;
    if (e.schema == QLatin1String("-")) {
        // A whole database's dump, as earlier programs made it, holds the
        // extension of the system's text type.
        ours = (e.type == QLatin1String("EXTENSION") && n == QLatin1String("citext"))
               || (e.type == QLatin1String("COMMENT") && n == QLatin1String("EXTENSION citext"));
    } else if (e.schema == schema) {
        if (e.type == QLatin1String("TABLE") || e.type == QLatin1String("TABLE DATA"))
            ours = own.isTable(n);
        else if (e.type == QLatin1String("VIEW"))
            ours = own.views.contains(n);
        else if (e.type == QLatin1String("INDEX"))
            ours = own.indexes.contains(n);
        else if (e.type == QLatin1String("FUNCTION"))
            ours = own.functions.contains(n.section(QLatin1Char('('), 0, 0));
        else if (e.type == QLatin1String("OPERATOR"))
            ours = n == QLatin1String("||");
        else if (e.type == QLatin1String("SEQUENCE") || e.type == QLatin1String("SEQUENCE SET")
                 || e.type == QLatin1String("SEQUENCE OWNED BY"))
            ours = n.endsWith(QLatin1String("_id_seq")) && own.isTable(n.chopped(int(qstrlen("_id_seq"))));
        else if (e.type == QLatin1String("DEFAULT"))
            ours = own.isTable(table) && rest == QLatin1String("id");
        else if (e.type == QLatin1String("CONSTRAINT"))
            ours = own.isTable(table) && rest == table + QLatin1String("_pkey");
    }
    if (ours)
        return {};
    const bool elsewhere = e.schema != QLatin1String("-") && e.schema != schema;
    return e.type + QLatin1Char(' ') + (elsewhere ? e.schema + QLatin1Char('.') : QString()) + n;
}

// Reads a dump's table of contents: every entry is one of the system's own
// definitions or a table's rows, all in one schema, and every table of the
// schema is there with its rows.
DumpContents readContents(const QString &file)
{
    DumpContents c;
    const ClientRun toc = runClient(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    if (!toc.finished) {
        c.reason = QStringLiteral("pg_restore cannot read it: %1").arg(toc.err);
        return c;
    }
    std::vector<TocEntry> entries;
    for (const QString &line : QString::fromUtf8(toc.out).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const std::optional<TocEntry> e = parseTocLine(line);
        if (!e) {
            c.reason = QStringLiteral("its table of contents cannot be read");
            return c;
        }
        entries.push_back(*e);
    }
    for (const TocEntry &e : entries)
        if (e.type == QLatin1String("TABLE") && e.name == QLatin1String("tbluseraccess"))
            c.schema = e.schema;
    if (c.schema.isEmpty()) {
        c.reason = QStringLiteral("the database has no table tblUserAccess");
        return c;
    }
    const OwnNames own;
    QStringList foreign;
    QSet<QString> tables, withRows;
    for (const TocEntry &e : entries) {
        if (const QString f = foreignEntry(e, c.schema, own); !f.isEmpty()) {
            foreign << f;
            continue;
        }
        if (e.type == QLatin1String("TABLE")) {
            tables.insert(e.name);
            if (own.retired.contains(e.name))
                c.retired.insert(e.name);
        } else if (e.type == QLatin1String("TABLE DATA")) {
            if (withRows.contains(e.name)) {
                c.reason = QStringLiteral("it holds the rows of table %1 twice").arg(e.name);
                return c;
            }
            withRows.insert(e.name);
            c.rows << e;
        }
    }
    foreign.removeDuplicates();
    // A table's rows and a sequence's value go with the table and the
    // sequence, when these are named.
    foreign.removeIf([&foreign](const QString &f) {
        for (const char *part : {"TABLE DATA ", "SEQUENCE SET "})
            if (f.startsWith(QLatin1String(part))) {
                const QString kind = QString::fromLatin1(part).section(QLatin1Char(' '), 0, 0);
                return foreign.contains(kind + QLatin1Char(' ') + f.mid(int(qstrlen(part))));
            }
        return false;
    });
    if (!foreign.isEmpty()) {
        c.reason = QStringLiteral("it holds what is not the system's: %1").arg(util::firstFew(foreign));
        return c;
    }
    QStringList missing;
    for (const QString &t : db::tableNames() + QStringList{db::versionTableName()})
        if (!tables.contains(t.toLower()) || !withRows.contains(t.toLower()))
            missing << t;
    for (const QString &t : std::as_const(withRows))
        if (!tables.contains(t))
            missing << t;
    if (!missing.isEmpty())
        c.reason = QStringLiteral("the database has no table %1").arg(util::firstFew(missing));
    return c;
}

// ---------------------------------------------------------------------------
// A table's rows
// ---------------------------------------------------------------------------

// How a table's rows are taken: the line that must begin them in the dump
// (the COPY line pg_dump writes for the table: its name, every column in
// order), and the program's own statement that loads them.
struct RowsCopy {
    QByteArray dumpLine;
    QString statement;
};

// The COPY lines of the tables that the system's statements made in
// namespaceSql (an SQL expression of the schema's oid), the dump's in
// dumpSchema. Read on d.
QHash<QString, RowsCopy> copyLines(const QSqlDatabase &d, const QString &namespaceSql, const QString &dumpSchema)
{
    QSqlQuery q = query(
        d,
        QStringLiteral("SELECT c.relname, format('COPY %s.%s (%s) FROM stdin;', quote_ident(?), quote_ident(c.relname), "
                       "string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)), "
                       "format('COPY %I.%I (%s) FROM STDIN', n.nspname, c.relname, "
                       "string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)) "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "WHERE c.relnamespace = %1 AND c.relkind = 'r' GROUP BY n.nspname, c.relname")
            .arg(namespaceSql),
        {dumpSchema});
    QHash<QString, RowsCopy> out;
    while (q.next())
        out.insert(q.value(0).toString(), {q.value(1).toString().toUtf8(), q.value(2).toString()});
    return out;
}

// Reads one table's rows as pg_restore prints its entry: pg_restore's own
// lines (comments, the session's settings), then exactly the table's COPY
// line, then the rows up to the line "\." and nothing after them but
// comments. The rows go to sink as they are, line by line, each with its
// line end; nothing else of the dump is kept.
class RowsReader {
public:
    using Sink = std::function<void(const QByteArray &)>;
    RowsReader(const QString &table, const QByteArray &copyLine, Sink sink)
        : m_table(table), m_copyLine(copyLine), m_sink(std::move(sink))
    {
    }

    bool line(const QByteArray &l)
    {
        switch (m_state) {
        case State::Head:
            if (l == m_copyLine) {
                m_state = State::Rows;
            } else if (l.startsWith("SET client_encoding = ")) {
                static const QRegularExpression set(QStringLiteral("^SET client_encoding = '([^']*)';$"));
                const QRegularExpressionMatch m = set.match(QString::fromUtf8(l));
                const QString encoding = m.hasMatch() ? m.captured(1) : QString::fromUtf8(l.mid(22));
                if (encoding != QLatin1String("UTF8"))
                    m_reason = QStringLiteral("it is written in the encoding %1, not in UTF8").arg(encoding);
            } else if (!ownLine(l) && !l.startsWith("SET ")
                       && l != "SELECT pg_catalog.set_config('search_path', '', false);") {
                m_reason = QStringLiteral("the rows of table %1 do not begin with the COPY line that pg_dump writes "
                                          "for it (its name and every column in order)")
                               .arg(m_table);
            }
            break;
        case State::Rows:
            if (l == "\\.") {
                m_state = State::Tail;
            } else if (l.startsWith("\\.")) {
                m_reason = QStringLiteral("the rows of table %1 hold an end of the rows that is not a line of "
                                          "its own")
                               .arg(m_table);
            } else {
                m_sink(l + '\n');
            }
            break;
        case State::Tail:
            if (!ownLine(l))
                m_reason = QStringLiteral("the rows of table %1 are followed by what is not a row").arg(m_table);
            break;
        }
        return m_reason.isEmpty();
    }

    // True once a line was not as above (the rest need not be read).
    bool stopped() const { return !m_reason.isEmpty(); }
    // Empty once every line was read and they were as above; otherwise why not.
    QString finish() const
    {
        if (!m_reason.isEmpty() || m_state == State::Tail)
            return m_reason;
        return m_state == State::Head
                   ? QStringLiteral("the rows of table %1 cannot be read").arg(m_table)
                   : QStringLiteral("the rows of table %1 end without their last line (\\.)").arg(m_table);
    }

private:
    // pg_restore's own lines around an entry: blank, comments, and its
    // guard of a script against another inside it.
    static bool ownLine(const QByteArray &l)
    {
        return l.isEmpty() || l.startsWith("--") || l.startsWith("\\restrict ") || l.startsWith("\\unrestrict ");
    }

    enum class State { Head, Rows, Tail };
    QString m_table;
    QByteArray m_copyLine;
    Sink m_sink;
    State m_state = State::Head;
    QString m_reason;
};

// Reads the rows of the dump's entry through reader: pg_restore prints the
// entry's data and nothing else, and never connects to a database. Empty
// when they were read whole; otherwise why not.
QString readRows(const QString &file, const TocEntry &entry, RowsReader &reader)
{
    const EntryList list({entry.line});
    const ClientRun r = runClient(QStringLiteral("pg_restore"),
                                  {QStringLiteral("--data-only"), list.option(), QStringLiteral("--file=-"), file}, {},
                                  {}, [&reader](const QByteArray &line) { return reader.line(line); });
    if (!reader.stopped() && !r.finished)
        return QStringLiteral("pg_restore cannot read it: %1").arg(r.err);
    return reader.finish();
}

// ---------------------------------------------------------------------------
// The check of a dump, before anything changes
// ---------------------------------------------------------------------------

// A connection of its own to the server's database, on which the system's
// tables are made in the session's temporary schema (pg_temp), read, and
// undone: nothing of them ever reaches the database's own schema or another
// session.
class Scratch {
public:
    explicit Scratch(const QString &setting)
    {
        m_db = db::openConnection(m_name, setting);
        try {
            m_schema = value(m_db, QStringLiteral("SELECT current_schema()")).toString();
            // The session's own scratch tables would stand in the way of the
            // file's "temp" and temp1. What is made goes in pg_temp, and the
            // text type is the database's own (citext, wherever its
            // extension lives).
            for (const char *sql : {"DISCARD TEMP",
                                    "SELECT set_config('search_path', concat_ws(', ', 'pg_temp', (SELECT "
                                    "quote_ident(n.nspname) FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                                    "e.extnamespace WHERE e.extname = 'citext')), false)"})
                run(QString::fromLatin1(sql));
        } catch (...) {
            close();
            throw;
        }
    }
    ~Scratch() { close(); }

    // The schema that holds the system's tables in the database.
    QString schema() const { return m_schema; }

    // The COPY lines of the tables that statements make, as a dump of
    // dumpSchema writes them.
    QHash<QString, RowsCopy> copyLinesOf(const QStringList &statements, const QString &dumpSchema)
    {
        run(QStringLiteral("BEGIN"));
        try {
            for (const QString &sql : statements)
                run(sql);
            QHash<QString, RowsCopy> lines = copyLines(m_db, QStringLiteral("pg_my_temp_schema()"), dumpSchema);
            run(QStringLiteral("ROLLBACK"));
            return lines;
        } catch (...) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }

private:
    void close()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    void run(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            throw db::DbError(q.lastError());
    }

    const QString m_name = QStringLiteral("masters-restore-scratch");
    QSqlDatabase m_db;
    QString m_schema;
};

bool isCreate(const QString &sql, const char *what)
{
    return sql.startsWith(QLatin1String("CREATE ") + QLatin1String(what) + QLatin1Char(' '))
           || (qstrcmp(what, "INDEX") == 0 && sql.startsWith(QLatin1String("CREATE UNIQUE INDEX ")));
}

// The statements that make the system's definitions of the dump's version
// (tables of the schema, and the retired tables the dump holds) in three
// parts: what comes before the rows (the support functions, the tables),
// and the indexes and views made once the rows are in.
struct Definitions {
    QStringList before, indexes, views;
};

Definitions definitionsFor(const QSet<QString> &retired)
{
    Definitions d;
    for (const QString &sql : db::serverSchemaStatements()) {
        if (isCreate(sql, "INDEX"))
            d.indexes << sql;
        else if (isCreate(sql, "VIEW"))
            d.views << sql;
        else
            d.before << sql;
    }
    for (const auto &[table, sql] : db::serverRetiredStatements())
        if (retired.contains(table))
            (isCreate(sql, "INDEX") ? d.indexes : d.before) << sql;
    return d;
}

// The CREATE TABLE statements among them.
QStringList tablesOf(const Definitions &d)
{
    QStringList out;
    for (const QString &sql : d.before)
        if (isCreate(sql, "TABLE"))
            out << sql;
    return out;
}

// The version that a version table's rows hold, read as COPY's text: -1
// unless they are one row of one whole number.
int versionOfRows(const QByteArray &rows)
{
    const QList<QByteArray> lines = rows.split('\n');
    if (lines.size() != 2 || !lines.at(1).isEmpty())
        return -1;
    bool ok = false;
    const int v = lines.at(0).toInt(&ok);
    return ok && lines.at(0) == QByteArray::number(v) ? v : -1;
}

// The one version a server's database of ours can hold: every database on
// a server was made at this version (a database of the version before
// text sorted as on the file holds it too).
bool knownVersion(int version) { return version == db::kSchemaVersion; }

struct DumpCheck {
    QString reason;      // empty when the dump is one of ours
    bool newer = false;  // made by a newer program
    DumpContents contents;
    qint64 rowBytes = 0; // the size of every table's rows, as COPY's text
};

// Reads a dump through without restoring any of it: its table of
// contents holds nothing but the system's own definitions and rows, each
// table's rows are given exactly as pg_dump writes them, in UTF8, and its
// version row is one this program restores. progress is told the share of
// the tables read.
DumpCheck checkDump(Scratch &scratch, const QString &file, const std::function<void(double)> &progress = {})
{
    DumpCheck c;
    c.contents = readContents(file);
    if (!c.contents.reason.isEmpty()) {
        c.reason = c.contents.reason;
        return c;
    }
    const QHash<QString, RowsCopy> lines =
        scratch.copyLinesOf(tablesOf(definitionsFor(c.contents.retired)), c.contents.schema);
    // The version first: a newer program's dump is said to be one.
    QList<TocEntry> order = c.contents.rows;
    std::stable_partition(order.begin(), order.end(),
                          [](const TocEntry &e) { return e.name == db::versionTableName(); });
    for (qsizetype i = 0; i < order.size(); ++i) {
        const TocEntry &e = order.at(i);
        const bool version = e.name == db::versionTableName();
        QByteArray versionRows;
        RowsReader reader(e.name, lines.value(e.name).dumpLine, [&](const QByteArray &row) {
            c.rowBytes += row.size();
            if (version && versionRows.size() < 64)
                versionRows += row;
        });
        c.reason = readRows(file, e, reader);
        if (c.reason.isEmpty() && version) {
            const int v = versionOfRows(versionRows);
            if (v > db::kSchemaVersion)
                c.newer = true;
            else if (!knownVersion(v))
                c.reason = QStringLiteral("its version row does not hold a version of the program's on a server");
        }
        if (!c.reason.isEmpty() || c.newer)
            return c;
        if (progress)
            progress(double(i + 1) / double(order.size()));
    }
    return c;
}

// ---------------------------------------------------------------------------
// The restore
// ---------------------------------------------------------------------------

QString inUseDescription()
{
    return QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela");
}

// A restore that stops because of the dump or the database, with what the
// user is told; the transaction is rolled back.
struct Refused {
    QString message;
};

void run(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = query(d, sql, binds);
    q.finish();
}

// The objects of someone else's (any schema) that stand on the system's
// tables or views and so stop them being dropped: views and rules over
// them, foreign keys to them, functions whose bodies read them, columns of
// their row types. Each as the server describes it.
QStringList dependentsInTheWay(const QSqlDatabase &d, const QStringList &ours)
{
    QSqlQuery q = query(d, QStringLiteral(R"(
WITH ours AS (
  SELECT c.oid, c.reltype FROM pg_class c
   WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p', 'm', 'f')
     AND c.relname = ANY (string_to_array(?, ','))
), owned AS (
  SELECT oid FROM ours
  UNION SELECT dep.objid FROM pg_depend dep JOIN ours o ON dep.refobjid = o.oid
   WHERE dep.classid = 'pg_class'::regclass AND dep.refclassid = 'pg_class'::regclass AND dep.deptype IN ('a', 'i')
)
SELECT DISTINCT CASE WHEN dep.classid = 'pg_rewrite'::regclass
            THEN (SELECT CASE WHEN r.rulename = '_RETURN' THEN 'view ' || r.ev_class::regclass::text
                              ELSE pg_describe_object(dep.classid, dep.objid, 0) END
                    FROM pg_rewrite r WHERE r.oid = dep.objid)
            ELSE pg_describe_object(dep.classid, dep.objid, 0) END
  FROM pg_depend dep
 WHERE dep.deptype = 'n'
   AND ((dep.refclassid = 'pg_class'::regclass AND dep.refobjid IN (SELECT oid FROM owned))
        OR (dep.refclassid = 'pg_type'::regclass AND dep.refobjid IN (SELECT reltype FROM ours)))
   AND NOT (dep.classid = 'pg_class'::regclass AND dep.objid IN (SELECT oid FROM owned))
   AND NOT (dep.classid = 'pg_rewrite'::regclass AND EXISTS (SELECT 1 FROM pg_rewrite r
             WHERE r.oid = dep.objid AND r.ev_class IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint k
             WHERE k.oid = dep.objid AND k.conrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_attrdef'::regclass AND EXISTS (SELECT 1 FROM pg_attrdef a
             WHERE a.oid = dep.objid AND a.adrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_trigger'::regclass AND EXISTS (SELECT 1 FROM pg_trigger t
             WHERE t.oid = dep.objid AND t.tgrelid IN (SELECT oid FROM ours)))
   AND NOT (dep.classid = 'pg_policy'::regclass AND EXISTS (SELECT 1 FROM pg_policy p
             WHERE p.oid = dep.objid AND p.polrelid IN (SELECT oid FROM ours)))
 ORDER BY 1)"),
                        {ours.join(QLatin1Char(','))});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// What the administrator made or set on the system's tables and views
// themselves, which dropping them would take away without a word: a column
// of theirs, a definition of the system's changed (a column, key or
// index), an index, constraint, trigger, rule, policy or statistics object
// of theirs, row-level security switched on, a table's replica identity,
// owner, tablespace, storage options or logging, a column's statistics
// target or options (n_distinct: the server may keep notes of its own
// among a column's options), a numbering's options, a clustering, an
// inheritance, a publication of the tables, and comments and security
// labels on them.
// The rights given on the tables are not among them: a restore leaves them
// to be given again. Each as the server describes it.
//
// The system's own definitions are told apart by comparing with what the
// program makes: its tables and indexes are made, for the comparison only,
// in the session's temporary schema, and undone.
QStringList madeByTheAdministrator(const QSqlDatabase &d, const QStringList &ours, const OwnNames &own)
{
    const QString searchPath = value(d, QStringLiteral("SELECT current_setting('search_path')")).toString();
    run(d, QStringLiteral("SAVEPOINT own_definitions"));
    run(d, QStringLiteral("SELECT set_config('search_path', concat_ws(', ', 'pg_temp', quote_ident(current_schema()), "
                          "(SELECT quote_ident(n.nspname) FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                          "e.extnamespace WHERE e.extname = 'citext')), true)"));
    const Definitions made = definitionsFor(own.retired);
    for (const QStringList &statements : {tablesOf(made), made.indexes})
        for (const QString &sql : statements)
            run(d, sql);
    // Read with the temporary schema searched last, so that the database's
    // own objects are named as elsewhere (without their schema).
    run(d, QStringLiteral("SELECT set_config('search_path', ? || ', pg_temp', true)"), {searchPath});
    QSqlQuery q = query(d, QStringLiteral(R"(
WITH ours AS (
  SELECT c.oid, c.relkind, c.reltoastrelid, m.oid AS made FROM pg_class c
    LEFT JOIN pg_class m ON m.relnamespace = pg_my_temp_schema() AND m.relname = c.relname AND m.relkind = 'r'
   WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p', 'm', 'f')
     AND c.relname = ANY (string_to_array(?, ','))
), columns AS (
  SELECT a.attrelid, a.attnum, b.attnum AS own,
         a.attstattarget, b.attstattarget AS own_stattarget,
         array(SELECT x FROM unnest(a.attoptions) x WHERE x ~ '^n_distinct(_inherited)?=' ORDER BY x) AS options,
         array(SELECT x FROM unnest(b.attoptions) x WHERE x ~ '^n_distinct(_inherited)?=' ORDER BY x) AS own_options,
         (a.atttypid, a.atttypmod, a.attnotnull, a.attcollation, a.attidentity, a.attgenerated, a.attstorage,
          a.attcompression, pg_get_expr(ad.adbin, ad.adrelid))
         IS DISTINCT FROM
         (b.atttypid, b.atttypmod, b.attnotnull, b.attcollation, b.attidentity, b.attgenerated, b.attstorage,
          b.attcompression, pg_get_expr(bd.adbin, bd.adrelid)) AS changed
    FROM ours o JOIN pg_attribute a ON a.attrelid = o.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN pg_attribute b ON b.attrelid = o.made AND b.attname = a.attname AND b.attnum > 0 AND NOT b.attisdropped
    LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum
    LEFT JOIN pg_attrdef bd ON bd.adrelid = b.attrelid AND bd.adnum = b.attnum
   WHERE o.made IS NOT NULL
), indexes AS (
  SELECT i.indexrelid, i.indrelid, i.indisclustered, y.indexrelid AS own,
         regexp_replace(regexp_replace(pg_get_indexdef(i.indexrelid), ' ON \S+ USING ', ' ON USING '),
                        ' WITH \([^)]*\)', '')
           IS DISTINCT FROM regexp_replace(regexp_replace(pg_get_indexdef(y.indexrelid), ' ON \S+ USING ', ' ON USING '),
                                           ' WITH \([^)]*\)', '') AS changed,
         EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid) AS keyed
    FROM ours o JOIN pg_index i ON i.indrelid = o.oid JOIN pg_class ic ON ic.oid = i.indexrelid
    LEFT JOIN (pg_index y JOIN pg_class yc ON yc.oid = y.indexrelid) ON y.indrelid = o.made AND yc.relname = ic.relname
), constraints AS (
  SELECT k.oid, y.oid AS own, pg_get_constraintdef(k.oid) IS DISTINCT FROM pg_get_constraintdef(y.oid) AS changed
    FROM ours o JOIN pg_constraint k ON k.conrelid = o.oid
    LEFT JOIN pg_constraint y ON y.conrelid = o.made AND y.conname = k.conname
), sequences AS (
  SELECT s.oid, (q.seqtypid, q.seqstart, q.seqincrement, q.seqmax, q.seqmin, q.seqcache, q.seqcycle)
                IS DISTINCT FROM (mq.seqtypid, mq.seqstart, mq.seqincrement, mq.seqmax, mq.seqmin, mq.seqcache,
                                  mq.seqcycle) AS changed
    FROM ours o JOIN pg_depend dep ON dep.refobjid = o.oid AND dep.refclassid = 'pg_class'::regclass
     AND dep.classid = 'pg_class'::regclass AND dep.deptype IN ('a', 'i')
    JOIN pg_class s ON s.oid = dep.objid AND s.relkind = 'S' JOIN pg_sequence q ON q.seqrelid = s.oid
    JOIN pg_class ms ON ms.relnamespace = pg_my_temp_schema() AND ms.relname = s.relname AND ms.relkind = 'S'
    JOIN pg_sequence mq ON mq.seqrelid = ms.oid
), own_objects AS (
  SELECT 'pg_class'::regclass AS classid, oid AS objid FROM ours
  UNION ALL SELECT 'pg_class'::regclass, indexrelid FROM indexes WHERE own IS NOT NULL
  UNION ALL SELECT 'pg_class'::regclass, oid FROM sequences
  UNION ALL SELECT 'pg_constraint'::regclass, oid FROM constraints WHERE own IS NOT NULL
), named AS (
  SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_class'::regclass, attrelid, attnum) FROM columns WHERE own IS NULL OR changed
  UNION ALL SELECT 'statistics target ' || attstattarget || ' of ' || pg_describe_object('pg_class'::regclass, attrelid, attnum)
    FROM columns WHERE own IS NOT NULL AND attstattarget IS DISTINCT FROM own_stattarget
  UNION ALL SELECT 'options (' || array_to_string(options, ', ') || ') of '
         || pg_describe_object('pg_class'::regclass, attrelid, attnum)
    FROM columns WHERE own IS NOT NULL AND options IS DISTINCT FROM own_options
  UNION ALL SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_class'::regclass, indexrelid, 0) FROM indexes WHERE NOT keyed AND (own IS NULL OR changed)
  UNION ALL SELECT 'clustering of ' || pg_describe_object('pg_class'::regclass, indrelid, 0) || ' on '
         || pg_describe_object('pg_class'::regclass, indexrelid, 0) FROM indexes WHERE indisclustered
  UNION ALL SELECT CASE WHEN own IS NULL THEN '' ELSE 'changed definition of ' END
         || pg_describe_object('pg_constraint'::regclass, oid, 0) FROM constraints WHERE own IS NULL OR changed
  UNION ALL SELECT 'changed definition of ' || pg_describe_object('pg_class'::regclass, oid, 0) FROM sequences WHERE changed
  UNION ALL SELECT pg_describe_object('pg_trigger'::regclass, t.oid, 0)
    FROM pg_trigger t JOIN ours o ON t.tgrelid = o.oid WHERE NOT t.tgisinternal
  UNION ALL SELECT pg_describe_object('pg_rewrite'::regclass, r.oid, 0)
    FROM pg_rewrite r JOIN ours o ON r.ev_class = o.oid WHERE r.rulename <> '_RETURN'
  UNION ALL SELECT pg_describe_object('pg_policy'::regclass, p.oid, 0) FROM pg_policy p JOIN ours o ON p.polrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_statistic_ext'::regclass, s.oid, 0)
    FROM pg_statistic_ext s JOIN ours o ON s.stxrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_publication_rel'::regclass, p.oid, 0)
    FROM pg_publication_rel p JOIN ours o ON p.prrelid = o.oid
  UNION ALL SELECT pg_describe_object('pg_publication'::regclass, oid, 0) || ' of all tables'
    FROM pg_publication WHERE puballtables
  UNION ALL SELECT pg_describe_object('pg_publication_namespace'::regclass, oid, 0)
    FROM pg_publication_namespace WHERE pnnspid = current_schema()::regnamespace
  UNION ALL SELECT 'inheritance of ' || pg_describe_object('pg_class'::regclass, h.inhrelid, 0) || ' from '
         || pg_describe_object('pg_class'::regclass, h.inhparent, 0) FROM pg_inherits h JOIN ours o ON h.inhrelid = o.oid
  UNION ALL SELECT 'comment on ' || pg_describe_object(x.classoid, x.objoid, x.objsubid)
    FROM pg_description x JOIN own_objects w ON x.classoid = w.classid AND x.objoid = w.objid
  UNION ALL SELECT 'security label on ' || pg_describe_object(x.classoid, x.objoid, x.objsubid)
    FROM pg_seclabel x JOIN own_objects w ON x.classoid = w.classid AND x.objoid = w.objid
  UNION ALL SELECT 'options (' || array_to_string(c.reloptions, ', ') || ') of ' || pg_describe_object(w.classid, w.objid, 0)
    FROM own_objects w JOIN pg_class c ON w.classid = 'pg_class'::regclass AND c.oid = w.objid WHERE c.reloptions IS NOT NULL
  UNION ALL SELECT 'options (' || (SELECT string_agg('toast.' || x, ', ') FROM unnest(t.reloptions) x) || ') of '
         || pg_describe_object('pg_class'::regclass, o.oid, 0)
    FROM ours o JOIN pg_class t ON t.oid = o.reltoastrelid WHERE t.reloptions IS NOT NULL
  UNION ALL SELECT 'tablespace ' || quote_ident(s.spcname) || ' of ' || pg_describe_object(w.classid, w.objid, 0)
    FROM own_objects w JOIN pg_class c ON w.classid = 'pg_class'::regclass AND c.oid = w.objid
    JOIN pg_tablespace s ON s.oid = c.reltablespace
  UNION ALL SELECT 'unlogged ' || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relpersistence = 'u'
  UNION ALL SELECT 'owner ' || quote_ident(pg_get_userbyid(c.relowner)) || ' of '
         || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE pg_get_userbyid(c.relowner) <> current_user
  UNION ALL SELECT CASE WHEN c.relforcerowsecurity THEN 'forced row level security of '
                        ELSE 'row level security of ' END || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relrowsecurity OR c.relforcerowsecurity
  UNION ALL SELECT 'replica identity '
         || CASE c.relreplident WHEN 'f' THEN 'full' WHEN 'n' THEN 'nothing'
                 ELSE coalesce((SELECT 'using ' || pg_describe_object('pg_class'::regclass, i.indexrelid, 0)
                                  FROM pg_index i WHERE i.indrelid = c.oid AND i.indisreplident), 'using an index') END
         || ' of ' || pg_describe_object('pg_class'::regclass, c.oid, 0)
    FROM ours o JOIN pg_class c ON c.oid = o.oid WHERE c.relkind = 'r' AND c.relreplident <> 'd'
)
SELECT DISTINCT * FROM named ORDER BY 1)"),
                        {ours.join(QLatin1Char(','))});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    run(d, QStringLiteral("ROLLBACK TO SAVEPOINT own_definitions"));
    run(d, QStringLiteral("RELEASE SAVEPOINT own_definitions"));
    return out;
}

// Every table's numbering set past the largest id its rows hold (whatever
// the dump said of it); a table whose rows hold the largest id its
// numbering can give is refused, as no row could be saved in it after.
void numberPastTheRows(const QSqlDatabase &d)
{
    QSqlQuery q = query(
        d, QStringLiteral("SELECT c.relname, format('%I.%I', n.nspname, c.relname), quote_ident(a.attname), "
                       "dep.objid::bigint, s.seqmax "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "JOIN pg_depend dep ON dep.refobjid = c.oid AND dep.refobjsubid = a.attnum "
                       "AND dep.classid = 'pg_class'::regclass AND dep.refclassid = 'pg_class'::regclass "
                       "AND dep.deptype IN ('a', 'i') JOIN pg_sequence s ON s.seqrelid = dep.objid "
                       "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' ORDER BY 1"));
    struct Numbering {
        QString table, qualified, column;
        qint64 sequence, max;
    };
    std::vector<Numbering> all;
    while (q.next())
        all.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toLongLong()});
    for (const Numbering &n : all) {
        const QVariant largest =
            value(d, QStringLiteral("SELECT max(%1) FROM %2").arg(n.column, n.qualified));
        if (!largest.isNull() && largest.toLongLong() >= n.max)
            throw Refused{notOurs(QStringLiteral("the rows of table %1 hold the id %2, the largest its numbering "
                                                 "gives: no row could be saved in it after them")
                                      .arg(n.table)
                                      .arg(largest.toLongLong()))};
        const qint64 next = largest.isNull() ? 1 : std::max<qint64>(largest.toLongLong(), 0) + 1;
        run(d, QStringLiteral("SELECT setval(CAST(? AS bigint)::oid::regclass, CAST(? AS bigint), false)"),
            {n.sequence, next});
    }
}

// The system's tables and views (those of earlier versions among them)
// dropped, with what comes with them (their indexes, keys and numbering),
// and the definitions of the dump's version made; the indexes and views
// wait for the rows. Something of someone else's that stands on them, or
// that the administrator made or set on them, is named with what to do,
// before anything is dropped.
void replaceDefinitions(const QSqlDatabase &d, const Definitions &defs)
{
    const OwnNames own;
    QStringList ours;
    for (const QSet<QString> *names : {&own.tables, &own.retired, &own.views})
        ours += QStringList(names->cbegin(), names->cend());
    // A workstation that starts from now on is told that a restore runs,
    // rather than left waiting for its end (one starting now is waited for).
    run(d, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(db::kRestoreLockKey));
    QStringList in = dependentsInTheWay(d, ours);
    in += madeByTheAdministrator(d, ours, own);
    if (!in.isEmpty())
        throw Refused{QStringLiteral("The Backup could not be restored: %1 of the database, which the system did not "
                                     "make, stands on the system's tables, which a restore replaces. Please have the "
                                     "server's administrator save its definition and drop it, restore the Backup, "
                                     "and then make it again. The database has been left as it was.")
                          .arg(util::firstFew(in))};
    const QString schema =
        value(d, QStringLiteral("SELECT quote_ident(current_schema())")).toString() + QLatin1Char('.');
    for (const QString &view : db::viewNames())
        run(d, QStringLiteral("DROP VIEW IF EXISTS %1%2").arg(schema, view.toLower()));
    for (const QSet<QString> *names : {&own.tables, &own.retired})
        for (const QString &table : *names)
            run(d, QStringLiteral("DROP TABLE IF EXISTS %1%2")
                       .arg(schema, value(d, QStringLiteral("SELECT quote_ident(?)"), {table}).toString()));
    for (const QString &sql : defs.before)
        run(d, sql);
}

// The table's rows from the dump, through the program's own COPY.
void loadRows(const QSqlDatabase &d, const QString &file, const TocEntry &entry, const RowsCopy &copy,
              const std::function<void(qint64)> &loaded)
{
    db::CopyIn in(d, copy.statement);
    qint64 sinceTold = 0;
    RowsReader reader(entry.name, copy.dumpLine, [&](const QByteArray &row) {
        in.put(row);
        sinceTold += row.size();
        if (sinceTold >= (1 << 20)) {
            loaded(sinceTold);
            sinceTold = 0;
        }
    });
    if (const QString reason = readRows(file, entry, reader); !reason.isEmpty())
        throw Refused{notOurs(reason)};
    in.finish();
    loaded(sinceTold);
}

// The version the restored rows hold: one row, of a version the program
// restores.
void checkVersion(const QSqlDatabase &d)
{
    QSqlQuery q = query(d, QStringLiteral("SELECT count(*), max(version) FROM %1").arg(db::versionTableName()));
    q.next();
    const qint64 rows = q.value(0).toLongLong();
    const int version = q.value(1).toInt();
    if (rows == 1 && version > db::kSchemaVersion)
        throw Refused{madeByNewerProgram()};
    if (rows != 1 || !knownVersion(version))
        throw Refused{notOurs(QStringLiteral("its version row does not hold a version of the program's on a server"))};
}

// A number that the program never writes (NaN, Infinity, -Infinity) in a
// number column of the restored rows: the dump is refused, naming the table,
// the column and the row (counted in the order of the table's rows in the
// dump, the order COPY put them in). One reading of each table.
void checkNumbers(const QSqlDatabase &d)
{
    QSqlQuery columns = query(
        d, QStringLiteral("SELECT c.relname, format('%I.%I', n.nspname, c.relname), quote_ident(a.attname), "
                          "quote_literal(a.attname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                          "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' "
                          "AND a.atttypid IN ('real'::regtype, 'double precision'::regtype, 'numeric'::regtype) "
                          "ORDER BY 1, a.attnum"));
    struct Numbers {
        QString table, qualified;
        QStringList odd, column, number; // per column: the test, and its name and value where it holds
    };
    std::vector<Numbers> all;
    while (columns.next()) {
        if (all.empty() || all.back().table != columns.value(0).toString())
            all.push_back({columns.value(0).toString(), columns.value(1).toString(), {}, {}, {}});
        Numbers &t = all.back();
        const QString c = columns.value(2).toString();
        const QString odd = QStringLiteral("%1 IN ('NaN', 'Infinity', '-Infinity')").arg(c);
        t.odd << odd;
        t.column << QStringLiteral("WHEN %1 THEN %2").arg(odd, columns.value(3).toString());
        t.number << QStringLiteral("WHEN %1 THEN %2::text").arg(odd, c);
    }
    for (const Numbers &t : all) {
        QSqlQuery q = query(d, QStringLiteral("SELECT ctid::text, CASE %1 END, CASE %2 END FROM %3 WHERE %4 "
                                              "ORDER BY ctid LIMIT 1")
                                   .arg(t.column.join(QLatin1Char(' ')), t.number.join(QLatin1Char(' ')), t.qualified,
                                        t.odd.join(QStringLiteral(" OR "))));
        if (!q.next())
            continue;
        const qint64 row = value(d, QStringLiteral("SELECT count(*) FROM %1 WHERE ctid <= CAST(? AS tid)").arg(t.qualified),
                                 {q.value(0).toString()})
                               .toLongLong();
        throw Refused{notOurs(QStringLiteral("the rows of table %1 hold %2 in column %3, in row %4")
                                  .arg(t.table, q.value(2).toString(), q.value(1).toString())
                                  .arg(row))};
    }
}

// The system's tables and views, as pg_dump's --table takes them: by name,
// in the schema that holds them.
QStringList ownTables(const QString &schema)
{
    const QString quoted = db::quotedName(schema);
    QStringList args;
    for (const QString &name :
         db::tableNames() + db::retiredTableNames() + QStringList{db::versionTableName()} + db::viewNames())
        args << QStringLiteral("--table=%1.%2").arg(quoted, name.toLower());
    return args;
}

} // namespace

void backup(const QString &setting, const QString &partial)
{
    Scratch scratch(setting);
    // The dump holds the system's own tables and views (with their
    // indexes and rows) and nothing else: what the server's administrator
    // keeps in the same database besides (an extension, a schema of another
    // system, the rights given on the tables) stays out of it, so the dump
    // restores here and on a new database alike. It is written in UTF8
    // whatever the database's own encoding. pg_dump reads in one snapshot:
    // the copy is consistent while the workstations go on working.
    QStringList args = {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                        QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-privileges"),
                        QStringLiteral("--file=") + partial, QStringLiteral("--dbname=") + connectionString(setting)};
    args += ownTables(scratch.schema());
    const ClientRun r = runClient(QStringLiteral("pg_dump"), args);
    if (!r.finished || !QFileInfo(partial).isFile())
        throw db::DbError(r.err);
    // What comes with the tables (a trigger on one of them) would make the
    // restore refuse the dump: that is said now, not on the day the Backup
    // is needed.
    const DumpCheck c = checkDump(scratch, partial);
    if (!c.reason.isEmpty())
        throw db::DbError(QStringLiteral("A Backup of this database could not be restored: %1.").arg(c.reason));
}

QString validate(const QString &setting, const QString &file)
{
    if (!db::isServerSetting(setting))
        return QStringLiteral("a dump is checked on a database on a server");
    Scratch scratch(setting);
    const DumpCheck c = checkDump(scratch, file);
    if (c.newer)
        return QStringLiteral("it was made by a newer version of the program");
    return c.reason;
}

DatabaseCopy::RestoreResult restore(const QString &setting, const QString &source, const Progress &progress)
{
    if (!QFileInfo(source).isFile())
        return DatabaseCopy::RestoreResult::NoBackup;
    const auto tell = [&progress](DatabaseCopy::RestoreStep step, double share) {
        if (progress)
            progress(step, share);
    };
    // Nothing changes before the dump is read through and known to be one
    // of ours.
    DumpCheck c;
    {
        Scratch scratch(setting);
        c = checkDump(scratch, source, [&](double share) { tell(DatabaseCopy::RestoreStep::CheckingData, share); });
    }
    if (c.newer)
        throw db::DbError(madeByNewerProgram());
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));

    // One transaction on a connection of the restore's own, under the
    // write lock: a restore that stops at any point leaves the database as
    // it was. Another workstation in the middle of a save or a reading
    // holds tables that the restore replaces: a wait that lasts is cut
    // short rather than leaving this workstation hanging.
    db::closeMainConnection();
    const QString name = QStringLiteral("masters-restore");
    try {
        QSqlDatabase d = db::openConnection(name, setting);
        struct Closer {
            QSqlDatabase &d;
            ~Closer() { d.close(); }
        } closer{d};
        run(d, QStringLiteral("DISCARD TEMP"));
        db::Transaction tx(d);
        run(d, QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        const Definitions defs = definitionsFor(c.contents.retired);
        replaceDefinitions(d, defs);
        const QHash<QString, RowsCopy> lines =
            copyLines(d, QStringLiteral("current_schema()::regnamespace"), c.contents.schema);
        qint64 loaded = 0;
        for (const TocEntry &e : std::as_const(c.contents.rows))
            loadRows(d, source, e, lines.value(e.name), [&](qint64 bytes) {
                loaded += bytes;
                tell(DatabaseCopy::RestoreStep::PuttingInPlace,
                     0.9 * double(loaded) / double(std::max<qint64>(c.rowBytes, 1)));
            });
        checkVersion(d);
        checkNumbers(d);
        for (const QStringList *statements : {&defs.indexes, &defs.views})
            for (const QString &sql : *statements)
                run(d, sql);
        numberPastTheRows(d);
        tell(DatabaseCopy::RestoreStep::PuttingInPlace, 0.95);
        tx.commit();
    } catch (const Refused &r) {
        QSqlDatabase::removeDatabase(name);
        throw db::DbError(r.message);
    } catch (const db::DbError &e) {
        QSqlDatabase::removeDatabase(name);
        const bool inUse = e.isBusy() || e.nativeCode() == QLatin1String("55P03");
        throw db::DbError(inUse ? inUseDescription() + QStringLiteral(". The database has been left as it was.")
                                : QStringLiteral("The Backup could not be restored; the database has been left as "
                                                 "it was.\n\n%1")
                                      .arg(e.description()));
    }
    QSqlDatabase::removeDatabase(name);
    // Brought up to today's schema as it opens.
    db::openMainConnection(setting);
    return DatabaseCopy::RestoreResult::Restored;
}

} // namespace masters::servercopy
