#include "updater/http_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quorvel {
namespace {

// Reads from `stream` as the program reads the helper's socket.
ReadExactly reader(const std::string& stream, size_t& at) {
  return [&stream, &at](char* buffer, size_t size) {
    if (stream.size() - at < size) return false;
    std::memcpy(buffer, stream.data() + at, size);
    at += size;
    return true;
  };
}

TEST(HttpHelper, TheRequestCrossesWhole) {
  HttpRequest request;
  request.url = "https://127.0.0.1:8443/feed.json";
  request.accept = "application/json";
  request.user_agent = "Quorvel/0.2.1";
  request.timeout_ms = 1500;
  request.max_bytes = 5242880;
  request.min_bytes_per_second = 1;
  auto plain = decode_http_request(encode_http_request(request));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->url, request.url);
  EXPECT_EQ(plain->accept, request.accept);
  EXPECT_EQ(plain->user_agent, request.user_agent);
  EXPECT_EQ(plain->timeout_ms, 1500);
  EXPECT_EQ(plain->max_bytes, 5242880u);
  EXPECT_EQ(plain->min_bytes_per_second, 1u);
  EXPECT_FALSE(plain->total_timeout_ms);
  EXPECT_FALSE(plain->ca_file);

  request.total_timeout_ms = 0;
  request.ca_file = "/tmp/cert.pem";
  auto full = decode_http_request(encode_http_request(request));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->total_timeout_ms, 0);
  EXPECT_EQ(full->ca_file, std::filesystem::path("/tmp/cert.pem"));

  EXPECT_FALSE(decode_http_request("{\"url\": 5}"));
  EXPECT_FALSE(decode_http_request(""));
}

TEST(HttpHelper, PiecesThenTheReplyReachTheCaller) {
  HttpReply sent{200, "200 OK", std::string("body\0with a zero", 16)};
  const std::string stream = encode_piece_frame(10, std::nullopt) + encode_piece_frame(6, 0) +
                             encode_piece_frame(4, 16) + encode_reply_frame(sent);
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> pieces;
  size_t at = 0;
  auto reply = read_http_frames(reader(stream, at), 16, [&](uint64_t length, auto size) {
    pieces.emplace_back(length, size);
  });
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->reason, "200 OK");
  EXPECT_EQ(reply->body, sent.body);
  const std::vector<std::pair<uint64_t, std::optional<uint64_t>>> expected = {
      {10, std::nullopt}, {6, 0}, {4, 16}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(at, stream.size());
}

TEST(HttpHelper, AFailureOrABrokenStreamEndsTheRequest) {
  const std::string reply = encode_reply_frame({200, "200 OK", "0123456789"});
  const struct {
    const char* name;
    std::string stream;
    std::string error;
  } cases[] = {
      {"the helper's failure", encode_failure_frame("Could not resolve host: example.org"),
       "Could not resolve host: example.org"},
      {"nothing at all", "", "The HTTP client gave no answer"},
      {"a piece cut short", encode_piece_frame(3, 9).substr(0, 5),
       "The HTTP client gave no answer"},
      {"a reply cut short", reply.substr(0, reply.size() - 1), "The HTTP client gave no answer"},
      {"pieces without an outcome", encode_piece_frame(3, std::nullopt),
       "The HTTP client gave no answer"},
      {"an unknown frame", "X", "The HTTP client gave no answer"},
  };
  for (const auto& c : cases) {
    size_t at = 0;
    auto outcome = read_http_frames(reader(c.stream, at), 1000, nullptr);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error(), c.error) << c.name;
  }

  // A body beyond the request's limit is not taken in, whatever the helper says.
  size_t at = 0;
  auto too_long = read_http_frames(reader(reply, at), 9, nullptr);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "The HTTP client gave no answer");
}

}  // namespace
}  // namespace quorvel
