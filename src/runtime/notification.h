#pragma once

// The notification fallback: a reminder that the overlay could not show is
// raised as a system notification instead.

#include <string>

#include "common/result.h"

namespace quorvel::shell {
class Shell;
}

namespace quorvel {

// Does nothing when `outcome` is a success. Otherwise writes "Reminder pill
// unavailable: <error>" to standard error and sends a notification titled
// with "native.title" in `language`, with `body` as its text; when the
// notification service refuses it or cannot be reached, writes "Reminder
// toast unavailable: <error>" once it knows. Never waits for the service.
// Takes no lock; runs on the caller's thread (the main thread, or the
// scheduler thread when posting to the main thread failed).
void show_reminder_toast(shell::Shell& shell, const std::string& language, const std::string& body,
                         const Status& outcome);

}  // namespace quorvel
