/*
 * Tests install_update, which takes the pending record, downloads the installer through the HTTP
 * client, reports progress on an event channel, checks the signature with the record's key, hands
 * the bytes to the launcher and asks the app to exit. The fixture makes a record signed by
 * TestSigner over chosen bytes. Each failure case then checks that the slot is empty, nothing was
 * launched, the app was not asked to exit, and a second install reports NO_PENDING_UPDATE.
 */
#include "updater/install_update.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_installer_launcher.h"
#include "fakes/recording_event_channel.h"
#include "unit/updater/test_signer.h"

namespace wrenlow::updater {
namespace {

using testing::bytes_of;
using Strings = std::vector<std::string>;

// Expected channel messages, in the same compact form as the download events.
constexpr const char* kFinished = R"({"event":"Finished"})";
std::string started(const char* length) {
  return std::string(R"({"event":"Started","data":{"contentLength":)") + length + "}}";
}
std::string progress(int length) {
  return R"({"event":"Progress","data":{"chunkLength":)" + std::to_string(length) + "}}";
}

class InstallUpdate : public ::testing::Test {
 protected:
  void make_pending(const std::string& signed_bytes) {
    UpdateRecord record;
    record.version = "1.0.10";
    record.current_version = "1.0.9";
    record.download_url = "https://updates.example/wrenlow-installer";
    // The signature covers signed_bytes, so a body that differs from them fails the check.
    record.signature = signer.signature_base64(bytes_of(signed_bytes));
    record.timeout = std::chrono::seconds(15);
    record.public_key = signer.public_key_base64();
    record.install_mode = "passive";
    pending.slot.with([&](std::optional<UpdateRecord>& slot) { slot = record; });
  }
  bool slot_empty() {
    bool empty = false;
    pending.slot.with([&](std::optional<UpdateRecord>& slot) { empty = !slot; });
    return empty;
  }
  Status install() { return install_update(pending, channel, {http, launcher, app}); }

  testing::TestSigner signer;
  testing::FakeHttpClient http;
  testing::FakeInstallerLauncher launcher;
  testing::FakeApp app;
  testing::RecordingEventChannel channel;
  PendingUpdate pending;
};

TEST_F(InstallUpdate, downloadsWithProgressStartsTheInstallerAndEndsTheProgram) {
  const std::string installer = "#!/bin/sh\necho update\n";
  make_pending(installer);
  // Content-Length 22 matches the body, and its chunks of 9, 5 and 8 bytes each give one Progress
  // message.
  http.respond({200,
                {{"Content-Length", "22"}},
                {installer.substr(0, 9), installer.substr(9, 5), installer.substr(14)},
                std::nullopt});

  ASSERT_TRUE(install());

  EXPECT_EQ(channel.messages(), (Strings{started("22"), progress(9), progress(5), progress(8), kFinished}));
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(std::string(launcher.launches[0].installer.begin(), launcher.launches[0].installer.end()), installer);
  // The passive install mode becomes the single argument --passive.
  EXPECT_EQ(launcher.launches[0].arguments, Strings{"--passive"});
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
  // A successful install uses up the pending record.
  EXPECT_TRUE(slot_empty());
}

TEST_F(InstallUpdate, reportsAnUnknownSizeAsNull) {
  make_pending("abc");
  // A Content-Length that is not a number is sent as null rather than failing.
  http.respond({200, {{"Content-Length", "three"}}, {"abc"}, std::nullopt});
  ASSERT_TRUE(install());
  EXPECT_EQ(channel.messages(), (Strings{started("null"), progress(3), kFinished}));
}

TEST_F(InstallUpdate, anEmptyBodyOnlyFinishes) {
  make_pending("");
  // With no chunks even Started is skipped, and only Finished is sent.
  http.respond({200, {{"Content-Length", "0"}}, {}, std::nullopt});
  ASSERT_TRUE(install());
  EXPECT_EQ(channel.messages(), Strings{kFinished});
}

TEST_F(InstallUpdate, failsWithoutAnyMessageWhenNothingIsPending) {
  // Two attempts show that a failed call changes nothing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Status answer = install();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "NO_PENDING_UPDATE");
  }
  EXPECT_TRUE(channel.messages().empty());
  EXPECT_TRUE(http.requests.empty());
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(InstallUpdate, aFailedInstallLeavesNothingPending) {
  struct Case {
    const char* name;
    std::string signed_bytes;
    testing::FakeHttpClient::Response response;
    std::optional<std::string> launch_failure;
    Strings messages;
    const char* error;
  };
  // A non-2xx status sends no messages, a dropped transfer reports the chunks already received, a
  // signature mismatch is found after Finished, and a launcher's failure text is passed on inside
  // the error.
  const Case cases[] = {
      {"not found",
       "x",
       {404, {{"Content-Length", "9"}}, {"not found"}, std::nullopt},
       std::nullopt,
       {},
       "Update installation failed: the installer download answered with HTTP status 404"},
      {"cut short",
       "abcdef",
       {200, {{"Content-Length", "6"}}, {"abc"}, "Timeout was reached"},
       std::nullopt,
       {started("6"), progress(3)},
       "Update installation failed: the installer download failed: Timeout was reached"},
      {"refused before any byte",
       "x",
       {0, {}, {}, "SSL peer certificate or SSH remote key was not OK"},
       std::nullopt,
       {},
       "Update installation failed: the installer download failed: SSL peer certificate or SSH remote key was not OK"},
      {"tampered",
       "abc",
       {200, {}, {"abd"}, std::nullopt},
       std::nullopt,
       {started("null"), progress(3), kFinished},
       "Update installation failed: the installer's signature does not match its contents"},
      {"cannot start",
       "abc",
       {200, {}, {"abc"}, std::nullopt},
       "the installer could not be started: Permission denied",
       {started("null"), progress(3), kFinished},
       "Update installation failed: the installer could not be started: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh channel for each case keeps earlier messages out of the comparison.
    testing::RecordingEventChannel fresh_channel;
    make_pending(c.signed_bytes);
    http.respond(c.response);
    // Set for every case, so only "cannot start" makes the fake launcher fail.
    launcher.failure = c.launch_failure;

    Status answer = install_update(pending, fresh_channel, {http, launcher, app});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(fresh_channel.messages(), c.messages);
    EXPECT_TRUE(slot_empty());
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_TRUE(app.exit_codes.empty());
    EXPECT_EQ(install().error(), "NO_PENDING_UPDATE");
  }
}

TEST_F(InstallUpdate, goesOnWhenThePageHasClosedItsChannel) {
  make_pending("abc");
  // With delivery off, the channel still records 4 messages (Started, two Progress, Finished), and
  // the install completes.
  channel.deliver = false;
  http.respond({200, {}, {"a", "bc"}, std::nullopt});
  ASSERT_TRUE(install());
  EXPECT_EQ(channel.messages().size(), 4u);
  EXPECT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST_F(InstallUpdate, refusesAnInstallModeItDoesNotKnow) {
  make_pending("abc");
  // The mode is changed after the record is made; an unknown mode fails and nothing is launched.
  pending.slot.with([](std::optional<UpdateRecord>& slot) { slot->install_mode = "silent"; });
  http.respond({200, {}, {"abc"}, std::nullopt});
  Status answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Update installation failed: unknown install mode \"silent\"");
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(InstallUpdate, reportsAPoisonedSlot) {
  // Poisons the slot; install then fails before sending any request.
  EXPECT_THROW(pending.slot.with([](std::optional<UpdateRecord>&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  Status answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Updater state is unavailable.");
  EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace wrenlow::updater
