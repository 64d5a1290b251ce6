#pragma once

// Bringing the main window forward.

#include "runtime/update_status.h"

namespace quorvel {

namespace shell {
class Shell;
}

// Shows the main window and gives it the keyboard focus, unless the updater
// holds it back (`updates.hold_main_window`) while it decides at start-up
// whether an update is installed at once. A missing window or a failing call
// is ignored. Main thread.
void show_main_window(shell::Shell& shell, Updates& updates);

}  // namespace quorvel
