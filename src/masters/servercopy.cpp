#include "masters/servercopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// How often a program's run tells its watcher while it works.
constexpr int kWatchMs = 100;

// The dump being read, opened once: every run of pg_restore reads it on its
// standard input (this same open file, from its start), so that each run
// reads the file that was opened, and how far pg_restore has read it is
// this file's offset.
class DumpFile {
public:
    explicit DumpFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st{};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            throw db::DbError(QStringLiteral("Could not read '%1'").arg(QDir::toNativeSeparators(path)));
        }
        m_size = qint64(st.st_size);
    }
    ~DumpFile() { ::close(m_fd); }
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;

    int fd() const { return m_fd; }
    // Back to the start, for the next run.
    void rewind() const { ::lseek(m_fd, 0, SEEK_SET); }
    // The share of the file read so far (0..1).
    double shareRead() const
    {
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        return m_size > 0 && at >= 0 ? qBound(0.0, double(at) / double(m_size), 1.0) : 0.0;
    }

private:
    int m_fd;
    qint64 m_size = 0;
};

// A list of a dump's entries for pg_restore --use-list, handed to it on a
// pipe (read as /dev/fd/N) rather than in a file: nothing is ever written
// in a folder, so nothing stays behind when the program is stopped.
class EntryList {
public:
    explicit EntryList(const QStringList &entries)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw db::DbError(QStringLiteral("pg_restore could not be given the list of the dump's entries (%1)")
                                  .arg(QString::fromLocal8Bit(strerror(errno))));
        m_read = ends[0];
        // The list (a line for each table) is far smaller than what a pipe
        // holds: it is written whole before pg_restore starts, and the pipe
        // closed behind it.
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        const QByteArray text = (entries.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        const ssize_t written = ::write(ends[1], text.constData(), size_t(text.size()));
        ::close(ends[1]);
        if (written != ssize_t(text.size())) {
            ::close(m_read);
            throw db::DbError(QStringLiteral("pg_restore could not be given the list of the dump's entries"));
        }
    }
    ~EntryList() { ::close(m_read); }
    EntryList(const EntryList &) = delete;
    EntryList &operator=(const EntryList &) = delete;

    int fd() const { return m_read; }
    QString option() const { return QStringLiteral("--use-list=/dev/fd/%1").arg(m_read); }

private:
    int m_read = -1;
};

// pg_restore, of the newest PostgreSQL installed (it reads the dumps of
// every version before its own). Where several versions can be installed
// side by side (Debian, Ubuntu), /usr/bin/pg_restore is a script that
// chooses among them each time it starts, in Perl (a quarter of a second
// on a busy machine, and a restore starts pg_restore three times): the
// program is taken from /usr/lib/postgresql/VERSION/bin when it is there.
QString pgRestore()
{
    static const QString program = [] {
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char('.'), 0, 0).toInt() > b.section(QLatin1Char('.'), 0, 0).toInt();
        });
        for (const QString &name : std::as_const(names))
            if (const QFileInfo f(versions.filePath(name + QStringLiteral("/bin/pg_restore"))); f.isExecutable())
                return f.filePath();
        return QStringLiteral("pg_restore");
    }();
    return program;
}

