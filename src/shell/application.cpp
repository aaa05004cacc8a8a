#include "shell/application.h"

#include <QThreadPool>

#include <exception>

#include "data/db.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace shell {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Qt paints a fill of more than 64 lines (a scroll bar, a window's
    // background) by handing its parts to the threads of the global pool and
    // waiting for them. Waking a thread per processor for each of them cost
    // more than the fill: a report preview's first paint took 8-13 ms with
    // eight threads and 4-5 ms with two. Nothing else of the program runs on
    // that pool.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError &e) {
        ui::msg(e.description(), QStringLiteral("Assitance-Tarvela"), ui::Icon::Exclamation);
    } catch (const std::exception &e) {
        ui::msg(ui::unexpectedErrorText(e, QStringLiteral("What was asked")), QStringLiteral("Assitance-Tarvela"),
                ui::Icon::Exclamation);
    }
    return false;
}

} // namespace shell
