#pragma once

// Handing the catch-up review to the user: the main window when the user is
// looking at it, else the overlay's question, else the review is put off
// for an hour. Also Ctrl+Alt+O, which opens the review in the main window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/reminder_context.h"
#include "scheduler/schedule.h"

namespace quorvel {

// Hands over the catch-up list for which showing `generation` was opened.
// Called by the scheduler thread after it released the Scheduler lock. The
// window queries belong to the main thread, so the choice is posted there
// (see `choose_catch_up_destination`); when posting fails the review is put
// off by an hour (stored, errors dropped, no event) and the showing ends.
// Nothing happens when the showing has already moved on. Never waits for the
// main thread.
void hand_over_catch_up(const ReminderContext& context, std::vector<Window> windows,
                        uint64_t generation);

// Main thread, for the unit `hand_over_catch_up` posts: drops the list when
// showing `generation` has moved on; else, when the main window is visible,
// not minimised and focused, ends the showing and sends "catch-up" (no
// payload) to it; else, with an overlay window, shows the question there;
// else keeps the list as pending and ends the showing, which puts the review
// off by an hour.
void choose_catch_up_destination(const ReminderContext& context, const std::vector<Window>& windows,
                                 const std::string& language, uint64_t generation);

// Ctrl+Alt+O: drops the list of a catch-up question on show (so that ending
// the showing defers nothing), ends the showing, shows the main window with
// `show_main_window` and sends it "open-catch-up". Main thread.
void open_catch_up(const ReminderContext& context, const std::function<void()>& show_main_window);

}  // namespace quorvel
