#pragma once

// What the program does on the shell's events: the main window's close, a
// chosen tray menu item, a later launch.

#include <string>
#include <vector>

#include "main/app.h"
#include "runtime/update_status.h"
#include "shell/shell.h"

namespace quorvel {

// A close request of the main window hides it instead; the page lives on.
// Returns true when the shell's own handling is prevented.
bool on_main_window_event(shell::Shell& shell, const std::string& label, shell::WindowEvent event);

// A chosen item of the tray menu, by its id (compared byte for byte): "open"
// shows the main window, "mark" marks the prayer open now, "update" shows
// the main window and sends it "updater-action", "quit" ends the program
// with exit code 0; any other id does nothing. Main thread.
void on_tray_menu_event(App& app, const std::string& item_id);

// A later launch of the program handed over to this one: shows the main
// window. Its arguments and working folder are not read, so a second launch
// with "--background" shows the window too. Main thread.
void on_second_instance(shell::Shell& shell, Updates& updates, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace quorvel
