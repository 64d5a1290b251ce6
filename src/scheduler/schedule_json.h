#pragma once

// The JSON forms of `Window` and `Options`, as the page sends them with
// `set_schedule` and as the "reminder" event carries a window back.
//
// Decoding is strict where a wrong value could slip through: an integer must
// be written without fraction or exponent and fit in 64 signed bits; a text
// must be a JSON string and a flag a JSON boolean; null stands for nothing.
// Keys that the records do not know are ignored. A record may also be written
// as an array of its values in field order (a `Window` needs at least its
// first six, `date` to `marked`; both hold at most ten). On failure the
// result is a short English text naming what was expected.

#include <nlohmann/json.hpp>
#include <vector>

#include "common/result.h"
#include "scheduler/schedule.h"

namespace quorvel {

Result<Window> decode_window(const nlohmann::json& value);
// A JSON array of windows.
Result<std::vector<Window>> decode_windows(const nlohmann::json& value);
// Absent keys (or values missing at the end of an array) take the defaults of
// `default_options`.
Result<Options> decode_options(const nlohmann::json& value);

// A window as a JSON object of its ten members.
nlohmann::json window_json(const Window& window);

}  // namespace quorvel
