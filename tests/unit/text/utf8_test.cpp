#include "core/text/utf8.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(ToValidUtf8, replacesEachIllFormedSequenceWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"/usr/bin/plain", "/usr/bin/plain"},
      {"/opt/caf\xC3\xA9/app", "/opt/caf\xC3\xA9/app"},          // valid two-byte sequence kept
      {"/opt/caf\xE9/app", "/opt/caf\xEF\xBF\xBD/app"},          // Latin-1 byte
      {"a\xE2\x82z", "a\xEF\xBF\xBDz"},                          // truncated three-byte sequence: one U+FFFD
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form: each byte replaced
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"end\xF0\x9F\x98", "end\xEF\xBF\xBD"},                                    // cut four-byte sequence at the end
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << c.bytes;
}

TEST(TruncateToUtf16Units, keepsWholeCharactersWithinTheUnitBudget) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  EXPECT_EQ(truncate_to_utf16_units(std::string(300, 'x'), 254), std::string(254, 'x'));
  EXPECT_EQ(truncate_to_utf16_units(std::string(254, 'x'), 254), std::string(254, 'x'));
  EXPECT_EQ(truncate_to_utf16_units(std::string(253, 'x') + emoji, 254), std::string(253, 'x'));
  EXPECT_EQ(truncate_to_utf16_units(std::string(252, 'x') + emoji + "y", 254), std::string(252, 'x') + emoji);
  EXPECT_EQ(truncate_to_utf16_units("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");  // é counts as one unit
}

TEST(AsciiLowercase, changesOnlyTheLettersAToZ) {
  EXPECT_EQ(ascii_lowercase("WRENLOW-Desktop"), "wrenlow-desktop");
  EXPECT_EQ(ascii_lowercase("\xC3\x89TUDE"), "\xC3\x89tude");  // É stays capital
}

TEST(SingleScalar, acceptsExactlyOneScalarValue) {
  EXPECT_EQ(single_scalar("?"), U'?');
  EXPECT_EQ(single_scalar("\xC3\xA9"), U'\u00E9');
  EXPECT_EQ(single_scalar("\xF0\x9F\x98\x80"), U'\U0001F600');
  EXPECT_FALSE(single_scalar(""));
  EXPECT_FALSE(single_scalar("ab"));
  EXPECT_FALSE(single_scalar("e\xCC\x81"));  // e + combining accent: two scalars
  EXPECT_FALSE(single_scalar("\xE9"));
}

}  // namespace
}  // namespace wrenlow
