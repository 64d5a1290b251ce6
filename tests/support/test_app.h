#pragma once

// A whole application handle for tests: the in-memory shell with the main
// and overlay windows, a migrated in-memory database, fresh shared states,
// and an environment of a manual clock and manual overlay timers. Chimes are
// counted, never played.

#include <cstdint>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/window_labels.h"
#include "db/database.h"
#include "locale/native_locale.h"
#include "main/app.h"
#include "runtime/chime.h"
#include "runtime/reminder_context.h"
#include "runtime/update_status.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_loop.h"
#include "support/counting_chimes.h"
#include "support/failing_shell.h"
#include "support/manual_timers.h"
#include "support/memory_shell.h"
#include "support/stored_state.h"

namespace quorvel::testing {

struct TestApp {
  explicit TestApp(int64_t now, int64_t utc_offset_ms = 0) : clock(now, utc_offset_ms) {
    shell::WindowOptions main;
    main.label = kMainLabel;
    main.visible = false;
    (void)shell.create_window(main);
    shell::WindowOptions overlay;
    overlay.label = kOverlayLabel;
    overlay.width = 520;
    overlay.height = 88;
    overlay.visible = false;
    overlay.focusable = false;
    (void)shell.create_window(overlay);
    shell.set_active_monitor(shell::Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0});
    native_locale.lock()->code = "en";
  }

  // Moves the clock on, then runs the timers due and the main thread's work
  // until neither has anything left.
  void advance(int64_t ms) {
    clock.advance(ms);
    settle();
  }
  void settle() {
    while (timers.run_due() + shell.run_posted() > 0) {
    }
  }

  // The events sent so far with this name, and to whom.
  std::vector<shell::EmittedEvent> events(const std::string& name) const {
    std::vector<shell::EmittedEvent> found;
    for (auto& event : shell.emitted()) {
      if (event.event == name) found.push_back(event);
    }
    return found;
  }

  std::string query(const std::string& sql) {
    auto locked = database.lock();
    return query_text(*locked, sql);
  }

  ManualClock clock;
  ManualTimers timers{clock};
  CountingChimes chimes;
  shell::MemoryShell shell;
  // What the program sees of the desktop: `shell`, failing where a test says.
  shell::FailingShell faults{shell};
  Guarded<Database> database{memory_database()};
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Updates updates;
  App app{faults,
          database,
          scheduler,
          native_locale,
          updates,
          false,
          Env{.clock = &clock, .chimes = &chimes, .timers = &timers}};
  // The narrow handles of the same states and services.
  ReminderContext reminders{faults, database, scheduler, native_locale, clock, timers, chimes};
  SchedulerThreadHandles thread_handles{scheduler, database, native_locale, clock};
};

}  // namespace quorvel::testing
