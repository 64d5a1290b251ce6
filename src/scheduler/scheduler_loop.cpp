#include "scheduler/scheduler_loop.h"

#include <string>
#include <utility>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/store.h"
#include "locale/native_locale.h"
#include "runtime/catch_up_hand_over.h"
#include "runtime/notification.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/showing.h"
#include "runtime/tray.h"
#include "scheduler/clock.h"
#include "scheduler/reminder_text.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

void post_tooltip(App& app, std::string text) {
  (void)app.shell.post([&app, text = std::move(text)] {
    if (const auto tray = main_tray(app)) (void)app.shell.set_tray_tooltip(tray->id, text);
  });
}

// Hands one due reminder to the main thread; raises the notification itself
// when that fails and the showing is still open.
void post_reminder(App& app, const DueReminder& due, uint64_t generation, bool sound) {
  ReminderUnit unit;
  unit.window = due.window;
  unit.kind = due.kind;
  unit.language = overlay_language(app);
  unit.body = reminder_body(unit.language, due, now_ms());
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

}  // namespace

PassState new_pass_state() {
  Clock& clock = installed_clock();
  const int64_t now = clock.now_ms();
  return PassState{now, clock.local_date(now)};
}

void scheduler_pass(App& app, PassState& state) {
  Clock& clock = installed_clock();
  const int64_t now = clock.now_ms();
  const std::optional<std::string> today = clock.local_date(now);

  PassOutcome outcome;
  bool sound = true;
  {
    auto scheduler = app.scheduler.lock();
    outcome = plan_scheduler_pass(*scheduler, state, now, today,
                                  [&app](const std::vector<std::string>& keys) {
                                    auto database = app.database.lock();
                                    return record_fired_keys(*database, keys);
                                  });
    sound = scheduler->options.sound;
  }

  if (outcome.reset) (void)app.shell.emit_to_window(kMainLabel, "schedule-request", nullptr);
  if (outcome.expired) start_overlay_timer(app, outcome.generation, 0);

  const std::string language = current_native_locale(app);
  std::string local_start;
  if (outcome.next_window) local_start = clock.local_time(outcome.next_window->start).value_or("");
  post_tooltip(app, tray_tooltip_text(language, outcome.next_window, local_start));

  for (const DueReminder& due : outcome.due) post_reminder(app, due, outcome.generation, sound);
  if (!outcome.catch_up.empty()) {
    hand_over_catch_up(app, std::move(outcome.catch_up), outcome.generation);
  }
}

void run_scheduler_passes(App& app, PassState& state, const std::function<bool()>& keep_going) {
  while (keep_going()) {
    installed_clock().sleep_ms(kPassPeriod);
    scheduler_pass(app, state);
  }
}

void scheduler_loop(App& app) {
  PassState state = new_pass_state();
  for (;;) {
    installed_clock().sleep_ms(kPassPeriod);
    scheduler_pass(app, state);
  }
}

}  // namespace quorvel
