#include "sales/frmNewSalesReturn.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "data/textutil.h"
#include "platform/docwindow.h"
#include "platform/flexgrid.h"
#include "platform/guard.h"
#include "platform/longlist.h"
#include "platform/messages.h"
#include "platform/printing.h"
#include "platform/session.h"

namespace sales {

using namespace salesret;

namespace {
const QString kKh = QStringLiteral("KELTO-TARVELHA");
const QString kAt = QStringLiteral("Assitance-Tarvela");
const QString kAtList = QStringLiteral("Assitance-Tarvelha");
const QString kNew = QStringLiteral("New");

struct GridColumn {
    const char *caption;
    int width;
};
const GridColumn kColumns[ColCount] = {
    {"Sl.No.", 450},      {"Invoice No.", 1600}, {"Medicine Code", 2600}, {"Medicine Name", 4600},
    {"Sold. Rate", 1400}, {"Sold. Qty", 1500},   {"Batch", 1400},         {"Ret. Qty", 1400},
    {"JST. (%)", 1000},   {"CST. (%)", 1000},    {"Vat.(%)", 1200},       {"Amount (Rs.)", 1000}};

// The picker's columns: caption and width; column 6 (the internal invoice number) is hidden.
const GridColumn kPickColumns[11] = {{"Inv No.", 900},  {"Med. Code", 1000},       {"Med. Name", 2600},
                                     {"Rate", 900},     {"Qty.", 600},             {"Batch", 1000},
                                     {"Salemain Invno", 0}, {"JST (%)", 800},      {"CST (%)", 800},
                                     {"Other taxes (%)", 1200}, {"Date of Sale", 1200}};

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 110)
{
    return ui::placedLabel(parent, text, QRect(x, y, w, 22));
}
} // namespace

// =================================================================== picker

frmSalesInvoiceDetails::frmSalesInvoiceDetails(frmNewSalesReturn *returnWindow)
    : ui::Form(QStringLiteral("frmSalesInvoiceDetails")), m_ret(returnWindow)
{
    setWindowTitle(QStringLiteral("Sales Invoice Details"));
    setFixedSize(ui::twips(7935), ui::twips(5085));
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(0, 0, width(), height());
    m_grid = new ui::FlexGrid(frame);
    m_grid->setObjectName(QStringLiteral("medgrid"));
    m_grid->setGeometry(ui::twips(120), ui::twips(120), ui::twips(7725), ui::twips(4845));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    m_grid->setFont(f);
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, QColor(0, 0, 255));
    pal.setColor(QPalette::HighlightedText, QColor(0, 0, 128));
    // The listed lines in the window-text colour.
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_grid->setPalette(pal);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &text) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_grid->swallowKey();
            ui::guarded([this] { chooseLine(); }, kAt, ui::Icon::Critical);
            return;
        }
        typeAhead(key);
        // A typed character has done its work: the grid has no search of its own.
        if (!text.isEmpty() && text.at(0).isPrint())
            m_grid->swallowKey();
    });
    connect(m_grid, &ui::FlexGrid::dblClick, this,
            [this] { ui::guarded([this] { chooseLine(); }, kAt, ui::Icon::Critical); });
}

