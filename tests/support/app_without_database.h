#pragma once

// An App over the in-memory shell, for tests of code that never reaches the
// database (language, tray). The database is only declared at this level, so
// the handle's database reference names storage that holds none; touching it
// is a bug in the test.

#include <cstddef>

#include "common/guarded.h"
#include "locale/native_locale.h"
#include "main/app.h"
#include "runtime/update_status.h"
#include "scheduler/scheduler.h"
#include "support/failing_shell.h"
#include "support/memory_shell.h"

namespace quorvel::testing {

struct AppWithoutDatabase {
  shell::MemoryShell shell;
  shell::FailingShell faults{shell};
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Updates updates;
  alignas(std::max_align_t) std::byte no_database[1] = {};
  App app{faults, *reinterpret_cast<Guarded<Database>*>(no_database), scheduler, native_locale,
          updates};
};

}  // namespace quorvel::testing
