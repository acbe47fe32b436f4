/*
 * Parses strict semantic versions and orders them by precedence. Parsing works from the right.
 * Build metadata after the first "+" is split off first, then the pre-release identifiers after
 * the first "-" of what remains. The rest must be exactly three dot-separated numbers.
 * compare_precedence compares the three numbers, then the pre-release lists, and never looks at
 * build metadata.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace wrenlow::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Always returns at least one part: an empty text gives one empty part and "a..b" gives an empty
// middle part, which the callers refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty() || !all_digits(part)) return fail(std::string(what) + " is not a number");
  if (part.size() > 1 && part.front() == '0') return fail(std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports a value beyond 2^64 - 1 as out of range, so "18446744073709551616" is
  // refused as too large.
  if (ec != std::errc() || end != part.data() + part.size()) return fail(std::string(what) + " is too large");
  return value;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&](const std::string& why) {
    return fail("\"" + std::string(text) + "\" is not a semantic version: " + why);
  };
  SemanticVersion version;
  std::string_view rest = text;

  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : split(rest.substr(plus + 1), '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return invalid("bad build identifier");
      version.build.emplace_back(id);
    }
    rest = rest.substr(0, plus);
  }
  // Only the first "-" starts the pre-release, and identifiers may hold "-" themselves:
  // "1.0.0-rc-1.2" gives the identifiers "rc-1" and 2.
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(rest.substr(dash + 1), '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char))
        return invalid("bad pre-release identifier");
      // All-digit identifiers are stored as numbers so they compare numerically, and a leading
      // zero such as "01" is refused.
      if (all_digits(id)) {
        auto number = parse_number(id, "a numeric pre-release identifier");
        if (!number) return invalid(number.error());
        version.pre_release.emplace_back(*number);
      } else {
        version.pre_release.emplace_back(std::string(id));
      }
    }
    rest = rest.substr(0, dash);
  }

  std::vector<std::string_view> core = split(rest, '.');
  if (core.size() != 3) return invalid("expected MAJOR.MINOR.PATCH");
  const char* names[] = {"the major version", "the minor version", "the patch version"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = parse_number(core[i], names[i]);
    if (!number) return invalid(number.error());
    *fields[i] = *number;
  }
  return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) return a.pre_release.empty() <=> b.pre_release.empty();
  std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    if (x.index() != y.index()) return x.index() <=> y.index();  // numeric (0) below text (1)
    if (auto c = x <=> y; c != 0) return c;
  }
  // When all shared identifiers match, the longer list wins: 1.0.0-alpha ranks below
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace wrenlow::updater
