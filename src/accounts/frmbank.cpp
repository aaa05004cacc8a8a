/*
 * Runs one entry window for two numbered books, bank deposits and petty expenses, with the chosen
 * Book deciding the table, the captions and whether there is a Print button. A new entry goes from
 * Add through the boxes to Save; a stored one is recalled by typing its Sno after Show and goes
 * back through Update. Whether the Sno box is enabled tells the two paths apart, and m_recalled
 * holds the number that Update may replace. Database work is left to the accounts functions, while
 * this code moves the focus, switches the buttons and shows the messages.
 */
#include "accounts/frmbank.h"

#include "accounts/voucherkit.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace accounts {

namespace {
const QString kTarvelha = QStringLiteral("KELTO-TARVELHA");
const QString kError = QStringLiteral("Assitance-Tarvela");
} // namespace

Frmbank::Frmbank(Book book)
    : ui::Form(book == Book::Bank ? QStringLiteral("Frmbank") : QStringLiteral("Frmpettyexp")), m_book(book),
      m_table(book == Book::Bank ? NumberedBook::bank() : NumberedBook::petty())
{
    // A save or update whose outcome the server did not tell is let go to the next window of the kind.
    m_untold.watch(this, QStringLiteral("Assitance-Tarvela"),
                   [this](const SaveResult &r) { return QStringLiteral("%1 No. %2").arg(documentName()).arg(r.number); });
    const bool bank = book == Book::Bank;
    setWindowTitle(bank ? QStringLiteral("Bank Details") : QStringLiteral("Petty Expenses"));
    setFixedSize(620, 290);
    using namespace kit;
    const int b = 130;
    label(this, QStringLiteral("Sno"), 12, 12);
    m_text[1] = textBox(this, QStringLiteral("Text1"), b, 12, 100);
    label(this, QStringLiteral("Date"), 300, 12, 60);
    m_medt = dateBox(this, QStringLiteral("medt"), 360, 12);
    label(this, bank ? QStringLiteral("Bank Id") : QStringLiteral("Paid To"), 12, 44);
    m_combo1 = comboBox(this, QStringLiteral("Combo1"), true, b, 44, 200);
    label(this, bank ? QStringLiteral("Bank Name") : QStringLiteral("Narration"), 12, 76);
    m_text[2] = textBox(this, QStringLiteral("Text2"), b, 76, 460);
    label(this, QStringLiteral("Amount"), 12, 108);
    m_text[3] = amountBox(this, QStringLiteral("Text3"), b, 108, 120);
    label(this, QStringLiteral("Reamrks"), 12, 140);
    m_text[4] = textBox(this, QStringLiteral("Text4"), b, 140, 460);
    int x = 12;
    // Hands out the button positions from left to right: each call returns the current x and moves
    // on by the width plus 10, giving 12, 112, 212, 312. Exit therefore lands at 412 for the bank,
    // and at 512 for petty expenses, where Print takes 412.
    auto next = [&x](int w = 90) {
        const int at = x;
        x += w + 10;
        return at;
    };
    m_add = button(this, QStringLiteral("Cmdadd"), QStringLiteral("&Add"), next(), 200);
    m_save = button(this, QStringLiteral("cmdsave"), QStringLiteral("&Save"), next(), 200);
    m_show = button(this, QStringLiteral("cmsahow"), QStringLiteral("S&how"), next(), 200);
    m_update = button(this, QStringLiteral("cmdupdate"), QStringLiteral("&Update"), next(), 200);
    if (!bank) {
        m_print = button(this, QStringLiteral("Command1"), QStringLiteral("&Print"), next(), 200);
        connect(m_print, &QPushButton::clicked, this, [this] { printClick(); });
    }
    m_exit = button(this, QStringLiteral("Cmsexit"), QStringLiteral("&Exit"), next(), 200);

    // Wraps a handler so that it runs under ui::guarded with this window's title. The inner lambda
    // captures fn by value because it outlives this constructor.
    auto g = [](std::function<void()> fn) { return [fn] { ui::guarded(fn, kError, ui::Icon::Critical); }; };
    connect(m_add, &QPushButton::clicked, this, g([this] { addClick(); }));
    connect(m_save, &QPushButton::clicked, this, g([this] { saveClick(); }));
    connect(m_show, &QPushButton::clicked, this, [this] { showClick(); });
    connect(m_update, &QPushButton::clicked, this, g([this] { updateClick(); }));
    connect(m_exit, &QPushButton::clicked, this, [this] { unload(); });

    setEnterAsTab({m_text[1], m_medt, m_combo1, m_text[2], m_text[3], m_text[4]});
    QList<QWidget *> order{m_add, m_text[1], m_medt, m_combo1, m_text[2], m_text[3], m_text[4], m_save, m_show,
                           m_update};
    if (m_print)
        order << m_print;
    order << m_exit;
    setTabOrderList(order);
    onLostFocus(m_medt, g([this] { dateLostFocus(); }));
    // The books differ here: a bank id looks up its stored name, whereas a petty amount is put
    // into the standard amount format when its box is left.
    if (bank)
        onLostFocus(m_combo1, g([this] { idLostFocus(); }));
    else
        onLostFocus(m_text[3], [this] { m_text[3]->setText(util::amount(util::val(m_text[3]->text()))); });
    onLostFocus(m_text[4], [this] { remarksLostFocus(); });
    onLostFocus(m_text[1], [this] { snoLostFocus(); });
    onGotFocus(m_medt, [this] { m_medt->selectAll(); });
}

