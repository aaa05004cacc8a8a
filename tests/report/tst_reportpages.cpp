// The pages of a report: a text too wide for its place goes on to further
// lines of its band (the band grows, the figures stay on its first line),
// what fits is drawn as it always was, and pages break before a grown band
// would run over the footer.

#include <QtTest>

#include <random>

#include "report/report.h"
#include "report/reportlayout.h"
#include "reports/pagetext.h"

namespace {

using pagetext::Drawn;

const QString kWellhardt10 = QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 10 MG");
const QString kWellhardt20 = QStringLiteral("WELLHARDT MULTIVITAMIN WITH MINERALS TABLETS 20 MG");
const QString kGummy100 = QStringLiteral("WOCKHARDT MOMWELL WOMEN MAXIMUM MW DHA GUMMY 100MG");
const QString kGummy200 = QStringLiteral("WOCKHARDT MOMWELL WOMEN MAXIMUM MW DHA GUMMY 200MG");
const QString kWide10 = QString(45, QLatin1Char('W')) + QStringLiteral("10 MG");
const QString kWide20 = QString(45, QLatin1Char('W')) + QStringLiteral("20 MG");
const QString kMirza1 = QStringLiteral("MUHAMMED ABDUL RAHMAN KUNJU HAJI SAHIB ALI MIRZA A (O) 1001");
const QString kMirza2 = QStringLiteral("MUHAMMED ABDUL RAHMAN KUNJU HAJI SAHIB ALI MIRZA B (O) 1002");

report::Column column(const char *field, const char *heading, double width, const char *format = "")
{
    report::Column c;
    c.field = QString::fromLatin1(field);
    c.heading = QString::fromLatin1(heading);
    c.width = width;
    c.format = QString::fromLatin1(format);
    if (c.format.startsWith(QLatin1Char('#')))
        c.align = Qt::AlignRight;
    return c;
}

// A stock list: a line's number, the medicine, its quantity and rate; the
// medicine's column nameWidth characters of the 70 across the page.
report::Document stockList(const QStringList &names, double nameWidth, double qtyWidth = 10)
{
    report::Document doc;
    doc.def.name = QStringLiteral("stocklist");
    doc.def.columns = {column("t.no", "No", 5, "#0"), column("t.name", "Medicine", nameWidth),
                       column("t.qty", "Qty", qtyWidth, "#0.00"), column("t.rate", "Rate", 70 - 5 - 10 - qtyWidth - nameWidth, "#0.00")};
    doc.title = QStringLiteral("Stock");
    doc.pharmacyName = QStringLiteral("CITY HOSPITAL PHARMACY");
    doc.pharmacyAddress = QStringLiteral("MAIN ROAD");
    doc.printedOn = QDate(2026, 12, 15);
    doc.fields = {QStringLiteral("t.no"), QStringLiteral("t.name"), QStringLiteral("t.qty"), QStringLiteral("t.rate")};
    for (int i = 0; i < names.size(); ++i)
        doc.rows << QVariantList{i + 1, names.at(i), 10.0 * (i + 1), 1.25};
    return doc;
}

QString squeezed(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

// Two texts on one line: their baselines less than a line's half apart
// (texts of two sizes centred on the line differ a little).
bool onOneLine(const Drawn &a, const Drawn &b) { return qAbs(a.at.y() - b.at.y()) < 2; }

QString dump(const QList<Drawn> &drawn)
{
    QStringList out;
    for (const Drawn &d : drawn)
        out << QStringLiteral("%1 @%2,%3 %4px").arg(d.text).arg(d.at.x()).arg(d.at.y()).arg(d.pixels);
    return out.join(QStringLiteral(" | "));
}

// A row of a stock list as drawn: its number, the lines of its name, its
// quantity and rate (the texts drawn cell after cell, a cell's lines one
// after the other).
struct DrawnRow {
    Drawn no;
    QList<Drawn> name;
    Drawn qty, rate;
};

// The rows drawn on a page of a stock list whose rows' quantities are
// 10.00, 20.00, ..., from row firstRow (1-based) on; the rows are told
// apart by their number, drawn first.
QList<DrawnRow> drawnRows(const QList<Drawn> &drawn, int firstRow, int rows)
{
    QList<DrawnRow> out;
    int i = 0;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        const QString no = QString::number(r);
        const QString qty = QString::number(10.0 * r, 'f', 2);
        while (i < drawn.size() && drawn.at(i).text != no)
            ++i;
        if (i + 3 >= drawn.size())
            break;
        DrawnRow row;
        row.no = drawn.at(i++);
        while (i < drawn.size() && drawn.at(i).text != qty)
            row.name << drawn.at(i++);
        if (i + 1 >= drawn.size())
            break;
        row.qty = drawn.at(i++);
        row.rate = drawn.at(i++);
        out << row;
    }
    return out;
}

} // namespace

