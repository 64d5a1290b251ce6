#include "scheduler/set_schedule.h"

#include <gtest/gtest.h>

#include <functional>

#include "scheduler/reminders.h"
#include "support/schedule_fixtures.h"

namespace quorvel {
namespace {

using testing::at;
using testing::make_window;

std::vector<Window> valid_windows(size_t count) {
  std::vector<Window> windows;
  for (size_t i = 0; i < count; ++i) {
    const int64_t start = at("2025-03-01", 5) + static_cast<int64_t>(i) * 3600000;
    windows.push_back(make_window("2025-03-01", "fajr", start, start + 3600000));
  }
  return windows;
}

TEST(SetSchedule, AcceptsOrRefusesEachBound) {
  const struct {
    const char* name;
    std::function<void(std::vector<Window>&, Options&)> change;
    bool accepted;
  } cases[] = {
      {"as given", [](auto&, auto&) {}, true},
      {"30 windows", [](auto& w, auto&) { w = valid_windows(30); }, true},
      {"31 windows", [](auto& w, auto&) { w = valid_windows(31); }, false},
      {"no windows", [](auto& w, auto&) { w.clear(); }, true},
      {"deferral at the last instant",
       [](auto&, auto& o) { o.catch_up_deferred_until = 253402300799999; }, true},
      {"deferral after it", [](auto&, auto& o) { o.catch_up_deferred_until = 253402300800000; },
       false},
      {"negative deferral", [](auto&, auto& o) { o.catch_up_deferred_until = -1; }, false},
      {"pre reminder 20", [](auto&, auto& o) { o.pre_reminder = 20; }, true},
      {"pre reminder 7", [](auto&, auto& o) { o.pre_reminder = 7; }, false},
      {"pre reminder -5", [](auto&, auto& o) { o.pre_reminder = -5; }, false},
      {"jumuah 0", [](auto&, auto& o) { o.jumuah_minutes = 0; }, true},
      {"jumuah 120", [](auto&, auto& o) { o.jumuah_minutes = 120; }, true},
      {"jumuah 121", [](auto&, auto& o) { o.jumuah_minutes = 121; }, false},
      {"jumuah -1", [](auto&, auto& o) { o.jumuah_minutes = -1; }, false},
      {"pre-iftar 121", [](auto&, auto& o) { o.pre_iftar_minutes = 121; }, false},
      {"pre-iftar -1", [](auto&, auto& o) { o.pre_iftar_minutes = -1; }, false},
      {"focus repeated",
       [](auto&, auto& o) {
         o.focus_prayers = {"fajr", "fajr"};
       },
       true},
      {"focus capitalised", [](auto&, auto& o) { o.focus_prayers = {"Fajr"}; }, false},
      {"focus sunrise",
       [](auto&, auto& o) {
         o.focus_prayers = {"isha", "sunrise"};
       },
       false},
      {"48 hours", [](auto& w, auto&) { w[0].end = w[0].start + 172800000; }, true},
      {"48 hours and 1 ms", [](auto& w, auto&) { w[0].end = w[0].start + 172800001; }, false},
      {"start equals end", [](auto& w, auto&) { w[0].end = w[0].start; }, false},
      {"start after end", [](auto& w, auto&) { w[0].end = w[0].start - 1; }, false},
      {"start -1", [](auto& w, auto&) { w[0].start = -1; }, false},
      {"start 0", [](auto& w, auto&) { w[0] = make_window("1970-01-01", "isha", 0, 1000); }, true},
      {"end at the last instant",
       [](auto& w, auto&) {
         w[0] = make_window("9999-12-31", "isha", 253402300000000, 253402300799999);
       },
       true},
      {"end after it",
       [](auto& w, auto&) {
         w[0] = make_window("9999-12-31", "isha", 253402300000000, 253402300800000);
       },
       false},
      // A span that overflows 64 bits must not slip through as a small one.
      {"span beyond 64 bits",
       [](auto& w, auto&) {
         w[0].start = INT64_MIN;
         w[0].end = 1000;
       },
       false},
      {"prayer sunrise", [](auto& w, auto&) { w[1].prayer = "sunrise"; }, false},
      {"prayer capitalised", [](auto& w, auto&) { w[1].prayer = "Asr"; }, false},
      {"impossible date", [](auto& w, auto&) { w[1].date = "2023-02-29"; }, false},
      {"leap day", [](auto& w, auto&) { w[1].date = "2024-02-29"; }, true},
      {"unpadded date", [](auto& w, auto&) { w[1].date = "2025-3-1"; }, false},
      {"date with time", [](auto& w, auto&) { w[1].date = "2025-03-01T00"; }, false},
      {"flags and display time are not checked",
       [](auto& w, auto&) {
         w[1].display_time = "\x01";
         w[1].marked = true;
       },
       true},
  };
  for (const auto& c : cases) {
    std::vector<Window> windows = valid_windows(3);
    Options options = default_options();
    c.change(windows, options);
    Scheduler scheduler;
    const auto status = set_schedule_update(scheduler, windows, options);
    EXPECT_EQ(status.ok(), c.accepted) << c.name;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "Invalid schedule") << c.name;
      EXPECT_FALSE(scheduler.schedule_ready()) << c.name;
      EXPECT_TRUE(scheduler.windows().empty()) << c.name;
    }
  }
}

