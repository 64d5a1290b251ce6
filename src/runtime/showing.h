#pragma once

// Ending overlay showings (the record of a showing: scheduler/showing.h).
// Nothing is cancelled: timers and posted work carry the number of their
// showing and do nothing once it has moved on.

#include <cstdint>

#include "runtime/reminder_context.h"
#include "scheduler/showing.h"

namespace quorvel {

// How long each kind of showing stays up before its timer ends it.
inline constexpr int64_t kReminderShowingMs = 12000;
inline constexpr int64_t kCatchUpShowingMs = 20000;
inline constexpr int64_t kMarkedShowingMs = 1800;
inline constexpr int64_t kReducedMotionShowingMs = 1600;

// Ends the current showing: an unanswered catch-up question on show is put
// off by an hour (stored, reported with "catch-up-deferred" to the main
// window; a failed store writes "Catch-up deferral not saved: …" to standard
// error), the generation moves on, and the overlay is hidden on the main
// thread unless a newer showing has begun by then. Also the handler of
// Ctrl+Alt+H. Any thread; must be called without the Scheduler lock held.
void dismiss_overlay(const ReminderContext& context);

// Hides the overlay on the main thread for a showing that was ended (by
// `dismiss_overlay`, a reset of the scheduler or its replacement), unless a
// newer showing has begun by then; a failed post is dropped. Any thread; the
// Scheduler lock may be held, the hide takes it only when it runs.
void hide_ended_showing(const ReminderContext& context, EndedShowing ended);

// As `dismiss_overlay`, but only while showing `generation` is still the
// current, open one; checked and ended under one hold of the Scheduler lock.
// Returns whether it ended it.
bool dismiss_overlay_if_current(const ReminderContext& context, uint64_t generation);

// After `delay_ms`, posts `overlay_timeout(generation)` to the main thread
// (a failed post is dropped). Returns at once; any thread. Uses the
// context's timer service (runtime/timer_service.h).
void start_overlay_timer(const ReminderContext& context, uint64_t generation, int64_t delay_ms);

// Main thread: ends the showing `generation` if it is still current and
// open; a timer of an older showing does nothing.
void overlay_timeout(const ReminderContext& context, uint64_t generation);

}  // namespace quorvel
