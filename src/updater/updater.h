#pragma once

// Publishing the update status, and the updater's start.
//
// The update check, download and installation are not here yet: the updater
// starts in the phase "idle" and stays there.

#include "common/app.h"
#include "updater/update_status.h"

namespace quorvel {

// Stores `status` as the current one (under the status lock, held only for
// the copy), sends it to the main page as "updater-state" and posts a rebuild
// of the tray menu to the main thread, so that its update item follows the
// phase. A failed send or post is ignored. Any thread; hold no other lock.
void set_updater_state(App& app, const UpdateStatus& status);

// The set-up step's start of the updater: the phase becomes "idle".
// Main thread.
void start_updater(App& app);

}  // namespace quorvel
