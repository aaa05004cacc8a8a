/*
 * Runs the sale slip window: header, line grid and footer are typed here and gathered into an
 * Invoice, which saveNew, update and remove carry to the store. One cell editor moves over the
 * lines: a medicine code opens the batch grid, the chosen batch fills the locked cells, and VAT
 * and quantity lead to the amount, from which the footer is summed. m_shown holds the number and
 * fingerprint of the invoice on display, so that an update or delete can tell when the stored one
 * has changed. m_lost keeps a write whose outcome is unknown and is asked before the next write.
 * The constructor builds the controls; formLoad must then lay out the grids before a line can be
 * entered.
 */
#include "sales/allsales.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "platform/statushint.h"

namespace sales {

namespace {
const QString kKh = QStringLiteral("KELTO-TARVELHA");
const QString kKa = QStringLiteral("KELTO-TARVELA");
const QString kAt = QStringLiteral("Assitance-Tarvela");
// The text in the number box that marks a slip not yet stored. isNewInvoice compares with it
// exactly, so a load, which puts the stored number in its place, also switches the rules for
// discount, quantity and SAVE.
const QString kNew = QStringLiteral("New");
const QString kPrintQuestion = QStringLiteral("Do you want to send the Invoice to the Printer?");

struct GridColumn {
    const char *caption;
    int width;
};
// Indexed by column number, so the entries must stand in the order of the Col constants. A missing
// entry would still compile and leave a null caption and a width of 0.
const GridColumn kColumns[ColCount] = {{"Sl.No.", 450},   {"Medicine Code", 2000}, {"Medicine Name", 4200},
                                       {"Batch & BillNo", 1600}, {"Rate", 1400},   {"Expiry ", 1000},
                                       {" ", 800},        {"VAT(%)", 1000},        {"Quantity", 1000},
                                       {"Amount(Rs.)", 1500}};
// Widths are in twips, 1440 to the inch. A width of 0 makes layoutGrids hide the column, but its
// cells still hold text: chooseBatch reads the CST of a batch from a hidden one.
const GridColumn kBatchColumns[9] = {{"Batch", 1500}, {"Expiry", 1500},         {"Rate", 1000},
                                     {"Stock", 1000}, {"Jst", 0},               {"Cst", 0},
                                     {"Other taxes(%)", 0}, {"Bill Number", 0}, {"", 400}};
// The batch grid's columns.
enum BatchCol { BBatch = 0, BExpiry, BRate, BStock, BJst, BCst };

const QStringList kSeries = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
const QStringList kCustomerTypes = {QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                                    QStringLiteral("VOSK")};

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 110)
{
    return ui::placedLabel(parent, text, QRect(x, y, w, 22));
}

QComboBox *combo(QWidget *parent, const QString &name, bool editable, int x, int y, int w)
{
    return ui::placedComboBox(parent, name, editable, x, y, w);
}

QLineEdit *box(QWidget *parent, const QString &name, int x, int y, int w = 110)
{
    return ui::placedLineEdit(parent, name, x, y, w);
}

// Replaces the entries instead of adding to them. chosen counts from 0 and must be an index of
// items, or -1 for no choice.
void setList(QComboBox *c, const QStringList &items, int chosen)
{
    c->clear();
    c->addItems(items);
    c->setCurrentIndex(chosen);
}

// Shows a fixed list's entry when the list has it.
void choose(QComboBox *c, const QString &text)
{
    // MatchFixedString compares whole texts without regard to case, so a stored "CASH" picks
    // "Cash". A text not in the list gives -1 and leaves the choice as it was.
    const int i = c->findText(text, Qt::MatchFixedString);
    if (i >= 0)
        c->setCurrentIndex(i);
}
} // namespace

// buildControls must come first, since the cell editor and the medicine list are built on the
// m_grid and m_frame it creates. The handlers it connects use GTxt() and m_pick only when they
// run, after setupEditor has made them.
allsales::allsales() : ui::Form(QStringLiteral("allsales"))
{
    setWindowTitle(QStringLiteral("Sale Slip Informations"));
    buildControls();
    setupEditor();
    m_report.setPrintFileName(printing::printFilePath());
}

allsales::~allsales() = default;

// The one text box the cell editor lays over the grid: whichever cell is open, the key and focus
// handlers read and write its text here.
QLineEdit *allsales::GTxt() const { return m_editor->editor(); }

QTreeView *allsales::lvwDB() const { return m_pick->view(); }

