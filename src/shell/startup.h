#pragma once

#include <QString>

class QApplication;

namespace shell {
// Opens the database at path (the one pharmacy.ini names when empty) as the
// program's main connection. A restore running on the server is said, and
// the user tries again (OK) once it is done or gives up (Cancel); any other
// failure is shown as it is. False when the database was not opened.
bool openDatabase(const QString &path = QString());

// Opens the database and runs the program from the log-in window to the end.
// A database that cannot be opened shows its error description and ends the
// program before any window is shown. Returns the exit code.
int runApplication(QApplication &app);
} // namespace shell
