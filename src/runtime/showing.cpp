#include "runtime/showing.h"

#include <iostream>
#include <optional>
#include <string>

#include "common/window_labels.h"
#include "db/store.h"
#include "runtime/overlay.h"
#include "runtime/timer_service.h"
#include "scheduler/catch_up.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

// Ends the showing, or only showing `only` when given; returns whether it did.
bool end_showing(App& app, std::optional<uint64_t> only) {
  uint64_t hidden_for = 0;
  {
    auto scheduler = app.scheduler.lock();
    if (only && (scheduler->generation != *only || scheduler->showing_deadline == 0)) {
      return false;
    }
    if (!scheduler->pending_catch_up.empty() && !scheduler->answered) {
      // The question was on show and nobody answered it: ask again in an hour.
      const int64_t until = now_ms() + kCatchUpDeferral;
      scheduler->catch_up_not_before = until;
      scheduler->catch_up_check_pending = true;
      if (Status stored = store_catch_up_deferral(app.database, until); !stored) {
        std::cerr << ("Catch-up deferral not saved: " + stored.error() + "\n");
      }
      (void)app.shell.emit_to_window(kMainLabel, "catch-up-deferred", until);
    }
    scheduler->showing_deadline = 0;
    scheduler->generation += 1;
    scheduler->answered = false;
    scheduler->pending_catch_up.clear();
    hidden_for = scheduler->generation;
  }
  // Window work belongs to the main thread; by the time it runs a newer
  // showing may have begun, which the generation check leaves alone.
  (void)app.shell.post([&app, hidden_for] { hide_overlay_if_current(app, hidden_for); });
  return true;
}

}  // namespace

void dismiss_overlay(App& app) { end_showing(app, std::nullopt); }

bool dismiss_overlay_if_current(App& app, uint64_t generation) {
  return end_showing(app, generation);
}

void start_overlay_timer(App& app, uint64_t generation, int64_t delay_ms) {
  installed_timers().start(delay_ms, [&app, generation] {
    (void)app.shell.post([&app, generation] { overlay_timeout(app, generation); });
  });
}

void overlay_timeout(App& app, uint64_t generation) { dismiss_overlay_if_current(app, generation); }

}  // namespace quorvel
