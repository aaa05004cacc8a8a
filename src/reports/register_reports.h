#pragma once

namespace reports {
// Registers this folder's windows with the forms registry under their names.
void registerWindows();
} // namespace reports
