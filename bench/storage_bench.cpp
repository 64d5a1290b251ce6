// Prints the median time of loading a large stored state, of saving a large
// records section (every record newer, and one record newer as a mark sends
// it) and of parsing that save as the page's call, on a database file in the
// temporary folder.
//
//   quorvel_storage_bench [runs]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bounded_json.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validation.h"

namespace {

using quorvel::Json;
namespace fs = std::filesystem;

// Five records a day, so 20,000 records span 4,000 dates, while tracking holds 2,000 days.
constexpr int kRecords = 20000;
constexpr int kDays = 2000;

// Puts n as 12 hex digits after a fixed prefix, e.g. n = 1 ends in "000000000001"; the 36
// characters and the terminator fit in 40 bytes.
std::string uuid(uint64_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "0190a0b0-c0d0-7e0f-8a0b-%012llx",
                static_cast<unsigned long long>(n));
  return text;
}

// The date `offset` days after 1980-01-01, e.g. 0 gives "1980-01-01" and 31 gives "1980-02-01".
std::string date_after(int offset) {
  const auto day =
      std::chrono::sys_days(std::chrono::year{1980} / 1 / 1) + std::chrono::days(offset);
  const std::chrono::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// i/5 picks the date and i%5 the prayer, so each "date:prayer" key appears once; statuses cycle
// through three, and every 50th record is deleted at `updated_at`, which every record carries, so
// a larger value makes every row newer.
Json records_section(int64_t updated_at) {
  static const char* kStatuses[] = {"on_time", "late", "missed"};
  Json records = Json::object();
  for (int i = 0; i < kRecords; ++i) {
    const std::string date = date_after(i / 5);
    const std::string prayer(quorvel::kPrayerNames[i % 5]);
    records[date + ":" + prayer] = Json{
        {"id", uuid(1 + i)},       {"date", date},
        {"prayer", prayer},        {"status", kStatuses[i % 3]},
        {"updatedAt", updated_at}, {"deletedAt", i % 50 == 0 ? Json(updated_at) : Json(nullptr)}};
  }
  return records;
}

// Ids start at 100,000 for days and 200,000 for qada, so they never meet the record ids 1 to
// 20,000.
Json tracking_section() {
  Json days = Json::object();
  for (int i = 0; i < kDays; ++i) {
    const std::string date = date_after(i);
    days[date] = Json{{"id", uuid(100000 + i)}, {"date", date},
                      {"break", i % 7 == 0},    {"travel", false},
                      {"illness", false},       {"fast", i % 3 ? Json("fasted") : Json(nullptr)},
                      {"taraweeh", false},      {"updatedAt", 1000},
                      {"deletedAt", nullptr}};
  }
  Json qada = Json::array();
  for (int i = 0; i < 50; ++i) {
    qada.push_back(Json{{"id", uuid(200000 + i)},
                        {"prayer", "fajr"},
                        {"amount", 1},
                        {"updatedAt", 1000 + i},
                        {"deletedAt", nullptr}});
  }
  return Json{{"days", days},
              {"qada", qada},
              {"suggestionDismissed", true},
              {"comebackShownThrough", nullptr}};
}

// Runs `work` with the run index and returns the middle of the sorted times, the upper of the two
// middles when `runs` is even; `runs` must be at least 1.
template <typename Work>
double median_ms(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work(i);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Returns 1 so a caller can write `return fail(...)` in `main` or `std::exit(fail(...))` in a
// lambda.
int fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing count gives 15 runs; zero, a negative count or text (atoi gives 0) gives one.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string pattern = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // Stays 0 unless a goal is missed (2); errors leave through `fail` with 1.
  int code = 0;
  {
    // The inner block ends the database's lifetime before the folder is removed below.
    auto opened = quorvel::open_database(dir / "quorvel.db");
    if (!opened) return fail(opened.error());
    if (auto status = quorvel::set_wal_journal_mode(*opened); !status) return fail(status.error());
    if (auto status = quorvel::migrate_schema(*opened); !status) return fail(status.error());
    quorvel::Guarded<quorvel::Database> database(std::move(*opened));

    // Every save uses this one id.
    const std::string id = uuid(999999);
    // The three sections are stored at time 1000 before any timing, so `read_state` loads all of
    // them.
    if (auto status = quorvel::save_state(database, "settings",
                                          Json{{"calculation",
                                                {{"madhab", "shafi"},
                                                 {"highLatitudeRule", "middleOfTheNight"},
                                                 {"polarCircleResolution", "aqrabBalad"},
                                                 {"adjustments",
                                                  {{"fajr", 0},
                                                   {"sunrise", 0},
                                                   {"dhuhr", 0},
                                                   {"asr", 0},
                                                   {"maghrib", 0},
                                                   {"isha", 0}}},
                                                 {"hijriDayOffset", 0}}},
                                               {"method", nullptr},
                                               {"preReminder", 10},
                                               {"sound", true},
                                               {"closingWarning", true},
                                               {"autostart", false}},
                                          id, 1000);
        !status) {
      return fail("settings: " + status.error());
    }
    if (auto status = quorvel::save_state(database, "records", records_section(1000), id, 1000);
        !status) {
      return fail("records: " + status.error());
    }
    if (auto status = quorvel::save_state(database, "tracking", tracking_section(), id, 1000);
        !status) {
      return fail("tracking: " + status.error());
    }

    // Set on every run, so it ends as the last run's count.
    size_t loaded_records = 0;
    const double load = median_ms(runs, [&](int) {
      auto locked = database.lock();
      auto state = quorvel::read_state(*locked);
      if (!state) std::exit(fail(state.error()));
      loaded_records = (*state)["records"].size();
    });

    // Each run is newer than the last, so every row is rewritten.
    std::vector<Json> sections;
    // Sections are built before timing, so only the save is measured; updatedAt 2000+i grows each
    // run.
    for (int i = 0; i < runs; ++i) sections.push_back(records_section(2000 + i));
    const double save = median_ms(runs, [&](int i) {
      if (auto status =
              quorvel::save_state(database, "records", sections[static_cast<size_t>(i)], id, 1000);
          !status) {
        std::exit(fail(status.error()));
      }
    });

    // What a mark sends: the section as stored, one record newer in each run.
    const Json stored_records = records_section(2000 + runs - 1);
    std::vector<Json> one_changed;
    for (int i = 0; i < runs; ++i) {
      Json changed = stored_records;
      Json& record = changed[date_after(0) + ":fajr"];
      record["status"] = i % 2 ? "late" : "on_time";
      // 10000+i exceeds 2000+runs-1 while runs is at most 8,000 and grows each run, so each save
      // finds that one record newer.
      record["updatedAt"] = 10000 + i;
      one_changed.push_back(std::move(changed));
    }
    const double save_one = median_ms(runs, [&](int i) {
      if (auto status = quorvel::save_state(database, "records",
                                            one_changed[static_cast<size_t>(i)], id, 1000);
          !status) {
        std::exit(fail(status.error()));
      }
    });

    // The page's call as the bridge hands it over, parsed with the depth limit.
    const std::string call =
        Json{{"command", "save_state"},
             {"args", {{"key", "records"}, {"value", stored_records}, {"id", id}}}}
            .dump();
    const double parse = median_ms(runs, [&](int) {
      if (quorvel::parse_bounded_json(call).is_discarded()) std::exit(fail("parse"));
    });

    std::printf(
        "read_state (%zu records, %d days, %d qada): median %.1f ms over %d runs (goal < 100 ms)\n",
        loaded_records, kDays, 50, load, runs);
    std::printf(
        "save_state records (%d records, all rows newer): median %.1f ms over %d runs (goal < 300 "
        "ms)\n",
        kRecords, save, runs);
    std::printf(
        "save_state records (%d records, one newer): median %.1f ms over %d runs (goal: below "
        "read_state)\n",
        kRecords, save_one, runs);
    std::printf("parse the save call (%zu bytes): median %.1f ms over %d runs\n", call.size(),
                parse, runs);
    // Exit code 2 when loading takes 100 ms or more, a full save 300 ms or more, or a one-record
    // save is not faster than loading.
    if (load >= 100 || save >= 300 || save_one >= load) code = 2;
  }
  // An error code keeps a failed removal from throwing; the exit code ignores it.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return code;
}
