#include "updater/update_client.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "https_server.h"
#include "shell/modules.h"
#include "signing.h"
#include "support/stand_in_helpers.h"
#include "support/stored_state.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::CannedReply;
using testing::SigningKey;
using Json = nlohmann::json;

class UpdateClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::ScratchDir();
    certificate_ready_ = testing::make_test_certificate(folder_->path());
  }
  static void TearDownTestSuite() { delete folder_; }

  void SetUp() override {
    ASSERT_TRUE(certificate_ready_) << "openssl could not make a certificate";
    ASSERT_TRUE(server.ready());
    config.endpoints = {server.url("/updates/latest.json")};
    config.public_key = signer.public_key_text();
    config.running_version = "0.2.1";
    config.ca_file = folder_->path() / "cert.pem";
    config.end_process = [this] { ended += 1; };
  }

  std::unique_ptr<HttpUpdateClient> client() {
    auto created = HttpUpdateClient::create(config);
    EXPECT_TRUE(created) << created.error();
    return std::move(*created);
  }

  // Publishes a feed that offers `installer` as version 0.3.0.
  void publish(const std::string& installer, CannedReply download = {}) {
    const Json feed = {{"version", "0.3.0"},
                       {"notes", "Fixes"},
                       {"pub_date", "2026-03-01T12:00:00Z"},
                       {"platforms",
                        {{"linux-x86_64",
                          {{"url", server.url("/quorvel-0.3.0")},
                           {"signature", signer.sign_release(installer, "0.3.0")}}}}}};
    server.answer("/updates/latest.json", {200, "OK", feed.dump()});
    if (download.body.empty()) download.body = installer;
    server.answer("/quorvel-0.3.0", download);
  }

  ReleaseRecord check() {
    auto found = client()->check_for_update();
    EXPECT_TRUE(found) << found.error();
    EXPECT_TRUE(*found);
    return found && *found ? **found : ReleaseRecord{};
  }

  static testing::ScratchDir* folder_;
  static bool certificate_ready_;
  testing::HttpsTestServer server{folder_->path()};
  SigningKey signer = SigningKey::generate();
  UpdateClientConfig config;
  int ended = 0;
  const testing::NewChildren children;
};

testing::ScratchDir* UpdateClientTest::folder_ = nullptr;
bool UpdateClientTest::certificate_ready_ = false;

TEST_F(UpdateClientTest, ChecksTheFeedAndDownloadsTheSignedInstallerInPieces) {
  const std::string installer(1000, 'x');
  publish(installer, {200, "OK", "", true, {400, 400, 200}});
  const ReleaseRecord release = check();
  EXPECT_EQ(release.version, "0.3.0");
  EXPECT_EQ(release.download_url, server.url("/quorvel-0.3.0"));

  uint64_t received = 0;
  std::vector<std::optional<uint64_t>> announced;
  auto bytes = client()->download_update(
      release, [&](uint64_t length, std::optional<uint64_t> content_length) {
        received += length;
        announced.push_back(content_length);
      });
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, installer);
  EXPECT_EQ(received, 1000u);
  ASSERT_FALSE(announced.empty());
  for (const auto& size : announced) EXPECT_EQ(size, 1000u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("GET /updates/latest.json HTTP/1.1"), std::string::npos);
  EXPECT_NE(requests[0].find("Accept: application/json"), std::string::npos);
  EXPECT_NE(requests[1].find("Accept: application/octet-stream"), std::string::npos);
  EXPECT_NE(requests[1].find("User-Agent: Quorvel/0.2.1"), std::string::npos);
}

TEST_F(UpdateClientTest, WithoutAContentLengthNoSizeIsAnnounced) {
  publish("the installer", {200, "OK", "", false, {4, 9}});
  std::vector<std::optional<uint64_t>> announced;
  auto bytes = client()->download_update(
      check(), [&](uint64_t, std::optional<uint64_t> size) { announced.push_back(size); });
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "the installer");
  ASSERT_FALSE(announced.empty());
  for (const auto& size : announced) EXPECT_FALSE(size);
}

// A reply that announces `length` bytes (and sends the installer).
CannedReply announcing(size_t length) {
  CannedReply reply;
  reply.announced_length = length;
  return reply;
}

