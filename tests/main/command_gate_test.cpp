#include "main/command_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

struct Answer {
  bool ok = false;
  std::string text;
  bool given = false;
};

// A call whose answer lands in `answer`.
shell::Invocation call(const std::string& command, Answer& answer) {
  return shell::Invocation{command, shell::Json::object(), "main",
                           shell::Responder([&answer](bool ok, std::string text) {
                             answer = Answer{ok, std::move(text), true};
                           })};
}

// Answers every known call with its own name and records the order served.
struct Served {
  std::vector<std::string> order;
  shell::CommandHandler handler() {
    return [this](shell::Invocation c) {
      if (c.command != "load_state" && c.command != "save_state") return false;
      order.push_back(c.command);
      c.responder.resolve(c.command);
      return true;
    };
  }
};

TEST(CommandGate, CallsBeforeTheDataAreOpenWaitAndAreServedInTheirOrder) {
  Served served;
  CommandGate gate({"load_state", "save_state"}, served.handler());
  Answer load, save, unknown;
  EXPECT_TRUE(gate.pass(call("load_state", load)));
  EXPECT_TRUE(gate.pass(call("save_state", save)));
  // A name the program does not know is refused by the shell at once.
  EXPECT_FALSE(gate.pass(call("no_such_command", unknown)));
  EXPECT_FALSE(load.given);
  EXPECT_FALSE(save.given);
  EXPECT_TRUE(served.order.empty());

  gate.open();
  EXPECT_EQ(served.order, (std::vector<std::string>{"load_state", "save_state"}));
  EXPECT_TRUE(load.ok);
  EXPECT_EQ(load.text, "\"load_state\"");
  EXPECT_TRUE(save.ok);

  // Once open, a call goes straight through, and opening again serves nothing twice.
  Answer later;
  EXPECT_TRUE(gate.pass(call("load_state", later)));
  EXPECT_TRUE(later.given);
  gate.open();
  EXPECT_EQ(served.order.size(), 3u);
}

TEST(CommandGate, AKeptCallTheHandlerDoesNotServeIsRefusedNotLeftUnanswered) {
  Served served;
  CommandGate gate({"load_state", "updater_status"}, served.handler());
  Answer answer;
  ASSERT_TRUE(gate.pass(call("updater_status", answer)));
  gate.open();
  EXPECT_TRUE(answer.given);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Unknown command: updater_status");
}

}  // namespace
}  // namespace quorvel
