#include "purchase/purchbill.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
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

namespace purchase {

namespace {
const QString kKh = QStringLiteral("KELTO-TARVELHA");
const QString kKa = QStringLiteral("KELTO-TARVELA");
const QString kAt = QStringLiteral("Assitance-Tarvela");

struct GridColumn {
    const char *caption;
    int width;
};
const GridColumn kColumns[ColCount] = {
    {"Sl.No.", 450},       {"Medicine Code", 1700}, {"Medicine Name", 4600},
    {"MRP (Rs.)", 1000},   {"Qty.", 900},           {"Free", 900},
    {"CST (%)", 900},      {"JST (%)", 900},        {"Vat(%)", 1000},
    {"Amount Incl. Tax (Rs.)", 1400}, {"S.MRP (Rs.)", 1200}, {"Excise", 800},
    {"Discount %", 1000},  {"Vat.Amt", 1400},       {"Free Vat.Amt", 1000},
    {"Batch", 900},        {"Expiry Date", 900}};

QString fmt(const QString &text, const QString &pattern) { return util::format(util::val(text), pattern); }

// A key that would change the editor's text: a character, Backspace or Delete.
bool isTypingKey(int key)
{
    return (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) || key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

bool isVatAmountColumn(int c) { return c == ColVatAmt || c == ColFreeVatAmt; }

// An expiry typed as a month and year ("5/2008", "05/2008") or a full date
// ("31/05/2008"): its first day, or an invalid date.
QDate readExpiry(const QString &typed)
{
    const QString t = typed.trimmed();
    if (auto etd = util::etdFromExpiry(t))
        return util::fromMtd(*etd);
    static const QRegularExpression full(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = full.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (d.isValid())
            return QDate(d.year(), d.month(), 1);
    }
    return QDate();
}

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 120)
{
    return ui::placedLabel(parent, text, QRect(x, y, w, 22));
}
} // namespace

using Kind = Variant::Kind;

purchbill::purchbill(const Variant &variant) : ui::Form(variant.form), m_variant(variant)
{
    switch (m_variant.kind) {
    case Kind::Excise: setWindowTitle(QStringLiteral("Purchase Bill Information")); break;
    case Kind::WholesaleRate: setWindowTitle(QStringLiteral("Purchase bill")); break;
    case Kind::WithoutExcise: setWindowTitle(QStringLiteral("Purchbill")); break;
    }
    buildControls();
    setupEditor();
    m_cr1.setPrintFileName(printing::printFilePath());
}

purchbill::~purchbill() = default;

QLineEdit *purchbill::GTxt() const { return m_editor->editor(); }

QTreeView *purchbill::LvwDB() const { return m_pick->view(); }

void purchbill::buildControls()
{
    // As wide as the screen allows, up to most of the line's seventeen
    // columns at once (the window stands 200 twips from the screen's left
    // edge); never narrower than its header and footer.
    int windowWidth = 1260;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        windowWidth = std::clamp(screen->availableGeometry().width() - ui::twips(200) - 8, 1000, 1260);
    setFixedSize(windowWidth, 660);
    label(this, QStringLiteral("Purchase Bill No."), 12, 12);
    m_text3 = new QLineEdit(this);
    m_text3->setObjectName(QStringLiteral("Text3"));
    ui::takeFiguresOnly(m_text3, 0); // the bill's number, a whole number
    m_text3->setGeometry(130, 12, 80, 24);
    label(this, QStringLiteral("Date "), 228, 12, 40);
    m_medt = new QLineEdit(this);
    m_medt->setObjectName(QStringLiteral("medt"));
    m_medt->setInputMask(QStringLiteral("99/99/9999; "));
    m_medt->setGeometry(268, 12, 100, 24);
    label(this, QStringLiteral("Supplier Name"), 386, 12, 100);
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1_1"));
    m_combo1->setEditable(true);
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    m_combo1->setGeometry(486, 12, 230, 24);
    label(this, QStringLiteral("Reference Number"), 730, 12, 125);
    m_text2 = new QLineEdit(this);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setGeometry(858, 12, 132, 24);

    m_frame = new QGroupBox(this);
    switch (m_variant.kind) {
    case Kind::Excise: m_frame->setTitle(QStringLiteral("Purchase bill with exices duty")); break;
    case Kind::WholesaleRate: m_frame->setTitle(QStringLiteral("Purchage bill discount cal on w/o rate")); break;
    case Kind::WithoutExcise: m_frame->setTitle(QStringLiteral("Purchase bill without exices duty")); break;
    }
    m_frame->setObjectName(m_variant.kind == Kind::WholesaleRate ? QStringLiteral("Frame2") : QStringLiteral("Frame1"));
    m_frame->setGeometry(8, 44, windowWidth - 16, 400);
    m_grid = new ui::FlexGrid(m_frame);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(8, 20, windowWidth - 32, 372);

    // Footer: the boxes of the bill's kind, four to a row, each with its label.
    const int y1 = 452, y2 = 484, y3 = 516;
    auto box = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_text1[0] = box(QStringLiteral("Text1_0"));
    m_text1[0]->setReadOnly(true);
    m_text1[1] = box(QStringLiteral("Text1_1"));
    m_text1[2] = box(QStringLiteral("Text1_2"));
    m_text1[3] = box(QStringLiteral("Text1_3"));
    m_text1[3]->setReadOnly(true);
    m_text4 = box(QStringLiteral("Text4"));
    m_text5 = box(QStringLiteral("Text5"));
    m_text6 = box(QStringLiteral("Text6"));
    m_text7 = box(QStringLiteral("Text7"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbPurchaseType"));
    m_type->addItems({QStringLiteral("Cash"), QStringLiteral("Credit")});
    struct Place {
        QWidget *w;
        const char *caption;
    };
    QList<Place> places;
    switch (m_variant.kind) {
    case Kind::Excise:
        places = {{m_text1[0], "Total Amount"}, {m_text4, "Vat Amount"}, {m_text5, "Exices Duty"}, {m_text1[2], "Tax(%)"},
                  {m_text7, "Add:Other Amt"}, {m_text1[3], "Amount"}, {m_text6, "Less:Other Amt"}, {m_text1[1], "Discount"},
                  {m_type, "Purchase Type"}};
        break;
    case Kind::WholesaleRate:
        // This bill has neither an excise box nor a second added amount.
        places = {{m_text1[0], "Total Amount"}, {m_text4, "Vat Amount"}, {m_text1[2], "Add:Other Amt"},
                  {m_text1[3], "Amount"}, {m_text6, "Less:Other Amt"}, {m_text1[1], "Discount"},
                  {m_type, "Purchase Type"}};
        m_text5->hide();
        m_text7->hide();
        break;
    case Kind::WithoutExcise:
        places = {{m_text1[0], "Total Amount"}, {m_text4, "Vat Amount"}, {m_text5, "Exices Duty"}, {m_text1[2], "Tax"},
                  {m_text7, "Add:Other Amt"}, {m_text1[3], "Amount"}, {m_text6, "Less:Other Amt"}, {m_text1[1], "Discount"},
                  {m_type, "Purchase Type"}};
        break;
    }
    m_grdamt = new QLabel(this);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    QFont big = m_grdamt->font();
    big.setBold(true);
    if (m_variant.kind == Kind::Excise) {
        for (int i = 0; i < places.size(); ++i) {
            const int x = 12 + (i % 4) * 240;
            const int y = i < 4 ? y1 : i < 8 ? y2 : y3;
            label(this, QString::fromLatin1(places[i].caption), x, y, 105);
            places[i].w->setGeometry(x + 108, y, 110, 24);
        }
        m_grdamt->setGeometry(810, y3, 130, 28);
        big.setPointSize(big.pointSize() + 3);
        m_grdamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        // Two columns of boxes on the right; the net total large in a frame
        // of its own on the left.
        QList<Place> leftColumn, rightColumn;
        for (const Place &p : places) {
            const bool isLeft = p.w == m_text1[0] || p.w == m_text5 || p.w == m_text6
                                || (m_variant.kind == Kind::WholesaleRate ? p.w == m_text1[2] : p.w == m_text7);
            (isLeft ? leftColumn : rightColumn).append(p);
        }
        for (int col = 0; col < 2; ++col) {
            const QList<Place> &column = col == 0 ? leftColumn : rightColumn;
            const int x = 360 + col * 250;
            for (int i = 0; i < column.size(); ++i) {
                label(this, QString::fromLatin1(column[i].caption), x, y1 + i * 29, 105);
                column[i].w->setGeometry(x + 108, y1 + i * 29, 120, 24);
            }
        }
        m_grdamt->setGeometry(8, y1, 330, 136);
        m_grdamt->setFrameShape(QFrame::Box);
        big.setPointSize(28);
        m_grdamt->setAlignment(Qt::AlignCenter);
    }
    m_grdamt->setFont(big);
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_text1[2], m_text1[3], m_text4, m_text5, m_text6, m_text7})
        e->setAlignment(Qt::AlignRight);
    // The footer's typed amounts (and the tax percentage) take figures only.
    for (QLineEdit *e : {m_text1[1], m_text1[2], m_text4, m_text5, m_text6, m_text7})
        ui::takeFiguresOnly(e, ui::kAmountDecimals);

    static const char *captions[6] = {"&REFRESH", "&SAVE", "&DELETE", "&EXIT", "S&HOW", "&UPDATE"};
    static const int exciseOrder[6] = {1, 0, 4, 5, 2, 3}; // SAVE, REFRESH, SHOW, UPDATE, DELETE, EXIT
    static const int otherOrder[6] = {0, 1, 4, 5, 2, 3};  // REFRESH, SAVE, SHOW, UPDATE, DELETE, EXIT
    const int *order = m_variant.kind == Kind::Excise ? exciseOrder : otherOrder;
    ui::commandArray(this, m_cmd, 6, captions, order, [](int k) { return QRect(12 + k * 120, 600, 110, 34); },
                     [this](int i) { cmdClick(i); });
    m_print = ui::commandButton(this, QStringLiteral("cmdprint"), QStringLiteral("&PRINT"), QRect(12 + 6 * 120, 600, 110, 34));
    connect(m_print, &QPushButton::clicked, this, [this] { ui::guarded([this] { printClick(); }, kAt, ui::Icon::Critical); });

    setEnterAsTabAll(true);
    // The grid is no stop of its own between the header and the footer: the
    // line entry stands in the cell editor, which a click on a cell brings up.
    m_grid->setFocusPolicy(Qt::ClickFocus);

    onGotFocus(m_text3, [this] { text3GotFocus(); });
    onLostFocus(m_text3, [this] { text3LostFocus(); });
    onGotFocus(m_medt, [this] { m_medt->setSelection(0, m_medt->displayText().size() + 1); });
    onLostFocus(m_medt, [this] { medtLostFocus(); });
    onLostFocus(m_text2, [this] { text2LostFocus(); });
    onLostFocus(m_text4, [this] { text4LostFocus(); });
    onLostFocus(m_text6, [this] { text6LostFocus(); });
    onLostFocus(m_text7, [this] { text7LostFocus(); });
    onLostFocus(m_text1[1], [this] { text1LostFocus(1); });
    onLostFocus(m_text1[2], [this] { text1LostFocus(2); });

    // Enter while the grid itself has the focus moves on as Tab does.
    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_grid->swallowKey();
            tabForward();
        }
    });
}

