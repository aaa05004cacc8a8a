#include "shell/startup.h"

#include <QApplication>

#include "data/db.h"
#include "platform/forms.h"
#include "platform/messages.h"

namespace shell {

bool openDatabase(const QString &path)
{
    for (;;) {
        try {
            db::openMainConnection(path);
            return true;
        } catch (const db::DbError &e) {
            if (!db::isRestoreRunning(e)) {
                ui::msg(e.description(), QString(), ui::Icon::Critical);
                return false;
            }
            // The restore ends by itself: the user waits and tries again.
            if (ui::msg(e.description() + QStringLiteral("\n\nPress OK to try again, or Cancel to close the program."),
                        QString(), ui::Icon::Exclamation, ui::Buttons::OkCancel)
                != ui::Answer::Ok)
                return false;
        }
    }
}

int runApplication(QApplication &app)
{
    // The program ends by its own commands (EXIT, Exit, the tree's "Yes", the
    // main window's close box), not when a window happens to be the last one.
    app.setQuitOnLastWindowClosed(false);
    // A database that cannot be opened ends the program before any window.
    if (!openDatabase())
        return 1;
    // The log-in window reads the database as it loads: an error there is shown
    // and ends the program, as an unopened database does.
    try {
        if (!ui::forms().show(QStringLiteral("login"), ui::ShowMode::Free))
            return 1;
    } catch (const db::DbError &e) {
        ui::msg(e.description(), QString(), ui::Icon::Critical);
        return 1;
    }
    return app.exec();
}

} // namespace shell
