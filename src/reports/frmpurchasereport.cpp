/*
 * Turns the choices of a purchase half and a purchase return half into report requests and runs
 * them on the one control m_cr1. Radio buttons switch between the halves; in each, a list of kinds
 * decides which filter frame is shown, and the Show handlers read the same list index again to
 * build the matching request. The order of the entries in a kind list is therefore tied to the
 * case numbers in two methods. The requests come from the purchase functions, and run applies and
 * starts them.
 */
#include "reports/frmpurchasereport.h"

#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "reports/listfill.h"
#include "reports/reportrequests.h"
#include "reports/criteriaframes.h"
#include "reports/windowkit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace reports {

namespace {

// The parent owns the box; the object name is set so that the box can be found by it.
QLineEdit *textBox(const QString &name, QWidget *parent)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(name);
    return t;
}

// The bill number typed into the input box: a whole number (a fraction rounds
// to the nearest, halves to the even one); nullopt for anything else.
std::optional<qint64> billNumberOf(const std::optional<QString> &answer)
{
    // No answer at all is treated like an unreadable one.
    if (!answer)
        return std::nullopt;
    bool ok = false;
    const double v = answer->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) >= 9.0e18)
        return std::nullopt;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4; 0.5 gives 0, which Cmdshow_Click
    // turns away.
    return qint64(std::nearbyint(v));
}

} // namespace

