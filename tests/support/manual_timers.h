#pragma once

// A timer service that runs on a manual clock: timers fall due when the test
// has moved the clock past them and runs them with `run_due`.
//
// Thread-safety: `start` may be called from any thread; the rest belongs to
// the test's thread.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/timer_service.h"
#include "scheduler/clock.h"

namespace quorvel::testing {

class ManualTimers final : public TimerService {
 public:
  explicit ManualTimers(Clock& clock) : clock_(clock) {}

  void start(int64_t delay_ms, std::function<void()> on_due) override {
    const int64_t due = clock_.now_ms() + std::max<int64_t>(delay_ms, 0);
    std::lock_guard lock(mutex_);
    delays_.push_back(delay_ms);
    pending_.emplace(due, std::move(on_due));
  }

  // Runs every timer due by the clock's time, earliest first; returns how
  // many ran.
  int run_due() {
    int ran = 0;
    for (;;) {
      std::function<void()> on_due;
      {
        std::lock_guard lock(mutex_);
        const auto first = pending_.begin();
        if (first == pending_.end() || first->first > clock_.now_ms()) return ran;
        on_due = std::move(first->second);
        pending_.erase(first);
      }
      on_due();
      ++ran;
    }
  }

  // The delays of every timer started so far, in order.
  std::vector<int64_t> delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  std::multimap<int64_t, std::function<void()>> pending_;
  std::vector<int64_t> delays_;
};

}  // namespace quorvel::testing
