#include "shell/launch_message.h"

#include "common/bounded_json.h"

namespace quorvel::shell {

LaunchMessage parse_launch_message(std::string_view line) {
  const auto message = parse_bounded_json(line);
  LaunchMessage launch;
  if (!message.is_object()) return launch;
  if (const auto args = message.find("args"); args != message.end() && args->is_array()) {
    for (const auto& arg : *args) {
      if (arg.is_string()) launch.args.push_back(arg.get<std::string>());
    }
  }
  if (const auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) {
    launch.cwd = cwd->get<std::string>();
  }
  return launch;
}

}  // namespace quorvel::shell
