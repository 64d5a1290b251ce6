#pragma once

// The update client: the operations through which the updater reaches the
// update feed, downloads and checks a release and starts its installer. The
// updater's tasks see only this interface; `HttpUpdateClient` is the real
// one, and tests put their own in its place.
//
// A client is built fresh for every check, download, restore and
// installation, used by one thread and then dropped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "runtime/update_status.h"
#include "updater/http_client.h"
#include "updater/minisign.h"

namespace quorvel {

class UpdateClient {
 public:
  virtual ~UpdateClient() = default;

  // Asks the feed whether a release newer than the running version exists
  // for this platform: nothing, the release, or an error text.
  virtual Result<std::optional<ReleaseRecord>> check_for_update() = 0;

  // Downloads the release's installer whole into memory, calling `on_piece`
  // for every received piece (with the announced size, if any), then checks
  // its signature. A reply outside 200 to 299 fails with "Download request
  // failed with status: " and the status ("404 Not Found"). The real client
  // gives up at a deadline: twice the request time-out, then the largest
  // installer at the slowest speed allowed.
  virtual Result<std::string> download_update(const ReleaseRecord& release,
                                              const OnPiece& on_piece) = 0;

  // Evaluates a stored release document as a check evaluates the feed's.
  virtual Result<std::optional<ReleaseRecord>> update_from_release_json(
      const nlohmann::json& document) = 0;

  // Checks the installer's bytes against the release's signature.
  virtual Status verify_update_signature(const ReleaseRecord& release, std::string_view bytes) = 0;

  // Starts the installer (these bytes) detached with the argument "--passive"
  // (and "--background" when the program was started so, so that the new
  // version starts the same way) and ends the process with exit code 0, its output streams
  // flushed; the system releases the windows, the tray icon and the
  // single-instance lock with the process. Returns only with an error.
  // With the client's `install_prefix`, the installer is also given "--prefix" and
  // that folder, so that the new version lands where this one is installed.
  virtual Status install_update(const ReleaseRecord& release, const std::string& bytes) = 0;
};

// The largest installer downloaded: eight times the installer of today
// (2 MiB), so that a release may grow. At the slowest speed allowed it sets
// how long a download may last (about 70 minutes; see download_update), so
// it is no larger than a release can reasonably be. scripts/release refuses
// an installer above it: the programs out there would never download it.
inline constexpr uint64_t kMaxInstallerBytes = uint64_t{16} << 20;

// The settings of the real client.
struct UpdateClientConfig {
  std::vector<std::string> endpoints;  // https URLs of the feed, tried in order
  std::string public_key;              // minisign public key (see minisign.h)
  std::string running_version;
  int64_t timeout_ms = 30000;         // per request (see HttpRequest)
  uint64_t max_feed_bytes = 1 << 20;  // a feed document is small
  uint64_t max_installer_bytes = kMaxInstallerBytes;
  uint64_t min_bytes_per_second = 4096;  // see HttpRequest
  // For tests only: trust this CA file instead of the system's.
  std::optional<std::filesystem::path> ca_file;
  // The program was started with "--background" (at login): the installer
  // starts the new version so too.
  bool start_in_background = false;
  // The folder the running program is installed under (installation.h):
  // the installer installs the new version there. None: its default.
  std::optional<std::filesystem::path> install_prefix;
  // Ends the process with exit code 0 once the installer runs. Tests put a
  // recorder here; the program leaves the default.
  std::function<void()> end_process;
};

// The update client over HTTPS with minisign signatures.
class HttpUpdateClient final : public UpdateClient {
 public:
  // Fails when the public key cannot be read.
  static Result<std::unique_ptr<HttpUpdateClient>> create(UpdateClientConfig config);

  Result<std::optional<ReleaseRecord>> check_for_update() override;
  Result<std::string> download_update(const ReleaseRecord& release,
                                      const OnPiece& on_piece) override;
  Result<std::optional<ReleaseRecord>> update_from_release_json(
      const nlohmann::json& document) override;
  Status verify_update_signature(const ReleaseRecord& release, std::string_view bytes) override;
  Status install_update(const ReleaseRecord& release, const std::string& bytes) override;

 private:
  HttpUpdateClient(UpdateClientConfig config, MinisignPublicKey key);
  HttpRequest request_for(const std::string& url, std::string accept) const;

  const UpdateClientConfig config_;
  const MinisignPublicKey key_;
};

// Starts `bytes` as a program, detached in a session of its own, with the
// arguments `arguments` (after the program name). The bytes run from an
// anonymous in-memory file, so what runs is exactly what was checked.
// Fails with the system's reason when the program cannot start.
Status start_detached_program(const std::string& bytes, const std::vector<std::string>& arguments);

}  // namespace quorvel
