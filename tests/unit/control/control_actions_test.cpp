#include "lib/control/control_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/fake_foreground_window.h"
#include "fakes/recording_input_simulator.h"

namespace wrenlow {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using json = nlohmann::ordered_json;
using testing::FakeForegroundWindow;
using testing::InputLog;
using testing::RecordingInput;

constexpr const char* kSelfFocused =
    "Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will "
    "type/click there.";

void poison(ControllerState& state) {
  try {
    state.tracking_active->with([](bool&) { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
}

// One request's world: the flag (on), an ordinary foreground window and a recording simulator.
struct ControlRig {
  ControlRig() {
    set_tracking_active(state, true);
    foreground.answer = FakeForegroundWindow::editor_window();
  }

  Result<ControlActionsResult> execute(const json& actions, const json& regions = json::array()) {
    auto decoded_actions = decode_control_actions(actions);
    auto decoded_regions = decode_regions(regions);
    EXPECT_TRUE(decoded_actions && decoded_regions);
    return execute_control_actions(state, *decoded_actions, *decoded_regions, services);
  }

  // The whole log of one request made of a single action.
  InputLog log_of(const json& action, const json& regions = json::array()) {
    input.log->clear();
    (void)execute(json::array({action}), regions);
    return *input.log;
  }

  ControllerState state;
  RecordingInput input;
  FakeForegroundWindow foreground;
  InputSimulatorFactory factory = input.factory();
  ControlServices services{foreground, factory, input.sleeper()};
};

class ExecuteControlActions : public ::testing::Test, protected ControlRig {};

json actions_of(std::size_t count, const json& action) { return json(std::vector<json>(count, action)); }
json regions_of(std::size_t count) {
  return json(std::vector<json>(count, json{{"id", "r"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}));
}

const json kScrollDown = json{{"kind", "SCROLL"}, {"config", nullptr}};

TEST_F(ExecuteControlActions, refusesTheWholeRequestInTheOrderOfItsChecksBeforeSendingAnything) {
  struct Case {
    const char* what;
    std::function<void(ControlRig&)> arrange;
    json actions;
    json regions;
    std::string error;
  };
  const Case cases[] = {
      {"inactive beats the limits", [](auto& t) { set_tracking_active(t.state, false); }, actions_of(100, kScrollDown),
       regions_of(600), "Wrenlow tracking is not active."},
      {"poisoned flag", [](auto& t) { poison(t.state); }, actions_of(1, kScrollDown), regions_of(0),
       "Wrenlow tracking state is unavailable."},
      {"65 actions", [](auto&) {}, actions_of(65, kScrollDown), regions_of(501),
       "Too many control actions in one request."},
      {"501 regions", [](auto&) {}, actions_of(64, kScrollDown), regions_of(501),
       "Too many screen regions in one request."},
      {"own window", [](auto& t) { t.foreground.answer->app_name = "Wrenlow"; }, actions_of(1, kScrollDown),
       regions_of(0), kSelfFocused},
      {"no simulator", [](auto& t) { t.input.create_error = "cannot open X display \":9\""; },
       actions_of(1, kScrollDown), regions_of(0), "Input controller unavailable: cannot open X display \":9\""},
  };
  for (const auto& c : cases) {
    ControlRig fresh;
    c.arrange(fresh);
    const auto result = fresh.execute(c.actions, c.regions);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_THAT(*fresh.input.log, IsEmpty()) << c.what;
  }
}

TEST_F(ExecuteControlActions, acceptsExactly64ActionsAnd500Regions) {
  const auto result = execute(actions_of(64, kScrollDown), regions_of(500));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->executed, 64u);
  EXPECT_EQ(result->skipped, 0u);
}

TEST_F(ExecuteControlActions, answersAnEmptyResultForNoActions) {
  const auto result = execute(json::array());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->executed, 0u);
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_THAT(result->errors, IsEmpty());
  EXPECT_THAT(*input.log, ElementsAre("discard"));
}

TEST_F(ExecuteControlActions, refusesWhileTheProgramsOwnWindowIsFocused) {
  struct Case {
    std::string app_name;
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"Wrenlow", "/usr/bin/anything", true},
      {"WRENLOW Desktop", "/usr/bin/anything", true},
      {"Study", "/opt/Wrenlow/WRENLOW-DESKTOP", true},
      {"", "/home/u/build/wrenlow-desktop", true},
      {"Study", std::string("/opt/\xFF/wrenlow-desktop"), true},  // bad bytes become U+FFFD first
      {"Study", "/usr/bin/wrenlow", false},                       // the path test wants the executable's name
      {"Wren low", "/usr/bin/wrenlow_desktop", false},
  };
  for (const auto& c : cases) {
    auto window = FakeForegroundWindow::editor_window();
    window.app_name = c.app_name;
    window.executable_path = c.path;
    foreground.answer = window;
    const auto result = execute(json::array());
    EXPECT_EQ(!result, c.refused) << c.app_name << " " << c.path;
    if (c.refused) {
      EXPECT_EQ(result.error(), kSelfFocused);
    }
  }
}

TEST_F(ExecuteControlActions, runsWhenTheForegroundWindowCannotBeRead) {
  foreground.answer = fail("no window is active");
  const auto result = execute(json::array({kScrollDown}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->executed, 1u);
}

TEST_F(ExecuteControlActions, scrollsOneToTenNotchesInTheGivenDirection) {
  struct Case {
    json config;
    std::string event;
  };
  const Case cases[] = {
      {nullptr, "scroll vertical 4"},
      {json::object(), "scroll vertical 4"},
      {{{"amount", 0.04}}, "scroll vertical 1"},
      {{{"amount", -3}}, "scroll vertical 1"},
      {{{"amount", 0.15}}, "scroll vertical 2"},
      {{{"amount", 0.25}}, "scroll vertical 3"},
      {{{"amount", 0.35}}, "scroll vertical 4"},
      {{{"amount", 1.7}}, "scroll vertical 10"},
      {{{"amount", 1}}, "scroll vertical 10"},
      {{{"amount", "0.9"}}, "scroll vertical 4"},
      {{{"direction", "UP"}}, "scroll vertical -4"},
      {{{"direction", "up"}}, "scroll vertical 4"},
      {{{"direction", "down"}}, "scroll vertical 4"},
      {{{"direction", "LEFT"}, {"amount", 0.5}}, "scroll horizontal -5"},
      {{{"direction", "RIGHT"}, {"amount", 0.05}}, "scroll horizontal 1"},
      {{{"direction", "SIDEWAYS"}}, "scroll vertical 4"},
      {{{"direction", 1}}, "scroll vertical 4"},
      {json::array({"UP"}), "scroll vertical 4"},
  };
  for (const auto& c : cases)
    EXPECT_THAT(log_of({{"kind", "SCROLL"}, {"config", c.config}}), ElementsAre(c.event, "discard")) << c.config;
}

TEST_F(ExecuteControlActions, reportsAFailedScrollAsSkipped) {
  input.settings.scroll_error = "wheel refused";
  const auto result = execute(json::array({kScrollDown, kScrollDown}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->skipped, 2u);
  EXPECT_THAT(result->errors, ElementsAre("wheel refused", "wheel refused"));
}

TEST_F(ExecuteControlActions, pressesAChordOfTheTextKeys) {
  EXPECT_THAT(
      log_of({{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"Ctrl", 5, "Shift", nullptr, "Tab"}}}}}),
      ElementsAre("down Control", "down Shift", "down Tab", "sleep 12", "up Tab", "up Shift", "up Control", "discard"));
}

TEST_F(ExecuteControlActions, skipsChordsWithoutUsableKeys) {
  struct Case {
    json config;
    std::string error;
  };
  const Case cases[] = {
      {{{"keys", {1, 2}}}, "Keyboard shortcut has no keys."},
      {{{"keys", json::array()}}, "Keyboard shortcut has no keys."},
      {{{"keys", "Ctrl"}}, "Keyboard shortcut has no keys."},
      {json::object(), "Keyboard shortcut has no keys."},
      {nullptr, "Keyboard shortcut has no keys."},
      {{{"keys", {"Ctrl", "ctrl"}}}, "Unsupported key: ctrl"},
      {{{"keys", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}}}, "Keyboard shortcuts must contain 1 to 8 keys."},
      {{{"keys", {""}}}, "Unsupported key: "},
  };
  for (const auto& c : cases) {
    const auto result = execute(json::array({{{"kind", "KEYBOARD_CHORD"}, {"config", c.config}}}));
    ASSERT_TRUE(result) << c.config;
    EXPECT_EQ(result->skipped, 1u);
    EXPECT_THAT(result->errors, ElementsAre(c.error)) << c.config;
  }
}

