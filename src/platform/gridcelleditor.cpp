#include "platform/gridcelleditor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/session.h"

namespace ui {

GridCellEditor::GridCellEditor(FlexGrid *grid, QWidget *container)
    : GridCellEditor(grid, container, Options())
{
}

GridCellEditor::GridCellEditor(FlexGrid *grid, QWidget *container, const Options &options)
    : QObject(grid), m_grid(grid), m_container(container), m_opt(options)
{
    m_edit = new QLineEdit(container);
    m_edit->setObjectName(QStringLiteral("GTxt"));
    // Enter in the editor is the line entry's own key, never a Tab.
    m_edit->setProperty("noEnterAsTab", true);
    m_edit->setFrame(false);
    lineCellLook(m_edit);
    m_edit->setFixedHeight(twips(420));
    m_edit->hide();
    m_edit->installEventFilter(this);
    // A figure column of whole numbers says why a point typed there is not taken.
    explainRefusedPoints(m_edit);
    connect(grid, &FlexGrid::enterCell, this, &GridCellEditor::onEnterCell);
    connect(grid, &FlexGrid::scrolled, this, &GridCellEditor::onScrolled);
}

GridCellEditor::~GridCellEditor() = default;

int GridCellEditor::lastCol() const { return m_opt.lastCol >= 0 ? m_opt.lastCol : m_grid->cols() - 1; }

int GridCellEditor::lineCount() const { return std::max(0, m_grid->rows() - m_grid->fixedRows()); }

void GridCellEditor::setColumnHandler(int col, ColumnHandler fn) { m_handlers.insert(col, std::move(fn)); }

void GridCellEditor::moveTo(int row, int col)
{
    // A move by code never scrolls the grid by itself: the grid scrolls when
    // the editor is laid over a cell (it follows), so an editor that the
    // cell-entry rule leaves where it is stays over the cell it was on.
    const bool autoScroll = m_grid->hasAutoScroll();
    m_grid->setAutoScroll(false);
    m_grid->setCurrent(row, col);
    m_grid->setAutoScroll(autoScroll);
}

void GridCellEditor::writeCell(const QString &text) { m_grid->setText(text); }

void GridCellEditor::open(int row, int col)
{
    const bool same = m_grid->row() == row && m_grid->col() == col;
    moveTo(row, col);
    if (same && session::gridEditAllowed())
        placeOverCurrent();
}

void GridCellEditor::writeComputed(int row, int col, const QString &text)
{
    session::GridEditPause pause;
    moveTo(row, col);
    m_edit->setText(text);
    writeCell(text);
}

void GridCellEditor::hide() { m_edit->hide(); }

void GridCellEditor::selectAllLater()
{
    QPointer<QLineEdit> e(m_edit);
    QTimer::singleShot(0, m_edit, [e] {
        if (e)
            e->selectAll();
    });
}

void GridCellEditor::onScrolled()
{
    if (!m_placing)
        m_edit->hide();
}

void GridCellEditor::onEnterCell()
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    if (r < m_grid->fixedRows() || !session::gridEditAllowed())
        return;
    if (c == 0 && m_opt.numberColumn0) {
        m_grid->setTextMatrix(r, 0, QString::number(r - m_grid->fixedRows() + 1));
        moveTo(r, 1);
        return;
    }
    if (m_entryHook && m_entryHook(r, c))
        return;
    if (c < m_opt.firstEditableCol)
        return;
    placeOverCurrent();
    if (m_afterPlace)
        m_afterPlace(r, c);
}

void GridCellEditor::placeOverCurrent()
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    if (r < m_grid->fixedRows() || r >= m_grid->rows() || c < 0 || c >= m_grid->cols())
        return;
    m_placing = true;
    m_grid->setRowHeight(r, m_edit->height());
    // The grid lays out the taller row now, not later: scrolled to its end it
    // lines its last row up with the bottom edge, which would leave the
    // editor where the row stood before.
    m_grid->doItemsLayout();
    m_grid->scrollTo(m_grid->model()->index(r, c));
    QRect cellRect = m_grid->visualRect(m_grid->model()->index(r, c));
    // Never over the fixed columns kept in view: a cell the grid could not
    // bring clear of them (a viewport too narrow) is edited in its visible part.
    if (c >= m_grid->fixedCols() && cellRect.left() < m_grid->coveredWidth())
        cellRect.setLeft(m_grid->coveredWidth());
    QWidget *container = m_container ? m_container.data() : m_grid->parentWidget();
    const QPoint topLeft = m_grid->viewport()->mapTo(container, cellRect.topLeft());
    m_edit->setGeometry(topLeft.x(), topLeft.y(), cellRect.width(), m_edit->height());
    const auto figure = m_opt.figureCols.constFind(c);
    m_edit->setValidator(figure != m_opt.figureCols.cend() ? figures(*figure) : nullptr);
    m_edit->setText(m_grid->textMatrix(r, c));
    m_edit->setReadOnly(m_opt.readOnlyCols.contains(c));
    m_edit->show();
    m_edit->raise();
    if (m_opt.focusOnPlace)
        m_edit->setFocus(Qt::OtherFocusReason);
    m_placing = false;
}

QValidator *GridCellEditor::figures(int decimals)
{
    QValidator *&v = m_figures[decimals];
    if (!v)
        v = figureValidator(m_edit, decimals);
    return v;
}

