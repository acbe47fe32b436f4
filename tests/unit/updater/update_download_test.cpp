/*
 * Tests download_update. It fetches an installer through an HTTP client using an UpdateRecord's
 * address, time-out, trust and headers. It reports each received chunk through one callback and
 * the end of a full transfer through another. It then checks the bytes against the record's
 * minisign signature before returning them. The DownloadUpdate fixture pairs a TestSigner, whose
 * key and signature fill each record, with a FakeHttpClient that plays back a scripted response
 * and keeps the requests; Seen counts the callbacks.
 */
#include "updater/update_download.h"

#include <gtest/gtest.h>

#include "fakes/fake_http_client.h"
#include "fakes/fake_installer_launcher.h"
#include "unit/updater/test_signer.h"

namespace wrenlow::updater {
namespace {

using testing::bytes_of;
using testing::FakeHttpClient;
using testing::TestSigner;

TEST(ContentLength, acceptsOnlyDecimalSizesThatFit) {
  struct Case {
    const char* header;
    std::optional<std::uint64_t> length;
  };
  // Only an optional single plus and decimal digits are taken, with leading zeros allowed;
  // anything past uint64's maximum is refused, not wrapped.
  const Case cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"+1234", 1234},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"12 34", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_content_length(c.header), c.length) << '"' << c.header << '"';
}

class DownloadUpdate : public ::testing::Test {
 protected:
  UpdateRecord record_for(const std::string& installer) {
    UpdateRecord record;
    record.version = "1.0.10";
    record.current_version = "1.0.9";
    record.download_url = "https://updates.example/wrenlow-installer";
    record.signature = signer.signature_base64(bytes_of(installer));
    record.timeout = std::chrono::seconds(15);
    record.public_key = signer.public_key_base64();
    // passive is one of the modes installer_arguments maps to an option.
    record.install_mode = "passive";
    record.trust.ca_file = "/tmp/test-ca.pem";
    return record;
  }

  struct Seen {
    // Each entry is a chunk's byte count and the declared total, or nullopt when no Content-Length
    // was sent.
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
    int finished = 0;
  };
  // Default bounds come from DownloadBounds{}; the size tests pass their own cap.
  Result<std::vector<std::uint8_t>> download(const UpdateRecord& record, const DownloadBounds& bounds = {}) {
    return download_update(
        record, http,
        [&](std::uint64_t length, std::optional<std::uint64_t> total) { seen.chunks.emplace_back(length, total); },
        [&] { ++seen.finished; }, bounds);
  }

  TestSigner signer;
  FakeHttpClient http;
  Seen seen;
};

TEST_F(DownloadUpdate, fetchesWithTheRecordsSettingsAndReportsEachChunk) {
  const std::string installer = "#!/bin/sh\nexit 0\n";
  // Content-Length 17 matches chunks of 10 and 7 bytes, so both reports carry a total of 17.
  http.respond({200, {{"content-length", "17"}}, {"#!/bin/sh\n", "exit 0\n"}, std::nullopt});
  auto bytes = download(record_for(installer));
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), installer);

  using Chunk = std::pair<std::uint64_t, std::optional<std::uint64_t>>;
  EXPECT_EQ(seen.chunks, (std::vector<Chunk>{{10, 17}, {7, 17}}));
  EXPECT_EQ(seen.finished, 1);

  ASSERT_EQ(http.requests.size(), 1u);
  const HttpRequest& request = http.requests[0];
  EXPECT_EQ(request.url, "https://updates.example/wrenlow-installer");
  // A large installer over a slow link takes long, but not for ever: connecting is bounded by the
  // record's time-out, the body by 1 KiB a second over that time and by half an hour in all.
  EXPECT_EQ(request.timeout, std::chrono::minutes(30));
  EXPECT_EQ(request.connect_timeout, std::chrono::seconds(15));
  // At least 1024 bytes a second, measured over the record's 15-second time-out.
  EXPECT_EQ(request.minimum_rate, (HttpRequest::MinimumRate{1024, std::chrono::seconds(15)}));
  EXPECT_EQ(request.trust.ca_file, "/tmp/test-ca.pem");
  // Accept and a User-Agent built from current_version 1.0.9 are added.
  EXPECT_EQ(request.headers,
            (std::vector<HttpHeader>{{"Accept", "application/octet-stream"}, {"User-Agent", "Wrenlow-Updater/1.0.9"}}));
}

TEST_F(DownloadUpdate, keepsAnAcceptHeaderTheRecordAlreadyCarries) {
  UpdateRecord record = record_for("");
  // Header names match without case: a lower-case accept stops the default Accept from being
  // added.
  record.headers = {{"accept", "application/x-executable"}};
  http.respond({200, {}, {}, std::nullopt});
  ASSERT_TRUE(download(record));
  EXPECT_EQ(http.requests[0].headers,
            (std::vector<HttpHeader>{{"accept", "application/x-executable"}, {"User-Agent", "Wrenlow-Updater/1.0.9"}}));
}

