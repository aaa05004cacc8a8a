/*
 * Enters medicine orders and shows stored ones: number, date and supplier above a grid of medicine
 * lines. Leaving the number box sets the mode: a stored number fills the window for reading with
 * SAVE off, a new one leaves an empty line to key. Lines are keyed through one editor over the
 * grid, whose keys reach gtxtKeyDown(): Enter goes from name to quantity to the next line, and F1
 * opens the pick list. SAVE gathers the window into a MedicineOrder; after an offer to print, the
 * focus returns to the number box, which clears the window for the next order.
 */
#include "stock/frmmedicineorder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "platform/statushint.h"

namespace stock {

namespace {

const QString kKt = QStringLiteral("KELTO-TARVELHA");
const QString kAt = QStringLiteral("Assitance-Tarvela");

// Column 0 is the grid's fixed column and holds the line number, so loops that start at OColName
// leave the number alone. OColCount sizes the grid and the heading tables.
enum { OColNo = 0, OColName, OColUom, OColQty, OColCount };

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w)
{
    return ui::placedLabel(parent, text, QRect(x, y, w, 22));
}

} // namespace

frmMedicineOrder::frmMedicineOrder() : ui::Form(QStringLiteral("frmMedicineOrder"))
{
    setWindowTitle(QStringLiteral("Medicine Order Details"));
    setPlaceOverAlerts(true);
    buildControls();
    setupGrid();
}

frmMedicineOrder::~frmMedicineOrder() = default;

// m_editor and m_pick are made in setupGrid(), so neither accessor may be called before that.
QLineEdit *frmMedicineOrder::GTxt() const { return m_editor->editor(); }
QTreeView *frmMedicineOrder::lvwDB() const { return m_pick->view(); }

void frmMedicineOrder::buildControls()
{
    setFixedSize(600, 470);
    label(this, QStringLiteral("Order No."), 12, 14, 70);
    m_orderNo = ui::placedComboBox(this, QStringLiteral("cmbOrderNo"), true, 84, 12, 150);
    label(this, QStringLiteral("Order Date"), 250, 14, 75);
    m_medt = ui::placedDateBox(this, QStringLiteral("medt"), 328, 12);
    label(this, QStringLiteral("Supplier"), 12, 48, 70);
    m_suppliers = ui::placedComboBox(this, QStringLiteral("cmbSuppliers"), false, 84, 46, 344);

    m_frame = new QGroupBox(QStringLiteral("Medicines Ordered"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setGeometry(8, 80, 584, 330);
    m_grid = new ui::FlexGrid(m_frame);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(8, 20, 568, 302);

    static const char *captions[2] = {"&SAVE", "&EXIT"};
    ui::commandArray(this, m_cmd, 2, captions, nullptr, [](int k) { return QRect(180 + k * 130, 424, 110, 34); },
                     [this](int i) { cmdClick(i); });
    setTabOrderList({m_orderNo, m_medt, m_suppliers, m_grid, m_cmd[0], m_cmd[1]});

    // No apostrophe in any field; the order number stops at 50 characters.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        if (e->text() == QLatin1String("'"))
            return ui::KeyResult::drop();
        if (target == m_orderNo && ui::keys::refuseAtLength(e, m_orderNo->currentText(), 50))
            return ui::KeyResult::drop();
        return ui::KeyResult::pass();
    });
    onGotFocus(m_orderNo, [this] { orderNoGotFocus(); });
    onValidate(m_orderNo, [this] { return ui::guardedBool([this] { return orderNoValidate(); }, false, kAt); });
    onLostFocus(m_suppliers, [this] {
        // The supplier list hands on to line 1's medicine name.
        m_grid->setRow(1);
        m_grid->setCol(OColName);
        m_grid->setFocus(Qt::OtherFocusReason);
        if (m_grid->row() == 1 && m_grid->col() == OColName)
            m_editor->open(1, OColName);
    });
}

