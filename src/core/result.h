#pragma once

#include <expected>
#include <string>

namespace wrenlow {

// Errors are values: a command body returns its result or the user-facing error text.
template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace wrenlow
