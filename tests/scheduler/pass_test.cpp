/*
 * Tests one scheduler pass from start to finish. A pass resets after a long gap or a change of
 * date, stores the keys of due reminders before it reports them, and opens one showing with a
 * deadline; when no reminder is due, it may offer a catch-up review instead. The file also tests
 * the helpers this plan uses: select_catch_up, next_window_after, scheduler_quiet_for_install and
 * showing_due_within. It checks the manual and system clocks as well. The Passes driver keeps its
 * Scheduler and PassState from one run to the next, so each run is measured against the one before
 * it.
 */
#include "scheduler/pass.h"

#include <gtest/gtest.h>

#include "scheduler/catch_up.h"
#include "scheduler/clock.h"
#include "support/schedule_fixtures.h"
#include "support/scoped_environment.h"

namespace quorvel {
namespace {

using testing::at;
using testing::kMin;
using testing::make_window;

// The reference instant for every test below; all windows and pass times are offsets from it.
const int64_t kNoon = at("2025-03-07", 12);

// A pass driver: the store succeeds unless told otherwise and remembers what
// it stored.
struct Passes {
  Scheduler scheduler;
  // The last pass is 2 s before kNoon on the same date, so a run at kNoon is an ordinary step that
  // does not reset.
  PassState state{kNoon - 2000, "2025-03-07"};
  bool store_fails = false;
  std::vector<std::vector<std::string>> stored;

  // Hands plan_scheduler_pass a store callback. If store_fails is set, it returns a failure and
  // records nothing; otherwise it appends that pass's batch of keys, so tests see one entry per
  // successful store.
  PassOutcome run(int64_t now, std::optional<std::string> today = "2025-03-07") {
    return plan_scheduler_pass(scheduler, state, now, today,
                               [this](const std::vector<std::string>& keys) -> Status {
                                 if (store_fails) return Failure{"disk I/O error"};
                                 stored.push_back(keys);
                                 return {};
                               });
  }
};

// Each gap is measured from the last pass, kNoon - 2000. Exactly 300000 ms does not reset and
// 300001 does. A jump a day backwards on the same date does not reset, so only forward gaps count.
// A missing local date resets.
TEST(SchedulerPass, ResetsOnlyAfterMoreThanFiveMinutesOrOnANewDate) {
  const struct {
    const char* name;
    int64_t gap;
    std::optional<std::string> today;
    bool reset;
  } cases[] = {
      {"2 s later", 2000, "2025-03-07", false},
      {"exactly 300000 ms later", 300000, "2025-03-07", false},
      {"300001 ms later", 300001, "2025-03-07", true},
      {"a new local date", 2000, "2025-03-08", true},
      {"the clock set back a day", -86400000, "2025-03-07", false},
      {"no local date now", 2000, std::nullopt, true},
  };
  for (const auto& c : cases) {
    Passes passes;
    passes.scheduler.install_schedule(
        {make_window("2025-03-07", "isha", kNoon + 60 * kMin, kNoon + 90 * kMin)},
        default_options());
    // A reset must clear the windows, mark the schedule not ready, raise the catch-up check and
    // open a new showing generation; the expectations below check each of these.
    const uint64_t generation = passes.scheduler.showing().generation();
    const PassOutcome outcome = passes.run(kNoon - 2000 + c.gap, c.today);
    EXPECT_EQ(outcome.reset, c.reset) << c.name;
    EXPECT_EQ(passes.scheduler.windows().empty(), c.reset) << c.name;
    EXPECT_EQ(passes.scheduler.schedule_ready(), !c.reset) << c.name;
    EXPECT_EQ(passes.scheduler.catch_up_check_pending(), c.reset) << c.name;
    EXPECT_EQ(passes.scheduler.showing().generation(), generation + (c.reset ? 1 : 0)) << c.name;
  }
}

// The first run after midnight is only 61 s after 23:59, well under five minutes, so the date
// change alone causes the reset. The second run does not reset, which shows the first pass saved
// the new date in the state.
TEST(SchedulerPass, CrossingMidnightResetsOnce) {
  Passes passes;
  passes.state = {at("2025-03-07", 23, 59), "2025-03-07"};
  EXPECT_TRUE(passes.run(at("2025-03-08", 0, 0) + 1000, "2025-03-08").reset);
  EXPECT_FALSE(passes.run(at("2025-03-08", 0, 0) + 3000, "2025-03-08").reset);
}

// Both windows start at kNoon, so both start reminders fall due in one pass. They are written in
// one store call, in window order, and share one showing: generation 1, with a deadline 20 s
// ahead. Updates are held until two minutes after the fire.
TEST(SchedulerPass, StoresNewKeysAndOpensOneShowingForAllReminders) {
  Passes passes;
  Window fajr = make_window("2025-03-07", "fajr", kNoon, kNoon + 60 * kMin);
  Window dhuhr = make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin);
  passes.scheduler.install_schedule({fajr, dhuhr}, default_options());
  const PassOutcome outcome = passes.run(kNoon);
  ASSERT_EQ(outcome.due.size(), 2u);
  EXPECT_EQ(
      passes.stored,
      (std::vector<std::vector<std::string>>{{"2025-03-07:fajr:start", "2025-03-07:dhuhr:start"}}));
  EXPECT_EQ(passes.scheduler.showing().generation(), 1u);
  EXPECT_EQ(outcome.generation, 1u);
  EXPECT_EQ(passes.scheduler.showing().deadline(), kNoon + 20000);
  EXPECT_EQ(passes.scheduler.recent_fire_until(), kNoon + 120000);
  EXPECT_FALSE(outcome.expired);

