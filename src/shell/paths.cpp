#include "shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// An XDG base folder: relative values are invalid and ignored, so that the
// folder never depends on where the program was started from.
std::optional<std::filesystem::path> xdg_folder(const char* name) {
  auto value = environment(name);
  if (!value || !std::filesystem::path(*value).is_absolute()) return std::nullopt;
  return std::filesystem::path(*value);
}

// $HOME, else the home folder of the user's account.
std::optional<std::filesystem::path> home_folder() {
  if (auto home = environment("HOME")) return std::filesystem::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() {
  if (auto appdata = environment("APPDATA")) return std::filesystem::path(*appdata);
  if (auto data_home = xdg_folder("XDG_DATA_HOME")) return *data_home;
  if (auto home = environment("HOME")) return std::filesystem::path(*home) / ".local" / "share";
  return Failure{"environment variable not found"};
}

Result<std::filesystem::path> user_config_dir() {
  if (auto config_home = xdg_folder("XDG_CONFIG_HOME")) return *config_home;
  if (auto home = environment("HOME")) return std::filesystem::path(*home) / ".config";
  return Failure{"environment variable not found"};
}

std::filesystem::path user_cache_dir(const std::string& identifier) {
  if (auto cache_home = xdg_folder("XDG_CACHE_HOME")) return *cache_home / identifier;
  if (auto home = home_folder()) return *home / ".cache" / identifier;
  // An account without a home: the temporary folder, under this user's name.
  return std::filesystem::temp_directory_path() /
         (identifier + "-" + std::to_string(::getuid()));
}

}  // namespace quorvel::shell
