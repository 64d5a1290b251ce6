#pragma once

// The facility behind the overlay timers: runs a callback once its delay has
// passed. A timer cannot be cancelled; the overlay's timers instead carry
// the generation of their showing and find out, when they run, whether it is
// still current.
//
// The program resolves its service once at start (`timers_of`): its own
// `TimerThread`, declared after the shell, so no timer outlives the shell it
// posts to; a test hands a manual one.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quorvel {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Runs `on_due` once, on a thread of the service, after `delay_ms`
  // milliseconds (0 or less: as soon as possible). Returns at once; any
  // thread may call it. `on_due` must not wait for the main thread.
  virtual void start(int64_t delay_ms, std::function<void()> on_due) = 0;
};

// One worker thread, started with the first timer, that sleeps until the
// earliest timer is due and then runs the callbacks that are due, earliest
// first (timers due at the same instant in the order they were started).
// Delays are measured on the steady clock, so setting the wall clock does
// not move them. Destroying the service drops the timers that are still
// pending and joins the worker. When the system has no thread to spare for
// the worker, `start` still returns normally; its timer runs once a later
// `start` has brought the worker up.
//
// A single worker serves every timer instead of one thread each: the
// callbacks only post work to the main thread, so one thread keeps every
// timer's own delay, and a page that asks for many timers cannot make the
// process start as many threads.
class TimerThread final : public TimerService {
 public:
  TimerThread() = default;
  ~TimerThread() override;
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  void start(int64_t delay_ms, std::function<void()> on_due) override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_: pending timers by due time, and the stop request.
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending_;
  bool stopping_ = false;
  std::thread worker_;  // started under mutex_ by the first `start`
};

// `timers` itself, or one `TimerThread` shared by the process when it is null.
TimerService& timers_of(TimerService* timers);

}  // namespace quorvel
