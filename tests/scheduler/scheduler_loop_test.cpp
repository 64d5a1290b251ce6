#include "scheduler/scheduler_loop.h"

#include <gtest/gtest.h>

#include <set>

#include "db/store.h"
#include "fake_page.h"
#include "main/app_handles.h"
#include "runtime/desktop_pass_listener.h"
#include "runtime/marking.h"
#include "runtime/overlay.h"
#include "support/scoped_environment.h"

namespace quorvel {
namespace {

using testing::kHourMs;
using testing::local_instant;
using testing::shift_date;

constexpr int64_t kOffset = 2 * kHourMs;  // the computer's zone: UTC+2
const std::string kFriday = "2026-03-06";

Json reminder_options() {
  return {
      {"locale", "en"},         {"preReminder", 10},   {"closingWarning", true},   {"sound", true},
      {"jumuahReminder", true}, {"jumuahMinutes", 30}, {"preIftarReminder", false}};
}

// One reminder as the overlay page received it, with the local time it came.
struct Shown {
  std::string time;  // local "HH:MM" (the passes fall on whole minutes here)
  std::string key;   // date:prayer
  std::string kind;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << shown.time << " " << shown.key << " " << shown.kind;
}

// Runs the scheduler thread's passes in fake time: 2 s per pass, the main
// thread's work and the overlay timers run after each pass, the page answers
// what is sent to it.
class Day {
 public:
  explicit Day(int64_t start, std::string logged_before = kFriday,
               Json options = reminder_options())
      : t(start, kOffset), page(t, kOffset, std::move(logged_before), std::move(options)) {
    restart();
  }

  // A new process on the same database: a fresh scheduler filled from
  // storage as the set-up step leaves it (the stored keys, a catch-up check
  // owed), then the page loads and publishes its schedule.
  void restart() {
    std::set<std::string> fired;
    {
      auto database = t.database.lock();
      fired = load_fired_keys(*database).value();
    }
    {
      auto scheduler = t.scheduler.lock();
      (void)scheduler->replace();
      scheduler->restore_fired(std::move(fired));
      scheduler->request_catch_up_check();
    }
    state = new_pass_state(t.clock);
    page.publish();
  }

  void pass() {
    t.clock.advance(kPassPeriod);
    scheduler_pass(scheduler_thread_handles(t.app), listener, state);
    t.settle();
    for (auto& event : page.react()) {
      if (event.event == "reminder") {
        const Json& window = event.payload["window"];
        shown.push_back(
            {*t.clock.local_time(t.clock.now_ms()),
             window["date"].get<std::string>() + ":" + window["prayer"].get<std::string>(),
             event.payload["kind"]});
      }
      log.push_back(std::move(event));
    }
  }

  void run_until(int64_t until) {
    while (t.clock.now_ms() < until) pass();
  }

  std::vector<shell::EmittedEvent> sent(const std::string& name) const {
    std::vector<shell::EmittedEvent> found;
    for (const auto& event : log) {
      if (event.event == name) found.push_back(event);
    }
    return found;
  }

