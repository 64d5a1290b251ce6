#pragma once

// The native texts of the scheduler thread: the body of a due reminder (shown
// by a notification when the overlay cannot show it) and the tray tooltip
// naming the next prayer. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scheduler/reminders.h"
#include "scheduler/schedule.h"

namespace quorvel {

// The body of `due` in `language` at instant `now`: the fasting question,
// "time to break the fast" once iftar has come, the time left for a closing
// warning, the time until the prayer while it lies ahead, "<prayer> time" at
// its start, and otherwise the question whether the prayer was prayed with
// the time left. Durations are rounded up to whole minutes, digits localised.
std::string reminder_body(std::string_view language, const DueReminder& due, int64_t now);

// The tooltip: "<prayer> at <time>" for `next` (its display time, else
// `local_start`, the local "HH:MM" of its start, which may be empty), or the
// application's title when there is no next window.
std::string tray_tooltip_text(std::string_view language, const std::optional<Window>& next,
                              const std::string& local_start);

}  // namespace quorvel
