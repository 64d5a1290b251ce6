#include "shell/paths.h"

#include <cstdlib>
#include <string>

namespace quorvel::shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() {
  if (auto appdata = environment("APPDATA")) return std::filesystem::path(*appdata);
  if (auto data_home = environment("XDG_DATA_HOME")) return std::filesystem::path(*data_home);
  if (auto home = environment("HOME")) return std::filesystem::path(*home) / ".local" / "share";
  return Failure{"environment variable not found"};
}

std::filesystem::path user_cache_dir(const std::string& identifier) {
  if (auto cache_home = environment("XDG_CACHE_HOME")) {
    return std::filesystem::path(*cache_home) / identifier;
  }
  if (auto home = environment("HOME")) {
    return std::filesystem::path(*home) / ".cache" / identifier;
  }
  return std::filesystem::temp_directory_path() / identifier;
}

}  // namespace quorvel::shell
