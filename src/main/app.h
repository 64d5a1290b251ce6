#pragma once

// The application handle: the desktop shell, the four shared states and the
// environment of outside services, created once at start and alive until the
// process ends. The top floor assembles it; the floors below take only the
// narrow handles cut from it (main/app_handles.h).

#include <memory>

#include "common/guarded.h"
#include "main/env.h"

namespace quorvel {

namespace shell {
class Shell;
}
class Database;
class Scheduler;
struct NativeLocale;
struct Updates;

struct App {
  shell::Shell& shell;
  Guarded<Database>& database;
  Guarded<Scheduler>& scheduler;
  Guarded<NativeLocale>& native_locale;
  Updates& updates;
  // True when the process was started with "--background".
  bool started_in_background = false;
  // The clock, chimes, timers and updater environment this handle uses; set
  // before the first thread that uses the handle starts, constant after.
  Env env = {};
};

}  // namespace quorvel
