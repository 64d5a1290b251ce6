#include "db/schema.h"

#include <gtest/gtest.h>

#include "support/stored_state.h"

namespace quorvel {
namespace {

using testing::exec_sql;
using testing::query_text;

// The tables as an older program left them.
const char* kVersion1Sql = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY,value TEXT NOT NULL);
INSERT INTO meta VALUES('schema_version','1');
CREATE TABLE settings(key TEXT PRIMARY KEY,json TEXT NOT NULL,id TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE location(name TEXT NOT NULL,country TEXT NOT NULL,lat REAL NOT NULL,lon REAL NOT NULL,tz TEXT NOT NULL,source TEXT NOT NULL,json TEXT NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE prayer_log(date TEXT NOT NULL,prayer TEXT NOT NULL,status TEXT NOT NULL,marked_at INTEGER NOT NULL,edited_at INTEGER NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE(date,prayer));
CREATE TABLE day_state(date TEXT UNIQUE NOT NULL,excused_reason TEXT,travel INTEGER NOT NULL DEFAULT 0,fast TEXT,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE qada(kind TEXT NOT NULL,amount INTEGER NOT NULL,created_at INTEGER NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE schedule_cache(date TEXT NOT NULL,prayer TEXT NOT NULL,at_utc INTEGER NOT NULL,settings_hash TEXT NOT NULL,PRIMARY KEY(date,prayer));
)";

const char* kVersion2Sql = R"(
CREATE TABLE tracking_day(id TEXT PRIMARY KEY,date TEXT UNIQUE NOT NULL,json TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE tracking_qada(id TEXT PRIMARY KEY,json TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE tracking_preferences(key TEXT PRIMARY KEY,json TEXT NOT NULL,id TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
CREATE TABLE fired_reminder(key TEXT PRIMARY KEY);
UPDATE meta SET value='2' WHERE key='schema_version';
)";

Database fresh() {
  auto database = open_database(":memory:");
  EXPECT_TRUE(database);
  return std::move(*database);
}

std::string version(Database& database) {
  return query_text(database, "SELECT value FROM meta WHERE key='schema_version'");
}

std::string table_sql(Database& database) {
  return query_text(
      database, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)");
}

TEST(Schema, EmptyDatabaseReachesVersion3WithAllTables) {
  Database database = fresh();
  ASSERT_TRUE(migrate_schema(database));
  EXPECT_EQ(version(database), "3");
  EXPECT_EQ(query_text(database,
                       "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                       "type='table' ORDER BY name)"),
            "day_state,fired_reminder,location,meta,prayer_log,qada,schedule_cache,settings,"
            "tracking_day,tracking_preferences,tracking_qada");
  // Idempotent at the current version.
  const std::string before = table_sql(database);
  ASSERT_TRUE(migrate_schema(database));
  EXPECT_EQ(table_sql(database), before);
}

TEST(Schema, FromVersion1CopiesLegacyTracking) {
  Database database = fresh();
  exec_sql(database, kVersion1Sql);
  exec_sql(database, R"(
    INSERT INTO day_state VALUES('2025-01-01','travel',1,'fasted','d1',100,NULL);
    INSERT INTO day_state VALUES('2025-01-02','illness',0,NULL,'d2',200,150);
    INSERT INTO day_state VALUES('2025-01-03',NULL,0,NULL,'d3',300,NULL);
    INSERT INTO qada VALUES('fajr',2,50,'q1',60,NULL);
    INSERT INTO prayer_log VALUES('2025-01-01','asr','excused',10,10,'p1',10,NULL);)");
  ASSERT_TRUE(migrate_schema(database));
  EXPECT_EQ(version(database), "3");
  EXPECT_EQ(query_text(database, "SELECT json FROM tracking_day WHERE id='d1'"),
            R"({"id":"d1","date":"2025-01-01","break":true,"travel":true,"illness":false,)"
            R"("fast":"fasted","taraweeh":false,"updatedAt":100,"deletedAt":null})");
  EXPECT_EQ(query_text(database, "SELECT json FROM tracking_day WHERE id='d2'"),
            R"({"id":"d2","date":"2025-01-02","break":false,"travel":false,"illness":true,)"
            R"("fast":null,"taraweeh":false,"updatedAt":200,"deletedAt":150})");
  EXPECT_EQ(query_text(database, "SELECT json FROM tracking_day WHERE id='d3'"),
            R"({"id":"d3","date":"2025-01-03","break":false,"travel":false,"illness":false,)"
            R"("fast":null,"taraweeh":false,"updatedAt":300,"deletedAt":null})");
  EXPECT_EQ(query_text(database,
                       "SELECT date||'|'||updated_at||'|'||IFNULL(deleted_at,'-') "
                       "FROM tracking_day WHERE id='d2'"),
            "2025-01-02|200|150");
  EXPECT_EQ(query_text(database, "SELECT json FROM tracking_qada WHERE id='q1'"),
            R"({"id":"q1","prayer":"fajr","amount":2,"updatedAt":60,"deletedAt":null})");
  // The legacy rows stay; migration 3 ran too.
  EXPECT_EQ(query_text(database, "SELECT count(*) FROM day_state"), "3");
  EXPECT_EQ(query_text(database, "SELECT status||'|'||deleted_at FROM prayer_log"), "missed|10");
}

TEST(Schema, FromVersion2RetiresExcused) {
  Database database = fresh();
  exec_sql(database, kVersion1Sql);
  exec_sql(database, kVersion2Sql);
  exec_sql(database, R"(
    INSERT INTO prayer_log VALUES('2025-01-01','fajr','excused',900,950,'a',1000,NULL);
    INSERT INTO prayer_log VALUES('2025-01-01','asr','excused',400,450,'b',1000,500);
    INSERT INTO prayer_log VALUES('2025-01-01','isha','late',1,1,'c',1,NULL);)");
  ASSERT_TRUE(migrate_schema(database));
  EXPECT_EQ(version(database), "3");
  EXPECT_EQ(query_text(database,
                       "SELECT group_concat(prayer||'|'||status||'|'||IFNULL(deleted_at,"
                       "'-')||'|'||marked_at||'|'||edited_at||'|'||updated_at, ';') FROM "
                       "(SELECT * FROM prayer_log ORDER BY prayer)"),
            "asr|missed|500|400|450|1000;fajr|missed|1000|900|950|1000;isha|late|-|1|1|1");
}

TEST(Schema, NewerOrNegativeVersionIsRefusedUntouched) {
  for (const char* stored : {"4", "-1"}) {
    Database database = fresh();
    exec_sql(database, kVersion1Sql);
    exec_sql(database, kVersion2Sql);
    exec_sql(database, std::string("UPDATE meta SET value='") + stored + "';");
    const std::string before = table_sql(database);
    auto status = migrate_schema(database);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Your data was saved by a newer version of Quorvel.");
    EXPECT_EQ(version(database), stored);
    EXPECT_EQ(table_sql(database), before);
  }
}

TEST(Schema, FailedMigrationLeavesNothingAndIsRetried) {
  // "abc" reads as 0, and migration 1 meets the existing tables.
  Database garbled = fresh();
  exec_sql(garbled, kVersion1Sql);
  exec_sql(garbled, "UPDATE meta SET value='abc';");
  auto status = migrate_schema(garbled);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("already exists"), std::string::npos) << status.error();
  EXPECT_EQ(version(garbled), "abc");

  // Version 1 with a stray tracking_day table: migration 2 fails as a whole.
  Database database = fresh();
  exec_sql(database, kVersion1Sql);
  exec_sql(database, "CREATE TABLE tracking_day(x);");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto failed = migrate_schema(database);
    ASSERT_FALSE(failed);
    EXPECT_EQ(version(database), "1");
    EXPECT_EQ(query_text(database,
                         "SELECT count(*) FROM sqlite_master WHERE name IN "
                         "('tracking_qada','fired_reminder')"),
              "0");
  }
  exec_sql(database, "DROP TABLE tracking_day;");
  ASSERT_TRUE(migrate_schema(database));
  EXPECT_EQ(version(database), "3");
}

}  // namespace
}  // namespace quorvel
