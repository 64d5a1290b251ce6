#pragma once

// Reading and writing the date texts of the schedule: "YYYY-MM-DD", four-digit
// year, two-digit month and day.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The day named by `text`, or nullopt when the text is not exactly of that
// shape or names no real day (2023-02-29, 2025-13-01, ...).
std::optional<std::chrono::sys_days> parse_date(std::string_view text);

// The "YYYY-MM-DD" text of a day of the years 0 to 9999.
std::string format_date(std::chrono::sys_days day);

}  // namespace quorvel
