// Renders a report document: bands (group headers, rows, totals) laid out
// once, as the rows come, then painted page by page (preview, printer, PDF)
// or written as fixed-width text (the print file of a bill).

#include "report/report.h"
#include "report/reportlayout.h"

#include "data/textutil.h"
#include "platform/printing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace report {

namespace {

QString formatValue(const QVariant &v, const QString &format)
{
    if (v.isNull())
        return QString();
    if (format.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) {
        const QString s = v.toString();
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? util::dmy(d) : s;
    }
    const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
                        || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
    if (format.startsWith(QLatin1Char('#'))) {
        if (number)
            return util::format(v.toDouble(), format);
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QString();
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? util::format(d, format) : v.toString();
    }
    if (v.typeId() == QMetaType::Double)
        return util::plainNumber(v.toDouble());
    return v.toString();
}

double numberOf(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : util::val(v.toString());
}

// A template's places: {table.column}, {table.column:FORMAT}, {@formula}, {#count}.
const QRegularExpression &templatePlace()
{
    static const QRegularExpression re(QStringLiteral("\\{([^{}]+)\\}"));
    return re;
}

bool isCountPlace(const QRegularExpressionMatch &m)
{
    return m.captured(1).trimmed().compare(QLatin1String("#count"), Qt::CaseInsensitive) == 0;
}

// Whether a template names its group's count of rows.
bool countsRows(const QString &tmpl)
{
    for (auto it = templatePlace().globalMatch(tmpl); it.hasNext();)
        if (isCountPlace(it.next()))
            return true;
    return false;
}

QString expand(const QString &tmpl, const Document &doc, int row, int count)
{
    QString out;
    int last = 0;
    auto it = templatePlace().globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += tmpl.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString key = m.captured(1).trimmed();
        if (key.startsWith(QLatin1Char('@'))) {
            out += doc.formulas.value(key.mid(1).trimmed().toLower());
        } else if (isCountPlace(m)) {
            out += QString::number(count);
        } else {
            const int colon = key.indexOf(QLatin1Char(':'));
            const QString field = colon < 0 ? key : key.left(colon).trimmed();
            const QString format = colon < 0 ? QString() : key.mid(colon + 1).trimmed();
            if (doc.fieldIndex(field) < 0)
                out += m.captured(0);
            else
                out += formatValue(doc.value(row, field), format);
        }
    }
    out += tmpl.mid(last);
    return out;
}

QString totalCell(const Column &c, double sum)
{
    return formatValue(QVariant(sum), c.format.startsWith(QLatin1Char('#')) ? c.format : QString());
}

