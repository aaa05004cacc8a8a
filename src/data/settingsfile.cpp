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

// A key (or a section's name) as the INI reader of old reads it: the bytes
// as UTF-8; a backslash stands for "/"; %XX and %UXXXX stand for the
// character of that code (its digits read as that reader reads a number in
// base 16: blanks before them and a sign taken); any other % is itself.
QString keyText(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString key;
    key.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const bool wide = text.at(i + 1) == QLatin1Char('U');
            const qsizetype from = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            if (from + digits <= text.size()) {
                bool ok = false;
                const ushort code = QStringView(text).sliced(from, digits).toUShort(&ok, 16);
                if (ok) {
                    key += QChar(code);
                    i = from + digits;
                    continue;
                }
            }
        }
        key += c;
        ++i;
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

QList<SettingsEntry> settingsEntries(const QByteArray &bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QList<SettingsEntry> entries;
    QString section;
    bool general = true; // before any section, or in [General]
    qsizetype at = 0;
    // The line of position at: a line ends at "\n", "\r\n" or a "\r" alone.
    int line = 1;
    qsizetype counted = 0;
    const auto lineOf = [&](qsizetype position) {
        for (; counted < position; ++counted) {
            const char c = data.at(counted);
            if (c == '\n' || (c == '\r' && (counted + 1 >= data.size() || data.at(counted + 1) != '\n')))
                ++line;
        }
        return line;
    };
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
        const QByteArrayView text = data.sliced(start, at - start);
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            const QByteArrayView name = text.sliced(1, (close < 0 ? text.size() : close) - 1).trimmed();
            general = name.compare("general", Qt::CaseInsensitive) == 0;
            if (general)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1));
            else
                section = keyText(name);
            continue;
        }
        if (equals < 0)
            continue;
        entries.append({lineOf(start), general, section, keyText(data.sliced(start, equals - start).trimmed()),
                        valueText(data.sliced(equals + 1, at - equals - 1))});
    }
    return entries;
}

Settings parseSettings(const QByteArray &bytes)
{
    Settings settings;
    for (const SettingsEntry &e : settingsEntries(bytes))
        if (e.general)
            settings.insert(e.key, e.value);
    return settings;
}

} // namespace db