  // Nothing new: nothing stored, the showing stays until its deadline.
  EXPECT_TRUE(passes.run(kNoon + 2000).due.empty());
  EXPECT_EQ(passes.stored.size(), 1u);
  // The showing stays open at 19999 ms and is reported expired at exactly its deadline. The
  // generation stays 1, so the expiry belongs to the same showing.
  EXPECT_FALSE(passes.run(kNoon + 19999).expired);
  const PassOutcome late = passes.run(kNoon + 20000);
  EXPECT_TRUE(late.expired);
  EXPECT_EQ(late.generation, 1u);
}

// Calls the two halves of a pass directly, so a mark can land between them. finish_scheduler_pass
// checks the plan again against the current windows, so the marked prayer is not shown and no
// showing opens. Its key still counts as fired, so it will not come up in a later pass.
TEST(SchedulerPass, APrayerMarkedWhileTheKeysAreStoredIsNotReminded) {
  Scheduler scheduler;
  PassState state{kNoon - 2000, "2025-03-07"};
  const Window dhuhr = make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin);
  scheduler.install_schedule({dhuhr}, default_options());
  PassPlan plan = begin_scheduler_pass(scheduler, state, kNoon, "2025-03-07");
  ASSERT_EQ(plan.due.size(), 1u);
  // Ctrl+Alt+P between the two halves, while the pass writes its keys.
  scheduler.mark_windows_by_key(dhuhr.key());
  const uint64_t generation = scheduler.showing().generation();
  const PassOutcome outcome =
      finish_scheduler_pass(scheduler, std::move(plan), Status{}, kNoon, "2025-03-07");
  EXPECT_TRUE(outcome.due.empty());
  EXPECT_EQ(scheduler.showing().generation(), generation);
  EXPECT_TRUE(scheduler.fired().contains("2025-03-07:dhuhr:start"));
}

