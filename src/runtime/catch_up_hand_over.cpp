#include "runtime/catch_up_hand_over.h"

#include <string>
#include <utility>

#include "common/window_labels.h"
#include "db/store.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/showing.h"
#include "scheduler/catch_up.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

bool showing_is(const ReminderContext& context, uint64_t generation) {
  return context.scheduler.lock()->showing().is_current(generation);
}

bool user_looks_at_main_window(shell::Shell& shell) {
  if (!shell.has_window(kMainLabel)) return false;
  const auto state = shell.window_state(kMainLabel);
  return state && state->visible && !state->minimized && state->focused;
}

}  // namespace

void hand_over_catch_up(const ReminderContext& context, std::vector<Window> windows,
                        uint64_t generation) {
  if (!showing_is(context, generation)) return;
  const std::string language = overlay_language(context.native_locale);
  Status posted = context.shell.post([context, windows = std::move(windows), language, generation] {
    choose_catch_up_destination(context, windows, language, generation);
  });
  if (posted) return;
  {
    auto scheduler = context.scheduler.lock();
    const int64_t until = context.clock.now_ms() + kCatchUpDeferral;
    scheduler->defer_catch_up(until);
    (void)store_catch_up_deferral(context.database, until);
  }
  dismiss_overlay_if_current(context, generation);
}

void choose_catch_up_destination(const ReminderContext& context, const std::vector<Window>& windows,
                                 const std::string& language, uint64_t generation) {
  if (!showing_is(context, generation)) return;
  if (user_looks_at_main_window(context.shell)) {
    dismiss_overlay_if_current(context, generation);
    (void)context.shell.emit_to_window(kMainLabel, "catch-up", nullptr);
    return;
  }
  if (context.shell.has_window(kOverlayLabel)) {
    show_catch_up(context, windows, language, generation);
    return;
  }
  {
    auto scheduler = context.scheduler.lock();
    if (!scheduler->showing().is_current(generation)) return;
    scheduler->showing().hand_over(windows);
  }
  dismiss_overlay_if_current(context, generation);
}

void open_catch_up(const ReminderContext& context, const std::function<void()>& show_main_window) {
  context.scheduler.lock()->showing().drop_pending();
  dismiss_overlay(context);
  show_main_window();
  (void)context.shell.emit_to_window(kMainLabel, "open-catch-up", nullptr);
}

}  // namespace quorvel
