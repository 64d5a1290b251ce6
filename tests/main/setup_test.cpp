/*
 * Runs setup_app on a program built over an in-memory shell wrapped in a fault-injecting shell, a
 * manual clock and timers, and an in-memory database, then checks what set-up leaves behind: tray,
 * overlay window, native language, scheduler catch-up state and fired keys, updater status event,
 * shortcuts and main window visibility. Startup builds one such program, and its start_scheduler
 * hook records what already exists when the scheduler would start, so tests can check the order of
 * steps. Work posted to the shell runs only when a test calls run_posted, so tests can see state
 * before and after posted tasks.
 */
#include "main/setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "db/store.h"
#include "locale/native_locale.h"
#include "main/app_context.h"
#include "main/events.h"
#include "runtime/overlay.h"
#include "runtime/update_status.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "support/counting_chimes.h"
#include "support/failing_shell.h"
#include "support/manual_timers.h"
#include "support/memory_shell.h"
#include "support/stored_state.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

using testing::exec_sql;
using testing::Json;
using testing::uuid;

// Fixed start time for every Startup's clock; store_settings also uses it as the save time.
constexpr int64_t kNow = 1772366400000;  // 2026-03-01T12:00:00Z
using Texts = std::vector<std::string>;

// A program just before its set-up step, over the in-memory shell.
struct Startup {
  // The constructor body runs after every member below is built, so the shell and config already
  // exist here.
  Startup() {
    // As the shell creates it from the configuration before the set-up step.
    EXPECT_TRUE(shell.create_window(main_window_options()));
    // Full bounds 1920x1080 with the work area starting 40 px down; the overlay test relies on
    // this: x = (1920 - 520) / 2 = 700 and y = 40 + 24 = 64.
    shell.set_active_monitor(shell::Monitor{{0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1.0});
    // Any non-empty bytes will do; the "no icon" failure case clears this to make set-up stop with
    // "Missing icon".
    config.window_icon_png = "\x89PNG icon";
    config.log = &log;
    // Replaces the real thread start: counts starts and snapshots the fired keys and shortcuts
    // that exist at that moment, then reports success so set-up carries on.
    config.start_scheduler = [this](App& started) {
      // What the scheduler thread's first pass would find.
      auto locked = started.scheduler.lock();
      scheduler_starts += 1;
      fired_at_start = locked->fired().size();
      shortcuts_at_start = shell.shortcuts().size();
      return ok_status();
    };
  }

  // Holds the database lock only for this one statement.
  void sql(const std::string& text) {
    auto locked = database.lock();
    exec_sql(*locked, text);
  }
  // Starts from the shared test settings and overrides only the keys in extra, saved under uuid(1)
  // at kNow.
  void store_settings(const Json& extra) {
    Json value = testing::settings();
    value.update(extra);
    ASSERT_TRUE(save_state(database, "settings", value, uuid(1), kNow));
  }
  // Writes the text unchecked, so malformed deferrals reach set-up as they are; OR REPLACE keeps
  // one row for the key.
  void store_deferral(const std::string& text) {
    sql("INSERT OR REPLACE INTO meta VALUES('catch_up_deferred_until','" + text + "')");
  }
  // Labels in menu order, read from the main tray, which must already exist.
  Texts tray_labels() {
    Texts labels;
    for (const auto& item : shell.tray("main")->options.items) labels.push_back(item.label);
    return labels;
  }

  ManualClock clock{kNow};
  testing::ManualTimers timers{clock};
  testing::CountingChimes chimes;
  shell::MemoryShell shell;
  // The app is given this wrapper, not the bare shell, so tests can make named operations such as
  // "create_tray" or "register_shortcut:Ctrl+Alt+H" fail.
  shell::FailingShell faults{shell};
  Guarded<Database> database{testing::memory_database()};
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Updates updates;
  // The updater's restore runs at once and finds no cache folder (its line
  // goes to updater_log); no worker starts.
  std::ostringstream updater_log;
  // Uses the default environment except for its log, so the restore's line goes to updater_log and
  // not into log.
  UpdaterEnvironment updater = [this] {
    UpdaterEnvironment environment = updater_environment_of(nullptr);
    environment.log = &updater_log;
    return environment;
  }();
  // Members are built in declaration order, so everything app refers to is declared above it.
  App app{faults,
          database,
          scheduler,
          native_locale,
          updates,
          false,
          Env{.clock = &clock, .chimes = &chimes, .timers = &timers, .updater = &updater}};
  SetupConfig config;
  std::ostringstream log;
  // Counters written only by the start_scheduler hook.
  int scheduler_starts = 0;
  size_t fired_at_start = 0;
  size_t shortcuts_at_start = 0;
};

// Each test gets a fresh Startup, because set-up is meant to run once per program.
class SetupTest : public ::testing::Test {
 protected:
  Startup t;
};

// A clean start with no stored data: the language falls back to en and every step succeeds.
TEST_F(SetupTest, AFreshStartBuildsEverythingInEnglishAndShowsTheMainWindow) {
  ASSERT_TRUE(setup_app(t.app, t.config));
  EXPECT_EQ(t.native_locale.lock()->code, "en");

  const shell::MemoryTray* tray = t.shell.tray("main");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->options.icon_png, t.config.window_icon_png);
  EXPECT_EQ(tray->options.tooltip, "Quorvel");
  EXPECT_EQ(t.tray_labels(), (Texts{"Show Quorvel", "Mark prayed", "Quit"}));
  Texts ids;
  for (const auto& item : tray->options.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (Texts{"open", "mark", "quit"}));

