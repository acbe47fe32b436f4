/*
 * Tests for building the tray icon and for handling its menu clicks, run against a FakeApp that
 * the tests read through tray_icons, calls, emitted and exit_count. build_tray takes the app's
 * window icon and hands the shell one tray description whose menu handler is on_tray_menu_event.
 * That handler maps each exact menu id to window calls, a page event or the delayed exit flow, and
 * ignores every other id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "lib/exit_flow.h"
#include "lib/tray.h"

namespace wrenlow {
namespace {

using shell::TrayMenuEntry;
using testing::FakeApp;
using namespace std::chrono_literals;

// Keeps only the event names, in emit order, so a test can compare them without their payloads.
std::vector<std::string> emitted_names(const FakeApp& app) {
  std::vector<std::string> names;
  for (const auto& emitted : app.emitted) names.push_back(emitted.event);
  return names;
}

TEST(BuildTray, addsTheWrenlowIconWithTheDefaultWindowIconTooltipAndMenu) {
  FakeApp app;
  // The image is 16 by 16 pixels at four bytes per pixel. Its content does not matter; the test
  // only checks that the tray receives this same image.
  app.window_icon = shell::IconImage{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0x3c)};

  ASSERT_TRUE(build_tray(app).has_value());

  ASSERT_EQ(app.tray_icons.size(), 1u);
  const shell::TrayIconOptions& tray = app.tray_icons.front();
  EXPECT_EQ(tray.id, "wrenlow");
  EXPECT_EQ(tray.tooltip, "Wrenlow");
  EXPECT_EQ(tray.icon, *app.window_icon);
  EXPECT_TRUE(tray.menu_on_left_click);
  // The handler is compared by address, so the tray must point at on_tray_menu_event itself rather
  // than at a wrapper.
  EXPECT_EQ(tray.on_menu_event, &on_tray_menu_event);
  const std::vector<TrayMenuEntry> menu{
      TrayMenuEntry::item("toggle", "Start / stop Wrenlow"),
      TrayMenuEntry::item("settings", "Open Wrenlow"),
      TrayMenuEntry::make_separator(),
      TrayMenuEntry::item("quit", "Quit"),
  };
  EXPECT_EQ(tray.menu, menu);
  // Building the tray must raise no page event.
  EXPECT_TRUE(app.emitted.empty());
}

TEST(BuildTray, failsWithoutADefaultWindowIconAndBuildsNothing) {
  FakeApp app;
  // With no window icon, build_tray fails with a message that mentions the icon, and never asks
  // the shell for a tray.
  app.window_icon.reset();

  auto built = build_tray(app);

  ASSERT_FALSE(built.has_value());
  EXPECT_NE(built.error().find("icon"), std::string::npos) << built.error();
  EXPECT_TRUE(app.tray_icons.empty());
}

TEST(BuildTray, returnsTheShellsErrorWhenTheIconCannotBeBuilt) {
  FakeApp app;
  // Makes the fake shell fail the tray request. build_tray must pass that text back unchanged.
  app.tray_failure = "cannot write the tray icon: disk full";

  auto built = build_tray(app);

  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "cannot write the tray icon: disk full");
}

TEST(TrayMenuEvent, toggleRaisesToggleInThePagesWithANullPayload) {
  FakeApp app;

  on_tray_menu_event(app, {"toggle"});

  EXPECT_EQ(app.calls, std::vector<std::string>{"emit_all wrenlow://toggle"});
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_TRUE(app.emitted.front().payload.is_null());
}

TEST(TrayMenuEvent, settingsShowsThenFocusesTheMainWindowThenRaisesShowSettings) {
  FakeApp app;
  app.windows = {"mapper", "main"};

  on_tray_menu_event(app, {"settings"});

  // The order is fixed: show, then focus, then tell the pages.
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"show_window main", "focus_window main", "emit_all wrenlow://show-settings"}));
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_TRUE(app.emitted.front().payload.is_null());
}

// The handler does not check which windows exist. Even with no window labelled main, it still
// issues both calls for main and emits the event.
TEST(TrayMenuEvent, settingsWithoutAMainWindowTriesBothStepsAndStillRaisesTheEvent) {
  FakeApp app;
  app.windows = {"main2", "mapper"};

  on_tray_menu_event(app, {"settings"});

  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"show_window main", "focus_window main", "emit_all wrenlow://show-settings"}));
}

TEST(TrayMenuEvent, idsThatAreNotExactlyAMenuIdDoNothing) {
  using namespace std::string_literals;
  // Matching is exact and case-sensitive. Leading or trailing spaces, a newline, prefixes, extra
  // characters and names of entries that are not clickable all do nothing. "quit\0"s keeps its
  // embedded NUL, so it is five characters long and differs from "quit".
  for (const std::string& id : {"Quit"s, "QUIT"s, "toggle "s, " toggle"s, "Settings"s, "settings\n"s, "quit2"s, ""s,
                                "tog"s, "quit\0"s, "separator"s, "show-settings"s}) {
    FakeApp app;
    on_tray_menu_event(app, {id});
    EXPECT_TRUE(app.calls.empty()) << "id " << id;
    EXPECT_EQ(app.exit_count(), 0u) << "id " << id;
  }
}

TEST(TrayMenuEvent, quitRaisesPrepareExitAndEndsTheProgramAfterTheExitDelay) {
  const auto shared = std::make_shared<FakeApp>();  // the exit thread takes a handle of its own
  FakeApp& app = *shared;
  const auto clicked = std::chrono::steady_clock::now();

  on_tray_menu_event(app, {"quit"});

  EXPECT_EQ(emitted_names(app), std::vector<std::string>{"wrenlow://prepare-exit"});
  EXPECT_TRUE(app.emitted.front().payload.is_null());
  EXPECT_EQ(app.exit_count(), 0u) << "the exit waits for the page";
  // Waits up to ten seconds for the delayed exit. The checks that follow require at least
  // EXIT_DELAY to have passed since the click and a single exit with code 0.
  ASSERT_TRUE(app.wait_for_exits(1, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, EXIT_DELAY);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

}  // namespace
}  // namespace wrenlow
