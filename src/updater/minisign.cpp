#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kAlgorithmBytes = 2;
constexpr size_t kKeyIdBytes = 8;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Base64 without line breaks; blanks and line breaks around it are dropped.
std::optional<std::string> decode_base64(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::string out(text.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a text, without their line breaks ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Result<MinisignPublicKey> parse_key_line(std::string_view line) {
  const auto decoded = decode_base64(line);
  if (!decoded || decoded->size() != kAlgorithmBytes + kKeyIdBytes + 32) {
    return Failure{"The public key is not a minisign key"};
  }
  if (decoded->substr(0, kAlgorithmBytes) != "Ed") {
    return Failure{"The public key is not an Ed25519 key"};
  }
  MinisignPublicKey key;
  std::copy_n(bytes(*decoded) + kAlgorithmBytes, kKeyIdBytes, key.key_id.begin());
  std::copy_n(bytes(*decoded) + kAlgorithmBytes + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

// The key line of a public-key file's text, or the text when it is one line.
std::string_view key_line_of(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() >= 2 && starts_with(lines[0], kUntrustedPrefix)) return lines[1];
  return lines.size() == 1 ? lines[0] : std::string_view();
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return Failure{"The cryptography library cannot start"};
  if (const auto file = decode_base64(text); file && starts_with(*file, kUntrustedPrefix)) {
    return parse_key_line(key_line_of(*file));
  }
  return parse_key_line(key_line_of(text));
}

Status verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                       std::string_view data) {
  auto comment = verified_trusted_comment(key, signature, data);
  if (!comment) return Failure{comment.error()};
  return {};
}

Result<std::string> verified_trusted_comment(const MinisignPublicKey& key,
                                             std::string_view signature, std::string_view data) {
  if (!sodium_ready()) return Failure{"The cryptography library cannot start"};
  const auto file = decode_base64(signature);
  if (!file) return Failure{"The signature is not valid base64"};
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
      !starts_with(lines[2], kTrustedPrefix)) {
    return Failure{"The signature is not a minisign signature"};
  }
  const auto signature_line = decode_base64(lines[1]);
  if (!signature_line ||
      signature_line->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES) {
    return Failure{"The signature is not a minisign signature"};
  }
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, kAlgorithmBytes);
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return Failure{"The signature algorithm is not supported"};
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes(*signature_line) + kAlgorithmBytes)) {
    return Failure{"The signature was made with another key"};
  }
  const unsigned char* data_signature = bytes(*signature_line) + kAlgorithmBytes + kKeyIdBytes;

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::string_view message = data;
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes(data), data.size(), nullptr, 0);
    message = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  if (crypto_sign_verify_detached(data_signature, bytes(message), message.size(), key.key.data()) !=
      0) {
    return Failure{"The signature does not match the file"};
  }

  // The trusted comment is signed together with the signature it follows.
  const auto global_signature = decode_base64(lines[3]);
  if (!global_signature || global_signature->size() != crypto_sign_BYTES) {
    return Failure{"The signature's trusted comment is not signed"};
  }
  std::string signed_comment(reinterpret_cast<const char*>(data_signature), crypto_sign_BYTES);
  signed_comment += lines[2].substr(kTrustedPrefix.size());
  if (crypto_sign_verify_detached(bytes(*global_signature), bytes(signed_comment),
                                  signed_comment.size(), key.key.data()) != 0) {
    return Failure{"The signature's trusted comment does not match"};
  }
  return std::string(lines[2].substr(kTrustedPrefix.size()));
}

}  // namespace quorvel