TEST_F(UpdateClientTest, FailuresOfTheDownload) {
  const struct {
    const char* name;
    CannedReply reply;
    std::function<void(UpdateClientConfig&)> change;
    std::string error;
  } cases[] = {
      {"not found",
       {404, "Not Found", "gone"},
       nullptr,
       "Download request failed with status: 404 Not Found"},
      {"unusual status",
       {599, "Odd Status", ""},
       nullptr,
       "Download request failed with status: 599 Odd Status"},
      {"tampered",
       {200, "OK", "the installer, changed"},
       nullptr,
       "The signature does not match the file"},
      {"too large",
       {},
       [](UpdateClientConfig& c) { c.max_installer_bytes = 5; },
       "The reply is larger than 5 bytes"},
      {"too large, no length announced",
       {200, "OK", "", false},
       [](UpdateClientConfig& c) { c.max_installer_bytes = 5; },
       "The reply is larger than 5 bytes"},
      // Far more than a release can be: refused before it arrives, as it
      // would hold the updater for hours at the slowest speed allowed.
      {"announced at 64 MiB", announcing(64 << 20), nullptr,
       "The reply is larger than 16777216 bytes"},
  };
  for (const auto& c : cases) {
    publish("the installer", c.reply);
    const ReleaseRecord release = check();
    UpdateClientConfig changed = config;
    if (c.change) c.change(changed);
    auto created = HttpUpdateClient::create(changed);
    ASSERT_TRUE(created);
    int pieces = 0;
    auto bytes = (*created)->download_update(release, [&](uint64_t, auto) { pieces += 1; });
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error(), c.error) << c.name;
    if (c.reply.status != 200) {
      EXPECT_EQ(pieces, 0) << c.name;  // a refusal's body is no piece
    }
  }
}

TEST_F(UpdateClientTest, TheServerMustBeTrustedAndReachedOverHttps) {
  publish("the installer");
  config.ca_file.reset();  // the system's authorities do not know the test's certificate
  auto untrusted = client()->check_for_update();
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  config.endpoints = {"http://127.0.0.1:1/updates/latest.json"};
  auto plain = client()->check_for_update();
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "Only https URLs are allowed");
  EXPECT_TRUE(server.requests().empty());
}

// The requests run in the helper process: checks go on working one after
// another, and the program itself never maps libcurl (or the TLS stacks it
// brings, which would stay for the program's life).
TEST_F(UpdateClientTest, ChecksRunInTheHelperAndLeaveNoHttpsLibraryInTheProgram) {
  publish("the installer");
  EXPECT_EQ(check().version, "0.3.0");
  EXPECT_EQ(check().version, "0.3.0");
  EXPECT_EQ(server.requests().size(), 2u);

  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("libcurl"), std::string::npos);
}

TEST_F(UpdateClientTest, WithoutItsHelperACheckFailsAndTheNextOneWorks) {
  publish("the installer");
  const testing::ScratchDir empty;
  shell::set_module_folder_for_tests(empty.path());
  auto failed = client()->check_for_update();
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("The HTTP client cannot start: ", 0), 0u) << failed.error();
  EXPECT_EQ(check().version, "0.3.0");
}

// The real helper, stopped in the middle of a download: the download fails
// once the helper has been quiet for longer than the request allows, the
// helper is ended and reaped, and the next check works.
TEST_F(UpdateClientTest, AHelperStoppedMidDownloadIsEndedAndTheDownloadFails) {
  testing::own_process_group();
  const std::string installer(64 * 1024, 'x');
  publish(installer, {200, "OK", "", true, std::vector<size_t>(16, 4096), 0, 200});
  config.timeout_ms = 300;
  const ReleaseRecord release = check();
  int pieces = 0;
  auto bytes = client()->download_update(release, [&](uint64_t, auto) {
    if (++pieces > 1) return;
    const std::vector<pid_t> helpers = children.now();
    ASSERT_EQ(helpers.size(), 1u);
    ::kill(helpers[0], SIGSTOP);
  });
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "The HTTP client was ended: no answer for 2450 ms");
  EXPECT_LT(pieces, 16);
  EXPECT_TRUE(children.now().empty());
  EXPECT_EQ(check().version, "0.3.0");
}

// Stand-in helpers that never finish a check: the check fails within the
// request's time-out and its margin, and leaves no process behind.
TEST_F(UpdateClientTest, AHelperThatNeverAnswersFailsTheCheckAndTheNextOneWorks) {
  publish("the installer");
  config.timeout_ms = 300;
  const testing::ScratchDir stand_ins;
  shell::set_module_folder_for_tests(stand_ins.path());
  for (const char* body : {"cat >/dev/null\nexec sleep 60", "exec sleep 60"}) {
    SCOPED_TRACE(body);
    testing::write_stand_in_helper(stand_ins.path(), "quorvel-http", body);
    auto found = client()->check_for_update();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "The HTTP client was ended: not done within 2450 ms");
    EXPECT_TRUE(children.now().empty());
  }
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  EXPECT_EQ(check().version, "0.3.0");
}

