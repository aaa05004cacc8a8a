/*
 * Lets the user choose a kind of sales or sales-return report, shows the one filter that kind
 * needs, and sends the filter's value to a report. The constructor stacks the sales frame and the
 * return frame in one grid cell, and stacks the filters inside each frame in the same way, so
 * switching is a matter of visibility. The row number in a kind list ties everything together: the
 * filter handler and the show handler both switch on it. Filter lists that come from the books are
 * read when their kind is chosen, not when the window opens.
 */
#include "reports/frmsalesreport.h"

#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/waitcursor.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace reports {

namespace {

// A filter frame with one labelled list.
QGroupBox *listFrame(const QString &name, const QString &caption, const QString &label, QComboBox *&out,
                     const QString &listName, QWidget *parent)
{
    // The list is handed back through out, so the caller's member pointer is set here; the group
    // box is its parent and deletes it.
    QGroupBox *g = makeGroup(name, caption, parent);
    auto *v = new QVBoxLayout(g);
    v->addWidget(new QLabel(label, g));
    out = makeList(listName, g);
    v->addWidget(out);
    v->addStretch();
    return g;
}

QGroupBox *dateFrame(const QString &name, const QString &caption, QDateEdit *&from, const QString &fromName,
                     QDateEdit *&to, const QString &toName, QWidget *parent)
{
    // Both pickers are handed back through the reference parameters and belong to the group box;
    // their dates are set later, in formLoad.
    QGroupBox *g = makeGroup(name, caption, parent);
    auto *f = new QFormLayout(g);
    from = makeDatePicker(fromName, g);
    to = makeDatePicker(toName, g);
    f->addRow(QStringLiteral("From Date"), from);
    f->addRow(QStringLiteral("To Date"), to);
    return g;
}

const QString kTitle = QStringLiteral("KELTO-TARVELA");

} // namespace