  const shell::MemoryWindow* overlay = t.shell.window("overlay");
  ASSERT_NE(overlay, nullptr);
  const shell::WindowOptions& o = overlay->options;
  EXPECT_EQ(o.page, "overlay.html");
  EXPECT_EQ(o.title, "Quorvel");
  EXPECT_EQ(o.width, 520);
  EXPECT_EQ(o.height, 88);
  // The overlay is a borderless, unfocusable, click-through pill that floats above other windows
  // and stays hidden until a showing.
  EXPECT_FALSE(o.visible || o.decorated || o.focusable || o.shadow || overlay->shadow);
  EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar && o.click_through);
  EXPECT_FALSE(overlay->state.visible);
  // Placed once: the top centre of the work area, 24 px down.
  EXPECT_EQ(overlay->x, (1920 - 520) / 2);
  EXPECT_EQ(overlay->y, 64);

  {
    // Nothing is stored, so a catch-up check is due with no earliest time.
    auto s = t.scheduler.lock();
    EXPECT_TRUE(s->catch_up_check_pending());
    EXPECT_EQ(s->catch_up_not_before(), 0);
  }
  // The updater starts idle, and that status goes to the main window once, with the parsed JSON
  // and the raw text both matching.
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kIdle));
  const auto emitted = t.shell.emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].target, "main");
  EXPECT_EQ(emitted[0].event, "updater-state");
  EXPECT_EQ(emitted[0].payload,
            Json::parse(serialize_update_status(new_updater_status(UpdatePhase::kIdle))));
  EXPECT_EQ(emitted[0].text, serialize_update_status(new_updater_status(UpdatePhase::kIdle)));
  // The restore task found nothing to install: it posted showing the main window.
  EXPECT_FALSE(t.shell.window("main")->state.visible);
  EXPECT_EQ(t.shell.run_posted(), 2);  // the tray rebuild ("idle" adds no item) and the show
  EXPECT_EQ(t.tray_labels(), (Texts{"Show Quorvel", "Mark prayed", "Quit"}));

  EXPECT_EQ(t.shell.shortcuts(), (Texts{"Ctrl+Alt+P", "Ctrl+Alt+O", "Ctrl+Alt+H"}));
  EXPECT_EQ(t.shortcuts_at_start, 3u);  // registered before the scheduler thread starts
  EXPECT_EQ(t.scheduler_starts, 1);
  EXPECT_TRUE(t.shell.window("main")->state.visible);
  EXPECT_TRUE(t.shell.window("main")->state.focused);
  // An empty log means no step reported a problem.
  EXPECT_EQ(t.log.str(), "");
}

