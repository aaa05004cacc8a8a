/*
 * Builds the three-line remark grid and the editor that lies over it, and connects the two. Text
 * entered in the editor reaches the grid through the column handler, and readLines takes it from
 * there. The session's grid edit flag is shared state: it is set before the current line is moved
 * to the first, and paused while the lines are read.
 */
#include "accounts/remarklines.h"

#include <QLineEdit>

#include "data/textutil.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/gridcelleditor.h"
#include "platform/session.h"

namespace accounts {

RemarkLines::RemarkLines(QWidget *container, bool focusEditor) : QObject(container)
{
    m_grid = new ui::FlexGrid(container);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setFixedRows(0);
    m_grid->setFixedCols(0);
    m_grid->setCols(1);
    m_grid->setRows(3);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    f.setBold(true);
    m_grid->setFont(f);
    m_grid->setCurrent(0, 0);
    m_grid->setColWidthTwips(0, 6750);
    m_grid->setCellBold(0, 0, true);
    m_grid->setCellAlignment(0, 0, Qt::AlignLeft | Qt::AlignTop);
    for (int r = 0; r < 3; ++r)
        m_grid->setRowHeight(r, m_grid->rowHeight(r) + ui::twips(125));
    // Has to follow the loop that raises the rows. The height of row 0 is counted three times, so
    // the rows are taken to be equally high.
    m_grid->setFixedSize(ui::twips(6750) + 4, m_grid->rowHeight(0) * 3 + 4);

    ui::GridCellEditor::Options o;
    o.firstEditableCol = 0;
    o.lastCol = 0;
    o.numberColumn0 = false;
    o.allowAddLines = false;
    o.allowDeleteLines = false;
    o.upDownMoves = true;
    o.focusOnPlace = focusEditor;
    m_editor = new ui::GridCellEditor(m_grid, container, o);
    QLineEdit *ed = m_editor->editor();
    ed->setFont(f);
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Base, QColor(192, 192, 192));
    pal.setColor(QPalette::Text, Qt::black);
    ed->setPalette(pal);
    ed->setFixedHeight(m_grid->rowHeight(0));
    m_editor->setColumnHandler(0, [this](int, int, const QString &text) {
        m_grid->setText(util::properCase(text));
        return ui::GridCellEditor::Step::MoveOn;
    });
    // m_afterLast is looked up when the entry ends, so setAfterLastLine can be called after
    // construction. The check is needed because calling an empty std::function throws.
    m_editor->setEntryEnded([this] {
        if (m_afterLast)
            m_afterLast();
    });
    // Enter while the grid itself has the focus moves on as Tab does.
    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        m_grid->swallowKey();
        // The cast gives null when the grid's window is not a ui::Form; the key is then swallowed
        // and the focus stays.
        if (auto *form = qobject_cast<ui::Form *>(m_grid->window()))
            form->tabForward();
    });
    ed->clear();
    session::gridEditFlag() = QStringLiteral("YES");
    ed->hide();
}

QLineEdit *RemarkLines::editor() const { return m_editor->editor(); }

void RemarkLines::makeFirstLineCurrent()
{
    session::gridEditFlag() = QStringLiteral("YES");
    m_grid->setCurrent(0, 0);
}

QStringList RemarkLines::readLines()
{
    QStringList lines;
    // The pause lasts until the function returns and so covers each setCurrent of the loop. The
    // walk goes down to the third line and does not set the earlier line again.
    session::GridEditPause pause;
    for (int r = 0; r < 3; ++r) {
        m_grid->setCurrent(r, 0);
        lines << m_grid->text();
    }
    return lines;
}

void RemarkLines::clearEditor() { m_editor->editor()->clear(); }

} // namespace accounts