TEST_F(ExecuteControlActions, keepsAPartlyPressedChordDownUntilTheRequestEnds) {
  input.settings.fail_key_down_call = 2;
  const auto result = execute(json::array({{{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"Ctrl", "s"}}}}},
                                           {{"kind", "SCROLL"}, {"config", {{"direction", "UP"}}}}}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->executed, 1u);
  EXPECT_THAT(result->errors, ElementsAre("key down refused: S"));
  EXPECT_THAT(*input.log, ElementsAre("down Control", "scroll vertical -4", "discard", "release Control"));
}

json sequence(const json& steps) { return {{"kind", "KEYBOARD_SEQUENCE"}, {"config", {{"steps", steps}}}}; }
json step(const json& keys, const json& delay = json()) {
  json s = {{"keys", keys}};
  if (!delay.is_null()) s["delayAfterMs"] = delay;
  return s;
}

TEST_F(ExecuteControlActions, typesASequenceStepByStepWithItsWaits) {
  const auto result = execute(json::array({sequence(json::array({step({"Ctrl", "a"}, 0), step({"Delete"}, 150)}))}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->executed, 1u);
  EXPECT_THAT(*input.log, ElementsAre("down Control", "down A", "sleep 12", "up A", "up Control", "sleep 0",
                                      "down Delete", "sleep 12", "up Delete", "sleep 150", "discard"));
}

TEST_F(ExecuteControlActions, waitsTheCappedOrDefaultDelayAfterEachStep) {
  struct Case {
    json delay;
    std::string wait;
  };
  const Case cases[] = {
      {json(), "sleep 70"},
      {2500, "sleep 2000"},
      {2000, "sleep 2000"},
      {150.0, "sleep 70"},
      {-5, "sleep 70"},
      {0, "sleep 0"},
      {"100", "sleep 70"},
      {json(18446744073709551615u), "sleep 2000"},
      {json::array(), "sleep 70"},
      {1e30, "sleep 70"},
  };
  for (const auto& c : cases) {
    json s = step({"Enter"});
    if (!c.delay.is_null()) s["delayAfterMs"] = c.delay;
    const auto log = log_of(sequence(json::array({s})));
    ASSERT_EQ(log.size(), 5u) << c.delay;
    EXPECT_EQ(log[3], c.wait) << c.delay;
  }
}

TEST_F(ExecuteControlActions, acceptsTwentySteps) {
  const auto result = execute(json::array({sequence(json(std::vector<json>(20, step({"Tab"}, 0))))}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->executed, 1u);
}

TEST_F(ExecuteControlActions, failsTheWholeRequestOnABadSequenceAfterEarlierActionsRan) {
  struct Case {
    const char* what;
    json config;
    std::string error;
  };
  const Case cases[] = {
      {"21 steps",
       {{"steps", json(std::vector<json>(21, step({"Tab"})))}},
       "Keyboard sequences must contain 1 to 20 steps."},
      {"no steps", {{"steps", json::array()}}, "Keyboard sequences must contain 1 to 20 steps."},
      {"steps not a list", {{"steps", "Tab"}}, "Keyboard sequences must contain 1 to 20 steps."},
      {"no config", nullptr, "Keyboard sequences must contain 1 to 20 steps."},
      {"step without keys",
       {{"steps", json::array({step({"Tab"}), json::object()})}},
       "Keyboard shortcuts must contain 1 to 8 keys."},
      {"step that is no object", {{"steps", json::array({"Tab"})}}, "Keyboard shortcuts must contain 1 to 8 keys."},
      {"unknown key", {{"steps", json::array({step({"Tab", "tab"})})}}, "Unsupported key: tab"},
  };
  for (const auto& c : cases) {
    input.log->clear();
    const auto result =
        execute(json::array({kScrollDown, {{"kind", "KEYBOARD_SEQUENCE"}, {"config", c.config}}, kScrollDown}));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    ASSERT_FALSE(input.log->empty());
    EXPECT_EQ(input.log->front(), "scroll vertical 4") << c.what;  // the first action stays performed
    EXPECT_EQ(std::count(input.log->begin(), input.log->end(), "scroll vertical 4"), 1)
        << c.what;  // the last never ran
  }
}

TEST_F(ExecuteControlActions, releasesTheKeysOfAStepThatFailedPartWay) {
  input.settings.fail_key_down_call = 3;
  const auto result = execute(json::array({sequence(json::array({step({"Tab"}, 0), step({"Alt", "F4"})}))}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "key down refused: F4");
  EXPECT_THAT(*input.log,
              ElementsAre("down Tab", "sleep 12", "up Tab", "sleep 0", "down Alt", "discard", "release Alt"));
}

TEST_F(ExecuteControlActions, clicksAPointOfTheForegroundWindow) {
  EXPECT_THAT(log_of({{"kind", "MOUSE_CLICK_POINT"}, {"config", nullptr}}),
              ElementsAre("move 501,351", "sleep 18", "click", "sleep 12", "move 7,9", "discard"));
  EXPECT_THAT(log_of({{"kind", "MOUSE_CLICK_POINT"}, {"config", {{"x", 0}, {"y", "1"}}}}),
              ElementsAre("move 100,351", "sleep 18", "click", "sleep 12", "move 7,9", "discard"));
  EXPECT_EQ(foreground.queries, 4);  // the self-focus check and each click read the window afresh
}

TEST_F(ExecuteControlActions, clicksTheCentreOfTheFirstRegionWithTheId) {
  const json regions = json::parse(R"([
    {"id": "region_a", "x": 0.0, "y": 0.0, "width": 0.5, "height": 0.5},
    ["region_b", 0.5, 0.5, 0.5, 0.5],
    {"id": "region_b", "x": 0.0, "y": 0.0, "width": 0.1, "height": 0.1},
    {"id": "", "x": 0.0, "y": 0.0, "width": 1.0, "height": 0.0}
  ])");
  struct Case {
    json config;
    std::string first_event;
  };
  const Case cases[] = {
      {{{"regionId", "region_a"}}, "move 300,200"},  // 100 + 0.25 * 801 = 300.25; 50 + 0.25 * 601 = 200.25
      {{{"regionId", "region_b"}}, "move 701,501"},  // the first of two: 100 + 0.75 * 801 = 700.75
      {json::object(), "move 501,50"},               // no regionId: the region whose id is empty
      {{{"regionId", 5}}, "move 501,50"},
  };
  for (const auto& c : cases) {
    const auto log = log_of({{"kind", "MOUSE_CLICK_REGION"}, {"config", c.config}}, regions);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), c.first_event) << c.config;
  }
}

