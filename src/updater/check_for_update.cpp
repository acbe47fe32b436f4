/*
 * Validates the updater settings and runs one update check, storing the outcome in the shared
 * pending-update slot. The key is trimmed with trim_white_space and rejected when empty or the
 * placeholder; the endpoint goes through update_endpoint; then an UpdateCheckerBuilder is
 * configured and its checker run. The slot's lock is taken only after the request ends. The UTF-8
 * helpers decode whole code points so trimming also removes multi-byte white space.
 */
#include "updater/check_for_update.h"

#include <array>
#include <cstdint>

namespace wrenlow::updater {
namespace {

// Works on a decoded code point, not a byte: true for the two ranges or any listed single.
bool is_white_space(char32_t c) {
  static constexpr std::array<char32_t, 11> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028, 0x2029,
                                                        0x202F, 0x205F, 0x3000, 0x09,   0x0D};
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  for (char32_t s : kSingles)
    if (c == s) return true;
  return false;
}

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes the code point that starts `text`; nothing for malformed input.
std::optional<char32_t> decode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = sequence_length(lead);
  if (length == 0 || length > text.size()) return std::nullopt;
  if (length == 1) return lead;
  // Keeps the lead byte's payload bits: for lead 0xC3 the mask is 0xFF >> 3 = 0x1F, giving 0x03;
  // with continuation 0xA9 the loop yields (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto c = decode(text);
    // Malformed UTF-8 stops trimming just as ordinary text does, so bad bytes are kept.
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(sequence_length(static_cast<unsigned char>(text[0])));
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to find where the last code point starts.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto c = decode(text.substr(start));
    // The sequence must also end exactly at the text's end; a lead whose declared length falls
    // short leaves the text as it is.
    if (!c || !is_white_space(*c) || start + sequence_length(static_cast<unsigned char>(text[start])) != text.size())
      break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

bool is_configured_public_key(std::string_view trimmed_key) {
  return !trimmed_key.empty() && trimmed_key != kPublicKeyPlaceholder;
}

Result<Url> update_endpoint(std::string_view endpoint) {
  auto url = parse_absolute_url(endpoint);
  if (!url) return fail("Invalid Wrenlow updater endpoint: " + url.error());
  if (url->scheme != "https") return fail("Wrenlow updater endpoint must use HTTPS.");
  return url;
}

Result<std::optional<UpdateSummary>> check_for_update(const UpdateSettings& settings, HttpClient& http,
                                                      PendingUpdate& pending) {
  UpdateCheckerBuilder builder(settings, http);

  const std::string_view key = trim_white_space(settings.public_key);
  // The key is checked before the endpoint, so an unconfigured build reports this code even with a
  // bad endpoint.
  if (!is_configured_public_key(key)) return fail("UPDATER_NOT_CONFIGURED");
  builder.set_public_key(std::string(key));

  auto endpoint = update_endpoint(settings.endpoint);
  if (!endpoint) return fail(endpoint.error());
  if (auto accepted = builder.set_endpoints({endpoint->text}); !accepted)
    return fail("Updater endpoint rejected: " + accepted.error());
  builder.set_timeout(kRequestTimeout);

  auto checker = builder.build();
  if (!checker) return fail("Updater unavailable: " + checker.error());
  auto found = checker->check();
  if (!found) return fail("Update check failed: " + found.error());

  std::optional<UpdateSummary> summary;
  // Copied here because the record is moved into the slot just below.
  if (*found) summary = UpdateSummary{(*found)->version, (*found)->current_version};

  // The lock is taken only now that the request is over, and only to swap the slot.
  const bool stored = pending.slot.with([&](std::optional<UpdateRecord>& slot) { slot = std::move(*found); });
  // The found record is then dropped and no summary returned, although the check itself succeeded.
  if (!stored) return fail("Updater state is unavailable.");
  return summary;
}

}  // namespace wrenlow::updater
