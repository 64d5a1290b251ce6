// Times the locked part of one scheduler pass with a full schedule (six days,
// 30 windows) and 10,000 fired keys, over a whole day of passes 2 s apart,
// and the installation check on the same record.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scheduler/date_text.h"
#include "scheduler/pass.h"

namespace {

using quorvel::Window;
using Clock = std::chrono::steady_clock;

// Times are milliseconds since the epoch, as `Window::start` and `end` hold them.
constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;

// Gives the midnight of `date` in UTC, in milliseconds since the epoch; the date must parse, as
// the optional is read without a check.
int64_t day_start(const std::string& date) {
  const auto day = quorvel::parse_date(date);
  return std::chrono::duration_cast<std::chrono::milliseconds>(day->time_since_epoch()).count();
}

// Builds 30 windows: the same five per day for the three days before `today`, `today` itself and
// the two after.
std::vector<Window> six_days(int64_t today) {
  std::vector<Window> windows;
  const struct {
    const char* prayer;
    int64_t start;
    int64_t end;
  } day[] = {{"fajr", 5 * kHour, 6 * kHour + 30 * kMinute},
             {"dhuhr", 12 * kHour, 15 * kHour + 30 * kMinute},
             {"asr", 15 * kHour + 30 * kMinute, 18 * kHour},
             {"maghrib", 18 * kHour, 19 * kHour + 20 * kMinute},
             {"isha", 19 * kHour + 20 * kMinute, 29 * kHour}};
  // Offsets -3 through 2 give the six days; with `today` = 2025-03-07 the dates run from
  // 2025-03-04 to 2025-03-09.
  for (int offset = -3; offset <= 2; ++offset) {
    const int64_t midnight = today + offset * 24 * kHour;
    const std::string date =
        quorvel::format_date(std::chrono::sys_days{std::chrono::days{midnight / (24 * kHour)}});
    for (const auto& window : day) {
      Window w;
      w.date = date;
      w.prayer = window.prayer;
      w.start = midnight + window.start;
      w.end = midnight + window.end;
      // `today` and the two days after are marked Ramadan, so the pre-iftar option has windows to
      // act on.
      w.ramadan = offset >= 0;
      windows.push_back(w);
    }
  }
  return windows;
}

double micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

}  // namespace

int main() {
  // 2025-03-07 is a Friday, so the planned days include one for the Jumuah option to apply to;
  // `today` is that date's midnight UTC in milliseconds.
  const int64_t today = day_start("2025-03-07");
  quorvel::Scheduler scheduler;
  quorvel::Options options;
  options.pre_reminder = 10;
  options.jumuah_reminder = true;
  options.pre_iftar_reminder = true;
  scheduler.install_schedule(six_days(today), options);
  // 10,000 keys of earlier days, shaped like real ones.
  for (int i = 0; scheduler.fired().size() < 10000; ++i) {
    const std::string date = quorvel::format_date(
        std::chrono::sys_days{std::chrono::days{today / (24 * kHour) - 4 - i / 40}});
    scheduler.add_fired(date + ":" + std::string(quorvel::kPrayerNames[i % 5]) +
                        ":repeat:" + std::to_string(today - i * kMinute));
  }

  // Starts as if a pass had run two seconds before midnight on the same date.
  quorvel::PassState state{today - 2000, "2025-03-07"};
  std::vector<double> times;
  size_t reminders = 0;
  // The store always succeeds, so no disk work enters the timing.
  const auto store = [](const std::vector<std::string>&) -> quorvel::Status { return {}; };
  // One pass every 2 s over 24 h gives 43,200 timed passes.
  for (int64_t now = today; now < today + 24 * kHour; now += 2000) {
    const auto began = Clock::now();
    const auto outcome = quorvel::plan_scheduler_pass(scheduler, state, now, "2025-03-07", store);
    times.push_back(micros(Clock::now() - began));
    reminders += outcome.due.size();
    // The main thread would end the showing; keep the bench on the planning.
    scheduler.showing().close();
  }
  // Sorted so the middle element is the median and index size*99/100 (42,768 of 43,200) is the
  // p99.
  std::sort(times.begin(), times.end());
  double total = 0;
  for (const double t : times) total += t;
  std::printf("passes: %zu over one day, 30 windows, %zu fired keys at the end\n", times.size(),
              scheduler.fired().size());
  std::printf("reminders planned: %zu\n", reminders);
  std::printf("pass time: median %.2f us, mean %.2f us, p99 %.2f us, max %.2f us\n",
              times[times.size() / 2], total / static_cast<double>(times.size()),
              times[times.size() * 99 / 100], times.back());

  // The check copies the record and plans the next two minutes on the copy.
  scheduler.hold_installs_until(0);
  std::vector<double> checks;
  for (int i = 0; i < 200; ++i) {
    const auto began = Clock::now();
    // 13:00 lies inside dhuhr's window (12:00 to 15:30); `volatile` keeps the call and its result
    // from being dropped by the optimiser.
    volatile bool quiet = quorvel::scheduler_quiet_for_install(scheduler, today + 13 * kHour);
    (void)quiet;
    checks.push_back(micros(Clock::now() - began));
  }
  std::sort(checks.begin(), checks.end());
  std::printf("installation check: median %.1f us\n", checks[checks.size() / 2]);
  return 0;
}
