#pragma once
// Opening and driving the accounts windows in the suites.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "platform/forms.h"

namespace accountstest {

// Closes a list that dropped open when its box got the focus.
inline void closePopups()
{
    QCoreApplication::processEvents();
    while (QWidget *p = QApplication::activePopupWidget())
        p->close();
}

// Loads and shows a window by name, active, as the main window's entries do.
template <class T> T *open(const QString &name)
{
    T *f = ui::forms().formAs<T>(name);
    if (!f)
        return nullptr;
    ui::forms().show(f, ui::ShowMode::Free);
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        qWarning() << "window not active";
    closePopups();
    return f;
}

// Enter in a box (the focus put there first, as a click would).
inline void enter(QWidget *w)
{
    if (!w->hasFocus()) {
        w->setFocus(Qt::MouseFocusReason);
        closePopups();
    }
    ui::typeKey(w, Qt::Key_Return);
    closePopups();
}

// Types a box's text at once (no Shift held) and leaves it with Enter.
inline void enterText(QLineEdit *box, const QString &text)
{
    box->setText(text);
    enter(box);
}
inline void enterText(QComboBox *box, const QString &text)
{
    if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentText(text);
    enter(box);
}

inline QWidget *focused() { return QApplication::focusWidget(); }

} // namespace accountstest
