/*
 * Routes a catch-up list from the scheduler thread to a destination chosen on the main thread.
 * Both steps first check that the showing the list was opened for is still current and open,
 * because it can move on between the post and its run. When posting fails, the review is deferred
 * and the showing ends. open_catch_up clears any pending list before ending the showing, so that
 * ending it defers nothing.
 */
#include "runtime/catch_up_hand_over.h"

#include <string>
#include <utility>

#include "common/window_labels.h"
#include "db/store.h"
#include "runtime/main_window.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/showing.h"
#include "scheduler/catch_up.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

// True only while the scheduler's generation still equals `generation` and a showing deadline is
// set (nonzero).
bool showing_is(App& app, uint64_t generation) {
  auto scheduler = app.scheduler.lock();
  return scheduler->generation == generation && scheduler->showing_deadline != 0;
}

bool user_looks_at_main_window(App& app) {
  if (!app.shell.has_window(kMainLabel)) return false;
  const auto state = app.shell.window_state(kMainLabel);
  return state && state->visible && !state->minimized && state->focused;
}

}  // namespace

void hand_over_catch_up(App& app, std::vector<Window> windows, uint64_t generation) {
  if (!showing_is(app, generation)) return;
  const std::string language = overlay_language(app);
  Status posted = app.shell.post([&app, windows = std::move(windows), language, generation] {
    choose_catch_up_destination(app, windows, language, generation);
  });
  if (posted) return;
  {
    auto scheduler = app.scheduler.lock();
    const int64_t until = now_ms(app.env) + kCatchUpDeferral;
    scheduler->catch_up_not_before = until;
    scheduler->catch_up_check_pending = true;
    (void)store_catch_up_deferral(app.database, until);
  }
  dismiss_overlay_if_current(app, generation);
}

void choose_catch_up_destination(App& app, const std::vector<Window>& windows,
                                 const std::string& language, uint64_t generation) {
  if (!showing_is(app, generation)) return;
  if (user_looks_at_main_window(app)) {
    dismiss_overlay_if_current(app, generation);
    (void)app.shell.emit_to_window(kMainLabel, "catch-up", nullptr);
    return;
  }
  if (app.shell.has_window(kOverlayLabel)) {
    show_catch_up(app, windows, language, generation);
    return;
  }
  {
    // Checked again under the lock, so a list is never kept as pending for a showing that has
    // moved on.
    auto scheduler = app.scheduler.lock();
    if (scheduler->generation != generation || scheduler->showing_deadline == 0) return;
    scheduler->pending_catch_up = windows;
  }
  dismiss_overlay_if_current(app, generation);
}

void open_catch_up(App& app) {
  app.scheduler.lock()->pending_catch_up.clear();
  dismiss_overlay(app);
  show_main_window(app.shell, app.updates);
  (void)app.shell.emit_to_window(kMainLabel, "open-catch-up", nullptr);
}

}  // namespace quorvel
