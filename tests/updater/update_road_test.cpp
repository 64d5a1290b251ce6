// The whole road of an update with the real client: a local HTTPS feed, a
// signed installer, the cache folder, a restart and the installer's start.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "https_server.h"
#include "main/app_handles.h"
#include "signing.h"
#include "support/stored_state.h"
#include "support/test_app.h"
#include "updater/update_tasks.h"
#include "updater/update_worker.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::Json;

TEST(UpdateRoad, CheckDownloadRestartAndInstallWithTheRealClient) {
  testing::ScratchDir scratch;
  ASSERT_TRUE(testing::make_test_certificate(scratch.path()));
  testing::HttpsTestServer server(scratch.path());
  ASSERT_TRUE(server.ready());
  const testing::SigningKey signer = testing::SigningKey::generate();
  const fs::path ran = scratch.path() / "installer-ran";
  const std::string installer = "#!/bin/sh\nprintf '%s' \"$*\" > '" + ran.string() + ".tmp'\nmv '" +
                                ran.string() + ".tmp' '" + ran.string() + "'\n";
  const Json feed = {{"version", "0.3.0"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", server.url("/quorvel-0.3.0")},
                         {"signature", signer.sign_release(installer, "0.3.0")}}}}}};
  server.answer("/updates/latest.json", {200, "OK", feed.dump()});
  server.answer("/quorvel-0.3.0", {200, "OK", installer, true, {100, 100}});

  testing::TestApp t(1772366400000);
  t.shell.set_cache_dir(scratch.path() / "cache");
  TaskRunner tasks(1);
  UpdateClientConfig config;
  config.endpoints = {server.url("/updates/latest.json")};
  config.public_key = signer.public_key_text();
  config.running_version = "0.2.1";
  config.ca_file = scratch.path() / "cert.pem";
  int ended = 0;
  config.end_process = [&] { ended += 1; };
  UpdaterEnvironment environment = program_updater_environment(tasks, config);
  int worker_starts = 0;
  environment.start_worker = [&](const UpdaterHandles&) {
    worker_starts += 1;
    return ok_status();
  };
  std::ostringstream log;
  environment.log = &log;
  t.app.env.updater = &environment;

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

}  // namespace
}  // namespace quorvel
