#pragma once

// Notifications over the session bus (org.freedesktop.Notifications).

#include <string>

#include "shell/shell.h"

namespace quorvel::shell::gtk {

// Who a notification comes from: the program's name and the name of its
// desktop entry without ".desktop" (none when empty).
struct NotificationSender {
  std::string app_name;
  std::string desktop_entry;
};

// Hands a notification to the notification service without waiting: the
// bus connection and the call are both asynchronous, and `done` (may be
// empty) runs once on the main loop with the outcome. Any thread.
void send_notification(NotificationSender sender, std::string title, std::string body,
                       NotifyDone done);

// Sends what is still queued for the session bus. The process ends right
// after the loop: answers still queued (the panel's call that chose Quit in
// the tray menu) go out first, or the caller is left with no reply.
void flush_session_bus();

}  // namespace quorvel::shell::gtk
