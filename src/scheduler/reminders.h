#pragma once

// Reminder planning: which reminders of the schedule are due at an instant.
//
// Every reminder has an interval [from, until) in which it is valid and a key
// that names it ("2025-03-01:fajr:closing"). A reminder is due the first time
// a pass falls inside its interval and never again, because its key then
// sits in the scheduler's `fired` set. Pure: reads neither the clock nor the
// database.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/due_reminder.h"
#include "scheduler/schedule.h"
#include "scheduler/scheduler.h"

namespace quorvel {

// The kind as the overlay page knows it: "fasting", "iftar", "jumuah", "pre",
// "start", "closing", "repeat".
std::string_view reminder_kind_text(ReminderKind kind);

// Orders kinds by importance: the fasting question first, then Jumu'ah and
// iftar, then the rest.
bool reminder_kind_less(ReminderKind a, ReminderKind b);

// Option minutes and the fixed distances of the plan, in milliseconds.
inline constexpr int64_t kMinute = 60000;
inline constexpr int64_t kClosingLead = 1800000;
inline constexpr int64_t kRepeatYieldsToClosing = 300000;

// Returns the reminders due at `now`, at most one per window, sorted by
// importance (stable). Inserts into `scheduler.fired` the key of every
// reminder whose interval holds `now`, also of those it leaves out because a
// more important one of the same window won; a reminder whose key had fired
// already is not returned. When `inserted` is given, the keys that were new
// to `fired` are appended to it. The caller holds the scheduler's lock.
std::vector<DueReminder> scheduler_build_reminders(Scheduler& scheduler, int64_t now,
                                                   std::vector<std::string>* inserted = nullptr);

// Whether `windows` under `options` still call for `reminder`, whatever the
// time: its window is there and not answered for that kind. The fasting
// question stands until the day's fast is answered, iftar while the day is
// one of fasting or of Ramadan, every other kind while the prayer is
// unmarked and in focus. A reminder they no longer hold is not shown, and
// ends its showing when it is on show.
bool schedule_holds(const std::vector<Window>& windows, const Options& options,
                    const DueReminder& reminder);

}  // namespace quorvel
