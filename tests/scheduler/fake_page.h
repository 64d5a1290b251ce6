#pragma once

// Plays the main page for scheduler tests: publishes the six-day schedule of
// one place (three days back, today, two ahead) with `set_schedule`, its
// flags derived from the stored prayer records as the front end derives
// them, and publishes again when the native side asks ("schedule-request")
// or has changed the records ("records-changed").
//
// The place keeps the same local times every day; the computer's local time
// is the manual clock's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "db/store.h"
#include "main/commands.h"
#include "scheduler/calendar.h"
#include "support/test_app.h"

namespace quorvel::testing {

inline constexpr int64_t kHourMs = 3600000;
inline constexpr int64_t kMinuteMs = 60000;

struct PrayerTimes {
  const char* prayer;
  int start;  // minutes after local midnight
  int end;    // may reach into the next day
};

// Fajr 05:00-06:30, dhuhr 12:10-15:30, asr 15:30-18:00, maghrib 18:05-19:30
// (85 minutes), isha 19:30-05:00.
inline const std::vector<PrayerTimes>& place_times() {
  static const std::vector<PrayerTimes> times = {{"fajr", 5 * 60, 6 * 60 + 30},
                                                 {"dhuhr", 12 * 60 + 10, 15 * 60 + 30},
                                                 {"asr", 15 * 60 + 30, 18 * 60},
                                                 {"maghrib", 18 * 60 + 5, 19 * 60 + 30},
                                                 {"isha", 19 * 60 + 30, 29 * 60}};
  return times;
}

// The UTC instant of a local time `minutes` after midnight of `date`.
inline int64_t local_instant(const std::string& date, int64_t minutes, int64_t utc_offset_ms) {
  const auto day = parse_date(date);
  const int64_t midnight =
      std::chrono::duration_cast<std::chrono::milliseconds>(day->time_since_epoch()).count();
  return midnight - utc_offset_ms + minutes * kMinuteMs;
}

inline std::string shift_date(const std::string& date, int days) {
  return format_date(*parse_date(date) + std::chrono::days(days));
}

class FakePage {
 public:
  // Days before `logged_before` count as logged: every prayer of them has an
  // on-time record, so they raise no reminder and no catch-up.
  FakePage(TestApp& t, int64_t utc_offset_ms, std::string logged_before, Json options)
      : t_(t),
        utc_offset_ms_(utc_offset_ms),
        logged_before_(std::move(logged_before)),
        options_(std::move(options)) {
    t_.shell.set_command_handler(
        [this](shell::Invocation call) { return dispatch_command(t_.app, std::move(call)); });
  }

  void publish() {
    const std::string today = *t_.clock.local_date(t_.clock.now_ms());
    Json records;
    {
      auto database = t_.database.lock();
      records = read_state(*database).value()["records"];
    }
    Json windows = Json::array();
    for (int offset = -3; offset <= 2; ++offset) {
      const std::string date = shift_date(today, offset);
      const bool logged = date < logged_before_;
      for (const PrayerTimes& p : place_times()) {
        const Json* record = find_field(records, date + ":" + p.prayer);
        const bool live = record != nullptr && (*record)["deletedAt"].is_null();
        const bool prayed = live && (*record)["status"] != "missed";
        windows.push_back({{"date", date},
                           {"prayer", p.prayer},
                           {"start", local_instant(date, p.start, utc_offset_ms_)},
                           {"end", local_instant(date, p.end, utc_offset_ms_)},
                           {"marked", logged || prayed},
                           {"recorded", logged || live}});
      }
    }
    const auto outcome =
        t_.shell.invoke("main", "set_schedule", {{"windows", windows}, {"options", options_}});
    ASSERT_EQ(outcome->ok, true) << outcome->value.dump();
    ++publications_;
  }

  // Acts on the events sent since the last call, as the page would, and
  // returns them.
  std::vector<shell::EmittedEvent> react() {
    std::vector<shell::EmittedEvent> events = t_.shell.emitted();
    t_.shell.clear_emitted();
    for (const auto& event : events) {
      if (event.target == "main" &&
          (event.event == "schedule-request" || event.event == "records-changed")) {
        publish();
      }
    }
    return events;
  }

  int publications() const { return publications_; }

 private:
  TestApp& t_;
  const int64_t utc_offset_ms_;
  const std::string logged_before_;
  const Json options_;
  int publications_ = 0;
};

}  // namespace quorvel::testing