void allsales::buildControls()
{
    setFixedSize(1180, 680);
    label(this, QStringLiteral("Sales series"), 12, 12, 90);
    m_combo3 = combo(this, QStringLiteral("Combo3"), false, 104, 12, 60);
    label(this, QStringLiteral("Sale Invoice No."), 178, 12, 110);
    m_combo1[0] = combo(this, QStringLiteral("Combo1_0"), true, 290, 12, 100);
    label(this, QStringLiteral("Date "), 404, 12, 40);
    m_medt = box(this, QStringLiteral("medt"), 446, 12, 100);
    // The mask takes digits only and keeps the slashes, so an emptied box still shows slashes and
    // blanks. Whether a date was typed is therefore decided by parseDmy and not by testing for an
    // empty text.
    m_medt->setInputMask(QStringLiteral("99/99/9999; "));
    label(this, QStringLiteral("Ref: Doctor"), 560, 12, 85);
    m_combo1[2] = combo(this, QStringLiteral("Combo1_2"), true, 646, 12, 230);
    label(this, QStringLiteral("Customer type"), 12, 44, 90);
    m_combo4 = combo(this, QStringLiteral("Combo4"), false, 104, 44, 120);
    m_label6 = label(this, QStringLiteral("Customer Name"), 238, 44, 110);
    m_label6->setObjectName(QStringLiteral("Label6_0"));
    m_combo1[1] = combo(this, QStringLiteral("Combo1_1"), true, 350, 44, 260);
    label(this, QStringLiteral("Address"), 624, 44, 60);
    m_text2 = box(this, QStringLiteral("Text2"), 686, 44, 300);
    m_label9 = label(this, QStringLiteral("Invoce No"), 890, 12, 70);
    m_label9->setObjectName(QStringLiteral("Label9"));
    m_combo5 = combo(this, QStringLiteral("Combo5"), true, 962, 12, 110);

    m_frame = new QGroupBox(QStringLiteral("SALE SLIP DETAILS"), this);
    m_frame->setObjectName(QStringLiteral("Frame4"));
    m_frame->setGeometry(8, 78, 1164, 420);
    m_grid = new ui::FlexGrid(m_frame);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(8, 20, 1148, 392);
    // A sibling of the line grid in the same frame and lying over it, which is why fillBatchGrid
    // raises it and why it is hidden again once a batch is taken.
    m_medgrid = new ui::FlexGrid(m_frame);
    m_medgrid->setObjectName(QStringLiteral("medgrid"));
    m_medgrid->setGeometry(360, 60, 420, 260);

    const int y1 = 508, y2 = 540, y3 = 572;
    label(this, QStringLiteral("Amount"), 12, y1, 90);
    m_text4 = box(this, QStringLiteral("Text4"), 104, y1);
    m_text4->setReadOnly(true);
    label(this, QStringLiteral("Tax Amount"), 230, y1, 90);
    m_text3 = box(this, QStringLiteral("Text3"), 322, y1);
    m_text3->setReadOnly(true);
    label(this, QStringLiteral("Total Amount"), 12, y2, 90);
    m_text1[0] = box(this, QStringLiteral("Text1_0"), 104, y2);
    // The total is the sum of the line amounts: it is shown, never typed.
    m_text1[0]->setReadOnly(true);
    label(this, QStringLiteral("Discount"), 230, y2, 90);
    m_text1[1] = box(this, QStringLiteral("Text1_1"), 322, y2);
    for (QLineEdit *e : {m_text4, m_text3, m_text1[0], m_text1[1]})
        e->setAlignment(Qt::AlignRight);
    ui::takeFiguresOnly(m_text1[1], ui::kAmountDecimals);
    label(this, QStringLiteral("Sales Type"), 12, y3, 90);
    m_combo2 = combo(this, QStringLiteral("Combo2"), false, 104, y3, 110);
    label(this, QStringLiteral("Remarks for Discount"), 450, y1, 150);
    m_remarks = box(this, QStringLiteral("txtRemarks"), 450, y1 + 26, 360);
    m_remarks->setMaxLength(250);
    m_grdamt = new QLabel(this);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    m_grdamt->setGeometry(900, y1, 240, 50);
    m_grdamt->setFrameShape(QFrame::Box);
    QFont big = m_grdamt->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 8);
    m_grdamt->setFont(big);
    m_grdamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The command array: 0 REFRESH, 1 SAVE, 2 DELETE, 3 EXIT, 4 UPDATE.
    static const char *captions[5] = {"&REFRESH", "&SAVE", "&DELETE", "&EXIT", "&UPDATE"};
    // The commands in the order SAVE, UPDATE, DELETE, EXIT, REFRESH, which the tab order below
    // follows too. cmdClick goes by the command's index, so moving a button needs no change there.
    static const int order[5] = {1, 4, 2, 3, 0};
    ui::commandArray(this, m_cmd, 5, captions, order, [](int k) { return QRect(12 + k * 120, 626, 110, 34); },
                     [this](int i) { cmdClick(i); });
    m_print = ui::commandButton(this, QStringLiteral("cmdprint"), QStringLiteral("&PRINT"), QRect(12 + 5 * 120, 626, 110, 34));
    connect(m_print, &QPushButton::clicked, this, [this] { ui::guarded([this] { printClick(); }, kAt, ui::Icon::Critical); });
    m_show = ui::commandButton(this, QStringLiteral("Cmdshow"), QStringLiteral("S&HOW"), QRect(12 + 6 * 120, 626, 110, 34));
    connect(m_show, &QPushButton::clicked, this, [this] { showClick(); });

    setEnterAsTabAll(true);
    setTabOrderList({m_combo3, m_combo1[0], m_medt, m_combo1[2], m_combo4, m_combo1[1], m_text2, m_grid, m_text1[0],
                     m_text1[1], m_combo2, m_remarks, m_cmd[1], m_cmd[4], m_cmd[2], m_cmd[3], m_cmd[0], m_text3, m_text4,
                     m_print, m_show, m_combo5});

    // Qt does not support exceptions passing out through its event handling, so handlers that
    // reach the stored data run inside ui::guard. combo1LostFocus(2) goes without it because that
    // branch only changes the case of a name.
    const auto db = [](std::function<void()> fn) { return ui::guard(std::move(fn), kAt, ui::Icon::Critical); };
    onLostFocus(m_combo1[1], db([this] { combo1LostFocus(1); }));
    onLostFocus(m_combo1[2], [this] { combo1LostFocus(2); });
    onLostFocus(m_combo2, [this] { combo2LostFocus(); });
    onLostFocus(m_combo3, [this] { combo3LostFocus(); });
    onLostFocus(m_combo4, db([this] { combo4LostFocus(); }));
    onGotFocus(m_combo5, [this] { combo5GotFocus(); });
    onLostFocus(m_combo5, db([this] { combo5LostFocus(); }));
    // The length comes from displayText, which counts the mask's slashes and blanks, so the whole
    // date is selected and typing replaces it.
    onGotFocus(m_medt, [this] { m_medt->setSelection(0, m_medt->displayText().size() + 1); });
    onLostFocus(m_medt, db([this] { medtLostFocus(); }));
    onLostFocus(m_text2, [this] { text2LostFocus(); });
    onGotFocus(m_text1[1], [this] { text1GotFocus(1); });
    onLostFocus(m_text1[1], [this] { text1LostFocus(1); });
    // A loaded invoice's reason box is locked with its header; a discount
    // changed there needs its reason, so the box opens as the change is typed
    // (and is next when the discount box is left).
    connect(m_text1[1], &QLineEdit::textEdited, this, [this] {
        // textEdited is sent for typing and not for setText, so showing a loaded invoice does not
        // open the box. Once open it stays open, even when the old figure is typed back.
        if (!isNewInvoice() && util::val(m_text1[1]->text()) != m_loadedDiscount)
            m_remarks->setEnabled(true);
    });
    onGotFocus(m_remarks, [this] { txtRemarksGotFocus(); });
    onValidate(m_remarks, [this] { return txtRemarksValidate(); });
    // DELETE, switched off when the medicine list took the focus, comes back here. SAVE comes on
    // for a loaded invoice as well, and saveInvoice then turns it down because the number box no
    // longer says New.
    onGotFocus(m_medgrid, [this] {
        m_cmd[1]->setEnabled(true);
        m_cmd[2]->setEnabled(true);
    });

    // F1 in the look-up box lists the saved invoices.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        // An editable combo box takes its keys through an inner line edit, so the key's target may
        // be the box itself or that child of it.
        if (e->key() == Qt::Key_F1 && (target == m_combo5 || (target && target->parentWidget() == m_combo5))) {
            combo5F1();
            return ui::KeyResult::drop();
        }
        return ui::KeyResult::pass();
    });
    // Enter while the line grid itself has the focus moves on as Tab does.
    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_grid->swallowKey();
            tabForward();
        }
    });
    connect(m_medgrid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_medgrid->swallowKey();
            chooseBatch();
        }
    });
    connect(m_medgrid, &ui::FlexGrid::dblClick, this, [this] { chooseBatch(); });
}

void allsales::setupEditor()
{
    ui::GridCellEditor::Options o;
    o.firstEditableCol = ColCode;
    o.lastCol = ColAmount;
    // Name, batch, rate and expiry come from the chosen batch and the amount from computeAmount,
    // so none of them is typed. The editor can still stand on these cells: Enter steps through
    // them in gtxtKeyDown.
    o.readOnlyCols = {ColName, ColBatch, ColRate, ColExpiry, ColAmount};
    // Outside the code and amount columns only figures are typed: the VAT
    // with its decimals, the quantity sold a whole number.
    o.figureCols = {{ColCst, -1}, {ColVat, -1}, {ColQty, 0}};
    o.numberColumn0 = true;
    o.allowAddLines = false;  // the sale asks for more lines itself
    o.allowDeleteLines = true; // the right mouse button
    o.upDownMoves = false;     // the sale's own arrow keys
    m_editor = new ui::GridCellEditor(m_grid, m_frame, o);
    m_editor->setAfterPlaceHook([this](int r, int c) { afterPlace(r, c); });
    m_editor->setKeyHook([this](int key, Qt::KeyboardModifiers) {
        return ui::guardedBool([&] { return gtxtKeyDown(key); }, true, kAt, ui::Icon::Critical);
    });
    m_editor->setLineDeleted([this](int left) {
        // The only line is emptied, never removed: the grid keeps one line.
        if (left > 0)
            return;
        {
            // The braces end the pause before open is called, so that the editor is not placed
            // while grid editing is still paused.
            session::GridEditPause pause;
            m_grid->setRows(2);
            for (int c = 0; c < ColCount; ++c)
                m_grid->setTextMatrix(1, c, QString());
        }
        m_editor->open(1, ColCode);
        recomputeTotal();
    });

    ui::MedicinePickList::Options po;
    po.columns = {{QStringLiteral("Medicine Code"), QStringLiteral("medcode"), 2400}};
    po.matchFields = {QStringLiteral("medcode")};
    po.orderBy = QStringLiteral("medcode");
    po.sortable = true;
    m_pick = new ui::MedicinePickList(m_frame, po);
    m_pick->view()->setObjectName(QStringLiteral("lvwDB"));
    m_pick->view()->setGeometry(360, 60, 240, 260);
    // Going to the list means another medicine for this line, so the cells from the name to the
    // amount are emptied: left alone, the old batch and rate would stand beside the new code. The
    // code cell is kept, and on the heading row nothing is cleared.
    m_pick->setOnGotFocus([this] {
        m_cmd[2]->setEnabled(false);
        const int r = m_grid->row();
        if (r >= 1)
            for (int c = ColName; c <= ColAmount; ++c)
                m_grid->setTextMatrix(r, c, QString());
    });
    // The code only goes into the editor. Enter pressed there runs codeEnter, which checks it and
    // lists its batches; an empty entry leaves the typed text alone.
    m_pick->setOnChosen([this](const QStringList &entry) {
        if (!entry.isEmpty())
            GTxt()->setText(entry.first());
        GTxt()->setFocus(Qt::OtherFocusReason);
    });
    m_pick->setOnEscape([this] { GTxt()->setFocus(Qt::OtherFocusReason); });

    onGotFocus(GTxt(), [this] {
        ui::setStatusHint(m_grid->col() == ColCode ? QStringLiteral("Press F1 to get the Medicine List") : QString());
    });
    // ClickFocus keeps these three out of the Tab order, while setFocus, which the steps of line
    // entry use, still reaches them.
    GTxt()->setFocusPolicy(Qt::ClickFocus);
    lvwDB()->setFocusPolicy(Qt::ClickFocus);
    m_medgrid->setFocusPolicy(Qt::ClickFocus);
}

