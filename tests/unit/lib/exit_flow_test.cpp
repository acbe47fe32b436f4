#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "lib/exit_flow.h"

namespace wrenlow {
namespace {

using shell::WindowEvent;
using shell::WindowEventKind;
using testing::FakeApp;
using namespace std::chrono_literals;

TEST(MainWindowEvent, aCloseRequestOnMainIsRefusedAndEndsTheProgramAfterTheExitDelay) {
  FakeApp app;
  WindowEvent close("main", WindowEventKind::CloseRequested);
  const auto requested = std::chrono::steady_clock::now();

  on_main_window_event(app, close);

  EXPECT_TRUE(close.close_prevented());
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted.front().event, "wrenlow://prepare-exit");
  EXPECT_TRUE(app.emitted.front().payload.is_null());
  EXPECT_EQ(app.exit_count(), 0u) << "the page gets its chance first";
  ASSERT_TRUE(app.wait_for_exits(1, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - requested, EXIT_DELAY);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST(MainWindowEvent, otherWindowsAndOtherEventsKeepTheShellsDefault) {
  struct Case {
    const char* label;
    WindowEventKind kind;
  };
  for (const Case& c : {Case{"main2", WindowEventKind::CloseRequested}, Case{"Main", WindowEventKind::CloseRequested},
                        Case{"main ", WindowEventKind::CloseRequested}, Case{"mai", WindowEventKind::CloseRequested},
                        Case{"mapper", WindowEventKind::CloseRequested}, Case{"", WindowEventKind::CloseRequested},
                        Case{"main", WindowEventKind::Destroyed}, Case{"mapper", WindowEventKind::Destroyed}}) {
    FakeApp app;
    WindowEvent event(c.label, c.kind);

    on_main_window_event(app, event);

    EXPECT_FALSE(event.close_prevented()) << "window '" << c.label << "'";
    EXPECT_TRUE(app.calls.empty()) << "window '" << c.label << "'";
    EXPECT_EQ(app.exit_count(), 0u) << "window '" << c.label << "'";
  }
}

TEST(ExitFlow, eachStartRaisesTheEventAndRunsItsOwnTimer) {
  FakeApp app;

  begin_exit_flow(app, 5ms);
  begin_exit_flow(app, 5ms);

  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"emit_all wrenlow://prepare-exit", "emit_all wrenlow://prepare-exit"}));
  ASSERT_TRUE(app.wait_for_exits(2, 10s));
  EXPECT_EQ(app.exit_codes, (std::vector<int>{0, 0}));
}

TEST(ExitFlow, theExitThreadSleepsItsDelayBeforeAskingForExitCodeZero) {
  FakeApp app;
  const auto started = std::chrono::steady_clock::now();

  delayed_exit_thread(app, 30ms);

  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
  EXPECT_TRUE(app.emitted.empty());
}

}  // namespace
}  // namespace wrenlow
