/*
 * Turns the choices made in four small windows into report requests and runs them. The customer
 * and supplier lists have the same layout, "Select" in row 0, the "All" item in row 1 and names
 * from row 2, and the row chosen decides both the request and the report control. Customers and
 * payments go through runRequest(), while suppliers and petty expenses apply the request, add
 * their own settings and call setAction(1) last. The button clicks run their handlers inside
 * ui::guarded().
 */
#include "reports/listings.h"

#include "data/db.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "reports/listfill.h"
#include "reports/reportrequests.h"
#include "reports/criteriaframes.h"
#include "reports/windowkit.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

namespace {

// A frame with a labelled name list and the Show Report button.
QGroupBox *nameFrame(QWidget *w, const QString &frameName, const QString &label, const QString &listName,
                     const QString &buttonName, QComboBox *&list, QPushButton *&show)
{
    // The layout installs itself on the window, which must not have one yet. The list and the
    // button go back to the caller through the reference parameters.
    auto *outer = new QVBoxLayout(w);
    auto *frame = makeGroup(frameName, QString(), w);
    auto *v = new QVBoxLayout(frame);
    v->addWidget(new QLabel(label, frame));
    list = makeList(listName, frame, 26);
    v->addWidget(list);
    show = makeButton(buttonName, QStringLiteral("Show Report"), frame);
    v->addWidget(show);
    outer->addWidget(frame);
    return frame;
}

// The name list's items: "Select", the "All" item, then the names.
void fillNames(QComboBox *list, const QString &all, const QString &sql)
{
    // The names are read before the list is touched, so a query that throws leaves the old items
    // in place.
    QStringList items = columnValues(sql);
    // fillWithSelect() puts "Select" above this item, which makes it row 1; the button handlers
    // rely on that.
    items.prepend(all);
    fillWithSelect(list, items);
}

} // namespace

// ---------------------------------------------------------------- customers

FrmCustomer::FrmCustomer() : ui::Form(QStringLiteral("FrmCustomer"))
{
    setWindowTitle(QStringLiteral("Customer Reports Form"));
    nameFrame(this, QStringLiteral("FrameCustomerReport"), QStringLiteral("Select Customer Name"),
              QStringLiteral("ComboCustName"), QStringLiteral("Command1"), m_list, m_show);
    // The list is read afresh each time it gets the focus.
    onGotFocus(m_list, [this] { ui::guarded([this] { FillCustomerList(); }); });
    connect(m_show, &QPushButton::clicked, this, [this] { ui::guarded([this] { Command1_Click(); }); });
}

void FrmCustomer::formLoad()
{
    // The size is settled before the window is placed, since resizing it afterwards would shift
    // its middle.
    adjustSize();
    placeAboveCentre(this);
}

void FrmCustomer::FillCustomerList()
{
    // Each refill goes back to "Select", so a name chosen earlier has to be chosen again.
    fillNames(m_list, QStringLiteral("All Customers"), QStringLiteral("SELECT cusname FROM customer ORDER BY cusname"));
}

void FrmCustomer::Command1_Click()
{
    const int i = m_list->currentIndex();
    // Row -1 (nothing chosen) and row 0 ("Select") run no report. The text is compared as well
    // because in an editable list it can differ from the row chosen.
    if (i < 1 || m_list->currentText() != m_list->itemText(i))
        return;
    if (i == 1)
        runRequest(m_cr2, listing::allCustomers());
    else
        runRequest(m_cr1, listing::oneCustomer(m_list->currentText()));
}

// ---------------------------------------------------------------- suppliers

FrmSupplierReport::FrmSupplierReport() : ui::Form(QStringLiteral("FrmSupplierReport"))
{
    setWindowTitle(QStringLiteral("Supplier Reports Form"));
    nameFrame(this, QStringLiteral("FrameSupplierReport"), QStringLiteral("Select the Supplier"),
              QStringLiteral("ComboSupplier"), QStringLiteral("CommandShow"), m_list, m_show);
    connect(m_show, &QPushButton::clicked, this, [this] { ui::guarded([this] { CommandShow_Click(); }); });
}

void FrmSupplierReport::formLoad()
{
    adjustSize();
    placeAboveCentre(this);
    // These names are read once per load, not at each focus as the customers' are.
    FillSupplierList();
}

void FrmSupplierReport::FillSupplierList()
{
    fillNames(m_list, QStringLiteral("All Suppliers"), QStringLiteral("SELECT supname FROM supplier ORDER BY supname"));
}