  testing::TestApp t;
  testing::FakePage page;
  DesktopPassListener listener{t.reminders, main_tray_tooltip(t.app)};
  PassState state;
  std::vector<Shown> shown;
  std::vector<shell::EmittedEvent> log;
};

int64_t local(const std::string& date, int hour, int minute = 0, int second = 0) {
  return local_instant(date, hour * 60 + minute, kOffset) + second * 1000;
}

// Every reminder of the Friday, worked out by hand from the place's times:
// ten minutes' notice, the start, repeats 10, 30 and 60 minutes in, the
// closing warning 30 minutes before the end, Jumu'ah half an hour before
// dhuhr.
std::vector<Shown> friday_reminders() {
  const std::string f = kFriday + ":fajr", d = kFriday + ":dhuhr", a = kFriday + ":asr",
                    m = kFriday + ":maghrib", i = kFriday + ":isha";
  return {
      {"04:50", f, "pre"},
      {"05:00", f, "start"},
      {"05:10", f, "repeat"},
      {"05:30", f, "repeat"},
      {"06:00", f, "closing"},  // the 60-minute repeat gives way
      {"11:40", d, "jumuah"},
      {"12:00", d, "pre"},
      {"12:10", d, "start"},
      {"12:20", d, "repeat"},
      {"12:40", d, "repeat"},
      {"13:10", d, "repeat"},
      {"15:00", d, "closing"},
      {"15:20", a, "pre"},
      {"15:30", a, "start"},
      {"15:40", a, "repeat"},
      {"16:00", a, "repeat"},
      {"16:30", a, "repeat"},
      {"17:30", a, "closing"},
      {"17:55", m, "pre"},
      {"18:05", m, "start"},
      {"18:15", m, "repeat"},
      {"18:35", m, "repeat"},
      {"19:00", m, "closing"},
      // 85 minutes long: the 60-minute repeat lies 5 minutes from the warning.
      {"19:20", i, "pre"},
      {"19:30", i, "start"},
      {"19:40", i, "repeat"},
      {"20:00", i, "repeat"},
      {"20:30", i, "repeat"},
  };
}

TEST(SchedulerLoop, AWholeDayFiresEachReminderOnceAndInOrder) {
  Day day(local(kFriday, 0));
  day.run_until(local(shift_date(kFriday, 1), 0, 10));

  EXPECT_EQ(day.shown, friday_reminders());
  // Every shown reminder's keys were stored, and the overlay showed each.
  EXPECT_EQ(day.t.query("SELECT count(*) FROM fired_reminder WHERE key LIKE '2026-03-06:%'"),
            std::to_string(friday_reminders().size()));
  for (const auto& event : day.sent("reminder")) {
    EXPECT_EQ(event.target, "*");
    EXPECT_EQ(event.payload["locale"], "en");
  }
  // Midnight reset the scheduler once and asked for a schedule; the page's
  // answer then offered the day's unanswered prayers for catch-up.
  EXPECT_EQ(day.sent("schedule-request").size(), 1u);
  EXPECT_EQ(day.page.publications(), 2);
  const auto catch_up = day.sent("catch-up");
  ASSERT_EQ(catch_up.size(), 1u);
  EXPECT_EQ(catch_up[0].payload["prayers"], Json::parse(R"(["fajr","dhuhr","asr","maghrib"])"));
  EXPECT_EQ(day.sent("catch-up-deferred").size(), 1u);  // nobody answered it
}

TEST(SchedulerLoop, TheOverlayPageLoadsAMinuteBeforeTheFirstShowingNotAtStart) {
  Day day(local(kFriday, 3, 0));
  day.t.shell.window("overlay")->page_requested = false;  // as the set-up step leaves it
  auto loaded = [&] { return day.t.shell.window("overlay")->page_requested; };
  // Fajr's ten minutes' notice falls due at 04:50.
  day.run_until(local(kFriday, 4, 48, 58));
  EXPECT_FALSE(loaded());
  day.pass();  // 04:49:00: the notice is a minute away
  EXPECT_TRUE(loaded());
  EXPECT_TRUE(day.shown.empty());
  day.run_until(local(kFriday, 4, 51));
  ASSERT_EQ(day.shown.size(), 1u);
  EXPECT_EQ(day.shown[0], (Shown{"04:50", kFriday + ":fajr", "pre"}));
}

TEST(SchedulerLoop, ARestartFiresNothingThatFiredBefore) {
  Day day(local(kFriday, 0));
  day.run_until(local(kFriday, 12, 15));  // dhuhr's start fired at 12:10
  day.restart();
  day.run_until(local(kFriday, 23, 0));
  EXPECT_EQ(day.shown, friday_reminders());

  // Without the stored keys the same restart would show dhuhr's start again.
  Day fresh(local(kFriday, 12, 15));
  fresh.run_until(local(kFriday, 12, 16));
  ASSERT_FALSE(fresh.shown.empty());
  EXPECT_EQ(fresh.shown.front(), (Shown{"12:15", kFriday + ":dhuhr", "start"}));
}

TEST(SchedulerLoop, MarkingMidWindowStopsItsRepeats) {
  Day day(local(kFriday, 11, 30));
  day.run_until(local(kFriday, 12, 45));
  mark_active_prayers(day.t.reminders);  // Ctrl+Alt+P
  day.pass();
  day.run_until(local(kFriday, 16, 10));

  const std::string d = kFriday + ":dhuhr", a = kFriday + ":asr";
  EXPECT_EQ(day.shown, (std::vector<Shown>{{"11:40", d, "jumuah"},
                                           {"12:00", d, "pre"},
                                           {"12:10", d, "start"},
                                           {"12:20", d, "repeat"},
                                           {"12:40", d, "repeat"},
                                           {"15:20", a, "pre"},
                                           {"15:30", a, "start"},
                                           {"15:40", a, "repeat"},
                                           {"16:00", a, "repeat"}}));
  const auto marked = day.sent("marked");
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].target, "*");
  EXPECT_EQ(marked[0].payload["prayers"], Json::array({"dhuhr"}));
  EXPECT_EQ(day.sent("records-changed").size(), 1u);
  EXPECT_EQ(day.t.query("SELECT status FROM prayer_log WHERE date='2026-03-06'"), "on_time");
}

