/*
 * Prints the petty expenses of a date range and removes the petty cash of a range, as two separate
 * actions. Each reads the two date pickers at the moment of its click, so a printout matches a
 * removal only if the dates are not changed in between.
 */
#include "accounts/petty_expenses_delete_frm.h"

#include "accounts/accountscore.h"
#include "accounts/voucherkit.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace accounts {

namespace {
QDateEdit *picker(QWidget *parent, const QString &name, int x, int y)
{
    auto *p = new QDateEdit(parent);
    p->setObjectName(name);
    p->setCalendarPopup(true);
    p->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    p->setGeometry(x, y, 120, 24);
    return p;
}
} // namespace

petty_expenses_delete_frm::petty_expenses_delete_frm() : ui::Form(QStringLiteral("petty_expenses_delete_frm"))
{
    setWindowTitle(QStringLiteral("Petty expenses_delete"));
    setFixedSize(330, 130);
    kit::label(this, QStringLiteral("From"), 12, 12, 40);
    m_from = picker(this, QStringLiteral("DTPicker1"), 50, 12);
    kit::label(this, QStringLiteral("To"), 180, 12, 24);
    m_to = picker(this, QStringLiteral("DTPicker2"), 204, 12);
    m_print = kit::button(this, QStringLiteral("Command5"), QStringLiteral("&Print"), 12, 70);
    m_delete = kit::button(this, QStringLiteral("Command6"), QStringLiteral("&Delete"), 118, 70);
    m_close = kit::button(this, QStringLiteral("Command7"), QStringLiteral("&Close"), 224, 70);
    connect(m_print, &QPushButton::clicked, this, [this] { printClick(); });
    connect(m_delete, &QPushButton::clicked, this,
            [this] { ui::guarded([this] { deleteClick(); }, QStringLiteral("Assitance-Tarvela"), ui::Icon::Critical); });
    connect(m_close, &QPushButton::clicked, this, [this] { unload(); });
}

void petty_expenses_delete_frm::formLoad()
{
    m_from->setDate(QDate::currentDate());
    m_to->setDate(QDate::currentDate());
}

void petty_expenses_delete_frm::printClick()
{
    // The hard copy is of the petty-cash payments the removal takes away.
    const QString f = QStringLiteral("yyyy,MM,dd");
    // The report control is a member that lives on between clicks, so it is reset before the new
    // file and range are set.
    m_cr1.reset();
    m_cr1.setReportFileName(report::reportPath(QStringLiteral("petty_expenses.rpt")));
    // Picking 1 to 30 April 2024 gives "{petty_expenses.p_date}in Date(2024,04,01) to
    // Date(2024,04,30)". The yyyy,MM,dd pattern supplies the three arguments of Date, and both end
    // days are included.
    m_cr1.setSelectionFormula(QStringLiteral("{petty_expenses.p_date}in Date(") + m_from->date().toString(f)
                              + QStringLiteral(") to Date(") + m_to->date().toString(f) + QStringLiteral(")"));
    m_cr1.setAction(1);
}

// Two questions must both be answered with Yes; any other answer returns before anything is
// removed. The dates are read after the second answer.
void petty_expenses_delete_frm::deleteClick()
{
    if (ui::msg(QStringLiteral("Have you taken a hard copy of the expenses. Click 'Yes' to delete"), QString(),
                ui::Icon::None, ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    if (ui::msg(QStringLiteral("Are you sure?"), QString(), ui::Icon::None, ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    removePettyCash(m_from->date(), m_to->date());
}

} // namespace accounts
