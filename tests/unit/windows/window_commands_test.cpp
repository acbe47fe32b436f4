/*
 * Drives the window and webview commands through the plugin harness against a FakeWindowHost that
 * records each operation as text. It checks that a command targets the calling window unless a
 * label is given, that missing windows, bad arguments and windows outside the capability are
 * refused before the host is touched, and how the monitor lists are shaped. It also checks when a
 * close takes effect and that a label can only be created once. The fixture opens main and mapper
 * before registering, and it shares the host and the harness's app between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_window_host.h"
#include "fakes/plugin_harness.h"
#include "shell/window_commands.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;
using testing::FakeWindowHost;

class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only these two labels count as open, so a label naming any other window is refused.
    host_.windows = {"main", "mapper"};
    ASSERT_TRUE(shell::register_window_commands(harness_.router, host_));
  }
  Result<json> call(std::string name, json args = json::object(), std::string window = "main") {
    return harness_.call(std::move(name), std::move(args), std::move(window));
  }

  testing::PluginHarness harness_;
  FakeWindowHost host_;
};

TEST_F(WindowCommandsTest, actsOnTheCallingWindowUnlessALabelIsGiven) {
  ASSERT_TRUE(call("plugin:window|set_size", {{"width", 360}, {"height", 132}}));
  // mapper moves main by naming its label, and 900.4 is recorded as 900.
  ASSERT_TRUE(call("plugin:window|set_position", {{"label", "main"}, {"x", 900.4}, {"y", 28}}, "mapper"));
  ASSERT_TRUE(call("plugin:window|set_always_on_top", {{"value", true}}, "mapper"));
  ASSERT_TRUE(call("plugin:window|set_focusable", {{"label", "main"}, {"value", false}}));
  // A null label is treated as no label, so center acts on the caller, main.
  ASSERT_TRUE(call("plugin:window|center", {{"label", nullptr}}));
  EXPECT_EQ(host_.operations,
            (std::vector<std::string>{"set_size main 360x132", "set_position main 900,28",
                                      "set_always_on_top mapper true", "set_focusable main false", "center main"}));
}

TEST_F(WindowCommandsTest, refusesAWindowThatIsNotOpenOrBadArgumentsWithoutActing) {
  const std::vector<std::pair<std::string, json>> calls = {
      {"plugin:window|set_size", {{"label", "mapper2"}, {"width", 10}, {"height", 10}}},
      {"plugin:window|center", {{"label", "settings"}}},
      {"plugin:window|close", {{"label", "nowhere"}}},
      {"plugin:window|current_monitor", {{"label", "nowhere"}}},
  };
  for (const auto& [name, args] : calls) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name;
    // Each refusal carries the text that no_window_text builds from the label that was asked for.
    EXPECT_EQ(answer.error(), shell::no_window_text(args.at("label").get<std::string>())) << name;
  }
  // A missing key, a size below 1, a position given as text, a number where a boolean is expected
  // and a label with a blank are each refused with the named argument.
  const std::vector<std::tuple<std::string, json, std::string>> bad = {
      {"plugin:window|set_size",
       {{"width", 360}},
       "invalid args `height` for command `plugin:window|set_size`: "
       "command plugin:window|set_size missing required key height"},
      {"plugin:window|set_size",
       {{"width", -1}, {"height", 10}},
       "invalid args `width` for command "
       "`plugin:window|set_size`: expected a number of "
       "pixels from 1 to 32767"},
      {"plugin:window|set_position", {{"x", "left"}, {"y", 0}}, "invalid args `x`"},
      {"plugin:window|set_always_on_top",
       {{"value", 1}},
       "invalid args `value` for command "
       "`plugin:window|set_always_on_top`: expected true or false"},
      {"plugin:window|center", {{"label", "a b"}}, "invalid args `label`"},
  };
  for (const auto& [name, args, text] : bad) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name << " " << args.dump();
    EXPECT_TRUE(answer.error().starts_with(text)) << answer.error();
  }
  // Neither kind of refusal reached the host, so its operation log stays empty.
  EXPECT_TRUE(host_.operations.empty());
}

TEST_F(WindowCommandsTest, listsWindowsAndMonitorsInThePagesShape) {
  // The unnamed second monitor is expected to appear with a null name in the answer below.
  host_.monitor_list = {shell::Monitor{"screen", 0, 0, 1920, 1080, 1.0},
                        shell::Monitor{std::nullopt, 1920, 0, 2560, 1440, 2.0}};
  EXPECT_EQ(*call("plugin:window|get_all_windows"), json({"main", "mapper"}));
  auto monitors = call("plugin:window|available_monitors", json::object(), "mapper");
  ASSERT_TRUE(monitors) << monitors.error();
  EXPECT_EQ(*monitors, json::parse(R"([
      {"name":"screen","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},"scaleFactor":1.0},
      {"name":null,"position":{"x":1920,"y":0},"size":{"width":2560,"height":1440},"scaleFactor":2.0}])"));
  // Until window_monitor is set, the host knows no monitor for the window and the answer is JSON
  // null.
  EXPECT_EQ(*call("plugin:window|current_monitor"), json(nullptr));
  host_.window_monitor = host_.monitor_list[1];
  EXPECT_EQ(call("plugin:window|current_monitor")->at("scaleFactor"), json(2.0));
}

TEST_F(WindowCommandsTest, closesAnotherWindowAtOnceAndItsOwnWindowAfterAnswering) {
  // Closing another window takes effect within the call.
  ASSERT_TRUE(call("plugin:window|close", {{"label", "mapper"}}));
  EXPECT_EQ(host_.windows, std::vector<std::string>{"main"});

  host_.windows.push_back("mapper");
  // When mapper closes itself, the close is only posted. The window stays open during its own call
  // and goes once run_posted runs the queued work.
  ASSERT_TRUE(call("plugin:window|close", json::object(), "mapper"));
  EXPECT_EQ(host_.windows, (std::vector<std::string>{"main", "mapper"})) << "closed inside its own call";
  harness_.app.run_posted();
  EXPECT_EQ(host_.windows, std::vector<std::string>{"main"});
  // Both paths end in the host's request_close, once each.
  EXPECT_EQ(host_.operations, (std::vector<std::string>{"request_close mapper", "request_close mapper"}));
}

TEST_F(WindowCommandsTest, leavesTheMainWindowsCloseToTheWindowEventHook) {
  // With refuse_close set, the host declines: request_close is logged but main stays open, leaving
  // the outcome to the window event hook.
  host_.refuse_close = true;
  ASSERT_TRUE(call("plugin:window|close", {{"label", "main"}}, "mapper"));
  EXPECT_EQ(host_.operations, std::vector<std::string>{"request_close main"});
  EXPECT_EQ(host_.windows, (std::vector<std::string>{"main", "mapper"}));
}

TEST_F(WindowCommandsTest, createsAWebviewWindowOnceForEachLabel) {
  // Only main is open, so mapper is a free label for the first create.
  host_.windows = {"main"};
  const json mapper = {{"label", "mapper"}, {"url", "/?mapper=1"}, {"x", 240},
                       {"y", 120},          {"width", 960},        {"height", 640}};
  ASSERT_TRUE(call("plugin:webview|create_webview_window", mapper));
  ASSERT_EQ(host_.created.size(), 1u);
  EXPECT_EQ(host_.created[0].page, "/?mapper=1");

  // A second create with the same label is refused, even when mapper itself asks.
  auto again = call("plugin:webview|create_webview_window", mapper, "mapper");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "A window labelled \"mapper\" is already open; close it first or choose another label.");
  // An address outside the application fails while its options are decoded, and neither refusal
  // adds to created.
  auto outside = call("plugin:webview|create_webview_window", {{"label", "web"}, {"url", "https://example.com/"}});
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().find("is not a page of the application"), std::string::npos);
  EXPECT_EQ(host_.created.size(), 1u);
}

TEST_F(WindowCommandsTest, answersOnlyTheWindowsOfTheCapability) {
  // Neither automation-1 nor mapper2 is admitted by the capability. Each command, including the
  // one that only lists windows, gets the router's ACL text.
  for (std::string window : {"automation-1", "mapper2"}) {
    for (std::string name :
         {"plugin:window|set_size", "plugin:webview|create_webview_window", "plugin:window|get_all_windows"}) {
      // The arguments are valid for set_size, so the refusal comes from the calling window and not
      // from argument checks.
      auto answer = call(name, {{"label", "x"}, {"width", 1}, {"height", 1}}, window);
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), "Command " + name + " not allowed by ACL");
    }
  }
  EXPECT_TRUE(host_.operations.empty());
  EXPECT_TRUE(host_.created.empty());
}

}  // namespace
}  // namespace wrenlow
