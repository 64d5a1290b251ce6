// The command dispatcher as the pages reach it: a sequence of calls, each
// parsed from JSON as the shell parses a page's message, against the store
// on an in-memory database. A call that is refused must leave every byte of
// the database as it was, and the stored state must load after every call.
//
// Input: one call or an array of calls, each {"window": label, "command":
// name, "args": object}.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "common/bounded_json.h"
#include "common/window_labels.h"
#include "main/commands.h"
#include "support/test_app.h"
#include "updater/updater.h"

namespace {

using quorvel::shell::Json;

// The database's bytes exactly, as SQLite would write them to a file.
std::string database_bytes(quorvel::testing::TestApp& t) {
  auto database = t.database.lock();
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(database->handle(), "main", &size, 0);
  if (bytes == nullptr) __builtin_trap();
  std::string copy(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  return copy;
}

// The updater's lines (a check cannot reach a feed here) go nowhere.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

struct Quiet {
  Quiet() { environment.log = &log; }
  NullBuffer buffer;
  std::ostream log{&buffer};
  quorvel::UpdaterEnvironment environment = quorvel::updater_environment_of(nullptr);
};

void run_call(quorvel::testing::TestApp& t, const Json& call) {
  if (!call.is_object()) return;
  const auto command = call.find("command");
  if (command == call.end() || !command->is_string()) return;
  std::string label = quorvel::kMainLabel;
  if (const auto window = call.find("window"); window != call.end() && window->is_string()) {
    label = window->get<std::string>();
  }
  Json args = Json::object();
  if (const auto given = call.find("args"); given != call.end() && given->is_object()) {
    args = *given;
  }

  const std::string before = database_bytes(t);
  const auto outcome = t.shell.invoke(label, command->get<std::string>(), std::move(args));
  t.settle();
  if (!outcome->ok) return;  // answered later: nothing here leaves a call open
  if (!*outcome->ok && database_bytes(t) != before) __builtin_trap();

  const auto loaded = t.shell.invoke(quorvel::kMainLabel, "load_state");
  if (!loaded->ok || !*loaded->ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  const Json input =
      quorvel::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (input.is_discarded()) return 0;

  quorvel::testing::TestApp t(1772323200000);  // 2026-03-01
  t.app.env.updater = &quiet.environment;
  t.shell.set_command_handler([&t](quorvel::shell::Invocation call) {
    return quorvel::dispatch_command(t.app, std::move(call));
  });
  if (input.is_array()) {
    for (size_t i = 0; i < input.size() && i < 16; ++i) run_call(t, input[i]);
  } else {
    run_call(t, input);
  }
  return 0;
}
