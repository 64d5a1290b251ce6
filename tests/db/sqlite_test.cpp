#include "db/sqlite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &connection_), SQLITE_OK);
    ASSERT_TRUE(execute(connection_, "CREATE TABLE t(a,b)"));
  }
  void TearDown() override { sqlite3_close(connection_); }

  // typeof() and quote() of every stored `a`, in insertion order.
  std::vector<std::string> stored() {
    std::vector<std::string> rows;
    EXPECT_TRUE(query(connection_, "SELECT typeof(a)||' '||quote(a) FROM t ORDER BY rowid",
                      [&](std::string row) { rows.push_back(std::move(row)); }));
    return rows;
  }

  sqlite3* connection_ = nullptr;
};

TEST_F(SqliteTest, BindsEachValueByItsType) {
  const std::string text = "it's";
  const std::optional<int64_t> none;
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", int64_t{-9007199254740993}));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", 7));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", 2.5));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", text));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", std::string_view("ab\0c", 4)));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", "literal"));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", std::optional<int64_t>(5)));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", none));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(?1)", std::nullopt));
  EXPECT_EQ(stored(), (std::vector<std::string>{
                          "integer -9007199254740993", "integer 7", "real 2.5", "text 'it''s'",
                          "text 'ab'", "text 'literal'", "integer 5", "null NULL", "null NULL"}));
  // A text is bound by its size, not up to its first NUL (quote() stops there).
  int64_t bytes = 0;
  ASSERT_TRUE(query(connection_, "SELECT length(CAST(a AS BLOB)) FROM t WHERE rowid=5",
                    [&](int64_t size) { bytes = size; }));
  EXPECT_EQ(bytes, 4);
}

TEST_F(SqliteTest, BindsInOrderAndReadsTypedColumns) {
  ASSERT_TRUE(execute(connection_, "INSERT INTO t VALUES(?2,?1)", int64_t{1}, "x"));
  ASSERT_TRUE(execute(connection_, "INSERT INTO t VALUES(?1,?2)", "y", std::nullopt));
  std::vector<std::pair<std::string, std::optional<int64_t>>> rows;
  ASSERT_TRUE(query(connection_, "SELECT a,b FROM t WHERE a<>?1 ORDER BY a", "z",
                    [&](std::string a, std::optional<int64_t> b) { rows.emplace_back(a, b); }));
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<int64_t>>>{
                      {"x", 1}, {"y", std::nullopt}}));
}

TEST_F(SqliteTest, FailuresCarrySqliteTextsAndStopTheRows) {
  // More values than parameters, a broken statement, a failing row.
  EXPECT_EQ(execute(connection_, "INSERT INTO t(a) VALUES(?1)", 1, 2).error(),
            "column index out of range");
  EXPECT_FALSE(execute(connection_, "INSERT INTO nowhere VALUES(1)"));
  EXPECT_TRUE(stored().empty());

  ASSERT_TRUE(execute(connection_, "INSERT INTO t(a) VALUES(1),(2),(3)"));
  int seen = 0;
  const Status status = query(connection_, "SELECT a FROM t", [&](int64_t) -> Status {
    return ++seen == 2 ? Status(Failure{"stop"}) : Status();
  });
  EXPECT_EQ(status.error(), "stop");
  EXPECT_EQ(seen, 2);
}

TEST_F(SqliteTest, ARunStatementTakesFreshValuesEachTime) {
  auto insert = Statement::prepare(connection_, "INSERT INTO t VALUES(?1,?2)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->run(1, "one"));
  // Fewer values: the parameters left out are NULL, not the last run's.
  ASSERT_TRUE(insert->run(2));
  std::vector<std::string> rows;
  ASSERT_TRUE(query(connection_, "SELECT a||':'||quote(b) FROM t ORDER BY a",
                    [&](std::string row) { rows.push_back(std::move(row)); }));
  EXPECT_EQ(rows, (std::vector<std::string>{"1:'one'", "2:NULL"}));
}

}  // namespace
}  // namespace quorvel
