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
#include <string>
#include <string_view>

#include "common/result.h"
#include "runtime/update_status.h"

namespace quorvel {

// The platform entry this build installs.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// The release that `document` offers over `running_version`: nothing when its
// version is not newer (semantic-version order), the release when it is, or
// a short error text when the document is not a release document, its
// version is not a semantic version, or a newer release has no entry for
// this platform (an https URL and a signature). The release's `document`
// holds only the fields above, with this platform's entry alone.
Result<std::optional<ReleaseRecord>> evaluate_release(const nlohmann::json& document,
                                                      std::string_view running_version);

// The feed's version is not signed, only the installer and the signature's
// trusted comment are. The trusted comment names the version it was signed
// for among its blank-separated fields, as "version:0.3.0"
// (`minisign -S -s release.key -t "version:0.3.0" -m installer`).
// The version named there, without a leading "v"; nothing when none is named
// (or more than one).
std::optional<std::string> signed_release_version(std::string_view trusted_comment);

// Succeeds only when the trusted comment names exactly the release's version
// and that version is newer than the running one; else a short text says
// why, so that an older signed installer is never offered under a newer
// number.
Status check_signed_version(std::string_view trusted_comment, const ReleaseRecord& release,
                            std::string_view running_version);

}  // namespace quorvel
