#pragma once

// The updater: publishing the update status, its environment, its helpers,
// its start and keeping a verified download in the cache folder across
// restarts. The check of the update feed and the download are in
// updater/update_tasks.h, the update worker and the installation in
// updater/update_worker.h.
//
// Where the work runs: `start_updater` on the main thread during the set-up
// step; the restore, the checks and the downloads as tasks of the updater's
// asynchronous runtime (`spawn_update_task`); the installation and the
// periodic checks' timing on the update worker thread. None of it touches a
// window: showing the main window is posted to the main thread.
//
// Locks: each flag of `Updates` is held for one read or write (the busy
// flag while the status is read, to test and set it); the worker holds the
// install lock for a whole attempt and takes the others inside it one at a
// time, the Scheduler lock last, never with the Database lock held. No lock
// is held while the main thread is waited for; nothing here waits for it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/app.h"
#include "common/result.h"
#include "runtime/update_status.h"
#include "updater/task_runner.h"
#include "updater/update_client.h"

namespace quorvel {

// The step names of reported failures.
inline constexpr std::string_view kCheckFailed = "Check failed";
inline constexpr std::string_view kDownloadFailed = "Download or signature verification failed";
inline constexpr std::string_view kSaveFailed = "Save update failed";
inline constexpr std::string_view kRestoreFailed = "Restore update failed";
inline constexpr std::string_view kInstallFailed = "Install failed";

// The files of the update cache folder.
inline constexpr std::string_view kInstallerFile = "installer.exe";
inline constexpr std::string_view kReleaseFile = "release.json";
inline constexpr std::string_view kInstallerTempFile = "installer.tmp";
inline constexpr std::string_view kReleaseTempFile = "release.tmp";
inline constexpr std::string_view kInstallAttemptFile = "install-attempt";

// What the updater needs from the program around it, reached through the
// application handle's `Env`. Where the handle names none, the default one
// builds no client ("Updates are not set up"), runs tasks at once on the
// calling thread and starts no worker. The program puts its own there before
// the set-up step and keeps it for the process's life.
struct UpdaterEnvironment {
  // A fresh update client, or the reason there is none.
  std::function<Result<std::unique_ptr<UpdateClient>>()> build_client;
  // Hands a task to the asynchronous runtime; fails when it takes none.
  std::function<Status(std::function<void()>)> spawn;
  // Starts the update worker thread (`updater_worker`); fails when the
  // system gives no thread.
  std::function<Status(App&)> start_worker;
  // Where the updater's lines go ("Updater {}: {}", …); written one whole
  // line at a time.
  std::ostream* log = nullptr;
  // Whether the build names an update feed. Without one (a distribution's
  // package, which updates through the package manager) the worker checks
  // nothing by itself, so no failed check is reported every six hours.
  bool has_feed = true;
};

// The environment of `env`: its own, or the default one when it names none.
UpdaterEnvironment& updater_environment_of(const Env& env);

// The program's environment: `HttpUpdateClient`s with `config`, tasks on
// `tasks`, the worker on a detached thread (so `app` must live until the
// process ends), lines on the standard error stream.
UpdaterEnvironment program_updater_environment(TaskRunner& tasks, UpdateClientConfig config);

// --- status ---

// Stores `status` as the current one (under the status lock, held only for
// the copy), sends it to the main page as "updater-state" and posts a rebuild
// of the tray menu to the main thread, so that its update item follows the
// phase. A failed send or post is ignored. Any thread; hold no other lock.
void set_updater_state(App& app, const UpdateStatus& status);

// Writes "Updater {step}: {cause}" as one line on the log; when
// `make_visible`, also publishes the current status with the phase "error"
// and the error "{step}: {cause}", its version and percent kept.
void report_update_failure(App& app, std::string_view step, const std::string& cause,
                           bool make_visible);

// --- helpers ---

// Writes one line on the log of the App's updater environment. Any thread.
void write_updater_line(App& app, const std::string& line);

// The program's cache folder joined with "updater" (not created here), or
// an error when the shell names no cache folder.
Result<std::filesystem::path> update_cache_dir(App& app);

// A fresh update client from the App's updater environment.
Result<std::unique_ptr<UpdateClient>> build_updater(App& app);

// False only when the stored `settings.automaticUpdates` is false or the
// stored state cannot be read. Takes the Database lock.
bool automatic_updates_enabled(App& app);

// Hands a task to the updater's asynchronous runtime.
Status spawn_update_task(App& app, std::function<void()> task);

// --- start, restore ---

// The set-up step's start of the updater, on the main thread: the phase
// "idle", the main window held back, and the restore task spawned.
void start_updater(App& app);

// The restore task: empties the cache folder after an installation attempt
// or when what it holds is invalid or no longer newer; offers a valid
// download as "ready" again (an installation pending when automatic updates
// are on); releases the main window unless an installation is pending;
// starts the update worker.
void restore_downloaded_update(App& app);

// Deletes release.json, installer.exe and install-attempt from `folder`,
// writing a line for each that cannot be deleted.
void clear_update_cache(App& app, const std::filesystem::path& folder);

// Stops holding the main window back and, unless the program was started
// with "--background", posts showing it to the main thread.
void show_main_unless_background(App& app);

}  // namespace quorvel
