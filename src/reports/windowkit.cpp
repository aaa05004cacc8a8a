/*
 * Builds the named controls of the report selection windows, reads a pair of typed dates and
 * starts a request on a report control. Each maker hands the new control to its parent, which
 * destroys it, and sets an object name by which findChild can reach it.
 */
#include "reports/windowkit.h"

#include "data/textutil.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "report/report.h"
#include "reports/reportrequests.h"

#include <QDateEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWidget>

namespace reports {

QDateEdit *makeDatePicker(const QString &name, QWidget *parent)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

QGroupBox *makeGroup(const QString &name, const QString &caption, QWidget *parent)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

QComboBox *makeList(const QString &name, QWidget *parent, int minimumChars)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    // The width follows minimumChars and not the longest entry, so filling the list neither widens
    // the window nor has each text measured.
    c->setMinimumContentsLength(minimumChars);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Some lists hold every invoice number: their rows are all alike.
    if (auto *v = qobject_cast<QListView *>(c->view()))
        v->setUniformItemSizes(true);
    return c;
}

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog an auto-default button would answer Enter pressed in another field.
    b->setAutoDefault(false);
    return b;
}

std::optional<std::pair<QDate, QDate>> typedRange(QLineEdit *from, QLineEdit *to, const QString &message)
{
    const auto a = util::parseDmy(from->text());
    const auto b = util::parseDmy(to->text());
    if (a && b)
        return std::make_pair(*a, *b);
    // When the first date is good the second must be the bad one; when both fail, the first box is
    // emptied and the second keeps its text.
    QLineEdit *bad = a ? to : from;
    ui::msg(message, QString(), ui::Icon::None);
    bad->clear();
    bad->setFocus(Qt::OtherFocusReason);
    return std::nullopt;
}

bool runRequest(report::ReportControl &control, const Request &r, bool maximised)
{
    applyRequest(control, r);
    // Set after the request is applied, so that nothing the request sets replaces it, and before
    // the action starts the report.
    if (maximised)
        control.setWindowState(report::Maximised);
    return control.setAction(1);
}

} // namespace reports
