#pragma once

// Whole reads and writes on a descriptor: a short count or a signal is not
// the end, so every caller would otherwise loop on read(2) and write(2)
// itself.
//
// Thread-safety: plain functions over the caller's descriptor; any thread.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Writes all of `bytes` to `fd`: 0, or the error that stopped it (EIO when
// the descriptor took nothing).
inline int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Reads `fd` to the end of its stream, or until an error or `max_bytes`,
// whichever comes first: what was read by then.
inline std::string read_to_end(int fd, size_t max_bytes) {
  std::string text;
  char buffer[4096];
  while (text.size() < max_bytes) {
    const size_t wanted = std::min(sizeof buffer, max_bytes - text.size());
    const ssize_t n = ::read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace quorvel
