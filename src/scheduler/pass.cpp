#include "scheduler/pass.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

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
  PassPlan plan = begin_scheduler_pass(scheduler, state, now, today);
  Status stored;
  if (!plan.new_keys.empty()) stored = store(plan.new_keys);
  return finish_scheduler_pass(scheduler, std::move(plan), stored, now, today);
}

PassPlan begin_scheduler_pass(Scheduler& scheduler, PassState& state, int64_t now,
                              const std::optional<std::string>& today) {
  PassPlan plan;
  if (today != state.previous_date || later_than(now, state.previous_pass_time, kLatePass)) {
    scheduler.request_catch_up_check();
    plan.ended = scheduler.reset();
    plan.reset = true;
  }
  plan.due = scheduler_build_reminders(scheduler, now, &plan.new_keys);
  plan.epoch = scheduler.epoch();
  plan.recent_fire_until_before = scheduler.recent_fire_until();
  // An update installed before the reminders are shown would lose them.
  if (!plan.due.empty()) scheduler.hold_installs_until(now + kRecentFireSpan);
  state.previous_pass_time = now;
  state.previous_date = today;
  return plan;
}

PassOutcome finish_scheduler_pass(Scheduler& scheduler, PassPlan plan, const Status& stored,
                                  int64_t now, const std::optional<std::string>& today) {
  PassOutcome outcome;
  outcome.reset = plan.reset;
  outcome.ended = plan.ended;
  outcome.due = std::move(plan.due);
  if (!stored) {
    // `fired` only grew by these keys during this pass.
    scheduler.forget_fired(plan.new_keys);
    scheduler.hold_installs_until(plan.recent_fire_until_before);
    outcome.due.clear();
  } else if (scheduler.epoch() != plan.epoch) {
    // The data were replaced meanwhile (an import keeps the fired keys,
    // deleting all data drops them): the reminders were of the old data and
    // never showed, so their keys are given back.
    scheduler.forget_fired(plan.new_keys);
    outcome.unheld_keys = std::move(plan.new_keys);
    outcome.due.clear();
  } else {
    // A schedule sent while the keys were stored may have answered a
    // reminder (its prayer marked): it is no longer due.
    std::erase_if(outcome.due, [&](const DueReminder& due) {
      return !schedule_holds(scheduler.windows(), scheduler.options(), due);
    });
  }

  if (!outcome.due.empty()) {
    scheduler.showing().start_reminders(now + kShowingSpan, outcome.due);
  } else if (scheduler.schedule_ready() && scheduler.catch_up_check_pending() &&
             !scheduler.showing().is_open() && now >= scheduler.catch_up_not_before()) {
    scheduler.take_catch_up_check();
    outcome.catch_up = select_catch_up(scheduler, now, today.value_or(""));
    if (!outcome.catch_up.empty()) scheduler.showing().start(now + kShowingSpan);
  }

  outcome.expired = scheduler.showing().past_deadline(now);
  outcome.next_window = next_window_after(scheduler, now);
  outcome.generation = scheduler.showing().generation();
  return outcome;
}

std::optional<Window> next_window_after(const Scheduler& scheduler, int64_t now) {
  const Window* next = nullptr;
  for (const Window& window : scheduler.windows()) {
    if (window.start > now && (next == nullptr || window.start < next->start)) next = &window;
  }
  if (next == nullptr) return std::nullopt;
  return *next;
}

namespace {

// True when a reminder of the schedule falls due at some instant from
// `from` to `until`, judged on a scratch copy (the scheduler is not changed).
bool reminder_due_between(const Scheduler& scheduler, int64_t from, int64_t until) {
  const Options& options = scheduler.options();
  std::vector<int64_t> instants = {from, until};
  for (const Window& w : scheduler.windows()) {
    for (const int64_t at :
         {w.start, w.start - options.pre_reminder * kMinute, w.end - kClosingLead,
          w.start - options.jumuah_minutes * kMinute, w.start - options.pre_iftar_minutes * kMinute,
          w.start + 600000, w.start + 1800000, w.start + 3600000}) {
      if (at >= from && at <= until) instants.push_back(at);
    }
  }
  std::sort(instants.begin(), instants.end());
  instants.erase(std::unique(instants.begin(), instants.end()), instants.end());

  Scheduler scratch;
  scratch.install_schedule(scheduler.windows(), scheduler.options());
  // Only the keys of the schedule's windows matter; the set keeps every key
  // ever fired.
  std::set<std::string> fired;
  for (const Window& w : scheduler.windows()) {
    const std::string prefix = w.key();
    for (auto it = scheduler.fired().lower_bound(prefix);
         it != scheduler.fired().end() && it->starts_with(prefix); ++it) {
      fired.insert(*it);
    }
  }
  scratch.restore_fired(std::move(fired));
  for (const int64_t at : instants) {
    if (!scheduler_build_reminders(scratch, at).empty()) return true;
  }
  return false;
}

}  // namespace

bool scheduler_quiet_for_install(const Scheduler& scheduler, int64_t now) {
  if (scheduler.showing().is_open() || !scheduler.schedule_ready()) return false;
  if (scheduler.catch_up_check_pending() && now >= scheduler.catch_up_not_before()) return false;
  if (now <= scheduler.recent_fire_until()) return false;
  return !reminder_due_between(scheduler, now, now + kRecentFireSpan);
}

bool showing_due_within(const Scheduler& scheduler, int64_t now, int64_t span,
                        const std::optional<std::string>& today) {
  if (!scheduler.schedule_ready()) return false;
  const int64_t until = now + span;
  if (scheduler.catch_up_check_pending() && until >= scheduler.catch_up_not_before() &&
      !select_catch_up(scheduler, until, today.value_or("")).empty()) {
    return true;
  }
  return reminder_due_between(scheduler, now, until);
}

}  // namespace quorvel
