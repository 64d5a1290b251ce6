/*
 * Tests that build_tray_menu rebuilds the items and tooltip of the tray with id "main" from the
 * native locale and the updater status, that main_tray finds that tray, and that a shell failure
 * leaves the tray as it was. Before each test the fixture creates the tray with the tooltip "old".
 * Tests then set the updater status with set_update, call build_tray_menu, and read the resulting
 * labels and ids back from the fake shell.
 */
#include "runtime/tray.h"

#include <gtest/gtest.h>

#include "locale/messages.h"
#include "support/app_without_database.h"

namespace quorvel {
namespace {

class TrayMenu : public ::testing::Test {
 protected:
  // The tooltip "old" is a marker: a later check can tell whether build_tray_menu replaced the
  // options or left them alone.
  void SetUp() override {
    shell::TrayOptions tray;
    tray.id = "main";
    tray.tooltip = "old";
    ASSERT_TRUE(t.shell.create_tray(tray, nullptr));
  }

  // Writes the status under its lock, so the next build_tray_menu call reads this phase and
  // version.
  void set_update(UpdatePhase phase, std::optional<std::string> version) {
    *t.updates.status.lock() = new_updater_status(phase, std::move(version));
  }

  std::vector<std::string> labels() {
    std::vector<std::string> result;
    for (const auto& item : t.shell.tray("main")->options.items) result.push_back(item.label);
    return result;
  }

  std::vector<std::string> ids() {
    std::vector<std::string> result;
    for (const auto& item : t.shell.tray("main")->options.items) result.push_back(item.id);
    return result;
  }

  testing::AppWithoutDatabase t;
};

// The update item comes after the three base items, and only in kAvailable and kReady. The version
// is appended to the label as given, so a missing version leaves "Update to " with its trailing
// space.
TEST_F(TrayMenu, OffersTheUpdateOnlyWhileAvailableOrReady) {
  using Labels = std::vector<std::string>;
  const Labels base = {"Show Quorvel", "Mark prayed", "Quit"};

  set_update(UpdatePhase::kAvailable, "0.3.0");
  ASSERT_TRUE(build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates));
  EXPECT_EQ(labels(), (Labels{"Show Quorvel", "Mark prayed", "Quit", "Update to 0.3.0"}));
  EXPECT_EQ(ids(), (Labels{"open", "mark", "quit", "update"}));

  set_update(UpdatePhase::kAvailable, std::nullopt);
  ASSERT_TRUE(build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates));
  EXPECT_EQ(labels().back(), "Update to ");

  set_update(UpdatePhase::kReady, "0.3.0");
  ASSERT_TRUE(build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates));
  EXPECT_EQ(labels().back(), "Restart to update");

  for (const UpdatePhase phase : {UpdatePhase::kIdle, UpdatePhase::kChecking, UpdatePhase::kCurrent,
                                  UpdatePhase::kDownloading, UpdatePhase::kError}) {
    set_update(phase, "0.3.0");
    ASSERT_TRUE(build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates));
    EXPECT_EQ(labels(), base) << update_phase_text(phase);
  }
  // Every build in the loop also set the tooltip to the English title, replacing "old".
  EXPECT_EQ(t.shell.tray("main")->options.tooltip, "Quorvel");
}

TEST_F(TrayMenu, SpeaksTheNativeLanguage) {
  t.native_locale.lock()->code = "fr";
  ASSERT_TRUE(build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates));
  const std::vector<std::string> french = {translate("fr", "native.show"),
                                           translate("fr", "overlay.mark"),
                                           translate("fr", "native.quit")};
  EXPECT_EQ(labels(), french);
  EXPECT_NE(labels()[0], "Show Quorvel");
  EXPECT_EQ(t.shell.tray("main")->options.tooltip, translate("fr", "native.title"));
}

// A fresh app has never created a tray. main_tray is empty for it, and build_tray_menu succeeds
// without doing anything.
TEST_F(TrayMenu, WithoutATrayIconThereIsNothingToInstall) {
  testing::AppWithoutDatabase bare;
  EXPECT_FALSE(main_tray(bare.app.shell).has_value());
  EXPECT_TRUE(build_tray_menu(bare.app.shell, bare.app.native_locale, bare.app.updates));
  ASSERT_TRUE(main_tray(t.app.shell).has_value());
  EXPECT_EQ(main_tray(t.app.shell)->id, "main");
}

// The injected set_tray_menu failure comes back as the Status error. The tooltip stays "old", so a
// failed menu call leaves the tray's options unchanged.
TEST_F(TrayMenu, ReportsTheShellsError) {
  t.faults.fail("set_tray_menu", "no menu");
  const Status failed = build_tray_menu(t.app.shell, t.app.native_locale, t.app.updates);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no menu");
  EXPECT_EQ(t.shell.tray("main")->options.tooltip, "old");
}

}  // namespace
}  // namespace quorvel