// Every band of a document, row bands with their cells.
QList<Band> buildBands(const Document &doc)
{
    PageLayout l(doc, PageLayout::Bands);
    l.add(int(doc.rows.size()));
    l.finish();
    QList<Band> out;
    out.reserve(l.bandCount());
    for (int i = 0; i < l.bandCount(); ++i) {
        Band b = l.band(i);
        if (b.kind == Band::Row)
            b.cells = l.rowCells(b);
        out.append(std::move(b));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Breaking a text into lines
// ---------------------------------------------------------------------------

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether a word too wide for its line may break after its character at i,
// which has characters on both sides: after a hyphen, slash, comma, full
// stop or closing bracket, but not after a point or comma between digits (a
// figure's decimals and thousands stay with it).
template <class View> bool breaksAfter(View s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (c == u'-' || c == u'/' || c == u')')
        return true;
    if (c == u'.' || c == u',')
        return !(isDigit(s[i - 1].unicode()) && isDigit(s[i + 1].unicode()));
    return false;
}

// Where a piece of a word that starts at start and could run up to fit
// ends: after its last character a name breaks after, else at fit.
template <class View, class Measure> qsizetype pieceEnd(View s, const Measure &m, qsizetype start, qsizetype fit)
{
    for (qsizetype i = fit - 1; i > start; --i)
        if (m.boundary(i + 1) && breaksAfter(s, i))
            return i + 1;
    return fit;
}

// Breaks a text into lines no wider than width as m measures them, at blanks
// (dropped at a break); a word wider than a line alone is broken into pieces
// that fit: a name's after the hyphens, slashes, commas, full stops and
// closing brackets where one fits and inside its letters only where none
// does, a figure's (names false) wherever its line is full. Calls
// take(from, to) with each line's characters in turn, once with (0, 0) for
// a text of blanks alone.
//
// A Measure gives width(from, to) of the characters from..to, fitEnd(from,
// to, width): the furthest end up to to at which the characters from there
// fit (one character at least), and boundary(i): whether a line may end
// before the character at i.
template <class View, class Measure, class Take> void breakLines(View text, Measure &m, double width, bool names, Take take)
{
    const qsizetype n = text.size();
    auto blank = [&](qsizetype i) { return text[i].unicode() == u' '; };
    qsizetype lineStart = -1, lineEnd = 0, pos = 0;
    for (;;) {
        while (pos < n && blank(pos))
            ++pos;
        if (pos >= n)
            break;
        qsizetype end = pos;
        while (end < n && !blank(end))
            ++end;
        if (lineStart >= 0) {
            if (m.width(lineStart, end) <= width) {
                lineEnd = end;
                pos = end;
                continue;
            }
            take(lineStart, lineEnd);
        }
        qsizetype start = pos;
        while (m.width(start, end) > width) {
            const qsizetype fit = m.fitEnd(start, end, width);
            if (fit >= end)
                break;
            const qsizetype cut = names ? pieceEnd(text, m, start, fit) : fit;
            take(start, cut);
            start = cut;
        }
        lineStart = start;
        lineEnd = end;
        pos = end;
    }
    if (lineStart >= 0)
        take(lineStart, lineEnd);
    else
        take(0, 0);
}

// Widths in characters: the fixed-width text.
struct CharCount {
    double width(qsizetype from, qsizetype to) const { return double(to - from); }
    qsizetype fitEnd(qsizetype from, qsizetype to, double width) const
    {
        return qMin(to, from + qMax<qsizetype>(1, qsizetype(width)));
    }
    bool boundary(qsizetype) const { return true; }
};

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// A piece of a cell's text (never wider than the column) placed in a column
// of width characters.
QString fit(const QString &s, int width, Qt::Alignment align)
{
    if (align & Qt::AlignRight)
        return s.rightJustified(width);
    if (align & Qt::AlignHCenter) {
        const int left = (width - int(s.size())) / 2;
        return (QString(qMax(0, left), QLatin1Char(' ')) + s).leftJustified(width);
    }
    return s.leftJustified(width);
}

// A line of free text (a heading, a group's header or footer) broken at
// blanks into lines of at most width characters; a word longer than the
// width is broken into pieces of the width at most, a name's after its
// hyphens, slashes, commas, full stops or closing brackets where one fits
// (as on the pages), a figure's (names false) where its line is full.
QStringList wrapped(const QString &s, int width, bool names = true)
{
    QString t = s;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (t.size() <= width)
        return {t};
    QStringList out;
    CharCount chars;
    breakLines(QStringView(t), chars, width, names, [&](qsizetype from, qsizetype to) { out << t.mid(from, to - from); });
    return out;
}

bool isFigure(const Column &c) { return c.format.startsWith(QLatin1Char('#')); }

QString centred(const QString &s, int width)
{
    if (s.size() >= width)
        return s;
    return QString((width - s.size()) / 2, QLatin1Char(' ')) + s;
}

// A cell of an item of the text print (a row, the column headings, a total
// line): where it starts on the line, its width, and its text.
struct TextCell {
    int start = 0;
    int width = 1;
    Qt::Alignment align = Qt::AlignLeft;
    bool figure = false;
    QString text;
};

// Whether the characters from..to of a line are all blank (or beyond it).
bool blankSpan(const QString &line, int from, int to)
{
    for (int i = qMax(0, from); i < qMin(int(line.size()), to); ++i)
        if (line.at(i) != QLatin1Char(' '))
            return false;
    return true;
}

// The lines of one item. A text wider than its cell goes on within the cell
// on the item's further lines, broken at blanks, so a name is printed whole;
// the figures stand on the first line. A figure is never cut, nor a wrong
// amount printed in its place: one wider than its column stands on a line
// below the item, ending where its column ends and reaching as far left as
// it needs (several such figures share a line where they leave a blank
// between them).
QStringList itemLines(const QList<TextCell> &cells, int lineWidth)
{
    QList<QStringList> pieces;
    int depth = 1;
    for (const TextCell &c : cells) {
        QStringList p;
        if (!c.figure)
            p = wrapped(c.text, c.width);
        else
            p << (c.text.size() <= c.width ? QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString());
        depth = qMax(depth, int(p.size()));
        pieces << p;
    }
    QStringList lines(depth, QString(lineWidth, QLatin1Char(' ')));
    for (int i = 0; i < cells.size(); ++i)
        for (int k = 0; k < pieces[i].size(); ++k)
            lines[k].replace(cells[i].start, cells[i].width, fit(pieces[i][k], cells[i].width, cells[i].align));

    QStringList below;
    for (const TextCell &c : cells) {
        if (!c.figure || c.text.size() <= c.width)
            continue;
        // A figure wider than the whole line (no box takes one) goes in
        // pieces of the line's width, each on a line below the one before.
        int k = 0;
        for (const QString &piece : wrapped(c.text, lineWidth, false)) {
            const int n = int(piece.size());
            const int end = (c.align & Qt::AlignRight) ? c.start + c.width : c.start + n;
            const int from = qBound(0, end - n, lineWidth - n);
            while (k < below.size() && !blankSpan(below[k], from - 1, from + n + 1))
                ++k;
            if (k == below.size())
                below << QString(lineWidth, QLatin1Char(' '));
            below[k++].replace(from, n, piece);
        }
    }
    lines += below;
    for (QString &l : lines)
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    return lines;
}

} // namespace

QString renderText(const Document &doc)
{
    const Definition &def = doc.def;
    QVector<int> widths;
    int total = 0;
    for (const Column &c : def.columns) {
        widths << qMax(1, int(std::lround(c.width)));
        total += widths.last();
    }
    total += qMax(0, int(widths.size()) - 1);
    const int width = qMax(def.textWidth, total);
    const QString rule(width, QLatin1Char('-'));

    QVector<int> starts;
    for (int c = 0, x = 0; c < widths.size(); x += widths[c++] + 1)
        starts << x;

    QStringList lines;
    auto row = [&](const QStringList &cells, bool heading) {
        QList<TextCell> item;
        for (int c = 0; c < widths.size(); ++c) {
            const Column &col = def.columns.at(c);
            item.append({starts[c], widths[c], heading && !(col.align & Qt::AlignRight) ? Qt::AlignLeft : col.align,
                         !heading && isFigure(col), cells.value(c)});
        }
        return itemLines(item, width);
    };
    // Free text never runs past the width: it goes on on the next line.
    auto freeText = [&](const QString &text, bool centre) {
        for (const QString &piece : wrapped(text, width))
            lines << (centre ? centred(piece, width) : piece);
    };
    auto pageHead = [&]() {
        if (!doc.pharmacyName.isEmpty())
            freeText(doc.pharmacyName, true);
        if (!doc.pharmacyAddress.isEmpty())
            freeText(doc.pharmacyAddress, true);
        if (!doc.title.isEmpty())
            freeText(doc.title, true);
        lines << QStringLiteral("Date: %1").arg(util::dmy(doc.printedOn)).rightJustified(width);
        lines << rule;
        QStringList headings;
        for (const Column &c : def.columns)
            headings << c.heading;
        lines << row(headings, true);
        lines << rule;
    };
    auto totalLine = [&](const QString &label, const QStringList &cells) {
        // The label stands in the columns before the first total.
        int first = 0;
        while (first < cells.size() && cells.at(first).isEmpty())
            ++first;
        QList<TextCell> item;
        if (first > 0)
            item.append({0, (first < widths.size() ? starts[first] : total + 1) - 1, Qt::AlignRight, false, label});
        for (int c = first; c < widths.size(); ++c)
            item.append({starts[c], widths[c], def.columns.at(c).align, isFigure(def.columns.at(c)), cells.value(c)});
        return itemLines(item, width);
    };

    pageHead();
    for (const Band &b : buildBands(doc)) {
        switch (b.kind) {
        case Band::Row:
            lines << row(b.cells, false);
            break;
        case Band::GroupHeader:
        case Band::Text:
        case Band::NoRows:
            freeText(b.text, false);
            break;
        case Band::Blank:
            lines << QString();
            break;
        case Band::GroupTotal:
            lines << totalLine(b.text, b.cells);
            break;
        case Band::GrandTotal:
            lines << rule << totalLine(b.text, b.cells) << rule;
            break;
        case Band::PageBreak:
            lines << QStringLiteral("\f");
            pageHead();
            break;
        }
    }
    QString out;
    for (const QString &l : lines) {
        if (l == QLatin1String("\f"))
            out += l;
        else
            out += l + QLatin1Char('\n');
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pages (1 unit = 1 point)
// ---------------------------------------------------------------------------

namespace {

constexpr double kMargin = 36;
constexpr double kRowH = 12.5;
constexpr double kFooterH = 22;

QFont font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

double bandHeight(int kind)
{
    switch (kind) {
    case Band::Blank: return 6;
    case Band::GroupHeader: return 14;
    case Band::GroupTotal: return 15;
    case Band::GrandTotal: return 20;
    case Band::PageBreak: return 0;
    default: return kRowH;
    }
}

// Left edges and widths of the columns across the page.
QVector<QPair<double, double>> columnRects(const Document &doc)
{
    const QSizeF page = pageSizePoints(doc);
    const double avail = page.width() - 2 * kMargin;
    double units = 0;
    for (const Column &c : doc.def.columns)
        units += c.width;
    units += qMax(0, int(doc.def.columns.size()) - 1); // one character between columns
    const double unit = avail / qMax(1.0, units);
    QVector<QPair<double, double>> out;
    double x = kMargin;
    for (const Column &c : doc.def.columns) {
        out.append({x, c.width * unit});
        x += (c.width + 1) * unit;
    }
    return out;
}

// A text fitted to its place. A text too wide for it is drawn in a smaller
// font, down to three quarters of the band's size, rather than cut (a long
// name, a title naming a party, a total's label); one still too wide at the
// smallest size goes on to further lines below the first, broken at blanks,
// a word wider than the place as breakLines() breaks a name. Nothing is ever
// cut short: two medicines whose names differ at their end print apart. A
// figure is never broken (tooWide: wider than its place at the smallest
// size; see CellFit).
struct Fitted {
    int pixels = 0;
    QStringList lines;
    bool tooWide = false;
};

// The smallest size a text of a band of this size is drawn in.
int smallestPixels(int pixels) { return pixels * 3 / 4; }

QFont smallestOf(const QFont &f)
{
    QFont small = f;
    small.setPixelSize(smallestPixels(f.pixelSize()));
    return small;
}

// The distance between the lines of a text broken onto several, in whole or
// half points (a band's place is kept in a float).
double lineStep(const QFont &f) { return std::ceil(QFontMetricsF(f).height() * 2) / 2; }

qint64 g_measurements = 0;

// A text's advance in a font as Qt lays it out: every text the engine
// measures with a font's metrics goes through here (and is counted).
double measured(const QFontMetricsF &fm, const QString &text)
{
    ++g_measurements;
    return fm.horizontalAdvance(text);
}

// The characters whose widths CharWidths keeps: the printable Latin-1 ones
// (not the controls, nor the soft hyphen, which is drawn only at a break).
bool plainChar(char16_t c) { return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff && c != 0xad); }

template <class View> bool allPlain(View s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!plainChar(s[i].unicode()))
            return false;
    return true;
}

} // namespace

// The widths of texts of plain characters in a font, without measuring each
// text: each character's advance, and between two characters what kerning
// adds where it widens the pair (never what it takes off where it narrows
// one, nor a ligature's saving). A text is never wider painted than its
// width here: at most a pixel or two per line narrower. A pair is measured
// the first time it comes; a report of a million distinct names measures a
// few thousand pairs, once in the program's life.
class CharWidths {
public:
    // Widths are kept in 64ths of a pixel (Qt's own unit), rounded up.
    static constexpr double kUnit = 64;

    explicit CharWidths(const QFont &f) : m_font(f), m_fm(f), m_between(1 << 16, kUnknown)
    {
        for (char16_t c = 0; c < 0x100; ++c) {
            m_exact[c] = plainChar(c) ? measured(m_fm, QString(QChar(c))) : 0;
            m_advance[c] = qint32(std::ceil(m_exact[c] * kUnit));
        }
    }

    bool isFor(const QFont &f) const
    {
        return f.pixelSize() == m_font.pixelSize() && f.weight() == m_font.weight() && f.italic() == m_font.italic()
               && f.family() == m_font.family();
    }

    // The width of the characters from..to of a text, all plain.
    template <class View> double width(View s, qsizetype from, qsizetype to) { return units(s, from, to) / kUnit; }

    template <class View> qint64 units(View s, qsizetype from, qsizetype to)
    {
        return from >= to ? 0 : unitsOn(s, from + 1, to, m_advance[s[from].unicode()]);
    }

    // The units of the characters from some start to to, from those of the
    // characters from the start up to (not including) at.
    template <class View> qint64 unitsOn(View s, qsizetype at, qsizetype to, qint64 w)
    {
        char16_t last = s[at - 1].unicode();
        for (qsizetype i = at; i < to; ++i) {
            const char16_t c = s[i].unicode();
            w += between(last, c) + m_advance[c];
            last = c;
        }
        return w;
    }

    // The sum of the advances of the characters from..to: what kerning may
    // add left out, their width is never less.
    template <class View> double advances(View s, qsizetype from, qsizetype to) const
    {
        qint64 w = 0;
        for (qsizetype i = from; i < to; ++i)
            w += m_advance[s[i].unicode()];
        return w / kUnit;
    }

    // The furthest end up to to at which the characters from there fit in
    // width (one character at least).
    template <class View> qsizetype fitEnd(View s, qsizetype from, qsizetype to, double width)
    {
        const qint64 most = qint64(std::floor(width * kUnit));
        char16_t last = s[from].unicode();
        qint64 w = m_advance[last];
        qsizetype end = from + 1;
        for (; end < to; ++end) {
            const char16_t c = s[end].unicode();
            w += between(last, c) + m_advance[c];
            if (w > most)
                break;
            last = c;
        }
        return end;
    }

    double advance(char16_t c) const { return m_advance[c] / kUnit; }

    // What the pair adds beyond the two characters' advances (0 at least), in units.
    qint32 between(char16_t a, char16_t b)
    {
        const qint16 k = m_between[a << 8 | b];
        return k != kUnknown ? k : measurePair(a, b);
    }

private:
    Q_NEVER_INLINE qint32 measurePair(char16_t a, char16_t b)
    {
        const QChar pair[2] = {QChar(a), QChar(b)};
        const double added = measured(m_fm, QString(pair, 2)) - m_exact[a] - m_exact[b];
        const qint16 k = qint16(qBound(0.0, std::ceil(added * kUnit), 32767.0));
        m_between[a << 8 | b] = k;
        return k;
    }

    static constexpr qint16 kUnknown = -1;
    QFont m_font;
    QFontMetricsF m_fm;
    std::array<double, 0x100> m_exact{};
    std::array<qint32, 0x100> m_advance{};
    std::vector<qint16> m_between; // [first << 8 | second]
};


namespace {

// The kept widths of a font (made once for each font, for each thread that
// lays out or paints a report). They are never freed: their fonts' engines
// must not outlive the application's font system at the program's end.
CharWidths &charWidths(const QFont &f)
{
    thread_local auto *kept = new std::vector<CharWidths *>;
    for (CharWidths *w : *kept)
        if (w->isFor(f))
            return *w;
    kept->push_back(new CharWidths(f));
    return *kept->back();
}

// Measures the characters of a text of plain characters by their kept
// widths. A line grows word by word: its width goes on from the last one
// found.
template <class View> struct KeptMeasure {
    View text;
    CharWidths &widths;
    qsizetype lastFrom = -1, lastTo = -1;
    qint64 lastUnits = 0;

    double width(qsizetype from, qsizetype to)
    {
        lastUnits = from == lastFrom && from < lastTo && lastTo <= to ? widths.unitsOn(text, lastTo, to, lastUnits)
                                                                       : widths.units(text, from, to);
        lastFrom = from;
        lastTo = to;
        return lastUnits / CharWidths::kUnit;
    }
    qsizetype fitEnd(qsizetype from, qsizetype to, double width) const { return widths.fitEnd(text, from, to, width); }
    bool boundary(qsizetype) const { return true; }
};

// Measures a text of other characters with the font's metrics, each piece
// whole; pieces end at the boundaries of the characters as read (a letter
// with its accents, a pair of surrogates).
class MetricsMeasure {
public:
    MetricsMeasure(const QString &text, const QFont &f) : m_text(text), m_fm(f)
    {
        QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = bf.toNextBoundary(); at > 0; at = bf.toNextBoundary())
            m_ends << at;
    }
    double width(qsizetype from, qsizetype to) const { return measured(m_fm, m_text.mid(from, to - from)); }
    qsizetype fitEnd(qsizetype from, qsizetype to, double width) const
    {
        // The boundaries after from up to to; the first is taken even when it does not fit.
        qsizetype lo = std::upper_bound(m_ends.begin(), m_ends.end(), from) - m_ends.begin();
        qsizetype hi = std::upper_bound(m_ends.begin(), m_ends.end(), to) - m_ends.begin() - 1;
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (this->width(from, m_ends[mid]) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return m_ends[lo];
    }
    bool boundary(qsizetype i) const { return std::binary_search(m_ends.begin(), m_ends.end(), i); }

private:
    const QString &m_text;
    QFontMetricsF m_fm;
    QList<qsizetype> m_ends;
};

// A text's width in a font: from the kept widths when every character is
// plain, else measured.
double textWidth(const QString &text, const QFont &f)
{
    return allPlain(QStringView(text)) ? charWidths(f).width(QStringView(text), 0, text.size()) : measured(QFontMetricsF(f), text);
}

// The lines of a text broken to fit width in a font (names: see breakLines).
QStringList brokenLines(const QString &text, const QFont &f, double width, bool names = true)
{
    QStringList out;
    auto take = [&](qsizetype from, qsizetype to) { out << text.mid(from, to - from); };
    if (allPlain(QStringView(text))) {
        KeptMeasure<QStringView> m{text, charWidths(f)};
        breakLines(QStringView(text), m, width, names, take);
    } else {
        MetricsMeasure m(text, f);
        breakLines(QStringView(text), m, width, names, take);
    }
    return out;
}

// A text as it is drawn: its line breaks and tabs as blanks.
QString drawnText(const QString &raw)
{
    QString text = raw;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            text[i] = QLatin1Char(' ');
    }
    return text;
}

// The largest size, from the base's down to the smallest, at which a text
// fits its width; 0 when none does.
template <class Width> int fittingPixels(const QFont &base, double width, Width widthAt)
{
    QFont f = base;
    for (int px = base.pixelSize(); px >= smallestPixels(base.pixelSize()); --px) {
        f.setPixelSize(px);
        if (widthAt(f) <= width)
            return px;
    }
    return 0;
}

Fitted fitText(const QString &raw, const QFont &base, double width, bool breakable = true)
{
    const QString text = drawnText(raw);
    const int pixels = fittingPixels(base, width, [&](const QFont &f) { return textWidth(text, f); });
    if (pixels > 0)
        return {pixels, {text}};
    const QFont small = smallestOf(base);
    if (!breakable)
        return {small.pixelSize(), {text}, true};
    return {small.pixelSize(), brokenLines(text, small, width)};
}

// A cell's text in its place: fitted there, or, for a figure too wide for
// its place even at the smallest size, moved below: a figure is never broken
// between lines, it stands whole on a line of its own below the texts of its
// band, where its column ends (a figure aligned left: where it begins), as
// far left as it needs, in pieces of the page's width only when wider than
// the page.
struct CellFit {
    Fitted fitted;
    QStringList below; // the lines it takes below, when moved
};

CellFit fitCell(const QString &text, const QFont &base, double width, bool figure, double pageWidth)
{
    CellFit c{fitText(text, base, width, !figure), {}};
    if (c.fitted.tooWide)
        c.below = brokenLines(c.fitted.lines.first(), smallestOf(base), pageWidth, false);
    return c;
}

// The lines a cell takes: in its place, or (negative) below its band's texts.
int linesOf(const CellFit &c) { return c.below.isEmpty() ? int(c.fitted.lines.size()) : -int(c.below.size()); }

// A band's lines from its cells' (linesOf): the most in any place, then
// those moved below.
int bandLines(const QVector<int> &cells)
{
    int in = 1, below = 0;
    for (const int n : cells) {
        if (n < 0)
            below -= n;
        else
            in = qMax(in, n);
    }
    return in + below;
}

// The height a text adds below the first line of its place.
double extraHeight(const Fitted &t, const QFont &base)
{
    if (t.lines.size() < 2)
        return 0;
    QFont f = base;
    f.setPixelSize(t.pixels);
    return (t.lines.size() - 1) * lineStep(f);
}

double extraHeight(const QString &text, const QFont &base, double width) { return extraHeight(fitText(text, base, width), base); }

// The place of line i of a text whose first line is in r.
QRectF linePlace(const QRectF &r, double step, int i)
{
    return i == 0 ? r : QRectF(r.x(), r.center().y() - step / 2 + i * step, r.width(), step);
}

// Draws a fitted text: the first line in the rectangle given, the others
// below it. Returns the height they add.
double drawFitted(QPainter &p, const QRectF &r, const Fitted &t, Qt::Alignment align)
{
    const bool smaller = t.pixels != p.font().pixelSize();
    if (smaller) {
        QFont f = p.font();
        f.setPixelSize(t.pixels);
        p.save();
        p.setFont(f);
    }
    const double step = t.lines.size() > 1 ? lineStep(p.font()) : 0;
    for (int i = 0; i < t.lines.size(); ++i)
        p.drawText(linePlace(r, step, i), int(align | Qt::AlignVCenter) | Qt::TextSingleLine, t.lines.at(i));
    if (smaller)
        p.restore();
    return step * (t.lines.size() - 1);
}

// Draws a text in the painter's font fitted to its place (see Fitted).
double drawText(QPainter &p, const QRectF &r, const QString &text, Qt::Alignment align)
{
    return drawFitted(p, r, fitText(text, p.font(), r.width()), align);
}

// A cell of a band's line: its place on the first line, its text, and
// whether it is a figure.
struct CellText {
    QRectF place;
    QString text;
    Qt::Alignment align;
    bool figure;
};

// Draws the cells of a band in the painter's font: each fitted to its place,
// a figure too wide for it on a line of its own below the texts' lines
// (CellFit), within the page from left to right.
void drawCells(QPainter &p, const QList<CellText> &cells, double left, double right)
{
    QList<CellFit> fits;
    int lines = 1;
    for (const CellText &c : cells) {
        fits << fitCell(c.text, p.font(), c.place.width(), c.figure, right - left);
        if (fits.last().below.isEmpty())
            lines = qMax(lines, int(fits.last().fitted.lines.size()));
    }
    const QFont small = smallestOf(p.font());
    const double step = lineStep(small);
    int next = lines; // the next line below the texts
    for (int i = 0; i < cells.size(); ++i) {
        const CellText &c = cells.at(i);
        if (fits.at(i).below.isEmpty()) {
            drawFitted(p, c.place, fits.at(i).fitted, c.align);
            continue;
        }
        p.save();
        p.setFont(small);
        for (const QString &piece : fits.at(i).below) {
            const double w = textWidth(piece, small);
            const double x = qMax(left, qMin((c.align & Qt::AlignRight) ? c.place.right() - w : c.place.left(), right - w));
            const QRectF line = linePlace(c.place, step, next++);
            p.drawText(QRectF(x, line.y(), w, line.height()), int(Qt::AlignRight | Qt::AlignVCenter) | Qt::TextSingleLine, piece);
        }
        p.restore();
    }
}

// The lines the cells of a band take, as drawCells() draws them.
int cellsLines(const QList<CellText> &cells, const QFont &base, double pageWidth)
{
    QVector<int> lines;
    for (const CellText &c : cells)
        lines << linesOf(fitCell(c.text, base, c.place.width(), c.figure, pageWidth));
    return bandLines(lines);
}

constexpr int kRowPixels = 8;
constexpr int kWidestCount = 999999999; // wider than any count of rows

// The head's height without measuring its texts (the fixed-width text's bands).
double fixedHeadHeight(const Document &doc)
{
    double h = 0;
    if (!doc.pharmacyName.isEmpty())
        h += 20;
    if (!doc.pharmacyAddress.isEmpty())
        h += 13;
    if (!doc.title.isEmpty())
        h += 18;
    h += 14; // printed date
    h += 18; // column headings and their rules
    return h + 4;
}

// Where a total line's figures start (the first column with a total) and
// the width left for its label before them.
struct TotalPlaces {
    int first;
    double labelWidth;
};

TotalPlaces totalPlaces(const QStringList &cells, const QVector<QPair<double, double>> &cols, double w)
{
    int first = 0;
    while (first < cells.size() && cells.at(first).isEmpty())
        ++first;
    const double labelRight = first < cols.size() ? cols[first].first - 4 : kMargin + w;
    return {first, labelRight - kMargin};
}

// The cells of a total line whose first line's top is at top: its label
// (when there is room for one) and its figures.
QList<CellText> totalCells(const Band &b, const Definition &def, const QVector<QPair<double, double>> &cols, double w, double top)
{
    const TotalPlaces places = totalPlaces(b.cells, cols, w);
    QList<CellText> cells;
    if (places.labelWidth > 0)
        cells.append({QRectF(kMargin, top, places.labelWidth, kRowH + 1), b.text, Qt::AlignRight, false});
    for (int c = places.first; c < cols.size(); ++c)
        cells.append({QRectF(cols[c].first, top, cols[c].second, kRowH + 1), b.cells.value(c), def.columns.at(c).align, true});
    return cells;
}

// The page's head: the pharmacy, the title, the date printed and the column
// headings between rules. Painted when a painter is given, else measured;
// returns its height.
double pageHead(const Document &doc, QPainter *p)
{
    const double w = pageSizePoints(doc).width() - 2 * kMargin;
    double y = kMargin;
    auto line = [&](const QString &text, const QFont &f, double h, Qt::Alignment align) {
        if (p) {
            p->setFont(f);
            y += drawText(*p, QRectF(kMargin, y, w, h), text, align);
        } else {
            y += extraHeight(text, f, w);
        }
        y += h;
    };
    if (!doc.pharmacyName.isEmpty())
        line(doc.pharmacyName, font(14, true), 20, Qt::AlignHCenter);
    if (!doc.pharmacyAddress.isEmpty())
        line(doc.pharmacyAddress, font(9, false), 13, Qt::AlignHCenter);
    if (!doc.title.isEmpty())
        line(doc.title, font(11, true), 18, Qt::AlignHCenter);
    line(QStringLiteral("Printed on %1").arg(util::dmy(doc.printedOn)), font(8, false), 14, Qt::AlignRight);
    const QPen thin(Qt::black, 0.5);
    if (p) {
        p->setPen(thin);
        p->drawLine(QPointF(kMargin, y), QPointF(kMargin + w, y));
        p->setPen(Qt::black);
        p->setFont(font(8, true));
    }
    const auto cols = columnRects(doc);
    double extra = 0;
    for (int c = 0; c < cols.size(); ++c) {
        const Column &col = doc.def.columns.at(c);
        extra = qMax(extra, p ? drawText(*p, QRectF(cols[c].first, y + 2, cols[c].second, 14), col.heading, col.align)
                              : extraHeight(col.heading, font(8, true), cols[c].second));
    }
    y += 18 + extra;
    if (p) {
        p->setPen(thin);
        p->drawLine(QPointF(kMargin, y), QPointF(kMargin + w, y));
        p->setPen(Qt::black);
    }
    return y - kMargin;
}

} // namespace

