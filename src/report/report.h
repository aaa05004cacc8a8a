#pragma once
// The report engine: a report control per window (report file, selection
// formula, formula entries, window state, print file, run action), the report
// files NAME.rpt of the application folder, the selection-formula parser and
// the renderers (preview window, PDF, plain text for the print file).
//
// A report file is a JSON text:
//   {
//     "title": "Purchase Bills",            fixed title (used when no title formula entry is given)
//     "titleFormula": "bdate",              the formula entry whose value is the title (optional)
//     "orientation": "portrait",            or "landscape"
//     "query": "select purmain.billno as \"purmain.billno\", ... from purmain ...",
//     "orderBy": ["purmain.mtd", "purmain.billno"],   result columns (default: the group fields)
//     "groups": [ { "field": "purmain.billno",
//                   "header": ["Bill {purmain.billno}  {purmain.purdate:date}  {purmain.supname}"],
//                   "footer": ["Net {purmain.ntotamt:#0.00}"],
//                   "totals": true, "totalLabel": "Total of bill {purmain.billno}", "newPage": false } ],
//     "columns": [ { "field": "purgrid.medname", "heading": "Medicine", "width": 24 },
//                  { "field": "purgrid.amount", "heading": "Amount", "width": 10,
//                    "format": "#0.00", "align": "right", "total": true } ],
//     "grandTotal": true, "grandTotalLabel": "Grand Total",
//     "reportFooter": ["Checked by ........"],
//     "textWidth": 80,                      width of the plain-text output in characters
//     "dates": { "purmain.purdate": "yyyy-mm-dd",
//                "deldet.deldt": { "form": "dd/mm/yyyy", "compareBy": "deldet.mtd" } }
//   }
//
// "dates" declares the result columns that hold dates, and how they are
// stored. Only a declared field may be compared with a date in a selection
// formula ({f} in Date(y,m,d) to Date(y,m,d), {f} >= #yyyy-mm-dd#); a date
// comparison on any other field is refused with a description. A field's
// entry is its stored form, or an object { "form": FORM, "compareBy": FIELD }:
//   "yyyy-mm-dd"  text yyyy-mm-dd, a time may follow: compared as it is stored;
//   "dd/mm/yyyy"  text dd/mm/yyyy (two-digit day and month): compared through
//                 a yyyy-mm-dd form the engine builds from it;
//   "yyyymmdd"    a number yyyymmdd (the mtd / etd columns);
//   "compareBy"   another result column of the query, holding the same date
//                 as a yyyymmdd number (an mtd column) or yyyy-mm-dd text
//                 (the form of that column as declared, yyyymmdd when it is
//                 not declared), is compared in the field's place.
// New documents store their dates as yyyy-mm-dd; declare the older forms
// where a table keeps them (deldet.deldt "dd/mm/yyyy" through deldet.mtd).
// The query's result columns are named "table.column"; selection formulas
// filter on them ({table.column}). Column widths are in characters (the text
// output uses them as they are; the page output shares the page width out in
// their proportion). Templates in header/footer lines take {table.column},
// {table.column:FORMAT}, {@formulaName} (a formula entry's value) and {#count}
// (rows of the group). Formats: "#0.00", "#0.0000", "#0.0", "#0", "#####0.00"
// for numbers; a "#" after the point is a decimal shown only where the figure
// has it, for quantities and percentages, which print as stored: "#0.######"
// (3, 0.5, 12.5), "#0.0#####" (3.0, 0.25), "#0.00####" (5.00, 12.50, 13.125);
// "date" for a stored "yyyy-mm-dd" (shown dd/mm/yyyy), "" as stored.
// The query itself may name a formula entry's value as {@formulaName}: it is
// bound as a text parameter (null when the run gives no such entry). A test
// of a text column against the program's own words, letters of either case
// alike, is written {nocase m.saltype = 'Cash'} or {nocase m.custype IN
// ('In-Patient', 'Out-Patient')}: each engine gets its own fast form of it.
//
// Use from a window (the control is a member of the window):
//   cr1.setReportFileName(report::reportPath("salesbill.rpt"));
//   cr1.setSelectionFormula("{salemain.seriesno} = " + report::quoted(number));
//   report::printThroughPrintFile(cr1);              // a bill: print file, then prntyp
// or, for a preview:
//   cr.setReportFileName(report::reportPath("salereport.rpt"));
//   cr.setFormula(3003, "btdate ='" + title + "'");
//   cr.setSelectionFormula(formula);
//   cr.setWindowState(report::Maximised);
//   cr.setAction(1);                                  // an error shows under "ERROR"
// Tests construct a report::RecordedRuns to see each run's properties and rows
// without preview windows, and a printing::RecordedLaunches for the print program.