FrmSalesReport::FrmSalesReport() : ui::Form(QStringLiteral("FrmSalesReport"))
{
    setWindowTitle(QStringLiteral("Sales Reports Form"));
    auto *outer = new QVBoxLayout(this);

    auto *ssr = makeGroup(QStringLiteral("FrameSSR"), QString(), this);
    auto *h = new QHBoxLayout(ssr);
    m_optionS = new QRadioButton(QStringLiteral("Sales"), ssr);
    m_optionS->setObjectName(QStringLiteral("OptionS"));
    m_optionSR = new QRadioButton(QStringLiteral("Sales Return"), ssr);
    m_optionSR->setObjectName(QStringLiteral("OptionSR"));
    h->addWidget(m_optionS);
    h->addWidget(m_optionSR);
    outer->addWidget(ssr);

    // A one-cell grid: the sales frame and the return frame both go to row 0, column 0, and the
    // option handlers show one and hide the other.
    auto *stack = new QGridLayout;
    outer->addLayout(stack);

    // Sales.
    m_frameS = makeGroup(QStringLiteral("FrameS"), QStringLiteral("Sales"), this);
    {
        auto *v = new QVBoxLayout(m_frameS);
        v->addWidget(new QLabel(QStringLiteral("Report Formula"), m_frameS));
        m_cboReportFormula = makeList(QStringLiteral("CboReportFormula"), m_frameS);
        v->addWidget(m_cboReportFormula);
        // The five filters share one cell too. They are left unhidden here, since formLoad hides
        // them through ShowSalesFilterFrame.
        auto *filters = new QGridLayout;
        m_frameSeriesWise = listFrame(QStringLiteral("FrameSeriesWise"), QStringLiteral("Series Wise Report"),
                                      QStringLiteral("Select the Series"), m_comboSeries, QStringLiteral("ComboSeries"), m_frameS);
        // The picker numbers run against the layout: 3 and 4 belong to sales, 1 and 2 to the
        // returns.
        m_frameBWDates = dateFrame(QStringLiteral("FrameBWDates"), QStringLiteral("Between Any Two Dates"), m_dt3,
                                   QStringLiteral("DTPicker3"), m_dt4, QStringLiteral("DTPicker4"), m_frameS);
        m_frameCustomer = listFrame(QStringLiteral("FrameCustomer"), QStringLiteral("Customer Wise Report"),
                                    QStringLiteral("Select the Customer Name"), m_comboCustName,
                                    QStringLiteral("ComboCustName"), m_frameS);
        m_frameCustType = listFrame(QStringLiteral("FrameCustType"), QStringLiteral("Customer Type Wise Report"),
                                    QStringLiteral("Select the Customer Type"), m_comboCustType,
                                    QStringLiteral("ComboCustType"), m_frameS);
        m_frameInvNo = listFrame(QStringLiteral("FrameInvNo"), QStringLiteral("Invoice Number Wise Report"),
                                 QStringLiteral("Select Sales Invoice No"), m_listInvNo, QStringLiteral("ListInvNo"), m_frameS);
        for (QGroupBox *g : {m_frameSeriesWise, m_frameBWDates, m_frameCustomer, m_frameCustType, m_frameInvNo})
            filters->addWidget(g, 0, 0);
        v->addLayout(filters);
        m_cmdshow = makeButton(QStringLiteral("Cmdshow"), QStringLiteral("Show Report"), m_frameS);
        v->addWidget(m_cmdshow);
    }
    stack->addWidget(m_frameS, 0, 0);

    // Sales returns, laid over the sales frame.
    m_frameSR = makeGroup(QStringLiteral("FrameSR"), QStringLiteral("Sales Return"), this);
    {
        auto *v = new QVBoxLayout(m_frameSR);
        v->addWidget(new QLabel(QStringLiteral("Report Formula"), m_frameSR));
        m_comboSRFormula = makeList(QStringLiteral("ComboSRFormula"), m_frameSR);
        v->addWidget(m_comboSRFormula);
        auto *subs = new QGridLayout;
        m_frameSRInvBased = listFrame(QStringLiteral("FrameSRInvBased"), QStringLiteral("Invoice Number Wise Report"),
                                      QStringLiteral("Select Sales Invoice No"), m_listSRInvNo,
                                      QStringLiteral("ListSRInvNo"), m_frameSR);
        m_frameSRCustBased = listFrame(QStringLiteral("FrameSRCustBased"), QStringLiteral("Customer Wise Report"),
                                       QStringLiteral("Select the Customer Name"), m_comboSRCustName,
                                       QStringLiteral("ComboSRCustName"), m_frameSR);
        m_frameSRdateBased = dateFrame(QStringLiteral("FrameSRdateBased"), QStringLiteral("Date Wise report"), m_dt1,
                                       QStringLiteral("DTPicker1"), m_dt2, QStringLiteral("DTPicker2"), m_frameSR);
        // These are hidden at once because formLoad deals with the sales filters only;
        // ComboSRFormula_Click brings them up one at a time.
        for (QGroupBox *g : {m_frameSRInvBased, m_frameSRCustBased, m_frameSRdateBased}) {
            subs->addWidget(g, 0, 0);
            g->setVisible(false);
        }
        v->addLayout(subs);
        m_commandSR = makeButton(QStringLiteral("CommandSR"), QStringLiteral("Show Report"), m_frameSR);
        v->addWidget(m_commandSR);
    }
    stack->addWidget(m_frameSR, 0, 0);
    // Until an option is clicked the user sees the sales frame.
    m_frameSR->setVisible(false);

    // This handler only switches two frames and reads no data, whereas the guarded ones below lead
    // to list reading or report runs.
    connect(m_optionS, &QRadioButton::clicked, this, [this] { OptionS_Click(); });
    connect(m_optionSR, &QRadioButton::clicked, this, [this] { ui::guarded([this] { OptionSR_Click(); }); });
    onListChoice(m_cboReportFormula, this, [this] { ui::guarded([this] { ShowSalesFilterFrame(); }); });
    onListChoice(m_comboSRFormula, this, [this] { ui::guarded([this] { ComboSRFormula_Click(); }); });
    connect(m_cmdshow, &QPushButton::clicked, this, [this] { ui::guarded([this] { Cmdshow_Click(); }); });
    connect(m_commandSR, &QPushButton::clicked, this, [this] { ui::guarded([this] { CommandSR_Click(); }); });
}

