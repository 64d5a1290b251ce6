#pragma once

// Names and limits that the storage, the schedule and the commands share.

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvel {

// The five tracked prayers, in the order of the day.
inline constexpr std::array<std::string_view, 5> kPrayerNames = {"fajr", "dhuhr", "asr", "maghrib",
                                                                 "isha"};

inline bool is_prayer_name(std::string_view name) {
  for (const std::string_view prayer : kPrayerNames) {
    if (name == prayer) return true;
  }
  return false;
}

// The last millisecond of the year 9999: the latest instant of a schedule or
// a catch-up deferral.
inline constexpr int64_t kLatestInstant = 253402300799999;

}  // namespace quorvel
