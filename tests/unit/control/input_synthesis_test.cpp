#include "lib/control/input_synthesis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_foreground_window.h"
#include "fakes/recording_input_simulator.h"

namespace wrenlow {
namespace {

using ::testing::ElementsAre;
using testing::FakeForegroundWindow;
using testing::InputLog;
using testing::RecordingInput;

class InputSynthesis : public ::testing::Test {
 protected:
  // Runs `body` on a fresh simulator and returns the log, the simulator's discard included.
  template <class Body>
  InputLog run(Body body) {
    {
      auto simulator = input.factory()();
      EXPECT_TRUE(simulator);
      body(**simulator);
    }
    return *input.log;
  }

  RecordingInput input;
  FakeForegroundWindow foreground;
  Sleeper sleep = input.sleeper();
};

TEST_F(InputSynthesis, pressesInOrderHolds12MsAndReleasesInReverse) {
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_TRUE(press_key_chord(sim, sleep, {"Ctrl", "Shift", "Tab"}));
  });
  EXPECT_THAT(log, ElementsAre("down Control", "down Shift", "down Tab", "sleep 12", "up Tab", "up Shift", "up Control",
                               "discard"));
}

TEST_F(InputSynthesis, sendsTheSameKeysForEitherLetterCase) {
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_TRUE(press_key_chord(sim, sleep, {"Ctrl", "c"}));
    EXPECT_TRUE(press_key_chord(sim, sleep, {"Control", "C"}));
  });
  EXPECT_THAT(log, ElementsAre("down Control", "down C", "sleep 12", "up C", "up Control",  //
                               "down Control", "down C", "sleep 12", "up C", "up Control", "discard"));
}

TEST_F(InputSynthesis, pressesANameGivenTwiceTwice) {
  const auto log = run([&](InputSimulator& sim) { EXPECT_TRUE(press_key_chord(sim, sleep, {"a", "a"})); });
  EXPECT_THAT(log, ElementsAre("down A", "down A", "sleep 12", "up A", "up A", "discard"));
}

TEST_F(InputSynthesis, refusesBadChordsBeforePressingAnything) {
  struct Case {
    std::vector<std::string> names;
    std::string error;
  };
  const Case cases[] = {
      {{}, "Keyboard shortcuts must contain 1 to 8 keys."},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "bogus"}, "Keyboard shortcuts must contain 1 to 8 keys."},
      {{"Ctrl", "ctrl"}, "Unsupported key: ctrl"},
      {{"Shift", "ab"}, "Unsupported key: ab"},
      {{""}, "Unsupported key: "},
  };
  for (const auto& c : cases) {
    input.log->clear();
    const auto log =
        run([&](InputSimulator& sim) { EXPECT_EQ(press_key_chord(sim, sleep, c.names).error(), c.error); });
    EXPECT_THAT(log, ElementsAre("discard")) << c.error;
  }
}

TEST_F(InputSynthesis, acceptsEightKeys) {
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_TRUE(press_key_chord(sim, sleep, {"a", "b", "c", "d", "e", "f", "g", "h"}));
  });
  EXPECT_EQ(log.size(), 8u + 1 + 8 + 1);
}

TEST_F(InputSynthesis, failedPressLeavesEarlierKeysDownUntilDiscard) {
  input.settings.fail_key_down_call = 3;
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_EQ(press_key_chord(sim, sleep, {"Ctrl", "Alt", "Delete"}).error(), "key down refused: Delete");
  });
  EXPECT_THAT(log, ElementsAre("down Control", "down Alt", "discard", "release Alt", "release Control"));
}

TEST_F(InputSynthesis, failedReleaseStopsReleasing) {
  input.settings.fail_key_up_call = 1;
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_EQ(press_key_chord(sim, sleep, {"Ctrl", "v"}).error(), "key up refused: V");
  });
  EXPECT_THAT(log, ElementsAre("down Control", "down V", "sleep 12", "discard", "release Control", "release V"));
}

TEST_F(InputSynthesis, clickGoesToTheWindowPointRoundedHalfAwayAndRestoresThePointer) {
  foreground.answer = FakeForegroundWindow::editor_window();  // (100, 50), 801 x 601
  const auto log =
      run([&](InputSimulator& sim) { EXPECT_TRUE(click_at_normalized_point(sim, foreground, sleep, 0.5, 0.5)); });
  EXPECT_THAT(log, ElementsAre("move 501,351", "sleep 18", "click", "sleep 12", "move 7,9", "discard"));
}