// Whatever happens after set-up, the overlay page is not requested, while the main page always is.
TEST(SetupSteps, TheOverlayPageWaitsForAShowing) {
  struct Case {
    const char* name;
    std::function<void(Startup&)> after_setup;
  };
  const std::vector<Case> cases = {
      {"nothing yet", [](Startup&) {}},
      {"the main page drew its first screen",
       [](Startup& s) {
         // Called directly, as the shell would on the main page's first paint.
         on_main_window_event(s.app.shell, "main", shell::WindowEvent::kFirstScreenDrawn);
       }},
      {"a minute passed",
       [](Startup& s) {
         // Advances a minute, fires the timers due by then, and runs whatever they posted.
         s.clock.advance(60000);
         s.timers.run_due();
         s.shell.run_posted();
       }},
  };
  for (const auto& c : cases) {
    // A fresh program per case, because set-up runs once per program.
    Startup s;
    ASSERT_TRUE(setup_app(s.app, s.config)) << c.name;
    const auto* overlay = s.shell.window("overlay");
    ASSERT_FALSE(overlay->options.load_page) << c.name;
    EXPECT_TRUE(overlay->options.show_when_painted) << c.name;  // never shown before its pill
    c.after_setup(s);
    EXPECT_FALSE(s.shell.page_requested("overlay")) << c.name;
    EXPECT_TRUE(s.shell.page_requested("main")) << c.name;
  }
}

TEST_F(SetupTest, TheStoredLanguageNamesTheTrayAndTheOverlay) {
  t.store_settings({{"locale", "fr"}});
  ASSERT_TRUE(setup_app(t.app, t.config));
  EXPECT_EQ(t.native_locale.lock()->code, "fr");
  EXPECT_EQ(t.tray_labels(), (Texts{"Afficher Quorvel", "Marquer comme accomplie", "Quitter"}));
  // The tooltip stays untranslated.
  EXPECT_EQ(t.shell.tray("main")->options.tooltip, "Quorvel");
}

TEST(SetupSteps, AnyOtherStoredLanguageMeansEnglish) {
  // A value that names no supported language, JSON null, and no stored value at all.
  const std::vector<std::optional<Json>> cases = {Json("system"), Json(nullptr), std::nullopt};
  for (const auto& locale : cases) {
    Startup fresh;
    if (locale) {
      // A valid row is saved first, then its locale is overwritten in SQL, so the raw value
      // reaches the row without passing through save_state.
      fresh.store_settings({{"locale", "en"}});
      fresh.sql("UPDATE settings SET json=json_set(json,'$.locale',json('" + locale->dump() +
                "'))");
    } else {
      fresh.store_settings(Json::object());
    }
    ASSERT_TRUE(setup_app(fresh.app, fresh.config));
    EXPECT_EQ(fresh.native_locale.lock()->code, "en") << (locale ? locale->dump() : "absent");
    EXPECT_EQ(fresh.tray_labels()[0], "Show Quorvel");
  }
}

// Worked cases: 5000 vs 7000 gives 7000; a setting of -1 leaves 5000; "+9000" parses as 9000 and
// beats 1.5e3 (1500); -20 with a setting one past the largest int64 gives 0. Only a malformed
// stored text writes a line; a setting that loses or cannot be used is passed over without one.
TEST(SetupSteps, TheCatchUpDeferralIsTheLaterOfTheStoredOneAndTheSetting) {
  struct Case {
    std::optional<std::string> stored;   // meta text
    std::optional<std::string> setting;  // JSON text written into the settings row
    int64_t expected;
    bool complains;
  };
  const std::vector<Case> cases = {
      {"5000", "7000", 7000, false},
      {std::nullopt, std::nullopt, 0, false},
      {"5000", "-1", 5000, false},
      {"+9000", "1.5e3", 9000, false},
      {"-20", "9223372036854775808", 0, false},
      // A malformed stored deferral counts as 0, with a line, and the start goes on.
      {"", "7000", 7000, true},
      {"+", std::nullopt, 0, true},
      {"-", std::nullopt, 0, true},
      {"12a", std::nullopt, 0, true},
      {"12345678901234567890", std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    Startup fresh;
    const std::string name = c.stored.value_or("(none)") + " / " + c.setting.value_or("(none)");
    if (c.stored) fresh.store_deferral(*c.stored);
    // Always stores a settings row, so the json_set below has a row to change.
    fresh.store_settings(Json::object());
    if (c.setting) {
      // json() turns the text into a JSON value, so "1.5e3" is stored as a number and not as a
      // string.
      fresh.sql("UPDATE settings SET json=json_set(json,'$.catchUpDeferredUntil',json('" +
                *c.setting + "'))");
    }
    ASSERT_TRUE(setup_app(fresh.app, fresh.config)) << name;
    EXPECT_EQ(fresh.scheduler.lock()->catch_up_not_before(), c.expected) << name;
    EXPECT_EQ(fresh.log.str(),
              c.complains ? "Invalid catch-up deferral in the database; read as 0\n" : "")
        << name;
    // Even a malformed deferral does not stop the scheduler from starting.
    EXPECT_EQ(fresh.scheduler_starts, 1) << name;
  }
}

TEST_F(SetupTest, EveryStoredFiredKeyIsInTheSchedulerBeforeItsThreadStarts) {
  // The recursive count runs i from 0 to 9999, inserting 10000 distinct keys.
  t.sql(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<9999) "
      "INSERT INTO fired_reminder SELECT '2026-02-'||i||':fajr:start' FROM n");
  ASSERT_TRUE(setup_app(t.app, t.config));
  // Counted inside the start hook, so every row was loaded into the scheduler before its thread
  // would run.
  EXPECT_EQ(t.fired_at_start, 10000u);
  EXPECT_TRUE(t.scheduler.lock()->fired().contains("2026-02-9999:fajr:start"));
}

