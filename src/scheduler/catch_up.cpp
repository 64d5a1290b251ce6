#include "scheduler/catch_up.h"

#include "scheduler/date_text.h"

namespace quorvel {

std::vector<Window> select_catch_up(const Scheduler& scheduler, int64_t now,
                                    std::string_view today) {
  std::vector<Window> list;
  const auto today_day = parse_date(today);
  if (!today_day) return list;
  for (const Window& window : scheduler.windows()) {
    if (window.end > now || window.recorded || !in_focus(scheduler.options(), window.prayer)) {
      continue;
    }
    const auto day = parse_date(window.date);
    if (!day) continue;
    const int64_t days_ago = (*today_day - *day).count();
    if (days_ago >= 0 && days_ago <= kCatchUpDays) list.push_back(window);
  }
  return list;
}

}  // namespace quorvel
