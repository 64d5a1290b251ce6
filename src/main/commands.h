#pragma once

// The command dispatcher: the one handler of every named command the pages
// send. It selects the command by its exact name, reads the arguments by key
// and type (before anything else, so a bad argument wins over a wrong
// caller), checks the calling window, runs the body and answers the page
// once: a JSON value, or one short English error text.
//
// Threads: commands run on the thread that delivers the call (where the shell
// serves commands, one at a time in the order they came) and take the
// shared-state locks they need, the Scheduler lock before the Database lock.
// The commands that reach windows, the tray or the desktop (and the language
// half of `set_schedule`) run on the main thread: at once when the call comes
// there, else posted to it, and answered from there.
// `updater_check` and `updater_download` run as tasks of the updater's
// asynchronous runtime and answer when their task has ended.
// The time of a command is `now_ms()` of the App's clock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "main/app.h"
#include "shell/shell.h"

namespace quorvel {

// The names of the program's own commands, in the order of the command
// table; any other name (but the shell's own) is not a command.
std::vector<std::string_view> command_names();

// Succeeds for the label "main" exactly, else "Not allowed".
Status require_main_window(const std::string& label);

// Returns true for the command names (the call has been answered, or
// handed to a task or to the main thread, which will answer it), false for
// any other name, which the shell then refuses itself.
bool dispatch_command(App& app, shell::Invocation call);

}  // namespace quorvel
