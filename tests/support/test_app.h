#pragma once

// A whole application handle for tests: the in-memory shell with the main
// and overlay windows, a migrated in-memory database, fresh shared states, a
// manual clock and manual overlay timers installed for the test's life.
// Chimes are counted, never played.

#include <cstdint>
#include <string>
#include <vector>

#include "../db/test_support.h"
#include "common/app.h"
#include "common/guarded.h"
#include "common/window_labels.h"
#include "db/database.h"
#include "locale/native_locale.h"
#include "runtime/chime.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/memory_shell.h"
#include "support/counting_chimes.h"
#include "support/manual_timers.h"
#include "updater/update_status.h"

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
  ScopedClock scoped_clock{clock};
  ManualTimers timers{clock};
  ScopedTimerService scoped_timers{timers};
  CountingChimes chimes;
  ScopedChimePlayer scoped_chimes{chimes};
  shell::MemoryShell shell;
  Guarded<Database> database{memory_database()};
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Updates updates;
  App app{shell, database, scheduler, native_locale, updates};
};

}  // namespace quorvel::testing
