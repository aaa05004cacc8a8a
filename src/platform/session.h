#pragma once
// The state every window shares for the whole run of the program: the
// logged-in user, the pharmacy's name and address, and the two small texts
// that pass a mode or a flag between windows. Nothing of it is saved.

#include <QString>

namespace session {

// The logged-in user's name, as typed at log-in; written as `logger`.
QString &userName();
// The pharmacy's name and address (from the main window's heading labels).
QString &pharmacyName();
QString &pharmacyAddress();
// "Stock", "Supplier" or "Customer" for the query window; the report tree writes "C", "P" or "D".
QString &queryMode();
// "NO" while a window's own code moves a line grid's current cell or changes
// its row count; any other value, the initial empty text included, means "YES".
QString &gridEditFlag();
inline bool gridEditAllowed() { return gridEditFlag() != QLatin1String("NO"); }

// Sets the flag to "NO" for the life of the guard, then back to "YES".
class GridEditPause {
public:
    GridEditPause() { gridEditFlag() = QStringLiteral("NO"); }
    ~GridEditPause() { gridEditFlag() = QStringLiteral("YES"); }
    GridEditPause(const GridEditPause &) = delete;
    GridEditPause &operator=(const GridEditPause &) = delete;
};

// Empties the state of a session (log-out).
void reset();

} // namespace session
