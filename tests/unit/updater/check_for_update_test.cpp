/*
 * Tests check_for_update, which reads UpdateSettings, asks the update service through the HTTP
 * client, and stores what a later install needs in the shared PendingUpdate slot. The fixture
 * holds valid settings and reads or writes the slot through its with() accessor; cases seed an
 * earlier record, so a test can see whether the slot was replaced, cleared or left alone. Checks
 * of the key, the endpoint and the running version fail before any request. A failed check keeps
 * the earlier record; a successful one replaces it, or clears it when nothing newer is offered.
 */
#include "updater/check_for_update.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "fakes/fake_http_client.h"

namespace wrenlow::updater {
namespace {

using testing::FakeHttpClient;

// Builds a manifest with a single entry for linux-x86_64, the fixture's platform key.
std::string manifest(const std::string& version) {
  return R"({"version":")" + version +
         R"(","platforms":{"linux-x86_64":{"url":"https://updates.example/installer","signature":"c2ln"}}})";
}

// A record the check may overwrite; its download_url tells a test whether the slot changed.
UpdateRecord earlier_record() {
  UpdateRecord record;
  record.version = "1.0.10";
  record.download_url = "https://updates.example/earlier";
  return record;
}

class CheckForUpdate : public ::testing::Test {
 protected:
  CheckForUpdate() {
    settings.endpoint = "https://updates.example/api/desktop/update";
    // Stored with leading spaces and a newline, so the record test can see that the key is
    // trimmed.
    settings.public_key = "  a-key-the-check-does-not-read\n";
    settings.install_mode = "passive";
    settings.current_version = "1.0.9";
    settings.trust.ca_file = "/tmp/test-ca.pem";
    settings.platform_key = "linux-x86_64";
  }

  // Writes the slot through with(), which runs the lambda on the held optional.
  void set_pending(std::optional<UpdateRecord> record) {
    pending.slot.with([&](std::optional<UpdateRecord>& slot) { slot = std::move(record); });
  }
  // Copies the value out inside with(), so the caller gets a snapshot and not a reference into the
  // slot.
  std::optional<UpdateRecord> pending_record() {
    std::optional<UpdateRecord> copy;
    pending.slot.with([&](std::optional<UpdateRecord>& slot) { copy = slot; });
    return copy;
  }
  Result<std::optional<UpdateSummary>> check() { return check_for_update(settings, http, pending); }

  UpdateSettings settings;
  FakeHttpClient http;
  PendingUpdate pending;
};

