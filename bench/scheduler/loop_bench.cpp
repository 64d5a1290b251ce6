// The scheduler thread's cost, measured on the whole pass: planning under
// the lock, storing fired keys in a database file (write-ahead log, as the
// program opens it), the tooltip and the posts to the main thread.
//
//   scheduler_loop_bench [seconds]
//
// 1. One pass with a full schedule (30 windows) and 10,000 fired keys: an
//    idle pass (nothing due) and a firing pass (one new key stored).
// 2. The CPU time of the scheduler thread of an otherwise idle program over
//    `seconds` of real time (default 60), on the system clock.

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/store.h"
#include "locale/native_locale.h"
#include "main/app.h"
#include "main/app_handles.h"
#include "runtime/chime.h"
#include "runtime/desktop_pass_listener.h"
#include "runtime/timer_service.h"
#include "runtime/update_status.h"
#include "scheduler/clock.h"
#include "scheduler/date_text.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_loop.h"
#include "support/memory_shell.h"

namespace {

using namespace quorvel;
using Steady = std::chrono::steady_clock;

// The reminders of a benchmark make no sound.
class SilentChimes final : public ChimePlayer {
 public:
  void play_async() override {}
};

constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;

std::string date_of(int64_t ms) {
  return format_date(std::chrono::sys_days{std::chrono::days{ms / kDay}});
}

// A database file in a fresh folder, set up as the program sets it up.
struct BenchDatabase {
  std::filesystem::path folder;
  std::optional<Guarded<Database>> database;

  BenchDatabase() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    auto opened = open_database(folder / "quorvel.db");
    if (!opened || !set_wal_journal_mode(*opened) || !migrate_schema(*opened)) std::abort();
    database.emplace(std::move(*opened));
  }
  ~BenchDatabase() {
    database.reset();
    std::filesystem::remove_all(folder);
  }
};

struct BenchApp {
  BenchDatabase storage;
  shell::MemoryShell shell;
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Updates updates;
  App app{shell, *storage.database, scheduler, native_locale, updates};

  // Six days of five windows around `now`, none due in the next hour, and
  // 10,000 fired keys of earlier days, in memory and stored.
  BenchApp(int64_t now, const Env& env) {
    app.env = env;
    native_locale.lock()->code = "en";
    for (const char* label : {kMainLabel, kOverlayLabel}) {
      shell::WindowOptions window;
      window.label = label;
      window.visible = false;
      (void)shell.create_window(window);
    }
    shell.set_active_monitor(shell::Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0});
    shell::TrayOptions tray;
    tray.id = "main";
    (void)shell.create_tray(tray, nullptr);
    auto locked = scheduler.lock();
    std::vector<Window> windows;
    for (int i = 0; i < 30; ++i) {
      Window w;
      w.prayer = std::string(kPrayerNames[static_cast<size_t>(i % 5)]);
      w.start = now + kHour + i * 4 * kHour;
      w.end = w.start + 2 * kHour;
      w.date = date_of(w.start);
      windows.push_back(w);
    }
    Options options;
    options.pre_reminder = 10;
    options.jumuah_reminder = true;
    options.pre_iftar_reminder = true;
    locked->install_schedule(std::move(windows), std::move(options));
    std::vector<std::string> keys;
    for (int i = 0; i < 10000; ++i) {
      keys.push_back(date_of(now - (4 + i / 40) * kDay) + ":" +
                     std::string(kPrayerNames[static_cast<size_t>(i % 5)]) +
                     ":repeat:" + std::to_string(now - i * 60000));
    }
    locked->restore_fired({keys.begin(), keys.end()});
    auto database = storage.database->lock();
    if (!record_fired_keys(*database, keys)) std::abort();
  }
};

double micros(Steady::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

void print_times(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double total = 0;
  for (const double t : times) total += t;
  std::printf("%s: %zu passes, median %.1f us, mean %.1f us, p99 %.1f us, max %.1f us\n", name,
              times.size(), times[times.size() / 2], total / static_cast<double>(times.size()),
              times[times.size() * 99 / 100], times.back());
}

void time_passes() {
  const int64_t start = 1772366400000;  // 2026-03-01T12:00:00Z
  ManualClock clock(start);
  TimerThread timers;
  SilentChimes chimes;
  BenchApp bench(start, Env{.clock = &clock, .chimes = &chimes, .timers = &timers});
  DesktopPassListener listener(reminder_context(bench.app), main_tray_tooltip(bench.app));
  PassState state = new_pass_state(clock);

  std::vector<double> idle;
  for (int i = 0; i < 2000; ++i) {
    clock.advance(2000);
    const auto began = Steady::now();
    scheduler_pass(scheduler_thread_handles(bench.app), listener, state);
    idle.push_back(micros(Steady::now() - began));
    bench.shell.run_posted();
  }
  print_times("idle pass (nothing due)", idle);

  // Each pass finds one window just begun under a date it has not seen, so
  // exactly one new key is stored in its own transaction.
  std::vector<double> firing;
  for (int i = 0; i < 500; ++i) {
    clock.advance(2000);
    {
      auto scheduler = bench.scheduler.lock();
      std::vector<Window> windows = scheduler->windows();
      Window& w = windows.front();
      w.date = date_of(start + (100 + i) * kDay);
      w.start = clock.now_ms() - 1000;
      w.end = w.start + kHour;
      scheduler->install_schedule(std::move(windows), scheduler->options());
      scheduler->showing().close();
    }
    const auto began = Steady::now();
    scheduler_pass(scheduler_thread_handles(bench.app), listener, state);
    firing.push_back(micros(Steady::now() - began));
    bench.shell.run_posted();
  }
  print_times("firing pass (one key stored)", firing);
  std::printf("fired keys at the end: %zu\n", bench.scheduler.lock()->fired().size());
}

double thread_cpu_seconds(pthread_t thread) {
  clockid_t clock_id;
  if (pthread_getcpuclockid(thread, &clock_id) != 0) return -1;
  timespec spent{};
  clock_gettime(clock_id, &spent);
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

void idle_cpu(int seconds) {
  TimerThread timers;
  SilentChimes chimes;
  const Env env{.chimes = &chimes, .timers = &timers};
  BenchApp bench(clock_of(env.clock).now_ms(), env);
  std::atomic<bool> stop{false};
  std::thread thread([&] {
    DesktopPassListener listener(reminder_context(bench.app), main_tray_tooltip(bench.app));
    PassState state = new_pass_state(clock_of(env.clock));
    run_scheduler_passes(scheduler_thread_handles(bench.app), listener, state,
                         [&] { return !stop.load(); });
  });
  const double cpu_before = thread_cpu_seconds(thread.native_handle());
  const auto began = Steady::now();
  // Plays an idle main thread: runs what is posted, ten times a second.
  while (Steady::now() - began < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bench.shell.run_posted();
  }
  const double cpu = thread_cpu_seconds(thread.native_handle()) - cpu_before;
  const double wall = std::chrono::duration<double>(Steady::now() - began).count();
  stop = true;
  thread.join();
  std::printf("idle scheduler thread: %.3f ms of CPU in %.1f s = %.4f %% of one core\n", cpu * 1000,
              wall, 100 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  time_passes();
  idle_cpu(seconds);
  return 0;
}
