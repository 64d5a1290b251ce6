// The schedule the page sends with set_schedule: its windows and options as
// decoded, checked and installed in the scheduler.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_json.h"
#include "scheduler/schedule_json.h"
#include "scheduler/scheduler.h"
#include "scheduler/set_schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto payload =
      quorvel::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!payload.is_object()) return 0;
  const auto windows_value = payload.find("windows");
  const auto options_value = payload.find("options");
  if (windows_value == payload.end() || options_value == payload.end()) return 0;
  auto windows = quorvel::decode_windows(*windows_value);
  auto options = quorvel::decode_options(*options_value);
  if (!windows || !options) return 0;

  // A decoded window survives its own JSON form unchanged.
  for (const auto& window : *windows) {
    auto again = quorvel::decode_window(quorvel::window_json(window));
    if (!again || !(*again == window)) __builtin_trap();
  }
  const bool invalid =
      windows->size() > quorvel::kMostWindows || quorvel::schedule_window_invalid(*windows);
  quorvel::Scheduler scheduler;
  const auto installed =
      quorvel::set_schedule_update(scheduler, std::move(*windows), std::move(*options));
  // A refused schedule leaves the scheduler as it was.
  if (!installed && scheduler.schedule_ready()) __builtin_trap();
  if (installed && invalid) __builtin_trap();
  return 0;
}
