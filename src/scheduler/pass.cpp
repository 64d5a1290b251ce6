#include "scheduler/pass.h"

#include <algorithm>

#include "scheduler/catch_up.h"

namespace quorvel {

namespace {

// now - previous > limit, without overflow for any two instants.
bool later_than(int64_t now, int64_t previous, int64_t limit) {
  if (now <= previous) return false;
  return static_cast<uint64_t>(now) - static_cast<uint64_t>(previous) >
         static_cast<uint64_t>(limit);
}

}  // namespace

PassOutcome plan_scheduler_pass(Scheduler& scheduler, PassState& state, int64_t now,
                                const std::optional<std::string>& today,
                                const StoreFiredKeys& store) {
  PassOutcome outcome;
  if (today != state.previous_date || later_than(now, state.previous_pass_time, kLatePass)) {
    scheduler.catch_up_check_pending = true;
    scheduler_reset(scheduler);
    outcome.reset = true;
  }

  std::vector<std::string> new_keys;
  outcome.due = scheduler_build_reminders(scheduler, now, &new_keys);
  if (!new_keys.empty()) {
    if (auto status = store(new_keys); !status) {
      // `fired` only grew by these keys during this pass.
      for (const std::string& key : new_keys) scheduler.fired.erase(key);
      outcome.due.clear();
    }
  }

  if (!outcome.due.empty()) {
    scheduler.recent_fire_until = now + kRecentFireSpan;
    begin_showing(scheduler, now + kShowingSpan);
  } else if (scheduler.schedule_ready && scheduler.catch_up_check_pending &&
             scheduler.showing_deadline == 0 && now >= scheduler.catch_up_not_before) {
    scheduler.catch_up_check_pending = false;
    outcome.catch_up = select_catch_up(scheduler, now, today.value_or(""));
    if (!outcome.catch_up.empty()) begin_showing(scheduler, now + kShowingSpan);
  }

  outcome.expired = scheduler.showing_deadline > 0 && now >= scheduler.showing_deadline;
  outcome.next_window = next_window_after(scheduler, now);
  outcome.generation = scheduler.generation;

  state.previous_pass_time = now;
  state.previous_date = today;
  return outcome;
}

std::optional<Window> next_window_after(const Scheduler& scheduler, int64_t now) {
  const Window* next = nullptr;
  for (const Window& window : scheduler.windows) {
    if (window.start > now && (next == nullptr || window.start < next->start)) next = &window;
  }
  if (next == nullptr) return std::nullopt;
  return *next;
}

bool scheduler_quiet_for_install(const Scheduler& scheduler, int64_t now) {
  if (scheduler.showing_deadline != 0 || !scheduler.schedule_ready) return false;
  if (scheduler.catch_up_check_pending && now >= scheduler.catch_up_not_before) return false;
  if (now <= scheduler.recent_fire_until) return false;

  const Options& options = scheduler.options;
  const int64_t horizon = now + kRecentFireSpan;
  std::vector<int64_t> instants = {now, horizon};
  for (const Window& w : scheduler.windows) {
    for (const int64_t at :
         {w.start, w.start - options.pre_reminder * kMinute, w.end - kClosingLead,
          w.start - options.jumuah_minutes * kMinute, w.start - options.pre_iftar_minutes * kMinute,
          w.start + 600000, w.start + 1800000, w.start + 3600000}) {
      if (at >= now && at <= horizon) instants.push_back(at);
    }
  }
  std::sort(instants.begin(), instants.end());
  instants.erase(std::unique(instants.begin(), instants.end()), instants.end());

  Scheduler scratch;
  scratch.windows = scheduler.windows;
  scratch.options = scheduler.options;
  scratch.fired = scheduler.fired;
  for (const int64_t at : instants) {
    if (!scheduler_build_reminders(scratch, at).empty()) return false;
  }
  return true;
}

}  // namespace quorvel
