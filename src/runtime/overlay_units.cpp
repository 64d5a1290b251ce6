#include "runtime/overlay_units.h"

#include "common/window_labels.h"
#include "locale/messages.h"
#include "locale/native_locale.h"
#include "runtime/chime.h"
#include "runtime/notification.h"
#include "runtime/overlay.h"
#include "runtime/overlay_payloads.h"
#include "runtime/showing.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

bool is_current(const Scheduler& scheduler, uint64_t generation) {
  return scheduler.generation == generation && scheduler.showing_deadline != 0;
}

bool main_window_focused(App& app) {
  if (!app.shell.has_window(kMainLabel)) return false;
  const auto state = app.shell.window_state(kMainLabel);
  return state && state->focused;
}

}  // namespace

std::string overlay_language(App& app) {
  return std::string(resolve_locale(current_native_locale(app.native_locale)));
}

bool reminder_chimes(ReminderKind kind, bool sound) {
  return sound && kind != ReminderKind::kFasting;
}

void show_reminder(App& app, const ReminderUnit& unit) {
  auto scheduler = app.scheduler.lock();
  if (!is_current(*scheduler, unit.generation)) return;
  if (reminder_chimes(unit.kind, unit.chime)) play_chime_async(app.env);

  if (!app.shell.has_window(kOverlayLabel)) {
    // No timer: the scheduler thread ends the showing once its deadline passed.
    if (unit.notify) {
      show_reminder_toast(app, unit.language, unit.body, Failure{"Overlay window missing"});
    }
    return;
  }
  scheduler->showing_deadline = now_ms(app.env) + kReminderShowingMs;
  load_overlay_page(app);
  Status shown = place_overlay(app.shell);
  if (shown) {
    const int64_t next_at = reminder_next_at(scheduler->windows, unit.window);
    shown = app.shell.emit_to_all("reminder",
                                  reminder_payload(unit.window, unit.kind, next_at, unit.language));
  }
  if (shown) shown = show_overlay(app.shell);
  if (!shown) (void)app.shell.hide_window(kOverlayLabel);
  start_overlay_timer(app, unit.generation, kReminderShowingMs);
  if (unit.notify) show_reminder_toast(app, unit.language, unit.body, shown);
}

void offer_fasting_question(App& app, const ReminderUnit& unit) {
  if (main_window_focused(app)) {
    // The showing this question opened ends; a newer one is left alone.
    dismiss_overlay_if_current(app, unit.generation);
    (void)app.shell.emit_to_window(kMainLabel, "fasting-review", nullptr);
    return;
  }
  show_reminder(app, unit);
}

void show_catch_up(App& app, const std::vector<Window>& windows, const std::string& language,
                   uint64_t generation) {
  auto scheduler = app.scheduler.lock();
  if (!is_current(*scheduler, generation)) return;
  scheduler->showing_deadline = now_ms(app.env) + kCatchUpShowingMs;
  scheduler->pending_catch_up = windows;
  load_overlay_page(app);
  (void)place_overlay(app.shell);
  (void)app.shell.emit_to_all("catch-up", catch_up_payload(windows, language));
  (void)show_overlay(app.shell);
  start_overlay_timer(app, generation, kCatchUpShowingMs);
}

void show_marked(App& app, const std::vector<std::string>& prayers, const std::string& language,
                 uint64_t generation) {
  {
    auto scheduler = app.scheduler.lock();
    if (!is_current(*scheduler, generation)) return;
  }
  // The scheduler thread ends the showing at its deadline.
  if (!app.shell.has_window(kOverlayLabel)) return;
  load_overlay_page(app);
  (void)place_overlay(app.shell);
  (void)app.shell.emit_to_all("marked", marked_payload(prayers, generation, language));
  (void)show_overlay(app.shell);
  start_overlay_timer(app, generation, kMarkedShowingMs);
}

}  // namespace quorvel
