/*
 * Runs the purchase return window, where lines of a supplier's bill are taken back and saved, or a
 * stored return is shown and deleted. Leaving the supplier box lists its bills, leaving the bill
 * box fills the pick grid, and a choice there writes a line whose quantity and reason are keyed
 * through the cell editor. m_pickBill and m_pickSupplier tell where the lines came from.
 * m_shownReturn is nonzero while a stored return is shown and decides whether SAVE or DELETE may
 * act; both first settle an earlier write of unknown outcome through m_lost.
 */
#include "stock/purchret.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/longlist.h"
#include "platform/messages.h"
#include "platform/session.h"

namespace stock {

namespace {

const QString kKt = QStringLiteral("KELTO-TARVELHA");

struct Column {
    const char *caption;
    int width; // twips
};
// The entries stand in grid column order, the same order in which showStoredReturn lists its
// cells, so a column moved here has to move there too.
const Column kColumns[RColCount] = {{"Sl.No.", 450},     {"Medicine Code", 2600}, {"Medicine Name", 4600},
                                    {"Purch. Rate", 1400}, {"Purch. Qty", 1500},  {"Batch", 1400},
                                    {"Ret. Qty", 1400},    {"Amount (Rs.)", 1000},
                                    {"S-Sup.Dam. /P-Phar.Dam./E-Expiry", 2150}};
// These five columns run in the same order as the line grid's columns from RColCode on, because
// medgridChoose copies them across by offset.
const Column kPickColumns[5] = {{"Medicine Code", 1000}, {"Medicine Name", 2600}, {"Rate", 1000}, {"Qty.", 1000},
                                {"Batch", 1000}};
constexpr int kPickFirst = 2; // the pick grid's first data row

QRect tw(int x, int y, int w, int h) { return QRect(ui::twips(x), ui::twips(y), ui::twips(w), ui::twips(h)); }

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w)
{
    return ui::placedLabel(parent, text, tw(x, y, w, 285));
}

} // namespace

// The controls come first: setupGrids builds the cell editor on m_grid and m_frame4 and connects
// m_pick.
purchret::purchret() : ui::Form(QStringLiteral("purchret"))
{
    setWindowTitle(QStringLiteral("Purchase Return Information"));
    setPlaceOverAlerts(true);
    buildControls();
    setupGrids();
}

purchret::~purchret() = default;

// The editor exists only once setupGrids has created it, so nothing in buildControls may call this
// directly; the handlers set there run later.
QLineEdit *purchret::GTxt() const { return m_editor->editor(); }