void allsales::layoutGrids()
{
    m_grid->setCols(ColCount);
    m_grid->setFixedCols(1);
    m_grid->setFixedRows(1);
    m_grid->setRows(2);
    // The heading row is 200 twips taller than the cell editor.
    ui::documentHeading(m_grid, kColumns, ColCount, GTxt()->height());

    m_medgrid->setCols(9);
    m_medgrid->setFixedCols(0);
    // Row 0 is for the medicine's name and row 1 for the headings, so batches begin at row 2 and a
    // grid of two rows lists none. chooseBatch leans on fixedRows to tell the two kinds apart.
    m_medgrid->setFixedRows(2);
    m_medgrid->setRows(2);
    for (int c = 0; c < 9; ++c) {
        m_medgrid->setColWidthTwips(c, kBatchColumns[c].width);
        m_medgrid->setColumnHidden(c, kBatchColumns[c].width == 0);
        m_medgrid->setTextMatrix(1, c, QString::fromLatin1(kBatchColumns[c].caption));
        if (QTableWidgetItem *it = m_medgrid->item(1, c)) {
            QFont f = it->font();
            f.setBold(true);
            f.setUnderline(true);
            it->setFont(f);
            it->setTextAlignment(Qt::AlignTop | Qt::AlignHCenter);
        }
    }
    m_medgrid->setRowHeight(0, m_medgrid->rowHeight(0) + ui::twips(300));
    // Equal texts side by side in row 0 are joined, which is why fillBatchGrid writes the name
    // into four cells to get one title. The joins are worked out again by applyMerges once the
    // rows are filled.
    m_medgrid->setMergeRow(0, true);
    m_medgrid->setMergeCol(BBatch, true);
}

void allsales::formLoad()
{
    move(ui::twips(200), ui::twips(100));
    layoutGrids();
    setList(m_combo3, kSeries, 0);
    setList(m_combo4, kCustomerTypes, 0);
    fillSaleTypes();
    GTxt()->clear();
    // The flag belongs to the session and not to this window, so a step that sets it to NO must
    // set YES again, as combo5LostFocus does after filling the grid.
    session::gridEditFlag() = QStringLiteral("YES");
    GTxt()->hide();
    m_pick->hide();
    m_medgrid->hide();
    // A slip has no number while it is typed: saveNew reports the one it was stored under in the
    // result's seriesno.
    setList(m_combo1[0], {kNew}, 0);
    m_medt->setText(util::dmy(QDate::currentDate()));
    m_cmd[1]->setEnabled(true);
    // UPDATE stays off until combo5LostFocus has loaded a stored invoice.
    m_cmd[4]->setEnabled(false);
    for (QPushButton *b : {m_cmd[2], m_print, m_show, m_cmd[0], m_cmd[3]})
        b->setEnabled(true);
    m_combo5->hide();
    m_label9->hide();
    m_combo3->setFocus(Qt::OtherFocusReason);
}

// The list opens on Select, which combo2LostFocus does not accept, so on a newly opened window the
// user has to pick Cash or Credit.
void allsales::fillSaleTypes() { setList(m_combo2, {QStringLiteral("Select"), QStringLiteral("Cash"), QStringLiteral("Credit")}, 0); }

void allsales::fillCombos()
{
    m_medt->setEnabled(true);
    m_medt->setText(util::dmy(QDate::currentDate()));
    setList(m_combo3, kSeries, 0);
    // Without a Select entry, unlike fillSaleTypes: after a REFRESH the sale type stands on Cash.
    setList(m_combo2, {QStringLiteral("Cash"), QStringLiteral("Credit")}, 0);
    setList(m_combo4, kCustomerTypes, 0);
    m_combo1[2]->clear();
    m_combo1[2]->setEditText(QString());
}

// Empties the fields and then refills the fixed lists. The number box stays empty: New comes back
// when the series box is left (combo3LostFocus), which is why REFRESH hides the look-up box and
// puts the cursor in the series box.
void allsales::clearControls()
{
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_text2, m_text3, m_text4, m_remarks, GTxt()})
        e->clear();
    for (QComboBox *c : {m_combo1[0], m_combo1[1], m_combo1[2], m_combo2, m_combo3, m_combo4, m_combo5}) {
        c->clear();
        if (c->isEditable())
            c->setEditText(QString());
    }
    fillCombos();
}

// Undoes the locking done by combo5LostFocus. Being enabled is apart from being read-only, so the
// total, amount and tax boxes still cannot be typed in afterwards.
void allsales::enableControls()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_text1[0], m_text1[1], m_text2, m_text3, m_text4, m_remarks,
                                                       m_combo1[0], m_combo1[1], m_combo1[2], m_combo2, m_combo3,
                                                       m_combo4, m_combo5})
        w->setEnabled(true);
}

// Puts the line grid back to its heading and one empty line, and hides all that floats over it.
// SAVE is off from here until the batch grid gets the focus or amountEnter finishes the last line.
void allsales::resetForm()
{
    m_cmd[1]->setEnabled(false);
    m_cmd[2]->setEnabled(false);
    GTxt()->clear();
    GTxt()->hide();
    m_grdamt->clear();
    m_remarks->clear();
    m_text1[0]->clear();
    m_text1[1]->clear();
    m_text3->clear();
    m_text4->clear();
    m_medgrid->hide();
    m_pick->hide();
    {
        session::GridEditPause pause;
        m_grid->setRows(2);
        for (int c = 0; c < ColCount; ++c)
            m_grid->setTextMatrix(1, c, QString());
    }
    m_text2->clear();
    m_medt->setText(util::dmy(QDate::currentDate()));
}

bool allsales::isNewInvoice() const { return m_combo1[0]->currentText() == kNew; }

// ---------------------------------------------------------------- header

