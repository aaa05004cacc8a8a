// The report control and the report files: reading a NAME.rpt, selecting its
// rows through the selection formula, and handing the result to the preview
// window or to the print file.

#include "report/report.h"

#include "data/db.h"
#include "data/dialect.h"
#include "data/programfile.h"
#include "data/rowreader.h"
#include "data/sqlitefile.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "platform/waitcursor.h"
#include "report/reportpreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>

namespace report {

namespace {

RecordedRuns *g_runs = nullptr;

// A query names a formula entry's value as {@name}: each is bound as its
// text (null when the run gives no such entry), never written into the SQL.
QString bindFormulas(const QString &query, const QHash<QString, QString> &formulas, QVariantList *binds)
{
    static const QRegularExpression entry(QStringLiteral("\\{@\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\}"));
    QString out;
    int last = 0;
    for (auto it = entry.globalMatch(query); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += query.mid(last, m.capturedStart() - last) + QLatin1Char('?');
        last = m.capturedEnd();
        const QString name = m.captured(1).toLower();
        *binds << (formulas.contains(name) ? QVariant(formulas.value(name)) : QVariant(QMetaType(QMetaType::QString)));
    }
    return out + query.mid(last);
}

// A query tests a text column against the program's own words, letters of
// either case alike, as {nocase TERM = 'Word'} or {nocase TERM IN ('A',
// 'B')}: written for the engine at hand (db::caseFreeIn), so that a server
// folds the column's text once a row rather than comparing it as citext
// (both texts folded at every test: half of the sales summary's time over
// ten years). The words are the file's own, never a formula entry's.
QString caseFreeTests(const QString &query)
{
    static const QRegularExpression test(
        QStringLiteral("\\{nocase\\s+([^{}]+?)(?:\\s*=|\\s+in\\s*\\()\\s*('(?:[^']|'')*'(?:\\s*,\\s*'(?:[^']|'')*')*)\\s*\\)?\\s*\\}"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("'((?:[^']|'')*)'"));
    QString out;
    int last = 0;
    for (auto it = test.globalMatch(query); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList words;
        for (auto w = word.globalMatch(m.captured(2)); w.hasNext();)
            words << w.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        out += query.mid(last, m.capturedStart() - last) + db::caseFreeIn(db::conn(), m.captured(1), words);
        last = m.capturedEnd();
    }
    return out + query.mid(last);
}

QStringList stringList(const QJsonValue &v)
{
    QStringList out;
    if (v.isString())
        out << v.toString();
    else
        for (const QJsonValue &x : v.toArray())
            out << x.toString();
    return out;
}

Qt::Alignment alignmentOf(const QString &text, const QString &format)
{
    const QString a = text.toLower();
    if (a == QLatin1String("right"))
        return Qt::AlignRight;
    if (a == QLatin1String("center") || a == QLatin1String("centre"))
        return Qt::AlignHCenter;
    if (a == QLatin1String("left"))
        return Qt::AlignLeft;
    // Numbers stand right by default.
    return format.startsWith(QLatin1Char('#')) ? Qt::AlignRight : Qt::AlignLeft;
}

// A report file name as the windows write it ("\\salesbill.rpt", "x.RPT")
// resolved in its folder; a name that differs only in case is found too.
QString resolveFile(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFileInfo fi(p);
    if (fi.isFile())
        return fi.absoluteFilePath();
    const QDir dir = fi.dir();
    if (dir.exists()) {
        const QStringList names = dir.entryList(QDir::Files);
        for (const QString &n : names)
            if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
                return dir.filePath(n);
    }
    return fi.absoluteFilePath();
}

} // namespace

// ---------------------------------------------------------------------------
// Report files
// ---------------------------------------------------------------------------

std::optional<Definition> parseDefinition(const QByteArray &json, const QString &name, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !d.isObject()) {
        if (error)
            *error = QStringLiteral("The report file %1 is damaged: %2 at character %3.")
                         .arg(name, pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("it is not a report definition"))
                         .arg(pe.offset);
        return std::nullopt;
    }
    const QJsonObject o = d.object();
    Definition def;
    def.name = name;
    def.title = o.value(QStringLiteral("title")).toString();
    def.titleFormula = o.value(QStringLiteral("titleFormula")).toString();
    def.landscape = o.value(QStringLiteral("orientation")).toString().compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
    def.query = o.value(QStringLiteral("query")).toString().trimmed();
    while (def.query.endsWith(QLatin1Char(';')))
        def.query.chop(1);
    def.orderBy = stringList(o.value(QStringLiteral("orderBy")));
    def.grandTotal = o.value(QStringLiteral("grandTotal")).toBool(false);
    def.grandTotalLabel = o.value(QStringLiteral("grandTotalLabel")).toString(QStringLiteral("Grand Total"));
    def.reportFooter = stringList(o.value(QStringLiteral("reportFooter")));
    def.textWidth = o.value(QStringLiteral("textWidth")).toInt(80);
    for (const QJsonValue &gv : o.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject g = gv.toObject();
        Group grp;
        grp.field = g.value(QStringLiteral("field")).toString();
        grp.header = stringList(g.value(QStringLiteral("header")));
        grp.footer = stringList(g.value(QStringLiteral("footer")));
        grp.totals = g.value(QStringLiteral("totals")).toBool(false);
        grp.totalLabel = g.value(QStringLiteral("totalLabel")).toString(QStringLiteral("Total"));
        grp.newPage = g.value(QStringLiteral("newPage")).toBool(false);
        if (grp.field.isEmpty()) {
            if (error)
                *error = QStringLiteral("The report file %1 is damaged: a group has no field.").arg(name);
            return std::nullopt;
        }
        def.groups.append(grp);
    }
    for (const QJsonValue &cv : o.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject c = cv.toObject();
        Column col;
        col.field = c.value(QStringLiteral("field")).toString();
        col.heading = c.value(QStringLiteral("heading")).toString();
        col.width = c.value(QStringLiteral("width")).toDouble(10);
        col.format = c.value(QStringLiteral("format")).toString();
        col.align = alignmentOf(c.value(QStringLiteral("align")).toString(), col.format);
        col.total = c.value(QStringLiteral("total")).toBool(false);
        if (col.field.isEmpty() || col.width <= 0) {
            if (error)
                *error = QStringLiteral("The report file %1 is damaged: a column has no field or no width.").arg(name);
            return std::nullopt;
        }
        def.columns.append(col);
    }
    const QJsonObject dates = o.value(QStringLiteral("dates")).toObject();
    for (auto it = dates.begin(); it != dates.end(); ++it) {
        const QJsonValue v = it.value();
        const QString formText = v.isObject() ? v.toObject().value(QStringLiteral("form")).toString() : v.toString();
        const std::optional<DateField::Form> form = dateFormOf(formText);
        DateField field;
        field.compareBy = v.toObject().value(QStringLiteral("compareBy")).toString().trimmed();
        if (!form || it.key().trimmed().isEmpty()) {
            if (error)
                *error = QStringLiteral("The report file %1 is damaged: the date field %2 has the form \"%3\" "
                                        "(yyyy-mm-dd, dd/mm/yyyy or yyyymmdd is expected).")
                             .arg(name, it.key(), formText);
            return std::nullopt;
        }
        field.form = *form;
        def.dates.insert(it.key().trimmed().toLower(), field);
    }
    if (def.query.isEmpty() || def.columns.isEmpty()) {
        if (error)
            *error = QStringLiteral("The report file %1 is damaged: it has no query or no columns.").arg(name);
        return std::nullopt;
    }
    return def;
}

std::optional<Definition> loadDefinition(const QString &path, QString *error)
{
    const QString file = resolveFile(path);
    const QString name = QFileInfo(file).completeBaseName();
    // A report runs its query on the pharmacy's data: it is read only from a
    // file that no one else can change, and from the very file checked.
    const db::ProgramFile opened(file, QStringLiteral("report file"));
    if (!opened.isOpen()) {
        if (error)
            *error = opened.isMissing() ? QStringLiteral("Cannot open the report file %1: the file does not exist.")
                                              .arg(QDir::toNativeSeparators(file))
                                        : opened.refusal();
        return std::nullopt;
    }
    QByteArray bytes;
    QString why;
    if (!opened.readAll(&bytes, &why)) {
        if (error)
            *error = QStringLiteral("Cannot open the report file %1: %2").arg(QDir::toNativeSeparators(file), why);
        return std::nullopt;
    }
    return parseDefinition(bytes, name, error);
}

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

int Document::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Document::value(int row, const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        return {};
    return rows.value(row, i);
}

namespace {

QString readError(const Definition &def, const db::DbError &e)
{
    return QStringLiteral("The report %1 cannot read its data: %2").arg(def.name, e.description());
}

// A document with everything but its rows, and the statement that reads them.
struct Prepared {
    Document doc;
    QString sql;
    QVariantList binds;
};

std::optional<Prepared> prepareDocument(const Definition &def, const QString &selectionFormula,
                                        const QStringList &formulaEntries, QString *error)
{
    auto failed = [&](const QString &text) -> std::optional<Prepared> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    Prepared prep;
    Document &doc = prep.doc;
    doc.def = def;
    doc.printedOn = QDate::currentDate();

    for (const QString &entry : formulaEntries) {
        const auto parsed = parseFormulaEntry(entry);
        if (!parsed)
            return failed(QStringLiteral("The formula entry cannot be used: %1").arg(entry));
        doc.formulas.insert(parsed->first.toLower(), parsed->second);
    }
    QVariantList queryBinds;
    const QString query = bindFormulas(caseFreeTests(def.query), doc.formulas, &queryBinds);

    // The columns the query gives, and their types on a server.
    QList<int> fieldTypes;
    try {
        QSqlQuery probe = db::exec(QStringLiteral("SELECT * FROM (%1) AS r WHERE 1 = 0").arg(query), queryBinds);
        const QSqlRecord rec = probe.record();
        for (int i = 0; i < rec.count(); ++i) {
            doc.fields << rec.fieldName(i);
            fieldTypes << rec.field(i).typeID();
        }
    } catch (const db::DbError &e) {
        return failed(readError(def, e));
    }

    // Every field the file names must be one of them.
    QStringList named;
    for (const Column &c : def.columns)
        named << c.field;
    for (const Group &g : def.groups)
        named << g.field;
    named << def.orderBy;
    for (auto it = def.dates.begin(); it != def.dates.end(); ++it) {
        named << it.key();
        if (!it->compareBy.isEmpty())
            named << it->compareBy;
    }
    for (const QString &n : named)
        if (doc.fieldIndex(n) < 0)
            return failed(QStringLiteral("The report file %1 is damaged: its query gives no field %2.").arg(def.name, n));

    QString formulaError;
    const std::optional<SqlFilter> filter = translateSelection(selectionFormula, doc.fields, def.dates, &formulaError);
    if (!filter)
        return failed(formulaError);

    QStringList order = def.orderBy;
    if (order.isEmpty())
        for (const Group &g : def.groups)
            order << g.field;
    // An empty value sorts before every other, as SQLite sorts it (a server
    // would put it last); both engines take the words.
    QStringList orderTerms;
    QList<int> orderTypes;
    for (const QString &o : order) {
        orderTerms << db::quotedName(doc.fields.at(doc.fieldIndex(o)));
        orderTypes << fieldTypes.value(doc.fieldIndex(o));
    }
    QStringList orderSql;
    try {
        orderTerms = db::sortTerms(db::conn(), orderTerms, orderTypes);
    } catch (const db::DbError &e) {
        return failed(readError(def, e));
    }
    for (const QString &t : orderTerms)
        orderSql << t + QStringLiteral(" NULLS FIRST");

    prep.sql = QStringLiteral("SELECT * FROM (%1) AS r").arg(query);
    if (!filter->where.isEmpty())
        prep.sql += QStringLiteral(" WHERE ") + filter->where;
    if (!orderSql.isEmpty())
        prep.sql += QStringLiteral(" ORDER BY ") + orderSql.join(QStringLiteral(", "));
    prep.binds = queryBinds + filter->binds;
    return prep;
}

// The title and the pharmacy's heading of a document.
void completeDocument(Document &doc)
{
    const Definition &def = doc.def;
    doc.title = def.title;
    if (!def.titleFormula.isEmpty() && doc.formulas.contains(def.titleFormula.toLower()))
        doc.title = doc.formulas.value(def.titleFormula.toLower()).trimmed();

    doc.pharmacyName = session::pharmacyName();
    doc.pharmacyAddress = session::pharmacyAddress();
    if (doc.pharmacyName.isEmpty()) {
        try {
            QSqlQuery q = db::exec(QStringLiteral("SELECT fldName, fldAddress FROM tblPharmacy"));
            if (q.next()) {
                doc.pharmacyName = q.value(0).toString();
                doc.pharmacyAddress = q.value(1).toString();
            }
        } catch (const db::DbError &) {
            // A report still prints without the heading.
        }
    }
}

// Reads rows of q into out: all of them, at most maxRows (when >= 0), or
// those read before the deadline (checked every few hundred rows). false
// once q has no more rows; DbError when the reading fails on the way.
bool readRows(db::RowReader &q, Rows &out, const QElapsedTimer *clock = nullptr, qint64 untilMs = 0, int maxRows = -1)
{
    for (int n = 1;; ++n) {
        if (maxRows >= 0 && n > maxRows)
            return true;
        if (!q.next())
            return false;
        out.appendRow(q);
        if (clock && n % 256 == 0 && clock->elapsed() >= untilMs)
            return true;
    }
}

} // namespace

std::optional<Document> buildDocument(const Definition &def, const QString &selectionFormula,
                                      const QStringList &formulaEntries, QString *error)
{
    std::optional<Prepared> prep = prepareDocument(def, selectionFormula, formulaEntries, error);
    if (!prep)
        return std::nullopt;
    Document &doc = prep->doc;
    try {
        db::RowReader q(prep->sql, prep->binds);
        readRows(q, doc.rows);
    } catch (const db::DbError &e) {
        if (error)
            *error = readError(def, e);
        return std::nullopt;
    }
    completeDocument(doc);
    return std::move(prep->doc);
}

// ---------------------------------------------------------------------------
// The report control
// ---------------------------------------------------------------------------

void ReportControl::reset()
{
    m_file.clear();
    m_selection.clear();
    m_formulas.clear();
    m_connect.clear();
    m_options.clear();
    m_windowState = Normal;
    m_error.clear();
    m_toCome = nullptr;
}

bool ReportControl::run()
{
    ui::WaitCursor wait;
    m_error.clear();
    const std::function<bool()> toCome = std::exchange(m_toCome, nullptr);
    RecordedRun rec;
    rec.reportFile = m_file;
    rec.selectionFormula = m_selection;
    rec.formulas = m_formulas;
    rec.windowState = m_windowState;
    rec.printFile = m_printFile;

    auto finish = [&](bool ok) {
        rec.ok = ok;
        rec.error = m_error;
        if (g_runs)
            g_runs->runs.append(rec);
        return ok;
    };

    if (m_file.trimmed().isEmpty()) {
        m_error = QStringLiteral("No report file is given.");
        return finish(false);
    }
    const std::optional<Definition> def = loadDefinition(m_file, &m_error);
    if (!def)
        return finish(false);
    if (m_printFile.isEmpty() && (!g_runs || g_runs->showPreviews)) {
        const bool ok = runPreview(*def, toCome, &rec.document);
        return finish(ok);
    }
    try {
        while (toCome && toCome()) {
        }
    } catch (const db::DbError &e) {
        m_error = readError(*def, e);
        return finish(false);
    }
    const std::optional<Document> doc = buildDocument(*def, m_selection, m_formulas.values(), &m_error);
    if (!doc)
        return finish(false);
    rec.document = *doc;

    if (!m_printFile.isEmpty()) {
        if (!printing::writeTextFile(m_printFile, renderText(*doc), &m_error))
            return finish(false);
        return finish(true);
    }
    return finish(true);
}

// The preview of a run: its window opens on the first page as soon as that
// page is laid out, and the rest of the rows are read into it in slices,
// with the window painted between them (no input is taken until the last
// row is in, so the run ends as before: every row read, in the same reading
// of the books, before run() returns). The first page does not wait for the
// whole sort of a big report: its first rows come from a first reading
// limited to them (the database keeps only those while it sorts), and the
// full reading then carries on after them. Nor does it wait for scratch rows
// still to come: the first reading reads those written so far, which the
// rest follow.
bool ReportControl::runPreview(const Definition &def, const std::function<bool()> &toCome, Document *result)
{
    std::optional<Prepared> prep = prepareDocument(def, m_selection, m_formulas.values(), &m_error);
    if (!prep)
        return false;
    Rows head;
    // Where the full reading runs apart from the program's connection (a
    // server's) and the server expects more rows than the first reading's,
    // it is asked for first: the server sorts the whole report while it
    // gives the first rows on the program's connection. (One asked for and
    // not needed costs a smaller report the stopping of its sort.)
    std::optional<db::RowReader> q;
    // A report the server expects to be larger than the first reading is
    // read whole by the full reading all the same: its first reading asks
    // only for its first pages' rows (reading 20,000 rows first held its
    // first page back: the tax details' 144 ms on a server, 44 of them the
    // server's).
    int firstRows = kFirstRows;
    try {
        // The server's expectation is asked first: a report its first
        // reading holds whole never opens the reading connection (the
        // first report of a session waited 40 ms for its opening, then
        // never used it).
        if (!toCome && db::RowReader::expectedRows(prep->sql, prep->binds) > kFirstRows
            && db::RowReader::readsApart(prep->sql)) {
            q.emplace(prep->sql, prep->binds);
            firstRows = kFirstPagesRows;
        }
        // At most the first rows, and one more to tell whether the report
        // has more (one of just the first rows' number is not read again): a
        // server hands them over at once.
        db::RowReader first(prep->sql + QStringLiteral(" LIMIT %1").arg(firstRows + 1), prep->binds, db::conn(),
                            db::RowReader::Reading::Whole);
        readRows(first, head);
    } catch (const db::DbError &e) {
        m_error = readError(def, e);
        return false;
    }
    bool more = head.size() > firstRows || toCome;
    // A report of fewer rows is read whole already.
    if (!more)
        q.reset();
    completeDocument(prep->doc);
    PreviewWindow *w = PreviewWindow::beginLoading(std::move(prep->doc));
    w->addRows(Rows(head));
    bool shown = false;
    auto showWhenReady = [&] {
        if (!more)
            w->finishLoading();
        if (!shown && w->hasFirstPage()) {
            presentPreview(w, m_windowState == Maximised);
            shown = true;
        }
        if (shown)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    showWhenReady();
    try {
        // The rows to come, the window painted between their parts.
        while (toCome && toCome())
            showWhenReady();
        if (more) {
            // Only now the full reading (or its rows): the database sorts the
            // whole report before it gives its first row, and the first page
            // is up meanwhile.
            if (!q)
                q.emplace(prep->sql, prep->binds);
            // The full reading gives the same first rows, unless rows that tie
            // in the report's order came out in another order (or rows came
            // that do not follow them): then the window starts again on the
            // full reading's.
            Rows again;
            more = readRows(*q, again, nullptr, 0, int(head.size()));
            if (again != head)
                w->restartRows(std::move(again));
        }
        QElapsedTimer clock;
        clock.start();
        while (more) {
            more = w->addRowsFrom([&](Rows &rows) { return readRows(*q, rows, &clock, clock.elapsed() + kSliceMs); });
            showWhenReady();
        }
    } catch (const db::DbError &e) {
        // A reading that fails on the way is the run's error, never a
        // report cut short at the rows read so far.
        m_error = readError(def, e);
        w->finishLoading();
        w->close();
        return false;
    }
    w->finishLoading();
    if (!shown)
        presentPreview(w, m_windowState == Maximised);
    *result = w->document();
    return true;
}

bool ReportControl::setAction(int action)
{
    if (action != 1) {
        m_error = QStringLiteral("The report action %1 is not supported.").arg(action);
        showLastError();
        return false;
    }
    if (run())
        return true;
    showLastError();
    return false;
}

void ReportControl::showLastError() const
{
    if (!m_error.isEmpty())
        ui::msg(m_error, QStringLiteral("ERROR"), ui::Icon::Exclamation, ui::Buttons::Ok);
}

bool printThroughPrintFile(ReportControl &control)
{
    if (control.printFileName().isEmpty())
        control.setPrintFileName(printing::printFilePath());
    if (!control.setAction(1))
        return false;
    QString error;
    if (!printing::startPrintProgram(control.printFileName(), &error)) {
        ui::msg(error, QStringLiteral("ERROR"), ui::Icon::Exclamation);
        return false;
    }
    return true;
}

QString reportPath(const QString &fileName)
{
    QString name = fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rpt");
    return resolveFile(QDir(db::applicationFolder()).filePath(name));
}

bool refreshMainConnection(QString *error)
{
    if (db::isMainConnectionOpen())
        return true;
    try {
        db::openMainConnection(db::mainConnectionPath());
        return true;
    } catch (const db::DbError &e) {
        if (error)
            *error = e.description();
        return false;
    }
}

RecordedRuns::RecordedRuns() { g_runs = this; }

RecordedRuns::~RecordedRuns()
{
    if (g_runs == this)
        g_runs = nullptr;
}

} // namespace report
