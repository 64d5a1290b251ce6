// The whole road of an update with the real client: a local HTTPS feed, a
// signed installer, the cache folder, a restart and the installer's start.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "https_server.h"
#include "main/app_handles.h"
#include "shell/modules.h"
#include "signing.h"
#include "support/stand_in_helpers.h"
#include "support/stored_state.h"
#include "support/test_app.h"
#include "updater/update_tasks.h"
#include "updater/update_worker.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::Json;

// A local HTTPS feed offering a signed installer as 0.3.0, the real client
// and the updater of a test app around it.
class UpdateRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certificate_made) << "openssl could not make a certificate";
    ASSERT_TRUE(server.ready());
    server.answer("/updates/latest.json", {200, "OK", feed.dump()});
    server.answer("/quorvel-0.3.0", {200, "OK", installer, true, {100, 100}});

    t.shell.set_cache_dir(scratch.path() / "cache");
    config.endpoints = {server.url("/updates/latest.json")};
    config.public_key = signer.public_key_text();
    config.running_version = "0.2.1";
    config.ca_file = scratch.path() / "cert.pem";
    config.end_process = [this] { ended += 1; };
    environment = program_updater_environment(tasks, config);
    // The download a check starts runs at once, on this thread.
    environment.spawn = run_at_once;
    environment.start_worker = [this](const UpdaterHandles&) {
      worker_starts += 1;
      return ok_status();
    };
    environment.log = &log;
    t.app.env.updater = &environment;
  }

  static Status run_at_once(std::function<void()> task) {
    task();
    return {};
  }

  testing::ScratchDir scratch;
  const bool certificate_made = testing::make_test_certificate(scratch.path());
  testing::HttpsTestServer server{scratch.path()};
  const testing::SigningKey signer = testing::SigningKey::generate();
  const fs::path ran = scratch.path() / "installer-ran";
  const std::string installer = "#!/bin/sh\nprintf '%s' \"$*\" > '" + ran.string() + ".tmp'\nmv '" +
                                ran.string() + ".tmp' '" + ran.string() + "'\n";
  const Json feed = {{"version", "0.3.0"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", server.url("/quorvel-0.3.0")},
                         {"signature", signer.sign_release(installer, "0.3.0")}}}}}};
  testing::TestApp t{1772366400000};
  TaskRunner tasks{1};
  UpdateClientConfig config;
  int ended = 0;
  UpdaterEnvironment environment;
  int worker_starts = 0;
  std::ostringstream log;
  const testing::NewChildren children;
};

TEST_F(UpdateRoad, CheckDownloadRestartAndInstallWithTheRealClient) {
  updater_check_task(updater_handles(t.app), true);  // automatic updates are on: it downloads too
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kReady, "0.3.0"));
  const fs::path folder = scratch.path() / "cache" / "updater";
  EXPECT_EQ(testing::file_bytes(folder / "installer.exe"), installer);
  EXPECT_EQ(Json::parse(testing::file_bytes(folder / "release.json")), feed);

  // A restart finds the download and installs it when the scheduler is quiet.
  *t.updates.status.lock() = UpdateStatus{};
  *t.updates.found_update.lock() = std::nullopt;
  restore_downloaded_update(updater_handles(t.app));
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kReady, "0.3.0"));
  EXPECT_TRUE(*t.updates.install_pending.lock());
  {
    auto scheduler = t.scheduler.lock();
    scheduler->install_schedule(scheduler->windows(), scheduler->options());
  }
  attempt_installation(updater_handles(t.app));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(testing::file_bytes(folder / "install-attempt"), "0.3.0");
  for (int i = 0; i < 500 && !fs::exists(ran); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::file_bytes(ran), "--passive");

  // The start after it throws the download away.
  *t.updates.status.lock() = new_updater_status(UpdatePhase::kIdle);
  restore_downloaded_update(updater_handles(t.app));
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kIdle));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(worker_starts, 2);
  EXPECT_EQ(log.str(), "");
}

// A download whose helper stops half-way (SIGSTOP) shows "error" once the
// helper has been quiet for longer than the request allows; the helper is
// ended and reaped, and the updater goes on: the next check downloads.
TEST_F(UpdateRoad, AStoppedDownloadShowsAnErrorAndTheUpdaterGoesOn) {
  testing::own_process_group();
  config.timeout_ms = 300;
  environment = program_updater_environment(tasks, config);
  environment.spawn = run_at_once;
  environment.log = &log;
  ReleaseRecord release;
  release.version = "0.3.0";
  release.download_url = server.url("/quorvel-0.3.0");
  *t.updates.found_update.lock() = release;
  const testing::ScratchDir stand_ins;
  // Takes the request, reports a first piece of 100 bytes out of 1000, and
  // stops itself.
  testing::write_stand_in_helper(stand_ins.path(), "quorvel-http",
                                 "cat >/dev/null\n"
                                 "printf 'P\\144\\0\\0\\0\\0\\0\\0\\0\\351\\3\\0\\0\\0\\0\\0\\0'\n"
                                 "kill -STOP $$");
  shell::set_module_folder_for_tests(stand_ins.path());
  updater_download_task(updater_handles(t.app), true);
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);

  UpdateStatus failed = new_updater_status(UpdatePhase::kError, "0.3.0");
  failed.error =
      "Download or signature verification failed: The HTTP client was ended: no answer for 2450 ms";
  EXPECT_EQ(updater_status_snapshot(t.updates), failed);
  EXPECT_EQ(log.str(), "Updater " + *failed.error + "\n");
  EXPECT_TRUE(children.now().empty());
  EXPECT_EQ(t.updates.updater_work.lock()->task, UpdaterTask::kNone);

  updater_check_task(updater_handles(t.app), true);
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status(UpdatePhase::kReady, "0.3.0"));
}

}  // namespace
}  // namespace quorvel
