/*
 * Tests placing and showing the reminder overlay and building its JSON payloads. overlay_position
 * centres the given width on the monitor's bounds and sets the window 24 × scale below the work
 * area's top. place_overlay feeds it the window's width times the shell's scale factor. The window
 * tests call place_overlay and show_overlay on a FailingShell that forwards to a MemoryShell, and
 * fail() makes a named call return the given error. The checks then read the MemoryShell directly.
 */
#include "runtime/overlay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/overlay_payloads.h"
#include "support/failing_shell.h"
#include "support/memory_shell.h"

namespace quorvel {
namespace {

using shell::Monitor;
using shell::Rect;

Monitor monitor(Rect bounds, Rect work_area, double scale = 1.0) {
  return Monitor{bounds, work_area, scale};
}

TEST(OverlayPosition, CentresOnTheMonitorBelowTheWorkAreaTop) {
  const Monitor single = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
  const Monitor top_taskbar = monitor({0, 0, 1920, 1080}, {0, 48, 1920, 1032});
  const Monitor right = monitor({1920, 0, 2560, 1440}, {1920, 0, 2560, 1400});
  const Monitor odd = monitor({0, 0, 1921, 1080}, {0, 0, 1921, 1080});
  const Monitor negative = monitor({-1921, -200, 1921, 1080}, {-1921, -200, 1921, 1040});
  // Expected values follow x = bounds.x + (bounds width − width) / 2 truncated toward zero, and y
  // = work_area.y + 24 × scale. For odd, (1921 − 780) / 2 = 570.5 gives 570, and (1921 − 1922) / 2
  // = −0.5 gives 0. For negative, x = −1921 + 570 and y = −200 + 24 = −176. A NaN scale leaves y
  // at the work-area top, and 24 × 1e300 saturates at the int maximum.
  const struct {
    const char* name;
    Monitor monitor;
    int width;
    double scale;
    int x;
    int y;
  } cases[] = {
      {"scale 1.5", single, 780, 1.5, 570, 36},
      {"taskbar at the top", top_taskbar, 780, 1.5, 570, 84},
      {"second monitor", right, 780, 1.5, 1920 + (2560 - 780) / 2, 36},
      {"odd difference rounds toward zero", odd, 780, 1.0, 570, 24},
      {"odd negative difference rounds toward zero", odd, 1922, 1.0, 0, 24},
      {"left of the primary monitor", negative, 780, 1.0, -1921 + 570, -176},
      {"the overlay's own scale", single, 520, 1.5, 700, 36},
      {"a scale that is no number", single, 520, std::nan(""), 700, 0},
      {"a huge scale saturates", single, 520, 1e300, 700, 2147483647},
  };
  for (const auto& c : cases) {
    const OverlayPosition position = overlay_position(c.monitor, c.width, c.scale);
    EXPECT_EQ(position.x, c.x) << c.name;
    EXPECT_EQ(position.y, c.y) << c.name;
  }
}

class OverlayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The overlay is created 520 × 88, hidden and not focusable, on a 1920 × 1080 monitor at scale
    // factor 1.5.
    shell::WindowOptions options;
    options.label = "overlay";
    options.width = 520;
    options.height = 88;
    options.visible = false;
    options.focusable = false;
    ASSERT_TRUE(shell_.create_window(options).ok());
    shell_.set_scale_factor(1.5);
    shell_.set_active_monitor(monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}));
  }
  shell::MemoryShell shell_;
  // The functions under test get faults_, and the checks read shell_, which faults_ forwards to.
  shell::FailingShell faults_{shell_};
};

TEST_F(OverlayWindow, PlacingMovesButNeverResizes) {
  ASSERT_TRUE(place_overlay(faults_).ok());
  const shell::MemoryWindow* window = shell_.window("overlay");
  // The width used is 520 × 1.5 = 780, so x = (1920 − 780) / 2 = 570 and y = 24 × 1.5 = 36.
  EXPECT_EQ(window->x, 570);
  EXPECT_EQ(window->y, 36);
  // The logical size stays 520 × 88, and the window stays hidden.
  EXPECT_EQ(window->logical_width, 520);
  EXPECT_EQ(window->logical_height, 88);
  EXPECT_FALSE(window->state.visible);
}

