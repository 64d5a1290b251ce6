#pragma once

// Events from the native side to the pages, and the main window's close.

#include <string>
#include <vector>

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
// Its first screen drawn lets the overlay's page load. Returns true when the
// shell's own handling is prevented.
bool on_main_window_event(App& app, const std::string& label, shell::WindowEvent event);

// A chosen item of the tray menu, by its id (compared byte for byte): "open"
// shows the main window, "mark" marks the prayer open now, "update" shows
// the main window and sends it "updater-action", "quit" ends the program
// with exit code 0; any other id does nothing. Main thread.
void on_tray_menu_event(App& app, const std::string& item_id);

// A later launch of the program handed over to this one: shows the main
// window. Its arguments and working folder are not read, so a second launch
// with "--background" shows the window too. Main thread.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorvel
