// The update component against real HTTPS servers on 127.0.0.1, with a certificate authority,
// minisign keys and installers that the tests make for themselves.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/recording_event_channel.h"
#include "integration/updater/update_test_support.h"
#include "platform/linux/detached_installer_launcher.h"
#include "platform/linux/linux_platform.h"
#include "updater/check_for_update.h"
#include "updater/curl_http_client.h"
#include "updater/install_update.h"

namespace wrenlow::testing {
namespace {

using updater::UpdateSummary;
using Json = nlohmann::ordered_json;

// One shared setup for the whole suite. Member order matters: the scratch folder exists before the
// authority and the two key pairs write into it, and on destruction the server goes first (it is
// sent SIGTERM), then everything else, and the folder is removed last.
struct Environment {
  ScratchFolder scratch;
  TestAuthority authority{scratch.path()};
  MinisignKey release{scratch.path(), "release"};
  MinisignKey other{scratch.path(), "other"};
  // Held by pointer because the server can only start once the constructor body below has issued
  // the "server" certificate it loads.
  std::unique_ptr<UpdateServer> server;

  Environment() {
    authority.issue("server", "IP:127.0.0.1");
    server = std::make_unique<UpdateServer>(scratch.path(), "main", authority.cert("server"), authority.key("server"));
  }
};

// What the page saw on its channel, summed up.
struct Seen {
  // An optional Json keeps three cases apart: no Started at all (empty), a Started with a known
  // size (a number), and a Started whose size is unknown (Json null, as the unsized test expects).
  std::optional<Json> started_length;  // contentLength of Started, when one came
  std::uint64_t received = 0;          // sum of chunkLength
  int progress = 0;
  bool finished = false;
  // Starts true and is only ever cleared, so a single out-of-place message anywhere in the list
  // makes it false.
  bool in_order = true;  // Started first (when there were chunks), Finished last
};

// Walks the messages once and only looks at the three event names; anything else is ignored. For
// example, [Started, Progress, Progress, Finished] leaves in_order true with progress 2, while
// [Progress, Started] clears it at the Progress because no Started has been seen yet.
Seen summarize(const std::vector<std::string>& messages) {
  Seen seen;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    Json m = Json::parse(messages[i]);
    const std::string event = m["event"];
    if (event == "Started") {
      // A Started breaks the order if it is not the first message, or if an earlier Started was
      // already recorded.
      if (i != 0 || seen.started_length) seen.in_order = false;
      seen.started_length = m["data"]["contentLength"];
    } else if (event == "Progress") {
      if (!seen.started_length || seen.finished) seen.in_order = false;
      // A Progress without a numeric chunkLength makes get throw, which fails the calling test.
      seen.received += m["data"]["chunkLength"].get<std::uint64_t>();
      ++seen.progress;
    } else if (event == "Finished") {
      // Finished must be the very last message, so any message after it clears in_order.
      if (i + 1 != messages.size()) seen.in_order = false;
      seen.finished = true;
    }
  }
  return seen;
}

// The Environment is static and shared by every test. Each test gets its own HTTP client,
// launcher, app, channel and pending slot, so pending state never carries over between tests. The
// server's request log does carry over, which is why some tests record how many requests came
// before them.
class UpdaterOverHttps : public ::testing::Test {
 protected:
  // Built only once because openssl, minisign and starting Python are slow.
  static void SetUpTestSuite() { env = std::make_unique<Environment>(); }
  static void TearDownTestSuite() { env.reset(); }

  UpdaterOverHttps() : launcher(env->scratch.path().string()) {}

  const UpdateServer& server() const { return *env->server; }
  fs::path scratch() const { return env->scratch.path(); }

  // The "passive" value comes back as the installer's "--passive" argument that the tests read
  // from the marker. "1.0.9" is the running version that offers are compared against, and it also
  // appears in the User-Agent and in currentVersion.
  updater::UpdateSettings settings() const {
    return {server().url("/api/desktop/update"), env->release.public_key_base64(),  "passive", "1.0.9",
            {env->authority.ca_file()},          linux_system_names().update_target};
  }

