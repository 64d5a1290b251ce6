#include "main/events.h"

namespace quorvel {

Status emit_to_window(App& app, const std::string& label, const std::string& event,
                      const shell::Json& payload) {
  return app.shell.emit_to_window(label, event, payload);
}

Status emit_to_all(App& app, const std::string& event, const shell::Json& payload) {
  return app.shell.emit_to_all(event, payload);
}

Status emit_to_main(App& app, const std::string& event) {
  return emit_to_window(app, "main", event, nullptr);
}

bool on_main_window_event(App& app, const std::string& label, shell::WindowEvent event) {
  if (label != "main" || event != shell::WindowEvent::kCloseRequested) return false;
  (void)app.shell.hide_window(label);
  return true;
}

}  // namespace quorvel
