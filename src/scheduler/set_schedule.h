#pragma once

// The check and the update behind the command `set_schedule`. Decoding the
// payload (schedule_json.h), the caller check and the native language step
// belong to the dispatcher; this is what happens while it holds the
// `Scheduler` lock.

#include <optional>
#include <vector>

#include "common/result.h"
#include "scheduler/schedule.h"
#include "scheduler/scheduler.h"

namespace quorvel {

// Longest window the scheduler accepts: 48 hours.
inline constexpr int64_t kLongestWindow = 172800000;
// Most windows one schedule may hold.
inline constexpr size_t kMostWindows = 30;

// True when any window breaks the window rule: 0 <= start < end <=
// kLatestScheduleInstant, end - start <= kLongestWindow, one of the five
// prayer names, and a real "YYYY-MM-DD" date.
bool schedule_window_invalid(const std::vector<Window>& windows);

// Checks the decoded schedule and, when every check passes, installs it in
// `scheduler` (which the caller holds locked): the deferral only moves later,
// the pending catch-up keeps only entries still open in the new windows, and
// the schedule becomes ready. A reminder on show that the new schedule no
// longer holds (its prayer marked, its window gone) ends its showing, which
// is handed back for the caller to hide the overlay. On failure returns
// "Invalid schedule" and changes nothing.
Result<std::optional<EndedShowing>> set_schedule_update(Scheduler& scheduler,
                                                        std::vector<Window> windows,
                                                        Options options);

}  // namespace quorvel
