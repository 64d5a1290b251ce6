#include "main/command_gate.h"

#include <algorithm>
#include <utility>

namespace quorvel {

CommandGate::CommandGate(std::vector<std::string_view> names, shell::CommandHandler dispatch)
    : names_(std::move(names)), dispatch_(std::move(dispatch)) {}

bool CommandGate::pass(shell::Invocation call) {
  if (open_) return dispatch_(std::move(call));
  if (std::ranges::find(names_, std::string_view(call.command)) == names_.end()) return false;
  waiting_.push_back(std::move(call));
  return true;
}

void CommandGate::open() {
  if (open_) return;
  open_ = true;
  // A kept call may lead to more calls; those come through the shell, later.
  std::vector<shell::Invocation> kept = std::move(waiting_);
  waiting_.clear();
  for (shell::Invocation& call : kept) {
    if (!dispatch_(call)) call.responder.reject("Unknown command: " + call.command);
  }
}

}  // namespace quorvel
