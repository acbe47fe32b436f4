/*
 * Looks up response headers by name without regard to ASCII case.
 */
#include "updater/http_client.h"

#include <algorithm>

namespace wrenlow::updater {
bool same_header_name(std::string_view a, std::string_view b) {
  // Only A to Z are folded; every other byte must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
  // Scans in stored order, so the first of repeated headers wins.
  for (const auto& [key, value] : headers)
    if (same_header_name(key, name)) return std::string_view(value);
  return std::nullopt;
}

}  // namespace wrenlow::updater