void frmSalesInvoiceDetails::formLoad()
{
    m_grid->setCols(11);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(2);
    m_grid->clearRows(0);
    m_grid->setBackColorFixed(QColor(64, 128, 128));
    m_grid->setForeColorFixed(QColor(255, 255, 0));
    for (int c = 0; c < 11; ++c) {
        m_grid->setColWidthTwips(c, kPickColumns[c].width);
        m_grid->setTextMatrix(0, c, QString::fromLatin1(kPickColumns[c].caption));
        if (QTableWidgetItem *it = m_grid->item(0, c)) {
            QFont f = it->font();
            f.setPointSize(10);
            it->setFont(f);
            it->setForeground(Qt::white);
            it->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
    }
    m_grid->setRowHeight(0, m_grid->verticalHeader()->defaultSectionSize() + ui::twips(300));
    loadInvoiceLines();
    m_grid->setCol(2);
}

void frmSalesInvoiceDetails::loadInvoiceLines()
{
    if (!m_ret)
        return;
    // The invoice number and type as they stand on the return window.
    const QList<InvoiceLine> lines = invoiceLines(m_ret->cboCustomerName()->currentText(), m_ret->Combo1()->currentText());
    for (const InvoiceLine &l : lines) {
        const int r = m_grid->rows();
        m_grid->setRows(r + 1);
        const QStringList cells{l.seriesno,
                                l.medcode,
                                l.medname,
                                util::plainText(l.rate),
                                util::plainNumber(l.returnable),
                                l.batch,
                                QString::number(l.invno),
                                util::plainText(l.jst),
                                util::plainText(l.cst),
                                util::plainText(l.others),
                                l.saledate.isNull() ? QString()
                                                    : util::dmy(QDate::fromString(l.saledate.toString(), Qt::ISODate))};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setTextMatrix(r, c, cells[c]);
        m_grid->setRowData(r, l.line);
    }
    if (!lines.isEmpty()) {
        for (int c = 0; c < 3; ++c)
            m_grid->setMergeCol(c, true);
        m_grid->applyMerges();
    }
}

void frmSalesInvoiceDetails::typeAhead(int key)
{
    const int last = m_grid->rows() - 1;
    if (last < 1)
        return;
    const QChar ch = key > 0 && key <= 0xffff ? QChar(key) : QChar();
    int found = last;
    for (int r = 1; r <= last; ++r) {
        const QString inv = m_grid->textMatrix(r, 0);
        if (!ch.isNull() && !inv.isEmpty() && inv.at(0) == ch) {
            found = r;
            break;
        }
    }
    m_grid->setRow(found);
    if (!m_grid->rowIsVisible(found))
        m_grid->scrollTo(m_grid->model()->index(found, std::max(m_grid->col(), 0)));
}

void frmSalesInvoiceDetails::chooseLine()
{
    // Only a listed line can be chosen (not the heading row of an empty list).
    const int p = m_grid->row();
    if (!m_ret || p < 1 || p >= m_grid->rows())
        return;
    ui::FlexGrid *g = m_ret->msfl();
    ui::GridCellEditor *ed = m_ret->cellEditor();
    const QString inv = m_grid->textMatrix(p, 0);
    const QString code = m_grid->textMatrix(p, 1);
    const QString batch = m_grid->textMatrix(p, 5);
    // A batch sold on several lines is picked line by line: the return line
    // keeps the invoice line it returns.
    const QVariant soldLine = m_grid->rowData(p);
    int dup = -1;
    for (int r = 1; r < g->rows(); ++r) {
        if (g->textMatrix(r, ColInvoice) == inv && g->textMatrix(r, ColCode) == code && g->textMatrix(r, ColBatch) == batch
            && g->rowData(r) == soldLine) {
            dup = r;
            break;
        }
    }
    QPointer<frmNewSalesReturn> ret(m_ret);
    if (dup >= 0) {
        const int last = g->rows() - 1;
        if (last > dup && g->textMatrix(last, ColInvoice).isEmpty()) {
            session::GridEditPause pause;
            g->setRows(last);
        }
        unload();
        if (ret) {
            session::gridEditFlag() = QStringLiteral("YES");
            ed->open(dup, ColInvoice);
        }
        return;
    }
    const int r = g->row();
    // The sold line's rate and taxes come with it, its VAT too: the line is
    // credited at what the invoice charged (the clerk may still change it).
    static const int from[9] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
    static const int to[9] = {ColInvoice, ColCode, ColName, ColRate, ColSoldQty, ColBatch, ColJst, ColCst, ColVat};
    for (int i = 0; i < 9; ++i)
        g->setTextMatrix(r, to[i], m_grid->textMatrix(p, from[i]));
    g->setRowData(r, soldLine);
    ed->editor()->setText(inv);
    unload();
    if (ret)
        ed->editor()->setFocus(Qt::OtherFocusReason);
}

// =================================================================== return window

frmNewSalesReturn::frmNewSalesReturn() : ui::Form(QStringLiteral("frmNewSalesReturn"))
{
    setWindowTitle(QStringLiteral("Credit Sales Returns "));
    buildControls();
    setupEditor();
    m_cr1.setPrintFileName(printing::printFilePath());
}

frmNewSalesReturn::~frmNewSalesReturn() = default;

QLineEdit *frmNewSalesReturn::GTxt() const { return m_editor->editor(); }

void frmNewSalesReturn::showEvent(QShowEvent *e)
{
    ui::Form::showEvent(e);
    // As wide as the screen allows, the window placed over the alert grids
    // would run off the screen's right edge: it moves left as far as needed.
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect g = frameGeometry();
    const int left = std::max(avail.left(), std::min(g.left(), avail.right() + 1 - g.width()));
    if (left != g.left())
        move(pos().x() + left - g.left(), pos().y());
}

void frmNewSalesReturn::buildControls()
{
    // Wide enough for the twelve columns of a line where the screen allows.
    int windowWidth = 1330;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        windowWidth = std::clamp(screen->availableGeometry().width() - 16, 1000, 1330);
    setFixedSize(windowWidth, 560);
    label(this, QStringLiteral("Return No."), 12, 12);
    m_returnNo = ui::placedComboBox(this, QStringLiteral("cboReturnNo"), false, 124, 12, 120);
    label(this, QStringLiteral("Date "), 300, 12, 50);
    m_medt = ui::placedDateBox(this, QStringLiteral("medt"), 352, 12);

    label(this, QStringLiteral("Customer InvNo"), 12, 44);
    m_invoice = ui::placedComboBox(this, QStringLiteral("cboCustomerName"), true, 124, 44, 170);
    label(this, QStringLiteral("Customer Type"), 300, 44);
    m_type = ui::placedComboBox(this, QStringLiteral("Combo1"), true, 412, 44, 150);
    m_type->addItems({QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                      QStringLiteral("VOSK")});

    m_frame = new QGroupBox(QStringLiteral("Sales Invoice Return Details"), this);
    m_frame->setObjectName(QStringLiteral("ReturnsFrame"));
    m_frame->setGeometry(8, 76, windowWidth - 16, 340);
    m_grid = new ui::FlexGrid(m_frame);
    m_grid->setObjectName(QStringLiteral("msfl"));
    m_grid->setGeometry(8, 20, windowWidth - 32, 312);
    ui::lineCellLook(m_grid);
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    m_grid->setPalette(pal);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_grdamt = new QLabel(this);
    m_grdamt->setObjectName(QStringLiteral("grdamt"));
    m_grdamt->setGeometry(20, 428, 260, 40);
    QFont big = m_grdamt->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 8);
    m_grdamt->setFont(big);
    const int right = windowWidth - 360;
    label(this, QStringLiteral("Total Amount"), right, 428);
    m_total = new QLineEdit(this);
    m_total->setObjectName(QStringLiteral("txtTotalAmount"));
    m_total->setReadOnly(true);
    m_total->setAlignment(Qt::AlignRight);
    m_total->setGeometry(right + 120, 428, 120, 24);
    label(this, QStringLiteral("Tax Amount"), right, 460);
    m_tax = new QLineEdit(this);
    m_tax->setObjectName(QStringLiteral("txtTaxAmount"));
    m_tax->setAlignment(Qt::AlignRight);
    ui::takeFiguresOnly(m_tax, ui::kAmountDecimals);
    m_tax->setGeometry(right + 120, 460, 120, 24);

    auto button = [this](const QString &caption, const QString &name, int k) {
        return ui::commandButton(this, name, caption, QRect(12 + k * 130, 510, 120, 34));
    };
    m_save = button(QStringLiteral("&SAVE"), QStringLiteral("cmdsave"), 0);
    m_delete = button(QStringLiteral("&DELETE"), QStringLiteral("cmdDelete"), 1);
    m_exit = button(QStringLiteral("&EXIT"), QStringLiteral("cmdExit"), 2);
    m_refresh = button(QStringLiteral("&REFRESH"), QStringLiteral("cmdRefresh"), 3);
    connect(m_save, &QPushButton::clicked, this, ui::guard([this] { saveClick(); }, kAt, ui::Icon::Critical));
    connect(m_delete, &QPushButton::clicked, this, ui::guard([this] { deleteClick(); }, kAt, ui::Icon::Critical));
    connect(m_exit, &QPushButton::clicked, this, [this] { exitClick(); });
    connect(m_refresh, &QPushButton::clicked, this, ui::guard([this] { refreshClick(); }, kAt, ui::Icon::Critical));

    setEnterAsTabAll(true);
    onGotFocus(m_returnNo, [this] { returnNoGotFocus(); });
    onValidate(m_returnNo, [this] {
        returnNoValidate();
        return true;
    });
    onValidate(m_invoice, [this] {
        customerNameValidate();
        return true;
    });
    onLostFocus(m_invoice, [this] { customerNameLostFocus(); });
    onValidate(m_tax, [this] { return ui::guardedBool([this] { return taxAmountValidate(); }, true, kAt, ui::Icon::Critical); });
    onGotFocus(m_total, [this] { m_total->selectAll(); });
    onGotFocus(m_medt, [this] { m_medt->setSelection(0, m_medt->displayText().size() + 1); });

    // F1 in the invoice-number box lists every sale's number.
    setKeyPreview([this](QWidget *target, QKeyEvent *e) {
        if (target == m_invoice && e->key() == Qt::Key_F1) {
            fillInvoiceNumbers();
            return ui::KeyResult::drop();
        }
        return ui::KeyResult::pass();
    });
    // Enter while the grid itself has the focus moves on as Tab does.
    connect(m_grid, &ui::FlexGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers, const QString &) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_grid->swallowKey();
            tabForward();
        }
    });
}

