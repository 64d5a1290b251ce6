#include "updater/update_tasks.h"

#include <algorithm>
#include <system_error>

#include "db/database.h"
#include "updater/cache_files.h"

namespace quorvel {
namespace {

// min(received × 100 / length, 100), rounded down, without overflow.
uint64_t download_percent(uint64_t received, uint64_t length) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint64_t>(
      std::min<Wide>(static_cast<Wide>(received) * 100 / static_cast<Wide>(length), 100));
}

UpdateStatus downloading(const std::string& version, std::optional<uint64_t> percent) {
  UpdateStatus status = new_updater_status(UpdatePhase::kDownloading, version);
  status.percent = percent;
  return status;
}

// A user asks for a check or a download while another one runs: the page
// hears what runs ("checking", or the download and its percent) and the
// user will see how it ends. Called under the work lock, under which a task
// also publishes its start and its end, so this never comes after that end.
void tell_what_runs(const UpdaterHandles& updater, UpdaterWork& work) {
  work.user_waits = true;
  UpdateStatus status = updater_status_snapshot(updater.updates);
  if (work.task == UpdaterTask::kCheck) {
    status = new_updater_status(UpdatePhase::kChecking, status.version);
  }
  set_updater_state(updater, status);
}

// The download of `release`, once the work is claimed for it and
// "downloading" published: its progress, its end under the work lock.
void run_download(const UpdaterHandles& updater, const ReleaseRecord& release) {
  const std::string& version = release.version;
  uint64_t received = 0;
  const OnPiece on_piece = [&](uint64_t length, std::optional<uint64_t> content_length) {
    received += length;
    std::optional<uint64_t> percent;
    if (content_length && *content_length > 0) {
      percent = download_percent(received, *content_length);
    }
    set_updater_state(updater, downloading(version, percent));
  };
  Result<std::string> bytes = [&]() -> Result<std::string> {
    auto client = build_updater(updater.environment);
    if (!client) return Failure{client.error()};
    return (*client)->download_update(release, on_piece);
  }();
  Status stored = bytes ? store_release(updater.environment, updater.shell, release, *bytes)
                        : Status{Failure{bytes.error()}};

  auto work = updater.updates.updater_work.lock();
  if (stored) {
    set_updater_state(updater, new_updater_status(UpdatePhase::kReady, version));
  } else {
    set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable, version));
    report_update_failure(updater, bytes ? kSaveFailed : kDownloadFailed, stored.error(),
                          work->user_waits);
  }
  *work = {};
}

}  // namespace

void updater_check_task(const UpdaterHandles& updater, bool manual) {
  if (updater.environment.by_package) return;
  Updates& updates = updater.updates;
  UpdateStatus previous;
  {
    auto work = updates.updater_work.lock();
    if (work->task != UpdaterTask::kNone) {
      if (manual) tell_what_runs(updater, *work);
      return;
    }
    previous = updater_status_snapshot(updates);
    // A verified download waits for its installation; nothing replaces it.
    if (previous.phase == UpdatePhase::kReady) return;
    *work = {UpdaterTask::kCheck, manual};
    if (manual) {
      set_updater_state(updater, new_updater_status(UpdatePhase::kChecking, previous.version));
    }
  }

  Result<std::optional<ReleaseRecord>> found = [&]() -> Result<std::optional<ReleaseRecord>> {
    auto client = build_updater(updater.environment);
    if (!client) return Failure{client.error()};
    return (*client)->check_for_update();
  }();
  if (found && *found) *updates.found_update.lock() = **found;
  // Read before the work lock is taken: it takes the Database lock.
  const bool download = found && *found && automatic_updates_enabled(updater.database);

  {
    auto work = updates.updater_work.lock();
    if (!found) {
      if (work->user_waits) {
        report_update_failure(updater, kCheckFailed, found.error(), true);
      } else {
        // A check nobody waits for leaves no trace but the line.
        set_updater_state(updater, previous);
        report_update_failure(updater, kCheckFailed, found.error(), false);
      }
    } else if (!*found) {
      set_updater_state(updater, new_updater_status(UpdatePhase::kCurrent));
    } else {
      set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable, (*found)->version));
    }
    if (!download) {
      *work = {};
      return;
    }
    // Handed over to the download with the work still claimed, so that no
    // other check or download starts in between.
    work->task = UpdaterTask::kDownload;
    set_updater_state(updater, downloading((*found)->version, std::nullopt));
  }
  // A task of its own: the check has answered, and a later check answers
  // while the download runs.
  auto task = [updater, release = **found] { run_download(updater, release); };
  if (Status spawned = spawn_update_task(updater.environment, task); !spawned) task();
}

void periodic_check_task(const UpdaterHandles& updater) { updater_check_task(updater, false); }

void updater_download_task(const UpdaterHandles& updater, bool manual) {
  if (updater.environment.by_package) return;
  Updates& updates = updater.updates;
  ReleaseRecord release;
  {
    auto work = updates.updater_work.lock();
    if (work->task != UpdaterTask::kNone) {
      if (manual) tell_what_runs(updater, *work);
      return;
    }
    if (updater_status_snapshot(updates).phase == UpdatePhase::kReady) return;
    {
      auto found = updates.found_update.lock();
      if (!*found) return;
      release = **found;
    }
    *work = {UpdaterTask::kDownload, manual};
    set_updater_state(updater, downloading(release.version, std::nullopt));
  }
  run_download(updater, release);
}

Status store_release(UpdaterEnvironment& environment, shell::Shell& shell,
                     const ReleaseRecord& release, const std::string& bytes) {
  auto client = build_updater(environment);
  if (!client) return Failure{client.error()};
  auto kept = (*client)->update_from_release_json(release.document);
  if (!kept) return Failure{kept.error()};
  if (!*kept) return Failure{"Update no longer newer"};
  if (Status verified = (*client)->verify_update_signature(**kept, bytes); !verified) {
    return verified;
  }

  auto folder = update_cache_dir(shell);
  if (!folder) return Failure{folder.error()};
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return Failure{"The update cache folder cannot be created: " + error.message()};

  // release.json marks a complete download: it goes first and comes back last.
  const std::filesystem::path release_file = *folder / kReleaseFile;
  const std::filesystem::path installer_file = *folder / kInstallerFile;
  if (cache_entry_exists(release_file)) {
    if (Status removed = remove_cache_entry(release_file); !removed) return removed;
  }
  const std::filesystem::path installer_temp = *folder / kInstallerTempFile;
  if (Status written = write_cache_file(installer_temp, bytes); !written) return written;
  if (cache_entry_exists(installer_file)) {
    if (Status removed = remove_cache_entry(installer_file); !removed) return removed;
  }
  std::filesystem::rename(installer_temp, installer_file, error);
  if (error) return Failure{std::string(kInstallerFile) + ": " + error.message()};

  const std::filesystem::path release_temp = *folder / kReleaseTempFile;
  const std::string document =
      (*kept)->document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (Status written = write_cache_file(release_temp, document); !written) return written;
  std::filesystem::rename(release_temp, release_file, error);
  if (error) return Failure{std::string(kReleaseFile) + ": " + error.message()};
  return {};
}

}  // namespace quorvel
