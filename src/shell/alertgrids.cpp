#include "shell/alertgrids.h"

#include "data/db.h"
#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/waitcursor.h"

#include <QFont>
#include <QHash>
#include <cmath>
#include <QSqlQuery>

namespace shell {

namespace {

// Days under which a batch needs attention.
constexpr int kExpiryWarningDays = 60;

// Stock of a purchase line.
const char *const kLineStock = R"((g.qty + g."free" - g.issues - g."return"))";
const char *const kLineStockOfX = R"((x.qty + x."free" - x.issues - x."return"))";

// A value read from the database as the grids show it: plain text, without
// number formatting; Null is an empty cell. A fractional number is shown to
// 15 significant digits, so that a sum of quantities such as 10.2 - 0.1 reads
// 10.1 and not 10.099999999999998. A whole number (most stocks and levels)
// is written as the integer it is, which reads the same and costs far less.
QString plain(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

void layOutAlertGrid(ui::FlexGrid *g, const QString &title, const QList<AlertHeading> &headings)
{
    g->setUpdatesEnabled(false);
    g->setFixedCols(0);
    g->setCols(int(headings.size()));
    g->setRows(kAlertHeadingRows + 1);
    g->setFixedRows(kAlertHeadingRows);
    layOutAlertTitle(g, int(headings.size()), title);
    layOutAlertHeadings(g, 0, headings);
    finishAlertHeadings(g);
    g->setUpdatesEnabled(true);
}

} // namespace

QList<AlertHeading> expiryGridHeadings()
{
    return {{QStringLiteral("Product Name"), 2000}, {QStringLiteral("Supplier"), 2000},
            {QStringLiteral("Batch"), 1300},        {QStringLiteral("Qty."), 800},
            {QStringLiteral("Exipry Date"), 900},   {QStringLiteral("Remaining Days"), 1200}};
}

QList<AlertHeading> reorderGridHeadings()
{
    return {{QStringLiteral("Product Name"), 4000}, {QStringLiteral("Stock Level"), 1400},
            {QStringLiteral("Reorder Level"), 1400}, {QStringLiteral("Reorder Qty."), 1400}};
}

void layOutAlertTitle(ui::FlexGrid *g, int cols, const QString &title)
{
    g->setCols(cols);
    QFont titleFont = g->font();
    titleFont.setBold(true);
    titleFont.setPointSize(14);
    for (int c = 0; c < cols; ++c) {
        g->setTextMatrix(0, c, title);
        g->setCellAlignment(0, c, Qt::AlignHCenter | Qt::AlignTop);
        g->setCellFont(0, c, titleFont);
    }
    g->setMergeRow(0, true);
    g->applyMerges();
}

void layOutAlertHeadings(ui::FlexGrid *g, int from, const QList<AlertHeading> &headings)
{
    for (int i = 0; i < headings.size() && from + i < g->cols(); ++i) {
        g->setColWidthTwips(from + i, headings[i].second);
        g->setTextMatrix(1, from + i, headings[i].first);
    }
}

void finishAlertHeadings(ui::FlexGrid *g)
{
    QFont headFont = g->font();
    headFont.setBold(true);
    headFont.setUnderline(true);
    headFont.setPointSize(10);
    for (int c = 0; c < g->cols(); ++c) {
        g->setCellAlignment(1, c, Qt::AlignHCenter | Qt::AlignTop);
        g->setCellFont(1, c, headFont);
        g->setCellColors(1, c, QColor(), QColor(Qt::black));
    }
    g->setRowHeight(0, g->rowHeight(0) + ui::twips(250));
    g->setRowHeight(1, g->rowHeight(1) + ui::twips(350));
}

void setupExpiryGrid(ui::FlexGrid *medgrid)
{
    if (medgrid)
        layOutAlertGrid(medgrid, QStringLiteral("Online Expiry Info"), expiryGridHeadings());
}

void setupReorderGrid(ui::FlexGrid *rgrid)
{
    if (rgrid)
        layOutAlertGrid(rgrid, QStringLiteral("Reorder Info"), reorderGridHeadings());
}

std::optional<int> daysToExpiry(const QString &expiry, const QDate &today)
{
    // The stored form "mm/yyyy", two and four digits, is read directly (a fill
    // reads thousands of them); anything else goes through the general
    // reading of a typed expiry, which gives the same month for that form.
    auto digits = [&](int from, int n) {
        for (int i = from; i < from + n; ++i)
            if (expiry[i] < QLatin1Char('0') || expiry[i] > QLatin1Char('9'))
                return false;
        return true;
    };
    std::optional<int> etd;
    if (expiry.size() == 7 && expiry[2] == QLatin1Char('/') && digits(0, 2) && digits(3, 4)) {
        const int month = QStringView(expiry).left(2).toInt();
        const int year = QStringView(expiry).mid(3).toInt();
        if (month >= 1 && month <= 12 && year >= 1)
            etd = year * 10000 + month * 100 + 1;
    } else {
        etd = util::etdFromExpiry(expiry);
    }
    if (!etd)
        return std::nullopt;
    const QDate first = util::fromMtd(*etd);
    if (!first.isValid())
        return std::nullopt;
    const QDate monthStart(today.year(), today.month(), 1);
    return int(monthStart.daysTo(first));
}

QString expiryGridQuery()
{
    // The lines with stock, earliest expiry first, then by medicine name,
    // batch and bill number. They are read from their own index
    // (ix_purgrid_instock), which every counter update keeps current, so the
    // fill costs what those lines cost, not what the whole table does. The
    // suppliers come from billSuppliersQuery(), read once for all lines.
    return QStringLiteral("select g.medname, g.batch, %1 as stock, g.expiry, g.billno "
                          "from purgrid g "
                          "where %1 > 0 "
                          "order by g.etd, g.medname, g.batch, g.billno")
        .arg(QLatin1String(kLineStock));
}

QString billSuppliersQuery() { return QStringLiteral("select billno, supname from purmain"); }

QString reorderGridQuery()
{
    // Every medicine by name with the stock of its purchase lines that have
    // stock (Null when none). Lines are matched by medicine code, so a
    // medicine renamed in the master keeps its stock. The lines with stock
    // are read from their own index, by code.
    const QSqlDatabase d = db::conn();
    const db::KeyedSum stock = db::sumByKey(d, QStringLiteral("s"), QStringLiteral("purgrid"), QStringLiteral("medcode"),
                                            QString::fromLatin1(kLineStockOfX), QString::fromLatin1(kLineStockOfX) + QStringLiteral(" > 0"),
                                            QStringLiteral("p"));
    return QStringLiteral("select p.medname, %1, p.rlvl, p.reqty from product p %2 order by %3")
        .arg(stock.column, stock.join, db::foldedSortTerm(d, QStringLiteral("p.medname")));
}

QString expiryListQuery()
{
    // As the expiry grid, ordered by bill and then medicine name (the few
    // lines sorted: "+g.billno" keeps the planner from walking the bill
    // index over every line).
    return QStringLiteral("select g.medname, g.batch, %1 as stock, g.expiry, g.billno "
                          "from purgrid g "
                          "where %1 > 0 "
                          "order by +g.billno, g.medname")
        .arg(QLatin1String(kLineStock));
}

QString reorderListQuery()
{
    // Every medicine whose purchase lines, found by name, sum to more than
    // 0, lines below zero counted too. A line at 0 adds nothing, so the sum
    // is read from the lines above zero and those below, each from its own
    // index. The names sort by their folded text, as the grid's do.
    return QStringLiteral("select p.medname, s.stock, p.rlvl, p.reqty from product p "
                          "inner join (select medname, sum(stock) as stock from ("
                          "select g.medname as medname, %1 as stock from purgrid g where %1 > 0 "
                          "union all "
                          "select g.medname, %1 from purgrid g where %1 < 0) l group by medname) s "
                          "on s.medname = p.medname "
                          "where s.stock > 0 "
                          "order by %2")
        .arg(QLatin1String(kLineStock), db::foldedSortTerm(db::conn(), QStringLiteral("p.medname")));
}

AlertRows readExpiryRows(const QString &query, const QDate &today, bool billColumn)
{
    // The supplier of every bill, read once: looking each line's bill up in
    // the bill headers costs more than reading them all (a bill without a
    // header, or without a supplier, shows none).
    QHash<qint64, QString> suppliers;
    {
        QSqlQuery s = db::exec(billSuppliersQuery());
        while (s.next())
            if (!s.value(1).isNull())
                suppliers.insert(s.value(0).toLongLong(), plain(s.value(1)));
    }
    QSqlQuery q = db::exec(query);
    AlertRows out;
    out.columns.resize(billColumn ? expirycol::Count + 1 : expirycol::Count);
    QStringList *column = out.columns.data();
    while (q.next()) {
        const QVariant billno = q.value(4);
        QString expiry = plain(q.value(3));
        const std::optional<int> days = daysToExpiry(expiry, today);
        column[expirycol::Name].append(plain(q.value(0)));
        column[expirycol::Supplier].append(billno.isNull() ? QString() : suppliers.value(billno.toLongLong()));
        column[expirycol::Batch].append(plain(q.value(1)));
        column[expirycol::Qty].append(plain(q.value(2)));
        column[expirycol::Expiry].append(std::move(expiry));
        column[expirycol::Days].append(days ? QString::number(*days) : QString());
        if (billColumn)
            column[expirycol::BillNo].append(plain(billno));
        // An expiry that is not a month and year cannot be counted: its day
        // cell stays empty and is marked, as it needs a look.
        out.marked.append(!days || *days < kExpiryWarningDays);
        out.billnos.append(billno);
    }
    return out;
}

AlertRows readReorderRows(const QString &query)
{
    QSqlQuery q = db::exec(query);
    AlertRows out;
    out.columns.resize(reordercol::Count);
    QStringList *column = out.columns.data();
    while (q.next()) {
        const QVariant stock = q.value(1);
        QString stockText = stock.isNull() ? QStringLiteral("No Stock") : plain(stock);
        QString level = plain(q.value(2));
        // "No Stock" and an empty cell count as 0; a text by its leading number.
        out.marked.append(util::val(level) >= util::val(stockText));
        column[reordercol::Name].append(plain(q.value(0)));
        column[reordercol::Stock].append(std::move(stockText));
        column[reordercol::Level].append(std::move(level));
        column[reordercol::ReorderQty].append(plain(q.value(3)));
    }
    return out;
}

namespace {
// Fills an expiry grid or list from its query; the list also shows each
// line's bill number in its last column.
void fillExpiry(ui::FlexGrid *medgrid, const QString &query, const QDate &today, bool billColumn)
{
    if (!medgrid)
        return;
    ui::WaitCursor wait;
    AlertRows rows = readExpiryRows(query, today, billColumn);
    const int count = rows.count();
    const ui::FlexGrid::Batch batch(medgrid);
    medgrid->loadColumns(std::move(rows.columns), count);
    const QColor red = ui::qbColor(12);
    const QColor white = ui::qbColor(15);
    // Each row keeps the bill number of its purchase line.
    medgrid->loadRowData(std::move(rows.billnos));
    for (int i = 0; i < count; ++i)
        if (rows.marked.at(i))
            medgrid->setCellColors(kAlertHeadingRows + i, expirycol::Days, red, white);
    if (count > 0)
        medgrid->setMergeCol(expirycol::Name, true);
    medgrid->applyMerges();
}

// Fills a reorder grid or list from its query: name, stock (or "No Stock"),
// level and quantity; a reorder level at or above the stock is marked.
void fillReorder(ui::FlexGrid *rgrid, const QString &query)
{
    if (!rgrid)
        return;
    ui::WaitCursor wait;
    AlertRows rows = readReorderRows(query);
    const int count = rows.count();
    const ui::FlexGrid::Batch batch(rgrid);
    rgrid->loadColumns(std::move(rows.columns), count);
    const QColor highlight = rgrid->highlightColor();
    const QColor yellow = ui::qbColor(14);
    for (int i = 0; i < count; ++i)
        if (rows.marked.at(i))
            rgrid->setCellColors(kAlertHeadingRows + i, reordercol::Level, highlight, yellow);
    rgrid->setMergeCol(reordercol::Name, true);
    rgrid->applyMerges();
}

} // namespace

void fillExpiryGrid(ui::FlexGrid *medgrid, const QDate &today)
{
    fillExpiry(medgrid, expiryGridQuery(), today, false);
}

void fillReorderGrid(ui::FlexGrid *rgrid) { fillReorder(rgrid, reorderGridQuery()); }

void fillExpiryList(ui::FlexGrid *grid, const QDate &today) { fillExpiry(grid, expiryListQuery(), today, true); }

void fillReorderList(ui::FlexGrid *grid) { fillReorder(grid, reorderListQuery()); }

QList<AlertHeading> expiryListHeadings()
{
    return expiryGridHeadings() << AlertHeading(QStringLiteral("Bill No"), 1000);
}

// ------------------------------------------------------------------ handlers

AlertGridHandlers::AlertGridHandlers(ui::FlexGrid *grid, Kind kind, const QColor &normalBack)
    : QObject(grid), m_grid(grid), m_kind(kind), m_normalBack(normalBack)
{
    if (!m_normalBack.isValid() && grid)
        m_normalBack = grid->palette().color(QPalette::Base);
    if (!grid)
        return;
    connect(grid, &ui::FlexGrid::enterCell, this, &AlertGridHandlers::enterCell);
    connect(grid, &ui::FlexGrid::leaveCell, this, &AlertGridHandlers::leaveCell);
    connect(grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (keyDown(key) && m_grid)
            m_grid->swallowKey();
    });
    if (kind == Kind::Expiry)
        connect(grid, &ui::FlexGrid::dblClick, this, &AlertGridHandlers::dblClick);
}

AlertGridHandlers *AlertGridHandlers::attach(ui::FlexGrid *grid, Kind kind, const QColor &normalBack)
{
    return new AlertGridHandlers(grid, kind, normalBack);
}

void AlertGridHandlers::enterCell()
{
    if (!m_grid)
        return;
    if (m_grid->col() == 0 && m_grid->row() >= kAlertHeadingRows)
        m_grid->setCellColors(m_grid->row(), 0,
                              m_nameHighlight.isValid() ? m_nameHighlight : m_grid->highlightColor(), QColor());
}

void AlertGridHandlers::leaveCell()
{
    if (!m_grid)
        return;
    if (m_grid->col() == 0 && m_grid->row() >= kAlertHeadingRows)
        m_grid->setCellColors(m_grid->row(), 0, m_normalBack, QColor());
}

bool AlertGridHandlers::keyDown(int key)
{
    if (!m_grid || m_grid->col() != 0)
        return false;
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (!letter && !digit)
        return false;
    // The character of the key code: a letter key gives the capital letter
    // (medicine names are kept in capitals).
    const QChar wanted(key);
    const int last = m_grid->rows() - 1;
    if (last < kAlertHeadingRows)
        return true;
    // The first name from the top that begins with the character becomes
    // current; with none, the last row. (Only where the walk ends is seen:
    // the rows passed on the way keep their normal colour.)
    int found = last;
    for (int r = kAlertHeadingRows; r <= last; ++r) {
        if (m_grid->textMatrix(r, 0).startsWith(wanted, Qt::CaseSensitive)) {
            found = r;
            break;
        }
    }
    m_grid->setCurrent(found, 0);
    // The current cell is also the selection (single-cell selection).
    const int r = m_grid->row();
    if (!m_grid->rowIsVisible(r))
        m_grid->scrollToCell(r, 0);
    return true;
}

void AlertGridHandlers::dblClick()
{
    if (!m_grid || m_kind != Kind::Expiry)
        return;
    const int r = m_grid->row();
    if (r < kAlertHeadingRows)
        return;
    const QVariant billno = m_grid->rowData(r);
    if (billno.isNull())
        return;
    try {
        // The row keeps the bill of its own purchase line; the line must still
        // be there (a bill deleted since the fill shows nothing).
        const QVariant found = db::scalar(QStringLiteral("select billno from purgrid "
                                                         "where billno = ? and medname = ? and batch = ? limit 1"),
                                          {billno, m_grid->textMatrix(r, expirycol::Name),
                                           m_grid->textMatrix(r, expirycol::Batch)});
        if (found.isNull())
            return;
        ui::msg(QStringLiteral("The Bill No. is ") + found.toString());
    } catch (const db::DbError &e) {
        ui::msg(e.description(), QStringLiteral("Assitance-KELTO"), ui::Icon::Critical, ui::Buttons::Ok);
    }
}

} // namespace shell
