/*
 * read_page_message turns the text the page sends into a token, a command name and arguments, and
 * fails with a message for anything else. A message without args gets an empty object. Malformed
 * shapes, invalid JSON, nesting too deep and repeated keys are all refused.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenlow::shell {
namespace {

TEST(PageMessage, readsTheTokenTheNameAndTheArguments) {
  auto read = read_page_message(R"({"token": "t-1", "cmd": "plugin:store|set", "args": {"rid": 1, "value": [[]]}})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->token, "t-1");
  EXPECT_EQ(read->cmd, "plugin:store|set");
  EXPECT_EQ(read->args, Json::parse(R"({"rid": 1, "value": [[]]})"));

  auto bare = read_page_message(R"({"cmd": "desktop_platform", "token": "t"})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->args, Json::object());
}

// Shape errors, such as a cmd that is not a string, a missing token or cmd, or an array at the
// top, all give one fixed message. Parse failures add a reason after a colon.
TEST(PageMessage, refusesWhatTheBridgeNeverSends) {
  constexpr std::string_view kUnreadable = "Wrenlow could not read the command message.";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"cmd": 1, "token": "t"})", std::string(kUnreadable)},
      {R"({"cmd": "x"})", std::string(kUnreadable)},
      {R"({"token": "t"})", std::string(kUnreadable)},
      {R"(["x", "t"])", std::string(kUnreadable)},
      {"not json", "Wrenlow could not read the command message: it is not valid JSON: "},
      // An action's config 60,000 arrays deep: refused before anything walks it.
      {R"({"token": "t", "cmd": "execute_control_actions", "args": {"actions": [{"kind": "SCROLL", "config": )" +
           std::string(60000, '[') + std::string(60000, ']') + "}], \"regions\": []}}",
       "Wrenlow could not read the command message: it nests deeper than 512 levels."},
      {R"({"token": "t", "cmd": "execute_control_actions", "args": {"actions": [{"kind": "SCROLL", "kind": "DIRECT_ACTION", "config": null}], "regions": []}})",
       "Wrenlow could not read the command message: the key \"kind\" is given twice in one object."},
      {R"({"token": "t", "cmd": "x", "cmd": "y"})",
       "Wrenlow could not read the command message: the key \"cmd\" is given twice in one object."},
  };
  for (const Case& c : cases) {
    auto read = read_page_message(c.text);
    ASSERT_FALSE(read) << c.text.substr(0, 80);
    // Only the expected prefix is compared, because the invalid-JSON case is followed by the
    // parser's own detail, which the test does not pin.
    EXPECT_EQ(read.error().substr(0, c.error.size()), c.error) << read.error();
  }
}

}  // namespace
}  // namespace wrenlow::shell
