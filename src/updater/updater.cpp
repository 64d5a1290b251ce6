#include "updater/updater.h"

#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/bounded_json.h"
#include "common/window_labels.h"
#include "db/database.h"
#include "db/store.h"
#include "db/validation.h"
#include "runtime/main_window.h"
#include "runtime/tray.h"
#include "shell/shell.h"
#include "updater/cache_files.h"
#include "updater/update_worker.h"

namespace quorvel {
namespace {

UpdaterEnvironment make_default_environment() {
  UpdaterEnvironment environment;
  environment.build_client = []() -> Result<std::unique_ptr<UpdateClient>> {
    return Failure{"Updates are not set up"};
  };
  environment.spawn = [](std::function<void()> task) {
    task();
    return ok_status();
  };
  environment.start_worker = [](const UpdaterHandles&) { return ok_status(); };
  environment.log = &std::cerr;
  return environment;
}

UpdaterEnvironment& default_environment() {
  static UpdaterEnvironment environment = make_default_environment();
  return environment;
}

Status start_worker_thread(const UpdaterHandles& updater) {
  try {
    // Like the scheduler thread it runs until the process ends.
    std::thread([updater] { updater_worker(updater); }).detach();
  } catch (const std::system_error& error) {
    return Failure{std::string("the update worker could not start: ") + error.what()};
  }
  return {};
}

}  // namespace

void write_updater_line(UpdaterEnvironment& environment, const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::ostream& log = *environment.log;
  log << line << '\n';
  log.flush();
}

UpdaterEnvironment& updater_environment_of(UpdaterEnvironment* given) {
  return given != nullptr ? *given : default_environment();
}

UpdaterEnvironment program_updater_environment(TaskRunner& tasks, UpdateClientConfig config) {
  UpdaterEnvironment environment;
  environment.has_feed = !config.endpoints.empty();
  environment.build_client = [config =
                                  std::move(config)]() -> Result<std::unique_ptr<UpdateClient>> {
    auto client = HttpUpdateClient::create(config);
    if (!client) return Failure{client.error()};
    return std::unique_ptr<UpdateClient>(std::move(*client));
  };
  environment.spawn = [&tasks](std::function<void()> task) { return tasks.spawn(std::move(task)); };
  environment.start_worker = start_worker_thread;
  environment.log = &std::cerr;
  return environment;
}

void set_updater_state(const UpdaterHandles& updater, const UpdateStatus& status) {
  *updater.updates.status.lock() = status;
  (void)updater.shell.emit_ordered_to_window(kMainLabel, "updater-state",
                                             update_status_json(status));
  (void)updater.shell.post(
      [updater] { rebuild_tray_menu(updater.shell, updater.native_locale, updater.updates); });
}

void report_update_failure(const UpdaterHandles& updater, std::string_view step,
                           const std::string& cause, bool make_visible) {
  write_updater_line(updater.environment, "Updater " + std::string(step) + ": " + cause);
  if (!make_visible) return;
  UpdateStatus status = updater_status_snapshot(updater.updates);
  status.phase = UpdatePhase::kError;
  status.error = std::string(step) + ": " + cause;
  set_updater_state(updater, status);
}

Result<std::filesystem::path> update_cache_dir(shell::Shell& shell) {
  const std::filesystem::path cache = shell.cache_dir();
  if (cache.empty()) return Failure{"The cache folder is unknown"};
  std::filesystem::path folder = cache / "updater";
  // The program's own cache folder and this one; the folders above them
  // are the user's to place where they like.
  const auto linked = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
  };
  if (linked(cache)) return Failure{"The cache folder is a symbolic link: " + cache.string()};
  if (linked(folder)) {
    return Failure{"The update cache folder is a symbolic link: " + folder.string()};
  }
  return folder;
}

Result<std::unique_ptr<UpdateClient>> build_updater(UpdaterEnvironment& environment) {
  return environment.build_client();
}

