#include "shell/amountinwords.h"

#include "data/db.h"
#include "data/textutil.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace shell {

namespace {

// The word of a figure from figtoword, or nullopt when the table has no word for it.
std::optional<QString> lookUp(const QString &fig)
{
    const QVariant w = db::scalar(QStringLiteral("select wrd from figtoword where fig = ?"), {fig});
    if (w.isNull())
        return std::nullopt;
    return w.toString();
}

// The word of a figure; a figure the table has no word for is written in
// digits, so that the amount in words never silently loses a part.
QString wordOf(const QString &fig)
{
    const std::optional<QString> w = lookUp(fig);
    return w ? *w : fig;
}

// A figure from a pair of digits (tens and units of a group): "25", "20",
// the lower digit alone when the higher is missing or 0, or empty when the
// pair is 0. A missing digit is -1.
QString pairFigure(int high, int low)
{
    if (low < 0)
        return QString();
    if (high <= 0)
        return low == 0 ? QString() : QString::number(low);
    return QString::number(low != 0 ? high * 10 + low : high * 10);
}

// The words of a whole number of rupees given as its digits (no sign, no
// leading zeros needed), in the Indian grouping.
QStringList rupeeWords(const QString &digits)
{
    const int n = int(digits.size());
    // The digit at a place counted from the right (0 = units); -1 before the first digit.
    auto digit = [&](int place) -> int { return place < n ? digits[n - 1 - place].digitValue() : -1; };

    const QString lastTwo = pairFigure(digit(1), digit(0));
    const int hundreds = digit(2);
    const QString thousand = pairFigure(digit(4), digit(3));
    const QString lakh = pairFigure(digit(6), digit(5));

    QStringList words;

    // Crore: the digits above the lakh places. Up to 99 crore they are a
    // figure of the table; from 100 crore on they are worded as a number of
    // their own ("One Hundred Crore", "Two Thousand Five Hundred Crore").
    QString croreDigits = n > 7 ? digits.left(n - 7) : QString();
    while (croreDigits.startsWith(QLatin1Char('0')))
        croreDigits.remove(0, 1);
    if (croreDigits.size() > 2) {
        words << rupeeWords(croreDigits) << QStringLiteral("Crore");
    } else {
        const QString crore = pairFigure(digit(8), digit(7));
        if (!crore.isEmpty())
            words << wordOf(crore) << QStringLiteral("Crore");
    }
    if (!lakh.isEmpty())
        words << wordOf(lakh) << QStringLiteral("Lakh");
    if (!thousand.isEmpty())
        words << wordOf(thousand) << QStringLiteral("Thousand");
    if (hundreds > 0)
        words << wordOf(QString::number(hundreds)) << QStringLiteral("Hundred");
    if (!lastTwo.isEmpty()) {
        if (!words.isEmpty())
            words << QStringLiteral("and");
        words << wordOf(lastTwo);
    }
    return words;
}

// The numeric value of the amount text: a plain number (thousands separators
// allowed), or else the number it begins with.
double amountValue(const QString &text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(','));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (ok && std::isfinite(v))
        return v;
    const double lead = util::val(text);
    return std::isfinite(lead) ? lead : 0.0;
}

} // namespace

QString amountInWords(const QString &amountText)
{
    double value = amountValue(amountText);
    const bool negative = value < 0;
    if (negative)
        value = -value;

    // Rounded to whole paise, at least one integer digit, no separators.
    // (From 100 crore on, the plain decimal rounding of the value is used:
    // the rounding of the money formats is meant for everyday amounts.)
    const QString formatted = value < 1e9 ? util::format(value, QStringLiteral("#####0.00"))
                                          : QString::number(value, 'f', 2);
    if (util::val(formatted) == 0.0)
        return QStringLiteral("Rs. Zero Only");

    const int dot = int(formatted.indexOf(QLatin1Char('.')));
    const QString digits = formatted.left(dot);
    const QString paise = formatted.right(2);

    const QString rupees = rupeeWords(digits).join(QLatin1Char(' '));
    // A negative amount (a refund, a credit) reads "Minus ..." before its words.
    const QString minus = negative ? QStringLiteral("Minus ") : QString();

    if (util::val(paise) == 0.0)
        return QStringLiteral("Rs. ") + (minus + rupees).toUpper() + QStringLiteral(" Only");

    // The paise by their two characters ("05"), else without the leading
    // zero ("5"), else in digits.
    std::optional<QString> paiseWord = lookUp(paise);
    if (!paiseWord && paise.startsWith(QLatin1Char('0')))
        paiseWord = lookUp(paise.mid(1));
    const QString pw = paiseWord ? *paiseWord : paise;

    QString out = QStringLiteral("Rs. ") + minus;
    if (!rupees.isEmpty())
        out += rupees + QStringLiteral(" and ");
    out += pw + QStringLiteral(" Paise Only");
    return out;
}

} // namespace shell
