#pragma once

// The overlay's current showing: one period in which the overlay may show
// something (reminders, the catch-up question, a marked confirmation). Each
// showing has a number, its generation, and a deadline; timers and posted
// work carry the number of their showing and do nothing once it has moved
// on. The record lives inside the `Scheduler` and is guarded by its mutex.
//
// Its rules: a new showing always gets a new number and starts unanswered
// with no catch-up list; ending a showing moves the number on too, so that
// work of the ended one finds it gone; a deadline of 0 means none is open.
// Every end hands back an `EndedShowing`, which its caller must pass on to
// the main thread to hide the overlay: the ended showing's own timer finds it
// gone and hides nothing.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scheduler/due_reminder.h"
#include "scheduler/schedule.h"

namespace quorvel {

// What an ended showing leaves to do: hide the overlay, unless a newer
// showing has begun by the time the main thread gets to it
// (runtime/showing.h: `hide_ended_showing`).
struct [[nodiscard]] EndedShowing {
  uint64_t generation = 0;  // the number the end moved on to
  friend bool operator==(const EndedShowing&, const EndedShowing&) = default;
};

class Showing {
 public:
  Showing() = default;
  // A record whose last showing was number `generation`, none open.
  explicit Showing(uint64_t generation) : generation_(generation) {}

  uint64_t generation() const { return generation_; }
  int64_t deadline() const { return deadline_; }
  bool is_open() const { return deadline_ != 0; }
  // True while showing `generation` is the current one and open.
  bool is_current(uint64_t generation) const { return generation_ == generation && is_open(); }
  bool past_deadline(int64_t now) const { return deadline_ > 0 && now >= deadline_; }
  // A marking answered this showing.
  bool answered() const { return answered_; }
  // What the catch-up question of this showing offers.
  const std::vector<Window>& pending_catch_up() const { return pending_catch_up_; }
  // The catch-up question was handed to this showing and nobody answered it.
  bool question_unanswered() const { return !pending_catch_up_.empty() && !answered_; }
  // The reminder this showing puts on the overlay, if it shows reminders: the
  // last of its pass, since each one shown replaces the one before.
  const std::optional<DueReminder>& reminder() const { return reminder_; }

  // Begins a showing that ends at `deadline`; returns its generation.
  uint64_t start(int64_t deadline) {
    generation_ += 1;
    answered_ = false;
    pending_catch_up_.clear();
    reminder_.reset();
    deadline_ = deadline;
    return generation_;
  }

  // Begins a showing for the reminders of a pass, `due` in the order they
  // are shown (not empty).
  uint64_t start_reminders(int64_t deadline, const std::vector<DueReminder>& due) {
    const uint64_t generation = start(deadline);
    reminder_ = due.back();
    return generation;
  }

  // The open showing now ends at `deadline` (its window work took over).
  void extend(int64_t deadline) { deadline_ = deadline; }

  // The showing asks the catch-up question for `windows`.
  void hand_over(std::vector<Window> windows) { pending_catch_up_ = std::move(windows); }

  // A marking answered the showing; ending it defers nothing.
  void answer() { answered_ = true; }

  // No showing is open any more; the number stays, so a showing started
  // right after still counts on from it.
  void close() {
    deadline_ = 0;
    reminder_.reset();
  }

  // Ends the showing: nothing is open, answered or pending, and the number
  // moves on so that work of the ended showing does nothing.
  EndedShowing expire() {
    deadline_ = 0;
    generation_ += 1;
    answered_ = false;
    pending_catch_up_.clear();
    reminder_.reset();
    return {generation_};
  }

  // The catch-up question no longer offers anything (opened elsewhere).
  void drop_pending() { pending_catch_up_.clear(); }

  // Keeps only the pending entries for which `keep` answers true.
  template <typename Keep>
  void keep_pending_if(Keep keep) {
    std::erase_if(pending_catch_up_, [&](const Window& entry) { return !keep(entry); });
  }

 private:
  uint64_t generation_ = 0;  // number of the current (or last) showing
  int64_t deadline_ = 0;     // 0 = no showing open
  bool answered_ = false;
  std::vector<Window> pending_catch_up_;
  std::optional<DueReminder> reminder_;
};

}  // namespace quorvel