// When the store fails, fired keeps only its earlier content, the hold on installs stays where it
// was, and no showing opens. Because the key never entered fired, the next pass offers the same
// start reminder again and stores it.
TEST(SchedulerPass, AFailedStoreShowsNothingAndTriesAgain) {
  Passes passes;
  passes.scheduler.install_schedule({make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin)},
                                    default_options());
  passes.scheduler.restore_fired({"old"});
  passes.scheduler.hold_installs_until(kNoon - 5000);
  passes.store_fails = true;
  const PassOutcome failed = passes.run(kNoon);
  EXPECT_TRUE(failed.due.empty());
  EXPECT_EQ(passes.scheduler.fired(), std::set<std::string>{"old"});
  // Nothing fired after all: updates may install as before.
  EXPECT_EQ(passes.scheduler.recent_fire_until(), kNoon - 5000);
  EXPECT_EQ(passes.scheduler.showing().deadline(), 0);
  EXPECT_EQ(passes.scheduler.showing().generation(), 0u);

  passes.store_fails = false;
  const PassOutcome retried = passes.run(kNoon + 2000);
  ASSERT_EQ(retried.due.size(), 1u);
  EXPECT_EQ(retried.due[0].kind, ReminderKind::kStart);
  EXPECT_EQ(passes.stored, (std::vector<std::vector<std::string>>{{"2025-03-07:dhuhr:start"}}));
}

// The window began 170 minutes ago and closes in 10. By kNoon its start, its 60-minute repeat and
// its closing warning are all past, yet only one reminder is returned. All three keys are stored,
// so the older two are not shown later.
TEST(SchedulerPass, StoresKeysOfRemindersThatWereConsumed) {
  Passes passes;
  Window dhuhr = make_window("2025-03-07", "dhuhr", kNoon - 170 * kMin, kNoon + 10 * kMin);
  passes.scheduler.install_schedule({dhuhr}, default_options());
  const PassOutcome outcome = passes.run(kNoon);
  ASSERT_EQ(outcome.due.size(), 1u);
  ASSERT_EQ(passes.stored.size(), 1u);
  EXPECT_EQ(passes.stored[0].size(), 3u);  // start, closing and the 60-minute repeat
}

TEST(SchedulerPass, OffersCatchUpOnlyWhenDueAndNothingElseIsShown) {
  const Window ended =
      make_window("2025-03-07", "fajr", kNoon - 7 * 60 * kMin, kNoon - 6 * 60 * kMin);
  // Each block starts from a scheduler whose only window is a fajr that ended six hours before
  // kNoon, with the catch-up check requested.
  auto ready = [&] {
    Passes passes;
    passes.scheduler.install_schedule({ended}, default_options());
    passes.scheduler.request_catch_up_check();
    return passes;
  };

  {
    Passes passes = ready();
    const PassOutcome outcome = passes.run(kNoon);
    // Like reminders, a catch-up review opens a showing: generation 1, with a deadline 20 s ahead.
    // It also lowers the flag, which is why the next pass offers nothing.
    EXPECT_EQ(outcome.catch_up, std::vector<Window>{ended});
    EXPECT_FALSE(passes.scheduler.catch_up_check_pending());
    EXPECT_EQ(passes.scheduler.showing().deadline(), kNoon + 20000);
    EXPECT_EQ(outcome.generation, 1u);
    EXPECT_TRUE(passes.run(kNoon + 2000).catch_up.empty());  // the check ran
  }
  {
    Passes passes = ready();
    // The deferral runs until kNoon + 1, so at kNoon the check waits with its flag still raised.
    // Two seconds later the deferral has passed and the review is offered.
    passes.scheduler.defer_catch_up(kNoon + 1);
    EXPECT_TRUE(passes.run(kNoon).catch_up.empty());
    EXPECT_TRUE(passes.scheduler.catch_up_check_pending());
    EXPECT_EQ(passes.run(kNoon + 2000).catch_up.size(), 1u);
  }
  {
    Passes passes = ready();
    // An open showing blocks the check even though the window qualifies.
    passes.scheduler.showing().start(kNoon + 5000);
    EXPECT_TRUE(passes.run(kNoon).catch_up.empty());
    EXPECT_TRUE(passes.scheduler.catch_up_check_pending());
  }
  {
    Passes passes = ready();
    (void)passes.scheduler.reset();  // no schedule since
    EXPECT_TRUE(passes.run(kNoon).catch_up.empty());
    EXPECT_TRUE(passes.scheduler.catch_up_check_pending());
  }
  {
    // Reminders take the pass; the check waits with its flag raised.
    Passes passes = ready();
    passes.scheduler.install_schedule(
        {ended, make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin)}, default_options());
    const PassOutcome outcome = passes.run(kNoon);
    EXPECT_EQ(outcome.due.size(), 1u);
    EXPECT_TRUE(outcome.catch_up.empty());
    EXPECT_TRUE(passes.scheduler.catch_up_check_pending());
  }
  {
    // A check that finds nothing lowers the flag and opens no showing.
    Passes passes = ready();
    Window recorded = ended;
    recorded.recorded = true;
    passes.scheduler.install_schedule({recorded}, default_options());
    EXPECT_TRUE(passes.run(kNoon).catch_up.empty());
    EXPECT_FALSE(passes.scheduler.catch_up_check_pending());
    EXPECT_EQ(passes.scheduler.showing().deadline(), 0);
  }
}