void Frmbank::formLoad()
{
    clearEntry();
    m_medt->setText(util::dmy(QDate::currentDate()));
    m_text[1]->setEnabled(false);
    m_save->setEnabled(false);
    m_update->setEnabled(false);
    m_add->setFocus(Qt::OtherFocusReason);
}

// Drops the pending save and the recalled number along with the texts, so Update is refused until
// another entry has been shown. The date stays, which lets several entries of one day follow each
// other. The id list is emptied too and is filled again when the date box is left.
void Frmbank::clearEntry()
{
    m_untold.forget();
    m_recalled.reset();
    for (int i = 1; i <= 4; ++i)
        m_text[i]->clear();
    m_combo1->clear();
    m_combo1->setEditText(QString());
}

// The number shown is a preview, for example 42 when the largest stored is 41; saveNumbered
// settles the final one. Save stays disabled until the remarks box is left.
void Frmbank::addClick()
{
    clearEntry();
    m_text[1]->setEnabled(false);
    m_save->setEnabled(false);
    m_text[1]->setText(QString::number(nextVoucherNumber(m_table.table)));
    m_medt->setFocus(Qt::OtherFocusReason);
}

void Frmbank::dateLostFocus()
{
    // The typed id is kept and put back because a combo box makes the first item added to an empty
    // list its current one, which would replace the text.
    const QString typed = m_combo1->currentText();
    m_combo1->addItems(numberedIds(m_table));
    m_combo1->setEditText(typed);
}

void Frmbank::idLostFocus()
{
    if (const auto name = numberedNameOf(m_table, m_combo1->currentText().trimmed()))
        m_text[2]->setText(*name);
    else
        m_text[2]->setFocus(Qt::OtherFocusReason);
}

// An enabled Sno box means the user came through Show, so Update is the next step; otherwise it is
// Save.
void Frmbank::remarksLostFocus()
{
    QPushButton *next = m_text[1]->isEnabled() ? m_update : m_save;
    next->setEnabled(true);
    next->setFocus(Qt::OtherFocusReason);
}

// Returns the first empty box in the order id, name, amount, or nullptr when all three are filled.
// The texts are not trimmed, so a box holding only spaces counts as filled.
QWidget *Frmbank::firstEmptyRequired() const
{
    if (m_combo1->currentText().isEmpty())
        return m_combo1;
    if (m_text[2]->text().isEmpty())
        return m_text[2];
    if (m_text[3]->text().isEmpty())
        return m_text[3];
    return nullptr;
}

// The values must follow the member order of NumberedEntry: all are strings, so a swapped pair
// would still compile.
NumberedEntry Frmbank::entry() const
{
    return {m_text[1]->text(), kit::dateText(m_medt), m_combo1->currentText(), m_text[2]->text(), m_text[3]->text(),
            m_text[4]->text()};
}

void Frmbank::saved()
{
    ui::msg(QStringLiteral("RECORD SAVED"), QString(), ui::Icon::Information);
    m_save->setEnabled(false);
    clearEntry();
}

QString Frmbank::documentName() const
{
    return m_table.table == NumberedBook::bank().table ? QStringLiteral("Bank Entry") : QStringLiteral("Petty Expense");
}

