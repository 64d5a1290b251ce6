#include "db/marks.h"

#include "db/sqlite.h"
#include "db/validation.h"

namespace quorvel {

Status store_on_time_marks(Database& database, const std::vector<OnTimeMark>& marks, int64_t time) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  // One past the stored time, so that a newer-wins merge takes the change,
  // but never past the latest time a record may hold: a record stamped later
  // would be refused by every later save of the section and every import.
  auto upsert = Statement::prepare(
      database.handle(),
      "INSERT INTO prayer_log VALUES(?1,?2,'on_time',?3,?3,?4,?3,NULL) ON CONFLICT(date,prayer) "
      "DO UPDATE SET status='on_time',edited_at=excluded.edited_at,"
      "updated_at=MIN(MAX(prayer_log.updated_at+1,excluded.updated_at),?5),deleted_at=NULL");
  if (!upsert) return Failure{upsert.error()};
  const auto record_count = [&]() -> Result<size_t> {
    size_t rows = 0;
    QUORVEL_TRY(query(database.handle(), "SELECT count(*) FROM prayer_log",
                      [&](int64_t count) { rows = static_cast<size_t>(count); }));
    return rows;
  };
  const auto before = record_count();
  if (!before) return Failure{before.error()};
  for (const OnTimeMark& mark : marks) {
    // The same checks a saved records section passes.
    const Json section = {{mark.date + ":" + mark.prayer,
                           {{"id", mark.id},
                            {"date", mark.date},
                            {"prayer", mark.prayer},
                            {"status", "on_time"},
                            {"updatedAt", time},
                            {"deletedAt", nullptr}}}};
    IdSet seen;
    if (Status valid = validate_records(section, seen); !valid) return valid;
    QUORVEL_TRY(upsert->run(mark.date, mark.prayer, time, mark.id, kMaxRecordTime));
  }
  // New rows past the section's limit would make every later save of the
  // records refuse the whole section: then nothing is written. Marks of rows
  // that exist always pass.
  const auto after = record_count();
  if (!after) return Failure{after.error()};
  if (*after > *before && *after > kMaxRecords) return Failure{"Too many records"};
  return transaction->commit();
}

}  // namespace quorvel