// Runs one of PostgreSQL's client programs to its end, reading its output
// as it comes (never waiting longer than kWatchMs without calling watch).
// Its output is kept, or handed to lines as it comes. pg_restore is given
// the dump on its standard input, and its list of entries. A program that
// cannot be started is an error that says which.
ClientRun runClient(const QString &program, const QStringList &args, const QString &appName = QString(),
                    const std::function<void()> &watch = {}, const LineReader &lines = {},
                    const DumpFile *dump = nullptr, const EntryList *list = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    const int dumpFd = dump ? dump->fd() : -1;
    const int listFd = list ? list->fd() : -1;
    if (dump)
        dump->rewind();
    // In the program, before it starts: the dump is its standard input, and
    // the list's pipe stays open for it (and for no other program).
    p.setChildProcessModifier([dumpFd, listFd] {
        if ((dumpFd >= 0 && ::dup2(dumpFd, STDIN_FILENO) < 0) || (listFd >= 0 && ::fcntl(listFd, F_SETFD, 0) < 0))
            ::_exit(127);
    });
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
    while (!stopped && p.state() != QProcess::NotRunning) {
        // Output is read as soon as it comes; a program that says nothing
        // for a while (or has closed its output) is waited for as long.
        if (!p.waitForReadyRead(kWatchMs) && p.state() != QProcess::NotRunning && p.bytesAvailable() == 0)
            p.waitForFinished(kWatchMs);
        take(false);
        if (watch)
            watch();
    }
    p.waitForFinished(-1);
    if (!stopped)
        take(true);
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.finished = !stopped && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.finished && r.err.isEmpty())
        r.err = QStringLiteral("%1 ended without finishing its work (%2).").arg(program, p.errorString());
    return r;
}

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
DumpContents readContents(const DumpFile &dump)
{
    DumpContents c;
    const ClientRun toc = runClient(pgRestore(), {QStringLiteral("--list")}, {}, {}, {}, &dump);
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
// A table's number columns (real, double precision, numeric): their places
// in its COPY line's list of columns, and their names.
struct NumberFields {
    QList<int> places;
    QStringList names;
};

struct RowsCopy {
    QByteArray dumpLine;
    QString statement;
    NumberFields numbers;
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
                       "string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)), "
                       "string_agg(CASE WHEN a.atttypid IN ('real'::regtype, 'double precision'::regtype, "
                       "'numeric'::regtype) THEN a.attname ELSE '' END, ',' ORDER BY a.attnum) "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "WHERE c.relnamespace = %1 AND c.relkind = 'r' GROUP BY n.nspname, c.relname")
            .arg(namespaceSql),
        {dumpSchema});
    QHash<QString, RowsCopy> out;
    while (q.next()) {
        RowsCopy copy{q.value(1).toString().toUtf8(), q.value(2).toString(), {}};
        // The system's column names hold no comma: one entry per column,
        // empty where it is no number.
        const QStringList columns = q.value(3).toString().split(QLatin1Char(','));
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (!columns.at(i).isEmpty()) {
                copy.numbers.places << int(i);
                copy.numbers.names << columns.at(i);
            }
        out.insert(q.value(0).toString(), copy);
    }
    return out;
}

// A number that the program never writes (NaN, or an infinity, however the
// server would read it) in one of the row's number fields: the column's
// name and the field as written; nullopt when there is none. pg_dump writes
// a number in plain digits: a number field that holds an escape is taken
// as one of these too (the server would read "\x4e\x61\x4e" as NaN).
std::optional<std::pair<QString, QString>> numberFault(const QByteArray &row, const NumberFields &numbers)
{
    if (numbers.places.isEmpty())
        return std::nullopt;
    // Every row of the dump passes here, twice: the fields are found in
    // place, and only the number fields looked at.
    const char *p = row.constData();
    const char *const end = p + row.size();
    int field = 0;
    qsizetype next = 0; // the next number field's place in numbers.places
    while (next < numbers.places.size()) {
        const char *tab = static_cast<const char *>(std::memchr(p, '\t', size_t(end - p)));
        const char *const fieldEnd = tab ? tab : end;
        if (field == numbers.places.at(next)) {
            const QByteArrayView text(p, fieldEnd - p);
            QByteArrayView word = text.trimmed();
            if (word.startsWith('+') || word.startsWith('-'))
                word = word.sliced(1);
            const auto is = [&word](const char *name) { return qstrnicmp(word.data(), word.size(), name) == 0; };
            if (text != "\\N" && (text.contains('\\') || is("nan") || is("infinity") || is("inf")))
                return std::make_pair(numbers.names.at(next), QString::fromUtf8(text));
            ++next;
        }
        if (!tab)
            break;
        p = tab + 1;
        ++field;
    }
    return std::nullopt;
}

