// Renders a report document: bands (group headers, rows, totals) laid out
// once, as the rows come, then painted page by page (preview, printer, PDF)
// or written as fixed-width text (the print file of a bill).

#include "report/report.h"
#include "report/reportlayout.h"

#include "data/textutil.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>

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

// {table.column}, {table.column:FORMAT}, {@formula}, {#count}
QString expand(const QString &tmpl, const Document &doc, int row, int count)
{
    static const QRegularExpression re(QStringLiteral("\\{([^{}]+)\\}"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += tmpl.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString key = m.captured(1).trimmed();
        if (key.startsWith(QLatin1Char('@'))) {
            out += doc.formulas.value(key.mid(1).trimmed().toLower());
        } else if (key.compare(QLatin1String("#count"), Qt::CaseInsensitive) == 0) {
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
// width is cut into pieces of the width.
QStringList wrapped(const QString &s, int width)
{
    QString t = s;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    QStringList out;
    while (t.size() > width) {
        int cut = t.lastIndexOf(QLatin1Char(' '), width);
        QString head = cut > 0 ? t.left(cut) : QString();
        while (head.endsWith(QLatin1Char(' ')))
            head.chop(1);
        if (head.isEmpty()) {
            head = t.left(width);
            cut = width;
        }
        out << head;
        t = t.mid(cut);
        while (t.startsWith(QLatin1Char(' ')))
            t.remove(0, 1);
    }
    out << t;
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
        for (const QString &piece : wrapped(c.text, lineWidth)) {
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
// smallest size goes on to further lines below the first, broken at blanks
// (inside a word only when the word alone is wider than the place). Nothing
// is ever cut short: two medicines whose names differ at their end print
// apart.
struct Fitted {
    int pixels = 0;
    QStringList lines;
};

// The smallest size a text of a band of this size is drawn in.
int smallestPixels(int pixels) { return pixels * 3 / 4; }

// The distance between the lines of a text broken onto several, in whole or
// half points (a band's place is kept in a float).
double lineStep(const QFont &f) { return std::ceil(QFontMetricsF(f).height() * 2) / 2; }

// A word wider than the width broken into pieces that fit, at characters'
// boundaries (one character at least in each); the last piece is returned,
// the others appended to out.
QString breakWord(const QString &word, const QFontMetricsF &fm, double width, QStringList &out)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, word);
    for (qsizetype at = bf.toNextBoundary(); at > 0; at = bf.toNextBoundary())
        ends << at;
    qsizetype start = 0, first = 0; // the piece starts at start; ends[first] is its first boundary
    while (first < ends.size() && fm.horizontalAdvance(word.mid(start)) > width) {
        qsizetype lo = first, hi = ends.size() - 1; // ends[lo] is taken even when it does not fit
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(word.mid(start, ends[mid] - start)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (ends[lo] >= word.size())
            break;
        out << word.mid(start, ends[lo] - start);
        start = ends[lo];
        first = lo + 1;
    }
    return word.mid(start);
}

QStringList brokenLines(const QString &text, const QFontMetricsF &fm, double width)
{
    QStringList out;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty()) {
            const QString longer = line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            out << line;
        }
        line = fm.horizontalAdvance(word) > width ? breakWord(word, fm, width, out) : word;
    }
    if (!line.isEmpty() || out.isEmpty())
        out << line;
    return out;
}

Fitted fitText(const QString &raw, const QFont &base, double width)
{
    QString text = raw;
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    QFont f = base;
    const int size = f.pixelSize();
    const int smallest = smallestPixels(size);
    for (;;) {
        if (QFontMetricsF(f).horizontalAdvance(text) <= width)
            return {f.pixelSize(), {text}};
        if (f.pixelSize() <= smallest)
            break;
        f.setPixelSize(f.pixelSize() - 1);
    }
    return {f.pixelSize(), brokenLines(text, QFontMetricsF(f), width)};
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

// Draws a text in the painter's font fitted to its place: the first line in
// the rectangle given, the others below it. Returns the height they add.
double drawText(QPainter &p, const QRectF &r, const QString &text, Qt::Alignment align)
{
    const Fitted t = fitText(text, p.font(), r.width());
    const bool smaller = t.pixels != p.font().pixelSize();
    if (smaller) {
        QFont f = p.font();
        f.setPixelSize(t.pixels);
        p.save();
        p.setFont(f);
    }
    const double step = t.lines.size() > 1 ? lineStep(p.font()) : 0;
    for (int i = 0; i < t.lines.size(); ++i) {
        const QRectF line = i == 0 ? r : QRectF(r.x(), r.center().y() - step / 2 + i * step, r.width(), step);
        p.drawText(line, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, t.lines.at(i));
    }
    if (smaller)
        p.restore();
    return step * (t.lines.size() - 1);
}

constexpr int kRowPixels = 8;
constexpr int kWidestCount = 999999999; // wider than any count of rows
constexpr int kFittedKept = 4096;       // texts of a column whose lines the layout keeps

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
    for (const Group &g : doc.def.groups)
        m_groupCols << doc.fieldIndex(g.field);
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
        QFont smallest = font(kRowPixels, false);
        smallest.setPixelSize(smallestPixels(kRowPixels));
        m_rowStep = lineStep(smallest);
        const QFontMetricsF fm(smallest);
        m_advance.resize(256);
        for (int c = 0x20; c < 0x100; ++c)
            m_advance[c] = float(fm.horizontalAdvance(QChar(c)));
        for (const char c : QByteArrayView("0123456789.,-+e/"))
            m_figureAdvance = qMax(m_figureAdvance, double(m_advance[uchar(c)]));
        m_cellLines = QVector<int>(int(doc.def.columns.size()), 1);
        m_fitted.resize(doc.def.columns.size());
    }
}

// The lines a row's cell takes. Most cells are plainly narrower than their
// column even at the smallest size: their width from their characters'
// advances (with room to spare for kerning) or their number of digits tells
// so without making their text; the others are fitted as they are painted.
int PageLayout::cellLines(int row, int column)
{
    const int field = m_cols[column];
    if (field < 0)
        return 1;
    const Column &col = m_doc.def.columns.at(column);
    const double width = m_rects[column].second;
    auto plainlyFits = [width](double w) { return w * 1.05 + 1 <= width; };
    const bool figure = isFigure(col);
    const QLatin1String text = m_doc.rows.latin1(row, field);
    if (text.data()) {
        if (!figure) {
            double w = 0;
            bool plain = true;
            for (const char c : text) {
                const uchar u = uchar(c);
                if (u < 0x20) { // a line break or tab: drawn as a blank
                    plain = false;
                    break;
                }
                w += m_advance[u];
            }
            if (col.format.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
                w = qMax(w, 10 * m_figureAdvance);
            if (plain && plainlyFits(w))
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
            if (plainlyFits(chars * m_figureAdvance))
                return 1;
        }
    }
    // A name comes again and again in a long report: fitted once.
    const QString shown = formatValue(m_doc.rows.value(row, field), col.format);
    QHash<QString, int> &fitted = m_fitted[column];
    if (const auto it = fitted.constFind(shown); it != fitted.constEnd())
        return *it;
    if (fitted.size() >= kFittedKept)
        fitted.clear();
    const int lines = int(fitText(shown, font(kRowPixels, false), width).lines.size());
    fitted.insert(shown, lines);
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
    int lines = 1;
    for (int c = 0; c < m_cols.size(); ++c) {
        const int n = follows && m_cols[c] >= 0 && m_doc.rows.sameCell(row, row - 1, m_cols[c]) ? m_cellLines[c] : cellLines(row, c);
        m_cellLines[c] = n;
        lines = qMax(lines, n);
    }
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
        const TotalPlaces places = totalPlaces(b.cells, m_rects, m_width);
        double extra = places.labelWidth > 0 ? extraHeight(b.text, f, places.labelWidth) : 0;
        for (int c = places.first; c < m_rects.size(); ++c)
            extra = qMax(extra, extraHeight(b.cells.value(c), f, m_rects[c].second));
        return extra;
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
    for (int i = 0; i < g.header.size(); ++i)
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
            // The header's text is made once the group ends (it may count
            // its rows); its place is kept as high as the widest count needs.
            for (int i = 0; i < g.header.size(); ++i) {
                append({Band::GroupHeader, {}, {}});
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
    // The outermost open group's header comes first of the open ones.
    const int firstOpen = m_levels > 0 && m_headerBand[0] >= 0 ? m_headerBand[0] : int(m_slots.size());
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
                const QStringList cells = l.rowCells(b);
                for (int c = 0; c < cols.size(); ++c)
                    drawText(p, QRectF(cols[c].first, pl.y, cols[c].second, h), cells.value(c), doc.def.columns.at(c).align);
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
                if (places.labelWidth > 0)
                    drawText(p, QRectF(kMargin, top, places.labelWidth, kRowH + 1), b.text, Qt::AlignRight);
                for (int c = first; c < cols.size(); ++c)
                    drawText(p, QRectF(cols[c].first, top, cols[c].second, kRowH + 1), b.cells.value(c), doc.def.columns.at(c).align);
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

bool renderPdf(const Document &doc, const QString &pdfPath, QString *error)
{
    QPdfWriter writer(pdfPath);
    writer.setResolution(300);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("pharmacy"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), doc.def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&writer)) {
        if (error)
            *error = QStringLiteral("Cannot write the file %1.").arg(pdfPath);
        return false;
    }
    paintAllPages(doc, writer, p, 0, -1);
    p.end();
    return true;
}

} // namespace report