// Widgets are created with their frame as parent, which owns and deletes them. The handlers are
// connected last, when the widgets they use exist.
FrmPurchaseReport::FrmPurchaseReport() : ui::Form(QStringLiteral("FrmPurchaseReport"))
{
    setWindowTitle(QStringLiteral("Purchase Reports Form"));
    auto *outer = new QVBoxLayout(this);

    auto *choose = makeGroup(QStringLiteral("Frame2"), QStringLiteral("Choose the type"), this);
    auto *h = new QHBoxLayout(choose);
    m_option1 = new QRadioButton(QStringLiteral("Purchase"), choose);
    m_option1->setObjectName(QStringLiteral("Option1"));
    m_option2 = new QRadioButton(QStringLiteral("Purchase Return"), choose);
    m_option2->setObjectName(QStringLiteral("Option2"));
    h->addWidget(m_option1);
    h->addWidget(m_option2);
    outer->addWidget(choose);

    // Both halves go into the same cell of this grid, so they take the same place and the option
    // handlers show one and hide the other.
    auto *stack = new QGridLayout;
    outer->addLayout(stack);

    m_framePurchase = makeGroup(QStringLiteral("FramePurchase"), QStringLiteral("Purchase"), this);
    {
        auto *v = new QVBoxLayout(m_framePurchase);
        v->addWidget(new QLabel(QStringLiteral("Select Type"), m_framePurchase));
        m_cboReportField = makeList(QStringLiteral("CboReportField"), m_framePurchase);
        v->addWidget(m_cboReportField);
        auto *filters = new QGridLayout;
        m_frameBWDates = makeGroup(QStringLiteral("FrameBWDates"), QStringLiteral("Between Dates"), m_framePurchase);
        auto *d = new QFormLayout(m_frameBWDates);
        m_txtFrom = textBox(QStringLiteral("TxtFromdate"), m_frameBWDates);
        m_txtTo = textBox(QStringLiteral("TxtTodate"), m_frameBWDates);
        d->addRow(QStringLiteral("From Date"), m_txtFrom);
        d->addRow(QStringLiteral("To Date"), m_txtTo);
        m_frameSupName = makeGroup(QStringLiteral("FrameSupName"), QStringLiteral("Suplier Name"), m_framePurchase);
        auto *s = new QVBoxLayout(m_frameSupName);
        s->addWidget(new QLabel(QStringLiteral("Supplier Name"), m_frameSupName));
        m_cboSupName = makeList(QStringLiteral("CboSupName"), m_frameSupName);
        s->addWidget(m_cboSupName);
        m_frameRefNo = makeGroup(QStringLiteral("FrameRefNo"), QStringLiteral("Referance Number"), m_framePurchase);
        auto *r = new QFormLayout(m_frameRefNo);
        m_txtRefNo = textBox(QStringLiteral("TxtRefNo"), m_frameRefNo);
        r->addRow(QStringLiteral("Ref.No"), m_txtRefNo);
        // The three filters share one cell too. They are not hidden here: formLoad does that by
        // way of FillPurchaseReportKinds and ShowPurchaseFilterFrame.
        for (QGroupBox *g : {m_frameBWDates, m_frameSupName, m_frameRefNo})
            filters->addWidget(g, 0, 0);
        v->addLayout(filters);
        // One button serves all purchase kinds and stands outside the filter frames, so it stays
        // visible whichever filter is shown. The return half has a button inside each of its two
        // frames instead.
        m_cmdshow = makeButton(QStringLiteral("Cmdshow"), QStringLiteral("Show"), m_framePurchase);
        v->addWidget(m_cmdshow);
    }
    stack->addWidget(m_framePurchase, 0, 0);

    m_frameReturn = makeGroup(QStringLiteral("FramePurchasereturn"), QStringLiteral("Purchase Return"), this);
    {
        auto *v = new QVBoxLayout(m_frameReturn);
        v->addWidget(new QLabel(QStringLiteral("Select the Type"), m_frameReturn));
        m_comboPurRetType = makeList(QStringLiteral("ComboPurRetType"), m_frameReturn);
        v->addWidget(m_comboPurRetType);
        auto *subs = new QGridLayout;
        m_frameSRBWDates = makeGroup(QStringLiteral("FrameSRBWDates"), QStringLiteral("Between Dates"), m_frameReturn);
        auto *d = new QFormLayout(m_frameSRBWDates);
        m_dt1 = makeDatePicker(QStringLiteral("DTPicker1"), m_frameSRBWDates);
        m_dt2 = makeDatePicker(QStringLiteral("DTPicker2"), m_frameSRBWDates);
        m_command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("SHOW"), m_frameSRBWDates);
        d->addRow(QStringLiteral("From Date"), m_dt1);
        d->addRow(QStringLiteral("To Date"), m_dt2);
        d->addRow(m_command1);
        m_framePRSupName = makeGroup(QStringLiteral("FramePRSupName"), QString(), m_frameReturn);
        auto *p = new QVBoxLayout(m_framePRSupName);
        m_labelPRType = new QLabel(m_framePRSupName);
        m_labelPRType->setObjectName(QStringLiteral("LabelPRType"));
        m_comboPRType = makeList(QStringLiteral("ComboPRType"), m_framePRSupName);
        m_cmdPRShow = makeButton(QStringLiteral("CmdPRShow"), QStringLiteral("Show Report"), m_framePRSupName);
        p->addWidget(m_labelPRType);
        p->addWidget(m_comboPRType);
        p->addWidget(m_cmdPRShow);
        // Hidden from the start, until ComboPurRetType_Click shows the one that fits the chosen
        // kind.
        for (QGroupBox *g : {m_frameSRBWDates, m_framePRSupName}) {
            subs->addWidget(g, 0, 0);
            g->setVisible(false);
        }
        v->addLayout(subs);
        v->addStretch();
    }
    stack->addWidget(m_frameReturn, 0, 0);

    // The typed boxes are left only with a date (a reference): Enter and any
    // other way out run the same check.
    setEnterAsTab(m_txtFrom, m_txtTo);
    setEnterAsTab(m_txtTo, m_cmdshow);
    setEnterAsTab(m_txtRefNo, m_cmdshow);
    onValidate(m_txtFrom, [this] { return dateBoxLeft(m_txtFrom); });
    onValidate(m_txtTo, [this] { return dateBoxLeft(m_txtTo); });
    onValidate(m_txtRefNo, [this] { return !m_txtRefNo->text().isEmpty(); });

    // Option1_Click and CboSupName_Click only change visibility or focus and are connected
    // directly; the handlers that read lists or run reports go through ui::guarded.
    connect(m_option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(m_option2, &QRadioButton::clicked, this, [this] { ui::guarded([this] { Option2_Click(); }); });
    onListChoice(m_cboReportField, this, [this] { ui::guarded([this] { ShowPurchaseFilterFrame(); }); });
    onListChoice(m_cboSupName, this, [this] { CboSupName_Click(); });
    onListChoice(m_comboPurRetType, this, [this] { ui::guarded([this] { ComboPurRetType_Click(); }); });
    connect(m_cmdshow, &QPushButton::clicked, this, [this] { ui::guarded([this] { Cmdshow_Click(); }); });
    connect(m_cmdPRShow, &QPushButton::clicked, this, [this] { ui::guarded([this] { CmdPRShow_Click(); }); });
    connect(m_command1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Command1_Click(); }); });
}

// The size is settled before the window is placed, since centring depends on it. The return kinds
// are not filled here but each time Option2_Click shows that half.
void FrmPurchaseReport::formLoad()
{
    adjustSize();
    placeAboveCentre(this);
    FillPurchaseReportKinds();
    m_frameReturn->setVisible(false);
    m_dt1->setDate(QDate::currentDate());
    m_dt2->setDate(QDate::currentDate());
}

