#pragma once

class QApplication;

namespace shell {
// Opens the database and runs the program from the log-in window to the end.
// A database that cannot be opened shows its error description and ends the
// program before any window is shown. Returns the exit code.
int runApplication(QApplication &app);
} // namespace shell