void purchbill::setupEditor()
{
    ui::GridCellEditor::Options o;
    o.firstEditableCol = ColName;
    o.lastCol = ColExpiry;
    // The VAT amounts are worked out, never typed (arrival, F11 and F12).
    o.readOnlyCols = {ColAmount, ColVatAmt, ColFreeVatAmt};
    // The figures of a line take no more decimals than Enter writes them with.
    o.figureCols = {{ColRate, 4}, {ColQty, 1},   {ColFree, 1},    {ColCst, 1},     {ColJst, 2},
                    {ColVat, 1},  {ColMrp, 2},   {ColExcise, 2},  {ColDiscount, 2}};
    // The wholesale-rate bill takes its VAT percentage with a second decimal,
    // which Enter and Left round away ("12.36" is written 12.4).
    if (m_variant.kind == Kind::WholesaleRate)
        o.figureCols[ColVat] = 2;
    o.numberColumn0 = true;
    o.allowAddLines = true;
    o.allowDeleteLines = true;
    o.upDownMoves = true;
    m_editor = new ui::GridCellEditor(m_grid, m_frame, o);
    m_editor->setCellEntryHook([this](int r, int c) { return cellEntry(r, c); });
    m_editor->setAfterPlaceHook([this](int r, int c) { afterPlace(r, c); });
    // The keys of the cell editor look medicines up: a database error there is
    // shown as the window shows errors, and the key counts as handled.
    m_editor->setKeyHook([this](int key, Qt::KeyboardModifiers) {
        return ui::guardedBool([&] { return gtxtKeyDown(key); }, true, kAt, ui::Icon::Critical);
    });
    m_editor->setAfterKeyHook([this](int key) { gtxtAfterKey(key); });
    m_editor->setLineCheck([this](int r) { return lineCheck(r); });
    m_editor->setLineCompleted([this](int) { recomputeFooter(); });
    m_editor->setBeforeLineAdded([] {
        ui::msg(QStringLiteral("PRESS F1 TO GET THE LIST OF MEDICINES"), kKa, ui::Icon::None, ui::Buttons::Ok);
    });
    m_editor->setEntryEnded([this] {
        if (m_variant.kind == Kind::WholesaleRate) {
            m_text1[0]->setEnabled(true);
            m_text1[2]->setEnabled(true);
            m_text1[0]->setFocus(Qt::OtherFocusReason);
            return;
        }
        m_text1[0]->setFocus(Qt::OtherFocusReason);
        m_text5->setFocus(Qt::OtherFocusReason);
    });
    m_editor->setLineDeleted([this](int left) {
        // The totals follow the lines that are left.
        recomputeFooter();
        if (left == 0 && m_text3->isEnabled())
            m_text3->setFocus(Qt::OtherFocusReason);
    });

    ui::MedicinePickList::Options po;
    // The bill without excise lists the medicines in the order of their codes.
    if (m_variant.kind == Kind::WithoutExcise)
        po.orderBy = QStringLiteral("medcode");
    m_pick = new ui::MedicinePickList(m_frame, po);
    m_pick->view()->setGeometry(300, 60, 420, 260);
    m_pick->setOnGotFocus([this] {
        const int r = m_grid->row();
        if (r >= 1)
            for (int c = ColName; c <= ColExpiry; ++c)
                m_grid->setTextMatrix(r, c, QString());
    });
    m_pick->setOnChosen([this](const QStringList &entry) {
        if (!entry.isEmpty())
            GTxt()->setText(entry.first());
        GTxt()->setFocus(Qt::OtherFocusReason);
    });
    m_pick->setOnEscape([this] { GTxt()->setFocus(Qt::OtherFocusReason); });

    // The cell editor and the pick list belong to the grid: Tab from the
    // editor goes on to the footer, and neither is a stop of its own on the
    // way through the window (the line entry gives them the focus).
    GTxt()->setFocusPolicy(Qt::ClickFocus);
    LvwDB()->setFocusPolicy(Qt::ClickFocus);
    if (m_variant.kind == Kind::Excise) {
        setTabOrderList({m_text3, m_medt, m_combo1, m_text2, m_grid, GTxt(), LvwDB(), m_text1[0], m_text4, m_text5,
                         m_text1[2], m_text7, m_text1[3], m_text6, m_text1[1], m_type, m_cmd[1], m_cmd[0], m_cmd[4],
                         m_cmd[5], m_cmd[2], m_cmd[3], m_print});
        return;
    }
    // The other two bills: the header, the line entry, the buttons, the bill
    // number, the footer, SAVE and last the grid.
    QList<QWidget *> order{m_medt, m_combo1, m_text2, GTxt(), m_print, m_cmd[5], m_cmd[4], m_cmd[0], m_cmd[2], m_cmd[3],
                           m_text3, m_text1[0], m_text4};
    if (m_variant.kind == Kind::WholesaleRate)
        order << m_text1[2] << m_text1[3] << m_text6 << m_text1[1];
    else
        order << m_text5 << m_text1[2] << m_text7 << m_text1[3] << m_text6 << m_text1[1];
    order << m_type << m_cmd[1] << LvwDB() << m_grid;
    setTabOrderList(order);
    m_grid->setFocusPolicy(Qt::StrongFocus);
}

