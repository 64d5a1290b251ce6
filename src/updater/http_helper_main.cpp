// quorvel-http: sends one HTTPS request (http_helper.h). Reads the request
// from standard input, writes its frames to standard output, and ends.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>

#include "updater/http_helper.h"

namespace {

// The program stops reading only when it has the outcome or gave up on the
// helper: a failed write ends the helper.
void write_all(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(1);
    written += static_cast<size_t>(n);
  }
}

// The request is a few hundred bytes.
constexpr size_t kMaxRequestBytes = 64 * 1024;

std::string read_request() {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxRequestBytes) break;
  }
  return text;
}

}  // namespace

int main() {
  using namespace quorvel;
  try {
    auto request = decode_http_request(read_request());
    if (!request) {
      write_all(encode_failure_frame(request.error()));
      return 1;
    }
    const OnPiece on_piece = [](uint64_t length, std::optional<uint64_t> content_length) {
      write_all(encode_piece_frame(length, content_length));
    };
    auto reply = http_get(*request, on_piece);
    write_all(reply ? encode_reply_frame(*reply) : encode_failure_frame(reply.error()));
  } catch (const std::exception& error) {
    write_all(encode_failure_frame(error.what()));
    return 1;
  }
  return 0;
}