  // An installer that writes its arguments to its marker file, padded to about `size` bytes.
  fs::path make_installer(const std::string& name, std::size_t size = 64 * 1024) const {
    // The script writes its arguments to a .part file and then renames it. This way the marker
    // appears only once it is complete, and wait_for_file never reads a half-written one.
    fs::path marker = marker_of(name);
    std::string script =
        "#!/bin/sh\n# Test installer: records its arguments, then removes the folder it runs from.\n"
        "printf '%s\\n' \"$@\" > '" +
        marker.string() + ".part' && mv '" + marker.string() + ".part' '" + marker.string() +
        "'\nrm -rf \"$(dirname \"$0\")\"\nexit 0\n";
    // The padding is a single shell comment line, so the total is size + 1 bytes. For example,
    // with a 200-byte script and size 65536 there are 65335 x characters. When the script is
    // already larger than size, the padding is just "#\n".
    script += "#" + std::string(size > script.size() ? size - script.size() - 1 : 0, 'x') + "\n";
    fs::path path = scratch() / name;
    write_text(path, script);
    return path;
  }
  fs::path marker_of(const std::string& name) const { return scratch() / (name + ".marker"); }

  static Json manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return {{"version", version}, {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  }
  // The body is the manifest dumped to a string, so the server sends it exactly as text.
  static Json answer(const Json& body) { return {{"status", 200}, {"body", body.dump()}}; }
  // By default the file is served in 16384-byte chunks with 2 ms pauses. Any keys in extra replace
  // these, for example {"status",404} or {"chunk",1024}.
  static Json serve_file(const fs::path& file, Json extra = Json::object()) {
    Json route = {{"status", 200}, {"body_file", file.string()}, {"chunk", 16384}, {"pause_ms", 2}};
    route.update(extra);
    return route;
  }

  // The manifest offers `version`, and /installer serves `installer` signed by the release key.
  void offer(const std::string& version, const fs::path& installer, Json download = Json::object(),
             bool legacy_signature = false) {
    // The whole route table is rewritten, so any routes from earlier in the test are gone. The
    // signature is made fresh from the installer as it is now.
    Json route = serve_file(installer, std::move(download));
    server().routes({{"/api/desktop/update", answer(manifest(version, server().url("/installer"),
                                                             env->release.sign(installer, legacy_signature)))},
                     {"/installer", route}});
  }

  // Both overloads write into the fixture's pending member, which is the slot that install() and
  // has_pending() read.
  Result<std::optional<UpdateSummary>> check() { return updater::check_for_update(settings(), http, pending); }
  Result<std::optional<UpdateSummary>> check(const updater::UpdateSettings& s) {
    return updater::check_for_update(s, http, pending);
  }
  // This uses the fixture's channel. Tests that need a separate message list for each loop
  // iteration call install_update directly with a fresh RecordingEventChannel.
  Status install() { return updater::install_update(pending, channel, {http, launcher, app}); }
  // Reads the slot through with(), the same accessor the tests use to change slot->timeout.
  bool has_pending() {
    bool found = false;
    pending.slot.with([&](auto& slot) { found = slot.has_value(); });
    return found;
  }

  static inline std::unique_ptr<Environment> env;
  updater::CurlHttpClient http;
  platform::DetachedInstallerLauncher launcher;
  FakeApp app;
  RecordingEventChannel channel;
  PendingUpdate pending;
};

// Runs once with a prehashed signature and once with a legacy one. Each iteration checks, installs
// and then sees the pending slot cleared, so the second check starts from nothing.
TEST_F(UpdaterOverHttps, findsANewerVersionAndStartsItsInstaller) {
  // The server's log is shared with the other tests, so only requests after this count are looked
  // at.
  const std::size_t earlier_requests = server().requests().size();
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    const std::string name = legacy ? "newer-legacy" : "newer";
    fs::path installer = make_installer(name);
    offer("1.0.10", installer, Json::object(), legacy);
    RecordingEventChannel fresh;

    auto summary = check();
    ASSERT_TRUE(summary) << summary.error();
    ASSERT_TRUE(*summary);
    EXPECT_EQ(nlohmann::ordered_json(**summary).dump(), R"({"version":"1.0.10","currentVersion":"1.0.9"})");

    Status installed = updater::install_update(pending, fresh, {http, launcher, app});
    ASSERT_TRUE(installed) << installed.error();
    Seen seen = summarize(fresh.messages());
    EXPECT_TRUE(seen.in_order);
    EXPECT_EQ(seen.started_length, Json(fs::file_size(installer)));
    EXPECT_EQ(seen.received, fs::file_size(installer));
    EXPECT_GE(seen.progress, 1);
    EXPECT_TRUE(seen.finished);
    ASSERT_TRUE(wait_for_file(marker_of(name)));
    EXPECT_EQ(read_text(marker_of(name)), "--passive\n");
    EXPECT_FALSE(has_pending());
  }
  // Each successful install ends with one exit request of code 0, so two iterations give {0, 0}.
  EXPECT_EQ(app.exit_codes, (std::vector<int>{0, 0}));

