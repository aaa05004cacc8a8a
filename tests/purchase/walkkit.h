#pragma once
// Walking a window as the user does, with the real message boxes: keys on
// whatever has the focus, and each box recorded with its title and icon.

#include <QApplication>
#include <QtTest>

#include "fixture/realbox.h"
#include "platform/messages.h"

namespace walk {

// The real boxes, with the title (the application's when a box has none of
// its own) and the icon of each recorded beside its text.
class WalkBoxes : public fixture::RealMessageBoxes {
public:
    ui::Answer show(const QString &text, const QString &title, ui::Icon icon, ui::Buttons buttons) override
    {
        seen << QStringLiteral("%1|%2|%3").arg(text, title.isEmpty() ? ui::applicationTitle() : title).arg(int(icon));
        return fixture::RealMessageBoxes::show(text, title, icon, buttons);
    }
    QStringList seen;
};

// A box as WalkBoxes records it.
inline QString shown(const QString &text, const QString &title, ui::Icon icon)
{
    return QStringLiteral("%1|%2|%3").arg(text, title).arg(int(icon));
}

inline QWidget *focused() { return QApplication::focusWidget(); }

// A key as the user presses it, on whatever has the focus.
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *f = focused();
    QVERIFY2(f, "nothing has the focus");
    QTest::keyClick(f, Qt::Key(key), mods);
}

inline void typeText(const QString &text)
{
    QWidget *f = focused();
    QVERIFY2(f, "nothing has the focus");
    QTest::keyClicks(f, text);
}

// The window system brings back the window under a box that closed; a box
// shown while no window was active (right after another box) has no window
// under it, so the walk brings the window back as the window system would.
inline void windowBack(QWidget *window)
{
    if (QTest::qWaitFor([window] { return window->isActiveWindow(); }, 300))
        return;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning() << "window not active again";
}

// Each queued answer given, then the focus in `where`.
inline bool answeredThenFocus(QWidget *where)
{
    if (!fixture::boxesAnswered())
        return false;
    windowBack(where->window());
    return fixture::waitForFocus(where);
}

// Puts the cursor on w as a click would, once its window is active again.
inline bool focusOn(QWidget *w)
{
    w->setFocus();
    return fixture::waitForFocus(w);
}

} // namespace walk
