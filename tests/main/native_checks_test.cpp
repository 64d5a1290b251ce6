// The table of inputs and the exact texts the native checks refuse them with
// (tests/shared/native-checks.json), run against the section checks and the
// command dispatcher. The pages' tests run the same table against their
// in-memory double of the native side, so the two agree by construction.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "db/tracking.h"
#include "db/validation.h"
#include "main/commands.h"
#include "support/test_app.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

const Json& table() {
  static const Json parsed = [] {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    std::ifstream in(std::string(source != nullptr ? source : ".") +
                     "/tests/shared/native-checks.json");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
  }();
  return parsed;
}

Json input_of(const Json& entry) {
  const Json input = entry.contains("from")
                         ? table()["fixtures"].at(entry["from"].get<std::string>())
                         : entry.at("input");
  return entry.contains("patch") ? input.patch(entry["patch"]) : input;
}

// The refusal text as the table writes it: null when the input passes.
Json refusal(const Status& status) { return status ? Json(nullptr) : Json(status.error()); }

Json run_check(const std::string& check, const Json& input) {
  IdSet seen;
  if (check == "place") return refusal(validate_place(input));
  if (check == "settings") return refusal(validate_settings(input));
  if (check == "records") return refusal(validate_records(input, seen));
  if (check == "metadata") return refusal(validate_metadata(input, seen));
  if (check == "tracking") {
    auto tracking = read_tracking(input);
    return tracking ? refusal(validate_tracking(*tracking)) : Json(tracking.error());
  }
  ADD_FAILURE() << "no check named " << check;
  return nullptr;
}

// Each call on a fresh program with an empty store, as the pages' double starts.
Json run_command(const std::string& window, const std::string& command, const Json& args) {
  testing::TestApp test(1772323200000);  // 2026-03-01
  test.shell.set_command_handler(
      [&](shell::Invocation call) { return dispatch_command(test.app, std::move(call)); });
  const auto outcome = test.shell.invoke(window, command, args);
  if (!outcome->ok) return "unanswered";
  return *outcome->ok ? Json(nullptr) : outcome->value;
}

TEST(NativeChecks, EveryCaseOfTheSharedTable) {
  const Json& cases = table().at("cases");
  ASSERT_FALSE(cases.empty());
  for (const Json& entry : cases) {
    const std::string name = entry.at("name").get<std::string>();
    const Json input = input_of(entry);
    const Json got =
        entry.contains("command")
            ? run_command(entry.value("window", "main"), entry["command"].get<std::string>(), input)
            : run_check(entry.at("check").get<std::string>(), input);
    EXPECT_EQ(got, entry.at("error")) << name;
  }
}

}  // namespace
}  // namespace quorvel
