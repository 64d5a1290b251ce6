/*
 * Tests apply_native_locale, which accepts a language tag only from the main window, turns it into
 * a supported code (unknown tags become en), stores that code, rebuilds the tray menu, retitles
 * the overlay and sends it a locale-changed event. When the resolved code is already in force,
 * nothing is rebuilt or sent. A tray failure returns its error after the code is stored, while a
 * missing overlay or a failed event is ignored.
 */
#include "runtime/apply_native_locale.h"

#include <gtest/gtest.h>

#include "locale/messages.h"
#include "support/app_without_database.h"

namespace quorvel {
namespace {

class ApplyNativeLocale : public ::testing::Test {
 protected:
  // Every test starts with a main window, an overlay, a tray and en in force.
  void SetUp() override {
    ASSERT_TRUE(t.shell.create_window(window("main")));
    ASSERT_TRUE(t.shell.create_window(window("overlay")));
    shell::TrayOptions tray;
    tray.id = "main";
    tray.tooltip = "Quorvel";
    ASSERT_TRUE(t.shell.create_tray(tray, nullptr));
    t.native_locale.lock()->code = "en";
  }

  static shell::WindowOptions window(const std::string& label) {
    shell::WindowOptions options;
    options.label = label;
    options.title = "Quorvel";
    return options;
  }

  std::string stored() { return t.native_locale.lock()->code; }
  std::vector<shell::MenuItem> menu() { return t.shell.tray("main")->options.items; }

  testing::AppWithoutDatabase t;
};

TEST_F(ApplyNativeLocale, StoresTheLanguageRebuildsTheTrayAndTellsTheOverlay) {
  ASSERT_TRUE(
      apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "main", "de-AT"));

  // The region part of "de-AT" is dropped.
  EXPECT_EQ(stored(), "de");
  ASSERT_EQ(menu().size(), 3u);
  EXPECT_EQ(menu()[0].label, translate("de", "native.show"));
  EXPECT_EQ(menu()[2].label, translate("de", "native.quit"));
  EXPECT_EQ(t.shell.window("overlay")->options.title, translate("de", "native.title"));
  const auto events = t.shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "overlay");
  EXPECT_EQ(events[0].event, "locale-changed");
  EXPECT_EQ(events[0].payload, shell::Json("de"));
}

// The menu is cleared and the events are dropped first, so any rebuild or event would show up.
TEST_F(ApplyNativeLocale, DoesNothingWhenTheLanguageIsAlreadyInForce) {
  ASSERT_TRUE(apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "main", "fr"));
  t.shell.clear_emitted();
  t.shell.tray("main")->options.items.clear();

  // "FR-ca" resolves to the code in force.
  ASSERT_TRUE(
      apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "main", "FR-ca"));
  EXPECT_TRUE(menu().empty());
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(ApplyNativeLocale, UnknownLanguagesMeanEnglish) {
  // Starts from another code, so falling back to en counts as a change.
  t.native_locale.lock()->code = "ar";
  ASSERT_TRUE(
      apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "main", "xx-YY"));
  EXPECT_EQ(stored(), "en");
  EXPECT_EQ(menu()[1].label, "Mark prayed");
  ASSERT_EQ(t.shell.emitted().size(), 1u);
  EXPECT_EQ(t.shell.emitted()[0].payload, shell::Json("en"));
}

// A call from the overlay window is refused before anything changes.
TEST_F(ApplyNativeLocale, RefusesOtherWindows) {
  const Status refused =
      apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "overlay", "fr");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Not allowed");
  EXPECT_EQ(stored(), "en");
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(ApplyNativeLocale, ReturnsTheTrayErrorAndKeepsTheNewLanguage) {
  t.faults.fail("set_tray_menu", "menu broken");
  const Status failed =
      apply_native_locale(t.app.shell, t.app.native_locale, t.app.updates, "main", "tr");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "menu broken");
  EXPECT_EQ(stored(), "tr");
  // The tray is rebuilt before the overlay is retitled or told, so a tray failure leaves both
  // untouched.
  EXPECT_EQ(t.shell.window("overlay")->options.title, "Quorvel");
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(ApplyNativeLocale, IgnoresAMissingOverlayAndAFailedEvent) {
  // No overlay window exists here, and every emit fails, yet the call still succeeds and stores
  // ru.
  testing::AppWithoutDatabase bare;  // no windows, no tray
  bare.native_locale.lock()->code = "en";
  bare.faults.fail("emit", "no listeners");
  EXPECT_TRUE(
      apply_native_locale(bare.app.shell, bare.app.native_locale, bare.app.updates, "main", "ru"));
  EXPECT_EQ(bare.native_locale.lock()->code, "ru");
}

}  // namespace
}  // namespace quorvel
