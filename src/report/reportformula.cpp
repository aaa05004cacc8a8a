// Selection formulas and formula entries of the report control.
//
// The forms the windows write: {t.c} = 'x', {t.c}= n, {t.c}in Date(y,m,d) to
// Date(y,m,d), {t.c} >= #yyyy-mm-dd#, joined by and / or / not and
// parentheses; a quote inside a literal is written twice. A formula becomes a
// condition over the report's quoted result columns with every value bound,
// so nothing of its text ever reaches the SQL as text. Dates are compared
// only on the fields the report file declares as dates, in their stored form.

#include "report/report.h"

#include "data/textutil.h"

#include <QRegularExpression>

namespace report {

namespace {

// In, To and DateFn are the words in, to and date; Op covers all six comparison signs, told apart
// by the token's text. Minus is a token of its own, so the parser, not the lexer, decides where a
// sign may stand.
enum class Tok { End, Field, String, Number, DateLit, Op, LParen, RParen, Comma, Minus, And, Or, Not, In, To, DateFn };

// What text holds depends on kind: a field name without its braces, a literal with its quotes
// removed and doubled quotes folded, an unsigned number as written, or a word as typed. pos is
// kept so that the parser can still say where an error lies.
struct Token {
    Tok kind = Tok::End;
    QString text;      // field name, string value, operator, number text
    QDate date;        // DateLit
    int pos = 0;       // 0-based position in the formula
};

// Thrown by the lexer and the parser alike and caught in translateSelection, which turns it into
// the error text; callers of this unit see std::nullopt, not this type.
struct ParseError {
    QString message;
};

// ASCII digits only: a digit of another script is refused, never read as 0.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Parentheses and not may nest this deep; a deeper formula is refused
// rather than exhausting the stack.
constexpr int kMaxDepth = 100;

// Cuts the formula into tokens in one forward pass. m_i stands on the first character not yet
// consumed, and next() must move it past the token it returns, or all() would loop without end.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // The list closes with exactly one End token, even for blank input. The parser depends on it:
    // it looks at the current token without checking the list's size.
    QList<Token> all()
    {
        QList<Token> out;
        for (;;) {
            Token t = next();
            out.append(t);
            if (t.kind == Tok::End)
                break;
        }
        return out;
    }

private:
    [[noreturn]] void fail(const QString &what, int pos)
    {
        throw ParseError{QStringLiteral("%1 at position %2").arg(what).arg(pos + 1)};
    }