bool automatic_updates_enabled(Guarded<Database>& database) {
  Result<Json> state = [&] {
    auto locked = database.lock();
    return read_state(*locked);
  }();
  if (!state) return false;
  const Json* settings = find_field(*state, "settings");
  const Json* automatic = settings != nullptr ? find_field(*settings, "automaticUpdates") : nullptr;
  return !(automatic != nullptr && automatic->is_boolean() && !automatic->get<bool>());
}

Status spawn_update_task(UpdaterEnvironment& environment, std::function<void()> task) {
  return environment.spawn(std::move(task));
}

void start_updater(const UpdaterHandles& updater) {
  set_updater_state(updater, new_updater_status(UpdatePhase::kIdle));
  *updater.updates.hold_main_window.lock() = true;
  if (Status spawned =
          spawn_update_task(updater.environment, [updater] { restore_downloaded_update(updater); });
      !spawned) {
    // Without the restore nothing would ever show the main window.
    write_updater_line(updater.environment,
                       "Updater " + std::string(kRestoreFailed) + ": " + spawned.error());
    restore_downloaded_update(updater);
  }
}

void clear_update_cache(UpdaterEnvironment& environment, const std::filesystem::path& folder) {
  for (std::string_view name : {kReleaseFile, kInstallerFile, kInstallAttemptFile}) {
    const std::filesystem::path path = folder / name;
    if (!cache_entry_exists(path)) continue;
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
      write_updater_line(environment,
                         "Clear update cache " + std::string(name) + ": " + error.message());
  }
}

void show_main_unless_background(const UpdaterHandles& updater) {
  *updater.updates.hold_main_window.lock() = false;
  if (updater.started_in_background) return;
  // Window work belongs to the main thread; this may run on any thread.
  (void)updater.shell.post([updater] { show_main_window(updater.shell, updater.updates); });
}

namespace {

// Steps 1 to 5 of the restore.
void restore_from_cache(const UpdaterHandles& updater) {
  if (updater.environment.by_package) return;
  auto folder = update_cache_dir(updater.shell);
  if (!folder) return report_update_failure(updater, kRestoreFailed, folder.error(), false);
  if (cache_entry_exists(*folder / kInstallAttemptFile)) {
    return clear_update_cache(updater.environment, *folder);
  }
  if (!cache_entry_exists(*folder / kReleaseFile)) return;

  const Result<std::optional<ReleaseRecord>> restored =
      [&]() -> Result<std::optional<ReleaseRecord>> {
    auto text = read_cache_file(*folder / kReleaseFile);
    if (!text) return Failure{text.error()};
    auto client = build_updater(updater.environment);
    if (!client) return Failure{client.error()};
    const Json document = parse_bounded_json(*text);
    if (document.is_discarded()) return Failure{"release.json is not valid JSON"};
    auto release = (*client)->update_from_release_json(document);
    if (!release || !*release) return release;
    auto bytes = read_cache_file(*folder / kInstallerFile);
    if (!bytes) return Failure{bytes.error()};
    if (Status verified = (*client)->verify_update_signature(**release, *bytes); !verified) {
      return Failure{verified.error()};
    }
    return release;
  }();
  if (!restored) {
    clear_update_cache(updater.environment, *folder);
    return report_update_failure(updater, kRestoreFailed, restored.error(), false);
  }
  if (!*restored) {
    return clear_update_cache(updater.environment, *folder);  // no longer newer: nothing to say
  }

  const ReleaseRecord& release = **restored;
  set_updater_state(updater, new_updater_status(UpdatePhase::kReady, release.version));
  *updater.updates.found_update.lock() = release;
  if (automatic_updates_enabled(updater.database)) *updater.updates.install_pending.lock() = true;
}

}  // namespace

void restore_downloaded_update(const UpdaterHandles& updater) {
  restore_from_cache(updater);
  const bool pending = *updater.updates.install_pending.lock();
  if (!pending) show_main_unless_background(updater);
  if (Status started = updater.environment.start_worker(updater); !started) {
    // No worker installs or releases the window: do it here.
    write_updater_line(updater.environment,
                       "Updater " + std::string(kInstallFailed) + ": " + started.error());
    *updater.updates.install_pending.lock() = false;
    show_main_unless_background(updater);
  }
}

}  // namespace quorvel