void purchret::buildControls()
{
    setFixedSize(ui::twips(8580), ui::twips(6405));
    auto *frame2 = new QGroupBox(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(tw(0, 0, 8535, 5625));

    label(frame2, QStringLiteral("Return No."), 240, 240, 1300);
    m_text2 = new QLineEdit(frame2);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setGeometry(tw(1560, 240, 2295, 285));
    m_text2->setEnabled(false);
    label(frame2, QStringLiteral("Date "), 5900, 240, 560);
    m_medt = new QLineEdit(frame2);
    m_medt->setObjectName(QStringLiteral("medt"));
    m_medt->setMaxLength(64);
    m_medt->setGeometry(tw(6480, 195, 1455, 375));
    label(frame2, QStringLiteral("Supplier Name"), 240, 720, 1300);
    m_supplier = new QComboBox(frame2);
    m_supplier->setObjectName(QStringLiteral("Combo1_1"));
    m_supplier->setGeometry(tw(1560, 720, 4935, 315));
    label(frame2, QStringLiteral("Purchase Bill"), 240, 1200, 1300);
    m_bill = new QComboBox(frame2);
    m_bill->setObjectName(QStringLiteral("Combo1_2"));
    // Editable, so that a bill can be typed as well as chosen; NoInsert keeps typed text from
    // becoming an item of the supplier's list.
    m_bill->setEditable(true);
    m_bill->setInsertPolicy(QComboBox::NoInsert);
    ui::takeFiguresOnly(m_bill->lineEdit(), 0); // a bill's number, a whole number
    m_bill->setGeometry(tw(1560, 1200, 1695, 315));
    m_bill->setEditText(QStringLiteral("combo1"));

    m_frame4 = new QGroupBox(QStringLiteral("Purchase Bill Return Details"), frame2);
    m_frame4->setObjectName(QStringLiteral("Frame4"));
    QFont bold = m_frame4->font();
    bold.setBold(true);
    bold.setPointSize(9);
    m_frame4->setFont(bold);
    m_frame4->setGeometry(tw(120, 1560, 8295, 3135));
    m_grid = new ui::FlexGrid(m_frame4);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(tw(120, 240, 8055, 2775));
    m_pick = new ui::FlexGrid(m_frame4);
    m_pick->setObjectName(QStringLiteral("medgrid"));
    m_pick->setGeometry(tw(1080, 360, 6465, 2565));

    auto *frame5 = new QGroupBox(frame2);
    frame5->setObjectName(QStringLiteral("Frame5"));
    frame5->setGeometry(tw(120, 4650, 5295, 945));
    m_grdamt = new QLabel(frame5);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    m_grdamt->setGeometry(tw(120, 240, 5055, 495));
    QFont big = m_grdamt->font();
    big.setPointSizeF(21.75);
    m_grdamt->setFont(big);
    auto *frame6 = new QGroupBox(frame2);
    frame6->setObjectName(QStringLiteral("Frame6"));
    frame6->setGeometry(tw(5490, 4650, 3015, 945));
    label(frame6, QStringLiteral("Total Amount"), 60, 165, 1400);
    label(frame6, QStringLiteral("Tax Amount"), 60, 525, 1400);
    for (int i = 0; i < 2; ++i) {
        m_text1[i] = new QLineEdit(frame6);
        m_text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        m_text1[i]->setAlignment(Qt::AlignRight);
        m_text1[i]->setGeometry(tw(1500, i == 0 ? 120 : 480, 1395, 375));
    }
    // The total is worked out by recomputeTotal from the line amounts, so it is not open to
    // typing; only the tax below it is.
    m_text1[0]->setReadOnly(true);
    ui::takeFiguresOnly(m_text1[1], ui::kAmountDecimals);

    auto *frame3 = new QGroupBox(this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame3->setGeometry(tw(0, 5580, 8535, 735));
    // The position of a caption is the index cmdClick switches on: 0 refreshes, 1 saves, 2
    // deletes, 3 closes.
    static const char *captions[4] = {"&REFRESH", "&SAVE", "&DELETE", "&EXIT"};
    ui::commandArray(frame3, m_cmd, 4, captions, nullptr, [](int k) { return tw(120 + k * 1300, 180, 1200, 420); },
                     [this](int i) { cmdClick(i); });
    label(frame3, QStringLiteral("Saved Return No."), 5400, 240, 1500);
    m_saved = new QComboBox(frame3);
    m_saved->setObjectName(QStringLiteral("cmbReturnNo"));
    m_saved->setGeometry(tw(6960, 200, 1400, 330));
    // The activated signal comes from a choice by the user, not from setCurrentIndex in code, so
    // refilling the list loads nothing. The blank first entry converts to 0 and is passed over.
    connect(m_saved, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const qint64 n = m_saved->itemText(i).toLongLong();
        if (n > 0)
            ui::guarded([&] { showStoredReturn(n); }, kKt, ui::Icon::Critical);
    });

    setTabOrderList({m_medt, m_supplier, m_bill, m_grid, m_text1[0], m_text1[1], m_cmd[1], m_cmd[2], m_cmd[3],
                     m_cmd[0], m_saved, m_text2});
    setEnterAsTab({m_medt, m_supplier, m_bill, m_text1[0], m_text1[1]});
    // Every key in the two boxes tells whether it was Shift alone.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        // Ctrl and Alt are in the mask so that Ctrl+Shift does not count as Shift alone. The flag
        // holds the state of the last key pressed in either box, and supplierLostFocus reads it.
        if (target == m_supplier || target == m_bill)
            m_comboShift = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                           == Qt::ShiftModifier;
        return ui::KeyResult::pass();
    });
    onGotFocus(m_medt, [this] { m_medt->selectAll(); });
    for (int i = 0; i < 2; ++i)
        onGotFocus(m_text1[i], [this, i] { m_text1[i]->selectAll(); });
    onValidate(m_text1[1], [this] { return ui::guardedBool([this] { return taxValidate(); }, true, kKt, ui::Icon::Critical); });
    onLostFocus(m_text1[1], [this] { taxLostFocus(); });
    onLostFocus(m_supplier, [this] { ui::guarded([this] { supplierLostFocus(); }, kKt, ui::Icon::Critical); });
    onLostFocus(m_bill, [this] { ui::guarded([this] { billLostFocus(); }, kKt, ui::Icon::Critical); });
    onGotFocus(m_pick, [this] { m_editor->hide(); });
}

void purchret::setupGrids()
{
    ui::GridCellEditor::Options o;
    o.firstEditableCol = RColCode;
    o.lastCol = RColReason;
    // These cells are filled from the bill or computed, which leaves the code, the returned
    // quantity and the reason as the cells the user supplies.
    o.readOnlyCols = {RColName, RColRate, RColPQty, RColBatch, RColAmount};
    // The returned quantity is given back in whole units: digits only, a
    // point refused with a message (never dropped, never rounded).
    o.figureCols = {{RColRQty, 0}};
    o.numberColumn0 = true;
    o.allowAddLines = true;
    o.allowDeleteLines = false; // the window's own rule (the only line is emptied)
    o.upDownMoves = true;
    m_editor = new ui::GridCellEditor(m_grid, m_frame4, o);
    m_editor->setCellEntryHook([this](int r, int c) { return cellEntry(r, c); });
    m_editor->setKeyHook([this](int key, Qt::KeyboardModifiers) { return gtxtKeyDown(key); });
    m_editor->setEntryEnded([this] { m_text1[0]->setFocus(Qt::OtherFocusReason); });
    GTxt()->installEventFilter(this);
    GTxt()->setFocusPolicy(Qt::ClickFocus);
    m_pick->setFocusPolicy(Qt::ClickFocus);
    // The editor and the pick grid belong to the line grid: when the editor
    // hides with the focus, the focus goes on to the total box.
    QWidget::setTabOrder(m_grid, GTxt());
    QWidget::setTabOrder(GTxt(), m_pick);
    QWidget::setTabOrder(m_pick, m_text1[0]);

    connect(m_pick, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        // Enter chooses, a letter or digit jumps to a name; the arrows and
        // page keys move through the bill's lines as usual.
        const bool typed = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
        // Upwards the bill's first line is as far as the keys go.
        const bool toTop = key == Qt::Key_PageUp || key == Qt::Key_Home;
        // Page Up is therefore a jump to the first line rather than one page back, and Up stops at
        // row 2 instead of entering the two heading rows.
        if (toTop || (key == Qt::Key_Up && m_pick->row() <= kPickFirst)) {
            m_pick->swallowKey();
            m_pick->setCurrent(kPickFirst, m_pick->col());
            return;
        }
        if (!typed && key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        m_pick->swallowKey();
        medgridKeyDown(key);
    });
    connect(m_pick, &ui::FlexGrid::dblClick, this, [this] { medgridChoose(); });
}

