#include "scheduler/set_schedule.h"

#include <algorithm>
#include <utility>

#include "scheduler/date_text.h"
#include "scheduler/reminders.h"

namespace quorvel {

namespace {

bool window_invalid(const Window& window) {
  // The bounds come first so that `end - start` cannot overflow.
  if (window.start < 0 || window.start >= window.end) return true;
  if (window.end > kLatestScheduleInstant) return true;
  if (window.end - window.start > kLongestWindow) return true;
  if (!is_prayer_name(window.prayer)) return true;
  return !parse_date(window.date).has_value();
}

bool options_invalid(const Options& options) {
  if (options.catch_up_deferred_until < 0 ||
      options.catch_up_deferred_until > kLatestScheduleInstant) {
    return true;
  }
  const int64_t pre = options.pre_reminder;
  if (pre != 0 && pre != 5 && pre != 10 && pre != 15 && pre != 20) return true;
  if (options.jumuah_minutes < 0 || options.jumuah_minutes > 120) return true;
  if (options.pre_iftar_minutes < 0 || options.pre_iftar_minutes > 120) return true;
  return !std::all_of(options.focus_prayers.begin(), options.focus_prayers.end(),
                      [](const std::string& name) { return is_prayer_name(name); });
}

// An entry stays pending while the new schedule still has its window open:
// not marked, not recorded and in focus.
bool still_open(const Window& entry, const std::vector<Window>& windows, const Options& options) {
  const std::string key = entry.key();
  return std::any_of(windows.begin(), windows.end(), [&](const Window& window) {
    return !window.marked && !window.recorded && in_focus(options, window.prayer) &&
           window.key() == key;
  });
}

}  // namespace

bool schedule_window_invalid(const std::vector<Window>& windows) {
  return std::any_of(windows.begin(), windows.end(), window_invalid);
}

Result<std::optional<EndedShowing>> set_schedule_update(Scheduler& scheduler,
                                                        std::vector<Window> windows,
                                                        Options options) {
  if (windows.size() > kMostWindows || options_invalid(options) ||
      schedule_window_invalid(windows)) {
    return Failure{"Invalid schedule"};
  }
  scheduler.defer_catch_up_at_least(options.catch_up_deferred_until);
  scheduler.showing().keep_pending_if(
      [&](const Window& entry) { return still_open(entry, windows, options); });
  scheduler.install_schedule(std::move(windows), std::move(options));
  // The prayer on show was marked elsewhere (on Today, in the catch-up
  // review) or is gone from the schedule: the reminder has nothing left to
  // ask.
  const Showing& showing = scheduler.showing();
  if (showing.is_open() && showing.reminder() &&
      !schedule_holds(scheduler.windows(), scheduler.options(), *showing.reminder())) {
    return std::optional<EndedShowing>(scheduler.showing().expire());
  }
  return std::optional<EndedShowing>();
}

}  // namespace quorvel
