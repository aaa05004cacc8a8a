#pragma once

namespace purchase {
// Registers this folder's windows with the forms registry under their names.
void registerWindows();
} // namespace purchase