TEST_F(DownloadUpdate, failsOnAnErrorStatusBeforeAnyChunk) {
  // The status is checked first, so the 9-byte body is never reported as a chunk.
  http.respond({404, {{"Content-Length", "9"}}, {"not found"}, std::nullopt});
  auto bytes = download(record_for("x"));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "the installer download answered with HTTP status 404");
  EXPECT_TRUE(seen.chunks.empty());
  EXPECT_EQ(seen.finished, 0);
}

TEST_F(DownloadUpdate, aBrokenTransferIsNeverFinished) {
  // One chunk arrives before the transport error; it is still reported, but the end of the
  // transfer is not.
  http.respond({200, {{"Content-Length", "100"}}, {"#!/bin/sh\n"}, "Timeout was reached"});
  auto bytes = download(record_for("x"));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "the installer download failed: Timeout was reached");
  EXPECT_EQ(seen.chunks.size(), 1u);
  EXPECT_EQ(seen.finished, 0);
}

TEST_F(DownloadUpdate, finishesBeforeItRefusesABadSignature) {
  // The body is not what was signed. The transfer still completes and reports its end before
  // verification refuses it.
  http.respond({200, {}, {"tampered"}, std::nullopt});
  auto bytes = download(record_for("original"));
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("signature does not match"), std::string::npos) << bytes.error();
  EXPECT_EQ(seen.finished, 1);
}

TEST(InstallerArguments, passesTheInstallModeAsAnOption) {
  EXPECT_EQ(installer_arguments("passive"), (std::vector<std::string>{"--passive"}));
  EXPECT_EQ(installer_arguments("basicUi"), (std::vector<std::string>{"--basic-ui"}));
  EXPECT_EQ(installer_arguments("quiet"), (std::vector<std::string>{"--quiet"}));
  // Only known modes map to an option; any other text is refused rather than passed to the
  // installer.
  auto unknown = installer_arguments("--passive; rm -rf ~");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("unknown install mode"), std::string::npos);
}

// The installer is held in memory: a body beyond its declared length, or beyond the cap when no
// length is declared, is refused before it is taken in, and one shorter than declared is refused
// after; none is reported finished, and only the chunks taken in are reported.
TEST_F(DownloadUpdate, refusesABodyOutsideItsSizeBounds) {
  struct Case {
    const char* name;
    std::vector<HttpHeader> headers;
    std::vector<std::string> chunks;
    std::size_t chunks_taken;
    const char* error;
  };
  const std::string k4(4096, 'x');
  // A cap of 8192 bytes is exactly two 4096-byte chunks.
  const DownloadBounds bounds{.max_bytes = 8192};
  const Case cases[] = {
      {"declared over the cap",
       {{"Content-Length", "8193"}},
       {k4},
       0,
       "the installer's declared size of 8193 bytes is over the limit of 8192 bytes"},
      {"undeclared, over the cap", {}, {k4, k4, "y"}, 2, "the installer is larger than the limit of 8192 bytes"},
      {"more than declared",
       {{"Content-Length", "5000"}},
       {k4, k4},
       1,
       "the server sent more than the 5000 bytes it declared"},
      {"less than declared",
       {{"Content-Length", "5000"}},
       {k4},
       1,
       "the server sent 4096 of the 5000 bytes it declared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback records are reset between cases, and each case scripts a fresh response.
    seen = {};
    http.respond({200, c.headers, c.chunks, std::nullopt});
    auto bytes = download(record_for(k4), bounds);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
    EXPECT_EQ(seen.chunks.size(), c.chunks_taken);
    EXPECT_EQ(seen.finished, 0);
  }
  // The cap in MiB as the user reads it, and a body of exactly the cap is taken.
  seen = {};
  http.respond({200, {{"Content-Length", "1048577"}}, {"x"}, std::nullopt});
  // 1 << 20 is 1048576, and 1048577 is one byte over. Here the limit prints as 1 MiB, where the
  // 8192 cap printed in bytes.
  EXPECT_EQ(download(record_for("x"), {.max_bytes = 1 << 20}).error(),
            "the installer's declared size of 1048577 bytes is over the limit of 1 MiB");
  http.respond({200, {}, {k4, k4}, std::nullopt});
  // Two chunks with no declared size total exactly 8192, which is at the cap and is taken; they
  // also match the signature over k4 + k4.
  auto whole = download(record_for(k4 + k4), bounds);
  EXPECT_TRUE(whole) << whole.error();
}

}  // namespace
}  // namespace wrenlow::updater
