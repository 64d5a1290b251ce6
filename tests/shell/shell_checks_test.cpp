// The checks the shell makes before any backend sees a call, driven through
// the in-memory backend.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/failing_shell.h"
#include "support/memory_shell.h"

namespace quorvel::shell {
namespace {

class ShellChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions main;
    main.label = "main";
    ASSERT_TRUE(shell_.create_window(main));
    TrayOptions tray;
    tray.id = "main";
    ASSERT_TRUE(shell_.create_tray(tray, nullptr));
  }

  MemoryShell shell_;
};

TEST_F(ShellChecksTest, AnEventWithABadNameGoesNowhere) {
  for (const std::string name : {"", "prayer due", "naïve", "a.b", "x\n"}) {
    const Status to_one = shell_.emit_to_window("main", name, Json::object());
    ASSERT_FALSE(to_one.ok()) << name;
    EXPECT_EQ(to_one.error(), "invalid event name: " + name);
    EXPECT_FALSE(shell_.emit_to_all(name, Json::object()).ok()) << name;
    EXPECT_FALSE(shell_.emit_ordered_to_window("main", name, OrderedJson::object()).ok()) << name;
  }
  EXPECT_TRUE(shell_.emitted().empty());
}

TEST_F(ShellChecksTest, ABroadcastGoesToEveryWindowWithItsKeysInOrder) {
  ASSERT_TRUE(shell_.emit_to_all("settings-changed", Json{{"a", 1}}));
  OrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = 2;
  ASSERT_TRUE(shell_.emit_ordered_to_window("main", "update-progress", ordered));
  const auto sent = shell_.emitted();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, kAllWindows);
  EXPECT_EQ(sent[0].text, R"({"a":1})");
  EXPECT_EQ(sent[1].target, "main");
  EXPECT_EQ(sent[1].text, R"({"z":1,"a":2})");
}

TEST_F(ShellChecksTest, AWindowNeedsAFreshLabelThatIsNoBroadcast) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "invalid window label: "},
      {"*", "invalid window label: *"},
      {"main", "a window with this label exists"},
  };
  for (const auto& [label, error] : cases) {
    WindowOptions options;
    options.label = label;
    const Status created = shell_.create_window(options);
    ASSERT_FALSE(created.ok()) << label;
    EXPECT_EQ(created.error(), error);
  }
  EXPECT_EQ(shell_.window("main")->options.title, "");  // the first one is untouched
}

TEST_F(ShellChecksTest, EveryWindowOperationRefusesALabelWithNoWindow) {
  const std::vector<std::pair<std::string, std::function<std::string()>>> operations = {
      {"load_page", [&] { return shell_.load_page("gone").error(); }},
      {"window_state", [&] { return shell_.window_state("gone").error(); }},
      {"show_window", [&] { return shell_.show_window("gone").error(); }},
      {"show_window_inactive", [&] { return shell_.show_window_inactive("gone").error(); }},
      {"hide_window", [&] { return shell_.hide_window("gone").error(); }},
      {"focus_window", [&] { return shell_.focus_window("gone").error(); }},
      {"set_title", [&] { return shell_.set_title("gone", "t").error(); }},
      {"set_shadow", [&] { return shell_.set_shadow("gone", false).error(); }},
      {"set_inner_size", [&] { return shell_.set_inner_size("gone", 10, 10).error(); }},
      {"inner_size", [&] { return shell_.inner_size("gone").error(); }},
      {"scale_factor", [&] { return shell_.scale_factor("gone").error(); }},
      {"set_position", [&] { return shell_.set_position("gone", 1, 1).error(); }},
      // The broadcast target names no window either.
      {"show_window *", [&] { return shell_.show_window(kAllWindows).error(); }},
  };
  for (const auto& [name, error] : operations) EXPECT_EQ(error(), "window not found") << name;
  EXPECT_FALSE(shell_.page_requested("gone"));
}

TEST_F(ShellChecksTest, TrayOperationsNeedTheirTrayIcon) {
  TrayOptions again;
  again.id = "main";
  const Status duplicate = shell_.create_tray(again, nullptr);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), "a tray icon with this id exists");
  const Status menu = shell_.set_tray_menu("other", {{"open", "Open"}});
  ASSERT_FALSE(menu.ok());
  EXPECT_EQ(menu.error(), "tray icon not found");
  const Status tooltip = shell_.set_tray_tooltip("other", "Quorvel");
  ASSERT_FALSE(tooltip.ok());
  EXPECT_EQ(tooltip.error(), "tray icon not found");
}

// The wrapper the tests inject failures with: a failed operation never
// reaches the shell behind it, the others arrive as they were sent.
TEST_F(ShellChecksTest, AFailingShellStopsOnlyWhatItWasToldTo) {
  FailingShell faults(shell_);
  faults.fail("show_window", "no display");
  faults.fail("emit", "no page");
  ASSERT_TRUE(shell_.hide_window("main"));
  const Status shown = faults.show_window("main");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), "no display");
  EXPECT_FALSE(shell_.window("main")->state.visible);
  EXPECT_EQ(faults.emit_to_all("marked", Json::object()).error(), "no page");
  EXPECT_TRUE(shell_.emitted().empty());
  EXPECT_EQ(faults.hide_window("gone").error(), "window not found");

  ASSERT_TRUE(faults.focus_window("main"));
  EXPECT_TRUE(shell_.window("main")->state.focused);
  std::optional<Status> outcome;
  faults.notify("Fajr", "Now", [&](const Status& done) { outcome = done; });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ok());
  ASSERT_EQ(shell_.notifications().size(), 1u);
  faults.fail("notify", "no daemon");
  faults.notify("Dhuhr", "Now", [&](const Status& done) { outcome = done; });
  EXPECT_EQ(outcome->error(), "no daemon");
  EXPECT_EQ(shell_.notifications().size(), 1u);
}

}  // namespace
}  // namespace quorvel::shell
