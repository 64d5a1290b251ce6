#pragma once

// Small builders of stored-state values and a scratch folder for the tests.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "db/database.h"
#include "db/schema.h"
#include "support/scratch_dir.h"

namespace quorvel::testing {

using Json = nlohmann::json;

// A valid UUID v7 text that differs for each n.
inline std::string uuid(uint64_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "0190a0b0-c0d0-7e0f-8a0b-%012llx",
                static_cast<unsigned long long>(n));
  return text;
}

// The date `offset` days after 1 January of `year`, as "YYYY-MM-DD".
inline std::string date_after(int year, int offset) {
  const auto date =
      std::chrono::sys_days(std::chrono::year{year} / 1 / 1) + std::chrono::days(offset);
  const std::chrono::year_month_day ymd(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

inline Json calculation() {
  return Json{
      {"madhab", "shafi"},
      {"highLatitudeRule", "middleOfTheNight"},
      {"polarCircleResolution", "aqrabBalad"},
      {"adjustments",
       {{"fajr", 0}, {"sunrise", 0}, {"dhuhr", 0}, {"asr", 0}, {"maghrib", 0}, {"isha", 0}}},
      {"hijriDayOffset", 0}};
}

inline Json settings() {
  return Json{
      {"calculation", calculation()}, {"method", nullptr}, {"preReminder", 10}, {"sound", true},
      {"closingWarning", true},       {"autostart", false}};
}

inline Json place() {
  return Json{{"id", 2643743},
              {"name", "London"},
              {"detail", "England"},
              {"countryCode", "GB"},
              {"latitude", 51.5},
              {"longitude", -0.12},
              {"timezone", "Europe/London"},
              {"method", "muslimWorldLeague"}};
}

inline Json record(const std::string& date, const std::string& prayer, const std::string& status,
                   int64_t updated_at, uint64_t id, Json deleted_at = nullptr) {
  return Json{{"id", uuid(id)},          {"date", date},
              {"prayer", prayer},        {"status", status},
              {"updatedAt", updated_at}, {"deletedAt", deleted_at}};
}

inline Json day(const std::string& date, int64_t updated_at, uint64_t id, Json fast = nullptr,
                Json deleted_at = nullptr) {
  return Json{
      {"id", uuid(id)},         {"date", date}, {"break", false},    {"travel", true},
      {"illness", false},       {"fast", fast}, {"taraweeh", false}, {"updatedAt", updated_at},
      {"deletedAt", deleted_at}};
}

inline Json qada(const std::string& prayer, int64_t amount, int64_t updated_at, uint64_t id,
                 Json deleted_at = nullptr) {
  return Json{{"id", uuid(id)},
              {"prayer", prayer},
              {"amount", amount},
              {"updatedAt", updated_at},
              {"deletedAt", deleted_at}};
}

inline Json tracking(Json days = Json::object(), Json qada_list = Json::array()) {
  return Json{{"days", std::move(days)},
              {"qada", std::move(qada_list)},
              {"suggestionDismissed", false},
              {"comebackShownThrough", nullptr}};
}

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs SQL that must succeed.
inline void exec_sql(Database& database, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(database.handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text + " in: " + sql);
  }
}

// The first column of the first row as text ("NULL" for SQL NULL, "" without rows).
inline std::string query_text(Database& database, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(database.handle()));
  }
  std::string text;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* value = sqlite3_column_text(statement, 0);
    text = value ? reinterpret_cast<const char*>(value) : "NULL";
  }
  sqlite3_finalize(statement);
  return text;
}

inline Database migrated_database(const std::filesystem::path& path) {
  auto database = open_database(path);
  if (!database) throw std::runtime_error(database.error());
  if (auto status = set_wal_journal_mode(*database); !status)
    throw std::runtime_error(status.error());
  if (auto status = migrate_schema(*database); !status) throw std::runtime_error(status.error());
  return std::move(*database);
}

inline Database memory_database() {
  auto database = open_database(":memory:");
  if (!database) throw std::runtime_error(database.error());
  if (auto status = migrate_schema(*database); !status) throw std::runtime_error(status.error());
  return std::move(*database);
}

}  // namespace quorvel::testing
