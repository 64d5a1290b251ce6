#include "shell/command_thread.h"

#include <utility>

namespace quorvel::shell {

CommandThread::CommandThread() : thread_([this] { serve(); }) {}

CommandThread::~CommandThread() { finish(); }

bool CommandThread::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void CommandThread::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void CommandThread::serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // finishing, and nothing left
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace quorvel::shell
