#pragma once

// The three global shortcuts: Ctrl+Alt+P marks the prayer open now (or the
// prayers of the catch-up question on the overlay), Ctrl+Alt+O opens the
// catch-up review, Ctrl+Alt+H dismisses the overlay.

#include <array>
#include <functional>
#include <iostream>
#include <ostream>
#include <string_view>

#include "runtime/reminder_context.h"

namespace quorvel {

// In the order they are registered.
inline constexpr std::array<std::string_view, 3> kShortcutAccelerators = {
    "Ctrl+Alt+P", "Ctrl+Alt+O", "Ctrl+Alt+H"};

// Registers the three shortcuts with the shell; each runs its action on a
// press (a release runs nothing). One that cannot be registered (another
// program owns the combination, no X11 display, …) is the line "Shortcut
// <accelerator> unavailable: <error>" on `log`, and the others are still
// registered. Main thread: the shell's registration happens inline, so the
// caller has the outcome when this returns. Ctrl+Alt+O shows the main window
// with `show_main_window`.
void register_shortcuts(const ReminderContext& context, std::function<void()> show_main_window,
                        std::ostream& log = std::cerr);

}  // namespace quorvel
