#pragma once

// Marking prayers as prayed on time from the native side: Ctrl+Alt+P and the
// tray item "mark".

#include <vector>

#include "common/result.h"
#include "runtime/reminder_context.h"
#include "scheduler/schedule.h"

namespace quorvel {

// Ctrl+Alt+P and the tray item "mark". While a catch-up question is on the
// overlay, marks every prayer it offers; otherwise the prayer of the first
// window that is open now, not marked and in focus. Then the scheduler's
// copies of those windows count as marked (no more reminders for them) and a
// confirmation showing of 1.8 s is opened and posted to the main thread
// ("marked"). Does nothing when this showing was already answered by a
// marking, when there is nothing to mark, or when writing fails; reports
// nothing. Holds the Scheduler lock for the whole marking (the Database and
// NativeLocale locks are taken inside it) but sends "records-changed" and
// posts the confirmation after releasing it. Any thread; never waits for the
// main thread.
void mark_active_prayers(const ReminderContext& context);

// Writes one "on_time" record per window (its date and prayer) in one
// transaction at the current time, then sends "records-changed" to the main
// window. Fails with the check's or the database's error text, having
// written nothing. Takes the Database lock; a caller that holds the
// Scheduler lock took that one first.
Status mark_prayer_on_time(const ReminderContext& context, const std::vector<Window>& windows);

}  // namespace quorvel