void frmMedicineOrder::setupGrid()
{
    ui::GridCellEditor::Options o;
    o.firstEditableCol = OColName;
    o.lastCol = OColQty;
    // The quantity takes digits and the point, one decimal as it is kept.
    o.figureCols = {{OColQty, 1}};
    // Line numbers and new lines are left to this window: cellEntry() writes the number and
    // qtyEnter() adds a line after asking.
    o.numberColumn0 = false;
    o.allowAddLines = false;
    o.allowDeleteLines = false; // line 1 is never deleted: the window's own rule
    o.upDownMoves = false;
    m_editor = new ui::GridCellEditor(m_grid, m_frame, o);
    m_editor->setCellEntryHook([this](int r, int c) { return cellEntry(r, c); });
    m_editor->setKeyHook([this](int key, Qt::KeyboardModifiers) {
        return ui::guardedBool([&] { return gtxtKeyDown(key); }, true, kKt, ui::Icon::Critical);
    });
    GTxt()->installEventFilter(this);
    GTxt()->setFocusPolicy(Qt::ClickFocus);
    onGotFocus(GTxt(), [this] {
        ui::setStatusHint(m_grid->col() == OColName ? QStringLiteral("Press F1 to get the Medicine List") : QString());
    });

    ui::MedicinePickList::Options po;
    // The choice handler below reads an entry by this order: entry[0] is the name and entry[2] the
    // unit. Adding or moving a column here means changing those indexes.
    po.columns = {{QStringLiteral("Medicine Name"), QStringLiteral("medname"), 3000},
                  {QStringLiteral("Medicine Code"), QStringLiteral("medcode"), 2000},
                  {QStringLiteral("UOM"), QStringLiteral("uom"), 1000}};
    po.matchFields = {QStringLiteral("medname")};
    po.orderBy = QStringLiteral("medcode");
    po.sortable = true;
    m_pick = new ui::MedicinePickList(m_frame, po);
    lvwDB()->setObjectName(QStringLiteral("lvwDB"));
    lvwDB()->setGeometry(60, 50, 460, 240);
    lvwDB()->setFocusPolicy(Qt::ClickFocus);
    m_pick->setOnChosen([this](const QStringList &entry) {
        // The grid's current row is the line being keyed, so the choice lands there. Name and unit
        // come together from the list, so nameEnter() is not needed and the editor goes straight
        // on to the quantity.
        const int r = m_grid->row();
        if (entry.size() >= 3) {
            m_grid->setTextMatrix(r, OColName, entry[0]);
            m_grid->setTextMatrix(r, OColUom, entry[2]);
            m_editor->moveTo(r, OColQty);
        }
        GTxt()->setFocus(Qt::OtherFocusReason);
    });
    m_pick->setOnEscape([this] { GTxt()->setFocus(Qt::OtherFocusReason); });
    QWidget::setTabOrder(m_grid, GTxt());
    QWidget::setTabOrder(GTxt(), lvwDB());
    QWidget::setTabOrder(lvwDB(), m_cmd[0]);
}

bool frmMedicineOrder::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == GTxt()) {
        if (ev->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(ev)->button() == Qt::RightButton) {
            deleteRowAsked();
            return true;
        }
        // A right click also brings a context-menu event; taking both keeps the line edit's own
        // menu from opening.
        if (ev->type() == QEvent::ContextMenu)
            return true;
    }
    return ui::Form::eventFilter(obj, ev);
}

