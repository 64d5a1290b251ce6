/*
 * Tests how reminders, catch-up questions and mark confirmations reach the screen. Each test opens
 * a showing as the scheduler thread would and gets its generation number. It passes that number to
 * show_reminder, show_catch_up, show_marked, offer_fasting_question or hand_over_catch_up, and a
 * call whose generation is no longer current does nothing. The tests show a showing ending when
 * its deadline passes or it is dismissed, each raising the generation by one, or when a newer
 * showing opens. Without a working overlay, a start or closing reminder falls back to a
 * notification. A catch-up question goes to the main window only when it is visible and focused,
 * and when it cannot be shown it is put off for an hour.
 */
#include "runtime/showing.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/catch_up_hand_over.h"
#include "runtime/main_window.h"
#include "runtime/overlay.h"
#include "runtime/overlay_units.h"
#include "scheduler/scheduler.h"
#include "support/schedule_fixtures.h"
#include "support/test_app.h"

namespace quorvel {
namespace {

using testing::Json;
using testing::make_window;

constexpr int64_t kNow = 1772366400000;  // 2026-03-01T12:00:00Z
constexpr int64_t kMinute = 60000;

class Showing : public ::testing::Test {
 protected:
  void SetUp() override {
    t.scheduler.lock()->install_schedule({fajr, asr, maghrib, isha}, default_options());
  }

  // Opens a showing as the scheduler thread does and returns its number.
  uint64_t open(int64_t span = 20000) { return t.scheduler.lock()->showing().start(kNow + span); }

  ReminderUnit unit(const Window& w, ReminderKind kind, uint64_t generation) {
    // The final flag is false only for kRepeat and kFasting. Among the kinds of the notification
    // test below, only kStart, where it is true, reports the missing overlay and becomes a
    // notification.
    return ReminderUnit{w,
                        kind,
                        "en",
                        "the body",
                        generation,
                        true,
                        kind != ReminderKind::kRepeat && kind != ReminderKind::kFasting};
  }

  bool overlay_visible() { return t.shell.window("overlay")->state.visible; }

  // At kNow fajr is over. asr starts 200 minutes later, maghrib 12 minutes after asr ends, and
  // isha as maghrib ends.
  const Window fajr = make_window("2026-03-01", "fajr", kNow - 420 * kMinute, kNow - 330 * kMinute);
  const Window asr = make_window("2026-03-01", "asr", kNow + 200 * kMinute, kNow + 350 * kMinute);
  const Window maghrib =
      make_window("2026-03-01", "maghrib", kNow + 362 * kMinute, kNow + 440 * kMinute);
  const Window isha =
      make_window("2026-03-01", "isha", kNow + 440 * kMinute, kNow + 1000 * kMinute);
  testing::TestApp t{kNow};
};

TEST_F(Showing, AReminderShowsOnTheOverlayUntilItsTimerEndsIt) {
  // A start reminder stays up for 12000 ms, so the deadline is kNow + 12000.
  const uint64_t generation = open();
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, generation));
  const auto sent = t.events("reminder");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "*");
  EXPECT_EQ(sent[0].payload["kind"], "start");
  EXPECT_EQ(sent[0].payload["locale"], "en");
  // asr has a window after it, so nextAt is maghrib's start.
  EXPECT_EQ(sent[0].payload["nextAt"], maghrib.start);
  EXPECT_EQ(sent[0].payload["window"], (Json{{"date", "2026-03-01"},
                                             {"prayer", "asr"},
                                             {"start", asr.start},
                                             {"displayTime", ""},
                                             {"end", asr.end},
                                             {"marked", false},
                                             {"ramadan", false},
                                             {"recorded", false},
                                             {"fastRecorded", false},
                                             {"fasting", false}}));
  EXPECT_TRUE(overlay_visible());
  // (1920 − 520) / 2 = 700.
  EXPECT_EQ(t.shell.window("overlay")->x, (1920 - 520) / 2);
  EXPECT_EQ(t.scheduler.lock()->showing().deadline(), kNow + 12000);
  EXPECT_TRUE(t.shell.notifications().empty());

  t.advance(11999);
  EXPECT_TRUE(overlay_visible());
  // The overlay hides at exactly 12000 ms, not one millisecond before.
  t.advance(1);
  EXPECT_FALSE(overlay_visible());
  EXPECT_EQ(t.scheduler.lock()->showing().generation(), generation + 1);
}

