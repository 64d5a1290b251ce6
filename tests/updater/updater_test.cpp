#include "updater/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/store.h"
#include "fake_update_client.h"
#include "main/app_handles.h"
#include "support/app_without_database.h"
#include "support/stored_state.h"
#include "support/test_app.h"
#include "updater/cache_files.h"
#include "updater/update_tasks.h"
#include "updater/update_worker.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeFeed;
using testing::installer_of;
using testing::Json;
using testing::release_document;
using testing::release_of;

constexpr int64_t kNow = 1772366400000;  // 2026-03-01T12:00:00Z
using Texts = std::vector<std::string>;

TEST(UpdaterState, IsStoredSentToTheMainPageAndRebuildsTheTrayOnTheMainThread) {
  testing::AppWithoutDatabase t;
  shell::TrayOptions tray;
  tray.id = "main";
  ASSERT_TRUE(t.shell.create_tray(tray, nullptr));

  const UpdateStatus available = new_updater_status(UpdatePhase::kAvailable, "0.3.0");
  std::thread([&] { set_updater_state(updater_handles(t.app), available); }).join();
  EXPECT_EQ(updater_status_snapshot(t.updates), available);
  const auto sent = t.shell.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "main");
  EXPECT_EQ(sent[0].event, "updater-state");
  EXPECT_EQ(sent[0].payload, Json::parse(serialize_update_status(available)));
  // On the wire the keys keep the record's order.
  EXPECT_EQ(sent[0].text, R"({"phase":"available","version":"0.3.0","percent":null,"error":null})");
  EXPECT_TRUE(t.shell.tray("main")->options.items.empty());  // not before the main thread runs

  EXPECT_EQ(t.shell.run_posted(), 1);
  ASSERT_EQ(t.shell.tray("main")->options.items.size(), 4u);
  EXPECT_EQ(t.shell.tray("main")->options.items[3].label, "Update to 0.3.0");
}

TEST(UpdaterState, AFailedSendOrPostChangesNothingElse) {
  testing::AppWithoutDatabase t;
  t.faults.fail("emit", "no page");
  t.faults.fail("post", "no loop");
  set_updater_state(updater_handles(t.app), new_updater_status(UpdatePhase::kIdle));
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kIdle));
}

TEST(UpdaterState, TheJsonFormListsTheFourKeysInOrderWithNullForAbsentValues) {
  EXPECT_EQ(serialize_update_status(UpdateStatus{}),
            R"({"phase":"","version":null,"percent":null,"error":null})");
  UpdateStatus status = new_updater_status(UpdatePhase::kDownloading, "0.3.0");
  status.percent = 40;
  EXPECT_EQ(serialize_update_status(status),
            R"({"phase":"downloading","version":"0.3.0","percent":40,"error":null})");
  status = new_updater_status(UpdatePhase::kError, "1.0.0-\"rc\"");
  status.error = "Check failed: line\nbreak";
  EXPECT_EQ(serialize_update_status(status),
            R"({"phase":"error","version":"1.0.0-\"rc\"","percent":null,)"
            R"("error":"Check failed: line\nbreak"})");
}

// Statuses as the main page received them: "phase version percent% [error]".
std::string describe(const Json& status) {
  std::string text = status["phase"].get<std::string>();
  if (!status["version"].is_null()) text += " " + status["version"].get<std::string>();
  if (!status["percent"].is_null())
    text += " " + std::to_string(status["percent"].get<int>()) + "%";
  if (!status["error"].is_null()) text += " [" + status["error"].get<std::string>() + "]";
  return text;
}

// An App over the in-memory shell with a scratch cache folder, the fake
// update client, tasks queued until `run_tasks` and a counted worker start.
struct UpdaterHarness {
  UpdaterHarness() {
    t.shell.set_cache_dir(cache.path());
    environment.build_client = [this]() -> Result<std::unique_ptr<UpdateClient>> {
      if (feed.build_error) return Failure{*feed.build_error};
      return std::unique_ptr<UpdateClient>(new testing::FakeUpdateClient(feed));
    };
    environment.spawn = [this](std::function<void()> task) {
      tasks.push_back(std::move(task));
      return ok_status();
    };
    environment.start_worker = [this](const UpdaterHandles&) {
      worker_starts += 1;
      return ok_status();
    };
    environment.log = &log;
    t.app.env.updater = &environment;
  }

