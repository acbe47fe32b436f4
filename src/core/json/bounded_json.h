#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace wrenlow {

// How deep JSON read from outside the program (page messages, store files, update manifests)
// may nest. Far above what the program itself writes (the page's messages nest a dozen levels),
// far below what the recursive copy, comparison and printing of a parsed value can take on the
// UI thread's stack (about 50,000 levels crash it).
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses `text` as one JSON value without ever recursing: arrays and objects nested deeper than
// `max_depth` and objects that give a key twice are refused while reading, before any value is
// built from them, with a text saying which rule was broken (for example "it nests deeper than
// 512 levels", "the key \"kind\" is given twice in one object", "it is not valid JSON: ...").
[[nodiscard]] Result<nlohmann::ordered_json> parse_bounded_json(std::string_view text,
                                                                std::size_t max_depth = kMaxJsonDepth);

// How deep `value` nests (a scalar is 0, `[]` and `[1]` are 1, `[[1]]` is 2), counted without
// recursion; it stops counting above `limit` and answers `limit + 1`.
[[nodiscard]] std::size_t json_depth(const nlohmann::ordered_json& value, std::size_t limit);

}  // namespace wrenlow