void allsales::combo1LostFocus(int index)
{
    // Index 2 is the referring doctor, whose name is only put in capitals. Index 1 is the
    // customer, who must be in the master for the chosen type or be added to it.
    if (index == 2) {
        m_combo1[2]->setEditText(m_combo1[2]->currentText().toUpper());
        return;
    }
    if (index != 1)
        return;
    QComboBox *b = m_combo1[1];
    if (b->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("The Customer name cannot be empty"), kKa, ui::Icon::Critical);
        b->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString name = b->currentText().toUpper();
    b->setEditText(name);
    const QString type = m_combo4->currentText();
    // The name is compared as it stands, never as a pattern.
    if (customerExists(name, type))
        return;
    // A write of this window whose answer was lost is asked of first: a
    // customer added then is not added a second time.
    if (m_lost.askedFirst())
        return;
    const bool vosk = isVosk(type);
    const bool yes = ui::msg(vosk ? QStringLiteral("A new Department ? Want to add ?") : QStringLiteral("A new customer ? Want to add ?"),
                             kKa, ui::Icon::None, ui::Buttons::YesNo)
                     == ui::Answer::Yes;
    // Without the Customers right the customer master stays shut: as the answer No.
    if (!yes || !masters::userHasRight(QStringLiteral("Customers")))
        return;
    // The new customer is stored without the blanks typed around the name.
    const QString typed = name.trimmed();
    // The second lambda serves a write whose answer was lost: quickAdded looks in the master, and
    // the message and the list entry follow only if the customer is found there. It holds copies,
    // since it can run after this method has returned.
    masters::CustomerSaveResult r;
    m_lost.run({QString(), doccore::Write::Save, QStringLiteral("the customer ") + typed, QString()},
               [&] { r = masters::CustomerTable::quickAdd(typed, type, m_text2->text()); },
               [this, typed, type, vosk] {
                   if (const auto stored = masters::CustomerTable::quickAdded(typed, type))
                       customerAdded(*stored, vosk);
               });
    if (r.kind == masters::CustomerSaveResult::Busy) {
        ui::msg(QStringLiteral("Busy! Try again"));
        return;
    }
    customerAdded(r.cusname, vosk);
}

// Takes the name as the master stored it and puts that in the box, so the invoice carries the
// master's spelling and not the typed one.
void allsales::customerAdded(const QString &cusname, bool vosk)
{
    QComboBox *b = m_combo1[1];
    ui::msg(vosk ? QStringLiteral("A new Department added") : QStringLiteral("A new Customer added"), kKa,
            ui::Icon::Information);
    b->insertItem(0, cusname);
    b->setCurrentIndex(0);
    b->setEditText(cusname);
}

void allsales::combo2LostFocus()
{
    if (m_combo2->currentText().trimmed() != QLatin1String("Select"))
        return;
    ui::msg(QStringLiteral("Sale Type cannot be empty"), kKa, ui::Icon::Critical);
    m_combo2->setFocus(Qt::OtherFocusReason);
}

void allsales::combo3LostFocus()
{
    // While the look-up box is shown, the number box may hold the number of a loaded invoice,
    // which refilling it with New would wipe out.
    if (m_combo5->isVisible())
        return;
    if (m_combo3->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("The Sales Series Cannot be empty"), kKa, ui::Icon::Critical);
        m_combo3->setFocus(Qt::OtherFocusReason);
        return;
    }
    setList(m_combo1[0], {kNew}, 0);
}

// Reads the names of the chosen type each time the box is left, even if the type is unchanged, and
// clears the name typed so far. The index is set to -1 because a combo box selects the first entry
// added to an empty list, which would put an unchosen customer on the slip.
void allsales::combo4LostFocus()
{
    const QString type = m_combo4->currentText();
    m_label6->setText(isVosk(type) ? QStringLiteral("Department Name") : QStringLiteral("Customer Name"));
    QComboBox *b = m_combo1[1];
    b->clear();
    b->setEditText(QString());
    b->addItems(customerNames(type));
    b->setCurrentIndex(-1);
    b->setEditText(QString());
}

void allsales::combo5F1()
{
    // Filling the list can change the text of the box, so what was typed is kept and put back with
    // no entry chosen.
    const QString typed = m_combo5->currentText();
    // Every invoice's number, read as the list shows them: at ten years a
    // million numbers.
    ui::fillLongList(m_combo5, seriesNumberRows());
    m_combo5->setCurrentIndex(-1);
    m_combo5->setEditText(typed);
}

// Only opens the look-up box. The invoice is loaded when that box loses the focus, in
// combo5LostFocus.
void allsales::showClick()
{
    m_combo5->clear();
    m_combo5->setEditText(QString());
    m_label9->show();
    m_combo5->show();
    m_combo5->setFocus(Qt::OtherFocusReason);
}

void allsales::combo5LostFocus()
{
    // " a12 " and "A12" give one key. updateInvoice and deleteInvoice shape theirs the same way,
    // so shownFingerprint can compare by plain equality. A number that finds no invoice leaves the
    // header and the lines as they are.
    const QString key = m_combo5->currentText().trimmed().toUpper();
    const std::optional<StoredInvoice> inv = sales::load(key);
    if (inv) {
        // The fingerprint goes with the invoice as it was read here; a later update or delete
        // hands it over to be compared with what is stored by then.
        m_shown = Shown{key, inv->fingerprint};
        m_lost.forget();
        // A loaded invoice keeps its header. What can still be changed is its lines, its discount
        // and, once the discount differs from the loaded one, the reason for it.
        for (QWidget *w : std::initializer_list<QWidget *>{m_combo3, m_combo1[0], m_combo4, m_combo1[1], m_medt, m_text2,
                                                           m_combo2, m_remarks, m_combo1[2]})
            w->setEnabled(false);
        m_cmd[4]->setEnabled(true);
        m_text1[0]->setEnabled(true);
        m_frame->setEnabled(true);
        m_cmd[2]->setEnabled(false);

        const QVariantMap &h = inv->header;
        auto has = [&h](const char *k) { return !h.value(QLatin1String(k)).isNull(); };
        auto text = [&h](const char *k) { return h.value(QLatin1String(k)).toString(); };
        if (has("saledate")) {
            const QDate d = QDate::fromString(text("saledate"), Qt::ISODate);
            if (d.isValid())
                m_medt->setText(util::dmy(d));
        }
        if (has("series"))
            choose(m_combo3, text("series"));
        // This takes the place of New, so isNewInvoice answers false from here on.
        if (has("seriesno"))
            setList(m_combo1[0], {text("seriesno")}, 0);
        if (has("docname")) {
            m_combo1[2]->clear();
            m_combo1[2]->setEditText(text("docname"));
        }
        if (has("custype"))
            choose(m_combo4, text("custype"));
        if (has("cusname")) {
            m_combo1[1]->clear();
            m_combo1[1]->setEditText(text("cusname"));
        }
        if (has("address"))
            m_text2->setText(text("address"));
        if (has("totamt"))
            m_text1[0]->setText(util::amount(h.value("totamt").toDouble()));
        if (has("discount"))
            m_text1[1]->setText(util::amount(h.value("discount").toDouble()));
        // Read back from the box and not from the header, so that it is rounded as the shown
        // figure is and a later comparison does not trip over hidden decimals.
        m_loadedDiscount = util::val(m_text1[1]->text());
        if (has("discountRemark"))
            m_remarks->setText(text("discountRemark"));
        if (has("saltype"))
            choose(m_combo2, text("saltype"));
        m_grdamt->setText(util::amount(util::val(m_text1[0]->text()) - util::val(m_text1[1]->text())));

        session::gridEditFlag() = QStringLiteral("NO");
        // One heading row and at least one line: three stored lines make 4 rows, none still makes
        // 2, because the entry steps need a line to stand on.
        m_grid->setRows(1 + std::max<int>(1, inv->lines.size()));
        for (int i = 0; i < inv->lines.size(); ++i) {
            const int r = i + 1;
            m_grid->setTextMatrix(r, ColNo, QString::number(r));
            for (int c = ColCode; c < ColCount; ++c)
                m_grid->setTextMatrix(r, c, inv->lines[i].text(c));
            m_grid->setRowHeight(r, GTxt()->height());
        }
        m_cmd[1]->setEnabled(false);
        m_cmd[2]->setEnabled(false);
        session::gridEditFlag() = QStringLiteral("YES");
    }
    // Amount and tax are not taken from the stored header but summed from the lines, so this must
    // follow the filling of the grid.
    recomputeAmountAndTax();
}

// ---------------------------------------------------------------- footer

void allsales::medtLostFocus()
{
    // Leaving the date reads the doctors afresh and shows the first one, replacing any name
    // already there. The date itself is not judged here: chooseBatch and the save do that.
    QComboBox *d = m_combo1[2];
    d->clear();
    d->setEditText(QString());
    const QStringList names = doctors();
    d->addItems(names);
    if (!names.isEmpty())
        d->setCurrentIndex(0);
    // The name shown is selected whole, so that a name typed on arriving
    // from the date replaces it instead of landing on its end.
    if (d->lineEdit())
        d->lineEdit()->selectAll();
}

