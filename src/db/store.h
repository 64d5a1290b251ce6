#pragma once

// Reading and writing the stored state, whole-data replacement and deletion,
// the catch-up deferral and the fired-reminder keys.
//
// Functions that take `Database&` expect the caller to hold the Database
// lock; those that take `Guarded<Database>&` take it themselves. A caller
// that also changes the Scheduler takes the Scheduler lock first. Every write
// runs in one SQLite transaction (or is a single statement) and a failure
// leaves the stored data as it was.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded.h"
#include "common/result.h"
#include "db/database.h"
#include "db/validation.h"

namespace quorvel {

inline constexpr size_t kMaxValueBytes = 5242880;  // 5 MiB of compact JSON text
// An export file: its four sections, each no larger than a save of it takes,
// and room for the frame around them. The most an export or an import is.
inline constexpr size_t kMaxExportBytes = 4 * kMaxValueBytes + 1024;

// The whole stored state: {place, records, settings, tracking}. Tombstones are
// included; deleted places and a deleted settings row are not. A missing
// `settings.automaticUpdates` reads as true, and `settings.catchUpDeferredUntil`
// is the later of the stored setting and the stored deferral. Writes nothing.
// Errors: SQLite's text, the JSON parser's text, or "Invalid stored day".
Result<Json> read_state(Database& database);

// The record object of one `prayer_log` row.
Json prayer_log_row_to_json(const std::string& id, const std::string& date,
                            const std::string& prayer, const std::string& status,
                            int64_t updated_at, std::optional<int64_t> deleted_at);

// Checks and writes one section ("settings", "place", "records",
// "tracking") inside the caller's open transaction. `id` names the settings,
// place and preferences rows this save writes; `now` is their time.
// Records are time-ordered: a stored record is replaced only by a strictly
// newer one, or at `kMaxRecordTime` by a different one. A records section
// that would add rows past `kMaxRecords` in the table (stored rows it leaves
// out stay) is refused with "Too many records"; one that only changes stored
// rows always saves, however many the table holds.
Status save_section(Database& database, std::string_view key, const Json& value,
                    const std::string& id, int64_t now);

// The save command without its window check: checks `id`, the clock and the
// size ("Invalid data"), then takes the Database lock and runs `save_section`
// in one transaction.
Status save_state(Guarded<Database>& database, std::string_view key, const Json& value,
                  const std::string& id, int64_t now);

// Every check of an import file, run before anything is written; yields the
// working copy to store, in which "excused" records have become deleted
// "missed" ones. Touches no database. A file takes what the saves take:
// each section no larger than a save of it ("Invalid import"), up to
// `kMaxRecords` records and up to `kMaxTrackingEntries` days and qada
// entries ("Too many entries").
Result<Json> check_import(const Json& payload, const std::string& id, int64_t now);

// Replaces every section by those of a checked import (the working copy of
// `check_import`) in one transaction; keeps `fired_reminder` and `meta`.
Status replace_all_data(Database& database, const Json& working_copy, const std::string& id,
                        int64_t now);

// Empties every table but `meta`, and removes the stored catch-up deferral,
// in one transaction.
Status delete_all_data(Database& database);

// Stores the catch-up deferral, replacing any earlier value (even a later
// one). Takes the Database lock.
Status store_catch_up_deferral(Guarded<Database>& database, int64_t until);

// The stored deferral as its text, "0" when none is stored.
Result<std::string> read_catch_up_deferred_until(Database& database);

// An optional '+' or '-' and one or more decimal digits, within the signed
// 64-bit range; nothing for any other text.
std::optional<int64_t> parse_signed_decimal(std::string_view text);

// Inserts the keys of fired reminders in one transaction; a key stored
// already is skipped. On failure nothing of the batch is stored.
Status record_fired_keys(Database& database, const std::vector<std::string>& keys);

// Removes these fired keys, in one transaction.
Status forget_fired_keys(Database& database, const std::vector<std::string>& keys);

// Every stored fired-reminder key.
Result<std::set<std::string>> load_fired_keys(Database& database);

}  // namespace quorvel