TEST(SetSchedule, InstallsTheScheduleAndKeepsTheRestOfTheRecord) {
  Scheduler scheduler;
  scheduler.restore_fired({"k"});
  for (int i = 0; i < 6; ++i) (void)scheduler.showing().expire();
  scheduler.showing().start(99);  // showing 7
  scheduler.hold_installs_until(5);
  scheduler.request_catch_up_check();
  scheduler.showing().answer();
  Options options;
  options.locale = "fr";
  ASSERT_TRUE(set_schedule_update(scheduler, valid_windows(2), options).ok());
  EXPECT_EQ(scheduler.windows(), valid_windows(2));
  EXPECT_EQ(scheduler.options(), options);
  EXPECT_TRUE(scheduler.schedule_ready());
  EXPECT_EQ(scheduler.fired(), std::set<std::string>{"k"});
  EXPECT_EQ(scheduler.showing().generation(), 7u);
  EXPECT_EQ(scheduler.showing().deadline(), 99);
  EXPECT_EQ(scheduler.recent_fire_until(), 5);
  EXPECT_TRUE(scheduler.catch_up_check_pending());
  EXPECT_TRUE(scheduler.showing().answered());
}

TEST(SetSchedule, TheDeferralOnlyMovesLater) {
  Scheduler scheduler;
  scheduler.defer_catch_up(5000);
  Options options;
  options.catch_up_deferred_until = 4000;
  ASSERT_TRUE(set_schedule_update(scheduler, {}, options).ok());
  EXPECT_EQ(scheduler.catch_up_not_before(), 5000);
  options.catch_up_deferred_until = 6000;
  ASSERT_TRUE(set_schedule_update(scheduler, {}, options).ok());
  EXPECT_EQ(scheduler.catch_up_not_before(), 6000);
}

