#include "runtime/timer_service.h"

#include <system_error>

namespace quorvel {

TimerThread::~TimerThread() {
  std::thread worker;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    worker = std::move(worker_);
  }
  wake_.notify_all();
  if (worker.joinable()) worker.join();
}

void TimerThread::start(int64_t delay_ms, std::function<void()> on_due) {
  const auto due =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    pending_.emplace(due, std::move(on_due));
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // Out of threads: the timer stays queued for the worker that a later
        // start brings up; meanwhile the scheduler thread ends a showing
        // whose deadline has passed. The caller never sees the failure.
      }
    }
  }
  wake_.notify_one();
}

void TimerThread::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto first = pending_.begin();
    if (std::chrono::steady_clock::now() < first->first) {
      wake_.wait_until(lock, first->first);
      continue;
    }
    std::function<void()> on_due = std::move(first->second);
    pending_.erase(first);
    lock.unlock();
    on_due();
    lock.lock();
  }
}

TimerService& timers_of(TimerService* timers) {
  if (timers != nullptr) return *timers;
  static TimerThread fallback;
  return fallback;
}

}  // namespace quorvel