TEST_F(Showing, AShowingDueBeforeTheOverlayPageLoadedLoadsItAtOnce) {
  // Each kind of showing must request the overlay's page when it has not been requested yet, then
  // emit its event and show the overlay.
  struct Case {
    const char* name;
    std::function<void(uint64_t generation)> show;
    const char* event;
  };
  const std::vector<Case> cases = {
      {"reminder",
       [&](uint64_t g) { show_reminder(t.reminders, unit(asr, ReminderKind::kStart, g)); },
       "reminder"},
      {"catch-up", [&](uint64_t g) { show_catch_up(t.reminders, {fajr}, "en", g); }, "catch-up"},
      {"marked", [&](uint64_t g) { show_marked(t.reminders, {"asr"}, "en", g); }, "marked"},
  };
  for (const auto& c : cases) {
    // As the set-up step leaves it until the main page has drawn.
    t.shell.window("overlay")->page_requested = false;
    t.shell.clear_emitted();
    c.show(open());
    EXPECT_TRUE(t.shell.window("overlay")->page_requested) << c.name;
    EXPECT_EQ(t.events(c.event).size(), 1u) << c.name;
    EXPECT_TRUE(overlay_visible()) << c.name;
    // Dismissing and settling leaves no showing open for the next case.
    dismiss_overlay(t.reminders);
    t.settle();
  }
}

TEST_F(Showing, NextAtFollowsThePrayer) {
  const uint64_t generation = open();
  // Both reminders use the same generation, so both are shown.
  show_reminder(t.reminders, unit(fajr, ReminderKind::kRepeat, generation));
  show_reminder(t.reminders, unit(isha, ReminderKind::kPre, generation));
  const auto sent = t.events("reminder");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload["nextAt"], fajr.end);  // sunrise comes next
  EXPECT_EQ(sent[1].payload["nextAt"], isha.end);  // the last window of the schedule
}

TEST_F(Showing, AReminderOfAShowingThatMovedOnDoesNothing) {
  // The second open() supersedes generation before either call. Both show_reminder calls, with the
  // overlay and without it, emit nothing, notify nothing and set no timer.
  const uint64_t generation = open();
  open();
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, generation));
  t.shell.request_close("overlay");
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, generation));
  t.settle();
  EXPECT_TRUE(t.shell.emitted().empty());
  EXPECT_TRUE(t.shell.notifications().empty());
  EXPECT_TRUE(t.timers.delays().empty());
}

TEST_F(Showing, WithoutTheOverlayOnlyAnnouncingKindsBecomeNotifications) {
  t.shell.request_close("overlay");
  t.native_locale.lock()->code = "de";
  for (const ReminderKind kind :
       {ReminderKind::kStart, ReminderKind::kRepeat, ReminderKind::kFasting}) {
    ReminderUnit reminder = unit(asr, kind, open());
    reminder.language = "de";
    reminder.body = "Zeit für Asr";
    ::testing::internal::CaptureStderr();
    show_reminder(t.reminders, reminder);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    if (kind == ReminderKind::kStart) {
      EXPECT_EQ(lines, "Reminder pill unavailable: Overlay window missing\n");
    } else {
      EXPECT_EQ(lines, "");
    }
  }
  // Of kStart, kRepeat and kFasting, only kStart became a notification. Its body is the reminder's
  // own text and its title is the program name.
  const auto notifications = t.shell.notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, "Quorvel");
  EXPECT_EQ(notifications[0].body, "Zeit für Asr");
  EXPECT_TRUE(t.timers.delays().empty());  // the scheduler thread ends these showings
}

