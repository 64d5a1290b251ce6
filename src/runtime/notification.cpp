#include "runtime/notification.h"

#include <iostream>

#include "locale/messages.h"
#include "shell/shell.h"

namespace quorvel {

void show_reminder_toast(shell::Shell& shell, const std::string& language, const std::string& body,
                         const Status& outcome) {
  if (outcome) return;
  // One write per line, so that lines of other threads do not interleave.
  std::cerr << ("Reminder pill unavailable: " + outcome.error() + "\n");
  // The notification service answers later, on the main thread; nothing
  // here waits for it.
  shell.notify(translate(language, "native.title"), body, [](const Status& shown) {
    if (!shown) std::cerr << ("Reminder toast unavailable: " + shown.error() + "\n");
  });
}

}  // namespace quorvel
