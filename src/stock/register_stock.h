#pragma once

namespace stock {
// Registers this folder's windows with the forms registry under their names.
void registerWindows();
} // namespace stock