TEST(PublicKeyRule, trimsUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // Trimming covers ASCII white space and Unicode spaces such as no-break space, em space,
  // ideographic space, line separator, next line and medium mathematical space; bytes at either
  // end that do not form valid UTF-8 are kept.
  const Case cases[] = {
      {"", ""},
      {"key", "key"},
      {" \t\r\n\v\fkey \n", "key"},
      {"\u00A0\u2003key\u3000\u2028", "key"},
      {"\u0085key\u205F", "key"},
      {"a b", "a b"},
      {"\u00E9key\u00E9", "\u00E9key\u00E9"},  // é is not white space
      {"\xA0key\xC2", "\xA0key\xC2"},          // broken UTF-8 is left alone
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST_F(CheckForUpdate, refusesAnEmptyOrPlaceholderKeyWithoutAnyRequest) {
  // Empty text, white space only, the placeholder, and the placeholder padded with white space,
  // including a no-break space, all count as not configured.
  const std::string placeholder(kPublicKeyPlaceholder);
  for (const std::string& key :
       {std::string(), std::string(" \n\t"), placeholder, " " + placeholder + "\n", "\u00A0" + placeholder + "\r\n"}) {
    set_pending(earlier_record());
    settings.public_key = key;
    auto answer = check();
    ASSERT_FALSE(answer) << '"' << key << '"';
    EXPECT_EQ(answer.error(), "UPDATER_NOT_CONFIGURED");
    EXPECT_TRUE(http.requests.empty());
    ASSERT_TRUE(pending_record());
    EXPECT_EQ(pending_record()->download_url, "https://updates.example/earlier");
  }
  // Anything else counts as a key, even the placeholder in other letters.
  EXPECT_TRUE(is_configured_public_key("replace_with_wrenlow_updater_pubkey"));
}

TEST_F(CheckForUpdate, refusesAnEndpointThatIsNotAnAbsoluteHttpsAddress) {
  struct Case {
    const char* endpoint;
    const char* error;
  };
  // A malformed address gets the parser's reason after a fixed prefix; a well-formed address with
  // another scheme gets its own message.
  const Case cases[] = {
      {"updates.example/api/desktop/update", "Invalid Wrenlow updater endpoint: Bad scheme"},
      {"https://", "Invalid Wrenlow updater endpoint: No host part in the URL"},
      {"http://updates.example/api/desktop/update", "Wrenlow updater endpoint must use HTTPS."},
      {"ftp://updates.example/update", "Wrenlow updater endpoint must use HTTPS."},
  };
  for (const Case& c : cases) {
    set_pending(earlier_record());
    settings.endpoint = c.endpoint;
    auto answer = check();
    ASSERT_FALSE(answer) << c.endpoint;
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_TRUE(http.requests.empty());
    EXPECT_TRUE(pending_record());
  }
  // The scheme is compared without regard to case.
  EXPECT_TRUE(update_endpoint("HTTPS://updates.example/x"));
}

TEST(UpdateCheckerBuilder, refusesEndpointListsWithoutHttps) {
  FakeHttpClient http;
  // The aggregate gives endpoint, key, install mode and running version in that order.
  UpdateCheckerBuilder builder(UpdateSettings{"https://configured.example/u", "key", "passive", "1.0.9", {}}, http);
  // An empty list fails, and so does any list with one non-HTTPS or unparsable entry.
  EXPECT_FALSE(builder.set_endpoints({}));
  EXPECT_FALSE(builder.set_endpoints({"https://a.example/u", "http://b.example/u"}));
  EXPECT_FALSE(builder.set_endpoints({"no address"}));
  EXPECT_TRUE(builder.set_endpoints({"https://a.example/u"}));
}

TEST_F(CheckForUpdate, asksForJsonWithinTheTimeOut) {
  // 204 with no body means nothing newer, and the check still succeeds.
  http.respond({204, {}, {}, std::nullopt});
  ASSERT_TRUE(check());
  ASSERT_EQ(http.requests.size(), 1u);
  const HttpRequest& request = http.requests[0];
  EXPECT_EQ(request.url, "https://updates.example/api/desktop/update");
  // Exactly these two headers in this order; the User-Agent carries the running version.
  EXPECT_EQ(request.headers,
            (std::vector<HttpHeader>{{"Accept", "application/json"}, {"User-Agent", "Wrenlow-Updater/1.0.9"}}));
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_EQ(request.trust.ca_file, "/tmp/test-ca.pem");
}

TEST_F(CheckForUpdate, replacesThePendingUpdateOnlyWhenTheCheckSucceeds) {
  struct Case {
    const char* name;
    FakeHttpClient::Response response;
    std::optional<UpdateSummary> summary;  // expected answer when the check succeeds
    const char* error;                     // expected error otherwise
  };
  // Only a strictly newer version becomes pending: the running version, the same version with
  // build data after +, an older version and a pre-release of the running version all succeed with
  // no summary. A non-2xx status, a transport error, a body that is not JSON, or a manifest
  // without this platform fails the check.
  const Case cases[] = {
      {"nothing newer (204)", {204, {}, {}, std::nullopt}, std::nullopt, nullptr},
      {"the running version", {200, {}, {manifest("1.0.9")}, std::nullopt}, std::nullopt, nullptr},
      {"the running version with build data",
       {200, {}, {manifest("1.0.9+linux")}, std::nullopt},
       std::nullopt,
       nullptr},
      {"an older version", {200, {}, {manifest("1.0.8")}, std::nullopt}, std::nullopt, nullptr},
      {"a pre-release of the running version",
       {200, {}, {manifest("1.0.9-rc.2")}, std::nullopt},
       std::nullopt,
       nullptr},
      {"a newer version", {200, {}, {manifest("1.0.11")}, std::nullopt}, UpdateSummary{"1.0.11", "1.0.9"}, nullptr},
      {"a newer pre-release",
       {200, {}, {manifest("1.0.10-rc.1")}, std::nullopt},
       UpdateSummary{"1.0.10-rc.1", "1.0.9"},
       nullptr},
      {"a manifest in pieces",
       {200, {}, {manifest("2.0.0").substr(0, 7), manifest("2.0.0").substr(7)}, std::nullopt},
       UpdateSummary{"2.0.0", "1.0.9"},
       nullptr},
      {"a server error",
       {500, {}, {"oops"}, std::nullopt},
       std::nullopt,
       "Update check failed: the update service answered with HTTP status 500"},
      {"a redirect that was not followed",
       {304, {}, {}, std::nullopt},
       std::nullopt,
       "Update check failed: the update service answered with HTTP status 304"},
      {"no network",
       {0, {}, {}, "Couldn't connect to server"},
       std::nullopt,
       "Update check failed: Couldn't connect to server"},
      {"an unreadable manifest",
       {200, {}, {"<html>"}, std::nullopt},
       std::nullopt,
       "Update check failed: the update manifest is not valid JSON"},
      {"a manifest for other platforms",
       {200, {}, {R"({"version":"1.0.11","platforms":{}})"}, std::nullopt},
       std::nullopt,
       "Update check failed: the update manifest has no entry for linux-x86_64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_pending(earlier_record());
    http.respond(c.response);
    auto answer = check();
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
      ASSERT_TRUE(pending_record());
      EXPECT_EQ(pending_record()->download_url, "https://updates.example/earlier");
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, c.summary);
      // A success with no newer version empties the slot instead of keeping the earlier record.
      EXPECT_EQ(pending_record().has_value(), c.summary.has_value());
      if (c.summary) {
        EXPECT_EQ(pending_record()->version, c.summary->version);
      }
    }
  }
}

TEST_F(CheckForUpdate, keepsWhatTheDownloadWillNeedInTheRecord) {
  http.respond({200, {}, {manifest("1.0.10")}, std::nullopt});
  ASSERT_TRUE(check());
  auto record = pending_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "1.0.10");
  EXPECT_EQ(record->current_version, "1.0.9");
  EXPECT_EQ(record->download_url, "https://updates.example/installer");
  EXPECT_EQ(record->signature, "c2ln");
  EXPECT_EQ(record->public_key, "a-key-the-check-does-not-read");  // trimmed
  EXPECT_EQ(record->install_mode, "passive");
  EXPECT_EQ(record->timeout, std::chrono::seconds(15));
  EXPECT_EQ(record->trust.ca_file, "/tmp/test-ca.pem");
  // The record carries no extra headers for the download.
  EXPECT_TRUE(record->headers.empty());
}