QSizeF pageSizePoints(const Document &doc)
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    return doc.def.landscape ? a4.transposed() : a4;
}

// ---------------------------------------------------------------------------
// The layout, built as the rows come
// ---------------------------------------------------------------------------

PageLayout::PageLayout(const Document &doc, Use use)
    : m_doc(doc), m_levels(int(doc.def.groups.size())), m_measure(use == Pages)
{
    for (const Group &g : doc.def.groups) {
        m_groupCols << doc.fieldIndex(g.field);
        m_countsRows << std::any_of(g.header.begin(), g.header.end(), countsRows);
    }
    for (const Column &c : doc.def.columns)
        m_cols << doc.fieldIndex(c.field);
    m_sums = QList<QVector<double>>(m_levels + 1, QVector<double>(int(doc.def.columns.size()), 0.0)); // [levels] = grand
    m_counts = QVector<int>(m_levels + 1, 0);
    m_firstRow = QVector<int>(m_levels, 0);
    m_headerBand = QVector<int>(m_levels, -1);
    m_headerHeight = m_measure ? pageHead(doc, nullptr) + 4 : fixedHeadHeight(doc);
    m_top = kMargin + m_headerHeight;
    m_bottom = pageSizePoints(doc).height() - kMargin - kFooterH;
    m_y = m_top;
    if (m_measure) {
        m_rects = columnRects(doc);
        m_width = pageSizePoints(doc).width() - 2 * kMargin;
        m_rowFont = font(kRowPixels, false);
        for (int px = kRowPixels; px >= smallestPixels(kRowPixels); --px) {
            QFont f = m_rowFont;
            f.setPixelSize(px);
            m_rowWidths << &charWidths(f);
        }
        m_rowStep = lineStep(smallestOf(m_rowFont));
        // The most a character of a figure or a date takes at the smallest
        // size, with what it may add to the next one.
        CharWidths &smallest = *m_rowWidths.last();
        static const QLatin1String kFigureChars("0123456789.,-+e/");
        for (const char a : kFigureChars) {
            qint32 most = 0;
            for (const char b : kFigureChars)
                most = qMax(most, smallest.between(uchar(a), uchar(b)));
            m_figureAdvance = qMax(m_figureAdvance, smallest.advance(uchar(a)) + most / CharWidths::kUnit);
        }
        m_cellLines = QVector<int>(int(doc.def.columns.size()), 1);
        m_fitted.resize(doc.def.columns.size());
    }
}

