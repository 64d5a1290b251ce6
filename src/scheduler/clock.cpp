#include "scheduler/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "scheduler/date_text.h"

namespace quorvel {

namespace {

std::optional<std::tm> local_tm(int64_t ms) {
  // Whole seconds, rounded down also before the epoch.
  const int64_t seconds = ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // localtime_r keeps the zone it read first; the program runs for weeks and
  // the user may travel or change the zone, so read it again (cheap: glibc
  // re-reads the zone file only when it changed).
  tzset();
  if (localtime_r(&time, &parts) == nullptr) return std::nullopt;
  return parts;
}

// Splits an instant into whole days since the epoch and milliseconds of the day.
void split_day(int64_t ms, int64_t& days, int64_t& of_day) {
  constexpr int64_t kDay = 86400000;
  days = ms / kDay;
  of_day = ms % kDay;
  if (of_day < 0) {
    of_day += kDay;
    days -= 1;
  }
}

SystemClock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace

int64_t SystemClock::now_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void SystemClock::sleep_ms(int64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::optional<std::string> SystemClock::local_date(int64_t ms) {
  const auto parts = local_tm(ms);
  if (!parts || parts->tm_year + 1900 < 0 || parts->tm_year + 1900 > 9999) return std::nullopt;
  const std::chrono::year_month_day day{
      std::chrono::year{parts->tm_year + 1900},
      std::chrono::month{static_cast<unsigned>(parts->tm_mon + 1)},
      std::chrono::day{static_cast<unsigned>(parts->tm_mday)}};
  return format_date(std::chrono::sys_days{day});
}

std::optional<std::string> SystemClock::local_time(int64_t ms) {
  const auto parts = local_tm(ms);
  if (!parts) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", parts->tm_hour, parts->tm_min);
  return text;
}

ManualClock::ManualClock(int64_t now, int64_t utc_offset_ms)
    : now_(now), utc_offset_ms_(utc_offset_ms) {}

int64_t ManualClock::now_ms() {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep_ms(int64_t ms) {
  if (sleep_hook_) sleep_hook_(ms);
  advance(ms);
}

std::optional<std::string> ManualClock::local_date(int64_t ms) {
  int64_t days = 0;
  int64_t of_day = 0;
  split_day(ms + utc_offset_ms_, days, of_day);
  return format_date(std::chrono::sys_days{std::chrono::days{days}});
}

std::optional<std::string> ManualClock::local_time(int64_t ms) {
  int64_t days = 0;
  int64_t of_day = 0;
  split_day(ms + utc_offset_ms_, days, of_day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(of_day / 3600000),
                static_cast<int>(of_day / 60000 % 60));
  return text;
}

void ManualClock::set(int64_t now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void ManualClock::advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

Clock& clock_of(Clock* clock) { return clock != nullptr ? *clock : system_clock(); }

}  // namespace quorvel
