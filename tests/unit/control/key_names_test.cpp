#include "lib/control/key_names.h"

#include <gtest/gtest.h>

#include "fakes/recording_input_simulator.h"

namespace wrenlow {
namespace {

using testing::key_label;

TEST(KeyFromName, mapsTableNamesDigitsLettersAndOtherCharacters) {
  struct Case {
    std::string name;
    std::string key;
  };
  const Case cases[] = {
      {"Backspace", "Backspace"},
      {"Tab", "Tab"},
      {"Enter", "Return"},
      {"Return", "Return"},
      {"Shift", "Shift"},
      {"Control", "Control"},
      {"Ctrl", "Control"},
      {"Alt", "Alt"},
      {"Escape", "Escape"},
      {"Space", "Space"},
      {"PageUp", "PageUp"},
      {"PageDown", "PageDown"},
      {"End", "End"},
      {"Home", "Home"},
      {"ArrowLeft", "Left"},
      {"ArrowUp", "Up"},
      {"ArrowRight", "Right"},
      {"ArrowDown", "Down"},
      {"Delete", "Delete"},
      {"Meta", "Windows"},
      {"Cmd", "Windows"},
      {"Command", "Windows"},
      {"Windows", "Windows"},
      {"F1", "F1"},
      {"F12", "F12"},
      {"0", "0"},
      {"9", "9"},
      {"c", "C"},
      {"C", "C"},
      {"z", "Z"},
      {"?", "U+003F"},
      {" ", "U+0020"},
      {"\xC3\xA9", "U+00E9"},
      {"\xF0\x9F\x98\x80", "U+1F600"},
  };
  for (const auto& c : cases) {
    const auto key = key_from_name(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key_label(*key), c.key) << c.name;
  }
}

TEST(KeyFromName, refusesEverythingElse) {
  for (const std::string name : {"", "ctrl", "TAB", "F13", "F0", "ab", "Arrowleft", " Tab", "e\xCC\x81"})
    EXPECT_FALSE(key_from_name(name)) << name;
}

TEST(ParseKeyNames, namesTheFirstUnknownKeyExactlyAsSent) {
  EXPECT_EQ(parse_key_names({"Ctrl", "ctrl", "F13"}).error(), "Unsupported key: ctrl");
  EXPECT_EQ(parse_key_names({"Shift", ""}).error(), "Unsupported key: ");
  EXPECT_EQ(parse_key_names({"Ctrl", "c"}).value().size(), 2u);
}

}  // namespace
}  // namespace wrenlow
