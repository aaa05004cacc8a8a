/*
 * Offers two customer reports from overlapping frames and a third, over all customers, that needs
 * no input. The sales report selects stored rows by date and name, while the two balance reports
 * have runComputed write their rows before the report reads them. All three share CrystalReport1,
 * so a request has to be set up afresh each time, and all run under guardedCommand.
 */
#include "reports/frmcustreport.h"

#include "data/db.h"
#include "data/textutil.h"
#include "reports/computedreports.h"
#include "reports/criteriaframes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QSqlQuery>

namespace reports {

namespace {
// Window size in twips. The frames are built at 3885 x 2535, which leaves 75 twips in width and 30
// in height, or 5 and 2 pixels at 96 dpi.
constexpr int kWidth = 3960;
constexpr int kHeight = 2565;
} // namespace

Frmcustreport::Frmcustreport() : ui::Form(QStringLiteral("Frmcustreport"))
{
    setWindowTitle(QStringLiteral("Customer Report"));
    setClientArea(this, kWidth, kHeight);
    const QString name = QStringLiteral("Customer Name"), from = QStringLiteral("From Date"), to = QStringLiteral("To Date");
    // Both frames get the same size and so cover each other; one has to be hidden for the other to
    // be used.
    CriteriaFrame f1 = buildFrame(this, {QStringLiteral("Frame1"), QStringLiteral("Customer Sales Between Date"), name,
                                         QStringLiteral("Combo1"), {{from, QStringLiteral("DTPicker1")}, {to, QStringLiteral("DTPicker2")}},
                                         QStringLiteral("Command1")},
                                  3885, 2535);
    CriteriaFrame f2 = buildFrame(this, {QStringLiteral("Frame2"), QStringLiteral("Customer Due Amount Between Date"), name,
                                         QStringLiteral("Combo2"), {{from, QStringLiteral("DTPicker3")}, {to, QStringLiteral("DTPicker4")}},
                                         QStringLiteral("Command2")},
                                  3885, 2535);
    Frame1 = f1.frame;
    Frame2 = f2.frame;
    Combo1 = f1.combo;
    Combo2 = f2.combo;
    DTPicker1 = f1.pickers.at(0);
    DTPicker2 = f1.pickers.at(1);
    DTPicker3 = f2.pickers.at(0);
    DTPicker4 = f2.pickers.at(1);
    Command1 = f1.button;
    Command2 = f2.button;
    setTabOrderList({Combo1, DTPicker1, DTPicker2, Command1, Combo2, DTPicker3, DTPicker4, Command2});

    // Each box refills only itself on focus, so a name chosen in the other box is left alone.
    onGotFocus(Combo1, [this] { guardedCommand([this] { fillCustomerList(Combo1); }); });
    onGotFocus(Combo2, [this] { guardedCommand([this] { fillCustomerList(Combo2); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guardedCommand([this] { command1Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guardedCommand([this] { command2Click(); }); });
}

// The day is read once so that the four pickers agree.
void Frmcustreport::formLoad()
{
    placeAboveCentre(this);
    const QDate today = QDate::currentDate();
    for (QDateEdit *p : {DTPicker1, DTPicker2, DTPicker3, DTPicker4})
        p->setDate(today);
}

// Names are taken as stored, duplicates included. With no customer, fillNameBoxes shows the
// message and the box keeps its former entries.
void Frmcustreport::fillCustomerList(QComboBox *box)
{
    QStringList names;
    QSqlQuery q = db::exec(QStringLiteral("select cusname from customer order by cusname"));
    while (q.next())
        names << q.value(0).toString();
    fillNameBoxes({box}, names, QStringLiteral("No Customer Introduced. Cannot Proceed"));
}

// Needs no computed rows: the selection formula picks the sales by date and customer. It must
// follow startRequest, which clears the settings of the previous report.
void Frmcustreport::command1Click()
{
    const QString name = chosenName(Combo1);
    const QDate d1 = pickerDate(DTPicker1), d2 = pickerDate(DTPicker2);
    startRequest(CrystalReport1, QStringLiteral("customerinvoicedet.rpt"));
    CrystalReport1.setSelectionFormula(rangeAndNameSelection(QStringLiteral("{salemain.saledate}"), d1, d2,
                                                             QStringLiteral("{salemain.cusname}"), name));
    CrystalReport1.setFormula(3003, titleEntry(QStringLiteral("BDate"), QStringLiteral("Customer Reports for ") + name
                                                                            + QStringLiteral(" Between ") + util::dmy(d1)
                                                                            + QStringLiteral(" and ") + util::dmy(d2)));
    runFilterOnly(CrystalReport1);
}

// The due amounts are computed, so the name and dates go to the fill instead of into a selection
// formula. The lambda refers to these locals and must therefore run before this method returns.
void Frmcustreport::command2Click()
{
    const QString name = chosenName(Combo2);
    const QDate d1 = pickerDate(DTPicker3), d2 = pickerDate(DTPicker4);
    runComputed(CrystalReport1, QStringLiteral("customerdueamtbdate.rpt"),
                titleEntry(QStringLiteral("BDate"), QStringLiteral("Customer Reports for ") + name + QStringLiteral(" Between ")
                                                        + util::dmy(d1) + QStringLiteral(" and ") + util::dmy(d2)),
                [&] {
                    fillCustomerDueBetween(name, d1, d2);
                    return true;
                });
}

// Called from outside rather than by a button of this window, so it brings its own guardedCommand.
// The empty title means that no formula entry is set.
void Frmcustreport::allcustreport()
{
    // The table is always emptied first, so with no customer the report
    // shows no rows rather than another report's.
    guardedCommand([this] {
        runComputed(CrystalReport1, QStringLiteral("Custbalance.rpt"), QString(), [] {
            fillAllCustomerBalance();
            return true;
        });
    });
}

} // namespace reports