// Why a row (a line of COPY's text form, without its line end) is not as
// pg_dump writes it, or nullptr. pg_dump escapes every backslash of a
// value and writes a carriage return as \r: in what it writes a backslash
// is always followed by one of the escapes COPY's text form defines, and
// "\." is only ever the end of the rows, on a line of its own. The server
// would take anything else its own way: it ends the rows at a "\." before a
// line end anywhere, and at a bare carriage return when the rows' first line
// ends in one, dropping every row after it without an error.
const char *rowFault(const QByteArray &row)
{
    const char *p = row.constData();
    const char *const end = p + row.size();
    if (std::memchr(p, '\r', size_t(row.size())))
        return "a carriage return that is not written as \\r";
    while ((p = static_cast<const char *>(std::memchr(p, '\\', size_t(end - p))))) {
        ++p;
        const char c = p < end ? *p : '\0';
        if (c == '.')
            return "an end of the rows that is not a line of its own";
        if (c == '\0' || !std::strchr("\\bfnrtvNx01234567", c))
            return "a backslash that is not one of COPY's escapes";
        ++p;
    }
    return nullptr;
}

// Reads the rows of the dump's tables as pg_restore prints their entries
// in one run, in the order of the entries it was given: pg_restore's own
// lines (comments, the session's settings), then exactly the table's COPY
// line, its rows, each as pg_dump writes it (rowFault, numberFault), up to
// the line "\.", then nothing but pg_restore's own lines before the next
// table's COPY line and after the last table's rows. The rows go to the
// handler as they are, line by line, each with its line end; nothing else
// of the dump is kept.
class RowsStream {
public:
    struct Table {
        QString name;
        QByteArray copyLine;
        NumberFields numbers;
    };
    struct Handler {
        std::function<void(int table)> begin;            // its COPY line was read
        std::function<void(const QByteArray &row)> row;  // one of its rows
        std::function<QString(int table)> end;           // its "\." was read: why to stop, or nothing
    };

    RowsStream(QList<Table> tables, Handler handler) : m_tables(std::move(tables)), m_handler(std::move(handler))
    {
        if (m_tables.isEmpty())
            m_state = State::Tail;
    }

    bool line(const QByteArray &l)
    {
        switch (m_state) {
        case State::Head:
            if (l == m_tables.at(m_table).copyLine) {
                begin();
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
                               .arg(tableName());
            }
            break;
        case State::Rows:
            if (l == "\\.") {
                m_state = State::Tail;
                if (m_handler.end)
                    m_reason = m_handler.end(m_table);
                ++m_table;
            } else if (const char *fault = rowFault(l)) {
                m_reason = QStringLiteral("the rows of table %1 hold %2 (row %3)")
                               .arg(tableName(), QString::fromLatin1(fault))
                               .arg(m_row + 1);
            } else if (const auto number = numberFault(l, m_tables.at(m_table).numbers)) {
                m_reason = QStringLiteral("the rows of table %1 hold %2 in column %3, in row %4")
                               .arg(tableName(), number->second, number->first)
                               .arg(m_row + 1);
            } else {
                ++m_row;
                if (m_handler.row)
                    m_handler.row(l + '\n');
            }
            break;
        case State::Tail:
            // Blank lines end a table's entry; pg_restore's comment over the
            // next table's entry begins it.
            if (m_table < m_tables.size() && l == m_tables.at(m_table).copyLine)
                begin();
            else if (!ownLine(l))
                m_reason = QStringLiteral("the rows of table %1 are followed by what is not a row")
                               .arg(m_tables.at(m_table - 1).name);
            else if (!l.isEmpty() && m_table < m_tables.size())
                m_state = State::Head;
            break;
        }
        return m_reason.isEmpty();
    }

