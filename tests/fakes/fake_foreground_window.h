#pragma once

#include "platform/foreground_window.h"

namespace wrenlow::testing {

// Answers whatever `answer` holds and counts the queries.
class FakeForegroundWindow final : public ForegroundWindow {
 public:
  Result<ForegroundWindowInfo> answer = fail("no foreground window");
  int queries = 0;

  Result<ForegroundWindowInfo> query() override {
    ++queries;
    return answer;
  }

  // An ordinary application window at (100, 50), 801 x 601.
  static ForegroundWindowInfo editor_window() {
    ForegroundWindowInfo info;
    info.window_id = 0x400007;
    info.process_id = 4242;
    info.title = "Deck - Study";
    info.executable_path = "/usr/bin/flashcards";
    info.app_name = "Flashcards";
    info.rect = WindowRect{100, 50, 801, 601};
    return info;
  }
};

}  // namespace wrenlow::testing
