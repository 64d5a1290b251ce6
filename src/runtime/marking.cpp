/*
 * Writes on-time marks for prayers and updates the scheduler to match. The shared writer stamps
 * every mark with one time and takes only the Database lock. mark_active_prayers can therefore
 * call it while holding the Scheduler lock, keeping the Scheduler-then-Database order, and sends
 * events only after releasing it.
 */
#include "runtime/marking.h"

#include <string>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/marks.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/record_id.h"
#include "runtime/showing.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {

namespace {

// The writing half of `mark_prayer_on_time`: no event, so that a caller
// holding the Scheduler lock can send it after releasing it.
Status store_prayers_on_time(const ReminderContext& context, const std::vector<Window>& windows) {
  const int64_t time = context.clock.now_ms();
  std::vector<OnTimeMark> marks;
  marks.reserve(windows.size());
  // Each window gets a fresh record id; all marks share the time read once above.
  for (const Window& window : windows)
    marks.push_back({new_record_id(context.clock), window.date, window.prayer});
  auto database = context.database.lock();
  return store_on_time_marks(*database, marks, time);
}

}  // namespace

Status mark_prayer_on_time(const ReminderContext& context, const std::vector<Window>& windows) {
  if (Status stored = store_prayers_on_time(context, windows); !stored) return stored;
  (void)context.shell.emit_to_window(kMainLabel, "records-changed", nullptr);
  return {};
}

void mark_active_prayers(const ReminderContext& context) {
  std::vector<std::string> prayers;
  std::string language;
  uint64_t generation = 0;
  {
    auto scheduler = context.scheduler.lock();
    const int64_t now = context.clock.now_ms();
    const Showing& showing = scheduler->showing();
    // One marking per showing: a showing already answered is left alone.
    if (showing.answered()) return;

    std::vector<Window> targets;
    // An open catch-up question takes precedence over the window that is open now.
    if (!showing.pending_catch_up().empty() && showing.is_open()) {
      targets = showing.pending_catch_up();  // the catch-up question is being answered
    } else {
      for (const Window& window : scheduler->windows()) {
        // The window is half-open: when now equals its end it no longer counts. Only the first
        // match is taken.
        if (window.start <= now && now < window.end && !window.marked &&
            in_focus(scheduler->options(), window.prayer)) {
          targets.push_back(window);
          break;
        }
      }
    }
    if (targets.empty()) return;
    // A failed write returns before the scheduler changes, so nothing counts as marked that was
    // not stored.
    if (!store_prayers_on_time(context, targets)) return;

    for (const Window& target : targets) {
      scheduler->mark_windows_by_key(target.key());
      prayers.push_back(target.prayer);
    }
    // A new showing is opened for the confirmation; its generation travels with the posted unit.
    generation = scheduler->showing().start(now + kMarkedShowingMs);
    scheduler->showing().answer();
    language = overlay_language(context.native_locale);
  }
  (void)context.shell.emit_to_window(kMainLabel, "records-changed", nullptr);
  (void)context.shell.post([context, prayers = std::move(prayers), language = std::move(language),
                            generation] { show_marked(context, prayers, language, generation); });
}

}  // namespace quorvel
