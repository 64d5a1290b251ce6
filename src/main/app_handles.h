#pragma once

// The narrow handles that the floors below take, cut from the App: each
// floor reaches only the states and services it works with. Inline, so that
// a test of a lower floor builds the same handles from its own App.

#include "common/app.h"
#include "scheduler/clock.h"
#include "updater/updater.h"

namespace quorvel {

// The updater's handles; the environment and the clock are the App's, or the
// real ones where it names none.
inline UpdaterHandles updater_handles(App& app) {
  return UpdaterHandles{app.shell,         app.updates,
                        app.native_locale, app.database,
                        app.scheduler,     updater_environment_of(app.env.updater),
                        clock_of(app.env), app.started_in_background};
}

}  // namespace quorvel
