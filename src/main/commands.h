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

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/result.h"
#include "scheduler/schedule.h"
#include "scheduler/scheduler.h"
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

// The answer of a command whose hook is not installed.
inline constexpr std::string_view kNotAvailable = "Not available";

// The parts of commands that other modules carry out. Every member may be
// left empty; a command whose hook is empty answers "Not available" after
// its arguments and its window were checked. The hooks must outlive every
// call of `dispatch_command`.
struct CommandHooks {
  // set_schedule: the decoders of the two arguments (their error becomes the
  // argument error), then, with the Scheduler lock held, the checks and the
  // update ("Invalid schedule" on refusal).
  std::function<Result<std::vector<Window>>(const nlohmann::json&)> decode_windows;
  std::function<Result<Options>(const nlohmann::json&)> decode_options;
  std::function<Status(Scheduler&, std::vector<Window>, Options)> set_schedule;
  // set_schedule (after the Scheduler lock is released) and configure_native:
  // applies the language for the calling window.
  std::function<Status(App&, const std::string& window_label, const std::string& locale)>
      apply_native_locale;
  // resize_overlay: styles the overlay and moves it to its place.
  std::function<Status(App&, const std::string& window_label)> place_overlay;
  // reduce_confirmation_motion: ends the showing `generation` after `delay_ms`
  // if it is still current.
  std::function<void(App&, uint64_t generation, int64_t delay_ms)> start_overlay_timer;
  // updater_check / updater_download: run to their end on the caller's thread.
  std::function<void(App&, bool manual)> updater_check_task;
  std::function<void(App&)> updater_download_task;
  // Runs work on the asynchronous runtime; when empty the work runs at once
  // on the calling thread.
  std::function<void(std::function<void()>)> spawn_task;
  // The current UTC time in milliseconds; the system clock when empty.
  std::function<int64_t()> clock;
};

// Succeeds for the label "main" exactly, else "Not allowed".
Status require_main_window(const std::string& label);

// Returns true for the fifteen command names (the call has been answered, or
// handed to a task that will answer it), false for any other name, which the
// shell then refuses itself.
bool dispatch_command(App& app, const CommandHooks& hooks, shell::Invocation call);

}  // namespace quorvel