void GridCellEditor::enter()
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    if (r < m_grid->fixedRows() || c < m_opt.firstEditableCol)
        return;
    Step step = Step::MoveOn;
    if (auto it = m_handlers.find(c); it != m_handlers.end())
        step = (*it)(r, c, m_edit->text());
    else
        writeCell(m_edit->text());
    if (step != Step::MoveOn)
        return;
    if (c >= lastCol())
        finishLine();
    else
        moveTo(r, c + 1);
}

void GridCellEditor::finishLine()
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    if (m_lineCheck && !m_lineCheck(r))
        return;
    // A line keyed in to its end carries its number, also one that was
    // begun without it (a line added at the end is begun in its first
    // editable column).
    if (m_opt.numberColumn0 && m_grid->textMatrix(r, 0).isEmpty())
        m_grid->setTextMatrix(r, 0, QString::number(r - m_grid->fixedRows() + 1));
    if (m_lineCompleted)
        m_lineCompleted(r);
    if (r < m_grid->rows() - 1) {
        moveTo(r + 1, c);
        moveTo(r + 1, m_opt.numberColumn0 ? 0 : m_opt.firstEditableCol);
        return;
    }
    if (!m_opt.allowAddLines) {
        if (m_entryEnded)
            m_entryEnded();
        return;
    }
    if (msg(QStringLiteral("Do You Have More Entries ?"), QStringLiteral("ASSIST"), Icon::None, Buttons::YesNo)
        == Answer::Yes) {
        if (m_beforeAdd)
            m_beforeAdd();
        m_grid->setRows(m_grid->rows() + 1);
        const int nr = m_grid->rows() - 1;
        moveTo(nr, c);
        moveTo(nr, m_opt.firstEditableCol);
    } else {
        m_edit->hide();
        if (m_entryEnded)
            m_entryEnded();
    }
}

void GridCellEditor::askDeleteLine()
{
    if (!m_opt.allowDeleteLines)
        return;
    if (msg(QStringLiteral("Do you want to Delete the Row?"), QStringLiteral("DELETE"), Icon::None, Buttons::YesNo)
        != Answer::Yes)
        return;
    deleteLine(m_grid->row());
}

void GridCellEditor::deleteLine(int r)
{
    const int fixed = m_grid->fixedRows();
    if (r < fixed || r >= m_grid->rows())
        return;
    if (m_opt.keepLastLine && lineCount() == 1) {
        for (int j = 0; j < m_grid->cols(); ++j)
            m_grid->setTextMatrix(r, j, QString());
        m_grid->setRowData(r, QVariant());
        {
            session::GridEditPause pause;
            moveTo(r, m_opt.firstEditableCol);
        }
        m_edit->hide();
        if (m_lineDeleted)
            m_lineDeleted(1);
        return;
    }
    const int last = m_grid->rows() - 1;
    for (int i = r; i < last; ++i) {
        for (int j = 0; j < m_grid->cols(); ++j) {
            const QString below = m_grid->textMatrix(i + 1, j);
            // A line moved up is numbered one less; a line not yet numbered
            // (still being keyed in) stays without a number.
            if (j == 0 && m_opt.numberColumn0 && !below.trimmed().isEmpty())
                m_grid->setTextMatrix(i, 0, util::plainNumber(util::val(below) - 1));
            else
                m_grid->setTextMatrix(i, j, below);
        }
        // What a window keeps with a line moves up with it.
        m_grid->setRowData(i, m_grid->rowData(i + 1));
    }
    m_grid->setRows(last);
    const int left = lineCount();
    if (left > 0) {
        const int lr = m_grid->rows() - 1;
        const bool moved = lr != m_grid->row() || lastCol() != m_grid->col();
        moveTo(lr, lastCol());
        if (!moved && session::gridEditAllowed())
            placeOverCurrent();
        else if (m_edit->isVisible())
            m_edit->setFocus(Qt::OtherFocusReason);
    }
    // With no line left the editor stays where it was, with the focus; the
    // window's handler may send the focus on.
    if (m_lineDeleted)
        m_lineDeleted(left);
}

void GridCellEditor::handleKey(int key, Qt::KeyboardModifiers mods, bool *consumed)
{
    *consumed = false;
    if (m_keyHook && m_keyHook(key, mods)) {
        *consumed = true;
    } else {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            *consumed = true;
            enter();
            break;
        case Qt::Key_Escape:
            *consumed = true;
            askDeleteLine();
            break;
        case Qt::Key_Down:
            if (m_opt.upDownMoves) {
                *consumed = true;
                if (m_grid->row() < m_grid->rows() - 1) {
                    moveTo(m_grid->row() + 1, m_grid->col());
                    selectAllLater();
                }
            }
            break;
        case Qt::Key_Up:
            if (m_opt.upDownMoves) {
                *consumed = true;
                if (m_grid->row() > m_grid->fixedRows()) {
                    moveTo(m_grid->row() - 1, m_grid->col());
                    selectAllLater();
                }
            }
            break;
        default:
            break;
        }
    }
    if (m_afterKey)
        m_afterKey(key);
}

bool GridCellEditor::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj != m_edit)
        return QObject::eventFilter(obj, ev);
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        bool consumed = false;
        QPointer<QLineEdit> guard(m_edit);
        handleKey(ke->key(), ke->modifiers(), &consumed);
        return consumed || !guard;
    }
    if (ev->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (me->button() == Qt::RightButton) {
            askDeleteLine();
            return true;
        }
    }
    if (ev->type() == QEvent::ContextMenu && m_opt.allowDeleteLines)
        return true; // the right button deletes the line; no text menu
    return QObject::eventFilter(obj, ev);
}

} // namespace ui