// The lines a row's cell takes (linesOf). A text of plain Latin-1
// characters, as most are, is measured where the rows keep it from the kept
// widths of its characters, and a number by its digits, without making its
// text; the others are fitted as they are painted, those of other
// characters (measured whole) once for each distinct text of the report.
int PageLayout::cellLines(int row, int column)
{
    const int field = m_cols[column];
    if (field < 0)
        return 1;
    const Column &col = m_doc.def.columns.at(column);
    const double width = m_rects[column].second;
    const bool figure = isFigure(col);
    const QLatin1String text = m_doc.rows.latin1(row, field);
    if (text.data()) {
        if (!figure && allPlain(text)) {
            if (col.format.compare(QLatin1String("date"), Qt::CaseInsensitive) != 0)
                return plainLines(text, width);
            // A date is drawn as dd/mm/yyyy: ten characters of a figure.
            if (qMax(m_rowWidths.last()->width(text, 0, text.size()), 10 * m_figureAdvance) <= width)
                return 1;
        }
    } else {
        bool isNumber = false;
        const double d = m_doc.rows.number(row, field, &isNumber);
        if (isNumber && std::abs(d) < 1e15) {
            // Its sign, its digits (one more where rounding carries), and
            // the decimals with their point: those the format gives a
            // figure, none for a whole number, any for another.
            int digits = 1;
            for (double a = std::abs(d) + 1; a >= 10; a /= 10)
                ++digits;
            int decimals = 18;
            if (figure) {
                const int dot = int(col.format.indexOf(QLatin1Char('.')));
                decimals = col.format == QLatin1String("#0") ? 0 : dot >= 0 ? int(col.format.size()) - dot - 1 : 2;
            } else if (d == std::floor(d)) {
                decimals = 0;
            }
            const int chars = 1 + digits + (decimals > 0 ? decimals + 1 : 0);
            if (chars * m_figureAdvance <= width)
                return 1;
        }
    }
    const QString shown = formatValue(m_doc.rows.value(row, field), col.format);
    if (allPlain(QStringView(shown)))
        return linesOf(fitCell(shown, m_rowFont, width, figure, m_width));
    QHash<QString, int> &fitted = m_fitted[column];
    if (const auto it = fitted.constFind(shown); it != fitted.constEnd())
        return *it;
    const int lines = linesOf(fitCell(shown, m_rowFont, width, figure, m_width));
    fitted.insert(shown, lines);
    return lines;
}