  fs::path folder() const { return cache.path() / "updater"; }
  fs::path file(std::string_view name) const { return folder() / name; }
  Texts files() const {
    Texts names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder(), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void write(std::string_view name, const std::string& bytes) {
    fs::create_directories(folder());
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  // A complete download of `version`, as a successful download leaves it.
  void store_download(const std::string& version) {
    write(kInstallerFile, installer_of(version));
    write(kReleaseFile, release_document(version).dump());
  }

  void set_status(UpdatePhase phase, std::optional<std::string> version = {}) {
    *t.updates.status.lock() = new_updater_status(phase, std::move(version));
  }
  void set_automatic(bool on) {
    Json settings = testing::settings();
    settings["automaticUpdates"] = on;
    ASSERT_TRUE(save_state(t.database, "settings", settings, testing::uuid(1), kNow));
  }
  void set_quiet(bool quiet) {
    auto scheduler = t.scheduler.lock();
    scheduler->install_schedule(scheduler->windows(), scheduler->options());
    if (quiet) {
      scheduler->showing().close();
    } else {
      scheduler->showing().start(kNow + 20000);
    }
  }
  // The statuses sent since the last call.
  Texts published() {
    Texts statuses;
    for (const auto& event : t.events("updater-state")) statuses.push_back(describe(event.payload));
    t.shell.clear_emitted();
    return statuses;
  }
  void run_tasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
  }
  bool main_visible() {
    t.settle();
    return t.shell.window("main")->state.visible;
  }

  testing::TestApp t{kNow};
  testing::ScratchDir cache;
  FakeFeed feed;
  std::ostringstream log;
  std::vector<std::function<void()>> tasks;
  int worker_starts = 0;
  UpdaterEnvironment environment;
};

class UpdaterTest : public ::testing::Test, public UpdaterHarness {};

TEST_F(UpdaterTest, AVisibleFailureKeepsVersionAndPercentAndAnInvisibleOneOnlyWritesItsLine) {
  UpdateStatus downloading = new_updater_status(UpdatePhase::kDownloading, "0.3.0");
  downloading.percent = 80;
  *t.updates.status.lock() = downloading;
  report_update_failure(updater_handles(t.app), kRestoreFailed, "gone", false);
  EXPECT_EQ(updater_status_snapshot(t.updates), downloading);
  EXPECT_TRUE(published().empty());
  report_update_failure(updater_handles(t.app), kDownloadFailed, "reset by peer", true);
  EXPECT_EQ(published(),
            Texts{"error 0.3.0 80% [Download or signature verification failed: reset by peer]"});
  EXPECT_EQ(log.str(),
            "Updater Restore update failed: gone\n"
            "Updater Download or signature verification failed: reset by peer\n");
}

TEST_F(UpdaterTest, ACheckFindsANewerReleaseOrNothing) {
  set_automatic(false);
  feed.check = std::optional<ReleaseRecord>(release_of("0.3.0"));
  updater_check_task(updater_handles(t.app), true);
  EXPECT_EQ(published(), (Texts{"checking", "available 0.3.0"}));
  EXPECT_EQ(*t.updates.found_update.lock(), release_of("0.3.0"));
  EXPECT_EQ(t.updates.updater_work.lock()->task, UpdaterTask::kNone);

  // The feed's release is no newer than the running one: "current", the
  // release found before is kept.
  feed.check = testing::FakeUpdateClient(feed).update_from_release_json(release_document("0.2.1"));
  updater_check_task(updater_handles(t.app), true);
  EXPECT_EQ(published(), (Texts{"checking 0.3.0", "current"}));
  EXPECT_EQ(*t.updates.found_update.lock(), release_of("0.3.0"));
  updater_check_task(updater_handles(t.app), false);
  EXPECT_EQ(published(), Texts{"current"});
  EXPECT_EQ(log.str(), "");
}

TEST_F(UpdaterTest, AFailedCheckShowsAnErrorOnlyWhenTheUserAsked) {
  set_automatic(false);
  set_status(UpdatePhase::kAvailable, "0.3.0");
  feed.check = Failure{"offline"};
  updater_check_task(updater_handles(t.app), false);
  EXPECT_EQ(published(), Texts{"available 0.3.0"});
  EXPECT_EQ(updater_status_snapshot(t.updates),
            new_updater_status(UpdatePhase::kAvailable, "0.3.0"));

  updater_check_task(updater_handles(t.app), true);
  EXPECT_EQ(published(), (Texts{"checking 0.3.0", "error 0.3.0 [Check failed: offline]"}));
  feed.build_error = "no key";
  updater_check_task(updater_handles(t.app), true);
  EXPECT_EQ(published(), (Texts{"checking 0.3.0", "error 0.3.0 [Check failed: no key]"}));
  EXPECT_EQ(log.str(),
            "Updater Check failed: offline\nUpdater Check failed: offline\n"
            "Updater Check failed: no key\n");
}

TEST_F(UpdaterTest, NothingStartsWhileReadyOrWhileAnotherCheckOrDownloadRuns) {
  feed.check = std::optional<ReleaseRecord>(release_of("0.4.0"));
  *t.updates.found_update.lock() = release_of("0.3.0");
  UpdateStatus at_40 = new_updater_status(UpdatePhase::kDownloading, "0.3.0");
  at_40.percent = 40;
  const struct {
    const char* name;
    UpdaterTask running;
    UpdateStatus status;
    Texts told;  // to the user's check and download; the periodic check says nothing
  } cases[] = {
      {"ready", UpdaterTask::kNone, new_updater_status(UpdatePhase::kReady, "0.3.0"), {}},
      {"a check runs",
       UpdaterTask::kCheck,
       new_updater_status(UpdatePhase::kAvailable, "0.3.0"),
       {"checking 0.3.0", "checking 0.3.0"}},
      {"a download runs",
       UpdaterTask::kDownload,
       at_40,
       {"downloading 0.3.0 40%", "downloading 0.3.0 40%"}},
  };
  for (const auto& c : cases) {
    *t.updates.status.lock() = c.status;
    *t.updates.updater_work.lock() = {c.running, false};
    updater_check_task(updater_handles(t.app), true);
    updater_check_task(updater_handles(t.app), false);
    updater_download_task(updater_handles(t.app), true);
    EXPECT_EQ(published(), c.told) << c.name;
    const UpdaterWork work = *t.updates.updater_work.lock();
    EXPECT_EQ(work.task, c.running) << c.name;
    // Whoever asked waits for how the running one ends.
    EXPECT_EQ(work.user_waits, c.running != UpdaterTask::kNone) << c.name;
  }
  EXPECT_EQ(*t.updates.found_update.lock(), release_of("0.3.0"));
  EXPECT_FALSE(fs::exists(folder()));
}

// A user who asks while a check or download runs that they did not start
// sees how it ends, a failure too; a periodic check asking meanwhile changes
// nothing.
TEST_F(UpdaterTest, ACheckAskedForWhileAnotherRunsSeesHowThatOneEnds) {
  const struct {
    const char* name;
    bool user_asks;
    bool download_fails;  // else the check fails
    Texts statuses;
  } cases[] = {
      {"during a periodic check",
       true,
       false,
       {"checking 0.3.0", "error 0.3.0 [Check failed: offline]"}},
      {"a periodic check during a periodic check", false, false, {"available 0.3.0"}},
      {"during the download a periodic check started",
       true,
       true,
       {"available 0.4.0", "downloading 0.4.0", "downloading 0.4.0 40%", "downloading 0.4.0 40%",
        "available 0.4.0", "error 0.4.0 [Download or signature verification failed: reset]"}},
      {"a periodic check during that download",
       false,
       true,
       {"available 0.4.0", "downloading 0.4.0", "downloading 0.4.0 40%", "available 0.4.0"}},
  };
  for (const auto& c : cases) {
    UpdaterHarness u;
    const UpdaterHandles updater = updater_handles(u.t.app);
    u.set_status(UpdatePhase::kAvailable, "0.3.0");
    const auto meanwhile = [&] { updater_check_task(updater, c.user_asks); };
    if (c.download_fails) {
      u.feed.check = std::optional<ReleaseRecord>(release_of("0.4.0"));
      u.feed.content_length = 1000;
      u.feed.pieces = {400};
      u.feed.download_error = "reset";
      u.feed.on_download = meanwhile;
    } else {
      u.set_automatic(false);
      u.feed.check = Failure{"offline"};
      u.feed.on_check = meanwhile;
    }
    periodic_check_task(updater);
    u.run_tasks();
    EXPECT_EQ(u.published(), c.statuses) << c.name;
    EXPECT_EQ(u.t.updates.updater_work.lock()->task, UpdaterTask::kNone) << c.name;
  }
}

TEST_F(UpdaterTest, WithAutomaticUpdatesACheckDownloadsWhatItFound) {
  feed.check = std::optional<ReleaseRecord>(release_of("0.3.0"));
  feed.pieces = {5, 12};
  updater_check_task(updater_handles(t.app), true);
  // The check has answered; the download is a task of its own, and nothing
  // else starts before it.
  EXPECT_EQ(published(), (Texts{"checking", "available 0.3.0", "downloading 0.3.0"}));
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_EQ(t.updates.updater_work.lock()->task, UpdaterTask::kDownload);
  updater_check_task(updater_handles(t.app), false);
  EXPECT_EQ(tasks.size(), 1u);

  run_tasks();
  EXPECT_EQ(published(), (Texts{"downloading 0.3.0", "downloading 0.3.0", "ready 0.3.0"}));
  EXPECT_EQ(files(), (Texts{"installer.exe", "release.json"}));
  EXPECT_EQ(testing::file_bytes(file(kInstallerFile)), installer_of("0.3.0"));
  EXPECT_EQ(testing::file_bytes(file(kReleaseFile)), release_document("0.3.0").dump());
  EXPECT_EQ(t.updates.updater_work.lock()->task, UpdaterTask::kNone);
}

TEST_F(UpdaterTest, DownloadProgressFollowsTheAnnouncedSize) {
  const struct {
    std::optional<uint64_t> content_length;
    std::vector<uint64_t> pieces;
    Texts statuses;
  } cases[] = {
      {1000,
       {400, 400, 200},
       {"downloading 0.3.0", "downloading 0.3.0 40%", "downloading 0.3.0 80%",
        "downloading 0.3.0 100%", "ready 0.3.0"}},
      {std::nullopt,
       {400, 600},
       {"downloading 0.3.0", "downloading 0.3.0", "downloading 0.3.0", "ready 0.3.0"}},
      {0, {7}, {"downloading 0.3.0", "downloading 0.3.0", "ready 0.3.0"}},
      // More than announced stays at 100; a huge size does not overflow.
      {10, {15}, {"downloading 0.3.0", "downloading 0.3.0 100%", "ready 0.3.0"}},
      {UINT64_MAX, {UINT64_MAX / 2}, {"downloading 0.3.0", "downloading 0.3.0 49%", "ready 0.3.0"}},
  };
  for (const auto& c : cases) {
    set_status(UpdatePhase::kAvailable, "0.3.0");
    *t.updates.found_update.lock() = release_of("0.3.0");
    feed.content_length = c.content_length;
    feed.pieces = c.pieces;
    updater_download_task(updater_handles(t.app), true);
    EXPECT_EQ(published(), c.statuses);
  }
}

TEST_F(UpdaterTest, ADownloadWithoutAFoundReleaseDoesNothing) {
  set_status(UpdatePhase::kCurrent);
  updater_download_task(updater_handles(t.app), true);
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(t.updates.updater_work.lock()->task, UpdaterTask::kNone);
}

TEST_F(UpdaterTest, AFailedDownloadOrStoreGoesBackToAvailable) {
  const struct {
    const char* name;
    std::function<void(UpdaterHarness&)> arrange;
    std::string error;
  } cases[] = {
      {"download",
       [](UpdaterHarness& u) { u.feed.download_error = "The signature does not match"; },
       "Download or signature verification failed: The signature does not match"},
      {"no client", [](UpdaterHarness& u) { u.feed.build_error = "no key"; },
       "Download or signature verification failed: no key"},
      {"no longer newer", [](UpdaterHarness& u) { u.feed.running_version = "0.3.0"; },
       "Save update failed: Update no longer newer"},
      {"folder", [](UpdaterHarness& u) { std::ofstream(u.folder()) << "a file in the way"; },
       "Save update failed: The update cache folder cannot be created: Not a directory"},
  };
  for (const auto& c : cases) {
    for (bool manual : {true, false}) {
      UpdaterHarness u;
      c.arrange(u);
      u.set_status(UpdatePhase::kAvailable, "0.3.0");
      *u.t.updates.found_update.lock() = release_of("0.3.0");
      updater_download_task(updater_handles(u.t.app), manual);
      Texts expected = {"downloading 0.3.0", "available 0.3.0"};
      if (manual) expected.push_back("error 0.3.0 [" + c.error + "]");
      EXPECT_EQ(u.published(), expected) << c.name;
      EXPECT_EQ(u.log.str(), "Updater " + c.error + "\n") << c.name;
      EXPECT_EQ(u.t.updates.updater_work.lock()->task, UpdaterTask::kNone) << c.name;
      EXPECT_FALSE(fs::exists(u.file(kReleaseFile))) << c.name;
    }
  }
}

TEST_F(UpdaterTest, StoringRemovesTheOldMarkFirstAndWritesTheNewOneLast) {
  store_download("0.3.0");
  fs::create_directories(file(kInstallerTempFile));  // writing the installer fails
  const Status stored =
      store_release(environment, t.app.shell, release_of("0.4.0"), installer_of("0.4.0"));
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().find("installer.tmp"), std::string::npos) << stored.error();
  // The old installer is still there, but without release.json it is no
  // complete download: nothing is restored.
  EXPECT_EQ(files(), (Texts{"installer.exe", "installer.tmp"}));
  restore_downloaded_update(updater_handles(t.app));
  EXPECT_EQ(update_phase_text(updater_status_snapshot(t.updates).phase), "");
  EXPECT_TRUE(fs::exists(file(kInstallerFile)));