TEST_F(UpdateClientTest, AnHttpHelperOfAnotherBuildIsRefused) {
  publish("the installer");
  const testing::ScratchDir stand_ins;
  testing::write_stand_in_helper(stand_ins.path(), "quorvel-http", "exec sleep 60",
                                 testing::kOtherBuild);
  shell::set_module_folder_for_tests(stand_ins.path());
  auto found = client()->check_for_update();
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            "The HTTP client cannot start: " + (stand_ins.path() / "quorvel-http").string() +
                " is of another build (0.0.1 build 000000000000); this program is "
                "of build " +
                std::string(shell::build_identity()));
  EXPECT_TRUE(children.now().empty());
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(UpdateClientTest, TheFeedIsTriedEndpointByEndpoint) {
  publish("the installer");
  server.answer("/broken.json", {200, "OK", "{not json"});
  config.endpoints = {server.url("/missing.json"), server.url("/updates/latest.json")};
  EXPECT_EQ(check().version, "0.3.0");

  config.endpoints = {server.url("/broken.json"), server.url("/missing.json")};
  auto failed = client()->check_for_update();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Update feed request failed with status: 404 Not Found");
  config.endpoints = {server.url("/missing.json"), server.url("/broken.json")};
  EXPECT_EQ(client()->check_for_update().error(), "The update feed is not valid JSON");
  config.endpoints.clear();
  EXPECT_EQ(client()->check_for_update().error(), "No update endpoint is configured");
}

TEST_F(UpdateClientTest, TheSignatureMustVouchForTheOfferedVersion) {
  const std::string installer = "installer bytes";
  struct Case {
    std::string trusted_comment;
    std::string release_version;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"version:0.3.0", "0.3.0", "ok"},
      {"timestamp:1772323200\tfile:installer\tversion:v0.3.0", "0.3.0", "ok"},
      {"timestamp:1772323200\tfile:installer\thashed", "0.3.0",
       "The signature does not name the release's version"},
      {"version:0.3.0 version:9.9.9", "9.9.9", "The signature does not name the release's version"},
      {"version:", "0.3.0", "The signature does not name the release's version"},
      // An older release's own valid signature under a newer number.
      {"version:0.2.0", "9.9.9", "The signature is for version 0.2.0, not 9.9.9"},
      {"version:0.3.0-rc.1", "0.3.0", "The signature is for version 0.3.0-rc.1, not 0.3.0"},
      {"myversion:0.3.0", "0.3.0", "The signature does not name the release's version"},
      // Signed for what runs already, or older.
      {"version:0.2.1", "0.2.1", "The signed version 0.2.1 is not newer than 0.2.1"},
      {"version:0.1.0", "0.1.0", "The signed version 0.1.0 is not newer than 0.2.1"},
  };
  for (const Case& c : cases) {
    ReleaseRecord release;
    release.version = c.release_version;
    release.signature = signer.sign(installer, true, c.trusted_comment);
    const Status verified = client()->verify_update_signature(release, installer);
    EXPECT_EQ(verified ? "ok" : verified.error(), c.expected) << c.trusted_comment;
  }
}

TEST_F(UpdateClientTest, AFeedThatRenumbersAnOlderSignedInstallerIsNotDownloaded) {
  const std::string old_installer = "the installer of 0.2.0";
  const Json feed = {{"version", "9.9.9"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", server.url("/quorvel-0.2.0")},
                         {"signature", signer.sign_release(old_installer, "0.2.0")}}}}}};
  server.answer("/updates/latest.json", {200, "OK", feed.dump()});
  server.answer("/quorvel-0.2.0", {200, "OK", old_installer});
  const ReleaseRecord release = check();
  EXPECT_EQ(release.version, "9.9.9");
  auto bytes = client()->download_update(release, [](uint64_t, auto) {});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "The signature is for version 0.2.0, not 9.9.9");
}

TEST_F(UpdateClientTest, ADeeplyNestedFeedIsRefusedWithoutHarm) {
  // Small enough for the size cap, far too deep to copy or print.
  const std::string deep = std::string(120000, '[') + std::string(120000, ']');
  server.answer("/updates/latest.json", {200, "OK", R"({"version":"9.9.9","notes":)" + deep + "}"});
  auto found = client()->check_for_update();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "The update feed is not valid JSON");
}

TEST_F(UpdateClientTest, AStalledReplyFailsAfterTheTimeOut) {
  publish("the installer", {200, "OK", "", true, {}, 4000});
  config.timeout_ms = 1000;
  const ReleaseRecord release = check();
  auto bytes = client()->download_update(release, [](uint64_t, auto) {});
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("too slow"), std::string::npos) << bytes.error();
}

