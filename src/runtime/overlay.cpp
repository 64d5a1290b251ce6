#include "runtime/overlay.h"

#include <cmath>
#include <limits>

#include "common/window_labels.h"
#include "scheduler/scheduler.h"
#include "shell/shell.h"

namespace quorvel {

namespace {

int saturate(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Truncates toward zero into an int, saturating; a value that is not a
// number gives 0.
int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

}  // namespace

OverlayPosition overlay_position(const shell::Monitor& monitor, int width, double scale) {
  // Integer division rounds toward zero, as for an odd difference.
  const int64_t x = int64_t{monitor.bounds.x} + (int64_t{monitor.bounds.width} - width) / 2;
  const int64_t y = int64_t{monitor.work_area.y} + truncate_to_int(24.0 * scale);
  return {saturate(x), saturate(y)};
}

Status place_overlay(shell::Shell& shell, const std::string& label) {
  // The window first: without it the shell's own error says why, whatever the
  // monitors. The overlay's own scale: that of the monitor it is on now.
  const auto scale = shell.scale_factor(label);
  if (!scale) return Failure{scale.error()};
  const auto monitor = shell.active_monitor();
  if (!monitor) return Failure{"Overlay monitor information unavailable"};
  const auto size = shell.inner_size(label);
  if (!size) return Failure{size.error()};
  const OverlayPosition position = overlay_position(*monitor, size->width, *scale);
  return shell.set_position(label, position.x, position.y);
}

Status show_overlay(shell::Shell& shell, const std::string& label) {
  if (auto status = shell.show_window_inactive(label); !status) return status;
  const auto state = shell.window_state(label);
  if (!state || !state->visible) return Failure{"Overlay window remained hidden"};
  return {};
}

void hide_overlay_if_current(const ReminderContext& context, uint64_t generation) {
  uint64_t current = 0;
  {
    auto scheduler = context.scheduler.lock();
    current = scheduler->showing().generation();
  }
  if (current != generation || !context.shell.has_window(kOverlayLabel)) return;
  (void)context.shell.hide_window(kOverlayLabel);
}

void load_overlay_page(shell::Shell& shell) {
  if (shell.has_window(kOverlayLabel) && !shell.page_requested(kOverlayLabel)) {
    (void)shell.load_page(kOverlayLabel);
  }
}

}  // namespace quorvel
