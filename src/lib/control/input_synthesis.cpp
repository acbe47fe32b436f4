#include "lib/control/input_synthesis.h"

#include <cmath>
#include <limits>
#include <optional>

#include "lib/control/key_names.h"

namespace wrenlow {
namespace {

// Written with comparisons that are false for NaN, so NaN lands on 0 instead of passing through.
double clamp_unit(double value) {
  if (!(value > 0.0)) return 0.0;
  if (value > 1.0) return 1.0;
  return value;
}

Result<WindowRect> click_target(InputSimulator& input, ForegroundWindow& foreground) {
  if (auto window = foreground.query();
      window && window->rect.width >= kMinClickTargetPixels && window->rect.height >= kMinClickTargetPixels)
    return window->rect;
  auto display = input.primary_display();
  if (!display) return fail(std::move(display.error()));
  return WindowRect{display->left, display->top, display->width, display->height};
}

}  // namespace

std::int32_t round_to_int32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

std::vector<std::string> collect_json_strings(const nlohmann::ordered_json& list) {
  std::vector<std::string> texts;
  if (!list.is_array()) return texts;
  for (const auto& item : list)
    if (item.is_string()) texts.push_back(item.get<std::string>());
  return texts;
}

Status press_key_chord(InputSimulator& input, const Sleeper& sleep, const std::vector<std::string>& names) {
  if (names.empty() || names.size() > MAX_CHORD_KEYS) return fail("Keyboard shortcuts must contain 1 to 8 keys.");
  auto keys = parse_key_names(names);
  if (!keys) return fail(std::move(keys.error()));

  for (const Key& key : *keys)
    if (auto pressed = input.key_down(key); !pressed) return pressed;
  sleep(CHORD_HOLD_MS);
  for (auto key = keys->rbegin(); key != keys->rend(); ++key)
    if (auto released = input.key_up(*key); !released) return released;
  return {};
}

Status click_at_normalized_point(InputSimulator& input, ForegroundWindow& foreground, const Sleeper& sleep, double x,
                                 double y) {
  auto target = click_target(input, foreground);
  if (!target) return fail(std::move(target.error()));

  const ScreenPoint point{
      round_to_int32(static_cast<double>(target->left) + clamp_unit(x) * static_cast<double>(target->width)),
      round_to_int32(static_cast<double>(target->top) + clamp_unit(y) * static_cast<double>(target->height))};

  // Without a readable position there is nothing to put back; the click still happens.
  std::optional<ScreenPoint> restore;
  if (auto position = input.pointer_position()) restore = *position;

  if (auto moved = input.move_pointer_to(point); !moved) return moved;
  sleep(CLICK_SETTLE_MS);
  if (auto clicked = input.click_left(); !clicked) return clicked;
  sleep(CLICK_RELEASE_MS);
  if (restore) (void)input.move_pointer_to(*restore);  // a pointer left at the click point is harmless
  return {};
}

}  // namespace wrenlow
