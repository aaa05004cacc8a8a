#pragma once
// Small helpers of the masters' window tests: a fresh database and scripted
// messages per test, windows shown and active so that focus moves raise the
// windows' focus events as a person's moves do.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "fixture/fixture.h"
#include "masters/register_masters.h"
#include "platform/forms.h"
#include "platform/messages.h"

namespace mtest {

struct Env {
    std::unique_ptr<fixture::TempDatabase> db = std::make_unique<fixture::TempDatabase>();
    std::unique_ptr<ui::ScriptedMessages> msgs = std::make_unique<ui::ScriptedMessages>();
};

inline void registerOnce()
{
    static bool done = false;
    if (!done) {
        masters::registerWindows();
        done = true;
    }
}

// Loads the window by name, shows it and makes it the active window.
template <class T> T *open(const QString &name)
{
    registerOnce();
    T *f = ui::forms().formAs<T>(name);
    if (!f)
        return nullptr;
    ui::forms().show(f, ui::ShowMode::Free);
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        return nullptr;
    QCoreApplication::processEvents();
    return f;
}

inline void closeAll()
{
    ui::forms().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Moves the focus as a Tab or a click would.
inline void focus(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

// Types into an editable combo box as a person would, through the window's key filters.
inline void typeInto(QComboBox *box, const QString &text)
{
    ui::typeText(box->lineEdit(), text);
}

} // namespace mtest
