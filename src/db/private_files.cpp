#include "db/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel {
namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Drops the group and other bits of what `fd` is open on, when it is this
// user's and of the expected kind.
void close_to_others(int fd, bool folder) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) return;
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & kOthersBits) == 0) return;
  (void)::fchmod(fd, info.st_mode & ~kOthersBits & 07777);
}

}  // namespace

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return Failure{error.message()};
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Failure{std::strerror(errno)};
  // O_NOFOLLOW: a link stays as the user made it, and so does its target.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link to a folder, or something that is no folder: the latter fails
    // where the program first uses it.
    if (std::filesystem::is_directory(folder, error)) return {};
    return Failure{std::string(std::strerror(ENOTDIR))};
  }
  close_to_others(fd, true);
  ::close(fd);
  return {};
}

void keep_private(const std::filesystem::path& file) {
  // O_NONBLOCK: a FIFO of that name must not hold the start.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  close_to_others(fd, false);
  ::close(fd);
}

}  // namespace quorvel