#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <iterator>
#include <optional>

class QPainter;
class QPagedPaintDevice;

namespace db {
class RowReader;
}

namespace report {

// ---------------------------------------------------------------------------
// Report files
// ---------------------------------------------------------------------------

struct Column {
    QString field;
    QString heading;
    double width = 10;         // characters
    QString format;            // see above
    Qt::Alignment align = Qt::AlignLeft;
    bool total = false;        // summed in group and grand totals
};

struct Group {
    QString field;             // a break when its value changes
    QStringList header;        // template lines before the group's rows
    QStringList footer;        // template lines after its totals
    bool totals = false;       // a total line of the total columns
    QString totalLabel;        // template; default "Total"
    bool newPage = false;      // each group starts on a new page
};

// How a date field is stored and compared (see "dates" above).
struct DateField {
    enum Form { Iso, DayMonthYear, Number };
    Form form = Iso;
    QString compareBy;         // another result column compared in its place (empty: none)
};
// Declared date fields by lower-case field name.
using DateFields = QHash<QString, DateField>;

// The stored form named by a report file ("yyyy-mm-dd", "dd/mm/yyyy",
// "yyyymmdd"); nullopt for any other text.
std::optional<DateField::Form> dateFormOf(const QString &text);

struct Definition {
    QString name;              // file name without folder and extension
    QString title;
    QString titleFormula;
    bool landscape = false;
    QString query;
    QStringList orderBy;
    QList<Group> groups;
    QList<Column> columns;
    bool grandTotal = false;
    QString grandTotalLabel;
    QStringList reportFooter;
    int textWidth = 80;
    DateFields dates;          // the fields declared as dates
};

// Reads a report file. nullopt with *error set when it is missing or malformed.
std::optional<Definition> loadDefinition(const QString &path, QString *error);
std::optional<Definition> parseDefinition(const QByteArray &json, const QString &name, QString *error);

// ---------------------------------------------------------------------------
// Formulas
// ---------------------------------------------------------------------------

// A selection formula turned into SQL: a condition over quoted result
// columns ("t.c" = ?) and the values bound to it, in order.
struct SqlFilter {
    QString where;             // empty: no filter
    QVariantList binds;
    QStringList fields;        // the fields the formula names, as written
};

// Translates a selection formula. Field names are matched without regard to
// case against knownFields (the report's result columns) when it is not
// empty. nullopt with *error set when the formula does not parse or names a
// field the report does not have. An empty or blank formula gives no filter.
// A date comparison is allowed only on a field declared in dates, and is
// made in the field's stored form.
std::optional<SqlFilter> translateSelection(const QString &formula, const QStringList &knownFields,
                                            const DateFields &dates, QString *error);
// The same without declared dates: every date comparison is refused.
std::optional<SqlFilter> translateSelection(const QString &formula, const QStringList &knownFields, QString *error);

// A formula entry "name ='text'" split into its name and its text (the outer
// quotes removed, a doubled quote read as one). nullopt when it has no "=".
std::optional<QPair<QString, QString>> parseFormulaEntry(const QString &entry);

// A text as a quoted literal of a selection formula or formula entry: 'O''Brien'.
QString quoted(const QString &text);

// ---------------------------------------------------------------------------
// A run's result
// ---------------------------------------------------------------------------

// The rows of a report, kept compactly: a report of ten years holds a
// million rows of a dozen values each. A value is kept by its kind (a whole
// number or a figure in eight bytes, a text in one pooled buffer per run,
// Latin-1 when it fits; a text equal to the one above it in its column is
// kept once) and is given back as the QVariant it was read as, so a row reads
// as the list of values the query gave.
class Rows {
public:
    Rows() = default;
    Rows(const QList<QVariantList> &rows); // NOLINT: a list of rows reads as rows

    qsizetype size() const { return m_columns > 0 ? m_tags.size() / m_columns : m_emptyRows; }
    bool isEmpty() const { return size() == 0; }
    void clear();

    // Appends a row; its values are kept as they are (the first row fixes
    // the number of columns of every row).
    void append(const QVariantList &row);
    Rows &operator<<(const QVariantList &row)
    {
        append(row);
        return *this;
    }
    // Appends the rows of another store of the same columns.
    void append(const Rows &other);
    // Appends a row cell by cell: beginRow() (columns: the number of values
    // of a row), then appendCell() for each of them.
    void beginRow(int columns);
    void appendCell(const QVariant &v);
    // Appends the reader's current row, each value kept as the QVariant
    // exec()'s query would have given.
    void appendRow(const db::RowReader &r);

