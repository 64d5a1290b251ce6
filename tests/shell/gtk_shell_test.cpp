// The GTK backend on a real X server (run under Xvfb with a session bus and a
// window manager, labelled e2e): what the in-memory shell cannot show.
#include "shell/gtk_shell.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel::shell {
namespace {

std::unique_ptr<Shell> make_shell() {
  GtkShellOptions options;
  options.config.identifier = "com.quorvel.test";
  options.config.product_name = "Quorvel";
  return create_gtk_shell(std::move(options));
}

TEST(GtkShell, ANotificationWithoutANotificationServerFailsAtOnceWithItsReason) {
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  const auto started = std::chrono::steady_clock::now();
  const Status shown = shell->notify("Quorvel", "Asr has begun");
  ASSERT_FALSE(shown);
  EXPECT_FALSE(shown.error().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  std::cout << "notify: " << shown.error() << "\n";
}

TEST(GtkShell, ShortcutsAreParsedBeforeTheyAreRegistered) {
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->register_shortcut("Ctrl+Alt+P", [] {}));
  for (const char* bad : {"Ctrl+Alt+", "Hyper+P", "Ctrl++P", "", "Ctrl+Alt+NoSuchKey"}) {
    const Status refused = shell->register_shortcut(bad, [] {});
    EXPECT_FALSE(refused) << bad;
  }
}

// Stored texts reach the pages through events and answers; one stray byte
// that is not UTF-8 must not throw out of the shell into GLib.
TEST(GtkShell, APayloadWithBytesThatAreNotUtf8IsSentNotThrown) {
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  const Json payload = {{"name", std::string("caf\xE9")}};
  EXPECT_NO_THROW({
    EXPECT_TRUE(shell->emit_to_all("reminder", payload));
    EXPECT_TRUE(shell->emit_to_window("main", "reminder", payload));
  });
}

}  // namespace
}  // namespace quorvel::shell
