/*
 * PageRecovery decides, each time the page ends, whether to reload it or to ask the user, asking
 * when the end comes soon after the last reload. page_lost_texts builds the wording for both, with
 * a way out that depends on whether the window is the main one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/page_recovery.h"

namespace wrenlow::shell {
namespace {

using namespace std::chrono_literals;
using Answer = PageRecovery::Answer;

// With a 60-second window: an end at 0s reloads, so an end at 59s asks, while one at 60s reloads
// and opens a new window, which makes 90s ask. Asking opens nothing, so 61s after the reload at 0s
// reloads. A user reload at 40s opens a window to 100s, so 99s asks. After the user reload at
// 100s, an end at 161s reloads.
TEST(PageRecovery, reloadsOnceAndAsksWhenThePageEndsAgainSoonAfter) {
  struct Step {
    char what;  // 'e': the page ends, 'r': the user has it reloaded
    std::chrono::seconds at;
    Answer expected = Answer::Reload;  // for 'e'
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"a first end is reloaded", {{'e', 0s, Answer::Reload}}},
      {"an end within the window after the reload asks", {{'e', 0s, Answer::Reload}, {'e', 59s, Answer::Ask}}},
      {"an end once the window has passed is reloaded again",
       {{'e', 0s, Answer::Reload}, {'e', 60s, Answer::Reload}, {'e', 90s, Answer::Ask}}},
      {"asking does not start a new window", {{'e', 0s}, {'e', 30s, Answer::Ask}, {'e', 61s, Answer::Reload}}},
      {"the user's reload starts one",
       {{'e', 0s}, {'e', 30s, Answer::Ask}, {'r', 40s}, {'e', 99s, Answer::Ask}, {'r', 100s}, {'e', 161s}}},
  };
  // Steps are offsets from a point 1000 hours past the clock's zero, so no step time equals a
  // default-constructed time_point.
  const auto start = PageRecovery::Clock::time_point{} + 1000h;
  for (const Case& c : cases) {
    PageRecovery recovery;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.what == 'r') {
        recovery.reloaded(start + step.at);
        continue;
      }
      EXPECT_EQ(recovery.page_ended(start + step.at), step.expected) << c.name << ", step " << i;
    }
  }
}

// The main window (true) offers "Quit Wrenlow" and other windows offer "Close window". Each detail
// tells the user the matching step.
TEST(PageLostTexts, theWayOutOfTheMainWindowQuitsTheProgram) {
  const PageLostTexts main = page_lost_texts("Wrenlow", true);
  EXPECT_EQ(main.notice, "The Wrenlow page stopped unexpectedly and was reloaded.");
  EXPECT_EQ(main.question, "The Wrenlow page stopped again.");
  EXPECT_EQ(main.way_out, "Quit Wrenlow");
  EXPECT_NE(main.detail.find("quit Wrenlow and start it again"), std::string::npos) << main.detail;

  const PageLostTexts other = page_lost_texts("Wrenlow", false);
  EXPECT_EQ(other.way_out, "Close window");
  EXPECT_NE(other.detail.find("close this window"), std::string::npos) << other.detail;
}

}  // namespace
}  // namespace wrenlow::shell
