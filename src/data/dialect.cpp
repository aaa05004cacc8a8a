#include "data/dialect.h"
#include "data/schema.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <libpq-fe.h>

#include "data/db.h"

namespace db {

bool isServerSetting(const QString &setting)
{
    return setting.startsWith(QLatin1String(kPostgresPrefix), Qt::CaseInsensitive);
}

ServerSetting parseServerSetting(const QString &setting)
{
    static const QStringList known = {QStringLiteral("host"),    QStringLiteral("port"),
                                      QStringLiteral("dbname"),  QStringLiteral("user"),
                                      QStringLiteral("service"), QStringLiteral("sslmode"),
                                      QStringLiteral("connect_timeout")};
    ServerSetting s;
    const QString body = setting.mid(int(qstrlen(kPostgresPrefix)));
    for (const QString &word : body.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = word.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? word : word.left(eq)).trimmed().toLower();
        if (key == QLatin1String("password"))
            throw DbError(QStringLiteral("A password is never written in the connection setting: put it in the "
                                         "user's PostgreSQL password file (~/.pgpass) or service file."));
        if (eq < 0 || !known.contains(key))
            throw DbError(QStringLiteral("The database setting has a word that is not understood: %1").arg(word.left(eq < 0 ? word.size() : eq)));
        s.words.insert(key, word.mid(eq + 1));
    }
    if (s.value("dbname").isEmpty() && s.value("service").isEmpty())
        throw DbError(QStringLiteral("The database setting names no database (dbname) and no service."));
    return s;
}

QString serverSettingText(const ServerSetting &s)
{
    QStringList words;
    for (const char *key : {"host", "port", "dbname", "user", "service", "sslmode", "connect_timeout"}) {
        const QString v = s.value(key);
        if (!v.isEmpty())
            words << QString::fromLatin1(key) + QLatin1Char('=') + v;
    }
    return QString::fromLatin1(kPostgresPrefix) + words.join(QLatin1Char(' '));
}

QString withDatabaseName(const QString &setting, const QString &name)
{
    ServerSetting s = parseServerSetting(setting);
    s.words.insert(QStringLiteral("dbname"), name);
    return serverSettingText(s);
}

