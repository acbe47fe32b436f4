/*
 * Tests handle_invoke and the command table. They check which names are taken as commands, that
 * registered names are program commands appearing once and found again by find_command, and how
 * desktop_platform and quit_app answer. Each case builds a FakeApp and collects answers through
 * RecordedAnswers. Two tests route through the shell's CommandRouter, whose guard turns a missing
 * managed value into an error answer.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "fakes/recorded_answers.h"
#include "shell/command_router.h"
#include "lib/desktop/desktop_services.h"
#include "platform/linux/linux_platform.h"

namespace wrenlow {
namespace {

using testing::FakeApp;

using Answers = testing::RecordedAnswers;

// The platform's names registered as start-up registers them: desktop_platform answers what the
// platform's factory calls the system.
void register_linux_names(FakeApp& app) {
  // Only the sleep function and the Linux system names are given, which is enough for
  // desktop_platform to answer "linux".
  app.managed().manage<DesktopServices>(nullptr, nullptr, nullptr, sleep_this_thread, linux_system_names());
}

// The window defaults to main.
Invocation call(std::string name, Json args, Answers& answers, std::string window = "main") {
  return Invocation{std::move(name), std::move(args), answers.resolver(), std::move(window)};
}

TEST(HandleInvoke, leavesNamesThatAreNotExactlyACommandUnanswered) {
  // Matching is by exact bytes: a different case, a blank, a shorter or longer name or one changed
  // byte all miss. A missed name is neither answered nor acted on.
  const std::vector<std::string> names = {
      "Desktop_platform",   // case
      "DESKTOP_PLATFORM",   // case
      "desktop_platform ",  // trailing blank
      " desktop_platform",  // leading blank
      "desktop_platfor",    // shorter
      "desktop_platformx",  // longer
      "desktop_platforn",   // same length, other bytes
      "quit_app\n",        "quit", "", "plugin:window|close",
  };
  for (const auto& name : names) {
    FakeApp app;
    Answers answers;
    EXPECT_FALSE(handle_invoke(app, call(name, Json::object(), answers))) << '"' << name << '"';
    EXPECT_TRUE(answers.received.empty()) << '"' << name << '"';
    EXPECT_TRUE(app.exit_codes.empty());
  }
}

TEST(CommandTable, registersOnlyTheProgramsOwnCommandsEachOnce) {
  const std::set<std::string_view> program_commands = {
      "quit_app",
      "install_update",
      "desktop_platform",
      "check_for_update",
      "open_external_url",
      "set_tracking_active",
      "get_active_window_info",
      "execute_control_actions",
      "secure_get_controller_token",
      "secure_set_controller_token",
      "secure_delete_controller_token",
  };
  std::set<std::string_view> seen;
  // Checks that each registered name is a program command and appears once, and that find_command
  // returns the table's own entry by address. It does not check that every listed name is
  // registered.
  for (const auto& entry : command_table()) {
    EXPECT_TRUE(program_commands.contains(entry.name)) << entry.name << " is not a program command";
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " is registered twice";
    EXPECT_EQ(find_command(entry.name), &entry);
  }
}

TEST(DesktopPlatform, answersLinuxWhateverArgumentsArePassed) {
  // desktop_platform answers "linux" for all five argument values, including ones that are not
  // objects.
  const std::vector<Json> argument_sets = {Json::object(), Json(nullptr), Json{{"id", 7}, {"platform", "windows"}},
                                           Json::array({1, 2}), Json("text")};
  for (const auto& args : argument_sets) {
    FakeApp app;
    register_linux_names(app);
    Answers answers;
    ASSERT_TRUE(handle_invoke(app, call("desktop_platform", args, answers)));
    ASSERT_TRUE(answers.only().has_value()) << args.dump();
    EXPECT_EQ(*answers.only(), Json("linux")) << args.dump();
  }
}

TEST(QuitApp, asksForExitCodeZeroBeforeAnsweringNull) {
  FakeApp app;
  std::optional<std::size_t> exits_when_answered;
  // Records how many exits had been asked for at the moment of answering; a count of 1 shows the
  // exit request comes before the null answer.
  Resolver resolver([&](Result<Json> r) {
    exits_when_answered = app.exit_codes.size();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->is_null());
  });
  ASSERT_TRUE(handle_invoke(app, Invocation{"quit_app", Json::object(), resolver, "mapper"}));
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
  EXPECT_EQ(exits_when_answered, 1u);
  // Unlike a close request on the main window, quitting emits no prepare-exit event and posts
  // nothing.
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_TRUE(app.posted.empty());
}

TEST(HandleInvoke, answersACopyOfAnInvocationHeldByReference) {
  FakeApp app;
  register_linux_names(app);
  Answers answers;
  // Passed as a const Invocation; the answer still arrives through the resolver it holds.
  const Invocation invocation = call("desktop_platform", Json::object(), answers);
  EXPECT_TRUE(handle_invoke(app, invocation));
  EXPECT_EQ(*answers.only(), Json("linux"));
}

TEST(HandleInvoke, reportsAnAppWithoutItsManagedStateAsAnError) {
  // Bare builds the app with no managed state, so looking up DesktopServices fails inside the
  // command.
  FakeApp app{FakeApp::Bare{}};
  Answers answers;
  // Routed as the program routes it: the router's guard answers the wiring fault.
  shell::CommandRouter router;
  router.set_invoke_handler(&handle_invoke);
  router.route(app, call("desktop_platform", Json::object(), answers));
  ASSERT_FALSE(answers.only().has_value());
  EXPECT_TRUE(answers.only().error().starts_with("Command desktop_platform failed: no managed value"))
      << answers.only().error();
}

}  // namespace
}  // namespace wrenlow