// The lines of a text of plain characters in a row's cell, as fitText()
// makes them.
int PageLayout::plainLines(QLatin1String text, double width)
{
    CharWidths &smallest = *m_rowWidths.last();
    const qsizetype n = text.size();
    if (smallest.width(text, 0, n) <= width)
        return 1;
    // Wider at the smallest size: at a larger one only where the advances
    // of its characters alone fit.
    for (qsizetype i = 0; i + 1 < m_rowWidths.size(); ++i)
        if (m_rowWidths[i]->advances(text, 0, n) <= width && m_rowWidths[i]->width(text, 0, n) <= width)
            return 1;
    int lines = 0;
    KeptMeasure<QLatin1String> m{text, smallest};
    breakLines(text, m, width, true, [&lines](qsizetype, qsizetype) { ++lines; });
    return lines;
}

double PageLayout::rowHeight(int row)
{
    if (!m_measure)
        return kRowH;
    if (row == m_measuredRow)
        return m_measuredHeight;
    // A cell as the one above it takes its lines.
    const bool follows = row > 0 && row - 1 == m_measuredRow;
    for (int c = 0; c < m_cols.size(); ++c)
        m_cellLines[c] = follows && m_cols[c] >= 0 && m_doc.rows.sameCell(row, row - 1, m_cols[c]) ? m_cellLines[c] : cellLines(row, c);
    const int lines = bandLines(m_cellLines);
    m_measuredRow = row;
    m_measuredHeight = kRowH + (lines - 1) * m_rowStep;
    return m_measuredHeight;
}

