#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/invocation.h"
#include "core/result.h"
#include "shell/command_args.h"

// Arguments shared by the window, web-view and event commands (docs/shell-commands.md).
namespace wrenlow::shell {

// Window labels: non-empty, letters, digits and "-", "/", ":", "_" (like event names).
[[nodiscard]] bool is_valid_window_label(std::string_view label);

// A pixel position in logical pixels: any finite number, rounded to the nearest whole pixel,
// within X11's 16-bit coordinates (-32768 to 32767).
[[nodiscard]] Result<int> decode_pixel_position(const Json& value);
// A pixel length in logical pixels: a finite number that rounds to 1 to 32767.
[[nodiscard]] Result<int> decode_pixel_length(const Json& value);
[[nodiscard]] Result<std::string> decode_window_label(const Json& value);

inline const Arg<std::string> kLabelArg = decoded_arg<std::string>("label", &decode_window_label);

// Takes an argument that may be left out: absent or null gives nothing, anything else must
// decode like a required argument.
template <class T>
Result<std::optional<T>> take_optional_arg(const Arg<T>& arg, const Json& args, const CallSite& site) {
  const auto found = args.find(std::string(arg.key));
  if (found == args.end() || found->is_null()) return std::optional<T>();
  auto value = take_arg(arg, args, site);
  if (!value) return fail(value.error());
  return std::optional<T>(std::move(*value));
}

// The window a window command acts on: `label` when given, else the calling window.
[[nodiscard]] Result<std::string> target_window(const Json& args, const CallSite& site);

}  // namespace wrenlow::shell
