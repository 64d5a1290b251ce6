#pragma once

// The HTTPS client runs in a helper program, `quorvel-http`, started for
// each request and ended with it (shell/helper_process.h): libcurl and its
// TLS stacks (OpenSSL, which cannot be unloaded, and GnuTLS through
// librtmp) would keep about 7 MB in the program from its first update check
// on.
//
// After the greeting (shell/helper_greeting.h), the program's `http_get`
// (http_client.h) writes the request to the helper's standard input as one
// JSON object and reads frames from its standard output until it ends: a
// piece (its length and the announced size), then the reply or the failure.
// The greeting makes sure both ends are of the same build, so the frames use
// the machine's own integers. A helper that goes quiet for longer than the
// request's time-outs allow is ended, and the request fails.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "updater/http_client.h"

namespace quorvel {

inline constexpr char kHttpHelperFile[] = "quorvel-http";
// A helper that ended or broke off before its outcome.
inline constexpr char kHttpNoAnswer[] = "The HTTP client gave no answer";

// The request as the helper reads it, and back.
std::string encode_http_request(const HttpRequest& request);
Result<HttpRequest> decode_http_request(const std::string& text);

enum class HttpFrame : char {
  kPiece = 'P',    // u64 length, u64 announced size + 1 (0: none)
  kReply = 'R',    // i64 status, text reason, text body
  kFailure = 'F',  // text error; a text is its u64 length, then its bytes
};

std::string encode_piece_frame(uint64_t length, std::optional<uint64_t> content_length);
std::string encode_reply_frame(const HttpReply& reply);
std::string encode_failure_frame(const std::string& error);

// Reads the helper's frames from `read` (which fills the buffer it is given
// and answers false at the end of the stream or on an error), calls
// `on_piece` for each piece and yields the final outcome. A body longer than
// `max_bytes`, or a stream that ends early or holds anything else, is a
// failure.
using ReadExactly = std::function<bool(char* buffer, size_t size)>;
Result<HttpReply> read_http_frames(const ReadExactly& read, uint64_t max_bytes,
                                   const OnPiece& on_piece);

}  // namespace quorvel
