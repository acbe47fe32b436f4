#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "updater/http_client.h"
#include "updater/pending_update.h"
#include "updater/update_checker.h"
#include "updater/url.h"

namespace wrenlow::updater {

// What a build carries in place of the updater key until a real one is configured.
inline constexpr std::string_view kPublicKeyPlaceholder = "REPLACE_WITH_WRENLOW_UPDATER_PUBKEY";
static_assert(kPublicKeyPlaceholder.size() == 35);

// What the page learns about a found update.
struct UpdateSummary {
  std::string version;          // offered, as the manifest gives it
  std::string current_version;  // the running version
  friend bool operator==(const UpdateSummary&, const UpdateSummary&) = default;
};

// {"version":"…","currentVersion":"…"}: in that order wherever the JSON type keeps key order.
template <class BasicJson>
void to_json(BasicJson& json, const UpdateSummary& summary) {
  json = BasicJson::object();
  json["version"] = summary.version;
  json["currentVersion"] = summary.current_version;
}

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The key counts as configured unless, trimmed, it is empty or the placeholder.
bool is_configured_public_key(std::string_view trimmed_key);

// Parses the update endpoint; it must be an absolute HTTPS address.
Result<Url> update_endpoint(std::string_view endpoint);

// Asks the update service for something newer. A successful check replaces the pending update
// with what it found (so finding nothing clears it); a failed one leaves it as it was.
// Blocks until the check is done: run it off the UI thread.
Result<std::optional<UpdateSummary>> check_for_update(const UpdateSettings& settings, HttpClient& http,
                                                      PendingUpdate& pending);

}  // namespace wrenlow::updater