void FrmSalesReport::formLoad()
{
    // The size is taken while the five sales filters still count in the layout. A hidden widget
    // takes no room in a Qt layout, so calling this after ShowSalesFilterFrame would leave out the
    // space the filters need.
    adjustSize();
    placeAboveCentre(this);
    FillSalesReportKinds();
    ShowSalesFilterFrame();
    // No handler sets the dates again, so a typed range survives a change of report kind.
    for (QDateEdit *d : {m_dt1, m_dt2, m_dt3, m_dt4})
        d->setDate(QDate::currentDate());
}

void FrmSalesReport::HideSalesFilterFrames()
{
    // Must name every sales filter: ShowSalesFilterFrame calls this first and then shows at most
    // one, so a filter left out here would stay visible over the next.
    for (QGroupBox *g : {m_frameBWDates, m_frameCustomer, m_frameCustType, m_frameInvNo, m_frameSeriesWise})
        g->setVisible(false);
}

void FrmSalesReport::FillSalesReportKinds()
{
    // The order of these texts is a contract with the switches in ShowSalesFilterFrame and
    // Cmdshow_Click. "Select" holds row 0, so "Customer Wise", third in the list, is case 3 in
    // both; a new kind in the middle would shift the cases after it.
    fillWithSelect(m_cboReportFormula, {QStringLiteral("Series Wise"), QStringLiteral("Between Any Two Dates"),
                                        QStringLiteral("Customer Wise"), QStringLiteral("Customer Type Wise"),
                                        QStringLiteral("Invoice No Based")});
    ShowSalesFilterFrame(); // choosing "Select" in code is a choice
}