  fs::remove(file(kInstallerTempFile));
  ASSERT_TRUE(store_release(environment, t.app.shell, release_of("0.4.0"), installer_of("0.4.0")));
  EXPECT_EQ(files(), (Texts{"installer.exe", "release.json"}));
  EXPECT_EQ(testing::file_bytes(file(kInstallerFile)), installer_of("0.4.0"));
  EXPECT_EQ(testing::file_bytes(file(kReleaseFile)), release_document("0.4.0").dump());
  EXPECT_EQ(store_release(environment, t.app.shell, release_of("0.4.0"), "other bytes").error(),
            "The signature does not match the file");
}

TEST_F(UpdaterTest, LinksPlantedInTheCacheFolderAreReplacedNeverWrittenThrough) {
  const fs::path victim = cache.path() / "victim";
  std::ofstream(victim) << "precious";
  fs::create_directories(folder());
  for (std::string_view name : {kInstallerTempFile, kReleaseTempFile, kInstallAttemptFile}) {
    fs::create_symlink(victim, file(name));
  }
  ASSERT_TRUE(store_release(environment, t.app.shell, release_of("0.3.0"), installer_of("0.3.0")));
  EXPECT_EQ(testing::file_bytes(file(kInstallerFile)), installer_of("0.3.0"));

  set_status(UpdatePhase::kReady, "0.3.0");
  *t.updates.install_requested.lock() = true;
  *t.updates.install_pending.lock() = true;
  set_quiet(true);
  attempt_installation(updater_handles(t.app));
  EXPECT_EQ(feed.installed, Texts{installer_of("0.3.0")});
  EXPECT_FALSE(fs::is_symlink(file(kInstallAttemptFile)));
  EXPECT_EQ(testing::file_bytes(file(kInstallAttemptFile)), "0.3.0");
  EXPECT_EQ(testing::file_bytes(victim), "precious");
}

