#include "main/events.h"

#include "common/window_labels.h"
#include "runtime/main_window.h"
#include "runtime/marking.h"
#include "runtime/overlay.h"
#include "runtime/tray.h"

namespace quorvel {

Status emit_to_window(App& app, const std::string& label, const std::string& event,
                      const shell::Json& payload) {
  return app.shell.emit_to_window(label, event, payload);
}

Status emit_to_all(App& app, const std::string& event, const shell::Json& payload) {
  return app.shell.emit_to_all(event, payload);
}

Status emit_to_main(App& app, const std::string& event) {
  return emit_to_window(app, kMainLabel, event, nullptr);
}

bool on_main_window_event(App& app, const std::string& label, shell::WindowEvent event) {
  if (label != kMainLabel) return false;
  if (event == shell::WindowEvent::kFirstScreenDrawn) {
    load_overlay_page(app);
    return false;
  }
  if (event != shell::WindowEvent::kCloseRequested) return false;
  (void)app.shell.hide_window(label);
  return true;
}

void on_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == kTrayItemOpen) {
    show_main_window(app);
  } else if (item_id == kTrayItemMark) {
    mark_active_prayers(app);
  } else if (item_id == kTrayItemUpdate) {
    show_main_window(app);
    (void)emit_to_main(app, "updater-action");
  } else if (item_id == kTrayItemQuit) {
    app.shell.exit(0);
  }
}

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}

}  // namespace quorvel