    // A value: invalid when the row or the column is out of range.
    QVariant value(qsizetype row, int column) const;
    QVariantList at(qsizetype row) const;
    QVariantList first() const { return at(0); }
    QVariantList last() const { return at(size() - 1); }
    QList<QVariantList> mid(qsizetype pos, qsizetype length = -1) const;
    QList<QVariantList> toList() const { return mid(0); }
    operator QList<QVariantList>() const { return toList(); } // NOLINT: rows read as a list of rows

    // Two cells compare as their QVariants do (==), mostly without making them.
    bool sameCell(qsizetype row, qsizetype otherRow, int column) const;
    // A cell as a figure when it is a number (*isNumber true), or a null
    // (*isNumber true, 0); otherwise *isNumber false.
    double number(qsizetype row, int column, bool *isNumber) const;
    // The characters of a cell that holds a Latin-1 text, where they are kept
    // (no copy); a view without data for a cell of any other kind.
    QLatin1String latin1(qsizetype row, int column) const;

    bool operator==(const Rows &other) const;
    bool operator!=(const Rows &other) const { return !(*this == other); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QVariantList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QVariantList;
        const_iterator(const Rows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        QVariantList operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_row == o.m_row; }
        bool operator!=(const const_iterator &o) const { return m_row != o.m_row; }

    private:
        const Rows *m_rows;
        qsizetype m_row;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    QVariant cell(qsizetype index) const;
    std::optional<quint64> sameTextAbove(const char *text, qsizetype n) const;
    quint64 keptLatin1(qsizetype at, qsizetype n);
    void putCell(quint8 tag, quint64 slot);
    static bool sameCells(const Rows &a, qsizetype i, const Rows &b, qsizetype j);

    int m_columns = 0;
    qsizetype m_emptyRows = 0;   // rows of no column
    qsizetype m_fill = 0;        // the next cell appendCell() fills
    QList<quint8> m_tags;        // the kind of each cell, row after row
    QList<quint64> m_slots;      // its value, or where its text or value is
    QByteArray m_latin1;         // the texts that fit Latin-1
    QList<char16_t> m_utf16;     // the others
    QList<QVariant> m_other;     // values of any other kind
};

struct Document {
    Definition def;
    QString title;
    QString pharmacyName;
    QString pharmacyAddress;
    QDate printedOn;
    QStringList fields;                 // the result columns of the query
    Rows rows;                          // the selected rows, in report order
    QHash<QString, QString> formulas;   // formula entries by lower-case name

    int fieldIndex(const QString &field) const; // -1 when absent (case-insensitive)
    QVariant value(int row, const QString &field) const;
};

// Reads the report's rows from MainConnection, filtered by the selection
// formula and ordered as the report file says. nullopt with *error set on failure.
std::optional<Document> buildDocument(const Definition &def, const QString &selectionFormula,
                                      const QStringList &formulaEntries, QString *error);

// Renderers.
QString renderText(const Document &doc);                       // fixed-width text (print file)
// The PDF is written as a new file beside pdfPath, in a folder that no other
// account may write (the rule for every file), then renamed over the name:
// a link under it is replaced, never followed (printing::replaceFile).
bool renderPdf(const Document &doc, const QString &pdfPath, QString *error);
// Pages fromPage..toPage (0-based; toPage -1: to the last) of doc as a PDF
// written into out, on pages of layout at resolution dots an inch.
bool writePdf(const Document &doc, QIODevice &out, const QPageLayout &layout, int resolution, int fromPage, int toPage);
int pageCount(const Document &doc);
// Paints page (0-based) onto a painter whose device is pageSizePoints()
// scaled by the painter's transform (1 unit = 1 point).
void paintPage(const Document &doc, int page, QPainter &p);
QSizeF pageSizePoints(const Document &doc);
// Paints pages fromPage..toPage (0-based; toPage -1 = the last) onto a printer
// or PDF writer printing the full page (no margins of its own); the painter is
// active on the device.
void paintAllPages(const Document &doc, QPagedPaintDevice &device, QPainter &p, int fromPage, int toPage);

// ---------------------------------------------------------------------------
// The report control
// ---------------------------------------------------------------------------

enum WindowState { Normal = 0, Minimised = 1, Maximised = 2 };

class ReportControl {
public:
    // The properties a request sets. They stay on the control until set
    // again (or reset()), as they did on the report control the windows
    // were written for.
    void setReportFileName(const QString &path) { m_file = path; }
    QString reportFileName() const { return m_file; }
    void setSelectionFormula(const QString &f) { m_selection = f; }
    QString selectionFormula() const { return m_selection; }
    // Formula entry by index: "Title ='text'" (the windows always use 3003).
    void setFormula(int index, const QString &entry) { m_formulas[index] = entry; }
    QString formula(int index) const { return m_formulas.value(index); }
    QMap<int, QString> formulas() const { return m_formulas; }
    void setWindowState(int state) { m_windowState = state; }
    int windowState() const { return m_windowState; }
    // Connection entry by index: accepted and ignored (the database needs no log-on).
    void setConnect(int index, const QString &entry) { m_connect[index] = entry; }
    // The two Boolean settings some requests clear: accepted and kept, no meaning here.
    void setOption(int id, bool value) { m_options[id] = value; }
    // With a print file, a run writes the report as plain text into that file
    // instead of showing it (fixed when the window is built).
    void setPrintFileName(const QString &path) { m_printFile = path; }
    QString printFileName() const { return m_printFile; }