bool purchret::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == GTxt()) {
        if (ev->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(ev)->button() == Qt::RightButton) {
            deleteRowAsked();
            return true;
        }
        // A right-click also raises a context menu event, for which the line edit would open its
        // own editing menu beside the question about the row.
        if (ev->type() == QEvent::ContextMenu)
            return true;
    }
    return ui::Form::eventFilter(obj, ev);
}

void purchret::formLoad()
{
    m_grid->setCols(RColCount);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(1);
    m_grid->setRows(2);
    ui::lineCellLook(m_grid);
    m_grid->setBackColorFixed(QColor(216, 216, 218));
    ui::documentHeading(m_grid, kColumns, RColCount, GTxt()->height());

    m_pick->setCols(5);
    m_pick->setFixedCols(0);
    m_pick->setRows(3);
    // Row 0 carries the bill's title and row 1 the captions, which leaves row 2, kPickFirst, for
    // the first bill line. The grid keeps that row even when there is nothing to list.
    m_pick->setFixedRows(2);
    QFont pickFont(QStringLiteral("Tahoma"));
    pickFont.setPointSizeF(8.25);
    pickFont.setBold(true);
    m_pick->setFont(pickFont);
    QPalette pp = m_pick->palette();
    pp.setColor(QPalette::Base, QColor(192, 192, 192));
    m_pick->setPalette(pp);
    m_pick->setBackColorFixed(QColor(64, 128, 128));
    for (int c = 0; c < 5; ++c) {
        m_pick->setColWidthTwips(c, kPickColumns[c].width);
        m_pick->setTextMatrix(1, c, QString::fromLatin1(kPickColumns[c].caption));
        if (QTableWidgetItem *it = m_pick->item(1, c)) {
            QFont f = it->font();
            f.setPointSize(10);
            it->setFont(f);
            it->setForeground(QColor(255, 255, 255));
        }
        m_pick->setCellAlignment(1, c, Qt::AlignHCenter | Qt::AlignTop);
    }
    m_pick->setMergeRow(0, true);

    ui::guarded([this] { writeNextNumber(); }, kKt, ui::Icon::Critical);
    m_medt->setText(util::dmy(QDate::currentDate()));
    GTxt()->clear();
    session::gridEditFlag() = QStringLiteral("YES");
    m_editor->hide();
    hidePick();
    ui::guarded([this] { fillSavedReturns(); }, kKt, ui::Icon::Critical);
}

void purchret::writeNextNumber() { m_text2->setText(QString::number(nextReturnNumber())); }

void purchret::fillSavedReturns()
{
    // A blank first, then the numbers newest first, read as the list shows
    // them: the box is filled with its first page, not with every return
    // of the books (ten thousand items made at each opening and each save).
    ui::fillLongList(m_saved, storedReturnRows());
    ui::TextList blank;
    blank.append(QString());
    ui::insertIntoLongList(m_saved, std::move(blank));
    const QSignalBlocker block(m_saved);
    // Index 0 is the blank, so after each refill, including those that follow a save or a
    // deletion, no stored return looks chosen.
    m_saved->setCurrentIndex(0);
}

// ------------------------------------------------------------ the two boxes

namespace {
// Two texts of the bill box naming the same bill ("7" and " 07").
bool sameBill(const QString &a, const QString &b)
{
    // Numbers are compared as numbers, so "7" equals " 07". If either text is not a whole number,
    // the trimmed texts decide: "7a" and "7" differ.
    bool okA = false, okB = false;
    const qint64 na = a.trimmed().toLongLong(&okA);
    const qint64 nb = b.trimmed().toLongLong(&okB);
    return okA && okB ? na == nb : a.trimmed() == b.trimmed();
}

// Gives the first match by sameBill, or -1. supplierLostFocus takes -1 to mean that the lines in
// the grid belong to none of the chosen supplier's bills.
int billIndex(const QStringList &bills, const QString &billno)
{
    for (int i = 0; i < bills.size(); ++i)
        if (sameBill(bills[i], billno))
            return i;
    return -1;
}
} // namespace

// Only the code column counts. A row that holds nothing but its serial number, as cellEntry writes
// on entering the code cell, is not a line.
bool purchret::hasLines() const
{
    for (int r = 1; r < m_grid->rows(); ++r)
        if (!m_grid->textMatrix(r, RColCode).trimmed().isEmpty())
            return true;
    return false;
}