// Decides whether the focus may leave a date box: true lets it go, false keeps it. An empty box is
// refused silently, an unreadable text with a message and an emptied box, and a text that parseDmy
// accepts stays as typed.
bool FrmPurchaseReport::dateBoxLeft(QLineEdit *box)
{
    if (box->text().isEmpty())
        return false;
    if (util::parseDmy(box->text()))
        return true;
    ui::msg(QStringLiteral("It is not a valid date"), QString(), ui::Icon::None);
    box->clear();
    return false;
}

// ShowPurchaseFilterFrame calls this before showing a filter, so that no two are visible in the
// shared cell.
void FrmPurchaseReport::HidePurchaseFilterFrames()
{
    for (QGroupBox *g : {m_frameBWDates, m_frameSupName, m_frameRefNo})
        g->setVisible(false);
}

// The "Select" entry takes index 0, so the kinds are 1 to 4 in the order given here. Moving or
// inserting one means changing the cases in ShowPurchaseFilterFrame and Cmdshow_Click as well.
void FrmPurchaseReport::FillPurchaseReportKinds()
{
    fillWithSelect(m_cboReportField, {QStringLiteral("Between Dates"), QStringLiteral("With Bill No"),
                                      QStringLiteral("With Supplier Name"), QStringLiteral("Referance No")});
    ShowPurchaseFilterFrame(); // choosing "Select" in code is a choice
}

// Without suppliers the list is emptied, even of "Select", and the focus is not moved to it.
void FrmPurchaseReport::FillSupplierList()
{
    const QStringList names = columnValues(QStringLiteral("SELECT supname FROM supplier ORDER BY supname"));
    if (names.isEmpty()) {
        m_cboSupName->clear();
        ui::msg(QStringLiteral("Please Check the Supplier in the Supplier List"), QString(), ui::Icon::None);
        return;
    }
    fillWithSelect(m_cboSupName, names);
    m_cboSupName->setFocus(Qt::OtherFocusReason);
}

// Index 1 is the invoice number, 2 the supplier and 3 the dates, as ComboPurRetType_Click and
// CmdPRShow_Click expect. The explicit call brings the frames into line with the fresh "Select"
// entry.
void FrmPurchaseReport::FillReturnReportKinds()
{
    fillWithSelect(m_comboPurRetType, {QStringLiteral("Return Invoice No"), QStringLiteral("Supplier"),
                                       QStringLiteral("Between Dates")});
    ComboPurRetType_Click();
}

// Fills the same box as FillReturnSupplierList. Whether its text is a return number or a supplier
// is known only from the index of m_comboPurRetType.
void FrmPurchaseReport::FillReturnNoList()
{
    fillWithSelect(m_comboPRType, columnValues(QStringLiteral("SELECT retno FROM purchretmain ORDER BY retno")));
}

void FrmPurchaseReport::FillReturnSupplierList()
{
    fillWithSelect(m_comboPRType, columnValues(QStringLiteral("SELECT supname FROM supplier ORDER BY supname")));
}

void FrmPurchaseReport::Option1_Click()
{
    m_framePurchase->setVisible(true);
    m_frameReturn->setVisible(false);
}

// Refilling the kinds puts the return half back to "Select" with both of its frames hidden,
// whereas Option1_Click shows the purchase half as it was left.
void FrmPurchaseReport::Option2_Click()
{
    m_frameReturn->setVisible(true);
    m_framePurchase->setVisible(false);
    FillReturnReportKinds();
}

void FrmPurchaseReport::ShowPurchaseFilterFrame()
{
    const int kind = m_cboReportField->currentIndex();
    // With no current entry the method stops before hiding anything, so the visible filter stays.
    if (kind < 0)
        return;
    HidePurchaseFilterFrames();
    switch (kind) {
    case 1:
        m_frameBWDates->setVisible(true);
        m_txtFrom->clear();
        m_txtTo->clear();
        m_txtFrom->setFocus(Qt::OtherFocusReason);
        break;
    // A bill number has no filter frame: choosing this kind goes straight to Cmdshow_Click, which
    // asks for the number.
    case 2:
        Cmdshow_Click();
        break;
    case 3:
        m_frameSupName->setVisible(true);
        FillSupplierList();
        break;
    case 4:
        m_frameRefNo->setVisible(true);
        m_txtRefNo->setFocus(Qt::OtherFocusReason);
        break;
    // Index 0, "Select", leaves all three filters hidden.
    default:
        break;
    }
}

