#pragma once

// HTTPS GET requests for the updater, on libcurl: https only (also across
// redirects), certificate and host name always verified, the whole body
// gathered in memory up to a limit.
//
// Thread-safety: each call is independent; any thread, several at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace quorvel {

struct HttpRequest {
  std::string url;     // must be https
  std::string accept;  // the Accept header
  std::string user_agent;
  // Connecting, and any wait for the next bytes of the reply, may last this
  // long before the request fails.
  int64_t timeout_ms = 30000;
  // When set, the whole request may last no longer than this.
  std::optional<int64_t> total_timeout_ms;
  // A longer body (announced or received) fails the request.
  uint64_t max_bytes = 0;
  // The slowest reply that goes on: one whose average speed over any span of
  // `timeout_ms` stays below this fails, and so does one that lasts longer
  // than twice `timeout_ms` plus what has arrived at this speed. Keeps a
  // server that trickles, or sends a burst now and then, from holding a
  // request (and the updater's busy flag) for ever, whatever size it
  // announces.
  uint64_t min_bytes_per_second = 4096;
  // For tests only: trust the certificates in this file instead of the
  // system's. The program never sets it.
  std::optional<std::filesystem::path> ca_file;
};

// Called for every piece of a successful reply's body as it arrives, with the
// piece's length and the body's size when the server announced one
// (Content-Length).
using OnPiece = std::function<void(uint64_t length, std::optional<uint64_t> content_length)>;

struct HttpReply {
  long status = 0;
  std::string reason;  // "404 Not Found": the code and its reason phrase
  std::string body;    // empty unless the status is 2xx
};

// Sends the request. A reply of any status is a success here (its body is
// read only for 2xx, and only then are pieces reported); a failure to connect,
// to verify the server, to receive in time or within `max_bytes` is an error
// text.
Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece = nullptr);

// "404 Not Found" for 404: the code and its usual reason phrase, else the
// phrase the server sent, else the code alone.
std::string http_status_text(long status, const std::string& server_reason = {});

}  // namespace quorvel
