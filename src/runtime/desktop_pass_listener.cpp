/*
 * Turns the scheduler thread's pass callbacks into the program's reactions. Tooltip text,
 * reminders and the overlay page load are posted to the main thread through the shell. Events, the
 * hand-over and the showing's end and timer run on the calling thread. The overlay page is
 * requested at most once per listener, on the first `showing_soon`; until then the listener keeps
 * asking for showing forecasts.
 */
#include "runtime/desktop_pass_listener.h"

#include <utility>

#include "common/window_labels.h"
#include "runtime/catch_up_hand_over.h"
#include "runtime/notification.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "runtime/showing.h"
#include "scheduler/clock.h"
#include "scheduler/reminder_text.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {

void DesktopPassListener::schedule_needed() {
  (void)context_.shell.emit_to_window(kMainLabel, "schedule-request", nullptr);
}

void DesktopPassListener::showing_ended(EndedShowing ended) { hide_ended_showing(context_, ended); }

void DesktopPassListener::showing_expired(uint64_t generation) {
  start_overlay_timer(context_, generation, 0);
}

void DesktopPassListener::next_prayer_text(std::string text) {
  // A copy: the posted work may run after the listener is gone.
  (void)context_.shell.post(
      [set_tooltip = set_tray_tooltip_, text = std::move(text)] { set_tooltip(text); });
}

// Hands the reminder to the main thread; raises the notification itself when
// that fails and the showing is still open.
void DesktopPassListener::reminder_due(const DueReminder& due, uint64_t generation, bool sound) {
  const ReminderContext& context = context_;
  ReminderUnit unit;
  unit.window = due.window;
  unit.kind = due.kind;
  unit.language = overlay_language(context.native_locale);
  unit.body = reminder_body(unit.language, due, context.clock.now_ms());
  unit.generation = generation;
  unit.chime = sound;
  // Repeat and fasting reminders raise no notification, so a failed post leaves them unshown.
  unit.notify = due.kind != ReminderKind::kRepeat && due.kind != ReminderKind::kFasting;

  // The context and unit are copied into the posted work, so it does not depend on this call's
  // locals.
  Status posted =
      due.kind == ReminderKind::kFasting
          ? context.shell.post([context, unit] { offer_fasting_question(context, unit); })
          : context.shell.post([context, unit] { show_reminder(context, unit); });
  if (posted || !unit.notify) return;
  // The notification is raised only while `generation` is still the current showing, so a showing
  // that has ended stays quiet.
  if (context.scheduler.lock()->showing().is_current(generation)) {
    show_reminder_toast(context.shell, unit.language, unit.body, posted);
  }
}

void DesktopPassListener::catch_up_due(std::vector<Window> windows, uint64_t generation) {
  hand_over_catch_up(context_, std::move(windows), generation);
}

bool DesktopPassListener::wants_showing_forecast() { return !overlay_prepared_.load(); }

void DesktopPassListener::showing_soon() {
  // exchange lets only the first caller post the load, even when two passes race.
  if (overlay_prepared_.exchange(true)) return;
  shell::Shell& shell = context_.shell;
  (void)shell.post([&shell] { load_overlay_page(shell); });
}

}  // namespace quorvel
