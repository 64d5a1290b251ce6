#pragma once

// Semantic versions (major.minor.patch, an optional pre-release after '-'
// and optional build metadata after '+'), compared by precedence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // ignored by the order
};

// Parses a version such as "1.2.3", "1.2.3-beta.2" or "1.2.3+linux". A
// leading "v" is allowed, as release feeds often write one. Numbers may not
// have leading zeros. Nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: negative when `a` comes before `b`, 0 when equal (build
// metadata aside), positive after. A pre-release comes before its release.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quorvel