// A window is selected when it has ended at or before now, has no record, is dated from three days
// back through today, and is a focus prayer when focus prayers are set. The expected list follows
// installation order, which is why the marked-only asr comes last. An empty or impossible date
// selects nothing.
TEST(CatchUpSelection, TakesEndedUnrecordedWindowsOfTheLastThreeDays) {
  const auto window = [](const char* date, const char* prayer, int64_t end) {
    return make_window(date, prayer, end - 60 * kMin, end);
  };
  Scheduler scheduler;
  std::vector<Window> windows = {
      window("2025-03-03", "fajr", at("2025-03-03", 6)),  // four days ago
      window("2025-03-04", "fajr", at("2025-03-04", 6)),  // three days ago
      window("2025-03-06", "isha", at("2025-03-07", 0)),
      window("2025-03-07", "fajr", at("2025-03-07", 6)),
      window("2025-03-07", "dhuhr", kNoon),               // ends now
      window("2025-03-07", "asr", kNoon + 1),             // not ended
      window("2025-03-08", "fajr", at("2025-03-07", 1)),  // a date after today
  };
  Window recorded = window("2025-03-07", "maghrib", at("2025-03-07", 2));
  recorded.recorded = true;
  windows.push_back(recorded);
  Window marked_only = window("2025-03-05", "asr", at("2025-03-05", 16));
  marked_only.marked = true;  // marked without a record still counts as open
  windows.push_back(marked_only);
  scheduler.install_schedule(windows, default_options());

  std::vector<std::string> keys;
  for (const Window& w : select_catch_up(scheduler, kNoon, "2025-03-07")) keys.push_back(w.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"2025-03-04:fajr", "2025-03-06:isha", "2025-03-07:fajr",
                                            "2025-03-07:dhuhr", "2025-03-05:asr"}));

  Options focus_isha;
  focus_isha.focus_prayers = {"isha"};
  scheduler.install_schedule(windows, focus_isha);
  keys.clear();
  for (const Window& w : select_catch_up(scheduler, kNoon, "2025-03-07")) keys.push_back(w.key());
  EXPECT_EQ(keys, std::vector<std::string>{"2025-03-06:isha"});

  EXPECT_TRUE(select_catch_up(scheduler, kNoon, "").empty());
  EXPECT_TRUE(select_catch_up(scheduler, kNoon, "2025-02-30").empty());
}

// Only windows starting strictly after now count, and ties go to the earliest installed. At kNoon
// fajr no longer qualifies, so asr wins over dhuhr because it was installed first. At kNoon + 5 no
// window starts later.
TEST(NextWindow, TheSmallestStartAfterNowAndTheFirstOfEquals) {
  Scheduler scheduler;
  Window a = make_window("2025-03-07", "asr", kNoon + 5, kNoon + 100);
  Window b = make_window("2025-03-07", "dhuhr", kNoon + 5, kNoon + 100);
  Window c = make_window("2025-03-07", "fajr", kNoon, kNoon + 100);
  scheduler.install_schedule({c, a, b}, default_options());
  EXPECT_EQ(next_window_after(scheduler, kNoon - 1)->prayer, "fajr");
  EXPECT_EQ(next_window_after(scheduler, kNoon)->prayer, "asr");
  EXPECT_FALSE(next_window_after(scheduler, kNoon + 5).has_value());
}

