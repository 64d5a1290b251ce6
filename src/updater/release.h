#pragma once

// The release document of the update feed and its evaluation for this
// platform and the running version:
//
//   {"version": "0.3.0", "notes": "…", "pub_date": "2026-03-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
//
// `signature` is the base64 text of the installer's minisign signature file.
//
// Thread-safety: plain functions over values; any thread.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "updater/update_status.h"

namespace quorvel {

// The platform entry this build installs.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// The release that `document` offers over `running_version`: nothing when its
// version is not newer (semantic-version order), the release when it is, or
// a short error text when the document is not a release document, its
// version is not a semantic version, or a newer release has no entry for
// this platform (an https URL and a signature).
Result<std::optional<ReleaseRecord>> evaluate_release(const nlohmann::json& document,
                                                      std::string_view running_version);

}  // namespace quorvel
