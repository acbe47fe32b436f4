#include "shell/pending_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_app.h"
#include "shell/command_router.h"

namespace wrenlow::shell {
namespace {

using wrenlow::testing::FakeApp;

// The transport's bookkeeping with a reply that records what it carries back, around the real
// router and a command that answers from a task, as the asynchronous commands do.
class PendingCallsTest : public ::testing::Test {
 protected:
  struct Delivered {
    std::string reply;
    Result<Json> answer;
  };

  void SetUp() override {
    ASSERT_TRUE(router.add("plugin:probe|later", [](App& app, Invocation&& call) {
      app.tasks().spawn([resolver = call.resolver]() mutable { resolver.resolve("late"); });
    }));
    ASSERT_TRUE(router.add("plugin:probe|now", [](App&, Invocation&& call) { call.resolver.resolve("now"); }));
    ASSERT_TRUE(router.add("plugin:probe|never", [](App&, Invocation&&) {}));
  }

  // Sends a call from `window` the way the transport does; returns its resolver.
  Resolver send(std::string name, std::string window) {
    const std::uint64_t id = pending.add(window, "reply of " + name + " from " + window);
    Resolver resolver([this, id](Result<Json> answer) {
      if (auto reply = pending.take(id)) delivered.push_back({std::move(*reply), std::move(answer)});
    });
    pending.watch(id, resolver);
    router.route(app, Invocation{std::move(name), Json::object(), resolver, std::move(window)});
    return resolver;
  }

  FakeApp app;
  CommandRouter router;
  PendingCalls<std::string> pending;
  std::vector<Delivered> delivered;
};

TEST_F(PendingCallsTest, dropsTheWaitingCallsOfAWindowWhosePageWentAwayAndTellsTheirResolvers) {
  Resolver main_late = send("plugin:probe|later", "main");
  Resolver main_second = send("plugin:probe|later", "main");
  Resolver mapper_late = send("plugin:probe|later", "mapper");
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(app.runner.pending(), 3u);

  EXPECT_EQ(pending.drop_window("main"), 2u);
  EXPECT_EQ(pending.size(), 1u) << "the replies of the page that went away are not kept";
  EXPECT_TRUE(main_late.abandoned());
  EXPECT_TRUE(main_second.abandoned());
  EXPECT_TRUE(main_late.answered()) << "a long body can see there is nobody to answer";
  EXPECT_FALSE(mapper_late.abandoned());

  // The handlers answer later, as they would; only the call whose page is still there is delivered.
  app.runner.run_all();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].reply, "reply of plugin:probe|later from mapper");
  EXPECT_EQ(*delivered[0].answer, Json("late"));
  EXPECT_EQ(pending.size(), 0u);
  EXPECT_EQ(pending.drop_window("mapper"), 0u);
}

TEST_F(PendingCallsTest, leavesAnsweredAndAbandonedByTheHandlerCallsAsTheyAre) {
  Resolver answered = send("plugin:probe|now", "main");
  Resolver unanswered = send("plugin:probe|never", "main");  // the handler kept no copy
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(*delivered[0].answer, Json("now"));
  EXPECT_EQ(pending.size(), 1u);

  EXPECT_EQ(pending.drop_window("main"), 1u);
  EXPECT_FALSE(answered.abandoned()) << "an answer given before the page went away stands";
  EXPECT_TRUE(unanswered.abandoned());
  EXPECT_EQ(pending.size(), 0u);

  // A call its handler let go of entirely: the link keeps nothing alive and dropping is harmless.
  {
    const std::uint64_t id = pending.add("mapper", "orphan");
    Resolver resolver([](Result<Json>) {});
    pending.watch(id, resolver);
  }
  EXPECT_EQ(pending.drop_window("mapper"), 1u);
  EXPECT_FALSE(pending.take(1).has_value()) << "a dropped or answered call has no reply to take";
}

}  // namespace
}  // namespace wrenlow::shell
