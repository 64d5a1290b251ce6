#pragma once

// The overlay's main-thread work units. The scheduler thread and the native
// marking decide that the overlay must show something and open a showing for
// it (a new generation and a deadline); these units then do the window work
// on the main thread: check that their showing is still current, place the
// overlay, send the page its event, show the window without activating it
// and arm the timer that ends the showing.
//
// Every unit owns copies of what it needs and runs on the main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "locale/native_locale.h"
#include "runtime/reminder_context.h"
#include "scheduler/reminders.h"
#include "scheduler/schedule.h"

namespace quorvel {

// One due reminder handed to the main thread.
struct ReminderUnit {
  Window window;
  ReminderKind kind = ReminderKind::kStart;
  std::string language;     // the native language code when it was posted
  std::string body;         // the notification text, already composed
  uint64_t generation = 0;  // the showing it belongs to
  bool chime = false;       // the `sound` option when it was posted
  bool notify = false;      // a failed showing falls back to a notification
};

// The native language code as the pages receive it: one of the twelve codes,
// English while the set-up step has not filled it yet. Takes the
// NativeLocale lock briefly; any thread.
std::string overlay_language(Guarded<NativeLocale>& native_locale);

// True when a reminder of `kind` plays the chime, given the `sound` option:
// every kind but the fasting question.
bool reminder_chimes(ReminderKind kind, bool sound);

// Shows a due reminder: chimes (even when showing then fails), moves the
// deadline to 12 s from now, places the overlay, sends "reminder" to every
// window and shows the overlay; on a failure hides the overlay again. Arms
// the 12 s timer once it got that far, and raises a notification instead
// when `notify` is set and the overlay could not show it. Takes the
// Scheduler lock only to check and extend the showing, never across the
// window work; nothing happens for a showing that has moved on.
void show_reminder(const ReminderContext& context, const ReminderUnit& unit);

// A due fasting question: when the main window has the keyboard focus, the
// main page asks it ("fasting-review") and the overlay's showing ends;
// otherwise the overlay shows it as `show_reminder` does.
void offer_fasting_question(const ReminderContext& context, const ReminderUnit& unit);

// Shows the catch-up question for `windows`: hands them to the showing
// (its `pending_catch_up`), moves the deadline to 20 s from now, sends "catch-up"
// to every window, shows the overlay and arms the 20 s timer. Errors are
// dropped. Takes the Scheduler lock only to check and extend the showing.
void show_catch_up(const ReminderContext& context, const std::vector<Window>& windows,
                   const std::string& language, uint64_t generation);

// Confirms prayers just marked from the native side: sends "marked" to every
// window, shows the overlay and arms the 1.8 s timer. Errors are dropped;
// without an overlay window nothing is shown. Holds the Scheduler lock only
// to check the showing.
void show_marked(const ReminderContext& context, const std::vector<std::string>& prayers,
                 const std::string& language, uint64_t generation);

}  // namespace quorvel
