#include "reports/criteriaframes.h"

#include "platform/forms.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/waitcursor.h"
#include "report/report.h"
#include "reports/computedreports.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace reports {

namespace {

const QString kErrorTitle = QStringLiteral("ERROR");

void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(ui::twips(left), ui::twips(top), ui::twips(width), ui::twips(height));
}

QLabel *label(QWidget *parent, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->move(ui::twips(left), ui::twips(top));
    l->adjustSize();
    return l;
}

// The menu shows one frame and hides the others; a cursor left in a hidden
// frame would take the user's typing out of sight. When a frame is shown and
// the window's focus is nowhere or in a hidden control, the frame's first
// control in the tab order takes it.
class FrameCursor : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *frame = qobject_cast<QWidget *>(o))
                takeCursor(frame);
        return false;
    }

private:
    static void takeCursor(QWidget *frame)
    {
        QWidget *window = frame->window();
        if (!window->isVisible())
            return;
        QWidget *now = window->focusWidget();
        if (now && now->isVisible())
            return;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
            if (frame->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    }
};

// Tab and Shift+Tab leave a date picker for the next or previous control of
// the window's tab order, one stop per control; the arrow keys move between
// day, month and year.
class PickerTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const bool back = ke->key() == Qt::Key_Backtab || (ke->key() == Qt::Key_Tab && (ke->modifiers() & Qt::ShiftModifier));
        if (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab)
            return false;
        auto *form = qobject_cast<ui::Form *>(static_cast<QWidget *>(o)->window());
        if (!form)
            return false;
        if (back)
            form->tabBackward();
        else
            form->tabForward();
        return true;
    }
};

} // namespace

CriteriaFrame buildFrame(QWidget *parent, const FrameLayout &layout, int widthTwips, int heightTwips)
{
    CriteriaFrame out;
    out.frame = new QGroupBox(layout.caption, parent);
    out.frame->setObjectName(layout.name);
    out.frame->setStyleSheet(QStringLiteral("QGroupBox#%1::title { color: red; }").arg(layout.name));
    place(out.frame, 0, 0, widthTwips, heightTwips);
    out.frame->installEventFilter(new FrameCursor(out.frame));
    // A frame without a name box has its dates where the name box would be.
    const int shift = layout.nameLabel.isEmpty() ? -600 : 0;
    if (!layout.nameLabel.isEmpty()) {
        QLabel *l = label(out.frame, layout.nameLabel, 0, 270);
        l->move((out.frame->width() - l->width()) / 2, l->y());
        out.combo = new QComboBox(out.frame);
        out.combo->setObjectName(layout.comboName);
        out.combo->setEditable(true);
        out.combo->setInsertPolicy(QComboBox::NoInsert);
        place(out.combo, 180, 600, widthTwips - 510, 315);
    }
    const int n = int(layout.pickers.size());
    const int pickerWidth = 1665;
    for (int i = 0; i < n; ++i) {
        // One picker stands in the middle when the frame has no name box,
        // on the left under it otherwise; two stand side by side.
        int left = 120 + i * (widthTwips - 2 * 120 - pickerWidth);
        if (n == 1 && layout.nameLabel.isEmpty())
            left = (widthTwips - pickerWidth) / 2;
        QLabel *l = label(out.frame, layout.pickers.at(i).first, 0, 1080 + shift);
        l->move(ui::twips(left + pickerWidth / 2) - l->width() / 2, l->y());
        auto *p = new QDateEdit(out.frame);
        p->setObjectName(layout.pickers.at(i).second);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        p->setDate(QDate::currentDate());
        p->installEventFilter(new PickerTab(p));
        place(p, left, 1350 + shift, pickerWidth, 465);
        out.pickers << p;
    }
    out.button = new QPushButton(QStringLiteral("SHOW"), out.frame);
    out.button->setObjectName(layout.buttonName);
    out.button->setAutoDefault(false);
    out.button->setDefault(false);
    place(out.button, (widthTwips - 1000) / 2, 1980 + shift, 1000, 400);
    return out;
}

void setClientArea(QWidget *window, int widthTwips, int heightTwips)
{
    window->setFont(QFont(QStringLiteral("MS Sans Serif")));
    window->setFixedSize(ui::twips(widthTwips), ui::twips(heightTwips));
}

void placeAboveCentre(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(s.x() + (s.width() - size.width()) / 2, s.y() + (s.height() - size.height()) / 2 - ui::twips(550));
}

QDate pickerDate(const QDateEdit *picker) { return picker->date(); }

bool fillNameBoxes(const QList<QComboBox *> &boxes, const QStringList &names, const QString &noneMessage)
{
    if (names.isEmpty()) {
        ui::msg(noneMessage, QStringLiteral("KELTO-ASSIST"), ui::Icon::Critical, ui::Buttons::Ok);
        return false;
    }
    for (QComboBox *box : boxes) {
        box->clear();
        box->addItems(names);
        box->setCurrentIndex(0);
    }
    return true;
}

QString chosenName(const QComboBox *box)
{
    // A name the list holds is taken as it is stored, blanks around it
    // included, so that it selects its own rows; the list entry is the one
    // the box shows, chosen or typed without those blanks.
    const QString shown = box->currentText().trimmed();
    const int current = box->currentIndex();
    if (current >= 0 && box->itemText(current).trimmed().compare(shown, Qt::CaseInsensitive) == 0)
        return box->itemText(current);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).trimmed().compare(shown, Qt::CaseInsensitive) == 0)
            return box->itemText(i);
    return shown;
}

void startRequest(report::ReportControl &control, const QString &fileName)
{
    control.reset();
    control.setReportFileName(report::reportPath(fileName));
}

bool refreshConnection()
{
    QString error;
    if (report::refreshMainConnection(&error))
        return true;
    ui::msg(error, kErrorTitle, ui::Icon::Exclamation);
    return false;
}

void runFilterOnly(report::ReportControl &control)
{
    control.setWindowState(report::Maximised);
    if (!refreshConnection())
        return;
    control.setAction(1);
}

void runComputed(report::ReportControl &control, const QString &fileName, const QString &title,
                 const std::function<bool()> &fill)
{
    if (!refreshConnection())
        return;
    ui::WaitCursor wait;
    ScratchRun run;
    if (!fill()) {
        run.commit();
        return;
    }
    startRequest(control, fileName);
    if (!title.isEmpty())
        control.setFormula(3003, title);
    control.setWindowState(report::Maximised);
    runAndCommit(run, control, &wait);
}

void guardedCommand(const std::function<void()> &body) { ui::guarded(body, kErrorTitle, ui::Icon::Exclamation); }

} // namespace reports
