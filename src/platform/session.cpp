/*
 * Accessors hand out references to file-local strings, so callers assign the shared state
 * directly.
 */
#include "platform/session.h"

namespace session {

namespace {
QString g_user, g_name, g_address, g_mode, g_flag;
}

QString &userName() { return g_user; }
QString &pharmacyName() { return g_name; }
QString &pharmacyAddress() { return g_address; }
QString &queryMode() { return g_mode; }
QString &gridEditFlag() { return g_flag; }

void reset()
{
    // The pharmacy's name and address survive log-out.
    g_user.clear();
    g_mode.clear();
    g_flag.clear();
}

} // namespace session
