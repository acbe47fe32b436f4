#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "lib/control/control_actions.h"
#include "lib/controller_state.h"
#include "lib/exit_flow.h"

namespace wrenlow {
namespace {

using shell::WindowEvent;
using shell::WindowEventKind;
using testing::FakeApp;
using namespace std::chrono_literals;

TEST(MainWindowEvent, aCloseRequestOnMainIsRefusedAndEndsTheProgramAfterTheExitDelay) {
  // Made through make_shared because the exit thread keeps its own handle to the application.
  const auto shared = std::make_shared<FakeApp>();
  FakeApp& app = *shared;
  WindowEvent close("main", WindowEventKind::CloseRequested);
  const auto requested = std::chrono::steady_clock::now();

  on_main_window_event(app, close);

  EXPECT_TRUE(close.close_prevented());
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted.front().event, "wrenlow://prepare-exit");
  EXPECT_TRUE(app.emitted.front().payload.is_null());
  EXPECT_EQ(app.exit_count(), 0u) << "the page gets its chance first";
  // The exit comes from another thread; 10s is only an upper bound on the wait.
  ASSERT_TRUE(app.wait_for_exits(1, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - requested, EXIT_DELAY);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST(MainWindowEvent, otherWindowsAndOtherEventsKeepTheShellsDefault) {
  struct Case {
    const char* label;
    WindowEventKind kind;
  };
  // Only the exact label main with a close request counts. Destroyed is left to the shell even on
  // main, and no shell call is made.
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

// The page that reported tracking as on is gone; the one that comes back starts with control off.
TEST(MainWindowEvent, aLostPageInMainClearsTheTrackingFlagAndOnlyThere) {
  struct Case {
    const char* label;
    bool cleared;
  };
  for (const Case& c : {Case{"main", true}, Case{"mapper", false}, Case{"main2", false}}) {
    FakeApp app;
    ControllerState& state = app.managed().get<ControllerState>();
    set_tracking_active(state, true);
    WindowEvent lost(c.label, WindowEventKind::PageLost);

    on_main_window_event(app, lost);

    bool active = false;
    // Reads the flag through its with accessor, and the assertion requires that access to succeed.
    ASSERT_TRUE(state.tracking_active->with([&](bool& flag) { active = flag; }));
    EXPECT_EQ(active, !c.cleared) << "window '" << c.label << "'";
    EXPECT_TRUE(app.calls.empty()) << "window '" << c.label << "'";
    EXPECT_EQ(app.exit_count(), 0u) << "window '" << c.label << "'";
  }
}

TEST(ExitFlow, eachStartRaisesTheEventAndRunsItsOwnTimer) {
  const auto shared = std::make_shared<FakeApp>();
  FakeApp& app = *shared;

  // Starts are not merged: two calls give two events and, later, two exits.
  begin_exit_flow(app, 5ms);
  begin_exit_flow(app, 5ms);

  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"emit_all wrenlow://prepare-exit", "emit_all wrenlow://prepare-exit"}));
  ASSERT_TRUE(app.wait_for_exits(2, 10s));
  EXPECT_EQ(app.exit_codes, (std::vector<int>{0, 0}));
}

TEST(ExitFlow, theExitThreadSleepsItsDelayBeforeAskingForExitCodeZero) {
  const auto app = std::make_shared<FakeApp>();
  const auto started = std::chrono::steady_clock::now();

  // Called directly, it blocks the test thread for the delay and only then asks for exit.
  delayed_exit_thread(app, 30ms);

  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_EQ(app->exit_codes, std::vector<int>{0});
  EXPECT_TRUE(app->emitted.empty());
}

// What happened to a fake after the test let go of it, in order, from any thread.
class Witness {
 public:
  void record(const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(what);
    }
    // Notified after the lock is released, so a woken waiter can take the lock at once.
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // On timeout this returns what was seen so far, and the caller's comparison then fails.
    changed_.wait_for(lock, timeout, [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

TEST(ExitFlow, theExitThreadKeepsTheApplicationUntilItHasAskedForTheExit) {
  // The shell lets go of its application when the loop ends; an exit thread that wakes after
  // that must still find it, and the last handle goes with the thread.
  auto witness = std::make_shared<Witness>();
  auto app = std::make_shared<FakeApp>();
  // The witness is shared into the callback so it outlives the app and can record the app's
  // destruction.
  app->witness = [witness](const std::string& what) { witness->record(what); };

  begin_exit_flow(*app, 20ms);
  // Drops the test's handle before the timer fires; "destroyed" coming after "exit 0" shows the
  // thread held the last handle.
  app.reset();

  EXPECT_EQ(witness->wait_for(2, 10s), (std::vector<std::string>{"exit 0", "destroyed"}));
}

}  // namespace
}  // namespace wrenlow
