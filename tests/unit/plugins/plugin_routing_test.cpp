/*
 * Tests for how page commands are routed. A plugin command must pass a per-window capability check
 * and then either runs in its plugin or is answered as not found. Any other name goes to the
 * program's own handler. The store plugin over an in-memory file system is the only plugin added,
 * and a global flag records whether the program handler was reached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/memory_file_system.h"
#include "fakes/plugin_harness.h"
#include "shell/plugins/store_plugin.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

// Reset in SetUp, so each test starts with the handler not yet reached.
bool program_handler_saw_call = false;

// Stands in for the program's own dispatcher: answers "desktop_platform" only.
bool program_commands(App&, Invocation call) {
  program_handler_saw_call = true;
  if (call.name != "desktop_platform") return false;
  call.resolver.resolve("linux");
  return true;
}

class PluginRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    program_handler_saw_call = false;
    harness_.router.set_invoke_handler(&program_commands);
    ASSERT_TRUE(harness_.add(store_));
  }

  testing::PluginHarness harness_;
  shell::StorePlugin store_{std::make_shared<testing::MemoryFileSystem>(), std::string("/data")};
};

TEST_F(PluginRouting, runsAGrantedImplementedCommandForBothWindows) {
  for (std::string window : {"main", "mapper"}) {
    // The answer is 1 for both windows, so both main and mapper are granted load.
    auto answer = harness_.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}}, window);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(1));
  }
}

TEST_F(PluginRouting, refusesCommandsOutsideTheCapabilityWhetherImplementedOrNot) {
  // The names include commands of plugins that are not added. Each one is refused before the
  // program handler is reached.
  for (std::string name : {"plugin:window|hide", "plugin:updater|check", "plugin:opener|open_url",
                           "plugin:global-shortcut|unregister_all", "plugin:webview|print"}) {
    auto answer = harness_.call(name);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Command " + name + " not allowed by ACL");
  }
  EXPECT_FALSE(program_handler_saw_call);
}

TEST_F(PluginRouting, refusesAnImplementedCommandToAWindowOutsideTheCapability) {
  // Window labels must match exactly: main2, an unrelated label and the empty label are all
  // refused.
  for (std::string window : {"main2", "automation-1", ""}) {
    auto answer = harness_.call("plugin:store|load", {{"path", "wrenlow-desktop.json"}}, window);
    ASSERT_FALSE(answer) << window;
    EXPECT_EQ(answer.error(), "Command plugin:store|load not allowed by ACL");
  }
}

TEST_F(PluginRouting, answersNotFoundForAGrantedCommandTheShellDoesNotImplement) {
  // clear passes the capability check but the shell has no code for it. The answer is therefore
  // not found, and the program handler is still not reached.
  auto answer = harness_.call("plugin:store|clear", {{"rid", 1}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Command plugin:store|clear not found");
  EXPECT_FALSE(program_handler_saw_call);
}

TEST_F(PluginRouting, leavesTheProgramsOwnCommandsToItsHandlerForAnyWindow) {
  // The program's own commands skip the capability check. main2, which is refused for plugin
  // commands, reaches the handler here.
  EXPECT_EQ(harness_.call("desktop_platform", json::object(), "main2"), Result<json>("linux"));
  auto unknown = harness_.call("no_such_command");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Command no_such_command not found");
}

}  // namespace
}  // namespace wrenlow
