// The GTK backend on a real X server (run under Xvfb with a session bus and a
// window manager, labelled e2e): what the in-memory shell cannot show.
#include "shell/gtk_shell.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::shell {
namespace {

std::unique_ptr<Shell> make_shell() {
  GtkShellOptions options;
  options.config.identifier = "com.quorvel.test";
  options.config.product_name = "Quorvel";
  return create_gtk_shell(std::move(options));
}

// Runs the main loop until `done` or until a generous limit passed.
bool run_main_loop_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// A program of the test desktop (desktop_tool) with its output read as it
// comes; ended when the value goes.
class DesktopTool {
 public:
  explicit DesktopTool(const char* command) : DesktopTool(std::vector<std::string>{command}) {}
  explicit DesktopTool(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const char* tool = std::getenv("QUORVEL_DESKTOP_TOOL");
      std::vector<char*> argv{const_cast<char*>(tool)};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(tool, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~DesktopTool() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  // Everything it printed so far.
  const std::string& output() {
    char buffer[1024];
    ssize_t got = 0;
    while (output_ >= 0 && (got = ::read(output_, buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<size_t>(got));
    }
    return text_;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

TEST(GtkShell, ANotificationWithoutANotificationServerFailsWithItsReason) {
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  std::optional<Status> outcome;
  shell->notify("Quorvel", "Asr has begun", [&](const Status& shown) { outcome = shown; });
  ASSERT_TRUE(run_main_loop_until([&] { return outcome.has_value(); }));
  ASSERT_FALSE(*outcome);
  EXPECT_FALSE(outcome->error().empty());
  std::cout << "notify: " << outcome->error() << "\n";
}

// A notification service that has hung answers nothing; the notification
// still reaches it and the caller goes on with its main loop meanwhile.
TEST(GtkShell, ANotificationServiceThatNeverAnswersHoldsNothingUp) {
  ASSERT_NE(std::getenv("QUORVEL_DESKTOP_TOOL"), nullptr);
  DesktopTool service("silent-notifications");
  ASSERT_TRUE(run_main_loop_until([&] { return service.output().find("notifications\n") == 0; }))
      << service.output();
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  // The answer may come after this test, once the service has gone.
  auto outcome = std::make_shared<std::optional<Status>>();
  shell->notify("Quorvel", "Asr time", [outcome](const Status& shown) { *outcome = shown; });
  EXPECT_FALSE(outcome->has_value());
  int iterations = 0;
  ASSERT_TRUE(run_main_loop_until([&] {
    ++iterations;
    return service.output().find("notify Quorvel|Asr time\n") != std::string::npos;
  })) << service.output();
  EXPECT_GT(iterations, 1);            // the main loop ran while the call was on its way
  EXPECT_FALSE(outcome->has_value());  // nothing has answered, nothing waited
}

// The first line a run of the desktop tool prints (empty when none came).
std::string tool_line(std::vector<std::string> args) {
  DesktopTool tool(std::move(args));
  run_main_loop_until([&] { return tool.output().find('\n') != std::string::npos; });
  const std::string& output = tool.output();
  return output.substr(0, output.find('\n'));
}

// The X server's size of a top-level window, as "size WxH".
std::string x_size(const std::string& title) { return tool_line({"size", title}); }

// A popup's configure notices may reach GTK late, after a newer size was
// asked for (the placement's move goes out at once, the resize at the next
// frame). Such a notice makes GTK take the window for the older size; when
// the page asks for that size again, the X window must still take it.
// A window like the overlay: a click-through popup, always on top.
WindowOptions popup_options(const std::string& title) {
  WindowOptions options;
  options.label = "popup";
  options.title = title;
  options.width = 520;
  options.height = 88;
  options.visible = false;
  options.decorated = false;
  options.resizable = false;
  options.always_on_top = true;
  options.focusable = false;
  options.click_through = true;
  options.load_page = false;
  return options;
}

TEST(GtkShell, APopupTakesTheSizeAskedLastAfterALateConfigureNotice) {
  ASSERT_NE(std::getenv("QUORVEL_DESKTOP_TOOL"), nullptr);
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(shell->create_window(popup_options("Late notice")));
  ASSERT_TRUE(shell->show_window_inactive("popup"));
  ASSERT_TRUE(shell->set_inner_size("popup", 137, 60));
  ASSERT_TRUE(run_main_loop_until([&] { return x_size("Late notice") == "size 137x60"; }))
      << x_size("Late notice");

  // The notice of an earlier 134 px wide configure, after the 137 px one.
  ASSERT_EQ(tool_line({"late-configure", "Late notice", "134", "60"}), "sent");
  // Let GTK take it in: the main loop runs until it has nothing left to do.
  for (int round = 0; round < 20; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ASSERT_TRUE(shell->set_inner_size("popup", 134, 60));
  EXPECT_TRUE(run_main_loop_until([&] { return x_size("Late notice") == "size 134x60"; }))
      << x_size("Late notice");
}

// A window raised over the popup (as a window manager raises the window
// the user clicks) would hide it, and leave its page taken for hidden.
TEST(GtkShell, AnAlwaysOnTopPopupGoesBackAboveAWindowRaisedOverIt) {
  ASSERT_NE(std::getenv("QUORVEL_DESKTOP_TOOL"), nullptr);
  auto shell = make_shell();
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(shell->create_window(popup_options("Covered")));
  ASSERT_TRUE(shell->show_window_inactive("popup"));
  ASSERT_TRUE(run_main_loop_until([&] { return x_size("Covered") != "none"; }));
  EXPECT_EQ(tool_line({"cover", "Covered"}), "above");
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
