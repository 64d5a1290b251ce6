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

}  // namespace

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

  if (version.starts_with('v')) version.erase(0, 1);
  ReleaseRecord release;
  release.version = std::move(version);
  release.date = text_member(document, "pub_date");
  release.notes = text_member(document, "notes");
  release.download_url = url;
  release.signature = signature;
  release.document = document;
  return std::optional<ReleaseRecord>(std::move(release));
}

}  // namespace quorvel