TEST(SetSchedule, PendingCatchUpKeepsOnlyWindowsStillOpen) {
  const Window fajr = make_window("2025-03-01", "fajr", at("2025-03-01", 5), at("2025-03-01", 6));
  const Window dhuhr =
      make_window("2025-03-01", "dhuhr", at("2025-03-01", 12), at("2025-03-01", 15));
  const Window asr = make_window("2025-03-01", "asr", at("2025-03-01", 15), at("2025-03-01", 18));
  const Window isha = make_window("2025-03-01", "isha", at("2025-03-01", 20), at("2025-03-01", 23));

  Scheduler scheduler;
  scheduler.showing().hand_over({fajr, dhuhr, asr, isha});
  Window dhuhr_recorded = dhuhr;
  dhuhr_recorded.recorded = true;
  Window asr_marked = asr;
  asr_marked.marked = true;
  // isha is absent from the new list; fajr comes twice, once open.
  Window fajr_recorded = fajr;
  fajr_recorded.recorded = true;
  ASSERT_TRUE(set_schedule_update(scheduler, {fajr_recorded, dhuhr_recorded, asr_marked, fajr},
                                  default_options())
                  .ok());
  EXPECT_EQ(scheduler.showing().pending_catch_up(), std::vector<Window>{fajr});

  Options focus_isha;
  focus_isha.focus_prayers = {"isha"};
  ASSERT_TRUE(set_schedule_update(scheduler, {fajr}, focus_isha).ok());
  EXPECT_TRUE(scheduler.showing().pending_catch_up().empty());
}

TEST(SetSchedule, ARefusedScheduleLeavesThePreviousOneInForce) {
  Scheduler scheduler;
  scheduler.showing().hand_over(valid_windows(1));
  ASSERT_TRUE(set_schedule_update(scheduler, valid_windows(2), default_options()).ok());
  Options bad;
  bad.pre_reminder = 7;
  bad.catch_up_deferred_until = 9000;
  EXPECT_FALSE(set_schedule_update(scheduler, {}, bad).ok());
  EXPECT_EQ(scheduler.windows(), valid_windows(2));
  EXPECT_EQ(scheduler.options(), default_options());
  EXPECT_EQ(scheduler.showing().pending_catch_up(), valid_windows(1));
  EXPECT_EQ(scheduler.catch_up_not_before(), 0);
}

TEST(SetSchedule, AnEmptyScheduleDropsEveryPendingEntry) {
  Scheduler scheduler;
  scheduler.showing().hand_over(valid_windows(2));
  Options options;
  options.locale = "fr";
  ASSERT_TRUE(set_schedule_update(scheduler, {}, options).ok());
  EXPECT_TRUE(scheduler.schedule_ready());
  EXPECT_TRUE(scheduler.windows().empty());
  EXPECT_TRUE(scheduler.showing().pending_catch_up().empty());
}