// The height the texts of a band other than a row take below their first line.
double PageLayout::extraOf(const Band &b) const
{
    if (!m_measure)
        return 0;
    switch (b.kind) {
    case Band::GroupHeader: return extraHeight(b.text, font(9, true), m_width);
    case Band::Text: return extraHeight(b.text, font(8, false), m_width);
    case Band::NoRows: return extraHeight(b.text, font(9, false), m_width);
    case Band::GroupTotal:
    case Band::GrandTotal: {
        const QFont f = font(8, true);
        return (cellsLines(totalCells(b, m_doc.def, m_rects, m_width, 0), f, m_width) - 1) * lineStep(smallestOf(f));
    }
    default: return 0;
    }
}

double PageLayout::heightOf(int band)
{
    const BandSlot &s = m_slots.at(band);
    if (s.kind == Band::Row)
        return rowHeight(s.ref);
    return bandHeight(s.kind) + m_texts.at(s.ref).extra;
}

QStringList PageLayout::rowCells(const Band &b) const
{
    if (b.kind != Band::Row || !b.cells.isEmpty() || b.row < 0 || b.row >= m_doc.rows.size())
        return b.cells;
    QStringList cells;
    cells.reserve(m_cols.size());
    for (int c = 0; c < m_cols.size(); ++c)
        cells << formatValue(m_doc.rows.value(b.row, m_cols[c]), m_doc.def.columns.at(c).format);
    return cells;
}

