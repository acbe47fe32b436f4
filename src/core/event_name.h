#pragma once

#include <string_view>

namespace wrenlow {

// Event names are the product word, "://" and a kebab-case name ("wrenlow://prepare-exit");
// the shell accepts any non-empty name of letters, digits and "-", "/", ":", "_".
[[nodiscard]] constexpr bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace wrenlow
