#pragma once

// One pass of the scheduler thread, the part that runs under the
// `Scheduler` lock: reset on a new day or a late pass, plan the due
// reminders, store their keys, open a showing for them or for a catch-up
// review, and find what the tray tooltip names. The thread stores the keys
// between two holds of the lock (`begin_scheduler_pass`,
// `finish_scheduler_pass`). Everything that touches a window or the pages is
// left to the caller, which acts on the outcome after releasing the lock.
//
// Also the installation check of the updater, which runs the planning on a
// scratch copy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "scheduler/reminders.h"
#include "scheduler/scheduler.h"

namespace quorvel {

// Period of the scheduler thread.
inline constexpr int64_t kPassPeriod = 2000;
// A pass later than this after the previous one (sleep, hibernation) resets.
inline constexpr int64_t kLatePass = 300000;
// How long a showing opened by the thread lasts at most.
inline constexpr int64_t kShowingSpan = 20000;
// How far ahead a pass looks for the overlay's next showing, for a listener
// that prepares the overlay in time (see PassListener::showing_soon).
inline constexpr int64_t kShowingForecast = 60000;
// After reminders fired, no update is installed for this long.
inline constexpr int64_t kRecentFireSpan = 120000;

// What the thread remembers between passes; owned by the thread.
struct PassState {
  int64_t previous_pass_time = 0;
  std::optional<std::string> previous_date;  // local "YYYY-MM-DD"
};

struct PassOutcome {
  bool reset = false;                 // the scheduler was reset: ask for a schedule
  std::optional<EndedShowing> ended;  // the reset ended the showing: hide the overlay
  std::vector<DueReminder> due;       // reminders to post, in order
  std::vector<Window> catch_up;       // a catch-up list to hand over (its showing is open)
  bool expired = false;               // the open showing is past its deadline
  std::optional<Window> next_window;  // what the tray tooltip names, if anything
  uint64_t generation = 0;            // the showing the posted work belongs to
  // Stored keys of reminders planned from data that were reset or replaced
  // (an import, deleting all data) while the keys were being stored: the
  // record gave them up, and storage is to forget them too.
  std::vector<std::string> unheld_keys;
};

// What the first half of a pass leaves for the second.
struct PassPlan {
  bool reset = false;
  std::optional<EndedShowing> ended;
  std::vector<DueReminder> due;
  std::vector<std::string> new_keys;     // to store before anything is shown
  int64_t recent_fire_until_before = 0;  // taken back when storing fails
  uint64_t epoch = 0;                    // the scheduler's epoch the plan was made in
};

// Stores newly fired keys in one transaction; on failure nothing is stored.
using StoreFiredKeys = std::function<Status(const std::vector<std::string>& keys)>;

// Runs the locked part of a pass at `now`, with `today` the computer's local
// date (nullopt when it has none), and moves `state` on to this pass. When
// storing the new keys fails, `fired` is restored and nothing is due; the
// same reminders come again next pass. The caller holds the scheduler's lock
// and may take the database's inside `store`.
PassOutcome plan_scheduler_pass(Scheduler& scheduler, PassState& state, int64_t now,
                                const std::optional<std::string>& today,
                                const StoreFiredKeys& store);

// The same pass in two halves, so that the keys can be stored with the
// scheduler's lock let go (storing waits on the disk). The first half resets
// when due, plans the reminders (their keys join `fired`, so nothing plans
// them again meanwhile) and holds off installs as for fired reminders.
PassPlan begin_scheduler_pass(Scheduler& scheduler, PassState& state, int64_t now,
                              const std::optional<std::string>& today);

// The second half, with the lock held again, once the new keys were stored
// (`stored`; a plan without new keys stores nothing): a failed store takes
// the keys and the install hold back and shows nothing; a record reset or
// replaced meanwhile (its epoch moved: an import, deleting all data) shows
// nothing of the old data and gives the plan's keys back, so that the new
// data's own reminders may fire; a reminder the schedule no longer holds
// (its prayer marked meanwhile) is not shown. Then it opens the showing and
// finds what the tray names.
PassOutcome finish_scheduler_pass(Scheduler& scheduler, PassPlan plan, const Status& stored,
                                  int64_t now, const std::optional<std::string>& today);

// The window with the smallest start after `now` (the first of equals).
std::optional<Window> next_window_after(const Scheduler& scheduler, int64_t now);

// True when an update may be installed now without interrupting a reminder:
// no showing open, a schedule in place, no catch-up review about to open, no
// reminder in the last two minutes and none due in the next two. The caller
// holds the scheduler's lock; the scheduler is not changed.
bool scheduler_quiet_for_install(const Scheduler& scheduler, int64_t now);

// True when, with the schedule as it is, the overlay will have something to
// show within `span` of `now`: a reminder falls due or the catch-up review
// opens. The caller holds the scheduler's lock; the scheduler is not changed.
bool showing_due_within(const Scheduler& scheduler, int64_t now, int64_t span,
                        const std::optional<std::string>& today);

}  // namespace quorvel