TEST_F(ExecuteControlActions, skipsARegionThatIsNotInTheRequest) {
  const auto result = execute(json::array({{{"kind", "MOUSE_CLICK_REGION"}, {"config", {{"regionId", "region_x"}}}},
                                           {{"kind", "MOUSE_CLICK_REGION"}, {"config", nullptr}}}),
                              json::parse(R"([["Region_X", 0, 0, 1, 1]])"));
  ASSERT_TRUE(result);
  EXPECT_THAT(result->errors, ElementsAre("Mapped screen box not found: region_x", "Mapped screen box not found: "));
  EXPECT_THAT(*input.log, ElementsAre("discard"));
}

TEST_F(ExecuteControlActions, acceptsANullConfigForEveryKind) {
  struct Case {
    std::string kind;
    bool executed;
    std::string error;
  };
  const Case cases[] = {
      {"SCROLL", true, ""},
      {"MOUSE_CLICK_POINT", true, ""},
      {"KEYBOARD_CHORD", false, "Keyboard shortcut has no keys."},
      {"MOUSE_CLICK_REGION", false, "Mapped screen box not found: "},
      {"DIRECT_ACTION", false,
       "Direct website/app actions are not executed by the generic desktop layer; use a native keyboard/mouse mapping "
       "for this profile."},
      {"SWIPE", false, "SWIPE is not a desktop action."},
      {"TAP_REGION", false, "TAP_REGION is not a desktop action."},
      {"TAP_POINT", false, "TAP_POINT is not a desktop action."},
      {"scroll", false, "scroll is not a desktop action."},
      {"", false, " is not a desktop action."},
  };
  for (const auto& c : cases) {
    const auto result = execute(json::array({{{"kind", c.kind}, {"config", nullptr}}}));
    ASSERT_TRUE(result) << c.kind;
    EXPECT_EQ(result->executed, c.executed ? 1u : 0u) << c.kind;
    EXPECT_EQ(result->skipped, c.executed ? 0u : 1u) << c.kind;
    if (!c.executed) {
      EXPECT_THAT(result->errors, ElementsAre(c.error)) << c.kind;
    }
  }
}