void runOnce(const QString &setting, const QString &sql)
{
    const QString connection = QStringLiteral("run-once");
    {
        QSqlDatabase d = openConnection(connection, setting);
        QSqlQuery q(d);
        const bool ok = q.exec(sql);
        const QSqlError error = q.lastError();
        q.finish();
        d.close();
        if (!ok) {
            QSqlDatabase::removeDatabase(connection);
            throw DbError(error, Engine::PostgreSQL);
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

Engine engineOf(const QSqlDatabase &d)
{
    return d.driverName() == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

Engine engineOf(const QSqlQuery &q)
{
    return q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL ? Engine::PostgreSQL : Engine::SQLite;
}

namespace {

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Skips blanks from i; returns the first index that is no blank.
int skipBlanks(const QString &s, int i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// The word that starts at i (or an empty string).
QString wordAt(const QString &s, int i)
{
    int j = i;
    while (j < s.size() && identChar(s.at(j)))
        ++j;
    return s.mid(i, j - i);
}

// The index of the quote that closes the quoted text or name opening at i
// (a doubled quote stays inside it), or the last index when none does.
int closingQuote(const QString &s, int i)
{
    const QChar quote = s.at(i);
    int end = i + 1;
    for (;;) {
        end = int(s.indexOf(quote, end));
        if (end < 0 || end + 1 >= s.size() || s.at(end + 1) != quote)
            break;
        end += 2;
    }
    return end < 0 ? int(s.size()) - 1 : end;
}

// The index of the ')' that closes the '(' at open, or -1; quoted texts and
// names are stepped over.
int closingParen(const QString &s, int open)
{
    int depth = 0;
    for (int i = open; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = s.indexOf(c, i + 1);
            if (end < 0)
                return -1;
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

QString translate(const QString &sql, bool ddl);

// CAST(inner): the type after the last top-level AS decides.
QString translateCast(const QString &inner, bool ddl)
{
    static const QRegularExpression re(QStringLiteral("^(.*)\\s+AS\\s+([A-Za-z]+(?:\\s+[A-Za-z]+)?)\\s*$"),
                                       QRegularExpression::DotMatchesEverythingOption
                                           | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(inner);
    if (!m.hasMatch())
        return QStringLiteral("CAST(") + translate(inner, ddl) + QLatin1Char(')');
    const QString expr = translate(m.captured(1), ddl);
    const QString type = m.captured(2).toUpper();
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT"))
        return QStringLiteral("pharma_int(") + expr + QLatin1Char(')');
    if (type == QLatin1String("REAL"))
        return QStringLiteral("CAST(") + expr + QStringLiteral(" AS double precision)");
    if (type == QLatin1String("TEXT"))
        return QStringLiteral("pharma_text(") + expr + QLatin1Char(')');
    return QStringLiteral("CAST(") + expr + QStringLiteral(" AS ") + m.captured(2) + QLatin1Char(')');
}

QString translate(const QString &sql, bool ddl)
{
    QString out;
    out.reserve(sql.size() + 16);
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = closingQuote(sql, i);
            out += QStringView(sql).mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        if (!identStart(c) || (i > 0 && identChar(sql.at(i - 1)))) {
            out += c;
            ++i;
            continue;
        }
        const QString word = wordAt(sql, i);
        const QString upper = word.toUpper();
        const int after = i + int(word.size());
        const int next = skipBlanks(sql, after);
        const bool call = next < n && sql.at(next) == QLatin1Char('(');
        if (upper == QLatin1String("COLLATE") && wordAt(sql, next).toUpper() == QLatin1String("NOCASE")) {
            // citext compares without regard to case already.
            i = next + int(qstrlen("NOCASE"));
            continue;
        }
        if (upper == QLatin1String("NOT") && wordAt(sql, next).toUpper() == QLatin1String("INDEXED")) {
            // SQLite's "table NOT INDEXED" (read the table itself, no index)
            // is a hint to its planner alone; PostgreSQL's chooses by itself.
            i = next + int(qstrlen("INDEXED"));
            continue;
        }
        if (upper == QLatin1String("COLLATE") && wordAt(sql, next).toUpper() == QLatin1String("BINARY")) {
            // A comparison that minds case: an operand of type text makes
            // citext = text compare as text does, case and all.
            out += QStringLiteral("::text");
            i = next + int(qstrlen("BINARY"));
            continue;
        }
        if (upper == QLatin1String("LIMIT") && QStringView(sql).mid(next).startsWith(QLatin1String("-1"))
            && (next + 2 >= n || !identChar(sql.at(next + 2)))) {
            // SQLite's "no limit" (with an OFFSET, which SQLite takes only
            // after a LIMIT) is the server's LIMIT ALL.
            out += QStringLiteral("LIMIT ALL");
            i = next + 2;
            continue;
        }
        if (upper == QLatin1String("LIKE")) {
            out += QStringLiteral("ILIKE");
        } else if (upper == QLatin1String("ROUND") && call) {
            out += QStringLiteral("pharma_round");
        } else if (upper == QLatin1String("CAST") && call) {
            const int close = closingParen(sql, next);
            if (close > 0) {
                out += translateCast(sql.mid(next + 1, close - next - 1), ddl);
                i = close + 1;
                continue;
            }
            out += word;
        } else if (ddl && upper == QLatin1String("TEXT")) {
            // Texts sort by their characters' codes, as SQLite sorts them
            // (NOCASE after folding the letters), whatever the server's
            // locale: a locale's order skips blanks and punctuation, so that
            // "AB DRUGS" would come before "A K DRUGS".
            const int w2 = next;
            if (wordAt(sql, w2).toUpper() == QLatin1String("COLLATE")) {
                const int w3 = skipBlanks(sql, w2 + int(qstrlen("COLLATE")));
                if (wordAt(sql, w3).toUpper() == QLatin1String("NOCASE")) {
                    out += QStringLiteral("citext COLLATE \"C\"");
                    i = w3 + int(qstrlen("NOCASE"));
                    continue;
                }
                out += word; // a collation of its own
            } else {
                out += word + QStringLiteral(" COLLATE \"C\"");
            }
        } else if (ddl && upper == QLatin1String("REAL")) {
            out += QStringLiteral("double precision");
        } else if (ddl && upper == QLatin1String("INTEGER")) {
            static const QRegularExpression pk(QStringLiteral("\\GPRIMARY\\s+KEY\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = pk.match(sql, next);
            if (m.hasMatch()) {
                // SQLite numbers a row whose INTEGER PRIMARY KEY is left out.
                out += QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                i = int(m.capturedEnd());
                continue;
            }
            out += QStringLiteral("bigint");
        } else {
            out += word;
        }
        i = after;
    }
    return out;
}

// SQLite sorts an empty value (NULL) before every other, so last when the
// order is DESC; PostgreSQL the other way round. Each term of every ORDER BY
// (of a query, a subquery or a window) that does not say where its empty
// values go is given SQLite's place for them.
QString nullsAsSqlite(const QString &sql)
{
    struct List {
        int depth;
        bool desc = false;
        bool nulls = false;
    };
    QList<List> lists;
    QString out;
    out.reserve(sql.size() + 32);
    // The words after a term's own that end an ORDER BY list.
    static const QStringList ends = {QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"), QStringLiteral("ROWS"),
                                     QStringLiteral("RANGE"),  QStringLiteral("GROUPS"), QStringLiteral("FETCH"),
                                     QStringLiteral("FOR"),    QStringLiteral("UNION"),  QStringLiteral("EXCEPT"),
                                     QStringLiteral("INTERSECT")};
    auto endTerm = [&out](List &l) {
        if (!l.nulls) {
            int at = int(out.size());
            while (at > 0 && out.at(at - 1).isSpace())
                --at;
            out.insert(at, l.desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
        }
        l.desc = l.nulls = false;
    };
    const int n = int(sql.size());
    int depth = 0;
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const bool inList = !lists.isEmpty() && lists.last().depth == depth;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = closingQuote(sql, i);
            out += QStringView(sql).mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (inList) {
                endTerm(lists.last());
                lists.removeLast();
            }
            --depth;
        } else if (c == QLatin1Char(',') && inList) {
            endTerm(lists.last());
        } else if (identStart(c) && (i == 0 || !identChar(sql.at(i - 1)))) {
            const QString word = wordAt(sql, i);
            const QString upper = word.toUpper();
            const int after = i + int(word.size());
            if (upper == QLatin1String("ORDER") && wordAt(sql, skipBlanks(sql, after)).toUpper() == QLatin1String("BY")) {
                const int by = skipBlanks(sql, after) + 2;
                out += QStringView(sql).mid(i, by - i);
                lists.append(List{depth});
                i = by;
                continue;
            }
            if (inList) {
                if (upper == QLatin1String("DESC"))
                    lists.last().desc = true;
                else if (upper == QLatin1String("NULLS"))
                    lists.last().nulls = true;
                else if (ends.contains(upper)) {
                    endTerm(lists.last());
                    lists.removeLast();
                }
            }
            out += word;
            i = after;
            continue;
        }
        out += c;
        ++i;
    }
    while (!lists.isEmpty()) {
        endTerm(lists.last());
        lists.removeLast();
    }
    return out;
}

bool isTableDefinition(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TABLE|ALTER\\s+TABLE)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

} // namespace

const QStringList &scratchTables()
{
    static const QStringList tables = {QStringLiteral("temp"), QStringLiteral("temp1"), QStringLiteral("expiry_days")};
    return tables;
}

bool isScratchTable(const QString &name) { return scratchTables().contains(name.toLower()); }

QString scratchTableEmptied(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*DELETE\\s+FROM\\s+\"?([A-Za-z_][A-Za-z0-9_]*)\"?\\s*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch() || !isScratchTable(m.captured(1)))
        return {};
    return m.captured(1).toLower();
}

namespace {
// A scratch table emptied whole is truncated: a DELETE would leave its rows
// behind as dead rows, and a session's temporary table is never vacuumed, so
// every later report of the session would read through them. TRUNCATE gives
// their space back at once, in one plain statement (a block choosing between
// the two by the table's size is compiled afresh by the server every time).
// The data layer's exec() sends a DELETE instead where it knows the table
// holds few rows (scratchEmptying in db.cpp).
// pg_temp: the session's own copy, never the database's table of that name.
QString scratchTruncation(const QString &sql)
{
    const QString table = scratchTableEmptied(sql);
    return table.isEmpty() ? QString() : QStringLiteral("TRUNCATE pg_temp.\"%1\"").arg(table);
}
} // namespace

QString toPostgres(const QString &sql)
{
    static QMutex lock;
    static QHash<QString, QString> cache;
    QMutexLocker guard(&lock);
    const auto found = cache.constFind(sql);
    if (found != cache.constEnd())
        return *found;
    const bool definition = isTableDefinition(sql);
    QString out = scratchTruncation(sql);
    if (out.isEmpty())
        out = definition ? translate(sql, true) : nullsAsSqlite(translate(sql, false));
    if (cache.size() > 4000)
        cache.clear();
    cache.insert(sql, out);
    return out;
}

QString dialectSql(const QSqlDatabase &d, const QString &sql)
{
    return isPostgres(d) ? toPostgres(sql) : sql;
}

QString distinctValuesSql(const QSqlDatabase &d, const QString &table, const QString &column, bool sorted,
                          const QString &condition)
{
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    if (!isPostgres(d))
        return QStringLiteral("SELECT DISTINCT %1 FROM %2%3%4")
            .arg(column, table, where, sorted ? QStringLiteral(" ORDER BY %1").arg(column) : QString());
    // Hashing a citext value folds its letters first, row by row: the rows'
    // distinct texts are found first (hashed as their bytes, cheap), and
    // only those few are then told apart as the column compares them
    // (letters of either case the same, ASCII alone as SQLite folds).
    return QStringLiteral("SELECT v FROM (SELECT DISTINCT (x::citext COLLATE \"C\") AS v FROM "
                          "(SELECT DISTINCT %1::text AS x FROM %2%3) AS a) AS b%4")
        .arg(column, table, where, sorted ? QStringLiteral(" ORDER BY ") + foldedSortTerm(d, QStringLiteral("v")) : QString());
}

QString steppedValuesSql(const QSqlDatabase &d, const QString &table, const QString &column, const QString &condition)
{
    if (!isPostgres(d))
        return QStringLiteral("SELECT DISTINCT %1 FROM %2%3 ORDER BY %1")
            .arg(column, table, condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
    // min() over the column's index is one seek; a Null, which min() passes
    // over, is asked for apart.
    const QString also = condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
    return QStringLiteral("WITH RECURSIVE s(v) AS (SELECT min(%1) FROM %2 WHERE true%3 UNION ALL "
                          "SELECT (SELECT min(%1) FROM %2 WHERE %1 > s.v%3) FROM s WHERE s.v IS NOT NULL) "
                          "SELECT v FROM (SELECT NULL AS v WHERE EXISTS (SELECT 1 FROM %2 WHERE %1 IS NULL%3) "
                          "UNION ALL SELECT v FROM s WHERE v IS NOT NULL) AS n ORDER BY v")
        .arg(column, table, also);
}

NamedSums sumsByName(const QSqlDatabase &d, const QString &name, const QString &table, const QString &column,
                     const QString &value, const QStringList &conditions, const QString &where, const QString &outer)
{
    NamedSums out;
    if (!isPostgres(d)) {
        for (const QString &cond : conditions)
            out.columns << QStringLiteral("(SELECT sum(coalesce(x.%1, 0)) FROM %2 x WHERE x.%3 = %4.%3 AND x.%5)")
                               .arg(value, table, column, outer, cond);
        return out;
    }
    QStringList inner, outerSums;
    for (int i = 0; i < conditions.size(); ++i) {
        inner << QStringLiteral("sum(CASE WHEN %1 THEN coalesce(%2, 0) END) AS v%3").arg(conditions.at(i), value).arg(i);
        outerSums << QStringLiteral("sum(v%1) AS v%1").arg(i);
        out.columns << QStringLiteral("%1.v%2").arg(name).arg(i);
    }
    out.with = QStringLiteral("%1 AS MATERIALIZED (SELECT (k::citext COLLATE \"C\") AS k, %2 FROM "
                              "(SELECT %3::text AS k, %4 FROM %5%6 GROUP BY %3::text) AS g GROUP BY 1)")
                   .arg(name, outerSums.join(QStringLiteral(", ")), column, inner.join(QStringLiteral(", ")), table,
                        where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    out.join = QStringLiteral("LEFT JOIN %1 ON %1.k = %2.%3").arg(name, outer, column);
    return out;
}

KeyedSum sumByKey(const QSqlDatabase &d, const QString &name, const QString &table, const QString &column,
                  const QString &value, const QString &condition, const QString &outer)
{
    KeyedSum out;
    if (!isPostgres(d)) {
        out.column = QStringLiteral("(SELECT sum(%1) FROM %2 x WHERE x.%3 = %4.%3 AND %5)").arg(value, table, column, outer, condition);
        return out;
    }
    out.join = QStringLiteral("LEFT JOIN (SELECT x.%1 AS k, sum(%2) AS v FROM %3 x WHERE %4 GROUP BY x.%1) AS %5 ON %5.k = %6.%1")
                   .arg(column, value, table, condition, name, outer);
    out.column = name + QStringLiteral(".v");
    return out;
}

QString foldedGroupSums(const QSqlDatabase &d, const QList<QPair<QString, QString>> &keys,
                        const QList<QPair<QString, QString>> &sums, const QString &from)
{
    QStringList columns, groups;
    if (!isPostgres(d)) {
        for (const auto &k : keys) {
            columns << k.first + QStringLiteral(" AS ") + k.second;
            groups << k.first;
        }
        for (const auto &s : sums)
            columns << s.first + QStringLiteral(" AS ") + s.second;
        return QStringLiteral("SELECT %1 FROM %2 GROUP BY %3").arg(columns.join(QStringLiteral(", ")), from, groups.join(QStringLiteral(", ")));
    }
    QStringList outer, places;
    for (int i = 0; i < keys.size(); ++i) {
        columns << QStringLiteral("(%1)::text AS %2").arg(keys.at(i).first, keys.at(i).second);
        groups << QStringLiteral("(%1)::text").arg(keys.at(i).first);
        outer << QStringLiteral("(%1::citext COLLATE \"C\") AS %1").arg(keys.at(i).second);
        places << QString::number(i + 1);
    }
    for (const auto &s : sums) {
        columns << s.first + QStringLiteral(" AS ") + s.second;
        outer << QStringLiteral("sum(%1) AS %1").arg(s.second);
    }
    return QStringLiteral("SELECT %1 FROM (SELECT %2 FROM %3 GROUP BY %4) AS bytes GROUP BY %5")
        .arg(outer.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), from, groups.join(QStringLiteral(", ")),
             places.join(QStringLiteral(", ")));
}

QStringList sortTerms(const QSqlDatabase &d, const QStringList &terms, const QList<int> &typeIds)
{
    if (!isPostgres(d))
        return terms;
    // Texts and numbers are told apart by their types' numbers; citext's is
    // the extension's, asked of the server (only when a column may be one).
    static const QList<int> notFolded = {16, 20, 21, 23, 25, 26, 700, 701, 1043, 1082, 1083, 1114, 1184, 1266, 1700};
    bool maybe = false;
    for (int i = 0; i < terms.size(); ++i)
        maybe = maybe || !notFolded.contains(typeIds.value(i, 25));
    if (!maybe)
        return terms;
    // Asked once a session: the server's process (its number) and the
    // connection's handle tell a session from the one before it.
    struct Known {
        const void *handle = nullptr;
        int process = 0;
        QVariant oid;
    };
    static QHash<QString, Known> known;
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    PGconn *conn = h.isValid() && h.constData() ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
    const int process = conn ? PQbackendPID(conn) : 0;
    Known &k = known[d.connectionName()];
    if (!conn || process == 0 || k.handle != conn || k.process != process) {
        k = {conn, process, scalar(QStringLiteral("SELECT to_regtype('citext')::oid"), {}, d)};
        if (!conn || process == 0)
            k.handle = nullptr;
    }
    const QVariant citext = k.oid;
    if (citext.isNull())
        return terms;
    QStringList out;
    for (int i = 0; i < terms.size(); ++i)
        out << (typeIds.value(i) == citext.toInt() ? nocaseSortTerm(d, terms.at(i)) : terms.at(i));
    return out;
}

QString foldedSortTerm(const QSqlDatabase &d, const QString &term)
{
    // citext folds with the database's own rules and compares as its
    // collation ("C") compares.
    return isPostgres(d) ? QStringLiteral("lower((%1)::text COLLATE \"default\") COLLATE \"C\"").arg(term) : term;
}

QString caseFreeIn(const QSqlDatabase &d, const QString &term, const QStringList &words)
{
    return caseFreeIn(isPostgres(d), term, words);
}

QString caseFreeIn(bool server, const QString &term, const QStringList &words)
{
    QStringList quoted;
    for (const QString &w : words) {
        QString text = w;
        if (server)
            for (QChar &c : text)
                if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                    c = QChar(c.unicode() - 'A' + 'a');
        quoted << QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    const QString left = server ? QStringLiteral("lower((%1)::text COLLATE \"C\")").arg(term) : term;
    if (quoted.size() == 1)
        return left + QStringLiteral(" = ") + quoted.first();
    return left + QStringLiteral(" IN (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString nocaseSortTerm(const QSqlDatabase &d, const QString &term)
{
    // lower() under "C" folds A to Z alone, as SQLite's NOCASE does.
    return isPostgres(d) ? QStringLiteral("lower((%1)::text COLLATE \"C\") COLLATE \"C\"").arg(term) : term;
}

QString wholeRoundTerm(const QSqlDatabase &d, const QString &term)
{
    // SQLite adds a half, away from zero, to the double and drops the
    // fraction (beyond 2^52 a double has none to drop).
    if (!isPostgres(d))
        return QStringLiteral("ROUND(%1)").arg(term);
    return QStringLiteral("(CASE WHEN ABS(%1) > 4503599627370496 THEN (%1) WHEN (%1) < 0 THEN TRUNC((%1) - 0.5) "
                          "ELSE TRUNC((%1) + 0.5) END)")
        .arg(term);
}

QStringList postgresSupportStatements()
{
    return {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
        // SQLite's ROUND: halves away from zero, on the decimal figure.
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_round(v double precision) RETURNS double precision "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT round(v::numeric)::double precision $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_round(v double precision, places bigint) RETURNS double precision "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT round(v::numeric, places::integer)::double precision $$"),
        // SQLite's CAST(... AS INTEGER): a number is truncated toward zero; a
        // text gives the whole number its leading digits spell (sign and
        // blanks before them allowed; '12.9' is 12 and '1e3' is 1), or 0.
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_int(v double precision) RETURNS bigint "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(v)::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_int(v numeric) RETURNS bigint "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(v)::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_int(v bigint) RETURNS bigint "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT v $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_int(v text) RETURNS bigint LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT CASE WHEN v IS NULL THEN NULL ELSE coalesce(substring(v from "
                       "'^\\s*([-+]?[0-9]+)')::bigint, 0) END $$"),
        // SQLite's text of a REAL: 15 significant figures, and a whole
        // number keeps its ".0" ("10.0", "60.18"); made by CAST(... AS TEXT)
        // and by || with a REAL on either side.
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_text(v double precision) RETURNS text LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT CASE WHEN position('.' in v::numeric::text) > 0 THEN v::numeric::text "
                       "ELSE v::numeric::text || '.0' END $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_text(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT v $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_text(v bigint) RETURNS text LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT v::text $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_text(v integer) RETURNS text LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT v::text $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_text(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS "
                       "$$ SELECT v::text $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a double precision, b text) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT pharma_text(a) || b $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a text, b double precision) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT a || pharma_text(b) $$"),
        // A whole number keeps its own text: its operators match exactly, so
        // the server does not make it a double to use the ones above.
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a bigint, b text) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT a::text || b $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a text, b bigint) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT a || b::text $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a integer, b text) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT a::text || b $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION pharma_cat(a text, b integer) RETURNS text LANGUAGE sql "
                       "IMMUTABLE AS $$ SELECT a || b::text $$"),
        QStringLiteral("DO $$ DECLARE t text; BEGIN "
                       "FOREACH t IN ARRAY ARRAY['double precision', 'bigint', 'integer'] LOOP "
                       "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '||' "
                       "AND oprleft = t::regtype AND oprright = 'text'::regtype) THEN "
                       "EXECUTE format('CREATE OPERATOR || (LEFTARG = %s, RIGHTARG = text, FUNCTION = pharma_cat)', t); "
                       "EXECUTE format('CREATE OPERATOR || (LEFTARG = text, RIGHTARG = %s, FUNCTION = pharma_cat)', t); "
                       "END IF; END LOOP; END $$"),
        // What the triggers of the medicines' monthly movement run.
        stockMonthFunctionStatement(),
        // And those of each day's sums.
        daySumsFunctionStatement(),
    };
}

} // namespace db