void frmNewSalesReturn::setupEditor()
{
    ui::GridCellEditor::Options o;
    o.firstEditableCol = ColInvoice;
    o.lastCol = ColAmount;
    o.readOnlyCols = {ColInvoice, ColCode, ColName, ColRate, ColSoldQty, ColBatch, ColAmount};
    // The returned quantity and the three percentages take figures only,
    // with the decimals the invoice's lines hold (a quantity sold as 0.5,
    // VAT 12.5 %, CST 4.5 %).
    o.figureCols = {{ColRetQty, -1}, {ColJst, -1}, {ColCst, -1}, {ColVat, -1}};
    o.numberColumn0 = true;
    o.allowAddLines = true;
    o.allowDeleteLines = true;
    o.upDownMoves = true;
    o.keepLastLine = true;
    m_editor = new ui::GridCellEditor(m_grid, m_frame, o);
    m_editor->setCellEntryHook([this](int r, int c) { return cellEntry(r, c); });
    m_editor->setKeyHook([this](int key, Qt::KeyboardModifiers) {
        return ui::guardedBool([&] { return gtxtKeyDown(key); }, true, kAt, ui::Icon::Critical);
    });
    // The percentages the picker brought from the invoice are selected as
    // the cursor comes to them: a figure typed replaces the sold one.
    m_editor->setAfterPlaceHook([this](int, int c) {
        if (c == ColJst || c == ColCst || c == ColVat)
            GTxt()->selectAll();
    });
    m_editor->setLineCheck([this](int r) { return lineCheck(r); });
    m_editor->setEntryEnded([this] { m_total->setFocus(Qt::OtherFocusReason); });
    // The total follows the lines that are left.
    m_editor->setLineDeleted([this](int) { rebuildTotal(); });

    GTxt()->setFocusPolicy(Qt::ClickFocus);
    setTabOrderList({m_returnNo, m_medt, m_invoice, m_type, m_grid, GTxt(), m_total, m_tax, m_save, m_delete, m_exit,
                     m_refresh});
}

