#include "masters/serverrows.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <optional>
#include <utility>

#include "data/db.h"
#include "data/schema.h"
#include "masters/serversql.h"

namespace masters::servercopy {

namespace {

// Whether a field is a number exactly as pg_dump writes one into a column
// of the kind, matched as a whole: an optional minus; digits (a leading
// zero only alone); for numeric and floating-point columns an optional
// point followed by digits; for floating-point columns an optional
// exponent (e or E, an optional sign, digits). The server reads more than
// these as numbers (NaN written every way, hexadecimal, blanks, a plus, an
// escaped digit): none of them is taken.
bool writtenAsPgDumpWrites(QByteArrayView t, CheckedField::Kind kind)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    const auto digits = [&](bool leadingZero) {
        const qsizetype from = i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i > from && (leadingZero || t[from] != '0' || i - from == 1);
    };
    if (i < n && t[i] == '-')
        ++i;
    if (!digits(false))
        return false;
    if (kind != CheckedField::Kind::Integer && i < n && t[i] == '.') {
        ++i;
        if (!digits(true))
            return false;
    }
    if (kind == CheckedField::Kind::Float && i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits(true))
            return false;
    }
    return i == n;
}

// Whether a number written as pg_dump writes one (writtenAsPgDumpWrites)
// is one that its column's type holds, as the server reads it: a whole
// number within the type's range (a digit string of any length is
// compared by its digits, never converted first); a floating-point number
// that neither overflows nor underflows to zero (the server refuses both,
// and takes a denormal); a numeric within the server's digits before and
// after the point.
bool heldByTheType(QByteArrayView t, const CheckedField &field)
{
    const bool negative = t.startsWith('-');
    const QByteArrayView magnitude = negative ? t.sliced(1) : t;
    switch (field.kind) {
    case CheckedField::Kind::Integer: {
        const QByteArrayView largest = field.bytes == 2   ? (negative ? "32768" : "32767")
                                       : field.bytes == 4 ? (negative ? "2147483648" : "2147483647")
                                                          : (negative ? "9223372036854775808" : "9223372036854775807");
        return magnitude.size() < largest.size()
               || (magnitude.size() == largest.size() && std::memcmp(magnitude.data(), largest.data(),
                                                                      size_t(largest.size())) <= 0);
    }
    case CheckedField::Kind::Numeric: {
        const qsizetype point = magnitude.indexOf('.');
        const qsizetype whole = point < 0 ? magnitude.size() : point;
        const qsizetype fraction = point < 0 ? 0 : magnitude.size() - point - 1;
        return whole <= 131072 && fraction <= 16383;
    }
    case CheckedField::Kind::Float: {
        // Without an exponent, a number of up to 30 characters has fewer
        // whole digits than a real's largest (39), and a first digit that
        // is not zero within 30 places of the point, far from the smallest
        // a real holds (45 places): it is held, whatever its digits. Nearly
        // every field is such a number, and need not be read.
        if (t.size() <= 30 && !t.contains('e') && !t.contains('E'))
            return true;
        // Read in the C locale whatever the program's: the field is
        // pg_dump's, with a point.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const std::string text(t.data(), size_t(t.size()));
        errno = 0;
        const double value = field.bytes == 4 ? double(strtof_l(text.c_str(), nullptr, c))
                                              : strtod_l(text.c_str(), nullptr, c);
        return errno != ERANGE || (value != 0.0 && !std::isinf(value));
    }
    case CheckedField::Kind::Text:
        break;
    }
    return true;
}

// A field as a refusal quotes it: whole, or its first characters and its
// length when it is long (the message stays short).
QString quoted(QByteArrayView t)
{
    constexpr qsizetype kShown = 24;
    if (t.size() <= 2 * kShown)
        return QLatin1Char('\'') + QString::fromUtf8(t) + QLatin1Char('\'');
    return QStringLiteral("'%1...' (%2 characters)").arg(QString::fromUtf8(t.first(kShown))).arg(t.size());
}