void allsales::text2LostFocus()
{
    // Leaving the address starts line entry at the code of the first line. std::clamp needs its
    // upper bound not below its lower one, so the grid must have two rows or more, as layoutGrids
    // and resetForm leave it.
    session::gridEditFlag() = QStringLiteral("YES");
    const int r = std::clamp(m_grid->row(), 1, m_grid->rows() - 1);
    m_editor->moveTo(r, ColNo);
    m_editor->open(1, ColCode);
}

void allsales::text1GotFocus(int index)
{
    if (index == 1 && !isNewInvoice())
        m_text1[1]->setReadOnly(false);
}

void allsales::text1LostFocus(int index)
{
    if (index != 1)
        return;
    // The typed discount is rewritten in the form of an amount and the net figure follows: a total
    // of 250 with a discount of 10 shows 240.
    m_text1[1]->setText(util::amount(util::val(m_text1[1]->text())));
    m_grdamt->setText(util::amount(util::val(m_text1[0]->text()) - util::val(m_text1[1]->text())));
}

void allsales::txtRemarksGotFocus()
{
    // On a loaded invoice the discount is held still while its reason is typed. A read-only box
    // can still take the focus, and text1GotFocus opens it again then.
    if (!isNewInvoice())
        m_text1[1]->setReadOnly(true);
}

bool allsales::txtRemarksValidate()
{
    // The answer false marks the box as not to be left. showRefusal therefore moves on with
    // focusToPutRight, which passes this check by.
    if (!discountNeedsReason(util::val(m_text1[1]->text()), m_remarks->text()))
        return true;
    ui::msg(QStringLiteral("Please Enter the Reason for the Discount"), kAt, ui::Icon::Exclamation);
    return false;
}

// ---------------------------------------------------------------- line entry

void allsales::afterPlace(int r, int c)
{
    // Runs each time the editor has been placed on a cell. Arriving at the amount column is what
    // works out the line, so the steps before it only have to store their figures and move there.
    ui::setStatusHint(c == ColCode ? QStringLiteral("Press F1 to get the Medicine List") : QString());
    if (c == ColAmount)
        computeAmount(r);
}

void allsales::computeAmount(int r)
{
    // Rate, quantity and VAT are read from the grid, so a figure still in the editor must be
    // written to its cell first. The result goes through the editor because it may be standing on
    // this very cell.
    const double a = lineAmount(util::val(m_grid->textMatrix(r, ColRate)), util::val(m_grid->textMatrix(r, ColQty)),
                                util::val(m_grid->textMatrix(r, ColVat)));
    m_editor->writeComputed(r, ColAmount, util::amount(a));
    recomputeTotal();
}

// Sums every line again instead of adding a difference, so a changed or emptied line leaves no old
// share in the total. The net figure in m_grdamt is not touched here; it follows when the discount
// box is left.
void allsales::recomputeTotal() { m_text1[0]->setText(util::amount(footerTotals(gridLines()).total)); }

// Amount and tax are refreshed apart from the total: when a line is finished with Enter, when the
// VAT of a finished line changes, and when the look-up box is left.
void allsales::recomputeAmountAndTax()
{
    const Totals t = footerTotals(gridLines());
    m_text4->setText(util::amount(t.amount));
    m_text3->setText(util::amount(t.tax));
}

// The text is selected once the editor has moved, so that typing replaces the cell's text instead
// of adding to it.
void allsales::moveAndSelect(int r, int c)
{
    session::gridEditFlag() = QStringLiteral("YES");
    m_editor->moveTo(r, c);
    m_editor->selectAllLater();
}

// Answers true for a key dealt with here, even when there was nowhere to move, and false for one
// the editor should take as usual. Row and column are read once at the start, so each case works
// from the cell the key was pressed in.
bool allsales::gtxtKeyDown(int key)
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        switch (c) {
        case ColCode: codeEnter(); break;
        case ColVat: {
            const QString t = GTxt()->text();
            // An emptied VAT is stored as 0 and not as a blank. A line still being entered has no
            // amount yet and gets one when the editor reaches the amount column.
            m_editor->writeCell(t.isEmpty() ? QStringLiteral("0") : t);
            // A finished line's amount follows its new VAT at once, so that
            // SAVE right after it stores what the line now comes to.
            if (!m_grid->textMatrix(r, ColAmount).trimmed().isEmpty()) {
                computeAmount(r);
                recomputeAmountAndTax();
            }
            m_editor->moveTo(r, ColQty);
            break;
        }
        case ColQty: quantityEnter(); break;
        case ColAmount: amountEnter(); break;
        default:
            // The locked cells and the CST cell: on to the next column, nothing written.
            if (c >= ColName && c <= ColCst)
                m_editor->moveTo(r, c + 1);
            break;
        }
        return true;
    case Qt::Key_F1:
        if (c == ColCode)
            f1List();
        return true;
    case Qt::Key_Up:
        if (r > 1)
            moveAndSelect(r - 1, c);
        return true;
    case Qt::Key_Down:
        if (r < m_grid->rows() - 1)
            moveAndSelect(r + 1, c);
        return true;
    case Qt::Key_Left:
        if (c > ColCode)
            moveAndSelect(r, c - 1);
        return true;
    case Qt::Key_Right:
        if (c >= ColAmount)
            return true;
        // The cells to the right belong to the medicine the code names, so an empty code keeps the
        // cursor here, as it does for Enter in codeEnter.
        if (c == ColCode && GTxt()->text().trimmed().isEmpty()) {
            ui::msg(QStringLiteral("Medicine Code can not be Empty"), QStringLiteral("ASSIST"), ui::Icon::Information);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        moveAndSelect(r, c + 1);
        return true;
    case Qt::Key_Escape:
        return true; // the right mouse button deletes a line
    default:
        return false;
    }
}

