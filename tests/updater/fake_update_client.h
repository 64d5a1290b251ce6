#pragma once

// An update client for tests: its feed, download and installer are whatever
// the test arranges in a `FakeFeed`. Its signature rule: an installer is
// signed when its bytes equal the release's signature text.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "updater/release.h"
#include "updater/update_client.h"

namespace quorvel::testing {

struct FakeFeed {
  std::string running_version = "0.2.1";
  Result<std::optional<ReleaseRecord>> check = std::optional<ReleaseRecord>();
  std::optional<std::string> build_error;
  std::optional<uint64_t> content_length;
  std::vector<uint64_t> pieces;
  std::optional<std::string> download_error;
  std::optional<std::string> install_error;
  std::function<void()> on_install;
  // Run while a check asks the feed, and while a download is under way
  // (after its pieces): what happens meanwhile.
  std::function<void()> on_check;
  std::function<void()> on_download;
  std::vector<std::string> installed;  // the bytes of every installer started
};

// The installer of a version, and the document that offers it.
inline std::string installer_of(const std::string& version) { return "installer " + version; }

inline nlohmann::json release_document(const std::string& version) {
  return {{"version", version},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://example.org/quorvel-" + version},
              {"signature", installer_of(version)}}}}}};
}

inline ReleaseRecord release_of(const std::string& version) {
  return **evaluate_release(release_document(version), "0.0.0");
}

class FakeUpdateClient final : public UpdateClient {
 public:
  explicit FakeUpdateClient(FakeFeed& feed) : feed_(feed) {}

  Result<std::optional<ReleaseRecord>> check_for_update() override {
    if (feed_.on_check) feed_.on_check();
    return feed_.check;
  }

  Result<std::string> download_update(const ReleaseRecord& release,
                                      const OnPiece& on_piece) override {
    for (uint64_t piece : feed_.pieces) on_piece(piece, feed_.content_length);
    if (feed_.on_download) feed_.on_download();
    if (feed_.download_error) return Failure{*feed_.download_error};
    return release.signature;
  }

  Result<std::optional<ReleaseRecord>> update_from_release_json(
      const nlohmann::json& document) override {
    return evaluate_release(document, feed_.running_version);
  }

  Status verify_update_signature(const ReleaseRecord& release, std::string_view bytes) override {
    if (bytes != release.signature) return Failure{"The signature does not match the file"};
    return {};
  }

  Status install_update(const ReleaseRecord&, const std::string& bytes) override {
    feed_.installed.push_back(bytes);
    if (feed_.on_install) feed_.on_install();
    if (feed_.install_error) return Failure{*feed_.install_error};
    return {};  // the real client ends the process here
  }

 private:
  FakeFeed& feed_;
};

}  // namespace quorvel::testing