TEST_F(UpdaterTest, ADeeplyNestedReleaseFileIsThrownAwayAtStart) {
  store_download("0.3.0");
  write(kReleaseFile, std::string(200000, '[') + std::string(200000, ']'));
  restore_downloaded_update(updater_handles(t.app));
  EXPECT_EQ(update_phase_text(updater_status_snapshot(t.updates).phase), "");
  EXPECT_TRUE(files().empty());
  EXPECT_NE(log.str().find("Updater Restore update failed: release.json is not valid JSON"),
            std::string::npos)
      << log.str();
}

TEST_F(UpdaterTest, StartHoldsTheMainWindowUntilTheRestoreHasRun) {
  start_updater(updater_handles(t.app));
  EXPECT_EQ(published(), Texts{"idle"});
  EXPECT_TRUE(*t.updates.hold_main_window.lock());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_FALSE(main_visible());
  run_tasks();
  EXPECT_EQ(worker_starts, 1);
  EXPECT_FALSE(*t.updates.hold_main_window.lock());
  EXPECT_TRUE(main_visible());
}

TEST(UpdaterRestore, OffersAVerifiedDownloadAgainAndThrowsAwayEverythingElse) {
  struct Case {
    const char* name;
    std::function<void(UpdaterHarness&)> arrange;
    std::string phase;
    bool pending;
    bool shown;
    Texts files;
    std::string log;
  };
  const std::string gone = "Updater Restore update failed: ";
  const std::vector<Case> cases = {
      {"no folder", [](UpdaterHarness&) {}, "idle", false, true, {}, ""},
      {"after an installation attempt",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         u.write(kInstallAttemptFile, "0.3.0");
       },
       "idle",
       false,
       true,
       {},
       ""},
      {"an installer without release.json",
       [](UpdaterHarness& u) { u.write(kInstallerFile, installer_of("0.3.0")); },
       "idle",
       false,
       true,
       {"installer.exe"},
       ""},
      {"valid, automatic updates off",
       [](UpdaterHarness& u) {
         u.set_automatic(false);
         u.store_download("0.3.0");
       },
       "ready",
       false,
       true,
       {"installer.exe", "release.json"},
       ""},
      {"valid, automatic updates on",
       [](UpdaterHarness& u) { u.store_download("0.3.0"); },
       "ready",
       true,
       false,
       {"installer.exe", "release.json"},
       ""},
      {"valid, started in the background",
       [](UpdaterHarness& u) {
         u.set_automatic(false);
         u.t.app.started_in_background = true;
         u.store_download("0.3.0");
       },
       "ready",
       false,
       false,
       {"installer.exe", "release.json"},
       ""},
      {"no longer newer",
       [](UpdaterHarness& u) { u.store_download("0.2.1"); },
       "idle",
       false,
       true,
       {},
       ""},
      {"installer changed on disk",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         u.write(kInstallerFile, "tampered");
       },
       "idle",
       false,
       true,
       {},
       gone + "The signature does not match the file\n"},
      {"release.json unreadable",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         u.write(kReleaseFile, "{");
       },
       "idle",
       false,
       true,
       {},
       gone + "release.json is not valid JSON\n"},
      {"installer missing",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         fs::remove(u.file(kInstallerFile));
       },
       "idle",
       false,
       true,
       {},
       gone + "installer.exe: No such file or directory\n"},
      // Entries that are not files fail the read instead of ending the
      // program; one that cannot be deleted is named once and stays.
      {"release.json is a folder",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         fs::remove(u.file(kReleaseFile));
         fs::create_directories(u.file(kReleaseFile));
       },
       "idle",
       false,
       true,
       {},
       gone + "release.json: not a file\n"},
      {"installer.exe is a folder that cannot be deleted",
       [](UpdaterHarness& u) {
         u.store_download("0.3.0");
         fs::remove(u.file(kInstallerFile));
         fs::create_directories(u.file(kInstallerFile));
         u.write(std::string(kInstallerFile) + "/inside", "x");
       },
       "idle",
       false,
       true,
       {"installer.exe"},
       "Clear update cache installer.exe: Directory not empty\n" + gone +
           "installer.exe: not a file\n"},
      {"no cache folder",
       [](UpdaterHarness& u) { u.t.shell.set_cache_dir({}); },
       "idle",
       false,
       true,
       {},
       gone + "The cache folder is unknown\n"},
  };
  for (const Case& c : cases) {
    UpdaterHarness u;
    c.arrange(u);
    start_updater(updater_handles(u.t.app));
    u.run_tasks();
    const UpdateStatus status = updater_status_snapshot(u.t.updates);
    EXPECT_EQ(update_phase_text(status.phase), c.phase) << c.name;
    if (c.phase == "ready") {
      EXPECT_EQ(status.version, "0.3.0") << c.name;
      EXPECT_EQ(*u.t.updates.found_update.lock(), release_of("0.3.0")) << c.name;
    }
    EXPECT_EQ(*u.t.updates.install_pending.lock(), c.pending) << c.name;
    EXPECT_EQ(*u.t.updates.hold_main_window.lock(), c.pending) << c.name;
    EXPECT_EQ(u.main_visible(), c.shown) << c.name;
    EXPECT_EQ(u.files(), c.files) << c.name;
    EXPECT_EQ(u.log.str(), c.log) << c.name;
    EXPECT_EQ(u.worker_starts, 1) << c.name;
  }
}

