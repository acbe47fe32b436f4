/*
 * Tests the command-handler layer. sync_command and async_command bind a plain body function to
 * argument decoders such as text_arg, boolean_arg, json_arg, decoded_arg and channel_arg.
 * run_guarded decodes the invocation's arguments in order, calls the body and answers the
 * resolver. The fixture runs each handler on a FakeApp, drains its task runner so async handlers
 * answer too, and returns the single answer. Tests cover decoding errors and their text, result
 * encoding, thrown exceptions, channels bound to the calling window, and when async answers
 * arrive.
 */
#include "lib/command_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "fakes/recorded_answers.h"
#include "lib/dispatcher.h"

namespace wrenlow {
namespace {

using testing::FakeApp;

using Answers = testing::RecordedAnswers;

// Counts body calls and is reset in SetUp, so a test can show that a rejected call never reached
// the body.
int body_runs = 0;

Result<std::string> describe(const CommandContext&, std::string name, bool loud) {
  ++body_runs;
  return loud ? name + "!" : name;
}

struct Point {
  double x = 0;
  double y = 0;
};
// The JSON library finds this for json_arg<Point>; at throws on a missing key, and that
// exception's text becomes the rejection reason.
void from_json(const Json& j, Point& p) {
  j.at("x").get_to(p.x);
  j.at("y").get_to(p.y);
}
void to_json(Json& j, const Point& p) { j = Json{{"x", p.x}, {"y", p.y}}; }

Result<Point> mirror(const CommandContext&, Point p) { return Point{p.y, p.x}; }
Result<std::optional<std::string>> nothing_stored(const CommandContext&) { return std::nullopt; }
Result<void> refuse(const CommandContext&) { return fail("Wrenlow tracking is not active."); }
// Throws so the tests can see how the guard turns an exception into an answer.
Result<void> explode(const CommandContext&) { throw std::runtime_error("boom"); }

// A custom decoder: its own failure text, not a library message, follows the invalid args prefix.
Result<int> even_number(const Json& value) {
  if (!value.is_number_integer() || value.get<int>() % 2 != 0) return fail("expected an even number");
  return value.get<int>();
}
Result<int> halve(const CommandContext&, int value) { return value / 2; }

// Sends one message on the channel, then answers window#id, e.g. mapper#42 for id 42 from window
// mapper.
Result<std::string> describe_channel(const CommandContext&, Channel channel) {
  channel.send(nlohmann::ordered_json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
  return channel.window() + "#" + std::to_string(channel.id());
}

class CommandHandlerTest : public ::testing::Test {
 protected:
  // Drains the runner after run_guarded, so sync and async handlers are checked the same way; more
  // or fewer than one answer fails the test.
  Result<Json> run(const CommandHandler& handler, std::string name, Json args) {
    Answers answers;
    run_guarded(handler, command_context(app),
                Invocation{std::move(name), std::move(args), answers.resolver(), "main"});
    app.runner.run_all();
    EXPECT_EQ(answers.received.size(), 1u) << "every call is answered exactly once";
    return answers.received.empty() ? fail("no answer") : answers.received.front();
  }

  void SetUp() override { body_runs = 0; }
  FakeApp app;
  // name is declared before loud, and the cases below show a call wrong in both reporting name.
  CommandHandler describe_handler = sync_command(&describe, text_arg("name"), boolean_arg("loud"));
};

TEST_F(CommandHandlerTest, passesDecodedArgumentsToTheBodyAndIgnoresExtraKeys) {
  auto answer = run(describe_handler, "describe", Json{{"name", "wink"}, {"loud", true}, {"id", 3}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, Json("wink!"));
}

TEST_F(CommandHandlerTest, rejectsTheFirstArgumentThatCannotBeTakenWithoutRunningTheBody) {
  struct Case {
    Json args;
    std::string error;
  };
  // A null argument value is treated like an empty object. Each case reports only the first
  // argument that fails, in declared order.
  const std::vector<Case> cases = {
      {Json{{"loud", true}}, "invalid args `name` for command `describe`: command describe missing required key name"},
      {Json{{"name", "wink"}},
       "invalid args `loud` for command `describe`: command describe missing required key loud"},
      {Json::object(), "invalid args `name` for command `describe`: command describe missing required key name"},
      {Json(nullptr), "invalid args `name` for command `describe`: command describe missing required key name"},
      {Json{{"name", "wink"}, {"loud", "true"}},
       "invalid args `loud` for command `describe`: type must be boolean, but is string"},
      {Json{{"name", 5}, {"loud", "true"}},
       "invalid args `name` for command `describe`: type must be string, but is number"},
      {Json{{"name", nullptr}, {"loud", true}},
       "invalid args `name` for command `describe`: type must be string, but is null"},
  };
  for (const auto& c : cases) {
    auto answer = run(describe_handler, "describe", c.args);
    ASSERT_FALSE(answer.has_value()) << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.args.dump();
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(CommandHandlerTest, passesTheJsonReadersMessageForARecordOfTheWrongShape) {
  auto handler = sync_command(&mirror, json_arg<Point>("point"));
  auto ok = run(handler, "mirror", Json{{"point", {{"x", 1.5}, {"y", 2}}}});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (Json{{"x", 2.0}, {"y", 1.5}}));

  auto missing_field = run(handler, "mirror", Json{{"point", {{"x", 1}}}});
  ASSERT_FALSE(missing_field.has_value());
  // The prefix names the argument and the command; after it comes the JSON library's exception
  // text.
  EXPECT_EQ(missing_field.error(), "invalid args `point` for command `mirror`: key 'y' not found");
}

TEST_F(CommandHandlerTest, usesACustomDecodersTextAsTheReason) {
  auto handler = sync_command(&halve, decoded_arg("count", &even_number));
  EXPECT_EQ(*run(handler, "halve", Json{{"count", 8}}), Json(4));
  auto odd = run(handler, "halve", Json{{"count", 7}});
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error(), "invalid args `count` for command `halve`: expected an even number");
}

TEST_F(CommandHandlerTest, encodesResultsAndFailuresAsThePageReceivesThem) {
  auto absent = run(sync_command(&nothing_stored), "secure_get_controller_token", Json::object());
  ASSERT_TRUE(absent.has_value());
  EXPECT_TRUE(absent->is_null());

  // A failed Result<void> is answered with its text unchanged, without the invalid args prefix.
  auto refused = run(sync_command(&refuse), "execute_control_actions", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Wrenlow tracking is not active.");
}

TEST_F(CommandHandlerTest, answersABodyThatThrowsWithAnErrorText) {
  auto answer = run(sync_command(&explode), "explode", Json::object());
  ASSERT_FALSE(answer.has_value());
  // Exceptions are answered as "Command <name> failed: <what>", with the name taken from the
  // invocation.
  EXPECT_EQ(answer.error(), "Command explode failed: boom");
}

TEST_F(CommandHandlerTest, bindsAChannelToTheCallingWindow) {
  auto handler = sync_command(&describe_channel, channel_arg("onEvent"));
  Answers answers;
  // Called directly rather than through run, so the window can be mapper; this sync handler
  // answers without the runner being drained.
  run_guarded(
      handler, command_context(app),
      Invocation{"install_update", Json{{"onEvent", {{"__wrenlowChannel", 42}}}}, answers.resolver(), "mapper"});
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_TRUE(answers.received.front().has_value()) << answers.received.front().error();
  EXPECT_EQ(*answers.received.front(), Json("mapper#42"));
  ASSERT_EQ(app.channel_messages.size(), 1u);
  EXPECT_EQ(app.channel_messages[0].window, "mapper");
  EXPECT_EQ(app.channel_messages[0].id, 42u);
  EXPECT_EQ(app.channel_messages[0].message.dump(), R"({"event":"Started","data":{"contentLength":null}})")
      << "keys keep the order the command wrote them in";

  // A bare number, a negative id, the wrong key and a string form are all refused with the same
  // text.
  for (const Json& bad : {Json(42), Json{{"__wrenlowChannel", -1}}, Json{{"id", 1}}, Json("__CHANNEL__:1")}) {
    auto answer = run(handler, "install_update", Json{{"onEvent", bad}});
    ASSERT_FALSE(answer.has_value()) << bad.dump();
    EXPECT_EQ(answer.error(),
              "invalid args `onEvent` for command `install_update`: expected a channel created by the page");
  }
}

// Even the argument failure waits for the task, so decoding happens inside the task, not at the
// call.
TEST_F(CommandHandlerTest, asyncCommandsAnswerFromTheTaskNotFromTheCall) {
  auto handler = async_command(&describe, text_arg("name"), boolean_arg("loud"));
  Answers ok;
  Answers bad;
  run_guarded(handler, command_context(app),
              Invocation{"check", Json{{"name", "nod"}, {"loud", false}}, ok.resolver(), "main"});
  run_guarded(handler, command_context(app), Invocation{"check", Json::object(), bad.resolver(), "main"});
  EXPECT_TRUE(ok.received.empty());
  EXPECT_TRUE(bad.received.empty());
  EXPECT_EQ(app.runner.pending(), 2u);

  app.runner.run_all();
  ASSERT_EQ(ok.received.size(), 1u);
  EXPECT_EQ(*ok.received[0], Json("nod"));
  ASSERT_EQ(bad.received.size(), 1u);
  EXPECT_EQ(bad.received[0].error(),
            "invalid args `name` for command `check`: command check missing required key name");
}

// A throw inside the task gets the same answer text as a throw from a sync body.
TEST_F(CommandHandlerTest, asyncCommandsTurnAThrowInsideTheTaskIntoAnAnswer) {
  auto answer = run(async_command(&explode), "install_update", Json::object());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Command install_update failed: boom");
}

}  // namespace
}  // namespace wrenlow