    Token next()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        Token t;
        t.pos = m_i;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s.at(m_i);
        if (c == QLatin1Char('{')) {
            const int close = m_s.indexOf(QLatin1Char('}'), m_i + 1);
            if (close < 0)
                fail(QStringLiteral("a field name is not closed with }"), m_i);
            t.kind = Tok::Field;
            t.text = m_s.mid(m_i + 1, close - m_i - 1).trimmed();
            // At most one dot is allowed, so {t.c} and {c} pass while {a.b.c}, {} and {1x} are
            // refused. Blanks just inside the braces have been trimmed away before the match.
            static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
            if (!name.match(t.text).hasMatch())
                fail(QStringLiteral("{%1} is not a field name").arg(t.text), m_i);
            m_i = close + 1;
            return t;
        }
        // Only the quote that opened the literal closes it, so the other kind may stand inside
        // unescaped. 'O''Neil' and "O'Neil" both give O'Neil, and '' gives an empty text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            t.kind = Tok::String;
            int j = m_i + 1;
            QString value;
            for (;;) {
                if (j >= m_s.size())
                    fail(QStringLiteral("a text in quotes is not closed"), m_i);
                if (m_s.at(j) == c) {
                    if (j + 1 < m_s.size() && m_s.at(j + 1) == c) { // a doubled quote is one quote
                        value += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += m_s.at(j++);
            }
            t.text = value;
            m_i = j + 1;
            return t;
        }
        if (c == QLatin1Char('#')) {
            const int close = m_s.indexOf(QLatin1Char('#'), m_i + 1);
            if (close < 0)
                fail(QStringLiteral("a date between # signs is not closed"), m_i);
            const QString text = m_s.mid(m_i + 1, close - m_i - 1).trimmed();
            // Month and day may have one digit, so #2024-3-5# is accepted. The pattern checks only
            // the shape; QDate then refuses days that do not exist, such as #2023-02-29#.
            static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
            const QRegularExpressionMatch m = iso.match(text);
            const QDate d = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
            if (!d.isValid())
                fail(QStringLiteral("#%1# is not a date written yyyy-mm-dd").arg(text), m_i);
            t.kind = Tok::DateLit;
            t.date = d;
            m_i = close + 1;
            return t;
        }
        if (c.isDigit() && !isAsciiDigit(c))
            fail(QStringLiteral("the digit %1 is not one of 0 to 9").arg(c), m_i);
        // A number may start with a point if a digit follows it, so .5 is a number while a lone
        // point falls through to the characters that are not understood.
        if (isAsciiDigit(c) || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && isAsciiDigit(m_s.at(m_i + 1)))) {
            int j = m_i;
            bool point = false;
            // Only the first point belongs to the number: 1.2.3 yields 1.2 and then .3, and the
            // parser refuses the second number because no operator stands between them.
            while (j < m_s.size() && (isAsciiDigit(m_s.at(j)) || (m_s.at(j) == QLatin1Char('.') && !point))) {
                if (m_s.at(j) == QLatin1Char('.'))
                    point = true;
                ++j;
            }
            // Without this check 20kg would be split into 20 and a word, and the message would
            // blame only kg. It also catches a digit of another script that follows ASCII digits.
            if (j < m_s.size() && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == QLatin1Char('_')))
                fail(QStringLiteral("%1 is not a number").arg(wordAt(m_i)), m_i);
            t.kind = Tok::Number;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const QString w = wordAt(m_i);
            // Keywords match in any letter case, but the token keeps the word as typed for use in
            // messages. Any other word is an error, so an unquoted text value is reported here
            // rather than taken for a name.
            const QString lw = w.toLower();
            if (lw == QLatin1String("and"))
                t.kind = Tok::And;
            else if (lw == QLatin1String("or"))
                t.kind = Tok::Or;
            else if (lw == QLatin1String("not"))
                t.kind = Tok::Not;
            else if (lw == QLatin1String("in"))
                t.kind = Tok::In;
            else if (lw == QLatin1String("to"))
                t.kind = Tok::To;
            else if (lw == QLatin1String("date"))
                t.kind = Tok::DateFn;
            else
                fail(QStringLiteral("the word %1 is not understood (a text value is written in quotes)").arg(w), m_i);
            t.text = w;
            m_i += w.size();
            return t;
        }
        switch (c.unicode()) {
        case '(':
            t.kind = Tok::LParen;
            ++m_i;
            return t;
        case ')':
            t.kind = Tok::RParen;
            ++m_i;
            return t;
        case ',':
            t.kind = Tok::Comma;
            ++m_i;
            return t;
        case '-':
            t.kind = Tok::Minus;
            ++m_i;
            return t;
        case '=':
            t.kind = Tok::Op;
            t.text = QStringLiteral("=");
            ++m_i;
            return t;
        case '<':
        case '>': {
            t.kind = Tok::Op;
            // The longer sign wins: <=, >= and <> are each one token. The reversed form =< comes
            // out as = followed by <, which the parser refuses because an operand must follow the
            // first sign.
            QString op(c);
            if (m_i + 1 < m_s.size()) {
                const QChar d = m_s.at(m_i + 1);
                if (d == QLatin1Char('=') || (c == QLatin1Char('<') && d == QLatin1Char('>')))
                    op += d;
            }
            t.text = op;
            m_i += op.size();
            return t;
        }
        default:
            fail(QStringLiteral("the character %1 is not understood").arg(c), m_i);
        }
    }

    // Points count as part of the word, so an unknown table.column is reported whole. The function
    // only reads; the caller moves m_i.
    QString wordAt(int i) const
    {
        int j = i;
        while (j < m_s.size() && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == QLatin1Char('_') || m_s.at(j) == QLatin1Char('.')))
            ++j;
        return m_s.mid(i, j - i);
    }

    // A reference, not a copy: the formula must outlive the lexer.
    const QString &m_s;
    int m_i = 0;
};

// One side of a comparison.
struct Operand {
    // Value is the default, so the text and number branches of operand() leave kind untouched and
    // set only value.
    enum Kind { Field, Value, Date } kind = Value;
    QString sql;       // the quoted column, or "?"
    QVariant value;    // Value
    QDate date;        // Date
    QString name;      // Field: the field as the report has it
    Token token;       // where it was written
};

