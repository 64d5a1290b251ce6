#pragma once

// Small builders for schedules in tests. Times are UTC.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "scheduler/date_text.h"
#include "scheduler/schedule.h"

namespace quorvel::testing {

inline constexpr int64_t kMin = 60000;

// The instant of hour:minute UTC on `date`.
inline int64_t at(std::string_view date, int hour, int minute = 0) {
  const auto day = parse_date(date);
  const int64_t midnight =
      std::chrono::duration_cast<std::chrono::milliseconds>(day->time_since_epoch()).count();
  return midnight + hour * 60 * kMin + minute * kMin;
}

inline Window make_window(std::string date, std::string prayer, int64_t start, int64_t end) {
  Window window;
  window.date = std::move(date);
  window.prayer = std::move(prayer);
  window.start = start;
  window.end = end;
  return window;
}

}  // namespace quorvel::testing
