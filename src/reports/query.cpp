#include "reports/query.h"

#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "platform/waitcursor.h"
#include "reports/criteriaframes.h"
#include "reports/windowkit.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace reports {

namespace {
const QColor kRed(255, 0, 0);

// The name column draws the current cell's text in its own colour within a
// selected row, so the red of a found name is seen at once; otherwise it is
// drawn as the grid draws its other cells.
class NameColumnDelegate : public QStyledItemDelegate {
public:
    NameColumnDelegate(const ui::FlexGrid *grid, QObject *parent)
        : QStyledItemDelegate(parent), m_grid(grid), m_base(grid->itemDelegate())
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        if (index.row() >= m_grid->fixedRows() && index.row() == m_grid->row() && index.column() == m_grid->col())
            opt.state &= ~QStyle::State_Selected;
        m_base->paint(painter, opt, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_base->sizeHint(option, index);
    }

private:
    const ui::FlexGrid *m_grid;
    QAbstractItemDelegate *m_base;
};

// The statement's lines as the grid keeps them: read once, their texts made
// as the grid shows them.
class StatementLines : public ui::FlexGrid::Lines {
public:
    explicit StatementLines(QueryStatement s) : statement(std::move(s)) {}
    int count() const override { return statement.size(); }
    QString text(int line, int col) const override { return statement.text(line, col); }

    const QueryStatement statement;
};

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
// The grid as designed: 3 rows (2 fixed) and 10 columns.
constexpr int kDesignedCols = 10;
} // namespace

query::query() : ui::Form(QStringLiteral("query"))
{
    setWindowTitle(QString());
    resize(ui::twips(9030), ui::twips(6015));

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(0, 0, ui::twips(9045), ui::twips(6015));

    // The grid's font is the frame's, taken as the grid and its parts are
    // made (the frame shows no text of its own).
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    m_frame->setFont(f);
    m_grid = new ui::FlexGrid(m_frame);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(ui::twips(120), ui::twips(240), ui::twips(8805), ui::twips(5685));
    m_grid->setWordWrap(true);
    m_grid->setFixedCols(0);
    m_grid->setRows(3);
    m_grid->setFixedRows(2);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setItemDelegateForColumn(0, new NameColumnDelegate(m_grid, m_grid));

    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers mods, const QString &text) {
        msflKeyDown(key, mods);
        // The statement is read-only and moves by its arrow keys: a typed
        // character does not search the current column for itself.
        if (!text.isEmpty() && text.at(0).isPrint())
            m_grid->swallowKey();
    });
}

void query::formLoad()
{
    m_kind = queryKindOf(session::queryMode());
    const QueryLayout l = queryLayout(m_kind);
    layOut(l);
    placeAboveCentre(this);
    if (m_kind != QueryKind::None)
        fill(l);
}

void query::layOut(const QueryLayout &l)
{
    // The columns are set once: the mode's, or the designed ten when the mode
    // is none of the three. The cells laid out are shown together.
    m_grid->setCols(m_kind != QueryKind::None ? int(l.headings.size()) : kDesignedCols);
    const ui::FlexGrid::Batch batch(m_grid);
    if (m_kind != QueryKind::None) {
        if (l.windowWidth)
            resize(ui::twips(l.windowWidth), height());
        if (l.frameWidth)
            m_frame->resize(ui::twips(l.frameWidth), m_frame->height());
        if (l.gridWidth)
            m_grid->resize(ui::twips(l.gridWidth), m_grid->height());
        for (int c = 0; c < l.headings.size(); ++c) {
            m_grid->setTextMatrix(1, c, l.headings.at(c));
            m_grid->setColWidthTwips(c, l.widths.at(c));
        }
        m_grid->setRowHeight(1, m_grid->rowHeight(1) + ui::twips(l.headingExtra));
        const QString title = l.title + util::dmy(QDate::currentDate());
        for (int c = 0; c < m_grid->cols(); ++c) {
            m_grid->setTextMatrix(0, c, title);
            m_grid->setCellAlignment(0, c, Qt::AlignHCenter | Qt::AlignTop);
            m_grid->setCellColors(0, c, QColor(), kWhite);
        }
        m_grid->setMergeRow(0, true);
    }
    QFont heading = m_grid->font();
    heading.setBold(true);
    heading.setUnderline(true);
    for (int c = 0; c < m_grid->cols(); ++c) {
        m_grid->setCellFont(1, c, heading);
        m_grid->setCellAlignment(1, c, Qt::AlignHCenter | Qt::AlignTop);
    }
    m_dataRowHeight = m_grid->verticalHeader()->defaultSectionSize() + ui::twips(250);
    m_grid->setCurrent(2, 0);
}

