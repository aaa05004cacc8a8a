#include "platform/guard.h"

#include "data/db.h"

namespace ui {

QString databaseErrorTitle() { return QStringLiteral("Assitance-Tarvela"); }

bool guarded(const std::function<void()> &fn, const QString &title, Icon icon)
{
    try {
        fn();
        return true;
    } catch (const db::DbError &e) {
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

} // namespace ui
