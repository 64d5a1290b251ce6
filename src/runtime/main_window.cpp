/*
 * Reads the updater's hold under its lock and releases the lock before showing and focusing the
 * main window.
 */
#include "runtime/main_window.h"

#include "common/window_labels.h"
#include "shell/shell.h"

namespace quorvel {

void show_main_window(shell::Shell& shell, Updates& updates) {
  {
    auto held = updates.hold_main_window.lock();
    if (*held) return;
  }
  if (!shell.has_window(kMainLabel)) return;
  (void)shell.show_window(kMainLabel);
  (void)shell.focus_window(kMainLabel);
}

}  // namespace quorvel
