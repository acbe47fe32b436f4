/*
 * Tests parse_bounded_json and json_depth, which read JSON under a nesting limit and refuse a key
 * repeated within one object. The default limit is kMaxJsonDepth, 512 by the error text. Accepted
 * texts must equal what nlohmann's own parser returns. Refused ones are matched on the start of
 * the error, since the invalid-JSON reason is followed by the parser's own detail.
 */
#include "core/json/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

// arrays(3) gives [[[]]], three levels of nesting.
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// objects(2) gives {"a":{"a":0}}, two object levels around a number.
std::string objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "0" + std::string(depth, '}');
}

TEST(BoundedJson, readsWhatNestsUpToTheLimitAsTheJsonReaderWould) {
  const std::string texts[] = {
      R"({"token": "t", "cmd": "x", "args": {"list": [1, -2, 3.5, "four", true, null, {}, []]}})",
      R"("just a text")",
      "  17  ",
      arrays(kMaxJsonDepth),
      objects(kMaxJsonDepth),
      // The same key in two objects is two keys.
      R"([{"kind": "A"}, {"kind": "B", "config": {"kind": "C"}}])",
  };
  for (const std::string& text : texts) {
    auto read = parse_bounded_json(text);
    ASSERT_TRUE(read) << text.substr(0, 60) << ": " << read.error();
    EXPECT_EQ(*read, json::parse(text)) << text.substr(0, 60);
  }
}

TEST(BoundedJson, refusesTooDeepTextsRepeatedKeysAndBrokenJsonWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {arrays(kMaxJsonDepth + 1), "it nests deeper than 512 levels"},
      {objects(kMaxJsonDepth + 1), "it nests deeper than 512 levels"},
      // Deep enough to overflow the stack of any recursive walk; refused while reading.
      {R"({"cmd": "x", "args": {"config": )" + std::string(1'000'000, '['), "it nests deeper than 512 levels"},
      {R"({"kind": "A", "config": 1, "kind": "B"})", "the key \"kind\" is given twice in one object"},
      {R"([{"id": "r", "x": 0, "x": 1}])", "the key \"x\" is given twice in one object"},
      {R"({"": 1, "": 2})", "the key \"\" is given twice in one object"},
      {R"({"a": 1,)", "it is not valid JSON: "},
      {"", "it is not valid JSON: "},
      {R"({"a": 1} {"b": 2})", "it is not valid JSON: "},
  };
  for (const Case& c : cases) {
    auto read = parse_bounded_json(c.text);
    ASSERT_FALSE(read) << c.text.substr(0, 60);
    EXPECT_EQ(read.error().substr(0, c.reason.size()), c.reason) << read.error();
  }
  // The optional second argument sets the limit, and the limit is inclusive: four levels are
  // refused at 3, while three are accepted.
  EXPECT_EQ(parse_bounded_json(arrays(4), 3).error(), "it nests deeper than 3 levels");
  EXPECT_TRUE(parse_bounded_json(arrays(3), 3));
}

TEST(BoundedJson, measuresDepthWithoutRecursionAndStopsAboveTheLimit) {
  // Scalars count 0 and each array or object adds one level. In the parsed example, the outer
  // object, its array, the inner object and the empty array make 4.
  EXPECT_EQ(json_depth(json(5), 10), 0u);
  EXPECT_EQ(json_depth(json::array(), 10), 1u);
  EXPECT_EQ(json_depth(json::parse(R"({"a": [1, {"b": []}], "c": {}})"), 10), 4u);
  json deep = 0;
  for (int i = 0; i < 100000; ++i) deep = json::array({std::move(deep)});
  // The walk stops one past the limit, answering 65 for 100000 levels at limit 64. An answer above
  // the limit therefore means too deep, without the whole value being measured.
  EXPECT_EQ(json_depth(deep, 64), 65u);
}

}  // namespace
}  // namespace wrenlow