// A schedule that no longer holds the reminder on show (its prayer marked
// on Today or in the catch-up review, no windows at all) ends the showing;
// one that still holds it leaves it alone.
TEST(SetSchedule, AReminderOnShowThatTheNewScheduleAnswersEndsItsShowing) {
  const Window dhuhr =
      make_window("2025-03-01", "dhuhr", at("2025-03-01", 12), at("2025-03-01", 15));
  const Window asr = make_window("2025-03-01", "asr", at("2025-03-01", 15), at("2025-03-01", 18));
  Window maghrib = make_window("2025-03-01", "maghrib", at("2025-03-01", 18), at("2025-03-01", 19));
  maghrib.ramadan = true;
  const auto with = [](auto value, auto change) {
    change(value);
    return value;
  };
  const struct {
    const char* name;
    DueReminder on_show;
    std::vector<Window> windows;
    Options options;
    bool ends;
  } cases[] = {
      {"the prayer marked",
       {dhuhr, ReminderKind::kStart},
       {with(dhuhr, [](Window& w) { w.marked = w.recorded = true; }), asr},
       {},
       true},
      {"no windows", {dhuhr, ReminderKind::kStart}, {}, {}, true},
      {"out of focus now",
       {dhuhr, ReminderKind::kClosing},
       {dhuhr, asr},
       with(default_options(), [](Options& o) { o.focus_prayers = {"asr"}; }),
       true},
      {"the fast answered",
       {maghrib, ReminderKind::kFasting},
       {with(maghrib, [](Window& w) { w.fast_recorded = true; })},
       {},
       true},
      {"unchanged", {dhuhr, ReminderKind::kStart}, {dhuhr, asr}, {}, false},
      {"another prayer marked",
       {dhuhr, ReminderKind::kRepeat},
       {dhuhr, with(asr, [](Window& w) { w.marked = w.recorded = true; })},
       {},
       false},
      {"missed, not prayed",
       {dhuhr, ReminderKind::kStart},
       {with(dhuhr, [](Window& w) { w.recorded = true; })},
       {},
       false},
      {"iftar with maghrib marked",
       {maghrib, ReminderKind::kIftar},
       {with(maghrib, [](Window& w) { w.marked = w.recorded = true; })},
       {},
       false},
  };
  for (const auto& c : cases) {
    Scheduler scheduler;
    scheduler.install_schedule({dhuhr, asr, maghrib}, default_options());
    const uint64_t generation =
        scheduler.showing().start_reminders(at("2025-03-01", 13) + 20000, {c.on_show});
    const auto ended = set_schedule_update(scheduler, c.windows, c.options);
    ASSERT_TRUE(ended.ok()) << c.name;
    EXPECT_EQ(ended->has_value(), c.ends) << c.name;
    EXPECT_EQ(scheduler.showing().is_current(generation), !c.ends) << c.name;
    if (c.ends) {
      EXPECT_EQ(**ended, EndedShowing{generation + 1}) << c.name;
    }
  }

  // A catch-up question or a confirmation on show is left to its own rules.
  Scheduler scheduler;
  const uint64_t generation = scheduler.showing().start(at("2025-03-01", 13) + 1800);
  const auto ended = set_schedule_update(scheduler, {}, default_options());
  ASSERT_TRUE(ended.ok());
  EXPECT_FALSE(ended->has_value());
  EXPECT_TRUE(scheduler.showing().is_current(generation));
}

TEST(SchedulerRecord, OperationsKeepTheirInvariants) {
  Scheduler scheduler;
  EXPECT_EQ(scheduler.showing().deadline(), 0);
  EXPECT_EQ(scheduler.showing().generation(), 0u);
  EXPECT_FALSE(scheduler.schedule_ready());
  EXPECT_EQ(scheduler.options(), default_options());

  scheduler.install_schedule(valid_windows(2), default_options());
  scheduler.restore_fired({"a"});
  EXPECT_EQ(scheduler.showing().start(100), 1u);
  scheduler.showing().hand_over(valid_windows(1));
  scheduler.showing().answer();
  // Beginning again replaces the open showing.
  EXPECT_EQ(scheduler.showing().start(200), 2u);
  EXPECT_EQ(scheduler.showing().deadline(), 200);
  EXPECT_TRUE(scheduler.showing().pending_catch_up().empty());
  EXPECT_FALSE(scheduler.showing().answered());

  scheduler.mark_windows_by_key("no:such");
  EXPECT_EQ(scheduler.showing().deadline(), 0);
  scheduler.mark_windows_by_key(scheduler.windows()[0].key());
  EXPECT_TRUE(scheduler.windows()[0].marked && scheduler.windows()[0].recorded);

  scheduler.request_catch_up_check();
  // Each end names the generation its hide is for.
  EXPECT_EQ(scheduler.reset(), EndedShowing{3});
  EXPECT_TRUE(scheduler.windows().empty());
  EXPECT_FALSE(scheduler.schedule_ready());
  EXPECT_EQ(scheduler.showing().generation(), 3u);
  EXPECT_EQ(scheduler.fired(), std::set<std::string>{"a"});
  EXPECT_TRUE(scheduler.catch_up_check_pending());

  EXPECT_EQ(scheduler.replace(), EndedShowing{4});
  EXPECT_EQ(scheduler.showing().generation(), 4u);
  EXPECT_TRUE(scheduler.fired().empty());
  EXPECT_FALSE(scheduler.catch_up_check_pending());
}

}  // namespace
}  // namespace quorvel