TEST_F(CheckForUpdate, stopsReadingAManifestThatIsFarTooLarge) {
  // kMaxManifestBytes of spaces plus two more bytes take the body past the limit, so the check
  // fails with a "larger than" error.
  http.respond({200, {}, {std::string(kMaxManifestBytes, ' '), "{}"}, std::nullopt});
  auto answer = check();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("larger than"), std::string::npos) << answer.error();
}

TEST_F(CheckForUpdate, reportsARunningVersionItCannotCompare) {
  // A two-part version cannot be compared, so the check fails before any request.
  settings.current_version = "1.0";
  auto answer = check();
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Updater unavailable: the running version")) << answer.error();
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(CheckForUpdate, reportsAPoisonedSlotAndLeavesIt) {
  // A throw inside with() poisons the slot, and the exception still reaches the caller.
  EXPECT_THROW(pending.slot.with([](std::optional<UpdateRecord>&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  http.respond({200, {}, {manifest("1.0.10")}, std::nullopt});
  auto answer = check();
  ASSERT_FALSE(answer);
  // A later check reports the state as unavailable and leaves the slot poisoned.
  EXPECT_EQ(answer.error(), "Updater state is unavailable.");
  EXPECT_TRUE(pending.slot.poisoned());
}

}  // namespace
}  // namespace wrenlow::updater