void query::fill(const QueryLayout &l)
{
    // Released before any message: the box has the ordinary pointer.
    ui::WaitCursor wait;
    auto lines = std::make_shared<StatementLines>(readQueryStatement(m_kind));
    const QueryStatement &statement = lines->statement;
    if (statement.isEmpty()) {
        m_grid->applyMerges();
        wait.release();
        // The window is on the screen, with its title and headings, before
        // the message says that there is nothing to show.
        const QString message = l.emptyMessage;
        QTimer::singleShot(0, this, [message] {
            ui::msg(message, QStringLiteral("KELTO-TARVELHA"), ui::Icon::Critical);
        });
        return;
    }
    // Every data row is 250 twips taller than the default: the data rows take
    // it as the grid's default height, the title and heading rows keep theirs.
    m_grid->setUpdatesEnabled(false);
    QHeaderView *vh = m_grid->verticalHeader();
    const int titleHeight = m_grid->rowHeight(0);
    const int headingHeight = m_grid->rowHeight(1);
    vh->setDefaultSectionSize(m_dataRowHeight);
    m_grid->setRowHeight(0, titleHeight);
    m_grid->setRowHeight(1, headingHeight);
    {
        // The grid keeps the lines as read and makes the texts it shows.
        const ui::FlexGrid::Batch batch(m_grid);
        m_grid->loadLines(lines);
        for (int i = 0; i < statement.size(); ++i)
            if (statement.negative(i))
                m_grid->setCellColors(2 + i, 6, QColor(), kRed);
    }
    m_grid->setMergeCol(0, true);
    m_grid->applyMerges();
    m_grid->setUpdatesEnabled(true);
    m_grid->viewport()->update();
}

void query::msflKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // The report tree may have changed the mode since the window loaded.
    if (session::queryMode() != QLatin1String("Stock"))
        return;
    if (key == Qt::Key_F1) {
        m_grid->swallowKey();
        FindByName();
        return;
    }
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    // The digits of the main keyboard; the keypad's have codes of their own.
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9 && !(mods & Qt::KeypadModifier);
    if ((letter || digit) && m_grid->col() == 0) {
        m_grid->swallowKey();
        jumpToInitial(QChar(key));
    }
}

void query::jumpToInitial(QChar c)
{
    int found = m_grid->rows() - 1;
    for (int r = 2; r < m_grid->rows(); ++r) {
        if (m_grid->textMatrix(r, 0).startsWith(c)) {
            found = r;
            break;
        }
    }
    m_grid->setCurrent(found, 0);
    if (!m_grid->rowIsVisible(found))
        m_grid->scrollToCell(found, 0);
}

void query::FindByName()
{
    m_grid->setCellForeColor(kBlack);
    const std::optional<QString> answer = ui::Messages::current().input(QStringLiteral("Name"), QStringLiteral("Name"), QString());
    if (!answer || answer->isEmpty())
        return;
    int found = -1;
    if (answer->size() > 2) {
        const QString wanted = answer->trimmed().toUpper();
        for (int r = 2; r < m_grid->rows(); ++r)
            if (m_grid->textMatrix(r, 0).trimmed().toUpper() == wanted) {
                found = r;
                break;
            }
        if (found < 0)
            return;
    } else {
        const QString first = answer->trimmed().toLower().left(1);
        for (int r = 2; r < m_grid->rows() && !first.isEmpty(); ++r)
            if (m_grid->textMatrix(r, 0).trimmed().toLower().left(1) == first) {
                found = r;
                break;
            }
        if (found < 0) {
            ui::msg(QStringLiteral("SORRY,NO ENTRY"), QStringLiteral("KELTO-TARVELA"), ui::Icon::Information);
            return;
        }
    }
    m_grid->setCurrent(found, 0);
    m_grid->selectionModel()->select(
        QItemSelection(m_grid->model()->index(found, 0), m_grid->model()->index(found, m_grid->cols() - 1)),
        QItemSelectionModel::Select);
    m_grid->setTopRow(found);
    m_grid->setCellForeColor(kRed);
}

} // namespace reports