void frmNewSalesReturn::formLoad()
{
    setPlaceOverAlerts(true);
    m_grid->setCols(ColCount);
    m_grid->setFixedCols(1);
    m_grid->setFixedRows(1);
    m_grid->setRows(2);
    m_grid->setBackColorFixed(QColor(216, 216, 218));
    ui::documentHeading(m_grid, kColumns, ColCount, GTxt()->height());
    GTxt()->hide();
    session::gridEditFlag() = QStringLiteral("YES");
}

// ---------------------------------------------------------------- header

void frmNewSalesReturn::resetForm()
{
    m_tax->clear();
    m_total->clear();
    {
        session::GridEditPause pause;
        m_grid->setRows(2);
        for (int c = 0; c < ColCount; ++c)
            m_grid->setTextMatrix(1, c, QString());
    }
    m_medt->setText(util::dmy(QDate::currentDate()));
    GTxt()->hide();
    m_save->setEnabled(false);
    m_delete->setEnabled(false);
    // A reset also clears the grand amount of the return last shown or keyed.
    m_grdamt->clear();
    m_showing = false;
    m_invoice->lineEdit()->setReadOnly(false);
}

void frmNewSalesReturn::fillReturnNumbers()
{
    m_returnNo->clear();
    try {
        for (qint64 n : returnNumbers())
            m_returnNo->addItem(QString::number(n));
    } catch (const db::DbError &e) {
        ui::msg(e.description(), kAtList, ui::Icon::Exclamation);
        return;
    }
    m_returnNo->addItem(kNew);
    m_returnNo->setCurrentIndex(m_returnNo->count() - 1);
}

