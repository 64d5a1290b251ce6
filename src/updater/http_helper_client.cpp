// The program's `http_get`: the request runs in the helper process
// (http_helper.h), started here and waited for.

#include "shell/helper_process.h"
#include "updater/http_client.h"
#include "updater/http_helper.h"

namespace quorvel {

Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece) {
  auto helper = shell::HelperProcess::start(kHttpHelperFile);
  if (!helper) return Failure{"The HTTP client cannot start: " + helper.error()};
  if (!helper->send(encode_http_request(request)) || !helper->finish_sending()) {
    return Failure{kHttpNoAnswer};
  }
  return read_http_frames(
      [&helper](char* buffer, size_t size) { return helper->receive(buffer, size); },
      request.max_bytes, on_piece);
}

}  // namespace quorvel