void purchret::clearLines()
{
    GTxt()->clear();
    m_editor->hide();
    {
        // One line row always remains under the heading, so it is blanked instead of removed. The
        // row and cell changes are made under the pause because they come from the code, not from
        // the user's editing; medgridChoose and showStoredReturn do the same.
        session::GridEditPause pause;
        m_grid->setRows(2);
        for (int c = 0; c < RColCount; ++c)
            m_grid->setTextMatrix(1, c, QString());
    }
    m_text1[0]->clear();
    m_grdamt->clear();
}

// True means that the user agreed and the lines are already cleared. On No nothing has changed,
// and the caller has to put its own box back to the bill or supplier of the lines.
bool purchret::linesMayGo()
{
    if (ui::msg(QStringLiteral("The Lines taken from the Purchase Bill ") + m_pickBill
                    + QStringLiteral(" will be cleared. Do you want to change the Purchase Bill ?"),
                kKt, ui::Icon::Question, ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return false;
    clearLines();
    return true;
}

void purchret::supplierLostFocus()
{
    // Leaving the box backwards with Shift+Tab skips the refill, so the bill box keeps its list
    // and its choice.
    if (m_comboShift)
        return;
    QStringList bills = supplierBills(m_supplier->currentText());
    // Lines already taken stay with their bill: another supplier's bills
    // replace it only once the user lets the lines go.
    if (hasLines() && billIndex(bills, m_pickBill) < 0 && !linesMayGo()) {
        const int back = m_supplier->findText(m_pickSupplier);
        if (back >= 0)
            m_supplier->setCurrentIndex(back);
        // The supplier may have been put back just above, so the bills are read again to match the
        // box and not the supplier the user had tried.
        bills = supplierBills(m_supplier->currentText());
    }
    m_bill->clear();
    m_bill->addItems(bills);
    // When the lines were let go, hasLines is now false and the first bill is chosen. When they
    // stayed, their own bill is selected again if it is listed, so that billLostFocus sees no
    // change of bill and does not ask.
    const int keep = hasLines() ? billIndex(bills, m_pickBill) : -1;
    if (keep >= 0)
        m_bill->setCurrentIndex(keep);
    else if (!bills.isEmpty())
        m_bill->setCurrentIndex(0);
}

void purchret::billLostFocus()
{
    // Another bill for lines already taken: they go only when the user says so.
    if (hasLines() && !sameBill(m_bill->currentText(), m_pickBill) && !linesMayGo()) {
        const int back = m_bill->findText(m_pickBill);
        if (back >= 0)
            m_bill->setCurrentIndex(back);
        else
            m_bill->setEditText(m_pickBill);
    }
    // From here on the pick grid and the lines taken from it belong to this bill: gridLines stamps
    // the number on each line and lineDebit computes with it. If the user kept the old lines, the
    // box has just been put back, so the number still fits them.
    m_pickBill = m_bill->currentText().trimmed();
    m_pickSupplier = m_supplier->currentText();
    bool ok = false;
    const qint64 billno = m_bill->currentText().trimmed().toLongLong(&ok);
    // A text that is no bill number lists no lines.
    const QList<BillLineStock> lines = ok ? billLines(billno) : QList<BillLineStock>();
    // The spans of the previous title go before the rows are rewritten; applyMerges builds the new
    // ones once the cells are filled.
    m_pick->clearSpans();
    // Shrinking to three rows drops the old bill's lines except row 2, which is blanked below. For
    // a bill with three lines the grid then grows to 2 + 3 = 5 rows; with none the blank row
    // stays, and medgridChoose ignores it because its code is empty.
    m_pick->setRows(3);
    for (int c = 0; c < 5; ++c)
        m_pick->setTextMatrix(kPickFirst, c, QString());
    const QString title = QStringLiteral("Bill No. ") + m_bill->currentText() + QStringLiteral(" 's Details");
    for (int c = 0; c < 5; ++c) {
        m_pick->setTextMatrix(0, c, title);
        m_pick->setCellAlignment(0, c, Qt::AlignHCenter | Qt::AlignTop);
        m_pick->setCellColors(0, c, QColor(0, 0, 0), QColor(255, 255, 255));
    }
    m_pick->setMergeRow(0, true);
    if (!lines.isEmpty())
        m_pick->setRows(kPickFirst + int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const int r = kPickFirst + i;
        m_pick->setTextMatrix(r, 0, lines[i].medcode);
        m_pick->setTextMatrix(r, 1, lines[i].medname);
        m_pick->setTextMatrix(r, 2, util::amount(lines[i].rate));
        m_pick->setTextMatrix(r, 3, util::whole(lines[i].stock));
        m_pick->setTextMatrix(r, 4, lines[i].batch);
    }
    // The grid shows rates formatted as amounts, so the stored rates are kept beside it in the
    // same order: the rate of pick row r is at index r - kPickFirst.
    m_pickRates.clear();
    for (const BillLineStock &l : lines)
        m_pickRates << l.rate;
    m_pick->applyMerges();
    // Choosing a bill leads straight to choosing its first line.
    session::gridEditFlag() = QStringLiteral("YES");
    // Setting the cell that is already current would be no move at all, so from (1, 0) the cursor
    // goes to (1, 1) and from anywhere else to (1, 0). Either way the current cell really changes.
    if (m_grid->row() == 1 && m_grid->col() == 0)
        m_grid->setCurrent(1, 1);
    else
        m_grid->setCurrent(1, 0);
}

// ------------------------------------------------------------ line entry

bool purchret::cellEntry(int r, int c)
{
    // The code is chosen, not typed: entering its cell numbers the row and opens the pick grid in
    // place of the editor, and true reports the cell as dealt with. For other columns the pick
    // grid is put away and false leaves the cell to the editor.
    if (c == RColCode) {
        m_grid->setTextMatrix(r, RColNo, QString::number(r));
        showPick();
        return true;
    }
    hidePick();
    return false;
}

void purchret::hidePick()
{
    // The focus leaves the pick grid first: a hidden focused grid would pass
    // it on down the tab order.
    if (m_pick->hasFocus())
        m_grid->setFocus(Qt::OtherFocusReason);
    m_pick->hide();
}

void purchret::showPick()
{
    // The cell editor gives way first, and the pick grid is raised because it shares m_frame4 with
    // the line grid it covers. Each opening starts again at the bill's first line.
    m_editor->hide();
    m_pick->show();
    m_pick->raise();
    m_pick->setCurrent(kPickFirst, 0);
    m_pick->setFocus(Qt::OtherFocusReason);
}

void purchret::moveAndSelect(int r, int c)
{
    m_editor->moveTo(r, c);
    m_editor->selectAllLater();
}

bool purchret::gtxtKeyDown(int key)
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    const int last = m_grid->rows() - 1;
    // Tells whether a sideways move must stop because the returned quantity is still 0, and gives
    // the message itself. In other columns it is false without a word.
    auto zeroQty = [&] {
        if (c == RColRQty && util::val(GTxt()->text()) == 0) {
            ui::msg(QStringLiteral("Return Qty. Can not be Zero"), kKt, ui::Icon::Critical);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    };
    // True means the key has been dealt with, also where nothing moves: Left in the code column,
    // Up in row 1, Down in the last row, and Escape. Keys not listed return false and are left to
    // the editor.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (c == RColRQty)
            returnQtyEnter();
        else if (c == RColReason)
            reasonEnter();
        else if (c > RColCode)
            m_editor->moveTo(r, c + 1);
        return true;
    case Qt::Key_Left:
        if (c <= RColCode || zeroQty())
            return true;
        moveAndSelect(r, c - 1);
        return true;
    case Qt::Key_Right:
        if (c >= RColReason)
            return true;
        if (c == RColCode && GTxt()->text().trimmed().isEmpty()) {
            ui::msg(QStringLiteral("Medicine Code Can not Be Empty"), QStringLiteral("ERROR"), ui::Icon::Critical);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (zeroQty())
            return true;
        moveAndSelect(r, c + 1);
        return true;
    case Qt::Key_Up:
        if (r > 1)
            moveAndSelect(r - 1, c);
        return true;
    case Qt::Key_Down:
        if (r < last)
            moveAndSelect(r + 1, c);
        return true;
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    return false;
}

void purchret::returnQtyEnter()
{
    const int r = m_grid->row();
    const double purchased = util::val(m_grid->textMatrix(r, RColPQty));
    const double returned = util::val(GTxt()->text());
    // The Purch. Qty cell was copied from the pick grid, where it is the stock figure of the bill
    // line, so that figure is the limit here. With 10 in the cell, 12 is refused and the editor
    // emptied, while 10 passes.
    if (returned > purchased) {
        ui::msg(QStringLiteral("Returning Qty. is Greater than Purchased Qty. Please Verify"), kKt, ui::Icon::Critical);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString qty = util::whole(returned);
    // The order matters: lineDebit reads the quantity from the grid, not from the editor, and
    // recomputeTotal reads the amount cell, so each value must be in the grid before the next step
    // uses it.
    m_editor->writeCell(qty);
    m_grid->setTextMatrix(r, RColAmount, util::amount(lineDebit(r)));
    recomputeTotal();
    moveAndSelect(r, RColAmount);
}

double purchret::lineDebit(int r) const
{
    // What the bill was paid for what goes back bounds the line; the lines
    // above it of the same bill line count as earlier returns.
    const double own = util::val(m_grid->textMatrix(r, RColRate)) * util::val(m_grid->textMatrix(r, RColRQty));
    // Without a numeric bill there are no earlier returns to count, so the line is worth rate
    // times quantity: 12.50 times 4 gives 50.
    bool isBill = false;
    const qint64 billno = m_pickBill.toLongLong(&isBill);
    if (!isBill)
        return own;
    // Grid rows start at 1 and the list at 0, so for row 3 the first three lines are passed and
    // the result at index 2 is this row's. The rows below are left out so that they do not affect
    // it. A database error falls back to rate times quantity, which keeps line entry going.
    try {
        return debitsOf(billno, gridLines().mid(0, r)).value(r - 1).amount;
    } catch (const db::DbError &) {
        return own;
    }
}

// The sum is rounded to two places after each addition, so binary remainders cannot pile up over
// many lines. The large label is not written here; taxLostFocus sets it when the tax box is left.
void purchret::recomputeTotal()
{
    double total = 0;
    for (int r = 1; r < m_grid->rows(); ++r)
        total = util::roundTo(total + util::val(m_grid->textMatrix(r, RColAmount)), 2);
    m_text1[0]->setText(util::amount(total));
}

void purchret::reasonEnter()
{
    const int r = m_grid->row();
    // The text is turned into its reason code and written to the cell before the check, because
    // lineAt reads the grid and would otherwise see the old reason.
    const QString code = reasonCode(GTxt()->text());
    GTxt()->setText(code);
    m_editor->writeCell(code);
    const int result = validateRow(lineAt(r));
    struct Fault {
        int result;
        const char *text;
    };
    // The result numbers double as grid column numbers, which is why open(r, result) lands on the
    // faulty cell: 6 gives the Return Qty. message and opens column 6, the returned quantity.
    static const Fault faults[] = {{1, "Error in Medicine Code"},
                                   {3, "Error in Medicine Rate"},
                                   {4, "Error in Medicine Purchased Qty."},
                                   {5, "Error in Medicine Batch"},
                                   {6, "Error in Medicine Return Qty."}};
    for (const Fault &f : faults) {
        if (f.result == result) {
            ui::msg(QString::fromLatin1(f.text), kKt, ui::Icon::Critical);
            session::gridEditFlag() = QStringLiteral("YES");
            m_editor->open(r, result);
            return;
        }
    }
    if (result == 7)
        return; // an amount of 0 is refused without a word
    m_editor->finishLine();
}

void purchret::medgridKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        medgridChoose();
        return;
    }
    const int last = m_pick->rows() - 1;
    if (last < kPickFirst)
        return;
    // The first line whose medicine name begins with the key's character.
    const QChar wanted(key);
    // Qt's codes for the letter and digit keys equal the characters themselves, letters as
    // capitals, so the M key looks for names beginning with a capital M. When no name matches, the
    // cursor goes to the last line.
    int found = last;
    for (int r = kPickFirst; r <= last; ++r) {
        if (m_pick->textMatrix(r, 1).startsWith(wanted, Qt::CaseSensitive)) {
            found = r;
            break;
        }
    }
    m_pick->setCurrent(found, m_pick->col());
    if (!m_pick->rowIsVisible(found))
        m_pick->scrollToItem(m_pick->item(found, 0), QAbstractItemView::EnsureVisible);
}

void purchret::medgridChoose()
{
    const int pr = m_pick->row();
    // Only a line of the bill can be chosen (not the headings, not the empty
    // line of a bill not chosen yet).
    if (pr < kPickFirst || m_pick->textMatrix(pr, 0).isEmpty())
        return;
    const QString code = m_pick->textMatrix(pr, 0);
    int last = m_grid->rows() - 1;
    // A code already in the grid gets no second line; its existing line is opened at the returned
    // quantity instead.
    for (int k = 1; k <= last; ++k) {
        if (m_grid->textMatrix(k, RColCode) == code) {
            if (m_grid->textMatrix(last, RColCode).isEmpty() && last > 1) {
                session::GridEditPause pause;
                if (m_grid->row() == last)
                    m_grid->setCurrent(k, m_grid->col());
                m_grid->setRows(last);
            }
            session::gridEditFlag() = QStringLiteral("YES");
            m_editor->open(k, RColRQty);
            return;
        }
    }
    const int r = m_grid->row();
    {
        session::GridEditPause pause;
        // Pick columns 0 to 4 land in grid columns 1 to 5. The stock figure thereby becomes the
        // Purch. Qty that returnQtyEnter checks against, and the rounded rate copied here is
        // replaced just below.
        for (int c = 0; c < 5; ++c)
            m_grid->setTextMatrix(r, RColCode + c, m_pick->textMatrix(pr, c));
        // The line is debited at the rate the bill stores, not as the pick
        // grid shows it rounded.
        if (pr - kPickFirst < m_pickRates.size())
            m_grid->setTextMatrix(r, RColRate, util::plainNumber(m_pickRates[pr - kPickFirst]));
        hidePick();
    }
    m_editor->open(r, RColRQty);
}

void purchret::deleteRowAsked()
{
    if (ui::msg(QStringLiteral("Do you want to Delete the Row?"), QStringLiteral("DELETE"), ui::Icon::None,
                ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    const int r = m_grid->row();
    // rows() counts the heading, so two rows mean a single line. That line is emptied from the
    // code on and keeps its serial number, and the entry starts again at its code.
    if (m_grid->rows() - 1 <= 1) {
        for (int c = RColCode; c < RColCount; ++c)
            m_grid->setTextMatrix(r, c, QString());
        recomputeTotal();
        session::gridEditFlag() = QStringLiteral("YES");
        m_editor->open(r, RColCode);
        return;
    }
    m_editor->deleteLine(r);
    // The total follows the lines that are left.
    recomputeTotal();
}

void purchret::taxLostFocus()
{
    // The tax is rewritten as an amount before the label is worked out, so the sum shown uses
    // exactly the figure left in the box. A total of 100.00 and a tax of 5 show 5.00 in the box
    // and 105.00 in the label.
    m_text1[1]->setText(util::amount(util::val(m_text1[1]->text())));
    m_grdamt->setText(util::amount(util::val(m_text1[0]->text()) + util::val(m_text1[1]->text())));
}

bool purchret::taxValidate()
{
    // The tax is part of the debit: with the lines, no more than the bill
    // charged for what goes back (checked again as SAVE writes).
    const double tax = util::val(m_text1[1]->text());
    bool isBill = false;
    const qint64 billno = m_bill->currentText().trimmed().toLongLong(&isBill);
    // Nothing is asked of the database when there is no tax to check, when a stored return is
    // shown for reading, or when the bill text is no number. True lets the focus leave the box.
    if (tax <= 0 || m_shownReturn || !isBill)
        return true;
    const auto r = overTaxDebit(billno, gridLines(), tax);
    if (!r)
        return true;
    ui::msg(r->text, r->title, r->icon);
    m_text1[1]->selectAll();
    return false;
}

// The members are set by position, so the list has to follow the order in ReturnLine. The bill
// number is not among them; gridLines adds it.
ReturnLine purchret::lineAt(int r) const
{
    auto t = [&](int c) { return m_grid->textMatrix(r, c); };
    return {t(RColCode), t(RColName), t(RColRate), t(RColPQty), t(RColBatch), t(RColRQty), t(RColAmount), t(RColReason)};
}

QList<ReturnLine> purchret::gridLines() const
{
    QList<ReturnLine> out;
    // Blank rows are included too, so list index i is always grid row i + 1. lineDebit relies on
    // this when it cuts the list at its row, and leaving rows out here would shift its result to
    // another line.
    for (int r = 1; r < m_grid->rows(); ++r) {
        ReturnLine l = lineAt(r);
        l.billno = m_pickBill;
        out << l;
    }
    return out;
}

// ------------------------------------------------------------ commands

void purchret::cmdClick(int index)
{
    switch (index) {
    case 0:
        ui::guarded([this] { refresh(); }, kKt, ui::Icon::Critical);
        break;
    case 1:
        saveReturn();
        break;
    case 2:
        deleteReturn();
        break;
    case 3:
        unload();
        break;
    default:
        break;
    }
}

// Empties what a new and a shown return have in common. The supplier and bill boxes, the return
// number and m_shownReturn are left to the callers: refresh sets them for a new return,
// showStoredReturn for a stored one.
void purchret::clearForm()
{
    m_lost.forget();
    m_cmd[1]->setEnabled(true);
    m_cmd[2]->setEnabled(true);
    clearLines();
    m_text1[1]->clear();
    m_pick->clearSpans();
    m_pick->setRows(3);
    for (int c = 0; c < 5; ++c) {
        m_pick->setTextMatrix(0, c, QString());
        m_pick->setTextMatrix(kPickFirst, c, QString());
    }
    hidePick();
    m_pickBill.clear();
    m_pickSupplier.clear();
    m_medt->setText(util::dmy(QDate::currentDate()));
}

void purchret::refresh()
{
    // The focus moves first because leaving the bill or tax box runs its handler, which fills the
    // pick grid or writes the large label; clearForm then wipes whatever that left.
    m_supplier->setFocus(Qt::OtherFocusReason);
    clearForm();
    m_shownReturn = 0;
    m_text2->clear();
    // Both boxes are emptied before the refill, since fillSuppliers only appends and would
    // otherwise list each name twice.
    m_supplier->clear();
    m_bill->clear();
    writeNextNumber();
    m_text2->setEnabled(false);
    fillSuppliers();
    fillSavedReturns();
}

// The names come from purmain, the purchases, and not from the supplier table, so a supplier
// without a purchase is not offered. If there are none, the box stays empty.
void purchret::fillSuppliers()
{
    QSqlQuery q = db::exec(db::distinctValuesSql(db::conn(), QStringLiteral("purmain"), QStringLiteral("supname"), false));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    m_supplier->addItems(names);
    if (!names.isEmpty())
        m_supplier->setCurrentIndex(0);
}

void purchret::saveReturn()
{
    // The last write's outcome the server did not tell: asked first, and
    // the return not stored a second time.
    if (m_lost.askedFirst())
        return;
    if (m_shownReturn)
        return; // a stored return is shown for a look or deletion only
    // The boxes are handed over as texts, unchecked; save judges them and answers with a Refusal
    // that names the box or cell to return to.
    PurchaseReturn ret;
    ret.retno = m_text2->text().toLongLong();
    ret.logger = session::userName();
    ret.date = m_medt->text();
    ret.supname = m_supplier->currentText();
    ret.billno = m_bill->currentText();
    ret.total = m_text1[0]->text();
    ret.tax = m_text1[1]->text();
    ret.lines = gridLines();
    const SaveResult res = save(ret);
    // Every result is passed on before the switch looks at it. The function given along is for a
    // save that proves to have been stored after all, and it does what the Saved case does.
    m_lost.keep(res, doccore::Write::Save, QStringLiteral("Purchase Return No. %1").arg(res.retno),
                [this] { ui::guarded([this] { refresh(); }, kKt, ui::Icon::Critical); });
    switch (res.status) {
    case SaveResult::Saved:
        ui::guarded([this] { refresh(); }, kKt, ui::Icon::Critical);
        return;
    case SaveResult::Busy:
        // The next free number when it could be read; otherwise the box
        // keeps the number it shows.
        if (res.retno > 0)
            m_text2->setText(QString::number(res.retno));
        ui::msg(ui::busyText());
        return;
    case SaveResult::Failed:
        ui::msg(res.error, kKt, ui::Icon::Critical);
        return;
    case SaveResult::ChangedElsewhere: // an update's only: a return is never updated
        ui::msg(doccore::changedElsewhereText());
        return;
    case SaveResult::Refused:
        break;
    }
    const Refusal &f = res.refusal;
    ui::msg(f.text, f.title, f.icon);
    // The named boxes come before any row. A fault in the code column leads to the supplier box,
    // because codes are obtained by choosing supplier, bill and line in turn; other faults reopen
    // their own cell.
    if (f.focusDate) {
        m_medt->setFocus(Qt::OtherFocusReason);
    } else if (f.focusBill) {
        m_bill->setFocus(Qt::OtherFocusReason);
    } else if (f.focusTax) {
        m_text1[1]->setFocus(Qt::OtherFocusReason);
        m_text1[1]->selectAll();
    } else if (f.col == RColCode) {
        m_supplier->setFocus(Qt::OtherFocusReason);
    } else if (f.row > 0) {
        ui::editCellAgain(m_editor, f.row, f.col);
    }
}

void purchret::deleteReturn()
{
    if (m_lost.askedFirst())
        return;
    // Only a return brought back on the window is deleted: the next free
    // number shown for a new return names none, and neither does a return
    // this window has deleted. Said before anything is asked; the cursor goes
    // to the list a saved return is chosen from.
    if (!m_shownReturn) {
        ui::msg(QStringLiteral("There is No Saved Purchase Return Shown. Choose one from Saved Return No. to Delete it"),
                kKt, ui::Icon::Exclamation);
        m_saved->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (ui::msg(QStringLiteral("Do you want to Delete the Purchase Return No. ") + m_text2->text(), kKt,
                ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    // Only the return shown is deleted (checked again as it is deleted): not
    // one deleted on another workstation since, or another stored under its
    // number.
    const RemoveResult res = remove(m_shownReturn, m_shownFingerprint, session::userName());
    // If the outcome was not told and the deletion proves to have been stored, deletedReturn
    // brings the window to the same state as an ordinary deletion.
    m_lost.keep(res, doccore::Write::Delete, QStringLiteral("Purchase Return No. %1").arg(m_shownReturn),
                [this] { deletedReturn(); });
    switch (res.status) {
    case RemoveResult::Failed: ui::msg(res.error, kKt, ui::Icon::Critical); break;
    case RemoveResult::Busy: ui::msg(QStringLiteral("Busy! Try again")); break;
    case RemoveResult::ChangedElsewhere:
        // Nothing was written and no try again can succeed: the return is
        // chosen again from the saved returns as they are stored now.
        ui::msg(doccore::changedElsewhereText());
        ui::guarded([this] { fillSavedReturns(); }, kKt, ui::Icon::Critical);
        m_saved->setFocus(Qt::OtherFocusReason);
        break;
    // A return that is no longer found is handled like one just removed: in both cases nothing is
    // stored under what the window shows.
    case RemoveResult::NotFound:
    case RemoveResult::Removed:
        deletedReturn();
        break;
    }
}

// With the number back at 0, a second DELETE gets the message that no saved return is shown. SAVE
// stays disabled, as showStoredReturn left it, until clearForm runs on a refresh or on the next
// return chosen.
void purchret::deletedReturn()
{
    // The window keeps what it shows; no stored return is shown any more.
    m_shownReturn = 0;
    m_shownFingerprint.clear();
    ui::guarded([this] { fillSavedReturns(); }, kKt, ui::Icon::Critical);
}

void purchret::showStoredReturn(qint64 retno)
{
    const std::optional<PurchaseReturn> r = load(retno);
    // A return that cannot be found any more leaves the window exactly as it was, since nothing
    // has been cleared yet.
    if (!r)
        return;
    // This has to come before the lines below: clearForm enables SAVE again and empties m_pickBill
    // and m_pickSupplier, which are set here for the stored return.
    clearForm();
    m_shownReturn = retno;
    m_shownFingerprint = r->fingerprint;
    m_cmd[1]->setEnabled(false);
    m_text2->setText(QString::number(retno));
    m_medt->setText(r->date);
    // A supplier who is not in the list is added, since the box can only select a name it holds.
    if (m_supplier->findText(r->supname) < 0)
        m_supplier->addItem(r->supname);
    m_supplier->setCurrentIndex(m_supplier->findText(r->supname));
    m_bill->clear();
    m_bill->addItem(r->billno);
    m_bill->setCurrentIndex(0);
    // The bill of the shown lines is recorded as if they had been picked, so leaving the bill box
    // unchanged does not ask whether the lines may go.
    m_pickBill = r->billno;
    m_pickSupplier = r->supname;
    {
        session::GridEditPause pause;
        // One row for the heading and at least one for a line: three stored lines give four rows,
        // and a return without lines still gives two.
        m_grid->setRows(1 + std::max<int>(1, int(r->lines.size())));
        for (int i = 0; i < r->lines.size(); ++i) {
            const ReturnLine &l = r->lines[i];
            const QStringList cells = {QString::number(i + 1), l.medcode, l.medname, l.prate, l.pqty,
                                       l.batch,                l.rqty,    l.amount,  l.reason};
            for (int c = 0; c < RColCount; ++c)
                m_grid->setTextMatrix(i + 1, c, cells[c]);
        }
    }
    // The total and the tax are shown as stored and not worked out again from the lines; only the
    // large label is computed, as their sum.
    m_text1[0]->setText(r->total);
    m_text1[1]->setText(r->tax);
    m_grdamt->setText(util::amount(util::val(r->total) + util::val(r->tax)));
}

} // namespace stock