class tst_reportpages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longNamesGoOnToFurtherLines_data();
    void longNamesGoOnToFurtherLines();
    void whatFitsStaysAsItWas();
    void grownRowsBreakThePageBeforeTheFooter();
    void rowsNeverOverlap_data();
    void rowsNeverOverlap();
    void groupHeadsAndTotalLabelsGoOnToFurtherLines();
    void figuresTooWideMoveWholeBelow();
    void namesWithoutBlanksBreakAfterPunctuation_data();
    void namesWithoutBlanksBreakAfterPunctuation();
    void widthsNeverNarrowerThanLaidOut();
    void eachTextMeasuredOnce_data();
    void eachTextMeasuredOnce();
    void pdfOfGrownRows();
};

void tst_reportpages::longNamesGoOnToFurtherLines_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("atBlanks"); // every word fits the column alone
    QTest::newRow("two strengths, a narrow column") << kWellhardt10 << kWellhardt20 << 14.0 << true;
    QTest::newRow("strength without a blank") << kGummy100 << kGummy200 << 14.0 << true;
    QTest::newRow("wide letters") << kWide10 << kWide20 << 24.0 << false;
    QTest::newRow("wide letters, a narrow column") << kWide10 << kWide20 << 8.0 << false;
    QTest::newRow("tagged customers") << kMirza1 << kMirza2 << 20.0 << true;
}

// A name too wide for its column at the smallest size goes on to further
// lines of its row, broken at blanks (inside a word only when the word alone
// is wider than the column): both strengths whole, none cut short; the
// row's other cells on its first line; the next row below its last line.
void tst_reportpages::longNamesGoOnToFurtherLines()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(double, width);
    QFETCH(bool, atBlanks);
    const report::Document doc = stockList({first, second}, width);
    QCOMPARE(report::pageCount(doc), 1);
    const QList<Drawn> drawn = pagetext::drawnTexts(doc);
    for (const Drawn &d : drawn)
        QVERIFY2(!pagetext::isCut(d.text), qPrintable(dump(drawn)));
    const QList<DrawnRow> rows = drawnRows(drawn, 1, 2);
    QCOMPARE(rows.size(), 2);
    for (int r = 0; r < 2; ++r) {
        const DrawnRow &row = rows.at(r);
        const QString name = r == 0 ? first : second;
        QVERIFY2(row.name.size() > 1, qPrintable(dump(drawn)));
        QStringList lines;
        for (const Drawn &d : row.name)
            lines << d.text;
        if (atBlanks)
            QCOMPARE(lines.join(QLatin1Char(' ')), name);
        else
            QCOMPARE(squeezed(lines.join(QString())), squeezed(name));
        // The figures on the first line (the name in a smaller size).
        QVERIFY2(onOneLine(row.qty, row.name.first()) && onOneLine(row.rate, row.name.first()) && onOneLine(row.no, row.name.first()),
                 qPrintable(dump(drawn)));
        for (int i = 1; i < row.name.size(); ++i) {
            QVERIFY2(row.name.at(i).at.y() > row.name.at(i - 1).at.y() + 5, qPrintable(dump(drawn)));
            QCOMPARE(row.name.at(i).at.x(), row.name.first().at.x());
            QCOMPARE(row.name.at(i).pixels, row.name.first().pixels);
        }
    }
    QVERIFY2(rows.at(1).no.at.y() > rows.at(0).name.last().at.y() + 5, qPrintable(dump(drawn)));
}

