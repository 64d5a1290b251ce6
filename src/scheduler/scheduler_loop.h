#pragma once

// The scheduler thread: every 2 seconds it asks the main page for a fresh
// schedule when the local date changed or the computer slept, plans the due
// reminders, stores their keys so that each fires once across restarts,
// opens an overlay showing for them (or for the catch-up review), keeps the
// tray tooltip naming the next prayer and posts each reminder, its text
// composed in the native language, to the main thread.
//
// The thread touches no window and no tray itself: it hands that work to its
// `PassListener` (scheduler/pass_listener.h), which posts it to the main
// thread, and it never waits for the main thread. It holds the Scheduler
// lock for the planning part of a pass and takes the Database and
// NativeLocale locks only inside it or with no lock held.
//
// Time comes from the clock it is handed (scheduler/clock.h); tests hand a
// manual one.

#include <functional>

#include "common/guarded.h"
#include "scheduler/clock.h"
#include "scheduler/pass.h"
#include "scheduler/pass_listener.h"

namespace quorvel {

class Database;
struct NativeLocale;

// What the scheduler thread reaches: the shared states it plans with, in
// their lock order, and the clock. References to process-wide objects, so a
// copy is as good as the original.
struct SchedulerThreadHandles {
  Guarded<Scheduler>& scheduler;
  Guarded<Database>& database;
  Guarded<NativeLocale>& native_locale;
  Clock& clock;
};

// What the thread starts from: the current time and local date of `clock`.
PassState new_pass_state(Clock& clock);

// One pass at the clock's current time (without the sleep before it).
void scheduler_pass(const SchedulerThreadHandles& handles, PassListener& listener,
                    PassState& state);

// Sleeps 2 s and runs a pass, for as long as `keep_going` answers true before
// the sleep. For tests and benchmarks; the program runs `scheduler_loop`.
void run_scheduler_passes(const SchedulerThreadHandles& handles, PassListener& listener,
                          PassState& state, const std::function<bool()>& keep_going);

// The body of the scheduler thread, started once by the set-up step on a
// thread of its own after the scheduler was filled with the stored fired
// keys and deferral. Never returns. What `handles` refers to and `listener`
// must outlive the thread.
[[noreturn]] void scheduler_loop(SchedulerThreadHandles handles, PassListener& listener);

}  // namespace quorvel
