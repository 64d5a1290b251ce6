#pragma once

// The narrow handles that the floors below take, cut from the App: each
// floor reaches only the states and services it works with, the real
// services where the App names none. Inline, so that a test of a lower floor
// builds the same handles from its own App.

#include <functional>
#include <string>

#include "main/app.h"
#include "runtime/chime.h"
#include "runtime/reminder_context.h"
#include "runtime/timer_service.h"
#include "runtime/tray.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler_loop.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace quorvel {

// The updater's handles; the environment and the clock are the App's, or the
// real ones where it names none.
inline UpdaterHandles updater_handles(App& app) {
  return UpdaterHandles{app.shell,
                        app.updates,
                        app.native_locale,
                        app.database,
                        app.scheduler,
                        updater_environment_of(app.env.updater),
                        clock_of(app.env.clock),
                        app.started_in_background};
}

inline ReminderContext reminder_context(App& app) {
  return {app.shell,
          app.database,
          app.scheduler,
          app.native_locale,
          clock_of(app.env.clock),
          timers_of(app.env.timers),
          chime_player_of(app.env.chimes)};
}

// Puts a text on the main tray icon's tooltip while there is one; for the
// scheduler thread's listener. Main thread.
inline std::function<void(const std::string&)> main_tray_tooltip(App& app) {
  return [&app](const std::string& text) {
    if (const auto tray = main_tray(app.shell)) (void)app.shell.set_tray_tooltip(tray->id, text);
  };
}

inline SchedulerThreadHandles scheduler_thread_handles(App& app) {
  return {app.scheduler, app.database, app.native_locale, clock_of(app.env.clock)};
}

}  // namespace quorvel
