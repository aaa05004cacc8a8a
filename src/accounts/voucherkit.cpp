#include "accounts/voucherkit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "platform/docwindow.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace accounts::kit {

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w)
{
    return ui::placedLabel(parent, text, QRect(x, y, w, 24));
}

QLineEdit *textBox(QWidget *parent, const QString &name, int x, int y, int w)
{
    return ui::placedLineEdit(parent, name, x, y, w);
}

QLineEdit *amountBox(QWidget *parent, const QString &name, int x, int y, int w)
{
    QLineEdit *box = textBox(parent, name, x, y, w);
    ui::takeFiguresOnly(box, ui::kAmountDecimals);
    return box;
}

QLineEdit *dateBox(QWidget *parent, const QString &name, int x, int y) { return ui::placedDateBox(parent, name, x, y); }

QComboBox *comboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w)
{
    return ui::placedComboBox(parent, name, editable, x, y, w);
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w)
{
    return ui::commandButton(parent, name, caption, QRect(x, y, w, 30));
}

namespace {

// Drops the list once the box's window is active again with the box still
// focused: a message box that had the activation when the cursor arrived
// (a leave check's message) is waited out; the window then has a moment to
// come back.
void dropWhenActive(QPointer<QComboBox> b, int tries)
{
    if (!b)
        return;
    if (b->window()->isActiveWindow()) {
        if (b->hasFocus() && b->count() > 0)
            b->showPopup();
        return;
    }
    const bool boxUp = QApplication::activeModalWidget() != nullptr;
    if (!boxUp && tries >= 50)
        return;
    QTimer::singleShot(20, b, [b, tries, boxUp] { dropWhenActive(b, boxUp ? 0 : tries + 1); });
}

} // namespace

void dropListOnFocus(ui::Form *form, QComboBox *box)
{
    form->onGotFocus(box, [box] {
        QPointer<QComboBox> b(box);
        QTimer::singleShot(0, box, [b] { dropWhenActive(b, 0); });
    });
    // The open list marks the item the box shows, also when a key changed
    // the box under it: Enter in the list then keeps what the box shows.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int i) {
        if (box->view()->isVisible() && i >= 0)
            box->view()->setCurrentIndex(box->model()->index(i, box->modelColumn(), box->rootModelIndex()));
    });
    // A list still open when the focus has left its box closes without a
    // choice: a key meant for the next control never picks in it.
    QObject::connect(qApp, &QApplication::focusChanged, box, [box](QWidget *, QWidget *now) {
        QWidget *list = box->view()->window();
        if (!list->isVisible() || !now || now == box || now->window() == list)
            return;
        box->hidePopup();
    });
}

void showRefusal(QWidget *window, const SaveResult &r)
{
    ui::msg(r.text, r.title, r.icon);
    if (auto *w = window->findChild<QWidget *>(r.focus); w && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

bool saveStopped(QWidget *window, const SaveResult &r, QLineEdit *numberBox)
{
    if (r.status == SaveResult::Refused) {
        showRefusal(window, r);
        return true;
    }
    if (r.status == SaveResult::Busy) {
        // The next free number when it could be read; otherwise the box
        // keeps what it shows.
        if (numberBox && r.number > 0)
            numberBox->setText(QString::number(r.number));
        ui::msg(ui::busyText());
        return true;
    }
    if (r.status == SaveResult::Failed)
        throw db::DbError(r.error);
    return false;
}

SaveResult savedOnce(doccore::UntoldSave<SaveResult> &untold, const QString &document,
                     const std::function<SaveResult()> &save, doccore::Write what)
{
    const doccore::Write keptWhat = untold.what();
    std::optional<SaveResult> kept = untold.asked();
    if (kept && kept->status == SaveResult::Saved)
        ui::msg(doccore::writtenAfterAllText(keptWhat, QStringLiteral("%1 No. %2").arg(document).arg(kept->number)),
                QString(), ui::Icon::Information);
    const SaveResult r = kept ? *kept : save();
    untold.keep(r, kept ? keptWhat : what);
    return r;
}

void voucherCommands(QWidget *form, QPushButton **cmd, int step, int y, const std::function<void(int)> &onClick)
{
    static const char *captions[4] = {"&REFRESH", "&SAVE", "&DELETE", "&EXIT"};
    static const int order[4] = {1, 0, 2, 3};
    ui::commandArray(form, cmd, 4, captions, order, [step, y](int k) { return QRect(60 + k * step, y, 110, 30); },
                     onClick);
}

void runVoucherCommand(int index, const std::function<void()> &refresh, const std::function<void()> &save,
                       const std::function<void()> &exit)
{
    const QString title = QStringLiteral("Assitance-Tarvela");
    switch (index) {
    case 0:
        ui::guarded(refresh, title, ui::Icon::Critical);
        break;
    case 1:
        ui::guarded(save, title, ui::Icon::Critical);
        break;
    case 3:
        exit();
        break;
    default:
        break;
    }
}

void trackShift(ui::Form *form, bool *shift, const QList<QWidget *> &boxes)
{
    form->setKeyPreview([shift, boxes](QWidget *target, QKeyEvent *e) {
        for (QWidget *box : boxes)
            if (isIn(target, box))
                *shift = e->modifiers() == Qt::ShiftModifier;
        return ui::KeyResult::pass();
    });
}

} // namespace accounts::kit
