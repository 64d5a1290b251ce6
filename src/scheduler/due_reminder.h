#pragma once

// A reminder that fell due: the window it is for and its kind. Planned by
// scheduler/reminders.h, shown through the overlay's showing.

#include "scheduler/schedule.h"

namespace quorvel {

enum class ReminderKind { kFasting, kIftar, kJumuah, kPre, kStart, kClosing, kRepeat };

struct DueReminder {
  Window window;  // a copy of the window as stored
  ReminderKind kind;

  friend bool operator==(const DueReminder&, const DueReminder&) = default;
};

}  // namespace quorvel
