/*
 * Finds the user's data, configuration, cache and download folders from environment variables,
 * falling back to the account's home folder, and creates private folders and files in a way that
 * does not follow entries another user could have planted. Every folder function reads the
 * environment anew on each call, and user_download_dir also parses user-dirs.dirs line by line
 * through user_dir_entry. private_temporary_folder and user_cache_dir depend on
 * ensure_private_folder to reject a shared folder that is not this user's. write_new_file leaves
 * exclusive creation to create_new_file.
 */
#include "shell/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/save_file.h"

namespace quorvel::shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so HOME="" falls through to the next source instead of
  // yielding an empty relative path.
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
  // $HOME wins even when it differs from the account entry; only an unset or empty one reaches the
  // password database.
  if (auto home = environment("HOME")) return std::filesystem::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup that does not fit the fixed buffer makes getpwuid_r fail, and that is treated as
  // having no home.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

// The folder of one line of user-dirs.dirs, which holds shell-style lines such
// as XDG_DOWNLOAD_DIR="$HOME/Downloads": a quoted value with backslash escapes
// that starts with "$HOME" or "/". Anything else names no folder.
std::optional<std::filesystem::path> user_dir_entry(std::string_view line, std::string_view name,
                                                    const std::filesystem::path& home) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  // Only the variable at the start of a line, after blanks, counts, so a line beginning with '#'
  // never matches. A longer name sharing the prefix fails the '="' check below.
  if (!line.starts_with(name)) return std::nullopt;
  line.remove_prefix(name.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with("=\"")) return std::nullopt;
  line.remove_prefix(2);
  std::string value;
  bool closed = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    // A backslash keeps the next character literally, so \" adds a quote without closing the
    // value; a lone backslash at the end is kept.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  if (!closed) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  // Matches "$HOME" alone or followed by '/'. "$HOMEX" is not expanded and, because it does not
  // start with '/', names no folder.
  if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const auto rest = value.find_first_not_of('/', kHome.size());
    // For example, "$HOME//Downloads" skips both slashes and gives home/"Downloads", while
    // "$HOME/" leaves nothing after the slashes and gives home itself.
    return rest == std::string::npos ? home : home / value.substr(rest);
  }
  if (value.starts_with('/')) return std::filesystem::path(value);
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() {
  // APPDATA is checked before the XDG variable and, unlike it, is taken even when it is relative.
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

Result<std::filesystem::path> user_download_dir() {
  const auto home = home_folder();
  if (!home) return Failure{"environment variable not found"};
  std::optional<std::filesystem::path> named;
  // A missing configuration folder or an unreadable file leaves named empty, so the home folder is
  // returned.
  if (auto config = user_config_dir()) {
    std::ifstream file(*config / "user-dirs.dirs");
    // The last line that names the folder counts, as when the shell sources it.
    for (std::string line; std::getline(file, line);) {
      if (auto entry = user_dir_entry(line, "XDG_DOWNLOAD_DIR", *home)) named = std::move(entry);
    }
  }
  return named.value_or(*home);
}

std::filesystem::path user_cache_dir(const std::string& identifier) {
  if (auto cache_home = xdg_folder("XDG_CACHE_HOME")) return *cache_home / identifier;
  if (auto home = home_folder()) return *home / ".cache" / identifier;
  // An account without a home: the shared temporary folder, under this
  // user's name, and only when the folder there is this user's own.
  return private_temporary_folder(identifier + "-" + std::to_string(::getuid()));
}

std::filesystem::path private_temporary_folder(const std::string& name) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  // With no temporary folder the result is an empty path, the same as when the privacy check
  // fails.
  if (error) return {};
  std::filesystem::path folder = temporary / name;
  if (!ensure_private_folder(folder)) return {};
  return folder;
}

Status ensure_private_folder(const std::filesystem::path& folder, FolderLink link) {
  // EEXIST is tolerated because an existing entry, whoever made it, must still pass the checks
  // below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Failure{folder.string() + ": " + std::strerror(errno)};
  }
  struct stat info {};
  // lstat reports a link as a link, so with kRefused a symlink fails S_ISDIR even when it points
  // at a private folder.
  const int found = link == FolderLink::kFollowed ? ::stat(folder.c_str(), &info)
                                                  : ::lstat(folder.c_str(), &info);
  if (found != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Failure{folder.string() + " is not a private folder of this user"};
  }
  return {};
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  auto failure = [&](int error) {
    return Failure{path.filename().string() + ": " + std::strerror(error)};
  };
  // This removes a link itself, never its target. If the name is created again in between,
  // create_new_file fails with EEXIST instead of writing through it.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(errno);
  // The file is not flushed to disk here (flush is false), and the umask still applies to mode
  // 0600.
  if (const int error = create_new_file(path, bytes, 0600, false); error != 0)
    return failure(error);
  return {};
}

}  // namespace quorvel::shell
