// The single-instance hand-over as the running instance reads it: any line
// a local process sends.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/launch_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // The reader cuts the line at its first line break.
  line = line.substr(0, line.find('\n'));
  const auto launch = quorvel::shell::parse_launch_message(line);
  // What it read came from the line.
  size_t total = launch.cwd.size();
  for (const auto& arg : launch.args) total += arg.size();
  if (total > line.size()) __builtin_trap();
  return 0;
}
