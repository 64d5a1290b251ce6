#pragma once

// Identifiers of the prayer records that the native side writes: UUID
// version 7 texts (xxxxxxxx-xxxx-70xx-yxxx-xxxxxxxxxxxx, y one of 8, 9, a,
// b) whose first 48 bits are the creation time in milliseconds.

#include <cstdint>
#include <string>

#include "scheduler/clock.h"

namespace quorvel {

// A fresh id made at the time of `clock`. Its 64 other bits come from the operating
// system's random source; two ids made in the same millisecond by this
// process always differ (the second takes the first's bits plus one).
// Thread-safe.
std::string new_record_id(Clock& clock);

// The id text for a time and 64 bits of R, laid out as the record ids are.
std::string record_id_text(int64_t ms, uint64_t random_bits);

}  // namespace quorvel
