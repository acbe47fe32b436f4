/*
 * Drives the controller-token commands through handle_invoke against an in-memory store that the
 * fixture gives to the managed state as a CredentialLayer. Each call collects its single answer
 * through the resolver, so tests read back values, decoding failures and store failures as the
 * page would receive them. Through the kept store pointer, tests also check whether the store was
 * touched. A final test routes through the shell's CommandRouter with no layer registered, so the
 * wiring error comes back as an answer.
 */
#include "lib/commands/credential_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_app.h"
#include "fakes/memory_credential_store.h"
#include "shell/command_router.h"
#include "lib/credentials/controller_token.h"
#include "lib/dispatcher.h"

namespace wrenlow {
namespace {

using ::testing::StartsWith;

// The credential commands through the dispatcher, with the fake store registered as start-up
// registers the Secret Service one.
class CredentialCommands : public ::testing::Test {
 protected:
  // Keeps a raw pointer before the unique_ptr moves into the managed state, so tests can still
  // read init_calls and entries and set read_failure on the store the layer owns.
  CredentialCommands() {
    auto owned = std::make_unique<MemoryCredentialStore>();
    store = owned.get();
    app.managed().manage<CredentialLayer>(std::move(owned));
  }

  // Starts from a failure so that a resolver never called shows up as an error, not a value.
  // Nothing here runs queued tasks, so these commands must answer before handle_invoke returns.
  // The EXPECT_TRUE checks that the name was taken as a command.
  Result<Json> call(const std::string& name, Json args = Json::object()) {
    Result<Json> answer = fail("no answer");
    EXPECT_TRUE(
        handle_invoke(app, Invocation{name, std::move(args), Resolver([&](Result<Json> a) { answer = a; }), "main"}));
    return answer;
  }

  testing::FakeApp app;
  MemoryCredentialStore* store = nullptr;
  // Carries the controller-token prefix so it passes the body's format check, unlike the bare
  // "not-a-token" text used in a later test.
  const std::string token = std::string(CONTROLLER_TOKEN_PREFIX) + "abc123";
};

TEST_F(CredentialCommands, storeReadAndDeleteAnswerThePagesValues) {
  EXPECT_EQ(call("secure_get_controller_token"), Json(nullptr));
  // The extra id key is ignored by argument decoding.
  EXPECT_EQ(call("secure_set_controller_token", {{"value", token}, {"id", 7}}), Json(nullptr));
  EXPECT_EQ(call("secure_get_controller_token"), Json(token));
  EXPECT_EQ(call("secure_delete_controller_token"), Json(nullptr));
  EXPECT_EQ(call("secure_get_controller_token"), Json(nullptr));
  // Deleting a token that is already absent still answers null, not an error.
  EXPECT_EQ(call("secure_delete_controller_token"), Json(nullptr));
}

TEST_F(CredentialCommands, refusesAMissingOrNonTextValueBeforeTheStoreIsTouched) {
  const auto missing = call("secure_set_controller_token");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `value` for command `secure_set_controller_token`: "
            "command secure_set_controller_token missing required key value");

  const auto number = call("secure_set_controller_token", {{"value", 12345678}});
  ASSERT_FALSE(number);
  EXPECT_THAT(number.error(), StartsWith("invalid args `value` for command `secure_set_controller_token`: "));

  // Argument decoding fails before the body runs, so the store is neither initialized nor written.
  EXPECT_EQ(store->init_calls, 0);
  EXPECT_TRUE(store->entries.empty());
}

TEST_F(CredentialCommands, answersTheBodysErrorTextAsTheRejection) {
  const auto malformed = call("secure_set_controller_token", {{"value", "not-a-token"}});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), "Invalid Wrenlow controller credential.");

  // Makes the fake's read fail; the command puts "Could not read Wrenlow credential: " before the
  // store's text.
  store->read_failure = "the keyring is locked";
  const auto read = call("secure_get_controller_token");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Could not read Wrenlow credential: the keyring is locked");
}

TEST(CredentialCommandsWiring, answersAnErrorWhenStartUpRegisteredNoStore) {
  testing::FakeApp app;
  Result<Json> answer = Json("unanswered");
  // Routed as the program routes it: the router's guard answers the wiring fault.
  shell::CommandRouter router;
  router.set_invoke_handler(&handle_invoke);
  router.route(app, Invocation{"secure_get_controller_token", Json::object(),
                               Resolver([&](Result<Json> a) { answer = a; }), "main"});
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(), ::testing::HasSubstr("credential store is not registered"));
}

}  // namespace
}  // namespace wrenlow
