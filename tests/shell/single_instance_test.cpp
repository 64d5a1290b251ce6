#include "shell/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>

#include "support/scoped_environment.h"
#include "support/scratch_dir.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { environment_.set("XDG_RUNTIME_DIR", dir_.c_str()); }

  // Each test claims its own key: a primary stays for the life of the process.
  std::string key(const std::string& name) const { return (dir_ / name).string(); }

  testing::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  testing::ScopedEnvironment environment_;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningOne) {
  std::optional<std::vector<std::string>> received;
  auto first = claim_single_instance(key("handover"), {"quorvel"},
                                     [&](std::vector<std::string> args, std::string) {
                                       received = std::move(args);
                                     });
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, InstanceRole::kPrimary);

  // An argument that is not UTF-8 must not end the later launch.
  auto second = std::async(std::launch::async, [&] {
    return claim_single_instance(key("handover"), {"quorvel", "--background", "\xFF"}, nullptr);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
          !received) &&
         std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  auto role = second.get();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kSecondary);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, (std::vector<std::string>{"quorvel", "--background", "\uFFFD"}));
}

// The arguments only count as taken once the running instance answers; a
// launch that merely wrote them into a stuck instance's socket must not end
// as if the first one had come forward.
TEST_F(SingleInstanceTest, AnInstanceThatNeverAnswersIsReportedAsSuch) {
  auto first = claim_single_instance(key("silent"), {"quorvel"}, nullptr);
  ASSERT_TRUE(first) << first.error();
  // This thread's main loop never runs, so the instance never reads.
  auto second = claim_single_instance(key("silent"), {"quorvel"}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, InstanceRole::kUnanswered);
}

TEST_F(SingleInstanceTest, TheLockAndSocketStayInAFolderOfThisUserAlone) {
  // A folder that others may write to is refused.
  const fs::path open = dir_ / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0777);
  environment_.set("XDG_RUNTIME_DIR", open.c_str());
  EXPECT_FALSE(claim_single_instance(key("open"), {"quorvel"}, nullptr));

  // Without a runtime folder (or with a relative one) the shared temporary
  // folder is never used directly.
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative/run"}) {
    environment_.set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(instance_dir(),
              fs::temp_directory_path() / ("quorvel-" + std::to_string(::getuid())));
  }
}

// A peer that connects and sends nothing is read off the main loop.
TEST_F(SingleInstanceTest, APeerThatSendsNothingDoesNotHoldTheMainLoop) {
  auto first = claim_single_instance(key("quiet"), {"quorvel"}, nullptr);
  ASSERT_TRUE(first) << first.error();
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key("quiet").c_str(), -1);
  const fs::path socket = dir_ / (std::string("quorvel-") + std::string(digest).substr(0, 16) +
                                  ".sock");
  g_free(digest);
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* quiet =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  ASSERT_NE(quiet, nullptr);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  g_object_unref(quiet);
  g_object_unref(address);
  g_object_unref(client);
}

TEST_F(SingleInstanceTest, AStaleSocketFileDoesNotStopTheFirstLaunch) {
  // Left behind by an instance that crashed: a plain file where the socket goes.
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key("stale").c_str(), -1);
  const std::string name = std::string("quorvel-") + std::string(digest).substr(0, 16);
  g_free(digest);
  std::ofstream(dir_ / (name + ".sock")) << "stale";
  std::ofstream(dir_ / (name + ".lock")) << "";

  auto role = claim_single_instance(key("stale"), {"quorvel"}, nullptr);
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kPrimary);
}

}  // namespace
}  // namespace quorvel::shell