TEST_F(Showing, AnOverlayThatStaysHiddenFallsBackToANotification) {
  // Both the overlay and the notification fail. Each failure prints its own line, and the showing
  // still gets its 12000 ms timer.
  t.faults.fail("show_window_inactive", "no compositor");
  t.faults.fail("notify", "no notification daemon");
  ::testing::internal::CaptureStderr();
  show_reminder(t.reminders, unit(asr, ReminderKind::kClosing, open()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Reminder pill unavailable: no compositor\n"
            "Reminder toast unavailable: no notification daemon\n");
  EXPECT_FALSE(overlay_visible());
  EXPECT_EQ(t.timers.delays(), std::vector<int64_t>{12000});
}

TEST_F(Showing, AFastingQuestionGoesToTheFocusedMainWindow) {
  Window fasting = maghrib;
  fasting.ramadan = true;
  const uint64_t first = open();
  // While main is not focused, the fasting question goes to the overlay as a 'fasting' reminder.
  offer_fasting_question(t.reminders, unit(fasting, ReminderKind::kFasting, first));
  ASSERT_EQ(t.events("reminder").size(), 1u);
  EXPECT_EQ(t.events("reminder")[0].payload["kind"], "fasting");
  EXPECT_TRUE(t.events("fasting-review").empty());

  ASSERT_TRUE(t.shell.show_window("main"));
  ASSERT_TRUE(t.shell.focus_window("main"));
  t.shell.clear_emitted();
  const uint64_t second = open();
  // With main shown and focused, the question goes to main as 'fasting-review'. The showing is
  // ended at once: deadline 0 and generation one higher.
  offer_fasting_question(t.reminders, unit(fasting, ReminderKind::kFasting, second));
  t.settle();
  const auto review = t.events("fasting-review");
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].target, "main");
  EXPECT_TRUE(t.events("reminder").empty());
  EXPECT_EQ(t.scheduler.lock()->showing().deadline(), 0);
  EXPECT_EQ(t.scheduler.lock()->showing().generation(), second + 1);
}

TEST_F(Showing, DismissingRaisesTheGenerationAndHidesOnlyWhatIsStillCurrent) {
  const uint64_t generation = t.scheduler.lock()->showing().generation();
  t.shell.window("overlay")->state.visible = true;
  // Dismissing raises the generation even with no showing open, and the overlay is hidden once the
  // work settles.
  dismiss_overlay(t.reminders);  // no showing open
  EXPECT_EQ(t.scheduler.lock()->showing().generation(), generation + 1);
  t.settle();
  EXPECT_FALSE(overlay_visible());

  // A newer showing begun before the hide runs stays visible.
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, open()));
  dismiss_overlay(t.reminders);
  // This dismiss's hide runs only after the newer showing opened, so the overlay stays up.
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, open()));
  t.settle();
  EXPECT_TRUE(overlay_visible());
}

TEST_F(Showing, AConfirmationTimerLeavesANewerShowingAlone) {
  // The confirmation's 1800 ms timer fires after a reminder has replaced it. It leaves the
  // reminder's generation and overlay alone until the reminder's own 12000 ms run out.
  const uint64_t marked = open(1800);
  show_marked(t.reminders, {"asr"}, "en", marked);
  const uint64_t reminder = open();
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, reminder));
  t.advance(1800);
  EXPECT_EQ(t.scheduler.lock()->showing().generation(), reminder);
  EXPECT_TRUE(overlay_visible());
  t.advance(12000 - 1800);
  EXPECT_FALSE(overlay_visible());
}

// --- catch-up ---

struct Destination {
  const char* name;
  bool visible, minimized, focused;
  // True when, in that main-window state, the catch-up should go to main.
  bool to_main;
};

