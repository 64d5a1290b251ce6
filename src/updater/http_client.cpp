#include "updater/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace quorvel {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const OnPiece* on_piece = nullptr;
  std::string body;
  std::string server_reason;  // of the last status line
  bool refused_status = false;
  bool too_large = false;
  bool too_slow = false;
  bool below_floor = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // Bytes received by a moment, oldest first, spanning the last window.
  struct Sample {
    std::chrono::steady_clock::time_point at;
    uint64_t received;
  };
  std::deque<Sample> samples{{started, 0}};
};

// Samples are kept this far apart at least, so a fast download keeps a few
// hundred of them, not one per piece.
constexpr std::chrono::milliseconds kSampleSpacing{100};

bool is_success(long status) { return status >= 200 && status <= 299; }

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A status line: "HTTP/1.1 404 Not Found"; each redirect brings a new one.
  if (line.starts_with("HTTP/")) {
    transfer.server_reason.clear();
    const size_t code = line.find(' ');
    const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (reason != std::string_view::npos) {
      std::string_view text = line.substr(reason + 1);
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
      transfer.server_reason = std::string(text);
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    // The body of a refusal is of no use: stop reading it.
    transfer.refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer.body.size() + length > transfer.request->max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body.append(data, length);
  if (*transfer.on_piece) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::optional<uint64_t> content_length;
    if (announced >= 0) content_length = static_cast<uint64_t>(announced);
    (*transfer.on_piece)(length, content_length);
  }
  return length;
}

// True when less arrived over the last window (the request time-out) than
// the slowest speed allows. The average over the whole window is what
// counts: curl's own low-speed check averages a few seconds only, so a
// burst now and then would reset it for ever.
bool below_floor_over_window(Transfer& transfer, std::chrono::steady_clock::time_point now,
                             uint64_t received) {
  const std::chrono::milliseconds window{std::max<int64_t>(transfer.request->timeout_ms, 0)};
  auto& samples = transfer.samples;
  if (now - samples.back().at >= kSampleSpacing) samples.push_back({now, received});
  // The oldest sample kept is the newest one at least a window old.
  while (samples.size() >= 2 && now - samples[1].at >= window) samples.pop_front();
  const auto& start = samples.front();
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - start.at).count();
  if (span < window.count()) return false;  // not a whole window yet
  const uint64_t arrived = received - start.received;
  return arrived * 1000 < transfer.request->min_bytes_per_second * static_cast<uint64_t>(span);
}

// True when the request has lasted longer than the time-out for connecting,
// again for the first bytes, plus what has arrived at the slowest speed
// allowed. Only what arrived counts: an announced size is the server's word,
// and a large one would allow hours.
bool outlasts_allowance(const Transfer& transfer, std::chrono::steady_clock::time_point now,
                        uint64_t received) {
  const uint64_t min_speed = transfer.request->min_bytes_per_second;
  const uint64_t allowed_ms =
      2 * static_cast<uint64_t>(std::max<int64_t>(transfer.request->timeout_ms, 0)) +
      received / min_speed * 1000 + received % min_speed * 1000 / min_speed;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.started).count();
  return static_cast<uint64_t>(elapsed) > allowed_ms;
}

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.request->min_bytes_per_second == 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  const auto arrived = static_cast<uint64_t>(std::max<curl_off_t>(received, 0));
  if (below_floor_over_window(transfer, now, arrived)) {
    transfer.below_floor = true;
    return 1;  // aborts the transfer
  }
  if (outlasts_allowance(transfer, now, arrived)) {
    transfer.too_slow = true;
    return 1;
  }
  return 0;
}

}  // namespace

std::string http_status_text(long status, const std::string& server_reason) {
  static const std::map<long, std::string> kReasons = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  std::string text = std::to_string(status);
  if (const auto it = kReasons.find(status); it != kReasons.end()) return text + " " + it->second;
  if (!server_reason.empty()) return text + " " + server_reason;
  return text;
}

Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece) {
  if (!curl_ready()) return Failure{"The HTTP client cannot start"};
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return Failure{"The HTTP client cannot start"};
  CURL* curl = handle.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  if (!headers) return Failure{"The HTTP client cannot start"};

  Transfer transfer;
  transfer.handle = curl;
  transfer.request = &request;
  transfer.on_piece = &on_piece;
  char error_text[CURL_ERROR_SIZE] = {};

  bool options_set =
      curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      // https only, also where a redirect leads; the peer and its name are
      // always verified.
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str()) == CURLE_OK &&
      // Threads of their own call this: no signals.
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout_ms)) ==
          CURLE_OK &&
      // A reply that stalls or trickles for the time-out fails; a slow but
      // real download goes on (see on_progress).
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(request.max_bytes)) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
  if (options_set && request.total_timeout_ms) {
    options_set = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                                   static_cast<long>(*request.total_timeout_ms)) == CURLE_OK;
  }
  if (options_set && request.ca_file) {
    options_set = curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file->c_str()) == CURLE_OK &&
                  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!options_set) return Failure{"The HTTP client cannot be set up"};

  const CURLcode code = curl_easy_perform(curl);
  HttpReply reply;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (code != CURLE_OK && !transfer.refused_status) {
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return Failure{"The reply is larger than " + std::to_string(request.max_bytes) + " bytes"};
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL) return Failure{"Only https URLs are allowed"};
    if (transfer.below_floor) {
      return Failure{
          "The reply is too slow: less than " + std::to_string(request.min_bytes_per_second) +
          " bytes per second arrived over " + std::to_string(request.timeout_ms) + " ms"};
    }
    if (transfer.too_slow) {
      return Failure{"The reply is too slow: it took longer than its size allows at " +
                     std::to_string(request.min_bytes_per_second) + " bytes per second"};
    }
    return Failure{error_text[0] != '\0' ? std::string(error_text)
                                         : std::string(curl_easy_strerror(code))};
  }
  reply.reason = http_status_text(reply.status, transfer.server_reason);
  if (is_success(reply.status)) reply.body = std::move(transfer.body);
  return reply;
}

}  // namespace quorvel