TEST(SchedulerLoop, ACatchUpIsOfferedDeferredAndOfferedAgainAfterTheHour) {
  // Thursday was not logged; the main window is hidden.
  Day day(local(kFriday, 9, 0), shift_date(kFriday, -1));
  day.pass();
  auto offered = day.sent("catch-up");
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].target, "*");
  EXPECT_EQ(
      offered[0].payload,
      Json::parse(R"({"locale":"en","prayers":["fajr","dhuhr","asr","maghrib","isha","fajr"]})"));
  EXPECT_TRUE(day.t.shell.window("overlay")->state.visible);

  // Unanswered for 20 s: put off by an hour, stored and reported.
  const int64_t shown_at = day.t.clock.now_ms();
  day.run_until(shown_at + 20000);
  const auto deferred = day.sent("catch-up-deferred");
  ASSERT_EQ(deferred.size(), 1u);
  const int64_t until = shown_at + 20000 + 3600000;
  EXPECT_EQ(deferred[0].target, "main");
  EXPECT_EQ(deferred[0].payload, until);
  EXPECT_EQ(day.t.query("SELECT value FROM meta WHERE key='catch_up_deferred_until'"),
            std::to_string(until));
  EXPECT_FALSE(day.t.shell.window("overlay")->state.visible);

  day.run_until(until - 2000);
  EXPECT_EQ(day.sent("catch-up").size(), 1u);
  day.pass();
  EXPECT_EQ(day.sent("catch-up").size(), 2u);
}

TEST(SchedulerLoop, ACatchUpGoesToTheMainWindowWhenTheUserLooksAtIt) {
  Day day(local(kFriday, 9, 0), shift_date(kFriday, -1));
  ASSERT_TRUE(day.t.shell.show_window("main"));
  ASSERT_TRUE(day.t.shell.focus_window("main"));
  day.pass();
  const auto offered = day.sent("catch-up");
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].target, "main");
  EXPECT_TRUE(offered[0].payload.is_null());
  EXPECT_FALSE(day.t.shell.window("overlay")->state.visible);
  EXPECT_EQ(day.t.scheduler.lock()->showing().deadline(), 0);
  day.run_until(local(kFriday, 9, 5));
  EXPECT_TRUE(day.sent("catch-up-deferred").empty());
  EXPECT_EQ(day.t.query("SELECT count(*) FROM meta WHERE key='catch_up_deferred_until'"), "0");
}

