#include "main/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "db/store.h"
#include "locale/native_locale.h"
#include "runtime/update_status.h"
#include "scheduler/clock.h"
#include "scheduler/scheduler.h"
#include "support/failing_shell.h"
#include "support/manual_timers.h"
#include "support/memory_shell.h"
#include "support/scoped_environment.h"
#include "support/scratch_dir.h"
#include "support/stored_state.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

using testing::Json;
using testing::uuid;

// What a page got back: "ok:<json>" or "error:<text>".
std::string text_of(const shell::CallOutcome& outcome) {
  if (!outcome.ok) return "unanswered";
  if (*outcome.ok) return "ok:" + outcome.value.dump();
  return "error:" + outcome.value.get<std::string>();
}

class DispatcherTest : public ::testing::Test {
 protected:
  explicit DispatcherTest(Database database = testing::memory_database())
      : database_(std::move(database)) {
    shell_.set_command_handler(
        [this](shell::Invocation call) { return dispatch_command(app_, std::move(call)); });
    for (const char* label : {"main", "overlay"}) {
      shell::WindowOptions options;
      options.label = label;
      EXPECT_TRUE(shell_.create_window(options));
    }
  }

  // Arguments are written as JSON text, parsed as the shell parses a call.
  std::string call(const std::string& label, const std::string& command,
                   const std::string& args = "{}") {
    return text_of(*shell_.invoke(label, command, Json::parse(args)));
  }
  std::string query(const std::string& sql) {
    auto locked = database_.lock();
    return testing::query_text(*locked, sql);
  }

  ManualClock clock_{1772323200000};  // 2026-03-01
  testing::ManualTimers timers_{clock_};
  shell::MemoryShell shell_;
  shell::FailingShell faults_{shell_};
  Guarded<Database> database_;
  Guarded<Scheduler> scheduler_;
  Guarded<NativeLocale> native_locale_;
  Updates updates_;
  App app_{faults_,
           database_,
           scheduler_,
           native_locale_,
           updates_,
           false,
           Env{.clock = &clock_, .timers = &timers_}};
};

TEST_F(DispatcherTest, OnlyTheExactNamesAreHandled) {
  for (const auto& name : command_names()) {
    EXPECT_NE(call("main", std::string(name)).rfind("error:Unknown command", 0), 0u) << name;
  }
  EXPECT_EQ(call("main", "Load_state"), "error:Unknown command: Load_state");
  EXPECT_EQ(call("main", "load_state "), "error:Unknown command: load_state ");
}

