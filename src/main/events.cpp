#include "main/events.h"

#include "common/window_labels.h"
#include "main/app_handles.h"
#include "runtime/main_window.h"
#include "runtime/marking.h"
#include "runtime/tray.h"

namespace quorvel {

bool on_main_window_event(shell::Shell& shell, const std::string& label, shell::WindowEvent event) {
  if (label != kMainLabel || event != shell::WindowEvent::kCloseRequested) return false;
  (void)shell.hide_window(label);
  return true;
}

void on_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == kTrayItemOpen) {
    show_main_window(app.shell, app.updates);
  } else if (item_id == kTrayItemMark) {
    // In order with the pages' saves, and off the main loop.
    (void)app.shell.serve_in_order(
        [context = reminder_context(app)] { mark_active_prayers(context); });
  } else if (item_id == kTrayItemUpdate) {
    show_main_window(app.shell, app.updates);
    (void)app.shell.emit_to_window(kMainLabel, "updater-action", nullptr);
  } else if (item_id == kTrayItemQuit) {
    app.shell.exit(0);
  }
}

void on_second_instance(shell::Shell& shell, Updates& updates, const std::vector<std::string>&,
                        const std::string&) {
  show_main_window(shell, updates);
}

}  // namespace quorvel