// A name that fits its column is drawn as it always was: one text in the
// row's size, where the rows of short names stand; the rows above a grown
// row keep their places, and those below move down by what it grew.
void tst_reportpages::whatFitsStaysAsItWas()
{
    const QStringList shortNames{QStringLiteral("PARACETAMOL 500"), QStringLiteral("AMOXYCILLIN 250"),
                                 QStringLiteral("CETIRIZINE 10"), QStringLiteral("DOLO 650")};
    const QList<Drawn> plain = pagetext::drawnTexts(stockList(shortNames, 20));
    QStringList withLong = shortNames;
    withLong[2] = kWide10;
    const QList<Drawn> grown = pagetext::drawnTexts(stockList(withLong, 20));
    const QList<DrawnRow> a = drawnRows(plain, 1, 4), b = drawnRows(grown, 1, 4);
    QCOMPARE(a.size(), 4);
    QCOMPARE(b.size(), 4);
    const double step = a.at(1).no.at.y() - a.at(0).no.at.y();
    QVERIFY(step > 0);
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(a.at(r).name.size(), 1);
        QCOMPARE(a.at(r).name.first().text, shortNames.at(r));
        QCOMPARE(a.at(r).name.first().pixels, 8);
        QCOMPARE(a.at(r).no.at.y(), a.at(0).no.at.y() + r * step);
    }
    // Rows 1 and 2 as they were; row 3 grew; row 4 as far below it as a
    // row is below a row of one line, from its last line on.
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(b.at(r).name.size(), 1);
        QCOMPARE(b.at(r).name.first().at, a.at(r).name.first().at);
        QCOMPARE(b.at(r).qty.at, a.at(r).qty.at);
    }
    QVERIFY(b.at(2).name.size() > 1);
    QCOMPARE(b.at(2).no.at, a.at(2).no.at);
    const double grew = b.at(3).no.at.y() - a.at(3).no.at.y();
    QVERIFY2(grew > 0, qPrintable(dump(grown)));
    QCOMPARE(b.at(3).name.first().text, shortNames.at(3));
    QCOMPARE(b.at(3).name.first().pixels, 8);
    QCOMPARE(b.at(3).name.first().at.x(), a.at(3).name.first().at.x());
    const double lineStep = b.at(2).name.at(1).at.y() - b.at(2).name.at(0).at.y();
    QCOMPARE(grew, lineStep * (b.at(2).name.size() - 1));
}

// Rows that grow fill a page only down to its footer: the next row goes to
// the next page whole, and every row is on exactly one page.
void tst_reportpages::grownRowsBreakThePageBeforeTheFooter()
{
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << (i % 3 == 0 ? kWide10 : i % 3 == 1 ? kWellhardt20 : QStringLiteral("DOLO 650"));
    const report::Document doc = stockList(names, 8);
    const int pages = report::pageCount(doc);
    QVERIFY(pages > 2);
    QList<int> seen(names.size(), 0);
    int found = 0;
    for (int p = 0; p < pages; ++p) {
        const QList<Drawn> drawn = pagetext::drawnTexts(doc, p);
        const QString pageText = QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages);
        double footer = -1;
        for (const Drawn &d : drawn)
            if (d.text == pageText)
                footer = d.at.y();
        QVERIFY2(footer > 0, qPrintable(dump(drawn)));
        for (const Drawn &d : drawn) {
            QVERIFY2(!pagetext::isCut(d.text), qPrintable(dump(drawn)));
            if (d.at.y() > footer - 12) // the footer alone: the page, and the title again
                QVERIFY2(d.text == pageText || d.text == doc.title, qPrintable(d.text + QStringLiteral(" on page ") + dump(drawn)));
        }
        // The rows on the page: their numbers in order, each name whole.
        const QList<DrawnRow> rows = drawnRows(drawn, found + 1, int(names.size()) - found);
        QVERIFY2(!rows.isEmpty(), qPrintable(dump(drawn)));
        found += int(rows.size());
        for (const DrawnRow &row : rows) {
            const int r = row.no.text.toInt() - 1;
            ++seen[r];
            QStringList lines;
            for (const Drawn &d : row.name)
                lines << d.text;
            QCOMPARE(squeezed(lines.join(QString())), squeezed(names.at(r)));
        }
    }
    QCOMPARE(seen, QList<int>(names.size(), 1));
}