TEST_F(UpdateClientTest, ATricklingDownloadFails) {
  // 100 bytes a second would take over a minute for this installer; it never
  // stalls long enough for a plain time-out.
  const std::string installer(8000, 'x');
  publish(installer, {200, "OK", "", true, std::vector<size_t>(8000, 1), 0, 10});
  config.timeout_ms = 1000;
  config.min_bytes_per_second = 1000;
  const ReleaseRecord release = check();
  auto bytes = client()->download_update(release, [](uint64_t, auto) {});
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("too slow"), std::string::npos) << bytes.error();
}

// A server that announces a huge installer and sends a burst now and then.
// Each burst lifts the speed of the last few seconds above the floor, but
// over the window the average stays below it; nor may the announced size
// stretch the allowance.
TEST_F(UpdateClientTest, ABurstyDownloadBelowTheFloorFails) {
  constexpr size_t kBurst = 48 * 1024;
  constexpr int kBursts = 4;
  const std::string installer(kBurst * kBursts, 'x');
  // 48 KiB every 6.5 s: about 7.4 KiB/s, below 8 KiB/s over any 3 s.
  CannedReply download{200, "OK", installer, true, std::vector<size_t>(kBursts, kBurst), 0, 6500};
  download.announced_length = kMaxInstallerBytes - 1;
  publish(installer, download);
  config.timeout_ms = 3000;
  config.min_bytes_per_second = 8 * 1024;
  const ReleaseRecord release = check();
  auto bytes = client()->download_update(release, [](uint64_t, auto) {});
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("too slow"), std::string::npos) << bytes.error();
}

// Slow, but above the floor over every window: the download goes through.
TEST_F(UpdateClientTest, ASlowDownloadAboveTheFloorGoesThrough) {
  const std::string installer(64 * 1024, 'x');
  // 4 KiB every 200 ms: 20 KiB/s against a floor of 8 KiB/s over 1 s.
  publish(installer, {200, "OK", "", true, std::vector<size_t>(16, 4096), 0, 200});
  config.timeout_ms = 1000;
  config.min_bytes_per_second = 8 * 1024;
  const ReleaseRecord release = check();
  auto bytes = client()->download_update(release, [](uint64_t, auto) {});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, installer);
}

// A helper that reports a piece now and then and never ends, each wait for
// it short: the download ends at its deadline, the largest installer at the
// slowest speed allowed (with the helper's margin), and the helper with it.
TEST_F(UpdateClientTest, ADownloadThatNeverEndsIsEndedAtItsDeadline) {
  publish("the installer");
  const ReleaseRecord release = check();
  config.timeout_ms = 300;
  config.min_bytes_per_second = 1000;
  config.max_installer_bytes = 1000;  // 600 ms, then 1000 ms at the floor
  const testing::ScratchDir stand_ins;
  testing::write_stand_in_helper(
      stand_ins.path(), "quorvel-http",
      "cat >/dev/null\n"
      "while :; do printf 'P\\1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0'; sleep 0.1; done");
  shell::set_module_folder_for_tests(stand_ins.path());
  int pieces = 0;
  auto bytes = client()->download_update(release, [&](uint64_t, auto) { pieces += 1; });
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "The HTTP client was ended: not done within 4400 ms");
  EXPECT_GT(pieces, 1);
  EXPECT_TRUE(children.now().empty());
}

TEST_F(UpdateClientTest, InstallingStartsTheInstallerWithPassiveAndEndsTheProcess) {
  const fs::path out = folder_->path() / "installer-ran";
  const std::string installer = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() +
                                ".tmp'\nmv '" + out.string() + ".tmp' '" + out.string() + "'\n";
  struct Case {
    bool background;
    std::optional<fs::path> prefix;
    std::string arguments;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, "--passive|"},
      // Started at login, the new version is started so too.
      {true, std::nullopt, "--passive|--background|"},
      // Installed under a folder of its own, the new version lands there.
      {false, "/opt/my apps", "--passive|--prefix|/opt/my apps|"},
      {true, "/home/u/.local", "--passive|--background|--prefix|/home/u/.local|"},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    config.start_in_background = c.background;
    config.install_prefix = c.prefix;
    const int ended_before = ended;
    ASSERT_TRUE(client()->install_update(ReleaseRecord{}, installer));
    EXPECT_EQ(ended, ended_before + 1);
    for (int i = 0; i < 500 && !fs::exists(out); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testing::file_bytes(out), c.arguments);
  }

  const int ended_before = ended;
  const Status refused = client()->install_update(ReleaseRecord{}, "not a program");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The installer cannot start: Exec format error");
  EXPECT_EQ(ended, ended_before);
}

TEST(UpdateClient, IsNotBuiltWithoutAUsableKey) {
  UpdateClientConfig config;
  config.public_key = "bm90IGEga2V5";
  auto created = HttpUpdateClient::create(config);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "The public key is not a minisign key");
}

}  // namespace
}  // namespace quorvel