  auto all = server().requests();
  // requests[0] and requests[1] are the first iteration's manifest fetch and installer download.
  std::vector<Json> requests(all.begin() + static_cast<std::ptrdiff_t>(earlier_requests), all.end());
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/api/desktop/update");
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "Wrenlow-Updater/1.0.9");
  EXPECT_EQ(requests[1]["path"], "/installer");
  EXPECT_EQ(requests[1]["headers"]["Accept"], "application/octet-stream");
  EXPECT_EQ(requests[1]["headers"]["User-Agent"], "Wrenlow-Updater/1.0.9");
}

// Each case first makes an update pending and then serves an answer that offers nothing newer.
// "1.0.9+build.7" shows that build data does not make the running version count as newer.
TEST_F(UpdaterOverHttps, answersNullAndForgetsAnEarlierUpdateWhenNothingNewerIsOffered) {
  fs::path installer = make_installer("never-started");
  struct Case {
    const char* name;
    Json route;
  };
  const std::string signature = env->release.sign(installer);
  const Case cases[] = {
      {"204", {{"status", 204}, {"content_length", false}}},
      {"the running version", answer(manifest("1.0.9", server().url("/installer"), signature))},
      {"the running version with build data", answer(manifest("1.0.9+build.7", server().url("/installer"), signature))},
      {"an older version", answer(manifest("1.0.8", server().url("/installer"), signature))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offer("1.0.10", installer);
    ASSERT_TRUE(check());
    ASSERT_TRUE(has_pending());

    // Only the manifest route is left. Nothing should ask for /installer because no update ends up
    // pending.
    server().routes({{"/api/desktop/update", c.route}});
    auto summary = check();
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_FALSE(*summary);
    EXPECT_FALSE(has_pending());
    EXPECT_EQ(install().error(), "NO_PENDING_UPDATE");
  }
  // Each install stops at NO_PENDING_UPDATE before sending any message, so the channel stays
  // empty.
  EXPECT_TRUE(channel.messages().empty());
}

TEST_F(UpdaterOverHttps, aFailedCheckKeepsTheUpdateAnEarlierCheckFound) {
  fs::path installer = make_installer("kept");
  offer("1.0.10", installer);
  ASSERT_TRUE(check());
  // Keeping /installer in every table lets the final install still download the update that the
  // first check found.
  const Json offered = {{"/installer", serve_file(installer)}};

  struct Case {
    const char* name;
    Json manifest_route;
    const char* error;
  };
  const Case cases[] = {
      {"server error",
       {{"status", 500}, {"body", "down for maintenance"}},
       "Update check failed: the update service answered with HTTP status 500"},
      {"unreadable manifest",
       {{"status", 200}, {"body", "<html>"}},
       "Update check failed: the update manifest is not valid JSON"},
      {"plain-HTTP download", answer(manifest("1.0.11", "http://127.0.0.1/installer", "c2ln")),
       "Update check failed: the update manifest's download address is not an HTTPS address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json routes = offered;
    routes["/api/desktop/update"] = c.manifest_route;
    server().routes(routes);
    auto summary = check();
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), c.error);
    EXPECT_TRUE(has_pending());
  }

  // After three failed checks, the update found earlier can still be installed and its installer
  // runs.
  ASSERT_TRUE(install());
  ASSERT_TRUE(wait_for_file(marker_of("kept")));
}