// The characters of a text field as the server stores it (COPY's escapes
// read as the server reads them: each gives one byte), counted as SQLite
// counts them: every byte that does not continue a UTF-8 sequence begins a
// character.
qint64 textCharacters(QByteArrayView t)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const qsizetype n = t.size();
    qint64 characters = 0;
    for (qsizetype i = 0; i < n;) {
        unsigned char byte = static_cast<unsigned char>(t[i]);
        if (byte == '\\' && i + 1 < n) {
            const char c = t[i + 1];
            i += 2;
            if (isOctal(c)) {
                unsigned value = unsigned(c - '0');
                for (int k = 1; k < 3 && i < n && isOctal(t[i]); ++k, ++i)
                    value = value * 8 + unsigned(t[i] - '0');
                byte = static_cast<unsigned char>(value);
            } else if (c == 'x' && i < n && isHex(t[i])) {
                unsigned value = 0;
                for (int k = 0; k < 2 && i < n && isHex(t[i]); ++k, ++i)
                    value = value * 16 + unsigned(QByteArray(1, t[i]).toUInt(nullptr, 16));
                byte = static_cast<unsigned char>(value);
            } else {
                byte = static_cast<unsigned char>(c); // \b, \f, \n, \r, \t, \v, \\: one byte each
            }
        } else {
            ++i;
        }
        if ((byte & 0xC0) != 0x80)
            ++characters;
    }
    return characters;
}

// What of a row's checked fields is not as the program and pg_dump write
// it: the column, and what the field holds (the field as written, or a
// text's length); nullopt when there is none.
struct FieldFault {
    QString column;
    QString found;
    int longest = 0; // a text's column: the longest the program writes there
    QString beyond;  // a number's column: the type whose range the number is beyond
};