TEST_F(UpdaterTest, TheWorkerChecksAt30SecondsAndThenEverySixHours) {
  UpdaterWorker worker(updater_handles(t.app));
  std::vector<int64_t> checks_at;  // the counter of the passes that spawned a check
  for (int pass = 0; pass < 21600; ++pass) {
    const int64_t counter = worker.counter();
    worker.run_pass();
    if (!tasks.empty()) checks_at.push_back(counter);
    tasks.clear();
  }
  EXPECT_EQ(checks_at, (std::vector<int64_t>{30, 21600, 43200}));
  EXPECT_EQ(worker.counter(), 2 + 2 * 21600);
  EXPECT_EQ(t.clock.now_ms(), kNow + 2000 * 21600);  // one 2-second sleep a pass
}

TEST_F(UpdaterTest, WithoutAFeedTheWorkerChecksNothingAndWritesNothing) {
  // A distribution's package: updates come through its package manager.
  environment.has_feed = false;
  UpdaterWorker worker(updater_handles(t.app));
  for (int pass = 0; pass < 21600; ++pass) worker.run_pass();
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(log.str(), "");

  // The program's environment has a feed exactly when the build names one.
  TaskRunner runner(1);
  EXPECT_FALSE(program_updater_environment(runner, UpdateClientConfig{}).has_feed);
  UpdateClientConfig with_feed;
  with_feed.endpoints = {"https://quorvel.com/updates/latest.json"};
  EXPECT_TRUE(program_updater_environment(runner, with_feed).has_feed);
}

