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

}  // namespace

void updater_check_task(const UpdaterHandles& updater, bool manual) {
  if (updater.environment.by_package) return;
  Updates& updates = updater.updates;
  UpdateStatus previous;
  {
    auto busy = updates.updater_busy.lock();
    if (*busy) return;
    previous = updater_status_snapshot(updates);
    // A verified download waits for its installation; nothing replaces it.
    if (previous.phase == UpdatePhase::kReady) return;
    *busy = true;
  }
  if (manual) {
    set_updater_state(updater, new_updater_status(UpdatePhase::kChecking, previous.version));
  }

  const Status checked = [&]() -> Status {
    auto client = build_updater(updater.environment);
    if (!client) return Failure{client.error()};
    auto found = (*client)->check_for_update();
    if (!found) return Failure{found.error()};
    if (!*found) {
      set_updater_state(updater, new_updater_status(UpdatePhase::kCurrent));
      return {};
    }
    const std::string version = (*found)->version;
    *updates.found_update.lock() = std::move(**found);
    set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable, version));
    return {};
  }();
  if (!checked) {
    if (manual) {
      report_update_failure(updater, kCheckFailed, checked.error(), true);
    } else {
      // A check the user did not ask for leaves no trace but the line.
      set_updater_state(updater, previous);
      report_update_failure(updater, kCheckFailed, checked.error(), false);
    }
  }
  *updates.updater_busy.lock() = false;

  if (updater_status_snapshot(updates).phase == UpdatePhase::kAvailable &&
      automatic_updates_enabled(updater.database)) {
    updater_download_task(updater, manual);
  }
}

void periodic_check_task(const UpdaterHandles& updater) { updater_check_task(updater, false); }

void updater_download_task(const UpdaterHandles& updater, bool manual) {
  if (updater.environment.by_package) return;
  Updates& updates = updater.updates;
  ReleaseRecord release;
  {
    auto busy = updates.updater_busy.lock();
    if (*busy) return;
    if (updater_status_snapshot(updates).phase == UpdatePhase::kReady) return;
    {
      auto found = updates.found_update.lock();
      if (!*found) return;
      release = **found;
    }
    *busy = true;
  }
  const std::string& version = release.version;
  set_updater_state(updater, downloading(version, std::nullopt));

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

  if (!bytes) {
    set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable, version));
    report_update_failure(updater, kDownloadFailed, bytes.error(), manual);
  } else if (Status stored = store_release(updater.environment, updater.shell, release, *bytes);
             !stored) {
    set_updater_state(updater, new_updater_status(UpdatePhase::kAvailable, version));
    report_update_failure(updater, kSaveFailed, stored.error(), manual);
  } else {
    set_updater_state(updater, new_updater_status(UpdatePhase::kReady, version));
  }
  *updates.updater_busy.lock() = false;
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