std::optional<FieldFault> fieldFault(const QByteArray &row, const CheckedFields &fields)
{
    if (fields.isEmpty())
        return std::nullopt;
    // Every row of the dump passes here, twice: the fields are found in
    // place, and only the checked ones looked at.
    const char *p = row.constData();
    const char *const end = p + row.size();
    int field = 0;
    qsizetype next = 0; // the next checked field's place in fields
    while (next < fields.size()) {
        const char *tab = static_cast<const char *>(std::memchr(p, '\t', size_t(end - p)));
        const char *const fieldEnd = tab ? tab : end;
        const CheckedField &checked = fields.at(next);
        if (field == checked.place) {
            const QByteArrayView text(p, fieldEnd - p);
            if (text != "\\N") {
                if (checked.kind != CheckedField::Kind::Text) {
                    if (!writtenAsPgDumpWrites(text, checked.kind))
                        return FieldFault{checked.name, quoted(text), 0, {}};
                    if (!heldByTheType(text, checked))
                        return FieldFault{checked.name, quoted(text), 0, checked.type};
                } else if (checked.longest > 0 && text.size() > checked.longest) {
                    // A text has at most as many characters as bytes.
                    if (const qint64 characters = textCharacters(text); characters > checked.longest)
                        return FieldFault{checked.name, QStringLiteral("a text of %1 characters").arg(characters),
                                          checked.longest, {}};
                }
            }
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
                       "string_agg(a.attname, ',' ORDER BY a.attnum), string_agg(t.typname, ',' ORDER BY a.attnum) "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "JOIN pg_type t ON t.oid = a.atttypid "
                       "WHERE c.relnamespace = %1 AND c.relkind IN ('r', 'c') GROUP BY n.nspname, c.relname")
            .arg(namespaceSql),
        {dumpSchema});
    QHash<QString, RowsCopy> out;
    while (q.next()) {
        RowsCopy copy{q.value(1).toString().toUtf8(), q.value(2).toString(), {}};
        // The system's column names and types hold no comma: one entry per
        // column.
        const QString table = q.value(0).toString();
        const QStringList columns = q.value(3).toString().split(QLatin1Char(','));
        const QStringList types = q.value(4).toString().split(QLatin1Char(','));
        for (qsizetype i = 0; i < columns.size() && i < types.size(); ++i) {
            CheckedField f;
            f.place = int(i);
            f.name = columns.at(i);
            const QString &type = types.at(i);
            static const QHash<QString, std::pair<int, QString>> numbers = {
                {QStringLiteral("int2"), {2, QStringLiteral("smallint")}},
                {QStringLiteral("int4"), {4, QStringLiteral("integer")}},
                {QStringLiteral("int8"), {8, QStringLiteral("bigint")}},
                {QStringLiteral("float4"), {4, QStringLiteral("real")}},
                {QStringLiteral("float8"), {8, QStringLiteral("double precision")}},
                {QStringLiteral("numeric"), {0, QStringLiteral("numeric")}}};
            if (const auto number = numbers.constFind(type); number != numbers.cend()) {
                f.bytes = number->first;
                f.type = number->second;
            }
            if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8"))
                f.kind = CheckedField::Kind::Integer;
            else if (type == QLatin1String("numeric"))
                f.kind = CheckedField::Kind::Numeric;
            else if (type == QLatin1String("float4") || type == QLatin1String("float8"))
                f.kind = CheckedField::Kind::Float;
            else if (type == QLatin1String("text") || type == QLatin1String("citext")
                     || type == QLatin1String("varchar") || type == QLatin1String("bpchar"))
                f.kind = CheckedField::Kind::Text, f.longest = db::longestText(table, f.name);
            else
                continue;
            copy.fields << f;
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
        } else if (const std::optional<FieldFault> field = fieldFault(l, m_tables.at(m_table).fields)) {
            m_reason = QStringLiteral("the rows of table %1 hold %2 in column %3, in row %4")
                           .arg(tableName(), field->found, field->column)
                           .arg(m_row + 1);
            if (field->longest > 0)
                m_reason += QStringLiteral(", where the program keeps a text of at most %1 characters")
                                .arg(field->longest);
            if (!field->beyond.isEmpty())
                m_reason += QStringLiteral(", a number that the column's type (%1) cannot hold").arg(field->beyond);
        } else {
            ++m_row;
            if (m_handler.row)
                m_handler.row(l + '\n');
        }
        break;
    case State::Tail:
        // After a table's rows pg_restore writes blank lines, then its
        // comment over the next table's entry (or over the dump's end),
        // which names that table: until that line, whatever else comes
        // still belongs to the table whose rows ended.
        if (m_table < m_tables.size()
            && (l == m_tables.at(m_table).copyLine
                || l.startsWith("-- Data for Name: " + m_tables.at(m_table).name.toUtf8() + "; Type: TABLE DATA; "))) {
            if (l == m_tables.at(m_table).copyLine)
                begin();
            else
                m_state = State::Head;
        } else if (!ownLine(l)) {
            m_reason = QStringLiteral("the rows of table %1 are followed by what is not a row")
                           .arg(m_tables.at(m_table - 1).name);
        }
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
        out.append({e.name, copy.dumpLine, copy.fields});
    }
    return out;
}


QString readRows(const DumpFile &dump, const QList<TocEntry> &entries, RowsStream &stream,
                 const std::function<void()> &watch, const std::function<void()> &meanwhile)
{
    QStringList lines;
    for (const TocEntry &e : entries)
        lines << e.line;
    const EntryList list(lines);
    const ClientRun r =
        runClient(pgRestore(), {QStringLiteral("--data-only"), list.option(), QStringLiteral("--file=-")},
                  {}, watch, [&stream](const QByteArray &line) { return stream.line(line); }, &dump, &list,
                  meanwhile);
    // A pg_restore killed in the middle of a row has handed on what it
    // wrote of it: what it was ended by is said, not what the row lacks.
    r.throwIfStopped();
    if (!stream.stopped() && !r.finished)
        return r.unreadable();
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
