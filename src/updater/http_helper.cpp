#include "updater/http_helper.h"

#include <cstring>

#include "common/bounded_json.h"

namespace quorvel {
namespace {

// Far above any reason phrase or error text; the body has its own limit.
constexpr uint64_t kMaxTextBytes = 64 * 1024;

void append_u64(std::string& out, uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void append_text(std::string& out, const std::string& text) {
  append_u64(out, text.size());
  out += text;
}

bool read_u64(const ReadExactly& read, uint64_t& value) {
  char bytes[sizeof value];
  if (!read(bytes, sizeof bytes)) return false;
  std::memcpy(&value, bytes, sizeof value);
  return true;
}

bool read_text(const ReadExactly& read, uint64_t max_bytes, std::string& text) {
  uint64_t size = 0;
  if (!read_u64(read, size) || size > max_bytes) return false;
  text.resize(size);
  return size == 0 || read(text.data(), size);
}

}  // namespace

std::string encode_http_request(const HttpRequest& request) {
  nlohmann::json json = {{"url", request.url},
                         {"accept", request.accept},
                         {"userAgent", request.user_agent},
                         {"timeoutMs", request.timeout_ms},
                         {"maxBytes", request.max_bytes},
                         {"minBytesPerSecond", request.min_bytes_per_second}};
  if (request.total_timeout_ms) json["totalTimeoutMs"] = *request.total_timeout_ms;
  if (request.ca_file) json["caFile"] = request.ca_file->string();
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<HttpRequest> decode_http_request(const std::string& text) {
  const nlohmann::json json = parse_bounded_json(text);
  if (!json.is_object()) return Failure{"The request is not a JSON object"};
  try {
    HttpRequest request;
    request.url = json.at("url").get<std::string>();
    request.accept = json.at("accept").get<std::string>();
    request.user_agent = json.at("userAgent").get<std::string>();
    request.timeout_ms = json.at("timeoutMs").get<int64_t>();
    request.max_bytes = json.at("maxBytes").get<uint64_t>();
    request.min_bytes_per_second = json.at("minBytesPerSecond").get<uint64_t>();
    if (json.contains("totalTimeoutMs")) {
      request.total_timeout_ms = json.at("totalTimeoutMs").get<int64_t>();
    }
    if (json.contains("caFile")) request.ca_file = json.at("caFile").get<std::string>();
    return request;
  } catch (const nlohmann::json::exception& error) {
    return Failure{std::string("The request cannot be read: ") + error.what()};
  }
}

std::string encode_piece_frame(uint64_t length, std::optional<uint64_t> content_length) {
  std::string frame(1, static_cast<char>(HttpFrame::kPiece));
  append_u64(frame, length);
  append_u64(frame, content_length ? *content_length + 1 : 0);
  return frame;
}

std::string encode_reply_frame(const HttpReply& reply) {
  std::string frame(1, static_cast<char>(HttpFrame::kReply));
  append_u64(frame, static_cast<uint64_t>(static_cast<int64_t>(reply.status)));
  append_text(frame, reply.reason);
  append_text(frame, reply.body);
  return frame;
}

std::string encode_failure_frame(const std::string& error) {
  std::string frame(1, static_cast<char>(HttpFrame::kFailure));
  append_text(frame, error);
  return frame;
}

Result<HttpReply> read_http_frames(const ReadExactly& read, uint64_t max_bytes,
                                   const OnPiece& on_piece) {
  for (;;) {
    char tag = 0;
    if (!read(&tag, 1)) return Failure{kHttpNoAnswer};
    switch (static_cast<HttpFrame>(tag)) {
      case HttpFrame::kPiece: {
        uint64_t length = 0;
        uint64_t announced = 0;
        if (!read_u64(read, length) || !read_u64(read, announced)) return Failure{kHttpNoAnswer};
        if (on_piece) {
          on_piece(length, announced == 0 ? std::nullopt : std::optional<uint64_t>(announced - 1));
        }
        break;
      }
      case HttpFrame::kReply: {
        HttpReply reply;
        uint64_t status = 0;
        if (!read_u64(read, status) || !read_text(read, kMaxTextBytes, reply.reason) ||
            !read_text(read, max_bytes, reply.body)) {
          return Failure{kHttpNoAnswer};
        }
        reply.status = static_cast<long>(static_cast<int64_t>(status));
        return reply;
      }
      case HttpFrame::kFailure: {
        std::string error;
        if (!read_text(read, kMaxTextBytes, error)) return Failure{kHttpNoAnswer};
        return Failure{error};
      }
      default:
        return Failure{kHttpNoAnswer};
    }
  }
}

}  // namespace quorvel