TEST_F(UpdaterOverHttps, talksOnlyToServersItCanVerify) {
  env->authority.issue("wrong-name", "DNS:updates.invalid");
  env->authority.issue_self_signed("self-signed");
  // Local servers are stopped (SIGTERM) when the test ends. They are not part of the shared
  // Environment.
  UpdateServer wrong_name(scratch(), "wrong-name", env->authority.cert("wrong-name"), env->authority.key("wrong-name"));
  UpdateServer self_signed(scratch(), "self-signed", env->authority.cert("self-signed"),
                           env->authority.key("self-signed"));
  fs::path installer = make_installer("unverified");
  const Json good_manifest = answer(manifest("1.0.10", server().url("/installer"), env->release.sign(installer)));
  // Every server answers with a valid manifest, so a failure can only come from the certificate
  // check.
  for (const UpdateServer* s : {&wrong_name, &self_signed}) s->routes({{"/api/desktop/update", good_manifest}});
  server().routes({{"/api/desktop/update", good_manifest}});

  updater::UpdateSettings system_store = settings();
  // Clearing trust drops the test CA file, so the authority that signed the main server's
  // certificate is unknown to the client.
  system_store.trust = {};
  updater::UpdateSettings to_wrong_name = settings();
  to_wrong_name.endpoint = wrong_name.url("/api/desktop/update");
  updater::UpdateSettings to_self_signed = settings();
  to_self_signed.endpoint = self_signed.url("/api/desktop/update");

  for (const auto& [name, s] :
       {std::pair{"certificate for another host", to_wrong_name}, std::pair{"self-signed certificate", to_self_signed},
        std::pair{"authority the system does not know", system_store}}) {
    SCOPED_TRACE(name);
    auto summary = check(s);
    ASSERT_FALSE(summary);
    EXPECT_TRUE(summary.error().starts_with("Update check failed: SSL")) << summary.error();
    EXPECT_FALSE(has_pending());
  }
  // The TLS handshake fails before any HTTP request reaches these servers, so their logs stay
  // empty.
  EXPECT_TRUE(wrong_name.requests().empty());
  EXPECT_TRUE(self_signed.requests().empty());

  // Downloads follow the same rules: a redirect to plain HTTP, or to a host whose certificate is
  // for another name, is not followed.
  for (const auto& [name, location] :
       {std::pair{"redirect to plain HTTP", "http://127.0.0.1:" + std::to_string(server().port()) + "/installer"},
        std::pair{"redirect to an unverifiable host", wrong_name.url("/installer")}}) {
    SCOPED_TRACE(name);
    // The manifest itself is fetched from the verified server and the check succeeds. The download
    // goes through /redirect, and the 302 points somewhere that must not be followed.
    server().routes(
        {{"/api/desktop/update", answer(manifest("1.0.10", server().url("/redirect"), env->release.sign(installer)))},
         {"/redirect", {{"status", 302}, {"headers", {{"Location", location}}}}},
         {"/installer", serve_file(installer)}});
    ASSERT_TRUE(check());
    Status installed = install();
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with("Update installation failed: the installer download failed: "))
        << installed.error();
  }
  // Neither redirected download produced a Started, and no installer was run.
  EXPECT_TRUE(channel.messages().empty());
  EXPECT_FALSE(fs::exists(marker_of("unverified")));
}

