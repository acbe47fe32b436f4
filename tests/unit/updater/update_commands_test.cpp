/*
 * Tests the update commands through handle_invoke and the app's managed state, and the choice of
 * update settings for a run. Invoked commands wait on FakeApp's runner and only answer once
 * run_all drains it. Each test therefore invokes, runs, then reads the single recorded answer. A
 * found update sits in the managed PendingUpdate slot that install_update reads.
 * update_settings_for_run takes a test server from the environment only under automation;
 * otherwise the configured settings stand.
 */
#include "lib/commands/update_commands.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/recorded_answers.h"
#include "lib/dispatcher.h"
#include "updater/configured_settings.h"

namespace wrenlow {
namespace {

using testing::FakeApp;

using Answers = testing::RecordedAnswers;

bool has_pending(FakeApp& app) {
  bool pending = false;
  // The slot is only reachable inside with(), so its state is copied out through the captured
  // flag.
  app.managed().get<PendingUpdate>().slot.with([&](auto& slot) { pending = slot.has_value(); });
  return pending;
}

TEST(UpdateCommands, runAsTasksOffTheCallingThread) {
  FakeApp app;
  Answers answers;
  // A true return only means the command was accepted; its answer arrives when the runner runs it.
  ASSERT_TRUE(handle_invoke(app, {"check_for_update", Json::object(), answers.resolver(), "main"}));
  ASSERT_TRUE(
      handle_invoke(app, {"install_update", {{"onEvent", {{"__wrenlowChannel", 7}}}}, answers.resolver(), "main"}));
  // Both commands are queued and neither has answered, so neither ran on the calling thread.
  EXPECT_EQ(app.runner.pending(), 2u);
  EXPECT_TRUE(answers.received.empty());
}

TEST(UpdateCommands, installWithNothingPendingAnswersTheCodeAndSendsNothing) {
  FakeApp app;
  Answers answers;
  ASSERT_TRUE(
      handle_invoke(app, {"install_update", {{"onEvent", {{"__wrenlowChannel", 7}}}}, answers.resolver(), "main"}));
  app.runner.run_all();
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0]);
  // The answer is the bare error code, and nothing is sent on the channel.
  EXPECT_EQ(answers.received[0].error(), "NO_PENDING_UPDATE");
  EXPECT_TRUE(app.channel_messages.empty());
}

TEST(UpdateCommands, installWithoutAChannelLeavesThePendingUpdate) {
  FakeApp app;
  app.managed().get<PendingUpdate>().slot.with([](auto& slot) {
    // Stands in for an earlier check that found version 1.0.10.
    slot.emplace();
    slot->version = "1.0.10";
  });
  Answers answers;
  ASSERT_TRUE(handle_invoke(app, {"install_update", Json::object(), answers.resolver(), "main"}));
  app.runner.run_all();
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0]);
  EXPECT_EQ(answers.received[0].error(),
            "invalid args `onEvent` for command `install_update`: command install_update missing required key onEvent");
  // The argument check fails before the pending update is taken, so it stays for a later install.
  EXPECT_TRUE(has_pending(app));
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

using Answers = testing::RecordedAnswers;

updater::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  // The map is moved into the lambda so the lookup owns its values; an unknown name gives nullopt,
  // as an unset variable would.
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

const std::map<std::string, std::string> kTestServer = {
    {"WRENLOW_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:8443/api/desktop/update"},
    {"WRENLOW_TEST_UPDATER_PUBLIC_KEY", "dGVzdCBrZXk="},
    {"WRENLOW_TEST_UPDATE_CA_FILE", "/tmp/ca.pem"},
};

TEST(UpdateSettingsForRun, onlyARunUnderAutomationTakesATestServerFromTheEnvironment) {
  const updater::UpdateSettings configured = updater::configured_update_settings();
  // false means not under automation, so all three test variables are ignored.
  updater::UpdateSettings normal = updater::update_settings_for_run(false, environment(kTestServer));
  EXPECT_EQ(normal.endpoint, configured.endpoint);
  EXPECT_EQ(normal.public_key, configured.public_key);
  EXPECT_FALSE(normal.trust.ca_file);

  // Under automation with no variables set, the configured endpoint stays and no CA file is added.
  updater::UpdateSettings unset = updater::update_settings_for_run(true, environment({}));
  EXPECT_EQ(unset.endpoint, configured.endpoint);
  EXPECT_FALSE(unset.trust.ca_file);

  updater::UpdateSettings test = updater::update_settings_for_run(true, environment(kTestServer));
  EXPECT_EQ(test.endpoint, "https://127.0.0.1:8443/api/desktop/update");
  EXPECT_EQ(test.public_key, "dGVzdCBrZXk=");
  EXPECT_EQ(test.trust.ca_file, "/tmp/ca.pem");
  // Only the endpoint, key and CA file come from the environment; the version and install mode
  // stay as configured.
  EXPECT_EQ(test.current_version, configured.current_version);
  EXPECT_EQ(test.install_mode, configured.install_mode);
}

TEST(UpdateSettingsForRun, aTestEndpointWithoutAKeyIsNotConfigured) {
  updater::UpdateSettings test =
      updater::update_settings_for_run(true, environment({{"WRENLOW_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:1/"}}));
  // With only the endpoint given, the key is empty rather than the configured one.
  EXPECT_EQ(test.public_key, "");
}

TEST(UpdateCommands, checkUsesTheSettingsOfTheRun) {
  testing::FakeApp app;
  updater::UpdateSettings settings = updater::configured_update_settings();
  settings.endpoint = "http://127.0.0.1:1/api/desktop/update";
  // Managing UpdateSettings in the app gives the command these settings instead of the configured
  // ones, and the plain-http endpoint is refused.
  app.managed().manage<updater::UpdateSettings>(settings);
  Answers answers;
  ASSERT_TRUE(handle_invoke(app, {"check_for_update", Json::object(), answers.resolver(), "main"}));
  app.runner.run_all();
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0]);
  EXPECT_EQ(answers.received[0].error(), "Wrenlow updater endpoint must use HTTPS.");
}

}  // namespace
}  // namespace wrenlow