void purchbill::formLoad()
{
    move(ui::twips(200), ui::twips(200));
    m_pick->hide();
    m_grid->setCols(ColCount);
    m_grid->setFixedCols(1);
    m_grid->setFixedRows(1);
    m_grid->setRows(2);
    for (int c = 0; c < ColCount; ++c) {
        m_grid->setColWidthTwips(c, kColumns[c].width);
        const bool wholesale = c == ColExcise && m_variant.kind == Kind::WholesaleRate;
        ui::headingCaption(m_grid, 0, c, wholesale ? QStringLiteral("W/S Rate") : QString::fromLatin1(kColumns[c].caption),
                           c == 0 ? Qt::Alignment(Qt::AlignTop | Qt::AlignLeft) : Qt::Alignment(Qt::AlignCenter));
    }
    // The heading row is 200 twips taller than the cell editor. Every
    // caption shows whole: wrapped at its blanks, its longest word within
    // the column (which widens when the word does not fit) and the row
    // taller when the wrapped caption needs it.
    m_grid->fitFixedRow(0, GTxt()->height() + ui::twips(200));
    m_type->setCurrentIndex(0);
    GTxt()->clear();
    GTxt()->hide();
    session::gridEditFlag() = QStringLiteral("YES");
    m_medt->setText(util::dmy(QDate::currentDate()));
    m_text3->setEnabled(false);
    ui::guarded(
        [this] {
            fillSuppliers();
            writeNextNumber();
        },
        kAt, ui::Icon::Critical);
}

void purchbill::fillSuppliers()
{
    m_combo1->clear();
    m_combo1->addItems(masters::SupplierTable::names());
    if (m_combo1->count() > 0)
        m_combo1->setCurrentIndex(0);
}

void purchbill::writeNextNumber() { m_text3->setText(QString::number(nextBillNumber())); }

void purchbill::clearForm()
{
    m_loaded.reset();
    m_lost.forget();
    m_cmd[1]->setEnabled(true);
    m_cmd[2]->setEnabled(true);
    m_entryMode = true;
    GTxt()->clear();
    m_combo1->setEnabled(true);
    GTxt()->hide();
    m_pick->hide();
    m_grdamt->clear();
    for (QLineEdit *e : {m_text1[0], m_text1[1], m_text1[2], m_text1[3], m_text4, m_text5, m_text6, m_text7})
        e->clear();
    {
        session::GridEditPause pause;
        m_grid->setRows(2);
        for (int c = 0; c < ColCount; ++c)
            m_grid->setTextMatrix(1, c, QString());
    }
    m_medt->setText(util::dmy(QDate::currentDate()));
    m_type->setCurrentIndex(0);
}

// ---------------------------------------------------------------- line entry

