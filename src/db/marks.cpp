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
  return transaction->commit();
}

}  // namespace quorvel
