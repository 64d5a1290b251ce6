#include "updater/task_runner.h"

#include <system_error>

namespace quorvel {

TaskRunner::TaskRunner(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

TaskRunner::~TaskRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

Status TaskRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return Failure{"The task runner is stopping"};
  queue_.push_back(std::move(task));
  if (queue_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error& error) {
      if (threads_.empty()) {
        queue_.pop_back();
        return Failure{std::string("No thread for the task: ") + error.what()};
      }
      // The threads there are will get to it.
    }
  }
  wake_.notify_one();
  return {};
}

void TaskRunner::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ += 1;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    idle_ -= 1;
    if (stopping_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace quorvel
