// The scheduler thread running for real beside a main thread played by the
// test, on a manual clock that the scheduler thread's sleeps move on. Meant
// for the ThreadSanitizer build as much as for the normal one.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "db/store.h"
#include "fake_page.h"
#include "main/app_handles.h"
#include "runtime/catch_up_hand_over.h"
#include "runtime/desktop_pass_listener.h"
#include "runtime/main_window.h"
#include "runtime/marking.h"
#include "runtime/showing.h"
#include "scheduler/scheduler_loop.h"
#include "support/schedule_fixtures.h"

namespace quorvel {
namespace {

using testing::local_instant;

TEST(SchedulerThread, RunsBesideTheMainThreadWithoutLosingOrRepeatingReminders) {
  const std::string friday = "2026-03-06";
  const int64_t start = local_instant(friday, 10 * 60, 0);
  const int64_t end = local_instant(friday, 21 * 60, 0);
  testing::TestApp t(start);
  testing::FakePage page(t, 0, friday,
                         {{"locale", "en"}, {"preReminder", 10}, {"jumuahReminder", true}});
  page.publish();

  std::atomic<bool> stop{false};
  // Each sleep of the scheduler thread takes a moment of real time, so that
  // the two threads interleave, and moves the clock on by what it slept.
  t.clock.set_sleep_hook(
      [](int64_t) { std::this_thread::sleep_for(std::chrono::microseconds(20)); });
  std::thread scheduler_thread([&] {
    DesktopPassListener listener(t.reminders, main_tray_tooltip(t.app));
    PassState state = new_pass_state(t.clock);
    run_scheduler_passes(t.thread_handles, listener, state, [&] { return !stop.load(); });
  });

  std::map<std::string, int> shown;  // "date:prayer kind" -> how often
  int tick = 0;
  while (t.clock.now_ms() < end) {
    t.timers.run_due();
    t.shell.run_posted();
    for (const auto& event : page.react()) {
      if (event.event != "reminder") continue;
      const Json& window = event.payload["window"];
      shown[window["date"].get<std::string>() + ":" + window["prayer"].get<std::string>() + " " +
            event.payload["kind"].get<std::string>()] += 1;
    }
    // The user acts now and then, from the main thread.
    ++tick;
    if (tick % 997 == 0) mark_active_prayers(t.reminders);
    if (tick % 1499 == 0) dismiss_overlay(t.reminders);
    if (tick % 2003 == 0)
      open_catch_up(t.reminders, [&] { show_main_window(t.app.shell, t.app.updates); });
    std::this_thread::yield();
  }
  stop = true;
  scheduler_thread.join();
  t.settle();

  EXPECT_FALSE(shown.empty());
  for (const auto& [reminder, count] : shown) {
    // A window repeats itself at most three times; everything else once.
    EXPECT_LE(count, reminder.ends_with(" repeat") ? 3 : 1) << reminder;
  }
  std::set<std::string> stored;
  {
    auto database = t.database.lock();
    stored = load_fired_keys(*database).value();
  }
  EXPECT_EQ(stored, t.scheduler.lock()->fired());
}

// The keys of a pass are stored with the scheduler let go, so that the main
// thread never waits on the disk through it: here the test holds the
// database, which keeps the store waiting, while its main thread takes the
// scheduler (were it held across the store, they would wait for ever). An
// import or deleting all data in between leaves nothing of the old data's
// reminder: not shown, its key given back.
TEST(SchedulerThread, StoresTheKeysOfAPassWithTheSchedulerLetGo) {
  const int64_t now = 1772366400000;  // 2026-03-01T12:00:00Z
  const Json empty_file = {
      {"version", 1},
      {"settings",
       {{"calculation",
         {{"madhab", "shafi"},
          {"highLatitudeRule", "twilightAngle"},
          {"polarCircleResolution", "aqrabBalad"},
          {"adjustments",
           {{"fajr", 0}, {"sunrise", 0}, {"dhuhr", 0}, {"asr", 0}, {"maghrib", 0}, {"isha", 0}}},
          {"hijriDayOffset", 0}}},
        {"method", nullptr},
        {"preReminder", 0},
        {"sound", true},
        {"closingWarning", true},
        {"autostart", false}}},
      {"place", nullptr},
      {"records", Json::object()},
      {"tracking",
       {{"days", Json::object()},
        {"qada", Json::array()},
        {"suggestionDismissed", false},
        {"comebackShownThrough", nullptr}}}};
  const std::string import_id = "0190a0b0-c0d0-7e0f-8a0b-000000000001";
  const struct {
    const char* name;
    // What the command does under the scheduler, then under the database.
    std::function<void(Scheduler&)> on_scheduler;
    std::function<void(Database&)> on_database;
    bool shown;
  } cases[] = {
      {"nothing meanwhile", [](Scheduler&) {}, [](Database&) {}, true},
      {"all data deleted meanwhile", [](Scheduler& s) { (void)s.replace(); },
       [](Database& d) { EXPECT_TRUE(delete_all_data(d)); }, false},
      {"an import meanwhile", [](Scheduler& s) { (void)s.reset(); },
       [&](Database& d) {
         auto working = check_import(empty_file, import_id, now);
         ASSERT_TRUE(working) << working.error();
         EXPECT_TRUE(replace_all_data(d, *working, import_id, now));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestApp t(now);
    t.scheduler.lock()->install_schedule(
        {testing::make_window("2026-03-01", "asr", now - 60000, now + 3600000)}, default_options());
    DesktopPassListener listener(t.reminders, main_tray_tooltip(t.app));
    PassState state = new_pass_state(t.clock);

    std::thread pass;
    {
      auto database = t.database.lock();
      pass = std::thread([&] { scheduler_pass(t.thread_handles, listener, state); });
      std::thread main_thread([&] {
        for (bool planned = false; !planned; std::this_thread::yield()) {
          auto scheduler = t.scheduler.lock();
          planned = !scheduler->fired().empty();
          if (!planned) continue;
          // Planned and waiting to store: nothing shown, and no update may
          // start in between.
          EXPECT_FALSE(scheduler->showing().is_open());
          EXPECT_FALSE(scheduler_quiet_for_install(*scheduler, now));
          c.on_scheduler(*scheduler);
        }
      });
      main_thread.join();
      // The rest of the command, which holds both, in their order.
      c.on_database(*database);
    }
    pass.join();
    t.settle();

    EXPECT_EQ(t.events("reminder").size(), c.shown ? 1u : 0u);
    EXPECT_EQ(t.shell.window("overlay")->state.visible, c.shown);
    // Storage mirrors the record either way.
    const std::set<std::string> fired = t.scheduler.lock()->fired();
    EXPECT_EQ(fired.size(), c.shown ? 1u : 0u);
    auto stored = t.database.lock();
    EXPECT_EQ(load_fired_keys(*stored).value(), fired);
  }
}

}  // namespace
}  // namespace quorvel
