/*
 * Builds a small window of two criteria frames, each with its own button, and turns the dates
 * picked there into a report run. Both buttons drive the one CrystalReport1: receipts are picked
 * out by a date formula, while the daily cash report has its rows computed by fillDailyCash. The
 * handlers read the pickers at the click, so formLoad needs only to give them a starting date.
 */
#include "reports/frmreport.h"

#include "data/textutil.h"
#include "reports/computedreports.h"
#include "reports/criteriaframes.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>

namespace reports {

namespace {
constexpr int kWidth = 4605;
constexpr int kHeight = 1935;
} // namespace

Frmreport::Frmreport() : ui::Form(QStringLiteral("Frmreport"))
{
    setWindowTitle(QStringLiteral("Report Details"));
    setClientArea(this, kWidth, kHeight);
    // The pickers are taken back by position below, so the order of this list decides which one is
    // the From Date and which the To Date.
    CriteriaFrame f1 = buildFrame(this, {QStringLiteral("Frame1"), QStringLiteral("Money Receipt"), QString(), QString(),
                                         {{QStringLiteral("From Date"), QStringLiteral("DTPicker1")}, {QStringLiteral("To Date"), QStringLiteral("DTPicker2")}},
                                         QStringLiteral("Command2")},
                                  kWidth, kHeight);
    CriteriaFrame f2 = buildFrame(this, {QStringLiteral("Frame2"), QStringLiteral("All details"), QString(), QString(),
                                         {{QStringLiteral("Date"), QStringLiteral("DTPicker9")}}, QStringLiteral("Cmddetails")},
                                  kWidth, kHeight);
    Frame1 = f1.frame;
    Frame2 = f2.frame;
    DTPicker1 = f1.pickers.at(0);
    DTPicker2 = f1.pickers.at(1);
    DTPicker9 = f2.pickers.at(0);
    Command2 = f1.button;
    Cmddetails = f2.button;
    setTabOrderList({DTPicker1, DTPicker2, Command2, Cmddetails, DTPicker9});
    connect(Command2, &QPushButton::clicked, this, [this] { guardedCommand([this] { command2Click(); }); });
    connect(Cmddetails, &QPushButton::clicked, this, [this] { guardedCommand([this] { cmddetailsClick(); }); });
}

void Frmreport::formLoad()
{
    // The window opens where the window system puts a new one.
    const QDate today = QDate::currentDate();
    for (QDateEdit *p : {DTPicker1, DTPicker2, DTPicker9})
        p->setDate(today);
}

void Frmreport::command2Click()
{
    const QDate d1 = pickerDate(DTPicker1), d2 = pickerDate(DTPicker2);
    startRequest(CrystalReport1, QStringLiteral("moneyreceipts.rpt"));
    // For 1 to 31 March 2024 this gives {receipt.recdate}in Date(2024,03,01) to Date(2024,03,31).
    CrystalReport1.setSelectionFormula(QStringLiteral("{receipt.recdate}in Date(") + d1.toString(QStringLiteral("yyyy,MM,dd"))
                                       + QStringLiteral(") to Date(") + d2.toString(QStringLiteral("yyyy,MM,dd")) + QStringLiteral(")"));
    CrystalReport1.setFormula(3003, titleEntry(QStringLiteral("dbate"), QStringLiteral("Money Receipt for dated ") + util::dmy(d1)
                                                                            + QStringLiteral(" and ") + util::dmy(d2)));
    runFilterOnly(CrystalReport1);
}

void Frmreport::cmddetailsClick()
{
    const QDate d = pickerDate(DTPicker9);
    // The day is read once and captured by value, so the title and the computed rows speak of the
    // same date.
    runComputed(CrystalReport1, QStringLiteral("Dailyreport12.rpt"),
                titleEntry(QStringLiteral("ddate"), QStringLiteral("Daily Report As On ") + util::dmy(d)), [d] {
                    fillDailyCash(d, true);
                    return true;
                });
}

} // namespace reports
