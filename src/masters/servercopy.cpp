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

#include "data/db.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/textutil.h"

// PostgreSQL's own client programs do the work, each started with an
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

// One entry of a dump's table of contents, as "pg_restore --list" prints it:
// "<id>; <catalog> <oid> <TYPE> <schema> <name> <owner>".
struct TocEntry {
    QString line;
    QString type;   // TABLE, TABLE DATA, FK CONSTRAINT, ...
    QString schema; // "-" for what lives in no schema
    QString name;   // as printed (a constraint: "table constraint"; a function with its arguments)
};

// The kinds of entry pg_dump writes, those of several words first.
const QStringList &tocTypes()
{
    static const QStringList types = {
        QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("SEQUENCE OWNED BY"),
        QStringLiteral("MATERIALIZED VIEW"),      QStringLiteral("TABLE DATA"),
        QStringLiteral("SEQUENCE SET"),           QStringLiteral("FK CONSTRAINT"),
        QStringLiteral("DEFAULT ACL"),            QStringLiteral("EVENT TRIGGER"),
        QStringLiteral("FOREIGN TABLE"),          QStringLiteral("LARGE OBJECT"),
        QStringLiteral("BLOB"),                   QStringLiteral("BLOBS"),
        QStringLiteral("PUBLICATION TABLE"),      QStringLiteral("TEXT SEARCH CONFIGURATION"),
        QStringLiteral("TEXT SEARCH DICTIONARY"), QStringLiteral("ROW SECURITY"),
    };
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
// Reading pg_restore's SQL
// ---------------------------------------------------------------------------

// One token of a statement, as PostgreSQL's scanner splits it.
struct Token {
    enum Kind { Word, QuotedName, Text, Dollar, Number, Parameter, Symbol } kind;
    qsizetype begin, end; // in the statement
};

bool wordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool wordChar(QChar c) { return wordStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// The end of a quoted text or name opening at i (just past its closing
// quote); a doubled quote stays inside it, and so does a quote after a
// backslash when escapes is set (E'...'). -1 when it is left open.
qsizetype quotedEnd(const QString &s, qsizetype i, bool escapes)
{
    const QChar quote = s.at(i);
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (escapes && s.at(j) == QLatin1Char('\\')) {
            ++j;
        } else if (s.at(j) == quote) {
            if (j + 1 < s.size() && s.at(j + 1) == quote)
                ++j;
            else
                return j + 1;
        }
    }
    return -1;
}

// The statement's tokens, comments left out; nullopt when a quoted text,
// name, dollar-quoted body or comment is left open (the statement would
// then go on past the semicolon that ended it here).
std::optional<QList<Token>> tokenize(const QString &s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < n ? s.at(k) : QChar(); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            const qsizetype nl = s.indexOf(QLatin1Char('\n'), i);
            i = nl < 0 ? n : nl + 1;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            int depth = 0;
            do {
                if (i + 1 >= n)
                    return std::nullopt;
                if (s.at(i) == QLatin1Char('/') && s.at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (s.at(i) == QLatin1Char('*') && s.at(i + 1) == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0);
        } else if (wordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && wordChar(s.at(j)))
                ++j;
            const bool single = j == i + 1;
            const QChar first = c.toLower();
            if (single && at(j) == QLatin1Char('\'')
                && QStringLiteral("ebxn").contains(first)) { // E'..', B'..', X'..', N'..'
                const qsizetype end = quotedEnd(s, j, first == QLatin1Char('e'));
                if (end < 0)
                    return std::nullopt;
                out.append({Token::Text, i, end});
                i = end;
            } else if (single && first == QLatin1Char('u') && at(j) == QLatin1Char('&')
                       && (at(j + 1) == QLatin1Char('\'') || at(j + 1) == QLatin1Char('"'))) {
                const qsizetype end = quotedEnd(s, j + 1, false);
                if (end < 0)
                    return std::nullopt;
                out.append({at(j + 1) == QLatin1Char('"') ? Token::QuotedName : Token::Text, i, end});
                i = end;
            } else {
                out.append({Token::Word, i, j});
                i = j;
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = quotedEnd(s, i, false);
            if (end < 0)
                return std::nullopt;
            out.append({c == QLatin1Char('"') ? Token::QuotedName : Token::Text, i, end});
            i = end;
        } else if (c == QLatin1Char('$') && at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            while (j < n && s.at(j).isDigit())
                ++j;
            out.append({Token::Parameter, i, j});
            i = j;
        } else if (c == QLatin1Char('$')) {
            // $tag$ ... $tag$, the tag a name without '$' or nothing.
            qsizetype j = i + 1;
            if (j < n && wordStart(s.at(j)))
                while (j < n && wordChar(s.at(j)) && s.at(j) != QLatin1Char('$'))
                    ++j;
            if (at(j) != QLatin1Char('$')) {
                out.append({Token::Symbol, i, i + 1});
                ++i;
                continue;
            }
            const QString tag = s.mid(i, j - i + 1);
            const qsizetype close = s.indexOf(tag, j + 1);
            if (close < 0)
                return std::nullopt;
            out.append({Token::Dollar, i, close + tag.size()});
            i = close + tag.size();
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            qsizetype j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            out.append({Token::Number, i, j});
            i = j;
        } else {
            out.append({Token::Symbol, i, i + 1});
            ++i;
        }
    }
    return out;
}

// A name as the server reads it: a quoted name as it is written inside its
// quotes, any other in small letters.
QString serverName(const QString &written)
{
    if (!written.startsWith(QLatin1Char('"')))
        return written.toLower();
    QString inner = written.mid(1, written.size() - 2);
    return inner.replace(QLatin1String("\"\""), QLatin1String("\""));
}

// A statement and its tokens, and the few questions asked of them.
class Statement {
public:
    Statement(const QString &text, QList<Token> tokens) : m_text(text), m_tokens(std::move(tokens)) {}

    qsizetype size() const { return m_tokens.size(); }
    QString text(qsizetype i) const
    {
        const Token &t = m_tokens.at(i);
        return m_text.mid(t.begin, t.end - t.begin);
    }
    bool isWord(qsizetype i, const char *word) const
    {
        return i < size() && m_tokens.at(i).kind == Token::Word
               && text(i).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(qsizetype i, char c) const
    {
        return i < size() && m_tokens.at(i).kind == Token::Symbol && m_text.at(m_tokens.at(i).begin) == QLatin1Char(c);
    }
    // The name at i as the server reads it: a word in small letters, a
    // quoted name as it is written inside its quotes.
    std::optional<QString> name(qsizetype i) const
    {
        if (i >= size())
            return std::nullopt;
        const Token::Kind kind = m_tokens.at(i).kind;
        if (kind == Token::Word || (kind == Token::QuotedName && text(i).startsWith(QLatin1Char('"'))))
            return serverName(text(i));
        return std::nullopt;
    }
    // The index of the ')' that closes the '(' at open; -1 when none does.
    qsizetype closing(qsizetype open) const
    {
        int depth = 0;
        for (qsizetype i = open; i < size(); ++i) {
            if (isSymbol(i, '('))
                ++depth;
            else if (isSymbol(i, ')') && --depth == 0)
                return i;
        }
        return -1;
    }
    // True when a comma stands outside every parenthesis after from (a
    // second clause of an ALTER).
    bool commaOutside(qsizetype from) const
    {
        int depth = 0;
        for (qsizetype i = from; i < size(); ++i) {
            if (isSymbol(i, '('))
                ++depth;
            else if (isSymbol(i, ')'))
                --depth;
            else if (depth == 0 && isSymbol(i, ','))
                return true;
        }
        return false;
    }
    // The tokens as one line: words in small letters, the rest as written,
    // one blank between two. The fixed forms are matched on it.
    QString shape() const
    {
        QStringList parts;
        for (qsizetype i = 0; i < size(); ++i)
            parts << (m_tokens.at(i).kind == Token::Word ? text(i).toLower() : text(i));
        return parts.join(QLatin1Char(' '));
    }
    // The statement with the token at i written as replacement.
    QString replaced(const QList<qsizetype> &at, const QString &replacement) const
    {
        QString out = m_text;
        for (auto it = at.crbegin(); it != at.crend(); ++it)
            out.replace(m_tokens.at(*it).begin, m_tokens.at(*it).end - m_tokens.at(*it).begin, replacement);
        return out;
    }

private:
    QString m_text;
    QList<Token> m_tokens;
};

// How a dump's entry is named to the user: its kind in small letters and
// its name ("table receipt"); a table's rows and a sequence's value are
// named as the table and the sequence.
QString entryName(const QString &type, const QString &name)
{
    const QString kind = type == QLatin1String("TABLE DATA")          ? QStringLiteral("table")
                         : type.startsWith(QLatin1String("SEQUENCE ")) ? QStringLiteral("sequence")
                                                                      : type.toLower();
    return kind + QLatin1Char(' ') + name;
}

// The session settings pg_restore writes ahead of the statements, with the
// values they may have (an empty value: any quoted text). The script is
// read as the server reads it with these settings only.
const QHash<QString, QString> &sessionSettings()
{
    static const QHash<QString, QString> settings = {
        {QStringLiteral("statement_timeout"), QStringLiteral("0")},
        {QStringLiteral("lock_timeout"), QStringLiteral("0")},
        {QStringLiteral("idle_in_transaction_session_timeout"), QStringLiteral("0")},
        {QStringLiteral("client_encoding"), QString()},
        {QStringLiteral("standard_conforming_strings"), QStringLiteral("on")},
        {QStringLiteral("check_function_bodies"), QStringLiteral("false")},
        {QStringLiteral("xmloption"), QStringLiteral("content")},
        {QStringLiteral("client_min_messages"), QStringLiteral("warning")},
        {QStringLiteral("row_security"), QStringLiteral("off")},
        {QStringLiteral("default_tablespace"), QStringLiteral("''")},
        {QStringLiteral("default_table_access_method"), QStringLiteral("heap")},
        {QStringLiteral("default_with_oids"), QStringLiteral("false")},
    };
    return settings;
}

const QString kName = QStringLiteral(R"re((?:[a-z_][a-z0-9_$]*|"(?:[^"]|"")*"))re");

QRegularExpression shapeOf(const QString &pattern)
{
    return QRegularExpression(QLatin1Char('^') + QString(pattern).replace(QLatin1String("NAME"), kName)
                              + QLatin1Char('$'));
}

// The SQL that pg_restore writes for a dump, read statement by statement.
// A statement is taken only in the forms pg_restore writes for the
// system's tables: setting up the session, dropping one of the dump's own
// objects (--clean), a table, view, index, sequence or support function
// made, a constraint, identity or default added, a table's rows (COPY from
// its data), a sequence's value. Anything else is refused with the name of
// the entry it belongs to. The definitions are kept, turned to make the
// dump's objects in the session's temporary schema (pg_temp) instead of
// schema, where they can be built and compared.
//
// Besides, some dumps are refused whole, with what is wrong said in full:
// one written in another client encoding than UTF8 (the server would read
// its bytes otherwise than this reader does), one that gives or takes a
// right (the system's own backup holds none: the rights on the database
// are its administrator's), and one whose numbering of a table's ids would
// start at or below an id its rows already hold (every later save of that
// table would fail).
class RestoreScript {
public:
    // schema: the dump's schema; relations and functions: the names of
    // the tables, views, indexes, sequences and functions the dump makes.
    RestoreScript(const QString &schema, const QSet<QString> &relations, const QSet<QString> &functions);

    // One line of the script, without its line end. Returns false once a
    // statement has been refused (the rest need not be read).
    bool addLine(const QString &line);
    // Called after the last line: a statement left open is refused.
    void finish();

    // Empty while every statement is one the restore of the system's
    // tables runs; otherwise the entry that holds one that is not.
    QString refused() const { return m_refused; }
    // When the dump is refused whole: why, as the user is told.
    QString reason() const { return m_reason; }

    struct Definition {
        QString entry; // "table receipt", as the script names the entry
        QString sql;   // the statement, making its object in pg_temp
    };
    const QList<Definition> &definitions() const { return m_definitions; }

private:
    void take(const QString &statement);
    void refuse() { m_refused = m_entry.isEmpty() ? QStringLiteral("the script's first lines") : m_entry; }
    void refuseBecause(const QString &reason)
    {
        refuse();
        m_reason = reason;
    }
    void takeRow(const QString &line);
    QString numberingBelowRows() const;

    QString m_schema;
    QSet<QString> m_relations, m_functions;
    QString m_entry;       // the entry whose statements are being read
    QString m_pending;     // a statement begun on an earlier line
    bool m_inData = false; // between COPY ... FROM stdin and its "\."
    QString m_refused;
    QString m_reason;
    QList<Definition> m_definitions;
    QStringList m_rights; // the GRANT and REVOKE statements, as written

    // The ids of the rows: the table whose rows are being read, and which of
    // their fields is the id (-1: none); each table's largest id.
    QString m_rowsOf;
    int m_idField = -1;
    QHash<QString, qint64> m_largestId;
    // The sequence that numbers each table's ids, and each sequence's next
    // number as the dump sets it (a sequence it does not set starts at 1).
    QHash<QString, QString> m_numberedBy;
    QHash<QString, qint64> m_nextNumber;
};

RestoreScript::RestoreScript(const QString &schema, const QSet<QString> &relations, const QSet<QString> &functions)
    : m_schema(schema), m_relations(relations), m_functions(functions)
{
}

bool RestoreScript::addLine(const QString &line)
{
    if (!m_refused.isEmpty())
        return false;
    if (m_inData) {
        if (line == QLatin1String("\\."))
            m_inData = false;
        else if (m_idField >= 0)
            takeRow(line);
        return m_refused.isEmpty();
    }
    if (m_pending.isEmpty()) {
        const QString t = line.trimmed();
        // "-- Name: receipt; Type: TABLE; Schema: public; Owner: -" heads
        // the statements of each entry.
        static const QRegularExpression head(
            QStringLiteral("^-- (?:Data for )?Name: (.*); Type: (.*); Schema: .*; Owner: .*$"));
        if (const QRegularExpressionMatch m = head.match(t); m.hasMatch())
            m_entry = entryName(m.captured(2), m.captured(1));
        if (t.isEmpty() || t.startsWith(QLatin1String("--")))
            return true;
        // pg_restore's guard of a script against a second one inside it
        // (for psql alone; nothing runs it in a restore to the database).
        static const QRegularExpression guard(QStringLiteral("^\\\\(?:un)?restrict [A-Za-z0-9]+$"));
        if (guard.match(t).hasMatch())
            return true;
    }
    // A statement of the system's holds no semicolon of its own: every
    // semicolon ends one, and a statement cut short inside a quoted text
    // or a comment is refused as it stands.
    QString rest = line;
    for (qsizetype semi; (semi = rest.indexOf(QLatin1Char(';'))) >= 0;) {
        take(m_pending + rest.left(semi));
        m_pending.clear();
        rest = rest.mid(semi + 1);
        if (!m_refused.isEmpty())
            return false;
        if (m_inData) {
            if (!rest.trimmed().isEmpty())
                refuse();
            return m_refused.isEmpty();
        }
    }
    if (!m_pending.isEmpty() || !rest.trimmed().isEmpty())
        m_pending += rest + QLatin1Char('\n');
    return true;
}

void RestoreScript::finish()
{
    if (m_refused.isEmpty() && (m_inData || !m_pending.trimmed().isEmpty()))
        refuse();
    if (!m_refused.isEmpty())
        return;
    if (!m_rights.isEmpty())
        refuseBecause(QStringLiteral("it gives or takes rights that are not the system's: %1")
                          .arg(m_rights.join(QStringLiteral("; "))));
    else if (const QString low = numberingBelowRows(); !low.isEmpty())
        refuseBecause(low);
}

// One row of a table's data (COPY's text form: fields between tabs, \N
// for none): its id, when it holds a larger one than those before. The id
// is taken only as pg_dump writes one, in plain digits on a line of its
// own: the server would read an id written otherwise (with a blank, an
// escape, a carriage return that starts another row) as a number all the
// same, so such a row is refused.
void RestoreScript::takeRow(const QString &line)
{
    const auto refuseRow = [this] {
        refuseBecause(QStringLiteral("the rows of table %1 hold an id that is not written as the system writes one")
                          .arg(m_rowsOf));
    };
    if (line.contains(QLatin1Char('\r'))) {
        refuseRow();
        return;
    }
    qsizetype begin = 0;
    for (int field = 0; field < m_idField; ++field) {
        begin = line.indexOf(QLatin1Char('\t'), begin);
        if (begin < 0)
            return; // too few fields: the server refuses the row
        ++begin;
    }
    qsizetype end = line.indexOf(QLatin1Char('\t'), begin);
    if (end < 0)
        end = line.size();
    const QStringView field = QStringView(line).mid(begin, end - begin);
    if (field == QLatin1String("\\N"))
        return;
    const QStringView digits = field.startsWith(QLatin1Char('-')) ? field.mid(1) : field;
    bool ok = !digits.isEmpty()
              && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qint64 id = ok ? field.toLongLong(&ok) : 0;
    if (!ok) {
        refuseRow();
        return;
    }
    const auto it = m_largestId.find(m_rowsOf);
    if (it == m_largestId.end())
        m_largestId.insert(m_rowsOf, id);
    else if (id > *it)
        *it = id;
}

// Empty when every table's ids are numbered on past the largest id its
// rows hold; otherwise which are not, as the user is told.
QString RestoreScript::numberingBelowRows() const
{
    QStringList low;
    for (auto it = m_numberedBy.cbegin(); it != m_numberedBy.cend(); ++it) {
        const qint64 largest = m_largestId.value(it.key(), 0);
        const qint64 next = m_nextNumber.value(it.value(), 1);
        if (next <= largest)
            low << QStringLiteral("the next row saved in table %1 would take the id %2, while its rows reach %3")
                       .arg(it.key())
                       .arg(next)
                       .arg(largest);
    }
    std::sort(low.begin(), low.end());
    return low.join(QStringLiteral("; "));
}

void RestoreScript::take(const QString &sql)
{
    const std::optional<QList<Token>> tokens = tokenize(sql);
    if (!tokens || tokens->isEmpty()) {
        refuse();
        return;
    }
    const Statement st(sql, *tokens);
    const QString shape = st.shape();
    // The dump's own object written at i as "schema . name".
    const auto own = [&](qsizetype i, const QSet<QString> &names) {
        return st.name(i) == m_schema && st.isSymbol(i + 1, '.') && st.name(i + 2) && names.contains(*st.name(i + 2));
    };
    const auto ownIn = [&](const QRegularExpressionMatch &m, int schema, const QSet<QString> &names) {
        return m.hasMatch() && serverName(m.captured(schema)) == m_schema
               && names.contains(serverName(m.captured(schema + 1)));
    };

    // Session settings, as pg_restore writes them.
    static const QRegularExpression set = shapeOf(QStringLiteral(R"re(set ([a-z_]+) = ('[^']*'|[a-z0-9]+))re"));
    if (const QRegularExpressionMatch m = set.match(shape); m.hasMatch()) {
        // The encoding the whole script is read in: the one that the
        // system's backups are written in, the one this reader reads.
        if (m.captured(1) == QLatin1String("client_encoding")) {
            if (m.captured(2) != QLatin1String("'UTF8'"))
                refuseBecause(QStringLiteral("it is written in the encoding %1, not in UTF8")
                                  .arg(m.captured(2).mid(1, m.captured(2).size() - 2)));
            return;
        }
        const auto known = sessionSettings().constFind(m.captured(1));
        if (known == sessionSettings().cend()
            || (known->isEmpty() ? !m.captured(2).startsWith(QLatin1Char('\'')) : *known != m.captured(2)))
            refuse();
        return;
    }
    if (shape == QLatin1String("select pg_catalog . set_config ( 'search_path' , '' , false )"))
        return;

    // --clean: the dump's own objects dropped before they are made again.
    static const QRegularExpression drop =
        shapeOf(QStringLiteral(R"re(drop (?:table|view|index|sequence) if exists (NAME) \. (NAME))re"));
    static const QRegularExpression dropFunction =
        shapeOf(QStringLiteral(R"re(drop function if exists (NAME) \. (NAME) \( [^()]* \))re"));
    static const QRegularExpression dropClause = shapeOf(QStringLiteral(
        R"re(alter table if exists (?:only )?(NAME) \. (NAME) )re"
        R"re((?:drop constraint if exists NAME|alter column NAME drop default))re"));
    if (ownIn(drop.match(shape), 1, m_relations) || ownIn(dropClause.match(shape), 1, m_relations)
        || ownIn(dropFunction.match(shape), 1, m_functions))
        return;

    // A table's rows, and a sequence's value. The rows' columns are named
    // (their order is the dump's, not the table's): the id is found among
    // them.
    static const QRegularExpression copy =
        shapeOf(QStringLiteral(R"re(copy (NAME) \. (NAME) \( (NAME(?: , NAME)*) \) from stdin)re"));
    if (const QRegularExpressionMatch m = copy.match(shape); ownIn(m, 1, m_relations)) {
        m_inData = true;
        m_rowsOf = serverName(m.captured(2));
        m_idField = -1;
        const QStringList columns = m.captured(3).split(QStringLiteral(" , "));
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (serverName(columns.at(i)) == QLatin1String("id"))
                m_idField = int(i);
        return;
    }
    static const QRegularExpression setval = shapeOf(
        QStringLiteral(R"re(select pg_catalog \. setval \( '((?:[^']|'')*)' , (\d+) , (true|false) \))re"));
    if (const QRegularExpressionMatch m = setval.match(shape); m.hasMatch()) {
        const QString target = m.captured(1);
        static const QRegularExpression qualified = shapeOf(QStringLiteral(R"re((NAME)\.(NAME))re"));
        const QRegularExpressionMatch q = qualified.match(target);
        if (!ownIn(q, 1, m_relations)) {
            refuse();
            return;
        }
        bool ok = false;
        const qint64 value = m.captured(2).toLongLong(&ok);
        if (!ok) { // past a bigint: the server refuses it
            refuse();
            return;
        }
        m_nextNumber.insert(serverName(q.captured(2)), m.captured(3) == QLatin1String("true") ? value + 1 : value);
        return;
    }

    // A right given or taken: the restore is refused, each one named.
    if (st.isWord(0, "grant") || st.isWord(0, "revoke")) {
        m_rights << sql.simplified();
        return;
    }

    // The definitions: each makes or adds to one of the dump's own objects,
    // named "schema . name" at the place below, and nothing else.
    qsizetype target = -1;
    bool function = false;
    if (st.isWord(0, "create") && st.isWord(1, "table") && st.isSymbol(5, '(') && st.closing(5) == st.size() - 1) {
        target = 2; // a column list and nothing after it: no rows are made from a query
    } else if (st.isWord(0, "create") && st.isWord(1, "view") && (st.isWord(5, "as") || st.isWord(5, "with"))) {
        target = 2;
    } else if (st.isWord(0, "create") && (st.isWord(1, "index") || (st.isWord(1, "unique") && st.isWord(2, "index")))) {
        const qsizetype on = st.isWord(1, "unique") ? 4 : 3;
        if (st.name(on - 1) && st.isWord(on, "on"))
            target = st.isWord(on + 1, "only") ? on + 2 : on + 1;
    } else if (st.isWord(0, "alter") && st.isWord(1, "table")) {
        const qsizetype t = st.isWord(2, "only") ? 3 : 2;
        const qsizetype clause = t + 3;
        const bool add = st.isWord(clause, "add") && st.isWord(clause + 1, "constraint") && st.name(clause + 2);
        const bool column = st.isWord(clause, "alter") && st.isWord(clause + 1, "column") && st.name(clause + 2)
                            && ((st.isWord(clause + 3, "add") && st.isWord(clause + 4, "generated"))
                                || (st.isWord(clause + 3, "set") && st.isWord(clause + 4, "default")));
        if ((add || column) && !st.commaOutside(clause))
            target = t;
        // The identity's sequence numbers the table's ids.
        if (column && target >= 0 && st.isWord(clause + 3, "add") && *st.name(clause + 2) == QLatin1String("id"))
            for (qsizetype i = clause + 5; i + 4 < st.size(); ++i)
                if (st.isWord(i, "sequence") && st.isWord(i + 1, "name") && own(i + 2, m_relations))
                    m_numberedBy.insert(*st.name(t + 2), *st.name(i + 4));
    } else if (st.isWord(0, "create") && st.isWord(1, "sequence")) {
        target = 2;
    } else if (st.isWord(0, "alter") && st.isWord(1, "sequence") && st.isWord(5, "owned") && st.isWord(6, "by")
               && own(7, m_relations) && st.isSymbol(10, '.') && st.name(11) && st.size() == 12) {
        target = 2;
        if (*st.name(11) == QLatin1String("id"))
            m_numberedBy.insert(*st.name(9), *st.name(4));
    } else if (st.isWord(0, "create") && st.isWord(1, "function")) {
        // Only a function in SQL: making it runs nothing.
        qsizetype languages = 0;
        bool sql = false;
        for (qsizetype i = 0; i < st.size(); ++i)
            if (st.isWord(i, "language")) {
                ++languages;
                sql = st.isWord(i + 1, "sql");
            }
        if (languages == 1 && sql)
            target = 2;
        function = true;
    }
    if (target < 0 || !own(target, function ? m_functions : m_relations)) {
        refuse();
        return;
    }
    // Made in pg_temp: every name of the dump's own tables, views,
    // indexes and sequences, and the function's own name.
    QList<qsizetype> at;
    if (function)
        at << target;
    else
        for (qsizetype i = 0; i + 2 < st.size(); ++i)
            if (own(i, m_relations))
                at << i;
    m_definitions.append({m_entry, st.replaced(at, QStringLiteral("pg_temp"))});
}


QSet<QString> loweredNames(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        out.insert(n.toLower());
    return out;
}

// The system's own entries: what a dump of a database of ours holds.
class DumpContents {
public:
    DumpContents()
        : m_tables(loweredNames(db::tableNames() + db::retiredTableNames() + QStringList{db::versionTableName()})),
          m_views(loweredNames(db::viewNames())), m_indexes(loweredNames(db::indexNames())),
          m_functions(loweredNames(db::supportFunctionNames()))
    {
    }

    // Empty when the entry is the system's; otherwise how to name it.
    QString foreign(const TocEntry &e) const
    {
        const QString name = e.name.toLower();
        const QString firstWord = name.section(QLatin1Char(' '), 0, 0);
        bool ours = false;
        if (e.type == QLatin1String("EXTENSION"))
            ours = name == QLatin1String("citext");
        else if (e.type == QLatin1String("COMMENT"))
            ours = name == QLatin1String("extension citext");
        else if (e.type == QLatin1String("TABLE") || e.type == QLatin1String("TABLE DATA"))
            ours = m_tables.contains(name);
        else if (e.type == QLatin1String("VIEW"))
            ours = m_views.contains(name);
        else if (e.type == QLatin1String("INDEX"))
            ours = m_indexes.contains(name);
        else if (e.type == QLatin1String("FUNCTION"))
            ours = m_functions.contains(name.section(QLatin1Char('('), 0, 0));
        else if (e.type == QLatin1String("OPERATOR"))
            ours = isOwnOperator(name);
        else if (e.type == QLatin1String("SEQUENCE") || e.type == QLatin1String("SEQUENCE SET")
                 || e.type == QLatin1String("SEQUENCE OWNED BY"))
            ours = isOwnSequence(name);
        else if (e.type == QLatin1String("CONSTRAINT") || e.type == QLatin1String("FK CONSTRAINT")
                 || e.type == QLatin1String("DEFAULT"))
            ours = m_tables.contains(firstWord); // "table constraint", "table column"
        else if (e.type == QLatin1String("ACL"))
            ours = ownAcl(name);
        if (ours)
            return {};
        return entryName(e.type, e.name);
    }

    bool isTable(const QString &name) const { return m_tables.contains(name.toLower()); }

private:
    // The joining of a number with a text that writes the number as SQLite
    // does: "||(double precision, text)" and its fellows (the list names
    // them "||"). Like the functions, they are never taken from a dump.
    static bool isOwnOperator(const QString &name)
    {
        if (name == QLatin1String("||"))
            return true;
        static const QStringList ours = {
            QStringLiteral("||(double precision, text)"), QStringLiteral("||(text, double precision)"),
            QStringLiteral("||(bigint, text)"),           QStringLiteral("||(text, bigint)"),
            QStringLiteral("||(integer, text)"),          QStringLiteral("||(text, integer)")};
        return ours.contains(name);
    }

    // The sequence that numbers a table's id: "<table>_<column>_seq".
    bool isOwnSequence(const QString &name) const
    {
        if (!name.endsWith(QLatin1String("_seq")))
            return false;
        for (int i = name.indexOf(QLatin1Char('_')); i > 0; i = name.indexOf(QLatin1Char('_'), i + 1))
            if (m_tables.contains(name.left(i)))
                return true;
        return false;
    }
    // The rights on one of the system's objects: read with the rest of the
    // script, which names each right given or taken.
    bool ownAcl(const QString &name) const
    {
        const QString kind = name.section(QLatin1Char(' '), 0, 0);
        const QString object = name.section(QLatin1Char(' '), 1);
        if (kind == QLatin1String("table"))
            return m_tables.contains(object) || m_views.contains(object);
        if (kind == QLatin1String("sequence"))
            return isOwnSequence(object);
        if (kind == QLatin1String("function"))
            return m_functions.contains(object.section(QLatin1Char('('), 0, 0));
        return kind == QLatin1String("schema");
    }

    QSet<QString> m_tables, m_views, m_indexes, m_functions;
};


// The version row of a dump, read without restoring it; -1 when it has none.
int dumpVersion(const QString &file)
{
    const ClientRun r = runClient(QStringLiteral("pg_restore"),
                                  {QStringLiteral("--data-only"),
                                   QStringLiteral("--table=") + db::versionTableName(), QStringLiteral("--file=-"),
                                   file});
    if (!r.finished)
        return -1;
    // COPY <schema>.<table> (version) FROM stdin;\n<rows>\n\.
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    int version = -1;
    bool inCopy = false;
    for (const QString &l : lines) {
        if (l.startsWith(QLatin1String("COPY "))) {
            inCopy = true;
        } else if (inCopy) {
            if (l == QLatin1String("\\."))
                break;
            bool ok = false;
            const int v = l.trimmed().toInt(&ok);
            if (ok)
                version = std::max(version, v);
        }
    }
    return version;
}


// What the statements of a build made in the session's temporary schema,
// each object with what defines it: "table receipt" with its columns,
// constraints, parents and options; "view v_x" with its query; "index ix"
// as the server writes it; "sequence s" with its limits; "function
// f(v text)" with its definition.
const char *const kBuiltDefinitions = R"(
SELECT CASE c.relkind WHEN 'r' THEN 'table ' WHEN 'v' THEN 'view ' WHEN 'i' THEN 'index '
                      WHEN 'S' THEN 'sequence ' ELSE 'relation ' END || c.relname,
       concat_ws(E'\n', c.relkind::text, am.amname, array_to_string(c.reloptions, ', '),
                 c.relrowsecurity::text || ' ' || c.relforcerowsecurity::text,
                 CASE c.relkind WHEN 'v' THEN pg_get_viewdef(c.oid) WHEN 'i' THEN pg_get_indexdef(c.oid) END,
                 (SELECT concat_ws(' ', format_type(s.seqtypid, NULL), s.seqstart, s.seqincrement, s.seqmax,
                                   s.seqmin, s.seqcache, s.seqcycle)
                    FROM pg_sequence s WHERE s.seqrelid = c.oid),
                 (SELECT string_agg(quote_ident(a.attname) || ' ' || format_type(a.atttypid, a.atttypmod)
                                    || CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END
                                    || coalesce(' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid), '')
                                    || CASE a.attidentity WHEN '' THEN '' ELSE ' IDENTITY ' || a.attidentity::text END
                                    || CASE a.attgenerated WHEN '' THEN '' ELSE ' GENERATED ' || a.attgenerated::text END
                                    || CASE WHEN a.attcollation <> t.typcollation
                                            THEN ' COLLATE ' || a.attcollation::regcollation::text ELSE '' END,
                                    ', ' ORDER BY a.attnum)
                    FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
                    LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
                   WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND c.relkind <> 'i'),
                 (SELECT string_agg(quote_ident(k.conname) || ' ' || pg_get_constraintdef(k.oid), ', '
                                    ORDER BY k.conname)
                    FROM pg_constraint k WHERE k.conrelid = c.oid),
                 (SELECT 'INHERITS ' || string_agg(i.inhparent::regclass::text, ', ' ORDER BY i.inhseqno)
                    FROM pg_inherits i WHERE i.inhrelid = c.oid))
  FROM pg_class c LEFT JOIN pg_am am ON am.oid = c.relam
 WHERE c.relnamespace = pg_my_temp_schema()
UNION ALL
SELECT 'function ' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')',
       pg_get_functiondef(p.oid)
  FROM pg_proc p
 WHERE p.pronamespace = pg_my_temp_schema()
)";

// A connection of its own to the server's database, on which definitions
// are built in the session's temporary schema (pg_temp), read, and undone:
// nothing of them ever reaches the database's own schema or another
// session, and the connection takes them all with it when it closes.
class Scratch {
public:
    explicit Scratch(const QString &setting)
    {
        m_db = db::openConnection(m_name, setting);
        try {
            m_schema = db::scalar(QStringLiteral("SELECT current_schema()"), {}, m_db).toString();
            // The session's own scratch tables would stand in the way of the
            // file's "temp" and temp1. What is built goes in pg_temp; the
            // system's names are looked up there first, and the text type
            // is the database's own (citext, wherever its extension lives).
            for (const char *sql : {"DISCARD TEMP", "SET check_function_bodies = false",
                                    "SET standard_conforming_strings = on",
                                    "SELECT set_config('search_path', concat_ws(', ', 'pg_temp', (SELECT "
                                    "quote_ident(n.nspname) FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                                    "e.extnamespace WHERE e.extname = 'citext')), false)"})
                run(QString::fromLatin1(sql));
            m_searchPath = db::scalar(QStringLiteral("SELECT current_setting('search_path')"), {}, m_db).toString();
        } catch (...) {
            close();
            throw;
        }
    }
    ~Scratch() { close(); }

    // The schema that holds the system's tables in the database.
    QString schema() const { return m_schema; }

    // How the statements of a build read the names they do not qualify:
    // as the system's schema is made (the scratch's path), or as
    // pg_restore runs a dump's (an empty path: an operator or a function
    // written without its schema is one of pg_catalog's).
    enum class Path { System, Restore };

    // Builds statements, as they stand, in one transaction; reads the
    // definitions of what they made (always with the scratch's path, so
    // that both builds are written alike) and rolls it all back. When a
    // statement fails, failedAt is its index and nothing is read.
    QHash<QString, QString> build(const QStringList &statements, qsizetype *failedAt = nullptr,
                                  Path path = Path::System)
    {
        QHash<QString, QString> made;
        run(QStringLiteral("BEGIN"));
        if (path == Path::Restore)
            run(QStringLiteral("SELECT pg_catalog.set_config('search_path', '', true)"));
        for (qsizetype i = 0; i < statements.size(); ++i) {
            QSqlQuery q(m_db);
            if (!q.exec(statements.at(i))) {
                run(QStringLiteral("ROLLBACK"));
                if (!failedAt)
                    throw db::DbError(q.lastError());
                *failedAt = i;
                return made;
            }
        }
        if (path == Path::Restore) {
            QSqlQuery reset(m_db);
            reset.prepare(QStringLiteral("SELECT pg_catalog.set_config('search_path', ?, true)"));
            reset.addBindValue(m_searchPath);
            if (!reset.exec()) {
                const db::DbError e(reset.lastError());
                run(QStringLiteral("ROLLBACK"));
                throw e;
            }
        }
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QString::fromLatin1(kBuiltDefinitions))) {
            const db::DbError e(q.lastError());
            run(QStringLiteral("ROLLBACK"));
            throw e;
        }
        while (q.next())
            made.insert(q.value(0).toString(), q.value(1).toString());
        run(QStringLiteral("ROLLBACK"));
        if (failedAt)
            *failedAt = -1;
        return made;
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
    QString m_searchPath;
};

// The support functions as earlier programs made them: a dump of a
// database made then holds these bodies. (The functions are never taken
// from a dump; these are recognised as the system's all the same.)
const QStringList &earlierSupportStatements()
{
    static const QStringList statements = {
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_int(v text) RETURNS bigint LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT CASE WHEN v IS NULL THEN NULL ELSE coalesce(trunc(substring(v from "
                       "'^\\s*([-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)')::numeric)::bigint, 0) "
                       "END $$"),
    };
    return statements;
}

// The system's own definitions, as the server writes them: today's schema
// and the support functions of every version.
QHash<QString, QSet<QString>> systemDefinitions(Scratch &scratch, QStringList *required)
{
    QStringList today;
    for (const QString &sql : db::serverSchemaStatements())
        if (sql.startsWith(QLatin1String("CREATE ")) && !sql.startsWith(QLatin1String("CREATE EXTENSION")))
            today << sql;
    QHash<QString, QSet<QString>> accepted;
    const QHash<QString, QString> built = scratch.build(today);
    for (auto it = built.cbegin(); it != built.cend(); ++it) {
        accepted[it.key()].insert(it.value());
        if (!it.key().startsWith(QLatin1String("function ")))
            *required << it.key();
    }
    // A version before sorted the text columns in the database's own
    // locale: its tables (and the views and indexes over them) are the
    // system's as well, and are given the file's order as the database
    // opens after the restore; so are the support functions as earlier
    // programs made them.
    QStringList localeSorted;
    for (const QString &sql : std::as_const(today))
        localeSorted << QString(sql).remove(QStringLiteral(" COLLATE \"C\""));
    for (const QStringList &statements : {localeSorted, earlierSupportStatements()}) {
        const QHash<QString, QString> earlier = scratch.build(statements);
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            accepted[it.key()].insert(it.value());
    }
    return accepted;
}

struct DumpCheck {
    QString reason;          // empty when the dump is one of ours
    bool newer = false;      // made by a newer program
    QStringList restoreList; // the entries pg_restore is to restore
};

// Reads the dump's SQL as the restore would run it (and the support
// functions it holds besides) through the script reader. Empty when every
// statement is one of the system's restore; the reader's definitions are
// then in script.
QString readScript(const QString &file, const QStringList &entries, RestoreScript &script)
{
    const EntryList list(entries);
    const ClientRun r = runClient(QStringLiteral("pg_restore"),
                                  {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                                   list.option(), QStringLiteral("--file=-"), file},
                                  {}, {}, [&script](const QByteArray &line) {
                                      return script.addLine(QString::fromUtf8(line));
                                  });
    if (script.refused().isEmpty() && !r.finished)
        return QStringLiteral("pg_restore cannot read it: %1").arg(r.err);
    script.finish();
    if (!script.reason().isEmpty())
        return script.reason();
    if (!script.refused().isEmpty())
        return QStringLiteral("it holds statements that are not the system's: %1").arg(script.refused());
    return {};
}

// The dump's definitions built beside the system's own on the server and
// compared, object by object. Empty when every one is the system's and
// none of the system's is missing.
QString compareDefinitions(Scratch &scratch, const RestoreScript &script)
{
    QStringList required;
    const QHash<QString, QSet<QString>> accepted = systemDefinitions(scratch, &required);
    QStringList statements;
    for (const RestoreScript::Definition &d : script.definitions())
        statements << d.sql;
    qsizetype failed = -1;
    const QHash<QString, QString> built = scratch.build(statements, &failed, Scratch::Path::Restore);
    if (failed >= 0)
        return QStringLiteral("it holds definitions that are not the system's: %1")
            .arg(script.definitions().at(failed).entry);
    QStringList differing;
    for (auto it = built.cbegin(); it != built.cend(); ++it)
        if (!accepted.value(it.key()).contains(it.value()))
            differing << it.key();
    if (!differing.isEmpty()) {
        std::sort(differing.begin(), differing.end());
        return QStringLiteral("it holds definitions that are not the system's: %1")
            .arg(util::firstFew(differing));
    }
    QStringList missing;
    for (const QString &key : required)
        if (!built.contains(key))
            missing << key;
    std::sort(missing.begin(), missing.end());
    if (!missing.isEmpty())
        return QStringLiteral("the database has no %1").arg(util::firstFew(missing));
    return {};
}

// Reads a dump without restoring any of it: its table of contents names
// only what is the system's, every table of the schema is there, it is
// not a newer program's, and what a restore of it would run is nothing
// but the system's own definitions and rows (built and compared on
// scratch's connection, in its temporary schema), with no right given or
// taken and every table's ids numbered on past its rows'.
DumpCheck checkDump(Scratch &scratch, const QString &file)
{
    DumpCheck c;
    const ClientRun toc = runClient(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    if (!toc.finished) {
        c.reason = QStringLiteral("pg_restore cannot read it: %1").arg(toc.err);
        return c;
    }
    std::vector<TocEntry> entries;
    for (const QString &line : QString::fromUtf8(toc.out).split(QLatin1Char('\n')))
        if (std::optional<TocEntry> e = parseTocLine(line))
            entries.push_back(*e);
    // The schema that holds the system's tables; nothing may lie in another.
    const DumpContents ours;
    QString schema;
    for (const TocEntry &e : entries)
        if (e.type == QLatin1String("TABLE") && e.name.compare(QLatin1String("tbluseraccess"), Qt::CaseInsensitive) == 0)
            schema = e.schema;
    if (schema.isEmpty()) {
        c.reason = QStringLiteral("the database has no table tblUserAccess");
        return c;
    }
    QStringList foreign;
    QSet<QString> tablesSeen, relations, functions;
    QStringList readList; // what the script reader reads: the restore's entries and the functions
    for (const TocEntry &e : entries) {
        if (e.schema != QLatin1String("-") && e.schema != schema) {
            foreign << e.type.section(QLatin1Char(' '), 0, 0).toLower() + QLatin1Char(' ') + e.schema
                           + QLatin1Char('.') + e.name;
            continue;
        }
        if (const QString f = ours.foreign(e); !f.isEmpty()) {
            foreign << f;
            continue;
        }
        if (e.type == QLatin1String("TABLE"))
            tablesSeen.insert(e.name.toLower());
        static const QStringList relationTypes = {"TABLE", "VIEW", "INDEX", "SEQUENCE"};
        if (relationTypes.contains(e.type))
            relations.insert(e.name);
        if (e.type == QLatin1String("FUNCTION")) {
            functions.insert(e.name.section(QLatin1Char('('), 0, 0));
            readList << e.line;
        }
        // The extension and the support functions are never taken from a
        // dump: the database keeps its own (dropping the extension would
        // take every workstation's scratch tables with it, and a function's
        // body in a file is not to be trusted).
        const bool keptAsItIs = e.type == QLatin1String("EXTENSION") || e.type == QLatin1String("COMMENT")
                                || e.type == QLatin1String("FUNCTION") || e.type == QLatin1String("OPERATOR")
                                || (e.type == QLatin1String("ACL") && e.name.startsWith(QLatin1String("FUNCTION ")));
        if (!keptAsItIs) {
            c.restoreList << e.line;
            readList << e.line;
        }
    }
    foreign.removeDuplicates();
    if (!foreign.isEmpty()) {
        c.reason = QStringLiteral("it holds what is not the system's: %1").arg(util::firstFew(foreign));
        return c;
    }
    QStringList missing;
    for (const QString &t : db::tableNames() + QStringList{db::versionTableName()})
        if (!tablesSeen.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty()) {
        c.reason = QStringLiteral("the database has no table %1").arg(util::firstFew(missing));
        return c;
    }
    const int version = dumpVersion(file);
    if (version < 0) {
        c.reason = QStringLiteral("its version cannot be read");
        return c;
    }
    if (version > db::kSchemaVersion) {
        c.newer = true;
        return c;
    }
    RestoreScript script(schema, relations, functions);
    c.reason = readScript(file, readList, script);
    if (c.reason.isEmpty())
        c.reason = compareDefinitions(scratch, script);
    return c;
}

// While pg_restore runs, another workstation in the middle of a save or a
// reading holds tables that the restore must replace, and the restore waits
// for it. A wait that lasts is cut short (the restore is then undone in
// full) rather than leaving this workstation hanging.
class LockWatch {
public:
    static constexpr int kPatienceMs = 15000;

    LockWatch(const QString &setting, const QString &appName) : m_appName(appName)
    {
        try {
            m_db = db::openConnection(m_name, setting);
        } catch (const db::DbError &) {
            m_db = QSqlDatabase();
        }
    }
    ~LockWatch()
    {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool cancelled() const { return m_cancelled; }

    void check()
    {
        if (!m_db.isValid() || !m_db.isOpen() || m_cancelled)
            return;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? "
                                 "AND wait_event_type = 'Lock'"));
        q.addBindValue(m_appName);
        if (!q.exec() || !q.next()) {
            m_waiting.invalidate();
            return;
        }
        const qint64 pid = q.value(0).toLongLong();
        q.finish();
        if (!m_waiting.isValid()) {
            m_waiting.start();
            return;
        }
        if (m_waiting.elapsed() < kPatienceMs)
            return;
        QSqlQuery cancel(m_db);
        cancel.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        cancel.addBindValue(pid);
        m_cancelled = cancel.exec();
    }

private:
    const QString m_name = QStringLiteral("masters-restore-watch");
    QString m_appName;
    QSqlDatabase m_db;
    QElapsedTimer m_waiting;
    bool m_cancelled = false;
};

QString inUseDescription()
{
    return QStringLiteral("The database is in use. Please stop all the Clients using Kelto-Tarvela");
}

// The system's tables and views, as pg_dump's --table takes them: by name,
// in the schema that holds them.
QStringList ownTables(const QString &schema)
{
    QString quoted = schema;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QStringList args;
    for (const QString &name :
         db::tableNames() + db::retiredTableNames() + QStringList{db::versionTableName()} + db::viewNames())
        args << QStringLiteral("--table=\"%1\".%2").arg(quoted, name.toLower());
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
    // What comes with the tables (a trigger on one of them, a definition
    // changed on the server) would make the restore refuse the dump: that
    // is said now, not on the day the Backup is needed.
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

DatabaseCopy::RestoreResult restore(const QString &setting, const QString &source)
{
    if (!QFileInfo(source).isFile())
        return DatabaseCopy::RestoreResult::NoBackup;
    // Nothing changes before the dump is known to be one of ours.
    DumpCheck c;
    {
        Scratch scratch(setting);
        c = checkDump(scratch, source);
    }
    if (c.newer)
        throw db::DbError(madeByNewerProgram());
    if (!c.reason.isEmpty())
        throw db::DbError(notOurs(c.reason));
    const EntryList list(c.restoreList);

    db::closeMainConnection();
    const QString appName = QStringLiteral("pharmacy-restore-%1").arg(QCoreApplication::applicationPid());
    ClientRun r;
    bool cancelled = false;
    {
        LockWatch watch(setting, appName);
        // One transaction: a restore that fails at any point leaves the
        // database as it was.
        r = runClient(QStringLiteral("pg_restore"),
                      {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                       QStringLiteral("--no-owner"), QStringLiteral("--no-password"), list.option(),
                       QStringLiteral("--dbname=") + connectionString(setting), source},
                      appName, [&watch] { watch.check(); });
        cancelled = watch.cancelled();
    }
    if (!r.finished)
        throw db::DbError(cancelled ? inUseDescription() + QStringLiteral(". The database has been left as it was.")
                                    : QStringLiteral("The Backup could not be restored; the database has been left "
                                                     "as it was.\n\n%1")
                                          .arg(r.err));
    // Brought up to today's schema as it opens.
    db::openMainConnection(setting);
    return DatabaseCopy::RestoreResult::Restored;
}

} // namespace masters::servercopy