    // True once a line was not as above (the rest need not be read).
    bool stopped() const { return !m_reason.isEmpty(); }
    // Empty once every table's rows were read and every line was as above;
    // otherwise why not.
    QString finish() const
    {
        if (!m_reason.isEmpty() || (m_state == State::Tail && m_table == m_tables.size()))
            return m_reason;
        return m_state == State::Rows
                   ? QStringLiteral("the rows of table %1 end without their last line (\\.)").arg(tableName())
                   : QStringLiteral("the rows of table %1 cannot be read").arg(tableName());
    }

private:
    // pg_restore's own lines around an entry: blank, comments, and its
    // guard of a script against another inside it.
    static bool ownLine(const QByteArray &l)
    {
        return l.isEmpty() || l.startsWith("--") || l.startsWith("\\restrict ") || l.startsWith("\\unrestrict ");
    }
    QString tableName() const { return m_tables.at(std::min<qsizetype>(m_table, m_tables.size() - 1)).name; }
    void begin()
    {
        m_state = State::Rows;
        m_row = 0;
        if (m_handler.begin)
            m_handler.begin(m_table);
    }

    enum class State { Head, Rows, Tail };
    QList<Table> m_tables;
    Handler m_handler;
    State m_state = State::Head;
    qsizetype m_table = 0; // the table being read, or the next one
    qint64 m_row = 0;      // its rows read
    QString m_reason;
};

// The tables of the entries, with the COPY lines they must begin with.
QList<RowsStream::Table> streamTables(const QList<TocEntry> &entries, const QHash<QString, RowsCopy> &lines)
{
    QList<RowsStream::Table> out;
    for (const TocEntry &e : entries) {
        const RowsCopy copy = lines.value(e.name);
        out.append({e.name, copy.dumpLine, copy.numbers});
    }
    return out;
}