void frmNewSalesReturn::returnNoGotFocus()
{
    resetForm();
    fillReturnNumbers();
}

void frmNewSalesReturn::returnNoValidate()
{
    const QString text = m_returnNo->currentText();
    if (text == kNew) {
        m_save->setEnabled(true);
        m_delete->setEnabled(false);
        m_frame->setEnabled(true);
        return;
    }
    m_frame->setEnabled(false);
    m_save->setEnabled(false);
    m_delete->setEnabled(true);
    loadSaved(text);
}

void frmNewSalesReturn::loadSaved(const QString &retnoText)
{
    // While a saved return is shown the invoice box holds the customer's name:
    // leaving it looks nothing up.
    m_showing = true;
    m_invoice->lineEdit()->setReadOnly(true);
    QString error;
    const auto r = load(retnoText, &error);
    m_shown.reset();
    m_lost.forget();
    if (!r) {
        ui::msg(error, kAt, ui::Icon::Exclamation);
        return;
    }
    m_shown = Shown{r->retno, r->fingerprint};
    m_medt->setText(util::dmy(QDate::fromString(r->retdt.toString(), Qt::ISODate)));
    m_invoice->setEditText(r->cusname);
    m_type->setEditText(r->custype);
    if (!r->totamt.isNull())
        m_total->setText(util::amount(r->totamt.toDouble()));
    if (!r->taxamt.isNull())
        m_tax->setText(util::amount(r->taxamt.toDouble()));
    m_grdamt->setText(util::amount(grandAmount(m_total->text(), m_tax->text())));
    session::GridEditPause pause;
    m_grid->setRows(1 + std::max<int>(1, r->lines.size()));
    for (int i = 0; i < r->lines.size(); ++i) {
        m_grid->setTextMatrix(i + 1, 0, QString::number(i + 1));
        for (int c = 0; c < r->lines[i].size(); ++c)
            m_grid->setTextMatrix(i + 1, c + 1, r->lines[i][c]);
    }
}

void frmNewSalesReturn::fillInvoiceNumbers()
{
    try {
        ui::fillLongList(m_invoice, ui::everySaleNumberRows());
    } catch (const db::DbError &) {
        // Passed over: the list keeps what it had.
        return;
    }
    m_invoice->setCurrentIndex(-1);
    m_invoice->setEditText(QString());
}

void frmNewSalesReturn::customerNameValidate()
{
    if (m_showing)
        return;
    // Line 1 becomes the current line, numbered, with its invoice cell current;
    // the editor is laid over it once the invoice number is accepted.
    session::GridEditPause pause;
    if (m_grid->rows() > 1) {
        m_grid->setTextMatrix(1, 0, QStringLiteral("1"));
        m_grid->setCurrent(1, ColInvoice);
    }
}

