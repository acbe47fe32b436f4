/*
 * Decoders for window arguments. Pixel values are rounded and range-checked by decode_pixels,
 * labels are checked with the event-name rules, and target_window picks the window a command acts
 * on, falling back to the caller.
 */
#include "shell/window_args.h"

#include <cmath>

#include "core/event_name.h"

namespace wrenlow::shell {
namespace {

// Rounds before the range check: 32767.4 gives 32767, but 32767.6 gives 32768 and is refused. For
// lengths, 0.4 rounds to 0 and is refused. NaN and infinities fail isfinite.
Result<int> decode_pixels(const Json& value, double lowest, double highest, const char* expected) {
  if (!value.is_number()) return fail(std::string("expected ") + expected);
  const double number = std::round(value.get<double>());
  if (!std::isfinite(number) || number < lowest || number > highest) return fail(std::string("expected ") + expected);
  return static_cast<int>(number);
}

}  // namespace

bool is_valid_window_label(std::string_view label) { return is_valid_event_name(label); }

Result<int> decode_pixel_position(const Json& value) {
  return decode_pixels(value, -32768, 32767, "a number of pixels from -32768 to 32767");
}

Result<int> decode_pixel_length(const Json& value) {
  return decode_pixels(value, 1, 32767, "a number of pixels from 1 to 32767");
}

Result<std::string> decode_window_label(const Json& value) {
  if (!value.is_string()) return fail("expected a window label (text)");
  const auto& label = value.get_ref<const std::string&>();
  if (!is_valid_window_label(label))
    return fail("a window label is made of letters, digits and the characters - / : _, and is not empty");
  return label;
}

Result<std::string> target_window(const Json& args, const CallSite& site) {
  auto label = take_optional_arg(kLabelArg, args, site);
  if (!label) return fail(label.error());
  // A label left out, or given as null, gives the calling window.
  return label->value_or(std::string(site.window));
}

}  // namespace wrenlow::shell
