#include "shell/helper_greeting.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/whole_io.h"
#include "shell/helper_build.h"

namespace quorvel::shell {
namespace {

constexpr std::string_view kGreetingStart = "quorvel-helper-build ";

// Reads one line from `fd`, a byte at a time so that nothing after it is
// taken: its text without the line break, or nothing at the end of the
// stream or past `kMaxGreetingBytes`.
std::optional<std::string> read_line(int fd) {
  std::string line;
  while (line.size() < kMaxGreetingBytes) {
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (byte == '\n') return line;
    line += byte;
  }
  return std::nullopt;
}

}  // namespace

std::string_view build_identity() { return kHelperBuildIdentity; }

std::string greeting_line(std::string_view identity) {
  std::string line(kGreetingStart);
  line += identity;
  line += '\n';
  return line;
}

std::optional<std::string> greeting_identity(std::string_view line) {
  if (!line.starts_with(kGreetingStart) || line.size() == kGreetingStart.size()) {
    return std::nullopt;
  }
  return std::string(line.substr(kGreetingStart.size()));
}

bool greet_program(std::string_view helper_name) {
  if (write_all(STDOUT_FILENO, greeting_line()) != 0) return false;
  const std::optional<std::string> line = read_line(STDIN_FILENO);
  const std::optional<std::string> identity = line ? greeting_identity(*line) : std::nullopt;
  if (identity == build_identity()) return true;
  const std::string theirs = identity ? "another build (" + *identity + ")" : "no build it names";
  std::fprintf(stderr, "%.*s: refused a program of %s; this helper is of build %.*s\n",
               static_cast<int>(helper_name.size()), helper_name.data(), theirs.c_str(),
               static_cast<int>(build_identity().size()), build_identity().data());
  return false;
}

}  // namespace quorvel::shell
