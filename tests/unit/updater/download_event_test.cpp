/*
 * Pins the exact compact JSON of each DownloadEvent kind and of UpdateSummary, field order
 * included.
 */
#include "updater/download_event.h"

#include <gtest/gtest.h>

#include "updater/check_for_update.h"

namespace wrenlow::updater {
namespace {

TEST(DownloadEvent, hasTheExactCompactJsonForms) {
  struct Case {
    DownloadEvent event;
    const char* json;
  };
  // contentLength is null when the size is unknown and covers the full unsigned 64-bit range;
  // Finished has no data member.
  const Case cases[] = {
      {DownloadStarted{1048576}, R"({"event":"Started","data":{"contentLength":1048576}})"},
      {DownloadStarted{0}, R"({"event":"Started","data":{"contentLength":0}})"},
      {DownloadStarted{std::nullopt}, R"({"event":"Started","data":{"contentLength":null}})"},
      {DownloadStarted{18446744073709551615u}, R"({"event":"Started","data":{"contentLength":18446744073709551615}})"},
      {DownloadProgress{16384}, R"({"event":"Progress","data":{"chunkLength":16384}})"},
      {DownloadFinished{}, R"({"event":"Finished"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json(c.event).dump(), c.json);
}

TEST(UpdateSummary, isVersionThenCurrentVersion) {
  // ordered_json keeps the fields in the order the conversion writes them.
  nlohmann::ordered_json json = UpdateSummary{"1.0.10", "1.0.9"};
  EXPECT_EQ(json.dump(), R"({"version":"1.0.10","currentVersion":"1.0.9"})");
}

}  // namespace
}  // namespace wrenlow::updater