// Recursive descent, loosest binding first: orExpr, andExpr, notExpr, comparison, operand. Each
// level returns finished SQL and appends its values to m_out.binds on the way. Placeholders are
// matched by position, so values must be appended in the order in which their ? appear in the
// text.
class Parser {
public:
    Parser(const QList<Token> &toks, const QStringList &known, const DateFields &dates, SqlFilter &out)
        : m_t(toks), m_known(known), m_dates(dates), m_out(out)
    {
    }

    QString parse()
    {
        // orExpr stops at the first token it cannot use. Without the End check, a formula with a
        // stray closing parenthesis or a missing and would be cut short silently and select other
        // rows than written.
        const QString sql = orExpr();
        if (peek().kind != Tok::End)
            fail(QStringLiteral("%1 is not expected here").arg(describe(peek())), peek());
        return sql;
    }

private:
    const Token &peek() const { return m_t.at(m_p); }
    // Steps forward without a bounds check, so call it only after peek() has shown a token other
    // than End.
    Token take() { return m_t.at(m_p++); }

    [[noreturn]] void fail(const QString &what, const Token &t)
    {
        throw ParseError{t.kind == Tok::End ? QStringLiteral("%1 at the end").arg(what)
                                            : QStringLiteral("%1 at position %2").arg(what).arg(t.pos + 1)};
    }