Band PageLayout::band(int band) const
{
    const BandSlot &s = m_slots.at(band);
    if (s.kind == Band::Row) {
        Band b;
        b.kind = Band::Row;
        b.row = s.ref;
        return b;
    }
    return m_texts.at(s.ref);
}

void PageLayout::append(Band &&band)
{
    if (band.kind == Band::Row) {
        m_slots.append({Band::Row, band.row});
        return;
    }
    m_slots.append({int(band.kind), int(m_texts.size())});
    band.extra = float(extraOf(band));
    m_texts.append(std::move(band));
}

// A total line of a level (levels: the grand total) after row lastRow.
void PageLayout::totalBand(Band::Kind kind, const QString &label, int level, int lastRow)
{
    Band b;
    b.kind = kind;
    b.text = expand(label, m_doc, lastRow, m_counts[level]);
    for (int c = 0; c < m_doc.def.columns.size(); ++c)
        b.cells << (m_doc.def.columns.at(c).total ? totalCell(m_doc.def.columns.at(c), m_sums[level][c]) : QString());
    append(std::move(b));
}

void PageLayout::closeGroup(int level, int lastRow)
{
    const Group &g = m_doc.def.groups.at(level);
    // The header counts the group's rows: known now that the group ends.
    for (int i = 0; m_countsRows[level] && i < g.header.size(); ++i)
        m_texts[m_slots.at(m_headerBand[level] + i).ref].text = expand(g.header.at(i), m_doc, m_firstRow[level], m_counts[level]);
    m_headerBand[level] = -1;
    if (g.totals)
        totalBand(Band::GroupTotal, g.totalLabel, level, lastRow);
    for (const QString &line : g.footer)
        append({Band::Text, {}, expand(line, m_doc, lastRow, m_counts[level])});
    append({Band::Blank, {}, {}});
}

void PageLayout::add(int untilRow)
{
    const Definition &def = m_doc.def;
    const int last = qMin(untilRow, int(m_doc.rows.size()));
    const Rows &rows = m_doc.rows;
    for (int r = m_nextRow; r < last; ++r) {
        int changed = m_levels; // the first level whose value changed from the row before
        for (int l = 0; l < m_levels; ++l) {
            if (r == 0 || !rows.sameCell(r, r - 1, m_groupCols[l])) {
                changed = l;
                break;
            }
        }
        if (r > 0)
            for (int l = m_levels - 1; l >= changed; --l)
                closeGroup(l, r - 1);
        if (r == 0)
            changed = 0;
        for (int l = changed; l < m_levels; ++l) {
            const Group &g = def.groups.at(l);
            m_sums[l].fill(0.0);
            m_counts[l] = 0;
            m_firstRow[l] = r;
            if (g.newPage && r > 0)
                append({Band::PageBreak, {}, {}});
            m_headerBand[l] = int(m_slots.size());
            // A header that counts the group's rows is made once the group
            // ends, its place kept as high as the widest count needs; any
            // other is final at once.
            for (int i = 0; i < g.header.size(); ++i) {
                append({Band::GroupHeader, {}, m_countsRows[l] ? QString() : expand(g.header.at(i), m_doc, r, 0)});
                if (m_measure)
                    m_texts.last().extra = float(extraHeight(expand(g.header.at(i), m_doc, r, kWidestCount), font(9, true), m_width));
            }
        }
        for (int c = 0; c < m_cols.size(); ++c) {
            const Column &col = def.columns.at(c);
            if (col.total) {
                bool isNumber = false;
                double d = rows.number(r, m_cols[c], &isNumber);
                if (!isNumber)
                    d = numberOf(rows.value(r, m_cols[c]));
                for (int l = 0; l <= m_levels; ++l)
                    m_sums[l][c] += d;
            }
        }
        for (int l = 0; l <= m_levels; ++l)
            ++m_counts[l];
        m_slots.append({Band::Row, r});
        // A header is placed with the row that follows it, both known now.
        place();
    }
    m_nextRow = qMax(m_nextRow, last);
}

void PageLayout::finish()
{
    if (m_finished)
        return;
    const Definition &def = m_doc.def;
    const int rows = m_nextRow;
    if (rows > 0)
        for (int l = m_levels - 1; l >= 0; --l)
            closeGroup(l, rows - 1);
    if (rows == 0)
        append({Band::NoRows, {}, QStringLiteral("No records to show.")});
    if (def.grandTotal && rows > 0)
        totalBand(Band::GrandTotal, def.grandTotalLabel, m_levels, rows - 1);
    for (const QString &line : def.reportFooter)
        append({Band::Text, {}, expand(line, m_doc, rows - 1, m_counts[m_levels])});
    place();
    if (!m_cur.isEmpty() || m_pages.isEmpty())
        m_pages.append(m_cur);
    m_cur.clear();
    m_finished = true;
}

int PageLayout::readyPages() const
{
    if (m_finished)
        return int(m_pages.size());
    // The first band still to change: the header of the outermost open
    // group that counts its rows.
    int firstOpen = int(m_slots.size());
    for (int l = 0; l < m_levels; ++l)
        if (m_headerBand[l] >= 0 && m_countsRows[l]) {
            firstOpen = m_headerBand[l];
            break;
        }
    int ready = 0;
    for (const QList<Placed> &page : m_pages) {
        if (!page.isEmpty() && page.last().band >= firstOpen)
            break;
        ++ready;
    }
    return ready;
}

