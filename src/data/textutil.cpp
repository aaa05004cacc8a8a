#include "data/textutil.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace util {

double val(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        s += c;
    }
    int i = 0;
    const int n = s.size();
    QString num;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        num += s[i++];
    bool digits = false;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        num += s[i++];
        digits = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        num += s[i++];
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            num += s[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E') || s[i] == QLatin1Char('d')
                  || s[i] == QLatin1Char('D'))) {
        int j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            exp += s[j++];
        bool expDigits = false;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            exp += s[j++];
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool isTooLarge(double value) { return !std::isfinite(value) || std::fabs(value) >= kLargestTypedValue; }

double roundTo(double value, int decimals)
{
    // The usual places from a table: the same powers, without pow's cost.
    static const double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double scale = decimals >= 0 && decimals <= 6 ? kPowers[decimals] : std::pow(10.0, decimals);
    const double scaled = std::abs(value * scale);
    const double whole = std::floor(scaled);
    // A half that binary arithmetic left a few units of the last place short
    // (2.675 * 100 = 267.4999...) still rounds up, as it does on paper.
    const double tolerance = std::max(1.0, scaled) * 4 * std::numeric_limits<double>::epsilon();
    const double r = (scaled - whole + tolerance >= 0.5) ? whole + 1 : whole;
    return (value < 0 ? -r : r) / scale;
}

namespace {

// A figure with a fixed number of decimals.
QString fixedPlaces(double value, int decimals)
{
    double r = roundTo(value, decimals);
    if (r == 0.0)
        r = 0.0; // no "-0.00"
    // The rounded value is a whole number of hundredths (or of the places
    // asked): written from that integer, the same text as the double
    // conversion below, without its cost (a statement writes thousands).
    static const double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals >= 1 && decimals <= 6) {
        const double units = std::abs(r) * kScale[decimals];
        if (units < 1e14) {
            quint64 n = quint64(std::llround(units));
            char buf[32];
            int pos = sizeof buf;
            for (int i = 0; i < decimals; ++i, n /= 10)
                buf[--pos] = char('0' + n % 10);
            buf[--pos] = '.';
            do {
                buf[--pos] = char('0' + n % 10);
                n /= 10;
            } while (n);
            if (r < 0)
                buf[--pos] = '-';
            return QString::fromLatin1(buf + pos, int(sizeof buf) - pos);
        }
    }
    return QString::number(r, 'f', decimals);
}

// A figure with up to `places` decimals, of which those past the first
// `fixed` only where the figure has them, and never more significant digits
// than plainNumber writes: the trailing zeros of the optional places are
// dropped, and the point with them when no decimal stays.
QString optionalPlaces(double value, int places, int fixed)
{
    int digits = 1; // before the point
    for (double a = std::abs(value); a >= 10 && digits < 400; a /= 10)
        ++digits;
    const int shown = std::max(fixed, std::min(places, 15 - digits));
    if (shown == fixed)
        return fixedPlaces(value, fixed);
    QString text = QString::number(value, 'f', shown);
    int keep = shown;
    while (keep > fixed && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
        --keep;
    }
    if (keep == 0)
        text.chop(1); // the point
    if (text.startsWith(QLatin1Char('-'))
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }))
        text.remove(0, 1); // no "-0"
    return text;
}

} // namespace

QString format(double value, const QString &pattern)
{
    int decimals = 2;
    const int dot = pattern.indexOf(QLatin1Char('.'));
    if (pattern == QLatin1String("#0") || pattern == QLatin1String("0"))
        decimals = 0;
    else if (dot >= 0)
        decimals = pattern.size() - dot - 1;
    // "#" places after the point are shown only where the figure has them.
    const int firstOptional = dot >= 0 ? int(pattern.indexOf(QLatin1Char('#'), dot)) : -1;
    if (firstOptional >= 0)
        return optionalPlaces(value, decimals, firstOptional - dot - 1);
    return fixedPlaces(value, decimals);
}

QString plainNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0"); // no "-0"
    // Whole numbers (most quantities) the quick way; the same text.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plainNumber(v.toDouble());
    default:
        return v.toString();
    }
}

QString properCase(const QString &text)
{
    QString out = text;
    bool start = true;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isSpace()) {
            start = true;
            continue;
        }
        out[i] = start ? c.toUpper() : c.toLower();
        start = false;
    }
    return out;
}

int mtd(const QDate &d) { return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0; }

QDate fromMtd(qint64 v) { return QDate(int(v / 10000), int(v / 100 % 100), int(v % 100)); }

QString isoDate(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString dmy(const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

std::optional<int> etdFromExpiry(const QString &expiry)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = re.match(expiry);
    if (!m.hasMatch())
        return std::nullopt;
    const int month = m.captured(1).toInt();
    const int year = m.captured(2).toInt();
    if (month < 1 || month > 12 || year < 1)
        return std::nullopt;
    return year * 10000 + month * 100 + 1;
}

std::optional<QDate> parseDmy(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString timeAmPm(const QTime &t)
{
    int h = t.hour() % 12;
    if (h == 0)
        h = 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString withoutApostrophes(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\''));
    return s;
}

QString counted(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

QString firstFew(const QStringList &names, int shown)
{
    constexpr int kLongestName = 80;
    QStringList out;
    for (qsizetype i = 0; i < names.size() && i < shown; ++i)
        out << (names[i].size() > kLongestName ? names[i].left(kLongestName) + QStringLiteral("...") : names[i]);
    QString text = out.join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

namespace {
// A whole number with its thousands set apart by commas: "1,048,576".
QString groupedThousands(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}
} // namespace

QStringList byteSizes(const QList<qint64> &sizes)
{
    qint64 largest = 0;
    for (qint64 s : sizes)
        largest = qMax(largest, s);
    const auto inBytes = [&sizes] {
        QStringList out;
        for (qint64 s : sizes)
            out << groupedThousands(qMax<qint64>(s, 0)) + QStringLiteral(" bytes");
        return out;
    };
    static const char *const kUnits[] = {"KB", "MB", "GB"};
    int unit = -1;
    for (qint64 scale = 1024; unit < 2 && largest >= scale; scale *= 1024)
        ++unit;
    if (unit < 0)
        return inBytes();
    const double scale = double(qint64(1) << (10 * (unit + 1)));
    for (int decimals = 1; decimals <= 3; ++decimals) {
        QStringList out;
        QHash<QString, qint64> seen; // each text shown, and the size it stands for
        bool distinct = true; // and none but an empty size reads as zero
        for (qint64 s : sizes) {
            const qint64 size = qMax<qint64>(s, 0);
            const QString text = QString::number(double(size) / scale, 'f', decimals);
            const auto it = seen.constFind(text);
            if ((it != seen.constEnd() && *it != size) || (size > 0 && text.count(QLatin1Char('0')) == text.size() - 1))
                distinct = false;
            seen.insert(text, size);
            out << text + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
        }
        if (distinct)
            return out;
    }
    return inBytes();
}

} // namespace util
