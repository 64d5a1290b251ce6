#pragma once

// Where the scheduler thread hands what a pass found: the work for the pages,
// the overlay, the tray and notifications, which all live above the
// scheduler. The program's listener is `DesktopPassListener`
// (runtime/desktop_pass_listener.h); the set-up step wires it to the thread.
//
// Called on the scheduler thread with no lock held, in the order of the
// methods below. An implementation posts what touches a window to the main
// thread and never waits for it.

#include <cstdint>
#include <string>
#include <vector>

#include "scheduler/reminders.h"
#include "scheduler/schedule.h"
#include "scheduler/showing.h"

namespace quorvel {

class PassListener {
 public:
  virtual ~PassListener() = default;

  // The scheduler was reset (a new local day, a late pass): the main page is
  // to send a fresh schedule.
  virtual void schedule_needed() = 0;

  // A showing was ended (by the reset): the overlay is to be hidden unless a
  // newer showing has begun by then.
  virtual void showing_ended(EndedShowing ended) = 0;

  // The open showing `generation` is past its deadline.
  virtual void showing_expired(uint64_t generation) = 0;

  // The tray tooltip's text, naming the next prayer.
  virtual void next_prayer_text(std::string text) = 0;

  // One due reminder of showing `generation`, in order; `sound` is the
  // schedule's chime option.
  virtual void reminder_due(const DueReminder& due, uint64_t generation, bool sound) = 0;

  // A catch-up list whose showing `generation` is open.
  virtual void catch_up_due(std::vector<Window> windows, uint64_t generation) = 0;

  // Asked before each pass: whether this pass should look ahead for the
  // overlay's next showing. Looking ahead costs a planning run per instant,
  // so a listener asks only while it has something to prepare.
  virtual bool wants_showing_forecast() { return false; }

  // Something will show on the overlay within `kShowingForecast` (a
  // reminder falls due or the catch-up review opens). Called after
  // `next_prayer_text`, only in a pass that looked ahead.
  virtual void showing_soon() {}
};

}  // namespace quorvel
