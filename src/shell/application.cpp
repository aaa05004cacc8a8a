#include "shell/application.h"

#include <exception>

#include "data/db.h"
#include "platform/messages.h"

namespace shell {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError &e) {
        ui::msg(e.description(), QStringLiteral("Assitance-Tarvela"), ui::Icon::Exclamation);
    } catch (const std::exception &e) {
        ui::msg(QString::fromLocal8Bit(e.what()), QStringLiteral("Assitance-Tarvela"), ui::Icon::Exclamation);
    }
    return false;
}

} // namespace shell
