#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "signing.h"

namespace quorvel {
namespace {

using testing::SigningKey;
using testing::to_base64;

// Made once with the minisign tool (0.11): a key, a file, and its signatures
// in the prehashed and the legacy form.
constexpr std::string_view kToolPublicKey =
    "untrusted comment: minisign public key 65709FECB9874DED\n"
    "RWTtTYe57J9wZafpAj7RWqyjuqkCaatNHurHk/KBCMwYt1ireTlNJId7\n";
constexpr std::string_view kToolFile = "Quorvel installer test vector\n";
constexpr std::string_view kToolPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTtTYe57J9wZSI5ZwGqNviaeR1chtPCLuXFXr0DktURmmdOGfyNtS52SsV5gIFfqFgsIzrb5uPjO2cVGcw43+"
    "xxQCIM5tZ7"
    "ZAM=\n"
    "trusted comment: timestamp:1772323200\tfile:vec.bin\thashed\n"
    "WYp9lc4UtcNpaN1onDNeoPsUGwFralybpKeI060aJogeyV+1gPZStpV7/3IhjIFKBvxPPb//QBuedlSnXG8oDg==\n";
constexpr std::string_view kToolLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWTtTYe57J9wZebWCJTBw3XMIE57G+mQArmHG1TRbCFginSmdo6GboIdnxqMdfBHW152KeZyzZH4CPgSmX2yC7X/"
    "HJZRsRQZ"
    "eAU=\n"
    "trusted comment: timestamp:1772323200\tfile:vec.bin\n"
    "RfUQBxShX55YmSj8q4HLUHcQR2lfwYl/DRNyEIK0/+ZbNwg/3BeRS9g9LnmmTmzbM9iz1mIhr/Jn32hqOnPzAw==\n";

std::string verify(const MinisignPublicKey& key, std::string_view signature,
                   std::string_view data) {
  const Status status = verify_minisign(key, signature, data);
  return status ? "ok" : status.error();
}

TEST(Minisign, AcceptsTheMinisignToolsSignaturesInBothForms) {
  // The key as the configuration holds it, as the file's text and as its key line.
  for (const std::string& text :
       {to_base64(kToolPublicKey), std::string(kToolPublicKey),
        std::string("RWTtTYe57J9wZafpAj7RWqyjuqkCaatNHurHk/KBCMwYt1ireTlNJId7")}) {
    auto key = parse_minisign_public_key(text);
    ASSERT_TRUE(key) << text << ": " << key.error();
    EXPECT_EQ(verify(*key, to_base64(kToolPrehashed), kToolFile), "ok");
    EXPECT_EQ(verify(*key, to_base64(kToolLegacy), kToolFile), "ok");
    EXPECT_EQ(verify(*key, to_base64(kToolPrehashed), "Quorvel installer test vector!\n"),
              "The signature does not match the file");
  }
}

TEST(Minisign, RefusesEveryAlteration) {
  const SigningKey signer = SigningKey::generate();
  const SigningKey stranger = SigningKey::generate();
  SigningKey same_id = SigningKey::generate();
  same_id.key_id = signer.key_id;
  const std::string file = "the installer's bytes";
  const auto key = parse_minisign_public_key(signer.public_key_text());
  ASSERT_TRUE(key);

  // Rewrites one line of a signature file.
  auto with_line = [](const std::string& signature, size_t index,
                      const std::function<std::string(std::string)>& change) {
    std::string text(sodium_base64_ENCODED_LEN(signature.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), signature.data(),
                      signature.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    text.resize(length);
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
    }
    lines[index] = change(lines[index]);
    std::string joined;
    for (const auto& line : lines) joined += line + "\n";
    return to_base64(joined);
  };
  auto decode_line = [](const std::string& line) {
    std::string raw(line.size(), '\0');
    size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), line.data(),
                      line.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    raw.resize(length);
    return raw;
  };

  const std::string good = signer.sign(file);
  const struct {
    const char* name;
    std::string signature;
    std::string data;
    std::string expected;
  } cases[] = {
      {"prehashed", good, file, "ok"},
      {"legacy", signer.sign(file, false), file, "ok"},
      {"tampered file", good, file + " ", "The signature does not match the file"},
      {"legacy, tampered file", signer.sign(file, false), "x" + file,
       "The signature does not match the file"},
      {"another key", stranger.sign(file), file, "The signature was made with another key"},
      {"another key with the same id", same_id.sign(file), file,
       "The signature does not match the file"},
      {"tampered trusted comment",
       with_line(good, 2, [](std::string line) { return line + " (edited)"; }), file,
       "The signature's trusted comment does not match"},
      {"global signature of another key",
       with_line(good, 3,
                 [&](std::string) { return to_base64(stranger.sign_detached("anything")); }),
       file, "The signature's trusted comment does not match"},
      {"unknown algorithm",
       with_line(good, 1,
                 [&](std::string line) { return to_base64("Ex" + decode_line(line).substr(2)); }),
       file, "The signature algorithm is not supported"},
      {"no trusted comment", with_line(good, 2, [](std::string line) { return line.substr(8); }),
       file, "The signature is not a minisign signature"},
      {"not base64", "not base64!", file, "The signature is not valid base64"},
      {"empty", "", file, "The signature is not valid base64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verify(*key, c.signature, c.data), c.expected) << c.name;
  }
}

TEST(Minisign, RefusesKeysThatAreNotEd25519MinisignKeys) {
  EXPECT_EQ(parse_minisign_public_key("").error(), "The public key is not a minisign key");
  EXPECT_EQ(parse_minisign_public_key(to_base64("untrusted comment: x\nshort\n")).error(),
            "The public key is not a minisign key");
  std::string other(42, 'k');
  other.replace(0, 2, "XY");
  EXPECT_EQ(parse_minisign_public_key(to_base64(other)).error(),
            "The public key is not an Ed25519 key");
}

}  // namespace
}  // namespace quorvel