TEST_F(OverlayWindow, PlacingReportsWhatIsMissing) {
  shell_.set_active_monitor(std::nullopt);
  // With no active monitor, placing fails with its own message.
  const Status no_monitor = place_overlay(faults_);
  ASSERT_FALSE(no_monitor.ok());
  EXPECT_EQ(no_monitor.error(), "Overlay monitor information unavailable");
  const Status no_window = place_overlay(faults_, "nowhere");
  ASSERT_FALSE(no_window.ok());
  EXPECT_EQ(no_window.error(), "window not found");  // the window's error comes first
  shell_.set_active_monitor(monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}));
  // With the monitor back, the missing window still fails.
  EXPECT_FALSE(place_overlay(faults_, "nowhere").ok());
  // A failing set_position has its error passed back unchanged.
  faults_.fail("set_position", "refused");
  const Status refused = place_overlay(faults_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "refused");
}

TEST_F(OverlayWindow, ShowingNeverTakesTheFocus) {
  shell::WindowOptions main;
  main.label = "main";
  ASSERT_TRUE(shell_.create_window(main).ok());
  ASSERT_TRUE(shell_.focus_window("main").ok());
  // show_overlay shows the window without activating it, so main keeps the focus.
  ASSERT_TRUE(show_overlay(faults_).ok());
  EXPECT_TRUE(shell_.window("overlay")->state.visible);
  EXPECT_FALSE(shell_.window("overlay")->state.focused);
  EXPECT_TRUE(shell_.window("main")->state.focused);

  // A failing show_window_inactive is reported with its own text.
  faults_.fail("show_window_inactive", "no display");
  const Status failed = show_overlay(faults_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no display");
}

TEST(OverlayPayloads, CarryTheirMembers) {
  Window window{"2025-03-07", "asr", 1000, "15:20", 2000, false, true, false, false, false};
  // Keys come out in alphabetical order in the expected text, nested window included.
  EXPECT_EQ(reminder_payload(window, ReminderKind::kRepeat, 3000, "ar").dump(),
            R"({"kind":"repeat","locale":"ar","nextAt":3000,"window":{"date":"2025-03-07",)"
            R"("displayTime":"15:20","end":2000,"fastRecorded":false,"fasting":false,)"
            R"("marked":false,"prayer":"asr","ramadan":true,"recorded":false,"start":1000}})");
  Window isha = window;
  isha.prayer = "isha";
  // The prayers are listed in window order, duplicates kept.
  EXPECT_EQ(catch_up_payload({window, isha, window}, "en").dump(),
            R"({"locale":"en","prayers":["asr","isha","asr"]})");
  // The generation is the largest 64-bit unsigned value and must survive the dump in full.
  EXPECT_EQ(marked_payload({"fajr", "asr"}, 18446744073709551615u, "fr").dump(),
            R"({"generation":18446744073709551615,"locale":"fr","prayers":["fajr","asr"]})");
  // A locale change is sent as a bare JSON string.
  EXPECT_EQ(locale_changed_payload("ur").dump(), R"("ur")");
}

TEST(OverlayPayloads, NextAtIsTheNextStartOrTheWindowsEnd) {
  const auto w = [](const char* prayer, int64_t start, int64_t end) {
    return Window{"2025-03-07", prayer, start, "", end};
  };
  // dhuhr ends at 700 just as asr starts. There are gaps before maghrib (1100) and isha (1300).
  const std::vector<Window> day = {w("fajr", 100, 200), w("dhuhr", 500, 700), w("asr", 700, 900),
                                   w("maghrib", 1100, 1200), w("isha", 1300, 1800)};
  EXPECT_EQ(reminder_next_at(day, day[0]), 200);   // fajr: its end
  EXPECT_EQ(reminder_next_at(day, day[2]), 1100);  // asr: maghrib's start
  EXPECT_EQ(reminder_next_at(day, day[4]), 1800);  // the last isha: its end
  // The smallest later start, wherever it stands in the list.
  const std::vector<Window> shuffled = {day[4], day[3], day[1], day[2]};
  // The starts later than dhuhr's 500 are 700, 1100 and 1300. The smallest, asr's 700, is picked
  // even though it stands last in the list.
  EXPECT_EQ(reminder_next_at(shuffled, day[1]), 700);
}

}  // namespace
}  // namespace quorvel
