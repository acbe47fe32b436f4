#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace wrenlow::updater {

// A semantic version (semver.org 2.0.0): MAJOR.MINOR.PATCH, optional pre-release identifiers
// after "-", optional build metadata after "+". Build metadata takes no part in ordering.
struct SemanticVersion {
  using Identifier = std::variant<std::uint64_t, std::string>;  // numeric or alphanumeric

  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> pre_release;
  std::vector<std::string> build;
};

// Parses the strict form: no leading "v", no leading zeros in numeric parts, no empty identifiers.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence order: a pre-release sorts before its release; numeric identifiers sort below
// alphanumeric ones; a longer set of pre-release identifiers wins when all shared ones are equal.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace wrenlow::updater
