#pragma once

// The narrow handles the reminder side takes, cut from the application
// handle: what the overlay's showings, marking and the shortcuts reach, and
// what the scheduler thread reaches. The services are resolved here, the
// real ones where the handle names none.

#include <functional>
#include <string>

#include "common/app.h"
#include "runtime/chime.h"
#include "runtime/reminder_context.h"
#include "runtime/timer_service.h"
#include "runtime/tray.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler_loop.h"
#include "shell/shell.h"

namespace quorvel {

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
    if (const auto tray = main_tray(app)) (void)app.shell.set_tray_tooltip(tray->id, text);
  };
}

inline SchedulerThreadHandles scheduler_thread_handles(App& app) {
  return {app.scheduler, app.database, app.native_locale, clock_of(app.env.clock)};
}

}  // namespace quorvel
