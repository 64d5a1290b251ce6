#include "runtime/main_window.h"

#include "common/window_labels.h"
#include "runtime/overlay.h"
#include "shell/shell.h"
#include "updater/update_status.h"

namespace quorvel {

void show_main_window(App& app) {
  {
    auto held = app.updates.hold_main_window.lock();
    if (*held) return;
  }
  if (!app.shell.has_window(kMainLabel)) return;
  (void)app.shell.show_window(kMainLabel);
  (void)app.shell.focus_window(kMainLabel);
}

}  // namespace quorvel