    // A report whose scratch rows are still being written when it runs:
    // write() writes the next part of them, each part rows that come after
    // every row written before in the report's order, and returns whether
    // any part remains. A preview opens on the rows written before the run
    // and has write() called while its first page is up; any other run calls
    // it until no part remains, then reads. For the next run only.
    void setRowsToCome(std::function<bool()> write) { m_toCome = std::move(write); }

    // Clears what a request sets (report file, selection formula, formula
    // entries, connection entries, options, window state, rows to come); the
    // print file stays.
    void reset();

    // Runs the report with the properties as they are: 1 = run (preview
    // window, or the print file when one is set). On failure shows the
    // description under the title "ERROR" and returns false.
    // Inside a write transaction call run() instead and, after the commit,
    // showLastError() when it failed (no message while a transaction is open).
    bool setAction(int action);
    // Runs without showing any message; false with lastError() on failure.
    // The rows are read during the call, so a caller may fill scratch rows in
    // a transaction, run, and roll back or commit afterwards.
    bool run();
    QString lastError() const { return m_error; }
    void showLastError() const;

private:
    // Reads the rows into a preview window that opens on its first page at
    // once; the whole document into *result.
    bool runPreview(const Definition &def, const std::function<bool()> &toCome, Document *result);
    // The rows read between two paintings of an opening preview (ms).
    static constexpr int kSliceMs = 100;
    // The rows of a preview's first reading (its first pages). A report of
    // no more rows, a month's sales of a busy counter, is read whole in it
    // and is not read a second time.
    static constexpr int kFirstRows = 20000;
    // The first reading of a report known to be larger: its first pages.
    static constexpr int kFirstPagesRows = 2000;

    QString m_file;
    QString m_selection;
    QMap<int, QString> m_formulas;
    QMap<int, QString> m_connect;
    QMap<int, bool> m_options;
    int m_windowState = Normal;
    QString m_printFile;
    QString m_error;
    std::function<bool()> m_toCome;
};

// Prints a document through the print file: the control's print file (set to
// printing::printFilePath() when it has none) is written by a run, and only
// after a successful write the print program is started on it. A failed run
// shows its error under "ERROR", starts nothing and returns false.
bool printThroughPrintFile(ReportControl &control);

// The report file path for a name: the application folder, the name and ".rpt".
QString reportPath(const QString &fileName);

// The connection refresh some report commands make before a run. The shared
// SQLite connection already reads what other workstations committed, and
// closing it would cut the queries other windows hold open, so an open
// connection is left as it is; a closed one is opened again. false with
// *error when it cannot be opened.
bool refreshMainConnection(QString *error = nullptr);

// ---------------------------------------------------------------------------
// Tests: while a RecordedRuns exists, every run is recorded, and previews are
// not shown (print files are still written).
// ---------------------------------------------------------------------------

struct RecordedRun {
    QString reportFile;
    QString selectionFormula;
    QMap<int, QString> formulas;
    int windowState = 0;
    QString printFile;
    bool ok = false;
    QString error;
    Document document;        // what was rendered (when ok)
};

class RecordedRuns {
public:
    RecordedRuns();
    ~RecordedRuns();
    QList<RecordedRun> runs;
    bool showPreviews = false;
    RecordedRuns(const RecordedRuns &) = delete;
    RecordedRuns &operator=(const RecordedRuns &) = delete;
};

// Opens the preview window of a document (modeless, no owner).
void showPreview(const Document &doc, bool maximised);

} // namespace report
