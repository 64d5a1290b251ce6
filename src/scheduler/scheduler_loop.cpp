#include "scheduler/scheduler_loop.h"

#include <optional>
#include <string>
#include <utility>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/store.h"
#include "locale/native_locale.h"
#include "scheduler/clock.h"
#include "scheduler/reminder_text.h"

namespace quorvel {

PassState new_pass_state(Clock& clock) {
  const int64_t now = clock.now_ms();
  return PassState{now, clock.local_date(now)};
}

void scheduler_pass(const SchedulerThreadHandles& handles, PassListener& listener,
                    PassState& state) {
  Clock& clock = handles.clock;
  const int64_t now = clock.now_ms();
  const std::optional<std::string> today = clock.local_date(now);

  PassOutcome outcome;
  bool sound = true;
  const bool forecast = listener.wants_showing_forecast();
  bool showing_soon = false;
  {
    std::optional<Guarded<Scheduler>::Lock> scheduler(handles.scheduler.lock());
    PassPlan plan = begin_scheduler_pass(**scheduler, state, now, today);
    Status stored;
    if (!plan.new_keys.empty()) {
      // Storing waits on the disk, which may be slow: the scheduler is let go
      // meanwhile, so that the main thread never waits on the disk through
      // it. The keys are in `fired` already, so nothing plans them again, and
      // nothing is shown before they are stored.
      scheduler.reset();
      stored = [&] {
        auto database = handles.database.lock();
        return record_fired_keys(*database, plan.new_keys);
      }();
      scheduler.emplace(handles.scheduler.lock());
    }
    outcome = finish_scheduler_pass(**scheduler, std::move(plan), stored, now, today);
    if (!outcome.unheld_keys.empty()) {
      // An import or deleting all data came between: storage keeps none of
      // the old data's keys. Rare, so done under the scheduler, as those are.
      auto database = handles.database.lock();
      (void)forget_fired_keys(*database, outcome.unheld_keys);
    }
    sound = (*scheduler)->options().sound;
    if (forecast && outcome.due.empty() && outcome.catch_up.empty()) {
      showing_soon = showing_due_within(**scheduler, now, kShowingForecast, today);
    }
  }

  if (outcome.reset) listener.schedule_needed();
  if (outcome.ended) listener.showing_ended(*outcome.ended);
  if (outcome.expired) listener.showing_expired(outcome.generation);

  const std::string language = current_native_locale(handles.native_locale);
  std::string local_start;
  if (outcome.next_window) local_start = clock.local_time(outcome.next_window->start).value_or("");
  listener.next_prayer_text(tray_tooltip_text(language, outcome.next_window, local_start));
  if (showing_soon) listener.showing_soon();

  for (const DueReminder& due : outcome.due) listener.reminder_due(due, outcome.generation, sound);
  if (!outcome.catch_up.empty()) {
    listener.catch_up_due(std::move(outcome.catch_up), outcome.generation);
  }
}

void run_scheduler_passes(const SchedulerThreadHandles& handles, PassListener& listener,
                          PassState& state, const std::function<bool()>& keep_going) {
  while (keep_going()) {
    handles.clock.sleep_ms(kPassPeriod);
    scheduler_pass(handles, listener, state);
  }
}

void scheduler_loop(SchedulerThreadHandles handles, PassListener& listener) {
  PassState state = new_pass_state(handles.clock);
  for (;;) {
    handles.clock.sleep_ms(kPassPeriod);
    scheduler_pass(handles, listener, state);
  }
}

}  // namespace quorvel
