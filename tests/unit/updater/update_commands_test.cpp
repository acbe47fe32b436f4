#include "updater/update_commands.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/recorded_answers.h"
#include "lib/dispatcher.h"

namespace wrenlow {
namespace {

using testing::FakeApp;

using Answers = testing::RecordedAnswers;

bool has_pending(FakeApp& app) {
  bool pending = false;
  app.managed().get<PendingUpdate>().slot.with([&](auto& slot) { pending = slot.has_value(); });
  return pending;
}

TEST(UpdateCommands, runAsTasksOffTheCallingThread) {
  FakeApp app;
  Answers answers;
  ASSERT_TRUE(handle_invoke(app, {"check_for_update", Json::object(), answers.resolver(), "main"}));
  ASSERT_TRUE(handle_invoke(app, {"install_update", {{"onEvent", {{"__wrenlowChannel", 7}}}}, answers.resolver(), "main"}));
  EXPECT_EQ(app.runner.pending(), 2u);
  EXPECT_TRUE(answers.received.empty());
}

TEST(UpdateCommands, installWithNothingPendingAnswersTheCodeAndSendsNothing) {
  FakeApp app;
  Answers answers;
  ASSERT_TRUE(handle_invoke(app, {"install_update", {{"onEvent", {{"__wrenlowChannel", 7}}}}, answers.resolver(), "main"}));
  app.runner.run_all();
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0]);
  EXPECT_EQ(answers.received[0].error(), "NO_PENDING_UPDATE");
  EXPECT_TRUE(app.channel_messages.empty());
}

TEST(UpdateCommands, installWithoutAChannelLeavesThePendingUpdate) {
  FakeApp app;
  app.managed().get<PendingUpdate>().slot.with([](auto& slot) {
    slot.emplace();
    slot->version = "1.0.10";
  });
  Answers answers;
  ASSERT_TRUE(handle_invoke(app, {"install_update", Json::object(), answers.resolver(), "main"}));
  app.runner.run_all();
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0]);
  EXPECT_EQ(answers.received[0].error(),
            "invalid args `onEvent` for command `install_update`: command install_update missing required key onEvent");
  EXPECT_TRUE(has_pending(app));
}

}  // namespace
}  // namespace wrenlow
