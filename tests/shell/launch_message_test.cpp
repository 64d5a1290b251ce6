#include "shell/launch_message.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bounded_json.h"

namespace quorvel::shell {
namespace {

std::string nested_array(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJson, RefusesDocumentsNestedPastTheLimitAndKeepsTheRest) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {nested_array(kMaxJsonDepth), true},
      {nested_array(kMaxJsonDepth + 1), false},
      // The shape of a hostile feed: small, and far too deep to copy or print.
      {R"({"version":"9.9.9","x":)" + nested_array(120000) + "}", false},
      {std::string(120000, '['), false},
      {R"({"a":{"b":{"c":[1,2,{"d":null}]}}})", true},
      {"[1,2", false},
      {"[1] [2]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_bounded_json(c.text);
    EXPECT_EQ(!parsed.is_discarded(), c.accepted) << c.text.substr(0, 60);
  }
  EXPECT_EQ(parse_bounded_json(R"({"b":1,"a":[true]})"),
            nlohmann::json::parse(R"({"a":[true],"b":1})"));
  // Depth counts open containers, siblings do not add up.
  EXPECT_FALSE(parse_bounded_json("[[],[1],{\"a\":1}]", 2).is_discarded());
  EXPECT_TRUE(parse_bounded_json("[[[1]]]", 2).is_discarded());
  EXPECT_TRUE(parse_bounded_json(R"({"a":[{"b":{}}]})", 3).is_discarded());
}

TEST(BoundedJson, AKeyGivenTwiceKeepsItsLastValue) {
  EXPECT_EQ(parse_bounded_json(R"({"a":1,"b":{"c":true,"c":null},"a":[2,{"x":"y"}]})"),
            nlohmann::json::parse(R"({"a":[2,{"x":"y"}],"b":{"c":null}})"));
  EXPECT_EQ(parse_bounded_json(R"({"a":{"deep":[1]},"a":3})")["a"], 3);
  // An ordered value keeps the place of the key's first appearance.
  EXPECT_EQ(parse_bounded_json<nlohmann::ordered_json>(R"({"b":1,"a":2,"b":3})").dump(),
            R"({"b":3,"a":2})");
}

TEST(BoundedJson, ReadsEveryKindOfValueAsTheLibraryDoes) {
  // A records section of eleven years: one object of 20,000 members.
  std::string wide = "{";
  for (int i = 0; i < 20000; ++i) {
    wide += (i ? ",\"" : "\"") + std::to_string(i) + R"(":{"n":)" + std::to_string(i) +
            R"(,"t":"x\u00e9","f":-1.5e3,"u":18446744073709551615,"b":[true,false,null]})";
  }
  wide += "}";
  const auto parsed = parse_bounded_json(wide);
  ASSERT_FALSE(parsed.is_discarded());
  EXPECT_EQ(parsed.size(), 20000u);
  EXPECT_EQ(parsed, nlohmann::json::parse(wide));
  EXPECT_TRUE(parsed["7"]["u"].is_number_unsigned());
  EXPECT_TRUE(parsed["7"]["f"].is_number_float());
  EXPECT_EQ(parse_bounded_json("\"text\""), "text");
  EXPECT_EQ(parse_bounded_json(" 5 "), 5);
}

TEST(LaunchMessage, ReadsTheArgumentsAndFolderAndNothingFromAnythingElse) {
  const LaunchMessage launch =
      parse_launch_message(R"({"args":["quorvel","--background",7,null],"cwd":"/home/u"})");
  EXPECT_EQ(launch.args, (std::vector<std::string>{"quorvel", "--background"}));
  EXPECT_EQ(launch.cwd, "/home/u");

  for (const std::string& line :
       {std::string("not json"), std::string("[]"), std::string(R"({"args":"x","cwd":5})"),
        R"({"args":)" + nested_array(200000) + "}", std::string(300000, '{')}) {
    const LaunchMessage empty = parse_launch_message(line);
    EXPECT_TRUE(empty.args.empty()) << line.substr(0, 40);
    EXPECT_TRUE(empty.cwd.empty()) << line.substr(0, 40);
  }
}

}  // namespace
}  // namespace quorvel::shell
