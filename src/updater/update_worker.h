#pragma once

// The update worker thread: the periodic checks' timing, releasing the held
// main window and the installation. Locks and threads as in
// updater/updater.h.

#include <cstdint>

#include "updater/updater.h"

namespace quorvel {

// The update worker: every 2 seconds of the updater's clock, one pass.
class UpdaterWorker {
 public:
  explicit UpdaterWorker(const UpdaterHandles& updater) : updater_(updater) {}

  // Sleeps 2 seconds, then: attempts a pending installation; releases a
  // held main window once the counter is over 9 or nothing is pending; spawns
  // the periodic check when the counter is 30 or a multiple of 21600; adds 2
  // to the counter, which thus counts the worker's seconds from 2.
  void run_pass();
  int64_t counter() const { return counter_; }

 private:
  UpdaterHandles updater_;
  int64_t counter_ = 2;
};

// The body of the update worker thread; never returns.
[[noreturn]] void updater_worker(const UpdaterHandles& updater);

// One installation attempt (the worker's, under the install lock): only
// while "ready", pending, asked for or automatic, and no check or download
// runs; the stored download is read and verified again; then, under the
// Scheduler lock and only when `scheduler_quiet_for_install` agrees,
// install-attempt is written and the installer started, which ends the
// process. A failure offers the release as "available" again (so that later
// checks run), is reported (visible when the user asked), drops the pending
// installation and releases the main window.
void attempt_installation(const UpdaterHandles& updater);

}  // namespace quorvel