TEST_F(UpdaterOverHttps, aMissingInstallerFailsWithoutAnyMessage) {
  fs::path installer = make_installer("missing");
  // The override makes /installer answer 404 while the manifest still offers it.
  offer("1.0.10", installer, {{"status", 404}});
  ASSERT_TRUE(check());
  Status installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Update installation failed: the installer download answered with HTTP status 404");
  EXPECT_TRUE(channel.messages().empty());
  // A failed download still clears the pending update, so a second install reports
  // NO_PENDING_UPDATE.
  EXPECT_FALSE(has_pending());
  EXPECT_EQ(install().error(), "NO_PENDING_UPDATE");
  // No exit is requested when the install fails.
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(UpdaterOverHttps, anInstallerOfUnknownSizeStartsWithNull) {
  fs::path installer = make_installer("unsized");
  // With no Content-Length header, Started carries a null contentLength, yet the whole file still
  // arrives.
  offer("1.0.10", installer, {{"content_length", false}});
  ASSERT_TRUE(check());
  ASSERT_TRUE(install());
  Seen seen = summarize(channel.messages());
  EXPECT_TRUE(seen.in_order);
  EXPECT_EQ(seen.started_length, Json(nullptr));
  EXPECT_EQ(seen.received, fs::file_size(installer));
  EXPECT_TRUE(seen.finished);
  EXPECT_TRUE(wait_for_file(marker_of("unsized")));
}

TEST_F(UpdaterOverHttps, refusesAnInstallerItCannotVerify) {
  fs::path installer = make_installer("unsigned");
  fs::path flipped = scratch() / "flipped";
  std::string bytes = read_text(installer);
  // The middle byte of the roughly 64 KiB file lies in the padding comment. The file still runs
  // the same way, but its bytes no longer match the signature.
  bytes[bytes.size() / 2] ^= 0x01;
  write_text(flipped, bytes);

  struct Case {
    const char* name;
    std::string signature;
    fs::path served;
    const char* error;
  };
  // The first error is only a prefix because the message goes on past "signed by key".
  const Case cases[] = {
      {"signed by another key", env->other.sign(installer), installer,
       "Update installation failed: the installer was signed by key"},
      {"one byte flipped", env->release.sign(installer), flipped,
       "Update installation failed: the installer's signature does not match its contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEventChannel fresh;
    server().routes({{"/api/desktop/update", answer(manifest("1.0.10", server().url("/installer"), c.signature))},
                     {"/installer", serve_file(c.served)}});
    ASSERT_TRUE(check());
    Status installed = updater::install_update(pending, fresh, {http, launcher, app});
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    Seen seen = summarize(fresh.messages());
    EXPECT_TRUE(seen.in_order);
    // The whole download arrives and Finished is sent before the signature check rejects it.
    EXPECT_TRUE(seen.finished);
    EXPECT_EQ(seen.received, fs::file_size(c.served));
    EXPECT_FALSE(has_pending());
  }
  // Gives a wrongly started installer time to write its marker before checking that none exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker_of("unsigned")));
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(UpdaterOverHttps, saysNothingIsPendingUntilACheckFindsSomething) {
  const std::size_t earlier_requests = server().requests().size();
  // Without a check nothing is pending, so install fails at once and sends no request to the
  // server.
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(install().error(), "NO_PENDING_UPDATE");
  EXPECT_TRUE(channel.messages().empty());
  EXPECT_EQ(server().requests().size(), earlier_requests);
}

TEST_F(UpdaterOverHttps, aStalledDownloadFailsWithinTheTimeOutWithoutFinishing) {
  fs::path installer = make_installer("stalled", 256 * 1024);
  // The server sends 1000 bytes and then holds the rest back. At the default 15 s period, that is
  // far less than the 1024 bytes a second needed.
  offer("1.0.10", installer, {{"stall_after", 1000}});
  ASSERT_TRUE(check());

  const auto began = std::chrono::steady_clock::now();
  Status installed = install();
  const auto took = std::chrono::steady_clock::now() - began;

  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "Update installation failed: the installer download failed: the transfer was too slow: less than 1024 "
            "bytes a second arrived over 15 s");
  // The server would have held the body back for two minutes.
  EXPECT_LT(took, std::chrono::seconds(30));
  Seen seen = summarize(channel.messages());
  // Started still carries the full declared size, even though only 1000 bytes ever arrive.
  EXPECT_EQ(seen.started_length, Json(fs::file_size(installer)));
  EXPECT_EQ(seen.received, 1000u);
  EXPECT_FALSE(seen.finished);
  EXPECT_FALSE(has_pending());
  EXPECT_FALSE(fs::exists(marker_of("stalled")));
}

// 40 KiB in 1 KiB chunks with 200 ms pauses takes about 8 s, at roughly 5 KiB a second. That is
// well above the 1024 bytes a second minimum.
TEST_F(UpdaterOverHttps, aSlowButSteadyDownloadTakesAsLongAsItNeeds) {
  // About 8 s of steady trickle against a 3 s bound (the product's is 15 s): a bound on the whole
  // transfer would end it; a bound on stalls lets it finish.
  const auto bound = std::chrono::seconds(3);
  fs::path installer = make_installer("trickled", 40 * 1024);
  offer("1.0.10", installer, {{"chunk", 1024}, {"pause_ms", 200}});
  ASSERT_TRUE(check());
  // The timeout is set after check() because the check is what fills the slot.
  pending.slot.with([&](auto& slot) { slot->timeout = bound; });

  const auto began = std::chrono::steady_clock::now();
  Status installed = install();
  const auto took = std::chrono::steady_clock::now() - began;

  ASSERT_TRUE(installed) << installed.error();
  // Taking more than 6 s shows the transfer ran well past the 3 s bound and was not cut short.
  EXPECT_GT(took, 2 * bound);
  Seen seen = summarize(channel.messages());
  EXPECT_TRUE(seen.in_order);
  EXPECT_EQ(seen.received, fs::file_size(installer));
  EXPECT_TRUE(seen.finished);
  EXPECT_TRUE(wait_for_file(marker_of("trickled")));
}

// Servers that would keep an install running for ever, or have it hold more than it can: each
// ends in its own text, before any Finished, and nothing is started.
TEST_F(UpdaterOverHttps, aDownloadOutsideItsBoundsFailsWithoutFinishingAndStartsNothing) {
  // rate_period becomes the slot's timeout. bounds is passed as the fourth install dependency, and
  // the {} cases leave it at its defaults.
  struct Case {
    const char* name;
    Json serving;
    std::chrono::seconds rate_period;
    updater::DownloadBounds bounds;
    std::string error;
  };
  fs::path installer = make_installer("unbounded", 40 * 1024);
  // The file's real size, which the server declares as Content-Length, is used in the
  // declared-over-the-cap error.
  const std::string declared = std::to_string(fs::file_size(installer));
  const Case cases[] = {
      // 16 bytes a second: far below the minimum rate, though never silent for a whole second.
      {"dripping",
       {{"chunk", 16}, {"pause_ms", 1000}},
       std::chrono::seconds(3),
       {},
       "Update installation failed: the installer download failed: the transfer was too slow: less than 1024 bytes "
       "a second arrived over 3 s"},
      // 5 KiB a second keeps to the rate, but would take 8 s.
      {"steady past the overall bound",
       {{"chunk", 1024}, {"pause_ms", 200}},
       std::chrono::seconds(15),
       {.overall = std::chrono::seconds(2)},
       "Update installation failed: the installer download took longer than its limit of 2 s"},
      {"over the cap without a length",
       {{"content_length", false}},
       std::chrono::seconds(15),
       {.max_bytes = 16 * 1024},
       "Update installation failed: the installer is larger than the limit of 16384 bytes"},
      {"declared over the cap",
       Json::object(),
       std::chrono::seconds(15),
       {.max_bytes = 16 * 1024},
       "Update installation failed: the installer's declared size of " + declared +
           " bytes is over the limit of 16384 bytes"},
      // Chunked framing carries the body past the length the header declares.
      {"more than declared",
       {{"chunked", true}, {"headers", {{"Content-Length", "1000"}}}},
       std::chrono::seconds(15),
       {},
       "Update installation failed: the server sent more than the 1000 bytes it declared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEventChannel fresh;
    offer("1.0.10", installer, c.serving);
    ASSERT_TRUE(check());
    // Set after check() fills the slot, just before the install that reads it.
    pending.slot.with([&](auto& slot) { slot->timeout = c.rate_period; });
    Status installed = updater::install_update(pending, fresh, {http, launcher, app, c.bounds});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    Seen seen = summarize(fresh.messages());
    EXPECT_TRUE(seen.in_order);
    EXPECT_FALSE(seen.finished);
    // Each case fails before the whole 40 KiB arrives, either by rate, by time, by the cap, or by
    // the declared length.
    EXPECT_LT(seen.received, fs::file_size(installer));
    EXPECT_FALSE(has_pending());
  }
  EXPECT_FALSE(fs::exists(marker_of("unbounded")));
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(UpdaterOverHttps, aStalledManifestFailsTheCheckAndKeepsThePendingUpdate) {
  fs::path installer = make_installer("before-stall");
  offer("1.0.10", installer);
  ASSERT_TRUE(check());
  // The body is the dumped manifest string, cut off after 10 bytes, so the check can only end by
  // timing out.
  server().routes({{"/api/desktop/update",
                    {{"status", 200},
                     {"body", answer(manifest("1.0.11", server().url("/installer"), "c2ln"))["body"]},
                     {"stall_after", 10}}}});

  const auto began = std::chrono::steady_clock::now();
  auto summary = check();
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(summary);
  // The rest of the message follows the prefix; the test checks only the start.
  EXPECT_TRUE(summary.error().starts_with("Update check failed: Timeout was reached")) << summary.error();
  EXPECT_LT(took, std::chrono::seconds(30));
  ASSERT_TRUE(has_pending());
  std::string version;
  // The failed check did not replace the 1.0.10 update with the 1.0.11 offer.
  pending.slot.with([&](auto& slot) { version = slot->version; });
  EXPECT_EQ(version, "1.0.10");
}

TEST_F(UpdaterOverHttps, aProgramEndsWithStatusZeroOnceTheInstallerRuns) {
  fs::path installer = make_installer("probe");
  offer("1.0.10", installer);
  const fs::path output = scratch() / "probe-output.txt";
  // The probe is a separate process. Its stdout and stderr both go to output, and TMPDIR points at
  // the scratch folder.
  const int status = run({WRENLOW_INSTALL_PROBE, server().url("/api/desktop/update"), env->release.public_key_base64(),
                          env->authority.ca_file()},
                         output, {"TMPDIR=" + scratch().string()});
  EXPECT_EQ(status, 0) << read_text(output);
  ASSERT_TRUE(wait_for_file(marker_of("probe")));
  EXPECT_EQ(read_text(marker_of("probe")), "--passive\n");

  std::istringstream lines(read_text(output));
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  // At least four lines: the summary, then Started, at least one Progress, and Finished.
  ASSERT_GE(printed.size(), 4u) << read_text(output);
  EXPECT_EQ(printed.front(), R"({"version":"1.0.10","currentVersion":"1.0.9"})");
  // The summary line is skipped, and the remaining lines are the channel messages the probe
  // printed in order.
  Seen seen = summarize({printed.begin() + 1, printed.end()});
  EXPECT_TRUE(seen.in_order);
  EXPECT_TRUE(seen.finished);
  EXPECT_EQ(seen.received, fs::file_size(installer));
}

}  // namespace
}  // namespace wrenlow::testing
