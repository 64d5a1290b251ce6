#include "main/setup.h"

#include <algorithm>

#include "shell/shell.h"

namespace quorvel {
namespace {

shell::WindowOptions overlay_window_options() {
  shell::WindowOptions window;
  window.label = "overlay";
  window.page = "overlay.html";
  window.title = "Quorvel";
  window.width = 520;
  window.height = 88;
  window.visible = false;
  window.decorated = false;
  window.resizable = false;
  window.transparent = true;
  window.always_on_top = true;
  window.skip_taskbar = true;
  window.focusable = false;
  window.shadow = false;
  window.click_through = true;
  return window;
}

}  // namespace

bool started_in_background(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--background") != args.end();
}

Status setup_app(App& app) {
  if (auto status = app.shell.create_window(overlay_window_options()); !status) return status;
  (void)app.shell.set_shadow("overlay", false);
  if (app.started_in_background) {
    (void)app.shell.hide_window("main");
  } else {
    (void)app.shell.show_window("main");
    (void)app.shell.focus_window("main");
  }
  return {};
}

}  // namespace quorvel
