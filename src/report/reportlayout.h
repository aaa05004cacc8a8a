#pragma once
// The layout of a report document inside the engine: its bands (group
// headers, rows, totals, texts) and their places on the pages. It is built as
// the rows come, so the preview can show the first pages while the rest of a
// big report is still being read, and a row's cells are formatted only when
// its page is painted (or when the text renderer asks for them).

#include "report/report.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report {

struct Band {
    enum Kind { GroupHeader, Row, GroupTotal, GrandTotal, Text, Blank, PageBreak, NoRows } kind = Row;
    QStringList cells;   // totals (empty where nothing is summed); rows only when formatted
    QString text;        // GroupHeader, Text, totals: the label
    int row = -1;        // Row: the document row
    float extra = 0;     // pages: the height its texts take below their first line
};

// A band's place on its page. The heights are whole or half points, which a
// float holds exactly.
struct Placed {
    int band;
    float y;
};

// A band as the layout keeps it: its kind, and the document row of a row
// band or the band's texts among the bands that have any (a report of a
// million rows lays out a million row bands, each of them these 8 bytes).
struct BandSlot {
    int kind;
    int ref;
};

} // namespace report

Q_DECLARE_TYPEINFO(report::Band, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(report::Placed, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(report::BandSlot, Q_PRIMITIVE_TYPE);

namespace report {

class CharWidths;

class PageLayout {
public:
    // Pages: the bands placed on pages, each as high as its texts need.
    // Bands: only the bands (the fixed-width text), nothing measured.
    enum Use { Pages, Bands };
    explicit PageLayout(const Document &doc, Use use = Pages);

    // Lays out the document's rows from the last one laid out up to (not
    // including) untilRow. The document keeps growing between calls.
    void add(int untilRow);
    // Closes the open groups and the report (grand total, report footer) and
    // the last page. Call once, after the last add().
    void finish();
    bool finished() const { return m_finished; }

    int bandCount() const { return int(m_slots.size()); }
    Band::Kind kindOf(int band) const { return Band::Kind(m_slots.at(band).kind); }
    // A band; a row band's cells are formatted by rowCells().
    Band band(int band) const;
    // The closed pages (every page once finished).
    const QList<QList<Placed>> &pages() const { return m_pages; }
    // The leading pages whose every band is final: before finish(), a group
    // header still open may yet change its count.
    int readyPages() const;
    double headerHeight() const { return m_headerHeight; }

    // The texts of a row band's cells, formatted as the report file says.
    QStringList rowCells(const Band &b) const;

private:
    void closeGroup(int level, int lastRow);
    void totalBand(Band::Kind kind, const QString &label, int level, int lastRow);
    void place();
    void append(Band &&band);
    double heightOf(int band);
    double rowHeight(int row);
    int cellLines(int row, int column);
    int plainLines(QLatin1String text, double width);
    double extraOf(const Band &b) const;

    const Document &m_doc;
    int m_levels;
    QVector<int> m_groupCols;   // document column of each group field
    QVector<int> m_cols;        // document column of each report column
    QList<QVector<double>> m_sums;
    QVector<int> m_counts;
    QVector<int> m_firstRow;
    QVector<int> m_headerBand;  // first header band of each open group (-1: none)
    QVector<bool> m_countsRows; // whether a group's header counts its rows
    int m_nextRow = 0;
    bool m_finished = false;

    QList<BandSlot> m_slots;    // every band
    QList<Band> m_texts;        // the bands other than rows
    int m_placed = 0;           // bands placed so far
    QList<QList<Placed>> m_pages;
    QList<Placed> m_cur;
    double m_y = 0;
    double m_top = 0;
    double m_bottom = 0;
    double m_headerHeight = 0;

    // Measuring the bands' texts (pages only).
    bool m_measure = true;
    QVector<QPair<double, double>> m_rects; // left edge and width of each column
    double m_width = 0;                     // of the page between its margins
    double m_rowStep = 0;                   // between the lines of a row's cell
    QFont m_rowFont;
    QVector<CharWidths *> m_rowWidths;      // of the characters at a row's sizes, the largest first
    double m_figureAdvance = 0;             // of the widest character of a figure or a date at the smallest
    int m_measuredRow = -1;                 // the last row measured, its height and each cell's lines
    double m_measuredHeight = 0;
    QVector<int> m_cellLines;               // (negative: lines below the row's texts)
    QVector<QHash<QString, int>> m_fitted;  // of each column: the lines of its texts of other characters
};

namespace testing {
// The texts (characters and pairs of characters among them) measured with
// a font's metrics so far.
qint64 fontMeasurements();
// A text's width as the pages take it in a font: never narrower than Qt
// lays it out.
double textWidth(const QString &text, const QFont &font);
}

// Paints page (0-based) of a layout; pageTotal < 0 while the total is not
// known yet (the footer then names the page alone).
void paintLaidPage(const Document &doc, const PageLayout &l, int page, int pageTotal, QPainter &p);

} // namespace report
