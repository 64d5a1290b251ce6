#pragma once

// A small HTTPS server on 127.0.0.1 for tests of the update client, with a
// self-signed certificate made when the test starts. Each path answers with
// a canned reply: a status, a body sent in pieces, with or without a
// Content-Length, after an optional stall. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

// Makes a self-signed certificate for 127.0.0.1 in `folder`: cert.pem and
// key.pem. False when openssl fails.
inline bool make_test_certificate(const std::filesystem::path& folder) {
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
      "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct CannedReply {
  CannedReply(int status_ = 200, std::string reason_ = "OK", std::string body_ = {},
              bool content_length_ = true, std::vector<size_t> pieces_ = {}, int stall_ms_ = 0,
              int piece_delay_ms_ = 5)
      : status(status_),
        reason(std::move(reason_)),
        body(std::move(body_)),
        content_length(content_length_),
        pieces(std::move(pieces_)),
        stall_ms(stall_ms_),
        piece_delay_ms(piece_delay_ms_) {}

  int status;
  std::string reason;
  std::string body;
  bool content_length;
  std::vector<size_t> pieces;  // sizes the body is sent in; empty: one piece
  int stall_ms;                // before the body is sent
  int piece_delay_ms;          // after each piece
  // The Content-Length sent in place of the body's own size (the body is
  // sent as it is, and the connection then closed).
  std::optional<size_t> announced_length;
};

class HttpsTestServer {
 public:
  explicit HttpsTestServer(const std::filesystem::path& folder) {
    // A client that gives up mid-reply must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    ready_ =
        context_ != nullptr &&
        SSL_CTX_use_certificate_file(context_, (folder / "cert.pem").c_str(), SSL_FILETYPE_PEM) ==
            1 &&
        SSL_CTX_use_PrivateKey_file(context_, (folder / "key.pem").c_str(), SSL_FILETYPE_PEM) == 1;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ready_ = ready_ && listener_ >= 0 &&
             ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_, 8) == 0 &&
             ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    if (ready_) thread_ = std::thread([this] { serve(); });
  }

  ~HttpsTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    if (context_ != nullptr) SSL_CTX_free(context_);
  }

  bool ready() const { return ready_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  void answer(const std::string& path, CannedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // The request lines and headers received so far.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;  // shut down
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, connection);
      if (SSL_accept(ssl) == 1) handle(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      ::close(connection);
    }
  }

  void handle(SSL* ssl) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    CannedReply reply{404, "Not Found", "no such path", true, {}, 0};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
      if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    if (reply.content_length)
      head +=
          "Content-Length: " + std::to_string(reply.announced_length.value_or(reply.body.size())) +
          "\r\n";
    head += "Connection: close\r\n\r\n";
    if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
    if (reply.stall_ms > 0) {
      std::unique_lock lock(mutex_);
      if (stop_.wait_for(lock, std::chrono::milliseconds(reply.stall_ms),
                         [this] { return stopping_; })) {
        return;
      }
    }
    std::vector<size_t> pieces = reply.pieces;
    if (pieces.empty()) pieces.push_back(reply.body.size());
    size_t sent = 0;
    for (size_t piece : pieces) {
      if (piece == 0) continue;
      if (SSL_write(ssl, reply.body.data() + sent, static_cast<int>(piece)) <= 0) return;
      sent += piece;
      std::unique_lock lock(mutex_);
      if (stop_.wait_for(lock, std::chrono::milliseconds(reply.piece_delay_ms),
                         [this] { return stopping_; })) {
        return;
      }
    }
  }

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stop_;
  // Guarded by mutex_.
  bool stopping_ = false;
  std::map<std::string, CannedReply> replies_;
  std::vector<std::string> requests_;
};

}  // namespace quorvel::testing
