// The commands as the desktop shell serves them: on a command thread of their
// own, one at a time in the order the pages sent them, with the commands that
// reach windows, the tray or the desktop handed on to the main thread.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/commands.h"
#include "support/stored_state.h"
#include "support/test_app.h"

namespace quorvel {
namespace {

using testing::Json;
using testing::uuid;

class CommandOrderTest : public ::testing::Test {
 protected:
  CommandOrderTest() {
    t.shell.set_command_handler(
        [this](shell::Invocation call) { return dispatch_command(t.app, std::move(call)); });
    t.shell.serve_commands_on_thread();
  }

  std::shared_ptr<shell::CallOutcome> save_records(const Json& records, uint64_t id) {
    return t.shell.invoke(kMainLabel, "save_state",
                          {{"key", "records"}, {"value", records}, {"id", uuid(id)}});
  }

  static std::vector<std::string> record_keys(const shell::CallOutcome& loaded) {
    const Json state = Json::parse(loaded.text);
    std::vector<std::string> keys;
    for (const auto& [key, record] : state["records"].items()) keys.push_back(key);
    return keys;
  }

  testing::TestApp t{1772323200000};  // 2026-03-01
};

TEST_F(CommandOrderTest, EachCallSeesWhatTheCallsBeforeItStoredAndNothingLater) {
  Json records = {{"2026-03-01:fajr", testing::record("2026-03-01", "fajr", "late", 5, 1)}};
  const auto first_save = save_records(records, 10);
  const auto first_load = t.shell.invoke(kMainLabel, "load_state");
  records["2026-03-01:dhuhr"] = testing::record("2026-03-01", "dhuhr", "on_time", 6, 2);
  const auto second_save = save_records(records, 11);
  const auto second_load = t.shell.invoke(kMainLabel, "load_state");
  const auto refused = t.shell.invoke(kOverlayLabel, "load_state");

  // Served without the main thread doing anything.
  t.shell.wait_for_commands();
  for (const auto& saved : {first_save, second_save}) {
    ASSERT_TRUE(saved->ok.has_value());
    EXPECT_TRUE(*saved->ok) << saved->text;
  }
  ASSERT_EQ(first_load->ok, true);
  EXPECT_EQ(record_keys(*first_load), std::vector<std::string>{"2026-03-01:fajr"});
  ASSERT_EQ(second_load->ok, true);
  EXPECT_EQ(record_keys(*second_load),
            (std::vector<std::string>{"2026-03-01:dhuhr", "2026-03-01:fajr"}));
  EXPECT_EQ(refused->ok, false);
  EXPECT_EQ(refused->text, "Not allowed");
}

TEST_F(CommandOrderTest, WindowAndLanguageWorkIsAnsweredFromTheMainThread) {
  const Json window = {{"date", "2026-03-01"},
                       {"prayer", "fajr"},
                       {"start", 1000},
                       {"end", 2000},
                       {"marked", false}};
  const auto scheduled =
      t.shell.invoke(kMainLabel, "set_schedule",
                     {{"windows", Json::array({window})}, {"options", {{"locale", "fr"}}}});
  const auto resized =
      t.shell.invoke(kOverlayLabel, "resize_overlay", {{"width", 300}, {"height", 100}});
  const auto configured = t.shell.invoke(kMainLabel, "configure_native", {{"locale", "ar"}});
  t.shell.wait_for_commands();

  // The schedule is in; the language, the overlay's size and their answers
  // wait for the main thread.
  EXPECT_EQ(t.scheduler.lock()->windows().size(), 1u);
  for (const auto& waiting : {scheduled, resized, configured}) EXPECT_FALSE(waiting->ok);
  EXPECT_EQ(t.native_locale.lock()->code, "en");
  EXPECT_EQ(t.shell.window(kOverlayLabel)->logical_width, 520);

  t.settle();
  for (const auto& answered : {scheduled, resized, configured}) {
    ASSERT_TRUE(answered->ok.has_value());
    EXPECT_TRUE(*answered->ok) << answered->text;
  }
  // In the order they came: the language of the later call stays.
  EXPECT_EQ(t.native_locale.lock()->code, "ar");
  EXPECT_EQ(t.shell.window(kOverlayLabel)->logical_width, 300);
}

TEST_F(CommandOrderTest, TheEndServesEveryQueuedSaveAndRefusesLaterCalls) {
  std::vector<std::shared_ptr<shell::CallOutcome>> saves;
  Json records;
  for (int day = 0; day < 20; ++day) {
    const std::string date = testing::date_after(2026, day);
    records[date + ":fajr"] = testing::record(date, "fajr", "late", 5, 100 + day);
    saves.push_back(save_records(records, 200 + day));
  }
  t.shell.finish_commands();
  for (const auto& saved : saves) EXPECT_EQ(saved->ok, true) << saved->text;
  EXPECT_EQ(t.query("SELECT count(*) FROM prayer_log"), "20");

  const auto late = t.shell.invoke(kMainLabel, "load_state");
  EXPECT_EQ(late->ok, false);
  EXPECT_EQ(late->text, "The program is shutting down");
}

}  // namespace
}  // namespace quorvel
