#pragma once

// Minisign key pairs and signatures made in the test, with libsodium, in the
// formats the minisign tool writes.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace quorvel::testing {

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

struct SigningKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  static SigningKey generate() {
    if (sodium_init() < 0) std::abort();
    SigningKey key;
    randombytes_buf(key.key_id.data(), key.key_id.size());
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
  }

  std::string key_line() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return to_base64(raw);
  }

  // As the program's configuration holds it: the base64 of the key file.
  std::string public_key_text() const {
    return to_base64("untrusted comment: minisign public key\n" + key_line() + "\n");
  }

  std::string sign_detached(std::string_view message) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key.data());
    return signature;
  }

  // The base64 of a whole signature file for `data`: prehashed ("ED") or
  // legacy ("Ed").
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1772323200") const {
    std::string message(data);
    if (prehashed) {
      message.assign(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
    }
    const std::string signature = sign_detached(message);
    std::string line = prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line += signature;
    const std::string global = sign_detached(signature + std::string(trusted_comment));
    return to_base64("untrusted comment: signature from minisign secret key\n" + to_base64(line) +
                     "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
                     to_base64(global) + "\n");
  }

  // A release's signature: its trusted comment names the version, as
  // `minisign -t "version:0.3.0"` writes it.
  std::string sign_release(std::string_view data, std::string_view version) const {
    return sign(data, true, "version:" + std::string(version));
  }
};

}  // namespace quorvel::testing
