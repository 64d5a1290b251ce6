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
// Locks: each flag of `Updates` is held for one read or write; the work
// lock while a task tests and claims it and while it publishes its start
// and its end (so that nothing said about a running task comes after its
// end), never while it waits for the network; the worker holds the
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

#include "common/guarded.h"
#include "common/result.h"
#include "locale/native_locale.h"
#include "runtime/update_status.h"
#include "updater/task_runner.h"
#include "updater/update_client.h"

namespace quorvel {

namespace shell {
class Shell;
}
class Clock;
class Database;
class Scheduler;
struct UpdaterHandles;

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

// What the updater needs from the program around it. Where the program names
// none, the default one builds no client ("Updates are not set up"), runs
// tasks at once on the calling thread and starts no worker. The program
// builds its own before the set-up step and keeps it for the process's life.
struct UpdaterEnvironment {
  // A fresh update client, or the reason there is none.
  std::function<Result<std::unique_ptr<UpdateClient>>()> build_client;
  // Hands a task to the asynchronous runtime; fails when it takes none.
  std::function<Status(std::function<void()>)> spawn;
  // Starts the update worker thread (`updater_worker`); fails when the
  // system gives no thread.
  std::function<Status(const UpdaterHandles&)> start_worker;
  // Where the updater's lines go ("Updater {}: {}", …); written one whole
  // line at a time.
  std::ostream* log = nullptr;
  // Whether the build names an update feed. Without one (a distribution's
  // package, which updates through the package manager) the worker checks
  // nothing by itself, so no failed check is reported every six hours.
  bool has_feed = true;
  // A distribution's package: its updates come through the system's package
  // manager. Nothing is checked, downloaded, restored or installed, not even
  // a download that a per-user installation left in the shared cache folder.
  bool by_package = false;
};

// `given`, or the default environment when there is none.
UpdaterEnvironment& updater_environment_of(UpdaterEnvironment* given);

// What the updater works with, each alive until the process ends. The
// handles are references, so a copy reaches the same states; closures and
// the worker keep copies.
struct UpdaterHandles {
  shell::Shell& shell;
  // The status, the found release and the flags of the installation.
  Updates& updates;
  // The tray menu follows the status, in the native language.
  Guarded<NativeLocale>& native_locale;
  // Only read: the setting of automatic updates.
  Guarded<Database>& database;
  // Only read: an installation waits until no reminder is near.
  Guarded<Scheduler>& scheduler;
  UpdaterEnvironment& environment;
  // The worker's period and the installation's quiet test.
  Clock& clock;
  // True when the program was started with "--background".
  bool started_in_background = false;
};

// The program's environment: `HttpUpdateClient`s with `config`, tasks on
// `tasks`, the worker on a detached thread (so what the handles name must
// live until the process ends), lines on the standard error stream.
UpdaterEnvironment program_updater_environment(TaskRunner& tasks, UpdateClientConfig config);

// --- status ---

// Stores `status` as the current one (under the status lock, held only for
// the copy), sends it to the main page as "updater-state" and posts a rebuild
// of the tray menu to the main thread, so that its update item follows the
// phase. A failed send or post is ignored. Any thread; hold no other lock.
void set_updater_state(const UpdaterHandles& updater, const UpdateStatus& status);

// Writes "Updater {step}: {cause}" as one line on the log; when
// `make_visible`, also publishes the current status with the phase "error"
// and the error "{step}: {cause}", its version and percent kept.
void report_update_failure(const UpdaterHandles& updater, std::string_view step,
                           const std::string& cause, bool make_visible);

// --- helpers ---

// Writes one line on the log of `environment`. Any thread.
void write_updater_line(UpdaterEnvironment& environment, const std::string& line);

// The program's cache folder joined with "updater" (not created here), or
// an error when the shell names no cache folder or either of the two is a
// symbolic link: what it points to may be anyone's folder, or one this user
// cannot write, where every download would be kept and every installation
// fail (and the installer would write its log through it). So nothing is
// kept, restored or installed through a link.
Result<std::filesystem::path> update_cache_dir(shell::Shell& shell);

// A fresh update client from `environment`.
Result<std::unique_ptr<UpdateClient>> build_updater(UpdaterEnvironment& environment);

// False only when the stored `settings.automaticUpdates` is false or the
// stored state cannot be read. Takes the Database lock.
bool automatic_updates_enabled(Guarded<Database>& database);

// Hands a task to the updater's asynchronous runtime (`environment`'s).
Status spawn_update_task(UpdaterEnvironment& environment, std::function<void()> task);

// --- start, restore ---

// The set-up step's start of the updater, on the main thread: the phase
// "idle", the main window held back, and the restore task spawned.
void start_updater(const UpdaterHandles& updater);

// The restore task: empties the cache folder after an installation attempt
// or when what it holds is invalid or no longer newer; offers a valid
// download as "ready" again (an installation pending when automatic updates
// are on); releases the main window unless an installation is pending;
// starts the update worker.
void restore_downloaded_update(const UpdaterHandles& updater);

// Deletes release.json, installer.exe and install-attempt from `folder`,
// writing a line for each that cannot be deleted.
void clear_update_cache(UpdaterEnvironment& environment, const std::filesystem::path& folder);

// Stops holding the main window back and, unless the program was started
// with "--background", posts showing it to the main thread.
void show_main_unless_background(const UpdaterHandles& updater);

}  // namespace quorvel