void FrmSalesReport::FillSeriesList()
{
    fillWithSelect(m_comboSeries, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
}

void FrmSalesReport::FillCustomerList()
{
    // In name order on both engines: a server hands the rows over in no order of its own.
    fillWithSelect(m_comboCustName, columnValues(QStringLiteral("SELECT cusname FROM customer ORDER BY cusname")));
}

void FrmSalesReport::FillCustomerTypeList()
{
    fillWithSelect(m_comboCustType, {QStringLiteral("In-Patient"), QStringLiteral("Out-Patient"), QStringLiteral("Others"),
                                     QStringLiteral("VOSK")});
}

void FrmSalesReport::FillInvoiceNoList()
{
    // The wait cursor lasts until the end of the function, so it covers both the query and the
    // filling of the list.
    ui::WaitCursor wait; // every invoice number of the books
    // DISTINCT gives an invoice number once even if salemain holds several rows for it.
    fillWithSelect(m_listInvNo, columnValues(QStringLiteral("SELECT DISTINCT invno FROM salemain ORDER BY invno")));
}

void FrmSalesReport::FillReturnReportKinds()
{
    // Row order matters here as well: ComboSRFormula_Click and CommandSR_Click take 1 as the
    // return number, 2 as the customer and 3 as the dates.
    fillWithSelect(m_comboSRFormula, {QStringLiteral("R.Invoice No Based"), QStringLiteral("Customer Based"),
                                      QStringLiteral("Between Date Based")});
    // With the list back at "Select" this hides all three return filters, including one left open
    // from an earlier visit.
    ComboSRFormula_Click();
}

void FrmSalesReport::FillReturnNoList()
{
    fillWithSelect(m_listSRInvNo, columnValues(QStringLiteral("SELECT retno FROM saleretmain ORDER BY retno")));
    // The caller has already made the frame visible, so the list can take the focus straight away.
    m_listSRInvNo->setFocus(Qt::OtherFocusReason);
}

void FrmSalesReport::FillReturnCustomerList()
{
    fillWithSelect(m_comboSRCustName, columnValues(QStringLiteral("SELECT cusname FROM customer ORDER BY cusname")));
    m_comboSRCustName->setFocus(Qt::OtherFocusReason);
}

void FrmSalesReport::OptionS_Click()
{
    m_frameS->setVisible(true);
    m_frameSR->setVisible(false);
}

void FrmSalesReport::OptionSR_Click()
{
    // The frame is shown before its list is filled and given the focus, because a hidden widget
    // cannot hold the focus in Qt.
    m_frameSR->setVisible(true);
    m_frameS->setVisible(false);
    // Each click on this option starts the return side afresh, with the kind back at "Select".
    // OptionS_Click, by contrast, leaves the sales kind and its filter as they were.
    FillReturnReportKinds();
    m_comboSRFormula->setFocus(Qt::OtherFocusReason);
    m_frameSRCustBased->setVisible(false);
    m_frameSRInvBased->setVisible(false);
}

void FrmSalesReport::ShowSalesFilterFrame()
{
    // Hiding everything first means row 0 and an empty choice (-1) need no code of their own: they
    // fall to the default and leave no filter on screen.
    HideSalesFilterFrames();
    switch (m_cboReportFormula->currentIndex()) {
    case 1:
        m_frameSeriesWise->setVisible(true);
        // The list is refilled whenever its kind is chosen, so an earlier choice in it is dropped;
        // the customer, type and invoice lists behave alike.
        FillSeriesList();
        break;
    case 2:
        m_frameBWDates->setVisible(true);
        break;
    case 3:
        m_frameCustomer->setVisible(true);
        FillCustomerList();
        break;
    case 4:
        m_frameCustType->setVisible(true);
        FillCustomerTypeList();
        break;
    case 5:
        m_frameInvNo->setVisible(true);
        FillInvoiceNoList();
        break;
    default:
        break;
    }
}

void FrmSalesReport::ComboSRFormula_Click()
{
    const int kind = m_comboSRFormula->currentIndex();
    // One comparison per frame both shows the wanted filter and hides the other two. Row 2, for
    // example, shows only the customer frame and then fills its list.
    m_frameSRInvBased->setVisible(kind == 1);
    m_frameSRCustBased->setVisible(kind == 2);
    m_frameSRdateBased->setVisible(kind == 3);
    if (kind == 1)
        FillReturnNoList();
    else if (kind == 2)
        FillReturnCustomerList();
}

void FrmSalesReport::Cmdshow_Click()
{
    // The cases must match those of ShowSalesFilterFrame, so that the value is read from the
    // filter the user can see. On "Select" the button does nothing.
    switch (m_cboReportFormula->currentIndex()) {
    case 1:
        runRequest(m_cr1, sales::series(m_comboSeries->currentText()));
        break;
    case 2:
        runRequest(m_cr1, sales::betweenDates(m_dt3->date(), m_dt4->date()));
        break;
    case 3:
        runRequest(m_cr1, sales::customer(m_comboCustName->currentText()));
        break;
    case 4:
        runRequest(m_cr1, sales::customerType(m_comboCustType->currentText()));
        break;
    case 5:
        runRequest(m_cr1, sales::invoice(m_listInvNo->currentText()));
        break;
    default:
        break;
    }
}

void FrmSalesReport::CommandSR_Click()
{
    switch (m_comboSRFormula->currentIndex()) {
    case 1:
        // Covers both states without a return number: -1 when the list has no current row and 0
        // for "Select". Row 1 is the first real number.
        if (m_listSRInvNo->currentIndex() <= 0) {
            ui::msg(QStringLiteral("PLEASE SELECT THE RETURN NUMBER"), kTitle, ui::Icon::Information);
            return;
        }
        // Returns run on m_cr2, so the settings of the sales report in m_cr1 are left alone.
        runRequest(m_cr2, sales::returnNumber(m_listSRInvNo->currentText()));
        break;
    case 2:
        // The same test as for the return number; the message ends the handler before any request
        // is built.
        if (m_comboSRCustName->currentIndex() <= 0) {
            ui::msg(QStringLiteral("PLEASE SELECT THE CUSTOMER NAME"), kTitle, ui::Icon::Information);
            return;
        }
        runRequest(m_cr2, sales::returnCustomer(m_comboSRCustName->currentText()));
        break;
    case 3:
        // The dates need no such test, because a QDateEdit holds a date from the start.
        runRequest(m_cr2, sales::returnsBetween(m_dt1->date(), m_dt2->date()));
        break;
    default:
        break;
    }
}

} // namespace reports