TEST_F(Showing, TheCatchUpGoesWhereTheUserLooks) {
  // Only a visible, unminimised, focused main window takes the catch-up, as an event with null
  // payload and no deadline. Otherwise the overlay shows the prayers, and the showing holds the
  // windows with its 20 s deadline.
  const Destination cases[] = {
      {"visible, focused", true, false, true, true},
      {"hidden", false, false, false, false},
      {"minimised", true, true, false, false},
      {"visible, unfocused", true, false, false, false},
  };
  for (const auto& c : cases) {
    shell::WindowState& main = t.shell.window("main")->state;
    // WindowState fields in order: visible, minimized, focused.
    main = {c.visible, c.minimized, c.focused};
    t.shell.window("overlay")->state.visible = false;
    t.shell.clear_emitted();
    const uint64_t generation = open();
    hand_over_catch_up(t.reminders, {fajr}, generation);
    t.settle();
    const auto sent = t.events("catch-up");
    ASSERT_EQ(sent.size(), 1u) << c.name;
    if (c.to_main) {
      EXPECT_EQ(sent[0].target, "main") << c.name;
      EXPECT_TRUE(sent[0].payload.is_null()) << c.name;
      EXPECT_EQ(t.scheduler.lock()->showing().deadline(), 0) << c.name;
    } else {
      EXPECT_EQ(sent[0].target, "*") << c.name;
      EXPECT_EQ(sent[0].payload, (Json{{"prayers", {"fajr"}}, {"locale", "en"}})) << c.name;
      EXPECT_EQ(t.scheduler.lock()->showing().pending_catch_up(), std::vector<Window>{fajr})
          << c.name;
      EXPECT_EQ(t.scheduler.lock()->showing().deadline(), kNow + 20000) << c.name;
    }
    EXPECT_EQ(overlay_visible(), !c.to_main) << c.name;
    open();  // ends the question without deferring it
  }
  EXPECT_TRUE(t.events("catch-up-deferred").empty());
}

TEST_F(Showing, WithoutAnOverlayTheCatchUpIsPutOffAtOnce) {
  t.shell.request_close("overlay");
  // With no overlay the catch-up is put off at once by an hour, to kNow + 3600000. A check stays
  // pending, and the showing holds no windows.
  hand_over_catch_up(t.reminders, {fajr, asr}, open());
  t.settle();
  EXPECT_TRUE(t.events("catch-up").empty());
  const auto deferred = t.events("catch-up-deferred");
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0].payload, kNow + 3600000);
  auto scheduler = t.scheduler.lock();
  EXPECT_EQ(scheduler->catch_up_not_before(), kNow + 3600000);
  EXPECT_TRUE(scheduler->catch_up_check_pending());
  EXPECT_TRUE(scheduler->showing().pending_catch_up().empty());
}

TEST_F(Showing, WhenTheMainThreadCannotBeReachedTheCatchUpIsPutOffQuietly) {
  // When posting to the main thread fails, nothing is emitted. The hour's deferral still reaches
  // meta and the scheduler, and the showing is ended.
  t.faults.fail("post", "main loop gone");
  const uint64_t generation = open();
  hand_over_catch_up(t.reminders, {fajr}, generation);
  EXPECT_TRUE(t.shell.emitted().empty());
  EXPECT_EQ(t.query("SELECT value FROM meta WHERE key='catch_up_deferred_until'"),
            std::to_string(kNow + 3600000));
  auto scheduler = t.scheduler.lock();
  EXPECT_EQ(scheduler->catch_up_not_before(), kNow + 3600000);
  EXPECT_EQ(scheduler->showing().generation(), generation + 1);
  EXPECT_EQ(scheduler->showing().deadline(), 0);
}

