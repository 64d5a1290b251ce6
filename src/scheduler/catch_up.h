#pragma once

// Which prayers of the last days are offered for catch-up.

#include <cstdint>
#include <string_view>
#include <vector>

#include "scheduler/scheduler.h"

namespace quorvel {

// Look-back of the catch-up review in days (today and the three before it).
inline constexpr int64_t kCatchUpDays = 3;
// How long an unanswered review is put off.
inline constexpr int64_t kCatchUpDeferral = 3600000;

// The windows, in schedule order, that have ended by `now`, have no record,
// are in focus, and whose date lies 0 to 3 days before `today` ("YYYY-MM-DD",
// the computer's local date). Nothing when `today` is not a date. The caller
// holds the scheduler's lock.
std::vector<Window> select_catch_up(const Scheduler& scheduler, int64_t now,
                                    std::string_view today);

}  // namespace quorvel
