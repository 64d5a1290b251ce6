#pragma once

// The command dispatcher: the one handler of every named command the pages
// send. It selects the command by its exact name, reads the arguments by key
// and type (before anything else, so a bad argument wins over a wrong
// caller), checks the calling window, runs the body and answers the page
// once: a JSON value, or one short English error text.
//
// Threads: commands run on the thread that delivers the call and take the
// shared-state locks they need, the Scheduler lock before the Database lock.
// `updater_check` and `updater_download` run through `CommandHooks::spawn_task`.
// The time of a command is `now_ms()` of the installed clock.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/result.h"
#include "shell/shell.h"

namespace quorvel {

inline constexpr std::array<std::string_view, 15> kCommandNames = {"load_state",
                                                                   "save_state",
                                                                   "import_data",
                                                                   "delete_all_data",
                                                                   "open_support",
                                                                   "set_schedule",
                                                                   "configure_native",
                                                                   "set_autostart",
                                                                   "defer_catch_up",
                                                                   "resize_overlay",
                                                                   "reduce_confirmation_motion",
                                                                   "updater_status",
                                                                   "updater_check",
                                                                   "updater_download",
                                                                   "updater_install"};

// The answer of an updater command while no updater is installed.
inline constexpr std::string_view kNotAvailable = "Not available";

// The updater's part of the commands, which lives outside this module. Each
// member may be left empty: `updater_check` and `updater_download` then
// answer "Not available" after their arguments and window were checked. The
// hooks must outlive every call of `dispatch_command`.
struct CommandHooks {
  // updater_check / updater_download: run to their end on the caller's thread.
  std::function<void(App&, bool manual)> updater_check_task;
  std::function<void(App&)> updater_download_task;
  // Runs work on the asynchronous runtime; when empty the work runs at once
  // on the calling thread.
  std::function<void(std::function<void()>)> spawn_task;
};

// Succeeds for the label "main" exactly, else "Not allowed".
Status require_main_window(const std::string& label);

// Returns true for the fifteen command names (the call has been answered, or
// handed to a task that will answer it), false for any other name, which the
// shell then refuses itself.
bool dispatch_command(App& app, const CommandHooks& hooks, shell::Invocation call);

}  // namespace quorvel
