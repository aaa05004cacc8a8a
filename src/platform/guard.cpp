#include "platform/guard.h"

#include <QApplication>
#include <QThread>
#include <memory>
#include <new>
#include <vector>

#include "data/db.h"
#include "platform/waitcursor.h"

namespace ui {

namespace {

// The hourglass for the life of every write transaction of the window
// thread: a save that waits for a file another workstation holds shows it
// for the whole wait. Installed once, for every program that has windows.
bool inWindowThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::vector<std::unique_ptr<WaitCursor>> &waitCursors()
{
    static std::vector<std::unique_ptr<WaitCursor>> cursors;
    return cursors;
}

const bool g_writeWatch = [] {
    db::setWriteWatch({[] {
                           if (inWindowThread())
                               waitCursors().push_back(std::make_unique<WaitCursor>());
                       },
                       [] {
                           if (inWindowThread() && !waitCursors().empty())
                               waitCursors().pop_back();
                       }});
    return true;
}();

} // namespace

QString databaseErrorTitle() { return QStringLiteral("Assitance-Tarvela"); }

QString busyText() { return db::busyDescription(); }

bool guarded(const std::function<void()> &fn, const QString &title, Icon icon)
{
    try {
        fn();
        return true;
    } catch (const db::DbError &e) {
        // The file stayed held by another workstation: nothing was done, the
        // user tries again in a moment.
        if (e.isBusy())
            msg(busyText());
        else
            msg(e.description(), title, icon);
        return false;
    }
}

bool guardedBool(const std::function<bool()> &fn, bool onError, const QString &title, Icon icon)
{
    bool result = onError;
    guarded([&] { result = fn(); }, title, icon);
    return result;
}

QString unexpectedErrorText(const std::exception &e, const QString &doing)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("%1 could not be done: this machine ran short of memory. Please close other programs "
                              "and try again.")
            .arg(doing);
    return QStringLiteral("%1 could not be done: the program met an error of its own. Please try again; if it "
                          "happens again, close the program, start it again, and tell the program's supplier what "
                          "was being done.")
        .arg(doing);
}

} // namespace ui
