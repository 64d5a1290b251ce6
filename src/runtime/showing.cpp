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
  std::optional<int64_t> deferred_until;
  Status stored;
  {
    auto scheduler = app.scheduler.lock();
    Showing& showing = scheduler->showing();
    if (only && !showing.is_current(*only)) return false;
    if (showing.question_unanswered()) {
      // The question was on show and nobody answered it: ask again in an hour.
      const int64_t until = now_ms(app.env) + kCatchUpDeferral;
      scheduler->defer_catch_up(until);
      stored = store_catch_up_deferral(app.database, until);
      deferred_until = until;
    }
    hidden_for = showing.expire();
  }
  if (!stored) std::cerr << ("Catch-up deferral not saved: " + stored.error() + "\n");
  if (deferred_until) {
    (void)app.shell.emit_to_window(kMainLabel, "catch-up-deferred", *deferred_until);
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
  timers_of(app.env).start(delay_ms, [&app, generation] {
    (void)app.shell.post([&app, generation] { overlay_timeout(app, generation); });
  });
}

void overlay_timeout(App& app, uint64_t generation) { dismiss_overlay_if_current(app, generation); }

}  // namespace quorvel