TEST_F(InputSynthesis, clickClampsAndChoosesItsRectangle) {
  struct Case {
    const char* what;
    std::optional<WindowRect> window;  // nullopt: the query fails
    double x, y;
    std::string move;
  };
  const Case cases[] = {
      {"beyond the edges", WindowRect{100, 50, 801, 601}, 1.5, -0.2, "move 901,50"},
      {"corner", WindowRect{100, 50, 801, 601}, 0.0, 1.0, "move 100,651"},
      {"negative origin", WindowRect{-10, -20, 5, 5}, 0.5, 0.5, "move -8,-18"},  // -7.5 -> -8, -17.5 -> -18
      {"2 pixels high", WindowRect{100, 50, 801, 2}, 0.5, 0.5, "move 960,540"},
      {"2 pixels wide", WindowRect{100, 50, 2, 601}, 0.25, 0.75, "move 480,810"},
      {"3 by 3 is a window", WindowRect{100, 50, 3, 3}, 0.5, 0.5, "move 102,52"},  // 101.5 -> 102
      {"no window", std::nullopt, 1.0, 1.0, "move 1920,1080"},
  };
  for (const auto& c : cases) {
    input.log->clear();
    if (c.window) {
      auto info = FakeForegroundWindow::editor_window();
      info.rect = *c.window;
      foreground.answer = info;
    } else {
      foreground.answer = fail("no foreground window");
    }
    const auto log =
        run([&](InputSimulator& sim) { EXPECT_TRUE(click_at_normalized_point(sim, foreground, sleep, c.x, c.y)); });
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), c.move) << c.what;
  }
}

TEST_F(InputSynthesis, clickWithoutAWindowGoesToThePrimaryDisplayWhereverItLies) {
  input.settings.display = DisplayArea{1920, 56, 1280, 1024};  // right of another monitor
  const auto log =
      run([&](InputSimulator& sim) { EXPECT_TRUE(click_at_normalized_point(sim, foreground, sleep, 0.5, 1.0)); });
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "move 2560,1080");
}

TEST_F(InputSynthesis, clickFailsWithTheDisplayErrorWhenThereIsNoRectangle) {
  input.settings.display_error = "display gone";
  const auto log = run([&](InputSimulator& sim) {
    EXPECT_EQ(click_at_normalized_point(sim, foreground, sleep, 0.5, 0.5).error(), "display gone");
  });
  EXPECT_THAT(log, ElementsAre("discard"));
}

TEST_F(InputSynthesis, clickWithoutReadablePointerStaysAtTheClickedPoint) {
  foreground.answer = FakeForegroundWindow::editor_window();
  input.settings.pointer_error = "pointer unknown";
  const auto log =
      run([&](InputSimulator& sim) { EXPECT_TRUE(click_at_normalized_point(sim, foreground, sleep, 0, 0)); });
  EXPECT_THAT(log, ElementsAre("move 100,50", "sleep 18", "click", "sleep 12", "discard"));
}

TEST_F(InputSynthesis, clickStopsAtTheFailingStep) {
  foreground.answer = FakeForegroundWindow::editor_window();
  input.settings.move_error = "move refused";
  auto log = run([&](InputSimulator& sim) {
    EXPECT_EQ(click_at_normalized_point(sim, foreground, sleep, 0, 0).error(), "move refused");
  });
  EXPECT_THAT(log, ElementsAre("discard"));

  input.log->clear();
  input.settings.move_error.reset();
  input.settings.click_error = "button refused";
  log = run([&](InputSimulator& sim) {
    EXPECT_EQ(click_at_normalized_point(sim, foreground, sleep, 0, 0).error(), "button refused");
  });
  EXPECT_THAT(log, ElementsAre("move 100,50", "sleep 18", "discard", "release left button"));
}

TEST(RoundToInt32, roundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_to_int32(500.5), 501);
  EXPECT_EQ(round_to_int32(-7.5), -8);
  EXPECT_EQ(round_to_int32(2.4999), 2);
  EXPECT_EQ(round_to_int32(1e12), 2147483647);
  EXPECT_EQ(round_to_int32(-1e12), -2147483647 - 1);
  EXPECT_EQ(round_to_int32(std::nan("")), 0);
}

TEST(CollectJsonStrings, keepsTextItemsInOrderAndSkipsTheRest) {
  const auto list = nlohmann::ordered_json::parse(R"(["Ctrl", 1, null, true, {"k": "v"}, ["x"], "", "c"])");
  EXPECT_THAT(collect_json_strings(list), ElementsAre("Ctrl", "", "c"));
  EXPECT_TRUE(collect_json_strings(nlohmann::ordered_json("Ctrl")).empty());
  EXPECT_TRUE(collect_json_strings(nlohmann::ordered_json()).empty());
}

}  // namespace
}  // namespace wrenlow