    static QString describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::End: return QStringLiteral("the end of the formula");
        case Tok::Field: return QStringLiteral("{%1}").arg(t.text);
        case Tok::String: return QStringLiteral("the text '%1'").arg(t.text);
        case Tok::Number: return QStringLiteral("the number %1").arg(t.text);
        case Tok::DateLit: return QStringLiteral("a date");
        case Tok::LParen: return QStringLiteral("(");
        case Tok::RParen: return QStringLiteral(")");
        case Tok::Comma: return QStringLiteral(",");
        case Tok::Minus: return QStringLiteral("-");
        default: return t.text;
        }
    }

    // Steps over a token of the given kind or fails, pointing at the token found in its place;
    // what is the wording for the message, not something that is compared.
    void expect(Tok kind, const QString &what)
    {
        if (peek().kind != kind)
            fail(QStringLiteral("%1 is expected, not %2").arg(what, describe(peek())), peek());
        ++m_p;
    }

    // A or B and C becomes (A OR (B AND C)), since andExpr gathers its whole chain first. The
    // brackets fix the grouping in the SQL whatever surrounds it. A long chain runs in the loop,
    // so it does not add to m_depth.
    QString orExpr()
    {
        QString s = andExpr();
        while (peek().kind == Tok::Or) {
            ++m_p;
            // s is complete, with its values already bound, before andExpr() runs, so the left
            // side's values come before the right side's.
            s = QStringLiteral("(%1 OR %2)").arg(s, andExpr());
        }
        return s;
    }

    QString andExpr()
    {
        QString s = notExpr();
        while (peek().kind == Tok::And) {
            ++m_p;
            s = QStringLiteral("(%1 AND %2)").arg(s, notExpr());
        }
        return s;
    }

    // not binds tighter than and: not A and B becomes ((NOT A) AND B). Parentheses group
    // conditions only, so ({t.c}) = 1 is refused: after the field a comparison is expected, not a
    // closing parenthesis.
    QString notExpr()
    {
        if (peek().kind == Tok::Not || peek().kind == Tok::LParen) {
            // Each recursion of the grammar passes through here, so this one counter bounds the
            // stack. It is lowered again on the way out, so it measures nesting and not the total:
            // 100 open levels pass, the 101st fails.
            if (++m_depth > kMaxDepth)
                fail(QStringLiteral("parentheses and not are nested more than %1 deep").arg(kMaxDepth), peek());
            QString inner;
            if (take().kind == Tok::Not) {
                inner = QStringLiteral("(NOT %1)").arg(notExpr());
            } else {
                inner = orExpr();
                expect(Tok::RParen, QStringLiteral(")"));
            }
            --m_depth;
            return inner;
        }
        return comparison();
    }

    // Reads one side of a comparison but binds nothing: how a date is bound depends on the field
    // on the other side, which is known only once both sides have been read.
    Operand operand()
    {
        const Token t = peek();
        Operand o;
        o.token = t;
        switch (t.kind) {
        case Tok::Field: {
            ++m_p;
            o.kind = Operand::Field;
            o.name = knownName(t);
            // The name is recorded as the formula writes it, while the SQL uses the report's
            // spelling. A field used twice is recorded twice.
            m_out.fields.append(t.text);
            o.sql = quotedColumn(o.name);
            return o;
        }
        case Tok::String:
            ++m_p;
            o.value = t.text;
            return o;
        case Tok::Number:
        case Tok::Minus: {
            bool negative = false;
            if (t.kind == Tok::Minus) {
                ++m_p;
                negative = true;
                if (peek().kind != Tok::Number)
                    fail(QStringLiteral("a number is expected after -"), peek());
            }
            // In both cases the current token is now the number itself, either because there was
            // no sign or because the sign has been stepped over.
            const Token n = take();
            if (n.text.contains(QLatin1Char('.'))) {
                const double v = n.text.toDouble();
                o.value = negative ? -v : v;
            } else {
                bool ok = false;
                // The digits are converted before the sign is applied, so 9223372036854775807 is
                // the largest whole number accepted with either sign; one more is refused rather
                // than wrapped.
                const qint64 v = n.text.toLongLong(&ok);
                if (!ok)
                    fail(QStringLiteral("the number %1 is too large").arg(n.text), n);
                o.value = negative ? -v : v;
            }
            return o;
        }
        case Tok::DateLit:
            ++m_p;
            o.kind = Operand::Date;
            o.date = t.date;
            return o;
        case Tok::DateFn: {
            ++m_p;
            expect(Tok::LParen, QStringLiteral("( after Date"));
            int parts[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                if (i > 0)
                    expect(Tok::Comma, QStringLiteral(", between the year, month and day"));
                // A sign is a Minus token, so negative parts are refused here as well as
                // fractions.
                if (peek().kind != Tok::Number || peek().text.contains(QLatin1Char('.')))
                    fail(QStringLiteral("a whole number is expected in Date(year, month, day), not %1").arg(describe(peek())), peek());
                // A part too large for int becomes 0. QDate has no year, month or day 0, so the
                // validity check below refuses it.
                parts[i] = take().text.toInt();
            }
            expect(Tok::RParen, QStringLiteral(") after Date(year, month, day"));
            o.kind = Operand::Date;
            o.date = QDate(parts[0], parts[1], parts[2]);
            if (!o.date.isValid())
                fail(QStringLiteral("Date(%1,%2,%3) is not a date").arg(parts[0]).arg(parts[1]).arg(parts[2]), t);
            return o;
        }
        default:
            fail(QStringLiteral("a field or a value is expected, not %1").arg(describe(t)), t);
        }
    }

    // The field as the report's result columns spell it.
    QString knownName(const Token &t)
    {
        // The overload below signals an unknown field with an empty string; here that becomes an
        // error at the field's own position.
        const QString name = knownName(t.text);
        if (name.isEmpty())
            fail(QStringLiteral("the report has no field {%1}").arg(t.text), t);
        return name;
    }
    QString knownName(const QString &field) const
    {
        // An empty list of known fields means that no check is possible, so the name passes
        // unchanged; it does not mean that the report has no fields.
        if (m_known.isEmpty())
            return field;
        for (const QString &k : m_known)
            if (k.compare(field, Qt::CaseInsensitive) == 0)
                return k;
        return QString();
    }

    // The whole name is one identifier: {t.c} becomes "t.c", a result column with a point in its
    // name, not column c of table t.
    static QString quotedColumn(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

    // A declared date field as SQL comparable with bound dates: the column
    // (or the one compared in its place) and whether it holds yyyymmdd numbers.
    struct DateSql {
        QString sql;
        bool number = false;
    };
    // Fails for a field not declared as a date, because its stored form would be unknown and the
    // comparison could give wrong rows without any error. The keys of m_dates are looked up in
    // lower case.
    DateSql dateSql(const Operand &f)
    {
        const auto it = m_dates.find(f.name.toLower());
        if (it == m_dates.end())
            fail(QStringLiteral("{%1} is not declared as a date in the report file, so it cannot be compared with a date")
                     .arg(f.token.text),
                 f.token);
        DateField d = *it;
        QString column = f.name;
        // The declaration can name another column to compare in place of this one. That column's
        // own declared form then applies, or yyyymmdd numbers if it has none. Only one step is
        // followed: a compareBy on the second column is not looked at.
        if (!d.compareBy.isEmpty()) {
            column = knownName(d.compareBy);
            if (column.isEmpty())
                fail(QStringLiteral("the report has no field {%1} to compare {%2} by").arg(d.compareBy, f.token.text),
                     f.token);
            const auto by = m_dates.find(column.toLower());
            d.form = by == m_dates.end() ? DateField::Number : by->form;
        }
        const QString c = quotedColumn(column);
        switch (d.form) {
        case DateField::Number:
            return {c, true};
        case DateField::DayMonthYear:
            // Day-first text does not sort by date, so it is rearranged: 24/12/2023 becomes
            // 2023-12-24. substr counts from 1, and whatever follows the tenth character, such as
            // a time, is dropped.
            return {QStringLiteral("(substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, 2))").arg(c),
                    false};
        case DateField::Iso:
            break;
        }
        // Year-first text with leading zeros sorts in date order, so the column can be compared as
        // it is.
        return {c, false};
    }

    // The bound value must have the same form as the column, number against number or text against
    // text. Each call appends one value, so calls must follow the order of the placeholders.
    QString bindDay(const DateSql &ds, const QDate &day)
    {
        m_out.binds.append(ds.number ? QVariant(util::mtd(day)) : QVariant(util::isoDate(day)));
        return QStringLiteral("?");
    }

    // The SQL of one side, binding its value.
    QString side(const Operand &o)
    {
        if (o.kind == Operand::Field)
            return o.sql;
        // A date arrives here only when the comparison has no field on the other side, as in
        // #2024-01-01# < #2024-02-01#; a date against a field goes through dateComparison instead.
        m_out.binds.append(o.kind == Operand::Date ? QVariant(util::isoDate(o.date)) : o.value);
        return QStringLiteral("?");
    }

    // Swapping the sides turns the order signs round; = and <> mean the same either way and are
    // returned unchanged.
    static QString flip(const QString &op)
    {
        if (op == QLatin1String("<")) return QStringLiteral(">");
        if (op == QLatin1String(">")) return QStringLiteral("<");
        if (op == QLatin1String("<=")) return QStringLiteral(">=");
        if (op == QLatin1String(">=")) return QStringLiteral("<=");
        return op;
    }

    // A stored date may carry a time after the day; comparing with the next
    // day keeps such a row inside the day it belongs to.
    QString dateComparison(const Operand &f, QString op, const Operand &d)
    {
        const DateSql ds = dateSql(f);
        const QDate day = d.date;
        const QDate next = day.addDays(1);
        const QString &c = ds.sql;
        if (op == QLatin1String("=")) {
            // Both binds are made in separate statements because C++ does not fix the order in
            // which function arguments are evaluated; inside arg() the two days could be bound the
            // wrong way round. For = 2024-03-05 the range is from 2024-03-05 up to but not
            // including 2024-03-06, which takes in a row stored as 2024-03-05 14:30.
            const QString a = bindDay(ds, day);
            const QString b = bindDay(ds, next);
            return QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(c, a, b);
        }
        if (op == QLatin1String("<>")) {
            const QString a = bindDay(ds, day);
            const QString b = bindDay(ds, next);
            return QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(c, a, b);
        }
        if (op == QLatin1String("<"))
            return QStringLiteral("%1 < %2").arg(c, bindDay(ds, day));
        // Up to and including a day means before the next one, and in the same way > below starts
        // at the next day. Comparing <= with the day itself would lose rows of that day that carry
        // a time.
        if (op == QLatin1String("<="))
            return QStringLiteral("%1 < %2").arg(c, bindDay(ds, next));
        if (op == QLatin1String(">"))
            return QStringLiteral("%1 >= %2").arg(c, bindDay(ds, next));
        return QStringLiteral("%1 >= %2").arg(c, bindDay(ds, day)); // >=
    }

    QString comparison()
    {
        const Operand left = operand();
        if (peek().kind == Tok::In) {
            if (left.kind != Operand::Field)
                fail(QStringLiteral("a field is expected before in, not %1").arg(describe(left.token)), left.token);
            ++m_p;
            const Operand from = operand();
            expect(Tok::To, QStringLiteral("to"));
            const Operand to = operand();
            // Either both ends are dates or neither is, since the two kinds are bound differently.
            // The error points at the end that is not a date.
            if ((from.kind == Operand::Date) != (to.kind == Operand::Date))
                fail(QStringLiteral("both ends of a range of dates are dates"), to.kind == Operand::Date ? from.token : to.token);
            if (from.kind == Operand::Date) {
                const DateSql ds = dateSql(left);
                const QString a = bindDay(ds, from.date);
                // The range includes its last day: Date(2024,1,1) to Date(2024,1,31) is bound as
                // 2024-01-01 and 2024-02-01, with the upper end excluded.
                const QString b = bindDay(ds, to.date.addDays(1));
                return QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(ds.sql, a, b);
            }
            const QString c = side(left);
            const QString a = side(from);
            const QString b = side(to);
            return QStringLiteral("(%1 >= %2 AND %1 <= %3)").arg(c, a, b);
        }
        if (peek().kind != Tok::Op)
            fail(QStringLiteral("a comparison (=, <>, <, >, <=, >= or in) is expected, not %1").arg(describe(peek())), peek());
        const QString op = take().text;
        const Operand right = operand();
        if (left.kind == Operand::Field && right.kind == Operand::Date)
            return dateComparison(left, op, right);
        // The date stands first, so the sides are exchanged and the sign with them: #2024-01-01#
        // <= {t.c} is handled as {t.c} >= #2024-01-01#.
        if (left.kind == Operand::Date && right.kind == Operand::Field)
            return dateComparison(right, flip(op), left);
        const QString a = side(left);
        const QString b = side(right);
        return QStringLiteral("%1 %2 %3").arg(a, op, b);
    }

    // The parser keeps references to all four, so the caller's objects must outlive it. m_out is
    // filled while parsing and is left half filled if an error is thrown.
    const QList<Token> &m_t;
    const QStringList &m_known;
    const DateFields &m_dates;
    SqlFilter &m_out;
    int m_p = 0;
    int m_depth = 0;
};

} // namespace