void FrmPurchaseReport::CboSupName_Click()
{
    // Index 0 is the "Select" entry and names no supplier, so the focus moves on only from index
    // 1.
    if (m_cboSupName->currentIndex() > 0)
        m_cmdshow->setFocus(Qt::OtherFocusReason);
}

// Common end of all requests of this window. The request, window state and options are set before
// setAction(1), which starts the run and so has to stay last.
void FrmPurchaseReport::run(const Request &r, bool clearOptions)
{
    applyRequest(m_cr1, r);
    m_cr1.setWindowState(report::Maximised);
    if (clearOptions) {
        m_cr1.setOption(11, false);
        m_cr1.setOption(10, false);
    }
    m_cr1.setAction(1);
}

void FrmPurchaseReport::Cmdshow_Click()
{
    switch (m_cboReportField->currentIndex()) {
    case 1: {
        // Both dates are needed: an empty or wrong box is pointed out instead
        // of running a report with half a range.
        const auto range = typedRange(m_txtFrom, m_txtTo, QStringLiteral("It is not a valid date"));
        if (!range)
            return;
        // The request takes the texts as typed as well as the parsed dates, so the boxes are
        // cleared only after the run; if it throws, the entries are still there.
        run(purchase::betweenDates(m_txtFrom->text(), m_txtTo->text(), range->first, range->second), true);
        m_txtFrom->clear();
        m_txtTo->clear();
        break;
    }
    case 2: {
        const auto n = billNumberOf(ui::Messages::current().input(QStringLiteral("Enter the bill no"), QString(), QStringLiteral("0")));
        // Unreadable input, no answer and 0 all end in the same message. An entry of 0.4 is
        // rejected too, since it rounds to 0.
        if (!n || *n == 0) {
            ui::msg(QStringLiteral("Enter the bill no "), QString(), ui::Icon::Critical);
            return;
        }
        run(purchase::billNumber(*n), true);
        break;
    }
    case 3:
        run(purchase::supplier(m_cboSupName->currentText()), true);
        break;
    case 4:
        // The check on leaving the box does not cover this: a finished run clears the box, so a
        // second press of Show would find it empty.
        if (m_txtRefNo->text().isEmpty()) {
            m_txtRefNo->setFocus(Qt::OtherFocusReason);
            return;
        }
        run(purchase::referenceNumber(m_txtRefNo->text()), true);
        m_txtRefNo->clear();
        break;
    default:
        break;
    }
}

// The two frames share one cell, so each case hides one before showing the other. The list for
// kinds 1 and 2 is read anew at every choice, which also drops the entries of the other kind.
void FrmPurchaseReport::ComboPurRetType_Click()
{
    switch (m_comboPurRetType->currentIndex()) {
    case 1:
        m_frameSRBWDates->setVisible(false);
        m_framePRSupName->setVisible(true);
        m_labelPRType->setText(QStringLiteral("Select the Return Invoice No"));
        FillReturnNoList();
        m_comboPRType->setFocus(Qt::OtherFocusReason);
        break;
    case 2:
        m_frameSRBWDates->setVisible(false);
        m_framePRSupName->setVisible(true);
        m_labelPRType->setText(QStringLiteral("Select the Supplier Name"));
        FillReturnSupplierList();
        m_comboPRType->setFocus(Qt::OtherFocusReason);
        break;
    // The dates need no list, and the pickers keep the days last set in them.
    case 3:
        m_framePRSupName->setVisible(false);
        m_frameSRBWDates->setVisible(true);
        break;
    // Covers "Select" and the state without a current entry: neither frame is shown.
    default:
        m_framePRSupName->setVisible(false);
        m_frameSRBWDates->setVisible(false);
        break;
    }
}

// Reads the shared box as a return number or a supplier according to the kind. The date range,
// kind 3, is not handled here because its frame has its own button, served by Command1_Click.
void FrmPurchaseReport::CmdPRShow_Click()
{
    switch (m_comboPurRetType->currentIndex()) {
    case 1:
        run(purchase::returnNumber(m_comboPRType->currentText()), true);
        break;
    case 2:
        run(purchase::returnSupplier(m_comboPRType->currentText()), true);
        break;
    default:
        break;
    }
}

// The pickers supply real dates, so no text has to be checked as in Cmdshow_Click. This is the one
// call that passes false, which makes run leave options 10 and 11 alone.
void FrmPurchaseReport::Command1_Click()
{
    run(purchase::returnsBetween(m_dt1->date(), m_dt2->date()), false);
}

} // namespace reports
