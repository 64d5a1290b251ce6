#pragma once

// The tracking section: noted days, make-up (qada) entries and two small
// preferences of the front end, read into typed records by a strict reader
// and checked before they are stored.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/validation.h"

namespace quorvel {

struct DayState {
  std::string id;
  std::string date;
  bool on_break = false;  // JSON key "break"
  bool travel = false;
  bool illness = false;
  std::optional<std::string> fast;
  bool taraweeh = false;
  int64_t updated_at = 0;
  std::optional<int64_t> deleted_at;
};

struct QadaEvent {
  std::string id;
  std::string prayer;
  int64_t amount = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> deleted_at;
};

struct Tracking {
  std::map<std::string, DayState> days;  // by date text, as keyed in the section
  std::vector<QadaEvent> qada;
  bool suggestion_dismissed = false;
  std::optional<std::string> comeback_shown_through;
};

inline constexpr size_t kMaxTrackingEntries = 20000;

// Each reads an object (unknown keys refused, optional keys may be missing or
// null) or an array holding exactly every field in record order. The error
// names the missing or unknown key, or the expected kind.
Result<Tracking> read_tracking(const Json& value);
Result<std::map<std::string, DayState>> read_day_states(const Json& value);
Result<std::vector<QadaEvent>> read_qada_events(const Json& value);

// "Invalid day state", "Invalid qada event" or "Invalid comeback date"; one
// set of ids spans all days and qada entries.
Status validate_tracking(const Tracking& tracking);

// The stored JSON texts: compact, keys in record order.
std::string day_state_json_text(const DayState& day);
std::string qada_event_json_text(const QadaEvent& event);
// {"comebackShownThrough":…,"suggestionDismissed":…}
std::string tracking_preferences_json_text(const Tracking& tracking);

}  // namespace quorvel
