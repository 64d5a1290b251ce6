#pragma once

// The schedule the front end sends with `set_schedule`: the prayer windows of
// six days and the reminder options.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/prayers.h"

namespace quorvel {

// The last millisecond of the year 9999: the latest instant a schedule or a
// catch-up deferral may name.
inline constexpr int64_t kLatestScheduleInstant = kLatestInstant;

// One prayer window of one day; times are milliseconds since the epoch.
struct Window {
  std::string date;            // "%Y-%m-%d" in the place's calendar
  std::string prayer;          // "fajr", "dhuhr", "asr", "maghrib" or "isha"
  int64_t start = 0;           // first instant of the window
  std::string display_time;    // the start as the front end shows it
  int64_t end = 0;             // first instant after the window
  bool marked = false;         // live record "on_time" or "late"
  bool ramadan = false;        // the day lies in Ramadan
  bool recorded = false;       // live record of any status
  bool fast_recorded = false;  // the day's fast has been answered
  bool fasting = false;        // the user fasts this day

  // "date:prayer", the key of the prayer record and of its reminders.
  std::string key() const { return date + ":" + prayer; }

  friend bool operator==(const Window&, const Window&) = default;
};

// The reminder options.
struct Options {
  std::string locale = "en";
  int64_t catch_up_deferred_until = 0;
  int64_t pre_reminder = 0;  // minutes; 0 = no early reminder
  bool closing_warning = true;
  bool sound = true;
  std::vector<std::string> focus_prayers;  // empty = all five
  bool jumuah_reminder = false;
  int64_t jumuah_minutes = 30;
  bool pre_iftar_reminder = false;
  int64_t pre_iftar_minutes = 10;

  friend bool operator==(const Options&, const Options&) = default;
};

inline Options default_options() { return Options{}; }

// True when the focus list is empty (every prayer) or names this prayer.
inline bool in_focus(const Options& options, std::string_view prayer) {
  if (options.focus_prayers.empty()) return true;
  for (const std::string& name : options.focus_prayers) {
    if (name == prayer) return true;
  }
  return false;
}

}  // namespace quorvel
