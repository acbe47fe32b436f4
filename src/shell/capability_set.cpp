/*
 * Decides command access from a capability set: a denial wins, then the command needs a grant
 * whose context and labels match the caller. Window and web view labels, and remote URLs, are
 * matched by a whole-text glob.
 */
#include "shell/capability_set.h"

#include <algorithm>

namespace wrenlow {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, text); });
}

bool context_matches(const CapabilitySet::Grant& grant, const CallOrigin& origin) {
  // A local call depends only on the grant's local flag; a remote call ignores it and needs a URL
  // pattern to match.
  if (origin.local) return grant.local;
  return any_matches(grant.remote_urls, origin.url);
}

bool grant_matches(const CapabilitySet::Grant& grant, const CallOrigin& origin) {
  if (!context_matches(grant, origin)) return false;
  // A grant with neither window nor web view patterns matches no caller.
  return any_matches(grant.window_patterns, origin.window) || any_matches(grant.webview_patterns, origin.webview);
}

}  // namespace

std::string not_allowed_text(std::string_view identifier) {
  return "Command " + std::string(identifier) + " not allowed by ACL";
}

Status authorize_command(const CapabilitySet& set, std::string_view identifier, const CallOrigin& origin) {
  // Denied, unknown and unmatched commands all get the same text.
  if (set.denied.contains(identifier)) return fail(not_allowed_text(identifier));
  const auto entry = set.allowed.find(identifier);
  if (entry == set.allowed.end()) return fail(not_allowed_text(identifier));
  const auto& grants = entry->second;
  if (std::none_of(grants.begin(), grants.end(), [&](const auto& grant) { return grant_matches(grant, origin); }))
    return fail(not_allowed_text(identifier));
  return {};
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: the last '*' and where its run ended.
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  // "ma*" against "mapper": "m" and "a" match, '*' records p=2 and star_text=2, p passes the end,
  // and each mismatch backtracks with t one further until the text ends.
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace wrenlow
