#include "runtime/timer_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace quorvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Waits (for real) until `done` holds or a generous limit passes.
template <typename Predicate>
bool eventually(Predicate done) {
  const auto limit = steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(TimerThread, RunsEachTimerAfterItsOwnDelayEarliestFirst) {
  TimerThread timers;
  std::mutex mutex;
  std::vector<int> order;
  std::vector<steady_clock::duration> waited;
  const auto started = steady_clock::now();
  const auto record = [&](int id) {
    return [&, id] {
      std::lock_guard lock(mutex);
      order.push_back(id);
      waited.push_back(steady_clock::now() - started);
    };
  };
  // Delays far apart, so that a busy machine pausing this thread between two
  // starts cannot reorder their deadlines.
  timers.start(600, record(3));
  timers.start(300, record(2));
  timers.start(0, record(1));
  timers.start(-5, record(0));  // a negative delay counts as none
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 4;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2, 3}));
  EXPECT_GE(waited[2], milliseconds(300));
  EXPECT_GE(waited[3], milliseconds(600));
}

TEST(TimerThread, TimersStartedFromManyThreadsAllRun) {
  TimerThread timers;
  std::atomic<int> ran{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) timers.start(i % 3, [&] { ran.fetch_add(1); });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(eventually([&] { return ran.load() == 200; }));
}

TEST(TimerThread, DestroyingDropsPendingTimers) {
  std::atomic<bool> ran{false};
  {
    TimerThread timers;
    timers.start(60000, [&] { ran = true; });
  }
  EXPECT_FALSE(ran.load());
}

// Becomes a user that may start no more threads; only root can, and only
// where the system lets it change its user.
bool drop_thread_allowance() {
  rlimit none{};
  return ::setrlimit(RLIMIT_NPROC, &none) == 0 && ::setuid(65534) == 0;
}

bool can_drop_thread_allowance() {
  if (::geteuid() != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(drop_thread_allowance() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// In a child process: starts timers without any thread allowance; ends with
// code 0 when the calls return normally.
[[noreturn]] void start_timers_without_threads() {
  if (!drop_thread_allowance()) std::_Exit(2);
  TimerThread timers;
  timers.start(0, [] {});
  timers.start(10, [] {});
  std::_Exit(0);
}

TEST(TimerThreadDeathTest, AWorkerThatCannotStartLeavesTheCallerRunning) {
  if (!can_drop_thread_allowance()) GTEST_SKIP() << "needs root allowed to change its user";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_timers_without_threads(), ::testing::ExitedWithCode(0), "");
}

TEST(TimerThread, TheServiceOfTheEnvironmentReplacesTheDefault) {
  struct Recording : TimerService {
    std::vector<int64_t> delays;
    void start(int64_t delay_ms, std::function<void()>) override { delays.push_back(delay_ms); }
  } recording;
  timers_of(&recording).start(1800, [] {});
  EXPECT_EQ(recording.delays, std::vector<int64_t>{1800});
  EXPECT_NE(&timers_of(nullptr), &recording);
}

}  // namespace
}  // namespace quorvel