TEST(SchedulerLoop, AFailedStoreShowsNothingAndIsRetried) {
  Day day(local(kFriday, 12, 10) - kPassPeriod);
  {
    auto database = day.t.database.lock();
    testing::exec_sql(*database, "ALTER TABLE fired_reminder RENAME TO gone");
  }
  day.run_until(local(kFriday, 12, 10) + 4000);
  EXPECT_TRUE(day.shown.empty());
  EXPECT_FALSE(day.t.scheduler.lock()->fired().contains(kFriday + ":dhuhr:start"));
  {
    auto database = day.t.database.lock();
    testing::exec_sql(*database, "ALTER TABLE gone RENAME TO fired_reminder");
  }
  day.pass();
  ASSERT_EQ(day.shown.size(), 1u);
  EXPECT_EQ(day.shown[0].kind, "start");
}

TEST(SchedulerLoop, TheTrayTooltipNamesTheNextPrayerOnEveryPass) {
  Day day(local(kFriday, 9, 0));
  shell::TrayOptions tray;
  tray.id = "main";
  ASSERT_TRUE(day.t.shell.create_tray(tray, nullptr));
  const auto tooltip = [&] { return day.t.shell.tray("main")->options.tooltip; };

  day.pass();
  // No display time from this page: the start in the computer's local time.
  EXPECT_EQ(tooltip(), "Dhuhr at 12:10");
  day.t.shell.tray("main")->options.tooltip = "Quorvel";  // a menu rebuild resets it
  day.pass();
  EXPECT_EQ(tooltip(), "Dhuhr at 12:10");
  day.t.native_locale.lock()->code = "ar";
  day.run_until(local(kFriday, 12, 10) + kPassPeriod);
  EXPECT_EQ(tooltip(), "العصر الساعة \u2068١٥:٣٠\u2069");

  // After the last window of the schedule has begun: the application's name.
  day.t.native_locale.lock()->code = "en";
  {
    auto scheduler = day.t.scheduler.lock();
    std::vector<Window> windows = scheduler->windows();
    windows.resize(1);
    scheduler->install_schedule(std::move(windows), scheduler->options());
  }
  day.pass();
  EXPECT_EQ(tooltip(), "Quorvel");
}

TEST(SchedulerLoop, ALatePassResetsAndAsksForASchedule) {
  Day day(local(kFriday, 9, 0));
  day.pass();
  EXPECT_TRUE(day.sent("schedule-request").empty());
  day.t.clock.advance(300000 - kPassPeriod);  // exactly 300000 ms between passes
  day.pass();
  EXPECT_TRUE(day.sent("schedule-request").empty());
  day.t.clock.advance(300001 - kPassPeriod);
  const uint64_t generation = day.t.scheduler.lock()->showing().generation();
  day.pass();
  const auto requests = day.sent("schedule-request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "main");
  EXPECT_TRUE(requests[0].payload.is_null());
  EXPECT_EQ(day.page.publications(), 2);  // the page answered
  auto scheduler = day.t.scheduler.lock();
  EXPECT_GT(scheduler->showing().generation(), generation);
  EXPECT_TRUE(scheduler->schedule_ready());
}

// A reset ends the showing on screen; the reminder's own timer then finds
// it gone, so the pass's listener hides the overlay.
TEST(SchedulerLoop, AResetHidesTheReminderOnTheOverlay) {
  struct Case {
    const char* name;
    int64_t shown_at;   // when the reminder fell due
    int64_t next_pass;  // the pass after it
  };
  const Case cases[] = {
      {"a pass after a sleep", local(kFriday, 12, 10), local(kFriday, 12, 20)},
      {"past local midnight", local(kFriday, 23, 59, 56), local(shift_date(kFriday, 1), 0)},
  };
  for (const Case& c : cases) {
    Day day(c.shown_at - kPassPeriod);
    if (c.shown_at > local(kFriday, 21, 0)) {
      // A window open late into the night, due now.
      auto scheduler = day.t.scheduler.lock();
      std::vector<Window> windows = scheduler->windows();
      windows.back().start = c.shown_at;
      windows.back().end = c.shown_at + kHourMs;
      scheduler->install_schedule(std::move(windows), scheduler->options());
    }
    day.pass();
    ASSERT_FALSE(day.shown.empty()) << c.name;
    ASSERT_TRUE(day.t.shell.window("overlay")->state.visible) << c.name;

    day.t.clock.set(c.next_pass - kPassPeriod);
    day.pass();
    EXPECT_EQ(day.sent("schedule-request").size(), 1u) << c.name;
    EXPECT_FALSE(day.t.shell.window("overlay")->state.visible) << c.name;
  }
}

TEST(SchedulerLoop, WhenTheMainThreadCannotBeReachedTheReminderBecomesANotification) {
  Day day(local(kFriday, 12, 10) - kPassPeriod);
  day.t.faults.fail("post", "main loop gone");
  ::testing::internal::CaptureStderr();
  day.pass();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Reminder pill unavailable: main loop gone\n");
  const auto notifications = day.t.shell.notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, "Quorvel");
  EXPECT_EQ(notifications[0].body, "Dhuhr time");

  // A repeat raises none.
  day.run_until(local(kFriday, 12, 20) + kPassPeriod);
  EXPECT_TRUE(day.t.scheduler.lock()->fired().contains(
      kFriday + ":dhuhr:repeat:" + std::to_string(local(kFriday, 12, 20))));
  EXPECT_EQ(day.t.shell.notifications().size(), 1u);
}

