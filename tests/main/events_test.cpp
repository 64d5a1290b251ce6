#include "main/events.h"

#include <gtest/gtest.h>

#include "scheduler/scheduler.h"
#include "support/test_app.h"

namespace quorvel {
namespace {

constexpr int64_t kNow = 1772366400000;  // 2026-03-01T12:00:00Z
constexpr int64_t kMinute = 60000;

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::TrayOptions tray;
    tray.id = "main";
    ASSERT_TRUE(t.shell.create_tray(
        tray, [this](const std::string& id) { on_tray_menu_event(t.app, id); }));
    t.shell.set_window_event_handler([this](const std::string& label, shell::WindowEvent event) {
      return on_main_window_event(t.app.shell, label, event);
    });
    t.shell.set_second_instance_handler(
        [this](const std::vector<std::string>& args, const std::string& cwd) {
          on_second_instance(t.app.shell, t.app.updates, args, cwd);
        });
  }

  void click(const std::string& id) { t.shell.click_tray_item("main", id); }
  bool main_visible() { return t.shell.window("main")->state.visible; }
  bool main_focused() { return t.shell.window("main")->state.focused; }
  void hold() { *t.updates.hold_main_window.lock() = true; }

  testing::TestApp t{kNow};
};

TEST_F(Events, OpenShowsAndFocusesTheMainWindowUnlessHeld) {
  click("open");
  EXPECT_TRUE(main_visible());
  EXPECT_TRUE(main_focused());
  t.shell.request_close("main");  // closing only hides it
  EXPECT_FALSE(main_visible());
  hold();
  click("open");
  EXPECT_FALSE(main_visible());
}

TEST_F(Events, UpdateShowsTheMainWindowAndAsksForThePanelEvenWhileHeld) {
  click("update");
  EXPECT_TRUE(main_visible());
  ASSERT_EQ(t.events("updater-action").size(), 1u);
  EXPECT_EQ(t.events("updater-action")[0].target, "main");
  EXPECT_TRUE(t.events("updater-action")[0].payload.is_null());

  t.shell.request_close("main");
  hold();
  click("update");
  EXPECT_FALSE(main_visible());
  EXPECT_EQ(t.events("updater-action").size(), 2u);
}

TEST_F(Events, QuitEndsWithCodeZeroWhetherOrNotTheWindowIsShown) {
  click("quit");
  EXPECT_EQ(t.shell.exit_code(), 0);
}

TEST_F(Events, MarkMarksThePrayerOpenNow) {
  {
    auto scheduler = t.scheduler.lock();
    Window dhuhr;
    dhuhr.date = "2026-03-01";
    dhuhr.prayer = "dhuhr";
    dhuhr.start = kNow - 10 * kMinute;
    dhuhr.end = kNow + 200 * kMinute;
    scheduler->install_schedule({dhuhr}, default_options());
  }
  click("mark");
  EXPECT_EQ(t.query("SELECT status FROM prayer_log WHERE date='2026-03-01' AND prayer='dhuhr'"),
            "on_time");
  EXPECT_EQ(t.events("records-changed").size(), 1u);
  t.settle();
  ASSERT_EQ(t.events("marked").size(), 1u);
  EXPECT_EQ(t.events("marked")[0].payload["prayers"], testing::Json::array({"dhuhr"}));
}

TEST_F(Events, AnyOtherIdDoesNothing) {
  for (const char* id : {"Quit", "QUIT", "quit ", "", "Open", "show", "close"}) click(id);
  EXPECT_FALSE(t.shell.exit_code().has_value());
  EXPECT_FALSE(main_visible());
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(Events, ASecondLaunchBringsTheMainWindowForwardWhateverItsArguments) {
  t.shell.launch_second_instance({"quorvel", "--background"}, "/tmp");
  EXPECT_TRUE(main_visible());
  EXPECT_TRUE(main_focused());
  t.shell.request_close("main");
  hold();
  t.shell.launch_second_instance({"quorvel"}, "/");
  EXPECT_FALSE(main_visible());
}

}  // namespace
}  // namespace quorvel
