#pragma once

// The updater's asynchronous runtime: a small pool of threads that runs
// tasks (the restore at start, checks and downloads) in the order they were
// handed over. Threads are started as tasks need them, up to a limit, and
// stay for later tasks.
//
// Thread-safety: `spawn` may be called from any thread, also from a task.
// Destroying the runner drops the tasks that have not begun, waits for the
// running ones and joins its threads; tasks must not outlive what they use.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/result.h"

namespace quorvel {

class TaskRunner {
 public:
  explicit TaskRunner(size_t max_threads);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Queues `task`; fails when the runner is stopping or no thread can be
  // started for it.
  Status spawn(std::function<void()> task);

 private:
  void run();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel
