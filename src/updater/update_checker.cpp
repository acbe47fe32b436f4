/*
 * Builds update checkers and runs checks. UpdateCheckerBuilder starts from the configured
 * settings, with the configured endpoint as its only endpoint and the default time-out, and
 * accepts overrides. Its build step validates everything and parses the running version once.
 * UpdateChecker then tries each endpoint in order and fetches its manifest. An offer greater than
 * the running version becomes an UpdateRecord carrying the checker's key, install mode, trust
 * store and time-out.
 */
#include "updater/update_checker.h"

#include "updater/manifest.h"
#include "updater/url.h"

namespace wrenlow::updater {

std::string updater_user_agent(std::string_view current_version) {
  return "Wrenlow-Updater/" + std::string(current_version);
}

// The client is held by reference, and the built checker keeps a pointer to it, so it must outlive
// both.
UpdateCheckerBuilder::UpdateCheckerBuilder(const UpdateSettings& configured, HttpClient& http)
    : http_(http), settings_(configured), endpoints_{configured.endpoint} {}

void UpdateCheckerBuilder::set_public_key(std::string key) { settings_.public_key = std::move(key); }

Status UpdateCheckerBuilder::set_endpoints(std::vector<std::string> endpoints) {
  if (endpoints.empty()) return fail("no update endpoint was given");
  for (const std::string& endpoint : endpoints) {
    auto url = parse_absolute_url(endpoint);
    if (!url) return fail("the update endpoint " + endpoint + " is not a valid address: " + url.error());
    if (url->scheme != "https") return fail("the update endpoint " + endpoint + " does not use HTTPS");
  }
  endpoints_ = std::move(endpoints);
  return {};
}

void UpdateCheckerBuilder::set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

Result<UpdateChecker> UpdateCheckerBuilder::build() const {
  if (endpoints_.empty()) return fail("no update endpoint is set");
  // Checked again here because the configured endpoint never passes through set_endpoints.
  for (const std::string& endpoint : endpoints_)
    if (!is_https_url(endpoint)) return fail("the update endpoint " + endpoint + " is not an HTTPS address");
  if (timeout_ <= std::chrono::milliseconds(0)) return fail("the request time-out must be positive");
  auto current = parse_semantic_version(settings_.current_version);
  if (!current) return fail("the running version " + current.error());
  return UpdateChecker(http_, settings_, endpoints_, timeout_, std::move(*current));
}

UpdateChecker::UpdateChecker(HttpClient& http, UpdateSettings settings, std::vector<std::string> endpoints,
                             std::chrono::milliseconds timeout, SemanticVersion current)
    : http_(&http),
      settings_(std::move(settings)),
      endpoints_(std::move(endpoints)),
      timeout_(timeout),
      current_(std::move(current)) {}

Result<std::optional<UpdateRecord>> UpdateChecker::check() const {
  std::string last_error;
  // The first endpoint that answers without error ends the check, even when it offers no update;
  // if every endpoint fails, only the last endpoint's error is returned.
  for (const std::string& endpoint : endpoints_) {
    auto outcome = check_endpoint(endpoint);
    if (outcome) return outcome;
    last_error = std::move(outcome.error());
  }
  return fail(last_error);
}

Result<std::optional<UpdateRecord>> UpdateChecker::check_endpoint(const std::string& endpoint) const {
  HttpRequest request{endpoint,
                      {{"Accept", "application/json"}, {"User-Agent", updater_user_agent(settings_.current_version)}},
                      timeout_,
                      settings_.trust};
  std::string body;
  bool too_large = false;
  auto on_head = [](const HttpResponseHead& head) {
    return head.status >= 200 && head.status <= 299 && head.status != 204;
  };
  auto on_chunk = [&](std::span<const std::uint8_t> chunk) {
    // Stops the transfer once the body would pass kMaxManifestBytes (1 MiB), so an oversized
    // answer is never held whole.
    if (body.size() + chunk.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  };
  auto head = http_->get(request, on_head, on_chunk);
  // Checked before the head's result so that the size is reported even when stopping the transfer
  // also makes get fail.
  if (too_large) return fail("the update manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes");
  if (!head) return fail(head.error());
  if (head->status == 204) return std::optional<UpdateRecord>();
  if (head->status < 200 || head->status > 299)
    return fail("the update service answered with HTTP status " + std::to_string(head->status));

  auto manifest = parse_update_manifest(body, settings_.platform_key);
  if (!manifest) return fail(manifest.error());
  auto offered = parse_semantic_version(manifest->version);  // valid: the manifest parser checked it
  // Equal or lower precedence gives no update: offering 1.2.0-rc.1 while 1.2.0 runs compares
  // below, so nothing is returned.
  if (!offered || compare_precedence(*offered, current_) <= 0) return std::optional<UpdateRecord>();

  return std::optional<UpdateRecord>(UpdateRecord{
      .version = manifest->version,
      .current_version = settings_.current_version,
      .download_url = manifest->url,
      .signature = manifest->signature,
      .headers = {},
      .timeout = timeout_,
      .public_key = settings_.public_key,
      .install_mode = settings_.install_mode,
      .trust = settings_.trust,
  });
}

}  // namespace wrenlow::updater
