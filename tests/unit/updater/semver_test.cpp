/*
 * Tests parse_semantic_version and compare_precedence. Parsing must split a strict semver string
 * into numeric major, minor and patch parts, pre-release identifiers held as numbers or text, and
 * build identifiers held as text. Any other string must fail with an "is not a semantic version"
 * message. Ordering is checked both ways for each neighbouring pair of an ascending list, and
 * build metadata must not affect it.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace wrenlow::updater {
namespace {

TEST(SemanticVersion, parsesCoreAndIdentifiers) {
  auto v = parse_semantic_version("1.0.10-rc.1+build.5");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 0u);
  EXPECT_EQ(v->patch, 10u);
  ASSERT_EQ(v->pre_release.size(), 2u);
  EXPECT_EQ(std::get<std::string>(v->pre_release[0]), "rc");
  // A purely numeric pre-release identifier is stored as a number. This is what lets beta.2 sort
  // below beta.11 in the ordering test.
  EXPECT_EQ(std::get<std::uint64_t>(v->pre_release[1]), 1u);
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "5"}));

  // The largest uint64 value parses; the next value up, ending in 616, is refused below rather
  // than wrapping.
  auto largest = parse_semantic_version("18446744073709551615.0.0");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->major, 18446744073709551615u);
}

TEST(SemanticVersion, refusesWhatIsNotStrictSemver) {
  // The refused strings cover missing or extra core parts, leading zeros in core numbers and
  // numeric pre-release identifiers, empty identifiers, surrounding spaces, underscores and
  // slashes, and a value one past uint64.
  for (const char* text : {"",
                           "1",
                           "1.0",
                           "1.0.9.1",
                           "v1.0.9",
                           "01.0.0",
                           "1.00.0",
                           "1.0.00",
                           "1.0.0-",
                           "1.0.0-01",
                           "1.0.0+",
                           "1.0.0-rc..1",
                           "1.0.0+build..1",
                           "1.0.x",
                           " 1.0.0",
                           "1.0.0 ",
                           "1..0",
                           "18446744073709551616.0.0",
                           "1.0.0-rc_1",
                           "-1.0.0",
                           "1.0.0-rc.1+bu/ild"}) {
    auto v = parse_semantic_version(text);
    EXPECT_FALSE(v) << '"' << text << "\" parsed";
    // error() is only read when parsing failed, so a wrongly accepted string is reported without
    // reading a missing error.
    if (!v) {
      EXPECT_NE(v.error().find("is not a semantic version"), std::string::npos) << v.error();
    }
  }
}

TEST(SemanticVersion, ordersByPrecedence) {
  // Each version is lower than the next: the ordering example of semver.org and a few of our own.
  const char* ascending[] = {"0.9.99",     "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.9",        "1.0.10-rc.1",   "1.0.10",
                             "1.1.0",      "1.99.99",      "2.0.0"};
  // Only neighbours are compared; since the list ascends, passing every pair implies the whole
  // order.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semantic_version(ascending[i]);
    auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher);
    // Only the sign of the result is tested, never its size.
    EXPECT_TRUE(compare_precedence(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersion, ignoresBuildMetadataWhenOrdering) {
  auto a = parse_semantic_version("1.0.9+linux.1");
  auto b = parse_semantic_version("1.0.9+other");
  auto c = parse_semantic_version("1.0.9");
  ASSERT_TRUE(a && b && c);
  // Differing build identifiers, or none at all, give equal precedence.
  EXPECT_TRUE(compare_precedence(*a, *b) == 0);
  EXPECT_TRUE(compare_precedence(*a, *c) == 0);
}

}  // namespace
}  // namespace wrenlow::updater
