#pragma once

// Checking minisign signatures (Ed25519), as made by the minisign tool:
// the prehashed form "ED" (the signature covers the BLAKE2b-512 digest of the
// file) and the legacy form "Ed" (the file itself). The key id in the
// signature must be the public key's, and the trusted comment's own
// signature must hold too. All cryptography is libsodium's.
//
// Thread-safety: plain functions over values; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads a public key given as the base64 text of a minisign public-key file
// (its comment line and its key line), as the file text itself, or as the key
// line alone. Fails with a short text when none of these holds an Ed25519
// key.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `data` against `signature`: the base64 text of a minisign signature
// file (untrusted comment, signature, trusted comment, global signature).
// Succeeds only when the key id matches, the signature of the data holds and
// the signature of the trusted comment holds; else a short text says which
// failed.
Status verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                       std::string_view data);

// `verify_minisign`, answering with the trusted comment (the text after
// "trusted comment: ") once everything holds: the only part of a signature
// file besides the data that the key vouches for.
Result<std::string> verified_trusted_comment(const MinisignPublicKey& key,
                                             std::string_view signature, std::string_view data);

}  // namespace quorvel
