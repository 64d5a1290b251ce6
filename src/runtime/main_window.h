#pragma once

// Bringing the main window forward.

#include "common/app.h"

namespace quorvel {

// Shows the main window and gives it the keyboard focus, unless the updater
// holds it back while it decides at start-up whether an update is installed
// at once. A missing window or a failing call is ignored. Main thread.
void show_main_window(App& app);

}  // namespace quorvel
