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
bool end_showing(const ReminderContext& context, std::optional<uint64_t> only) {
  EndedShowing ended;
  std::optional<int64_t> deferred_until;
  Status stored;
  {
    auto scheduler = context.scheduler.lock();
    Showing& showing = scheduler->showing();
    if (only && !showing.is_current(*only)) return false;
    if (showing.question_unanswered()) {
      // The question was on show and nobody answered it: ask again in an hour.
      const int64_t until = context.clock.now_ms() + kCatchUpDeferral;
      scheduler->defer_catch_up(until);
      stored = store_catch_up_deferral(context.database, until);
      deferred_until = until;
    }
    ended = showing.expire();
  }
  if (!stored) std::cerr << ("Catch-up deferral not saved: " + stored.error() + "\n");
  if (deferred_until) {
    (void)context.shell.emit_to_window(kMainLabel, "catch-up-deferred", *deferred_until);
  }
  hide_ended_showing(context, ended);
  return true;
}

}  // namespace

void hide_ended_showing(const ReminderContext& context, EndedShowing ended) {
  // Window work belongs to the main thread; by the time it runs a newer
  // showing may have begun, which the generation check leaves alone.
  (void)context.shell.post(
      [context, ended] { hide_overlay_if_current(context, ended.generation); });
}

void dismiss_overlay(const ReminderContext& context) { end_showing(context, std::nullopt); }

bool dismiss_overlay_if_current(const ReminderContext& context, uint64_t generation) {
  return end_showing(context, generation);
}

void start_overlay_timer(const ReminderContext& context, uint64_t generation, int64_t delay_ms) {
  context.timers.start(delay_ms, [context, generation] {
    (void)context.shell.post([context, generation] { overlay_timeout(context, generation); });
  });
}

void overlay_timeout(const ReminderContext& context, uint64_t generation) {
  dismiss_overlay_if_current(context, generation);
}

}  // namespace quorvel
