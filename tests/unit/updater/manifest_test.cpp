/*
 * Checks parse_update_manifest, which reads an update manifest's JSON and returns the version,
 * download address and signature for one platform key. The first test gives a manifest with two
 * platform entries and expects only the matching entry's url and signature back. The second runs a
 * table of bodies through the same call. Each body must fail, and its error text must contain an
 * expected phrase, so the wording of each refusal is part of what is tested.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace wrenlow::updater {
namespace {

// Every case looks up this key, so the expected errors below name linux-x86_64.
constexpr std::string_view kPlatform = "linux-x86_64";

TEST(UpdateManifest, picksThisPlatformsEntry) {
  auto manifest = parse_update_manifest(R"({
    "version": "1.0.10",
    "notes": "Faster calibration",
    "platforms": {
      "windows-x86_64": {"url": "https://updates.example/w.exe", "signature": "d2luZG93cw=="},
      "linux-x86_64": {"url": "https://updates.example/wrenlow-1.0.10-installer", "signature": "bGludXg="}
    }
  })",
                                        kPlatform);
  // Streaming error() into the assertion makes a failed parse show its reason.
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.0.10");
  EXPECT_EQ(manifest->url, "https://updates.example/wrenlow-1.0.10-installer");
  EXPECT_EQ(manifest->signature, "bGludXg=");
}

TEST(UpdateManifest, refusesManifestsItCannotUse) {
  // 100000 open brackets after "platforms": pass the 512-level limit long before the text runs
  // out, so the depth refusal must win over the incomplete-JSON error.
  const std::string kDeepManifest = std::string(R"({"version": "1.0.10", "platforms": )") + std::string(100000, '[');
  struct Case {
    const char* body;
    const char* error;
  };
  // The cases follow the parse from JSON syntax through the top-level keys to the chosen entry's
  // fields. An empty signature counts as missing, and both a plain http address and a bare path
  // are refused as not HTTPS.
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"version\": \"1.0.10\"", "not valid JSON"},
      {"[]", "not a JSON object"},
      {kDeepManifest.c_str(), "refused: it nests deeper than 512 levels"},
      {R"({"version": "1.0.10", "version": "9.9.9", "platforms": {}})",
       "refused: the key \"version\" is given twice in one object"},
      {R"({"platforms": {}})", "no \"version\" text"},
      {R"({"version": 10, "platforms": {}})", "no \"version\" text"},
      {R"({"version": "v1.0.10", "platforms": {}})", "version \"v1.0.10\" is not a semantic version"},
      {R"({"version": "1.0.10"})", "no \"platforms\" object"},
      {R"({"version": "1.0.10", "platforms": []})", "no \"platforms\" object"},
      {R"({"version": "1.0.10", "platforms": {"windows-x86_64": {"url": "https://u/x", "signature": "s"}}})",
       "no entry for linux-x86_64"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": "https://u/x"}})",
       "entry for linux-x86_64 is not an object"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": {"signature": "s"}}})", "has no \"url\" text"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": {"url": "https://u/x"}}})", "has no \"signature\" text"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": {"url": "https://u/x", "signature": ""}}})",
       "has no \"signature\" text"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": {"url": "http://u/x", "signature": "s"}}})",
       "not an HTTPS address"},
      {R"({"version": "1.0.10", "platforms": {"linux-x86_64": {"url": "/x", "signature": "s"}}})",
       "not an HTTPS address"},
  };
  for (const Case& c : cases) {
    auto manifest = parse_update_manifest(c.body, kPlatform);
    ASSERT_FALSE(manifest) << c.body;
    // Matching with find lets the parser wrap the phrase in context; only the phrase itself is
    // pinned.
    EXPECT_NE(manifest.error().find(c.error), std::string::npos) << c.body << " -> " << manifest.error();
  }
}

}  // namespace
}  // namespace wrenlow::updater
