/*
 * Drives the event plugin commands through the plugin harness the way a page would, and also
 * checks the EventListeners registry on its own. Each fixture call passes a command name, its JSON
 * arguments and the calling window label, which defaults to main. Listen and unlisten change the
 * shared listeners_, and emit and emit_to go through the deliver callback into delivered_, which
 * the tests compare at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/plugin_harness.h"
#include "shell/event_commands.h"
#include "shell/event_listeners.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

class EventCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flattens each delivery to "window event payload-as-JSON". A missing payload therefore shows
    // as null, and comparing delivered_ as a vector checks both the targets and their order.
    auto deliver = [this](std::string_view window, std::string_view event, const json& payload) {
      delivered_.push_back(std::string(window) + " " + std::string(event) + " " + payload.dump());
    };
    // If registration fails, the fatal assertion in SetUp skips the test body, so no command runs
    // against a router without the event commands.
    ASSERT_TRUE(shell::register_event_commands(harness_.router, listeners_, deliver));
  }
  Result<json> call(std::string name, json args, std::string window = "main") {
    return harness_.call(std::move(name), std::move(args), std::move(window));
  }

  testing::PluginHarness harness_;
  shell::EventListeners listeners_;
  std::vector<std::string> delivered_;
};

TEST_F(EventCommandsTest, deliversAnEmittedEventToEveryListeningWindowTheSendersIncluded) {
  // A successful listen answers with the handler id it was given, here 11.
  ASSERT_EQ(*call("plugin:event|listen", {{"event", "wrenlow://profiles-updated"}, {"handler", 11}}), json(11));
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://profiles-updated"}, {"handler", 12}}));
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://prepare-exit"}, {"handler", 7}}, "mapper"));
  // Only main listens to profiles-updated, so this emit from mapper reaches main once, although
  // main registered handlers 11 and 12. Main's prepare-exit reaches mapper, and toggle, which
  // nobody listens to, reaches no window.
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "wrenlow://profiles-updated"}, {"payload", {{"profileId", "p1"}}}},
                   "mapper"));
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "wrenlow://prepare-exit"}}));
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "wrenlow://toggle"}, {"payload", nullptr}}));
  // One delivery per window: the page hands it to each of its listeners of that name.
  EXPECT_EQ(delivered_, (std::vector<std::string>{R"(main wrenlow://profiles-updated {"profileId":"p1"})",
                                                  "mapper wrenlow://prepare-exit null"}));
}

TEST_F(EventCommandsTest, stopsDeliveringOnceTheLastListenerOfAWindowIsGone) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://toggle"}, {"handler", 1}}));
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://toggle"}, {"handler", 2}}));
  // Removing handler 1 leaves handler 2, so main still listens and the next emit is delivered
  // once.
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "wrenlow://toggle"}, {"eventId", 1}}));
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "wrenlow://toggle"}}));
  // The handler is found by eventId alone, so the event name may be left out.
  ASSERT_TRUE(call("plugin:event|unlisten", {{"eventId", 2}}));
  ASSERT_TRUE(call("plugin:event|unlisten", {{"eventId", 2}})) << "a second unlisten is harmless";
  // Handler 1 is already gone from main. Asked from mapper, the call still succeeds and removes
  // nothing.
  ASSERT_TRUE(call("plugin:event|unlisten", {{"eventId", 1}}, "mapper")) << "ids belong to their window";
  // With both handlers gone, this emit produces no delivery.
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "wrenlow://toggle"}}));
  EXPECT_EQ(delivered_, std::vector<std::string>{"main wrenlow://toggle null"});
}

TEST_F(EventCommandsTest, emitsToOneWindowOnlyWhenItListens) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", 1}}));
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", 1}}, "mapper"));
  // emit_to reaches only its target, so main gets nothing although it listens to the same name.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "mapper"}, {"event", "wrenlow://x"}, {"payload", 3}}));
  // A target that is not open succeeds without any delivery.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "gone"}, {"event", "wrenlow://x"}}));
  EXPECT_EQ(delivered_, std::vector<std::string>{"mapper wrenlow://x 3"});
}

TEST_F(EventCommandsTest, refusesBadNamesAndIdsWithoutRecordingAnything) {
  // Each call breaks one rule: a blank in the name, an empty name, a handler that is zero,
  // negative, fractional or 2^53, a missing handler, angle brackets in a name, or a target that is
  // not text.
  const std::vector<std::pair<std::string, json>> calls = {
      {"plugin:event|listen", {{"event", "wrenlow toggle"}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", ""}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", 0}}},
      {"plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", -4}}},
      {"plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", 1.5}}},
      {"plugin:event|listen", {{"event", "wrenlow://x"}, {"handler", 9007199254740992ULL}}},
      {"plugin:event|listen", {{"event", "wrenlow://x"}}},
      {"plugin:event|emit", {{"event", "<script>"}}},
      {"plugin:event|emit_to", {{"target", 3}, {"event", "wrenlow://x"}}},
  };
  for (const auto& [name, args] : calls) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name << " " << args.dump();
    EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
  }
  EXPECT_EQ(call("plugin:event|emit", {{"event", "a b"}}).error(),
            "invalid args `event` for command `plugin:event|emit`: an event name is made of letters, digits and the "
            "characters - / : _, and is not empty");
  EXPECT_TRUE(listeners_.windows_listening("wrenlow://x").empty());
}

TEST_F(EventCommandsTest, refusesListenersInWindowsOutsideTheCapability) {
  // automation-1 is outside the windows the capability admits, so the router answers with its ACL
  // text and no listener is stored for it.
  auto answer = call("plugin:event|listen", {{"event", "wrenlow://toggle"}, {"handler", 1}}, "automation-1");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Command plugin:event|listen not allowed by ACL");
  EXPECT_FALSE(listeners_.listening("automation-1", "wrenlow://toggle"));
}

TEST(EventListeners, forgetsAPageThatWentAwayAndMovesAReusedId) {
  shell::EventListeners listeners;
  listeners.add("main", 1, "wrenlow://toggle");
  listeners.add("mapper", 2, "wrenlow://toggle");
  // Adding id 1 again in main under another name moves it. Main's toggle listener is gone, and
  // mapper is left as the only window on toggle.
  listeners.add("main", 1, "wrenlow://prepare-exit");
  EXPECT_FALSE(listeners.listening("main", "wrenlow://toggle"));
  EXPECT_EQ(listeners.windows_listening("wrenlow://toggle"), std::vector<std::string>{"mapper"});
  // forget_window drops every listener of mapper, which is why the later remove of its id 2
  // reports false.
  listeners.forget_window("mapper");
  EXPECT_TRUE(listeners.windows_listening("wrenlow://toggle").empty());
  EXPECT_TRUE(listeners.listening("main", "wrenlow://prepare-exit"));
  EXPECT_FALSE(listeners.remove("mapper", 2));
  // remove reports true only when it dropped a listener. Dropping main's last one leaves
  // prepare-exit with no windows.
  EXPECT_TRUE(listeners.remove("main", 1));
  EXPECT_TRUE(listeners.windows_listening("wrenlow://prepare-exit").empty());
}

}  // namespace
}  // namespace wrenlow