// Reads the rows of the dump's entries through stream, in one run of
// pg_restore that prints their data and nothing else, and never connects to
// a database; watch is called while it runs. Empty when they were read
// whole; otherwise why not.
QString readRows(const DumpFile &dump, const QList<TocEntry> &entries, RowsStream &stream,
                 const std::function<void()> &watch = {})
{
    QStringList lines;
    for (const TocEntry &e : entries)
        lines << e.line;
    const EntryList list(lines);
    const ClientRun r =
        runClient(pgRestore(), {QStringLiteral("--data-only"), list.option(), QStringLiteral("--file=-")},
                  {}, watch, [&stream](const QByteArray &line) { return stream.line(line); }, &dump, &list);
    if (!stream.stopped() && !r.finished)
        return QStringLiteral("pg_restore cannot read it: %1").arg(r.err);
    return stream.finish();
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
    explicit Scratch(const QString &setting, const QString &name = QStringLiteral("masters-restore-scratch"))
        : m_name(name)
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
    ~Scratch()
    {
        if (!m_kept)
            close();
    }

    // The connection, kept open for the restore's own work once the check
    // is done (the session's search path back as it was; its name stays
    // taken until the caller removes it).
    QSqlDatabase keep()
    {
        run(QStringLiteral("RESET search_path"));
        m_kept = true;
        return m_db;
    }

    // The schema that holds the system's tables in the database.
    QString schema() const { return m_schema; }

    // The COPY lines of the tables that statements make, as a dump of
    // dumpSchema writes them.
    QHash<QString, RowsCopy> copyLinesOf(const QStringList &statements, const QString &dumpSchema)
    {
        run(QStringLiteral("BEGIN"));
        try {
            // In one round trip: every statement is a CREATE TABLE of the
            // program's own.
            run(statements.join(QStringLiteral(";\n")));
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

    const QString m_name;
    QSqlDatabase m_db;
    QString m_schema;
    bool m_kept = false;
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
    QHash<QString, RowsCopy> lines; // how each table's rows are taken
    qint64 rowBytes = 0; // the size of every table's rows, as COPY's text
    QHash<QString, qint64> tableRows; // the rows of each table
    bool versionRead = false; // its version table's rows were read whole
};

// Reads the rows of the dump's tables (its version table's alone when only
// is set) in one run of pg_restore, counting their bytes: every table's rows
// as pg_dump writes them, and a version row that this program restores (a
// newer program's dump is said to be one).
void readVersionAndRows(const DumpFile &dump, DumpCheck &c, const std::function<void()> &watch, bool only)
{
    QList<TocEntry> entries = c.contents.rows;
    if (only)
        entries.removeIf([](const TocEntry &e) { return e.name != db::versionTableName(); });
    const QList<RowsStream::Table> tables = streamTables(entries, c.lines);
    QString table;
    QByteArray versionRows;
    RowsStream stream(
        tables, {[&](int i) { table = tables.at(i).name; },
                 [&](const QByteArray &row) {
                     c.rowBytes += row.size();
                     ++c.tableRows[table];
                     if (table == db::versionTableName() && versionRows.size() < 64)
                         versionRows += row;
                 },
                 [&](int) {
                     if (table != db::versionTableName())
                         return QString();
                     c.versionRead = true;
                     const int v = versionOfRows(versionRows);
                     c.newer = v > db::kSchemaVersion;
                     if (c.newer)
                         return QStringLiteral("it was made by a newer version of the program");
                     if (!knownVersion(v))
                         return QStringLiteral("its version row does not hold a version of the program's on a server");
                     return QString();
                 }});
    c.reason = readRows(dump, entries, stream, watch);
    if (c.newer)
        c.reason.clear(); // said as such
}

// Reads a dump through without restoring any of it, in one run of
// pg_restore for its table of contents and one for its rows: its table of
// contents holds nothing but the system's own definitions and rows, each
// table's rows are given exactly as pg_dump writes them, in UTF8, and its
// version row is one this program restores. progress is told the share of
// the dump read, at least every few tenths of a second.
DumpCheck checkDump(Scratch &scratch, const DumpFile &dump, const std::function<void(double)> &progress = {})
{
    DumpCheck c;
    c.contents = readContents(dump);
    if (!c.contents.reason.isEmpty()) {
        c.reason = c.contents.reason;
        return c;
    }
    c.lines = scratch.copyLinesOf(tablesOf(definitionsFor(c.contents.retired)), c.contents.schema);
    readVersionAndRows(dump, c, [&] {
        if (progress)
            progress(dump.shareRead());
    }, false);
    if (!c.reason.isEmpty() && !c.versionRead) {
        // A newer program's dump is said to be one, whatever else of it
        // differs: its version row is read on its own when the rows were
        // refused before it.
        DumpCheck version;
        version.contents = c.contents;
        version.lines = c.lines;
        readVersionAndRows(dump, version, {}, true);
        if (version.newer || !version.reason.isEmpty()) {
            c.newer = version.newer;
            c.reason = version.reason;
        }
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

// Called while the restore's transaction waits for the server (a
// statement that builds an index, or waits for a table that another
// workstation holds): the window stays painted and the progress told.
// Set for the restore's transaction alone (Telling).
std::function<void()> g_waiting;

struct Telling {
    explicit Telling(std::function<void()> waiting) : m_before(std::exchange(g_waiting, std::move(waiting))) {}
    ~Telling() { g_waiting = std::move(m_before); }
    Telling(const Telling &) = delete;
    Telling &operator=(const Telling &) = delete;

private:
    std::function<void()> m_before;
};

// Runs a statement of the restore's own on d; one without values to bind
// tells g_waiting while the server works on it. What its first row's first
// column holds (a null QString for none).
QString run(const QSqlDatabase &d, const QString &sql, const QVariantList &binds = {})
{
    if (binds.isEmpty())
        return db::runWhileTelling(d, sql, g_waiting);
    QSqlQuery q = query(d, sql, binds);
    const QString first = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return first;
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
    // Let go of the reading (the server's last word on it read) before the
    // connection takes a statement of the restore's own.
    q = QSqlQuery();
    run(d, QStringLiteral("ROLLBACK TO SAVEPOINT own_definitions"));
    run(d, QStringLiteral("RELEASE SAVEPOINT own_definitions"));
    return out;
}

// The tables of the schema that are numbered (their id columns' numbering).
struct Numbering {
    QString table, qualified, column;
    qint64 sequence, max;
};

std::vector<Numbering> numberings(const QSqlDatabase &d)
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
    std::vector<Numbering> all;
    while (q.next())
        all.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toLongLong()});
    return all;
}

// The table's numbering set past the largest id its rows hold (whatever
// the dump said of it); a table whose rows hold the largest id its
// numbering can give is refused, as no row could be saved in it after.
void numberPastTheRows(const QSqlDatabase &d, const Numbering &n)
{
    const QString largest = run(d, QStringLiteral("SELECT max(%1) FROM %2").arg(n.column, n.qualified));
    if (!largest.isNull() && largest.toLongLong() >= n.max)
        throw Refused{notOurs(QStringLiteral("the rows of table %1 hold the id %2, the largest its numbering "
                                             "gives: no row could be saved in it after them")
                                  .arg(n.table, largest))};
    const qint64 next = largest.isNull() ? 1 : std::max<qint64>(largest.toLongLong(), 0) + 1;
    run(d, QStringLiteral("SELECT setval(%1::oid::regclass, %2, false)").arg(n.sequence).arg(next));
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

// How far the restore's transaction is, by the work of each part: a
// table's rows by their bytes; an index by its table's rows (it is built by
// sorting them: on the ten-year database an index on text took about as
// long for each row as loading 200 bytes of rows) and a little more; a
// view, and a table's numbering, a little.
class Work {
public:
    static constexpr qint64 kStatement = 64 * 1024;

    void add(qint64 units) { m_total += units; }
    void did(qint64 units)
    {
        m_done += units;
        m_partly = 0;
    }
    // The share done of a part of units still under way.
    void partly(qint64 units, double done) { m_partly = qint64(double(units) * qBound(0.0, done, 1.0)); }
    double share() const
    {
        return m_total > 0 ? std::min(1.0, double(m_done + m_partly) / double(m_total)) : 1.0;
    }

    // The work of building the index the statement makes.
    static qint64 ofIndex(const QString &sql, const QHash<QString, qint64> &tableRows)
    {
        static const QRegularExpression on(QStringLiteral("^CREATE (?:UNIQUE )?INDEX \\S+ ON (\\S+) "));
        const QRegularExpressionMatch m = on.match(sql);
        const QString table = m.hasMatch() ? m.captured(1).remove(QLatin1Char('"')).toLower() : QString();
        return kIndexPerRow * tableRows.value(table) + kStatement;
    }

private:
    static constexpr qint64 kIndexPerRow = 200;
    qint64 m_total = 0, m_done = 0, m_partly = 0;
};

// How far the server is with the index that the restore's session builds,
// as the server reports it (pg_stat_progress_create_index), read on a
// connection of its own, made when an index first takes a while: the scan
// of the table is the first 40 % of the work, the loading of its sorted
// entries the last 40 %. The server's figures stand still while it sorts
// (each batch of entries it has read, as large as the memory it may use,
// during the scan; all of them after it): the share then goes on by the
// time, during the scan towards 90 % of a batch further (as far as the
// first one took it: its next step, as a rule, goes further), after it
// from 40 % towards 60 % at the pace of the scan. 0 when the server says
// nothing (or the connection cannot be made: the progress then moves from
// index to index only).
class IndexBuild {
public:
    IndexBuild(const QString &setting, const QSqlDatabase &building)
        : m_setting(setting), m_pid(run(building, QStringLiteral("SELECT pg_backend_pid()")).toLongLong())
    {
    }
    ~IndexBuild() { close(); }
    IndexBuild(const IndexBuild &) = delete;
    IndexBuild &operator=(const IndexBuild &) = delete;

    double share()
    {
        if (!m_started.isValid())
            m_started.start();
        const double now = double(m_started.elapsed());
        // The server is read twice a second, from the first second on (an
        // index that takes less is done before its share would show).
        if (now < 1000)
            return m_share;
        if (!m_read.isValid() || m_read.elapsed() >= 500) {
            m_read.start();
            readServer(now);
        }
        double guess = m_base;
        if (m_phase == Phase::Scanning)
            guess = std::min(0.4, m_base + 0.9 * m_batch * (1 - std::exp(-(now - m_baseAt) / 3000)));
        else if (m_phase == Phase::Sorting)
            guess = 0.4 + 0.2 * (1 - std::exp(-(now - m_baseAt) / std::max(500.0, m_baseAt)));
        m_share = std::max(m_share, guess);
        return m_share;
    }
    // The next index.
    void next()
    {
        m_phase = Phase::Other;
        m_share = m_base = m_baseAt = m_batch = 0;
        m_started.invalidate();
        m_read.invalidate();
    }

private:
    enum class Phase { Other, Scanning, Sorting, Loading };

    // The server's own figures, read at now (ms since the index began).
    void readServer(double now)
    {
        try {
            if (!m_db.isOpen()) {
                if (m_failed)
                    return;
                m_failed = true;
                m_db = db::openServerActivityConnection(m_name, m_setting);
                m_failed = false;
            }
            QSqlQuery q = query(m_db,
                                QStringLiteral("SELECT phase, blocks_total, blocks_done, tuples_total, tuples_done "
                                               "FROM pg_stat_progress_create_index WHERE pid = ?"),
                                {m_pid});
            if (!q.next())
                return;
            const QString phase = q.value(0).toString();
            const auto part = [&q](int total, int done) {
                const double t = q.value(total).toDouble();
                return t > 0 ? qBound(0.0, q.value(done).toDouble() / t, 1.0) : 0.0;
            };
            if (phase.contains(QLatin1String("scanning table"))) {
                m_phase = Phase::Scanning;
                if (const double scanned = 0.4 * part(1, 2); scanned > m_base) {
                    m_base = scanned;
                    m_baseAt = now;
                } else if (m_batch == 0) {
                    m_batch = m_base; // the first batch read: the scan stands still to sort it
                }
            } else if (phase.contains(QLatin1String("sorting"))) {
                if (m_phase != Phase::Sorting) {
                    m_phase = Phase::Sorting;
                    m_base = 0.4;
                    m_baseAt = now;
                }
            } else if (phase.contains(QLatin1String("loading tuples"))) {
                m_phase = Phase::Loading;
                m_base = std::max(m_base, 0.6 + 0.4 * part(3, 4));
            }
        } catch (const db::DbError &) {
            m_failed = true;
            close();
        }
    }
    void close()
    {
        m_db.close();
        m_db = QSqlDatabase();
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::removeDatabase(m_name);
    }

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

RowsFeed::RowsFeed(const QSqlDatabase &d, const QString &table, const QString &statement)
    : m_copy(d, statement), m_table(table)
{
}

void RowsFeed::put(const QByteArray &row)
{
    m_copy.put(row);
    ++m_rows;
}

void RowsFeed::finish()
{
    const qint64 taken = m_copy.finish();
    if (taken != m_rows)
        throw db::DbError(QStringLiteral("The server took %1 of the %2 rows of table %3 that were sent to it.")
                              .arg(taken)
                              .arg(m_rows)
                              .arg(m_table));
}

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
    const DumpCheck c = checkDump(scratch, DumpFile(partial));
    if (!c.reason.isEmpty())
        throw db::DbError(QStringLiteral("A Backup of this database could not be restored: %1.").arg(c.reason));
}

QString validate(const QString &setting, const QString &file)
{
    if (!db::isServerSetting(setting))
        return QStringLiteral("a dump is checked on a database on a server");
    Scratch scratch(setting);
    const DumpCheck c = checkDump(scratch, DumpFile(file));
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
    // Every run of pg_restore reads this one opening of the dump. Nothing
    // changes before the dump is read through and known to be one of ours.
    const DumpFile dump(source);
    const QString name = QStringLiteral("masters-restore");
    std::optional<Scratch> scratch(std::in_place, setting, name);
    const DumpCheck c =
        checkDump(*scratch, dump, [&](double share) { tell(DatabaseCopy::RestoreStep::CheckingData, share); });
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
    try {
        // The connection the dump was checked on goes on to restore it.
        QSqlDatabase d = scratch->keep();
        scratch.reset();
        struct Closer {
            QSqlDatabase &d;
            ~Closer() { d.close(); }
        } closer{d};
        const Definitions defs = definitionsFor(c.contents.retired);
        Work work;
        work.add(c.rowBytes);
        for (const QString &sql : defs.indexes)
            work.add(Work::ofIndex(sql, c.tableRows));
        work.add(Work::kStatement * (defs.views.size() + c.contents.rows.size()));
        // Every step tells how far it is, and the window stays painted
        // while the server works on a statement.
        const auto told = [&] { tell(DatabaseCopy::RestoreStep::PuttingInPlace, 0.99 * work.share()); };
        const Telling telling(told);
        run(d, QStringLiteral("DISCARD TEMP"));
        // The write lock is waited for here, as long as a save waits for it
        // but telling on (the transaction takes it again at once).
        run(d, QStringLiteral("SET lock_timeout = '5s'; SELECT pg_advisory_lock(%1)").arg(db::kWriteLockKey));
        db::Transaction tx(d);
        run(d, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(db::kWriteLockKey));
        run(d, QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        replaceDefinitions(d, defs);
        const QHash<QString, RowsCopy> lines =
            copyLines(d, QStringLiteral("current_schema()::regnamespace"), c.contents.schema);
        // Every table's rows in one run of pg_restore, each table's through
        // a COPY of its own, counted.
        const QList<RowsStream::Table> tables = streamTables(c.contents.rows, lines);
        // The dump is read again here, and this reading is the one loaded:
        // its rows are checked again as they go in (RowsStream).
        std::unique_ptr<RowsFeed> feed;
        RowsStream stream(tables, {[&](int i) {
                                       feed = std::make_unique<RowsFeed>(d, tables.at(i).name,
                                                                         lines.value(tables.at(i).name).statement);
                                   },
                                   [&](const QByteArray &row) {
                                       feed->put(row);
                                       work.did(row.size());
                                   },
                                   [&](int) {
                                       feed->finish();
                                       feed.reset();
                                       return QString();
                                   }});
        if (const QString reason = readRows(dump, c.contents.rows, stream, told); !reason.isEmpty())
            throw Refused{notOurs(reason)};
        checkVersion(d);
        // The indexes one by one (each telling how far the server is with
        // it), then the views and the numbering.
        IndexBuild building(setting, d);
        for (const QString &sql : defs.indexes) {
            const qint64 units = Work::ofIndex(sql, c.tableRows);
            {
                const Telling within([&] {
                    work.partly(units, building.share());
                    told();
                });
                run(d, sql);
            }
            building.next();
            work.did(units);
            told();
        }
        for (const QString &sql : defs.views) {
            run(d, sql);
            work.did(Work::kStatement);
            told();
        }
        for (const Numbering &n : numberings(d)) {
            numberPastTheRows(d, n);
            work.did(Work::kStatement);
            told();
        }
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
