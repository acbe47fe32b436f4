#include "lib/commands/control_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/fake_foreground_window.h"
#include "fakes/recording_input_simulator.h"
#include "fakes/recording_link_opener.h"
#include "shell/command_router.h"
#include "lib/dispatcher.h"

namespace wrenlow {
namespace {

using ::testing::ElementsAre;
using testing::FakeForegroundWindow;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingInput;
using testing::RecordingLinkOpener;

// The desktop commands through the dispatcher, with the fakes registered as start-up would.
class DesktopCommands : public ::testing::Test {
 protected:
  DesktopCommands() {
    auto window = std::make_unique<FakeForegroundWindow>();
    window->answer = FakeForegroundWindow::editor_window();
    auto opener = std::make_unique<RecordingLinkOpener>();
    foreground = window.get();
    links = opener.get();
    app.managed().manage<DesktopServices>(std::move(window), input.factory(), std::move(opener), input.sleeper(),
                                          kSystem);
  }

  Result<Json> call(const std::string& name, Json args) {
    Result<Json> answer = fail("no answer");
    EXPECT_TRUE(
        handle_invoke(app, Invocation{name, std::move(args), Resolver([&](Result<Json> a) { answer = a; }), "main"}));
    return answer;
  }

  // Names no backend has, so an answer that did not come from the registered services shows.
  inline static const platform::SystemNames kSystem{"plan9", "Plan 9", "plan9-mips"};

  RecordingInput input;
  testing::FakeApp app;
  FakeForegroundWindow* foreground = nullptr;
  RecordingLinkOpener* links = nullptr;
};

const Json kChord =
    Json::parse(R"([{"id": "a", "order": 0, "kind": "KEYBOARD_CHORD", "config": {"keys": ["Enter"]}}])");

TEST_F(DesktopCommands, performsActionsOnceTrackingIsSwitchedOn) {
  EXPECT_EQ(call("execute_control_actions", {{"actions", kChord}, {"regions", Json::array()}}).error(),
            "Wrenlow tracking is not active.");
  EXPECT_EQ(call("set_tracking_active", {{"active", true}}), Json(nullptr));

  const auto answer = call("execute_control_actions", {{"actions", kChord}, {"regions", Json::array()}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json::parse(R"({"executed": 1, "skipped": 0, "errors": []})"));
  EXPECT_THAT(*input.log, ElementsAre("down Return", "sleep 12", "up Return", "discard"));
}

TEST_F(DesktopCommands, refusesBadArgumentsBeforeAnythingRuns) {
  ASSERT_TRUE(call("set_tracking_active", {{"active", true}}));
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"execute_control_actions",
       {{"actions", kChord}},
       "invalid args `regions` for command `execute_control_actions`: command execute_control_actions missing "
       "required key regions"},
      {"execute_control_actions",
       {{"actions", {5}}, {"regions", Json::array()}},
       "invalid args `actions` for command `execute_control_actions`: invalid type: number, expected struct "
       "ControlAction at element 0"},
      {"execute_control_actions",
       {{"actions", kChord}, {"regions", {{{"id", "r"}}}}},
       "invalid args `regions` for command `execute_control_actions`: missing field `x` in struct Region at element 0"},
      {"set_tracking_active", {{"active", "true"}}, "invalid args `active` for command `set_tracking_active`: "},
      {"open_external_url", Json::object(),
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_THAT(answer.error(), HasSubstr(c.error)) << c.command;
  }
  EXPECT_THAT(*input.log, IsEmpty());
  EXPECT_EQ(input.created, 0);
  // The refused "true" left the flag on.
  EXPECT_TRUE(call("execute_control_actions", {{"actions", Json::array()}, {"regions", Json::array()}}));
}

TEST_F(DesktopCommands, answersTheForegroundWindowOrNull) {
  const auto info = call("get_active_window_info", {{"ignored", 1}});
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["appName"], "Flashcards");
  EXPECT_EQ((*info)["width"], 801.0);

  foreground->answer = fail("no window is active");
  EXPECT_EQ(call("get_active_window_info", Json::object()), Json(nullptr));
}

TEST_F(DesktopCommands, opensWebLinksAndIgnoresExtraKeys) {
  EXPECT_EQ(call("open_external_url", {{"url", "https://desktop.wrenlow.app/account"}, {"id", 3}}), Json(nullptr));
  EXPECT_EQ(call("open_external_url", {{"url", "file:///etc/passwd"}}).error(),
            "Wrenlow only opens http/https account links.");
  EXPECT_THAT(links->opened, ElementsAre("https://desktop.wrenlow.app/account"));
}

// The system's names come from the platform's factory, through the registered services.
TEST_F(DesktopCommands, namesTheSystemAsThePlatformCallsItself) {
  EXPECT_EQ(call("desktop_platform", Json::object()), Json("plan9"));
  links->error = "no handler";
  EXPECT_EQ(call("open_external_url", {{"url", "https://desktop.wrenlow.app/account"}}).error(),
            "Plan 9 could not open the Wrenlow link: no handler");
}

TEST(DesktopCommandsWithoutServices, answerAnErrorInsteadOfCrashing) {
  testing::FakeApp app;
  Result<Json> answer = Json(nullptr);
  // Routed as the program routes it: the router's guard answers the wiring fault.
  shell::CommandRouter router;
  router.set_invoke_handler(&handle_invoke);
  router.route(
      app, Invocation{"get_active_window_info", Json::object(), Resolver([&](Result<Json> a) { answer = a; }), "main"});
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(), HasSubstr("desktop services are not registered"));
}

}  // namespace
}  // namespace wrenlow
