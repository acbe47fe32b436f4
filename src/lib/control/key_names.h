#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/key.h"

namespace wrenlow {

// A key name as the Control Sets write it: a table name ("Ctrl", "ArrowLeft", "F5"; exact bytes,
// case-sensitive), a digit, an ASCII letter (either case gives the same key), or any other single
// character. nullopt for every other name, the empty one included.
[[nodiscard]] std::optional<Key> key_from_name(std::string_view name);

// All names as keys, in order; the first unknown name fails with "Unsupported key: {name}".
[[nodiscard]] Result<std::vector<Key>> parse_key_names(const std::vector<std::string>& names);

}  // namespace wrenlow