bool purchbill::cellEntry(int r, int c)
{
    if (c != ColCode)
        return false;
    if (m_entryMode && !m_grid->textMatrix(r, ColCode).isEmpty())
        m_editor->moveTo(r, ColName);
    return true;
}

void purchbill::afterPlace(int r, int c)
{
    if (c == ColAmount && r >= 1)
        computeAmount();
}

void purchbill::computeAmount()
{
    const int r = m_grid->row();
    const double amount = lineAmount(util::val(m_grid->textMatrix(r, ColRate)), util::val(m_grid->textMatrix(r, ColQty)),
                                     util::val(m_grid->textMatrix(r, ColCst)), util::val(m_grid->textMatrix(r, ColJst)),
                                     m_variant);
    m_editor->writeComputed(r, ColAmount, util::amount(amount));
}

void purchbill::commit(const QString &pattern) { m_editor->writeCell(fmt(GTxt()->text(), pattern)); }

bool purchbill::gtxtKeyDown(int key)
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    // With the only line deleted the editor stands on no line: its keys
    // write nothing, so the grid's heading row is never written over.
    if (r < m_grid->fixedRows())
        return true;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        switch (c) {
        case ColName: nameLookup(); return true;
        case ColRate: commit(QStringLiteral("#0.0000")); break;
        case ColQty:
        case ColFree:
        case ColCst:
        case ColVat: commit(QStringLiteral("#0.0")); break;
        case ColJst: commit(QStringLiteral("#0.00")); break;
        case ColAmount: break;
        case ColMrp:
        case ColExcise:
        case ColDiscount:
        case ColVatAmt:
        case ColFreeVatAmt: commit(QStringLiteral("#0.00")); break;
        case ColBatch: batchEnter(); return true;
        case ColExpiry: expiryEnter(); return true;
        default: return true; // columns 0 and 1
        }
        m_editor->moveTo(r, c + 1);
        return true;
    case Qt::Key_F1:
        if (c == ColName) {
            f1List();
            return true;
        }
        return false;
    case Qt::Key_Down:
        session::gridEditFlag() = QStringLiteral("YES");
        if (r < m_grid->rows() - 1) {
            m_editor->moveTo(r + 1, c);
            m_editor->selectAllLater();
        }
        return true;
    case Qt::Key_Up:
        session::gridEditFlag() = QStringLiteral("YES");
        if (r > 1) {
            m_editor->moveTo(r - 1, c);
            m_editor->selectAllLater();
        }
        return true;
    case Qt::Key_Escape:
        m_editor->askDeleteLine();
        return true;
    case Qt::Key_Right:
        if (c >= ColExpiry)
            return true;
        switch (c) {
        case ColName:
            if (GTxt()->text().trimmed().isEmpty()) {
                ui::msg(QStringLiteral("Medicine Name Can not Be Empty"), QStringLiteral("ERROR"), ui::Icon::Critical);
                GTxt()->setFocus(Qt::OtherFocusReason);
                return true;
            }
            break;
        case ColRate: commit(QStringLiteral("#0.0000")); break;
        case ColQty:
        case ColFree:
        case ColCst:
        case ColJst: commit(QStringLiteral("#0.0")); break;
        case ColAmount:
        case ColExcise:
        case ColDiscount:
        case ColVatAmt:
        case ColFreeVatAmt: commit(QStringLiteral("#0.00")); break;
        case ColBatch:
            if (GTxt()->text().trimmed().isEmpty()) {
                ui::msg(QStringLiteral("Batch Can not Be Empty"), QStringLiteral("ERROR"), ui::Icon::Critical);
                GTxt()->setFocus(Qt::OtherFocusReason);
                return true;
            }
            break;
        default: break; // 8 and 10 write nothing
        }
        m_editor->moveTo(r, c + 1);
        m_editor->selectAllLater();
        return true;
    case Qt::Key_Left:
        if (c <= ColCode)
            return true;
        switch (c) {
        case ColFree:
        case ColExcise:
        case ColDiscount:
        case ColVatAmt:
        case ColFreeVatAmt: commit(QStringLiteral("#0.00")); break;
        case ColCst:
        case ColJst: commit(QStringLiteral("#0")); break;
        case ColVat:
        case ColAmount: commit(QStringLiteral("#0.0")); return true;
        default: break;
        }
        m_editor->moveTo(r, c - 1);
        m_editor->selectAllLater();
        return true;
    default:
        // Nothing typed reaches a VAT amount: the amount stays as worked out.
        return isVatAmountColumn(c) && isTypingKey(key);
    }
}

void purchbill::gtxtAfterKey(int key)
{
    if (isTypingKey(key))
        return; // ignored in the VAT amounts, and no VAT amount anywhere else
    for (int target : {int(ColVatAmt), int(ColFreeVatAmt)}) {
        const int r = m_grid->row();
        if (m_grid->col() != target || r < 1)
            continue;
        const bool onRate = (target == ColVatAmt) ? key == Qt::Key_F11 : key == Qt::Key_F12;
        const bool freeQty = target == ColFreeVatAmt;
        const BillLine line = lineAt(r);
        const double v = onRate ? vatOnRate(line, freeQty, m_variant) : vatOnRetail(line, freeQty);
        m_editor->writeComputed(r, target, util::amount(v));
    }
}

void purchbill::nameLookup()
{
    const int r = m_grid->row();
    const QString typed = GTxt()->text();
    m_editor->writeCell(typed);
    if (typed.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Medicine code cannot be empty"), kKh, ui::Icon::Information);
        if (m_variant.kind != Kind::Excise)
            moveOnFromName(r);
        return;
    }
    // A database that cannot be asked is not a medicine that is missing: the
    // error goes to the key's handler, which shows it, and the cell stays as typed.
    if (!masters::ProductTable::codeOfName(typed).isEmpty()) {
        moveOnFromName(r);
        return;
    }
    m_pick->hide();
    askNewMedicine(r);
}

void purchbill::moveOnFromName(int r)
{
    m_editor->moveTo(r, ColCode);
    m_editor->writeCell(GTxt()->text());
    m_editor->moveTo(r, ColName);
    m_editor->moveTo(r, ColRate);
}