TEST_F(UpdaterTest, TheWorkerReleasesAHeldMainWindowOnceTheCounterIsOver9) {
  *t.updates.hold_main_window.lock() = true;
  *t.updates.install_pending.lock() = true;
  set_status(UpdatePhase::kReady, "0.3.0");
  set_quiet(false);  // the pending installation cannot start
  store_download("0.3.0");
  UpdaterWorker worker(updater_handles(t.app));
  for (int64_t counter : {2, 4, 6, 8}) {
    worker.run_pass();
    EXPECT_TRUE(*t.updates.hold_main_window.lock()) << counter;
    EXPECT_FALSE(main_visible()) << counter;
  }
  worker.run_pass();  // counter 10
  EXPECT_FALSE(*t.updates.hold_main_window.lock());
  EXPECT_FALSE(*t.updates.install_pending.lock());
  EXPECT_TRUE(main_visible());
  EXPECT_TRUE(feed.installed.empty());
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kReady, "0.3.0"));

  // Nothing pending: released on the first pass.
  UpdaterHarness fresh;
  *fresh.t.updates.hold_main_window.lock() = true;
  UpdaterWorker(updater_handles(fresh.t.app)).run_pass();
  EXPECT_FALSE(*fresh.t.updates.hold_main_window.lock());
  EXPECT_TRUE(fresh.main_visible());
}

