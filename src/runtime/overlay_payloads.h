#pragma once

// The payloads of the events the overlay page acts on. "reminder",
// "catch-up" and "marked" go to every window, each with the native language
// code in force when it was made; "locale-changed" carries a bare language
// code to the overlay alone, when the native language changes.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scheduler/reminders.h"
#include "scheduler/schedule.h"

namespace quorvel {

// {window, kind, nextAt, locale}.
nlohmann::json reminder_payload(const Window& window, ReminderKind kind, int64_t next_at,
                                const std::string& locale);
// {prayers, locale}: the prayer of each offered window, in order, repeats kept.
nlohmann::json catch_up_payload(const std::vector<Window>& windows, const std::string& locale);
// {prayers, generation, locale}.
nlohmann::json marked_payload(const std::vector<std::string>& prayers, uint64_t generation,
                              const std::string& locale);
// The bare code, a JSON text.
nlohmann::json locale_changed_payload(const std::string& locale);

// When the next prayer window begins, as the reminder pill counts down to
// it: the end of a fajr window (sunrise comes next, which is no window);
// otherwise the smallest start among `windows` after this window's start,
// or this window's end when there is none.
int64_t reminder_next_at(const std::vector<Window>& windows, const Window& window);

}  // namespace quorvel
