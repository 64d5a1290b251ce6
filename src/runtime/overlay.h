#pragma once

// The overlay window: a small always-on-top window near the top of the
// monitor the user works on, shown without taking the focus. Its styles
// (no frame, transparent, click-through, not in the taskbar, never
// activated) are options of the window that the shell applies at creation;
// these operations place, show and hide it.
//
// All of them run on the main thread.

#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/window_labels.h"
#include "runtime/reminder_context.h"
#include "shell/shell.h"

namespace quorvel {

// Centres the window horizontally on the whole monitor of the active window
// and puts it 24 logical pixels (in the overlay's own scale) below the top
// of that monitor's work area. Leaves its size alone. Fails with
// "Overlay monitor information unavailable" or the shell's error text.
Status place_overlay(shell::Shell& shell, const std::string& label = kOverlayLabel);

// Shows the window without activating it. Fails with the shell's error text,
// or "Overlay window remained hidden" when it is still not visible.
Status show_overlay(shell::Shell& shell, const std::string& label = kOverlayLabel);

// Hides the overlay when `generation` is still the scheduler's, that is when
// no newer showing has begun since the one that was just ended. Posted to
// the main thread by `dismiss_overlay`; reports nothing.
void hide_overlay_if_current(const ReminderContext& context, uint64_t generation);

// The overlay's page is not loaded at start: it loads when a showing is a
// minute away (the scheduler thread looks ahead) or, failing that, with the
// first showing, whose event the shell keeps until the page listens. The
// window shows once the page has painted its pill (the shell's
// `show_when_painted`), so the first showing is never an empty window.
// Starts loading the overlay's page unless it has started. Main thread.
void load_overlay_page(shell::Shell& shell);

// The position `place_overlay` picks for a window of `width` physical pixels
// at `scale` on `monitor`.
struct OverlayPosition {
  int x = 0;
  int y = 0;
};
OverlayPosition overlay_position(const shell::Monitor& monitor, int width, double scale);

}  // namespace quorvel