TEST_F(Showing, AStaleHandOverIsDropped) {
  const uint64_t generation = open();
  open();
  // The generation was superseded before the hand-over, so nothing is emitted.
  hand_over_catch_up(t.reminders, {fajr}, generation);
  t.settle();
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(Showing, AnUnsavedDeferralStillHoldsForThisRun) {
  const uint64_t generation = open();
  // Dismissing the question defers it. With meta gone the save fails and a line is printed, yet
  // the scheduler still holds kNow + 3600000 and the event is still sent.
  show_catch_up(t.reminders, {fajr}, "en", generation);
  {
    auto database = t.database.lock();
    testing::exec_sql(*database, "DROP TABLE meta");
  }
  ::testing::internal::CaptureStderr();
  dismiss_overlay(t.reminders);  // Ctrl+Alt+H
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Catch-up deferral not saved: no such table: meta\n");
  EXPECT_EQ(t.scheduler.lock()->catch_up_not_before(), kNow + 3600000);
  EXPECT_EQ(t.events("catch-up-deferred").size(), 1u);
}

TEST_F(Showing, OpenCatchUpDropsTheQuestionAndOpensTheMainWindow) {
  show_catch_up(t.reminders, {fajr}, "en", open());
  // open_catch_up drops the question without deferring it, sends 'open-catch-up' to main and runs
  // the given function to show the main window. The overlay ends hidden.
  open_catch_up(t.reminders, [&] { show_main_window(t.app.shell, t.app.updates); });  // Ctrl+Alt+O
  t.settle();
  EXPECT_TRUE(t.events("catch-up-deferred").empty());
  const auto opened = t.events("open-catch-up");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].target, "main");
  EXPECT_TRUE(t.shell.window("main")->state.visible);
  EXPECT_TRUE(t.shell.window("main")->state.focused);
  EXPECT_FALSE(overlay_visible());

  // While the updater holds the main window back it stays hidden.
  ASSERT_TRUE(t.shell.hide_window("main"));
  *t.updates.hold_main_window.lock() = true;
  open_catch_up(t.reminders, [&] { show_main_window(t.app.shell, t.app.updates); });
  EXPECT_FALSE(t.shell.window("main")->state.visible);
  // The event is sent even though the window stays hidden.
  EXPECT_EQ(t.events("open-catch-up").size(), 2u);
}

TEST_F(Showing, AReminderReplacingTheQuestionDefersNothing) {
  // The reminder opened over the question replaces it. Advancing 20000 ms passes the question's
  // deadline, yet no deferral is sent and no check is left pending.
  show_catch_up(t.reminders, {fajr}, "en", open());
  const uint64_t reminder = open();
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, reminder));
  t.advance(20000);
  EXPECT_TRUE(t.events("catch-up-deferred").empty());
  EXPECT_FALSE(t.scheduler.lock()->catch_up_check_pending());
}

TEST_F(Showing, TheChimePlaysEvenWhenTheOverlayFailsButNotForAStaleShowing) {
  // The chime follows the current showing rather than the overlay. It plays when the overlay
  // fails, but not for a stale generation and not for kFasting.
  t.faults.fail("show_window_inactive", "refused");
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, open()));
  EXPECT_EQ(t.chimes.played.load(), 1);
  const uint64_t stale = open();
  open();
  show_reminder(t.reminders, unit(asr, ReminderKind::kStart, stale));
  EXPECT_EQ(t.chimes.played.load(), 1);
  show_reminder(t.reminders, unit(asr, ReminderKind::kFasting, open()));
  EXPECT_EQ(t.chimes.played.load(), 1);
}

TEST(ReminderChime, EveryKindButTheFastingQuestionChimesWhenSoundIsOn) {
  // With sound on, every listed kind chimes, and with sound off none does. kFasting does not chime
  // even with sound on.
  for (const ReminderKind kind :
       {ReminderKind::kPre, ReminderKind::kStart, ReminderKind::kIftar, ReminderKind::kJumuah,
        ReminderKind::kRepeat, ReminderKind::kClosing}) {
    EXPECT_TRUE(reminder_chimes(kind, true)) << reminder_kind_text(kind);
    EXPECT_FALSE(reminder_chimes(kind, false)) << reminder_kind_text(kind);
  }
  EXPECT_FALSE(reminder_chimes(ReminderKind::kFasting, true));
}

}  // namespace
}  // namespace quorvel