void frmMedicineOrder::formLoad()
{
    m_pick->hide();
    m_grid->setCols(OColCount);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(1);
    // Row 0 holds the headings and row 1 is the first line to key; the window never sets fewer
    // than these two rows.
    m_grid->setRows(2);
    static const char *heads[OColCount] = {"Sl.No.", "Medicine Name", "UOM", "Quantity"};
    static const int widths[OColCount] = {650, 4000, 1500, 1500};
    for (int c = 0; c < OColCount; ++c) {
        m_grid->setColWidthTwips(c, widths[c]);
        m_grid->setTextMatrix(0, c, QString::fromLatin1(heads[c]));
        if (QTableWidgetItem *it = m_grid->item(0, c)) {
            QFont f = it->font();
            f.setBold(true);
            f.setPointSize(10);
            it->setFont(f);
            it->setForeground(QColor(255, 255, 0));
        }
        m_grid->setCellAlignment(0, c, Qt::AlignCenter);
    }
    m_grid->fitFixedRow(0, GTxt()->height() + ui::twips(200));
    GTxt()->hide();
    session::gridEditFlag() = QStringLiteral("YES");
    ui::guarded([this] { fillSuppliers(orderSuppliers(true)); }, QStringLiteral("Assitance-Tarvelah"));
}

void frmMedicineOrder::fillSuppliers(const QStringList &names)
{
    m_suppliers->clear();
    m_suppliers->addItems(names);
    if (!names.isEmpty())
        m_suppliers->setCurrentIndex(0);
}

void frmMedicineOrder::fillOrderNumbers()
{
    // With signals blocked the refill does not look like a choice by the user. The first stored
    // number goes into the box, so a number typed earlier is dropped.
    const QSignalBlocker block(m_orderNo);
    m_orderNo->clear();
    m_orderNo->addItems(storedOrderNumbers());
    if (m_orderNo->count() > 0)
        m_orderNo->setCurrentIndex(0);
    else
        m_orderNo->setEditText(QString());
}

void frmMedicineOrder::clearForm()
{
    ui::guarded([this] { fillOrderNumbers(); }, QStringLiteral("Assitance-Tarvelah"));
    {
        session::GridEditPause pause;
        m_grid->setRows(2);
        for (int c = OColName; c < OColCount; ++c)
            m_grid->setTextMatrix(1, c, QString());
    }
    // Qt passes the focus on when the widget holding it is hidden, which could start another
    // control's focus handlers; so the grid takes it before the editor and the list go.
    if (GTxt()->hasFocus() || lvwDB()->hasFocus())
        m_grid->setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    m_pick->hide();
    m_medt->setText(util::dmy(QDate::currentDate()));
}

// Coming back to the number box starts afresh, so lines keyed but not saved are lost. SAVE stays
// off until orderNoValidate() has seen a number.
void frmMedicineOrder::orderNoGotFocus()
{
    clearForm();
    m_cmd[0]->setEnabled(false);
}

bool frmMedicineOrder::orderNoValidate()
{
    const QString no = m_orderNo->currentText();
    if (no.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Order No. cannot be Empty. Please verify"), kAt, ui::Icon::Exclamation);
        return false;
    }
    m_cmd[0]->setEnabled(true);
    const std::optional<MedicineOrder> stored = loadOrder(no);
    if (!stored) {
        fillSuppliers(orderSuppliers(false));
        return true;
    }
    // A stored order is shown for reading: it cannot be saved again.
    m_cmd[0]->setEnabled(false);
    fillSuppliers({stored->supplier});
    m_medt->setText(stored->date);
    session::GridEditPause pause;
    // One row is added for the headings, and an order without lines still shows an empty one:
    // three lines give 4 rows, none gives 2.
    m_grid->setRows(1 + std::max<int>(1, int(stored->lines.size())));
    for (int i = 0; i < stored->lines.size(); ++i) {
        const int r = i + 1;
        m_grid->setTextMatrix(r, OColNo, QString::number(r));
        m_grid->setTextMatrix(r, OColName, stored->lines[i].medname);
        m_grid->setTextMatrix(r, OColUom, stored->lines[i].uom);
        m_grid->setTextMatrix(r, OColQty, stored->lines[i].qty);
    }
    return true;
}

// ------------------------------------------------------------ line entry