void tst_reportpages::rowsNeverOverlap_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("longest");
    QTest::newRow("wide letters") << "W" << 12.0 << 90;
    QTest::newRow("narrow letters") << "il" << 6.0 << 90;
    QTest::newRow("words") << "AB CDE FGHI " << 10.0 << 90;
    QTest::newRow("digits") << "0123456789" << 9.0 << 90;
    QTest::newRow("accented") << QStringLiteral("\u00c9\u00c6\u00d8 \u00e9\u00e6 ") << 10.0 << 90;
    QTest::newRow("not Latin-1") << QStringLiteral("\u0391\u0392\u0393 \u0416\u0429 \u20ac ") << 10.0 << 90;
    QTest::newRow("breaks and tabs") << "AB\nCD\tEF " << 10.0 << 90;
    QTest::newRow("control characters and soft hyphens") << QStringLiteral("A\u0085B\u00adC\u007f\u0095 ") << 10.0 << 90;
    QTest::newRow("one letter wider than the column") << "W" << 0.2 << 20;
}

// Names of every length from one letter to far past the masters' 50,
// around the width where a name stops fitting: each row starts below the
// last line of the row before it, whatever way its height was found.
void tst_reportpages::rowsNeverOverlap()
{
    QFETCH(QString, letters);
    QFETCH(double, width);
    QFETCH(int, longest);
    QStringList names;
    for (int n = 1; n <= longest; ++n) {
        QString name;
        while (name.size() < n)
            name += letters;
        names << name.left(n);
    }
    const report::Document doc = stockList(names, width);
    int found = 0;
    for (int p = 0; p < report::pageCount(doc); ++p) {
        const QList<Drawn> drawn = pagetext::drawnTexts(doc, p);
        const QList<DrawnRow> rows = drawnRows(drawn, found + 1, int(names.size()) - found);
        for (int r = 0; r < rows.size(); ++r) {
            QVERIFY2(!rows.at(r).name.isEmpty(), qPrintable(dump(drawn)));
            for (const Drawn &d : rows.at(r).name)
                QVERIFY2(!pagetext::isCut(d.text), qPrintable(dump(drawn)));
            if (r > 0)
                QVERIFY2(rows.at(r).no.at.y() > rows.at(r - 1).name.last().at.y() + 5,
                         qPrintable(rows.at(r).no.text + QStringLiteral(": ") + dump(drawn)));
        }
        found += int(rows.size());
    }
    QCOMPARE(found, names.size());
}

