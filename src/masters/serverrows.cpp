#include "masters/serverrows.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "data/db.h"
#include "masters/serversql.h"

namespace masters::servercopy {

namespace {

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


} // namespace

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

bool RowsStream::line(const QByteArray &l)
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

QString RowsStream::finish() const
{
    if (!m_reason.isEmpty() || (m_state == State::Tail && m_table == m_tables.size()))
        return m_reason;
    return m_state == State::Rows
               ? QStringLiteral("the rows of table %1 end without their last line (\\.)").arg(tableName())
               : QStringLiteral("the rows of table %1 cannot be read").arg(tableName());
}

QList<RowsStream::Table> streamTables(const QList<TocEntry> &entries, const QHash<QString, RowsCopy> &lines)
{
    QList<RowsStream::Table> out;
    for (const TocEntry &e : entries) {
        const RowsCopy copy = lines.value(e.name);
        out.append({e.name, copy.dumpLine, copy.numbers});
    }
    return out;
}


QString readRows(const DumpFile &dump, const QList<TocEntry> &entries, RowsStream &stream,
                 const std::function<void()> &watch)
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

} // namespace masters::servercopy