bool frmMedicineOrder::cellEntry(int r, int c)
{
    // The unit comes from the medicine and is not keyed, so the editor is put away in this column.
    if (c == OColUom) {
        // The focus stays with the grid, not on the next control.
        if (GTxt()->hasFocus())
            m_grid->setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        return true;
    }
    // A line gets its number when its name cell is entered; the headings take row 0, so row and
    // number agree.
    if (c == OColName)
        m_grid->setTextMatrix(r, OColNo, QString::number(r));
    return false;
}

// True marks the key as dealt with. Enter and F1 are taken even in columns where they do nothing,
// and Escape is swallowed; other keys are answered with false.
bool frmMedicineOrder::gtxtKeyDown(int key)
{
    const int c = m_grid->col();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (c == OColName)
            nameEnter();
        else if (c == OColQty)
            qtyEnter();
        return true;
    }
    if (key == Qt::Key_F1) {
        if (c == OColName)
            f1List();
        return true;
    }
    if (key == Qt::Key_Escape)
        return true;
    return false;
}

void frmMedicineOrder::nameEnter()
{
    const int r = m_grid->row();
    if (GTxt()->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Medicine Name can not be Empty"), kKt, ui::Icon::Exclamation);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString name = GTxt()->text().toUpper();
    m_editor->writeCell(name);
    GTxt()->setText(name);
    // unitOf() is both the check that the medicine exists and the source of its unit: no value
    // means an unknown name.
    if (const std::optional<QString> uom = unitOf(name)) {
        m_grid->setTextMatrix(r, OColUom, *uom);
        m_editor->moveTo(r, OColQty);
        return;
    }
    ui::msg(QStringLiteral("Invalid Medicine Name. No Medicine Exists with the Code"), kKt, ui::Icon::Critical);
    GTxt()->clear();
    // The unit of a medicine keyed here earlier must not stay beside a name that was refused.
    m_grid->setTextMatrix(r, OColUom, QString());
    GTxt()->setFocus(Qt::OtherFocusReason);
}

void frmMedicineOrder::qtyEnter()
{
    const int r = m_grid->row();
    const double qty = util::val(GTxt()->text());
    if (qty == 0) {
        ui::msg(QStringLiteral("Quantity cannot be Zero. Please verify"), kAt, ui::Icon::Exclamation);
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The quantity is written before the name is checked, so it is kept when the editor jumps back
    // to a missing name.
    m_editor->writeCell(util::qty1(qty));
    if (m_grid->textMatrix(r, OColName).trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Error in Medicine Name"), kKt, ui::Icon::Exclamation);
        m_editor->moveTo(r, OColName);
        return;
    }
    // Only the last line asks: with 3 rows and the editor on row 2, Yes adds a fourth row and the
    // position moves to row 3. From an earlier line it moves to the line already below.
    if (r == m_grid->rows() - 1) {
        if (ui::msg(QStringLiteral("Do You Have More Entries ?"), QStringLiteral("ASSIST"), ui::Icon::None,
                    ui::Buttons::YesNo)
            != ui::Answer::Yes) {
            // A stored order cannot be saved: the focus stays in the grid.
            if (m_cmd[0]->isEnabled())
                m_cmd[0]->setFocus(Qt::OtherFocusReason);
            else
                m_grid->setFocus(Qt::OtherFocusReason);
            m_editor->hide();
            return;
        }
        m_grid->setRows(m_grid->rows() + 1);
    }
    m_grid->setRow(r + 1);
    m_grid->setCol(OColName);
}

void frmMedicineOrder::f1List()
{
    if (m_pick->fill(GTxt()->text().trimmed()) == 0) {
        ui::msg(QStringLiteral("Invalid Medicine Name. No Medicine exists with that Name. Please verify"),
                QStringLiteral("Assitance-TARVELA"), ui::Icon::Exclamation);
        return;
    }
    m_pick->showAndFocus();
}

void frmMedicineOrder::deleteRowAsked()
{
    if (ui::msg(QStringLiteral("Do you want to Delete the Row?"), QStringLiteral("DELETE"), ui::Icon::None,
                ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    const int r = m_grid->row();
    if (r <= 1) {
        // The refusal keeps the lines keyed so far.
        ui::msg(QStringLiteral("There should be One Entry. Illegal Operation, sorry"), kKt, ui::Icon::Critical);
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const int last = m_grid->rows() - 1;
    {
        session::GridEditPause pause;
        // Each line below moves up by one and its number drops by one. With last = 4 and r = 2,
        // row 2 takes row 3 (number 3 becomes 2) and row 3 takes row 4; row 4 is then cut off.
        // Deleting the last line copies nothing.
        for (int i = r; i < last; ++i) {
            m_grid->setTextMatrix(i, OColNo, util::plainNumber(util::val(m_grid->textMatrix(i + 1, OColNo)) - 1));
            for (int c = OColName; c < OColCount; ++c)
                m_grid->setTextMatrix(i, c, m_grid->textMatrix(i + 1, c));
        }
        if (m_grid->row() == last)
            m_grid->setCurrent(last - 1, m_grid->col());
        m_grid->setRows(last);
    }
    // The editor opens on the quantity of what is now the last line, where Enter on a valid
    // quantity asks whether there are more entries.
    m_editor->open(m_grid->rows() - 1, OColQty);
}

MedicineOrder frmMedicineOrder::orderFromWindow() const
{
    MedicineOrder o;
    o.orderNo = m_orderNo->currentText();
    o.date = m_medt->displayText();
    o.supplier = m_suppliers->currentText();
    // Each row under the headings is taken as it stands, an empty last one included, and
    // quantities go as text; no check is made here.
    for (int r = 1; r < m_grid->rows(); ++r)
        o.lines.append({m_grid->textMatrix(r, OColName), m_grid->textMatrix(r, OColUom), m_grid->textMatrix(r, OColQty)});
    return o;
}

// ------------------------------------------------------------ commands

void frmMedicineOrder::cmdClick(int index)
{
    if (index == 0)
        saveOrderClicked();
    else
        unload();
}

void frmMedicineOrder::saveOrderClicked()
{
    // The last save's outcome the server did not tell: asked first, and the
    // order not stored a second time.
    if (m_lost.askedFirst())
        return;
    const MedicineOrder order = orderFromWindow();
    const OrderSaveResult res = saveOrder(order);
    // The outcome goes to m_lost before it is examined here. The function holds its own copy of
    // the number, so it does not depend on this call's order.
    m_lost.keep(res, doccore::Write::Save, QStringLiteral("Medicine Order No. ") + order.orderNo.trimmed(),
                [this, orderNo = order.orderNo] { savedOrder(orderNo); });
    if (res.status != OrderSaveResult::Saved) {
        ui::msg(res.message, kAt, ui::Icon::Exclamation);
        return;
    }
    savedOrder(order.orderNo);
}

void frmMedicineOrder::savedOrder(const QString &orderNo)
{
    if (ui::msg(QStringLiteral("Do you want to Print the Order?"), kAt, ui::Icon::Question, ui::Buttons::YesNo)
        == ui::Answer::Yes)
        printOrder(orderNo);
    // This focus change is what clears the window and turns SAVE off, through orderNoGotFocus(),
    // whether or not the order was printed.
    m_orderNo->setFocus(Qt::OtherFocusReason);
}

void frmMedicineOrder::printOrder(const QString &orderNo)
{
    // The order's own settings, and none left behind for another report.
    m_cr.reset();
    m_cr.setReportFileName(report::reportPath(QStringLiteral("MedicineOrder.rpt")));
    m_cr.setSelectionFormula(QStringLiteral("{v_medicineorder.fldorderno} = ") + report::quoted(orderNo));
    m_cr.setWindowState(report::Maximised);
    // Action 1 runs the report, so the file, formula and window state have to be set before it.
    m_cr.setAction(1);
    m_cr.reset();
}

} // namespace stock