void FrmSupplierReport::CommandShow_Click()
{
    const int i = m_list->currentIndex();
    // The same test as for customers, but here the user is told and sent back to the list.
    if (i < 1 || m_list->currentText() != m_list->itemText(i)) {
        ui::msg(QStringLiteral("Please Check the suppliers"), QString(), ui::Icon::None);
        m_list->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool all = i == 1;
    // A reference, so that the settings below reach the form's own control and not a copy.
    report::ReportControl &cr = all ? m_cr2 : m_cr1;
    applyRequest(cr, all ? listing::allSuppliers() : listing::oneSupplier(m_list->currentText()));
    cr.setWindowState(report::Maximised);
    cr.setOption(11, false);
    cr.setOption(10, false);
    // Only the report on all suppliers is given a connection here; the path is written with the
    // platform's own separators.
    if (all)
        cr.setConnect(0, QStringLiteral("provider=microsoft.jet.oledb.4.0;data source = ")
                             + QDir::toNativeSeparators(db::mainConnectionPath()));
    // Last, so that the request and all the settings are in place when the action starts.
    cr.setAction(1);
}

// ---------------------------------------------------------------- payments

FrmPayment::FrmPayment() : ui::Form(QStringLiteral("FrmPayment"))
{
    setWindowTitle(QStringLiteral("Payment Report"));
    auto *v = new QVBoxLayout(this);
    m_show = makeButton(QStringLiteral("Command1"), QStringLiteral("Show Report"), this);
    v->addWidget(m_show);
    connect(m_show, &QPushButton::clicked, this, [this] { ui::guarded([this] { Command1_Click(); }); });
}

void FrmPayment::formLoad()
{
    adjustSize();
    placeAboveCentre(this);
}

void FrmPayment::Command1_Click() { runRequest(m_cr1, listing::payments()); }

// ---------------------------------------------------------------- petty expenses

FrmPettyExpenses::FrmPettyExpenses() : ui::Form(QStringLiteral("FrmPettyExpenses"))
{
    setWindowTitle(QStringLiteral("Petty Expenses"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = makeGroup(QStringLiteral("Frame1"), QString(), this);
    auto *f = new QFormLayout(frame);
    m_from = new QLineEdit(frame);
    m_from->setObjectName(QStringLiteral("TextFromDate"));
    m_to = new QLineEdit(frame);
    m_to->setObjectName(QStringLiteral("TextToDate"));
    m_show = makeButton(QStringLiteral("Cmdshow"), QStringLiteral("Show Report"), frame);
    f->addRow(QStringLiteral("From Date"), m_from);
    f->addRow(QStringLiteral("To Date"), m_to);
    f->addRow(m_show);
    outer->addWidget(frame);
    // The form sees the key presses of both boxes before they do, which lets eventFilter() take
    // Enter.
    m_from->installEventFilter(this);
    m_to->installEventFilter(this);
    connect(m_show, &QPushButton::clicked, this, [this] { ui::guarded([this] { Cmdshow_Click(); }); });
}

void FrmPettyExpenses::formLoad()
{
    adjustSize();
    placeAboveCentre(this);
}

bool FrmPettyExpenses::eventFilter(QObject *o, QEvent *e)
{
    if ((o == m_from || o == m_to) && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // Return is the main keyboard's key, Enter the keypad's.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            dateBoxEnter(static_cast<QLineEdit *>(o));
            // True ends the key press here, so the box does not handle it too.
            return true;
        }
    }
    return ui::Form::eventFilter(o, e);
}

void FrmPettyExpenses::dateBoxEnter(QLineEdit *box)
{
    // Enter in an empty box does nothing, not even a message; the dates are required only when the
    // report is asked for.
    if (box->text().isEmpty())
        return;
    // From the first box the focus goes to the second, and from the second to the button.
    if (util::parseDmy(box->text())) {
        (box == m_from ? static_cast<QWidget *>(m_to) : m_show)->setFocus(Qt::TabFocusReason);
        return;
    }
    ui::msg(QStringLiteral("Enter correct date like 18/09/2000"), QString(), ui::Icon::None);
    box->clear();
    box->setFocus(Qt::OtherFocusReason);
}

void FrmPettyExpenses::Cmdshow_Click()
{
    // Both dates are needed before the report runs.
    const auto range = typedRange(m_from, m_to, QStringLiteral("Enter correct date like 18/09/2000"));
    if (!range)
        return;
    // This must come before the boxes are cleared, as the request takes their texts along with the
    // parsed dates.
    applyRequest(m_cr1, listing::pettyExpenses(m_from->text(), m_to->text(), range->first, range->second));
    m_cr1.setOption(10, false);
    m_cr1.setOption(11, false);
    m_from->clear();
    m_to->clear();
    m_from->setFocus(Qt::OtherFocusReason);
    m_cr1.setWindowState(report::Maximised);
    m_cr1.setAction(1);
}

} // namespace reports