void frmNewSalesReturn::customerNameLostFocus()
{
    if (m_showing)
        return;
    const QString typed = m_invoice->currentText();
    if (typed.isEmpty()) {
        m_invoice->setFocus(Qt::OtherFocusReason);
        return;
    }
    std::optional<QString> type;
    try {
        type = invoiceCustomerType(typed.trimmed().toUpper());
    } catch (const db::DbError &e) {
        ui::msg(e.description(), kAt, ui::Icon::Exclamation);
        return;
    }
    if (!type) {
        ui::msg(QStringLiteral("Invoice no not exists"), kAt, ui::Icon::Information);
        m_invoice->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_type->clear();
    m_type->setEditText(*type);
    if (m_grid->rows() > 1 && m_frame->isEnabled())
        m_editor->open(1, ColInvoice);
}

bool frmNewSalesReturn::taxAmountValidate()
{
    m_grdamt->setText(util::amount(grandAmount(m_total->text(), m_tax->text())));
    // The tax is part of the credit: with the lines, no more than the
    // invoice charged for what comes back (checked again as SAVE writes).
    const double tax = util::val(m_tax->text());
    if (tax <= 0 || m_returnNo->currentText() != QLatin1String("New"))
        return true;
    const auto r = overTaxCredit(m_invoice->currentText().trimmed().toUpper(), gridLines(), tax);
    if (!r)
        return true;
    ui::msg(r->text, r->title, r->icon);
    m_tax->selectAll();
    return false;
}

// ---------------------------------------------------------------- line entry

bool frmNewSalesReturn::cellEntry(int r, int c)
{
    // A line reached without passing its number column (a line added after
    // "Do You Have More Entries ?") is numbered as it is entered.
    if (c >= ColInvoice && m_grid->textMatrix(r, ColNo).isEmpty())
        m_grid->setTextMatrix(r, ColNo, QString::number(r));
    return false;
}

bool frmNewSalesReturn::lineCheck(int r)
{
    const int code = checkRow(ReturnLine(gridLines().value(r - 1).cells));
    if (code == 99) {
        // A complete line still credits no more than its invoice charged;
        // typed without the picker, it says which sold line it returns
        // where the batch was sold on several lines of its VAT and rate.
        const Credit c = creditOfLine(r);
        if (!c.exceeds) {
            if (!c.note.isEmpty())
                ui::msg(c.note, titleKelto(), ui::Icon::Information);
            return true;
        }
        refuseCredit(r, c);
        return false;
    }
    const Refusal f = rowFault(code);
    ui::msg(f.text, f.title, ui::Icon::Critical);
    session::gridEditFlag() = QStringLiteral("YES");
    m_editor->open(r, code);
    return false;
}

Credit frmNewSalesReturn::creditOfLine(int r) const
{
    // The lines above it that return the same sold line count as earlier returns.
    return creditsOf(gridLines().mid(0, r)).value(r - 1);
}

void frmNewSalesReturn::refuseCredit(int r, const Credit &c)
{
    const Refusal f = overCredit(ReturnLine(gridLines().value(r - 1).cells), c, r);
    ui::msg(f.text, f.title, f.icon);
    ui::editCellAgain(m_editor, r, f.col);
}

Credit frmNewSalesReturn::computeAmount(int r)
{
    // What the line is credited (the invoice's charge where the worked-out
    // figure passes it by a paisa of rounding, or what remains of it on the
    // last return); a line that credits more shows its own figure.
    const Credit c = creditOfLine(r);
    m_grid->setTextMatrix(r, ColAmount, util::amount(c.exceeds ? c.worked : c.credit));
    rebuildTotal();
    return c;
}

void frmNewSalesReturn::rebuildTotal()
{
    double total = 0;
    for (int r = 1; r < m_grid->rows(); ++r)
        total = util::val(util::amount(total + util::val(m_grid->textMatrix(r, ColAmount))));
    m_total->setText(util::amount(total));
}

bool frmNewSalesReturn::gtxtKeyDown(int key)
{
    const int r = m_grid->row();
    const int c = m_grid->col();
    if (r < 1)
        return false;
    const QString typed = GTxt()->text();
    auto zeroRefused = [&] {
        if (c == ColRetQty && util::val(typed) == 0) {
            ui::msg(QStringLiteral("Return Qty. Can not be Zero"), kKh, ui::Icon::Critical);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    };
    switch (key) {
    case Qt::Key_F1:
        if (c == ColInvoice)
            showPicker();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        switch (c) {
        case ColRetQty:
            if (util::val(m_grid->textMatrix(r, ColSoldQty)) < util::val(typed)) {
                ui::msg(QStringLiteral("Returning Qty. is Greater than Sold Qty. Please Verify"), kKh, ui::Icon::Critical);
                GTxt()->clear();
                GTxt()->setFocus(Qt::OtherFocusReason);
                return true;
            }
            m_editor->writeCell(util::plainNumber(util::val(typed)));
            m_editor->moveTo(r, c + 1);
            return true;
        // The figures are kept as the invoice holds them, never rounded to
        // whole numbers: the customer is credited the tax he was charged.
        case ColJst:
        case ColCst:
            m_editor->writeCell(util::plainNumber(util::val(typed)));
            m_editor->moveTo(r, c + 1);
            return true;
        case ColVat: {
            m_editor->writeCell(util::plainNumber(util::val(typed)));
            const Credit credit = computeAmount(r);
            if (credit.exceeds) {
                refuseCredit(r, credit);
                return true;
            }
            m_editor->moveTo(r, ColAmount);
            return true;
        }
        case ColAmount:
            m_editor->finishLine();
            return true;
        default: // the columns the picker fills
            m_editor->moveTo(r, c + 1);
            return true;
        }
    case Qt::Key_Down:
        if (r < m_grid->rows() - 1) {
            m_editor->moveTo(r + 1, c);
            m_editor->selectAllLater();
        }
        return true;
    case Qt::Key_Up:
        if (r > 1) {
            m_editor->moveTo(r - 1, c);
            m_editor->selectAllLater();
        }
        return true;
    case Qt::Key_Left:
        if (c <= ColInvoice || zeroRefused())
            return true;
        m_editor->moveTo(r, c - 1);
        m_editor->selectAllLater();
        return true;
    case Qt::Key_Right:
        if (c >= ColAmount)
            return true;
        if (m_grid->textMatrix(r, ColInvoice).trimmed().isEmpty()) {
            ui::msg(QStringLiteral("Invoice No. Can not Be Empty"), QStringLiteral("ERROR"), ui::Icon::Critical);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (c == ColCode && typed.trimmed().isEmpty()) {
            ui::msg(QStringLiteral("Medicine Code Can not Be Empty"), QStringLiteral("ERROR"), ui::Icon::Critical);
            GTxt()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (zeroRefused())
            return true;
        m_editor->moveTo(r, c + 1);
        m_editor->selectAllLater();
        return true;
    case Qt::Key_Escape:
        return true; // the right mouse button deletes a line; Esc does nothing
    default:
        break;
    }
    return false;
}

void frmNewSalesReturn::showPicker()
{
    auto *picker = new frmSalesInvoiceDetails(this);
    QPointer<frmSalesInvoiceDetails> guard(picker);
    try {
        picker->formLoad();
    } catch (const db::DbError &e) {
        delete picker;
        ui::msg(e.description(), kAt, ui::Icon::Critical);
        return;
    }
    ui::forms().show(picker, ui::ShowMode::Modal);
    if (guard)
        guard->deleteLater();
    activateWindow();
    if (GTxt()->isVisible())
        GTxt()->setFocus(Qt::OtherFocusReason);
}

QList<ReturnLine> frmNewSalesReturn::gridLines() const
{
    QList<ReturnLine> out;
    for (int r = 1; r < m_grid->rows(); ++r) {
        ReturnLine l;
        for (int c = 0; c < ColCount; ++c)
            l.set(c, m_grid->textMatrix(r, c));
        l.soldLine = m_grid->rowData(r).toLongLong();
        out << l;
    }
    return out;
}

// ---------------------------------------------------------------- commands

void frmNewSalesReturn::focusReturnNo()
{
    // Coming back to the return-number box resets the window and refills its
    // list; when it has the focus already, the same is done at once.
    if (m_returnNo->hasFocus() || !isActiveWindow()) {
        if (!m_returnNo->hasFocus())
            m_returnNo->setFocus(Qt::OtherFocusReason);
        returnNoGotFocus();
        return;
    }
    m_returnNo->setFocus(Qt::OtherFocusReason);
}

void frmNewSalesReturn::showRefusal(const Refusal &r)
{
    ui::msg(r.text, r.title, r.icon);
    if (r.col == kTaxBox) {
        m_tax->setFocus(Qt::OtherFocusReason);
        m_tax->selectAll();
    } else if (r.row > 0 && r.col > 0 && r.row < m_grid->rows()) {
        ui::editCellAgain(m_editor, r.row, r.col);
    } else if (r.col < 0) {
        m_medt->setFocus(Qt::OtherFocusReason);
    }
}

void frmNewSalesReturn::saveClick()
{
    // The last write's outcome the server did not tell: asked first, and
    // the return not stored a second time.
    if (m_lost.askedFirst())
        return;
    // A line added after "Do You Have More Entries ?" and left empty is not a fault of the return.
    if (m_grid->rows() > 2) {
        bool blank = true;
        for (int c = ColInvoice; c < ColCount && blank; ++c)
            blank = m_grid->textMatrix(m_grid->rows() - 1, c).trimmed().isEmpty();
        if (blank) {
            session::GridEditPause pause;
            m_grid->setRows(m_grid->rows() - 1);
        }
    }
    const QList<ReturnLine> lines = gridLines();
    if (auto f = validateGrid(lines)) {
        if (f->row == 0) {
            ui::msg(f->text, f->title, f->icon);
            focusReturnNo();
            return;
        }
        showRefusal(*f);
        return;
    }
    ReturnDoc doc;
    doc.date = util::parseDmy(m_medt->text()).value_or(QDate());
    doc.invoiceText = m_invoice->currentText();
    doc.custype = m_type->currentText();
    doc.taxText = m_tax->text();
    doc.lines = lines;
    doc.logger = session::userName();
    goOnAfterSave(saveNew(doc));
}

void frmNewSalesReturn::goOnAfterSave(const SaveResult &res)
{
    m_lost.keep(res, doccore::Write::Save, QStringLiteral("Sale Return No. %1").arg(res.retno), [this, res] {
        SaveResult stored = res;
        stored.status = SaveResult::Saved;
        goOnAfterSave(stored);
    });
    switch (res.status) {
    case SaveResult::Busy:
        ui::msg(QStringLiteral("Busy! Try again"));
        return;
    case SaveResult::ChangedElsewhere: // an update's only: a return is never updated
        ui::msg(doccore::changedElsewhereText());
        return;
    case SaveResult::Refused:
        showRefusal(res.refusal);
        return;
    case SaveResult::Failed:
        ui::msg(res.error, kAt, ui::Icon::Critical);
        return;
    case SaveResult::Saved:
        break;
    }
    ui::msg(QStringLiteral("The Sale Return No. is ") + QString::number(res.retno), kAt, ui::Icon::Information);
    if (ui::msg(QStringLiteral("Do you want to send the Invoice to the Printer?"), kAt, ui::Icon::Information,
                ui::Buttons::YesNo)
        == ui::Answer::Yes)
        printReturn(res.retno);
    ui::msg(QStringLiteral("Record Saved"), kAt, ui::Icon::Information);
    session::gridEditFlag() = QStringLiteral("YES");
    refreshClick();
}

void frmNewSalesReturn::printReturn(qint64 retno)
{
    m_cr1.reset();
    m_cr1.setReportFileName(report::reportPath(QStringLiteral("salesretbill.rpt")));
    m_cr1.setSelectionFormula(QStringLiteral("{saleretmain.retno} = ") + QString::number(retno));
    // A failed print shows its error; the return is stored all the same.
    report::printThroughPrintFile(m_cr1);
}

void frmNewSalesReturn::refreshClick()
{
    m_lost.forget();
    // The boxes are cleared first and the return-number box's reset comes
    // last, so that its list ends filled with "New" selected.
    m_tax->clear();
    m_total->clear();
    m_invoice->clear();
    m_invoice->setEditText(QString());
    m_type->clear();
    m_type->addItems({QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                      QStringLiteral("VOSK")});
    m_type->setCurrentIndex(0);
    focusReturnNo();
}

void frmNewSalesReturn::deleteClick()
{
    if (m_lost.askedFirst())
        return;
    const QString text = m_returnNo->currentText();
    if (ui::msg(QStringLiteral("Do you want to Delete the Sales Return No. ") + text, kAt, ui::Icon::None,
                ui::Buttons::YesNo)
        != ui::Answer::Yes) {
        focusReturnNo();
        return;
    }
    bool isNumber = false;
    const qint64 retno = text.trimmed().toLongLong(&isNumber);
    if (isNumber) {
        // The return this window shows is deleted only as it was loaded
        // (checked again as it is deleted): not another stored under its
        // number since. A number that loaded nothing names the return stored
        // under it now.
        const doccore::Fingerprint shown = m_shown && m_shown->retno == retno ? m_shown->fingerprint : doccore::Fingerprint();
        const RemoveResult res = remove(retno, shown, session::userName());
        m_lost.keep(res, doccore::Write::Delete, QStringLiteral("Sale Return No. %1").arg(retno),
                    [this] { focusReturnNo(); });
        switch (res.status) {
        case RemoveResult::Failed:
        case RemoveResult::Refused:
            ui::msg(res.error, kAt, ui::Icon::Critical);
            return;
        case RemoveResult::Busy:
            ui::msg(QStringLiteral("Busy! Try again"));
            return;
        case RemoveResult::ChangedElsewhere:
            // Nothing was written and no try again can succeed: the cursor
            // goes back to the return-number box, to show it again.
            ui::msg(doccore::changedElsewhereText());
            break;
        case RemoveResult::NotFound:
        case RemoveResult::Removed:
            break;
        }
    }
    focusReturnNo();
}

void frmNewSalesReturn::exitClick() { unload(); }

} // namespace sales
