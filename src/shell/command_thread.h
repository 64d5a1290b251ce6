#pragma once

// The thread that serves the pages' commands, one at a time in the order they
// came. A records section of years is megabytes of JSON: reading, checking
// and storing it on the main loop held up every window for a tenth of a
// second and more, so only taking the message in and handing the answer to
// the page happen there.
//
// Work runs in the order it was submitted; none runs at the same time as
// another. `finish` runs what is queued (a save the page sent is stored)
// and ends the thread; the owner calls it before the shared states that the
// work reaches go away.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel::shell {

class CommandThread {
 public:
  CommandThread();
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Queues `work` behind everything queued before it. Any thread. Refused
  // (false, `work` dropped) once `finish` has begun.
  bool submit(std::function<void()> work);

  // Runs what is queued, then ends the thread. Any thread but this one's own;
  // later calls do nothing.
  void finish();

  // Whether the caller runs on this thread.
  bool is_current() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool finishing_ = false;                   // guarded by mutex_
  std::thread thread_;                       // last: starts once the rest is there
};

}  // namespace quorvel::shell
