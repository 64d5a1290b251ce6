#pragma once

// The native side's whole memory of reminders: the last accepted schedule,
// the keys of reminders that have fired, the catch-up review and the
// bookkeeping of the overlay's current showing.
//
// One `Scheduler` lives behind its own mutex (`Guarded<Scheduler>`) for the
// whole process; every operation below expects that mutex to be held. Where
// another shared state is locked too, the scheduler's mutex comes first.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "scheduler/schedule.h"

namespace quorvel {

struct Scheduler {
  std::vector<Window> windows;
  Options options = default_options();
  std::vector<Window> pending_catch_up;  // what the current showing offers
  std::set<std::string> fired;           // mirrors the table fired_reminder
  int64_t catch_up_not_before = 0;
  int64_t showing_deadline = 0;  // 0 = no showing open
  uint64_t generation = 0;       // number of the current (or last) showing
  int64_t recent_fire_until = 0;
  bool schedule_ready = false;
  bool catch_up_check_pending = false;
  bool answered = false;  // the current showing was answered by a marking
};

// Begins a showing that ends at `deadline`; returns its generation.
inline uint64_t begin_showing(Scheduler& scheduler, int64_t deadline) {
  scheduler.generation += 1;
  scheduler.answered = false;
  scheduler.pending_catch_up.clear();
  scheduler.showing_deadline = deadline;
  return scheduler.generation;
}

// Forgets the schedule and any open showing; keeps what has fired.
inline void scheduler_reset(Scheduler& scheduler) {
  scheduler.windows.clear();
  scheduler.schedule_ready = false;
  scheduler.generation += 1;
  scheduler.showing_deadline = 0;
  scheduler.pending_catch_up.clear();
  scheduler.answered = false;
}

// Marks every window with this key as marked and recorded; closes the showing.
inline void mark_windows_by_key(Scheduler& scheduler, const std::string& key) {
  for (Window& window : scheduler.windows) {
    if (window.key() == key) {
      window.marked = true;
      window.recorded = true;
    }
  }
  scheduler.showing_deadline = 0;
}

// Replaces the whole record by a fresh one whose generation follows the old.
inline void scheduler_replace(Scheduler& scheduler) {
  const uint64_t generation = scheduler.generation + 1;
  scheduler = Scheduler{};
  scheduler.generation = generation;
}

}  // namespace quorvel
