#pragma once

// Events from the native side to the pages, and the main window's close.

#include <string>

#include "common/app.h"
#include "common/result.h"
#include "shell/shell.h"

namespace quorvel {

// Delivers an event to the listeners of the window with that label.
Status emit_to_window(App& app, const std::string& label, const std::string& event,
                      const shell::Json& payload);

// Delivers an event to the listeners of every window.
Status emit_to_all(App& app, const std::string& event, const shell::Json& payload);

// Sends an event without payload (null) to the window "main".
Status emit_to_main(App& app, const std::string& event);

// A close request of the main window hides it instead; the page lives on.
// Returns true when the shell's own handling is prevented.
bool on_main_window_event(App& app, const std::string& label, shell::WindowEvent event);

}  // namespace quorvel
