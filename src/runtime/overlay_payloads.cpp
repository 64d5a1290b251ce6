/*
 * Builds the JSON payloads of the overlay page's events with nlohmann::json, taking the window's
 * text from window_json, and works out the countdown target that a reminder carries as nextAt.
 */
#include "runtime/overlay_payloads.h"

#include "scheduler/schedule_json.h"

namespace quorvel {

using Json = nlohmann::json;

Json reminder_payload(const Window& window, ReminderKind kind, int64_t next_at,
                      const std::string& locale) {
  return Json{{"window", window_json(window)},
              {"kind", reminder_kind_text(kind)},
              {"nextAt", next_at},
              {"locale", locale}};
}

Json catch_up_payload(const std::vector<Window>& windows, const std::string& locale) {
  Json prayers = Json::array();
  for (const Window& window : windows) prayers.push_back(window.prayer);
  return Json{{"prayers", std::move(prayers)}, {"locale", locale}};
}

Json marked_payload(const std::vector<std::string>& prayers, uint64_t generation,
                    const std::string& locale) {
  return Json{{"prayers", prayers}, {"generation", generation}, {"locale", locale}};
}

Json locale_changed_payload(const std::string& locale) { return Json(locale); }

// Example: with windows starting at 100, 200 and 300, the window starting at 200 gives 300. The
// window at 300 finds no later start and gives its own end. An equal start never counts, because
// the test is strictly greater.
int64_t reminder_next_at(const std::vector<Window>& windows, const Window& window) {
  if (window.prayer == "fajr") return window.end;
  bool found = false;
  int64_t next = 0;
  for (const Window& other : windows) {
    if (other.start > window.start && (!found || other.start < next)) {
      next = other.start;
      found = true;
    }
  }
  return found ? next : window.end;
}

}  // namespace quorvel
