#pragma once

// Holds the pages' commands back until the database is open. The program
// opens its data on a thread of its own while the web process starts, so
// the main page may call before the data is there; such a call waits (it is
// answered once the data is open) rather than fails.
//
// Used only where the shell serves commands (`open` through
// `Shell::serve_in_order`), so the calls it keeps stay in their order.

#include <functional>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace quorvel {

class CommandGate {
 public:
  // `dispatch` serves one call, as `dispatch_command` does; `names` are the
  // commands it knows (a call of any other name is never kept).
  CommandGate(std::vector<std::string_view> names, shell::CommandHandler dispatch);

  // Before `open`: keeps a call of a known name and returns true, returns
  // false for any other name (the shell refuses it). After: `dispatch`.
  bool pass(shell::Invocation call);

  // Serves the kept calls in the order they came, then lets every later
  // call through. Once; later calls do nothing.
  void open();

  bool is_open() const { return open_; }

 private:
  std::vector<std::string_view> names_;
  shell::CommandHandler dispatch_;
  bool open_ = false;
  std::vector<shell::Invocation> waiting_;
};

}  // namespace quorvel