TEST_F(DispatcherTest, ArgumentsAreReadBeforeTheWindowIsChecked) {
  const std::string v7 = uuid(1);
  struct Case {
    std::string label, command, args, expected;
  };
  const std::vector<Case> cases = {
      {"overlay", "save_state", R"({"value": 1, "id": "x"})",
       "error:invalid args `key` for command `save_state`: missing required key `key`"},
      {"overlay", "save_state", R"({"key": 5, "value": 1, "id": "x"})",
       "error:invalid args `key` for command `save_state`: expected a string"},
      {"main", "save_state", R"({"key": "records", "id": "x"})",
       "error:invalid args `value` for command `save_state`: missing required key `value`"},
      {"overlay", "save_state", R"({"key": "records", "value": {}, "id": ")" + v7 + R"("})",
       "error:Not allowed"},
      {"main", "set_autostart", R"({"enabled": 1})",
       "error:invalid args `enabled` for command `set_autostart`: expected a boolean"},
      {"main", "defer_catch_up", R"({"until": 1.5})",
       "error:invalid args `until` for command `defer_catch_up`: expected a signed 64-bit integer"},
      {"main", "defer_catch_up", R"({"until": 5.0})",
       "error:invalid args `until` for command `defer_catch_up`: expected a signed 64-bit integer"},
      {"main", "defer_catch_up", R"({"until": 5e0})",
       "error:invalid args `until` for command `defer_catch_up`: expected a signed 64-bit integer"},
      {"main", "defer_catch_up", R"({"until": 9223372036854775808})",
       "error:invalid args `until` for command `defer_catch_up`: expected a signed 64-bit integer"},
      {"main", "defer_catch_up", R"({"until": -9223372036854775808})", "error:Not allowed"},
      {"overlay", "reduce_confirmation_motion", R"({"generation": -1})",
       "error:invalid args `generation` for command `reduce_confirmation_motion`: expected an "
       "unsigned 64-bit integer"},
      {"overlay", "reduce_confirmation_motion", R"({"generation": 18446744073709551616})",
       "error:invalid args `generation` for command `reduce_confirmation_motion`: expected an "
       "unsigned 64-bit integer"},
      {"main", "resize_overlay", R"({"width": "520", "height": 88})",
       "error:invalid args `width` for command `resize_overlay`: expected a number"},
      {"main", "updater_check", "{}",
       "error:invalid args `manual` for command `updater_check`: missing required key `manual`"},
      {"overlay", "open_support", R"({"url": null})",
       "error:invalid args `url` for command `open_support`: expected a string"},
      {"overlay", "import_data", R"({"payload": null})",
       "error:invalid args `id` for command `import_data`: missing required key `id`"},
      // A key given twice keeps its last value.
      {"main", "set_autostart", R"({"enabled": 1, "enabled": true})", "ok:null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.label, c.command, c.args), c.expected) << c.command << " " << c.args;
  }
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log"), "0");
}

TEST_F(DispatcherTest, WindowGuard) {
  const std::vector<std::pair<std::string, std::string>> main_only = {
      {"load_state", "{}"},
      {"save_state", R"({"key": "records", "value": {}, "id": ")" + uuid(1) + R"("})"},
      {"import_data", R"({"payload": {}, "id": ")" + uuid(1) + R"("})"},
      {"delete_all_data", "{}"},
      {"open_support", R"({"url": "https://example.com"})"},
      {"configure_native", R"({"locale": "fr"})"},
      {"set_autostart", R"({"enabled": true})"},
      {"defer_catch_up", R"({"until": 5})"},
      {"updater_status", "{}"},
      {"updater_source", "{}"},
      {"updater_check", R"({"manual": true})"},
      {"updater_download", "{}"},
      {"updater_install", "{}"},
  };
  for (const auto& [command, args] : main_only) {
    EXPECT_EQ(call("overlay", command, args), "error:Not allowed") << command;
    EXPECT_EQ(call("mainx", command, args), "error:Not allowed") << command;
  }
  EXPECT_EQ(call("main", "reduce_confirmation_motion", R"({"generation": 3})"),
            "error:Not allowed");
  EXPECT_EQ(call("main", "resize_overlay", R"({"width": 520, "height": 88})"),
            "error:Invalid overlay size");
  EXPECT_EQ(shell_.autostart(), std::nullopt);
  EXPECT_TRUE(shell_.opened_uris().empty());
}

TEST_F(DispatcherTest, ResizeOverlayBoundsAndPlacement) {
  shell_.set_active_monitor(shell::Monitor{{0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1.0});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"width": 600, "height": 160})", "ok:null"},
      {R"({"width": 80, "height": 40})", "ok:null"},
      {R"({"width": 79.5, "height": 88})", "error:Invalid overlay size"},
      {R"({"width": 601, "height": 88})", "error:Invalid overlay size"},
      {R"({"width": 520, "height": 161})", "error:Invalid overlay size"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(call("overlay", "resize_overlay", args), expected) << args;
  }
  // Resized, then centred again below the top of the work area.
  const shell::MemoryWindow& overlay = *shell_.window("overlay");
  EXPECT_EQ(overlay.logical_width, 80);
  EXPECT_EQ(overlay.logical_height, 40);
  EXPECT_EQ(overlay.x, (1920 - 80) / 2);
  EXPECT_EQ(overlay.y, 40 + 24);

  shell_.set_active_monitor(std::nullopt);
  EXPECT_EQ(call("overlay", "resize_overlay", R"({"width": 520, "height": 88})"),
            "error:Overlay monitor information unavailable");
  faults_.fail("set_inner_size", "window gone");
  EXPECT_EQ(call("overlay", "resize_overlay", R"({"width": 520, "height": 88})"),
            "error:window gone");
}

TEST_F(DispatcherTest, ReduceConfirmationMotionEndsOnlyItsOwnShowingAfter1600Ms) {
  uint64_t generation = 0;
  {
    auto scheduler = scheduler_.lock();
    generation = scheduler->showing().start(clock_.now_ms() + 1800);
  }
  EXPECT_EQ(
      call("overlay", "reduce_confirmation_motion", Json{{"generation", generation - 1}}.dump()),
      "ok:null");
  EXPECT_EQ(call("overlay", "reduce_confirmation_motion", Json{{"generation", generation}}.dump()),
            "ok:null");
  EXPECT_EQ(
      call("overlay", "reduce_confirmation_motion", R"({"generation": 18446744073709551615})"),
      "ok:null");
  EXPECT_EQ(timers_.delays(), (std::vector<int64_t>{1600, 1600, 1600}));

  clock_.advance(1599);
  timers_.run_due();
  shell_.run_posted();
  EXPECT_EQ(scheduler_.lock()->showing().generation(), generation);
  clock_.advance(1);
  timers_.run_due();
  shell_.run_posted();
  // The stale timers did nothing; the current one ended its showing.
  auto scheduler = scheduler_.lock();
  EXPECT_EQ(scheduler->showing().generation(), generation + 1);
  EXPECT_EQ(scheduler->showing().deadline(), 0);
}

TEST_F(DispatcherTest, DeferCatchUp) {
  EXPECT_EQ(call("main", "defer_catch_up", R"({"until": -1})"), "error:Not allowed");
  EXPECT_EQ(call("main", "defer_catch_up", R"({"until": 253402300800000})"), "error:Not allowed");
  EXPECT_EQ(scheduler_.lock()->catch_up_check_pending(), false);
  EXPECT_EQ(call("main", "defer_catch_up", R"({"until": 253402300799999})"), "ok:null");
  EXPECT_EQ(call("main", "defer_catch_up", R"({"until": 2000})"), "ok:null");
  {
    auto scheduler = scheduler_.lock();
    EXPECT_EQ(scheduler->catch_up_not_before(), 2000);  // moved earlier
    EXPECT_TRUE(scheduler->catch_up_check_pending());
  }
  EXPECT_EQ(query("SELECT value FROM meta WHERE key='catch_up_deferred_until'"), "2000");

  scheduler_.lock()->take_catch_up_check();
  {
    auto locked = database_.lock();
    testing::exec_sql(*locked, "DROP TABLE meta");
  }
  EXPECT_EQ(call("main", "defer_catch_up", R"({"until": 3000})"), "error:no such table: meta");
  EXPECT_EQ(scheduler_.lock()->catch_up_not_before(), 2000);
  EXPECT_FALSE(scheduler_.lock()->catch_up_check_pending());
}

TEST_F(DispatcherTest, OpenSupportHandsOverWhatWasChecked) {
  const std::vector<std::string> refused = {"http://example.com",
                                            "https://user@example.com/",
                                            "https://user:pw@example.com/",
                                            "not a url",
                                            "https:///path",
                                            "https://exa mple.com/",
                                            "https://[::1/",
                                            "https://a%20b.com/",
                                            "/relative/path",
                                            "ftp://example.com",
                                            "https://@example.com/",
                                            "javascript:alert(1)"};
  for (const auto& url : refused) {
    EXPECT_EQ(call("main", "open_support", Json{{"url", url}}.dump()), "error:Not allowed") << url;
  }
  EXPECT_TRUE(shell_.opened_uris().empty());
  EXPECT_EQ(call("main", "open_support", R"({"url": "HTTPS://Example.COM/Help?q=1#top"})"),
            "ok:null");
  EXPECT_EQ(call("main", "open_support", R"({"url": "https://example.com/a%20b"})"), "ok:null");
  EXPECT_EQ(call("main", "open_support", R"({"url": "https://[::1]:8443/x"})"), "ok:null");
  EXPECT_EQ(
      call("main", "open_support", R"({"url": "https://example.com/a%2Fb?q=x%26y%3Dz#p%20q"})"),
      "ok:null");
  // The scheme as the parser writes it; the rest as received, escapes included.
  EXPECT_EQ(shell_.opened_uris(),
            (std::vector<std::string>{"https://Example.COM/Help?q=1#top",
                                      "https://example.com/a%20b", "https://[::1]:8443/x",
                                      "https://example.com/a%2Fb?q=x%26y%3Dz#p%20q"}));
  faults_.fail("open_uri", "no browser");
  EXPECT_EQ(call("main", "open_support", R"({"url": "https://example.com"})"),
            "error:Could not open browser");
}

TEST_F(DispatcherTest, SetAutostart) {
  EXPECT_EQ(call("main", "set_autostart", R"({"enabled": true})"), "ok:null");
  EXPECT_EQ(shell_.autostart(), true);
  EXPECT_EQ(call("main", "set_autostart", R"({"enabled": false})"), "ok:null");
  EXPECT_EQ(shell_.autostart(), false);
  faults_.fail("autostart", "no session bus");
  EXPECT_EQ(call("main", "set_autostart", R"({"enabled": true})"), "error:no session bus");
}

TEST_F(DispatcherTest, LoadAndSaveState) {
  const std::string save = Json{
      {"key", "records"},
      {"value", {{"2026-03-01:fajr", testing::record("2026-03-01", "fajr", "late", 5, 2)}}},
      {"id", uuid(1)}}.dump();
  EXPECT_EQ(call("main", "save_state", save), "ok:null");
  const std::string loaded = call("main", "load_state");
  ASSERT_TRUE(loaded.starts_with("ok:"));
  EXPECT_EQ(Json::parse(loaded.substr(3))["records"]["2026-03-01:fajr"]["status"], "late");
  EXPECT_EQ(
      call("main", "save_state", R"({"key": "Records", "value": {}, "id": ")" + uuid(1) + R"("})"),
      "error:Unknown key");
  clock_.set(8640000000000001);
  EXPECT_EQ(call("main", "save_state", save), "error:Invalid data");
}

TEST_F(DispatcherTest, ImportResetsTheSchedulerOnlyAfterCommit) {
  {
    auto scheduler = scheduler_.lock();
    for (int i = 0; i < 7; ++i) (void)scheduler->showing().expire();
    scheduler->restore_fired({"k"});
    Window window;
    window.date = "2026-03-01";
    window.prayer = "fajr";
    window.start = 1;
    window.end = 2;
    scheduler->install_schedule({window}, default_options());
  }
  Json file = {{"version", 1},
               {"settings", testing::settings()},
               {"place", nullptr},
               {"records", Json::object()},
               {"tracking", testing::tracking()}};
  Json refused = file;
  refused["version"] = 2;
  EXPECT_EQ(call("main", "import_data", Json{{"payload", refused}, {"id", uuid(1)}}.dump()),
            "error:Unsupported version");
  EXPECT_EQ(scheduler_.lock()->showing().generation(), 7u);
  EXPECT_EQ(call("main", "import_data", Json{{"payload", file}, {"id", uuid(1)}}.dump()),
            "ok:null");
  auto scheduler = scheduler_.lock();
  EXPECT_EQ(scheduler->showing().generation(), 8u);
  EXPECT_FALSE(scheduler->schedule_ready());
  EXPECT_TRUE(scheduler->windows().empty());
  EXPECT_EQ(scheduler->fired(), std::set<std::string>{"k"});
  EXPECT_EQ(query("SELECT id FROM settings"), uuid(1));
}

TEST_F(DispatcherTest, DeleteAllDataReplacesTheScheduler) {
  {
    auto scheduler = scheduler_.lock();
    for (int i = 0; i < 41; ++i) (void)scheduler->showing().expire();
    scheduler->restore_fired({"a", "b"});
    Options options;
    options.sound = false;
    scheduler->install_schedule({}, options);
    scheduler->defer_catch_up(99);
  }
  {
    auto locked = database_.lock();
    ASSERT_TRUE(record_fired_keys(*locked, {"a", "b"}));
  }
  ASSERT_TRUE(store_catch_up_deferral(database_, 99));
  EXPECT_EQ(call("main", "delete_all_data"), "ok:null");
  auto scheduler = scheduler_.lock();
  EXPECT_EQ(scheduler->showing().generation(), 42u);
  EXPECT_TRUE(scheduler->fired().empty());
  EXPECT_EQ(scheduler->options(), default_options());
  EXPECT_EQ(scheduler->catch_up_not_before(), 0);
  EXPECT_EQ(query("SELECT count(*) FROM fired_reminder"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM meta"), "1");
}

// A reminder on the overlay when the data are replaced: its own timer finds
// its showing gone, so the command hides it.
TEST_F(DispatcherTest, ImportAndDeleteAllDataHideTheOverlay) {
  const Json file = {{"version", 1},
                     {"settings", testing::settings()},
                     {"place", nullptr},
                     {"records", Json::object()},
                     {"tracking", testing::tracking()}};
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"import_data", Json{{"payload", file}, {"id", uuid(1)}}.dump()},
      {"delete_all_data", "{}"},
  };
  for (const auto& [command, args] : commands) {
    (void)scheduler_.lock()->showing().start(clock_.now_ms() + 20000);
    shell_.window("overlay")->state.visible = true;
    EXPECT_EQ(call("main", command, args), "ok:null") << command;
    shell_.run_posted();
    EXPECT_FALSE(shell_.window("overlay")->state.visible) << command;
  }
}

TEST_F(DispatcherTest, UpdaterCommands) {
  *updates_.status.lock() = new_updater_status(UpdatePhase::kIdle);
  EXPECT_EQ(call("main", "updater_status"),
            R"(ok:{"error":null,"percent":null,"phase":"idle","version":null})");
  // The page receives the keys in the status's own order.
  EXPECT_EQ(shell_.invoke("main", "updater_status")->text,
            R"({"phase":"idle","version":null,"percent":null,"error":null})");
  *updates_.status.lock() = new_updater_status(UpdatePhase::kAvailable, "1.2.0");
  EXPECT_EQ(call("main", "updater_install"), "error:No verified update is ready");
  EXPECT_FALSE(*updates_.install_requested.lock());
  EXPECT_FALSE(*updates_.install_pending.lock());
  *updates_.status.lock() = new_updater_status(UpdatePhase::kReady, "1.2.0");
  EXPECT_EQ(call("main", "updater_install"), "ok:null");
  EXPECT_TRUE(*updates_.install_requested.lock());
  EXPECT_TRUE(*updates_.install_pending.lock());

  EXPECT_EQ(call("main", "updater_source"), R"(ok:"feed")");
  UpdaterEnvironment package = updater_environment_of(nullptr);
  package.by_package = true;
  app_.env.updater = &package;
  EXPECT_EQ(call("main", "updater_source"), R"(ok:"package")");
}

TEST_F(DispatcherTest, TheUpdaterTasksRunOnTheUpdateRuntimeAndAnswerWhenTheyEnd) {
  *updates_.status.lock() = new_updater_status(UpdatePhase::kAvailable, "1.2.0");
  std::vector<std::function<void()>> queued;
  std::ostringstream log;
  UpdaterEnvironment environment = updater_environment_of(nullptr);
  environment.spawn = [&](std::function<void()> work) {
    queued.push_back(std::move(work));
    return ok_status();
  };
  environment.build_client = []() -> Result<std::unique_ptr<UpdateClient>> {
    return Failure{"offline"};
  };
  environment.log = &log;
  app_.env.updater = &environment;

  auto check = shell_.invoke("main", "updater_check", Json::parse(R"({"manual": false})"));
  auto download = shell_.invoke("main", "updater_download");
  auto refused = shell_.invoke("overlay", "updater_check", Json::parse(R"({"manual": true})"));
  EXPECT_FALSE(check->ok.has_value());
  EXPECT_FALSE(refused->ok.has_value());  // the window is checked inside the task
  ASSERT_EQ(queued.size(), 3u);
  for (auto& work : queued) work();
  EXPECT_EQ(text_of(*check), "ok:null");
  EXPECT_EQ(text_of(*download), "ok:null");  // no release was found: nothing to do
  EXPECT_EQ(text_of(*refused), "error:Not allowed");
  // A check that is not manual puts back the status it found; only the line says why.
  EXPECT_EQ(updater_status_snapshot(updates_),
            new_updater_status(UpdatePhase::kAvailable, "1.2.0"));
  EXPECT_EQ(log.str(), "Updater Check failed: offline\n");

  environment.spawn = [](std::function<void()>) -> Status { return Failure{"stopping"}; };
  EXPECT_EQ(call("main", "updater_download"), "error:stopping");
}

TEST_F(DispatcherTest, SetScheduleChecksStoresAndAppliesTheLanguage) {
  const Json window = {{"date", "2026-03-01"},
                       {"prayer", "fajr"},
                       {"start", 1000},
                       {"end", 2000},
                       {"marked", false}};
  const std::string args =
      Json{{"windows", Json::array({window})}, {"options", {{"locale", "fr"}}}}.dump();
  EXPECT_EQ(call("overlay", "set_schedule", R"({"windows": 5, "options": {}})"),
            "error:invalid args `windows` for command `set_schedule`: invalid type: integer "
            "`5`, expected a sequence");
  EXPECT_EQ(call("main", "set_schedule", R"({"windows": [], "options": []})"), "ok:null");
  EXPECT_EQ(call("overlay", "set_schedule", args), "error:Not allowed");
  EXPECT_TRUE(scheduler_.lock()->windows().empty());

  EXPECT_EQ(call("main", "set_schedule", args), "ok:null");
  {
    auto scheduler = scheduler_.lock();
    EXPECT_TRUE(scheduler->schedule_ready());
    ASSERT_EQ(scheduler->windows().size(), 1u);
    EXPECT_EQ(scheduler->windows()[0].key(), "2026-03-01:fajr");
    EXPECT_EQ(scheduler->options().locale, "fr");
  }
  EXPECT_EQ(native_locale_.lock()->code, "fr");

  // A refused schedule changes nothing, the language included.
  Json many = Json::parse(args);
  many["options"]["locale"] = "de";
  many["windows"] = Json::array();
  for (int i = 0; i < 31; ++i) many["windows"].push_back(window);
  EXPECT_EQ(call("main", "set_schedule", many.dump()), "error:Invalid schedule");
  EXPECT_EQ(scheduler_.lock()->windows().size(), 1u);
  EXPECT_EQ(native_locale_.lock()->code, "fr");

  shell_.clear_emitted();
  EXPECT_EQ(call("main", "configure_native", R"({"locale": "de-AT"})"), "ok:null");
  EXPECT_EQ(call("overlay", "configure_native", R"({"locale": "ar"})"), "error:Not allowed");
  EXPECT_EQ(native_locale_.lock()->code, "de");
  const auto sent = shell_.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "overlay");
  EXPECT_EQ(sent[0].event, "locale-changed");
  EXPECT_EQ(sent[0].payload, "de");
}

TEST_F(DispatcherTest, ExportDataSavesANewFileInTheDownloadFolder) {
  testing::ScratchDir home;
  std::filesystem::create_directories(home.path() / "config");
  testing::ScopedEnvironment env{{"HOME", home.path().c_str()},
                                 {"XDG_CONFIG_HOME", (home.path() / "config").c_str()}};
  const auto saved_as = [&](const std::string& name) {
    return "ok:" + Json((home.path() / name).string()).dump();
  };
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };

  // No download folder named: the home folder.
  EXPECT_EQ(call("main", "export_data", R"({"text": "{\"version\":1}"})"),
            saved_as("quorvel.json"));
  EXPECT_EQ(read(home.path() / "quorvel.json"), R"({"version":1})");
  EXPECT_EQ(call("main", "export_data", R"({"text": "second"})"), saved_as("quorvel (1).json"));
  EXPECT_EQ(read(home.path() / "quorvel.json"), R"({"version":1})");

  EXPECT_EQ(call("overlay", "export_data", R"({"text": "x"})"), "error:Not allowed");
  EXPECT_EQ(call("overlay", "export_data", R"({"text": 5})"),
            "error:invalid args `text` for command `export_data`: expected a string");
  // No larger than an import takes.
  EXPECT_EQ(
      call("main", "export_data", Json{{"text", std::string(kMaxExportBytes + 1, 'x')}}.dump()),
      "error:Invalid data");
  EXPECT_EQ(call("main", "export_data", Json{{"text", std::string(kMaxExportBytes, 'x')}}.dump()),
            saved_as("quorvel (2).json"));

  // The folder the user's directories name, created when missing.
  std::ofstream(home.path() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  EXPECT_EQ(call("main", "export_data", R"({"text": "{}"})"), saved_as("Downloads/quorvel.json"));
  // A folder that cannot be made: the system's reason, and no file.
  std::ofstream(home.path() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/quorvel.json/dl\"\n";
  EXPECT_EQ(call("main", "export_data", R"({"text": "{}"})"), "error:Not a directory");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    names.push_back(std::filesystem::relative(entry.path(), home.path()).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Downloads", "Downloads/quorvel.json", "config",
                                             "config/user-dirs.dirs", "quorvel (1).json",
                                             "quorvel (2).json", "quorvel.json"}));
}

TEST_F(DispatcherTest, ExportDataAsksTheShellForTheDownloadFolder) {
  testing::ScratchDir folder;
  shell_.set_download_dir(folder.path() / "chosen");
  EXPECT_EQ(call("main", "export_data", R"({"text": "{}"})"),
            "ok:" + Json((folder.path() / "chosen" / "quorvel.json").string()).dump());
  // A desktop that names none: its reason, and nothing written.
  faults_.fail("download_dir", "no home folder");
  EXPECT_EQ(call("main", "export_data", R"({"text": "x"})"), "error:no home folder");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "chosen"), {}), 1);
}

// On a database file: a refused call must leave its bytes as they were.
struct ScratchHolder {
  testing::ScratchDir dir_;
};

class RefusedCallTest : private ScratchHolder, public DispatcherTest {
 protected:
  RefusedCallTest() : DispatcherTest(testing::migrated_database(dir_.path() / "quorvel.db")) {}
  std::string bytes() {
    const auto base = dir_.path() / "quorvel.db";
    return testing::file_bytes(base) + "|" + testing::file_bytes(base.string() + "-wal");
  }
};

TEST_F(RefusedCallTest, EveryRefusedCallLeavesTheFileUnchanged) {
  ASSERT_EQ(call("main", "save_state",
                 Json{{"key", "settings"}, {"value", testing::settings()}, {"id", uuid(1)}}.dump()),
            "ok:null");
  ASSERT_EQ(call("main", "defer_catch_up", R"({"until": 10})"), "ok:null");
  const Json good_records = {
      {"2026-03-01:fajr", testing::record("2026-03-01", "fajr", "late", 5, 2)}};
  Json excused = good_records;
  excused["2026-03-01:isha"] = testing::record("2026-03-01", "isha", "excused", 5, 3);
  Json bad_import = {{"version", 1},
                     {"settings", testing::settings()},
                     {"place", nullptr},
                     {"records", excused},
                     {"tracking", testing::tracking()}};
  bad_import["tracking"]["qada"].push_back(testing::qada("fajr", 0, 5, 9));
  const std::vector<std::tuple<std::string, std::string, Json>> refused = {
      {"overlay", "save_state", {{"key", "records"}, {"value", good_records}, {"id", uuid(1)}}},
      {"main", "save_state", {{"key", "records"}, {"value", good_records}, {"id", "nope"}}},
      {"main", "save_state", {{"key", "records"}, {"value", excused}, {"id", uuid(1)}}},
      {"main", "save_state", {{"key", "place"}, {"value", {{"id", 1}}}, {"id", uuid(1)}}},
      {"main", "save_state", {{"key", "tracking"}, {"value", {{"days", 1}}}, {"id", uuid(1)}}},
      {"main",
       "save_state",
       {{"key", "Settings"}, {"value", testing::settings()}, {"id", uuid(1)}}},
      {"main", "save_state", {{"key", "records"}, {"id", uuid(1)}}},
      {"overlay", "import_data", {{"payload", bad_import}, {"id", uuid(1)}}},
      {"main", "import_data", {{"payload", bad_import}, {"id", uuid(1)}}},
      {"overlay", "delete_all_data", Json::object()},
      {"main", "defer_catch_up", {{"until", -1}}},
      {"overlay", "defer_catch_up", {{"until", 5}}},
      {"main", "defer_catch_up", {{"until", 1.5}}},
  };
  const std::string before = bytes();
  for (const auto& [label, command, args] : refused) {
    EXPECT_TRUE(call(label, command, args.dump()).starts_with("error:")) << command << args.dump();
    EXPECT_EQ(bytes(), before) << command << " " << args.dump();
  }
}

}  // namespace
}  // namespace quorvel
