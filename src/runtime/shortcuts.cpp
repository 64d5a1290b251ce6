#include "runtime/shortcuts.h"

#include <functional>
#include <string>

#include "runtime/catch_up_hand_over.h"
#include "runtime/marking.h"
#include "runtime/showing.h"
#include "shell/shell.h"

namespace quorvel {

void register_shortcuts(const ReminderContext& context, std::function<void()> show_main_window,
                        std::ostream& log) {
  const std::array<std::function<void()>, 3> actions = {
      // In order with the pages' saves, and off the main loop.
      [context] {
        (void)context.shell.serve_in_order([context] { mark_active_prayers(context); });
      },
      [context, show_main_window = std::move(show_main_window)] {
        open_catch_up(context, show_main_window);
      },
      [context] { dismiss_overlay(context); },
  };
  for (size_t i = 0; i < kShortcutAccelerators.size(); ++i) {
    const std::string accelerator(kShortcutAccelerators[i]);
    if (Status registered = context.shell.register_shortcut(accelerator, actions[i]); !registered) {
      // One write per line, so that lines of other threads do not interleave.
      log << ("Shortcut " + accelerator + " unavailable: " + registered.error() + "\n");
    }
  }
}

}  // namespace quorvel
