// quorvel-http: sends one HTTPS request (http_helper.h). Reads the request
// from standard input, writes its frames to standard output, and ends.

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "common/whole_io.h"
#include "shell/helper_greeting.h"
#include "updater/http_helper.h"

namespace {

// The program stops reading only when it has the outcome or gave up on the
// helper: a failed write ends the helper.
void write_frame(const std::string& bytes) {
  if (quorvel::write_all(STDOUT_FILENO, bytes) != 0) std::_Exit(1);
}

// The request is a few hundred bytes; one over this is cut short and so
// cannot be read.
constexpr size_t kMaxRequestBytes = 64 * 1024;

}  // namespace

int main() {
  using namespace quorvel;
  if (!shell::greet_program(kHttpHelperFile)) return 2;
  try {
    auto request = decode_http_request(read_to_end(STDIN_FILENO, kMaxRequestBytes + 1));
    if (!request) {
      write_frame(encode_failure_frame(request.error()));
      return 1;
    }
    const OnPiece on_piece = [](uint64_t length, std::optional<uint64_t> content_length) {
      write_frame(encode_piece_frame(length, content_length));
    };
    auto reply = http_get(*request, on_piece);
    write_frame(reply ? encode_reply_frame(*reply) : encode_failure_frame(reply.error()));
  } catch (const std::exception& error) {
    write_frame(encode_failure_frame(error.what()));
    return 1;
  }
  return 0;
}
