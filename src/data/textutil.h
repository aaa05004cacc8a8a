#pragma once
// Number, text and date helpers shared by every window.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <optional>

namespace util {

// The numeric value of a typed text, as the counter staff expect it:
// blanks, tabs and line feeds anywhere are skipped, the number ends at the
// first character that cannot continue it (a comma, a dash, a letter other
// than an exponent mark), and an empty text is 0. "1,500" -> 1, "12-34" -> 12.
double val(const QString &text);

// A typed amount, rate or quantity beyond this magnitude (or one that is not
// a finite number) is refused by the document checks: it could only be a
// slip of the keyboard, and stored it would swamp the running totals.
inline constexpr double kLargestTypedValue = 1e9;
bool isTooLarge(double value);

// Rounds half away from zero to the given number of decimals.
double roundTo(double value, int decimals);

// Formats a number with one of the system's patterns: "#0.00", "#0.0000",
// "#0.0", "#0", "#####0.00" (fixed decimals, no thousands separator,
// halves rounded away from zero). An unknown pattern falls back to "#0.00".
// A "#" after the point is a decimal shown only where the figure has it
// (quantities and percentages as stored): "#0.######" writes 3, 0.5 and
// 0.125; "#0.00####" writes 3.00, 12.50 and 0.125; the figure is rounded to
// the places the pattern has in all and to plainNumber's 15 significant
// digits, and a point without decimals is dropped.
QString format(double value, const QString &pattern);
// Shorthands for the patterns in daily use.
inline QString amount(double v) { return format(v, QStringLiteral("#0.00")); }      // "#0.00"
inline QString rate4(double v) { return format(v, QStringLiteral("#0.0000")); }     // "#0.0000"
inline QString qty1(double v) { return format(v, QStringLiteral("#0.0")); }         // "#0.0"
inline QString whole(double v) { return format(v, QStringLiteral("#0")); }          // "#0"

// A number as plain text: no thousands separator, no trailing zeros, at most
// 15 significant digits (1130, 1130.5, 12.5, 10.1 for 10.2 - 0.1); zero is "0".
QString plainNumber(double v);
// A stored value as text: a number as plainNumber writes it, a text as
// stored, an empty value as the empty text.
QString plainText(const QVariant &v);

// First letter of every blank-separated word in capitals, the rest in small letters.
QString properCase(const QString &text);

// yyyymmdd of a date, as stored in the mtd / etd columns.
int mtd(const QDate &d);
// The date of a yyyymmdd number (invalid when it is not one).
QDate fromMtd(qint64 yyyymmdd);
// "yyyy-mm-dd", the stored form of a document date.
QString isoDate(const QDate &d);
// "dd/mm/yyyy", the shown form of a date.
QString dmy(const QDate &d);

// The etd of an expiry typed "mm/yyyy": yyyymmdd of the first day of that
// month, or nullopt when the text is not a month and year.
std::optional<int> etdFromExpiry(const QString &expiry);

// Strictly "dd/mm/yyyy" (two, two and four digits) naming a real calendar date.
std::optional<QDate> parseDmy(const QString &text);

// The time as "hh:mm:ss AM" / "hh:mm:ss PM" (12-hour clock, two digits each).
QString timeAmPm(const QTime &t);

// Removes every apostrophe (typed apostrophes are dropped by several windows).
QString withoutApostrophes(const QString &text);

// A count with its noun, one or many: "1 row", "2 rows".
QString counted(qint64 n, const QString &one, const QString &many);

// The first few of a list of names for a message, joined by ", ", and how
// many more there are: "a, b, c, d, e and 4995 more". A name longer than
// a line is cut short ("..."), so that a message stays a few lines long
// however many and however long the names.
QString firstFew(const QStringList &names, int shown = 5);

// Sizes in bytes as a message shows them side by side (the space needed and
// the space free), so that the reader sees which is larger: all in one
// unit, the one that suits the largest of them (bytes, KB, MB or GB, of
// 1024 each), with one decimal, or as many more (up to three) as make
// sizes that differ read differently and no size above zero read as zero;
// where even three do not, all in bytes, thousands set apart. 409,600 and 393,216 read "400.0 KB" and
// "384.0 KB"; 1,048,576 and 1,048,575 read "1,048,576 bytes" and
// "1,048,575 bytes". A size below zero reads as zero.
QStringList byteSizes(const QList<qint64> &sizes);

} // namespace util
