#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace wrenlow {

// One action of a request. The page's action objects carry more keys (id, order, ...); only
// these two are read.
struct ControlAction {
  std::string kind;               // matched by exact bytes when the action runs
  nlohmann::ordered_json config;  // any JSON value, null included: the kind's parameters
};

// A screen area as fractions of whatever window is in the foreground when it is clicked. The
// fractions are not checked here; the click clamps the point it computes.
struct Region {
  std::string id;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// When a request runs to its end, executed + skipped equals the number of actions and `errors`
// holds one text per skipped action, in action order.
struct ControlActionsResult {
  std::uint64_t executed = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> errors;
};

// Decoding of the `actions` and `regions` arguments. Each element is an object with the
// record's keys (others ignored) or an array of exactly its fields in order ([kind, config];
// [id, x, y, width, height]). The first bad element fails the whole list; the error is the reader's
// message (naming "struct ControlAction" or "struct Region"), to be wrapped into the argument error.
[[nodiscard]] Result<std::vector<ControlAction>> decode_control_actions(const nlohmann::ordered_json& value);
[[nodiscard]] Result<std::vector<Region>> decode_regions(const nlohmann::ordered_json& value);

// The answer's JSON form (found by nlohmann through ADL).
void to_json(nlohmann::ordered_json& json, const ControlActionsResult& result);

}  // namespace wrenlow