// An upcoming reminder breaks the quiet when it lies 120000 ms or less ahead: 121000 ms before the
// start is quiet, 120000 ms is not. Once the start has fired, the 10-minute repeat and the closing
// warning 30 minutes before the end break it in the same way. The check works on a copy of fired.
TEST(QuietForInstall, AnswersByShowingsRecentFiresAndRemindersAboutToFire) {
  const Window dhuhr = make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin);
  auto quiet_scheduler = [&] {
    Scheduler scheduler;
    scheduler.install_schedule({dhuhr}, default_options());
    return scheduler;
  };
  {
    Scheduler scheduler = quiet_scheduler();
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon - 121000));
    // The start lies within the next two minutes.
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 120000));
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon + 1000));
    // Already fired: quiet.
    scheduler.restore_fired({dhuhr.key() + ":start"});
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon - 60000));
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon + 1000));
    // The 10-minute repeat, and the closing warning, within two minutes.
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon + 9 * kMin));
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, dhuhr.end - 31 * kMin));
    EXPECT_EQ(scheduler.fired().size(), 1u);  // the real record is untouched
  }
  {
    Scheduler scheduler = quiet_scheduler();
    Options options;
    options.pre_reminder = 15;
    scheduler.install_schedule({dhuhr}, options);
    // With a 15-minute pre_reminder, something fires at kNoon - 15 min. That is two minutes or
    // less ahead at kNoon - 16 min, but three minutes ahead at kNoon - 18 min.
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 16 * kMin));
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon - 18 * kMin));
  }
  {
    Scheduler scheduler = quiet_scheduler();
    // Any open showing breaks the quiet, however far away the reminders are.
    scheduler.showing().start(1);
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 60 * kMin));
  }
  {
    Scheduler scheduler = quiet_scheduler();
    (void)scheduler.reset();  // no schedule since
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 60 * kMin));
  }
  {
    Scheduler scheduler = quiet_scheduler();
    // The hold is inclusive: not quiet at the held instant, quiet 1 ms later.
    scheduler.hold_installs_until(kNoon - 60 * kMin);
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 60 * kMin));
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon - 60 * kMin + 1));
  }
  {
    Scheduler scheduler = quiet_scheduler();
    // A catch-up deferral ending at the given instant breaks the quiet, while one 30 minutes ahead
    // does not.
    scheduler.defer_catch_up(kNoon - 30 * kMin);
    EXPECT_TRUE(scheduler_quiet_for_install(scheduler, kNoon - 60 * kMin));
    EXPECT_FALSE(scheduler_quiet_for_install(scheduler, kNoon - 30 * kMin));
  }
}