// Reads the form's name in any letter case. An unknown name gives nullopt and not a default form,
// so the caller can tell it from a valid one.
std::optional<DateField::Form> dateFormOf(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yyyy-mm-dd"))
        return DateField::Iso;
    if (t == QLatin1String("dd/mm/yyyy"))
        return DateField::DayMonthYear;
    if (t == QLatin1String("yyyymmdd"))
        return DateField::Number;
    return std::nullopt;
}

// With no declared dates, comparing a field with a date literal fails; all other comparisons work
// as in the full version.
std::optional<SqlFilter> translateSelection(const QString &formula, const QStringList &knownFields, QString *error)
{
    return translateSelection(formula, knownFields, DateFields(), error);
}

std::optional<SqlFilter> translateSelection(const QString &formula, const QStringList &knownFields,
                                            const DateFields &dates, QString *error)
{
    // A blank formula is not an error: it returns a filter with nothing added to it, while nullopt
    // is kept for a formula that cannot be used.
    SqlFilter out;
    if (formula.trimmed().isEmpty())
        return out;
    try {
        // The token list needs a name of its own because the parser holds only a reference to it.
        const QList<Token> toks = Lexer(formula).all();
        out.where = Parser(toks, knownFields, dates, out).parse();
    } catch (const ParseError &e) {
        // error may be null. On failure the partly filled filter is dropped, so no caller sees
        // binds without their condition.
        if (error)
            *error = QStringLiteral("The selection formula cannot be used: %1.\n%2").arg(e.message, formula.trimmed());
        return std::nullopt;
    }
    return out;
}

std::optional<QPair<QString, QString>> parseFormulaEntry(const QString &entry)
{
    // The first = divides name and value, so later ones belong to the value: x='a=b' gives x and
    // a=b. An entry without a name is refused, but an empty value is allowed.
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    const QString name = entry.left(eq).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    QString value = entry.mid(eq + 1).trimmed();
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one. Quotes go only as a matching pair, and doubled ones inside are then folded:
    // 'it''s' gives it's. An unquoted value stays as written.
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('\'') || q == QLatin1Char('"')) && value.back() == q) {
            value = value.mid(1, value.size() - 2);
            value.replace(QString(2, q), QString(q));
        }
    }
    return qMakePair(name, value);
}

// The reverse of the unquoting above and of the lexer's text literals: it's becomes 'it''s'.
// Double quotes need no change, since only the opening kind of quote can end a literal.
QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace report
