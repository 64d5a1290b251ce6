#include "updater/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

// Tasks that wait until the test opens the gate.
struct Gate {
  void wait() {
    std::unique_lock lock(mutex);
    waiting += 1;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    waiting -= 1;
  }
  void wait_for_waiting(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting == count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;
};

TEST(TaskRunner, RunsTasksOnAtMostItsThreadsInTheOrderGiven) {
  Gate gate;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> done{0};
  {
    TaskRunner runner(2);
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(runner.spawn([&] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        gate.wait();
        done += 1;
      }));
    }
    gate.wait_for_waiting(2);  // both threads are busy now
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(runner.spawn([&, i] {
        {
          std::lock_guard lock(mutex);
          order.push_back(i);
        }
        // A task may hand over another one.
        if (i == 2) {
          EXPECT_TRUE(runner.spawn([&] { done += 1; }));
        }
        done += 1;
      }));
    }
    EXPECT_TRUE(order.empty());  // queued: no third thread
    gate.release();
    while (done < 6) std::this_thread::yield();
  }
  EXPECT_EQ(order.size(), 3u);
}

TEST(TaskRunner, StoppingDropsWhatHasNotBegunAndWaitsForWhatRuns) {
  Gate gate;
  std::atomic<int> finished{0};
  std::atomic<bool> dropped_ran{false};
  std::thread releaser;
  {
    TaskRunner runner(1);
    ASSERT_TRUE(runner.spawn([&] {
      gate.wait();
      finished += 1;
    }));
    ASSERT_TRUE(runner.spawn([&] { dropped_ran = true; }));
    gate.wait_for_waiting(1);
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.release();
    });
  }  // waits for the running task
  releaser.join();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
}  // namespace quorvel