void PageLayout::place()
{
    for (; m_placed < m_slots.size(); ++m_placed) {
        const int i = m_placed;
        const int kind = m_slots.at(i).kind;
        if (kind == Band::PageBreak) {
            if (!m_cur.isEmpty()) {
                m_pages.append(m_cur);
                m_cur.clear();
            }
            m_y = m_top;
            continue;
        }
        const double h = heightOf(i);
        // A group's heading stays with its first row.
        double needed = h;
        if (kind == Band::GroupHeader) {
            int k = i + 1;
            while (k < m_slots.size() && m_slots.at(k).kind == Band::GroupHeader)
                needed += heightOf(k++);
            if (k < m_slots.size() && m_slots.at(k).kind == Band::Row)
                needed += heightOf(k);
        }
        if (m_y + needed > m_bottom && !m_cur.isEmpty()) {
            m_pages.append(m_cur);
            m_cur.clear();
            m_y = m_top;
        }
        if (kind == Band::Blank && m_cur.isEmpty())
            continue; // no blank at the top of a page
        m_cur.append({i, float(m_y)});
        m_y += h;
    }
}


qint64 testing::fontMeasurements() { return g_measurements; }

double testing::textWidth(const QString &text, const QFont &font) { return report::textWidth(text, font); }

namespace {
PageLayout *layOut(const Document &doc, PageLayout &l)
{
    l.add(int(doc.rows.size()));
    l.finish();
    return &l;
}
} // namespace

int pageCount(const Document &doc)
{
    PageLayout l(doc);
    return int(layOut(doc, l)->pages().size());
}

void paintLaidPage(const Document &doc, const PageLayout &l, int page, int pageTotal, QPainter &p)
{
    const QSizeF size = pageSizePoints(doc);
    const double w = size.width() - 2 * kMargin;
    const auto cols = columnRects(doc);
    const QPen thin(Qt::black, 0.5);
    p.save();
    p.setPen(Qt::black);
    pageHead(doc, &p);

    if (page >= 0 && page < l.pages().size()) {
        for (const Placed &pl : l.pages().at(page)) {
            const Band b = l.band(pl.band);
            const double h = bandHeight(b.kind);
            switch (b.kind) {
            case Band::Row: {
                p.setFont(font(kRowPixels, false));
                const QStringList texts = l.rowCells(b);
                QList<CellText> cells;
                for (int c = 0; c < cols.size(); ++c) {
                    const Column &col = doc.def.columns.at(c);
                    cells.append({QRectF(cols[c].first, pl.y, cols[c].second, h), texts.value(c), col.align, isFigure(col)});
                }
                drawCells(p, cells, kMargin, kMargin + w);
                break;
            }
            case Band::GroupHeader:
                p.setFont(font(9, true));
                drawText(p, QRectF(kMargin, pl.y, w, h), b.text, Qt::AlignLeft);
                break;
            case Band::Text:
                p.setFont(font(8, false));
                drawText(p, QRectF(kMargin, pl.y, w, h), b.text, Qt::AlignLeft);
                break;
            case Band::NoRows:
                p.setFont(font(9, false));
                drawText(p, QRectF(kMargin, pl.y + 6, w, h), b.text, Qt::AlignHCenter);
                break;
            case Band::GroupTotal:
            case Band::GrandTotal: {
                p.setFont(font(8, true));
                const TotalPlaces places = totalPlaces(b.cells, cols, w);
                const int first = places.first;
                const double top = pl.y + (b.kind == Band::GrandTotal ? 4 : 1);
                // A rule over the totals.
                p.setPen(thin);
                for (int c = first; c < cols.size(); ++c)
                    if (!b.cells.value(c).isEmpty())
                        p.drawLine(QPointF(cols[c].first, top), QPointF(cols[c].first + cols[c].second, top));
                if (b.kind == Band::GrandTotal)
                    p.drawLine(QPointF(kMargin, top - 2), QPointF(kMargin + w, top - 2));
                p.setPen(Qt::black);
                drawCells(p, totalCells(b, doc.def, cols, w, top), kMargin, kMargin + w);
                break;
            }
            default:
                break;
            }
        }
    }
    p.setFont(font(8, false));
    p.setPen(thin);
    const double fy = size.height() - kMargin - kFooterH + 6;
    p.drawLine(QPointF(kMargin, fy), QPointF(kMargin + w, fy));
    p.setPen(Qt::black);
    drawText(p, QRectF(kMargin, fy + 2, w, 14),
             pageTotal < 0 ? QStringLiteral("Page %1").arg(page + 1) : QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageTotal),
             Qt::AlignRight);
    // The title again, its lines (if it takes more than one) going on into
    // the margin below.
    drawText(p, QRectF(kMargin, fy + 2, w * 0.7, 14), doc.title, Qt::AlignLeft);
    p.restore();
}

void paintPage(const Document &doc, int page, QPainter &p)
{
    PageLayout l(doc);
    layOut(doc, l);
    paintLaidPage(doc, l, page, int(l.pages().size()), p);
}

// Paints every page onto a paged device (printer or PDF writer) whose page
// layout the caller has set; the painter maps points to device units.
void paintAllPages(const Document &doc, QPagedPaintDevice &device, QPainter &p, int fromPage, int toPage)
{
    PageLayout laid(doc);
    const PageLayout &l = *layOut(doc, laid);
    const int total = int(l.pages().size());
    const QSizeF pts = pageSizePoints(doc);
    const QRect pr = device.pageLayout().fullRectPixels(device.logicalDpiX()); // painted from the paper's corner
    const double sx = pr.width() / pts.width();
    const double sy = pr.height() / pts.height();
    const double s = qMin(sx, sy);
    const int first = qMax(0, fromPage);
    const int last = toPage < 0 ? total - 1 : qMin(toPage, total - 1);
    for (int i = first; i <= last; ++i) {
        if (i > first)
            device.newPage();
        p.save();
        p.scale(s, s);
        paintLaidPage(doc, l, i, total, p);
        p.restore();
    }
}

bool writePdf(const Document &doc, QIODevice &out, const QPageLayout &layout, int resolution, int fromPage, int toPage)
{
    QPdfWriter writer(&out);
    writer.setResolution(resolution);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("pharmacy"));
    writer.setPageLayout(layout);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    paintAllPages(doc, writer, p, fromPage, toPage);
    return p.end();
}

bool renderPdf(const Document &doc, const QString &pdfPath, QString *error)
{
    const QPageLayout layout(QPageSize(QPageSize::A4), doc.def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0));
    // Made as a new file beside the name chosen, in a folder no other
    // account may write, then renamed over it: a link there is replaced,
    // never followed.
    return printing::replaceFile(pdfPath, QStringLiteral("PDF file"),
                                 [&](QIODevice &out) { return writePdf(doc, out, layout, 300, 0, -1); }, error);
}

} // namespace report