TEST(SchedulerLoop, AShowingWithoutATimerEndsAtItsDeadline) {
  Day day(local(kFriday, 12, 10) - kPassPeriod);
  day.t.shell.request_close("overlay");  // no overlay: no pill, so no timer
  ::testing::internal::CaptureStderr();
  day.pass();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Reminder pill unavailable: Overlay window missing\n");
  EXPECT_EQ(day.t.shell.notifications().size(), 1u);
  const uint64_t generation = day.t.scheduler.lock()->showing().generation();
  EXPECT_EQ(day.t.scheduler.lock()->showing().deadline(), local(kFriday, 12, 10) + 20000);
  EXPECT_TRUE(day.t.timers.delays().empty());

  day.run_until(local(kFriday, 12, 10) + 18000);
  EXPECT_EQ(day.t.scheduler.lock()->showing().generation(), generation);
  day.pass();  // at the deadline
  EXPECT_EQ(day.t.timers.delays(), std::vector<int64_t>{0});
  auto scheduler = day.t.scheduler.lock();
  EXPECT_EQ(scheduler->showing().deadline(), 0);
  EXPECT_EQ(scheduler->showing().generation(), generation + 1);
}

// Fake time, but the computer's real zone, as the environment gives it.
class ZoneClock final : public Clock {
 public:
  explicit ZoneClock(Clock& time) : time_(time) {}
  int64_t now_ms() override { return time_.now_ms(); }
  void sleep_ms(int64_t ms) override { time_.sleep_ms(ms); }
  std::optional<std::string> local_date(int64_t ms) override { return zone_.local_date(ms); }
  std::optional<std::string> local_time(int64_t ms) override { return zone_.local_time(ms); }

 private:
  Clock& time_;
  SystemClock zone_;
};

TEST(SchedulerLoop, AChangeOfTheComputersZoneStartsTheNewLocalDay) {
  testing::ScopedEnvironment environment{{"TZ", "UTC0"}};
  Day day(local(kFriday, 20, 0));
  ZoneClock zone_clock(day.t.clock);
  day.t.app.env.clock = &zone_clock;
  day.state = new_pass_state(zone_clock);
  day.pass();
  EXPECT_TRUE(day.sent("schedule-request").empty());

  // Flown east: the same instant is already Saturday morning there.
  environment.set("TZ", "<+14>-14");
  const uint64_t generation = day.t.scheduler.lock()->showing().generation();
  day.pass();
  ASSERT_EQ(day.sent("schedule-request").size(), 1u);
  EXPECT_GT(day.t.scheduler.lock()->showing().generation(), generation);
  day.pass();
  EXPECT_EQ(day.sent("schedule-request").size(), 1u);  // once, not on every pass
}

}  // namespace
}  // namespace quorvel