// A group's heading and a total's label that carry a name are broken the
// same way: whole, the group's first row below the heading's last line, the
// total's figures beside the label's first line.
void tst_reportpages::groupHeadsAndTotalLabelsGoOnToFurtherLines()
{
    report::Document doc = stockList({kWellhardt10, kWellhardt10, kWellhardt20}, 14);
    report::Group g;
    g.field = QStringLiteral("t.name");
    // Longer than the page is wide.
    g.header = {QStringLiteral("Medicine {t.name} as bought from {t.name} and sold as {t.name} ({#count} lines)")};
    g.totals = true;
    g.totalLabel = QStringLiteral("Total of {t.name}");
    doc.def.groups = {g};
    doc.def.columns[2].total = true;
    const QList<Drawn> drawn = pagetext::drawnTexts(doc);
    QStringList texts;
    for (const Drawn &d : drawn) {
        QVERIFY2(!pagetext::isCut(d.text), qPrintable(dump(drawn)));
        texts << d.text;
    }
    for (const QString &name : {kWellhardt10, kWellhardt20}) {
        const QString count = name == kWellhardt10 ? QStringLiteral("2") : QStringLiteral("1");
        QVERIFY2(pagetext::showsWhole(texts, QStringLiteral("Medicine %1 as bought from %1 and sold as %1 (%2 lines)").arg(name, count)),
                 qPrintable(dump(drawn)));
        QVERIFY2(pagetext::showsWhole(texts, QStringLiteral("Total of ") + name), qPrintable(dump(drawn)));
    }
    // The heading's lines, then the group's first row below them.
    int i = 0;
    while (i < drawn.size() && !drawn.at(i).text.startsWith(QLatin1String("Medicine WELLHARDT")))
        ++i;
    QVERIFY(i < drawn.size());
    const double headingTop = drawn.at(i).at.y();
    double headingLast = headingTop;
    for (; i < drawn.size() && drawn.at(i).text != QLatin1String("1"); ++i)
        headingLast = drawn.at(i).at.y();
    QVERIFY2(headingLast > headingTop, qPrintable(dump(drawn)));
    QVERIFY2(i < drawn.size() && drawn.at(i).at.y() > headingLast + 5, qPrintable(dump(drawn)));
    // The first group's total, 30.00, on its label's first line.
    int label = 0;
    while (label < drawn.size() && !drawn.at(label).text.startsWith(QLatin1String("Total of")))
        ++label;
    QVERIFY(label < drawn.size());
    int total = label;
    while (total < drawn.size() && drawn.at(total).text != QLatin1String("30.00"))
        ++total;
    QVERIFY2(total < drawn.size() && total > label + 1, qPrintable(dump(drawn)));
    QVERIFY2(onOneLine(drawn.at(total), drawn.at(label)), qPrintable(dump(drawn)));
}

// A figure wider than its column even in the smallest size is never cut
// nor split inside its digits: it is drawn whole on a line of its own below
// its row, ending where its column ends, and the next row starts below it.
// A total too wide for its column goes below its total line the same way.
void tst_reportpages::figuresTooWideMoveWholeBelow()
{
    report::Document doc = stockList({}, 20, 3);
    const QList<double> amounts{1234567890123.25, -123456789.5, 7};
    for (int r = 0; r < 3; ++r)
        doc.rows << QVariantList{r + 1, QStringLiteral("DOLO 650"), amounts.at(r), 1.25};
    doc.def.columns[2].total = true;
    doc.def.grandTotal = true;
    doc.def.grandTotalLabel = QStringLiteral("Total");
    const QList<Drawn> drawn = pagetext::drawnTexts(doc);
    auto find = [&](const QString &text) {
        for (const Drawn &d : drawn)
            if (d.text == text)
                return d;
        return Drawn{};
    };
    for (const Drawn &d : drawn)
        QVERIFY2(!pagetext::isCut(d.text), qPrintable(dump(drawn)));
    // Where the quantity column ends: its heading is drawn against it.
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(8);
    bold.setBold(true);
    const Drawn heading = find(QStringLiteral("Qty"));
    QVERIFY2(!heading.text.isEmpty(), qPrintable(dump(drawn)));
    const double columnEnd = heading.at.x() + QFontMetricsF(bold).horizontalAdvance(heading.text);
    double last = 0; // the lowest text of the row before
    for (int r = 1; r <= 3; ++r) {
        const Drawn no = find(QString::number(r));
        QVERIFY2(no.at.y() > last + 5, qPrintable(dump(drawn)));
        const QString figure = QString::number(amounts.at(r - 1), 'f', 2);
        const Drawn f = find(figure);
        QVERIFY2(!f.text.isEmpty(), qPrintable(figure + QStringLiteral(" not drawn whole: ") + dump(drawn)));
        QFont regular(QStringLiteral("DejaVu Sans"));
        regular.setPixelSize(f.pixels);
        QVERIFY2(qAbs(f.at.x() + QFontMetricsF(regular).horizontalAdvance(figure) - columnEnd) < 0.5, qPrintable(dump(drawn)));
        if (r < 3)
            QVERIFY2(f.at.y() > no.at.y() + 5, qPrintable(dump(drawn))); // below its row's first line
        else
            QVERIFY2(onOneLine(f, no), qPrintable(dump(drawn)));           // one that fits stays on it
        last = qMax(no.at.y(), f.at.y());
    }
    // The grand total, too wide as well, below its label's line.
    const QString total = QString::number(amounts.at(0) + amounts.at(1) + amounts.at(2), 'f', 2);
    const Drawn t = find(total), label = find(QStringLiteral("Total"));
    QVERIFY2(!t.text.isEmpty() && !label.text.isEmpty(), qPrintable(dump(drawn)));
    QVERIFY2(t.at.y() > label.at.y() + 5, qPrintable(dump(drawn)));
    QVERIFY2(label.at.y() > last + 5, qPrintable(dump(drawn)));
    bold.setPixelSize(t.pixels);
    QVERIFY2(qAbs(t.at.x() + QFontMetricsF(bold).horizontalAdvance(total) - columnEnd) < 0.5, qPrintable(dump(drawn)));
}