TEST_F(UpdaterTest, AnInstallationStartsOnlyWhenTheSchedulerIsQuietAndWritesItsMarkerFirst) {
  set_status(UpdatePhase::kReady, "0.3.0");
  store_download("0.3.0");
  *t.updates.install_requested.lock() = true;
  *t.updates.install_pending.lock() = true;
  std::string marker_at_start;
  std::atomic<bool> scheduler_taken{false};
  std::thread waiting_for_the_scheduler;
  feed.on_install = [&] {
    marker_at_start = testing::file_bytes(file(kInstallAttemptFile));
    // The scheduler stays locked while the installer starts: no pass can
    // fire a reminder in between.
    waiting_for_the_scheduler = std::thread([&] {
      auto locked = t.scheduler.lock();
      scheduler_taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(scheduler_taken);
  };
  set_quiet(false);
  attempt_installation(updater_handles(t.app));
  EXPECT_TRUE(feed.installed.empty());
  EXPECT_TRUE(*t.updates.install_pending.lock());
  EXPECT_FALSE(fs::exists(file(kInstallAttemptFile)));

  set_quiet(true);
  attempt_installation(updater_handles(t.app));
  waiting_for_the_scheduler.join();
  EXPECT_EQ(feed.installed, Texts{installer_of("0.3.0")});
  EXPECT_EQ(marker_at_start, "0.3.0");
  EXPECT_TRUE(published().empty());
}

TEST(UpdaterInstall, AnAttemptThatMayNotOrCannotRunNowWaitsOrIsDropped) {
  struct Case {
    const char* name;
    std::function<void(UpdaterHarness&)> arrange;
    bool installed;
    bool still_pending;
  };
  const std::vector<Case> cases = {
      {"asked for", [](UpdaterHarness&) {}, true, false},
      {"automatic", [](UpdaterHarness& u) { *u.t.updates.install_requested.lock() = false; }, true,
       false},
      {"automatic updates off, not asked for",
       [](UpdaterHarness& u) {
         u.set_automatic(false);
         *u.t.updates.install_requested.lock() = false;
       },
       false, false},
      {"asked for with automatic updates off", [](UpdaterHarness& u) { u.set_automatic(false); },
       true, false},
      {"not ready yet", [](UpdaterHarness& u) { u.set_status(UpdatePhase::kDownloading, "0.3.0"); },
       false, true},
      {"a check runs",
       [](UpdaterHarness& u) { u.t.updates.updater_work.lock()->task = UpdaterTask::kCheck; },
       false, true},
      {"nothing pending", [](UpdaterHarness& u) { *u.t.updates.install_pending.lock() = false; },
       false, false},
  };
  for (const Case& c : cases) {
    UpdaterHarness u;
    u.set_status(UpdatePhase::kReady, "0.3.0");
    u.store_download("0.3.0");
    u.set_quiet(true);
    *u.t.updates.install_requested.lock() = true;
    *u.t.updates.install_pending.lock() = true;
    c.arrange(u);
    attempt_installation(updater_handles(u.t.app));
    EXPECT_EQ(!u.feed.installed.empty(), c.installed) << c.name;
    // A successful start would have ended the process; here the fake returns.
    if (!c.installed) {
      EXPECT_EQ(*u.t.updates.install_pending.lock(), c.still_pending) << c.name;
    }
    EXPECT_EQ(fs::exists(u.file(kInstallAttemptFile)), c.installed) << c.name;
    EXPECT_EQ(u.log.str(), "") << c.name;
  }
}

TEST(UpdaterInstall, AFailureIsVisibleOnlyWhenAskedForDropsThePendingInstallAndReleasesTheWindow) {
  struct Case {
    const char* name;
    std::function<void(UpdaterHarness&)> arrange;
    std::string error;
    bool marker;
  };
  const std::vector<Case> cases = {
      {"installer refused", [](UpdaterHarness& u) { u.feed.install_error = "Exec format error"; },
       "Exec format error", true},
      {"installer changed on disk", [](UpdaterHarness& u) { u.write(kInstallerFile, "tampered"); },
       "The signature does not match the file", false},
      {"no longer newer", [](UpdaterHarness& u) { u.feed.running_version = "0.3.0"; },
       "Update no longer newer", false},
      {"release.json gone", [](UpdaterHarness& u) { fs::remove(u.file(kReleaseFile)); },
       "release.json: No such file or directory", false},
  };
  for (const Case& c : cases) {
    for (bool requested : {true, false}) {
      UpdaterHarness u;
      u.set_status(UpdatePhase::kReady, "0.3.0");
      u.store_download("0.3.0");
      u.set_quiet(true);
      *u.t.updates.hold_main_window.lock() = true;
      *u.t.updates.install_requested.lock() = requested;
      *u.t.updates.install_pending.lock() = true;
      c.arrange(u);
      attempt_installation(updater_handles(u.t.app));
      const std::string name = std::string(c.name) + (requested ? ", asked for" : "");
      // Offered again, so that later checks run; an error only when asked.
      Texts expected = {"available 0.3.0"};
      if (requested) expected.push_back("error 0.3.0 [Install failed: " + c.error + "]");
      EXPECT_EQ(u.published(), expected) << name;
      EXPECT_EQ(u.log.str(), "Updater Install failed: " + c.error + "\n") << name;
      EXPECT_FALSE(*u.t.updates.install_pending.lock()) << name;
      EXPECT_FALSE(*u.t.updates.hold_main_window.lock()) << name;
      EXPECT_TRUE(u.main_visible()) << name;
      // A marker written before the installer failed stays: the next start
      // empties the folder.
      EXPECT_EQ(fs::exists(u.file(kInstallAttemptFile)), c.marker) << name;
    }
  }
}

TEST_F(UpdaterTest, AfterAFailedAutomaticInstallTheNextCheckRunsAndFindsTheReleaseAgain) {
  store_download("0.3.0");
  feed.install_error = "Permission denied";
  set_quiet(true);
  start_updater(updater_handles(t.app));
  run_tasks();
  ASSERT_TRUE(*t.updates.install_pending.lock());
  attempt_installation(updater_handles(t.app));
  EXPECT_EQ(log.str(), "Updater Install failed: Permission denied\n");
  EXPECT_EQ(published(), (Texts{"idle", "ready 0.3.0", "available 0.3.0"}));

  feed.check = std::optional<ReleaseRecord>(release_of("0.3.0"));
  periodic_check_task(updater_handles(t.app));
  run_tasks();
  EXPECT_EQ(published(), (Texts{"available 0.3.0", "downloading 0.3.0", "ready 0.3.0"}));
}

// A link at either folder the program owns, its cache folder or "updater"
// in it: nothing is restored, kept or installed through it (so no installer
// writes its log there either), and what it points to stays as it was.
TEST(UpdaterCache, ALinkedCacheFolderIsNeitherRestoredFromNorWrittenThroughNorInstalledFrom) {
  const struct {
    const char* name;
    fs::path linked;    // under the scratch folder; the shell's cache folder is "cache"
    fs::path download;  // where the link leads, the valid download in it
    std::string refused;
  } cases[] = {
      {"updater", "cache/updater", "elsewhere", "The update cache folder is a symbolic link: "},
      {"the program's cache folder", "cache", "elsewhere/updater",
       "The cache folder is a symbolic link: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterHarness u;
    const fs::path root = u.cache.path();
    u.t.shell.set_cache_dir(root / "cache");
    fs::create_directories(root / c.download);
    std::ofstream(root / c.download / kInstallerFile, std::ios::binary) << installer_of("0.3.0");
    std::ofstream(root / c.download / kReleaseFile, std::ios::binary)
        << release_document("0.3.0").dump();
    fs::create_directories((root / c.linked).parent_path());
    fs::create_directory_symlink(root / "elsewhere", root / c.linked);
    const std::string refused = c.refused + (root / c.linked).string();
    const UpdaterHandles updater = updater_handles(u.t.app);

    start_updater(updater);
    u.run_tasks();
    EXPECT_EQ(updater_status_snapshot(u.t.updates), new_updater_status(UpdatePhase::kIdle));
    EXPECT_FALSE(*u.t.updates.install_pending.lock());
    EXPECT_TRUE(u.main_visible());
    EXPECT_EQ(u.log.str(), "Updater Restore update failed: " + refused + "\n");

    u.feed.check = std::optional<ReleaseRecord>(release_of("0.4.0"));
    updater_check_task(updater, true);
    u.run_tasks();
    EXPECT_EQ(u.published().back(), "error 0.4.0 [Save update failed: " + refused + "]");

    // Taken for ready all the same, it is not installed.
    u.set_status(UpdatePhase::kReady, "0.3.0");
    u.set_quiet(true);
    *u.t.updates.install_requested.lock() = true;
    *u.t.updates.install_pending.lock() = true;
    attempt_installation(updater);
    EXPECT_TRUE(u.feed.installed.empty());
    EXPECT_EQ(u.published().back(), "error 0.3.0 [Install failed: " + refused + "]");

    // What it points to is left as it was.
    Texts kept;
    for (const auto& entry : fs::directory_iterator(root / c.download)) {
      kept.push_back(entry.path().filename().string());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (Texts{std::string(kInstallerFile), std::string(kReleaseFile)}));
    EXPECT_EQ(*read_cache_file(root / c.download / kReleaseFile), release_document("0.3.0").dump());
  }
}

TEST_F(UpdaterTest, APackageRestoresChecksDownloadsAndInstallsNothing) {
  // A per-user installation's valid download in the shared cache folder.
  environment.by_package = true;
  store_download("0.3.0");
  feed.check = std::optional<ReleaseRecord>(release_of("0.4.0"));
  start_updater(updater_handles(t.app));
  run_tasks();
  EXPECT_TRUE(main_visible());
  updater_check_task(updater_handles(t.app), true);
  updater_download_task(updater_handles(t.app), true);
  EXPECT_EQ(published(), (Texts{"idle"}));
  EXPECT_FALSE(*t.updates.install_pending.lock());
  EXPECT_EQ(files(), (Texts{std::string(kInstallerFile), std::string(kReleaseFile)}));
  EXPECT_EQ(log.str(), "");
}

TEST_F(UpdaterTest, ARestoredAutomaticInstallBlockedByRemindersIsDroppedAfterAboutTenSeconds) {
  store_download("0.3.0");
  set_quiet(false);
  start_updater(updater_handles(t.app));
  run_tasks();
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kReady, "0.3.0"));
  EXPECT_TRUE(*t.updates.install_pending.lock());
  UpdaterWorker worker(updater_handles(t.app));
  while (*t.updates.hold_main_window.lock()) worker.run_pass();
  EXPECT_EQ(worker.counter(), 12);  // released on the pass at 10 seconds
  EXPECT_TRUE(main_visible());
  EXPECT_TRUE(feed.installed.empty());
  EXPECT_EQ(update_phase_text(updater_status_snapshot(t.updates).phase), "ready");

  // The user can still install it later.
  *t.updates.install_requested.lock() = true;
  *t.updates.install_pending.lock() = true;
  set_quiet(true);
  worker.run_pass();
  EXPECT_EQ(feed.installed, Texts{installer_of("0.3.0")});
}

}  // namespace
}  // namespace quorvel