void purchbill::askNewMedicine(int r)
{
    const bool yes = ui::msg(QStringLiteral("New Medicine? Want to add a new medicine "), kKh, ui::Icon::None,
                             ui::Buttons::YesNo)
                     == ui::Answer::Yes;
    // Without the Medicines right the medicine master stays shut: as the answer No.
    if (yes && masters::userHasRight(QStringLiteral("Medicines"))) {
        m_editor->moveTo(r, ColCode);
        GTxt()->clear();
        m_editor->moveTo(r, ColName);
        GTxt()->clear();
        m_editor->writeCell(QString());
        QPointer<purchbill> self(this);
        masters::openMedicineMasterModal(QString());
        if (!self)
            return;
        if (m_variant.kind != Kind::Excise)
            moveOnFromName(r);
        if (GTxt()->isVisible())
            GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    ui::msg(QStringLiteral("Invalid medicine code"), kKh, ui::Icon::Critical);
    m_editor->moveTo(r, ColCode);
    GTxt()->clear();
    m_editor->writeCell(QString());
    m_editor->moveTo(r, ColName);
    GTxt()->clear();
    m_editor->writeCell(QString());
    if (m_variant.kind != Kind::Excise)
        moveOnFromName(r);
    GTxt()->setFocus(Qt::OtherFocusReason);
}

void purchbill::batchEnter()
{
    const int r = m_grid->row();
    const QString typed = GTxt()->text();
    if (typed.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Batch can not Empty"), QStringLiteral("Empty Batch"), ui::Icon::Critical);
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The same medicine and batch twice would make the sale's pointer name two lines:
    // compared without regard to case, as the batches are stored in small letters.
    const QString code = m_grid->textMatrix(r, ColCode).trimmed();
    for (int i = 1; i < m_grid->rows(); ++i) {
        if (i == r)
            continue;
        if (m_grid->textMatrix(i, ColCode).trimmed().compare(code, Qt::CaseInsensitive) == 0
            && m_grid->textMatrix(i, ColBatch).trimmed().compare(typed.trimmed(), Qt::CaseInsensitive) == 0) {
            ui::msg(QStringLiteral("Duplicate Batch for ") + m_grid->textMatrix(r, ColName), kKh, ui::Icon::Critical);
            GTxt()->clear();
            GTxt()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_editor->writeCell(typed.toLower());
    m_editor->moveTo(r, ColExpiry);
}

void purchbill::expiryEnter()
{
    const QString typed = GTxt()->text();
    if (typed.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Expiry Date can not Empty"), QStringLiteral("Empty Expiry Date"), ui::Icon::Critical);
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QDate exp = readExpiry(typed);
    if (!exp.isValid()) {
        ui::msg(QStringLiteral("Invalid Date. Enter in MM/YYYY format"), QStringLiteral("Invalid Expiry Date"),
                ui::Icon::Critical);
        GTxt()->clear();
        GTxt()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (const auto billDate = util::parseDmy(m_medt->displayText())) {
        if (exp.toString(QStringLiteral("yyyyMM")) < billDate->toString(QStringLiteral("yyyyMM"))) {
            ui::msg(QStringLiteral("Invalid Expiry Date. Medcine is expired as on date"),
                    QStringLiteral("Invalid Expiry Date"), ui::Icon::Critical);
            GTxt()->clear();
            GTxt()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_editor->writeCell(exp.toString(QStringLiteral("MM/yyyy")));
    m_editor->finishLine();
}

void purchbill::f1List()
{
    const QString typed = GTxt()->text();
    // A list that cannot be read is shown as the error it is (by the key's handler).
    const int n = m_pick->fill(typed.trimmed().isEmpty() ? QString() : typed);
    if (n == 0 && !typed.trimmed().isEmpty()) {
        ui::msg(QStringLiteral("No medicine by that name"), kKh, ui::Icon::Critical);
        GTxt()->clear();
        // The other two bills go on as for a name the medicines do not hold.
        if (m_variant.kind != Kind::Excise)
            askNewMedicine(m_grid->row());
        return;
    }
    m_pick->showAndFocus();
}

bool purchbill::lineCheck(int r)
{
    const int missing = firstMissingColumn(lineAt(r));
    if (missing == 99)
        return true;
    const Refusal f = finishedLineFault(missing);
    if (!f.text.isEmpty())
        ui::msg(f.text, f.title, ui::Icon::Critical);
    session::gridEditFlag() = QStringLiteral("YES");
    m_editor->moveTo(r, f.col);
    return false;
}

void purchbill::recomputeFooter()
{
    const FooterTotals t = footerTotals(gridLines(), m_variant);
    m_text1[0]->setText(util::amount(t.total));
    if (m_variant.kind != Kind::WholesaleRate)
        m_text5->setText(util::amount(t.excise));
    m_text4->setText(util::amount(t.vat));
    m_text1[1]->setText(util::amount(t.discount));
}

BillLine purchbill::lineAt(int r) const
{
    BillLine l;
    for (int c = 0; c < ColCount; ++c)
        l.set(c, m_grid->textMatrix(r, c));
    return l;
}

QList<BillLine> purchbill::gridLines() const
{
    QList<BillLine> out;
    for (int r = 1; r < m_grid->rows(); ++r)
        out << lineAt(r);
    return out;
}

Bill purchbill::billFromWindow() const
{
    Bill b;
    b.header.billno = m_text3->text().trimmed().toLongLong();
    b.header.logger = session::userName();
    b.header.date = util::parseDmy(m_medt->displayText()).value_or(QDate());
    b.header.supname = m_combo1->currentText();
    b.header.purchaseType = m_type->currentText();
    b.header.refno = m_hasLoadedRefno && !m_text2->isEnabled() ? m_loadedRefno : m_text2->text();
    b.header.totamt = util::val(m_text1[0]->text());
    b.header.discount = util::val(m_text1[1]->text());
    b.header.tax = util::val(m_text1[2]->text());
    b.header.vatamount = util::val(m_text4->text());
    b.header.exeduty = util::val(m_text5->text());
    b.header.lotheramt = util::val(m_text6->text());
    b.header.aotheramt = util::val(m_text7->text());
    if (m_variant.kind == Kind::WholesaleRate) {
        // No tax and no excise on this bill; the added amount is Text1(2).
        b.header.tax = 0;
        b.header.exeduty = 0;
        b.header.aotheramt = util::val(m_text1[2]->text());
    }
    b.header.ntotamt = util::val(m_grdamt->text());
    b.lines = gridLines();
    return b;
}

// ---------------------------------------------------------------- header and footer

void purchbill::medtLostFocus()
{
    if (util::parseDmy(m_medt->displayText()))
        return;
    ui::msg(QStringLiteral("Invalid date"));
    m_medt->setText(QString());
    m_medt->setFocus(Qt::OtherFocusReason);
}

void purchbill::text2LostFocus()
{
    if (m_text2->text().isEmpty())
        m_text2->setText(QStringLiteral("0"));
    if (m_grid->rows() < 2)
        return;
    m_editor->open(1, ColName);
    if (GTxt()->isVisible())
        GTxt()->setFocus(Qt::OtherFocusReason);
}

void purchbill::text4LostFocus() { m_text4->setText(util::amount(util::val(m_text4->text()))); }

void purchbill::text6LostFocus()
{
    if (m_text6->text().isEmpty())
        m_text6->setText(QStringLiteral("0"));
}

void purchbill::text7LostFocus()
{
    if (m_text7->text().isEmpty())
        m_text7->setText(QStringLiteral("0"));
    m_text1[3]->setText(util::plainNumber(grossTotal(footerFromBoxes(), m_variant)));
}

void purchbill::text1LostFocus(int index)
{
    if (index == 2) {
        // The added amount of the wholesale-rate bill works the gross amount
        // out; the tax amount of the bill without excise is never left empty.
        if (m_variant.kind == Kind::WholesaleRate)
            m_text1[3]->setText(util::plainNumber(grossTotal(footerFromBoxes(), m_variant)));
        else if (m_variant.kind == Kind::WithoutExcise && m_text1[2]->text().isEmpty())
            m_text1[2]->setText(QStringLiteral("0"));
        return;
    }
    if (index != 1)
        return;
    if (m_text1[1]->text().isEmpty())
        m_text1[1]->setText(QStringLiteral("0"));
    m_text1[1]->setText(util::plainNumber(util::val(m_text1[1]->text())));
    const Footer f = footerFromBoxes();
    m_grdamt->setText(util::amount(netTotal(f, m_variant)));
}

Footer purchbill::footerFromBoxes() const
{
    Footer f;
    f.total = util::val(m_text1[0]->text());
    f.discount = util::val(m_text1[1]->text());
    f.vat = util::val(m_text4->text());
    f.lessOther = util::val(m_text6->text());
    switch (m_variant.kind) {
    case Kind::Excise:
        f.taxPct = util::val(m_text1[2]->text());
        f.excise = util::val(m_text5->text());
        f.addOther = util::val(m_text7->text());
        break;
    case Kind::WholesaleRate: f.addOther = util::val(m_text1[2]->text()); break;
    case Kind::WithoutExcise:
        f.taxAmount = util::val(m_text1[2]->text());
        f.excise = util::val(m_text5->text());
        f.addOther = util::val(m_text7->text());
        break;
    }
    return f;
}

void purchbill::workOutTotals()
{
    // The total amount is the sum of the lines as they stand; gross and net are
    // worked out from the footer boxes, so the bill stores the net it shows.
    m_text1[0]->setText(util::amount(footerTotals(gridLines(), m_variant).total));
    const Footer f = footerFromBoxes();
    m_text1[3]->setText(util::plainNumber(grossTotal(f, m_variant)));
    m_grdamt->setText(util::amount(netTotal(f, m_variant)));
}

// ---------------------------------------------------------------- loading

void purchbill::text3LostFocus()
{
    m_text3->setEnabled(true);
    const QString typed = m_text3->text().trimmed();
    if (typed.isEmpty()) {
        ui::msg(QStringLiteral("Purchase Bill No. Can not be Empty"), kKh, ui::Icon::Exclamation);
        return;
    }
    // A text that is no whole number names no bill: refused, nothing changes.
    const std::optional<qint64> n = typedBillNumber();
    if (!n)
        return;
    m_text3->setEnabled(false);
    m_combo1->setEnabled(false);
    std::optional<StoredBill> b;
    if (!ui::guarded([&] { b = load(*n, m_variant); }, kAt, ui::Icon::Critical))
        return;
    if (!b) {
        // No bill under that number: an UPDATE stores the window's bill as a new one under it.
        m_loaded = Loaded{*n, BillFingerprint()};
        m_cmd[1]->setEnabled(true);
        m_cmd[2]->setEnabled(true);
        m_entryMode = true;
        session::gridEditFlag() = QStringLiteral("YES");
        return;
    }
    m_loaded = Loaded{*n, b->fingerprint};
    const QVariantMap &h = b->header;
    auto has = [&h](const char *k) { return !h.value(QString::fromLatin1(k)).isNull(); };
    auto amt = [&h](const char *k) { return util::amount(h.value(QString::fromLatin1(k)).toDouble()); };
    auto plain = [&h](const char *k) { return util::plainNumber(h.value(QString::fromLatin1(k)).toDouble()); };
    const bool wholesale = m_variant.kind == Kind::WholesaleRate;
    if (has("purdate")) {
        const QDate d = QDate::fromString(h.value("purdate").toString(), Qt::ISODate);
        if (d.isValid())
            m_medt->setText(util::dmy(d));
    }
    if (has("supname"))
        m_combo1->setEditText(h.value("supname").toString());
    if (has("totamt"))
        m_text1[0]->setText(amt("totamt"));
    if (has("discount"))
        m_text1[1]->setText(amt("discount"));
    if (has("vatamount"))
        m_text4->setText(amt("vatamount"));
    if (has("exeduty") && !wholesale)
        m_text5->setText(amt("exeduty"));
    if (has("PurchaseType")) {
        const int i = m_type->findText(h.value("PurchaseType").toString());
        if (i >= 0)
            m_type->setCurrentIndex(i);
    }
    m_hasLoadedRefno = has("refno");
    m_loadedRefno = h.value("refno").toString();
    if (has("refno")) {
        // The bill without excise shows a numeric reference with two decimals.
        bool numeric = false;
        const double refValue = m_loadedRefno.trimmed().toDouble(&numeric);
        m_text2->setText(m_variant.kind == Kind::WithoutExcise && numeric ? util::amount(refValue) : m_loadedRefno);
    }
    if (wholesale) {
        if (has("lotheramt"))
            m_text6->setText(plain("lotheramt"));
        if (has("aotheramt"))
            m_text1[2]->setText(plain("aotheramt"));
    } else {
        if (has("tax"))
            m_text1[2]->setText(amt("tax"));
        if (has("lotheramt"))
            m_text6->setText(amt("lotheramt"));
        if (has("aotheramt"))
            m_text7->setText(amt("aotheramt"));
    }

    {
        session::gridEditFlag() = QStringLiteral("NO");
        m_grid->setRows(1 + std::max<int>(1, b->lines.size()));
        for (int i = 0; i < b->lines.size(); ++i) {
            const int r = i + 1;
            m_grid->setCurrent(r, m_grid->col());
            const BillLine l = gridLineOf(b->lines[i]);
            m_grid->setTextMatrix(r, 0, QString::number(r));
            for (int c = 1; c < ColCount; ++c)
                m_grid->setTextMatrix(r, c, l.text(c));
            m_grid->setRowHeight(r, GTxt()->height());
        }
        // The shown bill is read from its first column on.
        m_grid->horizontalScrollBar()->setValue(0);
    }
    m_cmd[1]->setEnabled(false);
    // A shown bill can be deleted from here: DELETE stays available, while
    // the line entry treats the bill as a stored one.
    m_cmd[2]->setEnabled(true);
    m_entryMode = false;
    m_text2->setEnabled(false);
    m_medt->setEnabled(false);
    m_type->setEnabled(false);
    session::gridEditFlag() = QStringLiteral("YES");

    const Footer f = footerFromBoxes();
    const Totals t = loadedTotals(h.value("tax").toDouble(), f, m_variant);
    m_grdamt->setText(util::amount(t.net));
    m_text1[3]->setText(wholesale ? util::plainNumber(t.gross) : util::amount(t.gross));
}

std::optional<qint64> purchbill::typedBillNumber()
{
    static const QRegularExpression whole(QStringLiteral("^\\d{1,18}$"));
    const QString typed = m_text3->text().trimmed();
    if (whole.match(typed).hasMatch())
        return typed.toLongLong();
    ui::msg(QStringLiteral("Purchase Bill No. must be a whole number (\"%1\")").arg(typed), kAt, ui::Icon::Critical);
    return std::nullopt;
}

// ---------------------------------------------------------------- commands

void purchbill::cmdClick(int index)
{
    const auto command = [&] {
        switch (index) {
        case 0: // REFRESH
            clearForm();
            writeNextNumber();
            m_text3->setEnabled(false);
            m_text2->setEnabled(true);
            m_text2->clear();
            m_text1[0]->setEnabled(true);
            m_text1[1]->setEnabled(true);
            m_type->setEnabled(true);
            m_medt->setEnabled(true);
            fillSuppliers();
            m_combo1->setFocus(Qt::OtherFocusReason);
            break;
        case 1: // SAVE
            // A SAVE whose outcome the server did not tell asks of it first:
            // no number is read before.
            if (!m_lost.holds())
                writeNextNumber();
            m_text3->setEnabled(false);
            saveBill();
            break;
        case 2: deleteBill(); break;
        case 3: unload(); break;
        case 4: // SHOW
            m_text3->setEnabled(true);
            m_text3->clear();
            m_text3->setFocus(Qt::OtherFocusReason);
            break;
        case 5: updateBill(); break;
        default: break;
        }
    };
    ui::guarded(command, kAt, ui::Icon::Critical);
}

QLineEdit *purchbill::footerBox(int box) const
{
    switch (box) {
    case BoxVatAmount: return m_text4;
    case BoxExcise: return m_text5;
    case BoxTax: return m_text1[2];
    case BoxAddOther: return m_variant.kind == Kind::WholesaleRate ? m_text1[2] : m_text7;
    case BoxLessOther: return m_text6;
    case BoxDiscount: return m_text1[1];
    default: return nullptr;
    }
}

void purchbill::showLineRefusal(const Refusal &r)
{
    ui::msg(r.text, r.title, r.icon);
    if (r.text == QLatin1String("Invalid date") && m_medt->isEnabled()) {
        m_medt->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QLineEdit *box = footerBox(r.col); r.row <= 0 && box) {
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return;
    }
    if (r.row <= 0) {
        m_combo1->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (r.col == ColCode)
        return;
    ui::editCellAgain(m_editor, r.row, r.col);
}

bool purchbill::saved(const SaveResult &res, bool showNextNumber)
{
    switch (res.status) {
    case SaveResult::Busy:
        if (res.taken > 0) {
            numberTaken(res);
            return false;
        }
        // Another workstation took the number: a new bill shows the next free one.
        if (showNextNumber && res.billno > 0)
            m_text3->setText(QString::number(res.billno));
        ui::msg(QStringLiteral("Busy! Try again"));
        return false;
    case SaveResult::ChangedElsewhere:
        changedElsewhere();
        return false;
    case SaveResult::Refused:
        showLineRefusal(res.refusal);
        return false;
    case SaveResult::Failed:
        ui::msg(res.error, kAt, ui::Icon::Critical);
        return false;
    case SaveResult::Saved:
        break;
    }
    return true;
}

namespace {
QString billNamed(qint64 billno) { return QStringLiteral("Purchase Bill No. %1").arg(billno); }
} // namespace

void purchbill::saveBill()
{
    // The last write's outcome the server did not tell: asked first, and
    // the bill not stored a second time.
    if (m_lost.askedFirst())
        return;
    if (auto r = checkLines(gridLines(), m_variant)) {
        showLineRefusal(*r);
        return;
    }
    workOutTotals();
    Bill bill = billFromWindow();
    const SaveResult res = saveNew(bill, m_variant);
    m_lost.keep(res, doccore::Write::Save, billNamed(res.billno), [this, res] { savedBill(res); });
    if (!saved(res, true))
        return;
    savedBill(res);
}

void purchbill::savedBill(const SaveResult &res)
{
    m_text3->setText(QString::number(res.billno));
    m_loaded = Loaded{res.billno, res.fingerprint};
    session::gridEditFlag() = QStringLiteral("NO");
    m_cmd[1]->setEnabled(false);
    offerPrint(res.billno);
}

BillFingerprint purchbill::expectedFingerprint(qint64 n) const
{
    return m_loaded && m_loaded->billno == n ? m_loaded->fingerprint : BillFingerprint();
}

bool purchbill::offerPrint(qint64 billno)
{
    if (ui::msg(QStringLiteral("Do you want to send the Invoice to the Printer?"), kAt, ui::Icon::Information,
                ui::Buttons::YesNo)
        == ui::Answer::Yes) {
        printBill(billno);
        m_combo1->setFocus(Qt::OtherFocusReason);
        return true;
    }
    unload();
    // The payments window follows a bill not printed, for a user allowed to pay.
    // The bill is stored by now: a payments window that cannot open says why,
    // without the saved bill looking failed.
    if (ui::forms().isRegistered(QStringLiteral("payments")) && masters::userHasRight(QStringLiteral("Payments")))
        ui::guarded([] { ui::forms().show(QStringLiteral("payments"), ui::ShowMode::Modal); }, kAt, ui::Icon::Critical);
    return false;
}

void purchbill::printBill(qint64 billno)
{
    m_cr1.reset();
    m_cr1.setReportFileName(report::reportPath(QStringLiteral("Purchasebill.rpt")));
    m_cr1.setSelectionFormula(QStringLiteral("{purmain.billno}=") + QString::number(billno));
    // The print program runs only on a freshly written print file.
    report::printThroughPrintFile(m_cr1);
}

void purchbill::printClick()
{
    // "1.7" would print bill 1: a number that is not whole is refused.
    if (const auto n = typedBillNumber())
        printBill(*n);
}

void purchbill::deleteBill()
{
    if (m_lost.askedFirst())
        return;
    if (ui::msg(QStringLiteral("Do you want to Delete the Purchase Invoice ") + m_text3->text() + QStringLiteral(" "),
                QStringLiteral("Delete"), ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        m_combo1->setFocus(Qt::OtherFocusReason);
        return;
    }
    bool isNumber = false;
    const qint64 n = m_text3->text().trimmed().toLongLong(&isNumber);
    if (!isNumber) {
        ui::msg(QStringLiteral("Purchase bill does not exist"));
        return;
    }
    // The bill this window shows is deleted only as it was shown (checked
    // again as the bill is deleted): not one another workstation changed or
    // stored under its number since. A number the window shows no stored
    // bill under names the bill stored under it now.
    const RemoveResult res = purchase::remove(n, expectedFingerprint(n), session::userName(), m_variant);
    m_lost.keep(res, doccore::Write::Delete, billNamed(n), [this, n] { deletedBill(n); });
    switch (res.status) {
    case RemoveResult::Busy:
        ui::msg(QStringLiteral("Busy! Try again"));
        return;
    case RemoveResult::ChangedElsewhere:
        changedElsewhere();
        return;
    case RemoveResult::NotFound:
        ui::msg(res.refusal.text, res.refusal.title, res.refusal.icon);
        return;
    case RemoveResult::Refused:
        ui::msg(res.refusal.text, res.refusal.title, res.refusal.icon);
        if (m_text3->isEnabled())
            m_text3->setFocus(Qt::OtherFocusReason);
        return;
    case RemoveResult::Failed:
        ui::msg(res.error, kAt, ui::Icon::Critical);
        return;
    case RemoveResult::Removed:
        deletedBill(n);
        return;
    }
}

void purchbill::deletedBill(qint64 n)
{
    // The window goes on showing the bill it has deleted: none is stored
    // under its number now, as far as it knows.
    m_loaded = Loaded{n, doccore::deletedHere()};
    m_combo1->setFocus(Qt::OtherFocusReason);
}

void purchbill::changedElsewhere()
{
    // Nothing was written and no try again can succeed: the bill is shown
    // again, from SHOW, as it is stored now. The window keeps what it shows.
    ui::msg(doccore::changedElsewhereText());
    m_cmd[4]->setFocus(Qt::OtherFocusReason);
}

void purchbill::numberTaken(const SaveResult &res)
{
    // The bill this window holds was never stored: it stays as typed, and
    // SAVE (which takes the next free number as it writes) stores it. The
    // box shows that number; the bill stored under the old one is the other
    // workstation's and is not shown here.
    if (res.billno > 0)
        m_text3->setText(QString::number(res.billno));
    m_loaded.reset();
    m_cmd[1]->setEnabled(true);
    ui::msg(numberTakenText(res.taken));
    focusControl(m_cmd[1]);
}

void purchbill::updateBill()
{
    if (m_lost.askedFirst())
        return;
    // "1.7" would replace bill 1 with the typed lines: a number that is not
    // whole is refused before anything else.
    const std::optional<qint64> number = typedBillNumber();
    if (!number)
        return;
    const qint64 n = *number;
    // Only the bill this window shows is replaced: in entry mode, or after
    // another workstation stored, changed or deleted the bill since it was
    // shown, the stored bill is left alone (the update checks it again as it writes).
    const BillFingerprint loaded = expectedFingerprint(n);
    if (const auto stale = changedSinceLoaded(n, loaded, m_variant)) {
        saved(*stale, false);
        return;
    }
    // The window's lines are checked before anything stored is touched; the
    // bill without excise asks about a sold bill first.
    const bool askFirst = m_variant.kind == Kind::WithoutExcise;
    bool flagged = false;
    auto ask = [&] {
        flagged = flaggedLineCount(n) > 0;
        return !flagged
               || ui::msg(QStringLiteral("SALES EXISTS! Do you want Modify ?"), kKa, ui::Icon::None, ui::Buttons::YesNo)
                      == ui::Answer::Yes;
    };
    if (askFirst && !ask())
        return;
    if (auto r = checkLines(gridLines(), m_variant)) {
        showLineRefusal(*r);
        return;
    }
    if (!askFirst && !ask())
        return;
    workOutTotals();
    Bill bill = billFromWindow();
    bill.header.billno = n;
    const SaveResult res = purchase::update(bill, loaded, m_variant);
    m_lost.keep(res, doccore::Write::Update, billNamed(n),
                [this, n, res, flagged] { updatedBill(n, res.fingerprint, flagged); });
    if (!saved(res, false))
        return;
    updatedBill(n, res.fingerprint, flagged);
}

void purchbill::updatedBill(qint64 n, const BillFingerprint &stored, bool flagged)
{
    m_loaded = Loaded{n, stored};
    QPointer<purchbill> self(this);
    session::gridEditFlag() = QStringLiteral("NO");
    m_cmd[1]->setEnabled(false);
    // The two other bills tell of a plain update before the print question,
    // of one that carried sold quantities after it.
    const bool toldFirst = m_variant.kind != Kind::Excise && !flagged;
    if (toldFirst)
        ui::msg(QStringLiteral("RECORD HAS BEEN UPDATED"), kKa, ui::Icon::Information);
    const bool open = offerPrint(n);
    if (!toldFirst)
        ui::msg(QStringLiteral("RECORD HAS BEEN UPDATED"), kKa, ui::Icon::Information);
    if (!open || !self)
        return;
    m_text3->setEnabled(true);
    m_combo1->setEnabled(true);
    clearForm();
    // The number stays in its box: DELETE and UPDATE of it name the bill
    // this update stored, as they would before the form was emptied.
    m_loaded = Loaded{n, stored};
}

} // namespace purchase
