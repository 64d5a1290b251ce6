#include "updater/update_worker.h"

#include <mutex>

#include "common/bounded_json.h"
#include "db/database.h"
#include "scheduler/clock.h"
#include "scheduler/pass.h"
#include "scheduler/scheduler.h"
#include "updater/cache_files.h"
#include "updater/update_tasks.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

constexpr int64_t kWorkerPeriodMs = 2000;
// The first periodic check, and the period of the next ones, in worker seconds.
constexpr int64_t kFirstCheckAt = 30;
constexpr int64_t kCheckEvery = 21600;
// A main window held for a pending installation is released after this.
constexpr int64_t kHoldAtMost = 9;

// What an installation needs, read and verified again from the cache folder.
struct PreparedInstallation {
  std::filesystem::path folder;
  std::unique_ptr<UpdateClient> client;
  ReleaseRecord release;
  std::string bytes;
};

Result<PreparedInstallation> prepare_installation(UpdaterEnvironment& environment,
                                                  shell::Shell& shell) {
  PreparedInstallation prepared;
  auto folder = update_cache_dir(shell);
  if (!folder) return Failure{folder.error()};
  prepared.folder = *folder;
  auto text = read_cache_file(prepared.folder / kReleaseFile);
  if (!text) return Failure{text.error()};
  auto client = build_updater(environment);
  if (!client) return Failure{client.error()};
  prepared.client = std::move(*client);
  const nlohmann::json document = parse_bounded_json(*text);
  if (document.is_discarded()) return Failure{"release.json is not valid JSON"};
  auto release = prepared.client->update_from_release_json(document);
  if (!release) return Failure{release.error()};
  if (!*release) return Failure{"Update no longer newer"};
  prepared.release = std::move(**release);
  auto bytes = read_cache_file(prepared.folder / kInstallerFile);
  if (!bytes) return Failure{bytes.error()};
  prepared.bytes = std::move(*bytes);
  if (Status verified = prepared.client->verify_update_signature(prepared.release, prepared.bytes);
      !verified) {
    return Failure{verified.error()};
  }
  return prepared;
}

}  // namespace

void attempt_installation(const UpdaterHandles& updater) {
  Updates& updates = updater.updates;
  std::lock_guard install(updates.install_lock);
  if (!*updates.install_pending.lock()) return;
  // Not ready (yet): the next pass tries again.
  if (updater_status_snapshot(updates).phase != UpdatePhase::kReady) return;
  const bool requested = *updates.install_requested.lock();
  if (!requested && !automatic_updates_enabled(updater.database)) {
    *updates.install_pending.lock() = false;
    return;
  }
  if (updates.updater_work.lock()->task != UpdaterTask::kNone) return;

  auto fail = [&](const std::string& error) {
    // The download is no longer taken for ready: "ready" would stop every
    // later check, and this one may never install. It is offered again.
    set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable,
                                                  updater_status_snapshot(updates).version));
    report_update_failure(updater, kInstallFailed, error, requested);
    *updates.install_pending.lock() = false;
    show_main_unless_background(updater);
  };
  auto prepared = prepare_installation(updater.environment, updater.shell);
  if (!prepared) return fail(prepared.error());

  Status installed;
  {
    // Held until the process ends: no scheduler pass can fire a reminder
    // between the quiet test and the installer's start. Nothing below waits
    // for the main thread.
    auto scheduler = updater.scheduler.lock();
    if (!scheduler_quiet_for_install(*scheduler, updater.clock.now_ms())) return;  // next pass
    installed = write_cache_file(prepared->folder / kInstallAttemptFile, prepared->release.version);
    if (installed) installed = prepared->client->install_update(prepared->release, prepared->bytes);
  }
  if (!installed) fail(installed.error());
}

void UpdaterWorker::run_pass() {
  updater_.clock.sleep_ms(kWorkerPeriodMs);
  Updates& updates = updater_.updates;
  if (*updates.install_pending.lock()) attempt_installation(updater_);

  if (*updates.hold_main_window.lock()) {
    const bool pending = *updates.install_pending.lock();
    if (counter_ > kHoldAtMost || !pending) {
      *updates.install_pending.lock() = false;
      show_main_unless_background(updater_);
    }
  }

  const bool check_due = counter_ == kFirstCheckAt || counter_ % kCheckEvery == 0;
  if (check_due && updater_.environment.has_feed) {
    // Not awaited: a slow feed never delays the installation or the window.
    if (Status spawned = spawn_update_task(updater_.environment,
                                           [updater = updater_] { periodic_check_task(updater); });
        !spawned) {
      report_update_failure(updater_, kCheckFailed, spawned.error(), false);
    }
  }
  counter_ += 2;
}

void updater_worker(const UpdaterHandles& updater) {
  UpdaterWorker worker(updater);
  for (;;) worker.run_pass();
}

}  // namespace quorvel
