#include "updater/release.h"

#include <string>

#include "updater/version.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
  }
  return true;
}

constexpr std::string_view kVersionField = "version:";

std::string_view without_v(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

}  // namespace

std::optional<std::string> signed_release_version(std::string_view trusted_comment) {
  std::optional<std::string> version;
  size_t at = 0;
  while (at < trusted_comment.size()) {
    const size_t start = trusted_comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = trusted_comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    const std::string_view field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kVersionField)) {
      // Two versions in one signature vouch for neither.
      if (version) return std::nullopt;
      version = std::string(without_v(field.substr(kVersionField.size())));
    }
    at = end;
  }
  return version;
}

Status check_signed_version(std::string_view trusted_comment, const ReleaseRecord& release,
                            std::string_view running_version) {
  const auto signed_version = signed_release_version(trusted_comment);
  if (!signed_version || signed_version->empty()) {
    return Failure{"The signature does not name the release's version"};
  }
  if (*signed_version != without_v(release.version)) {
    return Failure{"The signature is for version " + *signed_version + ", not " + release.version};
  }
  const auto offered = parse_semantic_version(*signed_version);
  const auto running = parse_semantic_version(running_version);
  if (!offered || !running || compare_semantic_versions(*offered, *running) <= 0) {
    return Failure{"The signed version " + *signed_version + " is not newer than " +
                   std::string(running_version)};
  }
  return {};
}

Result<std::optional<ReleaseRecord>> evaluate_release(const Json& document,
                                                      std::string_view running_version) {
  if (!document.is_object()) return Failure{"The release document is not a JSON object"};
  const Json* version_value = member(document, "version");
  if (version_value == nullptr || !version_value->is_string()) {
    return Failure{"The release document has no version"};
  }
  std::string version = version_value->get<std::string>();
  const auto offered = parse_semantic_version(version);
  if (!offered) return Failure{"The release version is not a semantic version: " + version};
  const auto running = parse_semantic_version(running_version);
  if (!running) return Failure{"The running version is not a semantic version"};
  if (compare_semantic_versions(*offered, *running) <= 0) return std::optional<ReleaseRecord>();

  const Json* platform = member(document, "platforms");
  platform = platform != nullptr ? member(*platform, kUpdatePlatform) : nullptr;
  const std::string url = platform != nullptr ? text_member(*platform, "url") : std::string();
  const std::string signature =
      platform != nullptr ? text_member(*platform, "signature") : std::string();
  if (url.empty() || signature.empty()) {
    return Failure{"The release has no download for " + std::string(kUpdatePlatform)};
  }
  if (!is_https_url(url)) return Failure{"The release's download is not an https URL"};

  // Only what the release needs is kept (and later stored as release.json):
  // whatever else the feed carries never travels further.
  Json kept = {{"version", version},
               {"platforms", {{kUpdatePlatform, {{"url", url}, {"signature", signature}}}}}};
  for (const char* key : {"notes", "pub_date"}) {
    if (const Json* value = member(document, key); value != nullptr && value->is_string()) {
      kept[key] = *value;
    }
  }

  if (version.starts_with('v')) version.erase(0, 1);
  ReleaseRecord release;
  release.version = std::move(version);
  release.date = text_member(document, "pub_date");
  release.notes = text_member(document, "notes");
  release.download_url = url;
  release.signature = signature;
  release.document = std::move(kept);
  return std::optional<ReleaseRecord>(std::move(release));
}

}  // namespace quorvel
