#pragma once

// The set-up step: runs once on the main thread when the event loop is
// ready, after the shell has created the main window hidden. It fills the
// native language and the scheduler from the stored data, creates the tray
// icon and the hidden overlay window, starts the updater, registers the
// global shortcuts and starts the scheduler thread. It never shows the main
// window: the updater's restore task does, unless the program was started in
// the background (see updater/updater.h).

#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/result.h"
#include "main/app.h"
#include "shell/shell.h"

namespace quorvel {

// Starts the scheduler thread: `scheduler_loop` reporting to a
// `DesktopPassListener`, on a thread of its own that is never joined, so
// `app` must live until the process ends. Fails when the system gives no
// thread.
Status start_scheduler_thread(App& app);

// What the set-up step takes from the configuration and the program.
struct SetupConfig {
  // The application's default window icon, PNG bytes; empty when the
  // configuration has none (then the set-up step fails with "Missing icon").
  std::string window_icon_png;
  // Starts the scheduler thread, last of all the steps; tests pass their own.
  std::function<Status(App&)> start_scheduler = start_scheduler_thread;
  // Where the set-up step's diagnostics go (one line each).
  std::ostream* log = &std::cerr;
  // Tells the user that the stored data cannot be read (steps 1 to 4), with
  // the error text, before the set-up step fails with that error; unset,
  // the failure is only the error.
  std::function<void(const std::string& error)> on_unreadable_data;
};

// True when any argument, the program path included, is exactly "--background".
bool started_in_background(const std::vector<std::string>& args);

// The label of the main window when it exists.
std::optional<std::string> get_main_window(shell::Shell& shell);

// The overlay window as created at set-up: "overlay.html", 520 x 88, hidden,
// undecorated, transparent, always on top, out of the taskbar, never
// focused, click-through and shadowless, titled `title`.
shell::WindowOptions overlay_window_options(const std::string& title);

// The set-up step, in this order; the first failing step ends it with its
// error and the steps after it do not run:
//  1. read the stored state (its error text);
//  2. the native language from `settings.locale` ("en" when it is not a text);
//  3. the stored fired-reminder keys (SQLite's error text);
//  4. under the Scheduler lock: those keys become the scheduler's, a catch-up
//     check is due, and `catch_up_not_before` is the later of the stored
//     deferral and `settings.catchUpDeferredUntil` (SQLite's error text);
//  5. the tray icon "main" with the menu open, mark, quit and the tooltip
//     "native.title" ("Missing icon", or the shell's error);
//  6. the overlay window, its shadow off and placed (the shell's error for
//     creating it; the rest is not checked);
//  7. with "--background", the main window is hidden;
//  8. the updater starts ("idle", the main window held back, its restore
//     task spawned);
//  9. the global shortcuts (failures are lines on the log);
// 10. the scheduler thread (the system's error when it cannot start).
// A stored deferral that is not a decimal number counts as 0, with one line
// on the log: the program must still start. A failure of steps 1 to 4 goes
// to `on_unreadable_data` first, with the main window held back: a damaged
// store must not end the program without a word to the user. Main thread.
Status setup_app(App& app, const SetupConfig& config);

}  // namespace quorvel
