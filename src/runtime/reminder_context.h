#pragma once

// What the reminder side of the runtime reaches (the overlay's showings,
// marking, the catch-up hand-over, the shortcuts): the desktop shell, the
// shared states in their lock order and the outside services it uses. Every
// member refers to an object that lives as long as the process, so posted
// work and timers carry a copy.

#include "common/guarded.h"

namespace quorvel {

namespace shell {
class Shell;
}
class Database;
class Scheduler;
struct NativeLocale;
class Clock;
class TimerService;
class ChimePlayer;

struct ReminderContext {
  shell::Shell& shell;
  Guarded<Database>& database;
  Guarded<Scheduler>& scheduler;
  Guarded<NativeLocale>& native_locale;
  Clock& clock;
  TimerService& timers;
  ChimePlayer& chimes;
};

}  // namespace quorvel