// kShowingForecast looks 60000 ms ahead, inclusive: 61000 ms before the start gives false, 60000
// ms gives true. After the start has fired, the 10-minute repeat at kNoon + 10 min is within a
// minute of kNoon + 9 min. The fired count shows the real set is untouched.
TEST(ShowingDueWithin, LooksAMinuteAheadForRemindersAndTheCatchUpReview) {
  const Window dhuhr = make_window("2025-03-07", "dhuhr", kNoon, kNoon + 180 * kMin);
  const Window fajr = make_window("2025-03-07", "fajr", kNoon - 420 * kMin, kNoon - 300 * kMin);
  const std::optional<std::string> today = "2025-03-07";
  Scheduler scheduler;
  scheduler.install_schedule({dhuhr}, default_options());
  EXPECT_FALSE(showing_due_within(scheduler, kNoon - 61000, kShowingForecast, today));
  EXPECT_TRUE(showing_due_within(scheduler, kNoon - 60000, kShowingForecast, today));
  EXPECT_TRUE(showing_due_within(scheduler, kNoon + 1000, kShowingForecast, today));
  scheduler.restore_fired({dhuhr.key() + ":start", "2025-03-06:dhuhr:start"});
  EXPECT_FALSE(showing_due_within(scheduler, kNoon - 60000, kShowingForecast, today));
  EXPECT_TRUE(showing_due_within(scheduler, kNoon + 9 * kMin, kShowingForecast, today));
  EXPECT_EQ(scheduler.fired().size(), 2u);  // judged on a copy
  (void)scheduler.reset();                  // no schedule since
  EXPECT_FALSE(showing_due_within(scheduler, kNoon + 9 * kMin, kShowingForecast, today));

  // Fajr ended unanswered: the review opens once its deferral has run out.
  Scheduler review;
  review.install_schedule({fajr}, default_options());
  review.defer_catch_up(kNoon + 61000);
  EXPECT_FALSE(showing_due_within(review, kNoon, kShowingForecast, today));
  review.defer_catch_up(kNoon + 60000);
  EXPECT_TRUE(showing_due_within(review, kNoon, kShowingForecast, today));
  review.take_catch_up_check();
  EXPECT_FALSE(showing_due_within(review, kNoon, kShowingForecast, today));
}

TEST(ManualClock, GivesLocalDatesAndTimesAtItsOffset) {
  // The two-hour offset turns 22:30 on the 7th into 00:30 on the 8th. At the same offset, -1 ms is
  // still 1970-01-01. With no offset it is 1969-12-31 23:59, so instants before the epoch round
  // down to the earlier day rather than up to the later one.
  ManualClock clock(at("2025-03-07", 22, 30), 2 * 60 * kMin);
  EXPECT_EQ(clock.local_date(clock.now_ms()), "2025-03-08");
  EXPECT_EQ(clock.local_time(clock.now_ms()), "00:30");
  EXPECT_EQ(clock.local_date(-1), "1970-01-01");  // 01:59:59.999 local
  ManualClock utc(-1);
  EXPECT_EQ(utc.local_date(-1), "1969-12-31");
  EXPECT_EQ(utc.local_time(-1), "23:59");

  {
    // clock_of returns the clock it is given, so sleep_ms moves that clock forward by exactly 2000
    // ms. Given null, it returns a different clock whose time does not match.
    Clock& given = clock_of(&clock);
    EXPECT_EQ(given.now_ms(), at("2025-03-07", 22, 30));
    clock.sleep_ms(2000);
    EXPECT_EQ(given.now_ms(), at("2025-03-07", 22, 30) + 2000);
  }
  EXPECT_NE(clock_of(nullptr).now_ms(), clock.now_ms());
}

// The computer's zone may change while the program runs (travel, a new
// setting); every local conversion follows the zone of its moment.
TEST(SystemClock, FollowsAChangeOfTheTimeZoneWhileRunning) {
  testing::ScopedEnvironment environment;
  SystemClock clock;
  const int64_t instant = at("2025-03-07", 22, 30);
  struct Zone {
    const char* tz;
    const char* date;
    const char* time;
  };
  // These are POSIX TZ strings, where the offset sign is reversed. "<+14>-14" is fourteen hours
  // east, so 22:30 becomes 12:30 the next day; "<-0930>9:30" is nine and a half hours west, giving
  // 13:00. The loop ends back at UTC0 to show the clock does not keep the first zone it saw.
  for (const Zone& zone :
       {Zone{"UTC0", "2025-03-07", "22:30"}, Zone{"<+14>-14", "2025-03-08", "12:30"},
        Zone{"<-0930>9:30", "2025-03-07", "13:00"}, Zone{"UTC0", "2025-03-07", "22:30"}}) {
    environment.set("TZ", zone.tz);
    EXPECT_EQ(clock.local_date(instant), zone.date) << zone.tz;
    EXPECT_EQ(clock.local_time(instant), zone.time) << zone.tz;
  }
}

}  // namespace
}  // namespace quorvel
