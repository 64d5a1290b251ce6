// What the update feed's server, or a changed release.json, controls: the
// feed document, its version texts and the minisign signature with its
// trusted comment.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_json.h"
#include "updater/minisign.h"
#include "updater/release.h"
#include "updater/version.h"

namespace {

using quorvel::ReleaseRecord;

// A fixed key: the signature text is what is fuzzed.
const quorvel::MinisignPublicKey& key() {
  static const quorvel::MinisignPublicKey parsed = [] {
    auto key = quorvel::parse_minisign_public_key(
        "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
    if (!key) __builtin_trap();
    return *key;
  }();
  return parsed;
}

void check_version(std::string_view text) {
  const auto version = quorvel::parse_semantic_version(text);
  if (!version) return;
  // Precedence is an order: every version equals itself.
  if (quorvel::compare_semantic_versions(*version, *version) != 0) __builtin_trap();
  const auto running = quorvel::parse_semantic_version("0.2.1");
  const int forward = quorvel::compare_semantic_versions(*version, *running);
  const int backward = quorvel::compare_semantic_versions(*running, *version);
  if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0)) __builtin_trap();
}

void check_feed(std::string_view text) {
  const auto document = quorvel::parse_bounded_json(text);
  if (document.is_discarded()) return;
  auto offered = quorvel::evaluate_release(document, "0.2.1");
  if (!offered || !*offered) return;
  const ReleaseRecord& release = **offered;
  // What is kept as release.json reads back as the same release.
  auto again = quorvel::evaluate_release(release.document, "0.2.1");
  if (!again || !*again || !(**again == release)) __builtin_trap();
  (void)release.document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void check_signature(std::string_view text) {
  (void)quorvel::parse_minisign_public_key(text);
  auto comment = quorvel::verified_trusted_comment(key(), text, "installer");
  if (comment) __builtin_trap();  // no signature from this key exists here
  ReleaseRecord release;
  release.version = "0.3.0";
  (void)quorvel::check_signed_version(text, release, "0.2.1");
  (void)quorvel::signed_release_version(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_version(text);
  check_feed(text);
  check_signature(text);
  return 0;
}
