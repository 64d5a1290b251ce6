// The program's `http_get`: the request runs in the helper process
// (http_helper.h), started here and waited for within the request's own
// time-outs.

#include <algorithm>

#include "shell/helper_process.h"
#include "updater/http_client.h"
#include "updater/http_helper.h"

namespace quorvel {
namespace {

// The helper keeps to the request's time-outs itself, checking them about
// once a second; a helper that overruns them by this margin as well no
// longer answers (stopped, or wedged) and is ended.
std::chrono::milliseconds with_margin(int64_t timeout_ms) {
  const int64_t limit = std::max<int64_t>(timeout_ms, 0);
  return std::chrono::milliseconds(limit + limit / 2 + 2000);
}

// A download may go on as long as its pieces keep coming; the wait for any
// one frame is bounded, and the whole request too when it has an overall
// time-out.
shell::HelperLimits helper_limits(const HttpRequest& request) {
  shell::HelperLimits limits{with_margin(request.timeout_ms), std::nullopt};
  if (request.total_timeout_ms) limits.total = with_margin(*request.total_timeout_ms);
  return limits;
}

Failure no_answer(const shell::HelperProcess& helper) {
  if (helper.overran().empty()) return Failure{kHttpNoAnswer};
  return Failure{"The HTTP client was ended: " + helper.overran()};
}

}  // namespace

Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece) {
  auto helper = shell::HelperProcess::start(kHttpHelperFile, helper_limits(request));
  if (!helper) return Failure{"The HTTP client cannot start: " + helper.error()};
  if (!helper->send(encode_http_request(request)) || !helper->finish_sending()) {
    return no_answer(*helper);
  }
  auto outcome = read_http_frames(
      [&helper](char* buffer, size_t size) { return helper->receive(buffer, size); },
      request.max_bytes, on_piece);
  if (!outcome && !helper->overran().empty()) return no_answer(*helper);
  return outcome;
}

}  // namespace quorvel
