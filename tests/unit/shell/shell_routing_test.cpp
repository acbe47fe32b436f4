/*
 * Unit tests for the shell's request path: which addresses count as the app's own origin, which
 * launch switches are accepted, how the command router answers each invocation, and how replies
 * and host messages are encoded as script for the page. The CommandRouterTest fixture routes one
 * named invocation through a shared router and FakeApp, and collects every answer through an
 * Answers resolver, so each routing test also checks that exactly one answer came back. Handlers
 * and the access check are set on the router before routing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "gtk/webkit_ipc_transport.h"
#include "shell/app_origin.h"
#include "shell/command_router.h"
#include "shell/launch_options.h"

namespace wrenlow::shell {
namespace {

using wrenlow::testing::FakeApp;

TEST(AppOrigin, keepsOnlyAddressesOfTheApplicationOrigin) {
  // Query strings and fragments may follow the host directly, with or without a slash after it.
  for (const char* uri : {"wrenlow://localhost", "wrenlow://localhost/", "wrenlow://localhost/index.html",
                          "wrenlow://localhost/?mapper=1", "wrenlow://localhost#top"})
    EXPECT_TRUE(is_app_url(uri)) << uri;
  // Each rejected form differs from the origin by a host suffix, a port, user info, a host with no
  // localhost, the scheme or its case, a single slash, or by only containing the origin inside
  // another address.
  for (const char* uri : {"wrenlow://localhost.evil.example/", "wrenlow://localhost:8080/", "wrenlow://localhost@evil/",
                          "wrenlow://toggle", "https://localhost/", "WRENLOW://localhost/", "about:blank", "",
                          "wrenlow:/localhost/", "data:text/html,wrenlow://localhost/"})
    EXPECT_FALSE(is_app_url(uri)) << uri;
  // app_url joins a path to the origin without doubling a leading slash, as "/?mapper=1" shows.
  EXPECT_EQ(app_url("index.html"), "wrenlow://localhost/index.html");
  EXPECT_EQ(app_url("/?mapper=1"), "wrenlow://localhost/?mapper=1");
}

TEST(LaunchOptions, acceptsOnlyTheAutomationSwitchAndOnlyWhereItIsBuilt) {
  const std::vector<std::string> none;
  const std::vector<std::string> automation = {"--automation"};
  const std::vector<std::string> unknown = {"--automation", "--verbose"};
  // The second argument says whether automation is built in; with no switches the parse succeeds
  // and automation is off.
  EXPECT_FALSE(parse_launch_options(none, true)->automation);
  EXPECT_TRUE(parse_launch_options(automation, true)->automation);
  ASSERT_FALSE(parse_launch_options(automation, false).has_value());
  EXPECT_NE(parse_launch_options(automation, false).error().find("no automation support"), std::string::npos);
  // One unknown switch fails the whole parse, even next to a valid one, and the error names that
  // switch.
  ASSERT_FALSE(parse_launch_options(unknown, true).has_value());
  EXPECT_EQ(parse_launch_options(unknown, true).error(), "unknown option --verbose");
  const std::vector<std::string> keep = {"--automation", "--keep-storage"};
  const std::vector<std::string> keep_alone = {"--keep-storage"};
  EXPECT_TRUE(parse_launch_options(keep, true)->keep_storage);
  EXPECT_FALSE(parse_launch_options(automation, true)->keep_storage);
  // --keep-storage is accepted only together with --automation; on its own the parse fails.
  EXPECT_FALSE(parse_launch_options(keep_alone, true).has_value());
}

// Keeps every result passed to the resolvers it makes; each resolver captures this, so the Answers
// must outlive any call that may resolve.
struct Answers {
  std::vector<Result<Json>> received;
  Resolver resolver() {
    return Resolver([this](Result<Json> r) { received.push_back(std::move(r)); });
  }
};

// Answers only "ping" and returns false for any other name, leaving the router to give its
// not-found answer.
bool handles_only_ping(App&, Invocation call) {
  if (call.name != "ping") return false;
  call.resolver.resolve("pong");
  return true;
}

// Always throws, to check that the router turns a handler's exception into an error answer.
bool throws(App&, Invocation) { throw std::runtime_error("handler fault"); }

class CommandRouterTest : public ::testing::Test {
 protected:
  // Routes one call with an empty object as arguments and returns its single answer; with no
  // answer it returns a failure, so the caller's error comparison still has a value.
  Result<Json> route(std::string name, std::string window = "main") {
    Answers answers;
    router.route(app, Invocation{std::move(name), Json::object(), answers.resolver(), std::move(window)});
    EXPECT_EQ(answers.received.size(), 1u) << "every call is answered exactly once";
    return answers.received.empty() ? fail("no answer") : answers.received.front();
  }
  FakeApp app;
  CommandRouter router;
};

TEST_F(CommandRouterTest, answersNamesNobodyHandlesWithTheShellsNotFoundText) {
  router.set_invoke_handler(&handles_only_ping);
  EXPECT_EQ(*route("ping"), Json("pong"));
  // Names are matched by case, so "Ping" is not "ping".
  EXPECT_EQ(route("Ping").error(), "Command Ping not found");
  // An empty name leaves two spaces in the text, because the name is placed between them.
  EXPECT_EQ(route("").error(), "Command  not found");

  // A router with no invoke handler at all still answers, with the same not-found text.
  CommandRouter without_handler;
  Answers answers;
  without_handler.route(app, Invocation{"ping", Json::object(), answers.resolver(), "main"});
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].error(), "Command ping not found");
}

TEST_F(CommandRouterTest, runsARegisteredShellCommandOnlyWhenTheAccessCheckAllowsIt) {
  int runs = 0;
  ASSERT_TRUE(router.add("plugin:store|get", [&](App&, Invocation&& call) {
    ++runs;
    call.resolver.resolve(Json{{"exists", false}, {"value", nullptr}});
  }));
  // A second add under a taken name returns false; the first handler stays, as the later answer
  // and the run count show.
  EXPECT_FALSE(router.add("plugin:store|get", [](App&, Invocation&&) {}));
  // No value allows the call; a text denies it and becomes the answer as given.
  router.set_access_check([](std::string_view command, std::string_view window) -> std::optional<std::string> {
    if (window == "main" || window == "mapper") return std::nullopt;
    return "Command " + std::string(command) + " not allowed by ACL";
  });

  EXPECT_EQ(*route("plugin:store|get", "mapper"), (Json{{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(route("plugin:store|get", "main2").error(), "Command plugin:store|get not allowed by ACL");
  // Only the allowed call reached the handler; the denied one never ran it.
  EXPECT_EQ(runs, 1);
}

TEST_F(CommandRouterTest, turnsAThrowingHandlerIntoAnErrorAnswer) {
  router.set_invoke_handler(&throws);
  // The exception's message follows "failed: "; commands added with add are wrapped the same way.
  EXPECT_EQ(route("anything").error(), "Command anything failed: handler fault");
  ASSERT_TRUE(router.add("plugin:event|emit", [](App&, Invocation&&) { throw std::logic_error("emit fault"); }));
  EXPECT_EQ(route("plugin:event|emit").error(), "Command plugin:event|emit failed: emit fault");
}

TEST(IpcTransport, encodesAnswersAndHostMessagesForTheBridge) {
  // Every reply is an object with ok plus either value or error; a null value is still written
  // under value.
  EXPECT_EQ(Json::parse(encode_reply(Json("linux"))), (Json{{"ok", true}, {"value", "linux"}}));
  EXPECT_EQ(Json::parse(encode_reply(Json(nullptr))), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(Json::parse(encode_reply(fail("Command x not found"))),
            (Json{{"ok", false}, {"error", "Command x not found"}}));
  // A text with broken UTF-8 still makes one well-formed answer.
  EXPECT_EQ(Json::parse(encode_reply(fail(std::string("bad \xff byte")))),
            (Json{{"ok", false}, {"error", "bad \xEF\xBF\xBD byte"}}));

  // Each host message is one statement that calls deliver only when the host object exists,
  // through optional chaining.
  EXPECT_EQ(IpcTransport::event_script("wrenlow://toggle", nullptr),
            R"(globalThis.__wrenlowHost?.deliver({"event":"wrenlow://toggle","payload":null});)");
  // Non-ASCII and line separators are escaped, so the payload cannot end the script early.
  EXPECT_EQ(IpcTransport::event_script("e", Json("a\u2028</script>")),
            R"(globalThis.__wrenlowHost?.deliver({"event":"e","payload":"a\u2028</script>"});)");
  // The channel message text is embedded as the JSON value of message, next to the channel number.
  EXPECT_EQ(IpcTransport::channel_script(7, R"({"event":"Finished"})"),
            R"(globalThis.__wrenlowHost?.deliver({"channel":7,"message":{"event":"Finished"}});)");
}

}  // namespace
}  // namespace wrenlow::shell