TEST_F(ExecuteControlActions, collectsEachFailureAndRunsTheRest) {
  const auto result = execute(json::array({{{"kind", "SWIPE"}, {"config", {}}},
                                           kScrollDown,
                                           {{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"F13"}}}}},
                                           {{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"Escape"}}}}}}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->executed, 2u);
  EXPECT_EQ(result->skipped, 2u);
  EXPECT_THAT(result->errors, ElementsAre("SWIPE is not a desktop action.", "Unsupported key: F13"));
  EXPECT_EQ(input.created, 1);
}

TEST(SetTrackingActive, storesTheFlagAndIgnoresAPoisonedLock) {
  ControllerState state;
  RecordingInput input;
  FakeForegroundWindow foreground;
  const InputSimulatorFactory factory = input.factory();
  const ControlServices services{foreground, factory, input.sleeper()};

  EXPECT_EQ(execute_control_actions(state, {}, {}, services).error(), "Wrenlow tracking is not active.");
  set_tracking_active(state, true);
  EXPECT_TRUE(execute_control_actions(state, {}, {}, services));
  set_tracking_active(state, false);
  EXPECT_EQ(execute_control_actions(state, {}, {}, services).error(), "Wrenlow tracking is not active.");

  poison(state);
  set_tracking_active(state, true);  // must neither throw nor report anything
  EXPECT_EQ(execute_control_actions(state, {}, {}, services).error(), "Wrenlow tracking state is unavailable.");
}

}  // namespace
}  // namespace wrenlow
