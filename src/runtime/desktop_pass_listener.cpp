#include "runtime/desktop_pass_listener.h"

#include <utility>

#include "common/window_labels.h"
#include "runtime/catch_up_hand_over.h"
#include "runtime/notification.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/showing.h"
#include "runtime/tray.h"
#include "scheduler/clock.h"
#include "scheduler/reminder_text.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {

void DesktopPassListener::schedule_needed() {
  (void)app_.shell.emit_to_window(kMainLabel, "schedule-request", nullptr);
}

void DesktopPassListener::showing_expired(uint64_t generation) {
  start_overlay_timer(app_, generation, 0);
}

void DesktopPassListener::next_prayer_text(std::string text) {
  App& app = app_;
  (void)app.shell.post([&app, text = std::move(text)] {
    if (const auto tray = main_tray(app.shell)) (void)app.shell.set_tray_tooltip(tray->id, text);
  });
}

// Hands the reminder to the main thread; raises the notification itself when
// that fails and the showing is still open.
void DesktopPassListener::reminder_due(const DueReminder& due, uint64_t generation, bool sound) {
  App& app = app_;
  ReminderUnit unit;
  unit.window = due.window;
  unit.kind = due.kind;
  unit.language = overlay_language(app);
  unit.body = reminder_body(unit.language, due, now_ms(app.env));
  unit.generation = generation;
  unit.chime = sound;
  unit.notify = due.kind != ReminderKind::kRepeat && due.kind != ReminderKind::kFasting;

  Status posted = due.kind == ReminderKind::kFasting
                      ? app.shell.post([&app, unit] { offer_fasting_question(app, unit); })
                      : app.shell.post([&app, unit] { show_reminder(app, unit); });
  if (posted || !unit.notify) return;
  auto scheduler = app.scheduler.lock();
  if (scheduler->generation == generation && scheduler->showing_deadline != 0) {
    show_reminder_toast(app, unit.language, unit.body, posted);
  }
}

void DesktopPassListener::catch_up_due(std::vector<Window> windows, uint64_t generation) {
  hand_over_catch_up(app_, std::move(windows), generation);
}

bool DesktopPassListener::wants_showing_forecast() { return !overlay_prepared_.load(); }

void DesktopPassListener::showing_soon() {
  if (overlay_prepared_.exchange(true)) return;
  App& app = app_;
  (void)app.shell.post([&app] { load_overlay_page(app); });
}

}  // namespace quorvel
