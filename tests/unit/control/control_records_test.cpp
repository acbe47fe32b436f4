#include "lib/control/control_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wrenlow {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::ordered_json;

TEST(DecodeControlActions, readsObjectAndArrayFormsAndIgnoresOtherKeys) {
  const auto actions = decode_control_actions(json::parse(R"([
    {"id": "a1", "order": 2, "kind": "SCROLL", "config": {"amount": 0.5}},
    ["KEYBOARD_CHORD", {"keys": ["Ctrl", "c"]}],
    {"kind": "DIRECT_ACTION", "config": null},
    ["swipe", "text config"]
  ])"));
  ASSERT_TRUE(actions) << actions.error();
  ASSERT_EQ(actions->size(), 4u);
  EXPECT_EQ((*actions)[0].kind, "SCROLL");
  EXPECT_EQ((*actions)[0].config, json::parse(R"({"amount": 0.5})"));
  EXPECT_EQ((*actions)[1].kind, "KEYBOARD_CHORD");
  EXPECT_TRUE((*actions)[2].config.is_null());
  EXPECT_EQ((*actions)[3].kind, "swipe");
  EXPECT_EQ((*actions)[3].config, "text config");
}

TEST(DecodeControlActions, refusesTheWholeListAtTheFirstBadElement) {
  struct Case {
    const char* actions;
    const char* message;
  };
  const Case cases[] = {
      {R"([5])", "invalid type: number, expected struct ControlAction at element 0"},
      {R"([{"kind": "SCROLL", "config": {}}, "SCROLL"])",
       "invalid type: string, expected struct ControlAction at element 1"},
      {R"([null])", "invalid type: null, expected struct ControlAction at element 0"},
      {R"([{"kind": "SCROLL"}])", "missing field `config` in struct ControlAction at element 0"},
      {R"([{"config": {}}])", "missing field `kind` in struct ControlAction at element 0"},
      {R"([{"kind": 3, "config": {}}])",
       "invalid type: number, expected a string for field `kind` of struct ControlAction"},
      {R"([["SCROLL"]])", "invalid length 1, expected struct ControlAction with 2 elements at element 0"},
      {R"([["SCROLL", {}, 1]])", "invalid length 3, expected struct ControlAction with 2 elements at element 0"},
      {R"({"kind": "SCROLL", "config": {}})", "invalid type: object, expected a list"},
      {R"("SCROLL")", "invalid type: string, expected a list"},
  };
  for (const auto& c : cases) {
    const auto actions = decode_control_actions(json::parse(c.actions));
    ASSERT_FALSE(actions) << c.actions;
    EXPECT_THAT(actions.error(), HasSubstr(c.message)) << c.actions;
  }
}

TEST(DecodeRegions, takesAnyJsonNumberAsAFloat) {
  const auto regions = decode_regions(json::parse(R"([
    {"id": "region_1", "name": "Answer", "x": 0, "y": -1, "width": 0.25, "height": 18446744073709551615},
    ["region_2", 0.5, 0.5, 1, 2]
  ])"));
  ASSERT_TRUE(regions) << regions.error();
  ASSERT_EQ(regions->size(), 2u);
  EXPECT_EQ((*regions)[0].id, "region_1");
  EXPECT_EQ((*regions)[0].y, -1.0);
  EXPECT_EQ((*regions)[0].width, 0.25);
  EXPECT_EQ((*regions)[0].height, 18446744073709551615.0);
  EXPECT_EQ((*regions)[1].id, "region_2");
  EXPECT_EQ((*regions)[1].height, 2.0);
}

TEST(DecodeRegions, refusesMissingFieldsWrongTypesAndWrongLengths) {
  struct Case {
    const char* regions;
    const char* message;
  };
  const Case cases[] = {
      {R"([{"id": "r", "x": 0, "y": 0, "width": 1}])", "missing field `height` in struct Region at element 0"},
      {R"([{"id": 7, "x": 0, "y": 0, "width": 1, "height": 1}])", "for field `id` of struct Region"},
      {R"([{"id": "r", "x": "0", "y": 0, "width": 1, "height": 1}])",
       "invalid type: string, expected a number for field `x` of struct Region"},
      {R"([["r", 0, 0, 1]])", "invalid length 4, expected struct Region with 5 elements"},
      {R"([["r", 0, 0, 1, 1, 1]])", "invalid length 6, expected struct Region with 5 elements"},
      {R"([true])", "invalid type: boolean, expected struct Region at element 0"},
  };
  for (const auto& c : cases) {
    const auto regions = decode_regions(json::parse(c.regions));
    ASSERT_FALSE(regions) << c.regions;
    EXPECT_THAT(regions.error(), HasSubstr(c.message)) << c.regions;
  }
}

TEST(ControlActionsResult, serialisesCountsAndErrors) {
  const json result = ControlActionsResult{2, 1, {"SWIPE is not a desktop action."}};
  EXPECT_EQ(result, json::parse(R"({"executed": 2, "skipped": 1, "errors": ["SWIPE is not a desktop action."]})"));
  EXPECT_TRUE(result["executed"].is_number_unsigned());
}

}  // namespace
}  // namespace wrenlow
