#include "updater/updater.h"

#include "runtime/tray.h"
#include "shell/shell.h"

namespace quorvel {

void set_updater_state(App& app, const UpdateStatus& status) {
  *app.updates.status.lock() = status;
  (void)app.shell.emit_to_window("main", "updater-state", update_status_json(status));
  (void)app.shell.post([&app] { rebuild_tray_menu(app); });
}

void start_updater(App& app) { set_updater_state(app, new_updater_status("idle")); }

}  // namespace quorvel