TEST_F(SetupTest, InTheBackgroundTheMainWindowStaysHiddenUntilAskedFor) {
  t.app.started_in_background = true;
  // Showing the window first proves that set-up itself hides it.
  ASSERT_TRUE(t.shell.show_window("main"));  // hidden by the set-up step either way
  ASSERT_TRUE(setup_app(t.app, t.config));
  t.shell.run_posted();
  EXPECT_FALSE(t.shell.window("main")->state.visible);
  ASSERT_NE(t.shell.tray("main"), nullptr);
  EXPECT_EQ(t.scheduler_starts, 1);
  EXPECT_FALSE(*t.updates.hold_main_window.lock());  // the restore has run
  // Opening from the tray is still allowed after a background start.
  t.shell.click_tray_item("main", "open");
  EXPECT_TRUE(t.shell.window("main")->state.visible);
}

TEST_F(SetupTest, TheMainWindowIsHeldUntilTheUpdaterRestoreHasRun) {
  std::vector<std::function<void()>> tasks;
  // Captures the restore task instead of running it, so the main window stays held.
  t.updater.spawn = [&](std::function<void()> task) {
    tasks.push_back(std::move(task));
    return ok_status();
  };
  ASSERT_TRUE(setup_app(t.app, t.config));
  t.shell.run_posted();
  // While the window is held, the tray's open does nothing.
  t.shell.click_tray_item("main", "open");
  EXPECT_FALSE(t.shell.window("main")->state.visible);
  ASSERT_EQ(tasks.size(), 1u);
  // Running the restore and then its posted work releases the hold and shows the window.
  tasks[0]();
  t.shell.run_posted();
  EXPECT_TRUE(t.shell.window("main")->state.visible);
}