// Takes a code through three checks: typed at all, known, and in stock. Passing them leaves the
// focus in the batch grid, and the line goes on from chooseBatch; an empty or unknown code returns
// the cursor to an emptied cell.
void allsales::codeEnter()
{
    const int r = m_grid->row();
    QString code = GTxt()->text();
    if (code.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Medicine Code can not be Empty"), kKh, ui::Icon::Critical);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Capitals go into the cell and the editor alike, so the look-up, the screen and the stored
    // line all have the same code.
    code = code.toUpper();
    m_editor->writeCell(code);
    GTxt()->setText(code);
    const std::optional<QString> name = medicineName(code);
    if (!name) {
        ui::msg(QStringLiteral("Invalid Medicine Code. No Medicine Exists with the Code"), kKh, ui::Icon::Critical);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // fillBatchGrid has already shown the grid with its title, so it must be hidden when no batch
    // came. The line is emptied from the code on, or a batch entered here earlier would remain;
    // for a department the editor's text is left as typed.
    if (fillBatchGrid(code, *name) == 0) {
        const QString type = m_combo4->currentText();
        ui::msg(*name + QStringLiteral(" has run out of stock. Please Verify"), kKh, ui::Icon::Information);
        m_medgrid->hide();
        for (int c = ColCode; c <= ColAmount; ++c)
            m_grid->setTextMatrix(r, c, QString());
        if (!isVosk(type)) {
            GTxt()->clear();
            GTxt()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    m_medgrid->setFocus(Qt::OtherFocusReason);
}

// Returns how many batches were listed. The title is written and the grid shown before the stock
// is read, so a caller that gets 0 has to hide the grid itself.
int allsales::fillBatchGrid(const QString &medcode, const QString &medname)
{
    // The title row carries the medicine's name over the first four columns.
    for (int i = 0; i < 4; ++i) {
        m_medgrid->setTextMatrix(0, i, medname);
        // The bright white and brown of the title on a dark ground of its own.
        m_medgrid->setCellColors(0, i, ui::qbColor(1), ui::qbColor(i < 2 ? 15 : 6));
    }
    m_medgrid->show();
    m_medgrid->raise();
    const QList<BatchRow> rows = batchesInStock(medcode, m_combo4->currentText());
    // The rows of the batches listed before are written over, never made anew.
    m_medgrid->setUpdatesEnabled(false);
    // Two fixed rows come before the batches: three batches make 5 rows, numbered 2 to 4 below the
    // title and the headings.
    m_medgrid->setRows(2 + rows.size());
    if (rows.isEmpty()) {
        // Every way out after painting was held must release it, or the grid would stop redrawing.
        m_medgrid->setUpdatesEnabled(true);
        return 0;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const BatchRow &b = rows[i];
        const int br = 2 + i;
        m_medgrid->setTextMatrix(br, BBatch, b.batchText);
        m_medgrid->setTextMatrix(br, BExpiry, b.expiry);
        m_medgrid->setTextMatrix(br, BRate, util::amount(b.price));
        m_medgrid->setTextMatrix(br, BStock, util::plainNumber(b.stock));
        m_medgrid->setTextMatrix(br, BJst, util::plainNumber(b.kst));
        m_medgrid->setTextMatrix(br, BCst, util::plainNumber(b.cst));
    }
    m_medgrid->applyMerges();
    // The cursor starts on the last batch, so Enter pressed at once takes the one batchesInStock
    // lists last.
    m_medgrid->setCurrent(m_medgrid->rows() - 1, BBatch);
    m_medgrid->setUpdatesEnabled(true);
    return rows.size();
}

void allsales::chooseBatch()
{
    // Enter and a double click both come here, and a double click can land on any row or on none.
    const int br = m_medgrid->row();
    // Only a batch row can be chosen, never the title or heading rows.
    if (!m_medgrid->isVisible() || br < m_medgrid->fixedRows() || br >= m_medgrid->rows())
        return;
    const QString expiry = m_medgrid->textMatrix(br, BExpiry);
    // A sale date that is no date is named as SAVE names it; the batch is
    // taken, its expiry checked again by SAVE against the date put right.
    const std::optional<QDate> saleDate = util::parseDmy(m_medt->displayText());
    if (!saleDate) {
        ui::msg(QStringLiteral("Invalid date"));
    } else if (isExpired(expiry, *saleDate)) {
        ui::msg(QStringLiteral("Invalid Expiry Date. Medcine is expired as on date"), QStringLiteral("Invalid Expiry Date"),
                ui::Icon::Critical);
        m_medgrid->setFocus(Qt::OtherFocusReason);
        return;
    }
    const int r = m_grid->row();
    {
        session::GridEditPause pause;
        // The name comes from the title row, where fillBatchGrid put it, and so always belongs to
        // the batches on display.
        m_grid->setTextMatrix(r, ColName, m_medgrid->textMatrix(0, 0));
        m_grid->setTextMatrix(r, ColBatch, m_medgrid->textMatrix(br, BBatch));
        m_grid->setTextMatrix(r, ColRate, m_medgrid->textMatrix(br, BRate));
        m_grid->setTextMatrix(r, ColExpiry, expiry);
        m_grid->setTextMatrix(r, ColCst, m_medgrid->textMatrix(br, BCst));
        // Kept for quantityEnter, which holds the quantity of a new slip against it. For a loaded
        // invoice that method works the figure out again.
        m_batchStock = util::val(m_medgrid->textMatrix(br, BStock));
        m_medgrid->hide();
    }
    // Opened after the pause has ended, at the first cell the user may change; Enter leads from
    // there to the VAT and the quantity.
    m_editor->open(r, ColCst);
}

void allsales::f1List()
{
    const QString typed = GTxt()->text();
    // Blanks alone count as nothing typed, so they are not looked for as part of a code.
    const int n = m_pick->fill(typed.trimmed().isEmpty() ? QString() : typed);
    if (n == 0) {
        ui::msg(QStringLiteral("Invalid Medicine code. No Medicine exists with that Name. Please verify"),
                QStringLiteral("Assitance-TARVELA"), ui::Icon::Exclamation);
        m_pick->hide();
        return;
    }
    m_pick->showAndFocus();
}

void allsales::quantityEnter()
{
    const int r = m_grid->row();
    const double q = util::val(GTxt()->text());
    // The sale sells whole units. A quantity with a fraction (a stored line
    // written so by another program) is refused as it stands, never rounded.
    if (!isWholeQuantity(q)) {
        ui::msg(QLatin1String(ui::kWholeNumberOnly), QString(), ui::Icon::Exclamation);
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!isNewInvoice()) {
        // A loaded invoice may take back what it holds of this very batch.
        const QString code = m_grid->textMatrix(r, ColCode);
        const QString batch = m_grid->textMatrix(r, ColBatch);
        // The stored stock is already less what this invoice took. With 5 left and 3 held by the
        // invoice, up to 8 may be sold: 8 passes the test below and 9 does not. A batch no longer
        // found counts as 0 in stock.
        m_batchStock = batchStock(code, batch).value_or(0) + heldQuantity(m_combo1[0]->currentText(), code, batch);
    }
    if (q > m_batchStock) {
        ui::msg(QStringLiteral("Not Enough of Stock to Sale. You have ") + util::plainNumber(m_batchStock)
                    + QStringLiteral(" Only"),
                kKh, ui::Icon::Information);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_editor->writeCell(util::whole(q));
    // The quantity must be in its cell before this move, because landing on the amount column
    // makes afterPlace compute the line from the grid.
    m_editor->moveTo(r, ColAmount);
}

void allsales::amountEnter()
{
    const int r = m_grid->row();
    // 99 says the line is complete. Any other answer is the column to be put right, which serves
    // both to choose the message and to reopen that cell.
    const int bad = CheckRow(r);
    if (bad != 99) {
        ui::msg(rowFaultText(bad), kKh, ui::Icon::Critical);
        session::gridEditFlag() = QStringLiteral("YES");
        m_editor->open(r, bad);
        return;
    }
    recomputeAmountAndTax();
    // Only the last line asks for another one. Enter on an earlier line, gone back to for a
    // change, ends with the figures brought up to date.
    if (r != m_grid->rows() - 1)
        return;
    if (ui::msg(QStringLiteral("Do You Have More Entries ?"), QStringLiteral("ASSIST"), ui::Icon::None, ui::Buttons::YesNo)
        == ui::Answer::Yes) {
        m_grid->setRows(m_grid->rows() + 1);
        m_editor->moveTo(m_grid->rows() - 1, ColNo);
        return;
    }
    m_editor->hide();
    m_text1[0]->setEnabled(true);
    // A load locks the customer type box, so its state tells a new slip from a stored one: SAVE
    // comes on only for the new slip, and a loaded invoice is left to UPDATE.
    m_cmd[1]->setEnabled(m_combo4->isEnabled());
    m_text1[1]->setFocus(Qt::OtherFocusReason);
}

int allsales::CheckRow(int row) const { return checkRow(lineAt(row)); }

// Answers with a text that updateInvoice takes apart: "True" when the lines pass, "False" for a
// fault of the slip as a whole (row 0), otherwise row and column with a blank between, such as "3
// 8". The message has been shown by then.
QString allsales::ValidateGrid()
{
    const auto r = validateLines(gridLines());
    if (!r)
        return QStringLiteral("True");
    ui::msg(r->text, r->title, ui::Icon::Critical);
    if (r->row == 0)
        return QStringLiteral("False");
    return QString::number(r->row) + QLatin1Char(' ') + QString::number(r->col);
}

InvoiceLine allsales::lineAt(int r) const { return InvoiceLine(m_grid->rowTexts(r)); }

// Row 0 is the heading, so entry i of the list is grid row i + 1; goOnAfterSave counts on this
// when it goes back from a row to a line. Empty lines are taken along and left for validateLines
// to judge.
QList<InvoiceLine> allsales::gridLines() const
{
    QList<InvoiceLine> out;
    for (int r = 1; r < m_grid->rows(); ++r)
        out << lineAt(r);
    return out;
}

// Reads the controls without checking them. A date that cannot be read becomes a null QDate, and
// seriesno stays unset: updateInvoice fills it in, while a new slip has none yet.
Invoice allsales::invoiceFromWindow() const
{
    Invoice inv;
    InvoiceHeader &h = inv.header;
    h.series = m_combo3->currentText();
    h.cusname = m_combo1[1]->currentText();
    h.custype = m_combo4->currentText();
    h.address = m_text2->text();
    h.docname = m_combo1[2]->currentText();
    h.saltype = m_combo2->currentText();
    h.date = util::parseDmy(m_medt->displayText()).value_or(QDate());
    h.totamt = util::val(m_text1[0]->text());
    h.discount = util::val(m_text1[1]->text());
    h.discountRemark = m_remarks->text();
    h.logger = session::userName();
    inv.lines = gridLines();
    return inv;
}

// ---------------------------------------------------------------- commands

void allsales::cmdClick(int index)
{
    const auto command = [&] {
        switch (index) {
        case 0: // REFRESH
            // The invoice shown is put away: a number typed from now on
            // names the invoice stored under it.
            m_shown.reset();
            m_lost.forget();
            clearControls();
            resetForm();
            enableControls();
            m_combo5->hide();
            m_label9->hide();
            m_combo3->setFocus(Qt::OtherFocusReason);
            break;
        case 1: saveInvoice(); break;
        case 2: deleteInvoice(); break;
        case 3: unload(); break;
        case 4: updateInvoice(); break;
        default: break;
        }
    };
    ui::guarded(command, kAt, ui::Icon::Critical);
}

// A row above 0 points to a line; otherwise the message's own text decides which box gets the
// cursor. The texts compared here must match those of the refusals word for word, or the cursor
// falls back to the series box.
void allsales::showRefusal(const Refusal &r)
{
    ui::msg(r.text, r.title, r.icon);
    if (r.row > 0) {
        if (r.col == ColCode) {
            m_combo1[1]->setFocus(Qt::OtherFocusReason);
            return;
        }
        ui::editCellAgain(m_editor, r.row, r.col);
        return;
    }
    QWidget *target = m_combo3;
    if (r.text == QLatin1String("Sale Type cannot be empty"))
        target = m_combo2;
    else if (r.text == QLatin1String("Customer not found. Please Verify"))
        target = m_combo1[1];
    else if (r.text == QLatin1String("Please Enter the Reason for the Discount")) {
        // The reason can always be typed: the box opens where a load locked it.
        m_remarks->setEnabled(true);
        target = m_remarks;
    } else if (r.text == QLatin1String(kDiscountAboveTotal))
        target = m_text1[1];
    else if (r.text == QLatin1String("Invalid date"))
        target = m_medt;
    // A disabled box cannot take the focus. A loaded invoice has its series box locked too, so the
    // discount box is the last resort.
    if (!target->isEnabled())
        target = m_combo3->isEnabled() ? static_cast<QWidget *>(m_combo3) : m_text1[1];
    // One box: the cursor goes to what is to be put right, the box it
    // leaves (the reason for the discount) is not checked on the way.
    focusToPutRight(target);
}

void allsales::saveInvoice()
{
    // The last write's outcome the server did not tell: asked first, and
    // the invoice not stored a second time.
    if (m_lost.askedFirst())
        return;
    // The number box is tested too: after a REFRESH it is empty until the series box has been
    // left.
    if (m_combo1[1]->currentText().isEmpty() || m_combo1[2]->currentText().isEmpty()
        || m_combo1[0]->currentText().isEmpty() || m_combo3->currentText().isEmpty()) {
        ui::msg(QStringLiteral("Please fill in all the details"), kKa, ui::Icon::Critical);
        m_combo3->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A fault with row 0 belongs to no cell, so it is shown here and the cursor goes to the number
    // box; one with a row goes through showRefusal to its place.
    if (auto r = validateLines(gridLines())) {
        if (r->row == 0) {
            ui::msg(r->text, r->title, r->icon);
            m_combo1[0]->setFocus(Qt::OtherFocusReason);
        } else {
            showRefusal(*r);
        }
        return;
    }
    if (!isNewInvoice()) {
        // A saved invoice is changed through UPDATE, never saved a second time.
        ui::msg(hasSalesReturn(m_combo1[0]->currentText())
                    ? QStringLiteral("Sales Return Exits, cannot modify the Sale Details")
                    : QStringLiteral("The Sale Invoice is already saved. Use UPDATE to change it"),
                QStringLiteral("Invalid Operation"), ui::Icon::Critical);
        m_combo3->setFocus(Qt::OtherFocusReason);
        return;
    }
    Invoice inv = invoiceFromWindow();
    goOnAfterSave(saveNew(inv), inv);
}

// Entered straight after a save, and again through the kept handler when a write of unknown
// outcome turns out to have been stored. The handler holds copies of the result and the invoice,
// since the caller's are gone by then, and marks the result Saved so that the same messages
// follow.
void allsales::goOnAfterSave(const SaveResult &res, Invoice &inv)
{
    m_lost.keep(res, doccore::Write::Save, QStringLiteral("Sale Invoice No. ") + res.seriesno, [this, res, inv] {
        SaveResult stored = res;
        stored.status = SaveResult::Saved;
        Invoice typed = inv;
        goOnAfterSave(stored, typed);
    });
    switch (res.status) {
    case SaveResult::Busy: ui::msg(QStringLiteral("Busy! Try again")); return;
    case SaveResult::ChangedElsewhere: changedElsewhere(); return; // an update's only
    case SaveResult::Refused: showRefusal(res.refusal); return;
    case SaveResult::Failed: ui::msg(res.error, kAt, ui::Icon::Critical); return;
    case SaveResult::Saved: break;
    }
    // The invoice is stored: its messages follow in the order of its writes.
    ui::msg(QStringLiteral("The Sale Invoice No. is ") + res.seriesno, kKh, ui::Icon::Information);
    for (const StockCut &c : res.cuts) {
        ui::msg(QStringLiteral("Since the ") + c.medname + QStringLiteral(" is less than the requested number, you can have only ")
                + util::plainNumber(c.stock));
        session::GridEditPause pause;
        // The cut line is shown as the invoice holds it and not as it was typed. c.row is a grid
        // row, so row 3 is inv.lines[2].
        m_grid->setTextMatrix(c.row, ColQty, inv.lines[c.row - 1].text(ColQty));
        m_grid->setTextMatrix(c.row, ColAmount, inv.lines[c.row - 1].text(ColAmount));
    }
    session::gridEditFlag() = QStringLiteral("YES");
    const bool print = ui::msg(kPrintQuestion, kAt, ui::Icon::Information, ui::Buttons::YesNo) == ui::Answer::Yes;
    // Must come before OfferMoneyReceipt, which takes an enabled SAVE as the sign of a slip not
    // yet stored and then opens no receipt.
    m_cmd[1]->setEnabled(false);
    if (print)
        PrintInvoice(res.seriesno);
    // The window may be destroyed while the questions and the receipt are open. The QPointer turns
    // null then, and no member may be touched any more.
    QPointer<allsales> self(this);
    OfferMoneyReceipt(res.seriesno);
    if (!self)
        return;
    m_combo3->setFocus(Qt::OtherFocusReason);
    cmdClick(0);
    fillCombos();
}

void allsales::updateInvoice()
{
    if (m_lost.askedFirst())
        return;
    // The key comes from the look-up box, the same box the invoice was loaded from, so that it can
    // match the number kept in m_shown.
    const QString key = m_combo5->currentText().trimmed().toUpper();
    // Money received or goods returned: refused first; the window keeps the
    // invoice and the cursor stays where it was.
    if (const auto r = modifyRefusal(key)) {
        ui::msg(r->text, r->title, r->icon);
        return;
    }
    // The lines are checked before anything stored is touched.
    const QString check = ValidateGrid();
    if (check == QLatin1String("False")) {
        m_text1[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (check != QLatin1String("True")) {
        // "3 8" is taken apart into row 3 and column 8, and that cell is opened again;
        // ValidateGrid has already shown the message.
        const int row = check.section(QLatin1Char(' '), 0, 0).toInt();
        const int col = check.section(QLatin1Char(' '), 1, 1).toInt();
        ui::editCellAgain(m_editor, row, col == ColCode ? ColCode : col);
        return;
    }
    Invoice inv = invoiceFromWindow();
    inv.header.seriesno = key;
    // Only the invoice this window shows is replaced (checked again as it is
    // written): not one another workstation changed since.
    const SaveResult res = sales::update(inv, shownFingerprint(key));
    // If the outcome is unknown, the kept handler later finishes with updatedInvoice, just as the
    // end of this method does for a plain success.
    m_lost.keep(res, doccore::Write::Update, QStringLiteral("Sale Invoice No. ") + key,
                [this, res, inv] { updatedInvoice(res, inv); });
    switch (res.status) {
    case SaveResult::Busy: ui::msg(QStringLiteral("Busy! Try again")); return;
    case SaveResult::ChangedElsewhere: changedElsewhere(); return;
    case SaveResult::Refused:
        if (res.refusal.row > 0 && res.refusal.col == ColQty) {
            ui::msg(res.refusal.text, res.refusal.title, res.refusal.icon);
            ui::editCellAgain(m_editor, res.refusal.row, ColQty);
        } else if (res.refusal.text == QLatin1String("CANNOT MODIFY THIS INVOICE")) {
            // Money received or goods returned: the window keeps the invoice
            // and the cursor stays where it was.
            ui::msg(res.refusal.text, res.refusal.title, res.refusal.icon);
        } else {
            showRefusal(res.refusal);
        }
        return;
    case SaveResult::Failed: ui::msg(res.error, kAt, ui::Icon::Critical); return;
    case SaveResult::Saved: break;
    }
    updatedInvoice(res, inv);
}

void allsales::updatedInvoice(const SaveResult &res, const Invoice &inv)
{
    // The new fingerprint replaces the loaded one. Without it a second UPDATE from this window
    // would be compared with the state before the first and be taken for a change made elsewhere.
    m_shown = Shown{res.seriesno, res.fingerprint};
    ui::msg(QStringLiteral("RECORD HAS BEEN UPDATED"), kKa, ui::Icon::Information);
    m_text1[0]->setText(util::amount(inv.header.totamt));
    m_grdamt->setText(util::amount(inv.header.totamt - inv.header.discount));
    if (ui::msg(kPrintQuestion, kAt, ui::Icon::Information, ui::Buttons::YesNo) != ui::Answer::Yes) {
        unload();
        return;
    }
    // Printing and the receipt can outlast the window, so the pointer is tested before the
    // controls below are used.
    QPointer<allsales> self(this);
    PrintInvoice(m_combo1[0]->currentText().trimmed());
    OfferMoneyReceipt(m_combo5->currentText());
    if (!self)
        return;
    m_cmd[4]->setEnabled(false);
    m_label9->hide();
    m_combo5->hide();
}

// Gives the kept fingerprint only for the number on display. For another number a default one is
// returned, as this window has not shown that invoice and has nothing to compare.
doccore::Fingerprint allsales::shownFingerprint(const QString &key) const
{
    return m_shown && m_shown->seriesno == key ? m_shown->fingerprint : doccore::Fingerprint();
}

void allsales::deleteInvoice()
{
    if (m_lost.askedFirst())
        return;
    const QString number = m_combo1[0]->currentText();
    if (ui::msg(QStringLiteral("Do you want to Delete the Sales Invoice ") + number + QStringLiteral(" "),
                QStringLiteral("Delete"), ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        m_combo1[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The invoice this window shows is deleted only as it was shown (checked
    // again as it is deleted): not one another workstation changed since. A
    // number typed in the box names the invoice stored under it.
    const QString key = number.trimmed().toUpper();
    const RemoveResult res = sales::remove(number, shownFingerprint(key), session::userName());
    m_lost.keep(res, doccore::Write::Delete, QStringLiteral("Sale Invoice No. ") + key, [this, key] { deletedInvoice(key); });
    switch (res.status) {
    case RemoveResult::Busy: ui::msg(QStringLiteral("Busy! Try again")); break;
    case RemoveResult::ChangedElsewhere: changedElsewhere(); return;
    case RemoveResult::Refused: ui::msg(res.refusal.text, res.refusal.title, res.refusal.icon); break;
    case RemoveResult::Failed: ui::msg(res.error, kAt, ui::Icon::Critical); break;
    case RemoveResult::Removed: deletedInvoice(key); return;
    }
    // Reached after Busy, a refusal or a failure, with the invoice still on display. The series
    // box is locked when the invoice was loaded, and the cursor then stays where it is.
    if (m_combo3->isEnabled())
        m_combo3->setFocus(Qt::OtherFocusReason);
}

void allsales::deletedInvoice(const QString &key)
{
    // The window goes on showing the invoice it has deleted: none is
    // stored under its number now, as far as it knows.
    m_shown = Shown{key, doccore::deletedHere()};
    if (m_combo3->isEnabled())
        m_combo3->setFocus(Qt::OtherFocusReason);
}

void allsales::changedElsewhere()
{
    // Nothing was written and no try again can succeed: the invoice is shown
    // again, from SHOW, as it is stored now. The window keeps what it shows.
    ui::msg(doccore::changedElsewhereText());
    m_show->setFocus(Qt::OtherFocusReason);
}

void allsales::printClick()
{
    const QString number = m_combo1[0]->currentText();
    PrintInvoice(number);
    if (!OfferMoneyReceipt(number))
        unload();
}

void allsales::PrintInvoice(const QString &number)
{
    // The same report object serves every print, so what the last one set is cleared before the
    // new file and formula. The formula limits the bill to the one invoice number.
    m_report.reset();
    m_report.setReportFileName(report::reportPath(QStringLiteral("salesbill.rpt")));
    m_report.setSelectionFormula(QStringLiteral("{salemain.seriesno} = ") + report::quoted(number));
    // The print program runs only on a freshly written print file.
    report::printThroughPrintFile(m_report);
}

// Answers false only when the user says No, and printClick then closes the window. True does not
// mean that a receipt was opened: the conditions below can leave without one.
bool allsales::OfferMoneyReceipt(const QString &number)
{
    if (ui::msg(QStringLiteral("Do you want to recepit ?"), kAt, ui::Icon::Information, ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return false;
    // An enabled SAVE stands for a slip not yet stored, and only a cash sale is paid on the spot;
    // in any other case there is nothing to receive now.
    if (m_cmd[1]->isEnabled() || m_combo2->currentText() != QLatin1String("Cash"))
        return true;
    // The money receipt opens for a user allowed to take receipts, once it exists.
    const QString name = QStringLiteral("Frmmoneyreceipt");
    if (!ui::forms().isRegistered(name) || !masters::userHasRight(QStringLiteral("ReceiptsCustomer")))
        return true;
    // Guarded on its own, so that trouble in opening the receipt is reported here and the caller's
    // remaining steps, such as the refresh after a save, still follow.
    ui::guarded(
        [&] {
            ui::Form *f = ui::forms().form(name);
            if (!f)
                return;
            // The money receipt takes the invoice through its own call, which
            // also puts the cursor in its invoice box.
            if (!QMetaObject::invokeMethod(f, "setInvoice", Q_ARG(QString, number)))
                if (auto *invoiceBox = f->findChild<QComboBox *>(QStringLiteral("Combo1_2"))) {
                    // invokeMethod answers false when the form has no such method to call. The
                    // number is then typed into the form's box, found by its object name.
                    invoiceBox->clear();
                    invoiceBox->setEditText(number);
                }
            ui::forms().show(f, ui::ShowMode::Modal);
        },
        kAt, ui::Icon::Critical);
    return true;
}

} // namespace sales
