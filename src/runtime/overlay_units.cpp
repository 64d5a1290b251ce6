/*
 * Runs on the main thread the overlay work that other threads post. Each unit first checks, under
 * the Scheduler lock, that its showing generation is still current. It then places the overlay,
 * emits its event to all windows, shows the overlay and arms a timer through start_overlay_timer.
 * The lock is dropped before any shell call, so window work never holds the scheduler.
 * show_reminder falls back to a notification through show_reminder_toast, and
 * offer_fasting_question routes to the main page instead when that page has focus.
 */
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

bool main_window_focused(shell::Shell& shell) {
  if (!shell.has_window(kMainLabel)) return false;
  // False when the main window is missing or its state cannot be read.
  const auto state = shell.window_state(kMainLabel);
  return state && state->focused;
}

}  // namespace

std::string overlay_language(Guarded<NativeLocale>& native_locale) {
  return std::string(resolve_locale(current_native_locale(native_locale)));
}

bool reminder_chimes(ReminderKind kind, bool sound) {
  return sound && kind != ReminderKind::kFasting;
}

void show_reminder(const ReminderContext& context, const ReminderUnit& unit) {
  {
    auto scheduler = context.scheduler.lock();
    // Checked before the chime, so a reminder whose showing has already moved on stays silent.
    if (!scheduler->showing().is_current(unit.generation)) return;
  }
  if (reminder_chimes(unit.kind, unit.chime)) context.chimes.play_async();

  if (!context.shell.has_window(kOverlayLabel)) {
    // No timer: the scheduler thread ends the showing once its deadline passed.
    if (unit.notify) {
      show_reminder_toast(context.shell, unit.language, unit.body,
                          Failure{"Overlay window missing"});
    }
    return;
  }
  int64_t next_at = 0;
  {
    // Checked again: the showing may have ended while the chime started.
    // Ended later, its timer finds it gone and its posted hide follows this.
    auto scheduler = context.scheduler.lock();
    if (!scheduler->showing().is_current(unit.generation)) return;
    // The deadline counts from now, so the showing lasts its full time from the moment it is
    // actually shown.
    scheduler->showing().extend(context.clock.now_ms() + kReminderShowingMs);
    // Read under the same hold, since the window list belongs to the scheduler.
    next_at = reminder_next_at(scheduler->windows(), unit.window);
  }
  load_overlay_page(context.shell);
  Status shown = place_overlay(context.shell);
  // Each step runs only if the previous one succeeded, so the first failure's text is what the
  // notification reports.
  if (shown) {
    shown = context.shell.emit_to_all(
        "reminder", reminder_payload(unit.window, unit.kind, next_at, unit.language));
  }
  if (shown) shown = show_overlay(context.shell);
  if (!shown) (void)context.shell.hide_window(kOverlayLabel);
  // Armed whatever the outcome, so a failed showing still ends at its deadline.
  start_overlay_timer(context, unit.generation, kReminderShowingMs);
  if (unit.notify) show_reminder_toast(context.shell, unit.language, unit.body, shown);
}

void offer_fasting_question(const ReminderContext& context, const ReminderUnit& unit) {
  if (main_window_focused(context.shell)) {
    // The showing this question opened ends; a newer one is left alone.
    dismiss_overlay_if_current(context, unit.generation);
    (void)context.shell.emit_to_window(kMainLabel, "fasting-review", nullptr);
    return;
  }
  show_reminder(context, unit);
}

void show_catch_up(const ReminderContext& context, const std::vector<Window>& windows,
                   const std::string& language, uint64_t generation) {
  {
    auto scheduler = context.scheduler.lock();
    if (!scheduler->showing().is_current(generation)) return;
    scheduler->showing().extend(context.clock.now_ms() + kCatchUpShowingMs);
    scheduler->showing().hand_over(windows);
  }
  load_overlay_page(context.shell);
  (void)place_overlay(context.shell);
  (void)context.shell.emit_to_all("catch-up", catch_up_payload(windows, language));
  (void)show_overlay(context.shell);
  // The errors of the steps above are ignored, so this timer always ends the showing.
  start_overlay_timer(context, generation, kCatchUpShowingMs);
}

void show_marked(const ReminderContext& context, const std::vector<std::string>& prayers,
                 const std::string& language, uint64_t generation) {
  {
    auto scheduler = context.scheduler.lock();
    if (!scheduler->showing().is_current(generation)) return;
  }
  // The scheduler thread ends the showing at its deadline.
  if (!context.shell.has_window(kOverlayLabel)) return;
  load_overlay_page(context.shell);
  (void)place_overlay(context.shell);
  (void)context.shell.emit_to_all("marked", marked_payload(prayers, generation, language));
  (void)show_overlay(context.shell);
  start_overlay_timer(context, generation, kMarkedShowingMs);
}

}  // namespace quorvel
