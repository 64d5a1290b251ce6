#pragma once

// The program's listener of the scheduler thread's passes: asks the main
// page for a schedule, runs out the overlay's showing, keeps the tray
// tooltip and shows each due reminder (composed in the overlay's language)
// on the overlay or, when the main thread takes no work, as a notification.
// The overlay's page loads when a showing is a minute away (or with the
// first showing), not at start: most starts have nothing to show for hours.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "runtime/reminder_context.h"
#include "scheduler/pass_listener.h"

namespace quorvel {

class DesktopPassListener final : public PassListener {
 public:
  // `set_tray_tooltip` puts a text on the tray's tooltip; main thread.
  DesktopPassListener(const ReminderContext& context,
                      std::function<void(const std::string&)> set_tray_tooltip)
      : context_(context), set_tray_tooltip_(std::move(set_tray_tooltip)) {}

  void schedule_needed() override;
  void showing_ended(EndedShowing ended) override;
  void showing_expired(uint64_t generation) override;
  void next_prayer_text(std::string text) override;
  void reminder_due(const DueReminder& due, uint64_t generation, bool sound) override;
  void catch_up_due(std::vector<Window> windows, uint64_t generation) override;
  // Until the overlay's page was asked to load in time for a showing.
  bool wants_showing_forecast() override;
  // Loads the overlay's page (on the main thread), so that it is ready
  // before the showing.
  void showing_soon() override;

 private:
  const ReminderContext context_;
  const std::function<void(const std::string&)> set_tray_tooltip_;
  std::atomic<bool> overlay_prepared_{false};
};

}  // namespace quorvel
