#pragma once

namespace shell {
// Registers the users-and-rights editor, the password change and the about box.
void registerToolWindows();
} // namespace shell
