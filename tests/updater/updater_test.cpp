#include "updater/updater.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/app_without_database.h"

namespace quorvel {
namespace {

TEST(UpdaterState, IsStoredSentToTheMainPageAndRebuildsTheTrayOnTheMainThread) {
  testing::AppWithoutDatabase t;
  shell::TrayOptions tray;
  tray.id = "main";
  ASSERT_TRUE(t.shell.create_tray(tray, nullptr));

  const UpdateStatus available = new_updater_status("available", "0.3.0");
  std::thread([&] { set_updater_state(t.app, available); }).join();
  EXPECT_EQ(updater_status_snapshot(t.updates), available);
  const auto sent = t.shell.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "main");
  EXPECT_EQ(sent[0].event, "updater-state");
  EXPECT_EQ(sent[0].payload, update_status_json(available));
  EXPECT_TRUE(t.shell.tray("main")->options.items.empty());  // not before the main thread runs

  EXPECT_EQ(t.shell.run_posted(), 1);
  ASSERT_EQ(t.shell.tray("main")->options.items.size(), 4u);
  EXPECT_EQ(t.shell.tray("main")->options.items[3].label, "Update to 0.3.0");
}

TEST(UpdaterState, AFailedSendOrPostChangesNothingElse) {
  testing::AppWithoutDatabase t;
  t.shell.fail("emit", "no page");
  t.shell.fail("post", "no loop");
  start_updater(t.app);
  EXPECT_EQ(updater_status_snapshot(t.updates), new_updater_status("idle"));
}

}  // namespace
}  // namespace quorvel
