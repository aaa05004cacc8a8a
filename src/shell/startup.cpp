#include "shell/startup.h"

#include <QApplication>

#include "data/db.h"
#include "platform/forms.h"
#include "platform/messages.h"

namespace shell {

int runApplication(QApplication &app)
{
    try {
        db::openMainConnection();
    } catch (const db::DbError &e) {
        ui::msg(e.description(), QString(), ui::Icon::Critical);
        return 1;
    }
    if (!ui::forms().show(QStringLiteral("login"), ui::ShowMode::Free))
        return 1;
    return app.exec();
}

} // namespace shell