void Frmbank::saveClick()
{
    if (QWidget *empty = firstEmptyRequired()) {
        empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    const SaveResult r = kit::savedOnce(m_untold, documentName(), [&] { return saveNumbered(m_table, entry()); });
    if (kit::saveStopped(this, r, m_text[1]))
        return;
    saved();
}

void Frmbank::showClick()
{
    clearEntry();
    m_text[1]->setEnabled(true);
    m_text[1]->setFocus(Qt::OtherFocusReason);
}

// Text that is not a whole number, such as "12a", and a failed lookup both end in "Not matched"; a
// whole number without a stored entry gets its own message.
void Frmbank::snoLostFocus()
{
    const QString typed = m_text[1]->text().trimmed();
    if (typed.isEmpty()) {
        m_text[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_save->setEnabled(false);
    bool whole = false;
    const qint64 sno = typed.toLongLong(&whole);
    std::optional<NumberedEntry> e;
    if (whole) {
        try {
            e = findNumbered(m_table, sno);
        } catch (const db::DbError &) {
            whole = false;
        }
    }
    // Forgotten before the outcome is examined, so a failed lookup cannot leave the previous entry
    // open to Update.
    m_recalled.reset();
    if (!whole) {
        ui::msg(QStringLiteral("Not matched"), kError, ui::Icon::Critical);
        m_text[1]->clear();
        return;
    }
    if (!e) {
        m_text[1]->setFocus(Qt::OtherFocusReason);
        ui::msg(QStringLiteral("Please enter correct Sno"), kTarvelha, ui::Icon::Critical);
        m_text[1]->clear();
        return;
    }
    m_medt->setText(e->date);
    m_combo1->setEditText(e->id);
    m_text[2]->setText(e->name);
    m_text[3]->setText(m_book == Book::Petty ? util::amount(util::val(e->amount)) : e->amount);
    m_text[4]->setText(e->remarks);
    m_recalled = sno;
}

// Compares numbers, not texts, so "007" still matches a recalled 7, but changing the box to 8 does
// not.
bool Frmbank::showsRecalled() const
{
    bool whole = false;
    const qint64 sno = m_text[1]->text().trimmed().toLongLong(&whole);
    return whole && m_recalled && *m_recalled == sno;
}

void Frmbank::updateClick()
{
    if (ui::msg(QStringLiteral("ARE YOU SURE YOU WANT TO UPDATE THE RECORD ?"), kTarvelha, ui::Icon::None,
                ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    if (m_text[1]->text().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("PLEASE Enter the Sno"), kTarvelha, ui::Icon::Information);
        m_text[1]->setEnabled(true);
        m_text[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Update changes the entry recalled with Show, never another one stored
    // under the number meanwhile (a new entry's number after Add).
    if (!showsRecalled()) {
        ui::msg(QStringLiteral("Please Show the entry to Update. A new entry is written with Save"), kTarvelha,
                ui::Icon::Information);
        return;
    }
    // The stored entry is replaced only by a complete one.
    if (QWidget *empty = firstEmptyRequired()) {
        empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The last write's outcome the server did not tell: asked first.
    const SaveResult r =
        kit::savedOnce(m_untold, documentName(), [&] { return updateNumbered(m_table, entry()); }, doccore::Write::Update);
    if (kit::saveStopped(this, r, nullptr))
        return;
    saved();
    // With the Sno box open, another number can be typed and recalled without pressing Show again.
    m_text[1]->setEnabled(true);
}

void Frmbank::printClick()
{
    const QString typed = m_text[1]->text().trimmed();
    // The typed text goes into the report's selection formula, so it must parse as a whole number
    // first; 15 gives "{pettyexp.sno} = 15".
    bool whole = false;
    typed.toLongLong(&whole);
    if (!whole) {
        ui::msg(QStringLiteral("PLEASE Enter the Sno"), kTarvelha, ui::Icon::Information);
        return;
    }
    m_report.reset();
    m_report.setReportFileName(report::reportPath(QStringLiteral("pettyexpensesnew.rpt")));
    m_report.setSelectionFormula(QStringLiteral("{pettyexp.sno} = ") + typed);
    m_report.setFormula(3003, QStringLiteral("bdate ='Pettey expenses sno ") + typed + QLatin1Char('\''));
    m_report.setWindowState(report::Maximised);
    m_report.setAction(1);
}

} // namespace accounts