void tst_reportpages::namesWithoutBlanksBreakAfterPunctuation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("width");
    QTest::newRow("strengths") << "WOCKHARDTMOMWELL-E(F)G-10MG/5ML-SYRUP.ORANGE,SUGARFREE-200ML" << 10.0;
    QTest::newRow("brackets") << "ACETAMINOPHEN(APAP)ZPARACETAM10MG(CHEW)TABLETS(STRIP)" << 12.0;
    QTest::newRow("decimals stay") << "AMOXY-0.125G/CLAV-31.25MG/5ML,DRY-SYRUP-1,000.50ML" << 9.0;
    QTest::newRow("after blanks") << "WOCKHARDT MOMWELL-DHA(GUMMY)/MAXIMUM-STRENGTH-100MG" << 10.0;
}

// A word too wide for its column breaks after a hyphen, slash, comma, full
// stop or closing bracket where one fits (a point or comma between digits
// belongs to its figure), not wherever the line is full: the strength of
// "...E(F)G-10MG" stays "10MG" on the line after "G-".
void tst_reportpages::namesWithoutBlanksBreakAfterPunctuation()
{
    QFETCH(QString, name);
    QFETCH(double, width);
    const report::Document doc = stockList({name, QStringLiteral("DOLO 650")}, width);
    const QList<Drawn> drawn = pagetext::drawnTexts(doc);
    const QList<DrawnRow> rows = drawnRows(drawn, 1, 2);
    QCOMPARE(rows.size(), 2);
    QStringList lines;
    for (const Drawn &d : rows.at(0).name)
        lines << d.text;
    QVERIFY2(lines.size() > 2, qPrintable(dump(drawn)));
    QCOMPARE(squeezed(lines.join(QString())), squeezed(name));
    static const QRegularExpression digitsApart(QStringLiteral("[0-9][.,]$"));
    qsizetype at = 0; // where the line after the one looked at starts in the name
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString &l = lines.at(i);
        at = name.indexOf(l, at) + l.size();
        if (name.at(at) == QLatin1Char(' ')) // broken at a blank
            continue;
        QVERIFY2(QStringLiteral("-/,.)").contains(l.back()), qPrintable(lines.join(QStringLiteral(" | "))));
        QVERIFY2(!(digitsApart.match(l).hasMatch() && lines.at(i + 1).front().isDigit()), qPrintable(lines.join(QStringLiteral(" | "))));
    }
}

