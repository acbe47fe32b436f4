/*
 * Turns the update service's JSON answer into an UpdateManifest for one platform. The body goes
 * through the bounded JSON parser. The top-level "version" must then parse as a semantic version,
 * and "platforms" must hold an object entry under the platform key whose "url" and "signature" are
 * non-empty strings. Each check returns its own error text, so the first problem found is the one
 * reported. The returned version is the manifest's own text.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "updater/semver.h"
#include "updater/url.h"

namespace wrenlow::updater {

Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform_key) {
  using json = nlohmann::ordered_json;
  auto parsed = parse_bounded_json(body);
  // The parser's invalid-JSON error is replaced by a shorter one; any other refusal keeps its
  // reason after a prefix.
  if (!parsed && parsed.error().starts_with("it is not valid JSON"))
    return fail("the update manifest is not valid JSON");
  if (!parsed) return fail("the update manifest is refused: " + parsed.error());
  json document = std::move(*parsed);
  if (!document.is_object()) return fail("the update manifest is not a JSON object");

  auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return fail("the update manifest has no \"version\" text");
  if (auto parsed = parse_semantic_version(version->get_ref<const std::string&>()); !parsed)
    return fail("the update manifest's version " + parsed.error());

  auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object())
    return fail("the update manifest has no \"platforms\" object");
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end()) return fail("the update manifest has no entry for " + std::string(platform_key));
  if (!entry->is_object())
    return fail("the update manifest's entry for " + std::string(platform_key) + " is not an object");

  auto text_field = [&](const char* key) -> Result<std::string> {
    auto field = entry->find(key);
    if (field == entry->end() || !field->is_string() || field->get_ref<const std::string&>().empty())
      return fail("the update manifest's entry for " + std::string(platform_key) + " has no \"" + key + "\" text");
    return field->get<std::string>();
  };
  auto url = text_field("url");
  if (!url) return fail(url.error());
  auto signature = text_field("signature");
  if (!signature) return fail(signature.error());
  // The address is checked only after both fields exist, so a missing signature is reported before
  // a non-HTTPS address.
  if (!is_https_url(*url)) return fail("the update manifest's download address is not an HTTPS address");

  return UpdateManifest{version->get<std::string>(), std::move(*url), std::move(*signature)};
}

}  // namespace wrenlow::updater
