/*
 * Takes one small cash payment at a time and stores it, and shows today's payments as a report.
 * The constructor builds the boxes and wires the buttons; formLoad fills the payee list and puts
 * the focus in it. Entering the payee box reads the list again and leaving it stores the typed
 * name. saveClick then checks the three boxes and passes the entry to m_untold, which runs the
 * save.
 */
#include "accounts/petty_expenses_frm.h"

#include "accounts/accountscore.h"
#include "accounts/voucherkit.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace accounts {

namespace {
const QString kError = QStringLiteral("Assitance-Tarvela");
} // namespace

petty_expenses_frm::petty_expenses_frm() : ui::Form(QStringLiteral("petty_expenses_frm"))
{
    // A save whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, kError);
    setWindowTitle(QStringLiteral("Petty expenses"));
    using namespace kit;
    label(this, QStringLiteral("Paid to"), 12, 12, 90);
    m_payee = comboBox(this, QStringLiteral("Combo1"), true, 100, 12, 180);
    label(this, QStringLiteral("Description"), 12, 44, 90);
    m_description = textBox(this, QStringLiteral("Text1"), 100, 44, 180);
    label(this, QStringLiteral("Amount"), 12, 76, 90);
    m_amount = amountBox(this, QStringLiteral("Text2"), 100, 76, 100);
    m_save = button(this, QStringLiteral("Command1"), QStringLiteral("Save"), 12, 120, 85);
    m_close = button(this, QStringLiteral("Command2"), QStringLiteral("Close"), 105, 120, 85);
    m_print = button(this, QStringLiteral("Command3"), QStringLiteral("Print"), 198, 120, 85);
    setEnterAsTab({m_payee, m_description, m_amount});
    setTabOrderList({m_payee, m_description, m_amount, m_save, m_close, m_print});
    auto g = [](std::function<void()> fn) { return [fn] { ui::guarded(fn, kError, ui::Icon::Critical); }; };
    connect(m_save, &QPushButton::clicked, this, g([this] { saveClick(); }));
    connect(m_close, &QPushButton::clicked, this, [this] { unload(); });
    connect(m_print, &QPushButton::clicked, this, [this] { printClick(); });
    onGotFocus(m_payee, g([this] { fillPayees(); }));
    onLostFocus(m_payee, g([this] {
        const QString typed = m_payee->currentText();
        // A blank name sends the focus back to the box. Other text goes to addPayee as typed,
        // outer blanks included, each time the box is left.
        if (typed.trimmed().isEmpty()) {
            m_payee->setFocus(Qt::OtherFocusReason);
            return;
        }
        addPayee(typed);
    }));
}

void petty_expenses_frm::formLoad()
{
    // The window keeps its own size and place on the screen.
    setFixedSize(ui::twips(4500), ui::twips(3150));
    move(ui::twips(3480), ui::twips(1875));
    fillPayees();
    m_payee->setFocus(Qt::OtherFocusReason);
}

// Runs whenever the payee box gets the focus, so names stored in the meantime appear, but a name
// entered earlier is emptied as well. Adding items to an empty combo box selects the first one,
// hence the index of -1 and the empty text afterwards.
void petty_expenses_frm::fillPayees()
{
    m_payee->clear();
    m_payee->setEditText(QString());
    m_payee->addItems(payees());
    m_payee->setCurrentIndex(-1);
    m_payee->setEditText(QString());
}

void petty_expenses_frm::saveClick()
{
    const double amount = util::val(m_amount->text());
    if (m_payee->currentText().trimmed().isEmpty() || amount <= 0 || m_description->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Provide all data"));
        return;
    }
    // The last SAVE of this entry lost its answer with the connection, and
    // the server did not tell whether it stored it: asked first, and the
    // entry not stored a second time.
    const QString entry = QStringList{m_payee->currentText(), m_description->text(), QString::number(amount, 'f', 2)}
                              .join(QLatin1Char('\n'));
    // The entry text is what a repeated save is recognised by: 12.5 and 12.50 are both written as
    // 12.50 in it, so they count as the same entry. Any answer but SaveNow ends the click here.
    if (m_untold.asked(entry, QStringLiteral("the petty cash entry"), kError)
        != doccore::UntoldRaisedSave::Asked::SaveNow)
        return;
    // The time stamp is taken inside the lambda, when the save itself runs.
    m_untold.run(
        entry,
        [&] { savePettyCash(m_payee->currentText(), m_description->text(), amount, QDateTime::currentDateTime()); },
        QStringLiteral("the petty cash entry"));
    ui::msg(QStringLiteral("Data saved"));
}

void petty_expenses_frm::printClick()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy,MM,dd"));
    // m_cr1 lives as long as the window, so it is reset before each print is set up; setAction
    // comes after the file, the formula and the window state. Today is both ends of the date
    // range.
    m_cr1.reset();
    m_cr1.setReportFileName(report::reportPath(QStringLiteral("PettyExpenceReport.rpt")));
    m_cr1.setSelectionFormula(QStringLiteral("{petty_expenses.p_date} in Date(") + today
                              + QStringLiteral(") to Date(") + today + QStringLiteral(")"));
    m_cr1.setWindowState(report::Maximised);
    m_cr1.setAction(1);
}

} // namespace accounts
