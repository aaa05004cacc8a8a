#pragma once

namespace masters {
// Registers this folder's windows with the forms registry under their names.
void registerWindows();
} // namespace masters