TEST(SetupSteps, AFailingStepEndsTheSetUpAndNothingAfterItRuns) {
  struct Case {
    std::string name;
    std::function<void(Startup&)> arrange;
    std::string error;
    bool tray;
    bool overlay;
    bool told;  // the user is told that the stored data cannot be read
  };
  // Listed in step order: stored data reads, then the icon, the tray and the overlay; only the
  // overlay failure leaves a tray behind, so the tray is created first.
  const std::vector<Case> cases = {
      {"state unreadable", [](Startup& t) { t.sql("DROP TABLE settings"); },
       "no such table: settings", false, false, true},
      {"fired keys unreadable", [](Startup& t) { t.sql("DROP TABLE fired_reminder"); },
       "no such table: fired_reminder", false, false, true},
      {"deferral unreadable", [](Startup& t) { t.sql("DROP TABLE meta"); }, "no such table: meta",
       false, false, true},
      {"no icon", [](Startup& t) { t.config.window_icon_png.clear(); }, "Missing icon", false,
       false, false},
      {"tray refused", [](Startup& t) { t.faults.fail("create_tray", "no tray here"); },
       "no tray here", false, false, false},
      {"overlay refused", [](Startup& t) { t.faults.fail("create_window", "no window here"); },
       "no window here", true, false, false},
  };
  for (const Case& c : cases) {
    Startup fresh;
    c.arrange(fresh);
    std::vector<std::string> told;
    // Only the database read failures reach this callback; shell and icon failures return their
    // error without it.
    fresh.config.on_unreadable_data = [&](const std::string& error) { told.push_back(error); };
    const Status status = setup_app(fresh.app, fresh.config);
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
    EXPECT_EQ(told, c.told ? Texts{c.error} : Texts{}) << c.name;
    // While the user reads the message, a second launch brings nothing forward.
    EXPECT_EQ(*fresh.updates.hold_main_window.lock(), c.told) << c.name;
    EXPECT_EQ(fresh.shell.tray("main") != nullptr, c.tray) << c.name;
    EXPECT_EQ(fresh.shell.window("overlay") != nullptr, c.overlay) << c.name;
    // The updater status is never set, unlike the idle status a full start emits.
    EXPECT_EQ(update_phase_text(updater_status_snapshot(fresh.updates).phase), "") << c.name;
    EXPECT_TRUE(fresh.shell.shortcuts().empty()) << c.name;
    EXPECT_EQ(fresh.scheduler_starts, 0) << c.name;
    EXPECT_FALSE(fresh.shell.window("main")->state.visible) << c.name;
  }
}

// Damage that the store's own checks find: the user hears of it, and the
// set-up ends before anything could write.
TEST(SetupSteps, DamagedStoredDataIsToldBeforeTheSetUpEnds) {
  // Damage that passes the table reads but fails the store's own checks on what the rows hold.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"settings that are not JSON", "UPDATE settings SET json='{not json'"},
      {"a day without a date", "INSERT INTO tracking_day VALUES('" + uuid(7) +
                                   "','2026-02-01','{\"id\":\"" + uuid(7) + "\"}',1,NULL)"},
  };
  for (const auto& [name, damage] : cases) {
    Startup fresh;
    // Settings are stored first, so the UPDATE case has a row to damage.
    fresh.store_settings(Json::object());
    fresh.sql(damage);
    std::vector<std::string> told;
    fresh.config.on_unreadable_data = [&](const std::string& error) { told.push_back(error); };
    const Status status = setup_app(fresh.app, fresh.config);
    ASSERT_FALSE(status) << name;
    ASSERT_EQ(told.size(), 1u) << name;
    // The user is told exactly the error that set-up returns.
    EXPECT_EQ(told[0], status.error()) << name;
    EXPECT_FALSE(told[0].empty()) << name;
    EXPECT_EQ(fresh.shell.tray("main"), nullptr) << name;
    EXPECT_EQ(fresh.scheduler_starts, 0) << name;
  }
}

TEST_F(SetupTest, WhatMayFailWithoutEndingTheSetUp) {
  // Three failures that are tolerated: a taken shortcut is logged, while a refused move or hide is
  // not.
  t.faults.fail("register_shortcut:Ctrl+Alt+H", "taken by another program");
  t.faults.fail("set_position", "cannot move");
  t.faults.fail("hide_window", "cannot hide");
  t.app.started_in_background = true;
  ASSERT_TRUE(setup_app(t.app, t.config));
  EXPECT_EQ(t.log.str(), "Shortcut Ctrl+Alt+H unavailable: taken by another program\n");
  // The other shortcuts stay registered, in their usual order.
  EXPECT_EQ(t.shell.shortcuts(), (Texts{"Ctrl+Alt+P", "Ctrl+Alt+O"}));
  EXPECT_EQ(t.scheduler_starts, 1);
}

// An argument matches only when it is exactly "--background", in any position including the first;
// case variants, suffixes and single dashes do not count.
TEST(StartedInBackground, OnlyTheWholeExactArgument) {
  EXPECT_TRUE(started_in_background({"quorvel", "--background"}));
  EXPECT_TRUE(started_in_background({"--background"}));
  EXPECT_FALSE(started_in_background({"quorvel"}));
  EXPECT_FALSE(started_in_background({"quorvel", "--Background", "--background=1", "-background"}));
}

}  // namespace
}  // namespace quorvel
