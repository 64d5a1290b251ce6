#pragma once

// The message a second launch hands to the running instance: one line of
// JSON, {"args": [texts], "cwd": text}, then a line break.
//
// Thread-safety: plain functions over values; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
};

// What a received line (without its line break) says. Anything that is not
// such an object, or nests too deep, reads as no arguments and no folder;
// arguments that are not texts are left out. Never fails.
LaunchMessage parse_launch_message(std::string_view line);

}  // namespace quorvel::shell