// The pages take a text's width from its characters' (kerning counted only
// where it widens a pair): never narrower than Qt lays the text out, so a
// text found to fit is never drawn past its place. Every pair of printable
// Latin-1 characters and long texts of them (ligatures, kerned runs), at
// every size and weight the pages draw in.
void tst_reportpages::widthsNeverNarrowerThanLaidOut()
{
    QString plain;
    for (char16_t c = 0x20; c < 0x100; ++c)
        if (c < 0x7f || (c >= 0xa0 && c != 0xad))
            plain += QChar(c);
    QStringList texts{QStringLiteral("office ffi fff ffl"), QStringLiteral("AVAVAVAV TATATA LTLTLT"),
                      QStringLiteral("\u00ab\u00c6\u00ab\u00c6\u00ab\u00c6"), kWellhardt10, kGummy100, kMirza1, kWide10};
    std::mt19937 rng(42);
    for (int i = 0; i < 3000; ++i) {
        QString t;
        for (int n = 1 + int(rng() % 60); n > 0; --n)
            t += i % 2 ? plain.at(int(rng() % plain.size())) : QChar(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-/(),. f").at(int(rng() % 44)));
        texts << t;
    }
    QStringList narrower;
    for (const bool bold : {false, true}) {
        for (int px = 6; px <= (bold ? 14 : 9); ++px) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(px);
            f.setBold(bold);
            const QFontMetricsF fm(f);
            auto check = [&](const QString &t) {
                if (report::testing::textWidth(t, f) < fm.horizontalAdvance(t) && narrower.size() < 10)
                    narrower << QStringLiteral("%1 at %2px%3").arg(t).arg(px).arg(bold ? QStringLiteral(" bold") : QString());
            };
            for (const QChar a : std::as_const(plain))
                for (const QChar b : std::as_const(plain))
                    check(QString(a) + b);
            for (const QString &t : std::as_const(texts))
                check(t);
        }
    }
    QVERIFY2(narrower.isEmpty(), qPrintable(narrower.join(QStringLiteral(" | "))));
}

void tst_reportpages::eachTextMeasuredOnce_data()
{
    QTest::addColumn<QString>("pattern"); // %1: the name's number
    QTest::newRow("names with blanks") << "MUHAMMED ABDUL RAHMAN KUNJU HAJI SAHIB ALI %1";
    QTest::newRow("names without blanks") << "WOCKHARDTMOMWELLWOMENMAXIMUM(DHA)GUMMY-%1MG";
    QTest::newRow("not Latin-1") << QStringLiteral("\u0391\u0392\u0393\u0394 \u0416\u0429\u0416\u0429 \u20ac KUNJU HAJI SAHIB %1");
}

// A long report of many distinct names (more than the layout once kept)
// measures each name once: laying the names out twice, the second time far
// from the first, measures no more than laying them out once.
void tst_reportpages::eachTextMeasuredOnce()
{
    QFETCH(QString, pattern);
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << pattern.arg(i, 6, 10, QLatin1Char('0'));
    qint64 before = report::testing::fontMeasurements();
    QVERIFY(report::pageCount(stockList(names, 8)) > 1);
    const qint64 once = report::testing::fontMeasurements() - before;
    before = report::testing::fontMeasurements();
    QVERIFY(report::pageCount(stockList(names + names, 8)) > 1);
    const qint64 twice = report::testing::fontMeasurements() - before;
    QVERIFY2(twice <= once, qPrintable(QStringLiteral("%1 measurements for the names once, %2 for them twice").arg(once).arg(twice)));
}

// The PDF is painted by the same code: a report of grown rows makes one.
void tst_reportpages::pdfOfGrownRows()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grown.pdf"));
    QString error;
    QVERIFY2(report::renderPdf(stockList({kWide10, kWide20, kMirza1, kMirza2}, 8), pdf, &error), qPrintable(error));
    QVERIFY(QFileInfo(pdf).size() > 1000);
}

QTEST_MAIN(tst_reportpages)
#include "tst_reportpages.moc"
