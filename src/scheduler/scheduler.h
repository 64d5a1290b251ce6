#pragma once

// The native side's whole memory of reminders: the last accepted schedule,
// the keys of reminders that have fired, the catch-up review's timing and
// the overlay's current showing (scheduler/showing.h).
//
// One `Scheduler` lives behind its own mutex (`Guarded<Scheduler>`) for the
// whole process; every operation below expects that mutex to be held. Where
// another shared state is locked too, the scheduler's mutex comes first.
// Hold it for reading and changing the record only: never across a call into
// the shell, a notification or the chime.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scheduler/schedule.h"
#include "scheduler/showing.h"

namespace quorvel {

class Scheduler {
 public:
  Scheduler() = default;

  const std::vector<Window>& windows() const { return windows_; }
  const Options& options() const { return options_; }
  // Mirrors the table fired_reminder.
  const std::set<std::string>& fired() const { return fired_; }
  // The catch-up review opens no earlier than this.
  int64_t catch_up_not_before() const { return catch_up_not_before_; }
  // No update is installed until then: reminders fired recently.
  int64_t recent_fire_until() const { return recent_fire_until_; }
  // A schedule was accepted since the last reset.
  bool schedule_ready() const { return schedule_ready_; }
  // The catch-up review is to be checked once it may open.
  bool catch_up_check_pending() const { return catch_up_check_pending_; }
  // Moves on with every reset and every replacement of the record: what was
  // planned under another epoch belongs to data that are gone.
  uint64_t epoch() const { return epoch_; }

  const Showing& showing() const { return showing_; }
  Showing& showing() { return showing_; }

  // Installs an accepted schedule; it is ready from now on.
  void install_schedule(std::vector<Window> windows, Options options) {
    windows_ = std::move(windows);
    options_ = std::move(options);
    schedule_ready_ = true;
  }

  // The fired keys as stored, at start.
  void restore_fired(std::set<std::string> keys) { fired_ = std::move(keys); }

  // Adds a fired key; returns the stored key when it was new, else null.
  const std::string* add_fired(std::string key) {
    const auto [it, is_new] = fired_.insert(std::move(key));
    return is_new ? &*it : nullptr;
  }

  // Takes back keys whose storing failed.
  void forget_fired(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) fired_.erase(key);
  }

  // The review is checked at `until` at the earliest: replaced, also by an
  // earlier instant, since the latest choice counts.
  void defer_catch_up(int64_t until) {
    catch_up_not_before_ = until;
    catch_up_check_pending_ = true;
  }

  // The review waits at least until `until`; an earlier instant changes
  // nothing.
  void defer_catch_up_at_least(int64_t until) {
    if (until > catch_up_not_before_) catch_up_not_before_ = until;
  }

  // The review is to be checked again (a new day, a late pass, a start).
  void request_catch_up_check() { catch_up_check_pending_ = true; }

  // The pass checks the review now; it is not checked again until asked.
  void take_catch_up_check() { catch_up_check_pending_ = false; }

  // Reminders fired; no update is installed until `until`.
  void hold_installs_until(int64_t until) { recent_fire_until_ = until; }

  // Marks every window with this key as marked and recorded; closes the
  // showing.
  void mark_windows_by_key(const std::string& key) {
    for (Window& window : windows_) {
      if (window.key() == key) {
        window.marked = true;
        window.recorded = true;
      }
    }
    showing_.close();
  }

  // Forgets the schedule and ends any showing; keeps what has fired.
  EndedShowing reset() {
    windows_.clear();
    schedule_ready_ = false;
    epoch_ += 1;
    return showing_.expire();
  }

  // Replaces the whole record by a fresh one whose generation and epoch
  // follow the old; any showing ends with it.
  EndedShowing replace() {
    *this = Scheduler(Showing(showing_.generation() + 1), epoch_ + 1);
    return {showing_.generation()};
  }

 private:
  Scheduler(Showing showing, uint64_t epoch) : epoch_(epoch), showing_(std::move(showing)) {}

  std::vector<Window> windows_;
  Options options_ = default_options();
  std::set<std::string> fired_;
  int64_t catch_up_not_before_ = 0;
  int64_t recent_fire_until_ = 0;
  bool schedule_ready_ = false;
  bool catch_up_check_pending_ = false;
  uint64_t epoch_ = 0;
  Showing showing_;
};

}  // namespace quorvel
