#pragma once

namespace reports {
// Registers this folder's windows with the forms registry under their names.
void registerWindows();
// Registers every window of the program, of every folder, as the program
// starts with them.
void registerEveryWindow();
} // namespace reports
