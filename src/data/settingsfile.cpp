#include "data/settingsfile.h"

#include <QByteArrayView>

namespace db {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octDigit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// A key: %XX and %UXXXX stand for a character.
QString keyText(QByteArrayView raw)
{
    QString key;
    qsizetype i = 0;
    while (i < raw.size()) {
        if (raw.at(i) == '%') {
            const bool wide = i + 1 < raw.size() && raw.at(i + 1) == 'U';
            const qsizetype from = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            char16_t code = 0;
            qsizetype d = 0;
            for (; d < digits && from + d < raw.size() && hexDigit(raw.at(from + d)) >= 0; ++d)
                code = char16_t(code * 16 + hexDigit(raw.at(from + d)));
            if (d == digits) {
                key += QChar(code);
                i = from + digits;
                continue;
            }
        }
        qsizetype j = i + 1;
        while (j < raw.size() && raw.at(j) != '%')
            ++j;
        key += QString::fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    return key;
}

// A value: blanks before it dropped, and after it unless it was quoted;
// escapes read; an unquoted comma makes it a list, which is no text.
QString valueText(QByteArrayView raw)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QString text;
    bool list = false;
    bool inQuotes = false;
    bool quoted = false;    // the current item had quotes
    qsizetype keep = 0;     // blanks at the end before this position stay
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < raw.size() && isBlank(raw.at(i)))
            ++i;
        keep = text.size();
    };
    const auto chopBlanks = [&] {
        while (text.size() > keep && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
            text.chop(1);
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw.at(i);
        if (c == '\\') {
            if (++i >= raw.size()) {
                keep = text.size();
                break;
            }
            const char e = raw.at(i++);
            bool known = false;
            for (const auto &pair : escapes) {
                if (e == pair[0]) {
                    text += QLatin1Char(pair[1]);
                    known = true;
                    break;
                }
            }
            if (known) {
                keep = text.size();
                continue;
            }
            if (e == 'x' || octDigit(e) >= 0) {
                const bool hex = e == 'x';
                if (hex && (i >= raw.size() || hexDigit(raw.at(i)) < 0)) {
                    keep = text.size();
                    continue;
                }
                char16_t code = hex ? 0 : char16_t(octDigit(e));
                while (i < raw.size() && (hex ? hexDigit(raw.at(i)) : octDigit(raw.at(i))) >= 0)
                    code = char16_t(code * (hex ? 16 : 8) + (hex ? hexDigit(raw.at(i++)) : octDigit(raw.at(i++))));
                text += QChar(code);
                keep = text.size();
                continue;
            }
            // A line joined to the next; any other escaped character is dropped.
            if (isLineEnd(e) && i < raw.size() && isLineEnd(raw.at(i)) && raw.at(i) != e)
                ++i;
            keep = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            continue;
        }
        if (c == ',' && !inQuotes) {
            list = true;
            ++i;
            quoted = false;
            skipBlanks();
            continue;
        }
        qsizetype j = i + 1;
        while (j < raw.size() && raw.at(j) != '\\' && raw.at(j) != '"' && raw.at(j) != ',')
            ++j;
        text += QString::fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    if (!quoted)
        chopBlanks();
    if (list)
        return {};
    // Other types' forms.
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text.startsWith(QLatin1Char('@')) && text.endsWith(QLatin1Char(')'))) {
        for (const char *form : {"@ByteArray(", "@String("}) {
            if (text.startsWith(QLatin1String(form)))
                return text.mid(qsizetype(qstrlen(form)), text.size() - qsizetype(qstrlen(form)) - 1);
        }
        for (const char *form : {"@Invalid(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
            if (text.startsWith(QLatin1String(form)))
                return {};
        }
    }
    return text;
}

} // namespace

Settings parseSettings(const QByteArray &bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    Settings settings;
    bool general = true; // before any section, or in [General]
    qsizetype at = 0;
    while (true) {
        while (at < data.size() && (isBlank(data.at(at)) || isLineEnd(data.at(at))))
            ++at;
        if (at >= data.size())
            break;
        if (data.at(at) == ';') { // a comment, to the end of the line
            while (at < data.size() && !isLineEnd(data.at(at)))
                ++at;
            continue;
        }
        // One line: it ends at a line end or a ';' outside quotes; a
        // backslash keeps the next character (a line end too) in it.
        const qsizetype start = at;
        qsizetype equals = -1;
        bool inQuotes = false;
        while (at < data.size()) {
            const char c = data.at(at);
            if ((isLineEnd(c) || c == ';') && !inQuotes)
                break;
            ++at;
            if (c == '=' && !inQuotes && equals < 0) {
                equals = at - 1;
            } else if (c == '\\' && at < data.size()) {
                const char e = data.at(at++);
                if (isLineEnd(e) && at < data.size() && isLineEnd(data.at(at)) && data.at(at) != e)
                    ++at;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            }
        }
        const QByteArrayView line = data.sliced(start, at - start);
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArrayView name = line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed();
            general = name.compare("general", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!general || equals < 0)
            continue;
        settings.insert(keyText(data.sliced(start, equals - start).trimmed()),
                        valueText(data.sliced(equals + 1, at - equals - 1)));
    }
    return settings;
}

} // namespace db
