#pragma once

// Prayers marked as prayed on time from the native side (the global shortcut
// and the tray menu), written straight into `prayer_log`.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/database.h"

namespace quorvel {

// One prayer to mark: its fresh record id (used only when no row exists yet
// for that date and prayer), its date and its name.
struct OnTimeMark {
  std::string id;
  std::string date;
  std::string prayer;
};

// Checks each mark as a records section of one entry and upserts it as
// "on_time" at `time`, all in one transaction; the caller holds the Database
// lock. A new row takes the mark's id and `time` for its marked, edited and
// updated times. An existing row for the date and prayer, live or deleted,
// keeps its id and marked time, becomes live "on_time", and its updated time
// becomes the larger of its old one + 1 and `time`, so that a newer-wins
// merge always takes the change, though never more than `kMaxRecordTime`.
// A mark that needs a new row when the table already holds `kMaxRecords`
// rows is refused with "Too many records", as a saved section would be.
// On failure nothing is written and the result is the first check's or
// SQLite's error text.
Status store_on_time_marks(Database& database, const std::vector<OnTimeMark>& marks, int64_t time);

}  // namespace quorvel
